#include "hydrology/models/production/gr4_production.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"

namespace nolt {

double single_precision_tanh_ratio(double a, double b) {
  const auto ratio = static_cast<float>(a / b);
  return static_cast<double>(std::tanh(ratio));
}

GR4_PRODUCTION_MODEL::GR4_PRODUCTION_MODEL() { module_name = "GR4 Production Model"; }

GR4_PRODUCTION_MODEL::~GR4_PRODUCTION_MODEL() { destroy_gr4_production(); }

void GR4_PRODUCTION_MODEL::install_procedures() {
  percolation_coefficient =
      choose_gr4_variant(*this, gr4_type, time_step, false) == 1 ? 4.0 / 21.0 : 4.0 / 9.0;
}

void GR4_PRODUCTION_MODEL::impose_model_parameters_gr4_production() {
  write_log_entry("Impose Model Parameters for GR4 Production Model");
  reset_counters();
}

void GR4_PRODUCTION_MODEL::compute_time_step_gr4_production() {
  begin_step_gr4_production();
  gr4_production_store_step();
}

void GR4_PRODUCTION_MODEL::set_initial_conditions_gr4_production() {
  rain_end = rain_start = rain_stage = 0.0;
  evaporation_end = evaporation_start = evaporation_stage = 0.0;
  production_store_new = production_store_start = production_store_stage = 0.0;
  percolation = effective_rainfall = first_share = second_share = 0.0;
  ps = es = 0.0;
}

void GR4_PRODUCTION_MODEL::get_exchange_values_gr4_production(double* row, int32_t nrow,
                                                              int32_t kind) {
  get_exchange_column(row, nrow, kind, 1, gr4_x1);
}

void GR4_PRODUCTION_MODEL::put_exchange_values_gr4_production(const double* row, int32_t nrow,
                                                              int32_t kind) {
  put_exchange_column(row, nrow, kind, 1, gr4_x1);
}

double* GR4_PRODUCTION_MODEL::get_outflow_pointer_gr4_production(int32_t kind) {
  if (kind == 13) return &first_share;
  if (kind == 14) return &second_share;
  return nullptr;
}

void GR4_PRODUCTION_MODEL::connect_gr4_production(MESH_GEN& partner, int32_t kind) {
  if (kind == 1) take_value_reference(partner, 1, rain_link);
  if (kind == 3) take_value_reference(partner, 3, evaporation_link);
}

void GR4_PRODUCTION_MODEL::clear_results_gr4_production(std::optional<int32_t>) {}

void GR4_PRODUCTION_MODEL::begin_step_gr4_production() {
  shift_step_value(evaporation_end, evaporation_start, evaporation_stage,
                   input_value(evaporation_link));
  shift_step_value(rain_end, rain_start, rain_stage, input_value(rain_link));
  shift_step_value(production_store_new, production_store_start, production_store_stage, 0.0);
}

void GR4_PRODUCTION_MODEL::gr4_production_store_step() {
  const double dt = time_step;
  // Depths of the step (mm).
  const double pn = std::max(rain_end - evaporation_end, 0.0) * dt;
  const double en = std::max(evaporation_end - rain_end, 0.0) * dt;
  const double r = production_store_start / gr4_x1;
  const double t1 = single_precision_tanh_ratio(pn, gr4_x1);
  const double t2 = single_precision_tanh_ratio(en, gr4_x1);
  // The store never takes more than the net rain. A nearly empty store would, by the rounding
  // of the 32-bit tanh: X1 t1 passes Pn for one shower in 25 on an empty store of 520 mm, by up
  // to 1.7e-7 of it, and the effective rain Pn - Ps + Perc turned negative.
  ps = std::min(gr4_x1 * (1.0 - r * r) * t1 / (1.0 + r * t1), pn);
  es = production_store_start * (2.0 - r) * t2 / (1.0 + (1.0 - r) * t2);
  // NoltHydrology and NoltDll add the store's net change, Nolt_tools its two terms in turn: the
  // two roundings differ in the last bit.
  production_store_new = library_variant() == LibraryVariant::nolt_tools
                             ? production_store_start - es + ps
                             : production_store_start + (ps - es);
  // The store percolates after the net rain has entered it.
  const double ratio = percolation_coefficient * production_store_new / gr4_x1;
  percolation = production_store_new * (1.0 - std::pow(1.0 + std::pow(ratio, 4.0), -0.25));
  effective_rainfall = percolation + (pn - ps);
  production_store_new -= percolation;
  first_share = 0.9 * effective_rainfall / dt;
  second_share = 0.1 * effective_rainfall / dt;
}

void GR4_PRODUCTION_MODEL::destroy_gr4_production() {
  write_list() << "Destructing the GR4_production_model object ...";
  rain_link = nullptr;
  evaporation_link = nullptr;
  log.close_log_file();
}

}  // namespace nolt
