// One Runge-Kutta stage of a cell: the estimation from the previous value and the rates (the
// discharges semi-implicitly with the friction factors), the weighted sum into the next
// value, the Froude limit and the ratio that keeps an emptying cell's depth non-negative.
#include <cmath>

#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {
constexpr double gravity = pure_water_gravity;
}  // namespace

double NODE_2D_PURE_WATER::stage_weight() const {
  const BLOCK_CONTEXT& b = *block;
  return b.rk_coefficients(b.rk_stage);
}

void NODE_2D_PURE_WATER::update_node_unknowns_pure_water(int32_t code) {
  switch (code) {
    case 1:
    case 11:
    case 12:
    case 101:
    case 102:
    case 103:
      update_depth_explicit();
      update_discharges_semi_implicit();
      break;
    case 2:
    case 5:
    case 21:
    case 201:
    case 202:
      update_depth_explicit();
      break;
    case 3:
    case 4:
    case 31:
    case 32:
    case 33:
    case 36:
    case 37:
      update_discharges_semi_implicit();
      break;
    case 13:
      update_depth_explicit();
      update_discharges_semi_implicit_alt();
      break;
    case 30:
      update_discharges_semi_implicit_alt();
      break;
    case 34:
      update_discharges_semi_implicit();
      update_turbulence_explicit();
      clip_k_epsilon();
      break;
    case 40:
      set_discharges_from_borders();
      break;
    case 70:
      update_selected_unknown_explicit();
      break;
    case 104:
      coefficients()(8) = values().estimation(unknown_depth);
      update_depth_explicit();
      update_discharges_semi_implicit();
      update_turbulence_explicit();
      clip_k_epsilon();
      break;
    case 200:
      coefficients()(8) = values().estimation(unknown_depth);
      update_depth_explicit();
      break;
    default:
      break;
  }
}

void NODE_2D_PURE_WATER::clip_k_epsilon() {
  if (is_new_value_negative(5)) {
    reset_new_unknown_value(5);
    reset_new_unknown_value(6);
  } else if (is_new_value_negative(6)) {
    reset_new_unknown_value(6);
  }
}

void NODE_2D_PURE_WATER::update_depth_explicit() {
  values().estimation(2) = values().previous(2) + block->time_step * rhs()(1);
}

void NODE_2D_PURE_WATER::update_discharges_semi_implicit() {
  const double dt = block->time_step;
  values().estimation(3) = (values().previous(3) + dt * rhs()(2)) / (1.0 + dt * source()(2));
  values().estimation(4) = (values().previous(4) + dt * rhs()(3)) / (1.0 + dt * source()(3));
}

void NODE_2D_PURE_WATER::update_discharges_semi_implicit_alt() {
  update_discharges_semi_implicit();
}

void NODE_2D_FV_MACRO::update_discharges_semi_implicit_macro() {
  const double dt = block->time_step;
  const double volume = values().estimation(2);
  if (volume > 0.0) {
    values().estimation(3) = (values().previous(3) * values().previous(2) + dt * rhs()(2)) /
                           ((source()(2) + source()(5)) * dt + 1.0) / volume;
    values().estimation(4) = (values().previous(4) * values().previous(2) + dt * rhs()(3)) /
                           ((source()(3) + source()(6)) * dt + 1.0) / volume;
  } else {
    values().estimation(3) = values().estimation(4) = 0.0;
  }
}

void NODE_2D_PURE_WATER::update_turbulence_explicit() {
  const double dt = block->time_step;
  values().estimation(5) = values().previous(5) + dt * rhs()(4);
  values().estimation(6) = values().previous(6) + dt * rhs()(5);
}

void NODE_2D_PURE_WATER::update_selected_unknown_explicit() {
  values().estimation(5) = values().previous(5) + block->time_step * rhs()(block->transport_rhs_index);
}

void NODE_2D_PURE_WATER::set_discharges_from_borders() {
  auto c2 = [](const BORDER_FV_2D* b) { return border_values(*b).coefficients()(2); };
  values().estimation(3) = 0.5 * (c2(left_border()) + c2(right_border()));
  values().estimation(4) = 0.5 * (c2(down_border()) + c2(up_border()));
}

