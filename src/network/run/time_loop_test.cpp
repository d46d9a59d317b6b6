#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/connections/connections.hpp"
#include "network/links/colebrook_reference.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

class NetworkTimeLoop : public ::testing::Test {
 protected:
  void SetUp() override { install_network_run_operations(); }
};

// Reservoir 1 -> pump -> junction -> pipe -> reservoir 2, no inertia: every step is the
// steady state, so once it is reached each step converges at once.
NETWORK_CASE pump_case() {
  NETWORK_CASE c;
  c.stores = {{0.0, 10.0}, {0.0, 25.0}};
  c.junctions = {{0.0, 0.0, 30.0}};
  c.links = {{3, 2, 0.3, 200.0, 120.0, 8, 0.05}};
  c.pumps = {{1, 3, 20.0, 0.05, 0.05}};
  return c;
}

TEST_F(NetworkTimeLoop, ModelCodeChoosesTheComputation) {
  struct CASE {
    int32_t code;
    bool newton;    // the pipe reaches its steady discharge
    bool advanced;  // the time moved
  };
  for (const CASE& k : {CASE{401, false, true}, CASE{402, true, true}, CASE{7, false, false}}) {
    NETWORK_HOLDER h;
    NETWORK_CASE c = pump_case();
    c.time_step = 10.0;
    test::build_case(h, c);
    h.net.model_code = k.code;
    h.net.rk_stage_count = 1;
    h.net.end_time = 25.0;
    h.net.compute_model();
    EXPECT_EQ(h.net.last_step_increments.count > 0, k.newton) << k.code;
    EXPECT_EQ(h.net.current_time > 0.0, k.advanced) << k.code;
    if (k.code == 401 || k.code == 402) {
      EXPECT_DOUBLE_EQ(h.net.current_time, 30.0);
    }
  }
}

TEST_F(NetworkTimeLoop, EasyStepsDoubleTheStepOnceWithinItsBound) {
  struct CASE {
    double bound;
    double step_after;
    double end_reached;
  };
  // Eleven easy steps of 1 s, then one of the new step.
  for (const CASE& k : {CASE{1.5, 1.5, 12.5}, CASE{10.0, 2.0, 13.0}, CASE{0.0, 1.0, 12.0}}) {
    NETWORK_HOLDER h;
    test::build_case(h, pump_case());
    start_network_computation(h.net);
    h.net.pumps(1).own_time_step = 99.0;
    h.net.maximum_time_step = k.bound;
    h.net.end_time = 11.5;
    iterate_network_time_steps(h.net);
    EXPECT_DOUBLE_EQ(h.net.time_step, k.step_after) << k.bound;
    EXPECT_DOUBLE_EQ(h.net.current_time, k.end_reached) << k.bound;
    // The pumps take the step even when it does not grow.
    EXPECT_DOUBLE_EQ(h.net.pumps(1).own_time_step, k.step_after) << k.bound;
  }
}

// A pipe with inertia from rest to a 30 m head difference: its first step takes many Newton
// iterations at a large step, fewer at smaller ones.
NETWORK_CASE inertia_case(double dt) {
  NETWORK_CASE c;
  c.stores = {{0.0, 40.0}, {0.0, 10.0}};
  c.links = {{1, 2, 0.3, 1000.0, 1e-4, 2, 1e-4}};
  c.time_step = dt;
  return c;
}

TEST_F(NetworkTimeLoop, HardStepKeepsTheStepUnlessItWasRetried) {
  struct CASE {
    int32_t allowance;
    double step_after;
  };
  // 200: the step takes five iterations or more and keeps its length; 4: it is retried at
  // halved lengths until one converges within 4, and the next steps start at half the step.
  for (const CASE& k : {CASE{200, 1000.0}, CASE{4, 500.0}}) {
    NETWORK_HOLDER h;
    test::build_case(h, inertia_case(1000.0));
    h.net.pipes(1).with_inertia = true;
    h.net.iteration_limit = k.allowance;
    h.net.end_time = 1.0;  // one step, whatever its length
    iterate_network_time_steps(h.net);
    EXPECT_DOUBLE_EQ(h.net.time_step, k.step_after) << k.allowance;
    if (k.allowance == 200) {
      EXPECT_GE(h.net.iteration, 5);
      EXPECT_DOUBLE_EQ(h.net.current_time, 1000.0);
    } else {
      EXPECT_LE(h.net.iteration, 4);
      EXPECT_GT(h.net.current_time, 0.0);
      EXPECT_LT(h.net.current_time, 1000.0);
    }
  }
}

TEST_F(NetworkTimeLoop, StepThatNeverConvergesStopsAfterItsHalvings) {
  NETWORK_HOLDER h;
  test::build_case(h, inertia_case(1000.0));
  h.net.iteration_limit = 1;  // no attempt can converge in one iteration
  h.net.end_time = 1.0;
  ConsoleCapture capture;
  try {
    iterate_network_time_steps(h.net);
    FAIL() << "the loop returned";
  } catch (const ProcessStop&) {
    EXPECT_NE(capture.text().find("no convergence at time"), std::string::npos) << capture.text();
    EXPECT_NE(capture.text().find("30 halvings"), std::string::npos);
    EXPECT_NE(capture.text().find("pipe 1"), std::string::npos);
  }
}

TEST_F(NetworkTimeLoop, DenseSystemBeyondItsCapacityStops) {
  // Regulated pumps take unknowns of the step but no room in the dense capacity: 2 stores, a
  // junction, a pipe and 7 such pumps need 11 rows where the capacity is 3 + 3 x 2 + 1 = 10.
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.allocate_network_elements(2, 0, 1, 0, 0, 0, 1, std::nullopt, nullptr, nullptr, std::nullopt,
                                std::nullopt, 7);
  for (int32_t k = 1; k <= 3; ++k) {
    net.chamber(k).initialise_chamber(10, VERTEX{double(k), 0, 0}, false, 0.0);
    net.chamber(k).build_chamber_volume_relation(1e4, 50.0);
    net.chamber(k).load_chamber_initial_state(10.0);
  }
  net.pipes(1).initialise_pipe(0.3, 100.0, 120.0, 0.0, 0.01, net.fluid, VERTEX{}, VERTEX{}, 8);
  net.pipes(1).connect_pipe_to_chambers(net.chamber(1), net.chamber(3));
  for (PUMP_REGULATED& u : net.regulated_pumps) {
    u.initialise_pump(0.01, {0, 0, 0}, 0.0, 100.0);
    connect_pump_to_chambers(u, net.chamber(3), net.chamber(2));
  }
  net.end_time = 1.0;
  ConsoleCapture capture;
  EXPECT_THROW(iterate_network_time_steps(net), ProcessStop);
  EXPECT_NE(capture.text().find("11 unknowns and clamped values exceed the capacity 10"),
            std::string::npos)
      << capture.text();
}

TEST_F(NetworkTimeLoop, StoppedRegulatedPumpHoldsTheNetworkStep) {
  for (const bool running : {true, false}) {
    NETWORK_BERNOULLI net;
    net.reset_network_lists();
    net.time_step = 1.0;
    net.allocate_network_elements(2, 0, 0, 0, 0, 0, 0, std::nullopt, nullptr, nullptr, std::nullopt,
                                  std::nullopt, 1);
    for (int32_t k = 1; k <= 2; ++k) {
      net.chamber(k).initialise_chamber(4, VERTEX{double(k), 0, 0}, false, 0.0);
      net.chamber(k).build_chamber_volume_relation(1e4, 50.0);
      net.chamber(k).load_chamber_initial_state(k == 1 ? 10.0 : 20.0);
      net.chamber(k).imposed_head = true;
    }
    PUMP_REGULATED& u = net.regulated_pumps(1);
    u.initialise_pump(0.05, {0, 0, 0}, 0.0, 100.0);
    u.curve_type = 2;
    u.head_coefficients.allocate(3);
    u.head_coefficients(1) = 2.0;
    u.head_coefficients(2) = 20.0 / 3.0 / std::pow(3600.0 * 0.05, 2.0);
    u.head_coefficients(3) = 80.0 / 3.0;
    connect_pump_to_chambers(u, net.chamber(1), net.chamber(2));
    u.running = running;
    net.maximum_time_step = 10.0;
    net.end_time = 13.5;  // steps after the doubling, however many the first step took
    iterate_network_time_steps(net);
    // Eleven easy steps double the step; a stopped regulated pump sets it back at every
    // iteration of the next steps to the step it holds.
    EXPECT_DOUBLE_EQ(net.time_step, running ? 2.0 : 1.0) << running;
  }
}

