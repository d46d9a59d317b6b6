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

void GR4_ROUTING_TRANSFER_MODEL::install_procedures() { outflow_series.allocate(series_length()); }

void GR4_ROUTING_TRANSFER_MODEL::impose_model_parameters_gr4_routing_transfer() {
  write_log_entry("Impose Model Parameters for " + module_name);
  reset_counters();
}

void GR4_ROUTING_TRANSFER_MODEL::compute_time_step_gr4_routing_transfer() {
  begin_step_gr4_routing_transfer();
  gr4_routing_store_step();
  store_at_step(outflow_series, current_step, outflow_new);
}

void GR4_ROUTING_TRANSFER_MODEL::set_initial_conditions_gr4_routing_transfer() {
  direct_inflow_end = direct_inflow_start = direct_inflow_stage = 0.0;
  store_inflow_end = store_inflow_start = store_inflow_stage = 0.0;
  outflow_new = outflow_start = outflow_stage = 0.0;
  routing_store_new = routing_store_start = routing_store_stage = 0.0;
  groundwater_exchange = 0.0;
  exchanged = 0.0;
}

void GR4_ROUTING_TRANSFER_MODEL::get_exchange_values_gr4_routing_transfer(double* row, int32_t nrow,
                                                                          int32_t kind) {
  get_exchange_column(row, nrow, kind, 2, gr4_x2);
  get_exchange_column(row, nrow, kind, 3, gr4_x3);
}

void GR4_ROUTING_TRANSFER_MODEL::put_exchange_values_gr4_routing_transfer(const double* row,
                                                                          int32_t nrow,
                                                                          int32_t kind) {
  put_exchange_column(row, nrow, kind, 2, gr4_x2);
  put_exchange_column(row, nrow, kind, 3, gr4_x3);
}

double* GR4_ROUTING_TRANSFER_MODEL::get_outflow_pointer_gr4_routing_transfer(int32_t) {
  return &outflow_new;
}

void GR4_ROUTING_TRANSFER_MODEL::close_results_gr4_routing_transfer() {
  write_series_file_pair(output_path, "", simulation_start, time_step, outflow_series);
}

void GR4_ROUTING_TRANSFER_MODEL::connect_gr4_routing_transfer(MESH_GEN& partner, int32_t kind) {
  if (kind == 11) take_value_reference(partner, 11, direct_inflow_link);
  if (kind == 12) take_value_reference(partner, 12, store_inflow_link);
}

void GR4_ROUTING_TRANSFER_MODEL::clear_results_gr4_routing_transfer(
    std::optional<int32_t> first_step) {
  clear_from_step(outflow_series, first_step);
}

void GR4_ROUTING_TRANSFER_MODEL::begin_step_gr4_routing_transfer() {
  shift_step_value(outflow_new, outflow_start, outflow_stage, 0.0);
  shift_step_value(direct_inflow_end, direct_inflow_start, direct_inflow_stage,
                   input_value(direct_inflow_link));
  shift_step_value(store_inflow_end, store_inflow_start, store_inflow_stage,
                   input_value(store_inflow_link));
  shift_step_value(routing_store_new, routing_store_start, routing_store_stage, 0.0);
}

void GR4_ROUTING_TRANSFER_MODEL::gr4_routing_store_step() {
  const double dt = time_step;
  groundwater_exchange = gr4_x2 * std::pow(routing_store_start / gr4_x3, 7.0 * 0.5);
  const double routed = routing_store_start + store_inflow_end * dt;
  // NoltHydrology and NoltDll add the inflow and the exchange before the store, Nolt_tools one
  // after the other: the two roundings differ in the last bit.
  routing_store_new =
      std::max(0.0, library_variant() == LibraryVariant::nolt_tools
                        ? routed + groundwater_exchange
                        : routing_store_start + (store_inflow_end * dt + groundwater_exchange));
  const double qr =
      routing_store_new * (1.0 - std::pow(1.0 + std::pow(routing_store_new / gr4_x3, 4.0), -0.25));
  const double qd = std::max(0.0, direct_inflow_end * dt + groundwater_exchange);
  // A loss larger than the store or the direct flow takes only what is there: the water the
  // exchange moved is what the two branches show, not twice f.
  exchanged = (routing_store_new - routed) + (qd - direct_inflow_end * dt);
  routing_store_new -= qr;
  outflow_new = (qr + qd) / dt;
}

void GR4_ROUTING_TRANSFER_MODEL::destroy_gr4_routing_transfer() {
  write_list() << "Destructing the GR4_routing_transfer_model object ...";
  outflow_series.deallocate();
  store_inflow_link = nullptr;
  direct_inflow_link = nullptr;
  log.close_log_file();
}

}  // namespace nolt
