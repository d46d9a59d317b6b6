// Pipe networks solved as one nonlinear program through the interior-point optimiser, against
// the steady state of the Newton time loop and against EPANET (the npm package epanet-js
// under node).
//
// The three-loop case: two fixed-head reservoirs feed nine junctions with demands through
// Hazen-Williams pipes. Without inertia a one-step program has one feasible point, the
// network's steady state: every junction's inflow equals its demand and every pipe's head
// difference equals its loss 10.67 L Q^1.852 / (C^1.852 D^4.8704). Both solvers must find it;
// EPANET's constants (10.667, 4.871) move heads by less than 1e-3 m on these losses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "network/losses/losses.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "network_pump_cases.hpp"
#include "network_reference_state.hpp"
#include "network_valve_cases.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

double head_of(NETWORK_BERNOULLI& net, int32_t k) {
  return net.chamber(k).head(1) - test::atmospheric_head;
}

TEST(NetworkNlpMatchesNewton, ThreeLoopProgramGivesTheTimeLoopsSteadyState) {
  install_network_run_operations();
  const NETWORK_CASE c = test::three_loop_case();
  NETWORK_HOLDER newton, program;
  test::build_case(newton, c);
  test::build_case(program, c);
  start_network_computation(newton.net);
  test::solve_case_as_program(program);
  EXPECT_EQ(program.net.optimisation_problem->status, 0);
  for (int32_t k = 3; k <= program.net.chamber_count; ++k) {
    EXPECT_TRUE(
        test::close(program.net.chamber(k).head(1), newton.net.chamber(k).head(1), 1e-7, 0.0))
        << "J" << k - 2 << " " << program.net.chamber(k).head(1) - newton.net.chamber(k).head(1);
  }
  for (int32_t i = 1; i <= program.net.pipe_count; ++i) {
    EXPECT_TRUE(
        test::close(program.net.pipes(i).discharge(1), newton.net.pipes(i).discharge(1), 1e-9, 0.0))
        << "P" << i;
  }
}

TEST(NetworkNlpEpanet, ThreeLoopProgramGivesEpanetsHeads) {
  const NETWORK_CASE c = test::three_loop_case();
  NETWORK_HOLDER program;
  test::build_case(program, c);
  test::solve_case_as_program(program);
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  test::EPANET_RESULT r;
  if (!test::run_epanet(test::epanet_input(c), test::temp_dir().string(), r)) {
    FAIL() << "epanet-js is installed but did not run";
  }
  for (int32_t k = 3; k <= program.net.chamber_count; ++k) {
    const std::string id = test::epanet_node(c, k);
    EXPECT_TRUE(test::close(head_of(program.net, k), r.heads.at(id), 1e-3, 0.0)) << id;
  }
}


// A pump R1 (10 m) -> J1, then a pipe J1 -> R2 (25 m): a lift of 15 m against a pump of
// shut-off head `shut` on the law h = 4/3 h0 - h0/3 (q / 0.05)^2 (h0 = 3/4 shut), started at
// `start` m3/s.
NETWORK_CASE lift_case(double shut, double start) {
  NETWORK_CASE c;
  c.stores = {{0.0, 10.0}, {0.0, 25.0}};
  c.junctions = {{0.0, 0.0, 25.0}};
  c.links = {{3, 2, 0.5993, 200.0, 120.0, 8, start}};
  c.pumps = {{1, 3, 0.75 * shut, 0.05, start}};
  return c;
}

// The pump laws on the same curve: the power law (the cases' own), the cubic, the polynomial
// of the relative discharge, the polynomial with a size factor of 2, three curve points.
struct PUMP_LAW {
  const char* name;
  std::function<void(NETWORK_CASE::PUMP&)> points;  // before the build
  std::function<void(PUMP_LINEAR&, double, double)> give;  // after it, with h0 and q0
};

std::vector<PUMP_LAW> pump_laws() {
  const auto polynomial = [](PUMP_LINEAR& p, double h0, double q0, int32_t type, double scale) {
    p.curve_type = type;
    p.bep_discharge = q0;
    p.head_coefficients.allocate(3);
    p.head_coefficients(1) = -4.0 / 3.0 * h0 / scale;
    p.head_coefficients(2) = 0.0;
    p.head_coefficients(3) = h0 / 3.0 / scale;
    p.head_coefficient_count = 3;
    p.size_coefficients.allocate(2);
    p.size_coefficients(1) = 1.0;
    p.size_coefficients(2) = (scale - 1.0) / q0;
    p.size_coefficient_count = 2;
  };
  const auto none = [](NETWORK_CASE::PUMP&) {};
  return {
      {"power law", none, [](PUMP_LINEAR&, double, double) {}},
      {"cubic", none,
       [](PUMP_LINEAR& p, double h0, double q0) {
         p.curve_type = 3;
         p.cubic_coefficients = {0.0, -h0 / 3.0 / (q0 * q0), 0.0, 4.0 / 3.0 * h0};
       }},
      {"polynomial", none,
       [=](PUMP_LINEAR& p, double h0, double q0) { polynomial(p, h0, q0, 1, 1.0); }},
      {"polynomial with a size factor", none,
       [=](PUMP_LINEAR& p, double h0, double q0) { polynomial(p, h0, q0, 4, 2.0); }},
      {"three curve points",
       [](NETWORK_CASE::PUMP& u) {
         u.curve = {{0.0, 4.0 / 3.0 * u.h0}, {u.q0, u.h0}, {2.0 * u.q0, 0.0}};
       },
       [](PUMP_LINEAR&, double, double) {}},
  };
}

void build_with_law(NETWORK_HOLDER& h, NETWORK_CASE c, const PUMP_LAW& law) {
  for (NETWORK_CASE::PUMP& u : c.pumps) law.points(u);
  test::build_case(h, c);
  for (size_t i = 0; i < c.pumps.size(); ++i) {
    law.give(h.net.pumps(static_cast<int32_t>(i) + 1), c.pumps[i].h0, c.pumps[i].q0);
  }
}

// R1 (40 m) -> P1 -> J1, a pump between J1 and J2 (J2 at J1's place), P2 between J2 and J3
// (20 l/s drawn), P3 J3 -> R2 (35 m); the pump from J2 to J1 when `pump_reversed`, P2 from J3
// to J2 when `link_reversed`. The pump is taken out of operation after the build.
NETWORK_CASE out_of_operation_case(bool pump_reversed, bool link_reversed) {
  NETWORK_CASE c;
  c.stores = {{0.0, 40.0}, {0.0, 35.0}};
  c.junctions = {{0.0, 0.0, 38.0}, {0.0, 0.0, 38.0}, {0.0, 0.02, 36.0}};
  c.links = {{1, 3, 0.3, 500.0, 120.0, 8, 0.02},
             link_reversed ? NETWORK_CASE::LINK{5, 4, 0.25, 400.0, 110.0, 8, -0.02}
                           : NETWORK_CASE::LINK{4, 5, 0.25, 400.0, 110.0, 8, 0.02},
             {5, 2, 0.2, 300.0, 100.0, 8, 0.01}};
  c.pumps = {pump_reversed ? NETWORK_CASE::PUMP{4, 3, 20.0, 0.05, 0.0}
                           : NETWORK_CASE::PUMP{3, 4, 20.0, 0.05, 0.0}};
  return c;
}

