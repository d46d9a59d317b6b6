// Random small networks solved both ways: one step of the Newton time loop and the one-step
// nonlinear program through the interior-point optimiser. Each network (seeded, so that every
// run builds the same ones) has 5 to 30 junctions on a tree with a few loops, 1 to 3
// reservoirs or tanks, 0 to 3 pumps of every curve form drawing from reservoirs of their own,
// and 0 to 3 valves of each kind standing in tree branches, the pressure settings spread over
// the heads the network can give.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <array>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/equations/equations.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "network_pump_cases.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

// A generator whose draws do not depend on the standard library's distributions.
struct DRAWS {
  std::mt19937_64 engine;
  explicit DRAWS(uint64_t seed) : engine(seed) {}
  double uniform(double a, double b) {
    return a + (b - a) * static_cast<double>(engine() >> 11) * 0x1.0p-53;
  }
  int32_t below(int32_t n) { return static_cast<int32_t>(engine() % static_cast<uint64_t>(n)); }
};

struct SWEEP_CASE {
  NETWORK_CASE network;
  std::vector<int32_t> laws;  // curve form of each pump: 0-3 test::laws(), 4 three points
};

// The network of `seed`; with `tanks`, a third of the stores (on average) are tanks, which
// the time loop's steady state holds and the program's step leaves free.
SWEEP_CASE random_network(uint64_t seed, bool tanks) {
  DRAWS d(seed);
  SWEEP_CASE k;
  NETWORK_CASE& c = k.network;
  const int32_t stores = 1 + d.below(3);
  const int32_t pumps = d.below(4);
  const int32_t junctions = 5 + d.below(26);
  double low = 1e9, high = -1e9;
  for (int32_t s = 0; s < stores; ++s) {
    NETWORK_CASE::STORE r;
    r.height = d.uniform(30.0, 60.0);
    r.fixed = d.below(3) != 0 || !tanks;
    r.roof = 200.0;
    c.stores.push_back(r);
    low = std::min(low, r.height);
    high = std::max(high, r.height);
  }
  // Each pump draws from a low reservoir of its own.
  for (int32_t u = 0; u < pumps; ++u) {
    NETWORK_CASE::STORE r;
    r.height = d.uniform(5.0, 20.0);
    c.stores.push_back(r);
  }
  const int32_t first = static_cast<int32_t>(c.stores.size()) + 1;
  const double start = 0.5 * (low + high);
  for (int32_t j = 0; j < junctions; ++j) {
    NETWORK_CASE::JUNCTION n;
    n.demand = d.below(10) < 3 ? 0.0 : d.uniform(0.0, 0.005);
    n.head = start;
    c.junctions.push_back(n);
  }
  const auto pipe = [&](int32_t from, int32_t to) {
    NETWORK_CASE::LINK l;
    l.from = from;
    l.to = to;
    l.diameter = d.uniform(0.1, 0.4);
    l.length = d.uniform(100.0, 1000.0);
    l.roughness = d.uniform(90.0, 140.0);
    l.discharge = 0.01;
    return l;
  };
  // The tree: junction j hangs from an earlier one, its branch a pipe or a valve.
  std::vector<std::array<int32_t, 2>> branches;
  for (int32_t j = 1; j < junctions; ++j) branches.push_back({first + d.below(j), first + j});
  std::vector<int32_t> valve_of(branches.size(), -1);
  const char* kinds[] = {"PRV", "PSV", "CV", "FCV", "vanne_levante"};
  for (int32_t t = 0; t < 5; ++t) {
    for (int32_t n = d.below(4); n > 0; --n) {
      const int32_t b = d.below(static_cast<int32_t>(branches.size()));
      if (valve_of[size_t(b)] >= 0) continue;
      valve_of[size_t(b)] = static_cast<int32_t>(c.valves.size());
      NETWORK_CASE::VALVE_LINK v;
      v.from = branches[size_t(b)][0];
      v.to = branches[size_t(b)][1];
      v.type = kinds[t];
      v.width = d.uniform(0.15, 0.4);
      v.setting = t < 2 ? d.uniform(low - 15.0, high + 5.0) : 0.0;
      v.opening = t == 4 ? d.uniform(0.2, 1.0) : 1.0;
      v.discharge = 0.01;
      c.valves.push_back(v);
    }
  }
  for (size_t b = 0; b < branches.size(); ++b) {
    if (valve_of[b] < 0) c.links.push_back(pipe(branches[b][0], branches[b][1]));
  }
  for (int32_t n = junctions / 5; n > 0; --n) {
    const int32_t a = first + d.below(junctions), b = first + d.below(junctions);
    if (a != b) c.links.push_back(pipe(a, b));
  }
  for (int32_t s = 1; s <= stores; ++s) c.links.push_back(pipe(s, first + d.below(junctions)));
  for (int32_t u = 0; u < pumps; ++u) {
    NETWORK_CASE::PUMP p;
    p.from = stores + u + 1;
    p.to = first + d.below(junctions);
    p.h0 = d.uniform(20.0, 50.0) + high - 40.0;
    p.q0 = d.uniform(0.01, 0.05);
    p.discharge = p.q0;
    const int32_t law = d.below(5);
    if (law == 4) {
      p.curve = {{0.0, 4.0 / 3.0 * p.h0}, {p.q0, p.h0}, {2.0 * p.q0, 0.0}};
    }
    k.laws.push_back(law);
    c.pumps.push_back(p);
  }
  return k;
}

