// Steady states of river networks reached by the pseudo-time driver, checked against the time
// loop run to rest and against exact states.
//
// Lake at rest: with no inflow and a closed upstream end the only steady state is one level
// everywhere, the outlet's level, with no discharge.
// Backwater: the 5 km channel of the M1 case (b 10 m, n 0.03, S0 0.001, 12.5 m cells, outlet
// depth 3.0 m), its 20 m3/s brought in laterally on the first node behind a closed upstream
// end. Its steady depths obey dh/dx = (S0 - Sf) / (1 - Fr^2); the time loop run until the mean
// rate of change of area is below 1e-10 m2/s is the reference of the same discretisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "vectors/model/vector_model.hpp"

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double channel_length = 5000.0;
constexpr double bed_slope = 0.001;

std::unique_ptr<NETWORK_1D_FV_PW> backwater_channel(const std::string& tag, int32_t cells) {
  return test::initialised_channel<NETWORK_1D_FV_PW>(tag, cells, channel_length, bed_slope,
                                                     [](double) { return 2.0; }, 1, 3.0);
}

using test::feed_first_node;

using test::driver_settings;

double depth(const NODE_1D_FV& node) { return *node.section_values(2); }

// The nodes whose left or right border is not a border of the network's table (a window's
// stand-in or a wall made from one, left linked after the call).
int32_t nodes_off_the_table(const NETWORK_1D_FV_PW& n) {
  int32_t count = 0;
  for (int32_t i = 1; i <= n.node_count; ++i) {
    const NODE_1D_FV& node = *n.nodes(i);
    for (const BORDER_FV_1D* b : {node.first_border, node.second_border})
      if (b == nullptr || b->index < 1 || b->index > n.borders.size() || n.borders(b->index).get() != b) {
        ++count;
        break;
      }
  }
  return count;
}

TEST(SteadyState1d, BackwaterMatchesTransient) {
  test::RiverThreads threads(2);
  const int32_t cells = 400;
  auto transient = backwater_channel("steady_transient", cells);
  feed_first_node(*transient, 20.0);
  transient->stop_test = 1;
  transient->tested_unknown = 2;
  transient->change_tolerance = 1e-10;
  transient->compute_model_1d_fv();
  ASSERT_LT(transient->measured_change, 1e-10);

  for (int32_t accelerator : {1, 0}) {
    auto steady = backwater_channel("steady_driver" + std::to_string(accelerator), cells);
    feed_first_node(*steady, 20.0);
    DYNAMIC_LIST_OF_GROUP s = driver_settings(0, 1, accelerator, 1e-8);
    int32_t status = -1;
    steady->iterate_till_converged(s, &status);
    EXPECT_EQ(status, 0);
    double worst = 0.0;
    for (int32_t i = 1; i <= cells; ++i) {
      worst = std::max(worst, std::fabs(depth(*steady->nodes(i)) - depth(*transient->nodes(i))));
      EXPECT_NEAR(steady->nodes(i)->unknowns(3).start_value, 20.0, 1e-9) << i;
    }
    EXPECT_LT(worst, 1e-5) << accelerator;
    std::printf("Backwater steady state (accelerator %d): %d pseudo-time steps, the time loop %d "
                "steps; largest depth difference %.3g m\n",
                accelerator, steady->iteration, transient->iteration, worst);
  }
}

// A Y network: reaches 1 and 2 of 1 km (20 cells of 50 m, 10 m wide, n 0.03, bed slope 0.001)
// join at (1000, 0) the outlet reach 3 of 1 km, its outlet depth 3 m; 5 and 3 m3/s come in on
// the first nodes of reaches 1 and 2, behind closed ends. Its start depths uneven.
std::unique_ptr<NETWORK_1D_FV_PW> y_network(const std::string& tag) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / tag;
  f.reaches = {test::straight_reach(0, 0, 11.0, 1000, 0, 10.0, 20),
               test::straight_reach(1000, 1000, 11.0, 1000, 0, 10.0, 20),
               test::straight_reach(1000, 0, 10.0, 2000, 0, 9.0, 20)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e5, 1e9, 2, 0.4));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", [](int32_t r, int32_t, double x, double y) { return 2.5 + 0.1 * r + 0.2 * std::sin((x + y) / 90.0); });
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {2, 1, 99, 0.0}, {3, -1, 1, 3.0}});
  auto network = std::make_unique<NETWORK_1D_FV_PW>();
  network->set_simulation_paths(f.folder.string() + "/", f.name);
  network->read_skeleton_vecz_1d();
  network->results_enabled = false;
  const auto node_at = [&](double x, double y) {
    NODE_1D_FV* found = network->nodes(1).get();
    for (int32_t i = 2; i <= network->node_count; ++i) {
      NODE_1D_FV* n = network->nodes(i).get();
      if (std::hypot(n->x - x, n->y - y) < std::hypot(found->x - x, found->y - y)) found = n;
    }
    return found;
  };
  test::feed_nodes(*network, {{node_at(0, 0), 5.0}, {node_at(1000, 1000), 3.0}});
  return network;
}

