// The evaluation of a table of pump combinations against the reference state.

#include <gtest/gtest.h>

#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/turbines/turbine_study_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;
using test::TURBINE_NETWORK;

// The reference first-step state of the fixture: pumps, pipes, chambers (volumes of the
// storage chambers, heads of the others).
struct REFERENCE_STATE {
  Array1<double> pumps, pipes, chambers;
  explicit REFERENCE_STATE(const NETWORK_BERNOULLI& net)
      : pumps(net.pump_count), pipes(net.pipe_count), chambers(net.chamber_count) {
    for (int32_t i = 1; i <= net.pump_count; ++i) pumps(i) = net.pumps(i).discharge(1);
    for (int32_t i = 1; i <= net.pipe_count; ++i) pipes(i) = net.pipes(i).discharge(1);
    for (int32_t i = 1; i <= net.chamber_count; ++i) {
      const CHAMBER& c = *net.chamber_slots(i);
      chambers(i) = i <= net.plain_chamber_count ? c.volume(1) : c.head(1);
    }
  }
};

// The first-step production of the pumps with only them in service, from a solve of the
// network as the heuristic search makes it.
double production_in_service(const std::vector<int32_t>& members) {
  TURBINE_NETWORK f;
  DYNAMIC_LIST_OF_INTEGER m;
  m.init_list_of_integer(1);
  for (int32_t p : members) {
    m.add_to_list_of_integer(p);
    set_pump_in_service(f.net, f.net.pumps(p), true);
  }
  solve_combination_at_mean_discharge(f.net, true, m, 1.0, 1e-7, 0);
  double sum = 0.0;
  for (int32_t p : members) sum += pump_step_production(f.net, f.net.pumps(p), 1);
  return sum;
}

TEST(PumpCombinationEvaluation, PairsTakeTheProductionOfTheirTwoTurbines) {
  TURBINE_NETWORK f;
  const REFERENCE_STATE r(f.net);
  int32_t mode = 2;
  double offset = 20.0;
  Array1<double> values;
  Array2<int32_t> table;
  ConsoleCapture console;
  evaluate_pump_combinations(f.net, mode, 0.0, r.pumps, r.pipes, r.chambers, true, values, table,
                             offset);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(offset, 0.0);
  ASSERT_EQ(table.size(1), 2);
  ASSERT_EQ(table.size(2), 6);
  const int32_t pairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int32_t k = 1; k <= 6; ++k) {
    EXPECT_EQ(table(1, k), pairs[k - 1][0]);
    EXPECT_EQ(table(2, k), pairs[k - 1][1]);
    const double expected = production_in_service({pairs[k - 1][0], pairs[k - 1][1]});
    EXPECT_GT(expected, 0.05);
    EXPECT_TRUE(close(values(k), expected, 1e-6, 1e-5)) << "pair " << k;
  }
  // The last pair is in service, the members of the earlier ones are not.
  EXPECT_TRUE(pump_in_service(f.net.pumps(3)));
  EXPECT_TRUE(pump_in_service(f.net.pumps(4)));
  EXPECT_FALSE(pump_in_service(f.net.pumps(1)));
  EXPECT_FALSE(pump_in_service(f.net.pumps(2)));
  EXPECT_TRUE(f.net.pumps(4).single_opening_factor);
}

