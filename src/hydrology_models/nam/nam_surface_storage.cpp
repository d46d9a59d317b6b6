#include "hydrology_models/nam/nam_surface_storage.hpp"

#include "core/console/console.hpp"

namespace nolt {

NAM_SURFACE_STORAGE_PRODUCTION_MODEL::NAM_SURFACE_STORAGE_PRODUCTION_MODEL() {
  module_name = "NAM Surface Storage Production Model";
  carry_outflow(7, &qif);
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::install_procedures() {
  overland_flow_procedure = compute_overland_flow_nam;
  interflow_procedure = compute_interflow_nam;
  evaporation_procedure = copy_flux_value_nam_surface_storage;
  excess_procedure = compute_surface_storage_excess_nam;
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::init_nam_surface_storage_module() {
  impose_model_parameters_nam_surface_storage();
  read_parameters_nam_surface_storage();
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::impose_model_parameters_nam_surface_storage() {
  write_log_entry("Impose Model Parameters for NAM Surface Storage Production Model");
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::set_initial_conditions_vhm_production() {
  U.x = initial_ratio_above_capacity("U/Umax") * Umax;
  U.x0 = U.xs = 0.0;
  rain = STAGE_INPUT{0.0, 0.0, 0.0, rain.link};
  pet = STAGE_INPUT{0.0, 0.0, 0.0, pet.link};
  qinfil = qof = qif = ea = 0.0;
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::reset_initial_conditions_nam_surface_storage() {
  U.x = initial_ratio_above_capacity("U/Umax") * Umax;
  U.x0 = U.xs = 0.0;
  rk_stage = -1;
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::get_parameters_column_nam_surface_storage(
    double* first, int32_t stride, int32_t width) {
  get_parameter_column(first, stride, width, {Umax, TOF, TIF, c_qof, c_kif});
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::set_parameters_from_column_nam_surface_storage(
    const double* first, int32_t stride, int32_t width) {
  put_parameter_column(first, stride, width, {&Umax, &TOF, &TIF, &c_qof, &c_kif});
  reset_initial_conditions_nam_surface_storage();
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::list_parameters_nam_surface_storage(
    Array1<int32_t>& identifiers, int32_t& set_count, int32_t& parameter_count) {
  list_identifiers({82, 83, 84, 85, 86}, 5, identifiers, set_count, parameter_count);
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::get_output_pointer_nam_surface_storage(
    double*& reference, int32_t code) {
  switch (code) {
    case 7:
      reference = &qif;
      break;
    case 8:
      reference = &qof;
      break;
    case 22:
      reference = &qinfil;
      break;
    case 27:
      reference = &pet_residual;
      break;
    case 37:
      reference = &U.xs;
      break;
    default:
      break;
  }
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::close_results_nam_surface_storage() {
  write_saved_group(state_saved, {{"_U", &U_series}});
  write_saved_group(fluxes_saved, {{"_qof", &qof_series},
                                   {"_qif", &qif_series},
                                   {"_qinfil", &qinfil_series},
                                   {"_ea", &ea_series}});
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::connect_nam_surface_storage(MESH_GEN& partner,
                                                                       int32_t code) {
  double* reference = nullptr;
  if (code != 1 && code != 3 && code != 37) return;
  take_value_reference(partner, code, reference);
  if (reference == nullptr) return;
  if (code == 1) rain.link = reference;
  if (code == 3) pet.link = reference;
  if (code == 37) root_zone_ratio_link = reference;
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::clear_results_nam_surface_storage(
    std::optional<int32_t> first_step) {
  for (Array1<double>* series : {&U_series, &qinfil_series, &qof_series, &qif_series, &ea_series}) {
    clear_from_step(*series, first_step);
  }
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::list_activated_variables_nam_surface_storage(
    Array1<int32_t>& list) {
  list_saved_variables({{1107, state_saved}, {1104, fluxes_saved}}, list);
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::copy_activated_variables_nam_surface_storage(
    Array2<double>& matrix) {
  copy_saved_variables({{&U_series, state_saved}, {&ea_series, fluxes_saved}}, matrix);
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::save_state_nam_surface_storage() {
  store_at_step(U_series, current_step, U.x);
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::save_fluxes_nam_surface_storage() {
  store_at_step(qinfil_series, current_step, qinfil);
  store_at_step(qof_series, current_step, qof);
  store_at_step(qif_series, current_step, qif);
  store_at_step(ea_series, current_step, ea);
}

void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::destroy_nam_surface_storage() {
  write_list() << "Destructing the NAM_surface_storage_production_model object ...";
  overland_flow_procedure = interflow_procedure = evaporation_procedure = excess_procedure =
      nullptr;
  stage_iteration_procedure = state_saver = flux_saver = nullptr;
  rain.link = pet.link = root_zone_ratio_link = nullptr;
  for (Array1<double>* series : {&U_series, &qinfil_series, &qof_series, &qif_series, &ea_series}) {
    series->deallocate();
  }
  state_saved = fluxes_saved = false;
  log.close_log_file();
}

}  // namespace nolt
