// Poisson's equation Δu = f on a disc of radius R = 1 centred at (c_x, c_y), with u given on
// the boundary, solved on the cell nodes of finite-difference grids whose disc spans N = 20, 40
// and 80 cells (h = 2R / N). The border nodes, where the boundary crosses the centre lines,
// carry the exact value. Each cell node's row is the five-point Laplacian on its measured
// spacings,
//   Σ_j c_j u_j = (h² / 2) f(x_node, y_node),
// which is exact for quadratics: for u = 1 − x² − y² (f = −4) the discrete solution is u itself.
// For the harmonic u = eˣ sin y (f = 0) the largest nodal error falls as O(h²).

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fd_problem_grid.hpp"
#include "mesh/regular/polygon_test_support.hpp"

namespace nolt {
namespace {

constexpr double cx = 0.0123;
constexpr double cy = -0.0071;

double solve_on_disc(int32_t cells, const test::Field& u, const test::Field& f) {
  const double h = 2.0 / cells;
  const int32_t n = cells + 4;
  const auto disc = test::polygon_of(test::circle_ring(cx, cy, 1.0, 1440));
  MESH_2D_FD grid;
  test::polygon_grid(grid, n, n, h, cx - 0.5 * n * h, cy - 0.5 * n * h, *disc);
  EXPECT_GT(grid.nb_border_nodes, 0);
  return test::solve_poisson(grid, u, f, 10);
}

TEST(PoissonOnDisc, QuadraticSolutionIsExactAndHarmonicConvergesAtSecondOrder) {
  const test::Field quadratic = [](double x, double y) { return 1.0 - x * x - y * y; };
  const test::Field minus_four = [](double, double) { return -4.0; };
  const test::Field harmonic = [](double x, double y) { return std::exp(x) * std::sin(y); };
  const test::Field zero = [](double, double) { return 0.0; };
  std::vector<double> errors;
  for (const int32_t cells : {20, 40, 80}) {
    EXPECT_LT(solve_on_disc(cells, quadratic, minus_four), 1e-9) << cells << " cells";
    errors.push_back(solve_on_disc(cells, harmonic, zero));
  }
  test::expect_observed_order(errors, 1.8);
}

}  // namespace
}  // namespace nolt