TEST_F(NetworkTimeLoop, ThirdPeriodEndsTheRun) {
  NETWORK_HOLDER h;
  NETWORK_CASE c = pump_case();
  c.periods = 3;
  c.time_step = 3600.0;
  test::build_case(h, c);
  h.net.end_time = 1e6;
  ConsoleCapture capture;
  h.net.print_convergence = true;
  iterate_network_time_steps(h.net);
  EXPECT_DOUBLE_EQ(h.net.current_time, 1e6 + 0.1);
  EXPECT_EQ(h.net.current_step_index, 3);
  // The second period starts from the state stored at the end of the first.
  EXPECT_DOUBLE_EQ(h.net.pipes(1).previous_discharge(2), h.net.pipes(1).discharge(1));
  EXPECT_EQ(capture.text(),
            " Numero pas de temps :            1\n temps courant :  3600\n"
            " Numero pas de temps :            2\n temps courant :  7200\n"
            " Numero pas de temps :            3\n temps courant :  10800\n");
}

// Periods count from the run's start time: a run that starts later, with steps shorter than
// the period, stores each period only once its whole length is computed.
TEST_F(NetworkTimeLoop, PeriodsCountFromTheStartTime) {
  for (const double start : {0.0, 7200.0}) {
    NETWORK_HOLDER h;
    NETWORK_CASE c = pump_case();
    c.periods = 3;
    c.time_step = 3600.0;
    test::build_case(h, c);
    // A stopped pump gives the network its own step of half a period from the first step on.
    h.net.pumps(1).running = false;
    h.net.pumps(1).own_time_step = 1800.0;
    h.net.start_time = start;
    h.net.end_time = 1e6;
    ConsoleCapture capture;
    h.net.print_convergence = true;
    iterate_network_time_steps(h.net);
    std::string expected;
    const int32_t periods[] = {1, 2, 2, 3, 3};
    const double ends[] = {3600.0, 5400.0, 7200.0, 9000.0, 10800.0};
    for (int32_t i = 0; i < 5; ++i) {
      expected += " Numero pas de temps :            " + std::to_string(periods[i]) +
                  "\n temps courant :  " + std::to_string(static_cast<int32_t>(start + ends[i])) +
                  "\n";
    }
    EXPECT_EQ(capture.text(), expected) << start;
    EXPECT_DOUBLE_EQ(h.net.current_time, 1e6 + 0.1) << start;
    EXPECT_EQ(h.net.current_step_index, 3) << start;
  }
}

// Runs of a network without elements and of tanks alone, dense and sparse: true when each
// stepped through its time and left its tanks where they were.
bool networks_without_unknowns_step_through() {
  install_network_run_operations();
  bool ok = true;
  for (const bool tanks : {false, true}) {
    for (const bool sparse : {false, true}) {
      NETWORK_CASE c;
      if (tanks) c.stores = {{0.0, 5.0, 100.0, 100.0, false}, {0.0, 5.0, 100.0, 100.0, true}};
      NETWORK_HOLDER h;
      test::build_case(h, c);
      h.net.use_sparse_solver = sparse;
      h.net.use_direct_sparse_solver = true;
      h.net.model_code = 402;
      h.net.end_time = 9.5;
      h.net.compute_model();
      ok = ok && h.net.current_time == 10.0;
      if (tanks) ok = ok && h.net.chamber(1).volume(1) == 500.0;
    }
  }
  return ok;
}

// A network without unknowns has nothing to solve: its Newton run steps through its time. The
// empty dense system once made LAPACK end the whole process with status 0, so the runs go in
// a process of their own that must end by its own exit.
TEST_F(NetworkTimeLoop, NetworkWithoutUnknownsStepsThroughItsTime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(networks_without_unknowns_step_through() ? 7 : 8),
              ::testing::ExitedWithCode(7), "");
}

// A run whose end lies a whole number of steps after its start takes that many steps, from any
// start time, although the sum of the steps misses the end by their round-off (these steps
// left it short by a unit in the last place, from one start time or the other).
TEST_F(NetworkTimeLoop, RunOfWholeStepsEndsAtItsEndFromAnyStart) {
  for (const double dt : {0.7365239240595095, 7.6595413822152958, 0.26873209436112966}) {
    for (const double start : {0.0, 3600.37}) {
      for (const int32_t code : {401, 402}) {
        NETWORK_CASE c;
        c.stores = {{0.0, 5.0, 100.0, 1000.0, false}, {1.0, 2.0, 30.0, 1000.0, false}};
        c.links = {{1, 2, 0.2, 300.0, 120.0, 8, 0.0}};
        c.time_step = dt;
        NETWORK_HOLDER h;
        test::build_case(h, c);
        h.net.model_code = code;
        h.net.rk_stage_count = 1;
        h.net.start_time = start;
        h.net.end_time = start + 1000 * dt;
        h.net.compute_model();
        EXPECT_NEAR(h.net.current_time, h.net.end_time, 1e-6 * dt)
            << dt << " " << start << " " << code;
        if (code == 401) {
          EXPECT_EQ(h.net.iteration, 1000) << dt << " " << start;
        }
      }
    }
  }
}

TEST_F(NetworkTimeLoop, EmptiedTankIsClampedAtZero) {
  for (const bool sparse : {false, true}) {
    NETWORK_CASE c;
    // A small tank with 5 cm of water draining into a reservoir 10 m lower in one long step:
    // its pipe passes the 0.05 m3 it held, no more.
    c.stores = {{10.0, 0.05, 1.0, 5.0, false}, {0.0, 1.0}};
    c.links = {{1, 2, 0.3, 100.0, 120.0, 8, 0.05}};
    c.time_step = 100.0;
    NETWORK_HOLDER h;
    test::build_case(h, c);
    h.net.use_sparse_solver = sparse;
    h.net.end_time = 50.0;
    iterate_network_time_steps(h.net);
    EXPECT_NEAR(h.net.chamber(1).volume(1), 0.0, 1e-12) << sparse;
    EXPECT_GE(h.net.chamber(1).volume(1), 0.0) << sparse;
    EXPECT_NEAR(h.net.pipes(1).discharge(1) * c.time_step, 0.05, 1e-12) << sparse;
  }
}

TEST_F(NetworkTimeLoop, SparseSystemsGiveTheDenseSolution) {
  NETWORK_HOLDER dense;
  test::build_case(dense, test::three_loop_case());
  dense.net.end_time = 0.5;
  iterate_network_time_steps(dense.net);
  struct CASE {
    bool direct;
    double tolerance;
  };
  for (const CASE& k : {CASE{true, 1e-10}, CASE{false, 1e-6}}) {
    NETWORK_HOLDER h;
    test::build_case(h, test::three_loop_case());
    h.net.use_sparse_solver = true;
    h.net.use_direct_sparse_solver = k.direct;
    h.net.end_time = 0.5;
    iterate_network_time_steps(h.net);
    for (int32_t j = 3; j <= h.net.chamber_count; ++j) {
      EXPECT_TRUE(
          test::close(h.net.chamber(j).head(1), dense.net.chamber(j).head(1), k.tolerance, 0.0))
          << j << " direct " << k.direct;
    }
  }
}

TEST_F(NetworkTimeLoop, SubNetworksRunTheirOwnLoops) {
  NETWORK_HOLDER whole;
  test::build_case(whole, pump_case());
  whole.net.model_code = 402;
  whole.net.end_time = 2.5;
  NETWORK_HOLDER parts[3];
  whole.net.subnetworks.allocate(3);
  for (int32_t i = 1; i <= 3; ++i) {
    NETWORK_CASE c = test::three_loop_case();
    c.stores[1].height = 39.0 + 0.2 * i;
    test::build_case(parts[i - 1], c);
    parts[i - 1].net.end_time = 0.5 * i;
    // The sub-networks are owned by the whole network only for this run.
    whole.net.subnetworks(i).reset(&parts[i - 1].net);
  }
  whole.net.subnetwork_count = 3;
  for (PIPE& p : whole.net.pipes) p.unknown_number = 0;
  run_network_simulation(whole.net);
  for (int32_t i = 1; i <= 3; ++i) {
    // Steps of 1 s up to the end times 0.5, 1 and 1.5 s: the step that reaches the end
    // time is the last.
    EXPECT_DOUBLE_EQ(parts[i - 1].net.current_time, i == 3 ? 2.0 : 1.0) << i;
    (void)whole.net.subnetworks(i).release();
  }
  whole.net.subnetwork_count = 0;
  // The whole network was numbered, its own loop not run.
  EXPECT_GT(whole.net.pipes(1).unknown_number, 0);
  EXPECT_EQ(whole.net.current_time, 0.0);
}

// A demand table in time, by its interpolation mode: 1 the lookup, 0 the window mean.
TABULAR_VALUES demand_in_time(int32_t mode) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(3, 2);
  for (const auto& [time, q] :
       {std::pair{0.0, 0.01}, std::pair{40.0, 0.02}, std::pair{1000.0, 0.05}}) {
    t.append_value_to_tabular_column(time, 1);
    t.append_value_to_tabular_column(q, 2);
  }
  t.select_tabular_abscissa_column(1);
  t.interpolation_mode = mode;
  return t;
}

