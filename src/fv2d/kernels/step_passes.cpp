// The step view and the border passes the step kernels share.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/numerics/interpolation.hpp"
#include "fv2d/cells/volume_flows.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/kernels/border_services.hpp"
#include "fv2d/kernels/flat_borders.hpp"
#include "fv2d/kernels/flat_cells.hpp"
#include "fv2d/kernels/flat_gradients.hpp"
#include "fv2d/kernels/fused_cells.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "core/threads/thread_setting.hpp"

namespace nolt {

int32_t& block_step_thread_count() {
  static int32_t threads = 0;
  return threads;
}

int32_t block_step_threads(const BLOCK_CONTEXT& block) {
  if (block_step_thread_count() > 0) return block_step_thread_count();
  return thread_count_for_work(block.thread_key, block.computed_nodes.count, cells_per_thread_2d);
}

bool& flat_step_kernels() {
  static bool flat = true;
  return flat;
}

namespace {

// The largest minimum chunk of the guided border and node loops (elements).
constexpr int32_t largest_minimum_chunk = 2048;

}  // namespace

STEP_VIEW make_step_view(BLOCK_CONTEXT& block, int32_t threads, STEP_FAULT& fault) {
  STEP_VIEW v;
  v.fault = &fault;
  const int32_t n = block.computed_nodes.count;
  const int32_t b = block.computed_borders.count;
  v.nodes = n > 0 ? &block.computed_nodes : nullptr;
  v.borders = b > 0 ? &block.computed_borders : nullptr;
  v.node_count = n;
  v.first_node_group = std::clamp(block.end_strip_nodes, 0, n);
  v.border_count = b;
  v.ordinary_borders = std::clamp(b - block.nb_multiple_listed, 0, b);
  v.first_flux_borders = std::clamp(b - block.nb_multiple_borders, 0, b);
  v.boundary_start = std::clamp(block.nb_internal_borders + block.nb_open_strip_borders, 0, b);
  const int32_t t = std::max(1, threads);
  // The guided loops hand out chunks of the remaining count divided by the thread count, down
  // to the minimum chunk. A minimum of a thread's whole share (count / threads) would make the
  // first chunks the only ones, one per thread, and a thread slowed by an expensive stretch of
  // the list or by the machine would hold the others at the barrier; the last chunks are kept
  // small so that the threads finish together.
  v.border_chunk = std::clamp(b / t, 1, largest_minimum_chunk);
  v.node_chunk = std::clamp(n / t, 1, largest_minimum_chunk);
  v.node_model = block.node_model;
  v.stage_count = block.rk_stage_count;
  v.direct = node_model_has_class(block.node_model);
  if (flat_step_kernels()) v.plan = &refresh_step_plan(block, t);
  return v;
}

namespace {

// The derivative passes; with `flat_cells_own` the flat borders are left out, their values
// made by the flat gradient pass of the stage where it reads them (own_derivatives_in_stage).
void border_derivative_passes(const STEP_VIEW& v, bool flat_cells_own) {
  const int32_t ordinary = v.ordinary_borders;
  const int32_t count = v.border_count;
  const STEP_PLAN* plan = v.plan;
  if (plan != nullptr && plan->linear_sides && plan->border_derivatives != nullptr) {
    // The flat borders of a plan of linear sides keep their derivative values at their slot.
    const FLAT_BORDER_RUNS<> r(*plan);
    double* const derivatives = plan->border_derivatives;
    const int64_t width = plan->derivative_width;
    const double inverse[2] = {FLAT_SLOPE_LIMITER::exact_power_of_two_inverse(r.length[0]),
                               FLAT_SLOPE_LIMITER::exact_power_of_two_inverse(r.length[1])};
    if (flat_cells_own) {
      // The others alone, by the plan's list of them.
      const std::vector<int32_t>& others = plan->object_borders;
      const auto last = static_cast<int64_t>(
          std::upper_bound(others.begin(), others.end(), ordinary) - others.begin());
#pragma omp for schedule(static)
      for (int64_t i = 0; i < last; ++i) {
        const int32_t p = others[static_cast<size_t>(i)];
        v.fault->guard([&] { compute_border_derivatives(v.border(p).derivatives()); });
      }
    } else {
#pragma omp for schedule(guided, v.border_chunk)
      for (int32_t p = 1; p <= ordinary; ++p) {
        const PLAN_BORDER e = r.border(p);
        if (e.flat) {
          flat_border_derivatives(r, e, inverse, derivatives + int64_t{e.slot - 1} * width);
          continue;
        }
        v.fault->guard([&] { compute_border_derivatives(v.border(p).derivatives()); });
      }
    }
  } else {
#pragma omp for schedule(static)
    for (int32_t p = 1; p <= ordinary; ++p)
      v.fault->guard([&] { compute_border_derivatives(v.border(p).derivatives()); });
  }
#pragma omp for schedule(static)
  for (int32_t p = ordinary + 1; p <= count; ++p) {
    BORDER_FV_2D& b = v.border(p);
    if (b.multiple)
      v.fault->guard(
          [&] { static_cast<MULTIPLE_BORDER_PURE_WATER&>(b).skip_border_update_fv_2d(); });
  }
}

}  // namespace

void run_border_derivative_passes(const STEP_VIEW& v) { border_derivative_passes(v, false); }

namespace {

template <class Calls>
void node_gradient_pass(const STEP_VIEW& v, int8_t limiter, double tolerance) {
  const int32_t n = v.node_count;
#pragma omp for schedule(static)
  for (int32_t p = 1; p <= n; ++p)
    v.fault->guard([&] { Calls::gradients(v.node(p), limiter, tolerance); });
}

// The slopes of cell p through its object, under the step's fault guard.
template <class Calls>
void object_gradients(const STEP_VIEW& v, int32_t p, int8_t limiter, double tolerance) {
  v.fault->guard([&] { Calls::gradients(v.node(p), limiter, tolerance); });
}

// The limited slopes of the cells of a plan of linear sides (flat_gradient_loop), in the AVX2
// build where the processor has it and the limiter is one it takes.
template <class Calls, bool OwnDerivatives>
void flat_node_gradient_pass(const STEP_VIEW& v, const RECONSTRUCTION_CELLS& table,
                             int8_t limiter, double tolerance) {
  const STEP_PLAN& plan = *v.plan;
  const FLAT_SLOPE_LIMITER limited_x(limiter, tolerance, plan.dx);
  const FLAT_SLOPE_LIMITER limited_y(limiter, tolerance, plan.dy);
  FLAT_GRADIENT_RUNS g;
  g.n = v.node_count;
  g.chunk = v.node_chunk;
  g.last = std::min(g.n, static_cast<int32_t>(table.flat.size()));
  g.flat = table.flat.data();
  g.cells = table.cells.data();
  g.sides = plan.cells.data();
  g.slots = plan.cell_slots.empty() ? nullptr : plan.cell_slots.data();
  g.first_slot = plan.first_cell_slot;
  g.estimations = plan.unknown(1, slot_estimation, 1);
  g.width = plan.unknown_count;
  g.slopes_x = plan.cell_slopes_x;
  g.slopes_y = plan.cell_slopes_y;
  g.slope_width = plan.slope_width;
  g.derivatives = plan.border_derivatives;
  g.derivative_width = plan.derivative_width;
  g.dx = plan.dx;
  g.dy = plan.dy;
  g.inverse_x = FLAT_SLOPE_LIMITER::exact_power_of_two_inverse(plan.dx);
  g.inverse_y = FLAT_SLOPE_LIMITER::exact_power_of_two_inverse(plan.dy);
  g.x = &limited_x;
  g.y = &limited_y;
  g.limiter = limiter;
  g.tolerance = tolerance;
  g.object = &object_gradients<Calls>;
  g.view = &v;
  if (fused_stage_avx2_allowed() && processor_runs_avx2() &&
      flat_gradients_four_at_once(limiter, limited_x, limited_y))
    flat_gradient_loop_avx2(g, OwnDerivatives);
  else
    flat_gradient_loop<OwnDerivatives>(g);
}

// True when the state pass of a stage of this state code and choice method reconstructs the
// sides of the flat borders of a plan of linear sides itself (flat_linear_sides), so that the
// reconstruction pass leaves them to it.
bool linear_sides_in_state_pass(const STEP_PLAN* plan, int32_t code, int32_t choice_method) {
  return plan != nullptr && plan->linear_sides && flat_state_code(code) &&
         (choice_method != 5 || plan->cell_coefficient_width >= 2);
}

}  // namespace

namespace {

// The flat cells of the reconstruction of the view's plan, made by one thread (when the plan
// changed) while the others wait for it; null where the reconstruction has none.
const RECONSTRUCTION_CELLS* reconstruction_table(const STEP_VIEW& v, bool turbulence) {
  STEP_PLAN* plan = const_cast<STEP_PLAN*>(v.plan);
  if (plan == nullptr || !plan->linear_sides || turbulence || plan->border_derivatives == nullptr ||
      v.nodes == nullptr)
    return nullptr;
#pragma omp single
  plan->reconstruction_cells(*v.nodes);
  return &plan->reconstruction_cells(*v.nodes);
}

// The reconstruction passes by the table of flat cells (null: every cell through its
// object); with `own_derivatives` the flat cells make the derivatives of their flat borders.
void reconstruction_passes(const STEP_VIEW& v, const RECONSTRUCTION_CELLS* table,
                           bool own_derivatives, int8_t limiter, double tolerance,
                           bool turbulence, int32_t state_code, int32_t choice_method) {
  STEP_PLAN* plan = const_cast<STEP_PLAN*>(v.plan);
  with_node_class(v, [&](auto calls) {
    using Calls = decltype(calls);
    if (table != nullptr && table->flat_count > 0) {
      if (own_derivatives)
        flat_node_gradient_pass<Calls, true>(v, *table, limiter, tolerance);
      else
        flat_node_gradient_pass<Calls, false>(v, *table, limiter, tolerance);
    } else {
      node_gradient_pass<Calls>(v, limiter, tolerance);
    }
  });
  const int32_t ordinary = v.ordinary_borders;
  const bool direct = v.direct;
  auto object = [&](int32_t p) {
    v.fault->guard([&] {
      with_border_class(v.border(p), direct, [&](auto calls, BORDER_PURE_WATER& e) {
        calls.reconstruct(e, true, turbulence);
      });
    });
  };
  if (table != nullptr) {
    // The flat borders' sides: here, or in the state pass that reads them.
    const bool later = linear_sides_in_state_pass(plan, state_code, choice_method);
    if (later) {
      // The others alone, by the plan's list of them.
      const std::vector<int32_t>& others = plan->object_borders;
      const auto count = static_cast<int64_t>(
          std::upper_bound(others.begin(), others.end(), ordinary) - others.begin());
#pragma omp for schedule(static)
      for (int64_t i = 0; i < count; ++i) object(others[static_cast<size_t>(i)]);
      return;
    }
    const FLAT_BORDER_RUNS<> r(*plan);
#pragma omp for schedule(static)
    for (int32_t p = 1; p <= ordinary; ++p) {
      const PLAN_BORDER e = r.border(p);
      if (!e.flat) {
        object(p);
      } else if (!later) {
        double left[unknown_qy];
        double right[unknown_qy];
        if (e.orientation == 1)
          flat_linear_sides<1>(r, e, left, right);
        else
          flat_linear_sides<2>(r, e, left, right);
      }
    }
    return;
  }
#pragma omp for schedule(static)
  for (int32_t p = 1; p <= ordinary; ++p) object(p);
}

// True when the flat gradient pass after the derivative pass of a stage may make the
// derivatives of the flat borders itself, and the derivative pass leave them out: every
// computed cell is a flat cell of the table (the flat borders then have flat cells on both
// sides, the only readers of their derivatives in the stage), no border is listed after the
// ordinary ones (multiple borders read their sub-borders' derivatives), and nothing reads
// border values after the stage (`v.border_sides_read`) nor derivatives in the cell passes
// (`read_by_cells`: the turbulence terms).
bool own_derivatives_in_stage(const STEP_VIEW& v, const RECONSTRUCTION_CELLS* table,
                              bool read_by_cells) {
  return table != nullptr && table->flat_count == v.node_count && v.node_count > 0 &&
         v.ordinary_borders == v.border_count && !v.border_sides_read && !read_by_cells;
}

}  // namespace

void run_reconstruction_passes(const STEP_VIEW& v, int8_t limiter, double tolerance,
                               bool turbulence, int32_t state_code, int32_t choice_method) {
  reconstruction_passes(v, reconstruction_table(v, turbulence), false, limiter, tolerance,
                        turbulence, state_code, choice_method);
}

void run_stage_start_passes(const STEP_VIEW& v, bool derivatives, bool linear,
                            bool derivatives_read_by_cells, int8_t limiter, double tolerance,
                            bool turbulence, int32_t state_code, int32_t choice_method) {
  if (!linear) {
    if (derivatives) border_derivative_passes(v, false);
    return;
  }
  const RECONSTRUCTION_CELLS* table = reconstruction_table(v, turbulence);
  const bool own = derivatives && own_derivatives_in_stage(v, table, derivatives_read_by_cells);
  if (derivatives) border_derivative_passes(v, own);
  reconstruction_passes(v, table, own, limiter, tolerance, turbulence, state_code, choice_method);
}

namespace {

// The state choice of borders first to last by the plan: a flat border chooses on the
// storage and computes the fluxes of its pass's flux work right after, the others choose
// through their objects.
// With Linear (a plan of linear sides) a flat border reconstructs its sides first, and keeps
// them as its own states with KeepSides; those after the ordinary borders, which no
// reconstruction reaches, go through their objects.
template <bool Classify, bool Mass, int32_t Components, class Runs, bool Linear, bool KeepSides>
void flat_state_pass(const STEP_VIEW& v, int32_t first, int32_t last, int32_t code,
                     int32_t choice_method, int32_t fused_flux_code, int32_t ahead_code) {
  const bool direct = v.direct;
  const Runs r(*v.plan);
  const double slow_strength =
      slow_border_rule(code, choice_method) ? slow_border_strength(v.stage_count) : 0.0;
  const int32_t flat_through = Linear ? v.ordinary_borders : last;
#pragma omp for schedule(guided, v.border_chunk)
  for (int32_t p = first; p <= last; ++p) {
    const PLAN_BORDER e = r.border(p);
    if (e.flat && p <= flat_through) {
      flat_border_states<Classify, Mass, Components, Linear, KeepSides>(
          r, e, choice_method, slow_strength, fused_flux_code, ahead_code);
      continue;
    }
    if (const PLAN_BOUNDARY* w = v.plan->boundary_at(p); w && flat_boundary_current(*w)) {
      flat_boundary_states<Classify>(*w);
      continue;
    }
    v.fault->guard([&] {
      with_border_class(v.border(p), direct, [&](auto calls, BORDER_PURE_WATER& b) {
        calls.states(b, code, choice_method);
      });
    });
  }
}

// The flat state pass with the flux work of the fused and ahead codes: one loop per work.
template <bool Classify, class Runs, bool Linear, bool KeepSides>
void flat_state_pass_by_work(const STEP_VIEW& v, int32_t first, int32_t last, int32_t code,
                             int32_t choice_method, int32_t fused_flux_code, int32_t ahead_code) {
  const FLAT_FLUX_WORK w = flat_flux_work(fused_flux_code, ahead_code);
  auto run = [&](auto mass, auto components) {
    flat_state_pass<Classify, decltype(mass)::value, decltype(components)::value, Runs, Linear,
                    KeepSides>(v, first, last, code, choice_method, fused_flux_code, ahead_code);
  };
  using no = std::false_type;
  using yes = std::true_type;
  using none = std::integral_constant<int32_t, flat_no_components>;
  using plain = std::integral_constant<int32_t, flat_components>;
  using other = std::integral_constant<int32_t, flat_components_other_form>;
  using in_turn = std::integral_constant<int32_t, flat_components_in_turn>;
  switch (w.components) {
    case flat_components:
      w.mass ? run(yes{}, plain{}) : run(no{}, plain{});
      break;
    case flat_components_other_form:
      w.mass ? run(yes{}, other{}) : run(no{}, other{});
      break;
    case flat_components_in_turn:
      run(no{}, in_turn{});
      break;
    default:
      w.mass ? run(yes{}, none{}) : run(no{}, none{});
      break;
  }
}

// The state choice of borders first to last; a flat border computes the fluxes of
// `fused_flux_code`, then of `ahead_code` (0 none) right after its states.
void state_pass(const STEP_VIEW& v, int32_t first, int32_t last, int32_t code,
                int32_t choice_method, int32_t fused_flux_code, int32_t ahead_code) {
  const bool direct = v.direct;
  const STEP_PLAN* plan = v.plan;
  // Method 5 reads the cells' coefficient 2.
  if (plan != nullptr && flat_state_code(code) &&
      (choice_method != 5 || plan->cell_coefficient_width >= 2)) {
    // Code 13 keeps the splitting index of the previous choice.
    auto run = [&](auto classify, auto runs) {
      using R = typename decltype(runs)::type;
      constexpr bool c = decltype(classify)::value;
      if (plan->linear_sides && v.border_sides_read)
        flat_state_pass_by_work<c, R, true, true>(v, first, last, code, choice_method,
                                                  fused_flux_code, ahead_code);
      else if (plan->linear_sides)
        flat_state_pass_by_work<c, R, true, false>(v, first, last, code, choice_method,
                                                   fused_flux_code, ahead_code);
      else
        flat_state_pass_by_work<c, R, false, true>(v, first, last, code, choice_method,
                                                   fused_flux_code, ahead_code);
    };
    using classify = std::true_type;
    using keep = std::false_type;
    using pure_water = std::type_identity<PURE_WATER_BORDER_RUNS>;
    using any = std::type_identity<FLAT_BORDER_RUNS<>>;
    if (PURE_WATER_BORDER_RUNS::fits(*plan))
      code != 13 ? run(classify{}, pure_water{}) : run(keep{}, pure_water{});
    else
      code != 13 ? run(classify{}, any{}) : run(keep{}, any{});
    return;
  }
#pragma omp for schedule(guided, v.border_chunk)
  for (int32_t p = first; p <= last; ++p) {
    // A multiple border gathers its sub-borders' states in its own class.
    v.fault->guard([&] {
      with_border_class(v.border(p), direct, [&](auto calls, BORDER_PURE_WATER& e) {
        calls.states(e, code, choice_method);
      });
    });
  }
}

// The flux components of borders first to last; the flat borders up to position
// `computed_through`, whose fluxes the state pass computed, are left alone.
void flux_pass(const STEP_VIEW& v, int32_t first, int32_t last, int32_t code,
               int32_t computed_through) {
  const bool direct = v.direct;
  const STEP_PLAN* plan = v.plan;
  if (plan != nullptr && computed_through >= last) {
    // Every flat border of the range is done: the others only, by the plan's list of them.
    const std::vector<int32_t>& others = plan->object_borders;
    const auto from = std::lower_bound(others.begin(), others.end(), first) - others.begin();
    const auto to = std::upper_bound(others.begin(), others.end(), last) - others.begin();
    const PLAN_BOUNDARY* const boundaries =
        flat_flux_code(code) && plan->flat_boundaries > 0 ? plan->boundaries.data() : nullptr;
#pragma omp for schedule(guided)
    for (int64_t i = from; i < to; ++i) {
      if (boundaries != nullptr && boundaries[i].kind != boundary_none &&
          flat_boundary_current(boundaries[i])) {
        flat_boundary_fluxes(boundaries[i], code);
        continue;
      }
      v.fault->guard([&] {
        with_border_class(v.border(others[static_cast<size_t>(i)]), direct,
                          [&](auto calls, BORDER_PURE_WATER& b) { calls.fluxes(b, code); });
      });
    }
    return;
  }
  if (plan != nullptr && flat_flux_code(code)) {
    const FLAT_BORDER_RUNS<> r(*plan);
#pragma omp for schedule(guided, v.border_chunk)
    for (int32_t p = first; p <= last; ++p) {
      const PLAN_BORDER e = r.border(p);
      if (e.flat) {
        if (p > computed_through) flat_border_fluxes(r, e, code);
        continue;
      }
      if (const PLAN_BOUNDARY* w = plan->boundary_at(p); w && flat_boundary_current(*w)) {
        flat_boundary_fluxes(*w, code);
        continue;
      }
      v.fault->guard([&] {
        with_border_class(v.border(p), direct,
                          [&](auto calls, BORDER_PURE_WATER& b) { calls.fluxes(b, code); });
      });
    }
    return;
  }
#pragma omp for schedule(guided, v.border_chunk)
  for (int32_t p = first; p <= last; ++p) {
    v.fault->guard([&] {
      with_border_class(v.border(p), direct,
                        [&](auto calls, BORDER_PURE_WATER& e) { calls.fluxes(e, code); });
    });
  }
}

}  // namespace

namespace {

// The multiple borders after every other border: the states and the flux components of the
// code gathered from their finished sub-borders; each writes only itself.
void multiple_border_pass(const STEP_VIEW& v, int32_t code) {
#pragma omp for schedule(static)
  for (int32_t p = v.ordinary_borders + 1; p <= v.border_count; ++p) {
    BORDER_FV_2D& b = v.border(p);
    if (!b.multiple) continue;
    v.fault->guard([&] {
      auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(b);
      m.gather_states_multiple_border();
      m.compute_multiple_border_flux_components(code);
    });
  }
}

}  // namespace

int32_t run_border_first_passes(const STEP_VIEW& v, int32_t state_split, int32_t state_code,
                                int32_t choice_method, bool k_epsilon, int32_t flux_code,
                                int32_t ahead_code) {
  // A border's fluxes read its own states and coefficient alone, and every border writes only
  // itself: a flat border of the first group may compute its fluxes as soon as its states are
  // chosen, the borders after it (which may gather the others' states) still choosing theirs
  // from finished states. The k-epsilon preparation between the passes keeps them apart.
  const bool fuse = v.plan != nullptr && !k_epsilon && flat_flux_code(flux_code) &&
                    flat_state_code(state_code) &&
                    (choice_method != 5 || v.plan->cell_coefficient_width >= 2);
  const int32_t ahead = fuse && flat_flux_code(ahead_code) ? ahead_code : 0;
  state_pass(v, 1, state_split, state_code, choice_method, fuse ? flux_code : 0, ahead);
  state_pass(v, state_split + 1, v.border_count, state_code, choice_method, 0, 0);
  if (k_epsilon) run_turbulence_preparation_pass(v);
  const int32_t computed_through = fuse ? state_split : 0;
  flux_pass(v, 1, v.ordinary_borders, flux_code, computed_through);
  flux_pass(v, v.ordinary_borders + 1, v.border_count, flux_code, computed_through);
  multiple_border_pass(v, flux_code);
  return ahead != 0 ? state_split : 0;
}

void run_border_follow_up_passes(const STEP_VIEW& v, int32_t code, int32_t ahead_through,
                                 const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& corrected) {
  flux_pass(v, 1, v.ordinary_borders, code, ahead_through);
  flux_pass(v, v.ordinary_borders + 1, v.border_count, code, ahead_through);
  if (ahead_through == 0) return multiple_border_pass(v, code);
    // The correction scaled the normal discharges of sides of the listed cells only: their
    // own borders, and the sub-borders of a merged cell's multiple side, which the correction
    // limits one by one (a flat sub-border left with the follow-up fluxes of its unscaled
    // discharge hands the merged cell momentum without the water that carries it).
#pragma omp single
  {
    const FLAT_BORDER_RUNS<> r(*v.plan);
    auto redo = [&](const BORDER_FV_2D* b) {
      if (b == nullptr) return;
      const int32_t p = b->list_position;
      if (p < 1 || p > ahead_through || v.borders->items(p) != b) return;
      const PLAN_BORDER e = r.border(p);
      if (e.flat) flat_border_fluxes(r, e, code);
    };
    for (int32_t i = 1; i <= corrected.count; ++i) {
      const NODE_2D_FV& c = corrected.at(i);
      for (const BORDER_FV_2D* side : {c.left_border(), c.right_border(), c.down_border(), c.up_border()}) {
        if (side == nullptr) continue;
        if (!side->multiple) {
          redo(side);
          continue;
        }
        const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*side);
        if (!m.components.is_allocated()) continue;
        for (int32_t k = 1; k <= m.component_count; ++k) redo(m.components(k));
      }
    }
  }
  multiple_border_pass(v, code);
}