void take_pump_out_of_operation(NETWORK_BERNOULLI& net) {
  net.pumps(1).in_operation = false;
  net.chamber(4).position = net.chamber(3).position;
}

// The case's program over `steps` steps (one: the one-step program), solved; the elements take
// the last point.
void solve_over_steps(NETWORK_HOLDER& h, int32_t steps) {
  h.net.current_time = h.net.time_step;
  h.net.end_time = 10.0 * h.net.time_step;
  IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
  h.net.single_step = steps == 1 ? 1 : 0;
  ConsoleCapture console;
  p.solve_optimisation_problem();
  load_optimisation_point(h.net);
}

// A pump out of operation joins its two chambers: the chamber beyond it takes the head of the
// chamber before it and passes the discharge of its one other link on. Whichever way the pump
// and that link run, over one step and over a horizon of three, the program solves the network
// as the one in which P2 leaves J1 itself: the same sizes, heads and discharges, J2 at J1's
// head, the pump carrying P2's discharge in its own direction, and no water made or lost.
TEST(NetworkNlpPumps, APumpOutOfOperationJoinsItsChambers) {
  install_network_run_operations();
  for (const int32_t steps : {1, 3}) {
    NETWORK_CASE joined;
    joined.periods = steps;
    joined.stores = {{0.0, 40.0}, {0.0, 35.0}};
    joined.junctions = {{0.0, 0.0, 38.0}, {0.0, 0.02, 36.0}};
    joined.links = {{1, 3, 0.3, 500.0, 120.0, 8, 0.02},
                    {3, 4, 0.25, 400.0, 110.0, 8, 0.02},
                    {4, 2, 0.2, 300.0, 100.0, 8, 0.01}};
    NETWORK_HOLDER reference;
    test::build_case(reference, joined);
    solve_over_steps(reference, steps);
    ASSERT_EQ(reference.net.optimisation_problem->status, 0) << steps << " steps";
    for (const bool pump_reversed : {false, true}) {
      for (const bool link_reversed : {false, true}) {
        const std::string what = std::to_string(steps) + " steps, " +
                                 (pump_reversed ? "pump J2 -> J1" : "pump J1 -> J2") +
                                 (link_reversed ? ", P2 J3 -> J2" : ", P2 J2 -> J3");
        NETWORK_CASE off = out_of_operation_case(pump_reversed, link_reversed);
        off.periods = steps;
        NETWORK_HOLDER h;
        test::build_case(h, off);
        take_pump_out_of_operation(h.net);
        solve_over_steps(h, steps);
        EXPECT_EQ(h.net.optimisation_problem->status, 0) << what;
        EXPECT_EQ(h.net.optimisation_problem->n, reference.net.optimisation_problem->n) << what;
        EXPECT_EQ(h.net.optimisation_problem->m, reference.net.optimisation_problem->m) << what;
        for (int32_t r = 1; r <= steps; ++r) {
          const int32_t w = time_step_index(h.net, r);
          const std::string at = what + ", step " + std::to_string(r);
          const std::pair<int32_t, int32_t> heads[] = {{3, 3}, {4, 3}, {5, 4}};
          for (const auto& [k, j] : heads) {
            const double a = h.net.chamber(k).head(w), b = reference.net.chamber(j).head(w);
            EXPECT_TRUE(test::close(a, b, 1e-9, 0.0)) << at << ": slot " << k << " " << a - b;
          }
          const double p2 = link_reversed ? -1.0 : 1.0;
          for (int32_t i = 1; i <= 3; ++i) {
            const double q = (i == 2 ? p2 : 1.0) * h.net.pipes(i).discharge(w);
            EXPECT_TRUE(test::close(q, reference.net.pipes(i).discharge(w), 1e-9, 0.0))
                << at << ": P" << i;
          }
          EXPECT_DOUBLE_EQ(h.net.pumps(1).discharge(w),
                           (pump_reversed ? -p2 : p2) * h.net.pipes(2).discharge(w))
              << at;
          // What R1 gives and R2 takes differ by the demand.
          EXPECT_NEAR(h.net.pipes(1).discharge(w) - h.net.pipes(3).discharge(w), 0.02, 1e-9) << at;
        }
      }
    }
  }
}

// A pump out of operation beside a reservoir whose head is held joins nothing: the held head
// is no unknown to share. R1 (40 m) -> P1 -> J1 (10 l/s drawn) -> P2 -> J2, and the pump
// between J2 and R2 (35 m), out of operation: the program counts and numbers one unknown and
// one row for each junction and pipe, and solves the network without the pump, the pump
// carrying nothing. So whether the front reaches the pump from J2 or from R2 (R2 holder 1,
// where it starts), and whichever way the pump points.
TEST(NetworkNlpPumps, APumpOutOfOperationBesideAHeldReservoirJoinsNothing) {
  for (const bool from_reservoir : {false, true}) {
    for (const bool reversed : {false, true}) {
      // Holders: the reservoir the front starts from first.
      const int32_t r1 = from_reservoir ? 2 : 1, r2 = from_reservoir ? 1 : 2;
      NETWORK_CASE without;
      without.stores = {{0.0, 40.0}, {0.0, 35.0}};
      if (from_reservoir) std::swap(without.stores[0], without.stores[1]);
      without.junctions = {{0.0, 0.01, 38.0}, {0.0, 0.0, 38.0}};
      without.links = {{r1, 3, 0.3, 500.0, 120.0, 8, 0.01}, {3, 4, 0.25, 400.0, 110.0, 8, 0.001}};
      NETWORK_CASE off = without;
      off.pumps = {reversed ? NETWORK_CASE::PUMP{r2, 4, 20.0, 0.05, 0.03}
                            : NETWORK_CASE::PUMP{4, r2, 20.0, 0.05, 0.03}};
      const std::string what = std::string(from_reservoir ? "from R2" : "from R1") +
                               (reversed ? ", pump R2 -> J2" : ", pump J2 -> R2");
      NETWORK_HOLDER h, reference;
      test::build_case(h, off);
      test::build_case(reference, without);
      h.net.pumps(1).in_operation = false;
      {
        ConsoleCapture console;
        test::solve_case_as_program(h);
        test::solve_case_as_program(reference);
      }
      EXPECT_EQ(h.net.optimisation_problem->status, 0) << what;
      EXPECT_EQ(h.net.optimisation_problem->n, 4) << what;
      EXPECT_EQ(h.net.optimisation_problem->m, 4) << what;
      for (int32_t k = 3; k <= 4; ++k) {
        EXPECT_TRUE(test::close(head_of(h.net, k), head_of(reference.net, k), 1e-9, 0.0))
            << what << ": J" << k - 2 << " " << head_of(h.net, k) - head_of(reference.net, k);
      }
      for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_TRUE(test::close(h.net.pipes(i).discharge(1), reference.net.pipes(i).discharge(1),
                                1e-9, 0.0))
            << what << ": P" << i;
      }
      EXPECT_NEAR(h.net.pipes(1).discharge(1), 0.01, 1e-9) << what;
      EXPECT_EQ(h.net.pumps(1).discharge(1), 0.0) << what;
    }
  }
}

