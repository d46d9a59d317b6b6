#pragma once
// The soil-moisture production modules: one store U (mm, 0 to Umax) gains a fraction of the
// rain and loses the actual evaporation; the rain of each step is split into the soil input,
// overland flow, interflow and the base flow that remains, by flow-fraction laws of U / Umax,
// linear or exponential. VHM_PRODUCTION_MODEL takes its overland flow from a law;
// VHMMODIF_PRODUCTION_MODEL takes it from an effective-rain input and stores no results.
//
// dU/dt = fu(U, rain) - E(U, evaporation) is integrated over each step by an explicit
// Runge-Kutta scheme of order 1 to 4, a mixed (trapezoidal) or an implicit (backward Euler)
// scheme; the last two are solved by Newton iterations whose iterates stay in [0, Umax].

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

// What the two modules share: their store, laws, schemes and flux partition.
class SOIL_MOISTURE_PRODUCTION : public MESH_GEN_HYDROLOGY {
 public:
  // A flow-fraction law: the flux for a moisture U and an input rate.
  using LAW = double (*)(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
  using SCHEME = void (SOIL_MOISTURE_PRODUCTION::*)();

  SOIL_MOISTURE_PRODUCTION();

  // Begin step, then the flux computation, whose first act is the time scheme.
  void compute_one_time_step() override;
  // The scheme by calculation_method, the laws by their codes; other codes stop.
  void install_procedures() override;

  // Shifts the inputs and the state at the start of a step.
  virtual void begin_step();
  // The time scheme, then the partition of the rain of the step.
  virtual void compute_fluxes();

  // Stage and iteration pieces of the schemes.
  void stage_value();       // u_stage = u_start + dt derivative
  void accumulate_stage();  // u_new += w(s) u_stage
  void stage_derivative();  // the step's rain; the evaporation by stage: start, end or mean
  void end_derivative();    // at u_stage with the end values
  void mean_derivative();   // mean of the start and the end derivatives (the step's rain)
  void implicit_update();   // one Newton update of backward Euler
  void mixed_update();      // one Newton update of the trapezoidal rule
  double keep_iterate();    // |u_new - u_stage|, then u_stage = u_new
  double actual_evaporation(double u, double potential) const;
  double remaining_flux(double rain, double fu, double fof, double fif) const;
  void explicit_step();
  void mixed_step();
  void implicit_step();

  // ---- Fields ----
  double umax = 246.689;
  double uevap = 15.039;
  double au1 = 3.212, au2 = 1.152, au3 = 1.068;
  double aif1 = 6.5042, aif2 = 4.8849;
  int32_t soil_law_code = 2;  // 1 linear, 2 exponential
  int32_t interflow_law_code = 2;
  LAW soil_law = nullptr;
  LAW overland_law = nullptr;
  LAW interflow_law = nullptr;
  SCHEME time_scheme = nullptr;
  double* rain_input = nullptr;
  double* evaporation_input = nullptr;
  double rain_end = 0.0, rain_start = 0.0, rain_stage = 0.0;  // mm/h
  double evaporation_end = 0.0, evaporation_start = 0.0, evaporation_stage = 0.0;
  double u_new = 0.0;    // U at the end of the step (the Runge-Kutta accumulator during it)
  double u_start = 0.0;  // U at the start of the step
  double u_stage = 0.0;  // U of the current stage, or the current Newton iterate
  double derivative = 0.0;
  // The soil law's part of the last derivative, and what the store took over the step by its
  // scheme (the soil law's share less what the store could not hold), in mm/h.
  double stage_soil_input = 0.0;
  double store_intake = 0.0;
  double soil_input = 0.0;  // mm/h
  double overland_flow = 0.0;
  double interflow = 0.0;
  double base_flow = 0.0;

 protected:
  // The overland flow of the partition (a law, or the effective rain).
  virtual double partition_overland_flow() = 0;
  // The rescaling of step 6 when the three flows take more than the rain.
  virtual void rescale_flows();
  // What the partition ends with: savers or a log entry.
  virtual void end_of_partition() = 0;
  // Newton iterations of the implicit (false) or mixed (true) scheme.
  void newton_step(bool mixed);
  // store_intake from the scheme's soil part and change of the step (mm/h).
  void take_store_intake(double soil_part, double change);
  // dfu/dU and dE/dU terms of the Newton denominator (weight 0.5 for the mixed rule).
  double newton_denominator(double weight);
  // f of the soil law at U, before its clip to 0.
  double soil_fraction(double u) const;
  // Times the iterate of the current Newton solve left an empty store where the soil law's
  // slope is infinite.
  int32_t empty_store_departures = 0;
};

double soil_fraction_linear(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double soil_fraction_exponential(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double interflow_fraction_linear(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double interflow_fraction_exponential(SOIL_MOISTURE_PRODUCTION& module, double u, double input);

class VHM_PRODUCTION_MODEL : public SOIL_MOISTURE_PRODUCTION {
 public:
  using SAVER = void (VHM_PRODUCTION_MODEL::*)();

  VHM_PRODUCTION_MODEL();
  // finalize_vhm_production_model.
  ~VHM_PRODUCTION_MODEL() override;

  // ---- Shared operations overridden ----
  void initialise_model() override { initialise_vhm_production(); }
  void impose_model_parameters() override { impose_model_parameters_vhm_production(); }
  void prepare_simulation_start() override { set_initial_conditions_vhm_production(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_exchange_values_vhm_production(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    put_exchange_values_vhm_production(row, nrow, kind);
  }
  // The nine columns of the exchanged row, identifiers 20 to 28; a set restarts the soil.
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_vhm(identifiers, set_count, parameter_count);
  }
  void set_parameter_values(const double* values, int32_t rows, int32_t n, int32_t) override {
    set_parameter_values_vhm(values, rows, n);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return get_outflow_pointer_vhm_production(kind);
  }
  void close_results() override { close_results_vhm_production(); }
  void connect(MESH_GEN& partner, int32_t kind) override { connect_vhm_production(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_vhm_production(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_vhm(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_vhm(matrix);
  }
  void set_default_parameters() override { set_default_parameters_vhm_production(); }
  void write_default_parameters() override { write_default_parameters_vhm_production(); }
  void read_parameters() override { read_parameters_vhm_production(); }
  // The shared choices, the overland law by its code, and the savers with their zeroed
  // series by the two switches ("x" and "U" of the parameter file; 1 records).
  void install_procedures() override;

  // ---- The module's operations ----
  // Imposes the parameters, then reads the parameter file.
  void initialise_vhm_production();
  void impose_model_parameters_vhm_production();
  // The soil, law and scheme defaults, the time step from seconds to hours, the default file.
  void set_default_parameters_vhm_production();
  void write_default_parameters_vhm_production();
  // Soil, laws, coefficients, scheme, the initial ratio "U/Umax" and the switches "x" and
  // "U"; then the empty inputs and fluxes and U = ratio x Umax.
  void read_parameters_vhm_production();
  void compute_time_step_vhm_production() { compute_one_time_step(); }
  // "U/Umax" of group "Initial conditions" gives the start moisture; inputs and fluxes 0.
  void set_initial_conditions_vhm_production();
  void get_exchange_values_vhm_production(double* row, int32_t nrow, int32_t kind);
  void put_exchange_values_vhm_production(const double* row, int32_t nrow, int32_t kind);
  void list_parameters_vhm(Array1<int32_t>& identifiers, int32_t& set_count,
                           int32_t& parameter_count);
  // The nine coefficients, then the soil moisture "U/Umax" of the new Umax and the start and
  // stage moisture 0.
  void set_parameter_values_vhm(const double* values, int32_t rows, int32_t n);
  // The soil moisture "U/Umax" of group "Initial conditions" times Umax, its start and stage
  // values 0; the stage counter stays.
  void reset_initial_conditions_vhm();
  // Kind 6 base flow, 7 interflow, 8 overland flow; null for any other kind.
  double* get_outflow_pointer_vhm_production(int32_t kind);
  // The "_U" pair, and the "_xu", "_xof", "_xif", "_xbf" pairs, of the series recorded.
  void close_results_vhm_production();
  // Kind 1 binds the rain, kind 3 the evaporation.
  void connect_vhm_production(MESH_GEN& partner, int32_t kind);
  // The recorded series from the first step (1 when absent) to the end set to 0.
  void clear_results_vhm_production(std::optional<int32_t> first_step = std::nullopt);
  void list_activated_variables_vhm(Array1<int32_t>& list);
  void copy_activated_variables_vhm(Array2<double>& matrix);
  void stage_value_vhm_production() { stage_value(); }
  void implicit_update_vhm_production() { implicit_update(); }
  void mixed_update_vhm_production() { mixed_update(); }
  void stage_derivative_vhm_production() { stage_derivative(); }
  void end_derivative_vhm_production() { end_derivative(); }
  void mean_derivative_vhm_production() { mean_derivative(); }
  void accumulate_stage_vhm_production() { accumulate_stage(); }
  double keep_iterate_implicit_vhm_production() { return keep_iterate(); }
  double keep_iterate_mixed_vhm_production() { return keep_iterate(); }
  double actual_evaporation_vhm_production(double u, double potential) const {
    return actual_evaporation(u, potential);
  }
  double remaining_flux_vhm_production(double rain, double fu, double fof, double fif) const {
    return remaining_flux(rain, fu, fof, fif);
  }
  void begin_step_vhm_production() { begin_step(); }
  void compute_fluxes_vhm_production() { compute_fluxes(); }
  void destroy_vhm_production();
  void explicit_step_vhm_production() { explicit_step(); }
  void mixed_step_vhm_production() { mixed_step(); }
  void implicit_step_vhm_production() { implicit_step(); }
  void save_flow_ratios_vhm();
  void skip_saving_flow_ratios() {}
  void save_soil_moisture_vhm();
  void skip_saving_soil_moisture() {}

  // ---- Fields ----
  double aof1 = 7.7109, aof2 = -7.415;
  int32_t overland_law_code = 2;
  int32_t flow_ratio_switch = 0;     // "x": 1 records xu, xof, xif and xbf
  int32_t soil_moisture_switch = 0;  // "U": 1 records U
  SAVER soil_moisture_saver = &VHM_PRODUCTION_MODEL::skip_saving_soil_moisture;
  SAVER flow_ratio_saver = &VHM_PRODUCTION_MODEL::skip_saving_flow_ratios;
  // Recorded series, one value per step; absent when not recorded.
  std::optional<Array1<double>> u_series, xu, xof, xif, xbf;

 protected:
  double partition_overland_flow() override;
  void end_of_partition() override;
};

double soil_fraction_linear_vhm(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double soil_fraction_exponential_vhm(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double overland_fraction_linear_vhm(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double overland_fraction_exponential_vhm(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double interflow_fraction_linear_vhm(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double interflow_fraction_exponential_vhm(SOIL_MOISTURE_PRODUCTION& module, double u, double input);

class VHMMODIF_PRODUCTION_MODEL : public SOIL_MOISTURE_PRODUCTION {
 public:
  VHMMODIF_PRODUCTION_MODEL();
  // finalize_vhmmodif_production_model.
  ~VHMMODIF_PRODUCTION_MODEL() override;

  // ---- Shared operations overridden ----
  void initialise_model() override { initialise_vhmmodif_production(); }
  void impose_model_parameters() override { impose_model_parameters_vhmmodif_production(); }
  void prepare_simulation_start() override { set_initial_conditions_vhmmodif_production(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_exchange_values_vhmmodif_production(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    put_exchange_values_vhmmodif_production(row, nrow, kind);
  }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_vhmmodif_production(first_step);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return get_outflow_pointer_vhmmodif_production(kind);
  }
  void connect(MESH_GEN& partner, int32_t kind) override {
    connect_vhmmodif_production(partner, kind);
  }
  void set_default_parameters() override { set_default_parameters_vhmmodif_production(); }
  void write_default_parameters() override { write_default_parameters_vhmmodif_production(); }
  void read_parameters() override { read_parameters_vhmmodif_production(); }
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_vhmmodif(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_vhmmodif(matrix);
  }
  // The module keeps no internal variable: both outputs are released and left unallocated.
  void list_activated_variables_vhmmodif(Array1<int32_t>& list) { list.deallocate(); }
  void copy_activated_variables_vhmmodif(Array2<double>& matrix) { matrix.deallocate(); }
  // The shared choices; the overland flow is the effective rain.
  void install_procedures() override;
  void begin_step() override;

  // ---- The module's operations ----
  // Imposes the parameters, then reads the parameter file.
  void initialise_vhmmodif_production();
  // The module offers no calibration column: both exchanges leave the row and the module as
  // they are.
  void get_exchange_values_vhmmodif_production(double*, int32_t, int32_t) {}
  // No series is saved: nothing to clear.
  void clear_results_vhmmodif_production(std::optional<int32_t> = std::nullopt) {}
  void put_exchange_values_vhmmodif_production(const double*, int32_t, int32_t) {}
  void impose_model_parameters_vhmmodif_production();
  // As the soil-moisture module, without overland law, initial state or saved series.
  void set_default_parameters_vhmmodif_production();
  void write_default_parameters_vhmmodif_production();
  // Soil, the soil and interflow laws, coefficients and scheme; the soil starts empty.
  void read_parameters_vhmmodif_production();
  void compute_time_step_vhmmodif_production() { compute_one_time_step(); }
  // Always an empty store: inputs, state and fluxes 0.
  void set_initial_conditions_vhmmodif_production();
  // Kinds 6 and 7 only.
  double* get_outflow_pointer_vhmmodif_production(int32_t kind);
  // Kinds 1, 3 and 9 (effective rain).
  void connect_vhmmodif_production(MESH_GEN& partner, int32_t kind);
  void stage_value_vhmmodif_production() { stage_value(); }
  void implicit_update_vhmmodif_production() { implicit_update(); }
  void mixed_update_vhmmodif_production() { mixed_update(); }
  void stage_derivative_vhmmodif_production() { stage_derivative(); }
  void end_derivative_vhmmodif_production() { end_derivative(); }
  void mean_derivative_vhmmodif_production() { mean_derivative(); }
  void accumulate_stage_vhmmodif_production() { accumulate_stage(); }
  double keep_iterate_implicit_vhmmodif_production() { return keep_iterate(); }
  double keep_iterate_mixed_vhmmodif_production() { return keep_iterate(); }
  double actual_evaporation_vhmmodif_production(double u, double potential) const {
    return actual_evaporation(u, potential);
  }
  double remaining_flux_vhmmodif_production(double rain, double fu, double fof, double fif) const {
    return remaining_flux(rain, fu, fof, fif);
  }
  void begin_step_vhmmodif_production() { begin_step(); }
  void compute_fluxes_vhmmodif_production() { compute_fluxes(); }
  void destroy_vhmmodif_production();
  void explicit_step_vhmmodif_production() { explicit_step(); }
  void mixed_step_vhmmodif_production() { mixed_step(); }
  void implicit_step_vhmmodif_production() { implicit_step(); }

  // ---- Fields ----
  double* effective_rain_input = nullptr;
  double effective_rain_end = 0.0, effective_rain_start = 0.0, effective_rain_stage = 0.0;

 protected:
  double partition_overland_flow() override;
  void rescale_flows() override;
  void end_of_partition() override;
};

double soil_fraction_linear_vhmmodif(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double soil_fraction_exponential_vhmmodif(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double interflow_fraction_linear_vhmmodif(SOIL_MOISTURE_PRODUCTION& module, double u, double input);
double interflow_fraction_exponential_vhmmodif(SOIL_MOISTURE_PRODUCTION& module, double u,
                                               double input);
// The value passed as U: the modified module passes its effective rain.
double pass_through_fraction(SOIL_MOISTURE_PRODUCTION& module, double u, double input);

// The final procedure of the VHM production module, which its destructor runs: its release.
inline void finalize_vhm_production_model(VHM_PRODUCTION_MODEL& model) {
  model.destroy_vhm_production();
}
// The final procedure of the modified VHM production module, which its destructor runs:
// its release.
inline void finalize_vhmmodif_production_model(VHMMODIF_PRODUCTION_MODEL& model) {
  model.destroy_vhmmodif_production();
}

}  // namespace nolt
