// Linear reconstruction: limited slopes of the cells and the borders' left and right states
// extrapolated from them over half a cell.
#include <algorithm>
#include <cmath>
#include <span>

#include "core/numerics/interpolation.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

// Derivative k across a border, where the derivative pass writes it; a border without that
// value counts 0.
double border_derivative(const BORDER_FV_2D* b, int32_t k) {
  if (!b) return 0.0;
  const VALUE_RUN run = border_values(*b).derivative_values();
  if (run.is_allocated()) return k <= run.size() ? run(k) : 0.0;
  const auto& v = b->derivatives().values;
  return k <= v.size() ? v(k) : 0.0;
}

// The side of a cell that the limiter looks across: a multiple side by its first sub-border,
// whose derivatives are the side's (update_multiple_border_links). The multiple border's own
// cells are those of the border it was made from when it was made, and a small cell there,
// merged afterwards into the cell beyond, stays out of the computation with the values of the
// start; the first sub-border leads to the computed cell that took it, or is a wall.
const BORDER_FV_2D* limited_side(const BORDER_FV_2D* b) {
  if (b == nullptr || !b->multiple) return b;
  const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*b);
  return m.component_count >= 1 && m.components(1) != nullptr ? m.components(1) : b;
}

// The neighbours of the limiter: the first cell of the left (down) side, the second of the
// right (up) one.
const NODE_2D_PURE_WATER* first_of(const BORDER_FV_2D* b) {
  b = limited_side(b);
  return b ? static_cast<const NODE_2D_PURE_WATER*>(b->first_node()) : nullptr;
}
const NODE_2D_PURE_WATER* second_of(const BORDER_FV_2D* b) {
  b = limited_side(b);
  return b ? static_cast<const NODE_2D_PURE_WATER*>(b->second_node()) : nullptr;
}

void set_border_means(NODE_2D_PURE_WATER& c, int32_t k) {
  c.derivative_x()(k) =
      0.5 * (border_derivative(c.left_border(), k) + border_derivative(c.right_border(), k));
  c.derivative_y()(k) =
      0.5 * (border_derivative(c.up_border(), k) + border_derivative(c.down_border(), k));
}

// The limited slopes of unknown k at one storage slot. The neighbour towards i - 1 is the
// first cell of the left border, towards i + 1 the second cell of the right border (of a
// multiple side, of its first sub-border); at the edge of the domain (no cell there) the
// cell's own value stands for it, as it does across a wall.
void limit_slopes(NODE_2D_PURE_WATER& c, int8_t limiter, double tolerance, int32_t k,
                  int32_t slot) {
  if (limiter == 0) return;
  const BLOCK_CONTEXT& b = *c.block;
  const double u = c.values()(slot, k);
  auto value = [&](const NODE_2D_PURE_WATER* n) { return n ? n->values()(slot, k) : u; };
  const double sx = compute_limited_slope(limiter, value(first_of(c.left_border())), u,
                                          value(second_of(c.right_border())), b.dx, b.dx, tolerance);
  if (std::fabs(c.derivative_x()(k)) > std::fabs(sx)) c.derivative_x()(k) = sx;
  const double sy = compute_limited_slope(limiter, value(first_of(c.down_border())), u,
                                          value(second_of(c.up_border())), b.dy, b.dy, tolerance);
  if (std::fabs(c.derivative_y()(k)) > std::fabs(sy)) c.derivative_y()(k) = sy;
}

// reconstruction_outruns_waves on the cell's values at the slot and those of the neighbours
// its limiter reads.
bool outruns_waves(const NODE_2D_PURE_WATER& c, int32_t slot) {
  constexpr int32_t u = unknown_qy;
  double own[u], west[u], east[u], south[u], north[u], sx[u], sy[u];
  const auto take = [&](const NODE_2D_PURE_WATER* n, double* v) {
    for (int32_t k = 1; k <= u; ++k) v[k - 1] = (n ? *n : c).values()(slot, k);
  };
  take(&c, own);
  take(first_of(c.left_border()), west);
  take(second_of(c.right_border()), east);
  take(first_of(c.down_border()), south);
  take(second_of(c.up_border()), north);
  for (int32_t k = 1; k <= u; ++k) {
    sx[k - 1] = c.derivative_x()(k);
    sy[k - 1] = c.derivative_y()(k);
  }
  const BLOCK_CONTEXT& b = *c.block;
  return reconstruction_outruns_waves(own, west, east, south, north, sx, sy, b.dx, b.dy);
}

}  // namespace

