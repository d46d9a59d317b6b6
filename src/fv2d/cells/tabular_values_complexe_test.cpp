// Complex tabulated relations: the mean of two relations, and reading a relation without
// writing it.
#include "fv2d/cells/tabular_values_complexe.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nolt
