// The volume balance of a reach over 10^4 steps, from trickles to floods.
//
// A 20-cell rectangular reach (10 m wide, Manning 0.03) takes water through its upstream
// border (an imposed discharge of 1e-12 to 1e3 m3/s), through a variable zone on its third
// node (the same range laterally) or from a node holding a level, loses it through a free
// outlet, an imposed depth or a drainage zone, and starts wet or with its upper half dry. The
// finite volumes conserve water: over the run the volume of the nodes changes by what came in
// through the borders, what the zones' records say they gave or took and what the held node
// passed, less what went out and what the dry rule cleared (an area below 1e-10 set to 0), to
// 1e-12 of the water that went through, on the plain and the wet-and-dry step. A trickle that
// never wets its node leaves every drop of it in that record: 1e-12 m2/s over a dry node is
// 2e-6 m3 in 10^4 steps, all of it cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "balanced_reach.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

enum class Source { border, zone, held };
enum class Outlet { free, depth, closed_drained };

struct SweepCase {
  double length;      // of the 20-cell reach
  double slope;       // of its bed, falling from 10 m
  double discharge;   // m3/s through the upstream border or the zone (the held rise in m)
  Source source;
  Outlet outlet;
  bool dry_upper;     // the upper half of the bed dry at the start, else 0.3 m everywhere
};

std::string case_name(const SweepCase& c) {
  std::ostringstream s;
  s << "L" << c.length << "_s" << c.slope << "_q" << c.discharge << "_src" << static_cast<int>(c.source)
    << "_out" << static_cast<int>(c.outlet) << (c.dry_upper ? "_dry" : "_wet");
  return s.str();
}

// A node holding the level `level` through the relation of the 10 m rectangle.
void hold_level(NETWORK_1D_FV_PW& network, NODE_1D_FV& node, double level) {
  node.boundary_kind = 2;
  node.imposed_value = level;
  node.relation = std::make_unique<TABULAR_VALUES>();
  node.relation->allocate_tabular_values(2, 3);
  node.relation->values(2, 1) = 20.0;
  node.relation->values(2, 2) = 200.0;
  node.relation->values(1, 3) = node.relation->values(2, 3) = 10.0;
  node.relation->select_tabular_abscissa_column(1);
  network.boundary_value_nodes.append_node_1d_fv(&node);
}

