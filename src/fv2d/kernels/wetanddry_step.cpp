// The one-step operation of the wet-and-dry blocks: each stage a predictor, the limitation of
// the outflows of cells whose depth would turn negative, and a corrector.
#include <omp.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/containers/lists.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/kernels/flat_cells.hpp"
#include "fv2d/kernels/fused_cells.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/kernels/step_kernels.hpp"

namespace nolt {

namespace {

using NODE_LIST = DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT;

// The cells of the list with an outflow ratio (W) and their ratios (R) in step; the cells
// appended without a ratio (neighbours to recompute) have no entry in R.
struct NEGATIVE_DEPTHS {
  NODE_LIST& cells;
  DYNAMIC_LIST_OF_DOUBLE ratios;
};

// A cell whose predicted depth turned negative: with outflow to limit it joins the list with
// its ratio; its new values are cleared.
template <class Calls>
void list_negative_depth(NODE_2D_PURE_WATER& c, NEGATIVE_DEPTHS& w) {
  double ratio = 1.0;
  if (Calls::outflow_ratio(c, ratio)) {
    // The list and its ratios grow together.
#pragma omp critical(nolt_negative_depth_list)
    {
      w.cells.add_node_to_list_2d_fv(c);
      w.ratios.add_to_list_of_double(ratio);
    }
  }
  Calls::reset_new_values(c);
}

// The predictor's work of cell p through its object: friction, rates and update; a cell whose
// depth turns negative is listed.
template <class Calls>
[[gnu::noinline]] void predict_object(const STEP_VIEW& v, int32_t p, int32_t friction,
                                      int32_t residual, NEGATIVE_DEPTHS& w) {
  NODE_2D_PURE_WATER& c = v.node(p);
  v.fault->guard([&] {
    Calls::friction(c, friction);
    Calls::residual(c, residual);
    Calls::update(c, residual);
    if (Calls::new_value_negative(c, unknown_depth)) list_negative_depth<Calls>(c, w);
  });
}

// The predictor over the plan's cells with the flat codes C: flat cells work on the storage;
// only those that turn negative reach their objects, and those whose new values are not
// numbers (see FLAT_CELL_WORK::not_a_number) are done by them.
template <class Calls, FLAT_NODE_CODES C, class Work>
void flat_predictor_pass(const STEP_VIEW& v, const FLAT_NODE_PASS& flat, int32_t friction,
                         int32_t residual, NEGATIVE_DEPTHS& w) {
  const Work work(flat.arrays);
  const PLAN_CELL* const cells = flat.cells;
  const uint8_t* const marks = flat.flat;
  const int32_t n = v.first_node_group;
#pragma omp for schedule(guided, v.node_chunk)
  for (int32_t p = 1; p <= n; ++p) {
    const PLAN_CELL& f = cells[p - 1];
    if (!marks[p - 1]) [[unlikely]] {
      predict_object<Calls>(v, p, friction, residual, w);
      continue;
    }
    const int32_t s = flat.slots ? flat.slots[p - 1] : flat.first_slot + p - 1;
    FLAT_CELL c = work.cell(s);
    work.template rates_and_update<C>(c, s, f.border_slot);
    if (FLAT_CELL_WORK::not_a_number<C>(c)) [[unlikely]] {
      predict_object<Calls>(v, p, friction, residual, w);
      continue;
    }
    FLAT_CELL_WORK::store_rates<C>(c);
    FLAT_CELL_WORK::store_estimation<C.depth, C.discharges>(c);
    if (c.h < 0.0) [[unlikely]]
      v.fault->guard([&] { list_negative_depth<Calls>(v.node(p), w); });
  }
}

// Predictor, nodes 1 to NW: the rates and depth of the predictor codes; a cell whose depth
// turns negative is listed. A flat pass runs the loop of its codes.
template <class Calls>
void predictor_pass(const STEP_VIEW& v, const FLAT_NODE_PASS& flat, int32_t friction,
                    int32_t residual, NEGATIVE_DEPTHS& w) {
  if constexpr (flat_cell_class<Calls>) {
    if (flat.cells && with_flat_codes(flat.codes, [&](auto k) {
          with_cell_work(flat.arrays, [&](auto work) {
            flat_predictor_pass<Calls, decltype(k)::codes, typename decltype(work)::type>(
                v, flat, friction, residual, w);
          });
        }))
      return;
  }
  const int32_t n = v.first_node_group;
#pragma omp for schedule(guided, v.node_chunk)
  for (int32_t p = 1; p <= n; ++p) predict_object<Calls>(v, p, friction, residual, w);
}

// The predictor's entries in the order of the computed list, as one thread appends them, so
// that the correction does the same work in the same order whatever the thread count.
void order_predicted_cells(NEGATIVE_DEPTHS& w) {
  const int32_t f = w.cells.count;
  if (f < 2) return;
  std::vector<int32_t> order(f);
  std::iota(order.begin(), order.end(), 1);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return w.cells.at(a).list_position < w.cells.at(b).list_position;
  });
  std::vector<NODE_2D_FV*> cells(f);
  std::vector<double> ratios(f);
  for (int32_t i = 0; i < f; ++i) {
    cells[i] = w.cells.items(order[i]);
    ratios[i] = w.ratios.values(order[i]);
  }
  for (int32_t i = 1; i <= f; ++i) {
    w.cells.set_item(i, cells[i - 1]);
    w.ratios.values(i) = ratios[i - 1];
  }
}

