#include "network/chambers/chamber.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {
namespace {

// Steps held by an element: the network's used steps, first raised to its horizon's step
// count; one without a network.
int32_t element_step_count(NETWORK_SETTINGS* network) {
  if (!network) return 1;
  network->used_step_count = std::max(network->step_count, network->used_step_count);
  return std::max(network->used_step_count, 1);
}

// A series keeps the size of its first allocation; a later initialisation only zeroes it.
void keep_or_allocate(Array1<double>& a, int32_t n) {
  if (!a.is_allocated()) a.allocate(n);
  a.fill(0.0);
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
                                 std::optional<std::string> chamber_name,
                                 std::optional<bool> height_in_objective) {
  height_objective = height_in_objective.value_or(false);
  target_objective = false;
  const int32_t n = element_step_count(network);
  for (Array1<double>* s :
       {&volume_start, &volume, &imposed_values, &air_volume, &air_mass, &air_pressure,
        &initial_air_mass, &imposed_air_pressure, &height, &level, &head, &exchange_volume,
        &special_exchange_values, &previous_air_volume, &previous_air_mass,
        &previous_air_pressure}) {
    keep_or_allocate(*s, n);
  }
  head_extremes(1) = 1e10;
  head_extremes(2) = 0.0;
  total_volume = 0.0;
  slot_area = 0.0;
  starts_full = false;
  reference_air_volume = 1.0;
  reference_air_pressure = 0.0;
  position.copy_vertex(where);
  has_leakage = leakage;
  leakage_coefficient = 1e-8;
  fixed_leakage = 0.0;
  leakage_hessian_switch = 1;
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
  is_computed = true;
  // The attachments go, and with them what linking them set.
  volume_constant = mass_constant = partition_reached = periodic = false;
  exchange_count = 0;
  level_bound = -1e40;
  junction_target = 1.0;
  link_capacity = std::max(capacity, 0);
  link_count = 0;
  link_values.allocate(link_capacity, n);
  link_values.fill(nullptr);
  if (!connected_discharges.is_allocated()) connected_discharges.allocate(link_capacity);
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
  demand_multipliers.deallocate();
  demand_multipliers.allocate(link_capacity, n);
  name = chamber_name && !chamber_name->empty() ? *chamber_name : std::to_string(chamber_number);
  imposed_volume_series_name = "VolImpose" + std::to_string(chamber_number);
}

void CHAMBER::build_chamber_volume_relation(double plan_area, double roof,
                                            std::optional<int32_t> kind,
                                            std::optional<bool> is_closed,
                                            std::optional<double> slot) {
  area = plan_area;
  roof_height = roof;
  has_air_cushion = is_closed.value_or(false);
  slot_area = slot.value_or(0.01);
  relation_kind = kind.value_or(0);
  switch (relation_kind) {
    case 1:
      // Plan area of the height: the chamber's area below the roof, the slot's above it.
      relation_curve.logistic5_initialise(area, slot_area, 1.0, 2.0, roof_height);
      break;
    case 2:
      // Heights in column 1, volumes in column 2, read by volume.
      relation_table.init_tabular_values();
      relation_table.allocate_tabular_values(2, 2);
      for (const auto& [h, v] : {std::pair{0.0, 0.0}, std::pair{roof_height, roof_height * area}}) {
        relation_table.append_value_to_tabular_column(h, 1);
        relation_table.append_value_to_tabular_column(v, 2);
      }
      relation_table.select_tabular_abscissa_column(2);
      break;
    case 3:
      // Column 1 runs from 0 to 2000, heights in column 2, volumes in column 3.
      relation_table.init_tabular_values();
      relation_table.allocate_tabular_values(2, 3);
      for (const auto& [c, h, v] : {std::tuple{0.0, 0.0, 0.0},
                                    std::tuple{2000.0, roof_height, roof_height * area}}) {
        relation_table.append_value_to_tabular_column(c, 1);
        relation_table.append_value_to_tabular_column(h, 2);
        relation_table.append_value_to_tabular_column(v, 3);
      }
      relation_table.select_tabular_abscissa_column(3);
      break;
    default:
      break;  // prismatic: volume = area x height
  }
  total_volume = roof_height * area;
}

double CHAMBER::relation_volume(double h) {
  switch (relation_kind) {
    case 1:
      return relation_curve.logistic5_integral(0.0, h);
    case 2:
    case 3: {
      // Read the table by height, then give it back its volume column as abscissa.
      const int32_t heights = relation_kind - 1;
      relation_table.select_tabular_abscissa_column(heights);
      relation_table.interpolate_tabular_values(h);
      const double v = relation_table.row(heights + 1);
      relation_table.select_tabular_abscissa_column(heights + 1);
      return v;
    }
    default:
      return area * h;
  }
}

void CHAMBER::load_chamber_initial_state(double initial_height,
                                         std::optional<double> initial_air_pressure,
                                         std::optional<double> initial_level) {
  const double h0 = initial_level ? std::max(*initial_level - position.z, 0.0)
                                  : std::max(initial_height, 0.0);
  start_height = h0;
  const int32_t steps = network ? std::min<int32_t>(network->used_step_count, volume.size())
                                : 1;
  if (has_air_cushion && h0 >= roof_height) {
    // Full closed chamber: no air left, the water rises in the slot above the roof.
    starts_full = true;
    volume(1) = relation_kind == 1 ? relation_curve.logistic5_integral(0.0, h0)
                                   : (h0 - roof_height) * slot_area + total_volume;
    air_volume.fill(0.0);
    previous_air_volume = air_volume;
    reference_air_volume = air_volume(1);
    reference_air_pressure = network_atmospheric_pressure;
    previous_air_pressure.fill(network_atmospheric_pressure);
    air_pressure.fill(network_atmospheric_pressure);
    air_mass.fill(0.0);
    previous_air_mass = air_mass;
    initial_air_mass.fill(air_mass(1));
    volume_start(1) = volume(1);
    for (int32_t s = 1; s <= steps; ++s) compute_chamber_level(s);
  } else {
    volume(1) = relation_volume(h0);
    reference_air_pressure = initial_air_pressure.value_or(network_atmospheric_pressure);
    previous_air_pressure.fill(reference_air_pressure);
    air_pressure.fill(reference_air_pressure);
    volume_start(1) = volume(1);
    if (network) {
      for (int32_t s = 1; s <= steps; ++s) {
        volume(s) = volume_start(s) = volume(1);
        compute_chamber_level(s);
      }
    }
    if (has_air_cushion) {
      // Without a network the cushion of step 1 is set up all the same.
      for (int32_t s = 1; s <= std::max(steps, 1); ++s) {
        air_volume(s) = std::max(total_volume - volume(1), 0.0);
        reference_air_volume = air_volume(1);
        previous_air_volume(s) = air_volume(1);
        compute_chamber_air_mass(s);
        initial_air_mass(s) = air_mass(1);
        previous_air_mass(s) = air_mass(1);
      }
    }
  }
  head_extremes(1) = head_extremes(2) = h0;
}

void CHAMBER::move_link_position(int32_t to, int32_t from) {
  pipes(to) = pipes(from);
  pumps(to) = pumps(from);
  link_sign(to) = link_sign(from);
  link_kind(to) = link_kind(from);
  exchange_base(to) = exchange_base(from);
  for (int32_t t = 1; t <= link_values.size(2); ++t) link_values(to, t) = link_values(from, t);
  for (int32_t t = 1; t <= demand_multipliers.size(2); ++t) {
    demand_multipliers(to, t) = demand_multipliers(from, t);
  }
}

void CHAMBER::clear_link_position(int32_t k) {
  pipes(k) = nullptr;
  pumps(k) = nullptr;
  link_sign(k) = 0.0;
  link_kind(k) = 0;
  exchange_base(k) = 0.0;
  for (int32_t t = 1; t <= link_values.size(2); ++t) link_values(k, t) = nullptr;
  for (int32_t t = 1; t <= demand_multipliers.size(2); ++t) demand_multipliers(k, t) = 0.0;
}

void CHAMBER::add_link_position(PIPE* link, PUMP_LINEAR* pump, Array1<double>& discharge,
                                int32_t side) {
  if (link_count + 1 > link_capacity) {
    write_list() << "Erreur : problème de connexion";
    return;
  }
  // Pipes and pumps come before the exchange positions, which the chamber row drops from the
  // end of its entries: the new link takes the first exchange position and the exchanges
  // move up by one, in their order.
  int32_t k = 1;
  while (k <= link_count && (pipes(k) || pumps(k))) ++k;
  for (int32_t j = link_count; j >= k; --j) move_link_position(j + 1, j);
  ++link_count;
  clear_link_position(k);
  pipes(k) = link;
  pumps(k) = pump;
  link_kind(k) = link ? 1 : 2;
  for (int32_t t = 1; t <= link_values.size(2); ++t) {
    link_values(k, t) = t <= discharge.size() ? &discharge(t) : nullptr;
  }
  // Side 1 enters the chamber, side 2 leaves it; any other side keeps the fresh position's 0.
  if (side == 1) {
    link_sign(k) = 1.0;
  } else if (side == 2) {
    link_sign(k) = -1.0;
  }
}

int32_t CHAMBER::remove_link_positions(const PIPE* link, const PUMP_LINEAR* pump) {
  int32_t kept = 0;
  const int32_t n = link_count;
  for (int32_t k = 1; k <= n; ++k) {
    const bool gone = (link && pipes(k) == link) || (pump && pumps(k) == pump);
    if (gone) continue;
    ++kept;
    if (kept != k) move_link_position(kept, k);
  }
  for (int32_t k = kept + 1; k <= n; ++k) clear_link_position(k);
  link_count = kept;
  return n - kept;
}

void CHAMBER::connect_chamber_upstream_link(PIPE& link, Array1<double>& discharge,
                                            int32_t side) {
  add_link_position(&link, nullptr, discharge, side);
}

void CHAMBER::connect_chamber_downstream_link(PIPE& link, Array1<double>& discharge,
                                              int32_t side) {
  add_link_position(&link, nullptr, discharge, side);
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
  const FLUID_PROPERTIES water = all_periods && network ? network->fluid : network_water;
  const double v = volume(q);
  const double h = v <= 0.0 ? 0.0 : relation_height(v, height(q));
  record_height(q, h, water);
}

void INCOMPRESSIBLE_JUNCTION::compute_junction_level(int32_t q) {
  const double v = volume(q);
  const double h = relation_kind == 0 || relation_kind == 4 ? v : relation_height(v, height(q));
  record_height(q, h, network ? network->fluid : network_water);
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
    // A held pressure keeps the value the period started the step with.
    air_pressure(q) = previous_air_pressure(q);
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
        &previous_air_mass, &previous_air_pressure, &connected_discharges}) {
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
  absorbed_node_names.clear();
  absorbed_node_shares.clear();
  supply_chambers.reset_list_of_integer();
  link_count = link_capacity = 0;
  exchange_name_count = exported_series_count = 0;
  network = nullptr;
  attached_object = nullptr;
}

int32_t CHAMBER::exchange_position(int32_t j) const {
  int32_t ordinal = 0;
  for (int32_t k = 1; k <= link_count && k <= link_kind.size(); ++k) {
    if (link_kind(k) == 1 || link_kind(k) == 2) continue;
    if (++ordinal == j) return k;
  }
  return 0;
}

int32_t add_chamber_clients(int32_t count, const CHAMBER& chamber, int64_t r) {
  const double sum = std::trunc(static_cast<double>(count) + chamber.exchange_factor(r));
  if (!(sum >= -2147483648.0 && sum <= 2147483647.0)) {
    stop("The client numbers of the chamber " + std::string(trim_trailing_blanks(chamber.name)) +
         " give no client count: client number " + std::to_string(r) + " is " +
         double_to_text(chamber.exchange_factor(r)));
  }
  return static_cast<int32_t>(sum);
}

}  // namespace nolt
