#pragma once
// The folder of a straight rectangular channel of 1 m cells: `length` cells along x and
// `width` across (with the inactive ring of the grid), bed slope S along x, Manning coefficient
// n, the unit discharge q imposed on the west side of its first column and the normal depth
// hn = (n q / sqrt(S))^(3/5) on the east side of its last, starting from still water of the
// normal depth. Results are stored by time, every `write_frequency` s, until `end`.

#include <cmath>
#include <cstdint>
#include <string>

#include "../simulation_folder.hpp"
#include "test_support.hpp"

namespace nolt::problems {

struct CHANNEL {
  int32_t length = 40;
  int32_t width = 3;
  double slope = 1e-3;
  double manning = 0.03;
  double unit_discharge = 1.5;  // m^2/s
  double normal_depth() const { return std::pow(manning * unit_discharge / std::sqrt(slope), 0.6); }
  // Active cell columns 2..length + 1, rows 2..width + 1.
  GRID grid() const { return {length + 2, width + 2}; }
};

inline void write_channel_folder(const std::string& dir, const CHANNEL& c, double end,
                                 double write_frequency = 1e9) {
  const GRID g = c.grid();
  const float hn = float(c.normal_depth());
  write_folder(
      dir, [&](int32_t i, int32_t) { return float(c.slope * (c.length - (i - 1.5))); },
      [&](int32_t i, int32_t j) { return inner(i, j, g) ? hn : 0.0f; },
      {{"Time", "Maximum iteration", 10000000, true},
       {"Time", "Maximum time", end, false},
       {"Results", "Write type", 2, true},
       {"Results", "Write frequency", write_frequency, false}},
      g);
  grid_array([&](int32_t, int32_t) { return float(c.manning); }, g)
      .write_array_within_size(dir + "simul.frot");
  std::string cl = std::to_string(2 * c.width) + "\n";
  for (int32_t j = 2; j <= c.width + 1; ++j) {
    cl += "2 " + std::to_string(j) + " 1 31 " + std::to_string(c.unit_discharge) + "\n";
    cl += std::to_string(c.length + 2) + " " + std::to_string(j) + " 1 1 " +
          std::to_string(c.normal_depth()) + "\n";
  }
  test::write_file(dir + "simul.cl", cl);
}

}  // namespace nolt::problems
