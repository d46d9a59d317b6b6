#include "numerics/statistics/polynomial_fit.hpp"

#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::vector<double> coefficients_of(const POLYNOMIAL_FIT& f) {
  return {f.coefficients.begin(), f.coefficients.end()};
}

TEST(PolynomialFit, BadDegreeLeavesOnlyTheKind) {
  for (int32_t degree : {0, -3}) {
    POLYNOMIAL_FIT f;
    TABULAR_VALUES table;
    ConsoleCapture cap;
    f.init_polynomial_fit(degree, std::nullopt, &table);
    EXPECT_EQ(cap.text(), " Bad degree ! -- Retry !!\n");
    EXPECT_EQ(f.kind_code, 2);
    EXPECT_FALSE(f.coefficients.is_allocated());
    EXPECT_EQ(f.data_table, nullptr);
  }
}

TEST(PolynomialFit, CoefficientsZeroOrInitial) {
  TABULAR_VALUES table;
  POLYNOMIAL_FIT linear;
  linear.init_polynomial_fit(1, std::nullopt, &table);
  EXPECT_EQ(coefficients_of(linear), (std::vector<double>{0.0, 0.0}));

  Array1<double> initial(5);
  for (int k = 1; k <= 5; ++k) initial(k) = 10.0 * k;
  POLYNOMIAL_FIT quadratic;
  quadratic.init_polynomial_fit(2, std::nullopt, &table, &initial);
  EXPECT_EQ(coefficients_of(quadratic), (std::vector<double>{10.0, 20.0, 30.0}));

  // Fewer initial values than coefficients: the rest stay 0.
  Array1<double> short_initial(1);
  short_initial(1) = 7.0;
  POLYNOMIAL_FIT cubic;
  cubic.init_polynomial_fit(3, std::nullopt, &table, &short_initial);
  EXPECT_EQ(coefficients_of(cubic), (std::vector<double>{7.0, 0.0, 0.0, 0.0}));
}

TEST(PolynomialFit, TableHandedInIsShared) {
  TABULAR_VALUES table;
  table.row_count = 3;
  POLYNOMIAL_FIT f;
  ConsoleCapture cap;
  f.init_polynomial_fit(2, std::nullopt, &table);
  EXPECT_EQ(cap.text(), "");
  ASSERT_EQ(f.data_table, &table);
  table.row_count = 8;
  EXPECT_EQ(f.data_table->row_count, 8);
}

TEST(PolynomialFit, FileIsReadAndATableGivenBesideItIgnored) {
  test::write_file("points.txt", "3\n0 1\n1 3\n2 7\n");
  TABULAR_VALUES other;
  POLYNOMIAL_FIT f;
  f.init_polynomial_fit(2, "points.txt", &other);
  ASSERT_NE(f.data_table, nullptr);
  EXPECT_NE(f.data_table, &other);
  EXPECT_EQ(f.data_table->file_name, "points.txt");
  EXPECT_EQ(f.data_table->row_count, 3);
  EXPECT_EQ(f.data_table->column_count, 2);
  EXPECT_EQ(f.data_table->values(3, 2), 7.0);
  EXPECT_EQ(f.data_table->values(2, 1), 1.0);
}

TEST(PolynomialFit, NoDataKeepsTheCoefficients) {
  POLYNOMIAL_FIT f;
  ConsoleCapture cap;
  f.init_polynomial_fit(1);
  EXPECT_EQ(cap.text(), " No data to fit -- Retry !!\n");
  EXPECT_EQ(f.kind_code, 2);
  EXPECT_EQ(coefficients_of(f), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(f.data_table, nullptr);
}

TEST(PolynomialFit, UnreadableFileStopsAsTheTableReaderDoes) {
  POLYNOMIAL_FIT f;
  ConsoleCapture cap;
  EXPECT_THROW(f.init_polynomial_fit(1, "missing_points.txt"), ProcessStop);
}

}  // namespace
}  // namespace nolt