TEST_F(NetworkTimeLoop, ExchangesTakeTheirValuesAtTheEndOfEachStep) {
  // A reservoir feeds a junction whose demand is the exchange table's current value: each
  // step's junction balance passes the value at the step's end through the pipe.
  for (const int32_t mode : {1, 0}) {
    NETWORK_CASE c;
    c.stores = {{0.0, 20.0}};
    c.junctions = {{0.0, 1.0, 10.0}};
    c.links = {{1, 2, 0.3, 200.0, 120.0, 8, 0.01}};
    c.time_step = 10.0;
    NETWORK_HOLDER h;
    test::build_case(h, c);
    TABULAR_VALUES table = demand_in_time(mode);
    test::give_network_one_exchange(h.net, table);
    CHAMBER& j = h.net.chamber(2);
    for (int32_t t = 1; t <= j.link_values.size(2); ++t) {
      j.link_values(j.link_count, t) = &table.row(2);
    }
    h.net.end_time = 50.0;
    iterate_network_time_steps(h.net);
    ASSERT_DOUBLE_EQ(h.net.current_time, 50.0) << mode;
    TABULAR_VALUES at_end = demand_in_time(mode);
    if (mode == 0) {
      at_end.average_tabular_values_over_window(50.0);
    } else {
      at_end.interpolate_tabular_values(50.0);
    }
    EXPECT_NE(at_end.row(2), 0.01) << mode;
    EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), at_end.row(2), 1e-9, 0.0)) << mode;
  }
}

// A "Start Time" of the network's parameters is where its runs begin: the Newton steps and
// the explicit ones read the exchanges from there and stamp their steps from there, and the
// start computation finds the steady state of the demands at that time. Without the key the
// runs begin at 0, as before.
TEST_F(NetworkTimeLoop, StartTimeOfTheParametersIsWhereTheRunsBegin) {
  struct CASE {
    const char* name;
    bool given;    // the parameters hold "Start Time" 600
    int32_t code;  // 402: compute after the start preparation; 0: start, then the loop
    double end;    // end time of the run
  };
  for (const CASE& k :
       {CASE{"Newton run", true, 402, 630.0}, CASE{"explicit run", true, 401, 630.0},
        CASE{"start, then the loop", true, 0, 630.0}, CASE{"no start time", false, 402, 30.0}}) {
    const double start = k.given ? 600.0 : 0.0;
    NETWORK_CASE c;
    c.stores = {{0.0, 20.0}};
    c.junctions = {{0.0, 1.0, 10.0}};
    c.links = {{1, 2, 0.3, 200.0, 120.0, 8, 0.01}};
    c.time_step = 10.0;
    NETWORK_HOLDER h;
    test::build_case(h, c);
    TABULAR_VALUES table = demand_in_time(1);
    test::give_network_one_exchange(h.net, table);
    CHAMBER& j = h.net.chamber(2);
    for (int32_t t = 1; t <= j.link_values.size(2); ++t) {
      j.link_values(j.link_count, t) = &table.row(2);
    }
    h.net.parameters.init_parameter_groups();
    h.net.parameters.add_group("Time");
    if (k.given) h.net.parameters.add_double_parameter(start, "Start Time", std::nullopt, "Time");
    h.net.end_time = k.end;
    h.net.rk_stage_count = 1;
    if (k.code == 0) {
      start_network_computation(h.net);
      EXPECT_EQ(h.net.current_time, start) << k.name;
      // The static computation's last step ends 3 s after the start, with the demand of then.
      TABULAR_VALUES then = demand_in_time(1);
      then.interpolate_tabular_values(start + 3.0);
      EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), then.row(2), 1e-9, 0.0)) << k.name;
      h.net.model_code = 402;
    } else {
      h.net.model_code = k.code;
      h.net.prepare_simulation_start();
    }
    ConsoleCapture capture;
    h.net.print_convergence = true;
    if (k.code == 0) {
      iterate_network_time_steps(h.net);
    } else {
      h.net.compute_model();
    }
    EXPECT_DOUBLE_EQ(h.net.current_time, k.end) << k.name;
    if (k.code == 401) {
      EXPECT_EQ(h.net.iteration, 3) << k.name;
    } else {
      std::string expected;
      for (int32_t s = 1; s <= 3; ++s) {
        expected += " Numero pas de temps :            1\n temps courant :  " +
                    std::to_string(static_cast<int32_t>(start) + 10 * s) + "\n";
      }
      EXPECT_EQ(capture.text(), expected) << k.name;
    }
    // Each step passed the demand of its end: the last one that of the end time.
    TABULAR_VALUES at_end = demand_in_time(1);
    at_end.interpolate_tabular_values(k.end);
    if (k.code != 401) {
      EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), at_end.row(2), 1e-9, 0.0)) << k.name;
    } else {
      EXPECT_TRUE(test::close(table.row(2), at_end.row(2), 1e-12, 0.0)) << k.name;
    }
  }
}

// A demand series that ends before the run (0.02 at 0 s, falling to 0.01 at 40 s) holds its
// last value, and one that starts after it (0.02 at 300 s, 0.01 at 340 s) its first: never
// the values its end slopes lead to (-0.03 and 0.045 at 200 s), the first of which would
// turn the junction's demand into an inflow. In both interpolation modes, in the Newton steps
// (the reservoir passes the junction what it takes) and in the explicit ones.
TEST_F(NetworkTimeLoop, ExchangeSeriesHoldTheirEndValuesOutsideTheirRows) {
  struct CASE {
    double first, last;  // abscissas of the two rows (s)
    double held;         // the value from the end of the series the run is beyond
  };
  for (const bool explicit_steps : {false, true}) {
    for (const int32_t mode : {0, 1}) {
      for (const CASE& k : {CASE{0.0, 40.0, 0.01}, CASE{300.0, 340.0, 0.02}}) {
        NETWORK_CASE c;
        c.stores = {{0.0, 20.0}};
        c.junctions = {{0.0, 1.0, 10.0}};
        c.links = {{1, 2, 0.3, 200.0, 120.0, 8, 0.01}};
        c.time_step = 10.0;
        NETWORK_HOLDER h;
        test::build_case(h, c);
        TABULAR_VALUES table;
        table.init_tabular_values();
        table.allocate_tabular_values(2, 2);
        for (const auto& [time, q] : {std::pair{k.first, 0.02}, std::pair{k.last, 0.01}}) {
          table.append_value_to_tabular_column(time, 1);
          table.append_value_to_tabular_column(q, 2);
        }
        table.select_tabular_abscissa_column(1);
        table.interpolation_mode = mode;
        test::give_network_one_exchange(h.net, table);
        CHAMBER& j = h.net.chamber(2);
        for (int32_t t = 1; t <= j.link_values.size(2); ++t) {
          j.link_values(j.link_count, t) = &table.row(2);
        }
        h.net.end_time = 200.0;
        if (explicit_steps) {
          h.net.rk_stage_count = 1;
          run_explicit_time_steps(h.net);
        } else {
          iterate_network_time_steps(h.net);
        }
        EXPECT_DOUBLE_EQ(h.net.current_time, 200.0);
        EXPECT_DOUBLE_EQ(table.row(2), k.held) << explicit_steps << " " << mode << " " << k.first;
        if (!explicit_steps) {
          EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), k.held, 1e-9, 0.0))
              << mode << " " << k.first;
        }
      }
    }
  }
}

// A pump pattern that ends before the run (factor 1 at 0 s falling to 0.9 at 10 s) holds its
// last factor: at 60 s the run is the steady state of the pump at 0.9 of its law, as with a
// pattern that is 0.9 throughout, never that of the factor 0.4 its end slope leads to (too
// weak to lift the water to the far reservoir); one that starts after the run (0.9 at 100 s
// rising to 1 at 110 s) holds its first factor.
TEST_F(NetworkTimeLoop, PumpPatternHoldsItsEndFactorsOutsideItsRows) {
  const auto run = [](std::vector<std::pair<double, double>> rows) {
    auto h = std::make_unique<NETWORK_HOLDER>();
    NETWORK_CASE c = pump_case();
    c.time_step = 10.0;
    test::build_case(*h, c);
    TABULAR_VALUES& t = h->net.pumps(1).pattern_table;
    t.init_tabular_values();
    t.allocate_tabular_values(static_cast<int32_t>(rows.size()), 2);
    for (const auto& [time, factor] : rows) {
      t.append_value_to_tabular_column(time, 1);
      t.append_value_to_tabular_column(factor, 2);
    }
    t.select_tabular_abscissa_column(1);
    h->net.pumps(1).pattern_on = true;
    h->net.end_time = 60.0;
    ConsoleCapture quiet;
    iterate_network_time_steps(h->net);
    return h;
  };
  const auto held = run({{0.0, 0.9}, {200.0, 0.9}});
  const double q = held->net.pumps(1).discharge(1);
  ASSERT_GT(q, 0.0);
  for (const auto& rows : {std::vector<std::pair<double, double>>{{0.0, 1.0}, {10.0, 0.9}},
                           std::vector<std::pair<double, double>>{{100.0, 0.9}, {110.0, 1.0}}}) {
    const auto h = run(rows);
    EXPECT_DOUBLE_EQ(h->net.current_time, 60.0) << rows.front().first;
    EXPECT_TRUE(test::close(h->net.pumps(1).discharge(1), q, 1e-9, 1e-9)) << rows.front().first;
    EXPECT_TRUE(test::close(h->net.pipes(1).discharge(1), held->net.pipes(1).discharge(1), 1e-9,
                            1e-9))
        << rows.front().first;
  }
}