TEST(PumpCombinationEvaluation, GroupOfTheFirstPumpsAndItsSecondCallWithTheFilter) {
  TURBINE_NETWORK f;
  const REFERENCE_STATE r(f.net);
  int32_t mode = -3;
  double offset = 0.0;
  Array1<double> values;
  Array2<int32_t> table;
  ConsoleCapture console;
  evaluate_pump_combinations(f.net, mode, 0.0, r.pumps, r.pipes, r.chambers, true, values, table,
                             offset);
  EXPECT_EQ(mode, 3);
  ASSERT_EQ(table.size(1), 3);
  ASSERT_EQ(table.size(2), 1);
  EXPECT_EQ((std::vector<int32_t>{table(1, 1), table(2, 1), table(3, 1)}),
            (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(close(values(1), production_in_service({1, 2, 3}), 1e-6, 1e-5));
  // A value that is not the filter's is not evaluated again: no new problem.
  const IPOPT_PROBLEM* before = f.net.optimisation_problem.get();
  const double first = values(1);
  evaluate_pump_combinations(f.net, mode, -1.0, r.pumps, r.pipes, r.chambers, true, values,
                             table, offset);
  EXPECT_EQ(f.net.optimisation_problem.get(), before);
  EXPECT_EQ(values(1), first);
  // A failed one is, from the state of its fixed point.
  values(1) = -1.0;
  evaluate_pump_combinations(f.net, mode, -1.0, r.pumps, r.pipes, r.chambers, true, values, table,
                             offset);
  EXPECT_NE(f.net.optimisation_problem.get(), before);
  EXPECT_TRUE(close(values(1), first, 1e-6, 1e-5));
}

TEST(PumpCombinationEvaluation, FailedSolveRecordsMinusOne) {
  TURBINE_NETWORK f;
  const REFERENCE_STATE r(f.net);
  // Without the fixed point the final solve keeps every chamber above its elevation, which D
  // cannot reach.
  f.net.chamber(10).position.z = 200.0;
  int32_t mode = 1;
  double offset = 0.0;
  Array1<double> values;
  Array2<int32_t> table;
  ConsoleCapture console;
  evaluate_pump_combinations(f.net, mode, 0.0, r.pumps, r.pipes, r.chambers, false, values, table,
                             offset);
  ASSERT_EQ(values.size(), 4);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(values(k), -1.0) << k;
}

TEST(PumpCombinationEvaluation, SmallReferenceDischargesSkipTheirCombinations) {
  TURBINE_NETWORK f;
  REFERENCE_STATE r(f.net);
  r.pumps(1) = 0.004;
  r.pumps(2) = -0.006;
  int32_t mode = 1;
  double offset = 0.0;
  Array1<double> values;
  Array2<int32_t> table;
  ConsoleCapture console;
  evaluate_pump_combinations(f.net, mode, 0.0, r.pumps, r.pipes, r.chambers, true, values, table,
                             offset);
  EXPECT_EQ(values(1), 0.0);  // skipped: its value stays as allocated
  EXPECT_NE(values(2), 0.0);  // evaluated
  EXPECT_GT(values(3), 0.05);
}

TEST(PumpCombinationEvaluation, PairsOfFewerThanTwoPumpsEvaluateNothing) {
  TURBINE_NETWORK f;
  f.net.pump_count = 1;
  const REFERENCE_STATE r(f.net);
  const IPOPT_PROBLEM* before = f.net.optimisation_problem.get();
  int32_t mode = 2;
  double offset = 5.0;
  Array1<double> values;
  Array2<int32_t> table;
  evaluate_pump_combinations(f.net, mode, 0.0, r.pumps, r.pipes, r.chambers, true, values, table,
                             offset);
  EXPECT_EQ(f.net.optimisation_problem.get(), before);
  EXPECT_EQ(offset, 0.0);
  EXPECT_EQ(f.net.chamber(10).minimum_value, 0.0);  // the entry settings still apply
}

TEST(PumpCombinationEvaluation, ModeWithoutATableStops) {
  TURBINE_NETWORK f;
  const REFERENCE_STATE r(f.net);
  int32_t mode = 3;
  double offset = 0.0;
  Array1<double> values;
  Array2<int32_t> table;
  EXPECT_THROW(evaluate_pump_combinations(f.net, mode, 0.0, r.pumps, r.pipes, r.chambers, true,
                                          values, table, offset),
               ProcessStop);
}

}  // namespace
}  // namespace nolt
