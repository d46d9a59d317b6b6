#include "core/numerics/grid_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

using nolt::test::close;
constexpr double pi = std::numbers::pi;

TEST(GridGeometry, CoordinateToIndexOnBothSidesOfTheOrigin) {
  struct Case {
    double x, o, d;
    int32_t index;
  };
  const std::vector<Case> cases = {
      {0.0, 0.0, 1.0, 1},         {5e-9, 0.0, 1.0, 1},    {-5e-9, 0.0, 1.0, 1},
      {0.999999995, 0.0, 1.0, 1}, {1.0, 0.0, 1.0, 2},     {2.5, 0.0, 1.0, 3},
      {-0.4, 0.0, 1.0, 0},        {-1.0, 0.0, 1.0, -1},   {-2.0, 0.0, 1.0, -2},
      {-1.5, 0.0, 1.0, -1},       {105.0, 100.0, 2.5, 3}, {97.4, 100.0, 2.5, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coordinate_to_index(c.x, c.o, c.d), c.index) << c.x;
    EXPECT_EQ(coordinate_to_index_as_real(c.x, c.o, c.d), static_cast<double>(c.index)) << c.x;
  }
  // a coordinate far beyond the grid saturates; a NaN has no cell and lands far below
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(coordinate_to_index(1e300, 0.0, 1.0), 2147483647);
  EXPECT_EQ(coordinate_to_index(nan, 0.0, 1.0), -2147483647);
  EXPECT_EQ(time_to_row_index(nan, 0.0, 1.0), -2147483646);
  // far beyond a table, or a zero step: the highest row, without overflow
  EXPECT_EQ(time_to_row_index(1e10, 0.0, 1.0), 2147483647);
  EXPECT_EQ(time_to_row_index(6.0, 5.0, 0.0), 2147483647);
  EXPECT_EQ(time_to_row_index(-1e10, 0.0, 1.0), -2147483646);
  EXPECT_EQ(round_to_multiple(nan, 1.0) < 0.0, true);
  EXPECT_EQ(index_to_coordinate(3, 100.0, 2.5), 106.25);
  EXPECT_EQ(index_to_coordinate(0, 0.0, 1.0), -0.5);
}

TEST(GridGeometry, NearestWholeNumberIsTheLibraryRoundingSaturated) {
  // Halves, the neighbours of halves and the ends of the 32-bit range, against std::round.
  std::vector<double> values = {0.0,   -0.0,  0.5,         -0.5,         1.5,  -1.5, 2.5, -2.5,
                                1e-300, 2147483646.5, -2147483646.5, 2147483646.4999998,
                                -2147483646.4999998, 4503599627370495.5, 1e300, -1e300};
  for (double h = 0.5; h < 1e6; h = h * 3 + 0.5) {
    for (double v : {h, -h}) {
      values.push_back(v);
      values.push_back(std::nextafter(v, 0.0));
      values.push_back(std::nextafter(v, v * 2));
    }
  }
  for (double v : values) {
    const int32_t expected =
        static_cast<int32_t>(std::clamp(std::round(v), -2147483647.0, 2147483647.0));
    EXPECT_EQ(detail::nearest_int32(v), expected) << v;
  }
}

TEST(GridGeometry, AxisIndexIsTheDivisionsIndex) {
  // Coordinates on and next to cell edges and centres, near the origin, far away and NaN, on
  // axes of several steps and origins, against coordinate_to_index.
  const double steps[] = {1.0, 0.7, 1e-3, 25.0, 0.1, -2.0};
  const double origins[] = {0.0, -13.37, 1e5, 0.3};
  std::mt19937 gen(20);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double d : steps) {
    for (double o : origins) {
      const GRID_AXIS axis(o, d);
      std::vector<double> xs = {o,           o + 5e-9,    o - 5e-9, o + 1e-8, o - 1e-8,
                                std::nan(""), o + 3e6 * d, o - 3e6 * d, 1e300, -1e300};
      for (int32_t k = -40; k <= 40; ++k) {
        for (double at : {o + k * d, o + (k - 0.5) * d, o + k * d * (1.0 + 1e-7)}) {
          for (double x : {at, std::nextafter(at, 1e300), std::nextafter(at, -1e300),
                           at + 1e-9 * d, at - 1e-9 * d}) {
            xs.push_back(x);
          }
        }
      }
      for (int n = 0; n < 2000; ++n) xs.push_back(o + u(gen) * 1.1e6 * std::fabs(d));
      for (double x : xs) {
        EXPECT_EQ(axis.index(x), coordinate_to_index(x, o, d)) << x << " " << o << " " << d;
      }
    }
  }
}