// A link whose discharge is imposed has no unknown and no row: its discharge is data that its
// end chambers' balances take as they take a demand. R1 (40 m) -> P1 -> J1 (10 l/s drawn),
// P3 J1 -> J2 carrying 20 l/s imposed, J2 (5 l/s drawn) -> P2 -> R2 (35 m): over one step and
// over a horizon of three, the program solves at every step the network without P3 in which
// J1 draws 30 l/s and J2 gives 15 l/s.
TEST(NetworkNlpLinks, ALinkOfImposedDischargeActsAsTheDemandsItCarries) {
  install_network_run_operations();
  for (const int32_t steps : {1, 3}) {
    NETWORK_CASE imposed;
    imposed.periods = steps;
    imposed.stores = {{0.0, 40.0}, {0.0, 35.0}};
    imposed.junctions = {{0.0, 0.01, 38.0}, {0.0, 0.005, 37.0}};
    imposed.links = {{1, 3, 0.3, 500.0, 120.0, 8, 0.03},
                     {4, 2, 0.25, 400.0, 110.0, 8, 0.015},
                     {3, 4, 0.2, 300.0, 100.0, 8, 0.02}};
    NETWORK_CASE demands = imposed;
    demands.links.pop_back();
    demands.junctions[0].demand = 0.03;
    demands.junctions[1].demand = -0.015;
    NETWORK_HOLDER h, reference;
    test::build_case(h, imposed);
    test::build_case(reference, demands);
    h.net.pipes(3).not_an_unknown = true;
    for (NETWORK_HOLDER* x : {&h, &reference}) solve_over_steps(*x, steps);
    const std::string what = std::to_string(steps) + " steps";
    ASSERT_EQ(reference.net.optimisation_problem->status, 0) << what;
    EXPECT_EQ(h.net.optimisation_problem->status, 0) << what;
    EXPECT_EQ(h.net.optimisation_problem->n, 4 * steps) << what;
    EXPECT_EQ(h.net.optimisation_problem->m, 4 * steps) << what;
    for (int32_t r = 1; r <= steps; ++r) {
      const int32_t w = time_step_index(h.net, r);
      for (int32_t k = 3; k <= 4; ++k) {
        const double a = h.net.chamber(k).head(w), b = reference.net.chamber(k).head(w);
        EXPECT_TRUE(test::close(a, b, 1e-9, 0.0)) << what << ", step " << r << ": J" << k - 2;
      }
      for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_TRUE(test::close(h.net.pipes(i).discharge(w), reference.net.pipes(i).discharge(w),
                                1e-9, 0.0))
            << what << ", step " << r << ": P" << i;
      }
      EXPECT_NEAR(h.net.pipes(1).discharge(w), 0.03, 1e-9) << what << ", step " << r;
      EXPECT_EQ(h.net.pipes(3).discharge(w), 0.02) << what << ", step " << r;
    }
  }
}

// A pump of any of these laws delivers only from its first chamber to its second. Against a
// lift below its shut-off head the program gives the time loop's and EPANET's state (computed
// once: EPANET 2.2 agrees to 1e-9 m); against a lift above it the pump is off, as in the time
// loop and EPANET: no discharge, and the junction takes the head of the reservoir beyond it,
// never a point at which the pump runs backwards with a head above its shut-off head, nor a
// program reported without solution. So with a second pump in parallel that cannot reach the
// head of the first.
TEST(NetworkNlpPumps, PumpsThatCannotDeliverAreOff) {
  struct CASE {
    const char* name;
    NETWORK_CASE c;
    std::vector<double> pumps;  // m3/s
    double head;                // m at J1
  };
  NETWORK_CASE parallel;
  parallel.stores = {{0.0, 10.0}, {0.0, 30.0}};
  parallel.junctions = {{0.0, 0.02, 20.0}};
  parallel.links = {{3, 2, 0.5993, 300.0, 120.0, 8, 0.05}};
  parallel.pumps = {{1, 3, 20.0, 0.05, 0.05}, {1, 3, 5.0, 0.04, 0.05}};
  const CASE cases[] = {
      {"shut-off head 1.5 times the lift, started at rest", lift_case(22.5, 0.0),
       {0.0576638528952072}, 25.0184801558798},
      {"shut-off head 1.5 times the lift, started backwards", lift_case(22.5, -0.05),
       {0.0576638528952072}, 25.0184801558798},
      {"shut-off head half the lift", lift_case(7.5, 0.05), {0.0}, 25.0},
      {"shut-off head 0.97 times the lift, started at rest", lift_case(14.55, 0.0), {0.0}, 25.0},
      {"a second pump in parallel below the first's head", parallel, {0.0, 0.0}, 0.0},
  };
  install_network_run_operations();
  for (const PUMP_LAW& law : pump_laws()) {
    for (const CASE& k : cases) {
      NETWORK_HOLDER h, newton;
      build_with_law(h, k.c, law);
      build_with_law(newton, k.c, law);
      {
        ConsoleCapture console;
        test::solve_case_as_program(h);
        start_network_computation(newton.net);
      }
      const std::string what = std::string(law.name) + ", " + k.name;
      EXPECT_EQ(h.net.optimisation_problem->status, 0) << what;
      for (int32_t i = 1; i <= h.net.pump_count; ++i) {
        const double q = h.net.pumps(i).discharge(1);
        EXPECT_GE(q, 0.0) << what << ": pump " << i;
        // Off in both, or delivering the same discharge.
        EXPECT_EQ(h.net.pumps(i).program_check_closed(1) != 0, newton.net.pumps(i).check_closed)
            << what << ": pump " << i;
        EXPECT_TRUE(test::close(q, newton.net.pumps(i).discharge(1), 1e-9, 0.0))
            << what << ": pump " << i << " " << q - newton.net.pumps(i).discharge(1);
        if (k.pumps[size_t(i - 1)] > 0.0 || k.head != 0.0) {
          EXPECT_TRUE(test::close(q, k.pumps[size_t(i - 1)], 1e-9, 0.0)) << what << ": pump " << i;
        }
      }
      EXPECT_TRUE(test::close(head_of(h.net, 3), head_of(newton.net, 3), 1e-7, 0.0))
          << what << " " << head_of(h.net, 3) - head_of(newton.net, 3);
      if (k.head != 0.0) {
        EXPECT_TRUE(test::close(head_of(h.net, 3), k.head, 1e-7, 0.0)) << what;
      }
    }
  }
}