// The driver on a network with a tributary: every reach is computed, whichever window the
// settings ask for (the window cannot pass the junction, so the whole network is iterated),
// and the state equals that of the time loop run to rest: depths within 1e-5 m, each reach
// carrying the discharge of the inflows above it, summed at the junction.
TEST(SteadyState1d, ConfluenceMatchesTransient) {
  test::RiverThreads threads(2);
  auto transient = y_network("steady_y_transient");
  ASSERT_EQ(transient->nb_junctions, 1);
  transient->stop_test = 1;
  transient->tested_unknown = 2;
  transient->change_tolerance = 1e-10;
  transient->compute_model_1d_fv();
  ASSERT_LT(transient->measured_change, 1e-10);
  struct Case {
    int32_t evol_domain, min_nodes, accelerator;
  };
  for (const Case& c : {Case{1, 0, 1}, Case{1, 3, 0}, Case{0, 0, 0}, Case{0, 1, 1}}) {
    const std::string tag = std::to_string(c.evol_domain) + std::to_string(c.min_nodes) + std::to_string(c.accelerator);
    auto steady = y_network("steady_y" + tag);
    DYNAMIC_LIST_OF_GROUP s = driver_settings(c.evol_domain, c.min_nodes, c.accelerator, 1e-8);
    int32_t status = -1;
    {
      ConsoleCapture quiet;
      steady->iterate_till_converged(s, &status);
    }
    EXPECT_EQ(status, 0) << tag;
    EXPECT_EQ(steady->steady_state_status, 0) << tag;
    EXPECT_EQ(steady->window_last_node, -1) << tag;
    double worst = 0.0;
    for (int32_t i = 1; i <= steady->node_count; ++i)
      worst = std::max(worst, std::fabs(depth(*steady->nodes(i)) - depth(*transient->nodes(i))));
    EXPECT_LT(worst, 1e-5) << tag;
    // Reach 1 below y = 0 and x = 1000, the tributary above y = 0, the outlet reach beyond.
    for (int32_t i = 1; i <= steady->node_count; ++i) {
      const NODE_1D_FV& node = *steady->nodes(i);
      const double q = node.y > 0.0 ? 3.0 : (node.x < 1000.0 ? 5.0 : 8.0);
      EXPECT_NEAR(node.unknowns(3).start_value, q, 1e-9) << tag << " " << node.x << " " << node.y;
    }
    // The discharges the junction's borders carry sum to zero with their signs.
    const JUNCTION_1D_FV& junction = *steady->junctions(1);
    double net = 0.0;
    for (int32_t k = 1; k <= junction.nb_connected_borders; ++k)
      net += junction.border_signs(k) * junction.connected_borders(k)->states(3).value;
    EXPECT_NEAR(net, 0.0, 1e-9) << tag;
    std::printf("Y network steady state (%s): %d pseudo-time steps, the time loop %d steps; largest depth "
                "difference %.3g m\n",
                tag.c_str(), steady->iteration, transient->iteration, worst);
  }
}

// The settings the driver changes, seen at every pseudo-time step and after the call.
struct SCHEME_SETTINGS {
  std::array<int8_t, 8> step_kinds{};
  int8_t border_equation_code = 0, friction_kind = 0;
  int32_t rk_stage_count = 0;
  std::vector<double> rk_coefficients;
  double courant_number = 0.0, max_froude = 0.0, end_time = 0.0, next_write_time = 0.0;
  double outlet_value = 0.0;
  bool operator==(const SCHEME_SETTINGS&) const = default;
};

SCHEME_SETTINGS settings_of(const NETWORK_1D_FV_PW& n) {
  SCHEME_SETTINGS s{n.step_kinds, n.border_equation_code, n.friction_kind, n.rk_stage_count, {},
                    n.courant_number, n.max_froude, n.end_time, n.next_write_time,
                    n.reach_end_border->extra_values(1)};
  for (int32_t k = 1; k <= n.rk_coefficients.size(); ++k) s.rk_coefficients.push_back(n.rk_coefficients(k));
  return s;
}

// A network that records its scheme settings at every pseudo-time step.
class WATCHED_NETWORK : public NETWORK_1D_FV_PW {
 public:
  void evaluate_time_step() override {
    if (window_last_node != -1) seen = settings_of(*this);
    NETWORK_1D_FV_PW::evaluate_time_step();
  }
  SCHEME_SETTINGS seen;
};

// The backwater channel shortened to 1 km (50 cells), its start depths uneven, fed 20 m3/s on
// its first node.
template <class NETWORK = NETWORK_1D_FV_PW>
std::unique_ptr<NETWORK> short_channel(const std::string& tag) {
  auto network = test::initialised_channel<NETWORK>(
      tag, 50, 1000.0, bed_slope, [](double x) { return 2.5 + 0.2 * std::sin(x / 90.0); }, 1, 3.0);
  feed_first_node(*network, 20.0);
  return network;
}

