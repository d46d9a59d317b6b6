// A reservoir drained through one pipe by a junction with a constant demand q, over 24 hourly
// steps: whatever the heads do, the water balance of the reservoir is
//     V(t) = V0 - q t,
// step by step, on the three roads that compute a network: the Newton time loop, the program
// solved once per step (the warm-start run of the studies) and the program of the whole
// horizon solved at once. The program roads leave the chambers' air-row flag as a network read
// from its folder has it: a chamber without air cushion takes part in the program all the same.
// The demand is also given as a study gives it: a network exchange table of value -q (a demand
// is a negative value) attached to the junction, with one customer. Last, two tanks joined by a
// weir over ten steps: the program of the horizon against the Newton loop.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/console/stop.hpp"
#include "network/connections/connections.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double q = 0.005, dt = 3600.0, area = 100.0, height = 10.0, v0 = area * height;
constexpr int32_t steps = 24;

double exact_volume(int32_t k) { return v0 - q * dt * k; }

// Reservoir 20 m up, junction at 0 m, 500 m of 0.2 m pipe.
test::NETWORK_CASE drawdown_case() {
  test::NETWORK_CASE c;
  c.stores = {{20.0, height, area, 100.0, false}};
  c.junctions = {{0.0, q, 25.0}};
  c.links = {{1, 2, 0.2, 500.0, 120.0, 8, q}};
  c.periods = steps;
  c.time_step = dt;
  return c;
}

// The case as a program, its chambers' air-row flag cleared again.
IPOPT_PROBLEM& drawdown_program(test::NETWORK_HOLDER& h) {
  problem_list().init_list_of_problems();
  IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
  for (int32_t k = 1; k <= h.net.chamber_count; ++k) h.net.chamber(k).air_rows_in_program = false;
  network_program_evaluator() = [](NETWORK_BERNOULLI& n) { evaluate_network_nlp_values(n); };
  return p;
}

// The junction's demand as the network's exchange table "Demand" attached through the exchange
// set-up, the chamber's exchange value (its customers) 1; nothing else is set by hand.
struct EXCHANGE_DEMAND {
  TABULAR_VALUES table;
  void attach(NETWORK_BERNOULLI& net) {
    table.init_tabular_values();
    table.allocate_tabular_values(steps, 2);
    for (int32_t r = 1; r <= steps; ++r) {
      table.values(r, 1) = (r - 1) * dt;
      table.values(r, 2) = -q;
    }
    table.user_code = 2;
    table.tag = 1;
    table.name = "Demand";
    test::give_network_one_exchange(net, table);
    CHAMBER& j = net.chamber(2);
    connect_chamber_exchanges(net, j, table);
    j.exchange_factor(j.exchange_factor.size()) = 1.0;
  }
};

test::NETWORK_CASE exchange_case() {
  test::NETWORK_CASE c = drawdown_case();
  c.junctions[0].demand = 0.0;
  return c;
}

class NetworkDrawdown : public ::testing::Test {
 protected:
  void SetUp() override { install_network_run_operations(); }
  void TearDown() override { problem_list().init_list_of_problems(); }
};

// The demand set by hand on the junction's position, then as an attached exchange.
TEST_F(NetworkDrawdown, NewtonLoopDrawsTheDemandFromTheReservoir) {
  for (const bool exchange : {false, true}) {
    test::NETWORK_HOLDER h;
    test::build_case(h, exchange ? exchange_case() : drawdown_case());
    EXCHANGE_DEMAND demand;
    if (exchange) demand.attach(h.net);
    h.net.end_time = steps * dt - 1.0;
    iterate_network_time_steps(h.net);
    for (int32_t k = 1; k <= steps; ++k) {
      EXPECT_TRUE(test::close(h.net.chamber(1).volume(k), exact_volume(k), 0.0, 1e-9))
          << k << " " << exchange;
    }
  }
}

