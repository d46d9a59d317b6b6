// The precision columns read back from a node shapefile: the input is the index file, the
// separator line, the main file, the separator line and the attribute table (.shx, .shp,
// .dbf); the three columns "Perc_Cl", "VPaPrec_1" and "VPaPrec_4" go to a text file.

#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/sensitivity/sensitivity_shapefiles.hpp"
#include "vectors/shapefiles/byte_image.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt::fuzz {

namespace {

std::string read_scratch(const std::string& name) {
  std::string bytes;
  shapefile_bytes::read_file_bytes(scratch_folder() + name, bytes);
  return bytes;
}

// A PointZ file of `n` points carrying the given columns, as the three joined parts.
std::string seed(int32_t n, const std::vector<std::string>& columns) {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES points;
  points.init_vertex_with_values_list();
  for (int32_t i = 1; i <= n; ++i) {
    auto* w = new VERTEX_WITH_VALUES;
    w->init_vertex_with_values(new VERTEX{1.5 * i, -2.0 * i, 0.25 * i}, true, true);
    for (size_t c = 0; c < columns.size(); ++c) {
      w->values(1).add_parameter(std::to_string(i * 10 + static_cast<int32_t>(c)), columns[c],
                                 std::nullopt, true);
    }
    points.add_vertex_with_values_to_list(w);
  }
  export_vertices_with_values_to_shapefile_z(points, scratch_folder() + "seed");
  deallocate_vertices_with_values(points);
  return join_parts({read_scratch("seed.shx"), read_scratch("seed.shp"), read_scratch("seed.dbf")});
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 3);
  write_scratch_file("in.shx", parts[0]);
  write_scratch_file("in.shp", parts[1]);
  write_scratch_file("in.dbf", parts[2]);
  try {
    extract_shapefile_precision_columns(scratch_folder() + "in", scratch_folder() + "out.txt");
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {seed(3, {"Name", "Perc_Cl", "VPaPrec_1", "VPaPrec_2", "VPaPrec_4"}),
          seed(1, {"VPaPrec_4", "Perc_Cl", "VPaPrec_1"}), seed(2, {"Perc_Cl", "VPaPrec_1"}),
          seed(0, {})};
}

}  // namespace nolt::fuzz
