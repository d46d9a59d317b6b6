#include "hydrology_models/sac_sma/sac_sma_uz.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/console.hpp"

namespace nolt {

double compute_overflow_rate_sac_sma_uz(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double c,
                                        double capacity) {
  return std::max((c - capacity) / m.time_step, 0.0);
}

double compute_uz_tension_evaporation_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double pet,
                                              double ctw) {
  return std::min(pet * ctw / m.M_UZ_TW, pet);
}

double compute_residual_evaporation_demand_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL&, double pet,
                                                   double e1) {
  return pet - e1;
}

double compute_adimp_evaporation_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double e1, double e2,
                                         double r, double cad, double ctw) {
  // The area's tension water left after the step's evaporation e1 is a depth: the rate e1
  // counts over the step. Where the store holds less than the upper zone's tension water the
  // share is negative; evaporation takes water and never gives it, so it stops at 0. A store
  // that a storm has lifted above its capacity, until its overflow lets the excess out, meets
  // the whole demand and no more: a share above 1 evaporated above the potential rate.
  const double capacity = m.M_UZ_TW + m.lz_tension_capacity();
  const double left = std::min(cad - e1 * m.time_step - ctw, capacity);
  return std::max(e1 + (r + e2) * left / capacity, 0.0);
}

double compute_no_adimp_evaporation_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL&, double, double,
                                            double, double, double) {
  return 0.0;
}

double compute_uz_free_to_tension_transfer_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double ctw,
                                                   double cfw) {
  // Each content enters as at least its capacity: only free water above M_UZ_FW moves.
  const double moved = std::max(cfw, m.M_UZ_FW) * m.M_UZ_TW - std::max(ctw, m.M_UZ_TW) * m.M_UZ_FW;
  return std::max(moved / (m.M_UZ_TW + m.M_UZ_FW) / m.time_step, 0.0);
}

double compute_interflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cfw) {
  return m.K_if * cfw;
}

double compute_percolation_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cfw) {
  // A lower zone above its capacities (negative deficit) asks for the base demand alone: a
  // negative number has no real non-integer power.
  const double deficit = std::max(input_value(m.lz_deficit_ratio_link), 0.0);
  return input_value(m.lz_base_demand_link) * std::min(cfw / m.M_UZ_FW, 1.0) *
         (1.0 + m.Z_perc * std::pow(deficit, m.R_exp));
}

double compute_adimp_direct_runoff_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cad,
                                           double ctw, double inflow) {
  if (inflow == 0.0) return 0.0;
  // The direct runoff is a share of the inflow: a store whose content differs from the upper
  // zone's tension water by more than the lower zone's tension capacity sends all of it.
  const double ratio = (cad - ctw) / m.lz_tension_capacity();
  return inflow * std::min(ratio * ratio, 1.0);
}

double compute_no_adimp_direct_runoff_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL&, double, double,
                                              double) {
  return 0.0;
}

double compute_adimp_inflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL&, double inflow,
                                    double direct, double surface) {
  if (inflow == 0.0) return 0.0;
  return (1.0 - direct / inflow) * surface;
}

double compute_no_adimp_inflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL&, double, double, double) {
  return 0.0;
}

double compute_adimp_overflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cad) {
  // A depth above the capacity, summed with rates: turned into a rate over the step.
  return std::max(cad - m.M_UZ_TW - m.lz_tension_capacity(), 0.0) / m.time_step;
}

double compute_no_adimp_overflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL&, double) { return 0.0; }

double copy_flux_value_sac_sma_uz(const SAC_SMA_UZ_PRODUCTION_MODEL&, double x) { return x; }

double zero_flux_value_sac_sma_uz(const SAC_SMA_UZ_PRODUCTION_MODEL&, double) { return 0.0; }

