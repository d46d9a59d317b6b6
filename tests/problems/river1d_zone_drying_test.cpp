// Variable zones over nodes that fall dry during a run.
//
// A zone's nodes join the computation at the start; a node that its borders and its zone
// empty later falls dry and is taken in again at the next rebuild of the lists with its zone's
// water alone. The water the zone's records say it gave or took must still be the water the
// network gained or lost: over 10^4 steps the volume of the network changes by the zone
// records' sum plus what crossed the outer borders, to 1e-10 of the volume the zones
// exchanged, on the plain and the wet-and-dry step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "balanced_reach.hpp"
#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using WETDRY_REACH = BALANCED_NETWORK<NETWORK_1D_FV_PW_WETANDDRY>;

struct DryingCase {
  const char* name;
  double slope;                         // of the 1 km reach's bed
  std::function<double(double)> depth;  // start depth by x
  int32_t outlet_kind;                  // 99 closed, 5 free
  std::vector<double> zone_x;           // the nodes of the zone, by their x
  int8_t law;
  double c1, c2, c3;
};

template <class NETWORK>
void expect_zone_balance(const DryingCase& c, int32_t steps) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / (std::string("zone_drying_") + c.name);
  f.reaches = {test::straight_reach(0, 0, 10.0, 1000, 0, 10.0 - c.slope * 1000.0, 20)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, 1));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return c.depth(x); });
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, c.outlet_kind, 0.0}});
  ConsoleCapture quiet;
  auto network = test::read_folder_network<NETWORK>(f);
  network->variable_infiltration_zones.allocate(1);
  VARIABLE_INFILTRATION_ZONE_1D& zone = network->variable_infiltration_zones(1);
  zone.network = network.get();
  zone.node_count = static_cast<int32_t>(c.zone_x.size());
  zone.nodes.allocate(zone.node_count);
  for (int32_t k = 1; k <= zone.node_count; ++k)
    for (int32_t i = 1; i <= network->node_count; ++i)
      if (std::abs(network->nodes(i)->x - c.zone_x[static_cast<size_t>(k - 1)]) < 1.0)
        zone.nodes(k) = network->nodes(i).get();
  for (int32_t k = 1; k <= zone.node_count; ++k) ASSERT_NE(zone.nodes(k), nullptr) << k;
  zone.law = c.law;
  zone.coefficients.allocate(3);
  zone.coefficients(1) = c.c1;
  zone.coefficients(2) = c.c2;
  zone.coefficients(3) = c.c3;
  zone.init_zone_volumes_1d();
  network->nb_variable_infiltration_zones = 1;
  network->find_computed_nodes_and_borders_1d();
  network->prepare_time_loop();
  const double start = network->volume();
  const double cleared_start = network->cleared_volume_1d();
  // The run, step by step: a zone node that falls dry is what the case is for.
  int32_t left = 0;
  for (int32_t s = 1; s <= steps; ++s) {
    network->max_iteration = network->iteration + 1;
    network->run_time_loop();
    for (int32_t k = 1; k <= zone.node_count; ++k) left += zone.nodes(k)->unknowns(2).start_value > 0.0 ? 0 : 1;
  }
  EXPECT_GT(left, 0) << "no zone node fell dry";
  const double end = network->volume();
  // The films the dry rule cleared where the nodes fell dry.
  const double cleared = network->cleared_volume_1d() - cleared_start;
  const double exchanged = recorded_volume(zone);
  double through = 0.0;  // the zone's exchange in absolute value, step by step
  const STACK_VALUE* r = zone.volumes.top;
  for (int32_t k = 0; k < zone.volumes.count && r != nullptr; ++k, r = r->previous)
    through += std::abs(r->value);
  ASSERT_GT(through, 0.0);
  EXPECT_NEAR((end - start) - (exchanged + network->volume_in - network->volume_out - cleared), 0.0,
              1e-10 * through)
      << "start " << start << ", end " << end << ", zone " << exchanged << ", in "
      << network->volume_in << ", out " << network->volume_out << ", cleared " << cleared;
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const double a = network->nodes(i)->unknowns(2).start_value;
    EXPECT_TRUE(std::isfinite(a) && a >= 0.0) << "node " << i << " area " << a;
  }
}

std::vector<DryingCase> drying_cases() {
  const auto upper_wet = [](double x) { return x < 300.0 ? 0.3 : 0.0; };
  return {
      // Losses that empty the upper nodes: a constant abstraction (law 1, c2 < 0) and drainages
      // of a share of the depth each step (law 3), behind a wall or a free outlet.
      {"constant_loss", 0.01, upper_wet, 99, {25, 75}, 1, 0.0, -2e-4, 0.0},
      {"drainage", 0.01, upper_wet, 99, {25, 75, 125}, 3, 0.5, 0.0, 0.0},
      {"drainage_free", 0.01, upper_wet, 5, {25, 75}, 3, 0.2, 0.0, 0.0},
      // A loss that grows with the level above 9 m (law 1, c3 < 0) over a falling lake.
      {"level_loss", 0.01, upper_wet, 99, {25, 75}, 1, 9.0, -1e-5, -1e-4},
  };
}

TEST(River1dZoneDrying, TheRecordsHoldTheWaterThatDryingNodesExchangedOnTheWetAndDryStep) {
  for (const DryingCase& c : drying_cases()) {
    SCOPED_TRACE(c.name);
    test::RiverThreads t(2);
    expect_zone_balance<WETDRY_REACH>(c, 10000);
  }
}

TEST(River1dZoneDrying, TheRecordsHoldTheWaterThatDryingNodesExchangedOnThePlainStep) {
  for (const DryingCase& c : drying_cases()) {
    SCOPED_TRACE(c.name);
    test::RiverThreads t(2);
    expect_zone_balance<BALANCED_REACH>(c, 10000);
  }
}

}  // namespace
}  // namespace nolt