// A start after the end makes no step: the explicit run stops, naming the file and both
// times, and leaves the time as it was; the Newton run's period check stops as well.
TEST_F(NetworkTimeLoop, RunEndingBeforeItsStartStops) {
  for (const int32_t code : {401, 402}) {
    NETWORK_HOLDER h;
    test::build_case(h, pump_case());
    h.net.directory = "/tmp/late_network";
    h.net.model_code = code;
    h.net.time_step = 10.0;
    h.net.rk_stage_count = 1;
    h.net.parameters.init_parameter_groups();
    h.net.parameters.add_group("Time");
    h.net.parameters.add_double_parameter(600.0, "Start Time", std::nullopt, "Time");
    h.net.end_time = 500.0;
    h.net.prepare_simulation_start();
    ConsoleCapture quiet;
    try {
      h.net.compute_model();
      ADD_FAILURE() << code;
    } catch (const ProcessStop& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("/tmp/late_network/General_Network.param"), std::string::npos) << m;
      EXPECT_NE(m.find("\"Maximum time\""), std::string::npos) << m;
      EXPECT_NE(m.find("600"), std::string::npos) << m;
    }
    EXPECT_EQ(h.net.current_time, 600.0) << code;
  }
}

TEST_F(NetworkTimeLoop, ExplicitStepsInterpolateTheExchangesAtEachStepEnd) {
  // Whatever its mode, the exchange table is interpolated at the start, then at each step's
  // end: the run of three 10 s steps leaves the value at 30 s.
  NETWORK_HOLDER h;
  test::build_case(h, pump_case());
  TABULAR_VALUES table = demand_in_time(0);
  test::give_network_one_exchange(h.net, table);
  h.net.time_step = 10.0;
  h.net.rk_stage_count = 1;
  h.net.end_time = 25.0;
  run_explicit_time_steps(h.net);
  EXPECT_TRUE(test::close(table.row(2), 0.01 + 0.01 * 30.0 / 40.0, 1e-12, 0.0));
}

TEST_F(NetworkTimeLoop, HeadDrivenDischargeSetsEveryPeriodByItsPassForm) {
  // A link between two reservoirs 10 m apart, its series of two periods. With one pass the
  // discharge of the end heads goes to every period and is committed; the first of two
  // passes only sets it; the second averages it with what the first set, and commits. A link
  // of no section passes nothing.
  struct CASE {
    int32_t passes, pass;
    double diameter;
    double start;        // every stored discharge before the pass
    bool root;           // the new discharge is the root (else 0) ...
    bool averaged;       // ... averaged with the start
    bool committed;      // the start-of-step discharges take it, the clock advances
  };
  for (const CASE& k : {CASE{1, 1, 0.2, 0.01, true, false, true},
                        CASE{2, 1, 0.2, 0.01, true, false, false},
                        CASE{2, 2, 0.2, 0.01, true, true, true},
                        CASE{1, 1, 0.0, 0.01, false, false, true},
                        CASE{2, 2, 0.0, 0.01, false, true, true}}) {
    NETWORK_CASE c;
    c.stores = {{0.0, 20.0}, {0.0, 10.0}};
    c.links = {{1, 2, 0.2, 200.0, 120.0, 8, 0.0}};
    c.periods = 2;
    NETWORK_HOLDER h;
    test::build_case(h, c);
    PIPE& p = h.net.pipes(1);
    p.diameter = k.diameter;
    p.discharge.fill(k.start);
    p.previous_discharge.fill(0.002);
    p.clock = 5.0;
    const double dt = 2.0;
    initialise_link_discharge_from_heads(p, dt, k.passes, k.pass, 1);
    double q = 0.0;
    if (k.root) {
      q = p.discharge(1);
      if (k.averaged) q = 2.0 * q - k.start;
      const double dh = h.net.chamber(1).head(1) - h.net.chamber(2).head(1);
      // The loss's inertia term reads the start of the step the pass may have committed.
      const Array1<double> committed = p.previous_discharge;
      p.previous_discharge.fill(0.002);
      EXPECT_NEAR(p.compute_pipe_head_loss(q, dt, 1), dh, 1e-9) << k.passes << k.pass;
      p.previous_discharge = committed;
      EXPECT_GT(q, 0.01) << k.passes << k.pass;
    }
    const double expected = k.averaged ? 0.5 * (k.start + q) : q;
    for (int32_t i = 1; i <= 2; ++i) {
      EXPECT_DOUBLE_EQ(p.discharge(i), expected) << k.passes << k.pass << k.diameter << i;
      EXPECT_DOUBLE_EQ(p.previous_discharge(i), k.committed ? expected : 0.002)
          << k.passes << k.pass << k.diameter << i;
    }
    EXPECT_DOUBLE_EQ(p.clock, k.committed ? 7.0 : 5.0) << k.passes << k.pass;
  }
}

TEST_F(NetworkTimeLoop, ExplicitStepsCarryTheHeadDrivenDischarge) {
  // A tank drains through a pipe into a reservoir; with one pass a step the tank loses the
  // pipe's discharge of the step's start heads times dt.
  NETWORK_CASE c;
  c.stores = {{0.0, 5.0, 20.0, 10.0, false}, {0.0, 1.0, 1e6, 10.0, false}};
  c.links = {{1, 2, 0.2, 200.0, 120.0, 8, 0.0}};
  c.time_step = 2.0;
  NETWORK_HOLDER h;
  test::build_case(h, c);
  h.net.rk_stage_count = 1;
  h.net.end_time = 2.0;
  const double dh = h.net.chamber(1).head(1) - h.net.chamber(2).head(1);
  run_explicit_time_steps(h.net);
  const double q = h.net.pipes(1).discharge(1);
  // From rest over dt: the friction loss and the head that accelerates the water, L Q /
  // (dt g A), take the head difference.
  const double area = M_PI * 0.04 / 4.0;
  const auto g = [&](double x) {
    return 10.67 * 200.0 * std::pow(x, 1.852) / (std::pow(120.0, 1.852) * std::pow(0.2, 4.8704)) +
           200.0 * x / (2.0 * 9.81 * area) - dh;
  };
  EXPECT_TRUE(test::close(q, test::bisect_root(g, 0.0, 1.0), 0.0, 1e-9));
  EXPECT_TRUE(test::close(h.net.chamber(1).volume(1), 100.0 - 2.0 * q, 0.0, 1e-12));
  EXPECT_EQ(h.net.iteration, 1);
  EXPECT_DOUBLE_EQ(h.net.current_time, 2.0);
}

// Explicit steps drain a small tank (0.5 m3, its bottom 10 m up) into a wide one, directly or
// through a middle tank of 0.1 m3, pipes drawn either way, with one and two passes: over
// 10^4 steps no tank falls below empty and the water the tanks hold stays what it was.
TEST_F(NetworkTimeLoop, ExplicitStepsDrainNoTankBelowEmpty) {
  for (const bool middle : {false, true}) {
    for (const bool turned : {false, true}) {
      for (const int32_t passes : {1, 2}) {
        NETWORK_CASE c;
        c.stores = {{10.0, 0.5, 1.0, 10.0, false}, {0.0, 1.0, 100.0, 10.0, false}};
        c.links = {{1, 2, 0.1, 200.0, 120.0, 8, 0.0}};
        if (middle) {
          c.stores.push_back({5.0, 0.1, 1.0, 10.0, false});
          c.links = {{1, 3, 0.1, 200.0, 120.0, 8, 0.0}, {3, 2, 0.1, 200.0, 120.0, 8, 0.0}};
        }
        if (turned) {
          for (auto& l : c.links) std::swap(l.from, l.to);
        }
        NETWORK_HOLDER h;
        test::build_case(h, c);
        h.net.rk_stage_count = passes;
        h.net.end_time = 1e4;
        run_explicit_time_steps(h.net);
        double held = 0.0;
        for (int32_t k = 1; k <= h.net.chamber_count; ++k) {
          EXPECT_GE(h.net.chamber(k).volume(1), -1e-12) << middle << turned << passes << k;
          held += h.net.chamber(k).volume(1);
        }
        EXPECT_TRUE(test::close(held, middle ? 100.6 : 100.5, 1e-9, 0.0))
            << middle << turned << passes;
        EXPECT_NEAR(h.net.chamber(1).volume(1), 0.0, 1e-12) << middle << turned << passes;
      }
    }
  }
}