// Limits the outflow of the cell through its left, right, down and up borders by the ratio;
// the neighbour behind each border that was limited joins the list to be recomputed. The
// cell's infiltration loss and net withdrawal of source 1 shrink by the same ratio.
void limit_cell_outflow(NODE_2D_PURE_WATER& c, double ratio, int32_t border_code,
                        NEGATIVE_DEPTHS& w) {
  struct SIDE {
    BORDER_FV_2D* border;
    double direction;
    bool behind_is_first;
  };
  const std::array<SIDE, 4> sides{{{c.left_border(), -1.0, true},
                                   {c.right_border(), 1.0, false},
                                   {c.down_border(), -1.0, true},
                                   {c.up_border(), 1.0, false}}};
  for (const SIDE& s : sides) {
    if (!s.border) continue;
    // A multiple side limits its flow in its own class.
    if (s.border->multiple) {
      static_cast<MULTIPLE_BORDER_PURE_WATER&>(*s.border)
          .limit_multiple_border_outflow(border_code, ratio, s.direction, w.cells);
      continue;
    }
    BORDER_PURE_WATER* b = pure_water_border(*s.border);
    if (!b || !b->limit_border_outflow_by_code(border_code, ratio, s.direction)) continue;
    // A merged cell may hold this side among the sub-borders of its multiple border.
    resum_multiple_borders_of(*b);
    NODE_2D_FV* behind = s.behind_is_first ? b->first_node() : b->second_node();
    if (behind) w.cells.add_node_to_list_2d_fv(*behind);
  }
  if (c.source().size() >= 4 && c.source()(4) < 0.0) c.source()(4) *= ratio;
  if (c.source().size() >= 1 && c.source()(1) < 0.0) c.source()(1) *= ratio;
}