// A network whose node 25 loses its wetted area to no number once, after the first
// pseudo-time step's size is set, and that counts, at the start of the three steps after,
// the nodes whose area is no number.
class POISONED_NETWORK : public NETWORK_1D_FV_PW {
 public:
  void evaluate_time_step() override {
    NETWORK_1D_FV_PW::evaluate_time_step();
    if (window_last_node == -1) return;
    ++calls;
    if (calls == 1) {
      UNKNOWN_1D& area = nodes(25)->unknowns(2);
      area.start_value = area.current_value = std::numeric_limits<double>::quiet_NaN();
    } else if (calls <= 4) {
      for (int32_t i = 1; i <= node_count; ++i)
        if (std::isnan(nodes(i)->unknowns(2).start_value)) ++unsound_after;
    }
  }
  int32_t calls = 0;
  int32_t unsound_after = 0;
};

// A node whose wetted area is no number holds no water: the step clears it as dry. Counted
// wet, it passed the fault to its neighbours at every pseudo-time step (3, 5, then 7 nodes
// of no number), and the driver went on with them.
TEST(SteadyState1d, AnAreaOfNoNumberIsClearedAsDry) {
  test::RiverThreads threads(2);
  auto network = short_channel<POISONED_NETWORK>("steady_poisoned");
  DYNAMIC_LIST_OF_GROUP s = driver_settings(0, 0, 1, 1e-8);
  int32_t status = -1;
  network->iterate_till_converged(s, &status);
  ASSERT_GE(network->calls, 4);
  EXPECT_EQ(network->unsound_after, 0);
}

// A lake at rest: no inflow, a closed upstream end and an outlet depth of 3 m; from an uneven
// start the driver ends on the outlet's level at every node with no discharge, over the whole
// network or an evolving window, by either window strategy, with or without the accelerator,
// and for a reach that runs either way from its outlet. (Strategy A's evolving window without
// the accelerator stalled at the end of the reach, 2.5e-5 m from the level, with status 1: its
// pass tolerance never tightened while only the first position of its last window settled.)
TEST(SteadyState1d, LakeAtRest) {
  test::RiverThreads threads(2);
  struct Case {
    int32_t evol_domain, min_nodes, accelerator;
    bool outlet_first;  // the reach runs from its outlet: its zero discharges are -0
  };
  const std::vector<Case> cases = {{0, 0, 1, false}, {0, 0, 0, false}, {0, 1, 1, false},
                                   {0, 3, 0, false}, {0, 0, 1, true},  {0, 3, 0, true},
                                   {1, 0, 1, false}, {1, 3, 1, false}, {1, 3, 0, false},
                                   {1, 1, 0, true},  {1, 3, 0, true},  {1, 0, 1, true},
                                   {1, 0, 0, false}, {1, 0, 0, true}};
  for (const Case& c : cases) {
    const std::string tag = std::to_string(c.evol_domain) + std::to_string(c.min_nodes) +
                            std::to_string(c.accelerator) + std::to_string(c.outlet_first);
    auto lake = test::initialised_channel<NETWORK_1D_FV_PW>(
        "steady_lake" + tag, 50, 1000.0, bed_slope, [](double x) { return 2.5 + 0.2 * std::sin(x / 90.0); },
        1, 3.0, c.outlet_first);
    const NODE_1D_FV* outlet_node = lake->outlet_border()->first_node;
    const double level = outlet_node->unknowns(1).start_value + 3.0;
    DYNAMIC_LIST_OF_GROUP s = driver_settings(c.evol_domain, c.min_nodes, c.accelerator, 1e-8);
    lake->courant_number = 0.37;
    const SCHEME_SETTINGS before = settings_of(*lake);
    int32_t status = -1;
    lake->iterate_till_converged(s, &status);
    EXPECT_TRUE(settings_of(*lake) == before) << tag;
    EXPECT_EQ(status, 0) << tag;
    EXPECT_EQ(lake->steady_state_status, 0) << tag;
    double worst_level = 0.0, worst_discharge = 0.0;
    for (int32_t i = 1; i <= lake->node_count; ++i) {
      const NODE_1D_FV& node = *lake->nodes(i);
      worst_level = std::max(worst_level, std::fabs(node.unknowns(1).start_value + depth(node) - level));
      worst_discharge = std::max(worst_discharge, std::fabs(node.unknowns(3).start_value));
    }
    EXPECT_LE(worst_level, 1e-8) << tag;
    EXPECT_EQ(worst_discharge, 0.0) << tag;
  }
}

