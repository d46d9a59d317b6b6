#include "hydrology/models/transfer/gr4_routing.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/base/result_files.hpp"

namespace nolt {

GR4_ROUTING_TRANSFER_MODEL::GR4_ROUTING_TRANSFER_MODEL() {
  module_name = "GR4 Routing Transfer Model";
}

GR4_ROUTING_TRANSFER_MODEL::~GR4_ROUTING_TRANSFER_MODEL() { destroy_gr4_routing_transfer(); }

void GR4_ROUTING_TRANSFER_MODEL::install_procedures() { results.allocate(series_length()); }

void GR4_ROUTING_TRANSFER_MODEL::impose_model_parameters_gr4_routing_transfer() {
  write_log_entry("Impose Model Parameters for " + module_name);
  reset_counters();
}

void GR4_ROUTING_TRANSFER_MODEL::compute_time_step_gr4_routing_transfer() {
  begin_step_gr4_routing_transfer();
  gr4_routing_store_step();
  store_at_step(results, current_step, q);
}

void GR4_ROUTING_TRANSFER_MODEL::set_initial_conditions_gr4_routing_transfer() {
  q1 = q1_previous = q1_previous_copy = 0.0;
  q9 = q9_previous = q9_previous_copy = 0.0;
  q = q_previous = q_previous_copy = 0.0;
  r = r0 = r0_copy = 0.0;
  f = 0.0;
  exchanged = 0.0;
}

void GR4_ROUTING_TRANSFER_MODEL::get_exchange_values_gr4_routing_transfer(double* row, int32_t nrow,
                                                                          int32_t kind) {
  get_exchange_column(row, nrow, kind, 2, x2);
  get_exchange_column(row, nrow, kind, 3, x3);
}

void GR4_ROUTING_TRANSFER_MODEL::put_exchange_values_gr4_routing_transfer(const double* row,
                                                                          int32_t nrow,
                                                                          int32_t kind) {
  put_exchange_column(row, nrow, kind, 2, x2);
  put_exchange_column(row, nrow, kind, 3, x3);
}

double* GR4_ROUTING_TRANSFER_MODEL::get_outflow_pointer_gr4_routing_transfer(int32_t) { return &q; }

void GR4_ROUTING_TRANSFER_MODEL::close_results_gr4_routing_transfer() {
  write_series_file_pair(output_path, "", simulation_start, time_step, results);
}

void GR4_ROUTING_TRANSFER_MODEL::connect_gr4_routing_transfer(MESH_GEN& partner, int32_t kind) {
  if (kind == 11) take_value_reference(partner, 11, second_branch);
  if (kind == 12) take_value_reference(partner, 12, first_branch);
}

void GR4_ROUTING_TRANSFER_MODEL::clear_results_gr4_routing_transfer(
    std::optional<int32_t> first_step) {
  clear_from_step(results, first_step);
}

void GR4_ROUTING_TRANSFER_MODEL::begin_step_gr4_routing_transfer() {
  shift_step_value(q, q_previous, q_previous_copy, 0.0);
  shift_step_value(q1, q1_previous, q1_previous_copy, input_value(second_branch));
  shift_step_value(q9, q9_previous, q9_previous_copy, input_value(first_branch));
  shift_step_value(r, r0, r0_copy, 0.0);
}

void GR4_ROUTING_TRANSFER_MODEL::gr4_routing_store_step() {
  const double dt = time_step;
  f = x2 * std::pow(r0 / x3, 7.0 * 0.5);
  const double routed = r0 + q9 * dt;
  // NoltHydrology and NoltDll add the inflow and the exchange before the store, Nolt_tools one
  // after the other: the two roundings differ in the last bit.
  r = std::max(0.0, library_variant() == LibraryVariant::nolt_tools ? routed + f
                                                                     : r0 + (q9 * dt + f));
  const double qr = r * (1.0 - std::pow(1.0 + std::pow(r / x3, 4.0), -0.25));
  const double qd = std::max(0.0, q1 * dt + f);
  // A loss larger than the store or the direct flow takes only what is there: the water the
  // exchange moved is what the two branches show, not twice f.
  exchanged = (r - routed) + (qd - q1 * dt);
  r -= qr;
  q = (qr + qd) / dt;
}

void GR4_ROUTING_TRANSFER_MODEL::destroy_gr4_routing_transfer() {
  write_list() << "Destructing the GR4_routing_transfer_model object ...";
  results.deallocate();
  first_branch = nullptr;
  second_branch = nullptr;
  log.close_log_file();
}

}  // namespace nolt