SAC_SMA_UZ_PRODUCTION_MODEL::SAC_SMA_UZ_PRODUCTION_MODEL() {
  module_name = "SAC-SMA UZ Production Model";
  // What the assessment totals: the runoffs, the rain and demand of the stages and the
  // evaporations.
  carry_outflow(7, &qif);
  carry_outflow(25, &qdr);
  carry_outflow(26, &qsr);
  carry_outflow(27, &pet.stage);
  carry_outflow(31, &rain.stage);
  carry_outflow(32, &uz_evaporation);
  carry_outflow(34, &e5);
}

void SAC_SMA_UZ_PRODUCTION_MODEL::install_procedures() {
  const bool adimp = S_adimp > 0.0;
  adimp_evaporation_procedure =
      adimp ? compute_adimp_evaporation_sac_sma : compute_no_adimp_evaporation_sac_sma;
  adimp_direct_runoff_procedure =
      adimp ? compute_adimp_direct_runoff_sac_sma : compute_no_adimp_direct_runoff_sac_sma;
  adimp_surface_runoff_procedure =
      adimp ? compute_adimp_inflow_sac_sma : compute_no_adimp_inflow_sac_sma;
  adimp_overflow_procedure =
      adimp ? compute_adimp_overflow_sac_sma : compute_no_adimp_overflow_sac_sma;
  adimp_inflow_procedure = adimp ? copy_flux_value_sac_sma_uz : zero_flux_value_sac_sma_uz;
}

void SAC_SMA_UZ_PRODUCTION_MODEL::init_sac_sma_uz_module() {
  impose_model_parameters_sac_sma_uz();
  read_parameters_sac_sma_uz();
}

void SAC_SMA_UZ_PRODUCTION_MODEL::impose_model_parameters_sac_sma_uz() {
  write_log_entry("Impose Model Parameters for SAC-SMA UZ Production Model");
}

void SAC_SMA_UZ_PRODUCTION_MODEL::set_initial_conditions_sac_sma_uz() {
  C_tw = STORE{initial_ratio_above_capacity("C_tw/M_tw") * M_UZ_TW, 0.0, 0.0, 0.0};
  C_fw = STORE{initial_ratio_above_capacity("C_fw/M_fw") * M_UZ_FW, 0.0, 0.0, 0.0};
  C_adimp =
      STORE{initial_ratio_above_capacity("C_adim/(M_UZ_TW+M_UZ_TW)") * M_UZ_TW, 0.0, 0.0, 0.0};
  rain = STAGE_INPUT{0.0, 0.0, 0.0, rain.link};
  pet = STAGE_INPUT{0.0, 0.0, 0.0, pet.link};
  qsr = qdr = qif = qperc = qtf = qft = e1 = e2 = e5 = 0.0;
  residual_demand = qinadimp = uz_evaporation = 0.0;
}

void SAC_SMA_UZ_PRODUCTION_MODEL::reset_initial_conditions_sac_sma_uz() {
  C_tw.x = initial_ratio_above_capacity("C_tw/M_tw") * M_UZ_TW;
  C_fw.x = initial_ratio_above_capacity("C_fw/M_fw") * M_UZ_FW;
  C_adimp.x = initial_ratio_above_capacity("C_adim/(M_UZ_TW+M_UZ_TW)") * total_tension_capacity;
  for (STORE* store : {&C_tw, &C_fw, &C_adimp}) store->x0 = store->xs = 0.0;
}

void SAC_SMA_UZ_PRODUCTION_MODEL::get_parameters_column_sac_sma_uz(double* first, int32_t stride,
                                                                   int32_t width) {
  get_parameter_column(
      first, stride, width,
      {M_UZ_TW, M_UZ_FW, K_if, Z_perc, R_exp, S_adimp, S_impv, lz_tension_capacity()});
}

void SAC_SMA_UZ_PRODUCTION_MODEL::set_parameters_from_column_sac_sma_uz(const double* first,
                                                                        int32_t stride,
                                                                        int32_t width) {
  double lz_capacity = lz_tension_capacity();
  put_parameter_column(
      first, stride, width,
      {&M_UZ_TW, &M_UZ_FW, &K_if, &Z_perc, &R_exp, &S_adimp, &S_impv, &lz_capacity});
  if (lz_tension_capacity_link != nullptr) *lz_tension_capacity_link = lz_capacity;
  reset_initial_conditions_sac_sma_uz();
}

