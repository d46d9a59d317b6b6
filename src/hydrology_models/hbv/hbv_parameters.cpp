// The parameter files of the two HBV modules: defaults, the annotated default file and the
// reader that chooses the laws, the scheme, the savers and the initial store.

#include <string>
#include <string_view>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/stages/module_parameters.hpp"

namespace nolt {
namespace {

const MODULE_SCHEME_TEXTS soil_texts{
    "[HBV Soil Production Model]",
    {"Soil Moisture Calculation by Explicit Scheme", "", "",
     "Soil Moisture Calculation by RK Scheme ",
     "Error on Soil Compartment Runge-Kutta Scheme --> stop",
     "[HBV Soil Production Model] Error: undefined calculation method, choose between "
     "\"Implicit\" , \"Explicit\" , \"Mixed\""}};

const MODULE_SCHEME_TEXTS uz_texts{
    "[HBV UZ Production Model]",
    {"UZ Soil Moisture Calculation by Explicit Scheme", "", "",
     "UZ Soil Moisture Calculation by RK Scheme ",
     "Error on Soil Compartment Runge-Kutta Scheme --> stop",
     "[HBV UZ Production Model] Error: undefined calculation method, choose between "
     "\"Implicit\" , \"Explicit\" , \"Mixed\""}};

const char* upper_zone_version_error =
    "[HBV UZ Production Model] Error: undefined HBV version model! ";
const char* soil_version_error = "[HBV Soil Production Model] Error: undefined HBV version model! ";

}  // namespace

// ---- soil ------------------------------------------------------------------------------------

void HBV_SOIL_PRODUCTION_MODEL::install_default_procedures_hbv_soil() {
  fc = 250.0;
  beta = 2.5;
  pwp = 0.5;
  cflux = 0.0;
  hbv_version = 0;
  with_capillary = 0;
  install_default_scheme();
  recharge_law = compute_recharge_hbv_soil;
  evapotranspiration_law = compute_evapotranspiration_hbv_soil;
  capillary_rise_law = compute_no_capillary_rise_hbv_soil;
  stage_routine = &HBV_SOIL_PRODUCTION_MODEL::iterate_runge_kutta_stages_hbv_soil;
  state_saver = &HBV_SOIL_PRODUCTION_MODEL::skip_saving_state_hbv_soil;
  flux_saver = &HBV_SOIL_PRODUCTION_MODEL::skip_saving_fluxes_hbv_soil;
  write_default_parameters_hbv_soil();
}

void HBV_SOIL_PRODUCTION_MODEL::write_default_parameters_hbv_soil() {
  DYNAMIC_LIST_OF_PARAM& p = default_group(default_parameters, parameters_group);
  p.add_double_to_parameter_list(fc, "Fc", "Maximum soil storage capacity (mm)");
  p.add_double_to_parameter_list(beta, "Beta", "Model parameter (shape coefficient) (-)");
  p.add_double_to_parameter_list(pwp, "PWP", "Soil permanent wilting point threshold (-)");
  p.add_double_to_parameter_list(cflux, "CFLUX", "Maximum capillary rise (HBV-96) (mm/h)");
  DYNAMIC_LIST_OF_PARAM& c = default_group(default_parameters, characteristics_group);
  c.add_integer_to_parameter_list(hbv_version, "HBV version", "HBV-0(0) or HBV-96(1)");
  c.add_integer_to_parameter_list(with_capillary, "With Capillary", "True(1) or False(0)");
  write_scheme_keys(*this, "(Integer) ", "(Double precision) ");
  DYNAMIC_LIST_OF_PARAM& i = default_group(default_parameters, initial_group);
  i.add_double_to_parameter_list(
      0.0, "U/FC", "(Double precision) Ratio of the initial capacity of the soil [-]");
  write_saving_keys(*this, "U");
  write_default_parameter_file(*this);
}

void HBV_SOIL_PRODUCTION_MODEL::read_parameters_hbv_soil() {
  double ratio = 0.0;
  SAVING_SWITCHES saving;
  if (begin_parameter_reading(*this, "Read HBV Soil Production Model Parameters")) {
    parameters.get_double_parameter("Fc", parameters_group, fc);
    parameters.get_double_parameter("Beta", parameters_group, beta);
    parameters.get_double_parameter("PWP", parameters_group, pwp);
    parameters.get_double_parameter("CFLUX", parameters_group, cflux, 0.0);
    require_capacity(*this, "Fc", fc);
    require_not_negative(*this, "Beta", beta);
    require_positive(*this, "PWP", pwp);
    require_fraction(*this, "PWP", pwp);
    require_not_negative(*this, "CFLUX", cflux);
    parameters.get_integer_parameter("HBV version", characteristics_group, hbv_version, 0);
    // An absent switch counts as on, which HBV-96 follows and HBV-0 does not.
    parameters.get_integer_parameter("With Capillary", characteristics_group, with_capillary, -1);
    recharge_law = compute_recharge_hbv_soil;
    evapotranspiration_law = compute_evapotranspiration_hbv_soil;
    if (hbv_version == 0) {
      log_choice(*this, "HBV-0 was selected");
    } else if (hbv_version == 1) {
      log_choice(*this, "HBV-96 was selected");
    } else {
      stop(soil_version_error, nullptr, true);
    }
    install_procedures();
    if (rk_stage_count != 0) {
      parameters.get_integer_parameter("Temporal scheme", method_group, calculation_method);
      choose_module_scheme(*this, soil_texts);
    } else {
      log_choice(*this, model_level_scheme_line);
    }
    stage_routine = &HBV_SOIL_PRODUCTION_MODEL::iterate_runge_kutta_stages_hbv_soil;
    ratio = initial_ratio_above_capacity("U/FC");
    saving = read_saving_switches(*this, "U");
  }
  const int32_t n = series_length();
  state_saved = saving.state;
  fluxes_saved = saving.fluxes;
  make_series(u_series, state_saved, n);
  for (Array1<double>* series : {&qrech_series, &qcap_series, &etr_series}) {
    make_series(*series, fluxes_saved, n);
  }
  state_saver = state_saved ? &HBV_SOIL_PRODUCTION_MODEL::save_state_hbv_soil
                            : &HBV_SOIL_PRODUCTION_MODEL::skip_saving_state_hbv_soil;
  flux_saver = fluxes_saved ? &HBV_SOIL_PRODUCTION_MODEL::save_fluxes_hbv_soil
                            : &HBV_SOIL_PRODUCTION_MODEL::skip_saving_fluxes_hbv_soil;
  u = STORE{ratio * fc, 0.0, 0.0, 0.0};
  rain = STAGE_INPUT{0.0, 0.0, 0.0, rain.link};
  pet = STAGE_INPUT{0.0, 0.0, 0.0, pet.link};
  qrech = qcap = etr = 0.0;
}

// ---- upper zone ------------------------------------------------------------------------------

void HBV_UZ_PRODUCTION_MODEL::install_default_procedures_hbv_uz() {
  su_max = 50.0;
  kr = 0.3 * 24.0;
  kif = 0.1 * 24.0;
  kperc = 0.15 * 24.0;
  alpha = 0.0;
  hbv_version = 0;
  install_default_scheme();
  near_surface_flow_law = compute_near_surface_flow_hbv_uz;
  interflow_law = compute_interflow_hbv_uz;
  percolation_law = compute_percolation_hbv_uz;
  stage_routine = &HBV_UZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_hbv_uz;
  state_saver = &HBV_UZ_PRODUCTION_MODEL::skip_saving_state_hbv_uz;
  flux_saver = &HBV_UZ_PRODUCTION_MODEL::skip_saving_fluxes_hbv_uz;
  write_default_parameters_hbv_uz();
}

void HBV_UZ_PRODUCTION_MODEL::write_default_parameters_hbv_uz() {
  DYNAMIC_LIST_OF_PARAM& p = default_group(default_parameters, parameters_group);
  p.add_double_to_parameter_list(su_max, "Su max", "Upper reservoir water level threshold (mm)");
  p.add_double_to_parameter_list(kr, "Kr", "Near surface flow storage coefficien (1/h)");
  p.add_double_to_parameter_list(kif, "Kif", "Interflow storage coefficient (1/h)");
  p.add_double_to_parameter_list(kperc, "Kperc", "Percolation storage coefficient (1/h)");
  p.add_double_to_parameter_list(alpha, "Alpha", "Coefficient non linearity (-)");
  DYNAMIC_LIST_OF_PARAM& c = default_group(default_parameters, characteristics_group);
  c.add_integer_to_parameter_list(hbv_version, "HBV version", "HBV-0(0) or HBV-96(1)");
  write_scheme_keys(*this, "", "");
  DYNAMIC_LIST_OF_PARAM& i = default_group(default_parameters, initial_group);
  i.add_double_to_parameter_list(0.0, "Su/Su max", "Ratio of the initial capacity of the soil [-]");
  DYNAMIC_LIST_OF_PARAM& s = default_group(default_parameters, saved_group);
  s.add_integer_to_parameter_list(0, "Su",
                                  "Save the Su variable -> \"False\" = 0, \"True\" = 1 [-]");
  s.add_integer_to_parameter_list(0, "Q out",
                                  "Save the ouflow variables -> \"False\" = 0, \"True\" = 1 [-]");
  write_default_parameter_file(*this);
}

void HBV_UZ_PRODUCTION_MODEL::read_parameters_hbv_uz() {
  double ratio = 0.0;
  SAVING_SWITCHES saving;
  if (begin_parameter_reading(*this, "Read HBV Upper Zone Production Model Parameters")) {
    parameters.get_double_parameter("Su max", parameters_group, su_max);
    parameters.get_double_parameter("Kr", parameters_group, kr);
    parameters.get_double_parameter("Kif", parameters_group, kif);
    parameters.get_double_parameter("Kperc", parameters_group, kperc);
    require_positive(*this, "Su max", su_max);
    require_not_negative(*this, "Kr", kr);
    require_not_negative(*this, "Kif", kif);
    require_not_negative(*this, "Kperc", kperc);
    parameters.get_integer_parameter("HBV version", characteristics_group, hbv_version, 0);
    near_surface_flow_law = compute_near_surface_flow_hbv_uz;
    percolation_law = compute_percolation_hbv_uz;
    if (hbv_version == 0) {
      log_choice(*this, "HBV-0 was selected");
    } else if (hbv_version == 1) {
      log_choice(*this, "HBV-96 was selected");
      parameters.get_double_parameter("Alpha", parameters_group, alpha);
      require_not_negative(*this, "Alpha", alpha);
    } else {
      stop(upper_zone_version_error, nullptr, true);
    }
    install_procedures();
    parameters.get_integer_parameter("Temporal scheme", method_group, calculation_method);
    if (rk_stage_count != 0) {
      choose_module_scheme(*this, uz_texts);
    } else {
      log_choice(*this,
                 "The numerical and solver were not fixed at the module level, but at the model "
                 "level");
      log_choice(*this, uz_texts.lines.explicit_scheme);
    }
    stage_routine = &HBV_UZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_hbv_uz;
    ratio = initial_ratio_above_capacity("Su/Su max");
    saving = read_saving_switches(*this, "Su");
  }
  const int32_t n = series_length();
  state_saved = saving.state;
  fluxes_saved = saving.fluxes;
  make_series(su_series, state_saved, n);
  for (Array1<double>* series : {&qr_series, &qif_series, &qperc_series, &qcap_series}) {
    make_series(*series, fluxes_saved, n);
  }
  state_saver = state_saved ? &HBV_UZ_PRODUCTION_MODEL::save_state_hbv_uz
                            : &HBV_UZ_PRODUCTION_MODEL::skip_saving_state_hbv_uz;
  flux_saver = fluxes_saved ? &HBV_UZ_PRODUCTION_MODEL::save_fluxes_hbv_uz
                            : &HBV_UZ_PRODUCTION_MODEL::skip_saving_fluxes_hbv_uz;
  su = STORE{ratio * su_max, 0.0, 0.0, 0.0};
  net_input_new = net_input_old = net_input_stage = 0.0;
  qr = qif = qperc = 0.0;
}

}  // namespace nolt
