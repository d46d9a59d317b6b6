#pragma once
// DISTRIBUTED_TRANSFER_MODEL: routes the cell-by-cell output of the distributed production
// module to the sub-basin outlet. The cells are grouped by travel-time class g = 0, 1, ...;
// at every step the value of each cell, as a rate over the whole sub-basin, is spread evenly
// over a window of W steps that starts g W steps ahead, and the outflow of the step is read
// from that series. Module code 4 only passes one lumped input through.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/containers/array.hpp"
#include "core/containers/sets.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

class DISTRIBUTED_TRANSFER_MODEL : public MESH_GEN_HYDROLOGY {
 public:
  using PROCEDURE = void (DISTRIBUTED_TRANSFER_MODEL::*)();

  DISTRIBUTED_TRANSFER_MODEL();
  // finalize_distributed_transfer_model.
  ~DISTRIBUTED_TRANSFER_MODEL() override;

  // ---- Shared operations overridden ----
  void initialise_model() override { initialise_distributed_transfer(); }
  void impose_model_parameters() override { impose_model_parameters_distributed_transfer(); }
  void compute_one_time_step() override { compute_time_step_distributed_transfer(); }
  void prepare_simulation_start() override { set_initial_conditions_distributed_transfer(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_exchange_values_distributed_transfer(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    put_exchange_values_distributed_transfer(row, nrow, kind);
  }
  // Identifiers 101 to 105 and the recompute switch 0.
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_distributed_transfer(identifiers, set_count, parameter_count);
  }
  void get_parameter_values(double* values, int32_t rows, int32_t n, int32_t) override {
    get_parameter_values_distributed_transfer(values, rows, n);
  }
  void set_parameter_values(const double* values, int32_t rows, int32_t n, int32_t) override {
    set_parameter_values_distributed_transfer(values, rows, n);
  }
  void list_parameters_distributed_transfer(Array1<int32_t>& identifiers, int32_t& set_count,
                                            int32_t& parameter_count) {
    list_identifiers({101, 102, 103, 104, 105, 0}, 6, identifiers, set_count, parameter_count);
  }
  // The five Froude-based quantities it was given, then the recompute switch.
  void get_parameter_values_distributed_transfer(double* values, int32_t rows, int32_t n) {
    get_froude_columns(values, rows, n, froude_quantities(), recompute_state);
  }
  void set_parameter_values_distributed_transfer(const double* values, int32_t rows, int32_t n) {
    set_froude_columns(values, rows, n, froude_quantities(), recompute_state);
    reset_initial_conditions_distributed_transfer();
  }
  // The recompute flag is all a new column changes.
  void reset_initial_conditions_distributed_transfer() {}
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return get_outflow_pointer_distributed_transfer(kind);
  }
  void close_results() override { close_results_distributed_transfer(); }
  void connect(MESH_GEN& partner, int32_t kind) override {
    connect_distributed_transfer(partner, kind);
  }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_distributed_transfer(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_distributed_transfer(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_distributed_transfer(matrix);
  }
  void set_default_parameters() override { set_default_parameters_distributed_transfer(); }
  void write_default_parameters() override { write_default_parameters_distributed_transfer(); }
  void read_parameters() override { read_parameters_distributed_transfer(); }
  void install_procedures() override {}

  // ---- The module's operations ----
  void initialise_distributed_transfer();
  void impose_model_parameters_distributed_transfer();
  // The begin-step procedure, then the step procedure.
  void compute_time_step_distributed_transfer();
  // The inflows and outflows 0; the outflow series stays.
  void set_initial_conditions_distributed_transfer();
  // Columns 9 to 13: the five routing parameters; column 14: 1 while a changed parameter
  // awaits new travel times (odd recompute state), else 0.
  void get_exchange_values_distributed_transfer(double* row, int32_t nrow, int32_t kind);
  // A changed parameter of columns 9 to 13 sets the recompute state to -1; a flag of exactly 0
  // in column 14 then clears it.
  void put_exchange_values_distributed_transfer(const double* row, int32_t nrow, int32_t kind);
  std::array<double*, 5> froude_quantities() {
    return {&froude_min_river, &froude_max_river, &froude_min_basin, &froude_max_basin,
            &froude_discharge};
  }
  // The address of Q whatever the kind.
  double* get_outflow_pointer_distributed_transfer(int32_t kind) {
    return (void)kind, &outflow_new;
  }
  void close_results_distributed_transfer();
  // 10 the lumped input, 15 the production's runoff, 16 the sub-basin's travel-time classes,
  // 17 the surface, 19 the production's infiltrated part.
  void connect_distributed_transfer(MESH_GEN& partner, int32_t kind);
  void clear_results_distributed_transfer(std::optional<int32_t> first_step = std::nullopt);
  void list_activated_variables_distributed_transfer(Array1<int32_t>& list);
  void copy_activated_variables_distributed_transfer(Array2<double>& matrix);
  void set_default_parameters_distributed_transfer();
  void write_default_parameters_distributed_transfer();
  // Time step in hours, the flows 0, N, the procedures by module code (3, 7, 8 routing, 4
  // pass-through; another code stops), the zeroed outflow series and "Time scale".
  void read_parameters_distributed_transfer();
  void destroy_distributed_transfer();
  void distributed_transfer_step();
  void store_distributed_transfer_output();
  void begin_step_distributed_transfer();
  void begin_step_with_inputs_distributed_transfer();

  // ---- Fields ----
  int32_t step_count = 0;     // N
  int32_t time_scale = 1;     // W, steps
  double* surface = nullptr;  // m², kind 17; not owned
  double froude_min_river = 0.1;
  double froude_max_river = 2.0;
  double froude_min_basin = 0.5;
  double froude_max_basin = 5.0;
  double froude_discharge = 100.0;
  bool froude_based = false;
  int32_t recompute_state = 0;
  PROCEDURE step_begin = &DISTRIBUTED_TRANSFER_MODEL::begin_step_distributed_transfer;
  PROCEDURE scheme_step = &DISTRIBUTED_TRANSFER_MODEL::distributed_transfer_step;
  // Kind 16: the sub-basin's holder of its classes, which every reading of its arrays
  // replaces; not owned.
  const std::unique_ptr<DYNAMIC_SET_OF_INTEGERS>* travel_time_groups = nullptr;
  double* inflow_link = nullptr;                // kind 10; not owned
  const Array2<double>* node_values = nullptr;  // runoff (15) or xif (19); not owned
  Array1<double> outflow_series;                // N outflows, future entries accumulate
  double inflow_end = 0.0, inflow_start = 0.0, inflow_stage = 0.0;
  double outflow_new = 0.0, outflow_start = 0.0, outflow_stage = 0.0;
};

// The final procedure of the distributed transfer module, which its destructor runs: its release.
inline void finalize_distributed_transfer_model(DISTRIBUTED_TRANSFER_MODEL& model) {
  model.destroy_distributed_transfer();
}

}  // namespace nolt
