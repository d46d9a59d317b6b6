#pragma once
// HBV_SOIL_PRODUCTION_MODEL: the soil-moisture store U (mm) of an HBV sub-basin. It takes the
// sub-basin's rain P and potential evapotranspiration E (mm/h), keeps U at or above 0, sends
// the water that would lift U above its capacity Fc to the recharge, and produces the recharge
// towards the upper zone, the actual evapotranspiration and, when switched on, the capillary
// rise from the upper zone:
//   dU/dt = P + qcap - (qrech + etr),   qrech = P (U / Fc)^Beta,
//   etr = E U / (PWP Fc) below PWP Fc and E above,   qcap = CFLUX (1 - U / Fc).
// HBV-0 and HBV-96 share the recharge and evapotranspiration; the version and "With Capillary"
// decide the capillary rise. Stepped by the stage machinery of STORAGE_MODULE.
//
// Exchange codes: accepts 1 (rain) and 3 (evapotranspiration); publishes 20 (qrech) and
// 21 (qcap). Parameter column: Fc (50), Beta (51), PWP (52), CFLUX (58, with capillary rise).

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology_models/stages/storage_module.hpp"

namespace nolt {

class HBV_SOIL_PRODUCTION_MODEL;

// A flux law of the soil module, evaluated at the stage soil moisture and stage inputs (mm/h).
using HBV_SOIL_LAW = double (*)(const HBV_SOIL_PRODUCTION_MODEL& module);
double compute_recharge_hbv_soil(const HBV_SOIL_PRODUCTION_MODEL& module);
double compute_evapotranspiration_hbv_soil(const HBV_SOIL_PRODUCTION_MODEL& module);
double compute_capillary_rise_hbv_soil(const HBV_SOIL_PRODUCTION_MODEL& module);
double compute_no_capillary_rise_hbv_soil(const HBV_SOIL_PRODUCTION_MODEL& module);

class HBV_SOIL_PRODUCTION_MODEL final : public STORAGE_MODULE {
 public:
  using PROCEDURE = void (HBV_SOIL_PRODUCTION_MODEL::*)();

  HBV_SOIL_PRODUCTION_MODEL();
  ~HBV_SOIL_PRODUCTION_MODEL() override { finalize_hbv_soil_production_model(); }

