#pragma once
// The pieces the step kernels share: a view of the step lists taken once per step, and the
// calls of the cell and border operations of one class.
//
// Every cell of a block is of the class of its node model code, and every border of the class
// of its type code, so a loop picks the class once (per block for cells, per border code for
// borders) and calls that class's own operations directly, without going through the table
// for each cell. A block whose node model names no class of its own, and a border of a code
// that no class is made for, go through the tables; both give the same results.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <typeinfo>
#include <utility>

#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/domain/drying_marks.hpp"
#include "fv2d/kernels/flat_cells.hpp"
#include "fv2d/kernels/step_plan.hpp"

namespace nolt {

class CONVERGENCE_NODES_2D;

// A stop raised by a cell or border operation inside a parallel loop cannot leave the
// region: the first one is kept, the remaining iterations are skipped on the way to the
// barriers, and the calling thread raises it again once the region is over.
class STEP_FAULT {
 public:
  template <class F>
  void guard(F&& f) noexcept {
    if (failed_.load(std::memory_order_relaxed)) return;
    try {
      f();
    } catch (...) {
#pragma omp critical(nolt_step_fault)
      if (!first_) first_ = std::current_exception();
      failed_.store(true, std::memory_order_relaxed);
    }
  }
  void rethrow() {
    if (!failed_.load()) return;
    failed_.store(false);
    std::rethrow_exception(std::exchange(first_, nullptr));
  }

 private:
  std::atomic<bool> failed_{false};
  std::exception_ptr first_;
};

// The lists of one step by position, with their group sizes, each clipped to its list.
struct STEP_VIEW {
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT* nodes = nullptr;  // the computed cells
  const DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT* borders = nullptr;  // the computed borders
  int32_t node_count = 0;          // N
  int32_t first_node_group = 0;    // NW: the computed cells before those switched on by a source
  int32_t border_count = 0;        // B
  int32_t ordinary_borders = 0;    // B - G6: the borders before the multiple borders
  int32_t first_flux_borders = 0;  // B - L: the fluxes computed before the trailing ones
  int32_t boundary_start = 0;      // G1 + G2: the k-epsilon preparation starts after it
  int32_t border_chunk = 1;        // minimum chunks of the guided loops (make_step_view)
  int32_t node_chunk = 1;
  bool direct = false;  // the block's cells are of the class of its node model
  int8_t node_model = 0;
  int32_t stage_count = 0;      // the block's Runge-Kutta stage count (the slow-flow damping's)
  STEP_FAULT* fault = nullptr;  // the step's; set by make_step_view
  // The block's plan, brought up to date by make_step_view; null while the flat kernels are
  // switched off (flat_step_kernels), and every pass then goes through the objects.
  const STEP_PLAN* plan = nullptr;
  // False when nothing reads the flat borders' linear sides after the stage that makes them
  // (BLOCK_STEP): the state pass then keeps them nowhere.
  bool border_sides_read = true;

