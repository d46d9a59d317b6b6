#include "geometry/delaunay/xyz_gridding.hpp"

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_dialogue.hpp"
#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/grid/grid_header.hpp"
#include "core/text/text.hpp"
#include "geometry/delaunay/delaunay.hpp"
#include "geometry/triangles/triangles.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The points triangulated and interpolated at the cell centres of the grid (0 outside their
// hull), written as an array file with its header.
void produce_grid(const HEADER_NOLT_ARRAY& header, const std::string& points,
                  const std::string& output) {
  NOLT_REAL_2D array;
  array.init_from_header_real_2d(header);
  DYNAMIC_LIST_OF_VERTEX list;
  read_vertex_list(list, points);
  {
    SURFACE surface;
    DELAUNAY_TRIANGULATION delaunay;
    delaunay.init_delaunay(list, true, surface);
    surface.interpolate_surface_on_grid(array);
  }
  release_listed_vertices(list);
  array.write_array_within_size(output);
}

void run_gridding(std::optional<std::string_view> given_name, GRID_DIALOGUE& d) {
  const std::string points = clean_text(ask_points_file_name(given_name, d));
  if (points.empty() || !file_exists(points)) return;

  survey_message();
  const HEADER_NOLT_ARRAY proposal = NOLT_REAL_2D{}.header_from_xyz_file(points);
  report_grid_header(proposal);
  if (d.character("Are you agree? (1=yes - 0=no)") != '0') {
    waiting_message();
    produce_grid(proposal, points, concatenate_texts(points, ".bin"));
    return;
  }
  for (int32_t task = 1;; ++task) {
    // Sizes and counts are used as they are given.
    const HEADER_NOLT_ARRAY grid = ask_grid_window(d, WINDOW_ANSWERS::as_given);
    waiting_message();
    const std::string output = task_file_name(points, task);
    produce_grid(grid, points, output);
    write_list() << "File : " << output;
    write_line("");
    if (d.character("New task? (1=yes - 0 = no)") != '1') return;
  }
}

}  // namespace

void grid_xyz_file_interactive(std::optional<std::string_view> name, std::istream& input) {
  GRID_DIALOGUE d(input);
  try {
    run_gridding(name, d);
  } catch (const END_OF_INPUT&) {
  }
}

}  // namespace nolt
