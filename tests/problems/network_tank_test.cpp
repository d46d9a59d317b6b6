// A tank filled from a fixed-head reservoir through one Hazen-Williams pipe (no inertia), the
// water balance of every accepted step, and the Newton convergence of one step.
//
// Tank of plan area A_t, level h, fed from a reservoir at level H: Q = k (H - h)^e with
// e = 1/1.852 (0.54 rounded) and k = (C^1.852 D^4.8704 / (10.67 L))^e, so that
// A_t dh/dt = k (H - h)^e integrates to
//     (H - h)^(1 - e) = (H - h0)^(1 - e) - (1 - e) k t / A_t.
// The implicit step is first order: the error at the end time halves with dt.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

constexpr double big_h = 20.0, h0 = 2.0, tank_area = 50.0, d = 0.2, l = 500.0, c_hw = 120.0;
constexpr double end_time = 1800.0;

NETWORK_CASE tank_case(double dt) {
  NETWORK_CASE c;
  c.stores = {{0.0, big_h}, {0.0, h0, tank_area, 30.0, false}};
  c.links = {{1, 2, d, l, c_hw, 8, 0.05}};
  c.time_step = dt;
  return c;
}

double exact_level(double t) {
  const double e = 1.0 / 1.852;
  const double k = std::pow(std::pow(c_hw, 1.852) * std::pow(d, 4.8704) / (10.67 * l), e);
  return big_h -
         std::pow(std::pow(big_h - h0, 1.0 - e) - (1.0 - e) * k * t / tank_area, 1.0 / (1.0 - e));
}

class NetworkTank : public ::testing::Test {
 protected:
  void SetUp() override { install_network_run_operations(); }
};

TEST_F(NetworkTank, LevelFollowsTheExactFillingAtFirstOrder) {
  std::vector<double> errors;
  for (const double dt : {60.0, 30.0, 15.0, 7.5}) {
    NETWORK_HOLDER h;
    test::build_case(h, tank_case(dt));
    h.net.end_time = end_time - dt / 2.0;  // the last step ends at end_time
    iterate_network_time_steps(h.net);
    EXPECT_DOUBLE_EQ(h.net.current_time, end_time);
    errors.push_back(std::fabs(h.net.chamber(2).level(1) - exact_level(end_time)));
  }
  for (size_t i = 1; i < errors.size(); ++i) {
    const double order = std::log2(errors[i - 1] / errors[i]);
    EXPECT_NEAR(order, 1.0, 0.1) << "dt " << 60.0 / std::pow(2.0, double(i));
    RecordProperty("observed_order_" + std::to_string(i), std::to_string(order));
  }
  EXPECT_LT(errors.back(), 2e-3);
}

// inflow - outflow - demand - storage change / dt of every chamber, over the largest flow.
double largest_imbalance(NETWORK_BERNOULLI& net, const std::vector<double>& before, double dt,
                         const std::vector<double>& demands) {
  double largest_flow = 0.0;
  for (PIPE& p : net.pipes) largest_flow = std::max(largest_flow, std::fabs(p.discharge(1)));
  double worst = 0.0;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    if (c.imposed_head) continue;
    double net_inflow = 0.0;
    for (PIPE& p : net.pipes) {
      if (p.downstream_chamber == &c) net_inflow += p.discharge(1);
      if (p.upstream_chamber == &c) net_inflow -= p.discharge(1);
    }
    const bool junction = k > net.plain_chamber_count;
    const double storage = junction ? 0.0 : (c.volume(1) - before[static_cast<size_t>(k)]) / dt;
    const double demand =
        junction ? demands[static_cast<size_t>(k - net.plain_chamber_count - 1)] : 0.0;
    worst = std::max(worst, std::fabs(net_inflow - demand - storage) / largest_flow);
  }
  return worst;
}

