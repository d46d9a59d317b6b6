#pragma once
// GR4_PRODUCTION_MODEL: the production store (capacity X1, mm) of the four-parameter GR4
// scheme. Each step splits the rain and evaporation into net rain entering the store,
// evaporation from it and percolation out of it; the effective rain Pr leaves in two parts,
// 0.9 Pr (kind 13) and 0.1 Pr (kind 14), for the two unit hydrographs.
//
// Rain and evaporation come in as rates (mm/h) and enter the store as depths of the step
// (rate x dt, dt in hours); the two outputs leave as rates again (depth / dt). At dt = 1 h
// this is the hourly form, at dt = 24 h the daily one. At 1 h it is also the same, bit for bit,
// as putting the rates themselves into the store or changing the store by dt times the rates;
// at a daily step the first would make X1 a store of hourly rates instead of millimetres, and
// the second takes dt times a percolation that can reach the whole store, leaving it below
// empty.

#include <cstdint>
#include <optional>

#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

class GR4_PRODUCTION_MODEL : public MESH_GEN_HYDROLOGY {
 public:
  GR4_PRODUCTION_MODEL();
  // finalize_gr4_production_model.
  ~GR4_PRODUCTION_MODEL() override;

  // ---- Shared operations overridden ----
  void initialise_model() override { initialise_gr4_production(); }
  void impose_model_parameters() override { impose_model_parameters_gr4_production(); }
  void compute_one_time_step() override { compute_time_step_gr4_production(); }
  void prepare_simulation_start() override { set_initial_conditions_gr4_production(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_exchange_values_gr4_production(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    put_exchange_values_gr4_production(row, nrow, kind);
  }
  // Identifier 32, X1, in column 1 of the exchanged row.
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_gr4(identifiers, set_count, parameter_count);
  }
  void set_parameter_values(const double* values, int32_t rows, int32_t n, int32_t) override {
    set_parameter_values_gr4(values, rows, n);
  }
  void list_parameters_gr4(Array1<int32_t>& identifiers, int32_t& set_count,
                           int32_t& parameter_count) {
    list_identifiers({32}, 1, identifiers, set_count, parameter_count);
  }
  // X1 from column 1, then the (empty) reset of the initial conditions.
  void set_parameter_values_gr4(const double* values, int32_t rows, int32_t n) {
    put_exchange_values_gr4_production(values, rows, n);
    reset_initial_conditions_gr4();
  }
  // Nothing of the stores depends on X1 until the next step.
  void reset_initial_conditions_gr4() {}
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return get_outflow_pointer_gr4_production(kind);
  }
  void connect(MESH_GEN& partner, int32_t kind) override { connect_gr4_production(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_gr4_production(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_gr4(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_gr4(matrix);
  }
  void set_default_parameters() override { set_default_parameters_gr4_production(); }
  void write_default_parameters() override { write_default_parameters_gr4_production(); }
  void read_parameters() override { read_parameters_gr4_production(); }
  // The percolation factor of the variant that the type and the step give: 4/21 for GR4H,
  // 4/9 for GR4J. Without a type the step decides (1 h GR4H, 24 h GR4J, any other stops).
  void install_procedures() override;

  // ---- The module's operations ----
  // Imposes the parameters, then reads the parameter file.
  void initialise_gr4_production();
  void impose_model_parameters_gr4_production();
  void compute_time_step_gr4_production();
  // Every field from P to O1 to 0: the store starts empty.
  void set_initial_conditions_gr4_production();
  void get_exchange_values_gr4_production(double* row, int32_t nrow, int32_t kind);
  void put_exchange_values_gr4_production(const double* row, int32_t nrow, int32_t kind);
  // Kind 13 the address of O9, kind 14 that of O1; null for any other kind.
  double* get_outflow_pointer_gr4_production(int32_t kind);
  // Kind 1 binds the rain, kind 3 the evaporation.
  void connect_gr4_production(MESH_GEN& partner, int32_t kind);
  // The module keeps no series.
  void clear_results_gr4_production(std::optional<int32_t> first_step = std::nullopt);
  void list_activated_variables_gr4(Array1<int32_t>& list);
  void copy_activated_variables_gr4(Array2<double>& matrix);
  // X1 of 520.01 mm and the time step from seconds to hours, then the default file.
  void set_default_parameters_gr4_production();
  // Group "GR4 Parameters" with the fixed X2, X3, X4 and type 1 the other modules start from.
  void write_default_parameters_gr4_production();
  // "Type" and "X1", the percolation factor, and the empty store.
  void read_parameters_gr4_production();
  void begin_step_gr4_production();
  void gr4_production_store_step();
  void destroy_gr4_production();

  // ---- Fields ----
  double gr4_x1 = 520.01;                      // store capacity (mm)
  int32_t gr4_type = -1;                   // "Type" of the file: 1 GR4H, 2 GR4J, -1 absent
  double percolation_coefficient = 4.0 / 21.0;  // c
  double* rain_link = nullptr;
  double* evaporation_link = nullptr;
  double rain_end = 0.0, rain_start = 0.0, rain_stage = 0.0;  // rain (mm/h)
  double evaporation_end = 0.0, evaporation_start = 0.0, evaporation_stage = 0.0;
  double production_store_new = 0.0;                                           // store level (mm)
  double production_store_start = 0.0, production_store_stage = 0.0;                           // store level at the start of the step
  double percolation = 0.0;                                        // percolation of the step (mm)
  double effective_rainfall = 0.0;                                          // effective rain of the step (mm)
  double first_share = 0.0;                                          // 0.9 Pr / dt (mm/h)
  double second_share = 0.0;                                          // 0.1 Pr / dt (mm/h)
  double ps = 0.0;                                          // net rain that entered the store (mm)
  double es = 0.0;                                          // evaporation from the store (mm)
};

// tanh(a / b) as the store formulas take it: quotient and hyperbolic tangent in single
// precision, widened back to double.
double single_precision_tanh_ratio(double a, double b);

// The final procedure of the GR4 production module, which its destructor runs: its release.
inline void finalize_gr4_production_model(GR4_PRODUCTION_MODEL& model) {
  model.destroy_gr4_production();
}

}  // namespace nolt
