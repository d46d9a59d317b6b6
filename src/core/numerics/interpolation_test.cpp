#include "core/numerics/interpolation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

const char* const kNoLimiterNotice =
    " En l absence de limiteur et pour un eclt selon une direction preferentielle, le code "
    "Nolt00 ne retrombe pas sur l ancien code\n"
    " car l ancien code impose une pente nulle aux noeuds voisins des bords CL et pas le nouveau "
    "code.\n"
    " Si limitation, ne pose pas de soucis car la limitation revient justement a imposer une "
    "pente nulle dans ce cas.\n";

struct SlopeCase {
  const char* what;
  int8_t code;
  double u_left, u_centre, u_right, cell_size, spacing;
  std::optional<double> k;
  double want;
};

TEST(LimitedSlope, LimiterFactorsByCode) {
  // Case A: uL 0, uC 1, uR 2, cell 2, spacing 2: slope 1, h 1, both rooms 1 (both ratios 1).
  // Case B: uC 1.5 instead: room below 1.5, above 0.5 (ratios 1.5 and 0.5).
  // Case C: cell 0.1 with case A's values: h 0.05, both ratios 20.
  const SlopeCase cases[] = {
      {"1, ratios 1", 1, 0, 1, 2, 2, 2, {}, 1.0},
      {"1, ratios 1.5 / 0.5", 1, 0, 1.5, 2, 2, 2, {}, 0.5},
      {"2, ratios 1.5 / 0.5", 2, 0, 1.5, 2, 2, 2, {}, 0.5},
      {"3, ratios 1", 3, 0, 1, 2, 2, 2, {}, 1.0},
      {"3, ratios 1.5 / 0.5", 3, 0, 1.5, 2, 2, 2, {}, 2.0 * 0.5 / 1.5},
      {"4, ratios 1", 4, 0, 1, 2, 2, 2, {}, 1.0},
      {"4, ratios 1.5 / 0.5", 4, 0, 1.5, 2, 2, 2, {}, 0.75},
      {"5, ratios 1", 5, 0, 1, 2, 2, 2, {}, 1.0},
      {"5, ratios 1.5 / 0.5", 5, 0, 1.5, 2, 2, 2, {}, 0.75 / 1.25},
      {"5 with m = 1", 5, 0, 1.5, 2, 2, 2, 1e5, 2.25 / 3.25},
      {"6, ratios 1", 6, 0, 1, 2, 2, 2, {}, 1.0},
      {"6, ratios 1.5 / 0.5", 6, 0, 1.5, 2, 2, 2, {}, 0.5},
      {"6 with eps = 8", 6, 0, 1.5, 2, 2, 2, 1.0, 8.5 / 9.0},
      {"7, ratios 1", 7, 0, 1, 2, 2, 2, {}, 0.75},
      {"7, ratios 1.5 / 0.5", 7, 0, 1.5, 2, 2, 2, {}, 1.25 / 2.75},
      {"7 is not capped at 1", 7, 0, 1, 2, 0.1, 2, {}, 1.1 / 1.055},
      {"1 is capped at 1", 1, 0, 1, 2, 0.1, 2, {}, 1.0},
      {"descending values", 1, 2, 1.5, 0, 2, 2, {}, -0.5},
      {"code 8", 8, 0, 1, 2, 2, 2, {}, 0.0},
      {"code -1", -1, 0, 1, 2, 2, 2, {}, 0.0},
  };
  for (const auto& c : cases) {
    ConsoleCapture capture;
    const double got =
        compute_limited_slope(c.code, c.u_left, c.u_centre, c.u_right, c.cell_size, c.spacing, c.k);
    EXPECT_TRUE(test::close(got, c.want, 1e-14, 1e-13)) << c.what;
    EXPECT_EQ(capture.text(), "") << c.what;
  }
}

TEST(LimitedSlope, FlatNeighboursAndExtremaGiveZero) {
  for (int8_t code = 0; code <= 7; ++code) {
    ConsoleCapture capture;
    EXPECT_EQ(compute_limited_slope(code, 3.0, 5.0, 3.0, 1.0, 2.0), 0.0) << int(code);
    EXPECT_EQ(capture.text(), "") << "uL = uR prints nothing, code " << int(code);
  }
  // The cell value above both neighbours: no room above, so codes 1 to 4 flatten the slope.
  for (int8_t code = 1; code <= 4; ++code) {
    EXPECT_EQ(compute_limited_slope(code, 0.0, 2.0, 1.0, 1.0, 2.0), 0.0) << int(code);
    EXPECT_EQ(compute_limited_slope(code, 1.0, -2.0, 0.0, 1.0, 2.0), 0.0) << int(code);
  }
}

