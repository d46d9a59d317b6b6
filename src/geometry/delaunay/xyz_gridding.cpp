#include "geometry/delaunay/xyz_gridding.hpp"

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/grid/grid_header.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/console_answers.hpp"
#include "core/text/text.hpp"
#include "geometry/delaunay/delaunay.hpp"
#include "geometry/triangles/triangles.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The end of input: the dialogue ends where it stands.
struct INPUT_ENDED {};

template <class T>
T answered(std::optional<T> answer) {
  if (!answer) throw INPUT_ENDED{};
  return *answer;
}

void show_grid(const HEADER_NOLT_ARRAY& h) {
  write_list() << "dx: " << h.dx;
  write_list() << "dy: " << h.dy;
  write_list() << "origx: " << h.origx;
  write_list() << "origy: " << h.origy;
  write_list() << "endx: " << h.nbx * h.dx + h.origx;
  write_list() << "endy: " << h.nby * h.dy + h.origy;
  write_list() << "nbx: " << h.nbx;
  write_list() << "nby: " << h.nby;
}

// A cell count as entered (used as it stands), or, entered as 0, the whole cells from the
// origin to an end, asked again until there is at least one.
int32_t ask_count(CONSOLE_ANSWERS& in, const char* count_question, const char* end_question,
                  double origin, double size) {
  const int32_t n = answered(in.ask_integer(count_question));
  if (n != 0) return n;
  for (;;) {
    const double end = answered(in.ask_real(end_question));
    const int32_t k = detail::truncate_int32((end - origin) / size);
    if (k > 0) return k;
    write_list() << "Try again...";
  }
}

// A grid entered by the user, asked until it is confirmed with "1".
HEADER_NOLT_ARRAY ask_grid(CONSOLE_ANSWERS& in) {
  for (;;) {
    HEADER_NOLT_ARRAY h;
    write_line("");
    h.dx = answered(in.ask_real("dx?"));
    h.dy = answered(in.ask_real("dy?"));
    h.origx = answered(in.ask_real("origx?"));
    h.origy = answered(in.ask_real("origy?"));
    h.nbx = ask_count(in, "nbx? (0 if you prefer endx)", "endx?", h.origx, h.dx);
    h.nby = ask_count(in, "nby? (0 if you prefer endy)", "endy?", h.origy, h.dy);
    write_line("");
    show_grid(h);
    write_line("");
    if (answered(in.ask_character("OK? (1=yes - 0 = no)")) == '1') return h;
  }
}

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

void run_gridding(std::optional<std::string_view> given_name, CONSOLE_ANSWERS& in) {
  std::string name;
  if (given_name) {
    name = std::string(*given_name);
  } else {
    write_list() << "Filename with full or relative path";
    write_list() << "example : ..\\myfile.xyz or p:\\contrats\\test.xyz";
    name = answered(in.read_text());
  }
  const std::string points = clean_text(name);
  if (points.empty() || !file_exists(points)) return;

  write_line("");
  write_list() << "Searching data properties...";
  write_line("");
  const HEADER_NOLT_ARRAY proposal = NOLT_REAL_2D{}.header_from_xyz_file(points);
  show_grid(proposal);
  write_line("");
  if (answered(in.ask_character("Are you agree? (1=yes - 0=no)")) != '0') {
    write_list() << " import -- Waiting please...";
    produce_grid(proposal, points, concatenate_texts(points, ".bin"));
    return;
  }
  for (int32_t task = 1;; ++task) {
    const HEADER_NOLT_ARRAY grid = ask_grid(in);
    write_list() << " import -- Waiting please...";
    const std::string output =
        concatenate_texts(points, "_" + clean_text(integer_to_text(task)) + ".bin");
    produce_grid(grid, points, output);
    write_list() << "File : " << output;
    write_line("");
    if (answered(in.ask_character("New task? (1=yes - 0 = no)")) != '1') return;
  }
}

}  // namespace

void grid_xyz_file_interactive(std::optional<std::string_view> name, std::istream& input) {
  CONSOLE_ANSWERS in(input);
  try {
    run_gridding(name, in);
  } catch (const INPUT_ENDED&) {
  }
}

}  // namespace nolt
