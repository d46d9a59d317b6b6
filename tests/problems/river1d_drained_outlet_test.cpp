// Outer borders that draw more water out of their node in a stage than it holds: imposed
// outflows, levels and depths below the water, steep rating laws, at either end of a reach.
// Whatever an outlet asks for, it takes no more than the node holds, and what it takes is what
// leaves the reach: the stored volume changes by what came in less what went out, over long
// runs and through a reach drained dry and filled again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "balanced_reach.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A 10 m wide channel of 20 cells over 1 km, bed falling by 0.5 m from 10 m towards its outlet,
// Manning 0.03, 3 m deep, carrying `start_flow` toward the outlet and fed with it at the far
// end; the far end closed, the outlet condition `outlet_lines` (its record and the records that
// follow it) at the reach's last vertex, or at its first with `outlet_first`.
std::unique_ptr<BALANCED_REACH> outlet_reach(const std::string& name,
                                             const std::string& outlet_lines, bool outlet_first,
                                             double start_flow, int32_t steps) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / ("drained_outlet_" + name + (outlet_first ? "_left" : "_right"));
  f.reaches = {outlet_first ? test::straight_reach(0, 0, 9.5, 1000.0, 0, 10.0, 20)
                            : test::straight_reach(0, 0, 10.0, 1000.0, 0, 9.5, 20)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e9, 1e9, 2, 0.5, steps));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_uniform(".hini", 3.0);
  f.write_uniform(".qini", outlet_first ? -start_flow : start_flow);
  const std::string far = outlet_first ? "-1" : "1";
  const std::string near = outlet_first ? "1" : "-1";
  f.write(".cl", "2\n1 1 " + far + " 99 0\n1 1 " + near + " " + outlet_lines + "\n");
  auto network = std::make_unique<BALANCED_REACH>();
  network->set_simulation_paths(f.folder.string() + "/", f.name);
  network->read_skeleton_vecz_1d();
  network->results_enabled = false;
  if (start_flow > 0.0) {
    // The zone feeds the node farthest from the outlet.
    NODE_1D_FV* far_node = network->nodes(1).get();
    for (int32_t i = 2; i <= network->node_count; ++i)
      if ((network->nodes(i)->x > far_node->x) == outlet_first) far_node = network->nodes(i).get();
    test::feed_nodes(*network, {{far_node, start_flow}});
    network->inflow = start_flow;
  }
  return network;
}

void expect_balanced(const BALANCED_REACH& n, double start) {
  const double end = n.volume();
  const double scale = std::max({n.volume_in, n.volume_out, start, end});
  EXPECT_NEAR(end - start, n.volume_in - n.volume_out, 1e-9 * scale)
      << "in " << n.volume_in << ", out " << n.volume_out << ", start " << start << ", end " << end;
  for (int32_t i = 1; i <= n.node_count; ++i) {
    const double a = n.nodes(i)->unknowns(2).start_value;
    EXPECT_TRUE(std::isfinite(a) && a >= 0.0) << "node " << i << " area " << a;
  }
}

// Outlets that draw the water below the reach's depth take what the node holds and no more;
// those that draw gently, or hold the water up, keep the reach wet.
TEST(River1dDrainedOutlet, AnOutletTakesNoMoreThanItsNodeHolds) {
  test::RiverThreads threads(1);
  struct OUTLET_CASE {
    const char* name;
    std::string right;  // the outlet record at the reach's last vertex
    std::string left;   // at its first vertex: outflow runs with a negative discharge
    double start_flow;
    int drains;  // 1 a node falls dry, 0 every node stays wet, -1 either
  };
  const OUTLET_CASE cases[] = {
      {"outflow_1_fed", "3 1", "3 -1", 1.0, 0},
      {"outflow_30", "3 30", "3 -30", 0.0, 1},
      {"outflow_1000", "3 1000", "3 -1000", 0.0, 1},
      {"outflow_30_fed", "3 30", "3 -30", 10.0, 1},
      {"level_below", "2 9.6", "2 9.6", 10.0, -1},
      {"level_above", "2 14", "2 14", 10.0, 0},
      {"rating_steep_draw", "51 0\n5 -3 1", "51 0\n5 -3 1", 10.0, -1},
      {"rating_holding", "51 0\n5 0 1", "51 0\n5 0 1", 10.0, 0},
      {"depth_0", "1 0", "1 0", 10.0, -1},
      {"depth_4", "1 4", "1 4", 10.0, 0},
  };
  for (const OUTLET_CASE& c : cases)
    for (const bool outlet_first : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (outlet_first ? " at the first vertex" : " at the last vertex"));
      ConsoleCapture quiet;
      auto network =
          outlet_reach(c.name, outlet_first ? c.left : c.right, outlet_first, c.start_flow, 10000);
      network->prepare_time_loop();
      const double start = network->volume();
      network->run_time_loop();
      EXPECT_EQ(network->iteration, 10000);
      expect_balanced(*network, start);
      if (c.drains >= 0) {
        EXPECT_EQ(network->fell_dry, c.drains == 1);
      }
    }
}

// A fed reach drained dry by an imposed outflow three times its inflow, then closed: it fills
// again, and every cubic metre is accounted for on the way down and up.
TEST(River1dDrainedOutlet, AReachDrainedDryAndFilledAgainKeepsItsBalance) {
  test::RiverThreads threads(1);
  // The step on the flat arrays, and through the node and border objects (reconstruction 2).
  for (const int8_t reconstruction : {int8_t{1}, int8_t{2}})
    for (const bool outlet_first : {false, true}) {
      SCOPED_TRACE(
          std::string(outlet_first ? "outlet at the first vertex" : "outlet at the last vertex") +
          ", reconstruction " + std::to_string(reconstruction));
      ConsoleCapture quiet;
      auto network =
          outlet_reach("drain_refill", outlet_first ? "3 -30" : "3 30", outlet_first, 10.0, 5000);
      BORDER_FV_1D* outlet = nullptr;
      for (int32_t b = 1; b <= network->borders.size(); ++b)
        if (network->borders(b) && network->borders(b)->control_code == 3)
          outlet = network->borders(b).get();
      ASSERT_NE(outlet, nullptr);
      network->prepare_time_loop();
      network->reconstruction = reconstruction;
      const double start = network->volume();
      network->run_time_loop();
      EXPECT_TRUE(network->fell_dry);
      const double drained = network->volume();
      const double drained_at = network->current_time;
      EXPECT_LT(drained, 0.5 * start);
      expect_balanced(*network, start);
      // Closed: the inflow fills the reach again.
      outlet->extra_values(2) = 0.0;
      network->max_iteration = 10000;
      network->run_time_loop();
      EXPECT_EQ(network->iteration, 10000);
      // Both ends closed: the reach keeps all of the inflow.
      const double refill = network->inflow * (network->current_time - drained_at);
      EXPECT_NEAR(network->volume() - drained, refill, 1e-9 * refill);
      expect_balanced(*network, start);
    }
}

}  // namespace
}  // namespace nolt