// A lake in the time loop: a reach of 30 cells of 30 m over a bumpy bed
// z = 10 - 0.001 x + 0.4 sin(x / 60), its width 10 + 3 sin(x / 130) m, the water at 12.01 m
// and still, closed upstream; downstream closed too, or an outlet at the lake's own level
// (kind 2) or depth (kind 1). Nothing moves the water: over 10^5 steps at Courant number 0.4
// every level stays within 1e-8 m of 12.01 and every discharge at round-off, with one, two and
// three stages (the third-order weights 1/2, 1/3, 1/6). Undamped, the round-off of the border
// levels grew by about 2 % a step with two stages (6e-7 m after 1000 steps, 0.3 m after 10^4)
// and faster with one: at rest the border's upwind or centred choice passes the waves
// undamped, and the explicit stages amplify them; the slow-flow damping of the borders holds
// them.
TEST(SteadyState1d, LakeAtRestInTheTimeLoop) {
  test::RiverThreads threads(1);
  constexpr double level = 12.01;
  const auto bed = [](double x) { return 10.0 - 0.001 * x + 0.4 * std::sin(x / 60.0); };
  struct Case {
    int32_t outlet_kind;  // 99 closed, 2 level, 1 depth
    int32_t stages;
  };
  std::vector<Case> cases;
  for (int32_t kind : {99, 2, 1})
    for (int32_t stages : {1, 2, 3}) cases.push_back({kind, stages});
  for (const Case& c : cases) {
    const std::string tag = std::to_string(c.outlet_kind) + "_" + std::to_string(c.stages);
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("lake_time_loop" + tag);
    f.reaches = {test::straight_reach(0, 0, 0.0, 900.0, 0, 0.0, 30)};
    f.write_skeleton();
    auto parameters = test::run_parameters(1e12, 1e12, c.stages, 0.4, 100000);
    if (c.stages == 3) parameters.back().second.insert(parameters.back().second.end(),
                                                       {{"RK Coeff (2)", "0.33333333333333331"},
                                                        {"RK Coeff (3)", "0.16666666666666666"}});
    f.write_parameters(parameters);
    f.write_values(".top", [&](int32_t, int32_t, double x, double) { return bed(x); });
    f.write_values(".width", [](int32_t, int32_t, double x, double) { return 10.0 + 3.0 * std::sin(x / 130.0); });
    f.write_uniform(".rough", 0.03);
    f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return level - bed(x); });
    f.write_uniform(".qini", 0.0);
    const double outlet_value = c.outlet_kind == 2 ? level : level - bed(885.0);
    f.write_conditions({{1, 1, 99, 0.0}, {1, -1, c.outlet_kind, outlet_value}});
    NETWORK_1D_FV_PW lake;
    lake.set_simulation_paths(f.folder.string() + "/", f.name);
    lake.read_skeleton_vecz_1d();
    lake.results_enabled = false;
    ASSERT_EQ(lake.rk_stage_count, c.stages) << tag;
    lake.compute_model_1d_fv();
    EXPECT_EQ(lake.iteration, 100000) << tag;
    double worst_level = 0.0, worst_discharge = 0.0;
    for (int32_t i = 1; i <= lake.node_count; ++i) {
      const NODE_1D_FV& node = *lake.nodes(i);
      worst_level = std::max(worst_level, std::fabs(node.unknowns(1).start_value + depth(node) - level));
      worst_discharge = std::max(worst_discharge, std::fabs(node.unknowns(3).start_value));
    }
    EXPECT_LE(worst_level, 1e-8) << tag;
    EXPECT_LE(worst_discharge, 1e-12) << tag;
    std::printf("Lake at rest over 10^5 steps (outlet kind %d, %d stages): largest level error %.3g m, "
                "largest discharge %.3g m3/s\n",
                c.outlet_kind, c.stages, worst_level, worst_discharge);
  }
}

// Every setting the driver changes is back after the call; the "RK" table sets the stages
// and weights of the pseudo-time steps, and a value outside it keeps the network's own.
TEST(SteadyState1d, RungeKuttaTablesAndSettingsRestored) {
  test::RiverThreads threads(2);
  struct Case {
    int32_t rk;
    int32_t stages;
    std::vector<double> weights;  // the leading weights seen during the call
  };
  // The network's own: 2 stages of 0.5 (the folder's "RK model" 2).
  const std::vector<Case> cases = {{1, 1, {1.0}},
                                   {2, 2, {0.3, 0.7}},
                                   {3, 3, {-0.432, 0.82, 1.432 - 0.82}},
                                   {4, 2, {0.5, 0.5}}};
  for (const Case& c : cases) {
    auto lake = short_channel<WATCHED_NETWORK>("steady_rk" + std::to_string(c.rk));
    // Settings unlike the driver's own, so that a value put back from a fixed default shows.
    lake->courant_number = 0.37;
    lake->max_froude = 3.5;
    lake->end_time = 4321.0;
    lake->next_write_time = 55.0;
    lake->step_kinds[4] = 7;
    const SCHEME_SETTINGS before = settings_of(*lake);
    ASSERT_EQ(before.rk_stage_count, 2);
    DYNAMIC_LIST_OF_GROUP s = driver_settings(1, 0, 1, 1e-6, 0.01, c.rk);
    int32_t status = -1;
    lake->iterate_till_converged(s, &status);
    EXPECT_EQ(status, 0) << c.rk;
    EXPECT_EQ(lake->window_last_node, -1);
    // During the call: the steady-state codes, the Courant number 0.2, no Froude clipping.
    EXPECT_EQ(lake->seen.step_kinds[0], 6);
    EXPECT_EQ(lake->seen.step_kinds[5], 3);
    EXPECT_EQ(lake->seen.friction_kind, 3);
    EXPECT_EQ(lake->seen.courant_number, 0.2);
    EXPECT_EQ(lake->seen.max_froude, 1000000.0);
    EXPECT_EQ(lake->seen.end_time, 1000000.0);
    EXPECT_EQ(lake->seen.rk_stage_count, c.stages) << c.rk;
    ASSERT_GE(lake->seen.rk_coefficients.size(), c.weights.size()) << c.rk;
    for (size_t k = 0; k < c.weights.size(); ++k)
      EXPECT_NEAR(lake->seen.rk_coefficients[k], c.weights[k], 1e-15) << c.rk << " " << k;
    EXPECT_TRUE(settings_of(*lake) == before) << c.rk;
  }
}

