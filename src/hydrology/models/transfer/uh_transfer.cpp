#include "hydrology/models/transfer/uh_transfer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"

namespace nolt {

UH_TRANSFER_MODEL::UH_TRANSFER_MODEL() {
  module_name = "UH Transfer Model";
  scheme_step = &UH_TRANSFER_MODEL::uh_transfer_step;
}

UH_TRANSFER_MODEL::~UH_TRANSFER_MODEL() { destroy_uh_transfer(); }

void UH_TRANSFER_MODEL::install_procedures() {
  scheme_step = &UH_TRANSFER_MODEL::uh_transfer_step;
  allocate_step_series(series_length());
  if (uh_directory.empty()) uh_directory = second_directory;
  const int32_t step_seconds = whole_step_seconds();
  switch (model_code) {
    case 7:
    case 8:
      gr4_exponent = choose_gr4_variant(*this, gr4_type, time_step, true) == 1 ? 1.25 : 2.5;
      compute_gr4_unit_hydrograph();
      return;
    case 5:
      break;
    case 17:
      if (!hydrology_libraries()) {
        unit_hydrograph.read_unit_hydrograph(uh_directory);
        return;
      }
      // The interflow routing of the NAM sub-basin: a cascade of two reservoirs of constant
      // uh_time_base.
      set_nash_shape(step_seconds);
      unit_hydrograph.compute_unit_hydrograph();
      return;
    default:
      unit_hydrograph.read_unit_hydrograph(uh_directory);
      return;
  }
  switch (uh_method) {
    case 1:
      model_code = 12;  // the Froude unit hydrograph is read when the exchange asks for it
      recompute_state = -1;
      return;
    case 2:
      model_code = 13;
      stop("ERROR : this method to compute the UH is not available!", &log);
    case 3:
      model_code = 14;
      set_nash_shape(step_seconds);
      if (nash_reservoir_count != 1.0) uh_time_base = time_to_peak / (nash_reservoir_count - 1.0);
      unit_hydrograph.compute_unit_hydrograph();
      return;
    case 4:
      model_code = 15;
      unit_hydrograph.uh_type = 3;
      unit_hydrograph.time_step = step_seconds;
      unit_hydrograph.time_parameter = time_to_peak;
      unit_hydrograph.base_time = uh_time_base;
      unit_hydrograph.compute_unit_hydrograph();
      return;
    default:
      unit_hydrograph.read_unit_hydrograph(uh_directory);
      return;
  }
}

void UH_TRANSFER_MODEL::allocate_step_series(int32_t n) {
  step_count = std::max(n, 0);
  inflow_series.values.allocate(step_count);
  inflow_series.count = step_count;
  earlier_inputs_step = 0;
  outflow_series.allocate(step_count);
}

int32_t UH_TRANSFER_MODEL::whole_step_seconds() const {
  const double seconds = time_step * 3600.0;
  if (!(seconds > 0.0)) return 0;
  if (seconds >= 2147483647.0) return 2147483647;
  const double nearest = std::round(seconds);
  if (std::fabs(seconds - nearest) <= 4.0 * std::numeric_limits<double>::epsilon() * nearest) {
    return static_cast<int32_t>(nearest);
  }
  return static_cast<int32_t>(std::trunc(seconds));
}

void UH_TRANSFER_MODEL::set_nash_shape(int32_t step_seconds) {
  unit_hydrograph.uh_type = 1;
  unit_hydrograph.time_step = step_seconds;
  unit_hydrograph.shape_parameter = nash_reservoir_count;
  unit_hydrograph.time_parameter = time_to_peak;
}

void UH_TRANSFER_MODEL::compute_gr4_unit_hydrograph() {
  const double span = model_code == 8 ? 2.0 * uh_time_base : uh_time_base;
  unit_hydrograph.uh_type = model_code == 8 ? 6 : 5;
  // A time base read from a file may be anything: the count stays an integer, and the unit
  // hydrograph cuts what its storage cannot hold.
  const double steps = std::floor(span / time_step);
  unit_hydrograph.nb_ordinates = !(steps >= 0.0)  ? 0
                                 : steps >= 1.0e6 ? 1000000
                                                  : static_cast<int32_t>(steps) + 1;
  unit_hydrograph.time_parameter = uh_time_base * 3600.0;
  unit_hydrograph.shape_parameter = gr4_exponent;
  unit_hydrograph.time_step = whole_step_seconds();
  unit_hydrograph.compute_unit_hydrograph();
}

void UH_TRANSFER_MODEL::impose_model_parameters_uh_transfer() {
  write_log_entry("Impose Model Parameters for UH Transfer Model");
  reset_counters();
}

void UH_TRANSFER_MODEL::set_initial_conditions_uh_transfer() {
  inflow_end = inflow_start = inflow_stage = 0.0;
  outflow_new = outflow_start = outflow_stage = 0.0;
  inflow_series.values.fill(0.0);
  earlier_inputs_step = 0;
}

void UH_TRANSFER_MODEL::get_exchange_values_uh_transfer(double* row, int32_t nrow, int32_t kind) {
  const int32_t code = model_code;
  if (kind == 1) {  // the method query of a sub-basin of type 5
    if (code == 12 || code == 14 || code == 15) get_exchange_column(row, nrow, kind, 1, code);
    return;
  }
  switch (code) {
    case 7:
    case 8:
      get_exchange_column(row, nrow, kind, 4, uh_time_base);
      return;
    case 12: {
      if (kind != 6 && kind != 17) return;
      const int32_t first = kind == 6 ? 1 : 12;
      for (int32_t p = 0; p < 5; ++p) get_exchange_column(row, nrow, kind, first + p, froude[p]);
      get_exchange_column(row, nrow, kind, first + 5, recompute_state % 2 != 0 ? 1.0 : 0.0);
      return;
    }
    case 14:
    case 15: {
      if (kind != 2 && kind != 13) return;
      const int32_t first = kind == 2 ? 1 : 12;
      get_exchange_column(row, nrow, kind, first, time_to_peak);
      get_exchange_column(row, nrow, kind, first + 1,
                          code == 14 ? nash_reservoir_count : uh_time_base);
      return;
    }
    default:
      return;
  }
}

void UH_TRANSFER_MODEL::put_exchange_values_uh_transfer(const double* row, int32_t nrow,
                                                        int32_t kind) {
  switch (model_code) {
    case 7:
    case 8:
      put_exchange_column(row, nrow, kind, 4, uh_time_base);
      compute_gr4_unit_hydrograph();
      return;
    case 12: {
      const int32_t first = kind == 6 ? 1 : 12;
      for (int32_t p = 0; p < 5; ++p) {
        double value = froude[p];
        put_exchange_column(row, nrow, kind, first + p, value);
        if (value != froude[p]) {
          froude[p] = value;
          recompute_state = -1;
        }
      }
      const double* flag = exchange_column(row, nrow, kind, first + 5);
      if (flag == nullptr || *flag != 0.0) return;
      recompute_state = 0;
      unit_hydrograph.read_unit_hydrograph(output_directory);
      return;
    }
    case 14:
    case 15: {
      const int32_t first = kind == 2 ? 1 : 12;
      put_exchange_column(row, nrow, kind, first, time_to_peak);
      if (model_code == 14) {
        put_exchange_column(row, nrow, kind, first + 1, nash_reservoir_count);
        unit_hydrograph.shape_parameter = nash_reservoir_count;
      } else {
        put_exchange_column(row, nrow, kind, first + 1, uh_time_base);
        unit_hydrograph.base_time = uh_time_base;
      }
      unit_hydrograph.time_parameter = time_to_peak;
      unit_hydrograph.compute_unit_hydrograph();
      return;
    }
    default:
      return;
  }
}

double* UH_TRANSFER_MODEL::get_outflow_pointer_uh_transfer(int32_t) { return &outflow_new; }

void UH_TRANSFER_MODEL::close_results_uh_transfer() {
  write_series_file_pair(output_path, "", simulation_start, time_step, outflow_series);
  unit_hydrograph.write_unit_hydrograph(uh_directory);
}

void UH_TRANSFER_MODEL::connect_uh_transfer(MESH_GEN& partner, int32_t kind) {
  // The unit hydrograph takes one input per step: the water its source let out over the step.
  take_step_outflow_reference(partner, kind, inflow_link);
}

void UH_TRANSFER_MODEL::clear_results_uh_transfer(std::optional<int32_t> first_step) {
  clear_from_step(outflow_series, first_step);
}

void UH_TRANSFER_MODEL::destroy_uh_transfer() {
  write_list() << "Destructing the UH_transfer_model object ...";
  outflow_series.deallocate();
  scheme_step = nullptr;
  inflow_link = nullptr;
  log.close_log_file();
}

void UH_TRANSFER_MODEL::list_parameters_uh_transfer(Array1<int32_t>& identifiers,
                                                    int32_t& set_count, int32_t& parameter_count) {
  switch (model_code) {
    case 7:
    case 8:
      list_identifiers({35}, 1, identifiers, set_count, parameter_count);
      return;
    case 12:
      list_identifiers({101, 102, 103, 104, 105, 0}, 6, identifiers, set_count, parameter_count);
      return;
    case 14:
      list_identifiers({107, 106}, 2, identifiers, set_count, parameter_count);
      return;
    case 15:
      list_identifiers({108, 109}, 2, identifiers, set_count, parameter_count);
      return;
    case 17:
      list_identifiers({89}, 1, identifiers, set_count, parameter_count);
      return;
    default:
      MESH_GEN_HYDROLOGY::list_parameters(identifiers, set_count, parameter_count);
      return;
  }
}

void UH_TRANSFER_MODEL::get_parameter_values_uh_transfer(double* values, int32_t rows,
                                                         int32_t n) {
  switch (model_code) {
    case 7:
    case 8:
    case 17:
      get_parameter_column(values, rows, n, {uh_time_base});
      return;
    case 12:
      get_froude_columns(values, rows, n,
                         {&froude[0], &froude[1], &froude[2], &froude[3], &froude[4]},
                         recompute_state);
      return;
    case 14:
      get_parameter_column(values, rows, n, {time_to_peak, nash_reservoir_count});
      return;
    case 15:
      get_parameter_column(values, rows, n, {time_to_peak, uh_time_base});
      return;
    default:
      return;
  }
}

void UH_TRANSFER_MODEL::set_parameter_values_uh_transfer(const double* values, int32_t rows,
                                                         int32_t n) {
  const int32_t step_seconds = whole_step_seconds();
  switch (model_code) {
    case 7:
    case 8:
      put_parameter_column(values, rows, n, {&uh_time_base});
      compute_gr4_unit_hydrograph();
      return;
    case 12:
      if (set_froude_columns(values, rows, n,
                             {&froude[0], &froude[1], &froude[2], &froude[3], &froude[4]},
                             recompute_state)) {
        unit_hydrograph.read_unit_hydrograph(output_directory);
      }
      return;
    case 14:
      put_parameter_column(values, rows, n, {&time_to_peak, &nash_reservoir_count});
      set_nash_shape(step_seconds);
      break;
    case 15:
      put_parameter_column(values, rows, n, {&time_to_peak, &uh_time_base});
      unit_hydrograph.time_parameter = time_to_peak;
      unit_hydrograph.base_time = uh_time_base;
      break;
    case 17:
      // The NAM interflow routing: a cascade of two reservoirs whose time to peak is the lag.
      put_parameter_column(values, rows, n, {&uh_time_base});
      nash_reservoir_count = 2.0;
      time_to_peak = (2.0 - 1.0) * uh_time_base;
      set_nash_shape(step_seconds);
      break;
    default:
      return;
  }
  unit_hydrograph.compute_unit_hydrograph();
  reset_initial_conditions_uh_transfer();
}

}  // namespace nolt