void NODE_2D_PURE_WATER::compute_limited_slopes_stage(int8_t limiter, double tolerance, int32_t k) {
  limit_slopes(*this, limiter, tolerance, k, slot_estimation);
}

void NODE_2D_PURE_WATER::compute_limited_slopes_current(int8_t limiter, double tolerance,
                                                        int32_t k) {
  limit_slopes(*this, limiter, tolerance, k, slot_previous);
}

void NODE_2D_PURE_WATER::reconstruct_node_gradients(int8_t limiter, double tolerance) {
  const int32_t n = values().count();
  const int32_t kind = reconstruction_kind;
  if (kind == 4) {
    set_border_means(*this, 5);
    compute_limited_slopes_stage(limiter, tolerance, 5);
    return;
  }
  if (kind < 1 || kind > 3) return;
  const bool current = kind == 3;
  auto limit = [&](int32_t k) {
    if (current)
      compute_limited_slopes_current(limiter, tolerance, k);
    else
      compute_limited_slopes_stage(limiter, tolerance, k);
  };
  for (int32_t k = 1; k <= n; ++k) set_border_means(*this, k);
  limit(1);
  // A dry cell keeps only its bed slope, and so does one whose sides would outrun the waves
  // about it.
  const double h = current ? values().previous(unknown_depth) : values().estimation(unknown_depth);
  if (h == 0.0) {
    for (int32_t k = 2; k <= n; ++k) derivative_x()(k) = derivative_y()(k) = 0.0;
  } else {
    for (int32_t k = 2; k <= n; ++k) limit(k);
    if (n >= unknown_qy && outruns_waves(*this, current ? slot_previous : slot_estimation))
      for (int32_t k = 2; k <= n; ++k) derivative_x()(k) = derivative_y()(k) = 0.0;
  }
  // Turbulence unknowns are not limited.
  if (kind == 2) {
    for (int32_t k = 5; k <= std::min(n, 6); ++k) set_border_means(*this, k);
  }
}

// ---- borders ----------------------------------------------------------------------------------

namespace {

// Half the cell size across the border; 0 for a border without orientation.
double half_cell(const BORDER_PURE_WATER& b) {
  const BLOCK_CONTEXT& m = b.fv_block();
  return b.orientation == 1 ? 0.5 * m.dx : b.orientation == 2 ? 0.5 * m.dy : 0.0;
}

// One side's state of unknown k: the cell's value at the slot plus (left) or minus (right)
// its slope across the border times half a cell.
// A side without cell (the edge of the domain) keeps its state.
void extrapolate(BORDER_PURE_WATER& b, int8_t side, int32_t k, int32_t slot) {
  const NODE_2D_FV* cell = side == 1 ? b.first_node() : b.second_node();
  if (!cell) return;
  const auto& c = static_cast<const NODE_2D_PURE_WATER&>(*cell);
  const double slope = b.orientation == 1 ? c.derivative_x()(k) : c.derivative_y()(k);
  const double h = half_cell(b);
  const BORDER_STATE s = b.state(k);
  if (side == 1)
    *s.left = c.values()(slot, k) + slope * h;
  else
    *s.right = c.values()(slot, k) - slope * h;
}

void reconstruct_side(BORDER_PURE_WATER& b, int8_t side, std::span<const int32_t> unknowns,
                      bool all, int32_t slot, bool zero_dry_side, bool clip_turbulence) {
  if (b.orientation == 1 || b.orientation == 2) {
    if (all) {
      for (int32_t k = 1; k <= b.unknown_count(); ++k) extrapolate(b, side, k, slot);
    } else {
      for (const int32_t k : unknowns) extrapolate(b, side, k, slot);
    }
  }
  if (zero_dry_side) b.zero_dry_border_side(side);
  if (clip_turbulence) b.reset_border_states(side);
}

double& side_state(BORDER_PURE_WATER& b, int8_t side, int32_t k) {
  return side == 1 ? *b.state(k).left : *b.state(k).right;
}

}  // namespace