void SAC_SMA_UZ_PRODUCTION_MODEL::list_parameters_sac_sma_uz(Array1<int32_t>& identifiers,
                                                             int32_t& set_count,
                                                             int32_t& parameter_count) {
  list_identifiers({60, 61, 65, 68, 69, 78, 79, 62}, 8, identifiers, set_count, parameter_count);
}

void SAC_SMA_UZ_PRODUCTION_MODEL::get_output_pointer_sac_sma_uz(double*& reference, int32_t code) {
  switch (code) {
    case 7:
      reference = &qif;
      break;
    case 22:
      reference = &qperc;
      break;
    case 25:
      reference = &qdr;
      break;
    case 26:
      reference = &qsr;
      break;
    case 27:
      reference = &pet.stage;
      break;
    case 28:
      reference = &residual_demand;
      break;
    case 30:
      reference = &M_UZ_TW;
      break;
    case 31:
      reference = &rain.stage;
      break;
    case 32:
      reference = &uz_evaporation;
      break;
    case 34:
      reference = &e5;
      break;
    case 35:
      reference = &S_adimp;
      break;
    case 36:
      reference = &S_impv;
      break;
    default:
      break;
  }
}

void SAC_SMA_UZ_PRODUCTION_MODEL::close_results_sac_sma_uz() {
  write_saved_group(state_saved,
                    {{"_Ctw", &C_tw_series}, {"_Cfw", &C_fw_series}, {"_Cadimp", &C_adimp_series}});
  write_saved_group(fluxes_saved, {{"_e1", &e1_series},
                                   {"_e2", &e2_series},
                                   {"_e5", &e5_series},
                                   {"_qft", &qft_series},
                                   {"_qtf", &qtf_series},
                                   {"_qif", &qif_series},
                                   {"_qperc", &qperc_series},
                                   {"_qsr", &qsr_series},
                                   {"_qinadimp", &qinadimp_series},
                                   {"_qdr", &qdr_series}});
}

void SAC_SMA_UZ_PRODUCTION_MODEL::connect_sac_sma_uz(MESH_GEN& partner, int32_t code) {
  double* reference = nullptr;
  switch (code) {
    case 1:
      take_value_reference(partner, code, reference);
      rain.link = reference;
      break;
    case 3:
      take_value_reference(partner, code, reference);
      pet.link = reference;
      break;
    case 22:
      take_value_reference(partner, code, reference);
      lz_base_demand_link = reference;
      break;
    case 29:
      take_value_reference(partner, code, reference);
      lz_deficit_ratio_link = reference;
      break;
    case 30:
      take_value_reference(partner, code, lz_tension_capacity_link);
      break;
    default:
      break;
  }
}

void SAC_SMA_UZ_PRODUCTION_MODEL::clear_results_sac_sma_uz(std::optional<int32_t> first_step) {
  for (Array1<double>* series : {&C_tw_series, &C_fw_series, &C_adimp_series, &e1_series,
                                 &e2_series, &e5_series, &qtf_series, &qft_series, &qif_series,
                                 &qperc_series, &qsr_series, &qinadimp_series, &qdr_series}) {
    clear_from_step(*series, first_step);
  }
}

void SAC_SMA_UZ_PRODUCTION_MODEL::list_activated_variables_sac_sma_uz(Array1<int32_t>& list) {
  list_saved_variables({{1014, state_saved},
                        {1015, state_saved},
                        {1016, state_saved},
                        {1008, fluxes_saved},
                        {1009, fluxes_saved},
                        {1010, fluxes_saved}},
                       list);
}