TEST(LimitedSlope, CodeTwoEqualsCodeOne) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-3.0, 3.0), size(0.1, 4.0);
  for (int k = 0; k < 2000; ++k) {
    const double a = u(gen), b = u(gen), c = u(gen), cell = size(gen), spacing = size(gen);
    ASSERT_EQ(compute_limited_slope(2, a, b, c, cell, spacing),
              compute_limited_slope(1, a, b, c, cell, spacing))
        << a << " " << b << " " << c;
  }
}

TEST(LimitedSlope, NoLimiterPrintsItsNoticeAndGivesZero) {
  ConsoleCapture capture;
  EXPECT_EQ(compute_limited_slope(0, 0.0, 1.0, 2.0, 2.0, 2.0), 0.0);
  EXPECT_EQ(capture.text(), kNoLimiterNotice);
}

VERTEX point(double x, double y, std::optional<double> z = std::nullopt) {
  VERTEX v;
  v.set_vertex(x, y, z);
  return v;
}

TEST(InterpolateOnLine, ValuesAlongTheHalfLine) {
  const std::vector<double> at_a = {1.0, 10.0, -4.0};
  const std::vector<double> at_b = {3.0, 30.0, 0.0};
  const VERTEX a = point(1.0, 1.0), b = point(4.0, 5.0);  // |AB| = 5
  struct Case {
    const char* what;
    VERTEX p;
    std::vector<double> want;
  } cases[] = {
      {"P at A", point(1.0, 1.0), at_a},
      {"P at B", point(4.0, 5.0), at_b},
      {"P a fifth of the way", point(1.6, 1.8), {1.4, 14.0, -3.2}},
      {"P beyond B extrapolates", point(7.0, 9.0), {5.0, 50.0, 4.0}},
  };
  for (const auto& c : cases) {
    ConsoleCapture capture;
    Array1<double> result(7);
    result.fill(99.0);
    interpolate_on_line(result, a, b, c.p, at_a, at_b);
    EXPECT_EQ(result.lbound(), 1) << c.what;
    EXPECT_TRUE(test::all_close(result, c.want, 1e-12, 1e-12)) << c.what;
    EXPECT_EQ(capture.text(), "") << c.what;
  }
}

// A third of the way along: the difference times |AP| = 1 is divided by |AB| = 3, so the
// values are 5/3 and 1 + 7/3 rounded once each; a ratio 1/3 taken first gives 1.6666666666666665
// and 3.333333333333333.
TEST(InterpolateOnLine, ValuesRoundAsTheDifferenceTimesTheDistanceOverTheLength) {
  const std::vector<double> at_a = {0.0, 1.0};
  const std::vector<double> at_b = {5.0, 8.0};
  for (const auto& [a, b, p] : {std::array{point(0.0, 0.0), point(3.0, 0.0), point(1.0, 0.0)},
                                std::array{point(2.0, 1.0), point(2.0, 4.0), point(2.0, 2.0)}}) {
    Array1<double> result;
    interpolate_on_line(result, a, b, p, at_a, at_b);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result(1), 1.6666666666666667);
    EXPECT_EQ(result(2), 3.3333333333333335);
  }
}

TEST(InterpolateOnLine, PointsOffTheHalfLineGiveZeros) {
  const std::vector<double> at_a = {1.0, 2.0};
  const std::vector<double> at_b = {3.0, 4.0};
  for (const VERTEX& p : {point(-1.0, 0.0), point(1.0, 0.5)}) {  // behind A, off the line
    ConsoleCapture capture;
    Array1<double> result;
    interpolate_on_line(result, point(0.0, 0.0), point(2.0, 0.0), p, at_a, at_b);
    EXPECT_TRUE(test::all_close(result, std::vector<double>{0.0, 0.0}, 0.0, 0.0));
    EXPECT_EQ(capture.text(), " Interpolation lineaire impossible: points non alignes\n");
  }
}