void BORDER_PURE_WATER::reconstruct_left_state(bool zero_dry_side, bool clip_turbulence) {
  reconstruct_side(*this, 1, {}, true, slot_estimation, zero_dry_side, clip_turbulence);
}

void BORDER_PURE_WATER::reconstruct_right_state(bool zero_dry_side, bool clip_turbulence) {
  reconstruct_side(*this, 2, {}, true, slot_estimation, zero_dry_side, clip_turbulence);
}

void BORDER_PURE_WATER::reconstruct_left_state_bis(std::span<const int32_t> unknowns,
                                                   bool zero_dry_side, bool clip_turbulence) {
  reconstruct_side(*this, 1, unknowns, false, slot_previous, zero_dry_side, clip_turbulence);
}

void BORDER_PURE_WATER::reconstruct_right_state_bis(std::span<const int32_t> unknowns,
                                                    bool zero_dry_side, bool clip_turbulence) {
  reconstruct_side(*this, 2, unknowns, false, slot_previous, zero_dry_side, clip_turbulence);
}

void BORDER_PURE_WATER::reconstruct_border_states(bool zero_dry_side, bool clip_turbulence) {
  switch (status) {
    case 1:
    case 2:
      reconstruct_left_state(zero_dry_side, clip_turbulence);
      reconstruct_right_state(zero_dry_side, clip_turbulence);
      break;
    case 3:
      if (inner_node == 0 || inner_node == 1)
        reconstruct_left_state(zero_dry_side, clip_turbulence);
      if (inner_node == 0 || inner_node == 2)
        reconstruct_right_state(zero_dry_side, clip_turbulence);
      break;
    case 5:
      for (BORDER_PURE_WATER* a : side_links().auxiliary_borders)
        if (a) a->reconstruct_border_states(zero_dry_side, clip_turbulence);
      break;
    default:
      break;
  }
}

void BORDER_PURE_WATER::reconstruct_border_states_bis(std::span<const int32_t> unknowns,
                                                      bool zero_dry_side, bool clip_turbulence) {
  switch (status) {
    case 1:
    case 2:
      reconstruct_left_state_bis(unknowns, zero_dry_side, clip_turbulence);
      reconstruct_right_state_bis(unknowns, zero_dry_side, clip_turbulence);
      break;
    case 3:
      if (inner_node == 0 || inner_node == 1)
        reconstruct_left_state_bis(unknowns, zero_dry_side, clip_turbulence);
      if (inner_node == 0 || inner_node == 2)
        reconstruct_right_state_bis(unknowns, zero_dry_side, clip_turbulence);
      break;
    case 5:
      for (BORDER_PURE_WATER* a : side_links().auxiliary_borders)
        if (a) a->reconstruct_border_states_bis(unknowns, zero_dry_side, clip_turbulence);
      break;
    default:
      break;
  }
}

void BORDER_PURE_WATER::zero_dry_border_side(int8_t side) {
  const int32_t n = unknown_count();
  if ((side != 1 && side != 2) || n < 2) return;
  if (side_state(*this, side, unknown_depth) > 0.0) return;
  for (int32_t k = 2; k <= n; ++k) side_state(*this, side, k) = 0.0;
}

void BORDER_PURE_WATER::reset_border_states(int8_t side) {
  if ((side != 1 && side != 2) || unknown_count() < 6) return;
  double& k = side_state(*this, side, 5);
  double& e = side_state(*this, side, 6);
  if (k < 0.0) {
    k = 0.0;
    e = 0.0;
  } else {
    e = std::max(0.0, e);
  }
}

}  // namespace nolt
