#pragma once
// UH_TRANSFER_MODEL: delays one inflow (mm/h) by discrete convolution with a unit hydrograph.
// The module keeps the input of every step, so that the output at step t weights the inputs
// of the last n steps by the n ordinates; it writes its outputs and its unit hydrograph.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/containers/array.hpp"
#include "hydrology/hydrographs/unit_hydrograph.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"
#include "hydrology/stations/discrete_variable.hpp"

namespace nolt {

class UH_TRANSFER_MODEL final : public MESH_GEN_HYDROLOGY {
 public:
  using TRANSFER = void (UH_TRANSFER_MODEL::*)();

  UH_TRANSFER_MODEL();
  // finalize_uh_transfer_model.
  ~UH_TRANSFER_MODEL() override;

  // ---- Shared operations overridden ----
  void initialise_model() override { initialise_uh_transfer(); }
  void impose_model_parameters() override { impose_model_parameters_uh_transfer(); }
  void compute_one_time_step() override { compute_time_step_uh_transfer(); }
  void prepare_simulation_start() override { set_initial_conditions_uh_transfer(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_exchange_values_uh_transfer(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    put_exchange_values_uh_transfer(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_uh_transfer(identifiers, set_count, parameter_count);
  }
  void get_parameter_values(double* values, int32_t rows, int32_t n, int32_t) override {
    get_parameter_values_uh_transfer(values, rows, n);
  }
  void set_parameter_values(const double* values, int32_t rows, int32_t n, int32_t) override {
    set_parameter_values_uh_transfer(values, rows, n);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return get_outflow_pointer_uh_transfer(kind);
  }
  void close_results() override { close_results_uh_transfer(); }
  void connect(MESH_GEN& partner, int32_t kind) override { connect_uh_transfer(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_uh_transfer(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_uh_transfer(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_uh_transfer(matrix);
  }
  void set_default_parameters() override { set_default_parameters_uh_transfer(); }
  void write_default_parameters() override { write_default_parameters_uh_transfer(); }
  void read_parameters() override { read_parameters_uh_transfer(); }
  // Sizes the zeroed inflow and outflow series, then prepares the unit hydrograph by module
  // code: 7 and 8 the two GR4 shapes from X4, 5 by `uh_method` (which replaces the code by the
  // method code 12 to 15), any other code from the unit-hydrograph folder.
  void install_procedures() override;

  // ---- The module's operations ----
  // Imposes the parameters, then reads the parameter file.
  void initialise_uh_transfer();
  void impose_model_parameters_uh_transfer();
  // Begin step, the transfer procedure, then Q stored at the current step.
  void compute_time_step_uh_transfer();
  // Inputs, outputs and the whole input history to 0.
  void set_initial_conditions_uh_transfer();
  void get_exchange_values_uh_transfer(double* row, int32_t nrow, int32_t kind);
  void put_exchange_values_uh_transfer(const double* row, int32_t nrow, int32_t kind);
  // The calibration columns by module code: 7 and 8 X4 (35); 12 the five Froude quantities
  // (101 to 105) and the recompute switch; 14 the time to peak (107) and the number of
  // reservoirs (106); 15 the time to peak (108) and the total time (109); 17 the lag time
  // (89); none for another code.
  void list_parameters_uh_transfer(Array1<int32_t>& identifiers, int32_t& set_count,
                                   int32_t& parameter_count);
  void get_parameter_values_uh_transfer(double* values, int32_t rows, int32_t n);
  // The new values, then the unit hydrograph again (code 12: read again from the output
  // folder when the switch column holds exactly 0).
  void set_parameter_values_uh_transfer(const double* values, int32_t rows, int32_t n);
  // The new unit hydrograph is all a new column changes.
  void reset_initial_conditions_uh_transfer() {}
  // The address of Q whatever the kind.
  double* get_outflow_pointer_uh_transfer(int32_t kind);
  // The outflow series, then the unit-hydrograph files in the unit-hydrograph folder.
  void close_results_uh_transfer();
  // The partner's value of the kind becomes the input, whatever the kind.
  void connect_uh_transfer(MESH_GEN& partner, int32_t kind);
  void clear_results_uh_transfer(std::optional<int32_t> first_step = std::nullopt);
  void list_activated_variables_uh_transfer(Array1<int32_t>& list);
  void copy_activated_variables_uh_transfer(Array2<double>& matrix);
  // The Froude, Nash and triangle defaults, then the default file.
  void set_default_parameters_uh_transfer();
  void write_default_parameters_uh_transfer();
  // The time step in hours, the zeroed state and series, then the unit hydrograph by module
  // code: 7 and 8 from "X4" and "Type" of group "GR4 Parameters" (the file must exist), 5 by
  // the method of the file (absent: the unit-hydrograph files), 17 in the hydrology libraries
  // a Nash cascade of two reservoirs from "Lagtime", any other code from the files.
  void read_parameters_uh_transfer();
  void begin_step_uh_transfer();
  void destroy_uh_transfer();
  // input history(t) = I and Q the convolution at t; 0 outside the history.
  void uh_transfer_step();

  // The GR4 shape of code 7 (UH1, time base X4) or 8 (UH2, 2 X4) on the module's step.
  void compute_gr4_unit_hydrograph();
  // A Nash cascade of nb_linear_reservoirs with its time to peak, on a step in seconds.
  void set_nash_shape(int32_t step_seconds);
  // The step of the unit hydrograph in whole seconds, from the module's step in hours: a whole
  // number of seconds comes back as that number (115 s in hours times 3600 is a little under
  // 115, which truncation would make 114); any other step is truncated.
  int32_t whole_step_seconds() const;
  // The inflow and outflow series of n steps, zeroed.
  void allocate_step_series(int32_t n);

  // ---- Fields ----
  double uh_time_base =
      3.768;  // GR4 time base (h); total time of the triangle; Nash: peak / (n - 1)
  std::array<double, 5> froude{0.1, 2.0, 0.5, 5.0, 100.0};  // river min, max, basin min, max, Q
  double nash_reservoir_count = 1.0;
  double time_to_peak = 10.0;
  int32_t recompute_state = -1;
  int32_t uh_method = 0;      // "Type" of group "Method to compute UH" for module code 5
  int32_t gr4_type = -1;      // "Type" of group "GR4 Parameters": 1 GR4H, 2 GR4J, -1 absent
  bool froude_based = true;   // the unit hydrograph follows the Froude parameters
  double gr4_exponent = 0.0;  // S-curve exponent of the GR4 shapes: 1.25 hourly, 2.5 daily
  TRANSFER scheme_step = nullptr;
  double* inflow_link = nullptr;
  Array1<double> outflow_series;
  double inflow_end = 0.0, inflow_start = 0.0, inflow_stage = 0.0;
  double outflow_new = 0.0, outflow_start = 0.0, outflow_stage = 0.0;
  int32_t step_count = 0;
  // The module's start and end (seconds since 1970) and its step in whole hours, as read.
  int64_t uh_start_date = 0;
  int64_t uh_end_date = 0;
  int32_t time_step_hours = 0;
  DISCRETE_VARIABLE inflow_series;  // values 1..step_count: the input of every step
  // The convolution's sum over the inputs before step earlier_inputs_step, made at its stage
  // earlier_inputs_stage (step 0: none).
  double earlier_inputs_sum = 0.0;
  int32_t earlier_inputs_step = 0;
  int32_t earlier_inputs_stage = 0;
  UNIT_HYDROGRAPH unit_hydrograph;
  std::string uh_directory;
};

inline void UH_TRANSFER_MODEL::compute_time_step_uh_transfer() {
  begin_step_uh_transfer();
  if (scheme_step != nullptr) (this->*scheme_step)();
  store_at_step(outflow_series, current_step, outflow_new);
}

inline void UH_TRANSFER_MODEL::begin_step_uh_transfer() {
  shift_step_value(outflow_new, outflow_start, outflow_stage, 0.0);
  shift_step_value(inflow_end, inflow_start, inflow_stage, input_value(inflow_link));
}

inline void UH_TRANSFER_MODEL::uh_transfer_step() {
  const int32_t t = current_step;
  if (t < 1 || t > inflow_series.values.size()) {
    outflow_new = 0.0;
    return;
  }
  inflow_series.values(t) = inflow_end;
  // The stages of one step change only input t: a stage after the first, following the stage
  // before it at the same step, keeps the sum over the earlier inputs.
  if (!(rk_stage > 1 && earlier_inputs_step == t && earlier_inputs_stage == rk_stage - 1)) {
    earlier_inputs_sum = unit_hydrograph.convolve_unit_hydrograph_before_step(t, inflow_series);
    earlier_inputs_step = t;
  }
  earlier_inputs_stage = rk_stage;
  outflow_new = unit_hydrograph.add_convolution_term_at_step(t, inflow_series, earlier_inputs_sum);
}

// The final procedure of the unit-hydrograph transfer module, which its destructor runs:
// its release.
inline void finalize_uh_transfer_model(UH_TRANSFER_MODEL& model) { model.destroy_uh_transfer(); }

}  // namespace nolt
