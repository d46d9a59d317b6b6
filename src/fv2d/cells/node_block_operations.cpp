// The cell operations the block's list builders and diagnostics call: the dry tests that keep
// the computed cells, the Shields parameters, the Froude number, the circulation, the
// divergence of the border rates, and the macro cells' level copy and relation.
#include <array>
#include <cmath>

#include "core/console/stop.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "numerics/friction/friction_factors.hpp"

namespace nolt {

namespace {
constexpr double gravity = pure_water_gravity;
constexpr double water_viscosity = 1e-6;  // kinematic viscosity, m2/s
constexpr int8_t colebrook_law = 4;

// A dry cell leaves the computation; a macro cell keeps the little water it holds.
void clear_dry_node(NODE_2D_PURE_WATER& c) {
  c.to_compute = false;
  c.in_strip = false;
  c.wet = false;
  c.list_position = 0;
  c.reset_dry_node_unknowns();
}

BORDER_VALUES_2D& values_of(BORDER_FV_2D* b) { return border_values(*b); }
}  // namespace

void NODE_2D_PURE_WATER::get_node_value_by_code(int8_t code, double& value) {
  if (code == 1) value = compute_nodal_circulation();
}

bool NODE_2D_PURE_WATER::check_dry_node_and_list_wet() {
  if (is_node_dry(level_previous)) {
    clear_dry_node(*this);
    return false;
  }
  to_compute = true;
  wet = true;
  in_strip = false;
  block->computed_nodes.add_node_to_counted_list_2d_fv(*this);
  return true;
}

bool NODE_2D_PURE_WATER::clear_node_if_dry() {
  if (!is_node_dry(level_previous)) return false;
  clear_dry_node(*this);
  return true;
}

bool NODE_2D_PURE_WATER::check_dry_node_current() {
  if (is_node_dry(level_previous)) {
    clear_dry_node(*this);
    return false;
  }
  to_compute = true;
  in_strip = false;
  wet = true;
  return true;
}

double NODE_2D_PURE_WATER::compute_shields_parameter(double s, double d, int8_t law) {
  if (law != colebrook_law) return 0.0;
  const double h = values().estimation(2);
  const double q = std::hypot(values().estimation(3), values().estimation(4));
  const double ks = coefficients()(1);
  const double f = friction_factor_explicit(ks / (4.0 * h), 4.0 * q / water_viscosity);
  const double v = q / h;
  const double slope = f * v * v / (4.0 * h * 2.0 * gravity);
  return slope * h / ((s - 1.0) * d);
}

double NODE_2D_PURE_WATER::compute_shields_parameter_by_continuation(double s, double d,
                                                                     int8_t law) {
  if (law != colebrook_law) {
    stop("Shields parameter by continuation: friction law 4 (Colebrook-White) only", nullptr, true);
  }
  double v = 0.0;
  double h = 0.0;
  get_node_velocity_and_depth(level_previous, v, h);
  const double reynolds = 4.0 * v * h / water_viscosity;
  const double f0 = friction_factor_explicit(coefficients()(1) / (4.0 * h), reynolds);
  const double b = v * v / (8.0 * gravity * (s - 1.0) * d);
  // The grain roughness is taken as x itself: x = A F(x)^gamma is followed from gamma 0
  // (the cell's own roughness) up to 0.75, each level starting from the last.
  static constexpr std::array<double, 24> exponents{0.1,  0.2,  0.3,  0.4,  0.42, 0.44, 0.46, 0.48,
                                                    0.50, 0.52, 0.54, 0.56, 0.58, 0.60, 0.62, 0.64,
                                                    0.66, 0.68, 0.70, 0.71, 0.72, 0.73, 0.74, 0.75};
  auto factor = [&](double x) { return friction_factor_explicit(x / (4.0 * h), reynolds); };
  double x = f0 * b;
  for (const double gamma : exponents) {
    const double a = std::pow(f0, 1.0 - gamma) * b;
    double r = x - a * std::pow(factor(x), gamma);
    for (int32_t step = 0; std::fabs(r) > 1e-6 && step < 20; ++step) {
      const double slope = (factor(x + 1e-6) - factor(x - 1e-6)) / 2e-6;
      const double dr = 1.0 - a * gamma * std::pow(factor(x), gamma - 1.0) * slope;
      double delta = r / dr;
      if (std::fabs(delta) > 0.5 * x) delta = std::copysign(0.5 * x, delta);
      x -= delta;
      r = x - a * std::pow(factor(x), gamma);
    }
  }
  return x;
}

double NODE_2D_PURE_WATER::get_node_friction_factor_default(double s, double d, int32_t law) {
  return compute_shields_parameter_by_continuation(s, d, static_cast<int8_t>(law));
}

void NODE_2D_PURE_WATER::evaluate_macro_node_relation(int8_t) {}

double NODE_2D_PURE_WATER::compute_node_froude_number() {
  double v = 0.0;
  double h = 0.0;
  get_node_velocity_and_depth(level_estimation, v, h);
  return v / std::sqrt(gravity * h);
}

void NODE_2D_PURE_WATER::compute_rate_divergence() {
  auto rate = [](BORDER_FV_2D* b) { return values_of(b).coefficients()(3); };
  source()(5) = (rate(right_border()) - rate(left_border())) / block->dx +
              (rate(up_border()) - rate(down_border())) / block->dy;
}

double NODE_2D_PURE_WATER::compute_nodal_circulation() {
  auto tl = [](BORDER_FV_2D* b) {
    const BORDER_VALUES_2D& v = values_of(b);
    return v.tangential_state()->value * *v.length();
  };
  return tl(left_border()) - tl(right_border()) + tl(up_border()) - tl(down_border());
}

void NODE_2D_FV_MACRO::copy_node_levels_by_mode(int32_t) {
  const int32_t n = values().count();
  for (int32_t k = 2; k <= n; ++k) {
    values().previous(k) = values().next(k);
    values().next(k) = 0.0;
    values().estimation(k) = values().previous(k);
  }
}

void NODE_2D_FV_MACRO::evaluate_macro_node_relation(int8_t level_code) {
  TABULAR_VALUES* relation =
      side_values().macro_relation ? side_values().macro_relation->relation : nullptr;
  if (relation && level_code >= 1 && level_code <= 3) {
    relation->interpolate_tabular_values(*values().at_level(level_code, unknown_depth), true);
  }
  auto linked = [&](int32_t k) {
    return side_values().macro_values.size() >= k && side_values().macro_values(k)
               ? *side_values().macro_values(k)
               : 0.0;
  };
  const double third = linked(3);
  set_area(third > 0.0 ? linked(2) / third : 0.0);
}

}  // namespace nolt
