#include "network/links/pipe_family.hpp"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace nolt {
namespace {

// Steps held by a link: the network's used steps (one without a network), and the steps of
// its horizon, at least 1.
int32_t link_used_step_count(const NETWORK_SETTINGS* network) {
  return network ? std::max(network->used_step_count, 1) : 1;
}

int32_t link_horizon_step_count(const NETWORK_SETTINGS* network) {
  return network ? std::max(network->step_count, 1) : 1;
}

// Index of the network's current step; 1 without a network.
int32_t link_current_step_index(const NETWORK_SETTINGS* network) {
  return network ? network->current_step_index : 1;
}

// The time step of the network's run; 1 s without a network.
double link_time_step(const NETWORK_SETTINGS* network) {
  return network ? network->network_time_step() : 1.0;
}

// A series keeps the size of its first allocation: a second initialisation only refills it.
void allocate_by_step(Array1<double>& a, int32_t n, double value) {
  if (!a.is_allocated()) a.allocate(n);
  a.fill(value);
}

}  // namespace

PIPE::PIPE() { link_logistic.logistic1_initialise(10.0); }

void PIPE::initialise_pipe(double diameter_in, double length_in, double roughness_in,
                           double singular_loss_in, double initial_discharge,
                           const FLUID_PROPERTIES& fluid_in, const VERTEX& upstream,
                           std::optional<VERTEX> downstream, int32_t law,
                           std::optional<bool> inertia, std::optional<std::string> fitting,
                           std::optional<int32_t> lock, const Array1<double>* openings,
                           int32_t setting, std::optional<double> shape,
                           std::optional<int32_t> option, std::optional<double> upper_roughness,
                           std::optional<int32_t> form, std::optional<double> value,
                           std::optional<std::string> link_name,
                           std::optional<int32_t> objective) {
  discharge_objective = objective.value_or(0);
  const int32_t n = link_used_step_count(network);
  diameter = diameter_in;
  length = length_in;
  roughness = roughness_in;
  fluid = fluid_in;
  upstream_point.copy_vertex(upstream);
  if (downstream) {
    downstream_point.copy_vertex(*downstream);
  } else {
    downstream_point.set_vertex(0.0, 0.0, 0.0);
  }
  route_vertices.init_vertex_list();
  link_mode = 1;
  friction_law = law;
  with_friction = law != -1;
  with_inertia = inertia.value_or(true);
  fitting_name = fitting.value_or("PRV");
  local_loss_fixed = lock.value_or(-1);
  link_option = setting;
  shape_factor = shape.value_or(0.0);
  construction_option = option.value_or(0);
  roughness_upper_bound = upper_roughness.value_or(1e40);
  roughness_lower_bound = -1e40;
  discharge_upper_bound = 1e40;
  discharge_lower_bound = -1e40;
  equation_form = form.value_or(1);
  current_discharge = value.value_or(0.0);
  second_name.assign(1, 'X');
  material.assign(1, 'X');
  // The marks of the numbering, the partition and the readers start again.
  constraint_number = 0;
  parameter_unknown = 0;
  partition_mark = 0;
  below_invert_rule = 0;
  roughness_scale = 1.0;
  carries_air = false;
  in_subnetwork = false;
  // Unconnected until connect_pipe_to_chambers: a link initialised again after it was joined
  // to chambers does not keep the end kinds of its former chambers.
  upstream_is_plain_chamber = downstream_is_plain_chamber = 0;
  end_losses = false;
  clock_setting = 0;
  closed_at_step = 0;
  referenced_link = nullptr;
  measured_series_set = false;
  local_loss_input = local_loss_input_b = 0.0;

  allocate_by_step(singular_loss, n, singular_loss_in);
  allocate_by_step(discharge, n, initial_discharge);
  allocate_by_step(previous_discharge, n, initial_discharge);
  allocate_by_step(friction_coefficient, n, 0.001);
  allocate_by_step(valve_series_a, n, 0.0);
  allocate_by_step(valve_series_b, n, 0.0);
  allocate_by_step(further_first, n, 0.0);
  allocate_by_step(further_second, n, 0.0);
  allocate_by_step(valve_step_values, n, 0.0);
  allocate_by_step(relative_opening, n, 0.0);
  if (openings) {
    // A given series replaces the openings; one that holds nothing leaves none.
    if (openings->is_allocated()) {
      relative_opening = *openings;
    } else {
      relative_opening.deallocate();
    }
  }
  if (!step_states.is_allocated()) step_states.allocate(n);
  step_states.fill(0);
  if (network) {
    if (!network->step_counters.is_allocated()) network->step_counters.allocate(n);
    network->step_counters.fill(0);
  }
  link_active = true;
  if (equation_form == 2) {
    link_logistic.logistic1_initialise(network ? network->upwind_smoothing : 10.0);
  }

  // A valve starts open; its section operation below sets the flag again from its state.
  if (auto* valve = dynamic_cast<VALVE*>(this)) valve->shut = false;
  section_kind = 1;
  has_parameter_unknown = network ? network->has_parameter_unknown : false;
  roughness_increment = 0.001;
  equation_capacity = 7;
  step_count = link_horizon_step_count(network);
  parameter_group = -1;
  in_program = true;
  name = link_name && !link_name->empty() ? *link_name : std::to_string(element_number);
  compute_pipe_section();
}

