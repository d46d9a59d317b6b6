// Zone nodes fed, drained dry and fed again.
//
// An infiltration zone feeds the nodes of a reach, stops while a drainage zone over the same
// nodes and the reach's own flow empty them, and feeds them again. A node that fell dry leaves
// the computation; fed again, it must take its zone's water: at the end every zone node is
// wet, and over 10^4 steps the volume of the network changes by what the zone gave, what the
// drainage zone's record says it took and what crossed the outer borders, to 1e-10 of the
// water that went through, on the plain and the wet-and-dry step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "balanced_reach.hpp"
#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The network with what its infiltration zones gave, step by step: the zones spread the start
// of the step's discharges before the step and those of its end after it (the series are
// continuous but at their steps, which fall inside no step of these runs' gap edges).
template <class BASE>
class FED_NETWORK : public BALANCED_NETWORK<BASE> {
 public:
  double given = 0.0;
  void iterate_onlyone_step_mesh_1d_fv() override {
    const double dt = this->time_step;
    const double t = this->current_time;
    BASE::iterate_onlyone_step_mesh_1d_fv();
    given += dt * (this->rk_coefficients(1) * feed(t) + this->rk_coefficients(2) * feed(t + dt));
  }
  // The zone's discharge at time t: `feed_rate` but between `gap_from` and `gap_to`.
  double feed(double t) const { return t >= gap_from && t < gap_to ? gap_rate : feed_rate; }
  double feed_rate = 0.0, gap_rate = 0.0, gap_from = 0.0, gap_to = 0.0;
};

struct RefeedCase {
  const char* name;
  double length;              // of the 20-cell reach
  double slope;               // of its bed, falling from 10 m
  double discharge;           // the zone's feed
  std::vector<int32_t> zone;  // its segments
  int32_t outlet_kind;        // 99 closed, 5 free
  double drainage;            // the drainage zone's share of the depth a step (law 3)
  double abstraction = 0.0;   // what the zone takes in the gap (below 0), else nothing
};

template <class NETWORK>
void expect_fed_again(const RefeedCase& c, int32_t steps) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / (std::string("refeed_") + c.name);
  f.reaches = {test::straight_reach(0, 0, 10.0, c.length, 0, 10.0 - c.slope * c.length, 20)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, steps));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  // Wet in its lower half only: the zone's upper nodes start dry.
  f.write_values(".hini", [&](int32_t, int32_t s, double, double) { return s > 10 ? 0.3 : 0.0; });
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, c.outlet_kind, 0.0}});
  // Fed from the start, not from 3000 s to 9000 s, fed again after.
  const double gap_from = 3000.0, gap_to = 9000.0;
  std::ostringstream series;
  series.precision(17);
  series << "6\n0 " << c.discharge << "\n"
         << gap_from << " " << c.discharge << "\n"
         << gap_from << " " << c.abstraction << "\n"
         << gap_to << " " << c.abstraction << "\n"
         << gap_to << " " << c.discharge << "\n1e12 " << c.discharge << "\n";
  f.write(".infil", "1\nzone.txt\n");
  test::write_file(f.folder / "zone.txt", series.str());
  std::ostringstream rows;
  rows << c.zone.size() << "\n";
  for (int32_t s : c.zone) rows << "1 1 " << s << " 1\n";
  f.write(".inf", rows.str());
  test::CurrentFolder here(f.folder);
  ConsoleCapture quiet;
  auto network = std::make_unique<NETWORK>();
  network->set_simulation_paths(f.folder.string() + "/", f.name);
  network->read_skeleton_vecz_1d();
  network->results_enabled = false;
  network->feed_rate = c.discharge;
  network->gap_from = gap_from;
  network->gap_to = gap_to;
  network->gap_rate = c.abstraction;
  // The drainage zone over the fed nodes.
  std::vector<NODE_1D_FV*> fed;
  for (int32_t s : c.zone) fed.push_back(&network->node_of_segment(1, 1, s));
  network->variable_infiltration_zones.allocate(1);
  VARIABLE_INFILTRATION_ZONE_1D& drain = network->variable_infiltration_zones(1);
  drain.network = network.get();
  drain.node_count = static_cast<int32_t>(fed.size());
  drain.nodes.allocate(drain.node_count);
  for (int32_t k = 1; k <= drain.node_count; ++k) drain.nodes(k) = fed[static_cast<size_t>(k - 1)];
  drain.law = 3;
  drain.coefficients.allocate(3);
  drain.coefficients(1) = c.drainage;
  drain.coefficients(2) = drain.coefficients(3) = 0.0;
  drain.init_zone_volumes_1d();
  network->nb_variable_infiltration_zones = 1;
  network->find_computed_nodes_and_borders_1d();
  network->prepare_time_loop();
  const double start = network->volume();
  bool fell_dry = false;
  for (int32_t s = 1; s <= steps; ++s) {
    network->max_iteration = network->iteration + 1;
    network->run_time_loop();
    for (const NODE_1D_FV* n : fed) fell_dry = fell_dry || !(n->unknowns(2).start_value > 0.0);
  }
  ASSERT_GT(network->current_time, 2.0 * gap_to) << "the run ends before the zone fed again";
  EXPECT_TRUE(fell_dry) << "no zone node fell dry";
  for (const NODE_1D_FV* n : fed) {
    EXPECT_TRUE(n->computed) << "a fed node at x " << n->x << " stays out of the computation";
    EXPECT_GT(n->unknowns(2).start_value, 0.0) << "a fed node at x " << n->x << " stays dry";
  }
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const double a = network->nodes(i)->unknowns(2).start_value;
    EXPECT_TRUE(std::isfinite(a) && a >= 0.0) << "node " << i << " area " << a;
  }
  // An abstraction takes from a dry node less than it asks: what it took is not recorded.
  if (c.abstraction != 0.0) return;
  const double end = network->volume();
  const double drained = recorded_volume(drain);
  const double through =
      network->given + network->volume_in + network->volume_out - drained + start;
  EXPECT_NEAR((end - start) - (network->given + drained + network->volume_in - network->volume_out),
              0.0, 1e-10 * through)
      << "start " << start << ", end " << end << ", given " << network->given << ", drained "
      << drained << ", in " << network->volume_in << ", out " << network->volume_out;
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const double a = network->nodes(i)->unknowns(2).start_value;
    EXPECT_TRUE(std::isfinite(a) && a >= 0.0) << "node " << i << " area " << a;
  }
}

