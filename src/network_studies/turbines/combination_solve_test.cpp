// Minimum heads of the study and the solve of one combination at its mean discharge.

#include <gtest/gtest.h>

#include "core/console/console.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "network_studies/turbines/turbine_study_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;
using test::TURBINE_NETWORK;

DYNAMIC_LIST_OF_INTEGER members(std::initializer_list<int32_t> pumps) {
  DYNAMIC_LIST_OF_INTEGER m;
  m.init_list_of_integer(1);
  for (int32_t p : pumps) m.add_to_list_of_integer(p);
  return m;
}

// Two storage chambers (the second with its own minimum head) and three junctions.
struct HEADS_NETWORK {
  NETWORK_BERNOULLI net;
  HEADS_NETWORK() {
    net.allocate_network_elements(2, 0, 0, 0, 0, 0, 3);
    const double elevations[5] = {100.0, 95.0, 80.0, 0.0, -12.5};
    for (int32_t k = 1; k <= 5; ++k) {
      net.chamber(k).position.z = elevations[k - 1];
      net.chamber(k).minimum_value = -1e40;
    }
    net.chamber(2).minimum_value = 97.0;
  }
  std::vector<double> minimum_heads() {
    std::vector<double> v;
    for (int32_t k = 1; k <= net.chamber_count; ++k) v.push_back(net.chamber(k).minimum_value);
    return v;
  }
};

TEST(MinimumHeads, ModeOneSetsElevationPlusOffsetAndOtherModesRemoveIt) {
  struct CASE {
    int32_t mode;
    double offset;
    std::vector<double> expected;
  };
  const std::vector<CASE> cases = {
      {1, 0.0, {-1e40, 97.0, 80.0, 0.0, -12.5}},
      {1, 20.0, {-1e40, 97.0, 100.0, 20.0, 7.5}},
      {0, 20.0, {-1e40, 97.0, -1e40, -1e40, -1e40}},
      {2, 10.0, {-1e40, 97.0, -1e40, -1e40, -1e40}},
      {-1, 0.0, {-1e40, 97.0, -1e40, -1e40, -1e40}},
  };
  for (const CASE& c : cases) {
    HEADS_NETWORK f;
    f.net.chamber(3).minimum_value = 55.0;  // replaced in every mode
    set_chamber_minimum_heads(f.net, c.offset, c.mode);
    EXPECT_EQ(f.minimum_heads(), c.expected) << "mode " << c.mode;
  }
}

TEST(MinimumHeads, NetworkOfStorageChambersOnlyIsLeftUnchanged) {
  NETWORK_BERNOULLI net;
  net.allocate_network_elements(2, 0, 0, 0, 0, 0, 0);
  net.chamber(1).minimum_value = 3.0;
  net.chamber(2).minimum_value = -1e40;
  set_chamber_minimum_heads(net, 20.0, 1);
  EXPECT_EQ(net.chamber(1).minimum_value, 3.0);
  EXPECT_EQ(net.chamber(2).minimum_value, -1e40);
}