void run_turbulence_preparation_pass(const STEP_VIEW& v) {
  const int32_t first = v.boundary_start + 1;
  const int32_t count = v.border_count;
#pragma omp for schedule(guided, v.border_chunk)
  for (int32_t p = first; p <= count; ++p) {
    // Outer borders and inner walls prepare k and epsilon in their own classes; the other
    // borders have nothing to prepare.
    if (BORDER_PURE_WATER* b = pure_water_border(v.border(p)))
      v.fault->guard([&] { b->prepare_border_step(); });
  }
}

bool stage_border_values_read(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs) {
  const BLOCK_STRUCTURES_2D* s = block.structures.get();
  return block.storage.keeps_border_values() || block.averaged_borders.count > 0 ||
         inputs.watched_borders.sections.size() > 0 || block.strong_bc_nodes.count > 0 ||
         (s != nullptr && (s->mobile_dams || s->tunnels));
}

void start_block_step(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs, bool withdraw) {
  // The zones' values of the step and their start shares on the linked sources, before any
  // stage reads them; then the variable infiltration zones, control sections, watched cells and
  // mobile dams of the blocks that hold them.
  inputs.distribute_zone_inputs_2d_fv(1, true, withdraw);
  start_structures_step(block, inputs.watched_borders);
  block.averaged_borders.reset_border_averages_2d();
}