std::vector<RefeedCase> refeed_cases() {
  return {
      // The upper end of steep and mild reaches, behind a free outlet and a wall.
      {"top_steep_free", 1000.0, 1e-2, 0.5, {1, 2}, 5, 0.05},
      {"top_mild_free", 1000.0, 1e-3, 0.5, {1, 2}, 5, 0.05},
      {"top_steep_closed", 1000.0, 1e-2, 0.5, {1, 2}, 99, 0.05},
      {"top_short_free", 400.0, 1e-2, 0.1, {1, 2, 3}, 5, 0.2},
      {"top_long_free", 4000.0, 2e-3, 2.0, {1}, 5, 0.5},
      // A single node in the dry upper half, away from the reach's end.
      {"inner_free", 1000.0, 1e-2, 0.5, {5}, 5, 0.05},
      {"inner_closed_small", 1000.0, 5e-3, 0.05, {4, 5}, 99, 0.3},
      // The last dry nodes above the wet half.
      {"edge_free", 1000.0, 1e-2, 1.0, {9, 10}, 5, 0.5},
      // The zone itself takes the nodes' last water in the gap: a node whose stage left it dry
      // while its zone still drew on it carried the momentum of 0 / 0.
      {"abstraction_free", 1000.0, 1e-2, 0.5, {1, 2}, 5, 0.0, -0.2},
      {"abstraction_closed", 1000.0, 1e-2, 0.5, {1, 2}, 99, 0.0, -0.2},
  };
}

TEST(River1dZoneRefeed, AFedNodeThatFellDryTakesItsZonesWaterAgainOnThePlainStep) {
  for (const RefeedCase& c : refeed_cases()) {
    SCOPED_TRACE(c.name);
    test::RiverThreads t(1);
    expect_fed_again<FED_NETWORK<NETWORK_1D_FV_PW>>(c, 10000);
  }
}

TEST(River1dZoneRefeed, AFedNodeThatFellDryTakesItsZonesWaterAgainOnTheWetAndDryStep) {
  for (const RefeedCase& c : refeed_cases()) {
    SCOPED_TRACE(c.name);
    test::RiverThreads t(1);
    expect_fed_again<FED_NETWORK<NETWORK_1D_FV_PW_WETANDDRY>>(c, 10000);
  }
}

}  // namespace
}  // namespace nolt