// The sequential correction: the listed cells limit their outflows, then the neighbours they
// touched are recomputed, and those that turn negative in turn limit theirs, until a pass
// adds no neighbour. X counts the entries without a ratio before a position.
template <class Calls>
void correct_negative_depths(NEGATIVE_DEPTHS& w, int32_t residual, int32_t border_code) {
  NODE_LIST& list = w.cells;
  auto limit_range = [&](int32_t first, int32_t last, int32_t x) {
    for (int32_t i = first; i <= last; ++i) {
      const double r = w.ratios.values(i - x);
      if (r < 1.0)
        limit_cell_outflow(static_cast<NODE_2D_PURE_WATER&>(list.at(i)), r, border_code, w);
    }
  };
  const int32_t f = list.count;
  limit_range(1, f, 0);
  int32_t x = list.count - f;
  int32_t p = f;
  // The cells recomputed in the current pass. A cell behind the limited borders of two cells
  // is listed twice in one pass; recomputed twice from the same fluxes it would take the same
  // ratio twice and its outflow would be cut by the square of its ratio: its depth would stay
  // at the 0 of its cleared new value while its borders let less water out than it holds, and
  // the difference would be lost. It is recomputed once per pass.
  std::unordered_set<const NODE_2D_FV*> recomputed;
  while (list.count > p) {
    const int32_t m = list.count;
    recomputed.clear();
    for (int32_t i = p + 1; i <= m; ++i) {
      NODE_2D_PURE_WATER& c = static_cast<NODE_2D_PURE_WATER&>(list.at(i));
      if (!recomputed.insert(&c).second) continue;
      Calls::residual(c, residual);
      Calls::update(c, residual);
      if (Calls::new_value_negative(c, unknown_depth)) list_negative_depth<Calls>(c, w);
    }
    const int32_t m2 = list.count;
    limit_range(m + 1, m2, x);
    x += list.count - m2;
    p = m2;
  }
}

// The corrector's work of cell p through its object: rates, update, relation, Froude limit and
// accumulation.
template <class Calls>
[[gnu::noinline]] void correct_object(const STEP_VIEW& v, int32_t p, int32_t corrector) {
  NODE_2D_PURE_WATER& c = v.node(p);
  v.fault->guard([&] {
    Calls::residual(c, corrector);
    Calls::update(c, corrector);
    Calls::relation(c, level_estimation);
    Calls::froude(c, level_estimation);
    Calls::accumulate(c, corrector);
  });
}

// The work of a source cell p through its object: rates, update and accumulation.
template <class Calls>
[[gnu::noinline]] void source_object(const STEP_VIEW& v, int32_t p, int32_t source) {
  NODE_2D_PURE_WATER& c = v.node(p);
  v.fault->guard([&] {
    Calls::residual(c, source);
    Calls::update(c, source);
    Calls::accumulate(c, source);
  });
}

// The pass of positions first to last, flat by the loop of its codes where it can be; a cell
// the flat loop leaves to its object ends the step through it too, by level copy mode `mode`.
template <class Calls, bool froude, class Object>
void corrector_range(const STEP_VIEW& v, const FLAT_NODE_PASS& flat, int32_t first, int32_t last,
                     double weight, int32_t mode, DRYING_MARKS* step_end, Object&& object) {
  if constexpr (flat_cell_class<Calls>) {
    const int32_t thread = omp_get_thread_num();
    auto end_object = [&](int32_t p) {
      end_step_of_object<Calls>(v, p, mode, true, *step_end, thread);
    };
    if (flat_node_range<froude>(flat, first, last, v.node_chunk, weight, step_end, object,
                                end_object))
      return;
  }
#pragma omp for schedule(guided, v.node_chunk)
  for (int32_t p = first; p <= last; ++p) object(p);
}

// Corrector, nodes 1 to NW, then the cells switched on by a source, NW + 1 to N. With
// `step_end` the flat cells also end the step here by level copy mode `mode`, marking the cells
// left dry.
template <class Calls>
void corrector_passes(const STEP_VIEW& v, const FLAT_NODE_PASS& corrector_flat,
                      const FLAT_NODE_PASS& source_flat, double weight, int32_t corrector,
                      int32_t source, int32_t mode, DRYING_MARKS* step_end) {
  corrector_range<Calls, true>(v, corrector_flat, 1, v.first_node_group, weight, mode, step_end,
                               [&](int32_t p) { correct_object<Calls>(v, p, corrector); });
  corrector_range<Calls, false>(v, source_flat, v.first_node_group + 1, v.node_count, weight, mode,
                                step_end, [&](int32_t p) { source_object<Calls>(v, p, source); });
}