// Pumps at other speeds and against a reservoir below their suction: the polynomial law at
// opening factors of 0.5, 0.8 and 1.2 (h = 4/3 h0 - h0/3 (n q / q0)^2, so that the slower
// pump delivers more against the same lift), every law pushing into a reservoir 5 m below
// its suction, and the opening factor of 0.5 against a lift above the shut-off head: the
// program gives the time loop's steady state, off where it is off.
TEST(NetworkNlpPumps, SpeedsAndLowerReservoirsGiveTheTimeLoopsState) {
  struct CASE {
    std::string name;
    NETWORK_CASE c;
    PUMP_LAW law;
    double opening;
  };
  std::vector<CASE> cases;
  const PUMP_LAW polynomial = pump_laws()[2];
  for (const double n : {0.5, 0.8, 1.2}) {
    cases.push_back({"polynomial at opening " + std::to_string(n), lift_case(22.5, 0.04),
                     polynomial, n});
  }
  NETWORK_CASE shut = lift_case(7.5, 0.04);
  cases.push_back({"polynomial at opening 0.5 against a lift above its shut-off head", shut,
                   polynomial, 0.5});
  for (const PUMP_LAW& law : pump_laws()) {
    NETWORK_CASE below = lift_case(22.5, 0.04);
    below.stores[1].height = 5.0;
    below.junctions[0].head = 5.0;
    cases.push_back({std::string(law.name) + " into a lower reservoir", below, law, 1.0});
  }
  install_network_run_operations();
  for (const CASE& k : cases) {
    NETWORK_HOLDER h, newton;
    for (NETWORK_HOLDER* x : {&h, &newton}) {
      build_with_law(*x, k.c, k.law);
      x->net.pumps(1).opening_factor.fill(k.opening);
    }
    {
      ConsoleCapture console;
      test::solve_case_as_program(h);
      start_network_computation(newton.net);
    }
    EXPECT_EQ(h.net.optimisation_problem->status, 0) << k.name;
    const double q = h.net.pumps(1).discharge(1);
    EXPECT_EQ(h.net.pumps(1).program_check_closed(1) != 0, newton.net.pumps(1).check_closed)
        << k.name;
    EXPECT_TRUE(test::close(q, newton.net.pumps(1).discharge(1), 1e-9, 0.0))
        << k.name << " " << q << " " << newton.net.pumps(1).discharge(1);
    EXPECT_TRUE(test::close(head_of(h.net, 3), head_of(newton.net, 3), 1e-7, 0.0))
        << k.name << " " << head_of(h.net, 3) << " " << head_of(newton.net, 3);
  }
}

// The pump cases of the time loop's tests (a reverse start, a start at rest, a shut-off head
// 0.1 % below and above the lift, two pumps in series, a lift above the shut-off head, a
// loop with a pump that closes) in every curve form, solved to the tests' tolerance and to
// the problem's default one: the program reaches EPANET's state as the time loop does, its
// pumps off where EPANET's are, and solved. A solve reported so holds every row within the
// tolerance asked for, measured again at the solution. The program is solved again at most
// once (after a failed solve with every pump open, with the pumps that cannot deliver off).
TEST(NetworkNlpPumps, PumpCasesGiveEpanetsState) {
  install_network_run_operations();
  for (const double tolerance : {1e-12, IPOPT_PROBLEM().constr_viol_tol}) {
    for (const test::LAW& law : test::laws()) {
      for (const test::PUMP_CASE& k : test::pump_cases()) {
        NETWORK_HOLDER h;
        test::build_case(h, k.network);
        for (size_t i = 0; i < k.network.pumps.size(); ++i) {
          law.give(h.net.pumps(static_cast<int32_t>(i) + 1), k.network.pumps[i]);
        }
        h.net.current_time = h.net.time_step;
        h.net.end_time = 10.0 * h.net.time_step;
        IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
        p.tol = p.constr_viol_tol = tolerance;
        {
          ConsoleCapture console;
          p.solve_optimisation_problem();
        }
        load_optimisation_point(h.net);
        const std::string what = k.name + ", " + law.name + ", tolerance " + std::to_string(tolerance);
        EXPECT_EQ(p.status, 0) << what;
        EXPECT_LE(h.net.program_state_passes, 1) << what;
        test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-5, what, true);
        // Off where EPANET's is, its row holding no discharge.
        for (const PUMP_LINEAR& u : h.net.pumps) {
          const bool off = k.flows.at(u.name) == 0.0;
          EXPECT_EQ(u.program_check_closed(1) != 0, off) << what << " " << u.name;
          if (off) {
            EXPECT_LE(std::fabs(u.discharge(1)), 1e-15) << what << " " << u.name;
          }
        }
        std::vector<double> g(size_t(p.m), 0.0);
        p.evaluate_at_optimiser_point(p.x.data(), p.n, true);
        p.get_problem_constraints(g.data());
        for (int32_t c = 1; c <= p.m; ++c) {
          const double v = g[size_t(c - 1)];
          EXPECT_LE(std::max(p.g_lower(c) - v, v - p.g_upper(c)), tolerance)
              << what << ": row " << c << " " << v;
        }
      }
    }
  }
}

// A failed solve closes the open pumps whose lift reaches their shut-off head at its point,
// and the same start point is solved once more: a lift above the shut-off head (twice it,
// 3 % above it) ends solved after that one solve made again, the pump off and passing nothing,
// without a warning; a lift the pump can deliver against is solved at once, the pump running.
TEST(NetworkNlpPumps, AFailedSolveClosesAPumpAtItsShutOffHead) {
  struct CASE {
    const char* name;
    double shut;     // m, against the lift of 15 m
    bool off;        // the pump ends off
    int32_t passes;  // solves made again
  };
  const CASE cases[] = {
      {"shut-off head half the lift", 7.5, true, 1},
      {"shut-off head 0.97 times the lift", 14.55, true, 1},
      {"shut-off head 1.5 times the lift", 22.5, false, 0},
  };
  install_network_run_operations();
  for (const PUMP_LAW& law : pump_laws()) {
    for (const CASE& k : cases) {
      NETWORK_HOLDER h;
      build_with_law(h, lift_case(k.shut, 0.05), law);
      ConsoleCapture console;
      test::solve_case_as_program(h);
      const std::string what = std::string(law.name) + ", " + k.name;
      EXPECT_EQ(h.net.optimisation_problem->status, 0) << what;
      EXPECT_EQ(h.net.program_state_passes, k.passes) << what;
      EXPECT_EQ(h.net.pumps(1).program_check_closed(1) != 0, k.off) << what;
      if (k.off) {
        EXPECT_EQ(h.net.pumps(1).discharge(1), 0.0) << what;
      } else {
        EXPECT_GT(h.net.pumps(1).discharge(1), 0.05) << what;
      }
      EXPECT_EQ(console.text().find("WARNING: the network program"), std::string::npos)
          << what << console.text();
    }
  }
}