TEST(InterpolateOnLine, BAtAGivesTheValuesAtA) {
  const std::vector<double> at_a = {1.0, 2.0};
  const std::vector<double> at_b = {3.0};  // never read when B is at A
  Array1<double> result;
  interpolate_on_line(result, point(2.0, 2.0), point(2.0, 2.0), point(5.0, -1.0), at_a, at_b);
  EXPECT_TRUE(test::all_close(result, at_a, 0.0, 0.0));
}

TEST(InterpolateOnLine, DistancesUseTheCoordinatesOfA) {
  // In space |AP| / |AB| = 0.5; a third coordinate that A does not count is ignored.
  const std::vector<double> at_a = {0.0}, at_b = {10.0};
  Array1<double> result;
  interpolate_on_line(result, point(0, 0, 0), point(2, 0, 2), point(1, 0, 1), at_a, at_b);
  EXPECT_TRUE(test::all_close(result, std::vector<double>{5.0}, 1e-12, 0.0));
  VERTEX a = point(0, 0);
  VERTEX b = point(4, 0, 3);
  interpolate_on_line(result, a, b, point(2, 0, 100), at_a, at_b);
  EXPECT_TRUE(test::all_close(result, std::vector<double>{5.0}, 1e-12, 0.0));
}

TEST(InterpolateOnLine, TooFewValuesAtBStop) {
  const std::vector<double> at_a = {1.0, 2.0}, at_b = {3.0};
  Array1<double> result;
  ConsoleCapture capture;
  EXPECT_THROW(interpolate_on_line(result, point(0, 0), point(1, 0), point(0.5, 0), at_a, at_b),
               ProcessStop);
  EXPECT_THROW(interpolate_at_abscissa(result, 0.0, 1.0, 0.5, at_a, at_b), ProcessStop);
  EXPECT_NE(capture.text().find("Linear interpolation: 1 values at the second point for 2 at "
                                "the first"),
            std::string::npos);
}

TEST(InterpolateAtAbscissa, LinearBetweenAndBeyond) {
  const std::vector<double> at_a = {2.0, -1.0}, at_b = {4.0, 1.0};
  Array1<double> result;
  interpolate_at_abscissa(result, 10.0, 20.0, 12.5, at_a, at_b);
  EXPECT_TRUE(test::all_close(result, std::vector<double>{2.5, -0.5}, 1e-12, 0.0));
  interpolate_at_abscissa(result, 10.0, 20.0, 0.0, at_a, at_b);  // before xa
  EXPECT_TRUE(test::all_close(result, std::vector<double>{0.0, -3.0}, 1e-12, 0.0));
  interpolate_at_abscissa(result, 20.0, 10.0, 12.5, at_b, at_a);  // reversed order
  EXPECT_TRUE(test::all_close(result, std::vector<double>{2.5, -0.5}, 1e-12, 0.0));
}

TEST(InterpolateAtAbscissa, EqualAbscissasGiveZerosOfTheLengthAtA) {
  const std::vector<double> at_a = {2.0, -1.0, 5.0}, at_b = {4.0, 1.0, 7.0};
  ConsoleCapture capture;
  Array1<double> result(1);
  interpolate_at_abscissa(result, 3.0, 3.0, 3.0, at_a, at_b);
  EXPECT_TRUE(test::all_close(result, std::vector<double>{0.0, 0.0, 0.0}, 0.0, 0.0));
  EXPECT_EQ(capture.text(), " Interpolation lineaire impossible: points de base egaux\n");
  interpolate_at_abscissa(result, 0.0, 1.0, 0.5, std::vector<double>{}, at_b);
  EXPECT_EQ(result.size(), 0);
}

// A polygon as its vertex table and ring table.
struct Polygon {
  Array2<double> vertices;
  Array1<int32_t> starts;
  int32_t n = 0;
  int32_t rings = 0;
};

Polygon make_polygon(const std::vector<std::vector<std::pair<double, double>>>& rings) {
  Polygon p;
  for (const auto& ring : rings) p.n += static_cast<int32_t>(ring.size());
  p.rings = static_cast<int32_t>(rings.size());
  p.vertices.allocate(p.n, 2);
  p.starts.allocate(p.rings + 1);
  int32_t i = 0;
  for (size_t k = 0; k < rings.size(); ++k) {
    p.starts(k + 1) = i + 1;
    for (const auto& [x, y] : rings[k]) {
      ++i;
      p.vertices(i, 1) = x;
      p.vertices(i, 2) = y;
    }
  }
  p.starts(p.rings + 1) = p.n + 1;
  return p;
}

const std::vector<std::pair<double, double>> kUnitSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