TEST(GridGeometry, LowerCentreIndexAllowsTheTolerance) {
  EXPECT_EQ(coordinate_to_lower_centre_index(2.5, 0.0, 1.0), 3);
  EXPECT_EQ(coordinate_to_lower_centre_index(2.5 - 5e-9, 0.0, 1.0), 3);
  EXPECT_EQ(coordinate_to_lower_centre_index(2.5 - 1e-7, 0.0, 1.0), 2);
  EXPECT_EQ(coordinate_to_lower_centre_index(2.9, 0.0, 1.0), 3);
}

TEST(GridGeometry, SurroundingNodesCounterClockwiseFromLowerLeft) {
  Array2<int32_t> nodes;
  get_surrounding_nodes(nodes, 2.6, 0.3, 0.0, 0.0, 1.0, 1.0);
  EXPECT_EQ((std::vector<int32_t>{nodes(1, 1), nodes(2, 1), nodes(3, 1), nodes(4, 1)}),
            (std::vector<int32_t>{3, 4, 4, 3}));
  EXPECT_EQ((std::vector<int32_t>{nodes(1, 2), nodes(2, 2), nodes(3, 2), nodes(4, 2)}),
            (std::vector<int32_t>{0, 0, 1, 1}));
  get_surrounding_nodes(nodes, 2.6, 0.7, 0.0, 0.0, 1.0, 1.0);
  EXPECT_EQ((std::vector<int32_t>{nodes(1, 2), nodes(2, 2), nodes(3, 2), nodes(4, 2)}),
            (std::vector<int32_t>{1, 1, 2, 2}));
  // Points far off the grid on either side give indices that the caller's range check
  // refuses, with no index past the 32-bit ends.
  constexpr int32_t top = std::numeric_limits<int32_t>::max();
  constexpr int32_t bottom = std::numeric_limits<int32_t>::min();
  get_surrounding_nodes(nodes, 1e300, -1e300, 0.0, 0.0, 1.0, 1.0);
  EXPECT_EQ((std::vector<int32_t>{nodes(1, 1), nodes(2, 1), nodes(3, 1), nodes(4, 1)}),
            (std::vector<int32_t>{top - 1, top, top, top - 1}));
  EXPECT_EQ(nodes(1, 2), bottom);
  EXPECT_EQ(nodes(3, 2), bottom + 1);
}

TEST(GridGeometry, TableRowZeroCrossingsAndRounding) {
  EXPECT_EQ(time_to_row_index(10.0 - 0.5 * 2.0, 10.0, 2.0), 1);
  EXPECT_EQ(time_to_row_index(10.0, 10.0, 2.0), 1);
  EXPECT_EQ(time_to_row_index(10.0 + 2.999 * 2.0, 10.0, 2.0), 3);
  EXPECT_EQ(time_to_row_index(10.0 - 2.5 * 2.0, 10.0, 2.0), -1);

  EXPECT_EQ(zero_crossing_distance(-1.0, 3.0, 8.0), 2.0);
  EXPECT_EQ(zero_crossing_position(5.0, 2.0, -2.0, 1.0), 5.5);
  EXPECT_EQ(zero_crossing_position(5.0, 2.0, 2.0, 1.0), 0.0);

  EXPECT_EQ(round_to_multiple(2.5, 1.0), 3.0);
  EXPECT_EQ(round_to_multiple(-2.5, 1.0), -3.0);
  EXPECT_EQ(round_to_multiple(7.4, 2.0), 8.0);
  EXPECT_EQ(round_to_multiple(12.0, 5.0), 10.0);
  // Counts of steps past 32 bits: a UTM northing on 1 mm, a far coordinate on 1 m.
  EXPECT_NEAR(round_to_multiple(5.6e6, 0.001), 5.6e6, 1e-6);
  EXPECT_EQ(round_to_multiple(1e12, 1.0), 1e12);
  EXPECT_EQ(round_to_multiple(-1e12 - 0.4, 1.0), -1e12);
}

TEST(GridGeometry, ConduitSectionFromDepth) {
  const double d = 2.0;
  struct Case {
    double h, area, width, perimeter;
  };
  const std::vector<Case> cases = {
      {d / 2, pi * d * d / 8, d, pi * d / 2},
      {0.0, 0.0, 0.0, 0.0},
      {d, pi * d * d / 4, 0.0, pi * d},
      // h = D/4: alpha = acos(1/2) = pi/3, s = sqrt(3)/2 * D/2
      {d / 4, pi / 3 * d * d / 4 - (d / 4) * std::sqrt(3.0) / 4 * d, std::sqrt(3.0) / 2 * d,
       pi / 3 * d},
      // Outside the section: the empty one below the invert, the full one above the crown.
      {-1e-12, 0.0, 0.0, 0.0},
      {-3.0, 0.0, 0.0, 0.0},
      {d * (1 + 1e-15), pi * d * d / 4, 0.0, pi * d},
      {5 * d, pi * d * d / 4, 0.0, pi * d},
  };
  for (const auto& c : cases) {
    double h = c.h, b = -1, p = -1, a = -1;
    cross_section_from_depth(d, h, b, p, a, 1);
    EXPECT_TRUE(close(a, c.area, 1e-12, 1e-12)) << c.h;
    EXPECT_TRUE(close(b, c.width, 1e-12, 1e-12)) << c.h;
    EXPECT_TRUE(close(p, c.perimeter, 1e-12, 1e-12)) << c.h;
    EXPECT_EQ(h, c.h);  // the depth is the law's input
  }
}