// A horizon of two steps whose pump draws from a held reservoir: the reservoir holds no
// unknown, and the pump's row has no column for it at either step (a number that the second
// step would read as an unknown of the first stopped the set-up). Without storage both steps
// are the steady state of the one-step program above.
TEST(NetworkNlpPumps, AHorizonOfStepsTakesAPumpFromAHeldReservoir) {
  install_network_run_operations();
  for (const PUMP_LAW& law : pump_laws()) {
    NETWORK_CASE c = lift_case(22.5, 0.04);
    c.periods = 2;
    NETWORK_HOLDER h;
    build_with_law(h, c, law);
    h.net.current_time = h.net.time_step;
    h.net.end_time = 10.0 * h.net.time_step;
    IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
    h.net.single_step = 0;
    {
      ConsoleCapture console;
      p.solve_optimisation_problem();
    }
    load_optimisation_point(h.net);
    EXPECT_EQ(p.status, 0) << law.name;
    for (int32_t r = 1; r <= 2; ++r) {
      const int32_t w = time_step_index(h.net, r);
      EXPECT_TRUE(test::close(h.net.pumps(1).discharge(w), 0.0576638528952072, 1e-9, 0.0))
          << law.name << " step " << r;
      EXPECT_TRUE(test::close(h.net.chamber(3).head(w) - test::atmospheric_head,
                              25.0184801558798, 1e-7, 0.0))
          << law.name << " step " << r;
    }
  }
}

// A free tank between a held reservoir and a junction's demand, over a horizon of three steps
// solved as one program, placed as a run places it (its first step the one under way after
// the start time) with an end time well past the three steps. Started later, the program
// covers the same three steps of its own window: its series hold them in rows 1 to 3 as from
// time 0, and it solves the same problem to the same point and states, bit for bit. A start
// on no whole step counts its steps from the step it lies in.
TEST(NetworkNlpHorizon, AProgramStartedLaterSolvesItsOwnWindowAsFromTimeZero) {
  install_network_run_operations();
  NETWORK_CASE c;
  c.stores = {{0.0, 9.8, 10.0, 100.0, false}, {0.0, 10.0, 1e4, 100.0, true}};
  c.junctions = {{0.0, 0.02, 8.0}};
  c.links = {{2, 1, 0.3, 300.0, 120.0, 8, 0.02}, {1, 3, 0.3, 300.0, 120.0, 8, 0.02}};
  c.periods = 3;
  c.time_step = 60.0;
  const auto solve_from = [&c](NETWORK_HOLDER& h, double start) {
    test::build_case(h, c);
    h.net.start_time = start;
    h.net.current_time = start + h.net.time_step;
    h.net.end_time = start + 10.0 * h.net.time_step;
    IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
    h.net.single_step = 0;
    {
      ConsoleCapture console;
      p.solve_optimisation_problem();
    }
    load_optimisation_point(h.net);
  };
  NETWORK_HOLDER zero;
  solve_from(zero, 0.0);
  const IPOPT_PROBLEM& z = *zero.net.optimisation_problem;
  ASSERT_EQ(z.status, 0);
  // The tank's level moves over the horizon: the steps are coupled through its storage.
  EXPECT_GT(std::abs(zero.net.chamber(1).volume(3) - zero.net.chamber(1).volume(1)), 0.1);
  for (const double start : {300.0, 3600.0, 330.0}) {
    NETWORK_HOLDER later;
    solve_from(later, start);
    const IPOPT_PROBLEM& p = *later.net.optimisation_problem;
    ASSERT_EQ(p.status, 0) << start;
    ASSERT_EQ(p.n, z.n) << start;
    for (int32_t i = 1; i <= p.n; ++i) EXPECT_EQ(p.x(i), z.x(i)) << start << " unknown " << i;
    for (int32_t r = 1; r <= 3; ++r) {
      EXPECT_EQ(time_step_index(later.net, r), r) << start;
      for (int32_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(later.net.chamber(k).head(r), zero.net.chamber(k).head(r))
            << start << " chamber " << k << " step " << r;
        EXPECT_EQ(later.net.chamber(k).volume(r), zero.net.chamber(k).volume(r))
            << start << " chamber " << k << " step " << r;
      }
      for (int32_t l = 1; l <= 2; ++l) {
        EXPECT_EQ(later.net.pipes(l).discharge(r), zero.net.pipes(l).discharge(r))
            << start << " pipe " << l << " step " << r;
      }
    }
  }
}

