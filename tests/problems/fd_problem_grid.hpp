#pragma once
// Finite-difference grids of the stencil problems: a grid whose domain is a polygon, with its
// cell and border nodes made, and the assembly of the five-point rows into a sparse system.

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <memory>
#include <numbers>
#include <vector>

#include "mesh/grids/fd_grid_test_support.hpp"
#include "numerics/sparse/sparse_matrix.hpp"
#include "numerics/sparse/sparse_solvers.hpp"

namespace nolt::test {

using Field = std::function<double(double, double)>;

// A closed polygon through the given points.
inline std::unique_ptr<VECTOR> polygon_of(const std::vector<std::pair<double, double>>& points) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  v->close_vector();
  return v;
}

// nx x ny cells of h from (ox, oy), its domain the polygon: mask, cell nodes, border nodes,
// and 12 values per node.
inline void polygon_grid(MESH_2D_FD& grid, int32_t nx, int32_t ny, double h, double ox, double oy,
                         const VECTOR& polygon) {
  polygon_grid(grid, grid_header(nx, ny, h, h, ox, oy), polygon);
  for (int32_t p = 1; p <= grid.all_nodes.count; ++p) grid.all_nodes.at(p).init_node_2d_fd(12);
}

// The nodes of the grid whose kind is neither 0 nor 1 become known (kind 2) with the value of
// u; the others are the unknowns, numbered 1, 2, ... Returns them in that order.
inline std::vector<NODE_2D_FD*> number_unknowns(MESH_2D_FD& grid, const Field& u, int32_t k) {
  std::vector<NODE_2D_FD*> unknowns;
  for (int32_t p = 1; p <= grid.all_nodes.count; ++p) {
    NODE_2D_FD& n = grid.all_nodes.at(p);
    if (n.kind() == 0 || n.kind() == 1) {
      unknowns.push_back(&n);
      n.set_equation_number(static_cast<int32_t>(unknowns.size()));
    } else {
      n.status = 2;
      n.set_equation_number(0);
      n.values(k) = u(n.place().x, n.place().y);
    }
  }
  return unknowns;
}

// Solves Δu = f with the five-point rows (half the Laplacian in cell units, so that each row
// equals h² f / 2) and stores the solution in value k of the unknowns. Returns the largest
// error against u over them.
inline double solve_poisson(MESH_2D_FD& grid, const Field& u, const Field& f, int32_t k) {
  const std::vector<NODE_2D_FD*> unknowns = number_unknowns(grid, u, k);
  const int32_t n = static_cast<int32_t>(unknowns.size());
  const double h = grid.dx;
  TMP_SPARSE_MATRIX assembler;
  Array1<double> b(n);
  Array1<double> x(n);
  for (NODE_2D_FD* node : unknowns) {
    STENCIL_ROW<5> row;
    node->build_stencil_2d_fd(row, k);
    if (row.entry_count == 0) return INFINITY;  // a node without its four neighbours
    for (int32_t e = 0; e < row.entry_count; ++e) {
      assembler.add_triplet_to_sparse_matrix(row.own_equation, row.equations[static_cast<size_t>(e)],
                                             row.coefficients[static_cast<size_t>(e)]);
    }
    b(row.own_equation) =
        row.right_hand_side + 0.5 * h * h * f(node->place().x, node->place().y);
  }
  const SPARSE_CSR_MATRIX a = assembler.compress_triplets_to_csr();
  PARDISO_NOLT solver;
  solver.solve_system_pardiso_full(a, x, b, n);
  double worst = 0.0;
  for (NODE_2D_FD* node : unknowns) {
    node->values(k) = x(node->equation_number());
    worst = std::max(worst, std::fabs(node->values(k) - u(node->place().x, node->place().y)));
  }
  return worst;
}

// Records the errors of successive halvings of h and checks that each halving divides the
// error by at least 2^minimum_order.
inline void expect_observed_order(const std::vector<double>& errors, double minimum_order) {
  for (size_t k = 0; k < errors.size(); ++k) {
    ::testing::Test::RecordProperty("error_" + std::to_string(k + 1),
                                    ::testing::PrintToString(errors[k]));
  }
  for (size_t k = 1; k < errors.size(); ++k) {
    EXPECT_GE(std::log2(errors[k - 1] / errors[k]), minimum_order)
        << errors[k - 1] << " then " << errors[k];
  }
}

}  // namespace nolt::test
