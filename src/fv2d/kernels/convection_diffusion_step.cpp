// The one-step operation of the convection-diffusion blocks: the wet-and-dry step without its
// predictor, its negative-depth correction and its Froude limits. Each stage chooses the
// border states and computes the flux components once, then updates the computed cells and the
// cells switched on by a source. The transported quantity (unknown 5) is kept from turning
// negative: the computed cells' estimation after each stage's update, and every cell's next
// value before the final copy. A depth that turns negative is left as it is.
#include <omp.h>

#include "fv2d/cells/block_context.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/kernels/step_kernels.hpp"

namespace nolt {

namespace {

constexpr int32_t transported = 5;

// Raises the transported quantity at `slot` to 0 when it is negative; a value of 0 or above
// is left alone.
void clamp_transported(NODE_2D_PURE_WATER& c, int32_t slot) {
  const UNKNOWN_TRIPLES u = c.values();
  if (u.count() >= transported && u(slot, transported) < 0.0) u(slot, transported) = 0.0;
}

// Stage steps 7 and 8 of cell p: rates, update and accumulation by `code`; a computed cell
// (not one switched on by a source) also evaluates its relation and has its transported
// quantity clamped before the accumulation.
template <class Calls, bool Computed>
void stage_cell(const STEP_VIEW& v, int32_t p, int32_t code) {
  NODE_2D_PURE_WATER& c = v.node(p);
  v.fault->guard([&] {
    Calls::residual(c, code);
    Calls::update(c, code);
    if constexpr (Computed) {
      Calls::relation(c, level_estimation);
      clamp_transported(c, slot_estimation);
    }
    Calls::accumulate(c, code);
  });
}

template <class Calls>
void cell_passes(const STEP_VIEW& v, int32_t corrector, int32_t source) {
  const int32_t computed = v.first_node_group;
  const int32_t n = v.node_count;
#pragma omp for schedule(guided, v.node_chunk)
  for (int32_t p = 1; p <= computed; ++p) stage_cell<Calls, true>(v, p, corrector);
#pragma omp for schedule(guided, v.node_chunk)
  for (int32_t p = computed + 1; p <= n; ++p) stage_cell<Calls, false>(v, p, source);
}

void run_convection_diffusion_stage(BLOCK_CONTEXT& block, const STEP_VIEW& v, int8_t limiter,
                                    double tolerance) {
  const bool derivatives = block.derivative_count > 0;
  const bool linear = block.reconstruction == 2;
  const bool k_epsilon = block.turbulence_model == 4;
  // The codes of the stage, written by one thread and read by all after its barrier.
  int32_t state_code = 0;
  int32_t choice_method = 0;
  int32_t follow_up_code = 0;
  int32_t corrector_code = 0;
  int32_t source_code = 0;
#pragma omp parallel default(none)                                                         \
    shared(block, v, limiter, tolerance, derivatives, linear, k_epsilon, state_code,       \
           choice_method, follow_up_code, corrector_code, source_code)
  {
    run_stage_start_passes(v, derivatives, linear, block.turbulence_model != 0, limiter,
                           tolerance, k_epsilon, block.border_flux_code, block.choice_method);
#pragma omp single
    {
      // Complex tabulated relations are filled by macro borders during the fluxes; a block
      // holds none yet.
      state_code = block.border_flux_code;
      choice_method = block.choice_method;
      follow_up_code = block.border_pass_code;
      corrector_code = block.node_pass_code;
      source_code = block.source_node_code;
    }
    // The states of the ordinary borders, then of the multiple borders after them; the
    // k-epsilon preparation; then the follow-up fluxes in the same two groups.
    run_border_first_passes(v, v.ordinary_borders, state_code, choice_method, k_epsilon,
                            follow_up_code);
    with_node_class(v,
                    [&](auto calls) { cell_passes<decltype(calls)>(v, corrector_code, source_code); });
  }
  v.fault->rethrow();
}

// The end of the step of every computed cell: the relation of its next values, the clamp of
// the transported quantity, the level copy by the residual code; a cell left dry is marked.
template <class Calls>
void final_cell_pass(const STEP_VIEW& v, int32_t residual, DRYING_MARKS& marks) {
  const int32_t n = v.node_count;
  const int32_t thread = omp_get_thread_num();
#pragma omp for schedule(guided, v.node_chunk)
  for (int32_t p = 1; p <= n; ++p) {
    NODE_2D_PURE_WATER& c = v.node(p);
    v.fault->guard([&] {
      Calls::relation(c, level_next);
      clamp_transported(c, slot_next);
      Calls::copy_levels(c, residual);
      if (Calls::dry(c, level_previous)) marks.record(thread, p);
    });
  }
}

}  // namespace

void iterate_onlyone_step_convection_diffusion(
    BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs, CONVERGENCE_NODES_2D& watched_nodes,
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& negative_depth_nodes,
    const std::function<void()>& record_step_convergence,
    const std::function<void()>& accumulate_node_time_integral_2d_fv) {
  // The exfiltration zones withdraw after the infiltration zones have spread their values.
  BLOCK_STEP s(block, inputs, true);
  s.run_stages(watched_nodes, &negative_depth_nodes, record_step_convergence,
               [&] { run_convection_diffusion_stage(block, s.v, s.limiter, s.tolerance); });
  if (block.age_computation) accumulate_node_time_integral_2d_fv();
  const int32_t residual = block.node_residual_code;
  DRYING_MARKS& marks = s.inputs.drying_marks;
  const STEP_VIEW& v = s.v;
#pragma omp parallel default(none) shared(v, residual, marks)
  with_node_class(v, [&](auto calls) { final_cell_pass<decltype(calls)>(v, residual, marks); });
  s.fault.rethrow();
  marks.close(v.node_count);
}

}  // namespace nolt