// A valve that passes nothing in its state holds its discharge at 0 in the program as in the
// time loop, and the junctions at its ends balance without it: a pressure-reducing valve closed
// between two reservoirs' junctions (heads those of the reservoirs; the downstream one above
// its setting of 15 m, so that it stays closed), and a check valve
// against a higher downstream head, which passes no reverse flow even though its open row
// (without loss) would hold only equal heads (values of the time loop and EPANET, computed
// once).
TEST(NetworkNlpValves, ClosedValvesPassNothing) {
  struct CASE {
    const char* name;
    NETWORK_CASE c;
    double j1, j2;  // m
  };
  const auto pipe = [](int32_t from, int32_t to, double length) {
    return NETWORK_CASE::LINK{from, to, 0.5993, length, 120.0, 8, 0.05};
  };
  const auto valve = [](const char* type) {
    NETWORK_CASE::VALVE_LINK v{3, 4, 0.3, 1.0, type, type == std::string("PRV") ? 15.0 : 30.0,
                               1.0, 0.05};
    return v;
  };
  NETWORK_CASE prv;
  prv.stores = {{0.0, 25.0}, {0.0, 20.0}};
  prv.junctions = {{0.0, 0.0, 24.0}, {0.0, 0.0, 29.0}};
  prv.links = {pipe(1, 3, 1000.0), pipe(4, 2, 500.0)};
  prv.valves = {valve("PRV")};
  NETWORK_CASE cv;
  cv.stores = {{0.0, 40.0}, {0.0, 50.0}};
  cv.junctions = {{0.0, 0.02, 39.0}, {0.0, 0.01, 30.0}};
  cv.links = {pipe(1, 3, 500.0), pipe(4, 2, 500.0)};
  cv.valves = {valve("CV")};
  const CASE cases[] = {
      {"pressure-reducing valve held closed", prv, 25.0, 20.0},
      {"check valve against a higher downstream head", cv, 39.993499307579143,
       49.998199255628542},
  };
  install_network_run_operations();
  for (const CASE& k : cases) {
    NETWORK_HOLDER h;
    test::build_case(h, k.c);
    VALVE& v = h.net.valves(1);
    if (k.c.valves[0].type == "PRV") {
      v.control_state.fill(-1);
      v.saved_control_state.fill(-1);
    }
    {
      ConsoleCapture console;
      test::solve_case_as_program(h);
    }
    EXPECT_EQ(h.net.optimisation_problem->status, 0) << k.name;
    EXPECT_TRUE(test::close(v.discharge(1), 0.0, 1e-9, 0.0)) << k.name << " " << v.discharge(1);
    // The junctions' balances: each pipe carries its junction's demand.
    EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), k.c.junctions[0].demand, 1e-9, 0.0))
        << k.name;
    EXPECT_TRUE(test::close(h.net.pipes(2).discharge(1), -k.c.junctions[1].demand, 1e-9, 0.0))
        << k.name;
    EXPECT_TRUE(test::close(head_of(h.net, 3), k.j1, 1e-7, 0.0)) << k.name;
    EXPECT_TRUE(test::close(head_of(h.net, 4), k.j2, 1e-7, 0.0)) << k.name;
  }
}

// The Jacobian and every constraint's Hessian that the optimiser receives agree with central
// differences of the constraints and of the Jacobian, at points off the program's start:
// pipes in loops, pumps of every law (running, and at 2e-6 m3/s, below the 0.01 m3/h at which
// the time loop floors the power law's slope), a gate, a pressure-reducing valve held closed
// and a check valve.
TEST(NetworkNlpDerivatives, JacobianAndHessianAgreeWithDifferences) {
  struct CASE {
    std::string name;
    NETWORK_CASE c;
    PUMP_LAW law;
    double pump;  // discharge of the pumps at the point (m3/s), or 0 to keep the start
    std::function<void(NETWORK_BERNOULLI&)> adjust = {};  // after the build
  };
  std::vector<CASE> cases;
  cases.push_back({"three loops", test::three_loop_case(), pump_laws()[0], 0.0});
  for (const PUMP_LAW& law : pump_laws()) {
    for (const double q : {0.04, 2e-6}) {
      cases.push_back({std::string(law.name) + " at " + std::to_string(q), lift_case(22.5, q), law, q});
    }
  }
  for (const char* type : {"vanne_levante", "PRV", "CV"}) {
    NETWORK_CASE c;
    c.stores = {{0.0, 40.0}, {0.0, 38.0}};
    c.junctions = {{0.0, 0.02, 39.0}, {0.0, 0.01, 38.5}};
    c.links = {{1, 3, 0.3, 500.0, 120.0, 8, 0.03}, {4, 2, 0.3, 500.0, 120.0, 8, 0.02}};
    c.valves = {{3, 4, 0.2, 1.0, type, 30.0, 0.6, 0.02}};
    cases.push_back({type, c, pump_laws()[0], 0.0});
  }
  for (const bool pump_reversed : {false, true}) {
    for (const bool link_reversed : {false, true}) {
      cases.push_back({std::string("a pump out of operation") +
                           (pump_reversed ? ", reversed" : "") +
                           (link_reversed ? ", its link reversed" : ""),
                       out_of_operation_case(pump_reversed, link_reversed), pump_laws()[0], 0.0,
                       take_pump_out_of_operation});
    }
  }
  {
    NETWORK_CASE c;
    c.stores = {{0.0, 40.0}, {0.0, 35.0}};
    c.junctions = {{0.0, 0.01, 38.0}, {0.0, 0.005, 37.0}};
    c.links = {{1, 3, 0.3, 500.0, 120.0, 8, 0.03},
               {4, 2, 0.25, 400.0, 110.0, 8, 0.015},
               {3, 4, 0.2, 300.0, 100.0, 8, 0.02}};
    cases.push_back({"a link of imposed discharge", c, pump_laws()[0], 0.0,
                     [](NETWORK_BERNOULLI& net) { net.pipes(3).not_an_unknown = true; }});
  }
  install_network_run_operations();
  for (const CASE& k : cases) {
    NETWORK_HOLDER h;
    build_with_law(h, k.c, k.law);
    if (k.adjust) k.adjust(h.net);
    if (h.net.valve_count > 0 && k.name == "PRV") h.net.valves(1).control_state.fill(-1);
    h.net.current_time = h.net.time_step;
    h.net.end_time = 10.0 * h.net.time_step;
    IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
    p.setup_optimisation_problem();
    const int32_t n = p.n, m = p.m;
    std::vector<double> x(p.x.begin(), p.x.end());
    for (int32_t j = 0; j < n; ++j) x[size_t(j)] *= 1.0 + 0.003 * std::sin(1.0 + j);
    for (int32_t i = 1; i <= h.net.pump_count; ++i) {
      if (k.pump > 0.0) x[size_t(h.net.pumps(i).discharge_unknown - 1)] = k.pump;
    }
    std::vector<int32_t> vars(size_t(p.nele_jac)), rows(size_t(p.nele_jac));
    p.get_problem_jacobian(nullptr, vars.data(), rows.data(), 0);
    std::vector<int32_t> hr(size_t(p.nele_hess)), hc(size_t(p.nele_hess));
    p.get_problem_hessian(nullptr, nullptr, 0.0, hr.data(), hc.data(), 0);
    const auto at = [&](const std::vector<double>& y, std::vector<double>& g, std::vector<double>& j) {
      p.evaluate_at_optimiser_point(y.data(), n, true);
      g.assign(size_t(m), 0.0);
      p.get_problem_constraints(g.data());
      j.assign(size_t(p.nele_jac), 0.0);
      p.get_problem_jacobian(j.data(), nullptr, nullptr, 1);
    };
    // Row s of the Jacobian and of constraint s's Hessian, dense, from the program and from
    // the differences.
    using ROW = std::map<int32_t, double>;
    using PAIRS = std::map<std::pair<int32_t, int32_t>, double>;
    std::vector<ROW> jp(size_t(m) + 1), jd(size_t(m) + 1);
    std::vector<PAIRS> hp(size_t(m) + 1), hd(size_t(m) + 1);
    std::vector<double> g0, j0, gp, jpv, gm, jmv, hv(static_cast<size_t>(p.nele_hess)), weights(static_cast<size_t>(m));
    at(x, g0, j0);
    for (size_t e = 0; e < vars.size(); ++e) jp[size_t(rows[e])][vars[e]] += j0[e];
    for (int32_t s = 1; s <= m; ++s) {
      std::fill(weights.begin(), weights.end(), 0.0);
      weights[size_t(s - 1)] = 1.0;
      p.get_problem_hessian(hv.data(), weights.data(), 0.0, nullptr, nullptr, 1);
      for (size_t e = 0; e < hv.size(); ++e) {
        if (hv[e] != 0.0) hp[size_t(s)][{std::min(hr[e], hc[e]), std::max(hr[e], hc[e])}] += hv[e];
      }
    }
    for (int32_t j = 1; j <= n; ++j) {
      const double v = x[size_t(j - 1)];
      const double step = std::fabs(v) < 1e-4 ? 1e-8 : 1e-6 * std::fabs(v);
      std::vector<double> y = x;
      y[size_t(j - 1)] = v + step;
      at(y, gp, jpv);
      y[size_t(j - 1)] = v - step;
      at(y, gm, jmv);
      for (int32_t s = 1; s <= m; ++s) {
        jd[size_t(s)][j] = (gp[size_t(s - 1)] - gm[size_t(s - 1)]) / (2.0 * step);
      }
      for (size_t e = 0; e < vars.size(); ++e) {
        // Each off-diagonal pair is differenced twice, once in each of its unknowns.
        const double w = vars[e] == j ? 1.0 : 0.5;
        hd[size_t(rows[e])][{std::min(vars[e], j), std::max(vars[e], j)}] +=
            w * (jpv[e] - jmv[e]) / (2.0 * step);
      }
    }
    const auto compare = [&](const auto& ours, const auto& theirs, double rtol, const char* what,
                             int32_t s) {
      double scale = 0.0;
      for (const auto& [key, v] : theirs) scale = std::max(scale, std::fabs(v));
      for (const auto& [key, v] : theirs) {
        const auto it = ours.find(key);
        const double o = it == ours.end() ? 0.0 : it->second;
        EXPECT_TRUE(test::close(o, v, rtol * scale, 100.0 * rtol))
            << k.name << ": " << what << " of constraint " << s << " " << o << " " << v;
      }
    };
    for (int32_t s = 1; s <= m; ++s) {
      compare(jp[size_t(s)], jd[size_t(s)], 1e-6, "Jacobian", s);
      compare(hp[size_t(s)], hd[size_t(s)], 1e-5, "Hessian", s);
    }
  }
}


