// Simulations stored in the previous layout: a parameter file (".par") read alone, and, on a
// fixed fine grid of 4 x 3 cells with its block file and block map, the infiltration series
// (".fil"), the activity mask (".napbin", with a fixed array) and the zone map (".inf"),
// converted into zone series. One part of the input each.

#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "core/console/stop.hpp"
#include "results/previous/prev_simulation.hpp"

namespace nolt::fuzz {

namespace {

std::string fixed_par() {
  std::string s = "1\n0.5\n0.5\n1\n1\n1\n1\n1.0\n1.0\n4\n3\n0.0\n0.0\n0\n0\n0\n";
  for (int k = 17; k <= 35; ++k) s += "1\n";
  s += "1\n";
  for (int k = 1; k <= 23; ++k) s += k == 16 ? "-2\n" : "1\n";
  for (int k = 1; k <= 120; ++k) s += "0.5\n";
  return s;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 4);
  write_scratch_file("any.par", parts[0]);
  {
    PREV_SIMULATION any;
    any.path = scratch_folder() + "any";
    any.parameters.parent = &any;
    any.parameters.read_previous_parameters();
  }
  write_scratch_file("grid.par", fixed_par());
  write_scratch_file("grid.trl", "t\n0\n0\n");
  write_scratch_file("grid.bloc", "1 0\n4\n0 0\n4 0\n4 3\n0 3\n4\n0 0\n4 0\n4 3\n0 3\n0 4\n0 3\n1 1\n");
  write_scratch_file("grid.mnap", "1\n1 1\n-1 5\n-1 4\n6 5\n0 0 0 0 0 0\n0 1 1 1 1 0\n"
                                  "0 1 1 1 1 0\n0 1 1 1 1 0\n0 0 0 0 0 0\n0\n");
  write_scratch_file("grid.top", std::string(4 * 12, '\x3f'));
  write_scratch_file("grid.fil", parts[1]);
  write_scratch_file("grid.napbin", parts[2]);
  write_scratch_file("grid.inf", parts[3]);
  PREV_SIMULATION sim;
  sim.read_previous_blocks(scratch_folder() + "grid");
  NOLT_REAL_2D top;
  try {
    sim.read_previous_simulation(".top", top);
  } catch (const ProcessStop&) {
    // A short mask: the zone map is still read.
  }
  sim.convert_previous_simulation();
}

std::vector<std::string> fuzz_seeds() {
  std::string inf(4 * 12, '\0');
  for (int k = 0; k < 12; ++k) {
    const int32_t v = k % 3;
    std::memcpy(inf.data() + 4 * k, &v, 4);
  }
  std::string nap(2 * 12, '\x01');
  return {
      join_parts({fixed_par(), "2\n0 1.0 2.0\n3600 1.5 2.5\n", nap, inf}),
      join_parts({fixed_par(), "3\n", std::string(24, '\xff'), std::string(48, '\0')}),
      join_parts({"1\n\n2.5 comment\n", "1\n0, 2*1.5\n", nap.substr(3), inf.substr(5)}),
  };
}

}  // namespace nolt::fuzz
