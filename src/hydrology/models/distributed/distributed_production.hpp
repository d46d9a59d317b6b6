#pragma once
// DISTRIBUTED_PRODUCTION_MODEL: the production module that works cell by cell on the grid of a
// sub-basin. Each step it optionally passes the areal rain through a storage reservoir, keeps
// the water that entered the soil over a time span in its soil memory, turns that soil moisture
// into an infiltration fraction (none or Horton), delays the fraction by a time lag and keeps,
// of every cell's rain, the share min(1, c (1 - a)) as runoff, c being the cell's runoff
// coefficient. The runoff matrix (first_work_matrix; for module code 8 also the infiltrated
// matrix, second_work_matrix) is read directly by the distributed transfer module; the soil
// state, the areal infiltrated flow, is output kind 7.
//
// Cell rain and evaporation are rates such that (sum over the cells) x cell area x 3.6e6 /
// (the surface behind surface_link) is an areal rate in mm/h.

#include <cstdint>
#include <optional>
#include <string>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/stack_and_heap.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

class DISTRIBUTED_PRODUCTION_MODEL;

// Infiltration fraction of a soil moisture (mm), with Umax and the Horton parameters (F0, Fc, k).
using INFILTRATION_LAW = double (*)(double soil_moisture, double umax,
                                    const DYNAMIC_LIST_OF_DOUBLE& horton);
double no_infiltration(double soil_moisture, double umax, const DYNAMIC_LIST_OF_DOUBLE& horton);
double horton_infiltration(double soil_moisture, double umax, const DYNAMIC_LIST_OF_DOUBLE& horton);
// The Horton law: Fc + (F0 - Fc) exp(-a / b) from the law's F0, Fc and k (Nolt_tools puts k
// in the exponent: exp(-k a / b)).
double compute_horton_infiltration_rate(double a, double b, const DYNAMIC_LIST_OF_DOUBLE& law);
// One cell's net output of the production kernel: its input times the outflow ratio k and the
// runoff fraction r = coefficient (1 - s), at most 1; in the hydrology libraries a coefficient
// of exactly 1 passes the input whole and a negative fraction gives 0.
double distributed_cell_output(double input, double k, double coefficient, double s);

class DISTRIBUTED_PRODUCTION_MODEL : public MESH_GEN_HYDROLOGY {
 public:
  using PROCEDURE = void (DISTRIBUTED_PRODUCTION_MODEL::*)();

  DISTRIBUTED_PRODUCTION_MODEL();
  // finalize_distributed_production_model.
  ~DISTRIBUTED_PRODUCTION_MODEL() override;