void SAC_SMA_UZ_PRODUCTION_MODEL::copy_activated_variables_sac_sma_uz(Array2<double>& matrix) {
  copy_saved_variables({{&C_tw_series, state_saved},
                        {&C_fw_series, state_saved},
                        {&C_adimp_series, state_saved},
                        {&e1_series, fluxes_saved},
                        {&e2_series, fluxes_saved},
                        {&e5_series, fluxes_saved}},
                       matrix);
}

void SAC_SMA_UZ_PRODUCTION_MODEL::stage_value_sac_sma_uz() {
  C_tw.xs = C_tw.x0 + time_step * C_tw.dxdt;
  C_fw.xs = C_fw.x0 + time_step * C_fw.dxdt;
  C_adimp.xs = C_adimp.x0 + time_step * C_adimp.dxdt;
  clip_stage_storage(C_tw.xs, sac_sma_clipping_tolerance, "ERROR : C_tw < 0 s.t C_tw=");
  clip_stage_storage(C_fw.xs, sac_sma_clipping_tolerance, "ERROR : C_fw < 0 s.t C_fw=");
  clip_stage_storage(C_adimp.xs, sac_sma_clipping_tolerance, "ERROR : C_adimp < 0 s.t C_adimp=");
}

void SAC_SMA_UZ_PRODUCTION_MODEL::derivative_sac_sma_uz() {
  C_tw.dxdt = rain.stage + qft - (e1 + qtf);
  C_fw.dxdt = qtf - (e2 + qsr + qif + qperc + qft);
  // The area's store takes its rain (0 without the area) and lets out its runoff and
  // evaporation.
  C_adimp.dxdt = adimp_inflow_procedure(*this, rain.stage) - (qdr + e5);
  advance_stage_input(rain);
  advance_stage_input(pet);
}

void SAC_SMA_UZ_PRODUCTION_MODEL::accumulate_stage_sac_sma_uz() {
  accumulate_store(C_tw);
  accumulate_store(C_fw);
  accumulate_store(C_adimp);
}

void SAC_SMA_UZ_PRODUCTION_MODEL::shift_inputs_sac_sma_uz() {
  shift_stage_input(pet);
  shift_stage_input(rain);
  shift_store(C_tw);
  shift_store(C_fw);
  shift_store(C_adimp);
}

void SAC_SMA_UZ_PRODUCTION_MODEL::run_stages_and_save_state_sac_sma_uz() {
  (this->*stage_iteration_procedure)();
  (this->*state_saver)();
}

void empty_both_free_and_tension_water(double held_tw, double held_fw, double& e1, double& qtf,
                                       double& qft, std::initializer_list<double*> free_outflows) {
  const double out_tw = e1 + qtf;
  if (!(out_tw > held_tw + qft)) return;
  double out_fw = qft;
  for (const double* rate : free_outflows) out_fw += *rate;
  // Both stores give exactly what they hold and receive from each other:
  // g1 out_tw = held_tw + g2 qft and g2 out_fw = held_fw + g1 qtf.
  const double d = out_tw * out_fw - qtf * qft;
  const double g2 = d > 0.0 ? std::min((held_fw * out_tw + qtf * held_tw) / d, 1.0) : 0.0;
  const double g1 = std::min((held_tw + g2 * qft) / out_tw, 1.0);
  e1 *= g1;
  qtf *= g1;
  qft *= g2;
  for (double* rate : free_outflows) *rate *= g2;
}

