#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

double stored_water(const NETWORK_1D_FV_PW& n) {
  double v = 0.0;
  for (int32_t i = 1; i <= n.node_count; ++i) v += n.nodes(i)->unknowns(2).start_value * n.nodes(i)->length;
  return v;
}

// Two dry reaches fed 3 and 2 m3/s meet a dry third one that ends closed: the network holds
// what came in, 5 m3/s from the start, less what the dry rule cleared from the nodes, to
// round-off, while the two fronts reach the junction and run on into the third reach. The
// draining cut at the junction counted the flux that the third reach's end, left out of the
// step, kept from an earlier stage, and let water of no reach out into the wet end (2e-5 m3
// at each crossing, with two stages).
TEST(NetworkStep1d, FrontsMeetingAtAJunctionOfDryReachesMakeNoWater) {
  test::RiverThreads threads(1);
  for (const bool wet_and_dry : {false, true}) {
    SCOPED_TRACE(wet_and_dry ? "wet and dry" : "pure water");
    test::RiverFolder f;
    f.folder = test::temp_dir() / (std::string("dry_junction") + (wet_and_dry ? "_wd" : ""));
    f.reaches = {test::straight_reach(0, 0, 10.0, 500, 0, 9.5, 10), test::straight_reach(200, 400, 10.0, 500, 0, 9.5, 10),
                 test::straight_reach(500, 0, 9.5, 1000, 0, 9.0, 10)};
    f.write_skeleton();
    f.write_parameters(test::run_parameters(1e9, 1e9, 2, 0.4, 200));
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    f.write_uniform(".hini", 0.0);
    f.write_uniform(".qini", 0.0);
    f.write_conditions({{1, 1, 3, 3.0}, {2, 1, 3, 2.0}, {3, -1, 99, 0.0}});
    std::unique_ptr<NETWORK_1D_FV_PW> n = wet_and_dry ? std::make_unique<NETWORK_1D_FV_PW_WETANDDRY>()
                                                      : std::make_unique<NETWORK_1D_FV_PW>();
    n->set_simulation_paths(f.folder.string() + "/", f.name);
    {
      ConsoleCapture quiet;
      n->read_skeleton_vecz_1d();
      n->results_enabled = false;
      n->compute_model_1d_fv();
    }
    ASSERT_EQ(n->iteration, 200);
    // The fronts have passed the junction: the third reach holds water.
    double third = 0.0;
    for (int32_t i = 1; i <= n->node_count; ++i)
      if (n->nodes(i)->skeleton_vector == 3) third += n->nodes(i)->unknowns(2).start_value;
    EXPECT_GT(third, 0.0);
    const double balance = stored_water(*n) + n->cleared_volume_1d() - 5.0 * n->current_time;
    EXPECT_NEAR(balance, 0.0, 1e-8) << "after " << n->current_time << " s";
    n->close_simulation_logs();
  }
}

}  // namespace
}  // namespace nolt