namespace {
// The speed |q| / h of a convection cell's estimation; 0 in a cell without water, where the
// quotient would be no number.
double convection_speed(const NODE_2D_CONVECTION& c) {
  const double h = c.values().estimation(2);
  return h == 0.0 ? 0.0
                  : plain_discharge_norm(c.values().estimation(3), c.values().estimation(4)) / h;
}
}  // namespace

void NODE_2D_CONVECTION::compute_node_wave_speed_convection() { set_wave_speed(convection_speed(*this)); }

void NODE_2D_CONVECTION::update_node_unknowns_convection(int32_t) {
  // The transported quantity advances with the cell's own Courant step, taken from the speed
  // of its own flow: the speed the time-step rule keeps is not made under a fixed time step,
  // nor for the cells the rule leaves out. A still or empty cell has no Courant step (its
  // quotient was infinite, and its quantity no number): it advances with the block's step.
  const double speed = convection_speed(*this);
  const double local_dt = speed > 0.0
                              ? std::min(block->dx, block->dy) * block->courant_number / speed
                              : block->time_step;
  values().estimation(5) = values().previous(5) + local_dt * rhs()(1);
}

void NODE_2D_PURE_WATER::accumulate_rk_stage_by_code(int32_t code) {
  switch (code) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 11:
    case 12:
    case 13:
    case 30:
    case 31:
    case 32:
    case 33:
    case 36:
    case 37:
    // The algebraic turbulence codes update depth and discharges as code 1 does; the
    // pure-water step accumulates by the residual code, so a stage that added nothing here
    // would leave the next level empty and the level copy would drain every cell at once.
    case 101:
    case 102:
    case 103:
      accumulate_rk_stage_flow();
      break;
    case 34:
    case 104:
      accumulate_rk_stage_flow();
      accumulate_rk_stage_turbulence();
      break;
    case 70:
      accumulate_rk_stage_extra();
      break;
    default:
      break;
  }
}

void NODE_2D_PURE_WATER::accumulate_rk_stage_flow() {
  const double w = stage_weight();
  for (int32_t k = 2; k <= 4; ++k) values().next(k) += w * values().estimation(k);
}

void NODE_2D_FV_MACRO::accumulate_rk_stage_flow_macro() {
  const double w = stage_weight();
  const double v = values().next(2) + w * values().estimation(2);
  for (int32_t k = 3; k <= 4; ++k) {
    values().next(k) =
        v > 0.0
            ? (values().next(k) * values().next(2) + w * values().estimation(k) * values().estimation(2)) /
                  v
            : 0.0;
  }
  values().next(2) = v;
}

void NODE_2D_CONVECTION::accumulate_rk_stage_flow_convection() {
  values().next(5) += stage_weight() * values().estimation(5);
  source()(1) = 0.0;
}

void NODE_2D_PURE_WATER::accumulate_rk_stage_turbulence() {
  const double w = stage_weight();
  values().next(5) += w * values().estimation(5);
  values().next(6) += w * values().estimation(6);
}

void NODE_2D_PURE_WATER::accumulate_rk_stage_extra() {
  values().next(2) = values().previous(2);
  values().next(5) += stage_weight() * values().estimation(5);
}

void NODE_2D_CONVECTION::copy_node_levels_by_mode_convection(int32_t) {
  source()(1) = 0.0;
  values().previous(5) = values().next(5);
  values().estimation(5) = values().next(5);
  values().next(5) = 0.0;
}

void NODE_2D_PURE_WATER::limit_node_froude_number(int32_t level_code) {
  if (is_node_dry(level_code)) {
    reset_node_unknowns_level(level_code);
    return;
  }
  double speed = 0.0;
  double depth = 0.0;
  get_node_velocity_and_depth(level_code, speed, depth);
  const double froude = speed / std::sqrt(gravity * depth);
  const double limit = block->max_froude;
  if (limit < froude) scale_node_discharges(level_code, limit / froude);
}

