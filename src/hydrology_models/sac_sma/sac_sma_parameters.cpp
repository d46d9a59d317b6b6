// The parameter files of the three SAC-SMA modules: defaults, the annotated default file and
// the readers that choose the laws of the additional impervious area, the module's own scheme,
// the savers and the initial stores.

#include <string>
#include <string_view>

#include "core/console/console.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"
#include "hydrology_models/stages/module_parameters.hpp"

namespace nolt {
namespace {

const MODULE_SCHEME_TEXTS uz_texts{
    "[SAC SMA UZ Production Model]",
    {"Soil Moisture Calculation by Explicit Scheme", "", "",
     "Soil Moisture Calculation by RK Scheme ",
     "Error on Soil Compartment Runge-Kutta Scheme --> stop",
     "[SAC SMA UZ Production Model] Error: undefined calculation method, choose between "
     "\"Implicit\" , \"Explicit\" , \"Mixed\""}};

const MODULE_SCHEME_TEXTS lz_texts{
    "[SAC SMA LZ Production Model]",
    {"Soil Moisture Calculation by Explicit Scheme", "", "",
     "Soil Moisture Calculation by RK Scheme ",
     "Error on Soil Compartment Runge-Kutta Scheme --> stop",
     "[SAC SMA LZ Production Model] Error: undefined calculation method, choose between "
     "\"Implicit\" , \"Explicit\" , \"Mixed\""}};

// The module's own scheme, or the model-level line when its sub-basin drives the stages.
void read_zone_scheme(MESH_GEN_HYDROLOGY& module, const MODULE_SCHEME_TEXTS& texts) {
  if (module.rk_stage_count == 0) {
    log_choice(module, model_level_scheme_line);
    return;
  }
  module.parameters.get_integer_parameter("Temporal scheme", method_group,
                                          module.calculation_method);
  choose_module_scheme(module, texts);
}

// The groups "Initial conditions" and "Internal variables to save" of a zone's default file.
void write_zone_tail(MESH_GEN_HYDROLOGY& module,
                     std::initializer_list<std::pair<const char*, const char*>> ratios) {
  DYNAMIC_LIST_OF_PARAM& i = default_group(module.default_parameters, initial_group);
  for (const auto& [key, help] : ratios) i.add_double_to_parameter_list(0.0, key, help);
  write_saving_keys(module, "IV");
  write_default_parameter_file(module);
}

}  // namespace

// ---- upper zone ------------------------------------------------------------------------------

void SAC_SMA_UZ_PRODUCTION_MODEL::install_default_procedures_sac_sma_uz() {
  M_UZ_TW = 50.0;
  M_UZ_FW = 30.0;
  K_if = 0.2 / 24.0;
  Z_perc = 10.0;
  R_exp = 1.5;
  S_adimp = 0.0;
  S_impv = 0.0;
  compute_total_tension_capacity();
  install_default_scheme();
  tension_evaporation_procedure = compute_uz_tension_evaporation_sac_sma;
  free_evaporation_procedure = compute_residual_evaporation_demand_sac_sma;
  free_to_tension_procedure = compute_uz_free_to_tension_transfer_sac_sma;
  interflow_procedure = compute_interflow_sac_sma;
  percolation_procedure = compute_percolation_sac_sma;
  install_procedures();  // S_adimp is 0: the zero laws of the additional impervious area
  stage_iteration_procedure = &SAC_SMA_UZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_sac_sma_uz;
  state_saver = &SAC_SMA_UZ_PRODUCTION_MODEL::skip_saving_state_sac_sma_uz;
  flux_saver = &SAC_SMA_UZ_PRODUCTION_MODEL::skip_saving_fluxes_sac_sma_uz;
  write_default_parameters_sac_sma_uz();
}

void SAC_SMA_UZ_PRODUCTION_MODEL::write_default_parameters_sac_sma_uz() {
  DYNAMIC_LIST_OF_PARAM& p = default_group(default_parameters, parameters_group);
  p.add_double_to_parameter_list(M_UZ_TW, "M_UZ_TW",
                                 "Maximum water content in Upper Zone Tension Water storage (mm)");
  p.add_double_to_parameter_list(M_UZ_FW, "M_UZ_FW",
                                 "Maximum water content in Upper Zone Tension Water storage (mm)");
  p.add_double_to_parameter_list(K_if, "K_if", "Time constant for routing interflow (1/h)");
  p.add_double_to_parameter_list(Z_perc, "Z_perc",
                                 "Ratio of maximum and minimum percolation rates (-)");
  p.add_double_to_parameter_list(R_exp, "R_exp", "Shape parameter of the percolation curve (-)");
  p.add_double_to_parameter_list(
      S_adimp, "S_adimp",
      "Maximum fraction of an additional impervious area due to saturation (-)");
  p.add_double_to_parameter_list(S_impv, "S_impv", "Permanent impervious area fraction (-)");
  write_scheme_keys(*this, "(Integer) ", "(Double precision) ");
  write_zone_tail(
      *this, {{"C_tw/M_tw", "(Double precision) Ratio of the initial capacity TW reservoir [-]"},
              {"C_fw/M_fw", "(Double precision) Ratio of the initial capacity FW reservoir [-]"},
              {"C_adim/(M_UZ_TW+M_UZ_TW)",
               "(Double precision) Ratio of the initial capacity Adimp reservoir [-]"}});
}

void SAC_SMA_UZ_PRODUCTION_MODEL::read_parameters_sac_sma_uz() {
  SAVING_SWITCHES saving;
  if (begin_parameter_reading(*this, "Read SAC-SMA UZ Production Model Parameters")) {
    parameters.get_double_parameter("M_UZ_TW", parameters_group, M_UZ_TW);
    parameters.get_double_parameter("M_UZ_FW", parameters_group, M_UZ_FW);
    parameters.get_double_parameter("K_if", parameters_group, K_if);
    parameters.get_double_parameter("Z_perc", parameters_group, Z_perc, 0.0);
    parameters.get_double_parameter("R_exp", parameters_group, R_exp, 0.0);
    parameters.get_double_parameter("S_adimp", parameters_group, S_adimp, 0.0);
    parameters.get_double_parameter("S_impv", parameters_group, S_impv, 0.0);
    require_capacity(*this, "M_UZ_TW", M_UZ_TW);
    require_capacity(*this, "M_UZ_FW", M_UZ_FW);
    require_not_negative(*this, "K_if", K_if);
    require_fraction(*this, "K_if", K_if);
    require_not_negative(*this, "Z_perc", Z_perc);
    require_not_negative(*this, "R_exp", R_exp);
    require_fraction(*this, "S_adimp", S_adimp);
    require_fraction(*this, "S_impv", S_impv);
    // The outlet takes the zones' flows over the pervious fraction 1 - S_adimp - S_impv: below
    // 0 it would turn every runoff and evaporation of the zones into water taken from the
    // channel.
    require_fraction(*this, "S_adimp + S_impv", S_adimp + S_impv);
    tension_evaporation_procedure = compute_uz_tension_evaporation_sac_sma;
    free_evaporation_procedure = compute_residual_evaporation_demand_sac_sma;
    free_to_tension_procedure = compute_uz_free_to_tension_transfer_sac_sma;
    interflow_procedure = compute_interflow_sac_sma;
    percolation_procedure = compute_percolation_sac_sma;
    compute_total_tension_capacity();
    install_procedures();
    read_zone_scheme(*this, uz_texts);
    stage_iteration_procedure = &SAC_SMA_UZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_sac_sma_uz;
    saving = read_saving_switches(*this, "IV");
  }
  const int32_t n = series_length();
  state_saved = saving.state;
  fluxes_saved = saving.fluxes;
  for (Array1<double>* series : {&C_tw_series, &C_fw_series, &C_adimp_series}) {
    make_series(*series, state_saved, n);
  }
  for (Array1<double>* series :
       {&e1_series, &e2_series, &e5_series, &qtf_series, &qft_series, &qif_series, &qperc_series,
        &qsr_series, &qinadimp_series, &qdr_series}) {
    make_series(*series, fluxes_saved, n);
  }
  state_saver = state_saved ? &SAC_SMA_UZ_PRODUCTION_MODEL::save_state_sac_sma_uz
                            : &SAC_SMA_UZ_PRODUCTION_MODEL::skip_saving_state_sac_sma_uz;
  flux_saver = fluxes_saved ? &SAC_SMA_UZ_PRODUCTION_MODEL::save_fluxes_sac_sma_uz
                            : &SAC_SMA_UZ_PRODUCTION_MODEL::skip_saving_fluxes_sac_sma_uz;
  rain = STAGE_INPUT{0.0, 0.0, 0.0, rain.link};
  pet = STAGE_INPUT{0.0, 0.0, 0.0, pet.link};
  reset_initial_conditions_sac_sma_uz();
  C_tw.dxdt = C_fw.dxdt = C_adimp.dxdt = 0.0;
  qsr = qdr = qif = qperc = qtf = qft = e1 = e2 = e5 = 0.0;
  residual_demand = qinadimp = uz_evaporation = 0.0;
}

// ---- lower zone ------------------------------------------------------------------------------

void SAC_SMA_LZ_PRODUCTION_MODEL::install_default_procedures_sac_sma_lz() {
  M_LZ_TW = 100.0;
  M_LZ_FP = 150.0;
  M_LZ_FS = 80.0;
  K_fp = 0.03 / 24.0;
  K_fs = 0.02 / 24.0;
  R_serv = 0.0;
  Pfree = 0.1;
  compute_lz_derived_constants_sac_sma();
  install_default_scheme();
  install_procedures();
  stage_iteration_procedure = &SAC_SMA_LZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_sac_sma_lz;
  state_saver = &SAC_SMA_LZ_PRODUCTION_MODEL::skip_saving_state_sac_sma_lz;
  flux_saver = &SAC_SMA_LZ_PRODUCTION_MODEL::skip_saving_fluxes_sac_sma_lz;
  write_default_parameters_sac_sma_lz();
}

void SAC_SMA_LZ_PRODUCTION_MODEL::write_default_parameters_sac_sma_lz() {
  DYNAMIC_LIST_OF_PARAM& p = default_group(default_parameters, parameters_group);
  p.add_double_to_parameter_list(M_LZ_TW, "M_LZ_TW",
                                 "Maximum water content in Lower Zone Tension Water storage (mm)");
  p.add_double_to_parameter_list(
      M_LZ_FP, "M_LZ_FP", "Maximum water content in Lower Zone Primary Free Water storage (mm)");
  p.add_double_to_parameter_list(
      M_LZ_FS, "M_LZ_FS", "Maximum water content in Lower Zone Secondary Free Water storage (mm)");
  p.add_double_to_parameter_list(
      K_fp, "K_fp", "Time constant for routing baseflow of the primary reservoir (sec)");
  p.add_double_to_parameter_list(
      K_fs, "K_fs", "Time constant for routing baseflow of the secondary reservoir (sec)");
  p.add_double_to_parameter_list(
      R_serv, "R_serv",
      "Ratio of the Lower Zone Free Water not transferable to Lower Zone Tension Water (-)");
  p.add_double_to_parameter_list(
      Pfree, "Pfree",
      "Percolation fraction that goes directly to the Lower Zone Free Water storage (-)");
  write_scheme_keys(*this, "(Integer) ", "(Double precision) ");
  write_zone_tail(
      *this, {{"C_tw/M_tw", "(Double precision) Ratio of the initial capacity TW reservoir [-]"},
              {"C_fp/M_fp", "(Double precision) Ratio of the initial capacity FP reservoir [-]"},
              {"C_fs/M_fs", "(Double precision) Ratio of the initial capacity FS reservoir [-]"}});
}

void SAC_SMA_LZ_PRODUCTION_MODEL::read_parameters_sac_sma_lz() {
  SAVING_SWITCHES saving;
  if (begin_parameter_reading(*this, "Read SAC-SMA LZ Production Model Parameters")) {
    parameters.get_double_parameter("M_LZ_TW", parameters_group, M_LZ_TW);
    parameters.get_double_parameter("M_LZ_FP", parameters_group, M_LZ_FP);
    parameters.get_double_parameter("M_LZ_FS", parameters_group, M_LZ_FS);
    parameters.get_double_parameter("K_fp", parameters_group, K_fp);
    parameters.get_double_parameter("K_fs", parameters_group, K_fs);
    parameters.get_double_parameter("R_serv", parameters_group, R_serv, 0.0);
    parameters.get_double_parameter("Pfree", parameters_group, Pfree, 0.0);
    require_capacity(*this, "M_LZ_TW", M_LZ_TW);
    require_capacity(*this, "M_LZ_FP", M_LZ_FP);
    require_capacity(*this, "M_LZ_FS", M_LZ_FS);
    require_not_negative(*this, "K_fp", K_fp);
    require_fraction(*this, "K_fp", K_fp);
    require_not_negative(*this, "K_fs", K_fs);
    require_fraction(*this, "K_fs", K_fs);
    require_fraction(*this, "R_serv", R_serv);
    require_fraction(*this, "Pfree", Pfree);
    compute_lz_derived_constants_sac_sma();
    install_procedures();
    read_zone_scheme(*this, lz_texts);
    stage_iteration_procedure = &SAC_SMA_LZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_sac_sma_lz;
    saving = read_saving_switches(*this, "IV");
  }
  const int32_t n = series_length();
  state_saved = saving.state;
  fluxes_saved = saving.fluxes;
  for (Array1<double>* series : {&C_tw_series, &C_fp_series, &C_fs_series}) {
    make_series(*series, state_saved, n);
  }
  for (Array1<double>* series : {&e3_series, &qfp_series, &qfs_series, &qintw_series, &qinfp_series,
                                 &qinfs_series, &qouttw_series, &qoutfp_series, &qoutfs_series}) {
    make_series(*series, fluxes_saved, n);
  }
  state_saver = state_saved ? &SAC_SMA_LZ_PRODUCTION_MODEL::save_state_sac_sma_lz
                            : &SAC_SMA_LZ_PRODUCTION_MODEL::skip_saving_state_sac_sma_lz;
  flux_saver = fluxes_saved ? &SAC_SMA_LZ_PRODUCTION_MODEL::save_fluxes_sac_sma_lz
                            : &SAC_SMA_LZ_PRODUCTION_MODEL::skip_saving_fluxes_sac_sma_lz;
  percolation.new_value = percolation.old_value = percolation.stage = 0.0;
  reset_initial_conditions_sac_sma_lz();
  C_tw.dxdt = C_fp.dxdt = C_fs.dxdt = 0.0;
  qfp = qfs = qbf = e3 = qintw = qinfp = qinfs = qouttw = qoutfp = qoutfs = 0.0;
  lz_deficit_ratio = 0.0;
}

// ---- assessment ------------------------------------------------------------------------------

void SAC_SMA_ASSESSMENT_MODEL::install_default_procedures_sac_sma_assessment() {
  Riva = 0.0;
  Side = 0.0;
  write_default_parameters_sac_sma_assessment();
}

void SAC_SMA_ASSESSMENT_MODEL::write_default_parameters_sac_sma_assessment() {
  DYNAMIC_LIST_OF_PARAM& p = default_group(default_parameters, parameters_group);
  p.add_double_to_parameter_list(Riva, "Riva", "Riparian vegetation area fraction (-)");
  p.add_double_to_parameter_list(
      Side, "Side", "Ratio of the deep percolation from Lower Zone Free Water Storage (-)");
  write_default_parameter_file(*this);
}

void SAC_SMA_ASSESSMENT_MODEL::read_parameters_sac_sma_assessment() {
  if (begin_parameter_reading(*this, "Read SAC SMA assessment Model Parameters")) {
    parameters.get_double_parameter("Riva", parameters_group, Riva);
    parameters.get_double_parameter("Side", parameters_group, Side);
    require_fraction(*this, "Riva", Riva);
    require_not_negative(*this, "Side", Side);
  }
  const int32_t n = count_of_steps(simulation_end - simulation_start, time_step);
  time_step /= 3600.0;
  set_initial_conditions_sac_sma_assessment();
  for (Array1<double>* series :
       {&outflow_series, &total_evaporation_series, &Qof_series, &Qif_series, &Qbf_series,
        &Qsubbf_series, &Qsurf_series, &Qbase_series}) {
    STORAGE_MODULE::make_series(*series, true, n);
  }
}

}  // namespace nolt