// The valve cases of the time loop's tests (every kind, the states of pressure-reducing
// valves from the state each starts in, among them a valve found closed before a dead end,
// check and pressure-sustaining valves, a sustaining valve before a dead end, a reducing
// valve started at rest, reducing valves closed by a reservoir beyond them or before
// sustaining valves, reducing valves about a pumped zone) as one program: solved, at EPANET's
// state, each valve in the state that holds there, reached from the state it starts in by the
// settlement after each solve (31 cases, of which 11 held their states before it; among them
// the sustaining valves before a reducing valve, which the check and sustaining valves' states
// settled first bring to EPANET's state, and the reducing valve that would pass reverse flow
// into a pumped zone, whose solve with it active finds no solution: checked at that solve's
// point as the time loop checks an attempt that does not converge, it closes, and the pump,
// left open, runs). Not among them: a sustaining valve behind a reducing valve, or before a
// reservoir at 20 m, and the junction between a closed reducing valve and a closed sustaining
// valve (the test below).
// The valve cases of the time loop's tests, every kind and start state.
std::vector<test::VALVE_CASE> all_valve_cases() {
  std::vector<test::VALVE_CASE> cases = test::valve_cases();
  for (const std::vector<test::VALVE_CASE>& more :
       {test::prv_state_cases(), test::valve_state_cases()}) {
    cases.insert(cases.end(), more.begin(), more.end());
  }
  return cases;
}

// The cases whose states the program's settlement after each solve does not reach (below).
bool settled_only_by_time_loop_rules(const std::string& name) {
  const auto has = [&](const char* t) { return name.find(t) != std::string::npos; };
  if (has("reducing valve closed before a sustaining valve")) {
    return has("R2 at 20 m") || !has("pipe between");
  }
  return has("sustaining valve") && has("reducing valve") &&
         !has("closed by a reservoir beyond it") && !has(" before an ");
}

// The case built, its valves started in the case's state, solved as one program.
void solve_valve_case(NETWORK_HOLDER& h, const test::VALVE_CASE& k) {
  test::build_case(h, k.network);
  for (VALVE& v : h.net.valves) {
    v.control_state.fill(k.start_state);
    v.saved_control_state.fill(k.start_state);
  }
  test::solve_case_as_program(h);
}

// The program's values are a function of its point: a reducing valve out of order at the
// evaluated point keeps its state through the evaluations (its control runs in the settlement
// after the solve), and the point evaluated again gives the same values bit for bit, another
// point evaluated between. Changing the state inside the evaluation would hand the optimiser
// constraints that change while it iterates.
TEST(NetworkNlpValves, EvaluationLeavesTheValveStatesToTheSettlement) {
  install_network_run_operations();
  const std::vector<test::VALVE_CASE> all = all_valve_cases();
  const auto k = std::find_if(all.begin(), all.end(),
                              [](const test::VALVE_CASE& c) { return c.name == "PRV regulating"; });
  ASSERT_NE(k, all.end());
  NETWORK_HOLDER h;
  test::build_case(h, k->network);
  for (VALVE& v : h.net.valves) {
    v.control_state.fill(0);
    v.saved_control_state.fill(0);
  }
  NETWORK_BERNOULLI& net = h.net;
  net.current_time = net.time_step;
  net.end_time = 10.0 * net.time_step;
  IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
  p.setup_optimisation_problem();
  const Array1<double> start = p.x;
  net.evaluate_optimiser_derivatives();
  const Array1<double> g = p.g, jacobian = p.jac_values;
  VALVE& v = net.valves(1);
  ASSERT_EQ(v.control_state(1), 0);
  bool settled = true;
  int32_t code = 0;
  double violation = 0.0;
  check_pressure_valve_state(v, settled, code, violation, 1, 1);
  EXPECT_FALSE(settled);
  EXPECT_EQ(code, 1);
  for (int32_t j = 1; j <= p.n; ++j) p.x(j) = start(j) * 1.01 + 1e-3;
  net.evaluate_optimiser_derivatives();
  p.x = start;
  net.evaluate_optimiser_derivatives();
  EXPECT_EQ(v.control_state(1), 0);
  ASSERT_EQ(p.g.size(), g.size());
  for (int32_t i = 1; i <= p.m; ++i) EXPECT_EQ(p.g(i), g(i)) << "constraint " << i;
  for (int32_t i = 1; i <= p.nele_jac; ++i) EXPECT_EQ(p.jac_values(i), jacobian(i)) << i;
}