void SAC_SMA_UZ_PRODUCTION_MODEL::compute_fluxes_sac_sma_uz() {
  const double dt = time_step;
  const double p = rain.stage;
  const double demand = pet.stage;
  e1 = tension_evaporation_procedure(*this, demand, C_tw.xs);
  qft = free_to_tension_procedure(*this, C_tw.xs, C_fw.xs);
  qtf = compute_overflow_rate_sac_sma_uz(*this, C_tw.xs, M_UZ_TW);
  limit_outflows(C_tw.x0 / dt + p + qft, e1, qtf);
  e2 = free_evaporation_procedure(*this, demand, e1);
  qsr = compute_overflow_rate_sac_sma_uz(*this, C_fw.xs, M_UZ_FW);
  qif = interflow_procedure(*this, C_fw.xs);
  qperc = percolation_procedure(*this, C_fw.xs);
  // The overflow leaves the same water as the other outflows: left out of the limitation, it
  // and they could both take the water above capacity and empty the store below 0.
  limit_outflows(C_fw.x0 / dt + qtf, qif, e2, qperc, qft, qsr);
  empty_both_free_and_tension_water(C_tw.x0 / dt + p, C_fw.x0 / dt, e1, qtf, qft,
                                    {&qif, &e2, &qperc, &qsr});
  residual_demand = demand - e1 - e2;
  uz_evaporation = e1 + e2;
  e5 = adimp_evaporation_procedure(*this, e1, e2, residual_demand, C_adimp.xs, C_tw.xs);
  qinadimp = adimp_inflow_procedure(*this, qtf);
  double direct = adimp_direct_runoff_procedure(*this, C_adimp.xs, C_tw.xs, qinadimp);
  double surface = adimp_surface_runoff_procedure(*this, qinadimp, direct, qsr);
  double overflow = adimp_overflow_procedure(*this, C_adimp.xs);
  // The area's outflows stay within what it holds and the rain of the stage that lets them
  // out. On the module's own stages (two or more) the last one takes the next step's rain,
  // which may be none: they then stay within what it holds, else that stage fell below 0 and
  // its cut made water.
  const double area_rain = rk_stage_count >= 2 ? 0.0 : p;
  limit_outflows(C_adimp.x0 / dt + adimp_inflow_procedure(*this, area_rain), e5, direct, surface,
                 overflow);
  qdr = direct + surface + overflow;
  carry_step_outflows();
  (this->*flux_saver)();
}

void SAC_SMA_UZ_PRODUCTION_MODEL::save_state_sac_sma_uz() {
  store_at_step(C_tw_series, current_step, C_tw.x);
  store_at_step(C_fw_series, current_step, C_fw.x);
  store_at_step(C_adimp_series, current_step, C_adimp.x);
}

void SAC_SMA_UZ_PRODUCTION_MODEL::save_fluxes_sac_sma_uz() {
  store_at_step(e1_series, current_step, e1);
  store_at_step(e2_series, current_step, e2);
  store_at_step(e5_series, current_step, e5);
  store_at_step(qtf_series, current_step, qtf);
  store_at_step(qft_series, current_step, qft);
  store_at_step(qif_series, current_step, qif);
  store_at_step(qperc_series, current_step, qperc);
  store_at_step(qsr_series, current_step, qsr);
  store_at_step(qinadimp_series, current_step, qinadimp);
  store_at_step(qdr_series, current_step, qdr);
}

void SAC_SMA_UZ_PRODUCTION_MODEL::destroy_sac_sma_uz() {
  write_list() << "Destructing the SAC_SMA_UZ_production_model object ...";
  tension_evaporation_procedure = free_evaporation_procedure = free_to_tension_procedure = nullptr;
  adimp_evaporation_procedure = nullptr;
  interflow_procedure = percolation_procedure = adimp_overflow_procedure = nullptr;
  adimp_inflow_procedure = nullptr;
  adimp_direct_runoff_procedure = adimp_surface_runoff_procedure = nullptr;
  stage_iteration_procedure = state_saver = flux_saver = nullptr;
  rain.link = pet.link = nullptr;
  lz_base_demand_link = lz_deficit_ratio_link = nullptr;
  lz_tension_capacity_link = nullptr;
  for (Array1<double>* series : {&C_tw_series, &C_fw_series, &C_adimp_series, &e1_series,
                                 &e2_series, &e5_series, &qtf_series, &qft_series, &qif_series,
                                 &qperc_series, &qsr_series, &qinadimp_series, &qdr_series}) {
    series->deallocate();
  }
  state_saved = fluxes_saved = false;
  log.close_log_file();
}

}  // namespace nolt