// Without a parameter set the driver takes the outlet's own condition: the same state as
// the set that names it; the time and iteration_count are 0 afterwards, the count handed back.
TEST(SteadyState1d, ConditionsFromTheModel) {
  test::RiverThreads threads(2);
  auto own = short_channel("steady_own");
  auto named = short_channel("steady_named");
  int32_t iterations = -1;
  own->read_steady_state_conditions_1d(nullptr, &iterations);
  EXPECT_GT(iterations, 0);
  EXPECT_EQ(own->iteration, 0);
  EXPECT_EQ(own->current_time, 0.0);
  EXPECT_EQ(own->steady_state_status, 0);
  DYNAMIC_LIST_OF_GROUP s = driver_settings(1, 0, 1, 1e-8);
  named->iterate_till_converged(s);
  EXPECT_EQ(named->iteration, iterations);
  for (int32_t i = 1; i <= own->node_count; ++i)
    EXPECT_EQ(depth(*own->nodes(i)), depth(*named->nodes(i))) << i;
}

// The network holds no infiltration zone: each group naming one is skipped with one warning
// that names it, and the computation goes on.
TEST(SteadyState1d, GroupOfAMissingZoneWarns) {
  test::RiverThreads threads(2);
  auto network = short_channel("steady_groups");
  DYNAMIC_LIST_OF_GROUP s = driver_settings(1, 0, 1, 1e-6);
  s.set_integer_value("nb", "infil_zones", 2);
  s.add_group("infil_2");
  s.add_integer_parameter(7, "which");
  std::string text;
  int32_t status = -1;
  {
    ConsoleCapture capture;
    network->iterate_till_converged(s, &status);
    text = capture.text();
  }
  EXPECT_EQ(status, 0);
  size_t warnings = 0;
  for (size_t at = text.find("WARNING"); at != std::string::npos; at = text.find("WARNING", at + 1)) ++warnings;
  EXPECT_EQ(warnings, 2u);
  EXPECT_NE(text.find("infil_1"), std::string::npos);
  EXPECT_NE(text.find("           7 for group infil_2"), std::string::npos);
}