void PIPE::connect_pipe_to_chambers(CHAMBER& upstream, CHAMBER& downstream) {
  const int32_t h = link_current_step_index(network);
  upstream_head = &upstream.head(h);
  downstream_head = &downstream.head(h);
  upstream_chamber = &upstream;
  downstream_chamber = &downstream;
  if (typeid(upstream) == typeid(CHAMBER)) upstream_is_plain_chamber = 1;
  if (typeid(downstream) == typeid(CHAMBER)) downstream_is_plain_chamber = 1;
  // Side 2 counts the discharge as the upstream chamber's outflow, side 1 as the downstream
  // chamber's inflow.
  upstream.connect_chamber_upstream_link(*this, discharge, 2);
  downstream.connect_chamber_downstream_link(*this, discharge, 1);
}

void PIPE::copy_pipe_to_subnetwork(PIPE& source) {
  if (typeid(*this) == typeid(VALVE) && typeid(source) == typeid(VALVE)) {
    auto& valve = static_cast<VALVE&>(*this);
    const auto& from = static_cast<const VALVE&>(source);
    valve.allocate_valve_arrays(from.valve_width, from.valve_height, from.closed, from.opening,
                                from.closing, from.closing_duration, from.opening_duration,
                                from.valve_setting, from.manoeuvre_scheduled,
                                from.pressure_set_point, from.isolating);
  }
  initialise_pipe(source.diameter, source.length, source.roughness, source.singular_loss(1),
                  source.discharge(1), source.fluid, source.upstream_point,
                  source.downstream_point, source.friction_law, source.with_inertia,
                  source.fitting_name, source.local_loss_fixed, &source.relative_opening,
                  source.link_option, source.shape_factor, source.construction_option,
                  source.roughness_upper_bound, source.equation_form, source.current_discharge,
                  std::nullopt, source.discharge_objective);
}

void PIPE::set_pipe_measured_series(TABULAR_VALUES& table) {
  measured_series = Array1<TABULAR_VALUES>(1);
  measured_series(1).init_tabular_values();
  measured_series(1).build_tabular_from_other(table, 1, link_time_step(network), 1);
  measured_series_set = true;
}

