#include "fv2d/transport/mean_age_systems.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/containers/array.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "numerics/sparse/sparse_matrix.hpp"
#include "numerics/sparse/sparse_solvers.hpp"

namespace nolt {

namespace {

// A cell whose previous depth is at or below this holds no water to age: it gets no row.
constexpr double dry_depth = 1e-10;
// The coefficient of D that asks for the cells' own diffusivities (coefficient 3).
constexpr double cell_diffusivity = -999.0;

NODE_2D_PURE_WATER& cell_of(NODE_2D_FV& n) { return static_cast<NODE_2D_PURE_WATER&>(n); }

int32_t rcm_of(const NODE_2D_FV* n) {
  return n == nullptr ? 0 : static_cast<const NODE_2D_PURE_WATER*>(n)->rcm_position();
}

// The normal unit discharge of a border: the border value of its normal-discharge state.
double normal_discharge(const BORDER_FV_2D& border) {
  const std::optional<BORDER_STATE> s = border_values(border).normal_state();
  return s ? double(s->value) : 0.0;
}

// A side is closed when its border replaced merged borders or carries no discharge at all.
bool closed_side(const BORDER_FV_2D* border) {
  if (border == nullptr) return true;
  return border_values(*border).type_of_bc == 99 || normal_discharge(*border) == 0.0;
}

// The rcm positions: the flood-fill list walked backwards. Returns the number of rows.
int32_t number_cells(MESH_2D_FV& block) {
  for (int32_t p = 1; p <= block.computed_nodes.count; ++p)
    cell_of(block.computed_nodes.at(p)).set_rcm_position(0);
  int32_t n = 0;
  for (int32_t p = block.flood_list.count; p >= 1; --p) {
    NODE_2D_PURE_WATER& c = cell_of(block.flood_list.at(p));
    const int32_t closed = closed_side(c.left_border()) + closed_side(c.right_border()) +
                           closed_side(c.up_border()) + closed_side(c.down_border());
    const bool wet = c.values().previous(unknown_depth) > dry_depth;
    c.set_rcm_position(closed < 3 && wet ? ++n : 0);
  }
  return n;
}

void add_border_entries(MESH_2D_FV& block, const MEAN_AGE_TERMS& terms, TMP_SPARSE_MATRIX& a) {
  // Each row is the cell's balance per metre of its width dy: a border normal to y, dx long,
  // counts dx / dy of a border normal to x, and its neighbour lies dy away rather than dx, so
  // that its diffusion takes (dx / dy)^2 of D / dx. On square cells both factors are 1.
  const double across_y = block.dx / block.dy;
  for (int32_t p = 1; p <= block.computed_borders.count; ++p) {
    BORDER_FV_2D& border = block.computed_borders.at(p);
    const BORDER_VALUES_2D& v = border_values(border);
    const double q = normal_discharge(border);
    const double length = v.orientation == 2 ? across_y : 1.0;
    // A border without discharge carries no age, whatever its depth (0 on a dry border); nor
    // does a dry border, whatever its discharge: as a dry cell, it holds no water to age, and
    // its discharge over no depth is no finite velocity.
    const double h_b = v.coefficients()(1);
    const double w = q == 0.0 || !(h_b > dry_depth) ? 0.0 : q / h_b * length;
    switch (v.type_of_bc) {
      case 1:
      case 2: {
        // An open boundary: only the water that leaves carries its age out. A cell without a
        // row has nothing to carry.
        NODE_2D_FV* f = border.first_node();
        const int32_t r = rcm_of(f);
        if (r == 0) break;
        if (q > 0.0 && (f->right_border() == &border || f->up_border() == &border)) {
          a.add_triplet_to_sparse_matrix(r, r, w);
        } else if (q < 0.0 && (f->left_border() == &border || f->down_border() == &border)) {
          a.add_triplet_to_sparse_matrix(r, r, -w);
        }
        break;
      }
      case 3:
      case 31:
        break;
      default: {
        const int32_t r1 = rcm_of(border.first_node());
        const int32_t r2 = rcm_of(border.second_node());
        const int32_t u = q > 0.0 ? r1 : r2;
        if (r1 > 0 && u > 0) a.add_triplet_to_sparse_matrix(r1, u, w);
        if (r2 > 0 && u > 0) a.add_triplet_to_sparse_matrix(r2, u, -w);
        if (r1 <= 0 || r2 <= 0) break;
        const auto exchange = [&](double k) {
          a.add_triplet_to_sparse_matrix(r1, r1, k);
          a.add_triplet_to_sparse_matrix(r1, r2, -k);
          a.add_triplet_to_sparse_matrix(r2, r1, -k);
          a.add_triplet_to_sparse_matrix(r2, r2, k);
        };
        if (terms.interior_exchange) exchange(w);
        // A NaN coefficient is not 0 and diffuses (into NaN), as any other.
        if (terms.diffusion != 0.0) {
          double k = terms.diffusion / block.dx;
          if (terms.diffusion == cell_diffusivity) {
            k = (cell_of(*border.first_node()).coefficients()(3) +
                 cell_of(*border.second_node()).coefficients()(3)) /
                2.0 / block.dx;
          }
          exchange(k * length * length);
        }
        break;
      }
    }
  }
}

// The compressed matrix has as many rows as the last row with an entry: rows after it (cells
// whose entries all cancelled) are made empty rows, so that the solver sees n rows.
void pad_rows(SPARSE_CSR_MATRIX& m, int32_t n) {
  if (m.rows.size() >= static_cast<int64_t>(n) + 1) return;
  Array1<int32_t> rows(static_cast<int64_t>(n) + 1);
  const int64_t held = m.rows.size();
  for (int64_t k = 1; k <= held; ++k) rows(k) = m.rows(k);
  for (int64_t k = held + 1; k <= n + 1; ++k) rows(k) = held >= 1 ? m.rows(held) : 1;
  m.rows = std::move(rows);
}

}  // namespace

MEAN_AGE_SYSTEM assemble_mean_age_system(MESH_2D_FV& block, const MEAN_AGE_TERMS& terms) {
  MEAN_AGE_SYSTEM s;
  s.n = number_cells(block);
  s.x.allocate(std::max(s.n, 1));
  s.b.allocate(std::max(s.n, 1));
  add_border_entries(block, terms, s.triplets);
  const double dx = block.dx;
  for (int32_t p = 1; p <= block.computed_nodes.count; ++p) {
    NODE_2D_PURE_WATER& c = cell_of(block.computed_nodes.at(p));
    const int32_t k = c.rcm_position();
    if (k == 0) continue;
    const double h = c.values().previous(unknown_depth);
    // The water a source withdraws takes its age with it; the water held ages by dx per
    // unit of time and of width.
    s.triplets.add_triplet_to_sparse_matrix(k, k, -(c.source()(1) / h) * dx);
    s.b(k) = h * dx;
    s.x(k) = c.values().previous(5);
  }
  return s;
}

void solve_mean_age_system(MESH_2D_FV& block, const MEAN_AGE_TERMS& terms,
                           std::string_view system_name) {
  MEAN_AGE_SYSTEM s = assemble_mean_age_system(block, terms);
  if (s.n > 0) {
    SPARSE_CSR_MATRIX a = s.triplets.compress_triplets_to_csr();
    pad_rows(a, s.n);
    GMRES_NOLT solver;
    // A tolerance of 1e-30 is never reached in double precision: run on to the iteration
    // limit, the restarts past round-off drift and can leave ages far from the system's
    // solution, so the run ends once a restart no longer lowers the residual.
    solver.stop_when_stalled = true;
    solver.system_name = std::string(system_name);
    solver.solve_system_gmres_full(a, s.x, s.b, s.n, 1e-30);
  }
  for (int32_t p = 1; p <= block.computed_nodes.count; ++p) {
    NODE_2D_PURE_WATER& c = cell_of(block.computed_nodes.at(p));
    const int32_t k = c.rcm_position();
    const double age = k == 0 ? -1.0 : s.x(k) / c.values().previous(unknown_depth);
    c.values().previous(5) = age;
    c.values().estimation(5) = age;
  }
}

void RESIDENCE_TIME_2D_FV::assemble_residence_time_system() {
  solve_mean_age_system(*this, MEAN_AGE_TERMS{}, "mean-age system");
}

void RESIDENCE_TIME_2D_FV::solve_residence_time_system(double diffusion) {
  solve_mean_age_system(*this, MEAN_AGE_TERMS{diffusion, false}, "mean-age system");
}

}  // namespace nolt
