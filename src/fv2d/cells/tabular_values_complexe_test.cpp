// Complex tabulated relations: the mean of two relations, and reading a relation without
// writing it.
#include "fv2d/cells/tabular_values_complexe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"

namespace nolt {
namespace {

// A table of `columns` columns over levels 0, 1, 2, 3, column c at row i holding
// base + c i^2 (column 1 the level itself).
TABULAR_VALUES table(int32_t columns, double base) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.row_count = 4;
  t.column_count = columns;
  t.allocate_tabular_values();
  for (int32_t i = 1; i <= 4; ++i) {
    t.values(i, 1) = i - 1.0;
    for (int32_t c = 2; c <= columns; ++c) t.values(i, c) = base + c * (i - 1.0) * (i - 1.0);
  }
  t.select_tabular_abscissa_column(1);
  return t;
}

TEST(ComplexRelation, MeanOfTwoRelationsAndItsFailures) {
  struct Case {
    const char* what;
    int32_t first_columns;   // 0: no first relation
    int32_t second_columns;  // 0: no second relation
    bool quadratic;
    const char* message;  // console output expected
    bool mean;            // values the mean of the sources'
  };
  const Case cases[] = {
      {"3 and 4 columns, linear", 3, 4, false, "", false},
      {"3 and 4 columns, quadratic", 3, 4, true,
       " Une interpolation complexe linéaire est demandée pour deux rel tab non compatibles\n",
       false},
      {"second not set, quadratic", 3, 0, true,
       " Une relation tabulée n est pas disponible pour une interpolation complexe\n", false},
      {"second not set, linear", 3, 0, false, "", false},
      {"both set, linear", 3, 3, false, "", true},
      {"both set, quadratic", 3, 3, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TABULAR_VALUES first = table(std::max(c.first_columns, 1), 2.0);
    TABULAR_VALUES second = table(std::max(c.second_columns, 1), 4.0);
    TABULAR_VALUES_COMPLEXE r;
    r.first_relation = c.first_columns > 0 ? &first : nullptr;
    r.second_relation = c.second_columns > 0 ? &second : nullptr;
    r.column_count = 3;
    r.row.allocate(3);
    r.row.fill(-1.0);
    ConsoleCapture console;
    TABULAR_VALUES& as_table = r;  // through the relation's own table
    if (c.quadratic)
      as_table.interpolate_tabular_values_quadratic(1.5);
    else
      as_table.interpolate_tabular_values(1.5);
    EXPECT_EQ(console.text(), c.message);
    if (!c.mean) {
      for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(r.row(i), -1.0);
      if (!c.quadratic) continue;
      // Read without writing, the failure is the same: said, and the earlier value given.
      ConsoleCapture reading;
      EXPECT_EQ(r.read_mean_value_quadratic(1.5, 2), -1.0);
      EXPECT_EQ(reading.text(), c.message);
      continue;
    }
    // Column 2 of the sources: 2 + 2 x^2 and 4 + 2 x^2, quadratic exactly between rows 2 and 3
    // of a triple (linear: the chord).
    const double x2 = c.quadratic ? 2.25 : 2.5;
    EXPECT_NEAR(r.row(1), 1.5, 1e-15);
    EXPECT_NEAR(r.row(2), 3.0 + 2.0 * x2, 1e-12);
    EXPECT_NEAR(r.row(3), 3.0 + 3.0 * x2, 1e-12);
    EXPECT_NEAR(r.read_mean_value_quadratic(1.5, 2), 3.0 + 2.0 * 2.25, 1e-12);
  }
}

TEST(ComplexRelation, SourcesOfTwoAndFourGiveThree) {
  TABULAR_VALUES first = table(2, 0.0);
  TABULAR_VALUES second = table(2, 0.0);
  for (int32_t i = 1; i <= 4; ++i) {
    first.values(i, 2) = 2.0;
    second.values(i, 2) = 4.0;
  }
  TABULAR_VALUES_COMPLEXE r;
  r.first_relation = &first;
  r.second_relation = &second;
  r.column_count = 2;
  r.row.allocate(2);
  r.interpolate_tabular_values_complexe(0.7);
  EXPECT_EQ(r.row(2), 3.0);
  r.interpolate_tabular_values_complexe_quadratic(2.2);
  EXPECT_EQ(r.row(2), 3.0);
  // A copy keeps the links and the values.
  TABULAR_VALUES_COMPLEXE copy;
  copy.name = "kept";
  copy.copy_tabular_values_complexe(r);
  EXPECT_EQ(copy.first_relation, &first);
  EXPECT_EQ(copy.second_relation, &second);
  EXPECT_EQ(copy.row.size(), 2);
  EXPECT_EQ(copy.row(2), 3.0);
  EXPECT_EQ(copy.name, "kept");
}

TEST(RelationReading, GivesTheTableLookupsWithoutWritingTheTable) {
  TABULAR_VALUES t = table(3, 1.0);
  t.values(2, 3) = 7.0;  // not quadratic in the level
  const TABULAR_VALUES before = t;
  std::vector<double> out(3);
  for (double x : {-1.0, 0.0, 0.3, 1.0, 1.7, 2.0, 2.4, 3.0, 4.5}) {
    SCOPED_TRACE(x);
    TABULAR_VALUES lookup = before;
    // The first row held below the table, as the macro borders evaluate.
    lookup.interpolate_tabular_values(x, true);
    ASSERT_TRUE(read_tabular_values_linear(t, x, out));
    for (int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(out[size_t(k - 1)], lookup.row(k), 1e-13);
    lookup.interpolate_tabular_values_quadratic(x);
    ASSERT_TRUE(read_tabular_values_quadratic(t, x, out));
    for (int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(out[size_t(k - 1)], lookup.row(k), 1e-12);
    EXPECT_NEAR(read_tabular_value_quadratic(t, x, 3), lookup.row(3), 1e-12);
  }
  // Another abscissa column, as selecting it would give: column 2 (1 + 2 z^2) at 3 is z = 1.
  ASSERT_TRUE(read_tabular_values_linear(t, 3.0, out, 2));
  EXPECT_NEAR(out[0], 1.0, 1e-15);
  EXPECT_EQ(t.abscissa_column, 1);
  EXPECT_EQ(t.current_row, before.current_row);
  EXPECT_EQ(t.row.size(), before.row.size());
  // A table without rows gives nothing and leaves out.
  TABULAR_VALUES empty;
  out.assign(3, -5.0);
  EXPECT_FALSE(read_tabular_values_linear(empty, 1.0, out));
  EXPECT_FALSE(read_tabular_values_quadratic(empty, 1.0, out));
  EXPECT_EQ(out[0], -5.0);
}

// Equal to the last bit, or both no number.
bool same_value(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// A relation over the levels given: column 2 a curve of the level, column 3 a line of it.
TABULAR_VALUES relation_over(const std::vector<double>& levels, bool detect_step) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.row_count = static_cast<int32_t>(levels.size());
  t.column_count = 3;
  t.allocate_tabular_values();
  for (int32_t i = 1; i <= t.row_count; ++i) {
    const double z = levels[size_t(i - 1)];
    t.values(i, 1) = z;
    t.values(i, 2) = 0.3 + z * z + (i % 2 == 0 ? 0.25 : 0.0);  // steps at repeated levels
    t.values(i, 3) = 5.0 + 3.0 * z;
  }
  t.select_tabular_abscissa_column(1, detect_step);
  return t;
}

TEST(RelationReading, GivesTheNamedLookupsBitForBitOnEveryKindOfTable) {
  struct Case {
    const char* name;
    std::vector<double> levels;
    bool detect_step;
  };
  std::vector<double> tenths;  // a step that no double holds
  for (int32_t i = 0; i < 7; ++i) tenths.push_back(10.0 + 0.1 * i);
  const std::vector<Case> cases = {
      {"regular step", {0.0, 0.5, 1.0, 1.5, 2.0}, true},
      {"regular step of tenths", tenths, true},
      {"irregular step", {0.0, 0.3, 1.0, 2.5}, false},
      {"repeated levels", {0.0, 1.0, 1.0, 2.0, 3.0, 3.0}, false},
      {"one row", {2.0}, false},
      {"two rows", {1.0, 3.0}, false},
      {"two regular rows", {1.0, 3.0}, true},
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TABULAR_VALUES t = relation_over(c.levels, c.detect_step);
    ASSERT_EQ(t.regular_step, c.detect_step && c.levels.size() > 1);
    const double first = c.levels.front();
    const double last = c.levels.back();
    const double width = c.levels.size() > 1 ? c.levels[1] - c.levels[0] : 1.0;
    std::vector<double> xs = {first - 5.0, first - 0.3 * width, last + 0.7, last + 40.0, nan};
    for (size_t i = 0; i < c.levels.size(); ++i) {
      // On a level that two inner rows share, the table's lookup depends on its previous one.
      const bool inner_step = i + 2 < c.levels.size() && c.levels[i + 1] == c.levels[i];
      const bool after_inner_step =
          i > 0 && i + 1 < c.levels.size() && c.levels[i - 1] == c.levels[i];
      if (!inner_step && !after_inner_step) xs.push_back(c.levels[i]);
      if (i + 1 < c.levels.size() && c.levels[i + 1] != c.levels[i])
        xs.push_back(0.37 * c.levels[i] + 0.63 * c.levels[i + 1]);
    }
    for (const int32_t abscissa : {0, 3}) {
      for (const double x : xs) {
        SCOPED_TRACE(::testing::Message() << "abscissa column " << abscissa << " at " << x);
        TABULAR_VALUES lookup = t;
        if (abscissa != 0) lookup.select_tabular_abscissa_column(abscissa);
        // Below the first row the row is held, also within the first step of a regular table,
        // where the table's direct row would carry the first interval's slope on.
        if (x < lookup.min_abscissa) lookup.regular_step = false;
        lookup.row.fill(-77.0);
        lookup.interpolate_tabular_values(x, true);
        const bool gives = lookup.range_status != tabular_out_of_range;
        std::vector<double> out(3, -77.0);
        ASSERT_EQ(read_tabular_values_linear(t, x, out, abscissa), gives);
        for (int32_t k = 1; k <= 3; ++k)
          EXPECT_TRUE(same_value(out[size_t(k - 1)], lookup.row(k)))
              << "linear, column " << k << ": " << out[size_t(k - 1)] << " for " << lookup.row(k);
        if (abscissa != 0) continue;
        lookup = t;
        lookup.interpolate_tabular_values_quadratic(x);
        ASSERT_TRUE(read_tabular_values_quadratic(t, x, out));
        for (int32_t k = 1; k <= 3; ++k)
          EXPECT_TRUE(same_value(out[size_t(k - 1)], lookup.row(k)))
              << "quadratic, column " << k << ": " << out[size_t(k - 1)] << " for "
              << lookup.row(k);
      }
    }
  }
}

}  // namespace
}  // namespace nolt
