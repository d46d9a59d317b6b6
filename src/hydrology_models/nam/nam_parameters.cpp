// The parameter files of the NAM modules: defaults, the annotated default files and the
// readers. The surface storage and the root zone read no scheme keys: the sub-basin's stages
// drive them, or their own two stages weighted 0.5 and 0.5.

#include <string_view>

#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology_models/nam/nam_groundwater.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/stages/module_parameters.hpp"

namespace nolt {

// ---- surface storage -------------------------------------------------------------------------

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::install_default_procedures_nam_surface_storage() {
  Umax = 12.9;
  TOF = 0.1;
  TIF = 0.16;
  c_qof = 0.72;
  c_kif = 496.6;
  install_default_scheme();
  install_procedures();
  stage_iteration_procedure =
      &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_surface_storage;
  state_saver = &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::skip_saving_state_nam_surface_storage;
  flux_saver = &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::skip_saving_fluxes_nam_surface_storage;
  write_default_parameters_nam_surface_storage();
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::write_default_parameters_nam_surface_storage() {
  DYNAMIC_LIST_OF_PARAM& p = default_group(default_parameters, parameters_group);
  p.add_double_to_parameter_list(Umax, "Umax", "Maximum water content in upper zone storage (mm)");
  p.add_double_to_parameter_list(TOF, "TOF", "Root zone threshold value for overland flow (-)");
  p.add_double_to_parameter_list(TIF, "TIF", "Root zone threshold value for interflow(-)");
  p.add_double_to_parameter_list(c_qof, "c_qof", "Overland flow runoff coefficient (-)");
  p.add_double_to_parameter_list(c_kif, "c_kif", "Time constant for routing interflow (h)");
  DYNAMIC_LIST_OF_PARAM& i = default_group(default_parameters, initial_group);
  i.add_double_to_parameter_list(
      0.0, "U/Umax", "(Double precision) Ratio of the initial capacity of the soil [-]");
  write_saving_keys(*this, "U");
  write_default_parameter_file(*this);
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::read_parameters_nam_surface_storage() {
  double ratio = 0.0;
  SAVING_SWITCHES saving;
  if (begin_parameter_reading(*this, "Read NAM Surface Storage production_model Parameters")) {
    parameters.get_double_parameter("Umax", parameters_group, Umax);
    parameters.get_double_parameter("TOF", parameters_group, TOF);
    parameters.get_double_parameter("TIF", parameters_group, TIF);
    parameters.get_double_parameter("c_qof", parameters_group, c_qof);
    parameters.get_double_parameter("c_kif", parameters_group, c_kif);
    require_positive(*this, "Umax", Umax);
    require_not_one(*this, "TOF", TOF);
    // Above 1 the overland-flow law turns over, (TOF - r) / (TOF - 1), and gives more than the
    // spill when the root zone is drier than full: the infiltration turns negative and empties
    // the root zone, whose clipping then makes water (TOF 1.01: 61 times the rain in ten years).
    require_below_one(*this, "TOF", TOF);
    require_not_negative(*this, "TOF", TOF);
    // The thresholds are shares of the root zone's capacity: above 1 the laws turn over and
    // drain a root zone drier than the threshold; below 0 they drain an empty one.
    require_not_one(*this, "TIF", TIF);
    require_below_one(*this, "TIF", TIF);
    require_not_negative(*this, "TIF", TIF);
    require_fraction(*this, "c_qof", c_qof);
    require_positive(*this, "c_kif", c_kif);
    ratio = initial_ratio_above_capacity("U/Umax");
    saving = read_saving_switches(*this, "U");
  }
  const int32_t n = series_length();
  state_saved = saving.state;
  fluxes_saved = saving.fluxes;
  make_series(U_series, state_saved, n);
  for (Array1<double>* series : {&qinfil_series, &qof_series, &qif_series, &ea_series}) {
    make_series(*series, fluxes_saved, n);
  }
  state_saver = state_saved
                    ? &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::save_state_nam_surface_storage
                    : &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::skip_saving_state_nam_surface_storage;
  flux_saver = fluxes_saved
                   ? &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::save_fluxes_nam_surface_storage
                   : &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::skip_saving_fluxes_nam_surface_storage;
  rain = STAGE_INPUT{0.0, 0.0, 0.0, rain.link};
  pet = STAGE_INPUT{0.0, 0.0, 0.0, pet.link};
  U = STORE{ratio * Umax, 0.0, 0.0, 0.0};
  qinfil = qof = qif = ea = 0.0;
  install_procedures();
}

// ---- root zone -------------------------------------------------------------------------------

void NAM_RZ_PRODUCTION_MODEL::install_default_procedures_nam_root_zone() {
  L_max = 156.0;
  TG = 0.34;
  C_area = 1.0;
  install_default_scheme();
  install_procedures();
  state_saver = &NAM_RZ_PRODUCTION_MODEL::skip_saving_state_nam_root_zone;
  flux_saver = &NAM_RZ_PRODUCTION_MODEL::skip_saving_fluxes_nam_root_zone;
  write_default_parameters_nam_root_zone();
}

void NAM_RZ_PRODUCTION_MODEL::write_default_parameters_nam_root_zone() {
  DYNAMIC_LIST_OF_PARAM& p = default_group(default_parameters, parameters_group);
  p.add_double_to_parameter_list(L_max, "L_max", "Maximum water content in root zone storage (mm)");
  p.add_double_to_parameter_list(TG, "TG", "Root zone threshold value for GW recharge (-)");
  p.add_double_to_parameter_list(C_area, "C_area",
                                 "Ratio of the area that contributes to drainage to or from "
                                 "neighbouring catchments in groundwater recharge (-)");
  DYNAMIC_LIST_OF_PARAM& i = default_group(default_parameters, initial_group);
  i.add_double_to_parameter_list(
      0.0, "L/L_max",
      "(Double precision) Ratio of the initial capacity the root zone reservoir [-]");
  write_saving_keys(*this, "IV");
  write_default_parameter_file(*this);
}

void NAM_RZ_PRODUCTION_MODEL::read_parameters_nam_root_zone() {
  SAVING_SWITCHES saving;
  if (begin_parameter_reading(*this, "Read NAM Root Zone Production Model Parameters")) {
    parameters.get_double_parameter("L_max", parameters_group, L_max);
    parameters.get_double_parameter("TG", parameters_group, TG);
    parameters.get_double_parameter("C_area", parameters_group, C_area);
    require_capacity(*this, "L_max", L_max);
    require_not_one(*this, "TG", TG);
    require_below_one(*this, "TG", TG);
    require_not_negative(*this, "TG", TG);
    require_not_negative(*this, "C_area", C_area);
    install_procedures();
    saving = read_saving_switches(*this, "IV");
  }
  const int32_t n = series_length();
  state_saved = saving.state;
  fluxes_saved = saving.fluxes;
  make_series(L_series, state_saved, n);
  make_series(erz_series, fluxes_saved, n);
  make_series(qg_series, fluxes_saved, n);
  state_saver = state_saved ? &NAM_RZ_PRODUCTION_MODEL::save_state_nam_root_zone
                            : &NAM_RZ_PRODUCTION_MODEL::skip_saving_state_nam_root_zone;
  flux_saver = fluxes_saved ? &NAM_RZ_PRODUCTION_MODEL::save_fluxes_nam_root_zone
                            : &NAM_RZ_PRODUCTION_MODEL::skip_saving_fluxes_nam_root_zone;
  inflow.new_value = inflow.old_value = inflow.stage = 0.0;
  set_initial_state_nam_root_zone();
  L.dxdt = L_ratio = erz = qg = recharge_output = 0.0;
}

// ---- groundwater -----------------------------------------------------------------------------

void NAM_GROUNDWATER_PRODUCTION_MODEL::install_default_procedures_nam_groundwater() {
  time_step /= 3600.0;
  ck_bf = 3250.0;
  GWLFL1 = 1e-10;
  GWLBF0 = 0.0;
  SSIGMA = 0.0;
  gw_version = 1;
  with_capillary = 0;
  calculation_method = 1;  // no weights: the sub-basin hands them over
  install_procedures();
  state_saver = &NAM_GROUNDWATER_PRODUCTION_MODEL::skip_saving_state_nam_groundwater;
  flux_saver = &NAM_GROUNDWATER_PRODUCTION_MODEL::skip_saving_fluxes_nam_groundwater;
  write_default_parameters_nam_groundwater();
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::write_default_parameters_nam_groundwater() {
  DYNAMIC_LIST_OF_PARAM& c = default_group(default_parameters, characteristics_group);
  c.add_integer_to_parameter_list(gw_version, "GW version",
                                  "Linear reservoir(1) or Shallow groundwater reservoir(2)");
  c.add_integer_to_parameter_list(with_capillary, "With Capillary", "True(1) or False(0)");
  DYNAMIC_LIST_OF_PARAM& p = default_group(default_parameters, parameters_group);
  p.add_double_to_parameter_list(ck_bf, "ck_bf", "Time constant for routing baseflow (h)");
  p.add_double_to_parameter_list(GWLFL1, "GWLFL1",
                                 "Groundwater table depth for a capillary flux of 1 mm/day (mm)");
  p.add_double_to_parameter_list(GWLBF0, "GWLBF0", "Maximum groundwater table depth (mm)");
  p.add_double_to_parameter_list(SSIGMA, "SSIGMA", "Specific yield of the reservoir (-)");
  DYNAMIC_LIST_OF_PARAM& i = default_group(default_parameters, initial_group);
  i.add_double_to_parameter_list(0.0, "Q_bf", "(Double precision) Initial baseflow (mm/h)");
  write_saving_keys(*this, "IV");
  write_default_parameter_file(*this);
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::read_parameters_nam_groundwater() {
  SAVING_SWITCHES saving;
  if (begin_parameter_reading(*this, "Read NAM Groundwater Production Model Parameters")) {
    parameters.get_integer_parameter("GW version", characteristics_group, gw_version);
    parameters.get_integer_parameter("With Capillary", characteristics_group, with_capillary);
    parameters.get_double_parameter("ck_bf", parameters_group, ck_bf);
    require_positive(*this, "ck_bf", ck_bf);
    if (gw_version == 2) {
      parameters.get_double_parameter("GWLBF0", parameters_group, GWLBF0);
      parameters.get_double_parameter("SSIGMA", parameters_group, SSIGMA);
      // A depth and a yield: below 0 (a key left empty reads -99999) the law lets a baseflow
      // out of an empty store or takes water in from nothing, and of no number it leaves the
      // store of no number from the first step.
      require_not_negative(*this, "GWLBF0", GWLBF0);
      require_not_negative(*this, "SSIGMA", SSIGMA);
    }
    if (with_capillary == 1) {
      parameters.get_double_parameter("GWLFL1", parameters_group, GWLFL1);
      require_positive(*this, "GWLFL1", GWLFL1);
    }
    install_procedures();
    saving = read_saving_switches(*this, "IV");
  }
  const int32_t n = series_length();
  state_saved = saving.state;
  fluxes_saved = saving.fluxes;
  make_series(GWL_series, state_saved, n);
  make_series(qbf_series, fluxes_saved, n);
  make_series(qcap_series, fluxes_saved, n);
  state_saver = state_saved ? &NAM_GROUNDWATER_PRODUCTION_MODEL::save_state_nam_groundwater
                            : &NAM_GROUNDWATER_PRODUCTION_MODEL::skip_saving_state_nam_groundwater;
  flux_saver = fluxes_saved ? &NAM_GROUNDWATER_PRODUCTION_MODEL::save_fluxes_nam_groundwater
                            : &NAM_GROUNDWATER_PRODUCTION_MODEL::skip_saving_fluxes_nam_groundwater;
  recharge.new_value = recharge.old_value = recharge.stage = 0.0;
  reset_initial_conditions_nam_groundwater();
  GWL.dxdt = qbf = qcap = 0.0;
}

}  // namespace nolt
