#pragma once
// Fixtures of the meteorological input tests: sub-basins on a small grid with their extent and
// travel-time files, zone geometries of rectangles and series files, all in the test's
// directory.

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::test {

// The records of a series file: its count, then (time, value) per line.
inline std::vector<std::pair<int64_t, double>> series_records(const std::string& name,
                                                              int32_t& count) {
  std::ifstream in(name);
  in >> count;
  std::vector<std::pair<int64_t, double>> r;
  int64_t t = 0;
  double v = 0.0;
  while (in >> t >> v) r.emplace_back(t, v);
  return r;
}

// The centre of the box of zone z of the cells of a netCDF grid file.
inline std::array<double, 2> netcdf_cell_centre(const std::string& file, int32_t z) {
  ZONES cells;
  DYNAMIC_LIST_OF_INTEGER numbers;
  numbers.init_list_of_integer();
  cells.read_zones_from_netcdf_grid(file, numbers);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  cells.zones.zone(z).vectors.vector(1).get_vector_bounds(x0, x1, y0, y1);
  return {(x0 + x1) / 2, (y0 + y1) / 2};
}

inline std::string read_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// An nx x ny single-precision grid of d-metre cells from (ox, oy) written as `name`.
template <class F>
void write_real_grid(const std::string& name, int32_t nx, int32_t ny, double d, double ox,
                     double oy, F value) {
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(grid_header(nx, ny, d, d, ox, oy));
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) a.values(i, j) = value(i, j);
  }
  a.write_array_within_size(name, false);
}

// Sub-basin `number` at folder "Subbasin_<number>/simul" (made), on nx x ny cells of d metres
// from (ox, oy): extent values from `extent`, travel times 0, runoff coefficients 1, hourly steps
// over [0, end].
template <class F>
void make_input_sub_basin(HYDRO_MODEL& m, int32_t number, int32_t nx, int32_t ny, double d,
                          double ox, double oy, F extent, int64_t end = 36000) {
  const std::string folder = "Subbasin_" + std::to_string(number);
  std::filesystem::create_directories(folder);
  m.directory = folder + "/";
  m.simulation_path = folder + "/simul";
  m.subbasin_number = number;
  m.time_step = 3600.0;
  m.cell_measure = d * d;
  m.simulation_start = 0;
  m.simulation_end = end;
  m.nb_time_steps = static_cast<int32_t>(end / 3600 + 1);
  write_real_grid(m.simulation_path + ".subbasin_extent", nx, ny, d, ox, oy, extent);
  write_real_grid(m.simulation_path + ".subbasin_time", nx, ny, d, ox, oy,
                  [](int32_t, int32_t) { return 0.0f; });
  write_real_grid(m.simulation_path + ".subbasin_coeff", nx, ny, d, ox, oy,
                  [](int32_t, int32_t) { return 1.0f; });
}

// Zones of rectangles (x1, y1, x2, y2) appended to the set, one zone per list of outlines,
// named by `names` (else by their positions).
inline void add_rectangle_zones(ZONES& set,
                                const std::vector<std::vector<std::array<double, 4>>>& zones,
                                const std::vector<std::string>& names = {}) {
  for (size_t r = 0; r < zones.size(); ++r) {
    auto* zone = new ZONE;
    zone->name = r < names.size() ? names[r] : std::to_string(r + 1);
    set.zones.add_zone_to_list(zone);
    for (const auto& [x1, y1, x2, y2] : zones[r]) {
      auto* v = new VECTOR;
      for (const auto& [x, y] : {std::pair{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}) {
        v->add_point_to_vector(x, y);
      }
      v->close_vector();
      zone->vectors.add_vector_to_list(v);
    }
  }
}

// A vector file of rectangles, one zone each.
inline void write_rectangle_zones(const std::string& name,
                                  const std::vector<std::array<double, 4>>& rectangles,
                                  const std::vector<std::string>& names = {}) {
  ZONES set;
  std::vector<std::vector<std::array<double, 4>>> zones;
  for (const auto& r : rectangles) zones.push_back({r});
  add_rectangle_zones(set, zones, names);
  set.write_zones_file(name);
}

// A series file: the count, then "time value" per record.
inline void write_series(const std::string& name,
                         const std::vector<std::pair<double, double>>& records) {
  std::ostringstream text;
  text.precision(17);
  text << records.size() << "\n";
  for (const auto& [t, v] : records) text << t << " " << v << "\n";
  write_text(name, text.str());
}

}  // namespace nolt::test