// A wetted area below 1e-4 ends the computation at once: status 0, the network's status 2,
// which read_steady_state_conditions_1d keeps.
TEST(SteadyState1d, SmallAreaExit) {
  test::RiverThreads threads(2);
  for (bool through_conditions : {false, true}) {
    auto lake = test::initialised_channel<NETWORK_1D_FV_PW>(
        "steady_small" + std::to_string(through_conditions), 20, 1000.0, 0.001,
        [](double) { return 1e-6; }, 1, 1e-6);
    DYNAMIC_LIST_OF_GROUP s = driver_settings(0, 0, 0, 1e-10);
    int32_t status = -1;
    if (through_conditions) {
      lake->read_steady_state_conditions_1d(&s, &status);
      EXPECT_EQ(lake->iteration, 0);
      EXPECT_EQ(lake->current_time, 0.0);
    } else {
      lake->iterate_till_converged(s, &status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(lake->iteration, 0);  // the exit comes before the step is counted
    }
    EXPECT_EQ(lake->steady_state_status, 2) << through_conditions;
  }
}

// The evolving window on the fed channel (its 20 m3/s by a zone or a lateral source), by either
// strategy and for a reach that runs either way from its outlet: each window's far end reads its last node and the walk keeps the
// reach's direction, so the pseudo-time step keeps the size of the whole network's and the
// state is the one reached over the whole network from the start.
TEST(SteadyState1d, EvolvingWindowOnAFedChannel) {
  test::RiverThreads threads(2);
  // The inflow by a variable zone or as a lateral source of the node at the closed end.
  for (auto [outlet_first, by_zone] : {std::pair{false, true}, {false, false}, {true, false}}) {
    const auto channel = [&](const std::string& tag) {
      auto network = test::initialised_channel<NETWORK_1D_FV_PW>(
          tag + std::to_string(outlet_first) + std::to_string(by_zone), 50, 1000.0, bed_slope,
          [](double x) { return 2.5 + 0.2 * std::sin(x / 90.0); }, 1, 3.0, outlet_first);
      if (by_zone) {
        feed_first_node(*network, 20.0);
        return network;
      }
      NODE_1D_FV* source = network->nodes(1).get();
      for (int32_t i = 2; i <= network->node_count; ++i)
        if ((network->nodes(i)->x > source->x) == outlet_first) source = network->nodes(i).get();
      source->source_terms(1) = 20.0 / source->length;
      return network;
    };
    auto whole = channel("steady_window_whole");
    DYNAMIC_LIST_OF_GROUP s0 = driver_settings(0, 0, 1, 1e-8);
    int32_t status = -1;
    whole->iterate_till_converged(s0, &status);
    ASSERT_EQ(status, 0);
    const double q = outlet_first ? -20.0 : 20.0;
    for (int32_t min_nodes : {0, 1, 3}) {
      for (int32_t accelerator : {1, 0}) {
        const std::string tag = std::to_string(outlet_first) + std::to_string(by_zone) + " " +
                                std::to_string(min_nodes) + " " + std::to_string(accelerator);
        auto window = channel("steady_window" + std::to_string(min_nodes) + std::to_string(accelerator));
        DYNAMIC_LIST_OF_GROUP s = driver_settings(1, min_nodes, accelerator, 1e-8);
        window->iterate_till_converged(s, &status);
        EXPECT_EQ(status, 0) << tag;
        EXPECT_EQ(window->steady_state_status, 0) << tag;
        EXPECT_GT(window->time_step, 0.5 * whole->time_step) << tag;
        EXPECT_EQ(nodes_off_the_table(*window), 0) << tag;
        double worst = 0.0;
        for (int32_t i = 1; i <= window->node_count; ++i) {
          worst = std::max(worst, std::fabs(depth(*window->nodes(i)) - depth(*whole->nodes(i))));
          EXPECT_NEAR(window->nodes(i)->unknowns(3).start_value, q, 1e-9) << tag << " " << i;
        }
        // Strategy A with zones keeps "prec partial" as its pass tolerance to the end.
        EXPECT_LT(worst, min_nodes == 0 && by_zone ? 5e-3 : 1e-5) << tag;
      }
    }
  }
}

// The stops without a steady state. A flowing channel without zones (its 20 m3/s a lateral
// inflow of the first node) and a partial tolerance no pass can meet: every pass runs to its
// limit of 1000 steps, each with its message, until the tenth in a row ends the call (status
// 3; earlier passes may meet the limit too), by either strategy. The lake of LakeAtRest by
// strategy A's evolving window without the accelerator, which stalled at the end of the reach
// (status 1 after 30 passes without progress), now settles there (status 0) without a
// message. Every setting is back afterwards, and every node is linked to its own borders.
TEST(SteadyState1d, StagnationAndIterationLimitStatuses) {
  test::RiverThreads threads(2);
  struct Case {
    bool fed;
    int32_t min_nodes;
    double prec_final, prec_partial;
    int32_t status;
    size_t messages;  // at least
  };
  const std::vector<Case> cases = {{false, 0, 1e-8, 0.01, 0, 0}, {true, 0, 1e-8, 1e-30, 3, 10}, {true, 3, 1e-8, 1e-30, 3, 10}};
  const std::string message =
      "[iterate_till_converged] ATTENTION : sortie de boucle de convergence locale car nb iterate max atteint";
  for (const Case& c : cases) {
    const std::string tag = std::to_string(c.min_nodes) + " " + std::to_string(c.status);
    auto channel = test::initialised_channel<NETWORK_1D_FV_PW>(
        "steady_status" + std::to_string(c.min_nodes) + std::to_string(c.status), 50, 1000.0, bed_slope,
        [](double x) { return 2.5 + 0.2 * std::sin(x / 90.0); }, 1, 3.0);
    NODE_1D_FV* first = channel->nodes(1).get();
    for (int32_t i = 2; i <= channel->node_count; ++i)
      if (channel->nodes(i)->x < first->x) first = channel->nodes(i).get();
    if (c.fed) first->source_terms(1) = 20.0 / first->length;
    channel->courant_number = 0.37;
    const SCHEME_SETTINGS before = settings_of(*channel);
    DYNAMIC_LIST_OF_GROUP s = driver_settings(1, c.min_nodes, 0, c.prec_final, c.prec_partial);
    int32_t status = -1;
    std::string text;
    {
      ConsoleCapture capture;
      channel->iterate_till_converged(s, &status);
      text = capture.text();
    }
    EXPECT_EQ(status, c.status) << tag;
    EXPECT_EQ(channel->steady_state_status, 0) << tag;
    EXPECT_EQ(channel->window_last_node, -1) << tag;
    EXPECT_TRUE(settings_of(*channel) == before) << tag;
    size_t count = 0;
    for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1)) ++count;
    EXPECT_GE(count, c.messages) << tag;
    if (c.messages == 0) {
      EXPECT_EQ(count, 0u) << tag;
    }
    EXPECT_NEAR(channel->outlet_border()->first_node->unknowns(3).start_value, c.fed ? 20.0 : 0.0, 1e-9) << tag;
    // The window ended short of the reach's end: its nodes are linked to their own borders
    // again, none to a stand-in of the window's far end.
    EXPECT_EQ(nodes_off_the_table(*channel), 0) << tag;
  }
}