// An exchange of the tank in slot k: `rate` m3/s, in (+1) or out (-1), its value held in
// `values`.
void give_tank_exchange(NETWORK_HOLDER& h, int32_t k, std::deque<double>& values, double rate,
                        double sign) {
  CHAMBER& c = h.net.chamber(k);
  values.push_back(rate);
  const int32_t e = ++c.link_count;
  for (int32_t t = 1; t <= c.link_values.size(2); ++t) c.link_values(e, t) = &values.back();
  c.link_sign(e) = sign;
  c.link_kind(e) = 0;
  c.exchange_base(e) = 1.0;
  c.exchange_count = 1;
  c.exchange_factor.allocate(1);
  c.exchange_factor.fill(1.0);
}

// A tank of 100 m3 that a withdrawal of 0.1 m3/s drains, alone or fed by a pipe from a fixed
// reservoir at 40 m, in steps of 60 s: each step takes 6 m3 (less what the pipe brings) until
// the tank holds less, then the last of its water, and from then on the tank stays empty,
// the withdrawal taking what the pipe brings; the reservoir keeps its head. The same in the
// Newton steps (both system forms) and the explicit ones (one and two passes).
TEST_F(NetworkTimeLoop, ATankThatAWithdrawalDrainsGivesItsLastWaterAndStaysEmpty) {
  struct FORM {
    const char* name;
    int32_t code, passes;
    bool sparse;
  };
  for (const FORM& f : {FORM{"dense", 402, 1, false}, FORM{"sparse", 402, 1, true},
                        FORM{"explicit", 401, 1, false}, FORM{"explicit, two passes", 401, 2, false}}) {
    for (const bool fed : {false, true}) {
      NETWORK_CASE c;
      c.stores = {{0.0, 40.0, 1e4, 100.0, true}, {5.0, 2.0, 50.0, 60.0, false}};
      c.junctions = {{0.0, 0.0, 30.0}};
      c.links = {{1, 3, 0.2, 500.0, 120.0, 8, 0.0}};
      if (fed) c.links.push_back({3, 2, 0.1, 500.0, 120.0, 8, 0.0});
      c.time_step = 60.0;
      NETWORK_HOLDER h;
      test::build_case(h, c);
      std::deque<double> values;
      give_tank_exchange(h, 2, values, 0.1, -1.0);
      h.net.use_sparse_solver = f.sparse;
      h.net.use_direct_sparse_solver = true;
      h.net.rk_stage_count = f.passes;
      const double reservoir = h.net.chamber(1).volume(1);
      const std::string at = std::string(f.name) + (fed ? ", fed" : "");
      double empty_from = 0.0;
      for (int32_t k = 0; k < 30; ++k) {
        h.net.start_time = k * c.time_step;
        h.net.end_time = h.net.start_time + c.time_step;
        const double start = h.net.chamber(2).volume(1);
        if (f.code == 401) {
          run_explicit_time_steps(h.net);
        } else {
          iterate_network_time_steps(h.net);
        }
        const double v = h.net.chamber(2).volume(1);
        const double brought = fed ? c.time_step * h.net.pipes(2).discharge(1) : 0.0;
        ASSERT_GE(v, -1e-12) << at << ", step " << k + 1;
        if (start + brought > 6.0 + 1e-9) {
          EXPECT_TRUE(test::close(v, start + brought - 6.0, 1e-9, 0.0)) << at << ", step " << k + 1;
        } else {
          EXPECT_TRUE(test::close(v, 0.0, 1e-9, 0.0)) << at << ", step " << k + 1;
          if (empty_from == 0.0) empty_from = h.net.current_time;
        }
        EXPECT_EQ(h.net.chamber(1).volume(1), reservoir) << at << ", step " << k + 1;
      }
      // Alone, the tank empties in the 17th step (100 = 16 x 6 + 4).
      if (!fed) {
        EXPECT_EQ(empty_from, 17 * c.time_step) << at;
      }
      EXPECT_GT(empty_from, 0.0) << at;
    }
  }
}

// A tank that a junction's demand empties says what the junction still takes, drawn either
// way: nothing, written 0 (not -0) once the pipe between them is at rest.
TEST_F(NetworkTimeLoop, EmptiedTankReportsWhatItsJunctionTakesEitherWay) {
  for (const bool drawn_to_tank : {false, true}) {
    NETWORK_CASE c;
    c.stores = {{10.0, 2.0, 50.0, 100.0, false}};
    c.junctions = {{0.0, 0.01, 5.0}};
    c.links = {{1, 2, 0.2, 100.0, 120.0, 8, 0.0}};
    if (drawn_to_tank) std::swap(c.links[0].from, c.links[0].to);
    c.time_step = 10.0;
    NETWORK_HOLDER h;
    test::build_case(h, c);
    h.net.end_time = 100000.0 - 5.0;  // the tank of 100 m3 is empty after 10000 s
    ConsoleCapture capture;
    iterate_network_time_steps(h.net);
    const std::string text = capture.text();
    EXPECT_NE(text.find(" WARNING : the tank 1 is empty at time 99990 : 1 junctions that it "
                        "alone supplies take 0 m3/s of their "),
              std::string::npos)
        << drawn_to_tank;
    EXPECT_EQ(text.find("take -0 m3/s"), std::string::npos) << drawn_to_tank;
    EXPECT_GE(h.net.chamber(1).volume(1), 0.0) << drawn_to_tank;
  }
}

TEST_F(NetworkTimeLoop, ExplicitStepsStartAStoppedPumpOnItsSuctionHead) {
  NETWORK_CASE c;
  c.stores = {{0.0, 10.0, 1e4, 20.0, false}, {0.0, 1.0, 1e4, 20.0, false}};
  c.pumps = {{1, 2, 20.0, 0.05, 0.0}};
  c.time_step = 1.0;
  NETWORK_HOLDER h;
  test::build_case(h, c);
  PUMP_LINEAR& u = h.net.pumps(1);
  // Curve points: head difference (m) against discharge (m3/s).
  u.curve_points.init_tabular_values();
  u.curve_points.allocate_tabular_values(2, 2);
  for (const auto& [dh, q] : {std::pair{-50.0, 0.1}, std::pair{50.0, 0.0}}) {
    u.curve_points.append_value_to_tabular_column(dh, 1);
    u.curve_points.append_value_to_tabular_column(q, 2);
  }
  u.curve_points.select_tabular_abscissa_column(1);
  u.running = false;
  u.start_ramp_time = 4.0;
  h.net.rk_stage_count = 1;
  h.net.end_time = 1.0;
  run_explicit_time_steps(h.net);
  // The suction head is above the pump's lower switch head: it starts, on its ramp.
  EXPECT_TRUE(u.running);
  EXPECT_DOUBLE_EQ(u.ramp_clock, 2.0);  // the start's step, and the commit of the pass
  EXPECT_GT(u.discharge(1), 0.0);
}

// Reservoir at 40 m -> 1000 m of 0.3 m pipe -> junction -> gate of 0.2 m x 0.2 m -> reservoir
// at 10 m, run to its steady flow Q0; then the gate is marked to close over T = 20 s, in steps
// of 0.1 s. With the column rigid, the junction's head is H1 - hf(Q) - L/(g A) dQ/dt: above
// its steady value by at least the mean deceleration's L Q0/(g A T), never above the
// Joukowsky rise a v0/g of a sudden closure (a = 1000 m/s in a steel main), and the flow
// stops when the clock reaches T, not before.
struct CLOSING_RUN {
  double head;       // junction head at the end, m (absolute)
  double discharge;  // gate discharge at the end
  bool closed;
};

CLOSING_RUN close_gate_until(double end) {
  NETWORK_HOLDER h;
  NETWORK_CASE c;
  c.stores = {{0.0, 40.0}, {0.0, 10.0}};
  c.junctions = {{0.0, 0.0, 30.0}};
  c.links = {{1, 3, 0.3, 1000.0, 130.0, 8, 0.1}};
  c.valves = {{3, 2, 0.2, 1.0, "vanne_levante", 0.0, 1.0, 0.1}};
  c.time_step = 1.0;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  net.pipes(1).with_inertia = true;
  net.maximum_time_step = 0.0;
  net.end_time = 300.0;
  iterate_network_time_steps(net);
  VALVE& v = net.valves(1);
  v.to_close = true;
  v.closing_duration = 20.0;
  net.time_step = 0.1;
  net.end_time = end - 0.05;
  if (end > 0.0) iterate_network_time_steps(net);
  return {net.chamber(3).head(1), v.discharge(1), v.closed};
}

