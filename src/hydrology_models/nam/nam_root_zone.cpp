#include "hydrology_models/nam/nam_root_zone.hpp"

#include "core/console/console.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"

namespace nolt {

double compute_root_zone_evapotranspiration_nam(const NAM_RZ_PRODUCTION_MODEL& m, double l,
                                                double demand) {
  return demand * l / m.L_max;
}

double compute_groundwater_recharge_nam(const NAM_RZ_PRODUCTION_MODEL& m, double l, double inflow) {
  return positive_part(inflow * (l / m.L_max - m.TG) / (1.0 - m.TG));
}

NAM_RZ_PRODUCTION_MODEL::NAM_RZ_PRODUCTION_MODEL() {
  module_name = "NAM Root Zone Production Model";
}

void NAM_RZ_PRODUCTION_MODEL::install_procedures() {
  evapotranspiration_procedure = compute_root_zone_evapotranspiration_nam;
  recharge_procedure = compute_groundwater_recharge_nam;
  stage_iteration_procedure = &NAM_RZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_root_zone;
}

void NAM_RZ_PRODUCTION_MODEL::init_nam_root_zone_module() {
  impose_model_parameters_nam_root_zone();
  read_parameters_nam_root_zone();
}

void NAM_RZ_PRODUCTION_MODEL::impose_model_parameters_nam_root_zone() {
  write_log_entry("Impose Model Parameters for NAM Root Zone Production Model");
}

void NAM_RZ_PRODUCTION_MODEL::set_initial_conditions_nam_root_zone() {
  reset_initial_conditions_nam_root_zone();
  erz = qg = recharge_output = 0.0;
  inflow.new_value = inflow.old_value = inflow.stage = 0.0;
}

void NAM_RZ_PRODUCTION_MODEL::reset_initial_conditions_nam_root_zone() {
  L.x = initial_ratio("L/L_max") * L_max;
  L.x0 = L.xs = 0.0;
}

void NAM_RZ_PRODUCTION_MODEL::get_parameters_column_nam_root_zone(double* first, int32_t stride,
                                                                  int32_t width) {
  get_parameter_column(first, stride, width, {L_max, TG, C_area});
}

void NAM_RZ_PRODUCTION_MODEL::set_parameters_from_column_nam_root_zone(const double* first,
                                                                       int32_t stride,
                                                                       int32_t width) {
  put_parameter_column(first, stride, width, {&L_max, &TG, &C_area});
  reset_initial_conditions_nam_root_zone();
}

void NAM_RZ_PRODUCTION_MODEL::list_parameters_nam_root_zone(Array1<int32_t>& identifiers,
                                                            int32_t& set_count,
                                                            int32_t& parameter_count) {
  list_identifiers({87, 88, 94}, 3, identifiers, set_count, parameter_count);
}

void NAM_RZ_PRODUCTION_MODEL::get_output_pointer_nam_root_zone(double*& reference, int32_t code) {
  if (code == 37) reference = &L_ratio;
  if (code == 20) reference = &recharge_output;
}

void NAM_RZ_PRODUCTION_MODEL::close_results_nam_root_zone() {
  write_saved_group(state_saved, {{"_L", &L_series}});
  write_saved_group(fluxes_saved, {{"_erz", &erz_series}, {"_qg", &qg_series}});
}

void NAM_RZ_PRODUCTION_MODEL::connect_nam_root_zone(MESH_GEN& partner, int32_t code) {
  if (code != 21 && code != 22 && code != 27) return;
  double* reference = nullptr;
  take_value_reference(partner, code, reference);
  if (reference == nullptr) return;
  if (code == 22) inflow_link = reference;
  if (code == 21) capillary_flux_link = reference;
  if (code == 27) evaporation_demand_link = reference;
}

void NAM_RZ_PRODUCTION_MODEL::clear_results_nam_root_zone(std::optional<int32_t> first_step) {
  for (Array1<double>* series : {&L_series, &erz_series, &qg_series}) {
    clear_from_step(*series, first_step);
  }
}

void NAM_RZ_PRODUCTION_MODEL::list_activated_variables_nam_root_zone(Array1<int32_t>& list) {
  list_saved_variables({{1108, state_saved}, {1105, fluxes_saved}, {1106, fluxes_saved}}, list);
}

void NAM_RZ_PRODUCTION_MODEL::copy_activated_variables_nam_root_zone(Array2<double>& matrix) {
  copy_saved_variables(
      {{&L_series, state_saved}, {&erz_series, fluxes_saved}, {&qg_series, fluxes_saved}}, matrix);
}

void NAM_RZ_PRODUCTION_MODEL::stage_value_nam_root_zone() {
  L.xs = L.x0 + time_step * L.dxdt;
  clip_stage_storage(L.xs, nam_clipping_tolerance,
                     "WARNING : L is negative and might not be negligeable, s.t. L =");
  update_fill_ratio_nam_root_zone();
}

void NAM_RZ_PRODUCTION_MODEL::derivative_nam_root_zone() {
  L.dxdt = input_value(capillary_flux_link) + input_value(inflow_link) - (erz + qg);
}

void NAM_RZ_PRODUCTION_MODEL::accumulate_stage_nam_root_zone() {
  accumulate_store(L);
  if (rk_stage == scheme_stage_count()) update_fill_ratio_nam_root_zone();
}

void NAM_RZ_PRODUCTION_MODEL::shift_inputs_nam_root_zone() {
  inflow.old_value = inflow.stage = inflow.new_value;
  inflow.new_value = input_value(inflow_link);
  shift_store(L);
}

void NAM_RZ_PRODUCTION_MODEL::run_stages_and_save_state_nam_root_zone() {
  (this->*stage_iteration_procedure)();
  (this->*state_saver)();
}

void NAM_RZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_root_zone() {
  run_runge_kutta_stages_of(*this);
  if (rk_stage_count >= 1) rk_stage = rk_stage_count + 1;
}

void NAM_RZ_PRODUCTION_MODEL::compute_fluxes_nam_root_zone() {
  const double dt = time_step;
  const double q = input_value(inflow_link);
  const double u = input_value(capillary_flux_link);
  erz = evapotranspiration_procedure(*this, L.xs, input_value(evaporation_demand_link));
  qg = recharge_procedure(*this, L.xs, q);
  const double overflow = u + q - (erz + qg) - (L_max - L.x0) / dt;
  // The capillary flux is not counted in the water the step makes available.
  if (!limit_outflows(L.x0 / dt + q, {&erz, &qg}) && overflow > 0.0) {
    qg += overflow;  // what the step would put above L_max leaves as recharge
  }
  recharge_output = qg * C_area;
  (this->*flux_saver)();
}

void NAM_RZ_PRODUCTION_MODEL::save_state_nam_root_zone() {
  store_at_step(L_series, current_step, L.x);
}

void NAM_RZ_PRODUCTION_MODEL::save_fluxes_nam_root_zone() {
  store_at_step(erz_series, current_step, erz);
  store_at_step(qg_series, current_step, qg);
}

void NAM_RZ_PRODUCTION_MODEL::destroy_nam_root_zone() {
  write_list() << "Destructing the NAM_RZ_production_model object ...";
  evapotranspiration_procedure = recharge_procedure = nullptr;
  stage_iteration_procedure = state_saver = flux_saver = nullptr;
  inflow_link = capillary_flux_link = evaporation_demand_link = nullptr;
  for (Array1<double>* series : {&L_series, &erz_series, &qg_series}) series->deallocate();
  state_saved = fluxes_saved = false;
  log.close_log_file();
}

}  // namespace nolt