  NODE_2D_PURE_WATER& node(int32_t p) const {
    return static_cast<NODE_2D_PURE_WATER&>(nodes->at(p));
  }
  BORDER_FV_2D& border(int32_t p) const { return borders->at(p); }
};

// The view of the block's computed lists for `threads` threads.
STEP_VIEW make_step_view(BLOCK_CONTEXT& block, int32_t threads, STEP_FAULT& fault);

// True for the node model codes whose class the block makes (21 to 25).
inline bool node_model_has_class(int32_t code) { return code >= 21 && code <= 25; }

// The cell operations of class Cell: qualified calls when Direct, table calls otherwise.
template <class Cell, bool Direct>
struct NODE_CALLS {
  static Cell& of(NODE_2D_PURE_WATER& n) { return static_cast<Cell&>(n); }
  static void friction(NODE_2D_PURE_WATER& n, int32_t code) {
    if constexpr (Direct)
      of(n).Cell::compute_node_friction_pure_water(code);
    else
      n.compute_node_friction_pure_water(code);
  }
  static void residual(NODE_2D_PURE_WATER& n, int32_t code) {
    if constexpr (Direct)
      of(n).Cell::compute_node_residual_pure_water(code);
    else
      n.compute_node_residual_pure_water(code);
  }
  static void update(NODE_2D_PURE_WATER& n, int32_t code) {
    if constexpr (Direct)
      of(n).Cell::update_node_unknowns_pure_water(code);
    else
      n.update_node_unknowns_pure_water(code);
  }
  static void froude(NODE_2D_PURE_WATER& n, int32_t level) {
    if constexpr (Direct)
      of(n).Cell::limit_node_froude_number(level);
    else
      n.limit_node_froude_number(level);
  }
  static void accumulate(NODE_2D_PURE_WATER& n, int32_t code) {
    if constexpr (Direct)
      of(n).Cell::accumulate_rk_stage_by_code(code);
    else
      n.accumulate_rk_stage_by_code(code);
  }
  static void copy_levels(NODE_2D_PURE_WATER& n, int32_t mode) {
    if constexpr (Direct)
      of(n).Cell::copy_node_levels_by_mode(mode);
    else
      n.copy_node_levels_by_mode(mode);
  }
  static bool dry(const NODE_2D_PURE_WATER& n, int32_t level) {
    if constexpr (Direct)
      return static_cast<const Cell&>(n).Cell::is_node_dry(level);
    else
      return n.is_node_dry(level);
  }
  // The relation of a cell at a level (macro cells evaluate theirs, the others nothing).
  static void relation(NODE_2D_PURE_WATER& n, int8_t level) {
    if constexpr (Direct)
      of(n).Cell::evaluate_macro_node_relation(level);
    else
      n.evaluate_macro_node_relation(level);
  }
  static bool new_value_negative(NODE_2D_PURE_WATER& n, int32_t k) {
    if constexpr (Direct)
      return of(n).Cell::is_new_value_negative(k);
    else
      return n.is_new_value_negative(k);
  }
  static bool outflow_ratio(NODE_2D_PURE_WATER& n, double& ratio) {
    if constexpr (Direct)
      return of(n).Cell::compute_outflow_limiter_ratio(ratio, true);
    else
      return n.compute_outflow_limiter_ratio(ratio, true);
  }
  static void reset_new_values(NODE_2D_PURE_WATER& n) {
    if constexpr (Direct)
      of(n).Cell::reset_node_new_values();
    else
      n.reset_node_new_values();
  }
  static void gradients(NODE_2D_PURE_WATER& n, int8_t limiter, double tolerance) {
    if constexpr (Direct)
      of(n).Cell::reconstruct_node_gradients(limiter, tolerance);
    else
      n.reconstruct_node_gradients(limiter, tolerance);
  }
};

// Runs f(NODE_CALLS<...>{}) with the calls of the block's cell class.
template <class F>
void with_node_class(const STEP_VIEW& v, F&& f) {
  if (v.direct) {
    switch (v.node_model) {
      case 21:
        return f(NODE_CALLS<NODE_2D_PURE_WATER, true>{});
      case 22:
        return f(NODE_CALLS<NODE_2D_FV_MACRO, true>{});
      case 23:
        return f(NODE_CALLS<NODE_2D_CONVECTION, true>{});
      case 24:
        return f(NODE_CALLS<NODE_2D_DIFFUSIVE_WAVE, true>{});
      case 25:
        return f(NODE_CALLS<NODE_2D_VERTICAL, true>{});
      default:
        break;
    }
  }
  f(NODE_CALLS<NODE_2D_PURE_WATER, false>{});
}

// The end of the step of computed cell p through its own operations (end_step_through_object
// with level copy mode `mode`, the relation with `relation`), under the step's fault guard; a
// cell left dry is marked in `marks` by thread `thread`.
template <class Calls>
void end_step_of_object(const STEP_VIEW& v, int32_t p, int32_t mode, bool relation,
                        DRYING_MARKS& marks, int32_t thread) {
  v.fault->guard([&] {
    if (end_step_through_object<Calls>(v.node(p), mode, relation)) marks.record(thread, p);
  });
}

// The border operations of class Border.
template <class Border, bool Direct>
struct BORDER_CALLS {
  static Border& of(BORDER_PURE_WATER& b) { return static_cast<Border&>(b); }
  static void states(BORDER_PURE_WATER& b, int32_t code, int32_t choice_method) {
    if constexpr (Direct)
      of(b).Border::compute_border_flux_by_code(code, choice_method);
    else
      b.compute_border_flux_by_code(code, choice_method);
  }
  static void fluxes(BORDER_PURE_WATER& b, int32_t code) {
    if constexpr (Direct)
      of(b).Border::reconstruct_border_by_code(code);
    else
      b.reconstruct_border_by_code(code);
  }
  static void reconstruct(BORDER_PURE_WATER& b, bool zero_dry_side, bool turbulence) {
    if constexpr (Direct)
      of(b).Border::reconstruct_border_states(zero_dry_side, turbulence);
    else
      b.reconstruct_border_states(zero_dry_side, turbulence);
  }
};

// Runs f(BORDER_CALLS<...>{}, border) with the calls of the border's class; a multiple border
// is not a pure-water border and is left to the caller. The plain border, by far the most
// common, is told by its class alone, without touching the border's own fields.
template <class F>
void with_border_class(BORDER_FV_2D& border, bool direct, F&& f) {
  if (direct && typeid(border) == typeid(BORDER_PURE_WATER))
    return f(BORDER_CALLS<BORDER_PURE_WATER, true>{}, static_cast<BORDER_PURE_WATER&>(border));
  if (border.multiple) return;
  BORDER_PURE_WATER& b = static_cast<BORDER_PURE_WATER&>(border);
  if (direct) {
    switch (b.type_code) {
      case 1:
      case 31:
        return f(BORDER_CALLS<BORDER_PURE_WATER, true>{}, b);
      case 3:
        return f(BORDER_CALLS<BORDER_FREE_BC_PURE_WATER, true>{}, b);
      case 4:
      case 43:
        return f(BORDER_CALLS<BORDER_IMPERVIOUS_INNER_BC_PURE_WATER, true>{}, b);
      case 5:
      case 7:
      case 51:
      case 71:
        return f(BORDER_CALLS<BORDER_COMPLEX_BC_PURE_WATER, true>{}, b);
      case 6:
      case 36:
      case 42:
        return f(BORDER_CALLS<BORDER_OUTER_BC_PURE_WATER, true>{}, b);
      case 11:
        return f(BORDER_CALLS<BORDER_2D_FV_MACRO, true>{}, b);
      case 13:
        return f(BORDER_CALLS<BORDER_FREE_BC_MACRO, true>{}, b);
      case 16:
        return f(BORDER_CALLS<BORDER_OUTER_BC_MACRO, true>{}, b);
      case 21:
        return f(BORDER_CALLS<BORDER_DIFFUSIVE_WAVE, true>{}, b);
      case 41:
        return f(BORDER_CALLS<BORDER_IMPERVIOUS_INNER_BC_MACRO, true>{}, b);
      default:
        break;
    }
  }
  f(BORDER_CALLS<BORDER_PURE_WATER, false>{}, b);
}

// The pure-water border behind a list entry; null for a multiple border.
inline BORDER_PURE_WATER* pure_water_border(BORDER_FV_2D& b) {
  return b.multiple ? nullptr : static_cast<BORDER_PURE_WATER*>(&b);
}

// ---- passes shared by the kernels, each an orphaned worksharing loop ending with a barrier:
// called inside a parallel region they share their iterations among its threads, outside one
// the calling thread runs them all.

// Stage step 1: derivative records of borders 1 to B - G6, link refresh of the multiple
// borders after them. Static split.
void run_border_derivative_passes(const STEP_VIEW& v);
// Stage step 2, with linear reconstruction: the limited slopes of every cell, then the states
// of borders 1 to B - G6 on both sides (with k and epsilon under the k-epsilon model). Static
// split. The flat borders of the plan leave their sides to the state pass of the stage's state
// code and choice method where that pass is flat (it makes them as it reads them).
void run_reconstruction_passes(const STEP_VIEW& v, int8_t limiter, double tolerance,
                               bool turbulence, int32_t state_code, int32_t choice_method);
// Stage steps 1 (with `derivatives`) and 2 (with `linear`) of a stage, the same values as
// those passes one after the other. The flat cells of a plan of linear sides may make the
// derivatives of their flat borders where they read them, which the derivative pass then
// leaves out, unless the cell passes read border derivatives (`derivatives_read_by_cells`).
void run_stage_start_passes(const STEP_VIEW& v, bool derivatives, bool linear,
                            bool derivatives_read_by_cells, int8_t limiter, double tolerance,
                            bool turbulence, int32_t state_code, int32_t choice_method);
// The first border passes of a stage: the state choice of borders 1 to state_split, then of
// the others; with k_epsilon the k-epsilon preparation; then the flux components of
// flux_code of borders 1 to B - G6, then of the others. The same results as those passes
// one after the other. With ahead_code (0 none) the flat borders among 1 to state_split
// also compute that code's fluxes, ahead of run_border_follow_up_passes; returns the last
// position they did so for (0 none).
int32_t run_border_first_passes(const STEP_VIEW& v, int32_t state_split, int32_t state_code,
                                int32_t choice_method, bool k_epsilon, int32_t flux_code,
                                int32_t ahead_code = 0);
// The follow-up flux components of code `code` of borders 1 to B - G6, then of the others,
// after the correction of the negative depths: the flat borders up to ahead_through computed
// them already, and compute them again only where they are a side of a corrected cell (the
// outflow limitation may have changed their states).
void run_border_follow_up_passes(const STEP_VIEW& v, int32_t code, int32_t ahead_through,
                                 const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& corrected);
// True when the predictor of these friction and residual codes reads no border value but the
// mass fluxes (and the coefficients the flux codes leave alone).
inline bool predictor_reads_mass_fluxes_only(int32_t friction_code, int32_t residual_code) {
  return friction_code == 1 && (residual_code == 2 || residual_code == 5);
}
// guided, borders G1 + G2 + 1 to B: the k-epsilon preparation of each border by its class.
void run_turbulence_preparation_pass(const STEP_VIEW& v);

// ---- sequential work of a step, on the calling thread.

// What a step reads and writes of the block beyond its context: the drying marks, the watched
// sections, and the block's distribution of its zones' inputs (distribute_zone_inputs_2d_fv:
// which, update, withdraw).
struct STEP_INPUTS_2D {
  DRYING_MARKS& drying_marks;
  CONVERGENCE_BORDERS_2D& watched_borders;
  std::function<void(int8_t which, bool update, bool withdraw)> distribute_zone_inputs_2d_fv;
};

// Before the stages: the per-step inputs (the infiltration zones' start values, with `withdraw`
// the exfiltration after them; watched cells, mobile dams) and the reset of the averaged
// borders' accumulators.
void start_block_step(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs,
                      bool withdraw = false);
// After each stage region: the strong conditions of their cells, the end-of-step infiltration
// after stage 1 (the exfiltration after it with `withdraw`) and the stage's share of the
// averaged borders' values.
void end_block_stage(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs, bool withdraw = false);

// True when something may read the chosen values, coefficients or fluxes of the block's
// plain borders after the stage that computes them: a block whose storage keeps them
// (keeps_border_values), averaged borders, watched sections, strong conditions, mobile dams
// or tunnels. Else a stage may keep them nowhere.
bool stage_border_values_read(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs);

// One step of a block as both steps run it. Made at its start: the module's thread count, the
// view of the lists, the drying marks opened, the per-step inputs, the limiter of a linear
// reconstruction, the flat runs of the cells and the flat end of the step.
class BLOCK_STEP {
 public:
  // `withdraw`: the block's exfiltration zones take part in the step's inputs.
  BLOCK_STEP(BLOCK_CONTEXT& block, STEP_INPUTS_2D inputs, bool withdraw = false);
  BLOCK_STEP(const BLOCK_STEP&) = delete;
  BLOCK_STEP& operator=(const BLOCK_STEP&) = delete;

