#include "numerics/plotting/gnuplot_utilities.hpp"

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "numerics/plotting/gnuplot_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::values;

TEST(Linspace, EvenlySpacedValues) {
  EXPECT_TRUE(
      test::all_close(linspace(0.0, 1.0, 5), std::vector<double>{0, 0.25, 0.5, 0.75, 1}, 0.0, 0.0));
  const Array1<double> d = linspace(-1.0, 1.0);
  ASSERT_EQ(d.size(), 100);
  EXPECT_EQ(d(1), -1.0);
  EXPECT_TRUE(test::close(d(100), 1.0, 1e-15, 0.0));
  EXPECT_TRUE(test::close(d(2), -1.0 + 2.0 / 99.0, 1e-15, 0.0));
  EXPECT_EQ(linspace(0.0, 1.0, 0).size(), 0);
  EXPECT_EQ(linspace(0.0, 1.0, -3).size(), 0);
  // A single value has no step: it is the first bound.
  const Array1<double> one = linspace(2.5, 7.0, 1);
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one(1), 2.5);
}

TEST(Meshgrid, TwoElementVectorGivesTwentyFivePoints) {
  Array2<double> X, Y;
  int32_t status = -1;
  meshgrid(X, Y, values({0.0, 24.0}), nullptr, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(X.size(1), 25);
  ASSERT_EQ(X.size(2), 25);
  ASSERT_EQ(Y.size(1), 25);
  ASSERT_EQ(Y.size(2), 25);
  bool ok = true;
  for (int i = 1; i <= 25; ++i) {
    for (int j = 1; j <= 25; ++j) ok = ok && X(i, j) == j - 1 && Y(i, j) == i - 1;
  }
  EXPECT_TRUE(ok);
}

TEST(Meshgrid, StepVectorAndSeparateYVector) {
  Array2<double> X, Y;
  const Array1<double> y = values({0.0, 2.0});
  meshgrid(X, Y, values({0.0, 1.0, 0.3}), &y);
  // 4 columns from 0 in steps of 0.3, 25 rows from 0 to 2 in steps of 1/12.
  ASSERT_EQ(X.size(1), 25);
  ASSERT_EQ(X.size(2), 4);
  for (int i : {1, 13, 25}) {
    for (int j = 1; j <= 4; ++j) {
      EXPECT_TRUE(test::close(X(i, j), 0.3 * (j - 1), 1e-15, 0.0));
      EXPECT_TRUE(test::close(Y(i, j), (i - 1) / 12.0, 1e-15, 0.0));
    }
  }
  EXPECT_TRUE(test::close(Y(25, 1), 2.0, 1e-15, 0.0));

  // Without a y vector the 4 x values also give the 4 rows.
  meshgrid(X, Y, values({0.0, 1.0, 0.3}));
  ASSERT_EQ(Y.size(1), 4);
  ASSERT_EQ(Y.size(2), 4);
  EXPECT_TRUE(test::close(Y(4, 1), 0.9, 1e-15, 0.0));
}

TEST(Meshgrid, WrongVectorsAreReported) {
  Array2<double> X(2, 2), Y(2, 2);
  {
    ConsoleCapture cap;
    meshgrid(X, Y, values({1.0}));
    EXPECT_EQ(cap.text(), " wrong x vector to meshgrid\n");
    EXPECT_EQ(X.size(), 0);
    EXPECT_EQ(Y.size(), 0);
  }
  {
    ConsoleCapture cap;
    const Array1<double> y = values({1.0, 2.0, 3.0, 4.0});
    meshgrid(X, Y, values({0.0, 1.0}), &y);
    EXPECT_EQ(cap.text(), " wrong y vector to meshgrid\n");
    EXPECT_EQ(X.size(1), 0);
    EXPECT_EQ(X.size(2), 25);
  }
  {
    // Both vectors wrong: each is reported, and there is no grid.
    ConsoleCapture cap;
    const Array1<double> y = values({1.0});
    meshgrid(X, Y, values({1.0, 2.0, 3.0, 4.0}), &y);
    EXPECT_EQ(cap.text(), " wrong x vector to meshgrid\n wrong y vector to meshgrid\n");
    EXPECT_EQ(X.size(), 0);
    EXPECT_EQ(Y.size(), 0);
  }
  {
    // A step that would ask for billions of points is a failed storage request.
    ConsoleCapture cap;
    int32_t status = 0;
    meshgrid(X, Y, values({0.0, 1.0, 1e-300}), nullptr, &status);
    EXPECT_EQ(cap.text(), " allocataion erro in meshgrid\n");
    EXPECT_NE(status, 0);
    EXPECT_EQ(X.size(), 0);
  }
  {
    // A step against the range, however far, gives a grid without columns.
    for (const double step : {-0.5, -1e-300}) {
      int32_t status = 1;
      meshgrid(X, Y, values({0.0, 1.0, step}), nullptr, &status);
      EXPECT_EQ(status, 0) << step;
      EXPECT_EQ(X.size(2), 0) << step;
      EXPECT_EQ(Y.size(), 0) << step;
    }
  }
}

TEST(TextRoutines, LowerCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(to_lower_text("AbZ \xC3\x89t\xC3\xA9_Q9 "), "abz \xC3\x89t\xC3\xA9_q9 ");
}

TEST(TextRoutines, SplitAtSemicolon) {
  struct Case {
    const char* text;
    const char* lines;
  };
  const Case cases[] = {
      {";A;B", "A\nB\n"},
      {"A;;B", "A\nB\n"},
      {"set grid", "set grid\n"},
      {"A;x", "A\nx\n"},
      {"set key left; set grid  ;   ", "set key left\n set grid  \n"},
      {";", ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    split_at_semicolon(c.text, out);
    EXPECT_EQ(out.str(), c.lines) << c.text;
  }
}

TEST(TextRoutines, TitleKeyword) {
  struct Case {
    const char* style;
    bool has_title;
  };
  const Case cases[] = {
      {"title \"fit\" with lines", true},
      {"with points TiTlE 'x'", true},
      {"notitle", true},
      {"t 'a' with lines", true},
      {"with lines t 'a'", true},
      {"with lines t", false},  // no blank after the t
      {"with lines t ", true},
      {"with lines lt 1", false},
      {"with lines", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_title_keyword(c.style), c.has_title) << c.style;
}

TEST(TextRoutines, EqualLengthsCheckOnlyPrints) {
  ConsoleCapture cap;
  EXPECT_TRUE(check_equal_lengths(5, 5));
  EXPECT_EQ(cap.text(), "");
  EXPECT_FALSE(check_equal_lengths(3, 4));
  EXPECT_EQ(cap.text(), " gpf - Fatal error!\r The length of x, and y vectors must be equal.\n");
}

TEST(DataBlocks, SeriesDataSkipsOnlyTheMinusMarker) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::ostringstream out;
  write_series_data(out, 4, values({1.0, 2.0, 3.0, -4.0}), values({0.5, -99999.0, 99999.0, nan}));
  EXPECT_EQ(out.str(),
            "1.0000000000000000E+00 5.0000000000000000E-01\n"
            "3.0000000000000000E+00 9.9999000000000000E+04\n"
            "-4.0000000000000000E+00 NaN\n"
            "e\n");
  std::ostringstream empty;
  write_series_data(empty, 0, values({1.0}), values({1.0}));
  EXPECT_EQ(empty.str(), "e\n");
}

TEST(DataBlocks, VectorSkipsItsOwnMarker) {
  GPF_VECTOR v;
  EXPECT_EQ(v.missing_value, 99999.0);
  v.allocate_gpf_vector(3);
  v.x_values = values({0.0, 1.0, 2.0});
  v.y_values = values({99999.0, -99999.0, 0.1});
  std::ostringstream out;
  v.write_gpf_vector_data(out);
  EXPECT_EQ(out.str(),
            "1.0000000000000000E+00 -9.9999000000000000E+04\n"
            "2.0000000000000000E+00 1.0000000000000001E-01\n"
            "e\n");
  v.missing_value = 0.1;
  std::ostringstream other;
  v.write_gpf_vector_data(other);
  EXPECT_EQ(other.str(),
            "0.0000000000000000E+00 9.9999000000000000E+04\n"
            "1.0000000000000000E+00 -9.9999000000000000E+04\n"
            "e\n");
}

TEST(DataBlocks, AllocationKeepsArraysOfTheSameCount) {
  GPF_VECTOR v;
  v.allocate_gpf_vector(2);
  v.x_values(1) = 7.0;
  v.y_values(2) = 8.0;
  v.allocate_gpf_vector(2);
  EXPECT_EQ(v.x_values(1), 7.0);
  EXPECT_EQ(v.y_values(2), 8.0);
  v.allocate_gpf_vector(5);
  EXPECT_EQ(v.x_values.size(), 5);
  EXPECT_EQ(v.y_values.size(), 5);
  v.allocate_gpf_vector(-1);
  EXPECT_EQ(v.x_values.size(), 0);
  v.allocate_gpf_vector(4);
  free_gpf_vector(v);
  EXPECT_FALSE(v.x_values.is_allocated());
  EXPECT_FALSE(v.y_values.is_allocated());
}

}  // namespace
}  // namespace nolt