// Accepted steps one at a time: each run of the loop takes one step from its start time.
void expect_balanced_steps(const NETWORK_CASE& c, int32_t steps) {
  NETWORK_HOLDER h;
  test::build_case(h, c);
  std::vector<double> demands;
  for (const auto& j : c.junctions) demands.push_back(j.demand);
  double t = 0.0;
  for (int32_t n = 1; n <= steps; ++n) {
    std::vector<double> before(static_cast<size_t>(h.net.chamber_count) + 1, 0.0);
    for (int32_t k = 1; k <= h.net.chamber_count; ++k) before[k] = h.net.chamber(k).volume(1);
    const double dt = h.net.time_step;
    h.net.start_time = t;
    h.net.end_time = t + dt / 2.0;
    iterate_network_time_steps(h.net);
    EXPECT_DOUBLE_EQ(h.net.current_time, t + dt);
    t = h.net.current_time;
    EXPECT_LT(largest_imbalance(h.net, before, dt, demands), 1e-10) << "step " << n;
  }
}

TEST_F(NetworkTank, EveryAcceptedStepClosesTheWaterBalance) {
  expect_balanced_steps(tank_case(60.0), 10);
  NETWORK_CASE loops = test::three_loop_case();
  // One store of the case becomes a tank, so that storage enters the balance too.
  loops.stores[1] = {0.0, 39.8, 200.0, 50.0, false};
  loops.time_step = 30.0;
  expect_balanced_steps(loops, 10);
}

// A tank of roof 5 m (250 m3 below it) filled from a 20 m reservoir past its roof: its
// inflow closes as it reaches the roof (the largest inflow passes what its outflow takes, the
// others close), so that its level holds at the roof and every step closes its balance.
TEST(NetworkTanks, RoofHoldsTheLevel) {
  install_network_run_operations();
  constexpr double roof = 5.0;
  struct CASE {
    const char* name;
    bool second_inflow;
    double demand;  // m3/s taken from the tank through a junction
    bool sparse;
  };
  const CASE cases[] = {{"one inflow", false, 0.0, false},
                        {"one inflow and a demand", false, 0.02, false},
                        {"two inflows and a demand", true, 0.02, false},
                        {"two inflows and a demand, sparse", true, 0.02, true}};
  for (const CASE& k : cases) {
    NETWORK_CASE c;
    c.stores = {{0.0, big_h}, {0.0, 4.0, tank_area, roof, false}};
    c.links = {{1, 2, d, l, c_hw, 8, 0.05}};
    if (k.second_inflow) c.links.push_back({1, 2, 0.1, l, c_hw, 8, 0.01});
    if (k.demand > 0.0) {
      c.junctions = {{0.0, k.demand, 4.0}};
      c.links.push_back({2, 3, d, 100.0, c_hw, 8, k.demand});
    }
    c.time_step = 60.0;
    NETWORK_HOLDER h;
    test::build_case(h, c);
    h.net.use_sparse_solver = k.sparse;
    std::vector<double> demands;
    for (const auto& j : c.junctions) demands.push_back(j.demand);
    CHAMBER& tank = h.net.chamber(2);
    double t = 0.0;
    bool reached = false;
    for (int32_t n = 1; n <= 30; ++n) {
      std::vector<double> before(static_cast<size_t>(h.net.chamber_count) + 1, 0.0);
      for (int32_t j = 1; j <= h.net.chamber_count; ++j) before[j] = h.net.chamber(j).volume(1);
      h.net.start_time = t;
      h.net.end_time = t + 30.0;
      iterate_network_time_steps(h.net);
      t = h.net.current_time;
      EXPECT_LT(largest_imbalance(h.net, before, 60.0, demands), 1e-10) << k.name << " " << n;
      EXPECT_LE(tank.height(1), roof * (1.0 + 1e-12)) << k.name << " step " << n;
      reached = reached || tank.height(1) >= roof * (1.0 - 1e-12);
    }
    // 50 m3 at about 0.07 m3/s: the roof is reached within the half hour, and held.
    EXPECT_TRUE(reached) << k.name;
    EXPECT_TRUE(test::close(tank.height(1), roof, 1e-9, 0.0)) << k.name << " " << tank.height(1);
    double inflow = 0.0;
    for (PIPE& p : h.net.pipes) {
      if (p.downstream_chamber == &tank) inflow += p.discharge(1);
    }
    EXPECT_TRUE(test::close(inflow, k.demand, 1e-9, 0.0)) << k.name;
    // A second inflow is closed, not reversed.
    if (k.second_inflow) {
      EXPECT_EQ(h.net.pipes(2).discharge(1), 0.0) << k.name;
    }
  }
}