// The borders the plan leaves to their objects, each choosing its states by `code` and method
// m, then computing its fluxes of `first_code` and of `follow_up_code` (no border reads
// another's values: the block has no multiple border). The walls and free borders of the plan
// do that on their places, as the border passes do.
void object_border_pass(const STEP_VIEW& v, int32_t code, int32_t m, int32_t first_code,
                        int32_t follow_up_code) {
  const std::vector<int32_t>& others = v.plan->object_borders;
  const auto count = static_cast<int64_t>(others.size());
  const bool direct = v.direct;
  const bool flat_codes = flat_boundary_state_code(code) &&
                          (m != 5 || v.plan->cell_coefficient_width >= 2) &&
                          flat_flux_code(first_code) && flat_flux_code(follow_up_code);
  const PLAN_BOUNDARY* const boundaries =
      flat_codes && v.plan->flat_boundaries > 0 ? v.plan->boundaries.data() : nullptr;
#pragma omp for schedule(guided)
  for (int64_t i = 0; i < count; ++i) {
    if (boundaries != nullptr && boundaries[i].kind != boundary_none &&
        flat_boundary_current(boundaries[i])) {
      flat_boundary_states(boundaries[i], code);
      flat_boundary_fluxes(boundaries[i], first_code);
      flat_boundary_fluxes(boundaries[i], follow_up_code);
      continue;
    }
    v.fault->guard([&] {
      with_border_class(v.border(others[static_cast<size_t>(i)]), direct,
                        [&](auto calls, BORDER_PURE_WATER& b) {
                          calls.states(b, code, m);
                          calls.fluxes(b, first_code);
                          calls.fluxes(b, follow_up_code);
                        });
    });
  }
}

// The fused stage's settings when the stage may run fused (fused_cells.hpp): its plan takes
// the block whole, the block has no multiple border and no cell switched on by a source,
// nothing reads the plain borders' values after the stage, and the codes and runs have a fused
// form; null cells otherwise.
FUSED_STAGE fused_stage_of(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs, const STEP_VIEW& v,
                           const FLAT_NODE_PASS& predictor, const FLAT_NODE_PASS& corrector,
                           int32_t state_code, int32_t method, int32_t predictor_border_code,
                           int32_t ahead_code, int32_t follow_up_code) {
  FUSED_STAGE f;
  if (!predictor.cells || !corrector.cells || !block.step_plan || block.step_plan.get() != v.plan)
    return f;
  if (v.ordinary_borders != v.border_count || v.first_node_group != v.node_count) return f;
  if (!PURE_WATER_CELL_WORK::fits(predictor.arrays) || !PURE_WATER_BORDER_RUNS::fits(*v.plan))
    return f;
  if (!fused_wetanddry_codes(state_code, method, v.plan->cell_coefficient_width,
                             predictor_border_code, ahead_code, follow_up_code, predictor.codes,
                             corrector.codes))
    return f;
  if (stage_border_values_read(block, inputs)) return f;
  FUSED_CELLS& cells = block.step_plan->fused_cells();
  if (!cells.whole) return f;
  const auto line = (static_cast<size_t>(cells.right_line_length) + cells.up_line_length) *
                    fused_line_width;
  const auto threads = static_cast<size_t>(std::max(1, omp_get_num_threads()));
  if (cells.lines.size() < threads * line) cells.lines.assign(threads * line, 0.0);
  f.lines = cells.lines.data();
  // A guided loop hands out chunks of at least the minimum chunk but the last: a thread's runs
  // are at most as many as the chunks (a thread that would need more sends the stage back).
  // The room only grows, so that a front that changes the count of cells from step to step
  // takes no new room.
  const int32_t runs =
      std::max(cells.written_run_capacity, v.node_count / std::max(1, v.node_chunk) + 2);
  const size_t run_entries = threads * (1 + 2 * static_cast<size_t>(runs));
  if (cells.written_run_capacity != runs || cells.written_runs.size() < run_entries) {
    cells.written_run_capacity = runs;
    cells.written_runs.assign(run_entries, 0);
  }
  f.written_runs = cells.written_runs.data();
  f.written_run_capacity = cells.written_run_capacity;
  f.right_line_length = cells.right_line_length;
  f.up_line_length = cells.up_line_length;
  f.cells = cells.cells.data();
  f.behind = cells.behind.empty() ? nullptr : cells.behind.data();
  f.table = &cells;
  // Only the first stage finds the next values at the +0.0 the end of the step before left.
  f.accumulate_at_once = cells.accumulates_at_once && block.rk_stage == 1;
  f.linear_sides = v.plan->linear_sides;
  f.choice_method = method;
  f.slow_strength =
      slow_border_rule(state_code, method) ? slow_border_strength(v.stage_count) : 0.0;
  return f;
}

