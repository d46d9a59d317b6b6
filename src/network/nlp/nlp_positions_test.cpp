#include "network/nlp/nlp_positions.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_fixture.hpp"
#include "network/numbering/numbering.hpp"

namespace nolt {
namespace {

// Counts and positions of the fixture's 3-step horizon, worked by hand from its numbering
// (nlp_fixture.hpp): step 1 has 16 unknowns and 15 constraints; steps 2 and 3 lose the
// roughness of P1, the pump's Qbep and its Qbep constraint: 14 and 14.
class NetworkNlpPositions : public ::testing::Test {
 protected:
  void SetUp() override { build_network_nlp(f.net); }
  test::NLP_NETWORK f;
};

TEST_F(NetworkNlpPositions, StepCountsAndSizesFollowTheElements) {
  const NETWORK_BERNOULLI& net = f.net;
  ASSERT_EQ(net.step_counts.size(1), 3);
  const int32_t expected[3][2] = {{16, 15}, {14, 14}, {14, 14}};
  for (int32_t r = 1; r <= 3; ++r) {
    EXPECT_EQ(net.step_counts(r, 1), expected[r - 1][0]) << "step " << r;
    EXPECT_EQ(net.step_counts(r, 2), expected[r - 1][1]) << "step " << r;
  }
  EXPECT_EQ(net.optimisation_problem->n, 44);
  EXPECT_EQ(net.optimisation_problem->m, 43);
  EXPECT_EQ(net.max_step_unknowns, 16);
  EXPECT_EQ(net.max_step_constraints, 15);
}

TEST_F(NetworkNlpPositions, TheNumberingIsTheOneWorkedByHand) {
  const NETWORK_BERNOULLI& net = f.net;
  const auto& c = [&](int32_t k) -> const CHAMBER& { return *net.chamber_slots(k); };
  EXPECT_EQ(c(1).unknown_number, 1);
  EXPECT_EQ(c(3).unknown_number, 7);
  EXPECT_EQ(c(5).unknown_number, 8);
  EXPECT_EQ(c(4).unknown_number, 13);
  EXPECT_EQ(c(2).unknown_number, 14);
  EXPECT_EQ(c(2).air_unknown_number, 15);
  EXPECT_EQ(c(2).air_constraint_number, 14);
  const int32_t pipes[5] = {2, 9, 16, 10, 11};
  for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(net.pipes(j).unknown_number, pipes[j - 1]) << j;
  EXPECT_EQ(net.pipes(1).parameter_unknown, 3);
  EXPECT_EQ(net.valves(1).unknown_number, 12);
  const PUMP_LINEAR& u = net.pumps(1);
  EXPECT_EQ(u.discharge_unknown, 4);
  EXPECT_EQ(u.opening_unknown, 5);
  EXPECT_EQ(u.bep_unknown, 6);
  EXPECT_EQ(u.constraint_number, 3);
  EXPECT_EQ(u.operating_range_constraint, 4);
  EXPECT_EQ(u.bep_range_constraint, 5);
}

TEST_F(NetworkNlpPositions, PositionsOfUnknownsAndConstraints) {
  const NETWORK_BERNOULLI& net = f.net;
  // (local number, step, position): step 1 as numbered; later steps skip the roughness (3)
  // and Qbep (6) numbers, S(2) = 16, S(3) = 30.
  const int32_t unknowns[][3] = {{1, 1, 1},  {16, 1, 16}, {1, 2, 17},  {2, 2, 18},
                                 {4, 2, 19}, {5, 2, 20},  {7, 2, 21},  {16, 2, 30},
                                 {1, 3, 31}, {4, 3, 33},  {15, 3, 43}, {16, 3, 44}};
  for (const auto& [q, r, p] : unknowns) {
    EXPECT_EQ(global_unknown_index(net, q, r), p) << "unknown " << q << " step " << r;
  }
  // Constraints: C(2) = 15, C(3) = 29; after the Qbep constraint (5) one lower.
  const int32_t constraints[][3] = {{1, 1, 1},  {15, 1, 15}, {1, 2, 16}, {4, 2, 19},
                                    {6, 2, 20}, {15, 2, 29}, {1, 3, 30}, {15, 3, 43}};
  for (const auto& [q, r, p] : constraints) {
    EXPECT_EQ(global_constraint_index(net, q, r), p) << "constraint " << q << " step " << r;
  }
  // Referred to from the next step: -h at step g is unknown h of step g - 1; from step 2 the
  // local number itself; at step 1 the given state, no column.
  const int32_t previous[][3] = {{-1, 2, 1},   {-7, 2, 7},   {-1, 3, 17}, {-4, 3, 19},
                                 {-16, 3, 30}, {-14, 3, 28}, {-1, 1, 0}};
  for (const auto& [h, g, p] : previous) {
    EXPECT_EQ(global_unknown_column(net, h, g), p) << "number " << h << " step " << g;
  }
  EXPECT_EQ(global_unknown_index_with_previous(net, 5, 3), global_unknown_index(net, 5, 3));
  EXPECT_EQ(global_unknown_index_with_previous(net, -5, 3), global_unknown_index(net, 5, 2));
  EXPECT_EQ(global_unknown_column(net, 0, 2), 0);
  // Each step's first unknown: S(r) + 1.
  for (const auto& [r, p] : {std::pair{1, 1}, std::pair{2, 17}, std::pair{3, 31}}) {
    EXPECT_EQ(first_unknown_of_step(net, r), p) << "step " << r;
    EXPECT_EQ(first_unknown_of_step(net, r), global_unknown_index(net, 1, r)) << "step " << r;
  }
}

// Every unknown of every step, the time-independent ones at step 1 only, takes one position
// of 1..n, and the step of each position reads its own row of the series.
TEST_F(NetworkNlpPositions, PositionsCoverTheHorizonOnceAndTheirStepsTheirRows) {
  const NETWORK_BERNOULLI& net = f.net;
  const int32_t n = net.optimisation_problem->n;
  std::vector<int32_t> step_of(static_cast<size_t>(n) + 1, 0);
  for (int32_t r = 1; r <= 3; ++r) {
    for (int32_t q = 1; q <= 16; ++q) {
      if (r > 1 && (q == 3 || q == 6)) continue;
      const int32_t p = global_unknown_index(net, q, r);
      ASSERT_GE(p, 1);
      ASSERT_LE(p, n);
      EXPECT_EQ(step_of[p], 0) << "position " << p << " given twice";
      step_of[p] = r;
    }
  }
  for (int32_t p = 1; p <= n; ++p) {
    ASSERT_NE(step_of[p], 0) << "position " << p << " given to no unknown";
    EXPECT_EQ(time_step_index(net, step_of[p]), step_of[p]);
  }
}

TEST(NetworkNlpPositionRules, TimeStepIndexAndPeriods) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  net.current_time = 0.0;
  // current / dt + r - 1 below 2 reads row 1.
  EXPECT_EQ(time_step_index(net, 1), 1);
  EXPECT_EQ(time_step_index(net, 2), 1);
  EXPECT_EQ(time_step_index(net, 3), 2);
  net.current_time = 50.0;
  EXPECT_EQ(time_step_index(net, 2), 6);
  net.end_time = 55.0;  // no row beyond the run's last step
  EXPECT_EQ(time_step_index(net, 3), 5);
  net.end_time = 5.0;
  EXPECT_EQ(time_step_index(net, 1), 0);
  net.steps_per_period = 24;
  EXPECT_EQ(first_time_step_of_period(net, 1), 1);
  EXPECT_EQ(first_time_step_of_period(net, 3), 49);
}

TEST(NetworkNlpPositionRules, UnknownMajorLayout) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  net.single_unknown_layout = true;
  const int32_t cases[][3] = {{3, 1, 3}, {2, 4, 5}, {-2, 2, 2}, {-1, 5, 2}};
  for (const auto& [h, g, p] : cases) {
    EXPECT_EQ(global_unknown_index_with_previous(net, h, g), p) << h << " " << g;
  }
}

