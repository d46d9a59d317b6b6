// The residence-time blocks on their stored flow: the first step that makes the flow ready
// (states, zone sources, flux file, divergence correction, rates), the implicit computation of
// the mean age on the forward and, when asked, the reversed flow, and the lists of the cells
// that the stored flow reaches from the residence-time zones.

#include <cmath>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/transport/flux_files.hpp"
#include "fv2d/transport/mean_age_systems.hpp"
#include "fv2d/transport/residence_time_inputs.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

namespace {

// An open boundary (imposed depth or level) closes to inflow in its state choice, as the
// hydrodynamics want; the stored flow does enter there, and without it the cells behind the
// border would drop out of the mean-age system (and the reversed flow would find no outlet).
// The border takes back the discharge and depth of its cell.
void reopen_stored_inflow(BORDER_FV_2D& border) {
  BORDER_PURE_WATER* b = pure_water_border(border);
  if (b == nullptr || (b->type_of_bc != 1 && b->type_of_bc != 2) || !b->normal_state()) return;
  BORDER_STATE q = *b->normal_state();
  if (double(q.value) != 0.0 || q.left == nullptr || *q.left == 0.0) return;
  q.value = *q.left;
  const BORDER_STATE h = b->state(unknown_depth);
  if (h.left != nullptr && *h.left > 0.0) b->coefficients()(1) = *h.left;
}

// Code 1 runs no flux operation and residual code 1 takes the rates from the border fluxes as
// they stand: the cells' continuity rates are those of the stored (corrected) flow.
void compute_stored_flow_rates(MESH_2D_FV& block) {
  for (int32_t p = 1; p <= block.computed_borders.count; ++p)
    if (BORDER_PURE_WATER* b = pure_water_border(block.computed_borders.at(p)))
      b->reconstruct_border_by_code(1);
  for (int32_t p = 1; p <= block.computed_nodes.count; ++p)
    static_cast<NODE_2D_PURE_WATER&>(block.computed_nodes.at(p)).compute_node_residual_pure_water(1);
}

void reverse_stored_flow(MESH_2D_FV& block) {
  for (int32_t p = 1; p <= block.computed_borders.count; ++p) {
    const BORDER_VALUES_2D& v = border_values(block.computed_borders.at(p));
    if (std::optional<BORDER_STATE> s = v.normal_state()) s->value = -double(s->value);
    if (std::optional<BORDER_STATE> s = v.tangential_state()) s->value = -double(s->value);
  }
  for (int32_t p = 1; p <= block.computed_nodes.count; ++p) {
    const UNKNOWN_TRIPLES u = static_cast<NODE_2D_PURE_WATER&>(block.computed_nodes.at(p)).values();
    u.next(5) = 0.0;
    u.previous(5) = 0.0;
    u.estimation(5) = 0.0;
  }
  // The zones of the stored flow again, their discharges reversed: an inflow becomes a
  // withdrawal and the other way round.
  read_residence_time_zones(block);
  INFILTRATION_ZONES& zones = block.infiltration_zones;
  for (int32_t n = 1; n <= zones.nb_zones; ++n) {
    INFILTRATION_ZONE& zone = zones.zone(n);
    if (zone.column_count >= 2)
      for (int32_t r = 1; r <= zone.row_count; ++r) zone.values(r, 2) = -zone.values(r, 2);
    zone.clear_zone_cell_values();
    zone.update_zone_discharge();
    zone.distribute_zone_discharge();
  }
}

// Unknown 5 of the cells on the block's grid; positions without a cell hold 0.
void copy_mean_age(MESH_2D_FV& block, NOLT_REAL_2D& array) {
  array.init_from_header_real_2d(block.get_mesh_header());
  block.copy_node_values_to_array(array, 5);
}

}  // namespace

// ---- first step --------------------------------------------------------------------------

void RESIDENCE_TIME_2D_FV::initialise_firststep() { initialise_firststep_transport(); }

