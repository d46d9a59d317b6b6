#include "fv2d/transport/divergence_correction.hpp"

#include <array>

#include "core/containers/array.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "numerics/sparse/sparse_matrix.hpp"
#include "numerics/sparse/sparse_solvers.hpp"

namespace nolt {

namespace {

constexpr uint8_t imposed_level = 1;
constexpr uint8_t imposed_discharge = 3;
constexpr uint8_t merged = 99;
constexpr uint8_t impervious_inner = 4;

NODE_2D_PURE_WATER& cell_of(NODE_2D_FV& c) { return static_cast<NODE_2D_PURE_WATER&>(c); }

// The border's normal unit discharge, the value both systems correct.
bool has_normal_discharge(const BORDER_FV_2D& border) {
  return border_values(border).normal_state().has_value();
}
double normal_discharge(const BORDER_FV_2D& border) {
  return border_values(border).normal_state()->value;
}
void set_normal_discharge(BORDER_FV_2D& border, double q) {
  border_values(border).normal_state()->value = q;
}

// A cell's four sides with the sign of their normal flux in its net outflow.
struct SIDE {
  BORDER_FV_2D* border;
  double sign;
};
std::array<SIDE, 4> outflow_sides(const NODE_2D_FV& c) {
  return {{{c.right_border(), 1.0}, {c.left_border(), -1.0}, {c.up_border(), 1.0}, {c.down_border(), -1.0}}};
}

double first_source(NODE_2D_PURE_WATER& c) {
  return c.source().size() >= 1 ? c.source()(1) : 0.0;
}

// Every border of the table and of the list loses its position and flag, so that a flag left
// by an earlier call on a border that is no longer listed is not read.
void clear_border_numbers(MESH_2D_FV& block) {
  auto clear = [](BORDER_FV_2D* b) {
    if (b == nullptr) return;
    BORDER_VALUES_2D& v = border_values(*b);
    v.set_rcm_position(0);
    v.set_in_system(false);
  };
  for (int32_t k = 1; k <= block.block_borders.size(); ++k) clear(block.block_borders(k));
  for (int32_t p = 1; p <= block.computed_borders.count; ++p) clear(&block.computed_borders.at(p));
}

void clear_cell_numbers(MESH_2D_FV& block) {
  for (int32_t k = 1; k <= block.block_nodes.size(); ++k)
    if (NODE_2D_PURE_WATER* c = block.block_nodes(k)) c->set_rcm_position(0);
  for (int32_t p = 1; p <= block.computed_nodes.count; ++p)
    cell_of(block.computed_nodes.at(p)).set_rcm_position(0);
}

bool in_system(const BORDER_FV_2D* b) { return b != nullptr && border_values(*b).in_system(); }

}  // namespace

void assemble_divergence_system(MESH_2D_FV& block) {
  clear_border_numbers(block);
  clear_cell_numbers(block);
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block.computed_borders;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT& cells = block.computed_nodes;
  int32_t nb = 0;
  for (int32_t p = 1; p <= borders.count; ++p) {
    BORDER_FV_2D& b = borders.at(p);
    const BORDER_VALUES_2D& v = border_values(b);
    if (v.type_of_bc == merged || v.type_of_bc == imposed_discharge ||
        v.status == impervious_inner || !has_normal_discharge(b))
      continue;
    border_values(b).set_rcm_position(++nb);
    border_values(b).set_in_system(true);
  }
  int32_t n = nb;
  for (int32_t p = 1; p <= cells.count; ++p) {
    NODE_2D_PURE_WATER& c = cell_of(cells.at(p));
    for (const SIDE& s : outflow_sides(c)) {
      if (in_system(s.border)) {
        c.set_rcm_position(++n);
        break;
      }
    }
  }
  if (n == 0) return;
  Array1<double> x(n);
  Array1<double> rhs(n);
  x.fill(0.0);
  rhs.fill(0.0);
  TMP_SPARSE_MATRIX triplets;
  triplets.init_sparse_matrix();
  // The rows of the borders: q_i itself, starting from the discharge to correct.
  for (int32_t p = 1; p <= borders.count; ++p) {
    BORDER_FV_2D& b = borders.at(p);
    if (!in_system(&b)) continue;
    const int32_t i = border_values(b).rcm_position();
    triplets.add_triplet_to_sparse_matrix(i, i, 1.0);
    x(i) = rhs(i) = normal_discharge(b);
  }
  // The rows of the cells: net outflow = dx source(1), the imposed discharges known terms. The
  // same dx multiplies every cell's source, whatever dy.
  for (int32_t p = 1; p <= cells.count; ++p) {
    NODE_2D_PURE_WATER& c = cell_of(cells.at(p));
    const int32_t row = c.rcm_position();
    if (row == 0) continue;
    for (const SIDE& s : outflow_sides(c)) {
      if (s.border == nullptr) continue;
      if (in_system(s.border)) {
        const int32_t i = border_values(*s.border).rcm_position();
        triplets.add_triplet_to_sparse_matrix(i, row, s.sign);
        triplets.add_triplet_to_sparse_matrix(row, i, s.sign);
      } else if (border_values(*s.border).type_of_bc == imposed_discharge &&
                 has_normal_discharge(*s.border)) {
        rhs(row) -= s.sign * normal_discharge(*s.border);
      }
    }
    rhs(row) += block.dx * first_source(c);
  }
  const SPARSE_CSR_MATRIX a = triplets.compress_triplets_to_csr();
  GMRES_NOLT solver;
  solver.solve_system_gmres_full(a, x, rhs, n, divergence_least_squares_tolerance);
  for (int32_t p = 1; p <= borders.count; ++p) {
    BORDER_FV_2D& b = borders.at(p);
    if (in_system(&b)) set_normal_discharge(b, x(border_values(b).rcm_position()));
  }
}

void solve_divergence_correction(MESH_2D_FV& block, int32_t mode) {
  clear_cell_numbers(block);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT& cells = block.computed_nodes;
  if (cells.count == 0) return;
  // Breadth-first from the first computed cell: the seed is row 1. Rows follow the fill's
  // numbering, not the positions in the node list, so that the row of a cell and the column its
  // neighbours give it are one number; the system holds the cells the fill reached.
  block.flood_fill_from_node_2d_fv(cells.at(1));
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& reached = block.flood_list;
  const int32_t n = reached.count;
  for (int32_t k = 1; k <= n; ++k) cell_of(reached.at(k)).set_rcm_position(k);
  if (mode != 1 && mode != 2) return;
  Array1<double> phi(n);
  Array1<double> rhs(n);
  phi.fill(0.0);
  const double dx2 = block.dx * block.dx;
  const double up_down = dx2 / (block.dy * block.dy);
  TMP_SPARSE_MATRIX triplets;
  triplets.init_sparse_matrix();
  for (int32_t k = 1; k <= n; ++k) {
    NODE_2D_PURE_WATER& c = cell_of(reached.at(k));
    const double r = mode == 1 ? (c.source().size() >= 5 ? c.source()(5) : 0.0) : -c.rhs()(1);
    rhs(k) = r * dx2;
    struct POTENTIAL_SIDE {
      BORDER_FV_2D* border;
      double w;
      bool across_is_first;
    };
    const std::array<POTENTIAL_SIDE, 4> sides{{{c.left_border(), 1.0, true},
                                               {c.right_border(), 1.0, false},
                                               {c.up_border(), up_down, false},
                                               {c.down_border(), up_down, true}}};
    bool coupled = false;
    for (const POTENTIAL_SIDE& s : sides) {
      if (s.border == nullptr) continue;
      const BORDER_VALUES_2D& v = border_values(*s.border);
      if (v.type_of_bc == 0) {
        const NODE_2D_FV* across = s.across_is_first ? s.border->first_node() : s.border->second_node();
        // A neighbour without a row closes the side as a wall does.
        const int32_t m = across != nullptr && across != &c
                              ? static_cast<const NODE_2D_PURE_WATER*>(across)->rcm_position()
                              : 0;
        if (m == 0) continue;
        triplets.add_triplet_to_sparse_matrix(k, k, -s.w);
        triplets.add_triplet_to_sparse_matrix(k, m, s.w);
        coupled = true;
      } else if (v.type_of_bc == imposed_level) {
        triplets.add_triplet_to_sparse_matrix(k, k, -s.w);
        rhs(k) -= s.w * v.bc_values()(1);
        coupled = true;
      }
    }
    // A cell closed on every side has an empty row, which no solver takes: its potential,
    // which no border reads, is set to 0.
    if (!coupled) {
      triplets.add_triplet_to_sparse_matrix(k, k, 1.0);
      rhs(k) = 0.0;
    }
  }
  const SPARSE_CSR_MATRIX a = triplets.compress_triplets_to_csr();
  GMRES_NOLT solver;
  solver.solve_system_gmres_full(a, phi, rhs, n, block.implicit_solver_tolerance);
  if (mode == 1) {
    for (int32_t k = 1; k <= n; ++k)
      cell_of(reached.at(k)).values().estimation(unknown_depth) = phi(k);
  }
  const int8_t code = mode == 1 ? 1 : 2;
  auto numbered = [](const NODE_2D_FV* c) {
    return c == nullptr || static_cast<const NODE_2D_PURE_WATER*>(c)->rcm_position() > 0;
  };
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block.computed_borders;
  for (int32_t p = 1; p <= borders.count; ++p) {
    BORDER_FV_2D& b = borders.at(p);
    if (b.multiple) continue;  // a multiple border takes no part
    // A side of a cell the fill did not reach has no potential there: it keeps its discharge.
    if (!numbered(b.first_node()) || !numbered(b.second_node())) continue;
    static_cast<BORDER_PURE_WATER&>(b).update_border_by_implicit_code(code, block.time_step, phi);
  }
}

void MESH_2D_FV::assemble_divergence_system() { nolt::assemble_divergence_system(*this); }

void MESH_2D_FV::solve_divergence_correction(std::optional<int32_t> mode) {
  nolt::solve_divergence_correction(*this, mode.value_or(1));
}

}  // namespace nolt