void end_block_stage(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs, bool withdraw) {
  // The stage's water through the outer borders and from the sources, before the sources
  // take the values of the next stage.
  add_stage_volumes_2d(block);
  // The second stage and those after it take the zones' end-of-step values. The infiltration
  // clears the sources it links before it spreads them, so a source that an exfiltration zone
  // shares takes its withdrawal again (`withdraw`). The strong conditions neither read nor
  // write what the zones spread (sources, previous depths and beds): both orders are the same.
  if (block.rk_stage == 1 && block.rk_stage_count > 1) {
    inputs.distribute_zone_inputs_2d_fv(2, false, withdraw);
  }
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& strong = block.strong_bc_nodes;
  for (int32_t p = 1; p <= strong.count; ++p)
    static_cast<NODE_2D_PURE_WATER&>(strong.at(p)).evaluate_node_strong_bc();
  end_structures_stage(block, inputs.watched_borders, block.rk_coefficients(block.rk_stage));
  average_listed_border_values(block.averaged_borders, block.rk_coefficients(block.rk_stage));
}

namespace {

// The end of the step: the relation (`relation`) and Froude limit of the accumulated values,
// then the level copy; the cells left dry are marked for the update of the computed domain.
// With `flat_ended` the flat cells ended the step in the stage's last node pass already.
template <class Calls>
void final_node_pass(const STEP_VIEW& v, const FLAT_NODE_PASS& flat, bool flat_ended,
                     int32_t residual, bool relation, DRYING_MARKS& marks) {
  const int32_t n = v.node_count;
  const int32_t thread = omp_get_thread_num();
  auto object = [&](int32_t p) {
    end_step_of_object<Calls>(v, p, residual, relation, marks, thread);
  };
  if (flat.cells) {
    const uint8_t* const flat_marks = flat.flat;
    const FLAT_CELL_WORK work(flat.arrays);
#pragma omp for schedule(guided, v.node_chunk)
    for (int32_t p = 1; p <= n; ++p) {
      if (!flat_marks[p - 1]) {
        object(p);
      } else if (!flat_ended) {
        const FLAT_CELL c =
            work.cell(flat.slots ? flat.slots[p - 1] : flat.first_slot + p - 1);
        if (work.end_of_step(c, {c.next[1], c.next[2], c.next[3]})) marks.record(thread, p);
      }
    }
    return;
  }
#pragma omp for schedule(guided, v.node_chunk)
  for (int32_t p = 1; p <= n; ++p) object(p);
}

}  // namespace