template <class NETWORK>
void expect_balance(const SweepCase& c, int32_t steps, double tolerance) {
  const std::string name = case_name(c);
  SCOPED_TRACE(name);
  test::RiverFolder f;
  f.folder = test::temp_dir() / ("volume_sweep_" + name);
  f.reaches = {test::straight_reach(0, 0, 10.0, c.length, 0, 10.0 - c.slope * c.length, 20)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, steps));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  const double half = 0.5 * c.length;
  f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return c.dry_upper && x < half ? 0.0 : 0.3; });
  f.write_uniform(".qini", 0.0);
  const double upstream = c.source == Source::border ? c.discharge : 0.0;
  const int32_t upstream_kind = c.source == Source::border ? 3 : 99;
  const int32_t outlet_kind = c.outlet == Outlet::free ? 5 : c.outlet == Outlet::depth ? 1 : 99;
  f.write_conditions({{1, 1, upstream_kind, upstream}, {1, -1, outlet_kind, 0.2}});
  ConsoleCapture quiet;
  auto network = test::read_folder_network<NETWORK>(f);
  std::vector<std::pair<NODE_1D_FV*, double>> fed;
  if (c.source == Source::zone) fed.push_back({&network->node_of_segment(1, 1, 3), c.discharge});
  if (!fed.empty()) test::feed_nodes(*network, fed);
  if (c.outlet == Outlet::closed_drained) {
    // A drainage zone of law 3 over the last two nodes, in place of an outlet.
    const int32_t k = network->nb_variable_infiltration_zones + 1;
    Array1<VARIABLE_INFILTRATION_ZONE_1D> zones;
    zones.allocate(k);
    for (int32_t z = 1; z < k; ++z) std::swap(zones(z), network->variable_infiltration_zones(z));
    VARIABLE_INFILTRATION_ZONE_1D& drain = zones(k);
    drain.network = network.get();
    drain.node_count = 2;
    drain.nodes.allocate(2);
    drain.nodes(1) = &network->node_of_segment(1, 1, 19);
    drain.nodes(2) = &network->node_of_segment(1, 1, 20);
    drain.law = 3;
    drain.coefficients.allocate(3);
    drain.coefficients(1) = 0.01;
    drain.coefficients(2) = drain.coefficients(3) = 0.0;
    drain.init_zone_volumes_1d();
    std::swap(network->variable_infiltration_zones, zones);
    network->nb_variable_infiltration_zones = k;
  }
  NODE_1D_FV* held = nullptr;
  if (c.source == Source::held) {
    held = &network->node_of_segment(1, 1, 1);
    hold_level(*network, *held, 10.0 + c.discharge);
  }
  network->find_computed_nodes_and_borders_1d();
  network->prepare_time_loop();
  const double start = network->volume();
  const double cleared_start = network->cleared_volume_1d();
  const double held_start = held != nullptr ? held->unknowns(2).start_value * held->length : 0.0;
  try {
    network->run_time_loop();
  } catch (const ProcessStop& e) {
    ADD_FAILURE() << "stopped: " << e.what();
    return;
  }
  ASSERT_EQ(network->iteration, steps);
  const double end = network->volume();
  double zones = 0.0, through = 0.0;
  for (int32_t z = 1; z <= network->nb_variable_infiltration_zones; ++z) {
    const VARIABLE_INFILTRATION_ZONE_1D& zone = network->variable_infiltration_zones(z);
    zones += recorded_volume(zone);
    const STACK_VALUE* r = zone.volumes.top;
    for (int32_t k = 0; k < zone.volumes.count && r != nullptr; ++k, r = r->previous) through += std::abs(r->value);
  }
  const double passed =
      held != nullptr ? network->passed + held->unknowns(2).start_value * held->length - held_start : 0.0;
  const double cleared = network->cleared_volume_1d() - cleared_start;
  through += start + network->volume_in + network->volume_out + std::abs(passed) + std::abs(cleared);
  const double error = (end - start) - (network->volume_in - network->volume_out + zones + passed - cleared);
  EXPECT_LE(std::abs(error), tolerance * through)
      << "start " << start << ", end " << end << ", in " << network->volume_in << ", out " << network->volume_out
      << ", zones " << zones << ", held " << passed << ", cleared " << cleared << ", error " << error;
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const double a = network->nodes(i)->unknowns(2).start_value;
    const double q = network->nodes(i)->unknowns(3).start_value;
    EXPECT_TRUE(std::isfinite(a) && a >= 0.0 && std::isfinite(q)) << "node " << i << " area " << a << " q " << q;
  }
}

std::vector<SweepCase> sweep_cases() {
  std::vector<SweepCase> cases;
  for (double length : {200.0, 1000.0, 5000.0})
    for (double slope : {0.0, 1e-3, 1e-2})
      for (double q : {1e-12, 1e-6, 1.0, 1e3})
        for (Source source : {Source::border, Source::zone})
          for (bool dry : {false, true}) {
            const Outlet outlet = q > 1e2 ? Outlet::free : source == Source::zone ? Outlet::closed_drained : Outlet::depth;
            cases.push_back({length, slope, q, source, outlet, dry});
          }
  // A node holding a level above the reach fills it, over wet and half-dry beds.
  for (double length : {200.0, 1000.0})
    for (double slope : {0.0, 2e-3})
      for (double rise : {0.5, 1.5})
        for (bool dry : {false, true}) cases.push_back({length, slope, rise, Source::held, Outlet::free, dry});
  // A flood brought laterally onto the flat, half-dry kilometre that runs out at a free outlet.
  cases.push_back({1000.0, 0.0, 1.0, Source::zone, Outlet::free, true});
  return cases;
}

TEST(River1dVolumeSweep, TheVolumeChangesByWhatCameInLessWhatLeftOrWasClearedOnThePlainStep) {
  test::RiverThreads t(1);
  for (const SweepCase& c : sweep_cases()) expect_balance<HELD_NETWORK<NETWORK_1D_FV_PW>>(c, 10000, 1e-12);
}

TEST(River1dVolumeSweep, TheVolumeChangesByWhatCameInLessWhatLeftOrWasClearedOnTheWetAndDryStep) {
  test::RiverThreads t(1);
  for (const SweepCase& c : sweep_cases()) expect_balance<HELD_NETWORK<NETWORK_1D_FV_PW_WETANDDRY>>(c, 10000, 1e-12);
}