// With `step_end` the flat cells end the step in the corrector when every node pass of the
// stage is flat; `flat_ended` says whether they did. A stage that may run fused does so,
// unless one of its cells sends it back to the passes below.
void run_wetanddry_stage(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs, const STEP_VIEW& v,
                         const std::optional<FLAT_CELL_ARRAYS>& arrays, int8_t limiter,
                         double tolerance, NEGATIVE_DEPTHS& w, DRYING_MARKS* step_end,
                         bool& flat_ended) {
  const bool derivatives = block.derivative_count > 0;
  const bool linear = block.reconstruction == 2;
  const bool k_epsilon = block.turbulence_model == 4;
  // The codes of the stage, written by one thread and read by all after its barrier.
  int32_t flux_code = 0;
  int32_t predictor_border_code = 0;
  int32_t ahead_code = 0;
  int32_t choice_method = 0;
  int32_t friction_code = 0;
  int32_t predictor_code = 0;
  int32_t corrector_code = 0;
  int32_t source_code = 0;
  int32_t copy_mode = 0;
  double weight = 0.0;
  FLAT_NODE_PASS predictor_flat;
  FLAT_NODE_PASS corrector_flat;
  FLAT_NODE_PASS source_flat;
  DRYING_MARKS* marks = nullptr;
  FUSED_STAGE fused;
  bool fused_through = true;
#pragma omp parallel default(none)                                                          \
    shared(block, inputs, v, arrays, limiter, tolerance, derivatives, linear, k_epsilon, w, \
           flux_code, predictor_border_code, ahead_code, choice_method, friction_code,      \
           predictor_code, corrector_code, source_code, copy_mode, weight, predictor_flat,  \
           corrector_flat, source_flat, step_end, marks, flat_ended, fused, fused_through)
  {
    run_stage_start_passes(v, derivatives, linear, block.turbulence_model != 0, limiter,
                           tolerance, k_epsilon, block.border_flux_code, block.choice_method);
#pragma omp single
    {
      // The complex tabulated relations are listed once, when the macro borders are linked,
      // and serve every step: the list is not emptied here.
      flux_code = block.border_flux_code;
      predictor_border_code = block.border_second_code;
      choice_method = block.choice_method;
      // A predictor that reads the mass fluxes alone lets the flat borders compute the
      // follow-up fluxes with the first ones.
      if (predictor_reads_mass_fluxes_only(block.node_friction_code, block.node_auxiliary_code))
        ahead_code = block.border_pass_code;
      // The derivatives of a linear reconstruction are read by its slopes alone, made above.
      if (v.plan != nullptr && (linear || !derivatives) && !k_epsilon) {
        // The passes' codes as the passes below would take them: nothing between the border
        // passes and the node passes changes them.
        friction_code = block.node_friction_code;
        predictor_code = block.node_auxiliary_code;
        corrector_code = block.node_pass_code;
        predictor_flat =
            flat_node_pass(v.plan, v.node_model, arrays,
                           flat_node_codes(friction_code, block.friction_law, predictor_code));
        corrector_flat = flat_node_pass(v.plan, v.node_model, arrays,
                                        flat_node_codes(0, block.friction_law, corrector_code));
        fused = fused_stage_of(block, inputs, v, predictor_flat, corrector_flat, flux_code,
                               choice_method, predictor_border_code, ahead_code,
                               block.border_pass_code);
        if (fused.cells) {
          weight = block.rk_coefficients(block.rk_stage);
          flat_ended = step_end != nullptr;
          marks = step_end;
        }
      }
    }
    if (fused.cells) {
      object_border_pass(v, flux_code, choice_method, predictor_border_code,
                         block.border_pass_code);
      run_fused_wetanddry_range(predictor_flat, corrector_flat, fused, *v.plan, v.node_count,
                                v.node_chunk, weight, marks, fused_through);
    }
    if (!fused.cells || !fused_through) {
      // The border lists split before the multiple borders of the list.
      const int32_t ahead_through =
          run_border_first_passes(v, v.ordinary_borders, flux_code, choice_method, k_epsilon,
                                  predictor_border_code, ahead_code);
#pragma omp single
      {
        friction_code = block.node_friction_code;
        predictor_code = block.node_auxiliary_code;
        predictor_flat =
            flat_node_pass(v.plan, v.node_model, arrays,
                           flat_node_codes(friction_code, block.friction_law, predictor_code));
        w.ratios.init_list_of_double(10);
      }
      with_node_class(v, [&](auto calls) {
        predictor_pass<decltype(calls)>(v, predictor_flat, friction_code, predictor_code, w);
      });
      // The correction writes borders and cells across cell boundaries and appends to the list
      // it reads: one thread.
#pragma omp single
      {
        v.fault->guard([&] {
          order_predicted_cells(w);
          with_node_class(v, [&](auto calls) {
            correct_negative_depths<decltype(calls)>(w, predictor_code, predictor_border_code);
          });
        });
        corrector_code = block.node_pass_code;
        source_code = block.source_node_code;
        copy_mode = block.node_residual_code;
        weight = block.rk_coefficients(block.rk_stage);
        // The corrector and the source cells compute no friction.
        corrector_flat = flat_node_pass(v.plan, v.node_model, arrays,
                                        flat_node_codes(0, block.friction_law, corrector_code));
        source_flat = flat_node_pass(v.plan, v.node_model, arrays,
                                     flat_node_codes(0, block.friction_law, source_code));
        flat_ended = step_end && corrector_flat.cells && source_flat.cells;
        marks = flat_ended ? step_end : nullptr;
      }
      const int32_t follow_up_code = block.border_pass_code;
      run_border_follow_up_passes(v, follow_up_code, ahead_through, w.cells);
      with_node_class(v, [&](auto calls) {
        corrector_passes<decltype(calls)>(v, corrector_flat, source_flat, weight, corrector_code,
                                          source_code, copy_mode, marks);
      });
    }
  }
  if (fused.cells) ++(fused_through ? fused.table->stages_through : fused.table->stages_sent_back);
  v.fault->rethrow();
}

}  // namespace

void iterate_onlyone_step_pw_wetanddry(
    BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs, CONVERGENCE_NODES_2D& watched_nodes,
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& negative_depth_nodes,
    const std::function<void()>& record_step_convergence,
    const std::function<void()>& accumulate_node_time_integral_2d_fv) {
  // The exfiltration zones withdraw after the infiltration zones have spread their values.
  BLOCK_STEP s(block, inputs, true);
  NEGATIVE_DEPTHS w{negative_depth_nodes, {}};
  s.run_stages(watched_nodes, &negative_depth_nodes, record_step_convergence, [&] {
    run_wetanddry_stage(block, s.inputs, s.v, s.arrays, s.limiter, s.tolerance, w,
                        s.end_in_stage(), s.flat_ended);
  });
  if (block.age_computation) accumulate_node_time_integral_2d_fv();
  s.finish(true);
}

}  // namespace nolt
