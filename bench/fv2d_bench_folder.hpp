#pragma once
// The simulation folders of the 2D benchmarks: a grouped parameter file and the data files of
// a square of side x side active cells of the reference's size with its lower-left corner at
// (0, 0), inside the inactive ring that makes every outer side a wall.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv2d_hll_reference.hpp"
#include "simulation_folder.hpp"

namespace nolt::bench {

using FOLDER_KEY = KEY;

// The keys every benchmark folder starts from: those of the end-to-end folders with no result
// ever due and no end; `changed` replaces keys of the same group and name or adds its own.
inline std::vector<FOLDER_KEY> folder_keys(const std::vector<FOLDER_KEY>& changed = {}) {
  return with_changed_keys(
      with_changed_keys(folder_run_keys(), {{"Time", "Maximum iteration", double(1 << 30), true},
                                            {"Time", "Maximum time", 1e30, false},
                                            {"Results", "Write frequency", 1e30, false},
                                            {"Results", "Write type", 2, true}}),
      changed);
}

// The folder `dir` of the simulation "simul": its parameters, mask, bed and depth, and the unit
// discharges and the Manning coefficient when `discharges` and `roughness` are set; state(x, y)
// gives the cell centred at (x, y), its values stored in single precision.
template <class STATE>
void write_bench_folder(const std::string& dir, int32_t side, const std::vector<FOLDER_KEY>& keys,
                        STATE&& state, bool discharges, bool roughness) {
  std::filesystem::create_directories(dir);
  write_parameter_file(dir + "simul.param", keys);
  // Mask cell (i, j) is active cell (i - 1, j - 1).
  const int32_t n = side + 2;
  const double d = reference_cell_size;
  HEADER_NOLT_ARRAY h;
  h.nbx = h.nby = n;
  h.dx = h.dy = d;
  h.origx = h.origy = -d;
  const auto write = [&](const char* extension, auto&& value) {
    NOLT_REAL_2D a;
    a.init_from_header_real_2d(h);
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t i = 1; i <= n; ++i)
        a.values(i, j) = static_cast<float>(value(i, j, state((i - 1.5) * d, (j - 1.5) * d)));
    a.write_array_within_size(dir + "simul" + extension);
  };
  write(".nap", [&](int32_t i, int32_t j, const REFERENCE_CELL&) {
    return i > 1 && i < n && j > 1 && j < n ? 1.0 : 0.0;
  });
  write(".top", [](int32_t, int32_t, const REFERENCE_CELL& c) { return c.z; });
  write(".hbin", [](int32_t, int32_t, const REFERENCE_CELL& c) { return c.h; });
  if (discharges) {
    write(".qxbin", [](int32_t, int32_t, const REFERENCE_CELL& c) { return c.qx; });
    write(".qybin", [](int32_t, int32_t, const REFERENCE_CELL& c) { return c.qy; });
  }
  if (roughness)
    write(".frot", [](int32_t, int32_t, const REFERENCE_CELL&) { return reference_manning; });
}

}  // namespace nolt::bench
