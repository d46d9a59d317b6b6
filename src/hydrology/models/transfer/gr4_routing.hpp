#pragma once
// GR4_ROUTING_TRANSFER_MODEL: the routing store (capacity X3, mm) of GR4 with the groundwater
// exchange X2. It takes the delayed 0.9 part of the effective rain into the store, adds the
// exchange to both branches and gives the sub-basin outflow.
//
// The two branches come in as rates (mm/h) and enter as depths of the step; the store and the
// exchange F act on depths, and the outflow Q leaves as a rate (depth / dt). At dt = 1 h this
// is, bit for bit, the store fed by the rates themselves; at a daily step, taking dt times the
// routed outflow out of the store (which that outflow can equal) would leave it below empty,
// and dt times F would apply a daily exchange coefficient 24 times over.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

class GR4_ROUTING_TRANSFER_MODEL : public MESH_GEN_HYDROLOGY {
 public:
  GR4_ROUTING_TRANSFER_MODEL();
  // finalize_gr4_routing_transfer_model.
  ~GR4_ROUTING_TRANSFER_MODEL() override;

  // ---- Shared operations overridden ----
  void initialise_model() override { initialise_gr4_routing_transfer(); }
  void impose_model_parameters() override { impose_model_parameters_gr4_routing_transfer(); }
  void compute_one_time_step() override { compute_time_step_gr4_routing_transfer(); }
  void prepare_simulation_start() override { set_initial_conditions_gr4_routing_transfer(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_exchange_values_gr4_routing_transfer(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    put_exchange_values_gr4_routing_transfer(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_gr4_routing(identifiers, set_count, parameter_count);
  }
  void get_parameter_values(double* values, int32_t rows, int32_t n, int32_t) override {
    get_parameter_values_gr4_routing(values, rows, n);
  }
  void set_parameter_values(const double* values, int32_t rows, int32_t n, int32_t) override {
    set_parameter_values_gr4_routing(values, rows, n);
  }
  void list_parameters_gr4_routing(Array1<int32_t>& identifiers, int32_t& set_count,
                                   int32_t& parameter_count) {
    list_identifiers({33, 34}, 2, identifiers, set_count, parameter_count);
  }
  // X2 and X3 in columns 1 and 2 (columns 2 and 3 of the exchanged row).
  void get_parameter_values_gr4_routing(double* values, int32_t rows, int32_t n) {
    get_parameter_column(values, rows, n, {gr4_x2, gr4_x3});
  }
  void set_parameter_values_gr4_routing(const double* values, int32_t rows, int32_t n) {
    put_parameter_column(values, rows, n, {&gr4_x2, &gr4_x3});
    reset_initial_conditions_gr4_routing();
  }
  // Nothing of the store depends on X2 and X3 until the next step.
  void reset_initial_conditions_gr4_routing() {}
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return get_outflow_pointer_gr4_routing_transfer(kind);
  }
  void close_results() override { close_results_gr4_routing_transfer(); }
  void connect(MESH_GEN& partner, int32_t kind) override {
    connect_gr4_routing_transfer(partner, kind);
  }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_gr4_routing_transfer(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_gr4_routing(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_gr4_routing(matrix);
  }
  void set_default_parameters() override { set_default_parameters_gr4_routing_transfer(); }
  void read_parameters() override { read_parameters_gr4_routing_transfer(); }
  // The zeroed outflow series, one value per step.
  void install_procedures() override;

  // ---- The module's operations ----
  // Imposes the parameters, then reads the parameter file.
  void initialise_gr4_routing_transfer();
  void impose_model_parameters_gr4_routing_transfer();
  // Begin step, the store step, then Q stored at the current step.
  void compute_time_step_gr4_routing_transfer();
  // Every field from Q1 to F to 0: the store starts empty.
  void set_initial_conditions_gr4_routing_transfer();
  void get_exchange_values_gr4_routing_transfer(double* row, int32_t nrow, int32_t kind);
  void put_exchange_values_gr4_routing_transfer(const double* row, int32_t nrow, int32_t kind);
  // The address of Q whatever the kind.
  double* get_outflow_pointer_gr4_routing_transfer(int32_t kind);
  void close_results_gr4_routing_transfer();
  // Kind 11 binds the second branch, kind 12 the first.
  void connect_gr4_routing_transfer(MESH_GEN& partner, int32_t kind);
  void clear_results_gr4_routing_transfer(std::optional<int32_t> first_step = std::nullopt);
  void list_activated_variables_gr4_routing(Array1<int32_t>& list);
  void copy_activated_variables_gr4_routing(Array2<double>& matrix);
  // X2 and X3 of the GR4 defaults; the module writes no default file.
  void set_default_parameters_gr4_routing_transfer();
  // "X2" and "X3" of group "GR4 Parameters" (the file the GR4 production module describes),
  // then the time step in hours, the empty stores and the zeroed outflow series.
  void read_parameters_gr4_routing_transfer();
  void begin_step_gr4_routing_transfer();
  void gr4_routing_store_step();
  void destroy_gr4_routing_transfer();

  // ---- Fields ----
  double gr4_x2 = -3.526;                // groundwater exchange coefficient (mm)
  double gr4_x3 = 78.75;                 // store capacity (mm)
  double* direct_inflow_link = nullptr;  // 0.1 Pr delayed by UH2 (kind 11)
  double* store_inflow_link = nullptr;   // 0.9 Pr delayed by UH1 (kind 12)
  Array1<double> outflow_series;
  double direct_inflow_end = 0.0, direct_inflow_start = 0.0,
         direct_inflow_stage = 0.0;  // second-branch inflow (mm/h)
  double store_inflow_end = 0.0, store_inflow_start = 0.0,
         store_inflow_stage = 0.0;                                     // first-branch inflow (mm/h)
  double outflow_new = 0.0, outflow_start = 0.0, outflow_stage = 0.0;  // outflow (mm/h)
  double routing_store_new = 0.0;                                      // store level (mm)
  double routing_store_start = 0.0,
         routing_store_stage = 0.0;   // store level at the start of the step
  double groundwater_exchange = 0.0;  // groundwater exchange of the step (mm)
  // The water the exchange brought to both branches over the step (mm, negative: lost), f on
  // each less what the store or the direct flow did not hold.
  double exchanged = 0.0;
};

// The final procedure of the GR4 routing module, which its destructor runs: its release.
inline void finalize_gr4_routing_transfer_model(GR4_ROUTING_TRANSFER_MODEL& model) {
  model.destroy_gr4_routing_transfer();
}

}  // namespace nolt
