// Zones from the cells of a netCDF latitude-longitude grid.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/console/stop.hpp"
#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/netcdf/netcdf_files.hpp"

namespace nolt {

namespace {

// Heap bytes one cell takes at the peak of read_zones_from_netcdf_grid, as the allocator gives
// them: bench_vectors_netcdf_zones measures 1805 to 1812 (peak_bytes_per_cell, axes of 100 x 100
// to 1000 x 1000), of which 1772 stay with the zones; rounded up to a multiple of 64.
constexpr int64_t netcdf_zone_cell_bytes = 1856;

bool is_latitude_name(const std::string& name) {
  return name == "LAT" || name == "lat" || name == "latitude";
}

bool is_longitude_name(const std::string& name) {
  return name == "LON" || name == "lon" || name == "longitude";
}

// Inquires a coordinate variable: one or two dimensions.
void inquire_coordinate(NETCDF_DATA& data, const std::string& name, const std::string& file_name) {
  data.inquire_netcdf_variable(clean_text(name), file_name);
  if (data.dimension_count != 1 && data.dimension_count != 2) {
    stop("The coordinate variable " + name + " of netCDF file " + file_name +
         " must have one or two dimensions");
  }
  // The values are read as stored: packed degrees would place every cell elsewhere.
  if (data.packed) {
    stop("The coordinate variable " + name + " of netCDF file " + file_name +
         " is packed (scale_factor, add_offset): its degrees are read as stored");
  }
}

// The longitude of the same meridian within -180 to 180 degrees. Grids given east from 0 to
// 360 degrees are common; the conic projection takes its angle from the central meridian as it
// stands, so 359.9 would land thousands of kilometres from -0.1, tearing the cells of a grid
// across the prime meridian apart. Longitudes within -180 to 180 pass unchanged.
double east_of_minus_180(double longitude) {
  if (longitude > 180.0) return longitude - 360.0;
  if (longitude < -180.0) return longitude + 360.0;
  return longitude;
}

// Reads a whole inquired coordinate variable.
void read_coordinate(NETCDF_DATA& data, const std::string& file_name) {
  const int32_t na = data.dimension_lengths[0];
  const int32_t nb = data.dimension_lengths[1];
  if (data.dimension_count == 1) {
    data.set_netcdf_read_window({1, 1, 1, 1}, {na, 1, 1, 1}, {1, 1, 1, 1}, {1, na, 0, 0});
  } else {
    data.set_netcdf_read_window({1, 1, 1, 1}, {na, nb, 1, 1}, {1, 1, 1, 1},
                                netcdf_packed_map(data.dimension_lengths));
  }
  data.read_netcdf_data(file_name);
}

// A node without a coordinate, or off the globe, has no place to put its cell.
void check_coordinate(const NETCDF_DATA& data, const std::string& name,
                      const std::string& file_name) {
  const int32_t na = data.dimension_lengths[0];
  const int32_t nb = data.dimension_lengths[1];
  const double bound = is_latitude_name(name) ? 90.0 : 360.0;
  const int32_t nj = data.dimension_count == 2 ? nb : 1;
  for (int32_t j = 1; j <= nj; ++j) {
    for (int32_t i = 1; i <= na; ++i) {
      const float v = data.value(i, j);
      if (data.is_absent(v) || !(std::abs(v) <= bound)) {
        stop("The coordinate variable " + name + " of netCDF file " + file_name +
             (data.is_absent(v) ? " holds no value" : " holds " + netcdf_value_text(v)) +
             " at index " + integer_to_text(i) +
             (data.dimension_count == 2 ? ", " + integer_to_text(j) : std::string()));
      }
    }
  }
}

// Cell corners around the nodes of one coordinate: interior corners are the means of their four
// nodes, border corners the linear extrapolation of the two nearest corners inward, first along
// the second index, then along the first. Along an axis of two nodes there is one inward corner
// line only: the border corner is then its mirror image through the outer line of nodes.
void cell_corners(const Array2<double>& x, Array2<double>& c) {
  const int32_t nx = static_cast<int32_t>(x.size(1));
  const int32_t ny = static_cast<int32_t>(x.size(2));
  c.allocate(nx + 1, ny + 1);
  c.fill(0.0);
  for (int32_t a = 1; a <= nx - 1; ++a) {
    for (int32_t b = 1; b <= ny - 1; ++b) {
      c(a + 1, b + 1) = 0.25 * (x(a, b) + x(a + 1, b) + x(a, b + 1) + x(a + 1, b + 1));
    }
  }
  for (int32_t k = 2; k <= nx; ++k) {
    if (ny >= 3) {
      c(k, 1) = 2.0 * c(k, 2) - c(k, 3);
      c(k, ny + 1) = 2.0 * c(k, ny) - c(k, ny - 1);
    } else {
      c(k, 1) = (x(k - 1, 1) + x(k, 1)) - c(k, 2);
      c(k, ny + 1) = (x(k - 1, ny) + x(k, ny)) - c(k, ny);
    }
  }
  // The node of the first (or last) column at corner row l, for the two-column case.
  const auto column_node = [&](int32_t i, int32_t l) {
    if (l == 1) return 1.5 * x(i, 1) - 0.5 * x(i, 2);
    if (l == ny + 1) return 1.5 * x(i, ny) - 0.5 * x(i, ny - 1);
    return 0.5 * (x(i, l - 1) + x(i, l));
  };
  for (int32_t l = 1; l <= ny + 1; ++l) {
    if (nx >= 3) {
      c(1, l) = 2.0 * c(2, l) - c(3, l);
      c(nx + 1, l) = 2.0 * c(nx, l) - c(nx - 1, l);
    } else {
      c(1, l) = 2.0 * column_node(1, l) - c(2, l);
      c(nx + 1, l) = 2.0 * column_node(nx, l) - c(nx, l);
    }
  }
}

}  // namespace

void ZONES::read_zones_from_netcdf_grid(std::string_view file_name,
                                        DYNAMIC_LIST_OF_INTEGER& numbers) {
  const std::string file = clean_text(file_name);
  NETCDF_FILE description;
  description.inquire_netcdf_file(file);

  std::string latitude_name, longitude_name;
  DYNAMIC_LIST_OF_PARAM& variables = description.content.groups(3);
  for (int32_t k = 1; k <= variables.count; ++k) {
    const std::string& name = variables.params(k).value;
    if (is_latitude_name(name)) {
      latitude_name = name;
    } else if (is_longitude_name(name)) {
      longitude_name = name;
    }
  }
  if (latitude_name.empty() || longitude_name.empty()) {
    stop(
        "No latitude or longitude variable (LAT, lat, latitude, LON, lon, longitude) in netCDF "
        "file " +
        file);
  }

  NETCDF_DATA latitude, longitude;
  inquire_coordinate(latitude, latitude_name, file);
  inquire_coordinate(longitude, longitude_name, file);

  const bool axes = longitude.dimension_count == 1;
  if (latitude.dimension_count != longitude.dimension_count ||
      (!axes && (latitude.dimension_lengths[0] != longitude.dimension_lengths[0] ||
                 latitude.dimension_lengths[1] != longitude.dimension_lengths[1]))) {
    stop("The latitude and longitude of netCDF file " + file + " are of unlike shapes");
  }
  const int32_t nx = axes ? longitude.dimension_lengths[0] : latitude.dimension_lengths[0];
  const int32_t ny = axes ? latitude.dimension_lengths[0] : latitude.dimension_lengths[1];
  if (nx < 2 || ny < 2) {
    stop("The grid of netCDF file " + file + " needs at least 2 nodes along each axis, not " +
         integer_to_text(nx) + " x " + integer_to_text(ny));
  }
  // What a cell takes at the peak of the building, measured: its zone, name, vector, four
  // vertices and their records, and its number, besides the node and corner coordinates alive
  // while the zones are made (and the two single reals of fields of latitude and longitude). A
  // grid past what a zone set numbers or the machine holds stops here, before any of it is
  // allocated, the coordinate variables included.
  const int64_t bytes = storage_bytes({nx, ny}, netcdf_zone_cell_bytes);
  require_grid_storage("The grid of netCDF file " + file + " (" + longitude_name + " x " +
                           latitude_name + " = " + integer_to_text(nx) + " x " +
                           integer_to_text(ny) + ", " + integer_8_to_text(bytes) +
                           " bytes for its zones)",
                       {double(nx), double(ny)}, netcdf_zone_cell_bytes);
  read_coordinate(latitude, file);
  read_coordinate(longitude, file);
  check_coordinate(longitude, longitude_name, file);
  check_coordinate(latitude, latitude_name, file);

  // A set that holds zones already is emptied first: its cells would be numbered twice.
  if (zones.count > 0) finalize_zones();

  numbers.row_length = nx;
  numbers.init_list_of_integer();
  numbers.increase_list_of_integer(nx * ny);

  Array2<double> x(nx, ny), y(nx, ny);
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const double lon = east_of_minus_180(axes ? longitude.value(i) : longitude.value(i, j));
      const double lat = axes ? latitude.value(j) : latitude.value(i, j);
      latlong_to_lambert72(lon, lat, x(i, j), y(i, j));
    }
  }
  Array2<double> xc, yc;
  cell_corners(x, xc);
  cell_corners(y, yc);

  // The list takes its nx x ny zones in one growth: grown by its own step of 100 it would copy
  // its references a hundredth of the cells times (21 s at 1000 x 1000). Its step is its own
  // again once the cells are made.
  const int32_t list_step = zones.increment;
  zones.increment = std::max(list_step, nx * ny);
  int32_t t = 0;
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const int32_t m = linear_index_2d(i, j, nx);
      auto* zone = new ZONE;
      zone->position = m;
      zone->in_use = true;
      zone->name = "zone_" + clean_text(integer_to_text(m));
      zone->parent = this;
      numbers.values(++t) = m;
      zones.add_zone_to_list(zone);

      auto* v = new VECTOR;
      v->init_vector();
      add_xy_point_to_vector(*v, xc(i, j), yc(i, j));
      add_xy_point_to_vector(*v, xc(i + 1, j), yc(i + 1, j));
      add_xy_point_to_vector(*v, xc(i + 1, j + 1), yc(i + 1, j + 1));
      add_xy_point_to_vector(*v, xc(i, j + 1), yc(i, j + 1));
      v->close_vector();
      v->parent_zone = zone;
      zone->vectors.add_vector_to_list(v);
    }
  }
  zones.increment = list_step;
}

}  // namespace nolt