void NODE_2D_FV_MACRO::limit_node_froude_number(int32_t level_code) {
  const double* volume = values().at_level(level_code, unknown_depth);
  if (volume == nullptr || !is_node_dry(level_code) || !(*volume > 0.0)) {
    // Wet, or empty: a volume below 0 (the pure-water block corrects none) is cleared.
    NODE_2D_PURE_WATER::limit_node_froude_number(level_code);
    return;
  }
  // A macro cell holding less than the dry volume keeps it and loses its velocities: the water
  // stays in the block. Cleared, these films left the dam breaks onto dry hills on cells of
  // 1 m short of up to 4e-10 of their water over 10^4 steps, all of it at this reset.
  const int32_t slot = slot_of_level(level_code);
  if (slot == 0) return;
  for (int32_t k = 3; k <= values().count(); ++k) values()(slot, k) = 0.0;
}

void NODE_2D_FV_MACRO::reset_dry_node_unknowns() {
  if (!(values().previous(2) > 0.0)) {
    reset_node_unknowns_level(level_all);
    return;
  }
  // As after the level copy: the estimation at the volume, the next values 0.
  values().estimation(2) = values().previous(2);
  values().next(2) = 0.0;
  for (int32_t k = 3; k <= values().count(); ++k)
    values().next(k) = values().previous(k) = values().estimation(k) = 0.0;
}

void NODE_2D_VERTICAL::limit_node_froude_number_vertical(int32_t level_code) {
  if (is_node_dry(level_code)) reset_node_unknowns_level(level_code);
}

void NODE_2D_CONVECTION::limit_node_froude_number_convection(int32_t level_code) {
  // Only the quantity of a convection cell evolves: its flow is held, and its next depth is
  // never accumulated. Its dryness is that of its held depth; tested on the next depth, every
  // cell read as dry at the end of a step and lost its quantity.
  if (is_node_dry(level_previous)) reset_node_unknowns_level(level_code);
}

namespace {
// The mass outflow through a side whose outgoing sign is `outgoing`. A multiple side counts
// each of its listed sub-borders that lets water out, as the limitation scales each of them:
// its net flux would leave out an outflow that an inflow beside it hides (a merged cell's
// side over two cells), and the cell, cut by a ratio too small, would lose water.
double outflow_through(const BORDER_FV_2D* b, double outgoing) {
  if (!b->multiple) return std::max(0.0, outgoing * border_values(*b).flux_values()(1));
  const auto& m = static_cast<const MULTIPLE_BORDER_PURE_WATER&>(*b);
  double q = 0.0;
  for (int32_t k = 1; k <= m.component_count; ++k) {
    const BORDER_FV_2D* s = m.components(k);
    if (s->list_position > 0) q += std::max(0.0, outgoing * border_values(*s).flux_values()(1));
  }
  return q;
}
double side_outflow(const NODE_2D_PURE_WATER& c) {
  return outflow_through(c.left_border(), -1.0) + outflow_through(c.right_border(), 1.0) +
         outflow_through(c.down_border(), -1.0) + outflow_through(c.up_border(), 1.0);
}
}  // namespace

bool NODE_2D_PURE_WATER::compute_outflow_limiter_ratio(double& ratio, bool with_source) {
  double q = side_outflow(*this);
  if (with_source && source()(4) < 0.0) q -= source()(4) * area();  // the loss counts as outflow
  // So does a net withdrawal of source 1 (an exfiltration zone's): left out, a cell drained by
  // it stayed below 0 however its sides were cut, and the cells about it were cut in turn
  // without end.
  if (with_source && source()(1) < 0.0) q -= source()(1) * area();
  if (q == 0.0) {
    // Many cells may find no outflow in one parallel loop: one writer at a time.
#pragma omp critical(nolt_cell_log)
    block->log.write_warning_block("No qout for flux and source limitation of continuity unknowns",
                                   true);
    ratio = 1.0;
    return false;
  }
  if (block->simulation_type == 6) q = q * coefficients()(2) / gravity;
  ratio = values().estimation(2) / (q * block->time_step / area()) + 1.0;
  return ratio < 1.0;
}

bool NODE_2D_FV_MACRO::compute_outflow_limiter_ratio_macro(double& ratio, bool with_source) {
  double q = side_outflow(*this);
  if (with_source && source()(4) < 0.0) q -= source()(4);
  if (with_source && source()(1) < 0.0) q -= source()(1);  // as for a plain cell
  if (q == 0.0) {
    ratio = 1.0;
    return false;
  }
  ratio = values().estimation(2) / (q * block->time_step) + 1.0;
  return ratio < 1.0;
}

}  // namespace nolt
