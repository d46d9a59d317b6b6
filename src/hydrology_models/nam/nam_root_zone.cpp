#include "hydrology_models/nam/nam_root_zone.hpp"

#include "core/console/console.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"

namespace nolt {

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
