// The fourth-order Laplacian row on the cell nodes of a full grid of h = 1/N (N = 10, 20, 40)
// applied to u = sin x sin y, whose Laplacian is −2 sin x sin y. At the nodes that have every
// second neighbour the row is h² Δu + O(h⁶), so row / h² approaches −2 sin x sin y as O(h⁴).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fd_problem_grid.hpp"

namespace nolt {
namespace {

double worst_fourth_order_error(int32_t n) {
  const double h = 1.0 / n;
  // A square larger than the grid: every cell is active.
  const auto square = test::polygon_of({{-1.0, -1.0}, {2.0, -1.0}, {2.0, 2.0}, {-1.0, 2.0}});
  MESH_2D_FD grid;
  test::polygon_grid(grid, n, n, h, 0.0, 0.0, *square);
  EXPECT_EQ(grid.nb_cell_nodes, n * n);
  std::vector<NODE_2D_FD*> nodes;
  for (int32_t p = 1; p <= grid.all_nodes.count; ++p) {
    NODE_2D_FD& node = grid.all_nodes.at(p);
    node.values(10) = std::sin(node.place().x) * std::sin(node.place().y);
    node.set_equation_number(p);
    nodes.push_back(&node);
  }
  double worst = 0.0;
  for (NODE_2D_FD* node : nodes) {
    if (node->i < 3 || node->j < 3 || node->i > n - 2 || node->j > n - 2) continue;
    STENCIL_ROW<9> row;
    node->build_stencil_fourth_order_2d_fd(row, 10);
    EXPECT_EQ(row.entry_count, 9);
    double sum = 0.0;
    for (int32_t e = 0; e < row.entry_count; ++e) {
      sum += row.coefficients[static_cast<size_t>(e)] *
             nodes[static_cast<size_t>(row.equations[static_cast<size_t>(e)] - 1)]->values(10);
    }
    worst = std::max(worst, std::fabs(sum / (h * h) + 2.0 * node->values(10)));
  }
  return worst;
}

TEST(FdStencils, FourthOrderRowConvergesAtFourthOrder) {
  std::vector<double> errors;
  for (const int32_t n : {10, 20, 40}) errors.push_back(worst_fourth_order_error(n));
  test::expect_observed_order(errors, 3.5);
}

}  // namespace
}  // namespace nolt
