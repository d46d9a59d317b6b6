// The generic Runge-Kutta step of a 2D block.
#include <array>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/volume_flows.hpp"
#include "fv2d/kernels/border_services.hpp"

namespace nolt {

namespace {

// Pure-water borders of a list; the multiple borders have their own passes.
BORDER_PURE_WATER* pure_water(BORDER_FV_2D& border) {
  return border.multiple ? nullptr : static_cast<BORDER_PURE_WATER*>(&border);
}

MULTIPLE_BORDER_PURE_WATER* multiple_of(BORDER_FV_2D& border) {
  return border.multiple ? static_cast<MULTIPLE_BORDER_PURE_WATER*>(&border) : nullptr;
}

}  // namespace

void MESH_2D_FV::iterate_onlyone_step_2d_fv() {
  // This step records no drying marks: the update tests every wet cell after it.
  drying_marks.drop();
  const int32_t listed = std::min(nb_listed_nodes, computed_nodes.count);
  const int32_t cells = std::min(nb_computed_nodes, computed_nodes.count);
  const int32_t flux_count_listed = std::min(nb_flux_borders, flux_borders.count);
  const int32_t borders = std::min(nb_computed_borders, computed_borders.count);
  const int32_t ordinary = std::max(0, borders - nb_multiple_borders);
  auto cell = [&](int32_t p) -> NODE_2D_PURE_WATER& {
    return static_cast<NODE_2D_PURE_WATER&>(computed_nodes.at(p));
  };
  for (rk_stage = 1; rk_stage <= rk_stage_count; ++rk_stage) {
    if (derivative_count > 0) {
      for (int32_t p = 1; p <= ordinary; ++p)
        compute_border_derivatives(computed_borders.at(p).derivatives());
        // The multiple borders update their links to their sub-borders in their own class; an
        // orphaned worksharing loop shares them among the threads of a caller's region.
#pragma omp for schedule(static)
      for (int32_t p = ordinary + 1; p <= borders; ++p) {
        // Any other border there has no links to update.
        if (MULTIPLE_BORDER_PURE_WATER* m = multiple_of(computed_borders.at(p)))
          m->skip_border_update_fv_2d();
      }
    }
    if (reconstruction == 2) {
      // Limited slopes in every cell, then the two sides of every ordinary border from them;
      // a dry side keeps no slope, and k and epsilon stay positive under the k-epsilon model.
      for (int32_t p = 1; p <= cells; ++p)
        cell(p).reconstruct_node_gradients(limiter, limiter_tolerance);
      for (int32_t p = 1; p <= ordinary; ++p)
        if (BORDER_PURE_WATER* b = pure_water(computed_borders.at(p)))
          b->reconstruct_border_states(true, turbulence_model == 4);
    }
    // A multiple border listed for its fluxes gathers its states and sums its sub-borders'
    // flux components in place of the two flux operations.
    for (int32_t p = 1; p <= flux_count_listed; ++p) {
      if (BORDER_PURE_WATER* b = pure_water(flux_borders.at(p)))
        b->compute_border_flux_by_code(border_flux_code, choice_method);
      else if (MULTIPLE_BORDER_PURE_WATER* m = multiple_of(flux_borders.at(p)))
        m->gather_states_multiple_border();
    }
    if (turbulence_model == 4) {
      for (int32_t p = std::max(1, nb_first_flux_borders); p <= flux_count_listed; ++p)
        if (BORDER_PURE_WATER* b = pure_water(flux_borders.at(p))) b->prepare_border_step();
    }
    for (int32_t p = 1; p <= flux_count_listed; ++p) {
      if (BORDER_PURE_WATER* b = pure_water(flux_borders.at(p)))
        b->reconstruct_border_by_code(border_flux_code);
      else if (MULTIPLE_BORDER_PURE_WATER* m = multiple_of(flux_borders.at(p)))
        m->compute_multiple_border_flux_components(border_flux_code);
    }
    for (int32_t p = 1; p <= listed; ++p) {
      cell(p).compute_node_friction_pure_water(node_friction_code);
      cell(p).compute_node_residual_pure_water(node_residual_code);
    }
    for (int32_t p = 1; p <= cells; ++p) {
      NODE_2D_PURE_WATER& c = cell(p);
      c.update_node_unknowns_pure_water(node_residual_code);
      c.skip_node_hook_2d();
      c.limit_node_froude_number(level_estimation);
      c.accumulate_rk_stage_flow();
    }
    add_stage_volumes_2d(*this);
    average_listed_border_values(averaged_borders, rk_coefficients(rk_stage));
  }
  if (rk_stage_count < 1) rk_stage = 1;
  for (int32_t p = 1; p <= cells; ++p) {
    NODE_2D_PURE_WATER& c = cell(p);
    c.skip_node_hook_2d();
    c.limit_node_froude_number(level_next);
    c.copy_node_levels_by_mode(node_residual_code);
  }
}

}  // namespace nolt