std::vector<double> weights_of(const Polygon& p, double x, double y, int32_t method,
                               double* sum = nullptr) {
  Array1<double> w(p.n);
  barycentric_coordinates(x, y, p.vertices, w, p.n, p.rings, p.starts, method, sum);
  return {w.begin(), w.end()};
}

TEST(BarycentricCoordinates, CentreOfTheSquareWeighsEveryCornerAQuarter) {
  const Polygon square = make_polygon({kUnitSquare});
  for (int32_t method : {2, 3}) {
    EXPECT_TRUE(test::all_close(weights_of(square, 0.5, 0.5, method), std::vector<double>(4, 0.25),
                                1e-14, 0.0))
        << "method " << method;
  }
}

TEST(BarycentricCoordinates, WachspressOnARectangleIsBilinear) {
  const Polygon square = make_polygon({kUnitSquare});
  // u = 0.25, v = 0.5: (1-u)(1-v), u(1-v), uv, (1-u)v.
  EXPECT_TRUE(test::all_close(weights_of(square, 0.25, 0.5, 2),
                              std::vector<double>{0.375, 0.125, 0.125, 0.375}, 1e-14, 0.0));
  EXPECT_TRUE(test::all_close(weights_of(square, 0.1, 0.8, 2),
                              std::vector<double>{0.18, 0.02, 0.08, 0.72}, 1e-14, 0.0));
}

TEST(BarycentricCoordinates, VerticesAndEdgesGetExactWeights) {
  const Polygon square = make_polygon({kUnitSquare});
  struct Case {
    const char* what;
    double x, y;
    int32_t method;
    std::vector<double> want;
  } cases[] = {
      {"at vertex 2", 1.0, 0.0, 3, {0, 1, 0, 0}},
      {"near vertex 3", 1.0 + 5e-9, 1.0, 2, {0, 0, 1, 0}},
      {"midpoint of the first edge", 0.5, 0.0, 3, {0.5, 0.5, 0, 0}},
      {"on an inner edge", 1.0, 0.25, 3, {0, 0.75, 0.25, 0}},
      {"on the closing edge", 0.0, 0.75, 3, {0.25, 0, 0, 0.75}},
  };
  for (const auto& c : cases) {
    double sum = -5.0;
    EXPECT_TRUE(test::all_close(weights_of(square, c.x, c.y, c.method, &sum), c.want, 1e-14, 0.0))
        << c.what;
    EXPECT_EQ(sum, 1.0) << c.what;
  }
}

// The midpoint of an edge lies at half its length from either end whatever the edge: both
// weights are exactly 0.5. An edge of (15, 113) is one whose length hypot rounds to another
// double than the distances from the point to its ends.
TEST(BarycentricCoordinates, MidpointOfAnEdgeSplitsItsWeightExactly) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> ring;
    double x, y;
    std::vector<double> want;
  } cases[] = {
      {"first edge", {{0, 0}, {15, 113}, {-50, 60}}, 7.5, 56.5, {0.5, 0.5, 0.0}},
      {"closing edge, clockwise", {{0, 0}, {-50, 60}, {15, 113}}, 7.5, 56.5, {0.5, 0.0, 0.5}},
  };
  for (const auto& c : cases) {
    double sum = 0.0;
    EXPECT_EQ(weights_of(make_polygon({c.ring}), c.x, c.y, 3, &sum), c.want) << c.what;
    EXPECT_EQ(sum, 1.0) << c.what;
  }
}

// Wachspress weights to the last bit: the corner area of each vertex times the areas of the
// other edges of its ring one after the other in ring order, then divided by their sum.
TEST(BarycentricCoordinates, WachspressTakesTheEdgeAreasInRingOrder) {
  const std::vector<std::pair<double, double>> ring = {{0.3, -0.1}, {2.9, 0.4},  {3.7, 2.2},
                                                       {1.9, 3.6},  {-0.6, 2.7}, {-1.1, 0.9}};
  const int n = static_cast<int>(ring.size());
  const double x = 1.37, y = 1.21;
  std::vector<double> area(n), want(n);
  for (int i = 0; i < n; ++i) {
    const auto [xi, yi] = ring[i];
    const auto [xj, yj] = ring[(i + 1) % n];
    area[i] = ((xj - x) * (yi - y) - (xi - x) * (yj - y)) / 2.0;
  }
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const int prev = (i + n - 1) % n, next = (i + 1) % n;
    const auto [xp, yp] = ring[prev];
    const auto [xi, yi] = ring[i];
    const auto [xn, yn] = ring[next];
    double p = ((yi - yp) * (xn - xi) - (xi - xp) * (yn - yi)) / 2.0;
    for (int j = 0; j < n; ++j) {
      if (j != prev && j != i) p *= area[j];
    }
    want[i] = p;
    sum += p;
  }
  for (double& v : want) v /= sum;
  double got_sum = 0.0;
  EXPECT_EQ(weights_of(make_polygon({ring}), x, y, 2, &got_sum), want);
  EXPECT_EQ(got_sum, sum);
}

