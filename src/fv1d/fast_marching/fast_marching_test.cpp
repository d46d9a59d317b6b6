#include "fv1d/fast_marching/fast_marching.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fv1d/fast_marching/fmm_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::linked_grid;
using test::node_at;

TEST(FastMarching, SeedLineGivesTheDistanceToTheColumn) {
  const double h = 0.5;
  auto grid = linked_grid(21, 9, h, [](int, int) { return 1; });
  const int32_t i0 = 7;
  Array2<double> points(2, 9);
  for (int32_t j = 1; j <= 9; ++j) {
    points(1, j) = (i0 - 0.5) * h;
    points(2, j) = (j - 0.5) * h;
  }
  grid->set_fmm_seeds_from_points(points);
  grid->run_fast_marching();
  for (int32_t j = 1; j <= 9; ++j) {
    for (int32_t i = 1; i <= 21; ++i) {
      const double expected = 0.001 + std::abs(i - i0) * h;
      EXPECT_TRUE(test::close(std::fabs(node_at(*grid, i, j)->values(1)), expected, 0, 1e-12))
          << i << ", " << j;
    }
  }
}

}  // namespace
}  // namespace nolt
namespace nolt {
namespace {

// Largest error of |value 1| - 0.001 against the distance from a point seed at the centre of
// the domain [0, 10]^2, over the cells at least 10 cells from the seed.
double point_seed_error(int32_t cells, int32_t order) {
  const double h = 10.0 / cells;
  auto grid = linked_grid(cells, cells, h, [](int, int) { return 1; });
  grid->update_order = order;
  const int32_t c = cells / 2;
  Array2<double> point(2, 1);
  point(1, 1) = (c - 0.5) * h;
  point(2, 1) = (c - 0.5) * h;
  grid->set_fmm_seeds_from_points(point);
  grid->run_fast_marching();
  double error = 0.0;
  for (int32_t j = 1; j <= cells; ++j) {
    for (int32_t i = 1; i <= cells; ++i) {
      const double r = h * std::hypot(i - c, j - c);
      if (r < 10 * h) continue;
      error = std::max(error, std::fabs(std::fabs(node_at(*grid, i, j)->values(1)) - 0.001 - r));
    }
  }
  return error;
}

TEST(FastMarching, PointSeedErrorFallsWithRefinement) {
  // The point source limits both to first order; the second-order update still errs far less
  // and its error falls faster.
  std::vector<double> first;
  std::vector<double> second;
  for (int32_t cells : {40, 80, 160, 320}) {
    first.push_back(point_seed_error(cells, 1));
    second.push_back(point_seed_error(cells, 2));
  }
  for (size_t k = 1; k < first.size(); ++k) {
    EXPECT_LT(first[k], first[k - 1]) << "first order, refinement " << k;
    EXPECT_LT(second[k], second[k - 1]) << "second order, refinement " << k;
  }
  for (size_t k = 0; k < first.size(); ++k) EXPECT_LT(second[k], 0.5 * first[k]);
  EXPECT_GT(second.front() / second.back(), first.front() / first.back());
}

// Largest error against the geodesic distance (seed, corner, cell) over the cells of the upper
// arm of an L-shaped domain, [0, 2]^2 less the quadrant x > 1, y > 1, that the seed in the lower
// right arm cannot see.
double shadow_error(int32_t n) {
  const double h = 2.0 / n;
  auto grid = linked_grid(n, n, h, [n](int i, int j) { return (i > n / 2 && j > n / 2) ? 0 : 1; });
  const int32_t is = 3 * n / 4;
  const int32_t js = n / 8;
  const double xs = (is - 0.5) * h;
  const double ys = (js - 0.5) * h;
  Array2<double> point(2, 1);
  point(1, 1) = xs;
  point(2, 1) = ys;
  grid->set_fmm_seeds_from_points(point);
  grid->run_fast_marching();
  const double to_corner = std::hypot(1.0 - xs, 1.0 - ys);
  double error = 0.0;
  int32_t shadowed = 0;
  for (int32_t j = n / 2 + 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n / 2; ++i) {
      const double x = (i - 0.5) * h;
      const double y = (j - 0.5) * h;
      // Height of the line of sight where it meets x = 1: hidden above 1.05.
      const double at_wall = ys + (y - ys) * (xs - 1.0) / (xs - x);
      if (at_wall < 1.05 || std::hypot(x - 1.0, y - 1.0) < 0.25) continue;
      ++shadowed;
      const double geodesic = to_corner + std::hypot(x - 1.0, y - 1.0);
      error = std::max(error, std::fabs(std::fabs(node_at(*grid, i, j)->values(1)) - 0.001 - geodesic));
    }
  }
  EXPECT_GT(shadowed, 0);
  return error;
}

TEST(FastMarching, ShadowOfAnLShapedDomainApproachesTheGeodesicDistance) {
  double previous = 1e30;
  for (int32_t n : {40, 80, 160, 320}) {
    const double e = shadow_error(n);
    EXPECT_LT(e, previous) << n << " cells";
    previous = e;
  }
  EXPECT_LT(previous, 0.05);
}

TEST(FastMarching, UnreachedCellsKeepTheUnknownValueAndNegativeCodesGoNegative) {
  // Columns 1-2 code 1; a corridor of code -1 along row 1 of columns 3-4; cells (5, 2) and
  // (6, 2) of code 1 whose every neighbour cell is empty.
  auto g = linked_grid(6, 2, 1.0, [](int i, int j) {
    if (i == 3 || i == 4) return j == 1 ? -1 : 0;
    if (i == 5 || i == 6) return j == 2 ? 1 : 0;
    return 1;
  });
  g->restart_fast_marching(*node_at(*g, 1, 1));
  g->run_fast_marching();
  EXPECT_EQ(node_at(*g, 5, 2)->values(1), -99999.0);
  EXPECT_EQ(node_at(*g, 6, 2)->values(1), -99999.0);
  EXPECT_TRUE(test::close(node_at(*g, 3, 1)->values(1), -2.0, 0, 1e-12));
  EXPECT_TRUE(test::close(node_at(*g, 4, 1)->values(1), -3.0, 0, 1e-12));
  EXPECT_FALSE(node_at(*g, 4, 1)->positive_side);
  EXPECT_GT(node_at(*g, 2, 2)->values(1), 0.0);
}

}  // namespace
}  // namespace nolt