void build_sweep_case(NETWORK_HOLDER& h, const SWEEP_CASE& k) {
  test::build_case(h, k.network);
  const std::vector<test::LAW> laws = test::laws();
  for (size_t i = 0; i < k.laws.size(); ++i) {
    if (k.laws[i] < 4) {
      laws[size_t(k.laws[i])].give(h.net.pumps(static_cast<int32_t>(i) + 1), k.network.pumps[i]);
    }
  }
}

// Network k through the time loop (newton) and as a program solved to its settled states.
void solve_both_ways(const SWEEP_CASE& k, NETWORK_HOLDER& newton, NETWORK_HOLDER& program) {
  build_sweep_case(newton, k);
  build_sweep_case(program, k);
  ConsoleCapture console;
  start_network_computation(newton.net);
  test::solve_case_as_program(program);
}

// The time loop's and the program's heads (to 1e-4 m) and discharges (to 1e-6 m3/s) agree,
// but for the heads of junctions that the valves' states cut off from every fixed head: no
// row of either gives them.
void expect_one_state(const SWEEP_CASE& k, NETWORK_HOLDER& newton, NETWORK_HOLDER& program,
                      const std::string& what) {
  const std::vector<bool> none(static_cast<size_t>(newton.net.valve_count) + 1, false);
  for (int32_t j = 1; j <= program.net.chamber_count; ++j) {
    if (junction_cut_off(newton.net, 1, none, &newton.net.chamber(j))) continue;
    EXPECT_NEAR(newton.net.chamber(j).head(1), program.net.chamber(j).head(1), 1e-4)
        << what << " " << test::epanet_node(k.network, j);
  }
  const auto links = [&](auto& a, auto& b, const char* kind) {
    for (int32_t j = 1; j <= a.size(); ++j) {
      EXPECT_NEAR(a(j).discharge(1), b(j).discharge(1), 1e-6) << what << " " << kind << j;
    }
  };
  links(newton.net.pipes, program.net.pipes, "P");
  links(newton.net.valves, program.net.valves, "V");
  links(newton.net.pumps, program.net.pumps, "U");
}

