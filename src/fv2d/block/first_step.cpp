// The preparation of a block's first step and the emptying of its step lists: block
// operations on the step kernels' passes (src/fv2d/kernels).
#include <algorithm>

#include "fv2d/block/continuity_scale.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/setup_threads.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/kernels/step_kernels.hpp"

namespace nolt {

namespace {

// The averaged values of a border times a factor.
void scale_border_values(BORDER_FV_2D& border, double factor) {
  if (border.arrays().value_accumulator.size() == 0) return;
  auto& a = border.own_arrays().value_accumulator;
  for (int64_t k = 1; k <= a.size(); ++k) a(k) *= factor;
}

void compute_border_states(BORDER_FV_2D& border, int32_t code, int32_t choice_method) {
  if (BORDER_PURE_WATER* b = pure_water_border(border))
    b->compute_border_flux_by_code(code, choice_method);
}

void compute_border_fluxes(BORDER_FV_2D& border, int32_t code) {
  if (BORDER_PURE_WATER* b = pure_water_border(border)) b->reconstruct_border_by_code(code);
}

// The averaged borders start from the fluxes of the initial state.
void prepare_averaged_borders(MESH_2D_FV& block) {
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV& list = block.averaged_borders;
  if (list.count == 0) return;
  list.reset_border_averages_2d();
  for (int32_t p = 1; p <= list.count; ++p) {
    BORDER_FV_2D& b = list.at(p);
    if (b.list_position <= 0) continue;
    compute_border_states(b, block.border_flux_code, block.choice_method);
    compute_border_fluxes(b, block.border_flux_code);
    scale_border_values(b, 1.0);
  }
}

// Model codes 4 and 5: the fluxes of the stored flow, then its divergence system.
void prepare_transport_start(MESH_2D_FV& block) {
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block.computed_borders;
  const int32_t count = borders.count;
  const int32_t choice_method = block.choice_method;
  // Each border writes only itself. Inside a caller's parallel region the borders are shared
  // among its threads; from the serial preparation one thread runs them all.
#pragma omp for schedule(guided, 100)
  for (int32_t p = 1; p <= count; ++p) compute_border_states(borders.at(p), 4, choice_method);
  if (block.first_step_implicit_matrix) {
    block.assemble_implicit_matrix_by_kind(1);
    block.write_divergence_files();
  }
}

// Model code 7: the states and fluxes of the initial state, the rates of the computed cells,
// then the divergence correction of the initial discharges.
void prepare_corrected_start(MESH_2D_FV& block) {
  block.time_step = 1.0;
  // Residual code 13 scales the continuity rate by coefficient 2 / g: with g the rate is the
  // plain one (that of the later passes, code 202), and the projection with the time step 1
  // takes out the whole divergence.
  set_plain_continuity_scale(block);
  STEP_FAULT fault;
  const STEP_VIEW v = make_step_view(block, 1, fault);
  if (block.reconstruction == 2) {
    // The states below are chosen through the borders' objects (state code 0 names no flat
    // state pass): every side is reconstructed here.
    run_reconstruction_passes(v, block.limiter, block.limiter_tolerance,
                              block.turbulence_model == 4, 0, 0);
    // A failure in these passes ends the preparation: no flux or correction of a half-made
    // reconstruction.
    fault.rethrow();
  }
  const int32_t last_group = v.ordinary_borders;
  auto in_two_passes = [&](auto&& op) {
    for (int32_t p = 1; p <= last_group; ++p) op(v.border(p));
    for (int32_t p = last_group + 1; p <= v.border_count; ++p) op(v.border(p));
  };
  in_two_passes([&](BORDER_FV_2D& b) {
    compute_border_states(b, block.border_flux_code, block.choice_method);
  });
  // The block hands its flux code to the flux-component operation in every pass.
  in_two_passes([&](BORDER_FV_2D& b) { compute_border_fluxes(b, block.border_flux_code); });
  const int32_t cells = std::min(block.nb_computed_nodes, block.computed_nodes.count);
  for (int32_t p = 1; p <= cells; ++p) {
    NODE_2D_PURE_WATER& c = v.node(p);
    c.compute_node_friction_pure_water(block.node_friction_code);
    c.compute_node_residual_pure_water(block.node_residual_code);
  }
  block.solve_divergence_correction(2);
  block.write_divergence_files();
}

// Model codes 27 and 270: the pressure fluxes of a border read the water-surface levels of its
// two cells (their coefficients 2 and 3), which the continuity rate of residual codes 11 and 21
// takes from the cell's border states. A pure-water stage computes the fluxes before that rate
// and a convection stage never runs it, so the levels of the start state are set here: the
// states of every computed border, then the levels of every computed cell.
void prepare_border_surface_levels(MESH_2D_FV& block) {
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block.computed_borders;
  for (int32_t p = 1; p <= borders.count; ++p)
    compute_border_states(borders.at(p), block.border_flux_code, block.choice_method);
  for (int32_t p = 1; p <= block.computed_nodes.count; ++p)
    static_cast<NODE_2D_PURE_WATER&>(block.computed_nodes.at(p)).set_border_surface_levels();
}

// Model code 21: the pressure fluxes of a macro border read the water levels of its two cells
// (their coefficients 2 and 3), which the continuity rate takes from the cell's border states.
// A pure-water stage computes the fluxes before that rate, so the first stage would read levels
// no pass had set: the levels of the start state are set here, from the states of every
// computed border.
void prepare_macro_border_levels(MESH_2D_FV& block) {
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block.computed_borders;
  for (int32_t p = 1; p <= borders.count; ++p)
    compute_border_states(borders.at(p), block.border_flux_code, block.choice_method);
  for (int32_t p = 1; p <= block.computed_nodes.count; ++p)
    if (auto* cell = dynamic_cast<NODE_2D_FV_MACRO*>(&block.computed_nodes.at(p)))
      cell->set_weighted_border_levels();
}

}  // namespace

void MESH_2D_FV::initialise_firststep() {
  drying_marks.drop();
  drained_cell_reported = false;
  if (turbulence_model != 0 && turbulence_init_ke) {
    for (int32_t p = 1; p <= computed_nodes.count; ++p)
      static_cast<NODE_2D_PURE_WATER&>(computed_nodes.at(p)).init_turbulence_floor_values();
  }
  // Each cell resets its own values: the cells are shared among the set-up's threads.
  const auto cells = static_cast<int32_t>(block_nodes.size());
  for_each_setup_item(1, cells, block_setup_threads(*this, cells), [&](int32_t k) {
    if (NODE_2D_PURE_WATER* c = block_nodes(k)) c->reset_node_stage_values();
  });
  // The k-epsilon sources of a stage run on the cells whose depth the previous stage saved
  // wet: the first stage of the run has the initial depth as its saved one.
  if ((node_residual_code == 34 || node_residual_code == 104) &&
      storage.sizes().coefficient_count >= 8) {
    for (int32_t k = 1; k <= block_nodes.size(); ++k)
      if (NODE_2D_PURE_WATER* c = block_nodes(k); c && c->coefficients().size() >= 8)
        c->coefficients()(8) = c->values().previous(unknown_depth);
  }
  prepare_averaged_borders(*this);
  switch (simulation_type) {
    case 4:
    case 5:
      prepare_transport_start(*this);
      break;
    case 7:
      prepare_corrected_start(*this);
      break;
    case 27:
    case 270:
      prepare_border_surface_levels(*this);
      break;
    case 21:
      prepare_macro_border_levels(*this);
      break;
    default:
      break;
  }
  first_step_ready = true;
}

void MESH_2D_FV::prepare_step_lists_2d_fv() {
  drying_marks.drop();  // the lists start again
  init_border_list_2d_default_step(computed_borders);
  init_node_list_2d_fv_default_step(computed_nodes);
  // The working lists of the domain builders.
  init_border_list_2d_default_step(borders_to_test);
  init_border_list_2d_default_step(strip_border_candidates);
  init_border_list_2d_default_step(borders_to_update);
  init_border_list_2d_with_step(released_borders, 1000);
  init_border_list_2d_default_step(averaged_borders);
}

}  // namespace nolt
