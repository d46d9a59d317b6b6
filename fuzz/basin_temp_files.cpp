// The temporary node files of a drainage basin: ".tmp_flux", ".tmp_cnv" and ".tmp_bvt", raw
// little-endian values read onto a small basin, then accumulated again.

#include <cstring>

#include "fuzz/basin_fuzz_grid.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 3);
  write_scratch_file("basin.tmp_flux", parts[0]);
  write_scratch_file("basin.tmp_cnv", parts[1]);
  write_scratch_file("basin.tmp_bvt", parts[2]);
  DRAINAGE_BASIN basin;
  make_fuzz_basin(basin, scratch_folder());
  basin.read_basin_temp_file();
  basin.read_convergence_temp_file();
  basin.read_flux_temp_file();
  // Directions as read, whatever they hold, are dispersed by the accumulation.
  basin.sort_nodes_drainage_basin();
  basin.compute_flux_drainage_basin(1e9);
}

std::vector<std::string> fuzz_seeds() {
  const size_t n = 24;  // nodes of the fuzz basin
  std::string flux(16 * n, '\0'), cnv(8 * n, '\0'), bvt(4 * n, '\0');
  for (size_t p = 0; p < n; ++p) {
    const double x = p % 2 ? -1.0 : 0.5, y = p % 2 ? 0.0 : -0.5, a = 0.000625 * (p + 1);
    const int32_t code = static_cast<int32_t>(p % 11);
    std::memcpy(flux.data() + 8 * p, &x, 8);
    std::memcpy(flux.data() + 8 * (n + p), &y, 8);
    std::memcpy(cnv.data() + 8 * p, &a, 8);
    std::memcpy(bvt.data() + 4 * p, &code, 4);
  }
  return {join_parts({flux, cnv, bvt}), join_parts({flux.substr(0, 100), cnv, bvt})};
}

}  // namespace nolt::fuzz