// Steps shorter than the hourly periods: a first attempt allowed too few iterations halves the
// step, and every period is then computed in two half steps, of which only the second is
// stored. The second goes on from the first one's end, so that each period draws its hour of
// demand, whatever the iteration allowance that forced the halving.
// Steps shorter than the hourly periods: a stopped pump between two reservoirs of their own
// gives the network its own step from the first iteration on, so that after the first hour
// every period is computed in two to four steps, of which only the last is stored. Each step
// goes on from the one before, so that every period draws its hour of demand, the last one
// too: the run ends once its last period is whole.
TEST_F(NetworkDrawdown, NewtonLoopKeepsTheWaterOfStepsShorterThanThePeriod) {
  for (const double own : {1800.0, 1200.0, 900.0}) {
    test::NETWORK_CASE c = drawdown_case();
    c.stores.push_back({0.0, 5.0});
    c.stores.push_back({0.0, 6.0});
    c.links[0].to = 4;
    c.pumps = {{2, 3, 20.0, 0.05, 0.0}};
    test::NETWORK_HOLDER h;
    test::build_case(h, c);
    h.net.pumps(1).running = false;
    h.net.pumps(1).own_time_step = own;
    h.net.end_time = steps * dt - 1.0;
    iterate_network_time_steps(h.net);
    EXPECT_EQ(h.net.time_step, own);
    for (int32_t k = 1; k <= steps; ++k) {
      EXPECT_TRUE(test::close(h.net.chamber(1).volume(k), exact_volume(k), 0.0, 1e-9))
          << own << " " << k << ": " << h.net.chamber(1).volume(k);
    }
  }
}

// One solve per step: after solve k the row it solved holds V(k).
TEST_F(NetworkDrawdown, ProgramSolvedStepByStepDrawsTheDemand) {
  test::NETWORK_HOLDER h;
  test::build_case(h, drawdown_case());
  IPOPT_PROBLEM& p = drawdown_program(h);
  NETWORK_BERNOULLI& net = h.net;
  net.current_time = 0.0;
  net.end_time = steps * dt - 1.0;
  // The rows of the series reach the 24th hour, which the last solve takes.
  net.maximum_time = steps * dt;
  std::vector<double> solved;
  const auto preparer = network_step_preparer();
  network_step_preparer() = [&](NETWORK_BERNOULLI& n, int32_t step, int32_t status) {
    EXPECT_EQ(status, 0) << "solve " << solved.size() + 1;
    solved.push_back(n.chamber(1).volume(time_step_index(n, 1)));
    preparer(n, step, status);
  };
  p.solve_optimisation_problem_stepwise();
  network_step_preparer() = preparer;
  ASSERT_EQ(solved.size(), size_t(steps));
  for (int32_t k = 1; k <= steps; ++k) {
    EXPECT_TRUE(test::close(solved[size_t(k - 1)], exact_volume(k), 0.0, 1e-9)) << k;
  }
}

// After the stepped run, position k of every stored series holds the state at the end of
// step k: the first hour once, the last hour kept.
TEST_F(NetworkDrawdown, SteppedRunKeepsEveryHourInItsOwnPosition) {
  test::NETWORK_HOLDER h;
  test::build_case(h, drawdown_case());
  IPOPT_PROBLEM& p = drawdown_program(h);
  NETWORK_BERNOULLI& net = h.net;
  net.current_time = 0.0;
  net.end_time = steps * dt - 1.0;
  net.maximum_time = steps * dt;
  p.solve_optimisation_problem_stepwise();
  for (int32_t k = 1; k <= steps; ++k) {
    EXPECT_TRUE(test::close(net.chamber(1).volume(k), exact_volume(k), 0.0, 1e-9))
        << k;
  }
}

