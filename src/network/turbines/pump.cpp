#include "network/turbines/pump.hpp"

#include <algorithm>

namespace nolt {

void PUMP_LINEAR::reset_pump_arrays() {
  discharge.fill(0.0);
  initial_condition.fill(0.0);
  ramp_clock = 0.0;
  running = false;
  stopping = false;
  start_held = false;
  connected = true;
  start_limit = 1000;
}

void PUMP_LINEAR::initialise_pump(double initial_discharge, const std::array<double, 3>& constants,
                                  double lower_head, double upper_head,
                                  std::optional<int32_t> setting, std::optional<double> start_ramp,
                                  std::optional<double> stop_ramp, std::optional<bool> is_running,
                                  const TABULAR_VALUES* curve_table,
                                  const Array1<double>* coefficients,
                                  std::optional<bool> single_factor,
                                  std::optional<std::string> pump_name, const VERTEX* start,
                                  const VERTEX* end) {
  const int32_t n = network ? std::max(network->used_step_count, 1) : 1;
  curve_file_name.assign(1, 'X');  // a literal assignment here trips a false -Wrestrict of g++ 12
  curve_type = 4;
  if (curve_table) {
    // Set from the table's points once the pump has its name (the fit may name it).
  } else if (coefficients) {
    head_coefficients = *coefficients;
    head_coefficient_count = static_cast<int32_t>(coefficients->size());
  } else {
    head_coefficient_count = 0;
  }
  // The size, aux and aux size series are given by the readers after the initialisation: a
  // pump initialised again holds none of them until they are read anew. The arrays go with
  // their counts, as the head equation reads the counts and the objective term the arrays.
  size_coefficient_count = aux_coefficient_count = aux_size_coefficient_count = 0;
  size_coefficients.deallocate();
  aux_coefficients.deallocate();
  aux_size_coefficients.deallocate();
  if (!discharge.is_allocated()) discharge.allocate(n);
  discharge.fill(initial_discharge);
  if (!initial_condition.is_allocated()) initial_condition.allocate(n);
  initial_condition.fill(initial_discharge);
  single_opening_factor = single_factor.value_or(false);
  // Made anew at every initialisation, not only when missing: the factors hold one element
  // when single and one per step otherwise, and a size kept from a call with the other
  // setting would leave steps without a factor.
  opening_factor.deallocate();
  opening_factor.allocate(single_opening_factor ? 1 : n);
  opening_factor.fill(1.0);
  step_objective.deallocate();
  step_objective.allocate(n);
  if (network) {
    // The network's per-step counters, made with the used steps when missing, start again.
    if (!network->step_counters.is_allocated()) network->step_counters.allocate(n);
    network->step_counters.fill(0);
  }
  network_constants = constants;
  if (network) fluid = network->fluid;
  lower_switch_head = lower_head;
  upper_switch_head = upper_head;
  operation_setting = setting.value_or(1);
  start_ramp_time = start_ramp.value_or(10.0);
  stop_ramp_time = stop_ramp.value_or(10.0);
  running = is_running.value_or(true);
  in_operation = true;
  ramp_clock = 0.0;
  stopping = false;
  start_held = false;
  start_limit = 1000;
  opening_unknown = -1;
  bep_unknown = -1;
  bep_discharge = 0.0;
  bep_ratio_bounds = {1e-40, 1e40};
  operating_range_constraint = -1;
  bep_range_constraint = -1;
  range_lower_bounds = {0.0, 0.0};
  range_upper_bounds = {2.0, 2.0};
  derivative_capacity = 8;
  program_step_count = network ? std::max(network->step_count, 1) : 1;
  head_steepness = aux_steepness = size_steepness = aux_size_steepness = 0.0;
  // The switches of the pump's objective term start again with every initialisation.
  smoothing_off = zero_when_opposed = false;
  relative_discharge_floor = 0.0;
  subnetwork_number = subnetwork_position = 0;
  in_subnetwork = false;
  partition_mark = 0;  // no partition flood has reached the pump yet
  name = pump_name && !pump_name->empty() ? *pump_name : std::to_string(pump_number);
  start_point.set_vertex(0.0, 0.0, 0.0);
  end_point.set_vertex(0.0, 0.0, 0.0);
  if (start) start_point.copy_vertex(*start);
  if (end) end_point.copy_vertex(*end);
  if (curve_table) {
    set_pump_curve(*curve_table);
    curve_file_name = curve_table->file_name;
  }
}

void PUMP_LINEAR::free_pump_components() {
  for (Array1<double>* a : {&head_coefficients, &size_coefficients, &aux_coefficients,
                            &aux_size_coefficients, &step_objective, &characteristic_series,
                            &discharge, &opening_factor, &initial_condition}) {
    a->deallocate();
  }
  free_tabular_values_storage(curve_points);
  network = nullptr;
  first_chamber = second_chamber = nullptr;
  first_chamber_head = second_chamber_head = nullptr;
}

}  // namespace nolt

namespace nolt {

void PUMP_LINEAR::copy_pump_to_subnetwork(const PUMP_LINEAR& source) {
  const double q = source.discharge.size() >= 1 ? source.discharge(1) : 0.0;
  // The curve table is always passed, so the copy is refitted from the source's points and
  // the head coefficients are not taken.
  initialise_pump(q, source.network_constants, source.lower_switch_head,
                  source.upper_switch_head, source.operation_setting, source.start_ramp_time,
                  source.stop_ramp_time, source.running, &source.curve_points,
                  source.head_coefficients.is_allocated() ? &source.head_coefficients : nullptr);
}

}  // namespace nolt
