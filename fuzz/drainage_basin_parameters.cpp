// The parameter file of a drainage basin ("basin.param": time step, verbosity, the DEM
// preprocessing and flux settings), read by the basin's whole set-up from its folder, which
// also holds a DEM of 14 x 11 cells of 25 m with a pit and a small plateau: the mask made from
// the DEM, the DEM corrected, the flow routed (or the flux files read), as a run does.

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/files/whole_file.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt::fuzz {

namespace {

// The DEM's two files, made once in the private folder and kept in memory.
const std::pair<std::string, std::string>& dem_files() {
  static const std::pair<std::string, std::string> files = [] {
    const HEADER_NOLT_ARRAY h = test::grid_header(14, 11, 25.0, 25.0, 1000.0, 2000.0);
    NOLT_REAL_2D dem;
    dem.init_from_header_real_2d(h);
    for (int32_t i = 1; i <= 14; ++i)
      for (int32_t j = 1; j <= 11; ++j) {
        double z = 100.0 + 0.5 * i + 0.3 * j + 0.001 * ((7 * i + 3 * j) % 5);
        if (i == 6 && j == 5) z = 90.0;
        if (i >= 9 && i <= 11 && j >= 7 && j <= 8) z = 104.0;
        dem.values(i, j) = static_cast<float>(z);
      }
    clear_scratch_folder();
    dem.write_array_within_size(scratch_folder() + "basin.b");
    std::pair<std::string, std::string> read;
    read_whole_file(scratch_folder() + "basin.b", read.first);
    read_whole_file(scratch_folder() + "basin.b.txt", read.second);
    clear_scratch_folder();
    return read;
  }();
  return files;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const auto& [values, header] = dem_files();
  write_scratch_file("basin.b", values);
  write_scratch_file("basin.b.txt", header);
  if (!bytes.empty()) write_scratch_file("basin.param", bytes);
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(scratch_folder(), "basin");
  basin.initialise_drainage_basin();
}

std::vector<std::string> fuzz_seeds() {
  return {
      " Time :\nTimestep\t3600.\n Preprocessing DEM :\nTodo DEM correction\t1\nnb Neighbors\t8\n"
      "total precision\t3\nnb digits\t3\nindeterminate value\t-99999.\n"
      "type of DEM correction\t1\n Preprocessing Flux :\nTodo compute flux\t1\n"
      "threshold convergence\t0.01\n Landuse :\nalready exist\t0\n",
      " Preprocessing DEM :\nnb Neighbors\t4\ntype of DEM correction\t2\n"
      " Preprocessing Flux :\nTodo compute flux\t1\n",
      " Preprocessing DEM :\nTodo DEM correction\t0\n",
      // More decimals kept than the integers hold, and a precision past the integers' room.
      " Preprocessing DEM :\ntotal precision\t3\nnb digits\t6\n",
      " Preprocessing DEM :\ntotal precision\t14\nnb digits\t3\n",
      " Verbosity :\nCode Verbosity\t1\n Preprocessing DEM :\nuse external mask array\t.true.\n",
      "",
  };
}

}  // namespace nolt::fuzz