// Strategy B (from the whole network) ends with one pass over the whole network whose records carry the node count
// + 1; "network1.evol" holds 32-byte records (window end, index along the reach, first and
// last rates of the pass), and "have_to_write" 0 writes nothing.
TEST(SteadyState1d, FinalPassRecords) {
  test::RiverThreads threads(2);
  for (int32_t write : {1, 0}) {
    auto lake = short_channel("steady_records" + std::to_string(write));
    lake->output_directory = (test::temp_dir() / ("steady_out" + std::to_string(write))).string() + "/";
    std::filesystem::create_directories(lake->output_directory);
    DYNAMIC_LIST_OF_GROUP s = driver_settings(0, 3, 1, 1e-8, 0.01, 1, write);
    int32_t status = -1;
    lake->iterate_till_converged(s, &status);
    EXPECT_EQ(status, 0);
    const std::filesystem::path evol = std::filesystem::path(lake->output_directory) / "network1.evol";
    if (write == 0) {
      EXPECT_TRUE(std::filesystem::is_empty(lake->output_directory));
      continue;
    }
    const std::string bytes = test::read_file(evol);
    ASSERT_EQ(bytes.size() % 32, 0u);
    std::vector<std::array<double, 4>> records(bytes.size() / 32);
    std::memcpy(records.data(), bytes.data(), bytes.size());
    ASSERT_GE(records.size(), 50u);
    // The last 50 records: the final pass over every node, in list order from the outlet.
    const size_t first_final = records.size() - 50;
    for (size_t r = first_final; r < records.size(); ++r) {
      EXPECT_EQ(records[r][0], 51.0) << r;
      EXPECT_EQ(records[r][1], static_cast<double>(50 - (r - first_final))) << r;
      EXPECT_LE(std::fabs(records[r][3]), 1e-8) << r;
    }
    // Before it, the pass over the whole network that "evol_domain" 0 starts with.
    ASSERT_EQ(first_final, 50u);
    EXPECT_EQ(records[0][0], 50.0);
    // One zone per pass in "network1.vecz", each with the pass's 50 node centres.
    ZONES passes;
    passes.read_zones_file((std::filesystem::path(lake->output_directory) / "network1.vecz").string());
    ASSERT_EQ(passes.zones.count, 2);
    EXPECT_EQ(passes.zones.zone(1).name, "step_50");
    EXPECT_EQ(passes.zones.zone(2).name, "step_50");
    ASSERT_EQ(passes.zones.zone(2).vectors.count, 1);
    EXPECT_EQ(passes.zones.zone(2).vectors.vector(1).name.rfind("loc_nb_iterate = ", 0), 0u);
    EXPECT_EQ(passes.zones.zone(2).vectors.vector(1).nb_vertices, 50);
  }
}

// A sweep that stops while it writes (here "network1.vecz", a folder holding a file, cannot be
// replaced after the first pass) leaves the previous "network1.evol" as it was, where the
// records file was emptied when the sweep began.
TEST(SteadyState1d, AStopDuringTheSweepLeavesThePreviousRecordsWhole) {
  test::RiverThreads threads(2);
  auto lake = short_channel("steady_stopped");
  lake->output_directory = (test::temp_dir() / "steady_stopped_out").string() + "/";
  std::filesystem::create_directories(lake->output_directory + "network1.vecz");
  test::write_file(lake->output_directory + "network1.vecz/kept", "kept");
  const std::string evol = lake->output_directory + "network1.evol";
  const std::string previous = "previous records\r\n\x01";
  test::write_file(evol, previous);
  DYNAMIC_LIST_OF_GROUP s = driver_settings(0, 3, 1, 1e-8, 0.01, 1, 1);
  int32_t status = -1;
  std::string message;
  try {
    ConsoleCapture quiet;
    lake->iterate_till_converged(s, &status);
  } catch (const ProcessStop& stop) {
    message = stop.message();
  }
  EXPECT_EQ(message.rfind("Error writing file: " + lake->output_directory + "network1.vecz", 0),
            0u)
      << message;
  EXPECT_EQ(test::read_file(evol), previous);
  for (const auto& e : std::filesystem::directory_iterator(lake->output_directory)) {
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
  }
}