// The static start holds the tanks at their levels while it finds the network's steady
// state: a free tank of 141.26 m2 that feeds a demand of 0.398 m3/s beside a reservoir, and
// one that a reservoir fills, start the run where they were (a start that let them move
// would leave each some seconds of its flow off), while their pipes carry the flows of the
// held levels. Dense and sparse.
TEST(NetworkTanks, TheStaticStartLeavesFreeTanksWhereTheyAre) {
  install_network_run_operations();
  for (const bool sparse : {false, true}) {
    NETWORK_CASE c;
    c.stores = {{0.0, 40.0},
                {0.0, 30.7089, 141.26, 40.0, false},
                {0.0, 20.0, 141.26, 40.0, false}};
    c.junctions = {{0.0, 0.398, 30.0}};
    c.links = {{2, 4, 0.6, 100.0, c_hw, 8, 0.3},
               {1, 4, 0.3, 2000.0, c_hw, 8, 0.1},
               {1, 3, 0.3, 500.0, c_hw, 8, 0.1}};
    NETWORK_HOLDER h;
    test::build_case(h, c);
    h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
    const std::string what = sparse ? "sparse" : "dense";
    std::vector<std::array<double, 4>> before;
    for (int32_t k = 2; k <= 3; ++k) {
      const CHAMBER& t = h.net.chamber(k);
      before.push_back({t.volume(1), t.volume_start(1), t.height(1), t.head(1)});
    }
    start_network_computation(h.net);
    for (int32_t k = 2; k <= 3; ++k) {
      const CHAMBER& t = h.net.chamber(k);
      const std::array<double, 4> after{t.volume(1), t.volume_start(1), t.height(1), t.head(1)};
      EXPECT_EQ(after, before[size_t(k - 2)]) << what << ", tank " << k;
      EXPECT_FALSE(t.volume_constant) << what << ", tank " << k;
    }
    // The tank feeds the junction and the reservoir fills the other.
    EXPECT_GT(h.net.pipes(1).discharge(1), 0.1) << what;
    EXPECT_GT(h.net.pipes(3).discharge(1), 0.01) << what;
  }
}

// The warnings of a run that tank 1 is empty.
size_t empty_tank_warnings(const std::string& text) {
  size_t warnings = 0;
  for (size_t at = text.find(" WARNING : the tank 1 is empty"); at != std::string::npos;
       at = text.find(" WARNING : the tank 1 is empty", at + 1)) {
    ++warnings;
  }
  return warnings;
}