namespace {

int32_t step_threads(const BLOCK_CONTEXT& block) {
  const int32_t threads = std::max(1, block_step_threads(block));
  omp_set_num_threads(threads);
  return threads;
}

// The view with whether the flat borders' sides are read after the stage that makes them: by
// the step's readers of border values, and by the multiple borders, which gather their
// sub-borders' states.
STEP_VIEW with_border_sides_read(STEP_VIEW v, BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs) {
  v.border_sides_read =
      v.ordinary_borders != v.border_count || stage_border_values_read(block, inputs);
  return v;
}

}  // namespace

BLOCK_STEP::BLOCK_STEP(BLOCK_CONTEXT& b, STEP_INPUTS_2D step_inputs, bool withdraw_zones)
    : block(b),
      inputs(std::move(step_inputs)),
      withdraw(withdraw_zones),
      threads(step_threads(b)),
      v(with_border_sides_read(make_step_view(b, threads, fault), b, inputs)) {
  inputs.drying_marks.open(threads);
  start_block_step(block, inputs, withdraw);
  if (block.reconstruction == 2) {
    limiter = block.limiter;
    tolerance = block.limiter_tolerance;
  }
  if (v.plan) arrays = flat_cell_arrays(block);
  end = flat_step_end(block, inputs.drying_marks, v.plan, arrays);
}

