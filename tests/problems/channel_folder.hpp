#pragma once
// The folder of a straight rectangular channel of 1 m cells: `length` cells along x and
// `width` across (with the inactive ring of the grid), bed slope S along x, Manning coefficient
// n, the unit discharge q imposed on the west side of its first column and the normal depth
// hn = (n q / sqrt(S))^(3/5) on the east side of its last, starting from still water of the
// normal depth. Results are stored by time, every `write_frequency` s, until `end`. A channel
// with an outlet level holds that level on the east side instead (a backwater) and starts from
// still water at it.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../simulation_folder.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "test_support.hpp"

namespace nolt::problems {

struct CHANNEL {
  int32_t length = 40;
  int32_t width = 3;
  double slope = 1e-3;
  double manning = 0.03;
  double unit_discharge = 1.5;  // m^2/s
  std::optional<double> outlet_level;  // m; the normal depth when none
  float bed(int32_t i) const { return float(slope * (length - (i - 1.5))); }
  double normal_depth() const { return std::pow(manning * unit_discharge / std::sqrt(slope), 0.6); }
  // Active cell columns 2..length + 1, rows 2..width + 1.
  GRID grid() const { return {length + 2, width + 2}; }
};

// The keys of `changed` replace or join the folder's own.
inline void write_channel_folder(const std::string& dir, const CHANNEL& c, double end,
                                 double write_frequency = 1e9,
                                 const std::vector<KEY>& changed = {}) {
  const GRID g = c.grid();
  const float hn = float(c.normal_depth());
  write_folder(
      dir, [&](int32_t i, int32_t) { return c.bed(i); },
      [&](int32_t i, int32_t j) {
        if (!inner(i, j, g)) return 0.0f;
        return c.outlet_level ? float(*c.outlet_level) - c.bed(i) : hn;
      },
      with_changed_keys({{"Time", "Maximum iteration", 10000000, true},
                         {"Time", "Maximum time", end, false},
                         {"Results", "Write type", 2, true},
                         {"Results", "Write frequency", write_frequency, false}},
                        changed),
      g);
  grid_array([&](int32_t, int32_t) { return float(c.manning); }, g)
      .write_array_within_size(dir + "simul.frot");
  // Code 31: the unit discharge across the west side; code 1 the depth, code 2 the level on
  // the east side.
  const std::string outlet = c.outlet_level ? " 1 2 " + std::to_string(*c.outlet_level)
                                            : " 1 1 " + std::to_string(c.normal_depth());
  std::string cl = std::to_string(2 * c.width) + "\n";
  for (int32_t j = 2; j <= c.width + 1; ++j) {
    cl += "2 " + std::to_string(j) + " 1 31 " + std::to_string(c.unit_discharge) + "\n";
    cl += std::to_string(c.length + 2) + " " + std::to_string(j) + outlet + "\n";
  }
  test::write_file(dir + "simul.cl", cl);
}

// Runs on one step thread (the results are the same on any count), the count restored after.
class ONE_THREAD {
 public:
  ONE_THREAD() : saved_(block_step_thread_count()) { block_step_thread_count() = 1; }
  ~ONE_THREAD() { block_step_thread_count() = saved_; }

 private:
  int32_t saved_;
};

}  // namespace nolt::problems