// The survey (run by hand: it takes minutes, most of them in the time loop's steps that find
// no solution): how many networks both solve, and whether they agree (heads to 1e-4 m,
// discharges to 1e-6 m3/s), with reservoirs alone and with tanks (which the time loop's
// steady state holds and the program's step of 1 s leaves free). Each network that does not
// agree is printed with its seed.
TEST(NetworkNlpSweep, DISABLED_RandomNetworksBothWays) {
  install_network_run_operations();
  for (const bool tanks : {false, true}) {
    int32_t agree = 0, loop_stops = 0, program_fails = 0, heads_only = 0, differ = 0;
    for (int32_t seed = 1; seed <= 200; ++seed) {
      const SWEEP_CASE k = random_network(static_cast<uint64_t>(seed), tanks);
      NETWORK_HOLDER newton, program;
      build_sweep_case(newton, k);
      build_sweep_case(program, k);
      bool stopped = false;
      {
        ConsoleCapture console;
        try {
          start_network_computation(newton.net);
        } catch (const ProcessStop&) {
          stopped = true;
        }
        program.net.current_time = program.net.time_step;
        program.net.end_time = 10.0 * program.net.time_step;
        IPOPT_PROBLEM& p = test::prepare_case_as_program(program);
        if (tanks) {
          // A tank's row holds its volume (some 1e5 m3), whose round-off exceeds the tests'
          // tolerance of 1e-12: the problem's own tolerances.
          p.tol = IPOPT_PROBLEM().tol;
          p.constr_viol_tol = IPOPT_PROBLEM().constr_viol_tol;
        }
        p.solve_optimisation_problem();
        load_optimisation_point(program.net);
      }
      const int32_t status = program.net.optimisation_problem->status;
      const std::string what = std::string(tanks ? "tanks" : "reservoirs") + ", seed " +
                               std::to_string(seed);
      if (stopped) {
        ++loop_stops;
        continue;
      }
      if (status != 0 && status != 1) {
        ++program_fails;
        std::printf("%s: the time loop solves, the program ends with status %d\n", what.c_str(),
                    status);
        continue;
      }
      double dh = 0.0, dq = 0.0;
      std::string worst_h, worst_q;
      for (int32_t j = 1; j <= program.net.chamber_count; ++j) {
        const double e = std::fabs(program.net.chamber(j).head(1) - newton.net.chamber(j).head(1));
        if (e > dh) dh = e, worst_h = test::epanet_node(k.network, j);
      }
      const auto links = [&](auto& a, auto& b, const char* kind) {
        for (int32_t j = 1; j <= a.size(); ++j) {
          const double e = std::fabs(a(j).discharge(1) - b(j).discharge(1));
          if (e > dq) dq = e, worst_q = kind + std::to_string(j);
        }
      };
      links(program.net.pipes, newton.net.pipes, "P");
      links(program.net.valves, newton.net.valves, "V");
      links(program.net.pumps, newton.net.pumps, "U");
      if (dh <= 1e-4 && dq <= 1e-6) {
        ++agree;
        continue;
      }
      // The same discharges: junctions whose head no row gives (between closed valves).
      ++(dq <= 1e-6 ? heads_only : differ);
      std::printf("%s: differ by %g m at %s, %g m3/s at %s\n", what.c_str(), dh, worst_h.c_str(),
                  dq, worst_q.c_str());
    }
    std::printf("%s: agree %d, heads only differ %d, differ %d, time loop stops %d, program "
                "fails where the time loop solves %d\n",
                tanks ? "tanks" : "reservoirs", agree, heads_only, differ, loop_stops,
                program_fails);
  }
}

