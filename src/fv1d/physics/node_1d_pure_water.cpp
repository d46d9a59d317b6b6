#include "fv1d/physics/node_1d_pure_water.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv1d/physics/pure_water_laws_1d.hpp"

namespace nolt {

namespace {

using pure_water_1d::dry_area;
using pure_water_1d::gravity;
constexpr double newton_increment = 0.001;
constexpr double newton_tolerance = 1e-6;
constexpr double newton_floor = 1e-5;
constexpr int32_t newton_iterations = 100;

}  // namespace

bool NODE_1D_PURE_WATER::reset_node_flags_1d() {
  list_position = 0;
  celerity = 0.0;
  boundary_kind = 0;
  further_status_1 = 0;
  further_status_2 = 0;
  wet = false;
  wet_for_borders = false;
  computed = false;
  registered = false;
  has_imposed_value = false;
  infiltrated = false;
  return false;
}

void NODE_1D_PURE_WATER::compute_wave_celerity_1d() {
  double u = 0.0, h = 0.0;
  get_velocity_and_depth_1d(2, u, h);
  if (owner->time_step_mode == -1) {
    celerity = u + std::sqrt(gravity * h);
  } else {
    celerity = std::abs(gravity * h - u * u);
  }
}

void NODE_1D_PURE_WATER::dispatch_friction_by_kind_1d(int8_t kind) {
  if (kind == 1) {
    compute_friction_coefficient_1d();
  } else if (kind == 3) {
    compute_friction_term_1d();
  }
}

void NODE_1D_PURE_WATER::compute_node_rates_by_kind_1d(int8_t kind) {
  switch (kind) {
    case 1:
      compute_mass_rate_1d();
      compute_momentum_rate_1d();
      break;
    case 2:
      compute_mass_rate_1d();
      break;
    case 3:
    case 6:
      compute_momentum_rate_1d();
      break;
    case 5:
      sum_node_mass_contributions_1d();
      break;
    default:
      break;
  }
}

void NODE_1D_PURE_WATER::update_node_unknowns_by_kind_1d(int8_t kind) {
  switch (kind) {
    case 1:
      update_node_area_explicit_1d();
      apply_implicit_friction_1d();
      break;
    case 2:
    case 5:
      update_node_area_explicit_1d();
      break;
    case 3:
      apply_implicit_friction_1d();
      break;
    case 6:
      update_node_area_steady_1d();
      break;
    default:
      break;
  }
}

double NODE_1D_PURE_WATER::accumulate_stage_sum_1d() {
  const double w = owner->rk_coefficients(owner->rk_stage);
  unknowns(2).stage_sum += w * unknowns(2).current_value;
  unknowns(3).stage_sum += w * unknowns(3).current_value;
  return unknowns(2).stage_sum;
}

void NODE_1D_PURE_WATER::clear_node_status_1d() {
  wet = false;
  wet_for_borders = false;
  computed = false;
  registered = false;
  list_position = 0;
  const double area = unknowns(2).start_value;
  if (area != 0.0) note_cleared_area_1d(area, 1.0);
  reset_unknown_history_1d(1);
}

double NODE_1D_PURE_WATER::level_weight_1d(int8_t level) const {
  if (level != 2) return 1.0;
  const int32_t stage = owner->rk_stage;
  const Array1<double>& w = owner->rk_coefficients;
  return stage >= w.lbound() && stage <= w.ubound() ? w(stage) : 1.0;
}

void NODE_1D_PURE_WATER::update_wet_status_and_register_1d() {
  if (is_node_dry_1d(1)) {
    clear_node_status_1d();
    return;
  }
  wet = true;
  wet_for_borders = true;
  computed = true;
  registered = false;
  owner->computed_nodes.append_counted_node_1d_fv(this);
}

bool NODE_1D_PURE_WATER::update_dry_status_1d() {
  if (!is_node_dry_1d(1)) return false;
  clear_node_status_1d();
  return true;
}

bool NODE_1D_PURE_WATER::update_wet_dry_status_1d() {
  if (is_node_dry_1d(1)) {
    clear_node_status_1d();
    return false;
  }
  wet = true;
  wet_for_borders = true;
  computed = true;
  registered = false;
  return true;
}

bool NODE_1D_PURE_WATER::is_unknown_negative_1d(int32_t k) {
  return unknowns(k).current_value < 0.0;
}

bool NODE_1D_PURE_WATER::is_node_dry_1d(int8_t level) {
  if (level < 1 || level > 3) return false;
  // A wetted area that is no number holds no water.
  return !(unknown_level(2, level) >= dry_area);
}

void NODE_1D_PURE_WATER::reset_unknown_history_1d(int8_t level) {
  if (level >= 1 && level <= 3) {
    for (int32_t k = 2; k <= unknowns.size(); ++k) unknown_level(k, level) = 0.0;
  }
  for (int32_t r = 1; r <= 3 && r <= section_values.size(); ++r) {
    if (section_values(r) != nullptr) *section_values(r) = 0.0;
  }
}

void NODE_1D_PURE_WATER::clear_node_current_area_1d() { unknowns(2).current_value = 0.0; }

bool NODE_1D_PURE_WATER::sum_node_outflows_1d(double& theta, bool infiltration) {
  return sum_node_outflows_1d(theta, infiltration, unknowns(2).current_value);
}

bool NODE_1D_PURE_WATER::sum_node_outflows_1d(double& theta, bool infiltration, double area) {
  double outflow = std::max(0.0, -first_border->work_values(1)) + std::max(0.0, second_border->work_values(1));
  if (infiltration && source_terms(3) < 0.0) outflow += -source_terms(3);
  const double denominator = outflow * owner->time_step / length;
  theta = denominator == 0.0 ? std::numeric_limits<double>::infinity() : area / denominator + 1.0;
  return theta < 1.0;
}

double NODE_1D_PURE_WATER::area_left_by_borders_1d() {
  const double gains =
      source_terms.size() >= 3 ? std::max(source_terms(1), 0.0) + std::max(source_terms(3), 0.0) : 0.0;
  const double net = -(second_border->work_values(1) - first_border->work_values(1)) / length + gains;
  return unknowns(2).start_value + owner->time_step * net;
}

void NODE_1D_PURE_WATER::limit_node_froude_1d(int8_t level) {
  if (is_node_dry_1d(level)) {
    const double area = unknown_level(2, level);
    if (area != 0.0) note_cleared_area_1d(area, level_weight_1d(level));
    reset_unknown_history_1d(level);
    return;
  }
  double u = 0.0, h = 0.0;
  get_velocity_and_depth_1d(level, u, h);
  const double froude = u / std::sqrt(gravity * h);
  if (froude > owner->max_froude) {
    get_scaled_unknown_by_kind_1d(level, owner->max_froude / froude);
  }
}

void NODE_1D_PURE_WATER::get_velocity_and_depth_1d(int8_t, double& velocity, double& depth) {
  const double area = unknowns(2).current_value;
  if (area != 0.0) {
    velocity = std::abs(unknowns(3).current_value) / area;
    depth = *section_values(2);
  } else {
    velocity = 0.0;
    depth = 1e-200;
  }
}

double NODE_1D_PURE_WATER::get_scaled_unknown_by_kind_1d(int8_t level, double factor) {
  if (level < 1 || level > 3) return 0.0;
  double& q = unknown_level(3, level);
  q *= factor;
  return q;
}

double NODE_1D_PURE_WATER::find_normal_area_1d() {
  const double slope = std::abs(second_border->states(1).value - first_border->states(1).value) / length;
  double& area = unknowns(2).current_value;
  for (int32_t it = 1; it <= newton_iterations; ++it) {
    const double a = area;
    update_section_geometry_1d(2);
    compute_friction_term_1d();
    const double s0 = source_terms(2);
    area = a + newton_increment;
    update_section_geometry_1d(2);
    compute_friction_term_1d();
    const double s1 = source_terms(2);
    const double delta = (slope - s0) / ((s1 - s0) / newton_increment);
    area = std::max(newton_floor, a + delta);
    if (!(std::abs(delta) > newton_tolerance)) break;
  }
  update_section_geometry_1d(2);
  return *section_values(2);
}

double NODE_1D_PURE_WATER::find_critical_area_1d() {
  double& area = unknowns(2).current_value;
  const double q = std::abs(unknowns(3).current_value);
  auto froude = [&](double a) { return (q / a) / std::sqrt(gravity * a / top_width); };
  for (int32_t it = 1; it <= newton_iterations; ++it) {
    const double a = area;
    update_section_geometry_1d(2);
    const double f0 = froude(a);
    area = a + newton_increment;
    update_section_geometry_1d(2);
    const double f1 = froude(a + newton_increment);
    const double delta = (f0 - 1.0) / ((f1 - f0) / newton_increment);
    area = std::max(newton_floor, a - delta);
    if (!(std::abs(delta) > newton_tolerance)) break;
  }
  update_section_geometry_1d(2);
  return *section_values(2);
}

double NODE_1D_PURE_WATER::compute_friction_based_node_value_1d(double a, double b) {
  const double area = unknowns(2).current_value;
  const double radius = area / *section_values(3);
  compute_friction_coefficient_1d();
  // A dry node carries no discharge and has no friction: its |Q|/A would be 0/0.
  if (!(area > 0.0)) return 0.0;
  return source_terms(2) * (std::abs(unknowns(3).current_value) / area) * radius / ((a - 1.0) * b);
}

bool NODE_1D_PURE_WATER::friction_of_law_1d(bool slope, double& value, double& u) {
  const int8_t law = owner->friction_law;
  const double area = unknowns(2).current_value;
  // A dry node reads neither its section nor its roughness.
  if (law < 1 || law > 4 || !(area > 0.0)) return nolt::friction_of_law_1d(law, area, 0.0, 1.0, 0.0, slope, value, u);
  return nolt::friction_of_law_1d(law, area, unknowns(3).current_value, *section_values(3), data_values(1), slope,
                                  value, u);
}

void NODE_1D_PURE_WATER::compute_friction_coefficient_1d() {
  double k = 0.0, u = 0.0;
  if (friction_of_law_1d(false, k, u)) {
    source_terms(2) = k;
  } else if (!(unknowns(2).current_value > 0.0)) {
    // A node without water has no friction, whatever the law.
    source_terms(2) = 0.0;
  }
}

// The law's friction slope with the sign of the discharge.
void NODE_1D_PURE_WATER::compute_friction_term_1d() {
  double slope = 0.0, u = 0.0;
  if (friction_of_law_1d(true, slope, u)) {
    source_terms(2) = slope;
  } else if (!(unknowns(2).current_value > 0.0)) {
    source_terms(2) = 0.0;  // a node without water has no friction, whatever the law
  }
  if (unknowns(3).current_value < 0.0) source_terms(2) = -source_terms(2);
}

void NODE_1D_PURE_WATER::compute_mass_rate_1d() {
  rates(1) = -(second_border->work_values(1) - first_border->work_values(1)) / length + source_terms(1) + source_terms(3);
}

double NODE_1D_PURE_WATER::sum_node_mass_contributions_1d() {
  rates(1) = source_terms(1) + source_terms(3);
  return rates(1);
}

void NODE_1D_PURE_WATER::compute_momentum_rate_1d() {
  const auto& fr = second_border->work_values;
  const auto& fl = first_border->work_values;
  // The mean area of the pressure term, (F4R - F4L) / (2 (F3R - F3L)) with F4 = F3^2, is the
  // mean of the two border areas; taken as that mean, it keeps its precision where the areas
  // nearly agree instead of dividing two cancelled differences.
  const double d3 = fr(3) - fl(3);
  const double mean_area = std::abs(d3) >= 1e-14
                               ? 0.5 * (fr(3) + fl(3))
                               : 0.5 * (first_border->states(2).value + second_border->states(2).value);
  source_terms(2) *= gravity;
  rates(2) = -((fr(2) - fl(2)) + gravity * mean_area * (fr(5) - fl(5))) / length;
  const double velocity = lateral_velocity_1d(unknowns(3).current_value, unknowns(2).current_value);
  if (source_terms(1) != 0.0) rates(2) += velocity * source_terms(1);
  if (source_terms(3) != 0.0) rates(2) += velocity * source_terms(3);
}

void NODE_1D_PURE_WATER::note_lateral_losses_taken_1d(double share) {
  lateral_loss_share = share;
  abstraction_untaken = (1.0 - share) * std::min(source_terms(1), 0.0);
  lateral_loss_stage = owner->stage_serial;
}

double NODE_1D_PURE_WATER::lateral_loss_share_1d() const {
  return lateral_loss_stage == owner->stage_serial ? lateral_loss_share : 1.0;
}

double NODE_1D_PURE_WATER::untaken_abstraction_1d() const {
  return lateral_loss_stage == owner->stage_serial ? abstraction_untaken : 0.0;
}

double NODE_1D_PURE_WATER::update_node_area_explicit_1d() {
  const double dt = owner->time_step;
  double area = unknowns(2).start_value + dt * rates(1);
  // A second update in the stage (the wet-and-dry step's re-check) replaces the first one's
  // note.
  if (lateral_loss_stage == owner->stage_serial) lateral_loss_stage = -1;
  if (area < 0.0) {
    const double share = take_lateral_losses_1d(unknowns(2).start_value, dt, rates(1), source_terms(1), source_terms(3), area);
    if (share < 1.0) note_lateral_losses_taken_1d(share);
  }
  unknowns(2).current_value = area;
  return area;
}

void NODE_1D_PURE_WATER::apply_implicit_friction_1d() {
  const double dt = owner->time_step;
  unknowns(3).current_value = (unknowns(3).start_value + dt * rates(2)) / (1.0 + dt * source_terms(2));
}

void NODE_1D_PURE_WATER::update_node_area_steady_1d() {
  // The sign of a zero discharge counts: the reach sweep gives it the way of the flow.
  const double s = std::signbit(unknowns(3).start_value) ? -1.0 : 1.0;
  UNKNOWN_1D& a = unknowns(2);
  a.current_value =
      a.start_value - s * owner->time_step * (rates(2) - source_terms(2) * a.current_value);
  unknowns(3).current_value = unknowns(3).start_value;
}

void NODE_1D_PURE_WATER::reset_unknown_time_levels_1d() {
  for (int32_t k = 1; k <= unknowns.size(); ++k) {
    UNKNOWN_1D& u = unknowns(k);
    u.stage_sum = k == 1 ? u.start_value : 0.0;
    u.current_value = u.start_value;
  }
}

void NODE_1D_PURE_WATER::shift_unknown_time_levels_1d() {
  for (int32_t k = 2; k <= unknowns.size(); ++k) {
    UNKNOWN_1D& u = unknowns(k);
    u.start_value = u.current_value = u.stage_sum;
    u.stage_sum = 0.0;
  }
}

void NODE_1D_PURE_WATER::skip_node_hook_28_1d() {}

void NODE_1D_PURE_WATER::release_node_arrays_1d() {
  owner = nullptr;
  first_border = nullptr;
  second_border = nullptr;
  unknowns.deallocate();
  rates.deallocate();
  source_terms.deallocate();
  data_values.deallocate();
  relation.reset();
  section_values.deallocate();
  section_storage.deallocate();
}

}  // namespace nolt