  // ---- Shared operations overridden ----
  void initialise_model() override { initialise_distributed_production(); }
  void impose_model_parameters() override { impose_model_parameters_distributed_production(); }
  void compute_one_time_step() override { compute_time_step_distributed_production(); }
  void prepare_simulation_start() override { set_initial_conditions_distributed_production(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_exchange_values_distributed_production(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    put_exchange_values_distributed_production(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_distributed_production(identifiers, set_count, parameter_count);
  }
  void get_parameter_values(double* values, int32_t rows, int32_t n, int32_t) override {
    get_parameter_values_distributed_production(values, rows, n);
  }
  void set_parameter_values(const double* values, int32_t rows, int32_t n, int32_t) override {
    set_parameter_values_distributed_production(values, rows, n);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return get_outflow_pointer_distributed_production(kind);
  }
  void close_results() override { close_results_distributed_production(); }
  void connect(MESH_GEN& partner, int32_t kind) override {
    connect_distributed_production(partner, kind);
  }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_distributed_production(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_distributed_production(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_distributed_production(matrix);
  }
  void set_default_parameters() override { set_default_parameters_distributed_production(); }
  void write_default_parameters() override { write_default_parameters_distributed_production(); }
  void read_parameters() override { read_parameters_distributed_production(); }
  // The reader installs the procedures itself.
  void install_procedures() override {}

  // ---- The module's operations ----
  void initialise_distributed_production();
  // "Impose Model Parameters for Distributed Production Model"; counters 1, 1, 0.
  void impose_model_parameters_distributed_production();
  void compute_time_step_distributed_production();
  // Areal rain, evaporation and soil moisture 0; the soil memory again from the start time;
  // the reservoir level from "h storage reservoir". The lag memory is not touched.
  void set_initial_conditions_distributed_production();
  // Columns 1 to 7: Umax, time span, F0, Fc, k, hs and Ts.
  void get_exchange_values_distributed_production(double* row, int32_t nrow, int32_t kind);
  void put_exchange_values_distributed_production(const double* row, int32_t nrow, int32_t kind);
  // The calibration columns: Umax (112) and the soil time span (113); under Horton then F0
  // and Fc (114, 115); with the storage reservoir then hs and Ts (110, 111).
  void list_parameters_distributed_production(Array1<int32_t>& identifiers, int32_t& set_count,
                                              int32_t& parameter_count);
  void get_parameter_values_distributed_production(double* values, int32_t rows, int32_t n);
  // The new values; the soil memory again for the new time span.
  void set_parameter_values_distributed_production(const double* values, int32_t rows,
                                                   int32_t n);
  bool storage_reservoir_used() const {
    return reservoir_procedure == &DISTRIBUTED_PRODUCTION_MODEL::storage_reservoir_step;
  }
  // Kind 7: the soil state (the areal infiltrated flow); every other kind: null.
  double* get_outflow_pointer_distributed_production(int32_t kind);
  void close_results_distributed_production();
  // Kinds 2, 4, 18 from a sub-basin model (another partner stops), 17 the surface.
  void connect_distributed_production(MESH_GEN& partner, int32_t kind);
  void clear_results_distributed_production(std::optional<int32_t> first_step = std::nullopt);
  void list_activated_variables_distributed_production(Array1<int32_t>& list);
  void copy_activated_variables_distributed_production(Array2<double>& matrix);
  void set_default_parameters_distributed_production();
  void write_default_parameters_distributed_production();
  void read_parameters_distributed_production();
  // Areal rain and evaporation of the step; shifts the reservoir level and the soil moisture;
  // returns rain_end.
  double begin_step_distributed_production();
  void distributed_production_step();
  void destroy_distributed_production();
  // The soil-moisture update: soil_moisture_new = (sum of soil_memory) x time_step.
  void compute_soil_depth_over_time_span();
  // The soil-state procedures of module codes 7, 8 and 3.
  void compute_infiltrated_flow();
  void compute_infiltrated_flow_per_node();
  void clear_infiltrated_flow();
  void storage_reservoir_step();
  void no_storage_reservoir();
  void save_flow_ratio_distributed_production();
  void skip_saving_flow_ratio_distributed_production() {}
  void save_soil_moisture_distributed_production();
  void skip_saving_soil_moisture_distributed_production() {}
  void save_reservoir_variables_distributed_production();
  void skip_saving_reservoir_variables() {}

  // The zeroed work matrices of the rain matrix's shape: the first, and with `both` the second.
  void make_work_matrices(bool both);
  // Sum of a cell grid times cell area x (3.6e6 / the linked surface): an areal rate in mm/h.
  double lumped_rate(const Array2<double>& grid) const;

  // ---- Fields ----
  double umax = 0.0;
  int32_t infiltration_type = 1;                // 0 none (coefficients 1), 1 constant, 2 Horton
  DYNAMIC_LIST_OF_DOUBLE horton_parameters;     // F0, Fc, k
  double* surface_link = nullptr;               // the sub-basin surface (m²), kind 17; not owned
  const Array2<double>* rain_matrix = nullptr;  // kind 2; not owned
  const Array2<double>* evaporation_matrix = nullptr;  // kind 4; not owned
  const Array2<float>* runoff_coefficients = nullptr;  // kind 18, or own_coefficients
  Array2<float> own_coefficients;                      // all 1 for infiltration type 0
  std::string coefficient_file;  // the sub-basin's ".subbasin_coeff" file, kind 18
  Array2<double> first_work_matrix;                    // runoff part of every cell's rain
  Array2<double> second_work_matrix;  // infiltrated part of every cell's rain (module code 8)
  double soil_state = 0.0;            // areal infiltrated flow, mm/h, output kind 7
  double emptying_rate = 0.0;         // hs / Ts, mm/h
  double reservoir_height = 0.0;      // hs, mm
  double reservoir_outflow_ratio = 1.0;
  double soil_time_span = 0.0;  // hours
  INFILTRATION_LAW infiltration_law = no_infiltration;
  PROCEDURE soil_moisture_update = &DISTRIBUTED_PRODUCTION_MODEL::compute_soil_depth_over_time_span;
  PROCEDURE soil_state_procedure = &DISTRIBUTED_PRODUCTION_MODEL::clear_infiltrated_flow;
  PROCEDURE reservoir_procedure = &DISTRIBUTED_PRODUCTION_MODEL::no_storage_reservoir;
  PROCEDURE soil_moisture_saver =
      &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_soil_moisture_distributed_production;
  PROCEDURE flow_ratio_saver =
      &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_flow_ratio_distributed_production;
  PROCEDURE reservoir_saver = &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_reservoir_variables;
  double rain_end = 0.0, rain_start = 0.0, rain_stage = 0.0;  // areal rain, mm/h
  STACK soil_memory;                                          // the soil inputs of the span
  // Reservoir level (mm): of the step end being built, at the step start, at the stage.
  double reservoir_level_new = 0.0, reservoir_level_start = 0.0, reservoir_level_stage = 0.0;
  double evaporation_end = 0.0, evaporation_start = 0.0, evaporation_stage = 0.0;  // mm/h
  // Soil moisture (mm): of the step end being built, at the step start, at the stage.
  double soil_moisture_new = 0.0, soil_moisture_start = 0.0, soil_moisture_stage = 0.0;
  double time_lag = 0.0;  // hours
  STACK lag_memory;       // the infiltration fractions of the last steps
  Array1<double> reservoir_outflow_ratio_series;
  Array1<double> reservoir_level_series;
  Array1<double> flow_ratio_series;
  Array1<double> soil_moisture_series;
};

// The final procedure of the distributed production module, which its destructor runs: its release.
inline void finalize_distributed_production_model(DISTRIBUTED_PRODUCTION_MODEL& model) {
  model.destroy_distributed_production();
}

}  // namespace nolt
