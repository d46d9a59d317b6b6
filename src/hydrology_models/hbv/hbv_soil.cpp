#include "hydrology_models/hbv/hbv_soil.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/console.hpp"

namespace nolt {

double compute_recharge_hbv_soil(const HBV_SOIL_PRODUCTION_MODEL& m) {
  return m.rain.stage * std::pow(m.u.xs / m.fc, m.beta);
}

double compute_evapotranspiration_hbv_soil(const HBV_SOIL_PRODUCTION_MODEL& m) {
  // Linear from 0 at U = 0 to the potential rate at U = PWP Fc.
  const double x = m.fc * m.pwp;
  return x > m.u.xs ? m.u.xs / x * m.pet.stage : m.pet.stage;
}

double compute_capillary_rise_hbv_soil(const HBV_SOIL_PRODUCTION_MODEL& m) {
  return m.cflux * (1.0 - m.u.xs / m.fc);
}

double compute_no_capillary_rise_hbv_soil(const HBV_SOIL_PRODUCTION_MODEL&) { return 0.0; }

HBV_SOIL_PRODUCTION_MODEL::HBV_SOIL_PRODUCTION_MODEL() {
  module_name = "HBV Soil Production Model";
}

void HBV_SOIL_PRODUCTION_MODEL::install_procedures() {
  const bool on = hbv_version == 1 ? with_capillary != 0 : with_capillary == 1;
  with_capillary = on ? 1 : 0;
  capillary_rise_law = on ? compute_capillary_rise_hbv_soil : compute_no_capillary_rise_hbv_soil;
}

void HBV_SOIL_PRODUCTION_MODEL::init_hbv_soil_module() {
  impose_model_parameters_hbv_soil();
  read_parameters_hbv_soil();
}

void HBV_SOIL_PRODUCTION_MODEL::impose_model_parameters_hbv_soil() {
  write_log_entry("Impose Model Parameters for HBV Soil Production Model");
}

void HBV_SOIL_PRODUCTION_MODEL::set_initial_conditions_hbv_soil() {
  u = STORE{initial_ratio_above_capacity("U/Fc") * fc, 0.0, 0.0, 0.0};
  rain = STAGE_INPUT{0.0, 0.0, 0.0, rain.link};
  pet = STAGE_INPUT{0.0, 0.0, 0.0, pet.link};
  qrech = qcap = etr = 0.0;
}

void HBV_SOIL_PRODUCTION_MODEL::reset_initial_conditions_hbv_soil() {
  u.x = initial_ratio_above_capacity("U/FC") * fc;
  u.x0 = 0.0;
  u.xs = 0.0;
  rk_stage = -1;
}

void HBV_SOIL_PRODUCTION_MODEL::get_parameters_column_hbv_soil(double* first, int32_t stride,
                                                               int32_t width) {
  if (with_capillary == 1) {
    get_parameter_column(first, stride, width, {fc, beta, pwp, cflux});
  } else {
    get_parameter_column(first, stride, width, {fc, beta, pwp});
  }
}

void HBV_SOIL_PRODUCTION_MODEL::set_parameters_from_column_hbv_soil(const double* first,
                                                                    int32_t stride, int32_t width) {
  if (with_capillary == 1) {
    put_parameter_column(first, stride, width, {&fc, &beta, &pwp, &cflux});
  } else {
    put_parameter_column(first, stride, width, {&fc, &beta, &pwp});
  }
  reset_initial_conditions_hbv_soil();
}

void HBV_SOIL_PRODUCTION_MODEL::list_parameters_hbv_soil(Array1<int32_t>& identifiers,
                                                         int32_t& set_count,
                                                         int32_t& parameter_count) {
  list_identifiers({50, 51, 52, 58}, with_capillary == 1 ? 4 : 3, identifiers, set_count,
                   parameter_count);
}

void HBV_SOIL_PRODUCTION_MODEL::get_output_pointer_hbv_soil(double*& reference, int32_t code) {
  if (code == 20) reference = &qrech;
  if (code == 21) reference = &qcap;
}

void HBV_SOIL_PRODUCTION_MODEL::close_results_hbv_soil() {
  write_saved_group(state_saved, {{"_U", &u_series}});
  write_saved_group(fluxes_saved,
                    {{"_qrech", &qrech_series}, {"_qcap", &qcap_series}, {"_etr", &etr_series}});
}

void HBV_SOIL_PRODUCTION_MODEL::connect_hbv_soil(MESH_GEN& partner, int32_t code) {
  double* reference = nullptr;
  if (code != 1 && code != 3) return;
  take_value_reference(partner, code, reference);
  if (reference == nullptr) return;
  (code == 1 ? rain : pet).link = reference;
}

void HBV_SOIL_PRODUCTION_MODEL::clear_results_hbv_soil(std::optional<int32_t> first_step) {
  for (Array1<double>* series : {&u_series, &qrech_series, &qcap_series, &etr_series}) {
    clear_from_step(*series, first_step);
  }
}

void HBV_SOIL_PRODUCTION_MODEL::list_activated_variables_hbv_soil(Array1<int32_t>& list) {
  list_saved_variables(
      {{908, state_saved}, {910, fluxes_saved}, {904, fluxes_saved}, {907, fluxes_saved}}, list);
}

void HBV_SOIL_PRODUCTION_MODEL::copy_activated_variables_hbv_soil(Array2<double>& matrix) {
  copy_saved_variables({{&u_series, state_saved},
                        {&etr_series, fluxes_saved},
                        {&qrech_series, fluxes_saved},
                        {&qcap_series, fluxes_saved}},
                       matrix);
}

void HBV_SOIL_PRODUCTION_MODEL::stage_value_hbv_soil() {
  u.xs = u.x0 + time_step * u.dxdt;
  // On the module's own stages the rates of one flux pass drive every stage, and only the
  // rain changes from stage to stage: a stage below 0 (the wet step's rates with a dry step's
  // rain) is a predictor, kept so that the weighted stages take out exactly what the rates
  // let out. Cut to 0 it made water that no rain brought.
  if (rk_stage_count >= 1) return;
  clip_stage_storage(u.xs, hbv_clipping_tolerance,
                     "WARNING : U is negative and might not be negligeable, s.t. U =");
}

void HBV_SOIL_PRODUCTION_MODEL::derivative_hbv_soil() {
  u.dxdt = rain.stage + qcap - (qrech + etr);
  advance_stage_input(rain);
  advance_stage_input(pet);
}

void HBV_SOIL_PRODUCTION_MODEL::accumulate_stage_hbv_soil() {
  const double start = u.x0;
  accumulate_store(u);
  if (rk_stage_count >= 1 && rk_stage == scheme_stage_count() && u.x < 0.0) {
    limit_own_step_to_its_water(start);
  }
}

void HBV_SOIL_PRODUCTION_MODEL::limit_own_step_to_its_water(double start) {
  double shown = u.x;
  clip_stage_storage(shown, hbv_clipping_tolerance,
                     "WARNING : U is negative and might not be negligeable, s.t. U =");
  // The rain the weighted stages brought: less than the flux pass's when a dry step follows
  // a wet one. The outgoing rates are scaled to the store's water and that rain, as the flux
  // pass scales them, before the upper zone takes the recharge of the step.
  const double dt = time_step;
  const double rain_in = (u.x - start) / dt - qcap + (qrech + etr);
  if (qcap < 0.0) {
    double drain = -qcap;
    limit_outflows(start / dt + rain_in, qrech, etr, drain);
    qcap = -drain;
  } else {
    limit_outflows(start / dt + rain_in, qrech, etr);
  }
  u.x = std::max(start + dt * (rain_in + qcap - (qrech + etr)), 0.0);
  u.xs = u.x;
  u.x0 = u.x;
}

double HBV_SOIL_PRODUCTION_MODEL::own_step_shortfall_to_upper_zone() const {
  // With no rain in that step its stages bring their share of this step's rain and nothing
  // else; the rates are limited, as the step's end does it, when they would take the store
  // below 0.
  const double available = u.x0 / time_step + share_of_input_in_next_step() * rain.new_value;
  const double drain = std::max(-qcap, 0.0);
  const double outgoing = qrech + etr + drain;
  if (!(outgoing > available + std::max(qcap, 0.0))) return 0.0;
  return (qrech + drain) * (1.0 - outflow_factor(available, outgoing));
}

void HBV_SOIL_PRODUCTION_MODEL::shift_inputs_hbv_soil() {
  shift_stage_input(rain);
  shift_stage_input(pet);
  shift_store(u);
}

void HBV_SOIL_PRODUCTION_MODEL::run_stages_and_save_state_hbv_soil() {
  (this->*stage_routine)();
  (this->*state_saver)();
}

void HBV_SOIL_PRODUCTION_MODEL::compute_fluxes_hbv_soil() {
  qrech = recharge_law(*this);
  qcap = capillary_rise_law(*this);
  etr = evapotranspiration_law(*this);
  // Keep the outgoing water within what the step holds; the capillary rise counts on neither
  // side, except that a negative one (a store above Fc) drains the soil into the upper zone
  // and is scaled with the other outgoing rates, so that it cannot empty the store below 0.
  // Water that would lift the store above Fc joins the recharge; a store above Fc counts its
  // drain there, so that it is not brought down to Fc first and then drained below it. A
  // positive capillary rise is left out, since the upper zone may scale it down afterwards.
  bool limited = false;
  if (qcap < 0.0) {
    double drain = -qcap;
    limited = limit_outflows(u.x0 / time_step + rain.stage, qrech, etr, drain);
    qcap = -drain;
  } else {
    limited = limit_outflows(u.x0 / time_step + rain.stage, qrech, etr);
  }
  if (!limited) {
    const double excess =
        rain.stage + std::min(qcap, 0.0) - (qrech + etr) - (fc - u.x0) / time_step;
    if (excess > 0.0) qrech += excess;
  }
  (this->*flux_saver)();
}

void HBV_SOIL_PRODUCTION_MODEL::save_state_hbv_soil() {
  store_at_step(u_series, current_step, u.x);
}

void HBV_SOIL_PRODUCTION_MODEL::save_fluxes_hbv_soil() {
  store_at_step(qrech_series, current_step, qrech);
  store_at_step(qcap_series, current_step, qcap);
  store_at_step(etr_series, current_step, etr);
}

void HBV_SOIL_PRODUCTION_MODEL::destroy_hbv_soil() {
  write_list() << "Destructing the HBV_soil_production_model object ...";
  recharge_law = evapotranspiration_law = capillary_rise_law = nullptr;
  stage_routine = state_saver = flux_saver = nullptr;
  rain.link = pet.link = nullptr;
  for (Array1<double>* series : {&u_series, &qrech_series, &qcap_series, &etr_series}) {
    series->deallocate();
  }
  state_saved = fluxes_saved = false;
  log.close_log_file();
}

}  // namespace nolt
