// The infiltration zones of a river network: one input cut into the ".infil" list of zone
// series files, the ".inf" cell table of skeleton positions and two zone series, read by a
// small network of two reaches as its data files are; the zones then feed one step, are bound
// and advanced by name and frozen, as an outside driver does.

#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  // One thread: the step's barriers would otherwise spin on every core, and an input's time
  // would depend on the machine's load more than on the input.
  test::RiverThreads one_thread{1};
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 4);
  test::RiverFolder f;
  f.folder = scratch_folder();
  f.name = "case";
  // Reach 1 of 6 cells to the outlet, reach 2 of 4 cells joining it.
  f.reaches = {test::straight_reach(40, 0, 9.6, 100, 0, 9.0, 6),
               test::straight_reach(40, 40, 10.0, 40, 0, 9.6, 4)};
  f.write_skeleton();
  f.write_uniform(".width", 5.0);
  f.write_uniform(".hini", 1.0);
  f.write_conditions({{2, 1, 99, 0.0}, {1, -1, 2, 10.0}});
  f.write(".infil", std::string(parts[0]));
  f.write(".inf", std::string(parts[1]));
  write_scratch_file("z1.txt", parts[2]);
  write_scratch_file("z2.txt", parts[3]);
  f.write_needed_defaults();
  ConsoleCapture quiet;
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(scratch_folder(), "case");
  try {
    network.read_skeleton_vecz_1d();
    network.results_enabled = false;
    network.end_time = 10.0;
    network.evaluate_dt_1d_fv();
    network.compute_one_time_step_1d_fv();
    double host = 2.5;
    network.bind_infiltration_zone_by_name_1d("z1.txt", &host);
    const double values[] = {1.0, 2.0};
    const int32_t n = std::min(network.infiltration_zones.nb_zones, 2);
    network.advance_inflows_and_compute_1d(std::span<const double>(values, static_cast<size_t>(n)),
                                           10.0, 1.0, n);
    network.freeze_infiltration_series_1d();
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"2\nz1.txt\nz2.txt\n", "5\n1 1 1 1\n1 1 2 1\n1 2 1 2\n1 2 4 2\n1 1 6 1\n",
                  "2\n0 1\n60 2\n", "1\n0 0.5\n"}),
      join_parts({"1\nz1.txt\n", "2\n1 1 3 1\n1 1 3 1\n", "3\n0 1\n5 -1\n9 4\n", ""}),
      join_parts({"2\nz1.txt\nz2.txt\n", "3\n1 3 1 1\n1 1 7 2\n2 1 1 1\n", "1\n0 1\n", "1\n0 1\n"}),
      join_parts({"0\n", "0\n", "", ""}),
  };
}

}  // namespace nolt::fuzz