// The stepped run started five hours later over the same 24 hours: its series hold its own
// hours from position 1 on, as a run from 0 holds them, and every position takes the state
// of the run from 0, bit for bit (the series reach the 24th hour of the run's own window).
TEST_F(NetworkDrawdown, SteppedRunStartedLaterKeepsItsHoursFromPositionOne) {
  const auto run_from = [](test::NETWORK_HOLDER& h, double start) {
    test::build_case(h, drawdown_case());
    IPOPT_PROBLEM& p = drawdown_program(h);
    NETWORK_BERNOULLI& net = h.net;
    net.start_time = start;
    net.current_time = start;
    net.end_time = start + steps * dt - 1.0;
    net.maximum_time = steps * dt;
    p.solve_optimisation_problem_stepwise();
  };
  test::NETWORK_HOLDER zero, later;
  run_from(zero, 0.0);
  run_from(later, 5.0 * dt);
  for (int32_t k = 1; k <= steps; ++k) {
    EXPECT_TRUE(test::close(later.net.chamber(1).volume(k), exact_volume(k), 0.0, 1e-9)) << k;
    EXPECT_EQ(later.net.chamber(1).volume(k), zero.net.chamber(1).volume(k)) << k;
    EXPECT_EQ(later.net.chamber(2).head(k), zero.net.chamber(2).head(k)) << k;
    EXPECT_EQ(later.net.pipes(1).discharge(k), zero.net.pipes(1).discharge(k)) << k;
  }
}

// The demand set by hand on the junction's position, then as an attached exchange.
TEST_F(NetworkDrawdown, ProgramOfTheWholeHorizonDrawsTheDemand) {
  for (const bool exchange : {false, true}) {
    test::NETWORK_HOLDER h;
    test::build_case(h, exchange ? exchange_case() : drawdown_case());
    EXCHANGE_DEMAND demand;
    if (exchange) demand.attach(h.net);
    IPOPT_PROBLEM& p = drawdown_program(h);
    NETWORK_BERNOULLI& net = h.net;
    net.single_step = 0;
    net.step_count = steps;
    net.current_time = dt;
    net.end_time = steps * dt;
    p.solve_optimisation_problem();
    EXPECT_EQ(p.status, 0) << exchange;
    load_optimisation_point(net);
    for (int32_t k = 1; k <= steps; ++k) {
      EXPECT_TRUE(test::close(net.chamber(1).volume(k), exact_volume(k), 0.0, 1e-9))
          << k << " " << exchange;
    }
  }
}

// Tank A (2 m of water over 10 m2) spills over a weir of crest 1.5 m into tank B (0.2 m over
// 10 m2) for ten steps of 10 s: the program of the whole horizon gives the Newton loop's
// volumes and discharges step by step, the weir drawn either way, and the two tanks keep their
// 22 m3 at every step.
TEST_F(NetworkDrawdown, ProgramOfTheWholeHorizonSpillsOverAWeirAsTheNewtonLoopDoes) {
  constexpr int32_t weir_steps = 10;
  constexpr double weir_dt = 10.0;
  struct RUN {
    std::vector<double> va, q;
  };
  const auto run = [](bool turned, bool program) {
    test::NETWORK_CASE c;
    c.stores = {{0.0, 2.0, 10.0, 10.0, false}, {0.0, 0.2, 10.0, 10.0, false}};
    c.periods = weir_steps;
    c.time_step = weir_dt;
    test::NETWORK_HOLDER h;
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
    if (program) {
      IPOPT_PROBLEM& p = drawdown_program(h);
      net.single_step = 0;
      net.step_count = weir_steps;
      net.current_time = weir_dt;
      net.end_time = weir_steps * weir_dt;
      p.solve_optimisation_problem();
      EXPECT_EQ(p.status, 0) << turned;
      load_optimisation_point(net);
    } else {
      net.end_time = weir_steps * weir_dt - 1.0;
      iterate_network_time_steps(net);
    }
    RUN r;
    for (int32_t k = 1; k <= weir_steps; ++k) {
      EXPECT_TRUE(test::close(net.chamber(1).volume(k) + net.chamber(2).volume(k), 22.0, 1e-9, 0.0))
          << turned << program << k;
      r.va.push_back(net.chamber(1).volume(k));
      r.q.push_back((turned ? -1.0 : 1.0) * weir.discharge(k));
    }
    return r;
  };
  const RUN newton = run(false, false);
  // The spill slows as A falls towards the crest.
  ASSERT_LT(newton.va.back(), 16.0);
  ASSERT_GT(newton.va.back(), 15.0);
  for (const bool turned : {false, true}) {
    for (const bool program : {false, true}) {
      const RUN r = run(turned, program);
      for (size_t k = 0; k < r.va.size(); ++k) {
        EXPECT_TRUE(test::close(r.va[k], newton.va[k], 1e-7, 0.0)) << turned << program << k;
        EXPECT_TRUE(test::close(r.q[k], newton.q[k], 1e-9, 0.0)) << turned << program << k;
      }
    }
  }
}

