#include "hydrology_models/nam/nam_groundwater.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/console.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"

namespace nolt {

double compute_baseflow_nam(const NAM_GROUNDWATER_PRODUCTION_MODEL& m, double gwl) {
  return positive_part(gwl / m.ck_bf);
}

double compute_shallow_groundwater_baseflow_nam(const NAM_GROUNDWATER_PRODUCTION_MODEL& m,
                                                double gwl) {
  return (m.GWLBF0 - gwl) * m.SSIGMA / m.ck_bf;
}

double compute_capillary_flux_nam(const NAM_GROUNDWATER_PRODUCTION_MODEL& m, double gwl,
                                  const double* ratio) {
  if (!(gwl > 0.0)) return 0.0;
  // A root zone above its capacity gives no flux rather than the root of a negative number.
  const double dryness = 1.0 - std::min(input_value(ratio), 1.0);
  // A full root zone takes none however shallow the store lies below GWLFL1: there the power
  // overflows to infinity, and the root of 0 times it is no number.
  if (!(dryness > 0.0)) return 0.0;
  double flux =
      std::sqrt(dryness) * std::pow(gwl / m.GWLFL1, -(0.45 * m.GWLFL1 + 1.5)) / 24.0;  // mm/h
  if (flux > 0.001) {
    write_list() << "WARNING: Capillary flux might be too high!";
    flux = 0.001;
  }
  return flux;
}

double compute_no_capillary_flux_nam(const NAM_GROUNDWATER_PRODUCTION_MODEL&, double,
                                     const double*) {
  return 0.0;
}

NAM_GROUNDWATER_PRODUCTION_MODEL::NAM_GROUNDWATER_PRODUCTION_MODEL() {
  module_name = "NAM Groundwater Production Model";
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::install_procedures() {
  baseflow_procedure =
      gw_version == 2 ? compute_shallow_groundwater_baseflow_nam : compute_baseflow_nam;
  capillary_flux_procedure =
      with_capillary == 1 ? compute_capillary_flux_nam : compute_no_capillary_flux_nam;
  stage_iteration_procedure =
      &NAM_GROUNDWATER_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_groundwater;
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::init_nam_groundwater_module() {
  impose_model_parameters_nam_groundwater();
  read_parameters_nam_groundwater();
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::impose_model_parameters_nam_groundwater() {
  write_log_entry("Impose Model Parameters for NAM Groundwater Production Model");
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::set_initial_conditions_nam_groundwater() {
  reset_initial_conditions_nam_groundwater();
  qbf = qcap = 0.0;
  recharge.new_value = recharge.old_value = recharge.stage = 0.0;
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::reset_initial_conditions_nam_groundwater() {
  double baseflow = 0.0;
  parameters.get_double_parameter("Q_bf", "Initial conditions", baseflow, 0.0);
  // A store below 0, or of no number, holds no water the laws can let out.
  require_not_negative(*this, "Q_bf", baseflow);
  GWL.x = baseflow * ck_bf;
  GWL.x0 = GWL.xs = 0.0;
}

NAM_GROUNDWATER_PRODUCTION_MODEL::COLUMN NAM_GROUNDWATER_PRODUCTION_MODEL::parameter_column() {
  COLUMN c;
  const auto add = [&c](double* value, int32_t id) {
    c.values[c.count] = value;
    c.ids[c.count++] = id;
  };
  add(&ck_bf, 95);
  if (gw_version == 2) {
    add(&GWLBF0, 97);
    add(&SSIGMA, 98);
  }
  if (with_capillary == 1) add(&GWLFL1, 96);
  return c;
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::get_parameters_column_nam_groundwater(double* first,
                                                                             int32_t stride,
                                                                             int32_t width) {
  const COLUMN c = parameter_column();
  for (int32_t k = 0; k < c.count; ++k) {
    get_exchange_column(first, stride, width, k + 1, *c.values[k]);
  }
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::set_parameters_from_column_nam_groundwater(
    const double* first, int32_t stride, int32_t width) {
  const COLUMN c = parameter_column();
  for (int32_t k = 0; k < c.count; ++k) {
    put_exchange_column(first, stride, width, k + 1, *c.values[k]);
  }
  reset_initial_conditions_nam_groundwater();
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::list_parameters_nam_groundwater(Array1<int32_t>& identifiers,
                                                                       int32_t& set_count,
                                                                       int32_t& parameter_count) {
  const COLUMN c = parameter_column();
  identifiers.deallocate();
  identifiers.allocate(c.count);
  for (int32_t k = 0; k < c.count; ++k) identifiers(k + 1) = c.ids[k];
  set_count = 1;
  parameter_count = c.count;
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::get_output_pointer_nam_groundwater(double*& reference,
                                                                          int32_t code) {
  if (code == 6) reference = &qbf;
  if (code == 21) reference = &qcap;
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::close_results_nam_groundwater() {
  write_saved_group(state_saved, {{"_GWL", &GWL_series}});
  write_saved_group(fluxes_saved, {{"_qbf", &qbf_series}, {"_qcap", &qcap_series}});
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::connect_nam_groundwater(MESH_GEN& partner, int32_t code) {
  if (code != 20 && code != 37) return;
  double* reference = nullptr;
  take_value_reference(partner, code, reference);
  if (reference == nullptr) return;
  if (code == 20) recharge_link = reference;
  if (code == 37) root_zone_ratio_link = reference;
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::clear_results_nam_groundwater(
    std::optional<int32_t> first_step) {
  for (Array1<double>* series : {&GWL_series, &qbf_series, &qcap_series}) {
    clear_from_step(*series, first_step);
  }
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::stage_value_nam_groundwater() {
  GWL.xs = GWL.x0 + time_step * GWL.dxdt;
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::derivative_nam_groundwater() {
  GWL.dxdt = input_value(recharge_link) - (qbf + qcap);
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::accumulate_stage_nam_groundwater() {
  const int32_t m = scheme_stage_count();
  if (rk_stage < 1 || rk_stage > m) return;
  GWL.x += rk_coefficients(rk_stage) * GWL.xs;
  clip_stage_storage(GWL.x, nam_clipping_tolerance,
                     "WARNING : GWL is negative and might not be negligeable, s.t. GWL =");
  // The start value stays until the next shift.
  if (rk_stage == m) GWL.xs = GWL.x;
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::shift_inputs_nam_groundwater() {
  recharge.old_value = recharge.stage = recharge.new_value;
  recharge.new_value = input_value(recharge_link);
  shift_store(GWL);
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::run_stages_and_save_state_nam_groundwater() {
  (this->*stage_iteration_procedure)();
  (this->*state_saver)();
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_groundwater() {
  derivative();
  stage_value();
  accumulate_stage();
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::compute_fluxes_nam_groundwater() {
  qbf = baseflow_procedure(*this, GWL.xs);
  qcap = capillary_flux_procedure(*this, GWL.xs, root_zone_ratio_link);
  // On a step longer than the baseflow's time constant the linear law lets out over the step
  // more than the store holds, and the shallow reservoir's law lets out its baseflow below
  // GWLBF0 whatever the store holds, empty or not, and the capillary flux, capped but drawn
  // from the last traces of a store, takes more than they hold: the clip of the store at 0
  // then made water. There the outflows stay within the recharge and the water of the store
  // the next stage starts from, the step's start or, after the last stage, the store the step
  // leaves. A negative baseflow (a store above GWLBF0) is water the store takes in.
  if (time_step > ck_bf || baseflow_procedure == compute_shallow_groundwater_baseflow_nam ||
      capillary_flux_procedure == compute_capillary_flux_nam) {
    // (A flux pass after stage s runs with rk_stage -s.)
    const double held = -rk_stage >= scheme_stage_count() ? GWL.x : GWL.x0;
    const double available = held / time_step + input_value(recharge_link);
    if (qbf < 0.0) {
      limit_outflows(available - qbf, qcap);
    } else {
      limit_outflows(available, qbf, qcap);
    }
  }
  (this->*flux_saver)();
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::save_state_nam_groundwater() {
  store_at_step(GWL_series, current_step, GWL.x);
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::save_fluxes_nam_groundwater() {
  store_at_step(qbf_series, current_step, qbf);
  store_at_step(qcap_series, current_step, qcap);
}

void NAM_GROUNDWATER_PRODUCTION_MODEL::destroy_nam_groundwater() {
  write_list() << "Destructing the NAM_GW_production_model object ...";
  baseflow_procedure = nullptr;
  capillary_flux_procedure = nullptr;
  stage_iteration_procedure = state_saver = flux_saver = nullptr;
  recharge_link = root_zone_ratio_link = nullptr;
  for (Array1<double>* series : {&GWL_series, &qbf_series, &qcap_series}) series->deallocate();
  state_saved = fluxes_saved = false;
  log.close_log_file();
}

}  // namespace nolt
