// State updates of the nodes after a Newton correction or an explicit step, and the storage
// derivatives that the link rows linearise the chamber heads with.

#include <algorithm>
#include <cmath>

#include "network/chambers/chamber.hpp"

namespace nolt {

int32_t CHAMBER::network_step() const { return network ? network->current_step_index : 1; }

double CHAMBER::water_density() const { return network ? network->fluid.density : 1000.0; }

namespace {

// The signed sum of the link positions' values at step t: a value whose sign is negative
// counts -1 times, any other +1 times, as the position's sign says which way it flows.
double signed_link_sum(const CHAMBER& c, int32_t t) {
  double s = 0.0;
  for (int32_t k = 1; k <= c.link_count; ++k) {
    const double* v = c.link_values(k, t);
    if (!v) continue;
    s += (c.link_sign(k) < 0.0 ? -1.0 : 1.0) * *v;
  }
  return s;
}

bool commits(int32_t selector1, int32_t selector2) {
  return selector1 == 1 || (selector1 == 2 && selector2 == 2);
}

}  // namespace

void CHAMBER::compute_chamber_net_inflow(double dt, int32_t selector1, int32_t selector2) {
  const int32_t t = network_step();
  volume(t) = volume_start(t) + dt * signed_link_sum(*this, t);
  compute_chamber_level(t);
  if (commits(selector1, selector2)) volume_start(t) = volume(t);
}

void CHAMBER_UNDER_PRESSURE::compute_pressurised_chamber_net_inflow(double dt, int32_t selector1,
                                                                    int32_t selector2) {
  const int32_t t = network_step();
  const double rho = water_density();
  volume(t) = volume_start(t) + dt * signed_link_sum(*this, t);
  const int32_t n = volume.size();
  const FLUID_PROPERTIES water{network_water.kinematic_viscosity, rho, network_water.exponent};
  double tracked = 0.0;
  if (without_air) {
    // The water stands in the slot above the roof: its pressure is the slot's water column.
    for (int32_t i = 1; i <= n; ++i) {
      air_volume(i) = 0.0;
      air_pressure(i) = (volume(i) - total_volume) / slot_area * network_gravity * rho;
    }
    height(t) = roof_height;
    head(t) = height(t) + get_chamber_air_pressure_head(water, t);
    tracked = head(t);
  } else {
    for (int32_t i = 1; i <= n; ++i) {
      air_volume(i) = total_volume - volume(i);
      air_pressure(i) = reference_air_pressure *
                        std::pow(reference_air_volume / air_volume(i), air_law_exponent);
    }
    // The extremes follow committed states only: the level computation's own update of
    // them is undone until the commit.
    const double low = head_extremes(1), high = head_extremes(2);
    compute_chamber_level(t);
    head_extremes(1) = low;
    head_extremes(2) = high;
    const double ha = get_chamber_air_pressure_head(water, t);
    for (int32_t i = 1; i <= n; ++i) head(i) = height(i) + ha;
    tracked = height(t);
  }
  if (commits(selector1, selector2)) {
    if (volume_start.size() != volume.size()) volume_start.allocate(volume.size());
    for (int32_t i = 1; i <= n; ++i) volume_start(i) = volume(i);
    head_extremes(1) = std::min(head_extremes(1), tracked);
    head_extremes(2) = std::max(head_extremes(2), tracked);
  }
}

void CHAMBER::apply_chamber_newton_update(Array1<double>& dx, int32_t t) {
  if (evaluation_mode == 2) {
    level(t) += dx(unknown_number);
    volume(t) = (level(t) - position.z) * area;
  } else if (relation_kind >= 0 && relation_kind <= 3) {
    volume(t) += dx(unknown_number);
  } else if (relation_kind == 4) {
    // The unknown of this form is the head: the new volume under the corrected head.
    const FLUID_PROPERTIES water{network_water.kinematic_viscosity, water_density(),
                                 network_water.exponent};
    const double ha = get_chamber_air_pressure_head(water, t);
    const double vn = (head(t) + dx(unknown_number) - position.z - ha) * area;
    dx(unknown_number) = vn;
    volume(t) = vn;
  }
  if (has_air_cushion) {
    // A held air mass has no unknown (and no correction entry): it stays as it is.
    if (!air_mass_imposed && air_unknown_number >= 1) air_mass(t) += dx(air_unknown_number);
    air_volume(t) = total_volume - volume(t);
    compute_chamber_air_pressure(t);
  }
  compute_chamber_level(t);
}

double CHAMBER::chamber_head_volume_derivative() {
  const int32_t t = network_step();
  double d = 0.0;
  switch (relation_kind) {
    case 0:
    case 4:
      d = 1.0 / area;
      break;
    case 1:
      // The curve is the plan area at a height: the level rises by dV over the area there.
      d = 1.0 / relation_curve.logistic5_value(height(t));
      break;
    case 2:
    case 3: {
      // The slope of the heights against the volumes on the interval of the last lookup.
      const TABULAR_VALUES& r = relation_table;
      const int32_t y = relation_kind - 1;
      const int32_t x = r.abscissa_column;
      const int32_t last = r.row_count;
      const int32_t i = std::clamp(r.current_row, 1, std::max(last, 1));
      const int32_t lo = i == last ? i - 1 : i;
      if (lo >= 1 && lo + 1 <= last) {
        d = (r.values(lo + 1, y) - r.values(lo, y)) / (r.values(lo + 1, x) - r.values(lo, x));
      }
      break;
    }
    default:
      break;
  }
  // The air volume is the total volume less the water: the cushion's head rises with the
  // water by minus its change per unit of air volume.
  return d - air_pressure_volume_derivative();
}

namespace {

// The cushion law p = K (M / Va)^n at step t: K = 101300 / rho_a^n and n of the network's air;
// false where it has no volume or no mass.
bool cushion_law(const CHAMBER& c, int32_t t, double& k, double& n) {
  if (!c.has_air_cushion || c.air_volume(t) <= 0.0 || c.air_mass(t) <= 0.0) return false;
  const double rho_a = c.network ? c.network->air_properties.density : network_air.density;
  n = c.network ? c.network->air_properties.exponent : network_air.exponent;
  k = network_atmospheric_pressure / std::pow(rho_a, n);
  return true;
}

}  // namespace

double CHAMBER::air_pressure_volume_derivative() {
  const int32_t t = network_step();
  double k = 0.0, n = 0.0;
  if (air_pressure_imposed || !cushion_law(*this, t, k, n)) return 0.0;
  // Per unit of air volume.
  return -(n * k * std::pow(air_mass(t), n) / std::pow(air_volume(t), n + 1.0)) /
         (network_gravity * water_density());
}

double CHAMBER::air_pressure_mass_derivative() {
  const int32_t t = network_step();
  double k = 0.0, n = 0.0;
  if (air_mass_imposed || !cushion_law(*this, t, k, n)) return 0.0;
  return n * k * std::pow(air_mass(t), n - 1.0) / std::pow(air_volume(t), n) /
         (network_gravity * water_density());
}

bool CHAMBER::chamber_head_volume_second_derivative(double& d) {
  d = 0.0;
  // A junction's unknown is its head.
  if (is_junction(*this)) return true;
  if (relation_kind == 1) return false;
  const int32_t t = network_step();
  double k = 0.0, n = 0.0;
  if (air_pressure_imposed || !cushion_law(*this, t, k, n)) return true;
  // p(Va) = K (M / Va)^n over rho g with Va = total - V: the second derivative in V is that in
  // Va.
  d = n * (n + 1.0) * k * std::pow(air_mass(t), n) / std::pow(air_volume(t), n + 2.0) /
      (network_gravity * water_density());
  return true;
}

}  // namespace nolt