// A tank of 100 m2 holding 200 m3 above its bottom at 40 m, the only supply of two junctions
// in a row that draw 0.01 and 0.005 m3/s, over twelve hourly steps. The tank holds three
// hours and a half of their demand: each of the first three steps draws 54 m3, the fourth
// has 38 m3 left, which both junctions share in proportion to their demands (38 / 54 of
// them), and from the fifth on the junctions are cut off from every supply and take nothing.
// The tank stays at its bottom, every balance holds, and each step that leaves the junctions
// short says so.
TEST(NetworkTanks, AnEmptiedTankGivesTheJunctionsItAloneSuppliesWhatItHolds) {
  install_network_run_operations();
  for (const bool sparse : {false, true}) {
    NETWORK_CASE c;
    c.stores = {{40.0, 2.0, 100.0, 5.0, false}};
    c.junctions = {{0.0, 0.01, 40.0}, {0.0, 0.005, 40.0}};
    c.links = {{1, 2, 0.2, 300.0, 120.0, 8, 0.01}, {2, 3, 0.2, 300.0, 120.0, 8, 0.005}};
    c.time_step = 3600.0;
    c.periods = 12;
    NETWORK_HOLDER h;
    test::build_case(h, c);
    h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
    h.net.end_time = c.periods * c.time_step - 1.0;
    ConsoleCapture console;
    iterate_network_time_steps(h.net);
    const std::string what = sparse ? "sparse" : "dense";
    EXPECT_EQ(h.net.time_step, c.time_step) << what;
    const double demand = 0.015;
    for (int32_t k = 1; k <= c.periods; ++k) {
      const double share = k <= 3 ? 1.0 : k == 4 ? 38.0 / 54.0 : 0.0;
      const double q1 = h.net.pipes(1).discharge(k), q2 = h.net.pipes(2).discharge(k);
      EXPECT_TRUE(test::close(q1, share * demand, 1e-12, 1e-9)) << what << " step " << k << " " << q1;
      EXPECT_TRUE(test::close(q2, share * 0.005, 1e-12, 1e-9)) << what << " step " << k << " " << q2;
      const double volume = std::max(0.0, 200.0 - 54.0 * k);
      EXPECT_TRUE(test::close(h.net.chamber(1).volume(k), volume, 1e-9, 1e-12))
          << what << " step " << k << " " << h.net.chamber(1).volume(k);
      EXPECT_TRUE(std::isfinite(h.net.chamber(2).head(k)) && std::isfinite(h.net.chamber(3).head(k)))
          << what << " step " << k;
    }
    // One warning for each of the nine steps from the fourth on, the fourth's with its share.
    const std::string text = console.text();
    EXPECT_EQ(empty_tank_warnings(text), 9u) << what << "\n" << text;
    EXPECT_NE(text.find(" WARNING : the tank 1 is empty at time 14400 : 2 junctions that it alone "
                        "supplies take 0.0105555"),
              std::string::npos)
        << text;
  }
}

