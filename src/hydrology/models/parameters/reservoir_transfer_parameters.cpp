// The parameter file of the linear-reservoir transfer module.

#include <algorithm>

#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {
namespace {

constexpr SCHEME_LINES reservoir_scheme_lines{
    "Reservoir Transfer Model Calculation by Explicit Scheme",
    "Reservoir Transfer Model Calculation by Implicit Scheme",
    "Reservoir Transfer Model Calculation by Mixed Scheme",
    "Reservoir Transfer Model Calculation by RK Scheme ",
    "Error on Reservoir Transfer Model Runge-Kutta Scheme --> stop",
    "[Reservoir Transfer Model] Error: undefined calculation method, choose between "
    "\"Implicit\" , \"Explicit\" , \"Mixed\""};

}  // namespace

void RESERVOIR_TRANSFER_MODEL::initialise_reservoir_transfer() {
  impose_model_parameters_reservoir_transfer();
  read_parameters_reservoir_transfer();
}

void RESERVOIR_TRANSFER_MODEL::set_default_parameters_reservoir_transfer() {
  recession_constant = 1.0;
  // The hydrology libraries keep an order and weights that the sub-basin prepared.
  if (!hydrology_libraries() || !rk_coefficients.is_allocated()) {
    rk_stage_count = 2;
    rk_coefficients.deallocate();
    rk_coefficients.allocate(2);
    rk_coefficients(1) = 0.5;
    rk_coefficients(2) = 0.5;
  }
  calculation_method = 1;
  scheme_step = &RESERVOIR_TRANSFER_MODEL::explicit_step_reservoir_transfer;
  outflow_law = compute_linear_reservoir_outflow;
  write_default_parameters_reservoir_transfer();
}

void RESERVOIR_TRANSFER_MODEL::write_default_parameters_reservoir_transfer() {
  DYNAMIC_LIST_OF_PARAM& time = default_group(default_parameters, "Time Parameters");
  time.add_double_to_parameter_list(recession_constant * 3600.0, "Lagtime",
                                    "(Double precision) Recession constant (seconds)");
  if (hydrology_libraries()) {
    time.add_double_to_parameter_list(
        0.0, "Specific flow rate",
        "(Double precision) Specific flow rate = Surface/Lagtime (m2/s)");
    time.add_integer_to_parameter_list(
        -1, "Type of model",
        "(Double precision) Model to use with the reservoir => \"Linear reservoir\" (LR) = 1, "
        "\"NAM linear reservoir\" = 2 ");
  }
  write_calculation_method_keys(*this, "Temporal Scheme");
  DYNAMIC_LIST_OF_PARAM& initial = default_group(default_parameters, "Initial conditions");
  initial.add_double_to_parameter_list(0.0, "Height", "[mm]");
  initial.add_double_to_parameter_list(0.0, "Outflow", "[mm/h]");
  write_default_parameter_file(*this);
}

void RESERVOIR_TRANSFER_MODEL::read_parameters_reservoir_transfer() {
  double height = 0.0;
  double outflow = 0.0;
  if (begin_parameter_reading(*this, "Read Reservoir Transfer Model Parameters")) {
    constexpr std::string_view group = "Time Parameters";
    if (!hydrology_libraries()) {
      parameters.get_double_parameter("Lagtime", group, recession_constant, 0.0);
      require_not_negative(*this, "Lagtime", recession_constant);
      if (!(recession_constant == 0.0)) {
        recession_constant /= 3600.0;  // seconds to hours; a value that is no number stays one
      } else {
        double rate = 0.0;
        parameters.get_double_parameter("Specific flow rate", group, rate, 0.0);
        require_not_negative(*this, "Specific flow rate", rate);
        recession_constant =
            rate != 0.0 && surface_link != nullptr ? *surface_link / rate / 3600.0 : 0.0;
      }
      read_calculation_method(*this, reservoir_scheme_lines);
    } else {
      double lag_time = 1.0;
      double rate = 0.0;
      parameters.get_double_parameter("Lagtime", group, lag_time, 1.0);
      parameters.get_double_parameter("Specific flow rate", group, rate, 0.0);
      require_not_negative(*this, "Lagtime", lag_time);
      require_not_negative(*this, "Specific flow rate", rate);
      recession_constant =
          rate > 0.0 && surface_link != nullptr ? *surface_link / rate / 3600.0 : lag_time / 3600.0;
      int32_t law = -1;
      parameters.get_integer_parameter("Type of model", group, law, -1);
      // The NAM law on request, and by default on the NAM sub-basin's overland flow.
      outflow_law = law == 2 || (law != 1 && model_code == 16) ? compute_nam_reservoir_outflow
                                                               : compute_linear_reservoir_outflow;
      if (rk_stage_count == 0) {
        log_choice(*this,
                   "The numerical scheme and solver controlled at the model level, not the "
                   "module one!");
        calculation_method = 1;
      } else {
        read_calculation_method(*this, reservoir_scheme_lines);
      }
    }
    parameters.get_double_parameter("Height", "Initial conditions", height, 0.0);
    parameters.get_double_parameter("Outflow", "Initial conditions", outflow, 0.0);
    require_not_negative(*this, "Height", height);
    require_not_negative(*this, "Outflow", outflow);
  }
  // The steps are counted on the time step in seconds, before it becomes hours.
  const int32_t steps = series_length_of_step(time_step);
  inflow_end = inflow_start = inflow_stage = 0.0;
  outflow_start = outflow_stage = derivative_stage = 0.0;
  time_step /= 3600.0;
  // Without a recession constant the reservoir stores nothing: only the outflow counts.
  outflow_new =
      recession_constant != 0.0 ? std::max(height / recession_constant, outflow) : outflow;
  install_procedures();
  if (outflow_series.size() != steps) outflow_series.allocate(steps);
}

}  // namespace nolt
