// The one-step operation of the pure-water blocks.
#include <omp.h>

#include <algorithm>
#include <optional>

#include "core/console/format.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/kernels/flat_cells.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/kernels/step_kernels.hpp"

namespace nolt {

namespace {

// The node work of cell p through its object: friction, rates, update, with `relation` the
// relation of the estimation, Froude limit and accumulation. With `drained`, a cell whose update
// leaves its water below 0 is recorded there before its Froude limit clears it.
template <class Calls>
[[gnu::noinline]] void pure_water_object(const STEP_VIEW& v, int32_t p, int32_t friction,
                                         int32_t residual, bool relation, DRAINED_CELL* drained) {
  NODE_2D_PURE_WATER& c = v.node(p);
  v.fault->guard([&] {
    Calls::friction(c, friction);
    Calls::residual(c, residual);
    Calls::update(c, residual);
    if (drained && c.values().count() >= 2) {
      const double water = c.values().estimation(2);
      if (water < 0.0) [[unlikely]]
        drained->record(p, water);
    }
    if (relation) Calls::relation(c, level_estimation);
    Calls::froude(c, level_estimation);
    Calls::accumulate(c, residual);
  });
}

// Stage step 10: every cell's friction, rates, update, with `relation` the relation of its
// estimation, Froude limit and accumulation. With `step_end` the flat cells also end the step
// here by level copy mode `mode`, marking the cells left dry. With `drained` the first cell
// drained below empty is recorded there.
template <class Calls>
void pure_water_node_pass(const STEP_VIEW& v, const FLAT_NODE_PASS& flat, double weight,
                          int32_t friction, int32_t residual, int32_t mode, bool relation,
                          DRYING_MARKS* step_end, DRAINED_CELL* drained) {
  const int32_t n = v.node_count;
  auto object = [&](int32_t p) {
    pure_water_object<Calls>(v, p, friction, residual, relation, drained);
  };
  if constexpr (flat_cell_class<Calls>) {
    const int32_t thread = omp_get_thread_num();
    auto end_object = [&](int32_t p) {
      end_step_of_object<Calls>(v, p, mode, relation, *step_end, thread);
    };
    if (flat_node_range<true>(flat, 1, n, v.node_chunk, weight, step_end, object, end_object,
                                drained))
      return;
  }
#pragma omp for schedule(guided, v.node_chunk)
  for (int32_t p = 1; p <= n; ++p) object(p);
}

// With `step_end` the flat cells end the step in the node pass when it is flat;
// `flat_ended` says whether they did. With `drained` the first cell the stage drained below
// empty is recorded there.
void run_pure_water_stage(BLOCK_CONTEXT& block, const STEP_VIEW& v,
                          const std::optional<FLAT_CELL_ARRAYS>& arrays, int8_t limiter,
                          double tolerance, DRYING_MARKS* step_end, bool& flat_ended,
                          DRAINED_CELL* drained) {
  const bool derivatives = block.derivative_count > 0;
  const bool linear = block.reconstruction == 2;
  const bool k_epsilon = block.turbulence_model == 4;
  // The codes of the stage, written by one thread and read by all after its barrier.
  int32_t flux_code = 0;
  int32_t choice_method = 0;
  int32_t friction_code = 0;
  int32_t residual_code = 0;
  double weight = 0.0;
  FLAT_NODE_PASS flat;
  DRYING_MARKS* marks = nullptr;
#pragma omp parallel default(none)                                                          \
    shared(block, v, arrays, limiter, tolerance, derivatives, linear, k_epsilon, flux_code, \
           choice_method, friction_code, residual_code, weight, flat, step_end, marks, flat_ended, \
           drained)
  {
    run_stage_start_passes(v, derivatives, linear, block.turbulence_model != 0, limiter,
                           tolerance, k_epsilon, block.border_flux_code, block.choice_method);
#pragma omp single
    {
      flux_code = block.border_flux_code;
      choice_method = block.choice_method;
    }
    // The trailing multiple borders gather the finished states and fluxes of the others.
    run_border_first_passes(v, v.first_flux_borders, flux_code, choice_method, k_epsilon,
                            flux_code);
#pragma omp single
    {
      friction_code = block.node_friction_code;
      residual_code = block.node_residual_code;
      weight = block.rk_coefficients(block.rk_stage);
      flat = flat_node_pass(v.plan, v.node_model, arrays,
                            flat_node_codes(friction_code, block.friction_law, residual_code));
      flat_ended = step_end && flat.cells;
      marks = flat_ended ? step_end : nullptr;
    }
    with_node_class(v, [&](auto calls) {
      pure_water_node_pass<decltype(calls)>(v, flat, weight, friction_code, residual_code,
                                            residual_code, block.macro_cells, marks, drained);
    });
  }
  v.fault->rethrow();
}

// The cell that a stage of the step drained below empty, told once in a run: the block limits
// no outflow, so its Froude limit cleared the cell and made the water it lacked.
void report_drained_cell(BLOCK_CONTEXT& block, const NODE_2D_PURE_WATER& cell, double water,
                         int32_t stage) {
  block.drained_cell_reported = true;
  const bool volume = block.macro_cells;
  block.log.write_warning_block(
      "In iteration " + std::to_string(block.iteration + 1) + " (time " +
          format_shortest(block.current_time) + " s, stage " + std::to_string(stage) +
          ") the flows out of cell (" + std::to_string(cell.i) + ", " + std::to_string(cell.j) +
          ") of the pure-water block " + block.simulation_path + " took " +
          format_shortest(-water) + (volume ? " m3" : " m") +
          " more water than it held; the block cleared it and so made that water. A pure-water "
          "block limits no outflow: a wet-and-dry block (type 4) keeps its cells from emptying "
          "below 0. Other cells drained so in this run are not told.",
      true);
}

}  // namespace

void iterate_onlyone_step_pw(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs,
                             CONVERGENCE_NODES_2D& watched_nodes,
                             const std::function<void()>& record_step_convergence) {
  BLOCK_STEP s(block, inputs);
  // Until the run has told of one, the stages look for a cell drained below empty; the first
  // stage that finds one keeps it.
  DRAINED_CELL drained;
  int32_t drained_stage = 0;
  s.run_stages(watched_nodes, nullptr, record_step_convergence, [&] {
    const bool look = !block.drained_cell_reported && !drained.found();
    run_pure_water_stage(block, s.v, s.arrays, s.limiter, s.tolerance, s.end_in_stage(),
                         s.flat_ended, look ? &drained : nullptr);
    if (look && drained.found()) drained_stage = block.rk_stage;
  });
  if (drained.found())
    report_drained_cell(block, s.v.node(drained.position()), drained.value(), drained_stage);
  // Macro cells (model code 21) hold a volume: their level, section and depth follow it through
  // their relations after every update, as on the wet-and-dry block; the other cells have none.
  s.finish(block.macro_cells);
}

}  // namespace nolt