void PIPE::number_pipe_unknowns(int32_t& links_seen, int32_t& items_seen, int32_t& unknowns_given,
                                int32_t& next_unknown, int32_t& next_fixed, int32_t& fixed_given,
                                int32_t& next_constraint) {
  if (unknown_number != 0) return;
  ++links_seen;
  ++items_seen;
  if (not_an_unknown) {
    unknown_number = -next_fixed;
    ++next_fixed;
    ++fixed_given;
    return;
  }
  const int32_t n = next_unknown;
  if (network) network->record_link_unknown(*this, n);
  ++unknowns_given;
  unknown_number = n;
  next_unknown = n + 1;
  // The roughness unknown follows the discharge unless a horizon of several steps places the
  // roughness unknowns in the centre of the matrix. The links of a roughness group share the
  // unknown that the first of them the numbering reaches takes (marked -(n + 1) in the
  // network's group table until the front visits it); a group beyond the table has none.
  const bool in_centre = network && network->roughness_in_centre && network->step_count != 1;
  if (has_parameter_unknown && !in_centre) {
    const auto own_roughness = [&] {
      if (network) network->record_link_unknown(*this, n + 1);
      next_unknown = n + 2;
      parameter_unknown = n + 1;
    };
    if (parameter_group <= 0) {
      own_roughness();
    } else if (network && parameter_group <= network->roughness_group_unknowns.count) {
      int32_t& shared = network->roughness_group_unknowns.values(parameter_group);
      if (shared == 0) {
        own_roughness();
        shared = -(n + 1);
      } else {
        parameter_unknown = std::abs(shared);
      }
    }
  }
  if (equation_form != 701) constraint_number = next_constraint++;
}

void PIPE::free_pipe_components() {
  network = nullptr;
  for (Array1<double>* a : {&discharge, &previous_discharge, &valve_series_a, &valve_series_b,
                            &valve_step_values, &singular_loss, &friction_coefficient, &further_first,
                            &further_second}) {
    a->deallocate();
  }
  step_states.deallocate();
}

void VALVE::allocate_valve_arrays(double width, double height, std::optional<bool> is_closed,
                                  std::optional<bool> is_opening, std::optional<bool> is_closing,
                                  std::optional<double> close_time,
                                  std::optional<double> open_time, std::optional<int32_t> setting,
                                  std::optional<bool> scheduled, std::optional<double> set_point,
                                  std::optional<bool> is_isolating) {
  valve_width = width;
  valve_height = height;
  clock_rate = 1.0;
  clock_gain = 0.0;
  closed = is_closed.value_or(false);
  opening = is_opening.value_or(false);
  closing = is_closing.value_or(false);
  closing_duration = close_time.value_or(10.0);
  opening_duration = open_time.value_or(10.0);
  valve_setting = setting.value_or(0);
  manoeuvre_scheduled = scheduled.value_or(false);
  pressure_set_point = set_point.value_or(0.0);
  isolating = is_isolating.value_or(false);
  local_loss_fixed = 0;
  closed_at_step = 0;
  opening_scale = 1.0;
  opening_shift = 0.0;
  const int32_t n = link_used_step_count(network);
  control_state.allocate(n);
  control_state.fill(0);
  saved_control_state.allocate(n);
  saved_control_state.fill(0);
  shut = false;
  // A valve's loss is its singular loss alone unless the flag is cleared later.
  no_pipe_friction = true;
}

void VALVE::link_valve_partners(PIPE* first, PIPE* second) {
  partner_link_1 = first;
  partner_link_2 = second;
}

void VALVE::free_valve_components() {
  network = nullptr;
  for (Array1<double>* a :
       {&discharge, &previous_discharge, &valve_series_a, &valve_series_b, &valve_step_values}) {
    a->deallocate();
  }
  step_states.deallocate();
  control_state.deallocate();
  saved_control_state.deallocate();
}

void DEVERSOIR::set_weir_parameters(std::optional<double> coefficient, std::optional<double> width,
                                    std::optional<double> crest, std::optional<int32_t> law) {
  if (coefficient) weir_coefficient = *coefficient;
  if (width) weir_width = *width;
  if (crest) crest_level = *crest;
  if (law) weir_law = *law;
}

}  // namespace nolt
