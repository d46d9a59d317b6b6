// The heat equation u_t = Δu on the unit square with u = 0 on its sides and
// u0 = sin πx sin πy, whose solution is u = e^(−2π² t) sin πx sin πy. The grid has N + 1 cells
// of h = 1/N per side from −h/2, so that the square's sides pass through the centres of the
// outer cells: their nodes become border nodes, held at 0 (kind 2). Explicit steps
//   u ← u + Δt · 2 · row / h²,
// row being half the five-point Laplacian in cell units. The initial mode is an eigenvector of
// the discrete operator, so after n steps
//   u = (1 − 8 (Δt/h²) sin²(πh/2))ⁿ u0
// at every node; against the exact decay the error is O(h²) with Δt ∝ h².

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fd_problem_grid.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using std::numbers::pi;

struct HeatRun {
  double worst_discrete = 0.0;  // relative to the discrete amplitude
  double worst_exact = 0.0;     // largest nodal error against the exact solution
};

HeatRun run_heat(int32_t n, double ratio, double end_time) {
  const double h = 1.0 / n;
  const auto square = test::polygon_of({{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}});
  MESH_2D_FD grid;
  test::polygon_grid(grid, n + 1, n + 1, h, -0.5 * h, -0.5 * h, *square);
  const test::Field initial = [](double x, double y) { return std::sin(pi * x) * std::sin(pi * y); };
  const test::Field zero = [](double, double) { return 0.0; };
  const std::vector<NODE_2D_FD*> unknowns = test::number_unknowns(grid, zero, 10);
  EXPECT_EQ(unknowns.size(), static_cast<size_t>((n - 1) * (n - 1)));
  for (NODE_2D_FD* node : unknowns) node->values(10) = initial(node->place().x, node->place().y);
  const double dt = ratio * h * h;
  const int32_t steps = static_cast<int32_t>(std::lround(end_time / dt));
  std::vector<double> change(unknowns.size());
  for (int32_t s = 0; s < steps; ++s) {
    for (size_t e = 0; e < unknowns.size(); ++e) {
      STENCIL_ROW<5> row;
      unknowns[e]->build_stencil_2d_fd(row, 10);
      double sum = -row.right_hand_side;
      for (int32_t p = 0; p < row.entry_count; ++p) {
        const NODE_FD& m = row.equations[static_cast<size_t>(p)] == unknowns[e]->equation_number()
                               ? *unknowns[e]
                               : *unknowns[static_cast<size_t>(row.equations[static_cast<size_t>(p)] - 1)];
        sum += row.coefficients[static_cast<size_t>(p)] * m.values(10);
      }
      change[e] = dt * 2.0 * sum / (h * h);
    }
    for (size_t e = 0; e < unknowns.size(); ++e) unknowns[e]->values(10) += change[e];
  }
  const double factor = 1.0 - 8.0 * ratio * std::pow(std::sin(pi * h / 2.0), 2);
  const double discrete = std::pow(factor, steps);
  const double exact = std::exp(-2.0 * pi * pi * steps * dt);
  HeatRun run;
  for (NODE_2D_FD* node : unknowns) {
    const double mode = initial(node->place().x, node->place().y);
    const double u = node->values(10);
    run.worst_discrete = std::max(run.worst_discrete, std::fabs(u - discrete * mode) / discrete);
    run.worst_exact = std::max(run.worst_exact, std::fabs(u - exact * mode));
  }
  return run;
}

TEST(HeatEquationFd, TheModeDecaysAsTheDiscreteEigenvalueAndConvergesAtSecondOrder) {
  std::vector<double> errors;
  for (const int32_t n : {10, 20, 40}) {
    // Δt = h²/5, to t = 0.05: 25, 100 and 400 steps.
    const HeatRun run = run_heat(n, 0.2, 0.05);
    EXPECT_LT(run.worst_discrete, 1e-11) << n;
    errors.push_back(run.worst_exact);
  }
  test::expect_observed_order(errors, 1.8);
}

}  // namespace
}  // namespace nolt