// A network of the survey's seeds whose valve states the program's settlement sends round (the
// time loop finds no solution either): after 20 solves made again the program has no
// solution. Its status is -1, a warning names the valve, the step and why, and the report to
// the host is the error's, never a solution's.
TEST(NetworkNlpSweep, StatesThatDoNotSettleAreNoSolution) {
  struct CASE {
    uint64_t seed;
    const char* why;  // the warning's reason
  };
  const CASE cases[] = {
      {208, "valve 1 at step 1: its state open does not hold at the result, and turns closed after "
            "20 solves made again; the program has no solution (status -1)"},
  };
  install_network_run_operations();
  for (const CASE& k : cases) {
    NETWORK_HOLDER h;
    build_sweep_case(h, random_network(k.seed, false));
    h.net.current_time = h.net.time_step;
    h.net.end_time = 10.0 * h.net.time_step;
    IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
    p.print_report = true;
    ConsoleCapture console;
    p.solve_optimisation_problem();
    const std::string text = console.text();
    const std::string what = "seed " + std::to_string(k.seed);
    EXPECT_EQ(p.status, -1) << what;
    EXPECT_EQ(h.net.program_state_passes, 21) << what;
    EXPECT_NE(text.find(k.why), std::string::npos) << what << "\n" << text;
    EXPECT_NE(text.find(" An error occoured.\n The error code is           -1\n"), std::string::npos)
        << what << "\n" << text;
    EXPECT_EQ(text.find("The solution was found."), std::string::npos) << what << "\n" << text;
  }
}

// A network of the survey whose time loop fails its first attempts (the step halved) with a
// gate 0.42 open that passes reverse flow: a failed attempt takes each valve's opening halfway
// back to the last accepted step's, which before the first step is the valve's own opening.
// Taken from a default of fully open, the gate opened to 0.71 and lost 0.42 velocity heads
// instead of 4.2, and the time loop's state differed from the program's (and EPANET's) by
// 0.11 m and 3.3e-4 m3/s. Both give one state, the gate at its own loss.
TEST(NetworkNlpSweep, AValveKeepsItsOpeningThroughAFailedAttempt) {
  install_network_run_operations();
  const SWEEP_CASE k = random_network(164, false);
  NETWORK_HOLDER newton, program;
  solve_both_ways(k, newton, program);
  ASSERT_EQ(program.net.optimisation_problem->status, 0);
  expect_one_state(k, newton, program, "seed 164");
  const VALVE& gate = newton.net.valves(6);
  ASSERT_EQ(k.network.valves[5].type, "vanne_levante");
  EXPECT_NEAR(gate.relative_opening(1), 0.4159, 1e-4);
  EXPECT_EQ(gate.singular_loss(1), program.net.valves(6).singular_loss(1));
  EXPECT_GT(gate.singular_loss(1), 4.0);
}

// Networks of the survey where a reducing valve passes reverse flow out of a zone that a check
// or sustaining valve feeds, which passes a smaller reverse flow: closed together, they cut
// the zone off, the next solve finds no solution, its rule opens the reducing valve again, and
// the states went round for 20 solves (status -1). As in the time loop, the reducing valve
// closes first and the others keep their states: one solve made again, the time loop's state.
TEST(NetworkNlpSweep, AReducingValveOnTheLargerReverseFlowClosesFirst) {
  struct CASE {
    uint64_t seed;
    int32_t reducing;  // the reducing valve that closes
    int32_t other;     // the valve that keeps its state, open
  };
  const CASE cases[] = {{155, 1, 2}};
  install_network_run_operations();
  for (const CASE& c : cases) {
    const SWEEP_CASE k = random_network(c.seed, false);
    const std::string what = "seed " + std::to_string(c.seed);
    ASSERT_EQ(k.network.valves[size_t(c.reducing - 1)].type, "PRV") << what;
    NETWORK_HOLDER newton, program;
    solve_both_ways(k, newton, program);
    ASSERT_EQ(program.net.optimisation_problem->status, 0) << what;
    EXPECT_EQ(program.net.program_state_passes, 1) << what;
    for (NETWORK_HOLDER* h : {&newton, &program}) {
      EXPECT_EQ(h->net.valves(c.reducing).control_state(1), -1) << what;
      EXPECT_EQ(h->net.valves(c.other).control_state(1), 0) << what;
    }
    expect_one_state(k, newton, program, what);
  }
}


