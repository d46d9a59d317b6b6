// Logical arrays from the polygons of a shapefile: the input is the index file, the separator
// line, the main file, the separator line and the attribute table. The mask is made on a fixed
// grid of 32 x 32 cells, then on a grid made around the shapes with a cell size that keeps it
// near that size, each with plain vectors and with vectors with values.

#include <algorithm>
#include <optional>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/shapefiles/byte_image.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt::fuzz {

namespace {

// Runs one call; a stop ends only that call.
template <class Call>
void attempt(Call call) {
  try {
    call();
  } catch (const ProcessStop&) {
  }
}

std::string read_scratch(const std::string& name) {
  std::string bytes;
  shapefile_bytes::read_file_bytes(scratch_folder() + name, bytes);
  return bytes;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 3);
  write_scratch_file("in.shx", parts[0]);
  write_scratch_file("in.shp", parts[1]);
  write_scratch_file("in.dbf", parts[2]);
  const std::string base = scratch_folder() + "in";

  // The extent decides the cell size of the grid made around the shapes.
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  {
    ZONES shapes;
    read_zones_from_shapefile(shapes, base);  // a stop here ends the input
    shapes.get_selected_zones_extent(xmin, xmax, ymin, ymax);
  }
  const double span = std::max(xmax - xmin, ymax - ymin);
  const double cell = span > 0.0 && span < 1e300 ? span / 32.0 : 1.0;

  for (const std::optional<int32_t> option :
       {std::optional<int32_t>{}, std::optional<int32_t>{1}}) {
    attempt([&] {
      HEADER_NOLT_ARRAY fixed;
      fixed.nbx = 32;
      fixed.nby = 32;
      fixed.dx = 1.0;
      fixed.dy = 1.0;
      NOLT_LOGICAL4_2D mask;
      mask.mask_from_shapefile_logical4_2d(base, fixed, option);
    });
    attempt([&] {
      HEADER_NOLT_ARRAY around;
      around.dx = cell;
      around.dy = cell;
      NOLT_LOGICAL4_2D mask;
      // Without the reader option the zones take their names from the first column.
      const std::optional<int32_t> names = option ? std::nullopt : std::optional<int32_t>{1};
      mask.mask_from_shapefile_logical4_2d(base, around, option, names);
    });
  }
}

std::vector<std::string> fuzz_seeds() {
  // A field with a hole and a second zone of two squares, named in the table.
  ZONES zones;
  const auto box = [](double x0, double y0, double x1, double y1) {
    auto* v = new VECTOR();
    v->add_point_to_vector(x0, y0);
    v->add_point_to_vector(x1, y0);
    v->add_point_to_vector(x1, y1);
    v->add_point_to_vector(x0, y1);
    v->close_vector();
    return v;
  };
  auto* field = new ZONE();
  field->name = "field";
  zones.zones.add_zone_to_list(field);
  field->vectors.add_vector_to_list(box(2, 2, 20, 12));
  field->vectors.add_vector_to_list(box(6, 4, 9, 8));
  auto* pair = new ZONE();
  pair->name = "pair";
  zones.zones.add_zone_to_list(pair);
  pair->vectors.add_vector_to_list(box(22, 1, 25, 4));
  pair->vectors.add_vector_to_list(box(26, 20, 30, 31));
  export_zones_to_shapefile(zones, scratch_folder() + "seed");
  return {
      join_parts({read_scratch("seed.shx"), read_scratch("seed.shp"), read_scratch("seed.dbf")})};
}

}  // namespace nolt::fuzz