TEST_F(NetworkTimeLoop, ValveToCloseClosesOverItsManoeuvreTime) {
  const CLOSING_RUN steady = close_gate_until(0.0);
  const double q0 = steady.discharge;
  ASSERT_GT(q0, 0.05);
  const double area = M_PI * 0.3 * 0.3 / 4.0;
  const double mean_rise = 1000.0 * q0 / (9.81 * area * 20.0);
  const double joukowsky = 1000.0 * (q0 / area) / 9.81;
  double largest_rise = 0.0;
  double last_discharge = q0;
  for (double t = 2.0; t < 20.0; t += 2.0) {  // the steady closing
    const CLOSING_RUN r = close_gate_until(t);
    EXPECT_FALSE(r.closed) << t;
    EXPECT_GT(r.discharge, 0.0) << t;
    EXPECT_LT(r.discharge, last_discharge) << t;  // the gate closes steadily
    last_discharge = r.discharge;
    largest_rise = std::max(largest_rise, r.head - steady.head);
  }
  // The last steps hold the sharpest deceleration.
  for (double t : {18.5, 19.0, 19.5, 19.9}) {
    const CLOSING_RUN r = close_gate_until(t);
    largest_rise = std::max(largest_rise, r.head - steady.head);
  }
  EXPECT_GE(largest_rise, mean_rise);
  EXPECT_LT(largest_rise, joukowsky);
  const CLOSING_RUN shut = close_gate_until(20.2);
  EXPECT_TRUE(shut.closed);
  EXPECT_TRUE(test::close(shut.discharge, 0.0, 1e-12, 0.0));
  // At rest the junction takes the upstream reservoir's head.
  const CLOSING_RUN rest = close_gate_until(60.0);
  EXPECT_TRUE(test::close(rest.head, 40.0 + test::atmospheric_head, 1e-6, 0.0));
}

// The gate of close_gate_until, given its state as a network file gives it (its openings
// full, as where no file gives them, and no discharge), with manoeuvres of 20 s: the
// discharge through it after `end` seconds of steps of 1 s.
double gate_discharge_from(bool closed, bool closing, bool opening, bool to_close, double end) {
  NETWORK_HOLDER h;
  NETWORK_CASE c;
  c.stores = {{0.0, 40.0}, {0.0, 10.0}};
  c.junctions = {{0.0, 0.0, 30.0}};
  c.links = {{1, 3, 0.3, 1000.0, 130.0, 8, 0.0}};
  c.valves = {{3, 2, 0.2, 1.0, "vanne_levante", 0.0, 1.0, 0.0}};
  c.time_step = 1.0;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  net.pipes(1).with_inertia = true;
  VALVE& v = net.valves(1);
  v.closing_duration = v.opening_duration = 20.0;
  v.closed = closed;
  v.closing = closing;
  v.opening = opening;
  v.to_close = to_close;
  net.end_time = end - 0.5;
  iterate_network_time_steps(net);
  return v.discharge(1);
}

TEST_F(NetworkTimeLoop, AGateStartedClosedPassesNothingAndOpensOverItsManoeuvre) {
  // Open, the gate lets the pipe's flow grow towards its steady 0.23 m3/s.
  const double open_5 = gate_discharge_from(false, false, false, false, 5.0);
  const double open_60 = gate_discharge_from(false, false, false, false, 60.0);
  ASSERT_GT(open_60, 0.2);
  struct CASE {
    const char* state;
    bool closed, closing, opening, to_close;
  };
  // Closed, closed and to close, closed with a closing asked (nothing to close), open and
  // closing (shut after its 20 s): no discharge once shut, whatever openings it was given.
  for (const CASE& k : {CASE{"closed", true, false, false, false},
                        CASE{"closed, to close", true, false, false, true},
                        CASE{"closed, closing", true, true, false, false},
                        CASE{"open, closing", false, true, false, false}}) {
    for (const double end : {5.0, 60.0}) {
      if (!k.closed && end < 20.0) continue;
      EXPECT_TRUE(test::close(gate_discharge_from(k.closed, k.closing, k.opening, k.to_close, end),
                              0.0, 1e-9, 0.0))
          << k.state << " at " << end << " s";
    }
  }
  // Closed with an opening under way: the gate opens over 20 s (a quarter open after 5 s),
  // and then passes what the open gate passes.
  EXPECT_LT(gate_discharge_from(true, false, true, false, 5.0), 0.5 * open_5);
  EXPECT_TRUE(test::close(gate_discharge_from(true, false, true, false, 60.0), open_60, 0.0, 1e-3));
}

// Reservoir at 40 m -> 1000 m of 0.3 m pipe -> junction -> regulated gate -> reservoir at 0 m.
// Wide open, the gate (no loss at full opening) lets the junction's head fall to the lower
// reservoir's; with a target level of 25 m at the junction, the gate closes (over 100 s when
// it would close whole, in steps of 1 s) while the head is below it and holds where the head
// reaches it: above the target by less than one step's closing of 1 % of the gate gives
// there (under 1 m), never below it, and for good.
TEST_F(NetworkTimeLoop, RegulatedValveHoldsItsUpstreamHeadOnTheTarget) {
  for (const double target : {-1e40, 25.0}) {
    NETWORK_HOLDER h;
    NETWORK_CASE c;
    c.stores = {{0.0, 40.0}, {0.0, 0.0}};
    c.junctions = {{0.0, 0.0, 10.0}};
    c.links = {{1, 3, 0.3, 1000.0, 130.0, 8, 0.1}};
    c.valves = {{3, 2, 0.1, 1.0, "vanne_levante", 0.0, 1.0, 0.1, true}};
    c.time_step = 1.0;
    test::build_case(h, c);
    NETWORK_BERNOULLI& net = h.net;
    net.maximum_time_step = 0.0;
    net.chamber(3).level_bound = target;
    VALVE_REGULATED& v = net.regulated_valves(1);
    v.closing_duration = 100.0;
    net.end_time = 300.0;
    iterate_network_time_steps(net);
    const double head = net.chamber(3).head(1) - test::atmospheric_head;
    if (target < 0.0) {  // no regulation: the gate stays open
      EXPECT_FALSE(v.closing || v.closed);
      EXPECT_LT(head, 10.0);
      continue;
    }
    EXPECT_TRUE(v.closing);
    EXPECT_FALSE(v.closed);
    EXPECT_GE(head, target - 1e-9);
    EXPECT_LE(head, target + 1.0);
    EXPECT_GT(v.discharge(1), 0.0);
  }
}