  // The step's stages: the watched cells recorded at its start, then each Runge-Kutta stage,
  // the list of cells turning negative emptied before it when the step keeps one (it stays
  // empty in the stage), and the block's end of stage; then the step's convergence record when
  // a stop test asks for it.
  void run_stages(CONVERGENCE_NODES_2D& watched_nodes,
                  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT* negative_depth_nodes,
                  const std::function<void()>& record_step_convergence,
                  const std::function<void()>& stage);

  // After the stages, in a parallel region of its own: the final node pass of the cells the
  // stages did not end (the relation of each cell when `relation`, the Froude limit of the
  // next values, the level copy by the residual code, the drying marks), then a stop raised
  // inside the step, then the close of the marks.
  void finish(bool relation);

  // The marks the current stage's flat cells end the step into: those of `end` in the step's
  // last stage, none before it.
  DRYING_MARKS* end_in_stage() const {
    return block.rk_stage == block.rk_stage_count ? end.in_last_stage : nullptr;
  }

  BLOCK_CONTEXT& block;
  const STEP_INPUTS_2D inputs;
  const bool withdraw;
  const int32_t threads;
  STEP_FAULT fault;
  const STEP_VIEW v;
  int8_t limiter = 0;
  double tolerance = 0.0;
  std::optional<FLAT_CELL_ARRAYS> arrays;
  FLAT_STEP_END end;
  // Set by the last stage when its flat cells ended the step.
  bool flat_ended = false;
};

}  // namespace nolt