// The tank of the test above, fed while it empties, through a pipe from a reservoir at 45 m
// or by a pump from one at 30 m. Held at its bottom (40 m), its supply brings it q_in, which
// the reservoir's pipe or the pump's law gives at that level: the step in which it empties
// gives the junctions what it held at the step's start over the step and q_in, and every step
// after passes them q_in, with a WARNING each. The steps before draw their whole demand. The
// step stopped without convergence, its junctions given the share of a tank that took nothing.
TEST(NetworkTanks, AnEmptiedTankPassesOnWhatItsSupplyBringsIt) {
  install_network_run_operations();
  struct SUPPLY {
    const char* name;
    bool pump;
    double q_in;  // m3/s into the tank held at its bottom
  };
  const double e = 1.0 / 1.852;
  const double pipe_in =
      std::pow(5.0 * std::pow(120.0, 1.852) * std::pow(0.08, 4.8704) / (10.67 * 500.0), e);
  // The pump's law 4/3 h0 - h0/3 (q / q0)^2 against the lift of 10 m.
  const double pump_in = 0.004 * std::sqrt((16.0 - 10.0) / 4.0);
  for (const SUPPLY& k : {SUPPLY{"pipe", false, pipe_in}, SUPPLY{"pump", true, pump_in}}) {
    for (const bool sparse : {false, true}) {
      NETWORK_CASE c;
      c.stores = {{40.0, 2.0, 100.0, 5.0, false}, {0.0, k.pump ? 30.0 : 45.0}};
      c.junctions = {{0.0, 0.01, 40.0}, {0.0, 0.005, 40.0}};
      c.links = {{1, 3, 0.2, 300.0, 120.0, 8, 0.01}, {3, 4, 0.2, 300.0, 120.0, 8, 0.005}};
      if (k.pump) {
        c.pumps = {{2, 1, 12.0, 0.004, 0.004}};
      } else {
        c.links.push_back({2, 1, 0.08, 500.0, 120.0, 8, 0.003});
      }
      c.time_step = 3600.0;
      c.periods = 12;
      NETWORK_HOLDER h;
      test::build_case(h, c);
      h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
      h.net.end_time = c.periods * c.time_step - 1.0;
      const std::string what = std::string(k.name) + (sparse ? ", sparse" : ", dense");
      ConsoleCapture console;
      try {
        iterate_network_time_steps(h.net);
      } catch (const ProcessStop& s) {
        ADD_FAILURE() << what << ": " << s.message();
        continue;
      }
      EXPECT_EQ(h.net.time_step, c.time_step) << what;
      CHAMBER& tank = h.net.chamber(1);
      int32_t empty = 0;  // the step in which it empties
      for (int32_t n = 1; n <= c.periods; ++n) {
        const double q_in = k.pump ? h.net.pumps(1).discharge(n) : h.net.pipes(3).discharge(n);
        const double out = h.net.pipes(1).discharge(n);
        const double start = n == 1 ? 200.0 : tank.volume(n - 1);
        EXPECT_TRUE(test::close(tank.volume(n), start + c.time_step * (q_in - out), 1e-9, 1e-9))
            << what << " step " << n;
        EXPECT_GE(tank.volume(n), -1e-12 * 200.0) << what << " step " << n;
        // J2 takes its share of what J1 passes on.
        EXPECT_TRUE(test::close(h.net.pipes(2).discharge(n), out / 3.0, 1e-12, 1e-12))
            << what << " step " << n;
        // Emptied to rounding, its volume may be left at 1e-15 m3 of either sign.
        if (empty == 0 && tank.volume(n) > 1e-9 * 200.0) {
          EXPECT_TRUE(test::close(out, 0.015, 1e-12, 0.0)) << what << " step " << n;
          continue;
        }
        if (empty == 0) {
          empty = n;
          EXPECT_TRUE(test::close(out, start / c.time_step + k.q_in, 1e-9, 1e-12))
              << what << " step " << n << ": " << out;
        } else {
          EXPECT_TRUE(test::close(out, k.q_in, 1e-9, 1e-12)) << what << " step " << n << ": " << out;
        }
        EXPECT_TRUE(test::close(q_in, k.q_in, 1e-9, 1e-12)) << what << " step " << n;
      }
      EXPECT_GT(empty, 1) << what;
      const std::string text = console.text();
      EXPECT_EQ(empty_tank_warnings(text), size_t(c.periods - empty + 1)) << what << "\n" << text;
    }
  }
}

TEST_F(NetworkTank, ThreeLoopStepConvergesQuadratically) {
  NETWORK_HOLDER h;
  test::build_case(h, test::three_loop_case());
  h.net.end_time = 0.5;  // one step
  iterate_network_time_steps(h.net);
  const DYNAMIC_LIST_OF_DOUBLE& x = h.net.last_step_increments;
  ASSERT_GE(x.count, 4);
  std::ostringstream trace;
  trace.precision(3);
  for (int32_t i = 1; i <= x.count; ++i) trace << x.values(i) << " ";
  RecordProperty("increments", trace.str());
  EXPECT_LE(x.values(x.count), 1e-10);
  for (int32_t i = 3; i <= x.count; ++i) {
    if (x.values(i - 1) < 1e-7) break;  // below it rounding sets the increments
    EXPECT_LE(x.values(i), 10.0 * x.values(i - 1) * x.values(i - 1)) << "iteration " << i;
  }
}

}  // namespace
}  // namespace nolt
