#include "fv2d/cells/nodes_pure_water.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"

namespace nolt {

NODE_2D_PURE_WATER::~NODE_2D_PURE_WATER() = default;

namespace {
constexpr double gravity = pure_water_gravity;
constexpr double dry_depth = pure_water_dry_depth;
constexpr int32_t copy_unknown_5_only = 'F';   // residual code 70
constexpr int32_t copy_with_norm_change = 13;  // residual code 13, a carriage return
}  // namespace

void NODE_2D_PURE_WATER::reset_node_status_pure_water() {
  list_position = 0;
  set_position_number(0);
  if (has_side_values()) own_side_values().following_integer = 0;
  set_rcm_position(0);
  set_wave_speed(0.0);
  status = 0;
  to_compute = locked = cut_cell = merged = in_strip = wet = has_source = false;
  used = true;
  if (block) set_area(block->dx * block->dy);
}

void NODE_2D_PURE_WATER::set_area(double v) {
  // The block's cell area to the bit is given, not kept; any other is kept in the record.
  const bool block_area =
      block != nullptr ? std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(block->dx * block->dy)
                       : std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(0.0);
  if (!block_area) {
    own_side_values().own_area = v;
  } else if (has_side_values()) {
    own_side_values().own_area.reset();
  }
}

void NODE_2D_PURE_WATER::compute_node_wave_speed() {
  double speed = 0.0;
  double depth = 0.0;
  get_node_velocity_and_depth(level_estimation, speed, depth);
  set_wave_speed(plain_cell_celerity(speed, depth));
}

bool NODE_2D_PURE_WATER::is_new_value_negative(int32_t i) const {
  return values().estimation(i) < 0.0;
}

bool NODE_2D_PURE_WATER::is_node_dry(int32_t level_code) const {
  const double* h = values().at_level(level_code, unknown_depth);
  return h && *h < dry_depth;
}

void NODE_2D_PURE_WATER::reset_node_unknowns_level(int32_t level_code) {
  const int32_t n = values().count();
  for (int32_t k = 2; k <= n; ++k) {
    switch (level_code) {
      case level_all:
        values().next(k) = values().previous(k) = values().estimation(k) = 0.0;
        break;
      case level_previous:
        values().previous(k) = 0.0;
        break;
      case level_estimation:
        values().estimation(k) = 0.0;
        break;
      case level_next:
        values().estimation(k) = values().next(k) = 0.0;
        break;
      default:
        return;
    }
  }
}

void NODE_2D_PURE_WATER::reset_node_new_values() {
  const int32_t last = block && block->turbulence_model == 4 ? 6 : 4;
  for (int32_t k = 2; k <= std::min(last, values().count()); ++k) values().estimation(k) = 0.0;
}

void NODE_2D_PURE_WATER::get_node_velocity_and_depth(int32_t level_code, double& speed,
                                                     double& depth) const {
  const int32_t slot = slot_of_level(level_code);
  if (slot == 0) {
    speed = depth = 0.0;
    return;
  }
  depth = values()(slot, 2);
  // A dry level has no velocity; the time-step rule takes the result as a maximum.
  speed = plain_cell_speed(depth, values()(slot, 3), values()(slot, 4));
}

void NODE_2D_PURE_WATER::scale_node_discharges(int32_t level_code, double factor) {
  const int32_t slot = slot_of_level(level_code);
  if (slot == 0) return;
  values()(slot, 3) *= factor;
  values()(slot, 4) *= factor;
}

void NODE_2D_PURE_WATER::allocate_node_unknowns_2d_fv() {
  BLOCK_STORAGE_2D_FV& store = block->storage;
  store.cell_unknowns(storage_slot).fill(0.0);
  store.cell_coefficients(storage_slot).fill(0.0);
  taken_runs |= CELL_RUN_UNKNOWNS;
  const int32_t model = block->simulation_type;
  if (block->turbulence_model != 0 || model == 4 || model == 5 || block->reconstruction == 2)
    allocate_node_arrays_fv_2d();
  if (block->compute_maxima == 1 && store.cell_maxima(storage_slot).is_allocated())
    taken_runs |= CELL_RUN_MAXIMA;
  if (block->compute_shields) {
    const VALUE_RUN s = store.cell_shields(storage_slot);
    s.fill(0.0);
    s(1) = 2.65;  // relative density of the sediment
    taken_runs |= CELL_RUN_SHIELDS;
  }
}

void NODE_2D_PURE_WATER::allocate_node_work_arrays_2d_fv() {
  if (source().is_allocated()) return;
  block->storage.cell_source(storage_slot).fill(0.0);
  block->storage.cell_rhs(storage_slot).fill(0.0);
  taken_runs |= CELL_RUN_WORK;
}

void NODE_2D_PURE_WATER::allocate_node_arrays_fv_2d() {
  const int32_t turbulence = block->turbulence_model;
  const int32_t model = block->simulation_type;
  reconstruction_kind = turbulence == 2 || turbulence == 3 ? 2 : (model == 4 || model == 5 ? 4 : 1);
  component_count = block->state_count + block->extra_slope_count;
  if (block->storage.cell_slopes_x(storage_slot).is_allocated() &&
      block->storage.cell_slopes_y(storage_slot).is_allocated())
    taken_runs |= CELL_RUN_SLOPES;
}

void NODE_2D_PURE_WATER::reset_stage_levels() {
  const UNKNOWN_TRIPLES v = values();
  const int32_t n = v.count();
  for (int32_t k = 2; k <= n; ++k) v.next(k) = 0.0;
  if (n >= 1) v.next(1) = v.previous(1);
  for (int32_t k = 1; k <= n; ++k) v.estimation(k) = v.previous(k);
}

void NODE_2D_PURE_WATER::reset_node_stage_values() {
  reset_stage_levels();
  // The maxima exist only with switch 1; another non-zero switch has nothing to write into.
  if (block && block->compute_maxima != 0 && risk_values().is_allocated())
    risk_values()(1) = values().previous(2);
}

void NODE_2D_FV_MACRO::reset_macro_node_stage_values() { reset_stage_levels(); }

void NODE_2D_PURE_WATER::copy_node_levels_by_mode(int32_t mode) {
  const int32_t n = values().count();
  if (mode == copy_unknown_5_only) {
    if (n < 5) return;
    values().previous(5) = values().estimation(5) = values().next(5);
    values().next(5) = 0.0;
    return;
  }
  if (mode == copy_with_norm_change && coefficients().size() >= 3) {
    coefficients()(3) = std::hypot(values().next(3), values().next(4)) -
                      std::hypot(values().previous(3), values().previous(4));
  }
  for (int32_t k = 2; k <= n; ++k) {
    values().previous(k) = values().next(k);
    values().next(k) = 0.0;
    values().estimation(k) = values().previous(k);
  }
}

void NODE_2D_PURE_WATER::skip_node_level_hook() {}

void NODE_2D_PURE_WATER::init_turbulence_floor_values() {
  if (block->reconstruction != 2 || block->limiter != 7 || values().count() < 6) return;
  // The current level: the stage reset that follows copies it to the estimation.
  values().previous(5) = 1e-10;
  values().previous(6) = 1e-10;
}

void NODE_2D_PURE_WATER::compute_node_diffusive_speed() {
  double speed = 0.0;
  double depth = 0.0;
  get_node_velocity_and_depth(level_estimation, speed, depth);
  set_diffusion_speed(2.0 * coefficients()(4) / std::min(block->dx, block->dy) + speed);
}

double NODE_2D_PURE_WATER::compute_node_speed_scheme_6() {
  double a = 0.0;
  double depth = 0.0;
  get_node_discharge_norm(level_estimation, a, depth);
  const double speed = a + 2.0 * std::sqrt(a * a + coefficients()(2));
  set_wave_speed(speed);
  return speed;
}

void NODE_2D_PURE_WATER::get_node_discharge_norm(int32_t level_code, double& norm,
                                                 double& depth) const {
  const int32_t slot = slot_of_level(level_code);
  if (slot == 0) {
    norm = 0.0;
    return;
  }
  norm = std::hypot(values()(slot, 3), values()(slot, 4));
  depth = values()(slot, 2);
}

void NODE_2D_PURE_WATER::skip_node_hook_2d() {}

void NODE_2D_PURE_WATER::reset_new_unknown_value(int32_t i) { values().estimation(i) = 0.0; }

// ---- macro cells -----------------------------------------------------------------------------

void NODE_2D_FV_MACRO::compute_node_wave_speed_macro() {
  // A cell that its relation left without values (no tabulated topography) has no depth.
  const BoxedArray1<double*>& m = side_values().macro_values;
  if (m.size() < 3 || m(2) == nullptr || m(3) == nullptr) {
    set_wave_speed(0.0);
    return;
  }
  const double d = *side_values().macro_values(3);
  const double s = *side_values().macro_values(2);
  const double c = plain_discharge_norm(values().estimation(3), values().estimation(4)) +
                   std::sqrt(gravity * d);
  set_wave_speed(c * std::min(block->dx, block->dy) / std::sqrt(s / d));
}

bool NODE_2D_FV_MACRO::is_new_value_negative_macro(int32_t i) const { return values().estimation(i) < 0.0; }

bool NODE_2D_FV_MACRO::is_node_dry_macro(int32_t level_code) const {
  const double* v = values().at_level(level_code, unknown_depth);
  // The threshold: the dry depth times the block's cell area, the area formed first.
  return v && *v < dry_depth * (block->dx * block->dy);
}

void NODE_2D_FV_MACRO::reset_node_unknowns_level_macro(int32_t level_code) {
  const int32_t slot = level_code == level_all ? -1 : slot_of_level(level_code);
  if (slot == 0) return;
  const int32_t n = values().count();
  for (int32_t k = 2; k <= n; ++k) {
    if (slot < 0)
      values().next(k) = values().previous(k) = values().estimation(k) = 0.0;
    else
      values()(slot, k) = 0.0;
  }
  if (side_values().macro_relation) {
    side_values().macro_relation->values[0] = values().previous(1);
    side_values().macro_relation->values[1] = 0.0;
    side_values().macro_relation->values[2] = 0.0;
  }
}

void NODE_2D_FV_MACRO::reset_node_new_values_macro() { values().estimation(2) = 0.0; }

void NODE_2D_FV_MACRO::get_node_velocity_and_depth_macro(int32_t level_code, double& speed,
                                                         double& depth) const {
  const int32_t slot = slot_of_level(level_code);
  // The velocities' norm as the plain cell's discharge norm: the square root of the sum of
  // squares, rounded as that sum is (hypot's single rounding differs in the last bit).
  speed = slot == 0 ? 0.0 : plain_discharge_norm(values()(slot, 3), values()(slot, 4));
  depth = side_values().macro_values.size() >= 3 && side_values().macro_values(3)
              ? *side_values().macro_values(3)
              : 0.0;
}

// ---- other variants --------------------------------------------------------------------------

void NODE_2D_DIFFUSIVE_WAVE::compute_node_wave_speed_diffusive_wave() {
  set_wave_speed(std::sqrt(gravity * values().estimation(2)));
}

// NODE_2D_CONVECTION::compute_node_wave_speed_convection: node_updates.cpp, beside the local step.

void NODE_2D_CONVECTION::reset_node_unknowns_level_convection(int32_t level_code) {
  if (level_code == level_all) {
    NODE_2D_PURE_WATER::reset_node_unknowns_level(level_all);
    return;
  }
  const int32_t slot = slot_of_level(level_code);
  if (slot != 0 && values().count() >= 5) values()(slot, 5) = 0.0;
}

bool NODE_2D_VERTICAL::is_node_dry_vertical(int32_t level_code) const {
  const double* h = values().at_level(level_code, unknown_depth);
  return h && *h < 0.001;
}

// ---- creation --------------------------------------------------------------------------------

NODE_2D_FV* BLOCK_CONTEXT::fv_cell_at_slot(int32_t slot) const {
  return static_cast<NODE_2D_PURE_WATER*>(storage.cell_objects().at(slot));
}

int32_t BLOCK_CONTEXT::fv_cell_slot(const NODE_2D_FV* cell) const {
  // A cell of the arena is a pure-water cell at the address of its base.
  return storage.cell_objects().slot_of(cell);
}

NODE_2D_PURE_WATER* create_block_node(BLOCK_CONTEXT& block, int32_t number) {
  if (number < 1 || number > block.block_nodes.size())
    stop("Cell " + std::to_string(number) + " outside the block's cell table");
  NODE_2D_PURE_WATER* node = nullptr;
  BLOCK_STORAGE_2D_FV& s = block.storage;
  switch (block.node_model) {
    case 21:
      node = s.create_cell_at<NODE_2D_PURE_WATER>(number);
      break;
    case 22:
      node = s.create_cell_at<NODE_2D_FV_MACRO>(number);
      break;
    case 23:
      node = s.create_cell_at<NODE_2D_CONVECTION>(number);
      break;
    case 24:
      node = s.create_cell_at<NODE_2D_DIFFUSIVE_WAVE>(number);
      break;
    case 25:
      node = s.create_cell_at<NODE_2D_VERTICAL>(number);
      break;
    default:
      return nullptr;
  }
  node->block = &block;
  node->storage_slot = number;
  node->set_position_number(number);
  block.block_nodes.set(number, node);
  return node;
}

}  // namespace nolt
