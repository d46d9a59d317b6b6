// Bottom friction and drag of a cell as implicit factors: the friction acceleration of the
// unit discharge is the factor times the discharge (times the gravity-depth factor of the
// residual), which the semi-implicit update divides out.
#include <cmath>

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

constexpr double gravity = pure_water_gravity;

// Open length of a cell side: the first sub-border's length on a multiple border, the full
// side otherwise; `multiple` tells which it was.
double open_length(const BORDER_FV_2D* border, double full_side, bool& multiple) {
  multiple = border && border->multiple;
  if (!multiple) return full_side;
  const auto* m = static_cast<const MULTIPLE_BORDER_2D_FV*>(border);
  if (m->component_count < 1 || !m->components.is_allocated()) return 0.0;
  const auto* first = static_cast<const BORDER_PURE_WATER*>(m->components(1));
  return first && first->length() ? *first->length() : 0.0;
}

double border_coefficient_3(const BORDER_FV_2D* border) {
  if (!border || border->multiple) return 0.0;
  const VALUE_RUN c = static_cast<const BORDER_PURE_WATER*>(border)->coefficients();
  return c.size() >= 3 ? c(3) : 0.0;
}

}  // namespace

void NODE_2D_PURE_WATER::compute_node_friction_pure_water(int32_t code) {
  switch (code) {
    case 1:
      compute_friction_coefficient();
      break;
    case 2:
      compute_friction_coefficient();
      compute_drag_term();
      break;
    case 4:
      compute_friction_coefficient();
      compute_friction_with_turbulence();
      break;
    case 5:
      compute_bed_slope();
      break;
    default:
      break;
  }
}

void NODE_2D_PURE_WATER::compute_friction_coefficient() {
  const double h = values().estimation(unknown_depth);
  const double qm =
      plain_discharge_norm(values().estimation(unknown_qx), values().estimation(unknown_qy));
  if (block->friction_law == 1) {
    block->log.write_stop_block("Bazin : to code !!");
    stop("Bazin : to code !!");
  }
  double f = 0.0;
  if (!friction_factor_by_law(block->friction_law, h, qm, coefficients()(1), block->dy, f)) return;
  source()(2) = f;
  source()(3) = f;
}

void NODE_2D_PURE_WATER::compute_drag_term() {
  const double h = values().estimation(unknown_depth);
  const double qm = std::hypot(values().estimation(unknown_qx), values().estimation(unknown_qy));
  const double dx = block->dx;
  const double dy = block->dy;
  const double c = coefficients()(4);
  const int8_t law = block->drag_law;
  if (law != 1 && law != 2) return;
  if (!(h > 0.0)) {
    source()(5) = 0.0;
    source()(6) = 0.0;
    return;
  }
  bool mult_l, mult_r, mult_d, mult_u;
  const double open_l = open_length(left_border(), dy, mult_l);
  const double open_r = open_length(right_border(), dy, mult_r);
  const double open_d = open_length(down_border(), dx, mult_d);
  const double open_u = open_length(up_border(), dx, mult_u);
  const double scale = qm / (2.0 * gravity * h * h);
  if (law == 1) {
    // Schubert: the blocked part of the multiple sides spread over the cell.
    const double blocked = (mult_l ? dy - open_l : 0.0) + (mult_r ? dy - open_r : 0.0) +
                           (mult_d ? dx - open_d : 0.0) + (mult_u ? dx - open_u : 0.0);
    source()(5) = source()(6) = c * (blocked / (4.0 * dx * dy)) * scale;
  } else {
    // Ozgen: per direction, the mean blocked length across the flow.
    source()(5) = c * ((dy - 0.5 * (open_l + open_r)) / (dx * dy)) * scale;
    source()(6) = c * ((dx - 0.5 * (open_d + open_u)) / (dx * dy)) * scale;
  }
}

void NODE_2D_PURE_WATER::compute_bed_slope() {
  source()(5) = (border_coefficient_3(right_border()) - border_coefficient_3(left_border())) / block->dx +
              (border_coefficient_3(up_border()) - border_coefficient_3(down_border())) / block->dy;
}

void NODE_2D_FV_MACRO::compute_friction_coefficient_macro() {
  const double d = side_values().macro_values.size() >= 3 && side_values().macro_values(3)
                       ? *side_values().macro_values(3)
                       : 0.0;
  if (d > 0.0) {
    const double k = coefficients()(1);
    const double v = std::hypot(values().estimation(unknown_qx), values().estimation(unknown_qy));
    source()(2) = source()(3) = gravity * k * k * v / std::pow(d, 7.0 / 3.0);
  } else {
    source()(2) = source()(3) = source()(5) = source()(6) = 0.0;
  }
}

void NODE_2D_CONVECTION::compute_node_friction_convection(int32_t) {
  source()(1) = source()(1) * values().estimation(5) / values().previous(unknown_depth) +
              values().previous(unknown_depth);
}

}  // namespace nolt