// A tank between a held reservoir and a junction whose demand changes over the day, one row
// per hour (5 l/s times 1 + 0.6 sin(2 pi t / 1 day)), attached as a study attaches it: the
// Newton loop and the program solved step by step give the same volumes, heads and
// discharges at every step, for a run from 0 and one from a start time of 3600 s.
TEST_F(NetworkDrawdown, NewtonLoopAndSteppedProgramAgreeFromAnyStartTime) {
  constexpr int32_t hours = 12;
  test::NETWORK_CASE c;
  c.stores = {{20.0, 10.0, 100.0, 100.0, false}, {30.0, 10.0, 1e4, 100.0, true}};
  c.junctions = {{0.0, 0.0, 25.0}};
  c.links = {{2, 1, 0.2, 500.0, 120.0, 8, q}, {1, 3, 0.2, 500.0, 120.0, 8, q}};
  c.periods = hours;
  c.time_step = dt;
  // Tank volume, junction head and both discharges, step by step.
  const auto run = [&](double start, bool program) {
    test::NETWORK_HOLDER h;
    test::build_case(h, c);
    TABULAR_VALUES table;
    table.init_tabular_values();
    table.allocate_tabular_values(2 * hours, 2);
    for (int32_t r = 1; r <= 2 * hours; ++r) {
      table.values(r, 1) = (r - 1) * dt;
      table.values(r, 2) = -q * (1.0 + 0.6 * std::sin(2.0 * M_PI * (r - 1) / 24.0));
    }
    table.user_code = 2;
    table.tag = 1;
    table.name = "Demand";
    test::give_network_one_exchange(h.net, table);
    CHAMBER& j = h.net.chamber(3);
    connect_chamber_exchanges(h.net, j, table);
    j.exchange_factor(j.exchange_factor.size()) = 1.0;
    NETWORK_BERNOULLI& net = h.net;
    net.chamber(1).volume_constant = false;
    std::vector<double> s;
    const auto keep = [&](int32_t k) {
      s.insert(s.end(), {net.chamber(1).volume(k), net.chamber(3).head(k),
                                       net.pipes(1).discharge(k), net.pipes(2).discharge(k)});
    };
    net.start_time = start;
    net.end_time = start + hours * dt - 1.0;
    if (!program) {
      iterate_network_time_steps(net);
      for (int32_t k = 1; k <= hours; ++k) keep(k);
      return s;
    }
    IPOPT_PROBLEM& p = drawdown_program(h);
    net.chamber(1).volume_constant = false;
    net.current_time = start;
    net.maximum_time = hours * dt;
    const auto preparer = network_step_preparer();
    network_step_preparer() = [&](NETWORK_BERNOULLI& n, int32_t step, int32_t status) {
      EXPECT_EQ(status, 0) << start;
      keep(time_step_index(n, 1));
      preparer(n, step, status);
    };
    p.solve_optimisation_problem_stepwise();
    network_step_preparer() = preparer;
    return s;
  };
  for (const double start : {0.0, 3600.0}) {
    const std::vector<double> newton = run(start, false), stepped = run(start, true);
    ASSERT_EQ(newton.size(), size_t(4 * hours)) << start;
    EXPECT_TRUE(test::all_close(stepped, newton, 1e-12, 1e-9)) << start;
    // The demand moves the tank: the comparison is not one of a state at rest.
    EXPECT_GT(std::abs(newton[4 * hours - 4] - newton[0]), 100.0) << start;
  }
}

}  // namespace
}  // namespace nolt
