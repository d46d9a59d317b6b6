#include "hydrology_models/hbv/hbv_uz.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/console.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"

namespace nolt {

double compute_near_surface_flow_hbv_uz(const HBV_UZ_PRODUCTION_MODEL& m) {
  return m.su.xs > m.su_max ? m.kr * (m.su.xs - m.su_max) : 0.0;
}

double compute_interflow_hbv_uz(const HBV_UZ_PRODUCTION_MODEL& m) { return m.kif * m.su.xs; }

double compute_nonlinear_interflow_hbv_uz(const HBV_UZ_PRODUCTION_MODEL& m) {
  return m.kif * std::pow(m.su.xs, 1.0 + m.alpha);
}

double compute_percolation_hbv_uz(const HBV_UZ_PRODUCTION_MODEL& m) { return m.kperc * m.su.xs; }

HBV_UZ_PRODUCTION_MODEL::HBV_UZ_PRODUCTION_MODEL() {
  module_name = "HBV Runoff and interflow Production Model";
  carry_outflow(7, &qif);
  carry_outflow(8, &qr);
}

void HBV_UZ_PRODUCTION_MODEL::install_procedures() {
  interflow_law = hbv_version == 1 ? compute_nonlinear_interflow_hbv_uz : compute_interflow_hbv_uz;
}

void HBV_UZ_PRODUCTION_MODEL::init_hbv_uz_module() {
  impose_model_parameters_hbv_uz();
  read_parameters_hbv_uz();
}

void HBV_UZ_PRODUCTION_MODEL::impose_model_parameters_hbv_uz() {
  write_log_entry("Impose Model Parameters for HBV Runoff and interflow Production Model");
}

void HBV_UZ_PRODUCTION_MODEL::set_initial_conditions_hbv_uz() {
  su = STORE{initial_ratio_above_capacity("Su/Su max") * su_max, 0.0, 0.0, 0.0};
  net_input_new = net_input_old = net_input_stage = 0.0;
  qr = qif = qperc = 0.0;
  clear_owed_step_outflows();
}

void HBV_UZ_PRODUCTION_MODEL::reset_initial_conditions_hbv_uz() {
  su.x = initial_ratio_above_capacity("Su/Su max") * su_max;
  su.x0 = 0.0;
  su.xs = 0.0;
  rk_stage = -1;
}

void HBV_UZ_PRODUCTION_MODEL::get_parameters_column_hbv_uz(double* first, int32_t stride,
                                                           int32_t width) {
  if (hbv_version == 1) {
    get_parameter_column(first, stride, width, {su_max, kr, kif, kperc, alpha});
  } else {
    get_parameter_column(first, stride, width, {su_max, kr, kif, kperc});
  }
}

void HBV_UZ_PRODUCTION_MODEL::set_parameters_from_column_hbv_uz(const double* first, int32_t stride,
                                                                int32_t width) {
  if (hbv_version == 1) {
    put_parameter_column(first, stride, width, {&su_max, &kr, &kif, &kperc, &alpha});
  } else {
    put_parameter_column(first, stride, width, {&su_max, &kr, &kif, &kperc});
  }
  reset_initial_conditions_hbv_uz();
}

void HBV_UZ_PRODUCTION_MODEL::list_parameters_hbv_uz(Array1<int32_t>& identifiers,
                                                     int32_t& set_count, int32_t& parameter_count) {
  list_identifiers({53, 54, 55, 56, 59}, hbv_version == 1 ? 5 : 4, identifiers, set_count,
                   parameter_count);
}

void HBV_UZ_PRODUCTION_MODEL::get_output_pointer_hbv_uz(double*& reference, int32_t code) {
  if (code == 7) reference = &qif;
  if (code == 8) reference = &qr;
  if (code == 22) reference = &qperc;
}

void HBV_UZ_PRODUCTION_MODEL::close_results_hbv_uz() {
  write_saved_group(state_saved, {{"_Su", &su_series}});
  write_saved_group(fluxes_saved, {{"_qr", &qr_series},
                                   {"_qif", &qif_series},
                                   {"_qperc", &qperc_series},
                                   {"_qcap", &qcap_series}});
}

void HBV_UZ_PRODUCTION_MODEL::connect_hbv_uz(MESH_GEN& partner, int32_t code) {
  if (code == 20) {
    take_value_reference(partner, code, recharge_link);
    soil = dynamic_cast<const HBV_SOIL_PRODUCTION_MODEL*>(&partner);
  }
  if (code == 21) take_value_reference(partner, code, capillary_link);
  if (code == 17) take_value_reference(partner, code, third_link);
}

void HBV_UZ_PRODUCTION_MODEL::clear_results_hbv_uz(std::optional<int32_t> first_step) {
  for (Array1<double>* series :
       {&su_series, &qr_series, &qif_series, &qperc_series, &qcap_series}) {
    clear_from_step(*series, first_step);
  }
}

void HBV_UZ_PRODUCTION_MODEL::list_activated_variables_hbv_uz(Array1<int32_t>& list) {
  list_saved_variables({{901, fluxes_saved},
                        {902, fluxes_saved},
                        {909, state_saved},
                        {906, fluxes_saved},
                        {907, fluxes_saved}},
                       list);
}

void HBV_UZ_PRODUCTION_MODEL::copy_activated_variables_hbv_uz(Array2<double>& matrix) {
  copy_saved_variables({{&qr_series, fluxes_saved},
                        {&qif_series, fluxes_saved},
                        {&su_series, state_saved},
                        {&qperc_series, fluxes_saved},
                        {&qcap_series, fluxes_saved}},
                       matrix);
}

void HBV_UZ_PRODUCTION_MODEL::stage_value_hbv_uz() {
  su.xs = su.x0 + time_step * su.dxdt;
  // On the module's own stages a stage below 0 is a predictor, as in the soil: only the
  // step's storage is brought back to the water it had (limit_own_step_to_its_water).
  if (rk_stage_count >= 1) return;
  clip_stage_storage(su.xs, hbv_clipping_tolerance,
                     "WARNING : Su is negative and might not be negligeable, s.t. Su =");
}

void HBV_UZ_PRODUCTION_MODEL::derivative_hbv_uz() {
  su.dxdt = input_value(recharge_link) - (qr + qif + qperc + input_value(capillary_link));
}

void HBV_UZ_PRODUCTION_MODEL::accumulate_stage_hbv_uz() {
  const double start = su.x0;
  accumulate_store(su);
  if (rk_stage_count >= 1 && rk_stage == scheme_stage_count() && su.x < 0.0) {
    limit_own_step_to_its_water(start);
  }
}

void HBV_UZ_PRODUCTION_MODEL::limit_own_step_to_its_water(double start) {
  double shown = su.x;
  clip_stage_storage(shown, hbv_clipping_tolerance,
                     "WARNING : Su is negative and might not be negligeable, s.t. Su =");
  // The soil, limited to its own water after a wet step, recharged less than its flux pass
  // said, which this store's outflows had counted on. The capillary rise has gone into the
  // soil already; the outflows are brought to the water there was. The outlet counted the
  // near-surface flow and interflow at the flux pass; the percolation, which the transfer
  // module takes later in this step, gives up its water first. What the two others still let
  // out less is given back from their next values. Cut at 0 with its rates left whole, the
  // store made water that no rain brought.
  const double dt = time_step;
  const double capillary_rise = input_value(capillary_link);
  const double net_in = (su.x - start) / dt + (qr + qif + qperc + capillary_rise);
  const double counted_qr = qr, counted_qif = qif;
  const double water = start / dt + net_in - capillary_rise;
  // So the outlet keeps what it counted in the step it counted it wherever the percolation
  // holds the shortfall; beyond it both flows are scaled alike.
  if (qr + qif <= water) {
    qperc = std::max(std::min(qperc, water - (qr + qif)), 0.0);
  } else {
    qperc = 0.0;
    limit_outflows(water, qif, qr);
  }
  owe_step_outflow(&qr, counted_qr - qr);
  owe_step_outflow(&qif, counted_qif - qif);
  su.x = std::max(start + dt * (net_in - (qr + qif + qperc + capillary_rise)), 0.0);
  su.xs = su.x;
  su.x0 = su.x;
}

void HBV_UZ_PRODUCTION_MODEL::shift_inputs_hbv_uz() {
  net_input_old = net_input_new;
  net_input_stage = net_input_new;
  net_input_new = input_value(recharge_link) - input_value(capillary_link);
  shift_store(su);
}

void HBV_UZ_PRODUCTION_MODEL::run_stages_and_save_state_hbv_uz() {
  (this->*stage_routine)();
  (this->*state_saver)();
}

void HBV_UZ_PRODUCTION_MODEL::compute_fluxes_hbv_uz() {
  qr = near_surface_flow_law(*this);
  qif = interflow_law(*this);
  qperc = percolation_law(*this);
  // The outflows, capillary rise included, stay within the stored water and the recharge of
  // the soil's flux pass of this stage; the soil's capillary rise is scaled where it lives.
  double no_capillary_rise = 0.0;
  double* capillary_rise = capillary_link != nullptr ? capillary_link : &no_capillary_rise;
  limit_outflows(su.x0 / time_step + input_value(recharge_link),
                 qperc, qif, *capillary_rise, qr);
  // On the modules' own stages the outlet counts the near-surface flow and interflow now, and
  // the next step lets them out: they are kept within the water that step is sure to hold, the
  // stored water and what the soil is sure to pass on should that step be dry. Beyond it the
  // store fell short after a storm and the outlet had counted water it never let out (up to
  // 217 mm after a storm of 300 mm where the interflow outruns the percolation), given back
  // only from the flows of a later storm. The percolation, taken in that step, is left whole:
  // it gives up its water first when the step's rain is short.
  if (rk_stage_count >= 1 && soil != nullptr && soil->rk_stage_count >= 1) {
    const double shortfall = soil->own_step_shortfall_to_upper_zone();
    if (shortfall > 0.0) {
      limit_outflows(su.x0 / time_step + input_value(recharge_link) - *capillary_rise - shortfall,
                     qif, qr);
    }
  }
  carry_step_outflows();
  (this->*flux_saver)();
}

void HBV_UZ_PRODUCTION_MODEL::save_state_hbv_uz() { store_at_step(su_series, current_step, su.x); }

void HBV_UZ_PRODUCTION_MODEL::save_fluxes_hbv_uz() {
  store_at_step(qr_series, current_step, qr);
  store_at_step(qif_series, current_step, qif);
  store_at_step(qperc_series, current_step, qperc);
  store_at_step(qcap_series, current_step, input_value(capillary_link));
}

void HBV_UZ_PRODUCTION_MODEL::destroy_hbv_uz() {
  write_list() << "Destructing the HBV_UZ_production_model object ...";
  near_surface_flow_law = interflow_law = percolation_law = nullptr;
  stage_routine = state_saver = flux_saver = nullptr;
  recharge_link = capillary_link = third_link = nullptr;
  soil = nullptr;
  for (Array1<double>* series :
       {&su_series, &qr_series, &qif_series, &qperc_series, &qcap_series}) {
    series->deallocate();
  }
  state_saved = fluxes_saved = false;
  log.close_log_file();
}

}  // namespace nolt