// Networks of the survey that the program left without solution (status -1 or 2) where the
// time loop solves, and that now reach the time loop's states. The program closes a check
// valve at rest against a higher downstream head as the time loop closes it on the reverse
// flow (the program bounds its discharge at 0: seed 95's valve 4 held 1e-14 m3/s against a
// rise of 11 m and stayed open; seeds 68, 128 and 152 failed their first solve with such
// valves open). A solve that fails after the states changed at a solution is made again from
// that solution's point: from the program's start point, seed 169's failed at its first
// iterate, and its active reducing valve 2, behind the closed valve 1, was never checked; that
// valve, whose upstream side reaches a fixed head only through it, closes. The check of a
// failed solve takes the valves it closes whatever else it would change (seed 14, which solved
// before, would otherwise keep its valve 1 active on a reverse flow, a check valve opening at
// the same point). An open check valve's row keeps its loss whatever the order of its heads:
// switched to Q = 0 where the downstream head stood higher, it dropped the heads' columns at a
// valve of little loss wherever round-off put them so, and the optimiser's steps ran off near
// the solution (seeds 44 and 154, and seed 32 once its valve 2 is closed). A program without
// solution closes the open check valves that its point holds at their bound 0 with a
// multiplier (seed 32's valve 2, held level with the junction beyond it). The reducing valves
// are checked once the check and sustaining valves hold, as in the time loop (seed 51's
// reducing valve 1 stays active while the sustaining valve 3 on the circulation through both
// closes; seed 30's reducing valve 1 closes once its sustaining valves have settled). The
// valve named holds the state given in both, and the time loop's and the program's states
// agree.
TEST(NetworkNlpSweep, FailedProgramsReachTheTimeLoopsStates) {
  struct CASE {
    uint64_t seed;
    int32_t valve;  // a valve whose state the case turns on, 0 for none
    int32_t state;
  };
  const CASE cases[] = {{14, 1, -1}, {95, 4, -1}, {169, 2, -1}, {65, 0, 0},  {67, 0, 0},
                        {68, 0, 0},  {128, 0, 0}, {151, 0, 0},  {152, 0, 0}, {168, 0, 0},
                        {195, 0, 0}, {30, 1, -1}, {32, 2, -1},  {44, 3, 1},  {51, 1, 1},
                        {51, 3, -1}, {154, 3, -1}};
  install_network_run_operations();
  for (const CASE& c : cases) {
    const SWEEP_CASE k = random_network(c.seed, false);
    const std::string what = "seed " + std::to_string(c.seed);
    NETWORK_HOLDER newton, program;
    solve_both_ways(k, newton, program);
    ASSERT_EQ(program.net.optimisation_problem->status, 0) << what;
    for (int32_t j = 1; j <= newton.net.valve_count; ++j) {
      EXPECT_EQ(newton.net.valves(j).control_state(1), program.net.valves(j).control_state(1))
          << what << " V" << j;
    }
    if (c.valve > 0) {
      EXPECT_EQ(program.net.valves(c.valve).control_state(1), c.state) << what;
    }
    expect_one_state(k, newton, program, what);
  }
}

// Networks of the survey whose time loop's heads fall below 0 (absolute vacuum: a pressure
// below -10.33 m) at junctions that the demands draw down: the program bounds every head at 0,
// and has no such state. Its solve ends without solution, never reported as solved, its heads
// within their bound (which the optimiser relaxes by 1e-8).
TEST(NetworkNlpSweep, HeadsBelowVacuumHaveNoProgramSolution) {
  install_network_run_operations();
  for (const uint64_t seed : {60u, 140u}) {
    const SWEEP_CASE k = random_network(seed, false);
    const std::string what = "seed " + std::to_string(seed);
    NETWORK_HOLDER newton, program;
    solve_both_ways(k, newton, program);
    double lowest = 1e9;
    for (int32_t j = 1; j <= newton.net.chamber_count; ++j) {
      lowest = std::min(lowest, newton.net.chamber(j).head(1));
    }
    EXPECT_LT(lowest, 0.0) << what;
    const int32_t status = program.net.optimisation_problem->status;
    EXPECT_NE(status, 0) << what;
    EXPECT_NE(status, 1) << what;
    for (int32_t j = 1; j <= program.net.chamber_count; ++j) {
      EXPECT_GE(program.net.chamber(j).head(1), -1e-6)
          << what << " " << test::epanet_node(k.network, j);
    }
  }
}