void BLOCK_STEP::run_stages(CONVERGENCE_NODES_2D& watched_nodes,
                            DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT* negative_depth_nodes,
                            const std::function<void()>& record_step_convergence,
                            const std::function<void()>& stage) {
  watched_nodes.record_values(block.current_time);
  for (block.rk_stage = 1; block.rk_stage <= block.rk_stage_count; ++block.rk_stage) {
    if (negative_depth_nodes != nullptr) negative_depth_nodes->init_list_of_nodes_2d_fv(100000);
    stage();
    end_block_stage(block, inputs, withdraw);
  }
  if (block.stop_test != 0) record_step_convergence();
}

void BLOCK_STEP::finish(bool relation) {
  const int32_t residual = block.node_residual_code;
  DRYING_MARKS& marks = inputs.drying_marks;
  // Once the flat cells ended the step, only the others are left.
  if (!flat_ended || v.plan->flat_cells < v.node_count) {
#pragma omp parallel default(none) shared(relation, residual, marks)
    with_node_class(v, [&](auto calls) {
      final_node_pass<decltype(calls)>(v, end.pass, flat_ended, residual, relation, marks);
    });
  }
  fault.rethrow();
  marks.close(v.node_count);
  if (v.plan && block.step_plan.get() == v.plan) block.step_plan->step_ended();
}

}  // namespace nolt