TEST(NetworkNlpPositionRules, MiddleStepShift) {
  test::NLP_NETWORK f(4);
  NETWORK_BERNOULLI& net = f.net;
  net.step_counts.allocate(4, 2);
  net.step_counts.fill(2);
  net.pipes(2).parameter_unknown = 9;
  EXPECT_EQ(middle_step_shift(net, 3), 0);  // not in the centre
  net.roughness_in_centre = true;
  EXPECT_EQ(middle_step_shift(net, 3), 5);  // middle step 4 / 2 + 1, S(3) = 4
  EXPECT_EQ(middle_step_shift(net, 2), 0);
  net.step_count = 5;
  EXPECT_EQ(middle_step_shift(net, 3), 5);
  net.step_count = 1;
  EXPECT_EQ(middle_step_shift(net, 1), 0);
}

TEST(NetworkNlpUnknownMajorLayout, EachUnknownTakesItsStepsInARow) {
  // The fixture's front numbering over 3 steps, then the same with the unknown-major layout:
  // x becomes 3 (x - 1) + 1 up to the roughness 3 of P1, which leaves out 2 positions, so 2
  // less above it; two series of three columns whose steps 2 and 3 take an earlier step's
  // value leave out 2 each above them.
  test::NLP_NETWORK f;
  NETWORK_BERNOULLI& net = f.net;
  build_network_nlp(net);
  TABULAR_VALUES tables[2];
  net.n_series = 2;
  net.series_unknown.deallocate();
  net.series_unknown.allocate(2);
  net.series_unknown.fill(0);
  net.series_tables.deallocate();
  net.series_tables.allocate(2);
  for (int32_t k = 1; k <= 2; ++k) {
    TABULAR_VALUES& t = tables[k - 1];
    t.init_tabular_values();
    t.allocate_tabular_values(4, 3);
    for (int32_t r = 1; r <= 4; ++r) {
      t.values(r, 1) = 10.0 * r;
      t.values(r, 3) = r == 1 ? 1.0 : -1.0;  // row 4 is past the used steps
    }
    net.series_tables(k) = &t;
  }
  // The pump's parameter numbers are given only where they are 0.
  PUMP_LINEAR& u1 = net.pumps(1);
  const auto renumber = [&] {
    u1.opening_unknown = u1.bep_unknown = 0;
    number_network_unknowns(net);
  };
  renumber();
  const int32_t s1 = net.series_unknown(1), s2 = net.series_unknown(2);
  ASSERT_EQ(s2, s1 + 1);
  const CHAMBER& c1 = net.chamber(1);
  const CHAMBER& j3 = net.chamber(3);
  const CHAMBER& c2 = net.chamber(2);
  const PIPE& p1 = net.pipes(1);
  const PIPE& p3 = net.pipes(3);
  // The numbering worked by hand (nlp_fixture.hpp).
  ASSERT_EQ(c1.unknown_number, 1);
  ASSERT_EQ(p1.unknown_number, 2);
  ASSERT_EQ(p1.parameter_unknown, 3);
  ASSERT_EQ(u1.discharge_unknown, 4);
  ASSERT_EQ(u1.opening_unknown, 5);
  ASSERT_EQ(j3.unknown_number, 7);
  ASSERT_EQ(net.valves(1).unknown_number, 12);
  ASSERT_EQ(c2.unknown_number, 14);
  ASSERT_EQ(c2.air_unknown_number, 15);
  ASSERT_EQ(p3.unknown_number, 16);
  ASSERT_EQ(s1, 17);
  net.single_unknown_layout = true;
  renumber();
  EXPECT_EQ(c1.unknown_number, 1);
  EXPECT_EQ(p1.unknown_number, 4);
  EXPECT_EQ(p1.parameter_unknown, 7);
  EXPECT_EQ(u1.discharge_unknown, 8);
  EXPECT_EQ(u1.opening_unknown, 11);
  EXPECT_EQ(j3.unknown_number, 17);
  EXPECT_EQ(net.valves(1).unknown_number, 32);
  EXPECT_EQ(c2.unknown_number, 38);
  EXPECT_EQ(c2.air_unknown_number, 15);  // air unknowns keep their numbers
  EXPECT_EQ(p3.unknown_number, 44);
  EXPECT_EQ(u1.bep_unknown, 6);  // the Qbep keeps its number
  EXPECT_EQ(net.series_unknown(1), 47);
  EXPECT_EQ(net.series_unknown(2), 48);
  // Every step of an unknown sits at step + number - 1.
  EXPECT_EQ(global_unknown_index(net, j3.unknown_number, 3), 19);
  for (int32_t k = 1; k <= 2; ++k) net.series_tables(k) = nullptr;
  net.n_series = 0;
}

}  // namespace
}  // namespace nolt