// The Y network drawn every way: each reach's vector down its bed or up it. The driver ends on
// the same steady state, node by node at the same place (depths within 1e-6 m, discharges
// within 1e-6 m3/s in magnitude), whichever way the confluence's reaches were drawn.
TEST(SteadyState1d, ConfluenceDrawnEitherWayEndsOnOneState) {
  test::RiverThreads threads(2);
  std::vector<std::array<double, 4>> ref;  // x, y, depth, |q|
  for (uint32_t reversed = 0; reversed < 8; ++reversed) {
    test::RiverFolder f;
    const std::string tag = "steady_y_drawn" + std::to_string(reversed);
    f.folder = test::temp_dir() / tag;
    // Reach k from (x0, y0, z0) down to (x1, y1, z1), its vector up the bed where bit k is set.
    auto reach = [&](int k, double x0, double y0, double z0, double x1, double y1, double z1) {
      return (reversed >> k) & 1u ? test::straight_reach(x1, y1, z1, x0, y0, z0, 20)
                                  : test::straight_reach(x0, y0, z0, x1, y1, z1, 20);
    };
    f.reaches = {reach(0, 0, 0, 11.0, 1000, 0, 10.0), reach(1, 1000, 1000, 11.0, 1000, 0, 10.0),
                 reach(2, 1000, 0, 10.0, 2000, 0, 9.0)};
    f.write_skeleton();
    f.write_parameters(test::run_parameters(1e5, 1e9, 2, 0.4));
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    f.write_values(".hini", [](int32_t, int32_t, double, double) { return 2.5; });
    f.write_uniform(".qini", 0.0);
    // The closed upstream ends and the outlet's depth at the ends of the vectors they fall on.
    const int32_t e0 = (reversed & 1u) ? -1 : 1, e1 = (reversed & 2u) ? -1 : 1, e2 = (reversed & 4u) ? 1 : -1;
    f.write_conditions({{1, e0, 99, 0.0}, {2, e1, 99, 0.0}, {3, e2, 1, 3.0}});
    auto network = std::make_unique<NETWORK_1D_FV_PW>();
    network->set_simulation_paths(f.folder.string() + "/", f.name);
    network->read_skeleton_vecz_1d();
    network->results_enabled = false;
    const auto node_at = [&](double x, double y) {
      NODE_1D_FV* found = network->nodes(1).get();
      for (int32_t i = 2; i <= network->node_count; ++i) {
        NODE_1D_FV* n = network->nodes(i).get();
        if (std::hypot(n->x - x, n->y - y) < std::hypot(found->x - x, found->y - y)) found = n;
      }
      return found;
    };
    test::feed_nodes(*network, {{node_at(0, 0), 5.0}, {node_at(1000, 1000), 3.0}});
    DYNAMIC_LIST_OF_GROUP s = driver_settings(1, 0, 1, 1e-8);
    int32_t status = -1;
    {
      ConsoleCapture quiet;
      network->iterate_till_converged(s, &status);
    }
    EXPECT_EQ(status, 0) << tag;
    std::vector<std::array<double, 4>> st;
    for (int32_t i = 1; i <= network->node_count; ++i) {
      const NODE_1D_FV& n = *network->nodes(i);
      st.push_back({n.x, n.y, depth(n), std::abs(n.unknowns(3).start_value)});
    }
    std::sort(st.begin(), st.end());
    if (reversed == 0) {
      ref = st;
      continue;
    }
    ASSERT_EQ(st.size(), ref.size());
    for (size_t k = 0; k < st.size(); ++k) {
      EXPECT_NEAR(st[k][2], ref[k][2], 1e-6) << tag << " at " << st[k][0] << " " << st[k][1];
      EXPECT_NEAR(st[k][3], ref[k][3], 1e-6) << tag << " at " << st[k][0] << " " << st[k][1];
    }
  }
}

// The driver's pseudo-time ends at 1e6 s: a call whose clock reaches it (here a network whose
// clock stands 50 s before it) makes steps of no length before the areas settle, and their
// change, 0 / 0, is no number. It read as met, and the call ended with status 0 on the
// unsettled state. Each such pass now ends unconverged with a WARNING and the call with
// status 3, on a single reach by either window strategy and over a junction (one final pass).
TEST(SteadyState1d, AChangeOfNoNumberIsNotConverged) {
  test::RiverThreads threads(2);
  struct Case {
    bool junction;
    int32_t evol_domain, min_nodes;
  };
  const std::vector<Case> cases = {{false, 0, 0}, {false, 1, 0}, {false, 1, 3}, {true, 0, 0}};
  const std::string warning = "WARNING: the change of the wetted areas is no number";
  for (const Case& c : cases) {
    const std::string tag = std::to_string(c.junction) + " " + std::to_string(c.evol_domain) +
                            " " + std::to_string(c.min_nodes);
    auto network = c.junction ? y_network("steady_no_number_y") : short_channel("steady_no_number");
    network->current_time = 1e6 - 50.0;
    DYNAMIC_LIST_OF_GROUP s = driver_settings(c.evol_domain, c.min_nodes, 1, 1e-8);
    int32_t status = -1;
    std::string text;
    {
      ConsoleCapture capture;
      network->iterate_till_converged(s, &status);
      text = capture.text();
    }
    EXPECT_EQ(status, 3) << tag;
    EXPECT_NE(text.find(warning), std::string::npos) << tag;
    EXPECT_EQ(network->window_last_node, -1) << tag;
  }
  // A tolerance that is no number is met by no change either: it stops, naming its key, before
  // the driver changes any setting.
  for (const char* key : {"prec final", "prec partial"}) {
    auto network = short_channel("steady_no_number_tolerance");
    const SCHEME_SETTINGS before = settings_of(*network);
    DYNAMIC_LIST_OF_GROUP s = driver_settings(1, 0, 1, 1e-8);
    s.set_double_value(key, "precision", std::numeric_limits<double>::quiet_NaN());
    s.groups(s.find_group("precision")).source_file = "steady.param";
    std::string message;
    try {
      ConsoleCapture quiet;
      network->iterate_till_converged(s);
    } catch (const ProcessStop& stop) {
      message = stop.message();
    }
    EXPECT_EQ(message, "The value of \"" + std::string(key) +
                           "\" in the group \"precision\" of steady.param is nan: no tolerance");
    EXPECT_TRUE(settings_of(*network) == before) << key;
  }
}
}  // namespace
}  // namespace nolt
