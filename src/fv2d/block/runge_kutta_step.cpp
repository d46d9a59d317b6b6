// The generic Runge-Kutta step of a 2D block and the border services every step kernel shares:
// derivatives across borders and the stage averages of listed borders.
#include <array>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

// Pure-water borders of a list; the multiple borders have their own passes.
BORDER_PURE_WATER* pure_water(BORDER_FV_2D& border) {
  return border.multiple ? nullptr : static_cast<BORDER_PURE_WATER*>(&border);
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
        auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(computed_borders.at(p));
        m.skip_border_update_fv_2d();
      }
    }
    if (reconstruction == 2) report_operation_not_available("reconstruct_node_gradients");
    for (int32_t p = 1; p <= flux_count_listed; ++p)
      if (BORDER_PURE_WATER* b = pure_water(flux_borders.at(p)))
        b->compute_border_flux_by_code(border_flux_code, choice_method);
    if (turbulence_model == 4) {
      for (int32_t p = std::max(1, nb_first_flux_borders); p <= flux_count_listed; ++p)
        if (BORDER_PURE_WATER* b = pure_water(flux_borders.at(p))) b->prepare_border_step();
    }
    for (int32_t p = 1; p <= flux_count_listed; ++p)
      if (BORDER_PURE_WATER* b = pure_water(flux_borders.at(p)))
        b->reconstruct_border_by_code(border_flux_code);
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

void compute_border_derivatives(DERIVATIVES_BORDER& record) {
  if (!record.border || !record.border->first_node || !record.border->second_node) return;
  const auto& l = static_cast<const NODE_2D_PURE_WATER&>(*record.border->first_node);
  const auto& r = static_cast<const NODE_2D_PURE_WATER&>(*record.border->second_node);
  const auto* block = static_cast<const MESH_2D_FV*>(record.border->block);
  const int8_t orientation = border_values(*record.border).orientation;
  const double d = orientation == 2 ? block->dy : block->dx;
  const int32_t slot = record.kind == 11 ? slot_previous : slot_estimation;
  auto at = [&](const NODE_2D_PURE_WATER& c, int32_t k) { return c.values()(slot, k); };
  auto grad = [&](auto&& q) { return (q(r) - q(l)) / d; };
  auto unknown = [&](int32_t k) {
    return grad([&](const NODE_2D_PURE_WATER& c) { return at(c, k); });
  };
  // A velocity-like ratio is 0 on a dry side.
  auto ratio = [&](int32_t k) {
    return grad([&](const NODE_2D_PURE_WATER& c) {
      const double h = at(c, unknown_depth);
      return h > 1e-10 ? at(c, k) / h : 0.0;
    });
  };
  auto times_depth = [&](int32_t k) {
    return grad([&](const NODE_2D_PURE_WATER& c) { return at(c, k) * at(c, unknown_depth); });
  };
  // The border's derivative values in the block storage; a record of its own otherwise.
  const VALUE_RUN run = border_values(*record.border).derivative_values();
  auto& v = record.values;
  auto put = [&](int32_t i, double x) {
    if (run.is_allocated()) {
      if (i <= run.size()) run(i) = x;
    } else if (i <= v.size()) {
      v(i) = x;
    }
  };
  switch (record.kind) {
    case 1:
    case 11:
      for (int32_t k = 1; k <= 4; ++k) put(k, unknown(k));
      break;
    case 3:
      for (int32_t k = 1; k <= 4; ++k) put(k, unknown(k));
      put(5, ratio(3));
      put(6, ratio(4));
      break;
    case 4:
      for (int32_t k = 1; k <= 6; ++k) put(k, unknown(k));
      put(7, ratio(3));
      put(8, ratio(4));
      put(9, times_depth(5));
      put(10, times_depth(6));
      break;
    case 5:
      put(5, unknown(5));
      break;
    case 6:
      put(5, unknown(5));
      put(6, ratio(5));
      break;
    default:
      break;
  }
}

void add_scaled_border_fluxes(BORDER_FV_2D& border, double w) {
  const BORDER_VALUES_2D& b = border_values(border);
  const int64_t n = std::min<int64_t>(border.arrays().flux_accumulator.size(), b.flux_values().size());
  if (n == 0) return;
  BoxedArray1<double>& a = border.own_arrays().flux_accumulator;
  for (int64_t i = 1; i <= n; ++i) a(i) += w * b.flux_values()(i);
}

void add_scaled_border_values(BORDER_FV_2D& border, double w) {
  BORDER_VALUES_2D& b = border_values(border);
  const int64_t n = std::min<int64_t>(border.arrays().value_accumulator.size(), b.unknown_count());
  if (n == 0) return;
  BoxedArray1<double>& a = border.own_arrays().value_accumulator;
  for (int64_t k = 1; k <= n; ++k) a(k) += w * b.state(k).value;
}

void average_listed_border_values(DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV& list, double w) {
  for (int32_t p = 1; p <= list.count; ++p) {
    BORDER_FV_2D& border = list.at(p);
    if (border.list_position <= 0) continue;
    switch (border.averaging_mode) {
      case 1:
        add_scaled_border_values(border, w);
        break;
      case 2:
        add_scaled_border_fluxes(border, w);
        break;
      case 3:
        add_scaled_border_fluxes(border, w);
        add_scaled_border_values(border, w);
        break;
      default:
        break;  // modes 4 and 5 belong to border classes with averaging of their own
    }
  }
}

}  // namespace nolt
