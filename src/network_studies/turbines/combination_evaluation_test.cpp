// The evaluation of a table of pump combinations against the reference state.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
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

// One evaluation set-up: the fixture, its reference state and the evaluation's arrays.
struct EVALUATION {
  TURBINE_NETWORK f;
  REFERENCE_STATE r{f.net};
  int32_t mode;
  double offset = 20.0;
  Array1<double> values;
  Array2<int32_t> table;
  explicit EVALUATION(int32_t m) : mode(m) {}
  void run(double filter, bool iterate = true) {
    ConsoleCapture console;
    evaluate_pump_combinations(f.net, mode, filter, r.pumps, r.pipes, r.chambers, iterate, values,
                               table, offset);
  }
};

double production_in_service(const std::vector<int32_t>& members) {
  return test::production_in_service(members, 1e-7);
}

TEST(PumpCombinationEvaluation, PairsTakeTheProductionOfTheirTwoTurbines) {
  EVALUATION e(2);
  e.run(0.0);
  EXPECT_EQ(e.mode, 2);
  EXPECT_EQ(e.offset, 0.0);
  ASSERT_EQ(e.table.size(1), 2);
  ASSERT_EQ(e.table.size(2), 6);
  const int32_t pairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int32_t k = 1; k <= 6; ++k) {
    EXPECT_EQ(e.table(1, k), pairs[k - 1][0]);
    EXPECT_EQ(e.table(2, k), pairs[k - 1][1]);
    const double expected = production_in_service({pairs[k - 1][0], pairs[k - 1][1]});
    EXPECT_GT(expected, 0.05);
    EXPECT_TRUE(close(e.values(k), expected, 1e-6, 1e-5)) << "pair " << k;
  }
  // The last pair is in service, the members of the earlier ones are not.
  const NETWORK_BERNOULLI& net = e.f.net;
  EXPECT_TRUE(pump_in_service(net.pumps(3)) && pump_in_service(net.pumps(4)));
  EXPECT_FALSE(pump_in_service(net.pumps(1)) || pump_in_service(net.pumps(2)));
  EXPECT_TRUE(net.pumps(4).single_opening_factor);
}

TEST(PumpCombinationEvaluation, GroupOfTheFirstPumpsAndItsSecondCallWithTheFilter) {
  EVALUATION e(-3);
  e.run(0.0);
  EXPECT_EQ(e.mode, 3);
  ASSERT_EQ(e.table.size(1), 3);
  ASSERT_EQ(e.table.size(2), 1);
  EXPECT_EQ((std::vector<int32_t>{e.table(1, 1), e.table(2, 1), e.table(3, 1)}),
            (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(close(e.values(1), production_in_service({1, 2, 3}), 1e-6, 1e-5));
  // A value that is not the filter's is not evaluated again: no new problem.
  const IPOPT_PROBLEM* before = e.f.net.optimisation_problem.get();
  const double first = e.values(1);
  e.run(-1.0);
  EXPECT_EQ(e.f.net.optimisation_problem.get(), before);
  EXPECT_EQ(e.values(1), first);
  // A failed one is, from the state of its fixed point.
  e.values(1) = -1.0;
  e.run(-1.0);
  EXPECT_NE(e.f.net.optimisation_problem.get(), before);
  EXPECT_TRUE(close(e.values(1), first, 1e-6, 1e-5));
}

// A single-pump table that the caller gives is kept as it is and its N columns evaluated.
TEST(PumpCombinationEvaluation, SuppliedSinglePumpTableIsKept) {
  EVALUATION e(1);
  e.table.allocate(1, 4);
  for (int32_t k = 1; k <= 4; ++k) e.table(1, k) = 5 - k;
  e.run(0.0);
  ASSERT_EQ(e.table.size(2), 4);
  ASSERT_EQ(e.values.size(), 4);
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(e.table(1, k), 5 - k);
    EXPECT_TRUE(close(e.values(k), production_in_service({5 - k}), 1e-6, 1e-5)) << k;
  }
  EXPECT_TRUE(pump_in_service(e.f.net.pumps(1)));
  EXPECT_FALSE(pump_in_service(e.f.net.pumps(4)));
}

TEST(PumpCombinationEvaluation, FailedSolveRecordsMinusOne) {
  EVALUATION e(1);
  // Without the fixed point the final solve keeps every chamber above its elevation, which D
  // cannot reach.
  e.f.net.chamber(10).position.z = 200.0;
  e.run(0.0, false);
  ASSERT_EQ(e.values.size(), 4);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(e.values(k), -1.0) << k;
}

TEST(PumpCombinationEvaluation, ProgressLinesComeEveryHundredFailuresAndEvaluations) {
  // 21 turbines: 210 pairs, every one failing as above.
  TURBINE_NETWORK f(std::vector<TURBINE_NETWORK::BRANCH>(21), 0.6);
  const REFERENCE_STATE r(f.net);
  f.net.chamber(f.net.chamber_count).position.z = 200.0;
  int32_t mode = 2;
  double offset = 0.0;
  Array1<double> values;
  Array2<int32_t> table;
  ConsoleCapture console;
  evaluate_pump_combinations(f.net, mode, 0.0, r.pumps, r.pipes, r.chambers, false, values, table,
                             offset);
  std::string progress;
  std::istringstream lines(console.text());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Nbr ") != std::string::npos) progress += line + "\n";
  }
  EXPECT_EQ(progress, " Nbr bad combin:         101\n"
                      " Nbr bad combin:         201\n"
                      " Nbr eval combin:         200\n");
}

TEST(PumpCombinationEvaluation, SmallReferenceDischargesSkipTheirCombinations) {
  EVALUATION e(1);
  e.r.pumps(1) = 0.004;
  e.r.pumps(2) = -0.006;
  e.run(0.0);
  EXPECT_EQ(e.values(1), 0.0);  // skipped: its value stays as allocated
  EXPECT_NE(e.values(2), 0.0);  // evaluated
  EXPECT_GT(e.values(3), 0.05);
}

TEST(PumpCombinationEvaluation, PairsOfFewerThanTwoPumpsEvaluateNothing) {
  EVALUATION e(2);
  e.f.net.pump_count = 1;
  e.offset = 5.0;
  const IPOPT_PROBLEM* before = e.f.net.optimisation_problem.get();
  e.run(0.0);
  EXPECT_EQ(e.f.net.optimisation_problem.get(), before);
  EXPECT_EQ(e.offset, 0.0);
  EXPECT_EQ(e.f.net.chamber(10).minimum_value, 0.0);  // the entry settings still apply
}

TEST(PumpCombinationEvaluation, ModeWithoutATableStopsUnlessItHasNoMembers) {
  EVALUATION e(3);
  EXPECT_THROW(e.run(0.0), ProcessStop);
  // The combination of all pumps of a network without pumps: nothing to evaluate.
  EVALUATION none(0);
  const IPOPT_PROBLEM* before = none.f.net.optimisation_problem.get();
  none.run(0.0);
  EXPECT_EQ(none.f.net.optimisation_problem.get(), before);
  EXPECT_FALSE(none.values.is_allocated());
}

TEST(PumpCombinationEvaluation, SuppliedTableWithoutMembersSolvesTheRestoredNetworkOnce) {
  EVALUATION e(0);
  e.table.allocate(1, 1);
  e.table(1, 1) = 1;
  e.values.allocate(1);
  e.values(1) = 7.0;
  e.run(0.0);
  // No member: the value of a successful solve is 0.
  EXPECT_EQ(e.values(1), 0.0);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_FALSE(pump_in_service(e.f.net.pumps(i)));
}

}  // namespace
}  // namespace nolt