namespace {

// Steps 1 to 3 of the first step: stage values reset, the states of the stored flow on the
// computed borders, the zones' start values into the sources.
void choose_stored_flow_states(RESIDENCE_TIME_2D_FV& block) {
  block.drying_marks.drop();
  for (int32_t k = 1; k <= block.block_nodes.size(); ++k)
    if (NODE_2D_PURE_WATER* c = block.block_nodes(k)) c->reset_node_stage_values();
  for (int32_t p = 1; p <= block.computed_borders.count; ++p)
    if (BORDER_PURE_WATER* b = pure_water_border(block.computed_borders.at(p)))
      b->compute_border_flux_by_code(block.border_flux_code, 1);
  for (int32_t p = 1; p <= block.computed_borders.count; ++p)
    reopen_stored_inflow(block.computed_borders.at(p));
  block.infiltration_zones.update_infiltration_discharges();
  block.infiltration_zones.distribute_infiltration_to_cells(1);
}

// Steps 4 and 5: the flow as stored into "_before.fle", then its divergence corrected.
void write_and_correct_stored_flow(RESIDENCE_TIME_2D_FV& block) {
  write_flux_text_file(block, residence_time_file_name(block.simulation_path, "_before.fle"));
  block.assemble_implicit_matrix_by_kind(1);
}

// Steps 8 and 9: the zones that add water switched off, local time stepping on.
void finish_first_step(RESIDENCE_TIME_2D_FV& block) {
  switch_off_inflow_zones(block);
  block.local_time_stepping = true;
  block.first_step_ready = true;
}

}  // namespace

void RESIDENCE_TIME_2D_FV::initialise_firststep_transport() {
  choose_stored_flow_states(*this);
  write_and_correct_stored_flow(*this);
  compute_stored_flow_rates(*this);
  write_divergence_files();
  finish_first_step(*this);
}

void write_stored_fluxes_and_stop(RESIDENCE_TIME_2D_FV& block) {
  choose_stored_flow_states(block);
  write_and_correct_stored_flow(block);
  compute_stored_flow_rates(block);
  block.write_divergence_files();
  stop("");
}

void initialise_firststep_reversed_transport(RESIDENCE_TIME_2D_FV& block) {
  choose_stored_flow_states(block);
  write_and_correct_stored_flow(block);
  for (int32_t p = 1; p <= block.computed_borders.count; ++p) {
    BORDER_FV_2D& border = block.computed_borders.at(p);
    const BORDER_VALUES_2D& v = border_values(border);
    for (int32_t k : {3, 4}) v.state(k).value = -double(v.state(k).value);
    const VALUE_RUN bc = v.bc_values();
    for (int32_t k = 2; k <= bc.size(); ++k) bc(k) = -bc(k);
  }
  for (int32_t p = 1; p <= block.computed_nodes.count; ++p) {
    const VALUE_RUN s = static_cast<NODE_2D_PURE_WATER&>(block.computed_nodes.at(p)).source();
    s(1) = -s(1);
  }
  INFILTRATION_ZONES& zones = block.infiltration_zones;
  for (int32_t n = 1; n <= zones.nb_zones; ++n) {
    INFILTRATION_ZONE& zone = zones.zone(n);
    for (int32_t r = 1; r <= zone.row_count; ++r)
      for (int32_t c = 2; c <= zone.column_count; ++c) zone.values(r, c) = -zone.values(r, c);
  }
  compute_stored_flow_rates(block);
  block.write_divergence_files();
  finish_first_step(block);
  for (int32_t k = 1; k <= block.block_nodes.size(); ++k)
    if (NODE_2D_PURE_WATER* c = block.block_nodes(k)) c->get_node_neighbour_list_2d_fv();
}

// ---- the convection-diffusion block's operations of the family --------------------------

void BLOCKS_2D_FV_CONVECTION_DIFFUSION::assemble_transport_implicit_system() {
  solve_mean_age_system(*this, MEAN_AGE_TERMS{0.0, true}, "transport system");
}

void BLOCKS_2D_FV_CONVECTION_DIFFUSION::run_residence_time_computation() {
  initialise_firststep();
  flood_list.count = 0;
  if (computed_nodes.count >= 1) flood_fill_from_node_2d_fv(computed_nodes.at(1));
  write_results_2d_fv();
}

// ---- the implicit computation --------------------------------------------------------------

void RESIDENCE_TIME_2D_IMPLICIT::compute_model() { compute_model_transport(); }

