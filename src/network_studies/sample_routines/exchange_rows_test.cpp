#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/sample_routines/sample_routines_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::column;
using test::TableNetwork;

void set_marks(TABULAR_VALUES& t, const std::vector<double>& marks) {
  for (size_t r = 0; r < marks.size(); ++r) t.values(static_cast<int64_t>(r) + 1, 3) = marks[r];
}

// Three linked tables over N = 6 steps: A (8 rows) from reservoir 1, B from reservoir 2 with
// a zero multiplier and from the junction with a positive one, C with two columns; D is
// linked only with multipliers of 0 or below, E by no chamber.
struct RowsFixture : TableNetwork {
  RowsFixture() : TableNetwork(2, 1, 0, 6) {
    set_marks(add_table("A", 8, 3, 0.0), {1, -1, 5, -1, -2.7, -6, -1, -1});
    set_marks(add_table("B", 6, 3, 100.0), {-3, 1, -4, 1, 1, 1});
    add_table("C", 6, 2, 200.0);
    set_marks(add_table("D", 6, 3, 300.0), {1, -1, -1, -1, -1, -1});
    set_marks(add_table("E", 6, 3, 400.0), {1, -1, -1, -1, -1, -1});
    link(1, "A", 1.0);
    link(2, "B", 0.0);
    link(3, "B  ", 0.5);
    link(1, "C", 2.0);
    link(2, "D", 0.0);
    link(3, "D", -1.0);
  }
};