TEST(BarycentricCoordinates, SumSignFollowsTheRingOrientation) {
  double sum = 0.0;
  weights_of(make_polygon({kUnitSquare}), 0.3, 0.6, 3, &sum);
  EXPECT_LT(sum, 0.0);  // counter-clockwise
  const std::vector<std::pair<double, double>> clockwise(kUnitSquare.rbegin(), kUnitSquare.rend());
  weights_of(make_polygon({clockwise}), 0.3, 0.6, 3, &sum);
  EXPECT_GT(sum, 0.0);
}

TEST(BarycentricCoordinates, WeightsReproduceThePoint) {
  // A convex hexagon for both methods; a square with a square hole for the mean value weights.
  struct Case {
    const char* what;
    Polygon polygon;
    int32_t method;
    double tolerance;  // rounding grows with the number of vertices
  };
  const std::vector<std::pair<double, double>> hexagon = {{0, 0},   {3, -1}, {5, 1},
                                                          {5.5, 4}, {2, 5},  {-1, 3}};
  const std::vector<std::pair<double, double>> outer = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const std::vector<std::pair<double, double>> hole = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};
  // A ring long enough for its loops to run on several threads.
  std::vector<std::pair<double, double>> circle;
  for (int k = 0; k < 3000; ++k) {
    const double t = 2.0 * M_PI * k / 3000.0;
    circle.push_back({2.0 + 3.0 * std::cos(t), 2.0 + 3.0 * std::sin(t)});
  }
  Case cases[] = {
      {"circle of 3000 vertices, mean value", make_polygon({circle}), 3, 1e-9},
      {"hexagon, Wachspress", make_polygon({hexagon}), 2, 1e-12},
      {"hexagon, mean value", make_polygon({hexagon}), 3, 1e-12},
      {"square with a hole, mean value", make_polygon({outer, hole}), 3, 1e-12},
  };
  const std::pair<double, double> points[] = {{2, 2}, {0.5, 0.2}, {4.9, 1.5}, {1, 4}, {2.5, 0.4}};
  for (const auto& c : cases) {
    for (const auto& [x, y] : points) {
      const auto w = weights_of(c.polygon, x, y, c.method);
      double sum = 0, wx = 0, wy = 0;
      for (int32_t i = 1; i <= c.polygon.n; ++i) {
        sum += w[i - 1];
        wx += w[i - 1] * c.polygon.vertices(i, 1);
        wy += w[i - 1] * c.polygon.vertices(i, 2);
      }
      EXPECT_TRUE(test::close(sum, 1.0, c.tolerance, 0.0)) << c.what << " at " << x << ", " << y;
      EXPECT_TRUE(test::close(wx, x, c.tolerance, 0.0)) << c.what << " at " << x << ", " << y;
      EXPECT_TRUE(test::close(wy, y, c.tolerance, 0.0)) << c.what << " at " << x << ", " << y;
    }
  }
}

TEST(BarycentricCoordinates, RingTablesOutsideThePolygonStop) {
  Polygon square = make_polygon({kUnitSquare});
  Array1<double> w(4);
  square.starts(2) = 7;  // ring past the last vertex
  EXPECT_THROW(barycentric_coordinates(0.5, 0.5, square.vertices, w, 4, 1, square.starts),
               ProcessStop);
  square.starts(2) = 5;
  EXPECT_THROW(barycentric_coordinates(0.5, 0.5, square.vertices, w, 5, 1, square.starts),
               ProcessStop);  // more vertices than the table holds
  Array1<double> short_weights(3);
  EXPECT_THROW(
      barycentric_coordinates(0.5, 0.5, square.vertices, short_weights, 4, 1, square.starts),
      ProcessStop);
}

}  // namespace
}  // namespace nolt