TEST(NetworkNlpValves, ValveCasesGiveEpanetsState) {
  install_network_run_operations();
  int32_t taken = 0;
  for (const test::VALVE_CASE& k : all_valve_cases()) {
    if (settled_only_by_time_loop_rules(k.name)) continue;
    ++taken;
    NETWORK_HOLDER h;
    {
      ConsoleCapture console;
      solve_valve_case(h, k);
    }
    EXPECT_EQ(h.net.optimisation_problem->status, 0) << k.name;
    // A closed valve's row holds its discharge at 0 to round-off.
    test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-5, k.name, false);
    const double allowance = std::max(k.reverse_allowance, 1e-15);
    for (int32_t j = 1; j <= h.net.valve_count; ++j) {
      EXPECT_GE(h.net.valves(j).discharge(1), -allowance) << k.name << " V" << j;
    }
    for (int32_t j = 1; j <= h.net.pump_count; ++j) {
      EXPECT_GE(h.net.pumps(j).discharge(1), -allowance) << k.name << " U" << j;
    }
  }
  EXPECT_EQ(taken, 33);
}

// The solves made again count for each sequence of solves from one start point, not over the
// program's life: a stepwise solve of 24 steps, the valves put back in their start states
// before each step, settles each step after the same number of solves made again (more than
// 20 in all), and each step ends solved at EPANET's state.
TEST(NetworkNlpValves, EachStepOfAStepwiseSolveCountsItsOwnSolvesMadeAgain) {
  const std::vector<test::VALVE_CASE> all = all_valve_cases();
  const auto named = [&](const std::string& part) {
    for (const test::VALVE_CASE& k : all) {
      if (k.name.find(part) != std::string::npos) return k;
    }
    ADD_FAILURE() << part;
    return all.front();
  };
  const test::VALVE_CASE cases[] = {
      named("PRV regulating"),
      named("found closed before a dead end, active"),
      named("pumped zone"),
  };
  constexpr int32_t steps = 24;
  install_network_run_operations();
  for (test::VALVE_CASE k : cases) {
    k.network.periods = steps;
    NETWORK_HOLDER h;
    test::build_case(h, k.network);
    const auto start_states = [&] {
      for (VALVE& v : h.net.valves) {
        v.control_state.fill(k.start_state);
        v.saved_control_state.fill(k.start_state);
      }
    };
    start_states();
    IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
    NETWORK_BERNOULLI& net = h.net;
    net.current_time = 0.0;
    net.end_time = steps * net.time_step - 1.0;
    net.maximum_time = steps * net.time_step;
    std::vector<int32_t> passes;
    const auto preparer = network_step_preparer();
    network_step_preparer() = [&](NETWORK_BERNOULLI& n, int32_t step, int32_t status) {
      const std::string what = k.name + ", step " + std::to_string(passes.size() + 1);
      EXPECT_EQ(status, 0) << what;
      passes.push_back(n.program_state_passes);
      test::expect_reference_state(n, k.network, k.heads, k.flows, 1e-3, 1e-5, what, false,
                                   time_step_index(n, 1));
      preparer(n, step, status);
      start_states();
    };
    {
      ConsoleCapture console;
      p.solve_optimisation_problem_stepwise();
    }
    network_step_preparer() = preparer;
    ASSERT_EQ(passes.size(), size_t(steps)) << k.name;
    EXPECT_GE(passes[0], 1) << k.name;
    for (size_t i = 1; i < passes.size(); ++i) {
      EXPECT_EQ(passes[i], passes[0]) << k.name << ", step " << i + 1;
    }
  }
}

// The valve cases above that need the time loop's rules for set points that cannot be held: a
// result reported as solved (0 or 1) is EPANET's state, each valve's state holding there; any
// other is the failure of states that do not settle (-1), with a warning that names the valve,
// the step and why. Solved: a sustaining valve behind an active reducing valve (it closes), and
// a reducing valve before a sustaining valve that R2 closes, also with a pipe between and R2
// at 20 m: the reducing valve holds J2 at its setting with no discharge, in the time loop's
// states. Every one of them is solved.
TEST(NetworkNlpValves, UnsettledValveStatesAreNoSolution) {
  install_network_run_operations();
  int32_t taken = 0, solved = 0;
  for (const test::VALVE_CASE& k : all_valve_cases()) {
    if (!settled_only_by_time_loop_rules(k.name)) continue;
    ++taken;
    NETWORK_HOLDER h;
    ConsoleCapture console;
    solve_valve_case(h, k);
    const int32_t status = h.net.optimisation_problem->status;
    if (status == 0 || status == 1) {
      ++solved;
      // Beyond the reducing valve, the sustaining valve closes against R2 (it closes too where
      // R2 stands below its set point, once the solve with it active fails); the reducing
      // valve, as in the time loop, stays active and holds J2 at its setting with no
      // discharge, which EPANET calls closed, with J2 at the setting. Checked one valve at a
      // time after the sustaining valve, the reducing valve closed with it in one pass, and
      // J2's head was any between the setting and R2's.
      if (k.name.find("reducing valve closed before a sustaining valve") != std::string::npos) {
        EXPECT_NEAR(head_of(h.net, 4), 30.0, 1e-3) << k.name;
        EXPECT_EQ(h.net.valves(1).control_state(1), 1) << k.name;
        EXPECT_EQ(h.net.valves(2).control_state(1), -1) << k.name;
        EXPECT_NEAR(h.net.valves(1).discharge(1), 0.0, 1e-5) << k.name;
        NETWORK_HOLDER loop;
        test::build_case(loop, k.network);
        for (VALVE& v : loop.net.valves) {
          v.control_state.fill(k.start_state);
          v.saved_control_state.fill(k.start_state);
        }
        start_network_computation(loop.net);
        for (int32_t j = 1; j <= loop.net.valve_count; ++j) {
          EXPECT_EQ(loop.net.valves(j).control_state(1), h.net.valves(j).control_state(1))
              << k.name << " V" << j;
        }
        EXPECT_NEAR(head_of(loop.net, 4), head_of(h.net, 4), 1e-4) << k.name;
      }
      test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-5, k.name, false);
      continue;
    }
    EXPECT_EQ(status, -1) << k.name;
    const std::string text = console.text();
    EXPECT_NE(text.find("WARNING: the network program's valve "), std::string::npos)
        << k.name << "\n" << text;
    EXPECT_NE(text.find(" at step 1: its state "), std::string::npos) << k.name << "\n" << text;
  }
  EXPECT_EQ(taken, 7);
  EXPECT_EQ(solved, 7);
}

}  // namespace
}  // namespace nolt