TEST(RepeatedExchangeRows, RowsTakeTheValuesTheyRepeat) {
  RowsFixture f;
  fill_repeated_exchange_rows(f.network);
  // A: rows 2 and 4 repeat row 1, row 5 repeats row 2 as already repeated, row 6 itself; rows
  // after N keep their values.
  EXPECT_EQ(column(f.tables[0], 2), (std::vector<double>{1, 1, 3, 1, 1, 6, 7, 8}));
  // B: row 1 takes row 3 as it stood before the pass, row 3 then takes row 4.
  EXPECT_EQ(column(f.tables[1], 2), (std::vector<double>{103, 102, 104, 104, 105, 106}));
  EXPECT_EQ(column(f.tables[2], 2), (std::vector<double>{201, 202, 203, 204, 205, 206}));
  EXPECT_EQ(column(f.tables[3], 2), (std::vector<double>{301, 302, 303, 304, 305, 306}));
  EXPECT_EQ(column(f.tables[4], 2), (std::vector<double>{401, 402, 403, 404, 405, 406}));
  // Column 3 and column 1 stay as they were.
  EXPECT_EQ(column(f.tables[0], 3), (std::vector<double>{1, -1, 5, -1, -2.7, -6, -1, -1}));
  EXPECT_EQ(column(f.tables[0], 1), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(RepeatedExchangeRows, NoStepsLeaveEveryTable) {
  RowsFixture f;
  f.network.used_step_count = 0;
  fill_repeated_exchange_rows(f.network);
  EXPECT_EQ(column(f.tables[0], 2), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(column(f.tables[1], 2), (std::vector<double>{101, 102, 103, 104, 105, 106}));
}

TEST(RepeatedExchangeRows, BadReferencesStopAndLeaveTheTable) {
  struct CASE {
    std::vector<double> marks;
    int32_t rows;
    std::string message;
  };
  const CASE cases[] = {
      {{1, -1, -0.4, 1, 1, 1},
       6,
       "row 3 of the table A repeats row 0, which the table of 6 rows does not hold"},
      {{1, -1, 1, 1, -7, 1},
       6,
       "row 5 of the table A repeats row 7, which the table of 6 rows does not hold"},
      {{1, -1, 1, 1, -1e12, 1},
       6,
       "row 5 of the table A repeats row beyond any row, which the table of 6 rows"},
      {{1, -1, 1, 1, 1}, 5, "the table A has 5 rows and 3 columns; row 6 and column 3 are needed"},
      {{1, -1, std::nan(""), 1, 1, 1}, 6, "row 3 of the table A holds no row number in column 3: "},
  };
  for (const CASE& c : cases) {
    TableNetwork f(1, 0, 0, 6);
    TABULAR_VALUES& a = f.add_table("A", c.rows, 3, 0.0);
    set_marks(a, c.marks);
    f.link(1, "A", 1.0);
    const std::vector<double> before = column(a, 2);
    ConsoleCapture console;
    EXPECT_THROW(fill_repeated_exchange_rows(f.network), ProcessStop);
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
    EXPECT_EQ(column(a, 2), before);
  }
}

// Tables T1 to T12 of 48 rows (two days); the selection names T1 to T4 (T4 twice) and T11.
struct GroupFixture : TableNetwork {
  Array2<double> hourly{24, 2};
  Array3<double> kinds{24, 2, 3};
  Array3<double> weights{2, 2, 12};
  Array1<std::string> selected{6};

  GroupFixture() : TableNetwork(1, 0, 0, 48) {
    for (int32_t k = 1; k <= 12; ++k) add_table("T" + std::to_string(k), 48, 2, 1000.0);
    for (int32_t h = 1; h <= 24; ++h) {
      for (int32_t n = 1; n <= 2; ++n) {
        hourly(h, n) = h * n;
        for (int32_t kind = 1; kind <= 3; ++kind) kinds(h, n, kind) = 100 * kind + 10 * n + h;
      }
    }
    weights.fill(7.0);  // sample 1 must not be read
    for (int32_t k = 1; k <= 12; ++k) {
      weights(2, 1, k) = 1.0;
      weights(2, 2, k) = 2.0;
    }
    const char* names[] = {"T1", "T2 ", "T3", "T4", "T11", "T4"};
    for (int32_t l = 1; l <= 6; ++l) selected(l) = names[l - 1];
  }

  void build(int32_t days, int32_t selected_count = 6) {
    build_group_exchange_tables(network, 2, selected, selected_count, hourly, kinds, weights, 1, 2,
                                days, 2.0);
  }
};

TEST(GroupExchangeTables, SelectedTablesTakeTheWeightedPatterns) {
  GroupFixture f;
  f.build(2);
  // Table 1 adds kind 2 over two patterns: (210 + h) + 2 (220 + h) = 650 + 3h.
  EXPECT_EQ(f.tables[0].values(3, 2), 659.0);
  EXPECT_EQ(f.tables[0].values(24 + 3, 2), 659.0);
  // Table 2 subtracts kind 3 over one pattern: -(310 + h).
  EXPECT_EQ(f.tables[1].values(24, 2), -334.0);
  EXPECT_EQ(f.tables[1].values(48, 2), -334.0);
  // Table 3 adds kind 1: (110 + h) + 2 (120 + h) = 350 + 3h.
  EXPECT_EQ(f.tables[2].values(1, 2), 353.0);
  // Table 4 subtracts hourly pattern 1 over the divisor: -h / 2.
  EXPECT_EQ(f.tables[3].values(5, 2), -2.5);
  EXPECT_EQ(f.tables[3].values(29, 2), -2.5);
  // Table 11 is selected but has no role: all zero. Unselected tables keep their values.
  EXPECT_EQ(column(f.tables[10], 2), std::vector<double>(48, 0.0));
  EXPECT_EQ(f.tables[4].values(7, 2), 1007.0);
  EXPECT_EQ(f.tables[11].values(48, 2), 1048.0);
}

TEST(GroupExchangeTables, EdgeCasesOfDaysIndexAndDivisor) {
  {  // No day: every selected table ends all zero; the rows past 24 D of one day too.
    GroupFixture f;
    f.build(0);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(column(f.tables[k], 2), std::vector<double>(48, 0.0));
    GroupFixture g;
    g.build(1);
    EXPECT_EQ(g.tables[0].values(24, 2), 722.0);
    EXPECT_EQ(g.tables[0].values(25, 2), 0.0);
  }
  {  // Negative indices stay; one index of 0 or more makes the whole index 0.
    GroupFixture f;
    f.build(2);
    for (int32_t k = 1; k <= 12; ++k) EXPECT_EQ(f.network.exchange_unknowns(k), -1);
    f.network.exchange_unknowns(12) = 3;
    f.build(2);
    for (int32_t k = 1; k <= 12; ++k) EXPECT_EQ(f.network.exchange_unknowns(k), 0);
  }
  {  // A zero divisor gives non-finite values in tables 4 to 10 and no stop.
    GroupFixture f;
    build_group_exchange_tables(f.network, 2, f.selected, 6, f.hourly, f.kinds, f.weights, 1, 2, 2,
                                0.0);
    EXPECT_TRUE(std::isinf(f.tables[3].values(1, 2)));
    EXPECT_EQ(f.tables[0].values(3, 2), 659.0);
  }
  {  // The single-name form rebuilds that table alone.
    GroupFixture f;
    build_named_exchange_tables(f.network, 2, "T2", f.hourly, f.kinds, f.weights, 1, 2, 2, 2.0);
    EXPECT_EQ(f.tables[1].values(24, 2), -334.0);
    EXPECT_EQ(f.tables[0].values(3, 2), 1003.0);
  }
}

TEST(GroupExchangeTables, ShortTablesAndArraysStopAndLeaveTheNetwork) {
  struct CASE {
    int32_t days;
    int32_t selected_count;
    int32_t weight_samples;
    std::string message;
  };
  const CASE cases[] = {
      {3, 6, 2, "the table T1 has 48 rows and 2 columns; row 72 and column 2 are needed"},
      {2, 7, 2, "the selected-name list holds 6 where 7 are needed"},
      {2, 6, 1, "the weight array's sample extent holds 1 where 2 are needed"},
  };
  for (const CASE& c : cases) {
    GroupFixture f;
    if (c.weight_samples == 1) f.weights = Array3<double>(1, 2, 12);
    ConsoleCapture console;
    EXPECT_THROW(f.build(c.days, c.selected_count), ProcessStop);
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
    EXPECT_EQ(f.tables[0].values(3, 2), 1003.0);
  }
}

}  // namespace
}  // namespace nolt
