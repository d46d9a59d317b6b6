// The parameter files of the two soil-moisture production modules. The modified module reads
// the same keys, less the overland law and its coefficients, the initial state and the saved
// series.

#include <string_view>

#include "core/console/stop.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology/models/production/soil_moisture.hpp"

namespace nolt {
namespace {

constexpr std::string_view soil_group = "Soil characteristics";
constexpr std::string_view law_group = "Flow fraction models";
constexpr std::string_view coefficient_group = "Flow fraction parameters";
constexpr std::string_view soil_help =
    "(Double precision) fu = au1 - au2 * u/umax   or   fu = au1 - exp(au2*(u/umax)^au3) (-)";
constexpr std::string_view overland_help =
    "(Double precision) fof = aof1 + aof2 * u/umax   or   fof = exp(aof1 + aof2*(u/umax)) (-)";
constexpr std::string_view interflow_help =
    "(Double precision) fif = aif1 + aif2 * u/umax   or   fif = exp(aif1 + aif2*(u/umax)) (-)";

constexpr SCHEME_LINES soil_scheme_lines{
    "Soil Moisture Calculation by Explicit Scheme",
    "Soil Moisture Calculation by Implicit Scheme",
    "Soil Moisture Calculation by Mixed Scheme",
    "Soil Moisture Calculation by RK Scheme ",
    "Error on Soil Compartment Runge-Kutta Scheme --> stop",
    "[VHM Production Model] Error: undefined calculation method, choose between \"Implicit\" , "
    "\"Explicit\" , \"Mixed\""};

// The lines of one flow-fraction law: its exponential and linear choices and its undefined
// message.
struct LAW_LINES {
  std::string_view exponential;
  std::string_view linear;
  std::string_view undefined;
};

constexpr LAW_LINES soil_law_lines{
    "Exponential Model for Soil Input", "Linear Model for Soil Input",
    "[VHM Production Model] Error: undefined model for soil input calculation, choose between "
    "\"linear\" and \"exponential\""};
constexpr LAW_LINES interflow_law_lines{
    "Exponential Model for Interflow", "Linear Model for Interflow",
    "[VHM Production Model] Error: undefined model for interflow calculation, choose between "
    "\"linear\" and \"exponential\""};
constexpr LAW_LINES overland_law_lines{
    "Exponential Model for Overland flow", "Linear Model for Overland flow",
    "[VHM Production Model] Error: undefined model for overlandflow calculation, choose between "
    "\"linear\" and \"exponential\""};

// Logs the law of a code (2 exponential, 1 linear); any other code stops after a pause.
void choose_law(SOIL_MOISTURE_PRODUCTION& module, int32_t code, const LAW_LINES& lines) {
  if (code == 2) {
    log_choice(module, lines.exponential);
  } else if (code == 1) {
    log_choice(module, lines.linear);
  } else {
    stop(lines.undefined, nullptr, true);
  }
}

// What the defaults of both modules share; the time step becomes hours.
void set_shared_soil_defaults(SOIL_MOISTURE_PRODUCTION& module) {
  module.umax = 246.689;
  module.uevap = 15.039;
  module.au1 = 3.212;
  module.au2 = 1.152;
  module.au3 = 1.068;
  module.aif1 = 6.5042;
  module.aif2 = 4.8849;
  module.rk_stage_count = 2;
  module.soil_law_code = 2;
  module.interflow_law_code = 2;
  module.calculation_method = 1;
  module.time_step /= 3600.0;
  module.rk_coefficients.deallocate();
  module.rk_coefficients.allocate(2);
  module.rk_coefficients(1) = 0.5;
  module.rk_coefficients(2) = 1.0 - 0.5;
  module.time_scheme = &SOIL_MOISTURE_PRODUCTION::explicit_step;
}

void write_soil_characteristics(SOIL_MOISTURE_PRODUCTION& module) {
  DYNAMIC_LIST_OF_PARAM& soil = default_group(module.default_parameters, soil_group);
  soil.add_double_to_parameter_list(module.umax, "Umax",
                                    "(Double precision) Maximum Soil Moisture (mm)");
  soil.add_double_to_parameter_list(module.uevap, "Uevap",
                                    "(Double precision) Soil Moisture at Maximum Evaporation (mm)");
}

void write_soil_coefficients(DYNAMIC_LIST_OF_PARAM& group, SOIL_MOISTURE_PRODUCTION& module) {
  group.add_double_to_parameter_list(module.au1, "Coeff au1", soil_help);
  group.add_double_to_parameter_list(module.au2, "Coeff au2", soil_help);
  group.add_double_to_parameter_list(module.au3, "Coeff au3", soil_help);
}

void write_interflow_coefficients(DYNAMIC_LIST_OF_PARAM& group, SOIL_MOISTURE_PRODUCTION& module) {
  group.add_double_to_parameter_list(module.aif1, "Coeff aif1", interflow_help);
  group.add_double_to_parameter_list(module.aif2, "Coeff aif2", interflow_help);
}

void read_soil_characteristics(SOIL_MOISTURE_PRODUCTION& module) {
  module.parameters.get_double_parameter("Umax", soil_group, module.umax);
  module.parameters.get_double_parameter("Uevap", soil_group, module.uevap);
  require_positive(module, "Umax", module.umax);
  require_not_negative(module, "Uevap", module.uevap);
}

void read_soil_coefficients(SOIL_MOISTURE_PRODUCTION& module) {
  read_coefficient(module, "Coeff au1", coefficient_group, module.au1);
  read_coefficient(module, "Coeff au2", coefficient_group, module.au2);
  read_coefficient(module, "Coeff au3", coefficient_group, module.au3);
  require_finite(module, "Coeff au1", module.au1);
  require_finite(module, "Coeff au2", module.au2);
  require_finite(module, "Coeff au3", module.au3);
}

void read_interflow_coefficients(SOIL_MOISTURE_PRODUCTION& module) {
  read_coefficient(module, "Coeff aif1", coefficient_group, module.aif1);
  read_coefficient(module, "Coeff aif2", coefficient_group, module.aif2);
  require_finite(module, "Coeff aif1", module.aif1);
  require_finite(module, "Coeff aif2", module.aif2);
}

// Inputs, stage values and fluxes of the step to 0; the soil holds `moisture`.
void clear_soil_state(SOIL_MOISTURE_PRODUCTION& module, double moisture) {
  module.rain_end = module.rain_start = module.rain_stage = 0.0;
  module.evaporation_end = module.evaporation_start = module.evaporation_stage = 0.0;
  module.u_start = module.u_stage = module.derivative = 0.0;
  module.soil_input = module.overland_flow = module.interflow = module.base_flow = 0.0;
  module.u_new = moisture;
}

}  // namespace

void VHM_PRODUCTION_MODEL::initialise_vhm_production() {
  impose_model_parameters_vhm_production();
  read_parameters_vhm_production();
}

void VHM_PRODUCTION_MODEL::set_default_parameters_vhm_production() {
  set_shared_soil_defaults(*this);
  aof1 = 7.7109;
  aof2 = -7.415;
  overland_law_code = 2;
  soil_law = soil_fraction_exponential_vhm;
  interflow_law = interflow_fraction_exponential_vhm;
  overland_law = overland_fraction_exponential_vhm;
  flow_ratio_saver = &VHM_PRODUCTION_MODEL::skip_saving_flow_ratios;
  soil_moisture_saver = &VHM_PRODUCTION_MODEL::skip_saving_soil_moisture;
  write_default_parameters_vhm_production();
}

void VHM_PRODUCTION_MODEL::write_default_parameters_vhm_production() {
  write_soil_characteristics(*this);
  DYNAMIC_LIST_OF_PARAM& laws = default_group(default_parameters, law_group);
  laws.add_integer_to_parameter_list(soil_law_code, "Soil model");
  laws.add_integer_to_parameter_list(overland_law_code, "Overlandflow model");
  laws.add_integer_to_parameter_list(interflow_law_code, "Interflow model");
  DYNAMIC_LIST_OF_PARAM& coefficients = default_group(default_parameters, coefficient_group);
  write_soil_coefficients(coefficients, *this);
  coefficients.add_double_to_parameter_list(aof1, "Coeff aof1", overland_help);
  coefficients.add_double_to_parameter_list(aof2, "Coeff aof2", overland_help);
  write_interflow_coefficients(coefficients, *this);
  write_calculation_method_keys(*this, "Temporal scheme");
  default_group(default_parameters, "Initial conditions")
      .add_double_to_parameter_list(
          0.0, "U/Umax", "(Double precision) Ratio of the initial capacity of the soil [-]");
  DYNAMIC_LIST_OF_PARAM& saved = default_group(default_parameters, "Internal variables to save");
  saved.add_integer_to_parameter_list(
      0, "x",
      "(Integer) Save all the ratio xu, xof, xif and xbf -> \"False\" = 0, \"True\" = 1 [-]");
  saved.add_integer_to_parameter_list(
      0, "U", "(Integer) Save the U variable -> \"False\" = 0, \"True\" = 1 [-]");
  write_default_parameter_file(*this);
}

void VHM_PRODUCTION_MODEL::read_parameters_vhm_production() {
  double ratio = 0.0;
  flow_ratio_switch = 0;
  soil_moisture_switch = 0;
  const bool present = begin_parameter_reading(*this, "Read VHM Production Model Parameters");
  if (present) {
    read_soil_characteristics(*this);
    parameters.get_integer_parameter("Soil model", law_group, soil_law_code);
    parameters.get_integer_parameter("Overlandflow model", law_group, overland_law_code);
    parameters.get_integer_parameter("Interflow model", law_group, interflow_law_code);
    choose_law(*this, soil_law_code, soil_law_lines);
    choose_law(*this, interflow_law_code, interflow_law_lines);
    choose_law(*this, overland_law_code, overland_law_lines);
    read_soil_coefficients(*this);
    read_coefficient(*this, "Coeff aof1", coefficient_group, aof1);
    read_coefficient(*this, "Coeff aof2", coefficient_group, aof2);
    require_finite(*this, "Coeff aof1", aof1);
    require_finite(*this, "Coeff aof2", aof2);
    read_interflow_coefficients(*this);
    read_calculation_method(*this, soil_scheme_lines);
    parameters.get_double_parameter("U/Umax", "Initial conditions", ratio, 0.0);
    require_fraction(*this, "U/Umax", ratio);
    parameters.get_integer_parameter("x", "Internal variables to save", flow_ratio_switch, 0);
    parameters.get_integer_parameter("U", "Internal variables to save", soil_moisture_switch, 0);
  }
  clear_soil_state(*this, ratio * umax);
  // Without a file both switches are 0: no series and the skip savers of the defaults.
  install_procedures();
}

void VHMMODIF_PRODUCTION_MODEL::initialise_vhmmodif_production() {
  impose_model_parameters_vhmmodif_production();
  read_parameters_vhmmodif_production();
}

void VHMMODIF_PRODUCTION_MODEL::set_default_parameters_vhmmodif_production() {
  set_shared_soil_defaults(*this);
  soil_law = soil_fraction_exponential_vhmmodif;
  interflow_law = interflow_fraction_exponential_vhmmodif;
  overland_law = pass_through_fraction;
  write_default_parameters_vhmmodif_production();
}

void VHMMODIF_PRODUCTION_MODEL::write_default_parameters_vhmmodif_production() {
  write_soil_characteristics(*this);
  DYNAMIC_LIST_OF_PARAM& laws = default_group(default_parameters, law_group);
  laws.add_integer_to_parameter_list(soil_law_code, "Soil model");
  laws.add_integer_to_parameter_list(interflow_law_code, "Interflow model");
  DYNAMIC_LIST_OF_PARAM& coefficients = default_group(default_parameters, coefficient_group);
  write_soil_coefficients(coefficients, *this);
  write_interflow_coefficients(coefficients, *this);
  write_calculation_method_keys(*this, "Temporal scheme");
  write_default_parameter_file(*this);
}

void VHMMODIF_PRODUCTION_MODEL::read_parameters_vhmmodif_production() {
  if (begin_parameter_reading(*this, "Read VHM Production Model Parameters")) {
    read_soil_characteristics(*this);
    parameters.get_integer_parameter("Soil model", law_group, soil_law_code);
    parameters.get_integer_parameter("Interflow model", law_group, interflow_law_code);
    choose_law(*this, soil_law_code, soil_law_lines);
    choose_law(*this, interflow_law_code, interflow_law_lines);
    read_soil_coefficients(*this);
    read_interflow_coefficients(*this);
    read_calculation_method(*this, soil_scheme_lines);
  }
  clear_soil_state(*this, 0.0);
  effective_rain_end = effective_rain_start = effective_rain_stage = 0.0;
  install_procedures();
}

}  // namespace nolt