// The lists built again at a run's start (as a simulation start does after the initialisation)
// give the run of one build: the front borders of the first build, walls beside the dry half,
// once kept their test flags and were never tested again, so that the wet half's front stood
// still and the water running back towards the dry half piled up on its front node (2.9 m and
// -2840 m3/s there after 4000 steps on the flat bed). Flat and sloping half-dry reaches, both
// steps, the final states bit for bit.
template <class NETWORK>
std::vector<double> half_dry_run(double slope, bool build_again, double lateral = 0.0, int32_t steps = 2000) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / ("volume_sweep_rebuilt_" + std::to_string(slope) + (build_again ? "_again" : "") +
                                 (lateral != 0.0 ? "_lateral" : ""));
  f.reaches = {test::straight_reach(0, 0, 10.0, 1000.0, 0, 10.0 - 1000.0 * slope, 20)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, steps));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", [](int32_t, int32_t, double x, double) { return x < 500.0 ? 0.0 : 0.3; });
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 5, 0.0}});
  ConsoleCapture quiet;
  auto network = test::read_folder_network<NETWORK>(f);
  if (lateral != 0.0) {
    test::feed_nodes(*network, {{&network->node_of_segment(1, 1, 3), lateral}});
    network->find_computed_nodes_and_borders_1d();
  }
  if (build_again) network->find_computed_nodes_and_borders_1d();
  network->prepare_time_loop();
  network->run_time_loop();
  EXPECT_EQ(network->iteration, steps);
  std::vector<double> state;
  for (int32_t i = 1; i <= network->node_count; ++i) {
    state.push_back(network->nodes(i)->unknowns(2).start_value);
    state.push_back(network->nodes(i)->unknowns(3).start_value);
  }
  return state;
}

TEST(River1dVolumeSweep, ListsBuiltAgainAtTheStartRunAsOneBuild) {
  test::RiverThreads t(1);
  for (double slope : {0.0, 1e-3}) {
    SCOPED_TRACE(slope);
    const auto once = half_dry_run<NETWORK_1D_FV_PW>(slope, false);
    const auto twice = half_dry_run<NETWORK_1D_FV_PW>(slope, true);
    ASSERT_EQ(once.size(), twice.size());
    for (size_t k = 0; k < once.size(); ++k) EXPECT_EQ(once[k], twice[k]) << "value " << k << ", plain step";
    const auto once_wd = half_dry_run<NETWORK_1D_FV_PW_WETANDDRY>(slope, false);
    const auto twice_wd = half_dry_run<NETWORK_1D_FV_PW_WETANDDRY>(slope, true);
    for (size_t k = 0; k < once_wd.size(); ++k)
      EXPECT_EQ(once_wd[k], twice_wd[k]) << "value " << k << ", wet-and-dry step";
  }
}

// A flood brought laterally onto the third node of the flat, half-dry kilometre, 1 m3/s. Its
// node wets alone between two dry ones; the borders between a wet node and a computed dry one
// were free borders to both nodes, which pass no water: the node stood 9.2 m deep at rest after
// 4000 steps, and the front node of the wet half, beside a computed dry node, ran its discharge
// to the Froude limit (2.62 m, -2450 m3/s) against it. The flood now spreads over the dry half
// and runs out at the free outlet: every node of the flat bed wet, none deeper than 1 m, no
// discharge beyond the few m3/s the flood brings. Flat and sloping beds, both steps.
TEST(River1dVolumeSweep, ALateralFloodOntoAHalfDryReachSpreadsOverTheDryHalf) {
  test::RiverThreads t(1);
  for (double slope : {0.0, 1e-3})
    for (bool wet_and_dry : {false, true}) {
      SCOPED_TRACE(std::to_string(slope) + (wet_and_dry ? " wet-and-dry step" : " plain step"));
      const auto state = wet_and_dry ? half_dry_run<NETWORK_1D_FV_PW_WETANDDRY>(slope, false, 1.0, 4000)
                                     : half_dry_run<NETWORK_1D_FV_PW>(slope, false, 1.0, 4000);
      for (size_t k = 0; k + 1 < state.size(); k += 2) {
        // On the slope the water runs down and leaves the bed above the fed node dry.
        if (slope == 0.0) { EXPECT_GT(state[k], 0.0) << "node " << k / 2 + 1 << " dry"; }
        EXPECT_LT(state[k], 10.0) << "node " << k / 2 + 1 << " deeper than 1 m";
        EXPECT_LT(std::abs(state[k + 1]), 5.0) << "node " << k / 2 + 1;
      }
    }
}

}  // namespace
}  // namespace nolt
