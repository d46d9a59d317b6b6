#include "network/nlp/evaluation_mode.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_fixture.hpp"
#include "network/nlp/nlp_structure.hpp"

namespace nolt {
namespace {

// The fixture's 3-step horizon (nlp_fixture.hpp): 16 unknowns in step 1, 14 in steps 2 and 3,
// which skip the roughness (3) and the Qbep (6); C1 holds unknown 1 and P1 unknown 2.
class NetworkEvaluationMode : public ::testing::Test {
 protected:
  void SetUp() override { build_network_nlp(f.net); }
  test::NLP_NETWORK f;
};

TEST_F(NetworkEvaluationMode, ModeSetsTheFormsAndWidthsOfChambersAndPipes) {
  NETWORK_BERNOULLI& net = f.net;
  for (int32_t k = 1; k <= net.chamber_count; ++k) net.chamber(k).equation_capacity = 2;
  for (PIPE& p : net.pipes) p.equation_capacity = 3;
  struct CASE {
    int32_t a;
    std::optional<int32_t> b;
    int32_t chamber_form, pipe_width;
  };
  for (const CASE& c : std::vector<CASE>{{2, std::nullopt, 2, 19}, {1, 2, 2, 19}, {1, 1, 1, 19}}) {
    set_network_evaluation_mode(net, c.a, c.b);
    EXPECT_EQ(net.evaluation_mode, c.a);
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      EXPECT_EQ(net.chamber(k).evaluation_mode, c.chamber_form) << k;
      EXPECT_EQ(net.chamber(k).equation_capacity, 4) << k;
    }
    for (const PIPE& p : net.pipes) {
      EXPECT_EQ(p.equation_form, c.a);
      // A width is never lowered: 19 from the first case stays.
      EXPECT_EQ(p.equation_capacity, c.pipe_width);
    }
  }
  // Mode 1 on pipe rows of 3 entries gives them the width of 4; a row that holds more keeps it.
  for (PIPE& p : net.pipes) p.equation_capacity = 3;
  net.pipes(2).equation_capacity = 7;
  set_network_evaluation_mode(net, 1);
  EXPECT_EQ(net.pipes(1).equation_capacity, 4);
  EXPECT_EQ(net.pipes(2).equation_capacity, 7);
  EXPECT_EQ(net.valves(1).equation_form, 1);  // only the plain pipes take the form
}

TEST_F(NetworkEvaluationMode, ExchangeValuesOfTheSeriesMembersByMode) {
  NETWORK_BERNOULLI& net = f.net;
  net.series_members.deallocate();
  net.series_members.allocate(2);
  net.series_members(1).init_list_of_integer(1);
  net.series_members(2).init_list_of_integer(1);
  for (const int32_t m : {2, 1, 3}) net.series_members(1).add_to_list_of_integer(m);
  net.chamber(1).level_row_flow_scale = 4.0;
  net.chamber(2).level_row_flow_scale = -0.5;
  net.chamber(3).level_row_flow_scale = 8.0;
  net.chamber(3).area = 2.0;
  Array1<double> values(8);
  struct CASE {
    int32_t mode, start, end;
    std::vector<double> written;  // from values(start)
  };
  // Areas 10 (C2), 50 (C1), 2 (J3); the time step is 10 s.
  for (const CASE& c : std::vector<CASE>{{1, 2, 5, {1.0, 0.2, 5.0}},
                                         {2, 4, 7, {2.0, -0.25, -0.125}},
                                         {3, 2, 2, {}}}) {
    values.fill(-9.0);
    net.evaluation_mode = c.mode;
    int32_t p = c.start;
    EXPECT_EQ(get_exchange_values(net, values, p, 1), c.end) << c.mode;
    EXPECT_EQ(p, c.end) << c.mode;
    for (int32_t i = 1; i <= 8; ++i) {
      const int32_t j = i - c.start;
      const double expected = j >= 0 && j < static_cast<int32_t>(c.written.size())
                                  ? c.written[static_cast<size_t>(j)]
                                  : -9.0;
      EXPECT_DOUBLE_EQ(values(i), expected) << c.mode << " " << i;
    }
  }
  // A series without members leaves the position.
  net.evaluation_mode = 1;
  int32_t p = 3;
  EXPECT_EQ(get_exchange_values(net, values, p, 2), 3);
  EXPECT_EQ(p, 3);
}

TEST_F(NetworkEvaluationMode, UnknownValuesGoToTheUnknownsPositionInEveryStep) {
  const NETWORK_BERNOULLI& net = f.net;
  const int32_t n = 44;
  struct CASE {
    int32_t q;
    std::vector<int32_t> positions;
  };
  for (const CASE& c : std::vector<CASE>{{1, {1, 17, 31}}, {2, {2, 18, 32}}, {99, {}}}) {
    Array1<double> X(n), Y(n);
    X.fill(0.0);
    Y.fill(0.0);
    store_unknown_values_over_steps(net, c.q, X, Y, 1.5, -2.5);
    for (int32_t g = 1; g <= n; ++g) {
      const bool at = std::find(c.positions.begin(), c.positions.end(), g) != c.positions.end();
      EXPECT_EQ(X(g), at ? 1.5 : 0.0) << c.q << " " << g;
      EXPECT_EQ(Y(g), at ? -2.5 : 0.0) << c.q << " " << g;
    }
  }
}

TEST_F(NetworkEvaluationMode, WorkListsAreReleased) {
  NETWORK_BERNOULLI& net = f.net;
  ASSERT_GT(net.step_counts.size(), 0);
  ASSERT_GT(net.structure_key_lists().size(), 0);
  free_network_work_lists(net);
  EXPECT_EQ(net.step_counts.size(), 0);
  EXPECT_EQ(net.structure_key_lists().size(), 0);
  free_network_work_lists(net);  // released lists stay released
  EXPECT_EQ(net.step_counts.size(), 0);
}

// A table of 12 rows: abscissa 10 r, values r^2.
TABULAR_VALUES squares_table() {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(12, 2);
  for (int32_t r = 1; r <= 12; ++r) {
    t.values(r, 1) = 10.0 * r;
    t.values(r, 2) = double(r) * r;
  }
  return t;
}

TEST(NetworkSeriesInterpolation, RowsStrictlyBetweenTwoEvaluatedStepsAreInterpolated) {
  struct CASE {
    int32_t v, w, H;
    std::vector<int32_t> rewritten;
  };
  for (const CASE& c : std::vector<CASE>{{5, 9, 4, {6, 7, 8}},
                                         {5, 9, 3, {6, 7}},
                                         {5, 9, 1, {}},
                                         {5, 6, 4, {}},   // consecutive steps: no row between
                                         {9, 5, 4, {}},   // w before v
                                         {10, 14, 4, {}}}) {  // w past the table
    TABULAR_VALUES t = squares_table();
    for (int pass = 0; pass < 2; ++pass) {  // a second call gives the same table
      interpolate_series_rows(t, c.v, c.w, c.H);
      for (int32_t r = 1; r <= 12; ++r) {
        const bool in = std::find(c.rewritten.begin(), c.rewritten.end(), r) != c.rewritten.end();
        // The straight line through (50, 25) and (90, 81).
        const double expected = in ? 25.0 + (10.0 * r - 50.0) * 56.0 / 40.0 : double(r) * r;
        EXPECT_DOUBLE_EQ(t.values(r, 2), expected) << c.v << " " << c.w << " " << r;
        EXPECT_EQ(t.values(r, 1), 10.0 * r);
      }
    }
  }
  // Rows v and w at the same abscissa: nothing.
  TABULAR_VALUES t = squares_table();
  t.values(9, 1) = 50.0;
  interpolate_series_rows(t, 5, 9, 4);
  for (int32_t r = 6; r <= 8; ++r) EXPECT_EQ(t.values(r, 2), double(r) * r);
}

TEST_F(NetworkEvaluationMode, TheNetworksConsecutiveStepsLeaveTheSeriesAsTheyAre) {
  // The horizon's steps read consecutive rows, so no row lies between two of them: the series
  // that control an unknown keep their values (the Part's rows past w would be overwritten by
  // extrapolations).
  NETWORK_BERNOULLI& net = f.net;
  TABULAR_VALUES t = squares_table();
  net.n_series = 1;
  net.series_unknown.deallocate();
  net.series_unknown.allocate(1);
  net.series_unknown(1) = 5;
  net.series_tables.deallocate();
  net.series_tables.allocate(1);
  net.series_tables(1) = &t;
  net.steps_per_period = 4;
  interpolate_series_between_steps(net);
  for (int32_t r = 1; r <= 12; ++r) EXPECT_EQ(t.values(r, 2), double(r) * r) << r;
  net.series_tables(1) = nullptr;
}

TEST(NetworkOneStepProgram, SeriesTakeTheirValuesAtTheTimeStepByTheirMode) {
  // Tables of column 2 = 2 t + 1 on rows every 4 s (the time step is 10 s): by mode, the mean
  // over the window, the interpolation at 10 s (21), or nothing.
  struct CASE {
    int32_t mode;
    bool refreshed;
    bool mean;
  };
  const std::vector<CASE> cases{{0, true, true}, {1, true, false}, {-1, true, false},
                                {2, false, false}, {3, false, false}};
  for (const int32_t steps : {1, 2}) {
    test::NLP_NETWORK f(steps);
    NETWORK_BERNOULLI& net = f.net;
    std::vector<TABULAR_VALUES> tables(cases.size());
    net.n_series = static_cast<int32_t>(cases.size());
    net.series_unknown.deallocate();
    net.series_unknown.allocate(net.n_series);
    net.series_unknown.fill(-1);
    net.series_tables.deallocate();
    net.series_tables.allocate(net.n_series);
    for (size_t i = 0; i < cases.size(); ++i) {
      TABULAR_VALUES& t = tables[i];
      t.init_tabular_values();
      t.allocate_tabular_values(8, 2);
      for (int32_t r = 1; r <= 8; ++r) {
        t.values(r, 1) = 4.0 * (r - 1);
        t.values(r, 2) = 2.0 * t.values(r, 1) + 1.0;
      }
      t.sort_tabular_values();  // the abscissa bounds
      t.interpolation_mode = cases[i].mode;
      t.row.fill(-5.0);
      net.series_tables(static_cast<int32_t>(i) + 1) = &t;
    }
    build_network_nlp(net);
    for (size_t i = 0; i < cases.size(); ++i) {
      const CASE& c = cases[i];
      double expected = -5.0;
      if (steps == 1 && c.refreshed && !c.mean) expected = 21.0;
      if (steps == 1 && c.mean) {
        TABULAR_VALUES copy;
        copy.init_tabular_values();
        copy.copy_tabular_values(tables[i]);
        copy.average_tabular_values_over_window(10.0);
        expected = copy.row(2);
        EXPECT_NE(expected, -5.0);
      }
      EXPECT_DOUBLE_EQ(tables[i].row(2), expected) << steps << " steps, mode " << c.mode;
    }
    for (int32_t k = 1; k <= net.n_series; ++k) net.series_tables(k) = nullptr;
    net.n_series = 0;
  }
}

}  // namespace
}  // namespace nolt
