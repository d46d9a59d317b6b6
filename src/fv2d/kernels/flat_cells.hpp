#pragma once
// The node work of a step on the block storage itself: for a pure-water cell whose values and
// whose four borders' values all lie in the block storage, the friction, rates, update, Froude
// limit, Runge-Kutta accumulation and level copy read and write the storage runs by slot,
// without reaching the cell or border objects. Each function does the floating-point
// operations of the cell operation it stands for, in the same order, so the states are the
// same to the bit; the node passes use them only for the codes they know
// (`flat_node_codes`) and go through the objects otherwise.
//
// Slots: a cell's storage slot and the storage slots of its left, right, down and up borders.
// Runs: unknown k of cell s at place p (1 next, 2 previous, 3 estimation) is
// unknowns[(p - 1) level_stride + n (s - 1) + k - 1], one array per level; rates, sources,
// coefficients and fluxes are runs of their widths by slot; the border states' chosen values
// are n doubles per border.

#include <cmath>
#include <cstdint>
#include <optional>

#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/cell_storage.hpp"
#include "fv2d/domain/drying_marks.hpp"
#include "fv2d/kernels/step_plan.hpp"

namespace nolt {

class MESH_2D_FV;

// The storage runs of a block's cells and borders and the block values the node work reads.
struct FLAT_CELL_ARRAYS {
  int32_t unknown_count = 0;   // n
  double* unknowns = nullptr;  // the next values; the previous values and estimations follow
  int32_t level_stride = 0;    // doubles from one level's array to the next
  double* coefficients = nullptr;
  int32_t coefficient_width = 0;
  double* rhs = nullptr;
  int32_t rhs_width = 0;
  double* source = nullptr;
  int32_t source_width = 0;
  const double* state_values = nullptr;  // the border states' chosen values
  const double* fluxes = nullptr;
  int32_t flux_width = 0;
  double area = 0.0;  // dx dy: the area of every flat cell
  double time_step = 0.0;
  double dy = 0.0;
  double max_froude = 0.0;
  int32_t friction_law = 0;
};

// The block's runs and values for its stage; nullopt when the storage lacks a run the node work
// reads (fewer than four unknowns, three rates, four sources, one coefficient or six fluxes, or
// no border states), so that the passes go through the objects.
std::optional<FLAT_CELL_ARRAYS> flat_cell_arrays(MESH_2D_FV& block);

// What the node work of one pass computes, from its friction and residual codes.
struct FLAT_NODE_CODES {
  bool friction = false;      // friction code 1: the factors of "Friction Law" (2 to 7)
  bool continuity = false;    // depth rate from the fluxes and sources 1 and 4
  bool sources_only = false;  // depth rate from sources 1 and 4 alone
  bool momentum = false;      // discharge rates and the scaled friction factors
  bool depth = false;         // explicit depth update
  bool discharges = false;    // semi-implicit discharge update
  bool accumulate = false;    // the flow's Runge-Kutta accumulation
};

// The node work of residual (and update, accumulation) code `residual` after friction code
// `friction` under `law`; nullopt for codes the flat work does not do (the pass then goes through
// the objects): residual codes other than 1, 2, 3 and 5, friction codes 2, 4 and 5, and law 1,
// which stops.
std::optional<FLAT_NODE_CODES> flat_node_codes(int32_t friction, int32_t law, int32_t residual);

// True when level copy mode `mode` is the general copy (neither 'F' nor a carriage return).
inline bool flat_copy_mode(int32_t mode) { return mode != 'F' && mode != 13; }

// The flat work of one node pass over the computed cells: the plan's cells, the runs and the
// pass's codes. A position goes through the storage when `flat(p)` answers its plan cell, and
// through the cell's own operations otherwise.
struct FLAT_NODE_PASS {
  const PLAN_CELL* cells = nullptr;  // null: every position through the objects
  FLAT_CELL_ARRAYS arrays;
  FLAT_NODE_CODES codes;
  const PLAN_CELL* flat(int32_t p) const {
    const PLAN_CELL* c = cells ? cells + (p - 1) : nullptr;
    return c && c->flat ? c : nullptr;
  }
};

// The pass of the plan (null: none) for a block of node model `node_model`: flat only for
// pure-water cells (node model 21) with the runs and codes the flat work needs.
FLAT_NODE_PASS flat_node_pass(const STEP_PLAN* plan, int32_t node_model,
                              const std::optional<FLAT_CELL_ARRAYS>& arrays,
                              const std::optional<FLAT_NODE_CODES>& codes);
// The same for the end of a step, the Froude limit of the next values and the level copy by
// mode `mode`: flat for the general copy only.
FLAT_NODE_PASS flat_level_copy_pass(const STEP_PLAN* plan, int32_t node_model,
                                    const std::optional<FLAT_CELL_ARRAYS>& arrays, int32_t mode);

// The flat work of the end of a step (Froude limit of the next values, level copy, drying
// marks): its pass, and the marks to record into when the flat cells may end the step inside
// the node pass of the block's only stage, right after each cell's accumulation (null
// otherwise). They may when nothing between that pass and the end reads or writes the cells
// (no strong condition, no convergence record, no age integral): the end of a cell reads that
// cell alone, so each cell ends with the same values.
struct FLAT_STEP_END {
  FLAT_NODE_PASS pass;
  DRYING_MARKS* in_last_stage = nullptr;
};
FLAT_STEP_END flat_step_end(MESH_2D_FV& block, const STEP_PLAN* plan,
                            const std::optional<FLAT_CELL_ARRAYS>& arrays);

// ---- the work of one cell

namespace flat_cell_detail {
inline constexpr double gravity = pure_water_gravity;
inline constexpr double dry_depth = pure_water_dry_depth;
}  // namespace flat_cell_detail

// The unknowns of the cell at slot s at their three levels.
inline UNKNOWN_TRIPLES flat_unknowns(const FLAT_CELL_ARRAYS& a, int32_t s) {
  return {a.unknowns + int64_t{s - 1} * a.unknown_count, a.unknown_count, a.level_stride};
}

// Friction, rates and update of the cell at slot s with border slots sides[0..3] (left,
// right, down, up), as compute_node_friction_pure_water, compute_node_residual_pure_water and
// update_node_unknowns_pure_water of the codes.
inline void flat_node_rates_and_update(const FLAT_CELL_ARRAYS& a, const FLAT_NODE_CODES& codes,
                                       int32_t s, const int32_t* sides) {
  using namespace flat_cell_detail;
  const UNKNOWN_TRIPLES v = flat_unknowns(a, s);
  double* const rhs = a.rhs + int64_t{s - 1} * a.rhs_width;
  double* const src = a.source + int64_t{s - 1} * a.source_width;
  if (codes.friction) {
    const double h = v(slot_estimation, 2);
    const double qm = std::hypot(v(slot_estimation, 3), v(slot_estimation, 4));
    const double k = a.coefficients[int64_t{s - 1} * a.coefficient_width];
    double f = 0.0;
    if (friction_factor_by_law(a.friction_law, h, qm, k, a.dy, f)) src[1] = src[2] = f;
  }
  if (codes.continuity || codes.momentum) {
    auto flux = [&](int32_t side) { return a.fluxes + int64_t{sides[side] - 1} * a.flux_width; };
    const double* const fl = flux(0);
    const double* const fr = flux(1);
    const double* const fd = flux(2);
    const double* const fu = flux(3);
    if (codes.continuity) rhs[0] = src[0] + src[3] - ((fr[0] - fl[0]) + (fu[0] - fd[0])) / a.area;
    if (codes.momentum) {
      auto depth = [&](int32_t side) {
        return a.state_values[int64_t{sides[side] - 1} * a.unknown_count + 1];
      };
      double hx, px, hy, py;
      // The borders' depths are read only where flux 4 does not change across the cell.
      hydrostatic_pair(
          fr[3] - fl[3], fr[4] - fl[4], fr[5] - fl[5], [&] { return 0.5 * (depth(0) + depth(1)); },
          hx, px);
      hydrostatic_pair(
          fu[3] - fd[3], fu[4] - fd[4], fu[5] - fd[5], [&] { return 0.5 * (depth(2) + depth(3)); },
          hy, py);
      src[1] = gravity * hx * src[1];
      src[2] = gravity * hy * src[2];
      rhs[1] =
          -((fr[1] - fl[1]) + (fu[2] - fd[2]) + gravity * (0.5 * (fr[4] - fl[4]) + px)) / a.area;
      rhs[2] =
          -((fr[2] - fl[2]) + (fu[1] - fd[1]) + gravity * (0.5 * (fu[4] - fd[4]) + py)) / a.area;
      // A mass source carries momentum at the cell's velocity.
      const double h = v(slot_estimation, 2);
      if (src[0] != 0.0 && h > 0.0) {
        rhs[1] += src[0] * v(slot_estimation, 3) / h;
        rhs[2] += src[0] * v(slot_estimation, 4) / h;
      }
    }
  } else if (codes.sources_only) {
    rhs[0] = src[0] + src[3];
  }
  const double dt = a.time_step;
  if (codes.depth) v(slot_estimation, 2) = v(slot_previous, 2) + dt * rhs[0];
  if (codes.discharges) {
    v(slot_estimation, 3) = (v(slot_previous, 3) + dt * rhs[1]) / (1.0 + dt * src[1]);
    v(slot_estimation, 4) = (v(slot_previous, 4) + dt * rhs[2]) / (1.0 + dt * src[2]);
  }
}

// is_new_value_negative of the depth.
inline bool flat_new_depth_negative(const FLAT_CELL_ARRAYS& a, int32_t s) {
  return flat_unknowns(a, s).estimation(unknown_depth) < 0.0;
}

// is_node_dry at the previous level.
inline bool flat_previous_depth_dry(const FLAT_CELL_ARRAYS& a, int32_t s) {
  using namespace flat_cell_detail;
  return flat_unknowns(a, s).previous(unknown_depth) < dry_depth;
}

// limit_node_froude_number at the estimation (level 2) or the next value (level 3): a dry
// level is reset, otherwise the discharges are scaled down to the block's "Maximum Froude".
inline void flat_limit_froude(const FLAT_CELL_ARRAYS& a, int32_t s, int32_t level_code) {
  using namespace flat_cell_detail;
  const UNKNOWN_TRIPLES v = flat_unknowns(a, s);
  const int32_t place = slot_of_level(level_code);
  // The depth and discharges of the level, side by side in its array.
  double* const level = &v(place, unknown_bed);
  const double depth = level[1];
  if (depth < dry_depth) {
    for (int32_t k = 2; k <= a.unknown_count; ++k) {
      v(slot_estimation, k) = 0.0;
      if (place == slot_next) v(slot_next, k) = 0.0;
    }
    return;
  }
  // |qx| + |qy| bounds the discharge norm from above: a cell whose bound leaves it clearly
  // below the limit is not scaled, which the exact Froude number would decide the same way.
  const double bound = (std::fabs(level[2]) + std::fabs(level[3])) / depth;
  if (bound * (1.0 + 1e-9) < a.max_froude * std::sqrt(gravity * depth)) return;
  const double speed = depth != 0.0 ? std::hypot(level[2], level[3]) / depth : 0.0;
  const double froude = speed / std::sqrt(gravity * depth);
  if (a.max_froude < froude) {
    const double factor = a.max_froude / froude;
    level[2] *= factor;
    level[3] *= factor;
  }
}

// accumulate_rk_stage_flow with the stage weight w. Written out unknown by unknown, as the
// cell's own loop compiles, so that a sum of two NaNs (fluxes of a velocity depth never set)
// keeps the same operand's NaN as the cell's operation.
inline void flat_accumulate_flow(const FLAT_CELL_ARRAYS& a, int32_t s, double w) {
  using namespace flat_cell_detail;
  const UNKNOWN_TRIPLES v = flat_unknowns(a, s);
  double* const next = &v.next(1);
  const double* const estimation = &v.estimation(1);
  next[1] += w * estimation[1];
  next[2] += w * estimation[2];
  next[3] += w * estimation[3];
}

// The general level copy of copy_node_levels_by_mode: previous = next, next = 0,
// estimation = previous.
inline void flat_copy_levels(const FLAT_CELL_ARRAYS& a, int32_t s) {
  using namespace flat_cell_detail;
  const UNKNOWN_TRIPLES v = flat_unknowns(a, s);
  for (int32_t k = 2; k <= a.unknown_count; ++k) {
    v(slot_previous, k) = v(slot_next, k);
    v(slot_next, k) = 0.0;
    v(slot_estimation, k) = v(slot_previous, k);
  }
}

// The end of a step for one cell: flat_limit_froude of the next values, flat_copy_levels, and
// whether the cell is left dry.
inline bool flat_end_of_step(const FLAT_CELL_ARRAYS& a, int32_t s) {
  flat_limit_froude(a, s, level_next);
  flat_copy_levels(a, s);
  return flat_previous_depth_dry(a, s);
}

}  // namespace nolt