  // ---- Shared operations, in table order ----
  void initialise_model() override { init_hbv_soil_module(); }
  void impose_model_parameters() override { impose_model_parameters_hbv_soil(); }
  void prepare_simulation_start() override { set_initial_conditions_hbv_soil(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_parameters_column_hbv_soil(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    set_parameters_from_column_hbv_soil(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_hbv_soil(identifiers, set_count, parameter_count);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    double* reference = nullptr;
    get_output_pointer_hbv_soil(reference, kind);
    return reference;
  }
  void close_results() override { close_results_hbv_soil(); }
  void connect(MESH_GEN& partner, int32_t kind) override { connect_hbv_soil(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_hbv_soil(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_hbv_soil(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_hbv_soil(matrix);
  }
  void set_default_parameters() override { install_default_procedures_hbv_soil(); }
  void write_default_parameters() override { write_default_parameters_hbv_soil(); }
  void read_parameters() override { read_parameters_hbv_soil(); }
  // The capillary-rise law of the version and switch read (HBV-0: on only for 1; HBV-96: on
  // for any non-zero value), the switch set to 0 or 1.
  void install_procedures() override;
  void compute_one_time_step() override { dispatch_time_step_of(*this); }
  void derivative() override { derivative_hbv_soil(); }
  void stage_value() override { stage_value_hbv_soil(); }
  void accumulate_stage() override { accumulate_stage_hbv_soil(); }
  void shift_inputs() override { shift_inputs_hbv_soil(); }
  void run_stages_and_save_state() override { run_stages_and_save_state_hbv_soil(); }
  void compute_fluxes() override { compute_fluxes_hbv_soil(); }

  // ---- The module's operations, in table order ----
  void init_hbv_soil_module();
  void impose_model_parameters_hbv_soil();
  void compute_time_step_hbv_soil() { dispatch_time_step(); }
  // U = "U/Fc" x Fc, U0 = Us = 0, inputs and fluxes 0; the stage counter is left alone.
  void set_initial_conditions_hbv_soil();
  // Fc, Beta, PWP and, with capillary rise, CFLUX at `first` and every `stride` values after
  // it, within a row of `width` values.
  void get_parameters_column_hbv_soil(double* first, int32_t stride, int32_t width = 4);
  // The same values read back, then the initial conditions reset with the new capacity.
  void set_parameters_from_column_hbv_soil(const double* first, int32_t stride, int32_t width = 4);
  void list_parameters_hbv_soil(Array1<int32_t>& identifiers, int32_t& set_count,
                                int32_t& parameter_count);
  // 20: qrech, 21: qcap; any other code leaves the reference as it is.
  void get_output_pointer_hbv_soil(double*& reference, int32_t code);
  // "_U"; then "_qrech", "_qcap", "_etr".
  void close_results_hbv_soil();
  // 1: rain, 3: potential evapotranspiration; other codes do nothing.
  void connect_hbv_soil(MESH_GEN& partner, int32_t code);
  void clear_results_hbv_soil(std::optional<int32_t> first_step = std::nullopt);
  // Codes 908 (U), 910 (etr), 904 (qrech), 907 (qcap) of the series kept.
  void list_activated_variables_hbv_soil(Array1<int32_t>& list);
  void copy_activated_variables_hbv_soil(Array2<double>& matrix);
  void install_default_procedures_hbv_soil();
  void write_default_parameters_hbv_soil();
  void read_parameters_hbv_soil();
  void stage_value_hbv_soil();
  void derivative_hbv_soil();
  void accumulate_stage_hbv_soil();
  // The last of the module's own stages left the store below 0: the step's outgoing rates
  // limited to the water it held at `start` and the rain its stages brought.
  void limit_own_step_to_its_water(double start);
  // How much less (mm/h) than its latest flux pass's recharge and drain the next step of the
  // module's own stages may pass to the upper zone: that step brings only a share of this
  // step's rain, and a dry one limits the rates to the store's water and that share. 0 when
  // even a dry step lets them out whole.
  double own_step_shortfall_to_upper_zone() const;
  void shift_inputs_hbv_soil();
  void run_stages_and_save_state_hbv_soil();
  void destroy_hbv_soil();
  // U = "U/FC" x the current Fc, U0 = Us = 0 and the stage counter -1.
  void reset_initial_conditions_hbv_soil();
  void compute_fluxes_hbv_soil();
  void iterate_runge_kutta_stages_hbv_soil() { run_runge_kutta_stages_of(*this); }
  void save_state_hbv_soil();
  void skip_saving_state_hbv_soil() {}
  void save_fluxes_hbv_soil();
  void skip_saving_fluxes_hbv_soil() {}
  // The final procedure: what destroy does, when the object is released.
  void finalize_hbv_soil_production_model() { destroy_hbv_soil(); }

  // ---- Fields ----
  double fc = 250.0;           // "Fc", capacity of the store (mm)
  double beta = 2.5;           // "Beta", shape exponent of the recharge
  double pwp = 0.5;            // "PWP", fraction of Fc from which etr is the potential rate
  double cflux = 0.0;          // "CFLUX", largest capillary rise (mm/h)
  int32_t hbv_version = 0;     // 0 HBV-0, 1 HBV-96
  int32_t with_capillary = 0;  // 0 or 1 once read
  STORE u;
  STAGE_INPUT rain;
  STAGE_INPUT pet;
  double qrech = 0.0;  // recharge towards the upper zone (mm/h)
  double qcap = 0.0;   // capillary rise from the upper zone (mm/h)
  double etr = 0.0;    // actual evapotranspiration (mm/h)
  HBV_SOIL_LAW recharge_law = compute_recharge_hbv_soil;
  HBV_SOIL_LAW evapotranspiration_law = compute_evapotranspiration_hbv_soil;
  HBV_SOIL_LAW capillary_rise_law = compute_no_capillary_rise_hbv_soil;
  PROCEDURE stage_routine = &HBV_SOIL_PRODUCTION_MODEL::iterate_runge_kutta_stages_hbv_soil;
  PROCEDURE state_saver = &HBV_SOIL_PRODUCTION_MODEL::skip_saving_state_hbv_soil;
  PROCEDURE flux_saver = &HBV_SOIL_PRODUCTION_MODEL::skip_saving_fluxes_hbv_soil;
  bool state_saved = false;   // "U" of "Internal variables to save" is 1
  bool fluxes_saved = false;  // "Q out" is 1
  Array1<double> u_series;
  Array1<double> qrech_series;
  Array1<double> qcap_series;
  Array1<double> etr_series;
};

}  // namespace nolt
