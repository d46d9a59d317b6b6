#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A reach closed (or left open) upstream under an outlet depth of 2 m holds a lake at rest:
// its steady state is level with the outlet, 2 m above the bed of the last cell (9.025 m on a
// bed falling from 10 m to 9 m over 20 cells), and carries no water. The driver ends it as
// settled (status 0) whichever way the reach is drawn and whatever the start: below, above or
// at that level. The window's last two nodes used to stay open pass after pass (the upper one
// set again from its neighbour each time, the tolerance never tightened) and the call ended as
// stagnating (status 1), the level a few micrometres off.
TEST(SteadyState1d, AReachClosedUpstreamSettlesLevelWithTheOutlet) {
  test::RiverThreads threads(1);
  struct Case {
    const char* what;
    bool reversed;   // drawn from the outlet upstream
    bool closed;     // kind 99 upstream, else no condition there
    double depth;    // start depth; below 0: the start level 11.025 everywhere
  };
  const Case cases[] = {
      {"closed, start 1 m deep", false, true, 1.0},
      {"closed, start 3 m deep", false, true, 3.0},
      {"closed, start at rest", false, true, -1.0},
      {"closed, drawn the other way, start 1 m deep", true, true, 1.0},
      {"closed, drawn the other way, start at rest", true, true, -1.0},
      {"open upstream, start 1 m deep", false, false, 1.0},
  };
  int32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("lake" + std::to_string(++index));
    f.reaches = {c.reversed ? test::straight_reach(1000, 0, 9.0, 0, 0, 10.0, 20)
                            : test::straight_reach(0, 0, 10.0, 1000, 0, 9.0, 20)};
    f.write_skeleton();
    auto parameters = test::run_parameters(600.0, 1e9, 2, 0.4);
    parameters.push_back({"Initialisation", {{"Steady_state", "1"}}});
    f.write_parameters(parameters);
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    if (c.depth >= 0.0) {
      f.write_uniform(".hini", c.depth);
    } else {
      f.write_uniform(".zini", 11.025);
    }
    f.write_uniform(".qini", 0.0);
    const int32_t up = c.reversed ? -1 : 1;
    if (c.closed) {
      f.write_conditions({{1, up, 99, 0.0}, {1, -up, 1, 2.0}});
    } else {
      f.write_conditions({{1, -up, 1, 2.0}});
    }
    NETWORK_1D_FV_PW network;
    network.set_simulation_paths(f.folder.string() + "/", f.name);
    {
      ConsoleCapture quiet;
      network.read_skeleton_vecz_1d();
    }
    EXPECT_EQ(network.steady_state_status, 0);
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      EXPECT_NEAR(*node.section_values(2) + node.unknowns(1).start_value, 11.025, 1e-8) << "node " << i;
      EXPECT_EQ(node.unknowns(3).start_value, 0.0) << "node " << i;
    }
    network.close_simulation_logs();
  }
}

}  // namespace
}  // namespace nolt
