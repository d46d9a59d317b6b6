// The rain of a regional climate model's yearly netCDF files: the input is the file of 2020
// (which also gives the grid of the cells) and the file of 2021, cut at the separator line; a
// basin of one cell of 100 m at the centre of cell 2 of the seeds' grid of 3 x 2 cells, and a
// simulation from 20 December 2020 to 15 January 2021 in atmospheric steps of 10 days (37 in
// 2020) under a model step of one hour, so that both yearly passes, the first- and last-index
// rules and the records of each kept cell run on small files. Files whose coordinate variables
// hold more than 2^12 values are only inquired (the zones of their cells would take the 1 s of
// an input), and NetCDF-4 (HDF5) files are left to the netcdf_file program.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/lists.hpp"
#include "fuzz/netcdf_fuzz_files.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"

namespace nolt::fuzz {

namespace {

constexpr int64_t max_coordinate_values = int64_t{1} << 12;

// A year's file made by ncgen: the seeds' grid of 3 longitudes and 2 latitudes, RF and RU of
// `steps` steps (time, lat, lon) holding the given values, or none, and the declarations of
// `more` variables (a time axis).
std::string year_file(const std::string& name, int32_t steps, const std::string& data,
                      const std::string& more = "") {
  return ncgen_file(
      name, "netcdf " + name +
                " {\ndimensions:\n lon = 3 ;\n lat = 2 ;\n time = " + std::to_string(steps) +
                " ;\nvariables:\n float lon(lon) ;\n float lat(lat) ;\n"
                " float RF(time, lat, lon) ;\n float RU(time, lat, lon) ;\n" +
                more + "data:\n lon = 4.3, 4.35, 4.4 ;\n lat = 50.8, 50.85 ;\n" + data + "}\n");
}

// Seconds since 1970 of 00:00 of a day, by the civil calendar of the standard library.
int64_t seconds_of_day(int32_t day, uint32_t month, int32_t year) {
  using namespace std::chrono;
  const sys_days date = std::chrono::year(year) / std::chrono::month(month) / day;
  return sys_seconds(date).time_since_epoch().count();
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  static const std::array<double, 2> centre =
      test::netcdf_cell_centre(write_scratch_file("grid.nc", year_file("grid", 1, "")), 2);
  const auto [x, y] = centre;
  const auto parts = split_parts(bytes, 2);
  if (holds_hdf5(parts[0]) || holds_hdf5(parts[1])) return;
  const std::string first = write_scratch_file("RCM_2020.nc", parts[0]);
  const std::string second = write_scratch_file("RCM_2021.nc", parts[1]);
  if (!coordinates_within(first, max_coordinate_values) ||
      !coordinates_within(second, max_coordinate_values)) {
    return;
  }
  std::filesystem::create_directories(scratch_folder() + "Whole_basin");
  DISTRIBUTED_HYDRO_MODEL d;
  d.origin.set_vertex(x - 50, y - 50);
  d.nbx = d.nby = 1;
  d.dx = d.dy = 100.0;
  d.atmospheric_time_step = 864000;
  d.time_step = 3600.0;
  d.directory = scratch_folder();
  d.start_date.seconds_since_1970 = seconds_of_day(20, 12, 2020);
  d.end_date.seconds_since_1970 = seconds_of_day(15, 1, 2021);
  std::string file = "RCM_2020.nc";
  std::unique_ptr<ZONES> basin;
  Array1<int32_t> ids;
  DYNAMIC_LIST_OF_INTEGER cells;
  Array1<int32_t> columns;
  Array1<int32_t> rows;
  d.prepare_netcdf_rain_and_evaporation_inputs(scratch_folder(), file, "RCM_",
                                               scratch_folder() + "Whole_basin", basin, ids,
                                               cells, columns, rows, 600);
}

// Years of whole files (the second of 5 steps, shorter than its year), a first file that runs
// one step into the next year, and files with time axes of the noleap and 360_day calendars.
std::vector<std::string> fuzz_seeds() {
  const auto values = [](int32_t steps, int32_t shift) {
    std::string list;
    for (int32_t k = 0; k < steps * 6; ++k) {
      list += (k == 0 ? "" : ", ") + std::to_string(shift + k % 97);
    }
    return " RF = " + list + " ;\n RU = " + list + " ;\n";
  };
  std::vector<std::string> seeds;
  const std::string y2020 = year_file("seed2020", 37, values(37, 0));
  const std::string y2021 = year_file("seed2021", 5, values(5, 1000));
  const std::string long2020 = year_file("long2020", 38, values(38, 7));
  if (!y2020.empty() && !y2021.empty()) seeds.push_back(join_parts({y2020, y2021}));
  if (!long2020.empty() && !y2021.empty()) seeds.push_back(join_parts({long2020, y2021}));
  // Steps of 10 days counted from 1850 (noleap: 170 x 365 days to 2020) and from 1949-12-01
  // (360_day: 70 x 360 + 30 days to 2020).
  const auto axis = [&](const std::string& name, int32_t steps, int32_t shift, int32_t first,
                        const char* units, const char* calendar) {
    std::string times;
    for (int32_t k = 0; k < steps; ++k) {
      times += (k == 0 ? "" : ", ") + std::to_string(first + 10 * k);
    }
    return year_file(name, steps, values(steps, shift) + " time = " + times + " ;\n",
                     std::string(" double time(time) ;\n  time:units = \"") + units +
                         "\" ;\n  time:calendar = \"" + calendar + "\" ;\n");
  };
  const std::string noleap2020 =
      axis("noleap2020", 37, 0, 62050, "days since 1850-01-01", "noleap");
  const std::string noleap2021 = axis("noleap2021", 5, 9, 62415, "days since 1850-01-01", "noleap");
  const std::string d360 = axis("d360", 37, 3, 25230, "days since 1949-12-01", "360_day");
  if (!noleap2020.empty() && !noleap2021.empty()) {
    seeds.push_back(join_parts({noleap2020, noleap2021}));
  }
  if (!d360.empty() && !noleap2021.empty()) seeds.push_back(join_parts({d360, noleap2021}));
  return seeds;
}

}  // namespace nolt::fuzz