void RESIDENCE_TIME_2D_IMPLICIT::compute_model_transport() {
  NOLT_REAL_2D forward;
  NOLT_REAL_2D reversed;
  initialise_firststep();
  flood_list.count = 0;
  if (computed_nodes.count >= 1) flood_fill_from_node_2d_fv(computed_nodes.at(1));
  const auto solve_pass = [&] {
    // A NaN is not 0: it asks for the diffusive system.
    if (diffusivity != 0.0 || std::isnan(diffusivity)) {
      solve_residence_time_system(diffusivity);
    } else {
      assemble_residence_time_system();
    }
  };
  solve_pass();
  if (!compute_residence_time) {
    write_results_2d_fv();
    return;
  }
  copy_mean_age(*this, forward);
  forward.write_array_within_size(residence_time_file_name(output_path, "_mean_age1.bin"), false);
  reverse_stored_flow(*this);
  compute_stored_flow_rates(*this);
  write_divergence_files();
  // A zone that withdrew water in the stored flow now adds it.
  switch_off_inflow_zones(*this);
  solve_pass();
  copy_mean_age(*this, reversed);
  reversed.write_array_within_size(residence_time_file_name(output_path, "_mean_age2.bin"), false);
  for (int32_t j = 1; j <= reversed.nby; ++j)
    for (int32_t i = 1; i <= reversed.nbx; ++i) reversed.values(i, j) += forward.values(i, j);
  reversed.write_array_within_size(residence_time_file_name(output_path, "_residence_time.bin"),
                                   false);
}

// ---- lists ---------------------------------------------------------------------------------

std::vector<std::vector<NODE_2D_FV*>>& residence_time_zones() {
  static std::vector<std::vector<NODE_2D_FV*>> zones;
  return zones;
}

void RESIDENCE_TIME_2D_FV::build_block_lists() { skip_build_block_lists(); }

void RESIDENCE_TIME_2D_IMPLICIT::build_block_lists() { build_residence_time_lists(); }

void RESIDENCE_TIME_2D_IMPLICIT::build_residence_time_lists() {
  // The earlier lists are forgotten, positions and marks included, so that a cell or border
  // listed before can be listed again.
  for (int32_t p = 1; p <= computed_nodes.count; ++p) {
    auto& c = static_cast<NODE_2D_PURE_WATER&>(computed_nodes.at(p));
    c.list_position = 0;
    c.to_compute = false;
  }
  for (int32_t p = 1; p <= computed_borders.count; ++p) computed_borders.at(p).list_position = 0;
  computed_nodes.count = 0;
  computed_borders.count = 0;
  const auto add = [&](NODE_2D_FV& n) {
    auto& c = static_cast<NODE_2D_PURE_WATER&>(n);
    if (c.to_compute) return false;
    c.to_compute = true;
    computed_nodes.add_node_to_counted_list_2d_fv(c);
    return true;
  };
  for (const std::vector<NODE_2D_FV*>& zone : residence_time_zones())
    for (NODE_2D_FV* n : zone)
      if (n != nullptr) add(*n);
  if (computed_nodes.count > 1) {
    int32_t first = 1;
    while (true) {
      const int32_t last = computed_nodes.count;
      bool grew = false;
      for (int32_t p = first; p <= last; ++p) {
        NODE_2D_FV& c = computed_nodes.at(p);
        for (BORDER_FV_2D* b : {c.left_border(), c.right_border(), c.up_border(), c.down_border()}) {
          if (b == nullptr) continue;
          NODE_2D_FV* m = b->first_node() == &c ? b->second_node() : b->first_node();
          if (m != nullptr && m != &c && add(*m)) grew = true;
        }
      }
      if (!grew) break;
      first = last;
    }
  }
  // The borders through which each cell's water leaves it.
  const auto first_flux = [](const BORDER_FV_2D& b) {
    const VALUE_RUN f = border_values(b).flux_values();
    return f.size() >= 1 ? f(1) : 0.0;
  };
  for (int32_t p = 1; p <= computed_nodes.count; ++p) {
    NODE_2D_FV& c = computed_nodes.at(p);
    const auto offer = [&](BORDER_FV_2D* b, bool leaves_when_positive) {
      if (b == nullptr || b->list_position != 0) return;
      const double f = first_flux(*b);
      if (leaves_when_positive ? f > 0.0 : f < 0.0) computed_borders.add_border_to_counted_list_2d_fv(*b);
    };
    offer(c.left_border(), false);
    offer(c.right_border(), true);
    offer(c.down_border(), false);
    offer(c.up_border(), true);
  }
}

}  // namespace nolt