TEST(CombinationSolve, HeldPumpsEndAtTheirMeanDischarge) {
  for (const auto& m : {members({2}), members({1, 3}), members({1, 2, 4})}) {
    TURBINE_NETWORK f;
    for (int32_t j = 1; j <= m.count; ++j) set_pump_in_service(f.net, f.net.pumps(m.values(j)), true);
    solve_combination_at_mean_discharge(f.net, true, m, 1.0, 1e-5, 0);
    ASSERT_TRUE(study_solve_succeeded(f.status())) << f.status();
    double deviation = 0.0;
    for (int32_t j = 1; j <= m.count; ++j) {
      const PUMP_LINEAR& u = f.net.pumps(m.values(j));
      deviation += std::fabs(u.bep_discharge - u.discharge(1)) / m.count;
      EXPECT_EQ(u.opening_unknown, -1);
      EXPECT_EQ(u.bep_unknown, -1);
      EXPECT_EQ(u.opening_factor(1), 1.0);
      // The turbine takes water from the bypass and head from the flow.
      EXPECT_GT(u.discharge(1), 0.001);
      EXPECT_GT(pump_step_production(f.net, u, 1), 0.05);
    }
    EXPECT_LE(deviation, 1e-5);
    // The solution meets each turbine's law: H_B - H_A = -a - c (3600 Q)^2.
    for (int32_t j = 1; j <= m.count; ++j) {
      const PUMP_LINEAR& u = f.net.pumps(m.values(j));
      const double x = 3600.0 * u.discharge(1);
      const double law = u.head_coefficients(3) - u.head_coefficients(2) * x * x;
      EXPECT_TRUE(close(u.second_chamber->head(1) - u.first_chamber->head(1), law, 1e-6, 1e-6));
    }
    // The list holds the network's problem only.
    EXPECT_EQ(problem_list().count, 1);
    EXPECT_EQ(problem_list().items(1).problem, f.net.optimisation_problem.get());
  }
}

TEST(CombinationSolve, OneSolveWithoutIterationSetsTheFactoredMean) {
  TURBINE_NETWORK f;
  set_pump_in_service(f.net, f.net.pumps(3), true);
  f.net.pumps(3).discharge(1) = 0.024;
  solve_combination_at_mean_discharge(f.net, false, members({3}), 0.5, 1e-5, 0);
  EXPECT_EQ(f.net.pumps(3).bep_discharge, 0.012);
  EXPECT_EQ(f.net.optimisation_problem->max_iter, 2000);
  EXPECT_EQ(f.net.optimisation_problem->linear_solver, "ma97");
  EXPECT_FALSE(f.net.optimisation_problem->print_report);
}

TEST(CombinationSolve, PairsAreSolvedAtPrintLevelFive) {
  struct CASE {
    std::vector<int32_t> pumps;
    int32_t expected;
  };
  for (const CASE& c : std::vector<CASE>{{{2}, 0}, {{1, 2}, 5}, {{1, 2, 3}, 0}, {{}, 0}}) {
    TURBINE_NETWORK f;
    DYNAMIC_LIST_OF_INTEGER m = members({});
    for (int32_t p : c.pumps) {
      m.add_to_list_of_integer(p);
      set_pump_in_service(f.net, f.net.pumps(p), true);
    }
    solve_combination_at_mean_discharge(f.net, false, m, 1.0, 1e-5, 0);
    EXPECT_EQ(f.net.optimisation_problem->print_level, c.expected) << c.pumps.size();
    EXPECT_TRUE(study_solve_succeeded(f.status()));
  }
}

TEST(CombinationSolve, ToleranceOfOneHundredThousandLeavesTheNetworkUntouched) {
  TURBINE_NETWORK f;
  const IPOPT_PROBLEM* before = f.net.optimisation_problem.get();
  set_pump_in_service(f.net, f.net.pumps(1), true);
  solve_combination_at_mean_discharge(f.net, true, members({1}), 1.0, 100000.0, 0);
  EXPECT_EQ(f.net.optimisation_problem.get(), before);
  EXPECT_EQ(f.net.pumps(1).bep_discharge, 0.03);
  EXPECT_EQ(f.net.pumps(1).bep_unknown, -1);
}

TEST(CombinationSolve, NonConvergingCombinationEndsAfterFiftyPassesWithItsWarning) {
  TURBINE_NETWORK f;
  set_pump_in_service(f.net, f.net.pumps(1), true);
  set_pump_in_service(f.net, f.net.pumps(4), true);
  ConsoleCapture console;
  // No deviation is below a negative tolerance.
  solve_combination_at_mean_discharge(f.net, true, members({1, 4}), 1.0, -1.0, 0);
  EXPECT_NE(console.text().find(" WARNING: the combination of pumps 1 4 found no steady mean "
                                "discharge in 50 solves"),
            std::string::npos);
  EXPECT_FALSE(study_solve_succeeded(f.status()));
}

}  // namespace
}  // namespace nolt
