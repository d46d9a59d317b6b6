#include "network/chambers/chamber.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/console.hpp"

namespace nolt {
namespace {

// Steps held by an element: the network's used steps; one without a network.
int32_t element_step_count(const NETWORK_BERNOULLI* network) {
  (void)network;  // the network object supplies its count once it exists
  return 1;
}

}  // namespace

double leakage_pressure_head(double head, double bottom) {
  return head > bottom + network_atmospheric_head ? head - bottom - network_atmospheric_head
                                                  : head - bottom;
}

double leakage_rate(double coefficient, double pressure_head) {
  return pressure_head > 0.0 ? coefficient * std::pow(pressure_head, 1.18) : 0.0;
}

double leakage_rate_derivative(double coefficient, double pressure_head) {
  return pressure_head > 0.0 ? 1.18 * coefficient * std::pow(pressure_head, 0.18) : 0.0;
}

CHAMBER::CHAMBER() {
  head_extremes(1) = 1e10;
  head_extremes(2) = 0.0;
}

void CHAMBER::initialise_chamber(int32_t capacity, const VERTEX& where, bool leakage,
                                 double minimum, std::optional<double> row_storage,
                                 std::optional<double> row_flow_scale,
                                 std::optional<int32_t> mode,
                                 std::optional<std::string> chamber_name) {
  const int32_t n = element_step_count(network);
  for (Array1<double>* s :
       {&volume_start, &volume, &imposed_values, &air_volume, &air_mass, &air_pressure,
        &initial_air_mass, &imposed_air_pressure, &height, &level, &head, &exchange_volume,
        &special_exchange_values, &previous_air_volume, &previous_air_mass,
        &previous_air_pressure}) {
    s->allocate(n);
    s->fill(0.0);
  }
  position.copy_vertex(where);
  has_leakage = leakage;
  minimum_value = minimum;
  level_row_storage = row_storage.value_or(0.0);
  level_row_flow_scale = row_flow_scale.value_or(0.0);
  evaluation_mode = mode.value_or(1);
  unknown_number = 0;
  air_unknown_number = 0;
  constraint_number = 0;
  air_constraint_number = 0;
  has_air_cushion = air_rows_in_program = imposed_head = false;
  air_pressure_imposed = air_mass_imposed = imposed_from_series = false;
  link_capacity = std::max(capacity, 0);
  link_count = 0;
  link_values.allocate(link_capacity, n);
  link_values.fill(nullptr);
  pipes.allocate(link_capacity);
  pipes.fill(nullptr);
  pumps.allocate(link_capacity);
  pumps.fill(nullptr);
  link_sign.allocate(link_capacity);
  link_sign.fill(0.0);
  exchange_base.allocate(link_capacity);
  exchange_base.fill(0.0);
  link_kind.allocate(link_capacity);
  link_kind.fill(0);
  name = chamber_name && !chamber_name->empty() ? *chamber_name : std::to_string(chamber_number);
}

void CHAMBER::build_chamber_volume_relation(double plan_area, double roof,
                                            std::optional<int32_t> kind,
                                            std::optional<double> tolerance) {
  area = plan_area;
  roof_height = roof;
  relation_kind = kind.value_or(0);
  inverse_tolerance = tolerance.value_or(0.01);
  if (relation_kind == 0) total_volume = area * roof_height;
}

void CHAMBER::add_link_position(PIPE& link, Array1<double>& discharge, int32_t side) {
  if (link_count + 1 > link_capacity) {
    write_list() << "Erreur : problème de connexion";
    return;
  }
  const int32_t k = ++link_count;
  pipes(k) = &link;
  pumps(k) = nullptr;
  for (int32_t t = 1; t <= link_values.size(2); ++t) {
    link_values(k, t) = t <= discharge.size() ? &discharge(t) : nullptr;
  }
  link_sign(k) = side == 1 ? 1.0 : -1.0;
}

void CHAMBER::connect_chamber_upstream_link(PIPE& link, Array1<double>& discharge,
                                            int32_t side) {
  add_link_position(link, discharge, side);
}

void CHAMBER::connect_chamber_downstream_link(PIPE& link, Array1<double>& discharge,
                                              int32_t side) {
  add_link_position(link, discharge, side);
}

double CHAMBER::air_head(int32_t q, double density) const {
  return get_chamber_air_pressure_head(FLUID_PROPERTIES{network_water.kinematic_viscosity,
                                                        density, network_water.exponent},
                                       q);
}

double CHAMBER::relation_height(double v, double stored) {
  switch (relation_kind) {
    case 0:
    case 4:
      return v / area;
    case 1:
      // The volume under height h is the integral of the curve from 0 to h.
      return relation_curve.logistic5_integral_inverse(v, 0.0, inverse_tolerance);
    case 2:
    case 3:
      relation_table.interpolate_tabular_values(v);
      return relation_table.row(relation_kind - 1);
    default:
      return stored;
  }
}

void CHAMBER::record_height(int32_t q, double h, const FLUID_PROPERTIES& water) {
  height(q) = h;
  head_extremes(1) = std::min(head_extremes(1), h);
  head_extremes(2) = std::max(head_extremes(2), h);
  level(q) = h + position.z;
  head(q) = level(q) + air_head(q, water.density);
}

void CHAMBER::compute_chamber_level(int32_t q) {
  // Without a network, and for a chamber that keeps one step only, water is 1000 kg/m3.
  const FLUID_PROPERTIES water = network_water;
  const double v = volume(q);
  const double h = v <= 0.0 ? 0.0 : relation_height(v, height(q));
  record_height(q, h, water);
}

void INCOMPRESSIBLE_JUNCTION::compute_junction_level(int32_t q) {
  const double v = volume(q);
  const double h = relation_kind == 0 || relation_kind == 4 ? v : relation_height(v, height(q));
  record_height(q, h, network_water);
}

double CHAMBER::compute_chamber_air_mass(int32_t q) {
  const double rho0 = network_air.density;
  const double n = network_air.exponent;
  air_mass(q) = std::pow(std::pow(air_volume(q), n) * air_pressure(q) /
                             (network_atmospheric_pressure / std::pow(rho0, n)),
                         1.0 / n);
  return air_mass(q);
}

void CHAMBER::compute_chamber_air_pressure(int32_t q) {
  const double rho0 = network_air.density;
  const double n = network_air.exponent;
  if (air_pressure_imposed) {
    air_pressure(q) = imposed_air_pressure(q);
  } else if (air_volume(q) <= 0.0 || air_mass(q) <= 0.0) {
    air_pressure(q) = network_atmospheric_pressure;
  } else {
    air_pressure(q) = network_atmospheric_pressure / std::pow(rho0, n) *
                      std::pow(air_mass(q) / air_volume(q), n);
  }
}

double CHAMBER::get_chamber_air_pressure(int32_t q) const { return air_pressure(q); }

double CHAMBER::get_chamber_air_pressure_head(const FLUID_PROPERTIES& fluid, int32_t q) const {
  return air_pressure(q) / network_gravity / fluid.density;
}

void CHAMBER::advance_chamber_history(int32_t s) {
  if (s < 2) {
    air_mass(1) = previous_air_mass(1);
    air_pressure(1) = previous_air_pressure(1);
    air_volume(1) = previous_air_volume(1);
    volume(1) = volume_start(1);
    compute_chamber_level(1);
    return;
  }
  air_mass(s) = air_mass(s - 1);
  air_pressure(s) = air_pressure(s - 1);
  air_volume(s) = air_volume(s - 1);
  volume(s) = volume(s - 1);
  compute_chamber_level(s);
}

void CHAMBER::free_chamber_components() {
  for (Array1<double>* s :
       {&volume_start, &volume, &imposed_values, &air_volume, &air_mass, &air_pressure,
        &initial_air_mass, &imposed_air_pressure, &height, &level, &head, &link_sign,
        &exchange_base, &exchange_factor, &exchange_volume, &special_exchange_values,
        &fixed_values, &second_derivative_terms, &objective_target, &previous_air_volume,
        &previous_air_mass, &previous_air_pressure}) {
    s->deallocate();
  }
  free_tabular_values_storage(relation_table);
  link_values.deallocate();
  pipes.deallocate();
  pumps.deallocate();
  link_kind.deallocate();
  exchange_ids.deallocate();
  exchange_names.deallocate();
  supply_slots.deallocate();
  demand_multipliers.deallocate();
  output_table.deallocate();
  exported_series.deallocate();
  measured_series.deallocate();
  measured_exchange_series.deallocate();
  supply_chambers.reset_list_of_integer();
  link_count = link_capacity = 0;
  exchange_name_count = exported_series_count = 0;
  network = nullptr;
  attached_object = nullptr;
}

}  // namespace nolt
