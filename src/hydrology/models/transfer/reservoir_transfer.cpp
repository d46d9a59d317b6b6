#include "hydrology/models/transfer/reservoir_transfer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/base/result_files.hpp"

namespace nolt {

// The hydrology libraries drive the stages from outside and guard negative stage values.
static bool hydrology_variant() { return hydrology_libraries(); }

RESERVOIR_TRANSFER_MODEL::RESERVOIR_TRANSFER_MODEL() {
  module_name = "Reservoir Transfer Model";
  rk_stage_count = 2;
  rk_coefficients.allocate(2);
  rk_coefficients(1) = 0.5;
  rk_coefficients(2) = 0.5;
  scheme_step = &RESERVOIR_TRANSFER_MODEL::explicit_step_reservoir_transfer;
}

RESERVOIR_TRANSFER_MODEL::~RESERVOIR_TRANSFER_MODEL() { destroy_reservoir_transfer_model(); }

void RESERVOIR_TRANSFER_MODEL::install_procedures() {
  switch (calculation_method) {
    case 1:
      // In the hydrology libraries a stage count of 0 leaves the stages to the sub-basin.
      if (rk_stage_count == 0 && hydrology_variant()) {
        scheme_step = &RESERVOIR_TRANSFER_MODEL::explicit_step_reservoir_transfer;
        break;
      }
      if (rk_stage_count < 1 || rk_stage_count > 4) {
        stop("ERROR : the number of Runge-Kutta stages of the reservoir must be 1 to 4!", &log);
      }
      if (rk_coefficients.size() < rk_stage_count) {
        Array1<double> w(rk_stage_count);
        for (int32_t s = 1; s <= std::min<int64_t>(rk_coefficients.size(), rk_stage_count); ++s) {
          w(s) = rk_coefficients(s);
        }
        rk_coefficients = std::move(w);
      }
      {
        double sum = 0.0;
        for (int32_t s = 1; s < rk_stage_count; ++s) sum += rk_coefficients(s);
        rk_coefficients(rk_stage_count) = 1.0 - sum;
      }
      scheme_step = &RESERVOIR_TRANSFER_MODEL::explicit_step_reservoir_transfer;
      break;
    case 2:
      scheme_step = &RESERVOIR_TRANSFER_MODEL::implicit_step_reservoir_transfer;
      break;
    case 3:
      scheme_step = &RESERVOIR_TRANSFER_MODEL::mixed_step_reservoir_transfer;
      break;
    default:
      stop("ERROR : the calculation method of the reservoir must be 1, 2 or 3!", &log);
  }
  outflow_series.allocate(series_length());
}

void RESERVOIR_TRANSFER_MODEL::impose_model_parameters_reservoir_transfer() {
  write_log_entry("Impose Model Parameters for Reservoir Transfer Model");
  reset_counters();
}

void RESERVOIR_TRANSFER_MODEL::set_initial_conditions_reservoir_transfer() {
  double height = 0.0;
  double outflow = 0.0;
  parameters.get_double_parameter("Height", "Initial conditions", height, 0.0);
  parameters.get_double_parameter("Outflow", "Initial conditions", outflow, 0.0);
  outflow_start = 0.0;
  outflow_stage = 0.0;
  // Without a recession constant the reservoir stores nothing: only the outflow counts.
  outflow_new =
      recession_constant != 0.0 ? std::max(height / recession_constant, outflow) : outflow;
  // The inflows start again with their source: a last inflow of an earlier run kept as the
  // start inflow would flow out a second time at the first step, whatever rain follows.
  inflow_start = 0.0;
  inflow_end = 0.0;
  inflow_stage = 0.0;
  stages = SUBBASIN_RESERVOIR_STEP{};
  step_outflow = outflow_new;
}

int32_t RESERVOIR_TRANSFER_MODEL::exchange_column_of_code() const {
  switch (model_code) {
    case 2:
      return 12;
    case 3:
    case 10:
      return 11;
    case 4:
    case 11:
      return 10;
    case 7:
      return 8;
    default:
      return 0;
  }
}

void RESERVOIR_TRANSFER_MODEL::get_exchange_values_reservoir_transfer(double* row, int32_t nrow,
                                                                      int32_t kind) {
  const int32_t column = exchange_column_of_code();
  if (column > 0) get_exchange_column(row, nrow, kind, column, recession_constant);
}

void RESERVOIR_TRANSFER_MODEL::put_exchange_values_reservoir_transfer(const double* row,
                                                                      int32_t nrow, int32_t kind) {
  const int32_t column = exchange_column_of_code();
  if (column > 0) put_exchange_column(row, nrow, kind, column, recession_constant);
}

double* RESERVOIR_TRANSFER_MODEL::get_outflow_pointer_reservoir_transfer(int32_t) {
  return &outflow_new;
}

void RESERVOIR_TRANSFER_MODEL::close_results_reservoir_transfer() {
  write_series_file_pair(output_path, "", simulation_start, time_step, outflow_series);
}

void RESERVOIR_TRANSFER_MODEL::connect_reservoir_transfer(MESH_GEN& partner, int32_t kind) {
  if (kind != 17) {
    take_value_reference(partner, kind, inflow_link);
    return;
  }
  take_value_reference(partner, 17, surface_link);
  if (surface_link == nullptr) return;
  if (hydrology_variant()) {
    double rate = 0.0;
    parameters.get_double_parameter("Specific flow rate", "Time Parameters", rate, 0.0);
    if (rate > 0.0) recession_constant = *surface_link / rate / 3600.0;
    return;
  }
  if (recession_constant != 0.0) return;
  double rate = 0.0;
  parameters.get_double_parameter("Specific flow rate", "Time Parameters", rate, 0.0);
  if (rate != 0.0) recession_constant = *surface_link / rate / 3600.0;
}

void RESERVOIR_TRANSFER_MODEL::clear_results_reservoir_transfer(std::optional<int32_t> first_step) {
  clear_from_step(outflow_series, first_step);
}

void RESERVOIR_TRANSFER_MODEL::stage_value_reservoir_transfer() {
  compute_stage_value();
}

void RESERVOIR_TRANSFER_MODEL::stage_inflow_reservoir_transfer() {
  stage_inflow_of_variant(hydrology_variant());
}

void warn_negative_reservoir_stage() {
  write_list() << "WARNING : the flow in the reservoir is negative! This might be come from a "
                  "recession constant that is too low!";
}

void RESERVOIR_TRANSFER_MODEL::subbasin_stage_reservoir_transfer() {
  // The sub-basin drives the stages: this call is its stage rk_stage alone, weighted by that
  // stage's own weight.
  if (rk_stage < 1) rk_stage = 1;
  stage_inflow_of_variant(true);
  // The explicit stage lets out the rate outflow_stage it starts from: the start of the step's
  // outflow at the first stage, the stage value before it at the others.
  const double from = outflow_stage;
  derivative_reservoir_transfer();
  const bool linear = outflow_law == compute_linear_reservoir_outflow;
  outflow_stage = reservoir_stage_value(outflow_start, inflow_stage, outflow_stage,
                                        derivative_stage, recession_constant, time_step, linear);
  // A stage that let out more than the water there is cut to it, with the warning of a
  // negative stage; the step accounts the water so kept.
  account_subbasin_reservoir_stage(rk_stage, rk_coefficients, recession_constant, time_step, linear,
                                   outflow_law == compute_nam_reservoir_outflow, outflow_start,
                                   inflow_stage, from, outflow_stage, outflow_new, stages,
                                   step_outflow);
}

void RESERVOIR_TRANSFER_MODEL::destroy_reservoir_transfer_model() {
  write_list() << "Destructing the reservoir_transfer_model object ...";
  outflow_series.deallocate();
  scheme_step = nullptr;
  outflow_law = nullptr;
  inflow_link = nullptr;
  surface_link = nullptr;
  log.close_log_file();
}

void RESERVOIR_TRANSFER_MODEL::explicit_step_reservoir_transfer() {
  explicit_step_of_variant(hydrology_variant());
}

void RESERVOIR_TRANSFER_MODEL::mixed_step_reservoir_transfer() {
  if (recession_constant == 0.0) {
    outflow_new = inflow_end;
    return;
  }
  const double k = recession_constant;
  if (time_step > 2.0 * k) {
    // A step longer than twice the constant makes the trapezoid's factor negative: the outflow
    // passed the inflow on a rising limb and turned negative on a falling one, and the cut at 0
    // let out more than the store held. The exact solution under the step's inflows instead.
    outflow_new = std::max(
        0.0, exact_linear_store_outflow(outflow_start, inflow_start, inflow_end, k, time_step));
    return;
  }
  const double a = (2.0 * k - time_step) / (2.0 * k + time_step);
  outflow_new = std::max(0.0, a * outflow_start + (1.0 - a) * (inflow_start + inflow_end) * 0.5);
}

void RESERVOIR_TRANSFER_MODEL::implicit_step_reservoir_transfer() {
  const double k = recession_constant;
  outflow_new = time_step / (time_step + k) * inflow_end + k / (k + time_step) * outflow_start;
}

void RESERVOIR_TRANSFER_MODEL::list_parameters_reservoir_transfer(Array1<int32_t>& identifiers,
                                                                  int32_t& set_count,
                                                                  int32_t& parameter_count) {
  int32_t id = 0;
  switch (model_code) {
    case 7:
      list_identifiers({117, 118}, 2, identifiers, set_count, parameter_count);
      return;
    case 2: id = 31; break;
    case 3: id = 30; break;
    case 4: id = 29; break;
    case 9: id = 57; break;
    case 10: id = 37; break;
    case 11: id = 36; break;
    case 12: id = 120; break;
    case 16: id = 89; break;
    case 18: id = 95; break;
    case 1:
      write_list() << "Not implemented so far";
      break;
    default:
      write_list() << "ERROR : Not a known type of model for linear reservoir!";
      break;
  }
  if (id == 0) {
    MESH_GEN_HYDROLOGY::list_parameters(identifiers, set_count, parameter_count);
    return;
  }
  list_identifiers({id}, 1, identifiers, set_count, parameter_count);
}

void RESERVOIR_TRANSFER_MODEL::get_parameter_values_reservoir_transfer(double* values,
                                                                       int32_t rows, int32_t n) {
  get_exchange_column(values, rows, n, 1, recession_constant);
  if (model_code == 7) {
    const double reference = input_value(surface_link);
    get_exchange_column(values, rows, n, 2, reference / (recession_constant * 3600.0));
  }
}

void RESERVOIR_TRANSFER_MODEL::set_parameter_values_reservoir_transfer(const double* values,
                                                                       int32_t rows, int32_t n) {
  const double* k = exchange_column(values, rows, n, 1);
  if (k == nullptr) return;
  if (model_code == 7 && *k == recession_constant) {
    // An unchanged constant: the specific flow rate of column 2 gives it.
    if (const double* rate = exchange_column(values, rows, n, 2)) {
      const double derived = input_value(surface_link) / (*rate * 3600.0);
      if (derived != recession_constant) recession_constant = derived;
    }
  } else {
    recession_constant = *k;
  }
  set_initial_conditions_reservoir_transfer();
}

}  // namespace nolt