TEST(GridGeometry, ConduitDepthFromArea) {
  const double d = 2.0;
  struct Case {
    double area;
    double h;  // expected depth
    double width, perimeter;
  };
  const std::vector<Case> cases = {
      {0.0, 0.0, 0.0, 0.0},
      {pi * d * d / 4, d, 0.0, pi * d},
      {pi * d * d, d, 0.0, pi * d},
      {pi * d * d / 8, d / 2, d, pi * d / 2},
      {pi / 3 * d * d / 4 - (d / 4) * std::sqrt(3.0) / 4 * d, d / 4, std::sqrt(3.0) / 2 * d,
       pi / 3 * d},
  };
  for (const auto& c : cases) {
    for (std::optional<bool> warm :
         {std::optional<bool>{}, std::optional<bool>{false}, std::optional<bool>{true}}) {
      for (double start : {0.0, 0.3, 17.0}) {
        if (warm.value_or(false) && start > d) continue;  // a warm start lies inside the section
        double h = start, b = -1, p = -1, a = c.area;
        cross_section_from_depth(d, h, b, p, a, 4, warm);
        EXPECT_TRUE(close(h, c.h, 1e-8, 0)) << c.area << " from " << start;
        EXPECT_TRUE(close(b, c.width, 1e-7, 0)) << c.area;
        EXPECT_TRUE(close(p, c.perimeter, 1e-7, 0)) << c.area;
        EXPECT_EQ(a, c.area);
      }
    }
  }
  // A negative area has no depth; the search still ends.
  double h = 1, b = 0, p = 0, a = -1.0;
  cross_section_from_depth(d, h, b, p, a, 4);
  EXPECT_GE(h, 0.0);
}

TEST(GridGeometry, ConduitOtherModesWriteNothing) {
  double h = 1, b = 2, p = 3, a = 4;
  cross_section_from_depth(2.0, h, b, p, a, 2, true);
  EXPECT_EQ((std::vector<double>{h, b, p, a}), (std::vector<double>{1, 2, 3, 4}));
}

TEST(GridGeometry, Lambert72RoundTripWithinACentimetre) {
  struct Point {
    double lon, lat;
  };
  for (const Point& pt :
       std::vector<Point>{{4.3569, 50.7994}, {3.2, 51.2}, {5.6, 49.6}, {2.6, 51.05}, {6.3, 50.3}}) {
    double x = 0, y = 0, lon = 0, lat = 0, x2 = 0, y2 = 0;
    latlong_to_lambert72(pt.lon, pt.lat, x, y);
    lambert72_to_latlong(x, y, lon, lat);
    latlong_to_lambert72(lon, lat, x2, y2);
    EXPECT_TRUE(close(x2, x, 0.01, 0)) << pt.lon << " " << pt.lat;
    EXPECT_TRUE(close(y2, y, 0.01, 0)) << pt.lon << " " << pt.lat;
    EXPECT_TRUE(close(lon, pt.lon, 1e-6, 0));
    EXPECT_TRUE(close(lat, pt.lat, 1e-6, 0));
    // Inside Belgium the grid values are those of the national grid's extent.
    EXPECT_GT(x, 0.0);
    EXPECT_LT(x, 300000.0);
    EXPECT_GT(y, 0.0);
    EXPECT_LT(y, 300000.0);
  }
}

// The cone constant: along one Hayford parallel, the grid angle of two meridians differs by
// n times their longitude difference. The inverse recovers it from two points at equal r.
TEST(GridGeometry, Lambert72ConeConstant) {
  // Two grid points on the circle r = 5.2e6 about the cone apex, at grid angles 0 and 0.01.
  const double fe = 150000.01256, fn = 5400088.4378, r = 5.2e6;
  double lon1, lat1, lon2, lat2;
  lambert72_to_latlong(fe + r * std::sin(-0.000142043), fn - r * std::cos(-0.000142043), lon1,
                       lat1);
  lambert72_to_latlong(fe + r * std::sin(0.01 - 0.000142043), fn - r * std::cos(0.01 - 0.000142043),
                       lon2, lat2);
  // The datum shift moves the two meridians by slightly different amounts, hence the margin.
  const double n = 0.01 / ((lon2 - lon1) * pi / 180.0);
  EXPECT_TRUE(close(n, 0.77164219, 1e-4, 0)) << n;
}

}  // namespace
}  // namespace nolt
