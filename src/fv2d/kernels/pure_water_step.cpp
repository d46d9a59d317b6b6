// The one-step operation of the pure-water blocks.
#include <omp.h>

#include <algorithm>
#include <optional>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/kernels/flat_cells.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/kernels/step_kernels.hpp"

namespace nolt {

namespace {

// Stage step 10: every cell's friction, rates, update, Froude limit and accumulation. With
// `step_end` the flat cells also end the step here, marking the cells left dry.
template <class Calls>
void pure_water_node_pass(const STEP_VIEW& v, const FLAT_NODE_PASS& flat, double weight,
                          int32_t friction, int32_t residual, DRYING_MARKS* step_end) {
  const int32_t n = v.node_count;
  const int32_t thread = omp_get_thread_num();
#pragma omp for schedule(guided, v.node_chunk)
  for (int32_t p = 1; p <= n; ++p) {
    if (const PLAN_CELL* f = flat.flat(p)) {
      flat_node_rates_and_update(flat.arrays, flat.codes, f->slot, f->border_slot);
      flat_limit_froude(flat.arrays, f->slot, level_estimation);
      if (flat.codes.accumulate) flat_accumulate_flow(flat.arrays, f->slot, weight);
      if (step_end && flat_end_of_step(flat.arrays, f->slot)) step_end->record(thread, p);
      continue;
    }
    NODE_2D_PURE_WATER& c = v.node(p);
    v.fault->guard([&] {
      Calls::friction(c, friction);
      Calls::residual(c, residual);
      Calls::update(c, residual);
      Calls::froude(c, level_estimation);
      Calls::accumulate(c, residual);
    });
  }
}

// With `step_end` the flat cells end the step in the node pass when it is flat;
// `flat_ended` says whether they did.
void run_pure_water_stage(MESH_2D_FV& block, const STEP_VIEW& v,
                          const std::optional<FLAT_CELL_ARRAYS>& arrays, int8_t limiter,
                          double tolerance, DRYING_MARKS* step_end, bool& flat_ended) {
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
           choice_method, friction_code, residual_code, weight, flat, step_end, marks, flat_ended)
  {
    if (derivatives) run_border_derivative_passes(v);
    if (linear) run_reconstruction_passes(v, limiter, tolerance, k_epsilon);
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
      pure_water_node_pass<decltype(calls)>(v, flat, weight, friction_code, residual_code, marks);
    });
  }
  v.fault->rethrow();
}

}  // namespace

void BLOCKS_2D_FV_PW::iterate_onlyone_step_pw() {
  BLOCKS_2D_FV_PW& block = *this;
  BLOCK_STEP s(block);
  for (block.rk_stage = 1; block.rk_stage <= block.rk_stage_count; ++block.rk_stage) {
    run_pure_water_stage(block, s.v, s.arrays, s.limiter, s.tolerance, s.end.in_last_stage,
                         s.flat_ended);
    end_block_stage(block);
  }
  if (block.stop_test != 0) block.record_step_convergence();
  s.finish(false);
}

}  // namespace nolt