// A reducing valve beyond a sustaining valve that feeds a dead end (seed 102: V2, sustaining,
// J10 to J12; V1, reducing, J12 to J16, the end): the sustaining valve cannot hold its set
// point (whatever it passes, the dead end's demand fixes), and stays open; the reducing valve
// holds J16 at its own. The program checked both valves together, the rules opened both
// (between two held heads J12 floats), and freed again, the reducing valve was found to hold
// its set point alone: 20 solves made again, status -1. Now the reducing valve is checked once
// the sustaining valve's state holds, as in the time loop: one solve made again, J16's
// pressure at the set point. The time loop's start, which runs its steady step twice, found
// that state in its first; in the second, both valves again free, the sustaining valve became
// active and the reducing valve, active before, opened in its place, and then the sustaining
// valve, which feeds the dead end whatever the other does, opened too: J16 9.83 m above the
// set point. Now a valve whose junctions beyond float with every other valve about them open
// opens alone, and both ways hold J16 at the set point with the same heads and discharges.
TEST(NetworkNlpSweep, AReducingValveBeyondAnUnheldSustainingValveHoldsItsSetPoint) {
  install_network_run_operations();
  const SWEEP_CASE k = random_network(102, false);
  ASSERT_EQ(k.network.valves[0].type, "PRV");
  ASSERT_EQ(k.network.valves[1].type, "PSV");
  NETWORK_HOLDER newton, program;
  solve_both_ways(k, newton, program);
  ASSERT_EQ(program.net.optimisation_problem->status, 0);
  EXPECT_EQ(program.net.program_state_passes, 1);
  for (NETWORK_HOLDER* h : {&newton, &program}) {
    const char* what = h == &newton ? "time loop" : "program";
    EXPECT_EQ(h->net.valves(1).control_state(1), 1) << what;
    EXPECT_EQ(h->net.valves(2).control_state(1), 0) << what;
    const CHAMBER& end = *h->net.valves(1).downstream_chamber;
    EXPECT_NEAR(end.head(1) - network_atmospheric_head, k.network.valves[0].setting, 1e-6)
        << what;
  }
  expect_one_state(k, newton, program, "seed 102");
}

// The same network over a day of hourly steps of the time loop: each step starts from the
// valves' states of the step before with their unheld marks cleared, the sustaining valve
// becomes active again, and the reducing valve must keep holding J16 at its set point at every
// step, with the heads and discharges of the steady state.
TEST(NetworkNlpSweep, AReducingValveBeyondAnUnheldSustainingValveHoldsItsSetPointAllDay) {
  install_network_run_operations();
  SWEEP_CASE k = random_network(102, false);
  constexpr int32_t steps = 24;
  k.network.time_step = 3600.0;
  k.network.periods = steps;
  NETWORK_HOLDER day, steady, program;
  solve_both_ways(k, steady, program);
  build_sweep_case(day, k);
  day.net.end_time = steps * k.network.time_step - 1.0;
  {
    ConsoleCapture console;
    iterate_network_time_steps(day.net);
  }
  const CHAMBER& end = *day.net.valves(1).downstream_chamber;
  for (int32_t s = 1; s <= steps; ++s) {
    EXPECT_EQ(day.net.valves(1).control_state(s), 1) << "step " << s;
    EXPECT_EQ(day.net.valves(2).control_state(s), 0) << "step " << s;
    EXPECT_NEAR(end.head(s) - network_atmospheric_head, k.network.valves[0].setting, 1e-6)
        << "step " << s;
    for (int32_t j = 1; j <= day.net.pipes.size(); ++j) {
      EXPECT_NEAR(day.net.pipes(j).discharge(s), steady.net.pipes(j).discharge(1), 1e-6)
          << "step " << s << " P" << j;
    }
  }
}
}  // namespace
}  // namespace nolt
