// Hourly evaporation from a daily gridded temperature data set: the input is the grid of the
// cells, the minimum and the maximum temperature files and the radiation series, cut at the
// separator line, read from "grid/EOBS.nc", "EOBS/tn_0.25deg_reg_v17.0.nc",
// "EOBS/tx_0.25deg_reg_v17.0.nc" and "EOBS/rad.hyd"; a basin of one cell of 10 m at the centre
// of cell 2 of the seeds' grid of 2 x 2 cells and a simulation of three days from 3 January
// 1950. Files whose coordinate variables hold more than 2^12 values are only inquired, and
// NetCDF-4 (HDF5) files are left to the netcdf_file program.

#include <array>
#include <cstdint>
#include <filesystem>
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

// A daily file made by ncgen over the seeds' grid of 2 longitudes and 2 latitudes: the
// variable (time, lat, lon) of 10 days holding value, value + 1, ... in file order, or no
// variable.
std::string daily_file(const std::string& name, const std::string& variable, int32_t value) {
  std::string cdl = "netcdf " + name +
                    " {\ndimensions:\n lon = 2 ;\n lat = 2 ;\n time = 10 ;\nvariables:\n"
                    " float lon(lon) ;\n float lat(lat) ;\n";
  if (!variable.empty()) cdl += " float " + variable + "(time, lat, lon) ;\n";
  cdl += "data:\n lon = 4.3, 4.35 ;\n lat = 50.8, 50.85 ;\n";
  if (!variable.empty()) {
    cdl += " " + variable + " = ";
    for (int32_t k = 0; k < 40; ++k) cdl += (k == 0 ? "" : ", ") + std::to_string(value + k);
    cdl += " ;\n";
  }
  return ncgen_file(name, cdl + "}\n");
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  static const std::array<double, 2> centre =
      test::netcdf_cell_centre(write_scratch_file("grid.nc", daily_file("grid", "", 0)), 2);
  const auto [x, y] = centre;
  work_in_scratch_folder();
  const auto parts = split_parts(bytes, 4);
  if (holds_hdf5(parts[0]) || holds_hdf5(parts[1]) || holds_hdf5(parts[2])) return;
  std::filesystem::create_directories(scratch_folder() + "grid");
  std::filesystem::create_directories(scratch_folder() + "EOBS");
  std::filesystem::create_directories(scratch_folder() + "out");
  const std::string grid = write_scratch_file("grid/EOBS.nc", parts[0]);
  const std::string tn = write_scratch_file("EOBS/tn_0.25deg_reg_v17.0.nc", parts[1]);
  const std::string tx = write_scratch_file("EOBS/tx_0.25deg_reg_v17.0.nc", parts[2]);
  if (!parts[3].empty()) write_scratch_file("EOBS/rad.hyd", parts[3]);
  for (const std::string& file : {grid, tn, tx}) {
    if (!coordinates_within(file, max_coordinate_values)) return;
  }
  DISTRIBUTED_HYDRO_MODEL d;
  d.origin.set_vertex(x - 5, y - 5);
  d.nbx = d.nby = 1;
  d.dx = d.dy = 10.0;
  // 3 January 1950, 00:00.
  d.start_date.seconds_since_1970 = -630979200;
  d.end_date.seconds_since_1970 = d.start_date.seconds_since_1970 + 2 * 86400;
  DYNAMIC_LIST_OF_INTEGER kept;
  d.prepare_gridded_evaporation_inputs("grid", "EOBS", "out", "rad.hyd", kept, 60);
}

// The grid and both temperature files over 10 days from 1950, with three days of hourly
// radiation, positive from 06:00 to 18:00.
std::vector<std::string> fuzz_seeds() {
  const std::string grid = daily_file("seed_grid", "tn", 0);
  const std::string tn = daily_file("seed_tn", "tn", 500);
  const std::string tx = daily_file("seed_tx", "tx", 1500);
  std::string radiation = "'rad'\n1\n7\n72\n";
  for (int32_t r = 0; r < 72; ++r) {
    const int32_t hour = r % 24;
    radiation += std::to_string(3 + r / 24) + " 1 1950 " + std::to_string(hour) + " 0 0 " +
                 (hour >= 6 && hour <= 18 ? "100" : "0") + "\n";
  }
  if (grid.empty() || tn.empty() || tx.empty()) return {};
  return {join_parts({grid, tn, tx, radiation}), join_parts({grid, tn, tx, ""})};
}

}  // namespace nolt::fuzz