// Reservoirs at 40 m and 30 m feed a junction that takes 5 l/s; a pipe from the junction back
// to itself (at rest or carrying 10 l/s at the start) joins the junction to nothing: with
// either solver the run gives the junction's head and the pipes' discharges of the network
// without it, and the pipe's own discharge dies away. A gate from the junction to itself,
// wide open with no loss, has a discharge no equation fixes: the run stops and names it.
TEST_F(NetworkTimeLoop, LinkFromAJunctionToItselfCarriesNothing) {
  const auto run = [](int self, bool sparse, double q0, std::string* console) {
    NETWORK_CASE c;
    c.stores = {{0.0, 40.0}, {0.0, 30.0}};
    c.junctions = {{0.0, 0.005, 35.0}};
    c.links = {{1, 3, 0.3, 1000.0, 120.0, 8, 0.01}, {3, 2, 0.3, 1000.0, 120.0, 8, 0.0}};
    if (self == 1) c.links.push_back({3, 3, 0.2, 100.0, 120.0, 8, q0});
    if (self == 2) c.valves.push_back({3, 3, 0.2, 1.0, "vanne_levante", 0.0, 1.0, q0});
    auto h = std::make_unique<NETWORK_HOLDER>();
    test::build_case(*h, c);
    h->net.use_sparse_solver = h->net.use_direct_sparse_solver = sparse;
    h->net.end_time = 5.0;
    ConsoleCapture capture;
    try {
      iterate_network_time_steps(h->net);
    } catch (const ProcessStop&) {
    }
    if (console) *console = capture.text();
    return h;
  };
  for (const bool sparse : {false, true}) {
    const auto alone = run(0, sparse, 0.0, nullptr);
    for (const double q0 : {0.0, 0.01}) {
      std::string console;
      const auto with = run(1, sparse, q0, &console);
      EXPECT_EQ(console, "") << sparse << " " << q0;
      EXPECT_DOUBLE_EQ(with->net.current_time, alone->net.current_time) << sparse << " " << q0;
      EXPECT_TRUE(test::close(with->net.chamber(3).head(1), alone->net.chamber(3).head(1), 1e-9,
                              0.0))
          << sparse << " " << q0;
      for (int32_t p = 1; p <= 2; ++p) {
        EXPECT_TRUE(test::close(with->net.pipes(p).discharge(1), alone->net.pipes(p).discharge(1),
                                1e-12, 0.0))
            << sparse << " " << q0 << " " << p;
      }
      EXPECT_LT(std::fabs(with->net.pipes(3).discharge(1)), 1e-6) << sparse << " " << q0;
      const auto gate = run(2, sparse, q0, &console);
      EXPECT_NE(console.find("singular"), std::string::npos) << sparse << " " << q0;
      EXPECT_NE(console.find("valve 1"), std::string::npos) << sparse << " " << q0;
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Every step balances the listed chambers' demands first: with chambers listed the step clears
// each chamber's demand multipliers (none of these chambers has an exchange to balance), with
// none listed it leaves them.
TEST_F(NetworkTimeLoop, EveryStepBalancesTheListedChambersDemands) {
  for (const bool listed : {false, true}) {
    NETWORK_HOLDER h;
    NETWORK_CASE c = pump_case();
    c.time_step = 10.0;
    test::build_case(h, c);
    if (listed) {
      h.net.demand_balance_chambers.add_to_list_of_integer(1);
      h.net.demand_balance_chambers.add_to_list_of_integer(2);
    }
    CHAMBER& j = h.net.chamber(3);
    ASSERT_GT(j.demand_multipliers.size(), 0) << listed;
    j.demand_multipliers.fill(5.0);
    h.net.end_time = 25.0;
    iterate_network_time_steps(h.net);
    EXPECT_EQ(j.demand_multipliers(1, 1), listed ? 0.0 : 5.0) << listed;
  }
}

// A reservoir fills tank A (bottom 20 m) through a pipe; A spills over a weir into tank B
// (bottom 15 m), which supplies a junction whose 10 l/s are more than the weir brings. With
// the crest at 20.5 m B empties, and from then on the junction takes what the weir passes on;
// with the crest at 15.2 m, below A's bottom, the weir empties A in its first step and then
// passes on what A's pipe brings, no more, while B drains. Whichever way the weir is drawn.
// And a weir from a reservoir 30 m high fills a tank of 500 m3 (roof at 25 m) up to its roof.
TEST_F(NetworkTimeLoop, WeirPassesWhatAnEmptyTankGetsAndFillsATankToItsRoof) {
  struct RUN {
    double va, vb, q_in, q_weir, q_out;
    std::string console;
  };
  const auto run = [](bool turned, double crest, bool roof) {
    NETWORK_CASE c;
    c.stores = {{0.0, 30.0}, {20.0, 1.0, 20.0, 5.0, false}, {15.0, 0.5, 20.0, 10.0, false}};
    c.junctions = {{0.0, 0.01, 25.0}};
    c.links = {{1, 2, 0.1, 500.0, 120.0, 8, 0.0}, {3, 4, 0.1, 300.0, 120.0, 8, 0.0}};
    if (roof) {
      c.stores = {{0.0, 30.0}, {20.0, 1.0, 100.0, 5.0, false}};
      c.junctions.clear();
      c.links.clear();
    }
    c.time_step = roof ? 1.0 : 10.0;
    NETWORK_HOLDER h;
    test::build_case(h, c);
    NETWORK_BERNOULLI& net = h.net;
    net.weirs.allocate(1);
    net.weir_count = 1;
    DEVERSOIR& weir = net.weirs(1);
    weir.network = &net;
    weir.initialise_pipe(0.5, 1.0, 0.0, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2, false);
    weir.set_weir_parameters(0.4, 0.5, crest, 1);
    const int32_t high = roof ? 1 : 2, low = roof ? 2 : 3;
    weir.connect_pipe_to_chambers(net.chamber(turned ? low : high),
                                  net.chamber(turned ? high : low));
    net.partition_network();
    net.end_time = roof ? 300.0 : 3e4;
    ConsoleCapture capture;
    iterate_network_time_steps(net);
    const double q_weir = (turned ? -1.0 : 1.0) * weir.discharge(1);
    if (roof) return RUN{0.0, net.chamber(2).volume(1), 0.0, q_weir, 0.0, capture.text()};
    return RUN{net.chamber(2).volume(1),  net.chamber(3).volume(1),
               net.pipes(1).discharge(1), q_weir,
               net.pipes(2).discharge(1), capture.text()};
  };
  for (const bool turned : {false, true}) {
    const RUN r = run(turned, 20.5, false);
    EXPECT_NEAR(r.vb, 0.0, 1e-9) << turned;
    EXPECT_NE(r.console.find("WARNING : the tank 3 is empty"), std::string::npos) << turned;
    ASSERT_GT(r.q_in, 0.005) << turned;
    ASSERT_LT(r.q_in, 0.01) << turned;
    EXPECT_TRUE(test::close(r.q_weir, r.q_in, 1e-9, 1e-6)) << turned;
    EXPECT_TRUE(test::close(r.q_out, r.q_in, 1e-9, 1e-6)) << turned;
    const RUN low = run(turned, 15.2, false);
    EXPECT_NEAR(low.va, 0.0, 1e-9) << turned;
    EXPECT_TRUE(test::close(low.q_weir, low.q_in, 1e-12, 1e-9)) << turned;
    // B's 10 m3, A's 20 m3, then what A's pipe brings less the junction's 10 l/s.
    ASSERT_GT(low.vb, 1.0) << turned;
    EXPECT_TRUE(test::close(low.q_out, 0.01, 1e-12, 1e-9)) << turned;
    const RUN full = run(turned, 24.0, true);
    EXPECT_TRUE(test::close(full.vb, 500.0, 1e-9, 1e-12)) << turned;
    EXPECT_NEAR(full.q_weir, 0.0, 1e-9) << turned;
  }
}

// Tank A (2 m of water) spills over a weir of crest 1.5 m into tank B (0.2 m), both of 10 m2;
// in the second case A also drains through a pipe into tank C, 20 m lower. A weir drawn
// either way gives the same volumes and the opposite discharge; A stops spilling at its crest
// (15 m3), B receiving the 5 m3 above it; once A has fallen below the crest B gains nothing
// more; and no step makes or loses water.
TEST_F(NetworkTimeLoop, WeirDrawnEitherWaySpillsDownToItsCrest) {
  struct RUN {
    double va, vb, vc, q;
  };
  const auto run = [](bool turned, bool drained, double end) {
    NETWORK_CASE c;
    c.stores = {{0.0, 2.0, 10.0, 10.0, false}, {0.0, 0.2, 10.0, 10.0, false}};
    if (drained) {
      c.stores.push_back({-20.0, 0.1, 10.0, 100.0, false});
      c.links = {{1, 3, 0.05, 100.0, 120.0, 8, 0.0}};
    }
    NETWORK_HOLDER h;
    test::build_case(h, c);
    NETWORK_BERNOULLI& net = h.net;
    net.weirs.allocate(1);
    net.weir_count = 1;
    DEVERSOIR& weir = net.weirs(1);
    weir.network = &net;
    weir.initialise_pipe(0.5, 1.0, 0.0, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2, false);
    weir.set_weir_parameters(0.4, 0.5, 1.5, 1);
    weir.connect_pipe_to_chambers(net.chamber(turned ? 2 : 1), net.chamber(turned ? 1 : 2));
    net.partition_network();
    net.end_time = end;
    iterate_network_time_steps(net);
    return RUN{net.chamber(1).volume(1), net.chamber(2).volume(1),
               drained ? net.chamber(3).volume(1) : 0.0, weir.discharge(1)};
  };
  for (const bool drained : {false, true}) {
    const double start = drained ? 23.0 : 22.0;  // m3 in the tanks
    const RUN drawn = run(false, drained, 1000.0);
    const RUN turned = run(true, drained, 1000.0);
    for (const RUN& r : {drawn, turned}) {
      EXPECT_TRUE(test::close(r.va + r.vb + r.vc, start, 1e-9, 0.0)) << drained;
    }
    EXPECT_TRUE(test::close(turned.va, drawn.va, 1e-9, 0.0)) << drained;
    EXPECT_TRUE(test::close(turned.vb, drawn.vb, 1e-9, 0.0)) << drained;
    EXPECT_TRUE(test::close(turned.q, -drawn.q, 1e-12, 0.0)) << drained;
    if (!drained) {
      EXPECT_TRUE(test::close(drawn.va, 15.0, 1e-6, 0.0));
      EXPECT_TRUE(test::close(drawn.vb, 7.0, 1e-6, 0.0));
      continue;
    }
    // A is below its crest from about 250 s on.
    ASSERT_LT(drawn.va, 12.0);
    for (const bool t : {false, true}) {
      const RUN early = run(t, true, 400.0);
      ASSERT_LT(early.va, 14.5) << t;
      EXPECT_EQ(early.q, 0.0) << t;
      EXPECT_EQ((t ? turned : drawn).vb, early.vb) << t;
    }
  }
}

// Lakes of 1e6 to 1e8 m2 hold 2e7 to 2e9 m3, known only to 4e-9 to 5e-7 m3: their volume
// increments stall at that round-off, above the absolute tolerance of 1e-10, and the steps
// must end there. A lake draining through a pipe without inertia passes the Hazen-Williams
// discharge of its 10 m drop (its level falls by less than 1e-5 m); two lakes side by side
// keep their total volume to its round-off.
TEST_F(NetworkTimeLoop, LakesConvergeAtTheRoundOffOfTheirVolumes) {
  struct CASE {
    double area;  // m2
    bool sparse;
  };
  for (const CASE& k : {CASE{1e6, false}, CASE{1e6, true}, CASE{1e8, false}, CASE{1e8, true}}) {
    const std::string label = std::to_string(k.area) + (k.sparse ? " sparse" : " dense");
    NETWORK_CASE c;
    c.stores = {{0.0, 20.0, k.area, 100.0, false}, {0.0, 10.0}};
    c.links = {{1, 2, 0.3, 1000.0, 120.0, 8, 0.05}};
    NETWORK_HOLDER h;
    test::build_case(h, c);
    h.net.pipes(1).with_inertia = false;
    h.net.use_sparse_solver = k.sparse;
    h.net.end_time = 19.5;
    const double v0 = h.net.chamber(1).volume(1);
    ConsoleCapture capture;
    try {
      iterate_network_time_steps(h.net);
    } catch (const ProcessStop&) {
      FAIL() << label << ": " << capture.text();
    }
    EXPECT_DOUBLE_EQ(h.net.current_time, 20.0) << label;
    EXPECT_LT(h.net.iteration, 10) << label;
    // Q = (10 m C^1.852 D^4.8704 / (10.67 L))^(1 / 1.852).
    const double q = std::pow(10.0 * std::pow(120.0, 1.852) * std::pow(0.3, 4.8704) /
                                  (10.67 * 1000.0), 1.0 / 1.852);
    EXPECT_TRUE(test::close((v0 - h.net.chamber(1).volume(1)) / 20.0, q, 0.0, 1e-6)) << label;

    NETWORK_CASE pair;
    pair.stores = {{0.0, 20.0, k.area, 100.0, false}, {0.0, 10.0, 2.0 * k.area, 100.0, false}};
    pair.links = {{1, 2, 0.3, 1000.0, 120.0, 8, 0.05}};
    NETWORK_HOLDER two;
    test::build_case(two, pair);
    two.net.use_sparse_solver = k.sparse;
    two.net.end_time = 199.5;
    const double total = two.net.chamber(1).volume(1) + two.net.chamber(2).volume(1);
    try {
      iterate_network_time_steps(two.net);
    } catch (const ProcessStop&) {
      FAIL() << label << ": " << capture.text();
    }
    EXPECT_DOUBLE_EQ(two.net.current_time, 200.0) << label;
    // 200 steps, each within a few units of the round-off of 6e7 to 6e9 m3.
    EXPECT_TRUE(test::close(two.net.chamber(1).volume(1) + two.net.chamber(2).volume(1), total,
                            0.0, 200 * 8 * std::numeric_limits<double>::epsilon()))
        << label;
  }
}

// A closed tank of the smoothed level-volume relation, a large plan area over a narrow slot,
// filled into its slot and joined by a pipe to a reservoir at its own head (the tank's air is
// gone, at the atmospheric pressure): the network is at rest, and its tank keeps its volume
// and its height through 10^4 steps. Where the level search kept an unsettled height metres
// off, the tank's head left the reservoir's and the pipe moved water from the first step.
TEST_F(NetworkTimeLoop, ClosedTankOverANarrowSlotStaysAtRest) {
  struct CASE {
    double area, roof, slot, height;  // m2, m, m2, m
  };
  for (const CASE& k :
       {CASE{11.652433241510852, 2.5119262832730067, 0.10525442314046471, 3.189206599262846},
        CASE{1242.6523530991954, 1.5665727764806849, 0.01050270321521367, 2.2288517136691421}}) {
    NETWORK_CASE c;
    c.stores = {{0.0, k.height}, {0.0, k.height, k.area, k.roof, false}};
    c.links = {{1, 2, 0.3, 1000.0, 120.0, 8, 0.0}};
    NETWORK_HOLDER h;
    test::build_case(h, c);
    CHAMBER& tank = h.net.chamber(2);
    tank.build_chamber_volume_relation(k.area, k.roof, 1, true, k.slot);
    tank.load_chamber_initial_state(k.height);
    ASSERT_TRUE(tank.starts_full) << k.height;
    const double v0 = tank.volume(1);
    h.net.maximum_time_step = 0.0;  // every step of 1 s
    h.net.end_time = 9999.5;
    ConsoleCapture capture;
    try {
      iterate_network_time_steps(h.net);
    } catch (const ProcessStop&) {
      FAIL() << k.height << ": " << capture.text();
    }
    EXPECT_DOUBLE_EQ(h.net.current_time, 1e4) << k.height;
    EXPECT_TRUE(test::close(tank.volume(1), v0, 0.0, 1e-12)) << k.height;
    EXPECT_TRUE(test::close(tank.height(1), k.height, 1e-6, 0.0)) << k.height;
    EXPECT_NEAR(h.net.pipes(1).discharge(1), 0.0, 1e-9) << k.height;
    EXPECT_EQ(capture.text().find("WARNING"), std::string::npos) << capture.text().substr(0, 400);
  }
}

// A junction without a link, or junctions linked only to one another, have no head that
// their equations determine and take their demands from nowhere: before either solver runs,
// the network is refused with the junctions named. Without the check the Newton system was
// singular, and the optimiser reported success with the junction heads anywhere in their
// bounds and their demands lost. Pipes and pumps alike tie junctions to a reservoir.
TEST(NetworkSolvability, JunctionsTiedToNoReservoirStopBeforeEitherSolver) {
  struct CASE {
    const char* what;
    std::vector<NETWORK_CASE::JUNCTION> junctions;
    std::vector<NETWORK_CASE::LINK> links;
    std::vector<NETWORK_CASE::PUMP> pumps;
    std::vector<std::string> texts;  // of the stop message; none: the network is solved
  };
  const NETWORK_CASE::JUNCTION j{0.0, 0.01, 10.0};
  const std::vector<CASE> cases{
      {"a junction without a link",
       {j, {0.0, 0.005, 10.0}},
       {{1, 2, 0.3, 1000.0, 120.0, 8, 0.01}},
       {},
       {"junction J3 (chamber 3) has no pipe, valve, weir or pump to another chamber",
        "its demand is taken from no reservoir"}},
      {"two junctions linked to each other only",
       {j, j, j},
       {{1, 2, 0.3, 1000.0, 120.0, 8, 0.01}, {3, 4, 0.3, 1000.0, 120.0, 8, 0.01}},
       {},
       {"the 2 junctions J3 (chamber 3), J4 (chamber 4) are linked to one another but to no "
        "reservoir and no chamber of imposed head"}},
      {"junctions in a chain from the reservoir",
       {j, j},
       {{1, 2, 0.3, 1000.0, 120.0, 8, 0.01}, {2, 3, 0.3, 1000.0, 120.0, 8, 0.01}},
       {},
       {}},
      {"a junction fed through a pump",
       {j, j},
       {{2, 3, 0.3, 1000.0, 120.0, 8, 0.01}},
       {{1, 2, 20.0, 0.05, 0.02}},
       {}},
  };
  install_network_run_operations();
  install_network_nlp();
  for (const CASE& k : cases) {
    for (const bool optimiser : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (optimiser ? ", optimiser" : ", Newton loop"));
      NETWORK_CASE c;
      c.stores = {{0.0, 30.0}};
      c.junctions = k.junctions;
      c.links = k.links;
      c.pumps = k.pumps;
      c.time_step = 10.0;
      NETWORK_HOLDER h;
      test::build_case(h, c);
      for (int32_t n = 2; n <= h.net.chamber_count; ++n) {
        h.net.chamber(n).name = "J" + std::to_string(n);
      }
      h.net.model_code = 402;
      h.net.end_time = 10.0;
      ConsoleCapture capture;
      std::string message;
      try {
        if (optimiser) {
          test::solve_case_as_program(h);
        } else {
          run_network_simulation(h.net);
        }
      } catch (const ProcessStop& e) {
        message = e.what();
      }
      EXPECT_EQ(message.empty(), k.texts.empty()) << message << capture.text();
      for (const std::string& t : k.texts) {
        EXPECT_NE(message.find(t), std::string::npos) << t << "\n" << message;
      }
      if (!k.texts.empty()) continue;
      if (optimiser) {
        EXPECT_EQ(h.net.optimisation_problem->status, 0);
      }
      for (int32_t n = 2; n <= h.net.chamber_count; ++n) {
        EXPECT_TRUE(std::isfinite(h.net.chamber(n).head(1))) << n;
      }
    }
  }
}

}  // namespace
}  // namespace nolt
