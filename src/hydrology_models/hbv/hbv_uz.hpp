#pragma once
// HBV_UZ_PRODUCTION_MODEL: the runoff and interflow store Su (mm) of an HBV sub-basin. It
// receives the soil module's recharge, returns its capillary rise, and drains through
// near-surface flow above "Su max", interflow and percolation towards the transfer module:
//   dSu/dt = qrech - (qr + qif + qperc + qcap),   qr = Kr (Su - Su max) above Su max,
//   qif = Kif Su (HBV-0) or Kif Su^(1 + Alpha) (HBV-96),   qperc = Kperc Su.
// The recharge and the capillary rise are references to the soil module's fluxes; the
// outflow limitation scales the soil's capillary rise in place.
//
// Exchange codes: accepts 20 (recharge), 21 (capillary rise) and 17 (kept, unused);
// publishes 7 (qif), 8 (qr) and 22 (qperc). Parameter column: Su max (53), Kr (54),
// Kif (55), Kperc (56), Alpha (59, HBV-96 only).

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology_models/stages/storage_module.hpp"

namespace nolt {

class HBV_UZ_PRODUCTION_MODEL;
class HBV_SOIL_PRODUCTION_MODEL;

// A flux law of the upper zone, evaluated at the stage storage (mm/h).
using HBV_UZ_LAW = double (*)(const HBV_UZ_PRODUCTION_MODEL& module);
double compute_near_surface_flow_hbv_uz(const HBV_UZ_PRODUCTION_MODEL& module);
double compute_interflow_hbv_uz(const HBV_UZ_PRODUCTION_MODEL& module);
double compute_nonlinear_interflow_hbv_uz(const HBV_UZ_PRODUCTION_MODEL& module);
double compute_percolation_hbv_uz(const HBV_UZ_PRODUCTION_MODEL& module);

class HBV_UZ_PRODUCTION_MODEL final : public STORAGE_MODULE {
 public:
  using PROCEDURE = void (HBV_UZ_PRODUCTION_MODEL::*)();

  HBV_UZ_PRODUCTION_MODEL();
  ~HBV_UZ_PRODUCTION_MODEL() override { finalize_hbv_uz_production_model(); }

  // ---- Shared operations, in table order ----
  void initialise_model() override { init_hbv_uz_module(); }
  void impose_model_parameters() override { impose_model_parameters_hbv_uz(); }
  void prepare_simulation_start() override { set_initial_conditions_hbv_uz(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_parameters_column_hbv_uz(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    set_parameters_from_column_hbv_uz(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_hbv_uz(identifiers, set_count, parameter_count);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    double* reference = nullptr;
    get_output_pointer_hbv_uz(reference, kind);
    return reference;
  }
  void close_results() override { close_results_hbv_uz(); }
  void connect(MESH_GEN& partner, int32_t kind) override { connect_hbv_uz(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_hbv_uz(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_hbv_uz(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_hbv_uz(matrix);
  }
  void set_default_parameters() override { install_default_procedures_hbv_uz(); }
  void write_default_parameters() override { write_default_parameters_hbv_uz(); }
  void read_parameters() override { read_parameters_hbv_uz(); }
  // The interflow law of the version read: linear for HBV-0, the power law for HBV-96.
  void install_procedures() override;
  void compute_one_time_step() override { dispatch_time_step_of(*this); }
  void derivative() override { derivative_hbv_uz(); }
  void stage_value() override { stage_value_hbv_uz(); }
  void accumulate_stage() override { accumulate_stage_hbv_uz(); }
  void shift_inputs() override { shift_inputs_hbv_uz(); }
  void run_stages_and_save_state() override { run_stages_and_save_state_hbv_uz(); }
  void compute_fluxes() override { compute_fluxes_hbv_uz(); }

  // ---- The module's operations, in table order ----
  void init_hbv_uz_module();
  void impose_model_parameters_hbv_uz();
  void compute_time_step_hbv_uz() { dispatch_time_step(); }
  // Su = "Su/Su max" x Su max, Su0 = Sus = 0, inputs and fluxes 0.
  void set_initial_conditions_hbv_uz();
  void get_parameters_column_hbv_uz(double* first, int32_t stride, int32_t width = 5);
  void set_parameters_from_column_hbv_uz(const double* first, int32_t stride, int32_t width = 5);
  void list_parameters_hbv_uz(Array1<int32_t>& identifiers, int32_t& set_count,
                              int32_t& parameter_count);
  void get_output_pointer_hbv_uz(double*& reference, int32_t code);
  // "_Su"; then "_qr", "_qif", "_qperc", "_qcap".
  void close_results_hbv_uz();
  void connect_hbv_uz(MESH_GEN& partner, int32_t code);
  void clear_results_hbv_uz(std::optional<int32_t> first_step = std::nullopt);
  // Codes 901 (qr), 902 (qif), 909 (Su), 906 (qperc), 907 (qcap) of the series kept.
  void list_activated_variables_hbv_uz(Array1<int32_t>& list);
  void copy_activated_variables_hbv_uz(Array2<double>& matrix);
  void install_default_procedures_hbv_uz();
  void write_default_parameters_hbv_uz();
  void read_parameters_hbv_uz();
  void stage_value_hbv_uz();
  void derivative_hbv_uz();
  void accumulate_stage_hbv_uz();
  // A step of the module's own stages that ends below 0: its outflows scaled to its water.
  void limit_own_step_to_its_water(double start);
  void shift_inputs_hbv_uz();
  void run_stages_and_save_state_hbv_uz();
  void destroy_hbv_uz();
  void reset_initial_conditions_hbv_uz();
  void compute_fluxes_hbv_uz();
  void iterate_runge_kutta_stages_hbv_uz() { run_runge_kutta_stages_of(*this); }
  void save_state_hbv_uz();
  void skip_saving_state_hbv_uz() {}
  void save_fluxes_hbv_uz();
  void skip_saving_fluxes_hbv_uz() {}
  // The final procedure: what destroy does, when the object is released.
  void finalize_hbv_uz_production_model() { destroy_hbv_uz(); }

  // ---- Fields ----
  double su_max = 50.0;              // "Su max", threshold of the near-surface flow (mm)
  double kr = 0.3 * 24.0;            // "Kr" (1/h)
  double kif = 0.1 * 24.0;           // "Kif" (1/h)
  double kperc = 0.15 * 24.0;        // "Kperc" (1/h)
  double alpha = 0.0;                // "Alpha", non-linearity of the HBV-96 interflow
  int32_t hbv_version = 0;           // 0 HBV-0, 1 HBV-96
  double* recharge_link = nullptr;   // the soil module's qrech
  double* capillary_link = nullptr;  // the soil module's qcap, scaled here in place
  double* third_link = nullptr;      // code 17: kept, not used
  // The soil module the recharge comes from, when it is one: on the modules' own stages its
  // next step may pass on less than its flux pass said.
  const HBV_SOIL_PRODUCTION_MODEL* soil = nullptr;
  // Recharge minus capillary rise at the step's end, start and stage (start of step only).
  double net_input_new = 0.0;
  double net_input_old = 0.0;
  double net_input_stage = 0.0;
  STORE su;
  double qr = 0.0;     // near-surface flow (mm/h)
  double qif = 0.0;    // interflow (mm/h)
  double qperc = 0.0;  // percolation (mm/h)
  HBV_UZ_LAW near_surface_flow_law = compute_near_surface_flow_hbv_uz;
  HBV_UZ_LAW interflow_law = compute_interflow_hbv_uz;
  HBV_UZ_LAW percolation_law = compute_percolation_hbv_uz;
  PROCEDURE stage_routine = &HBV_UZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_hbv_uz;
  PROCEDURE state_saver = &HBV_UZ_PRODUCTION_MODEL::skip_saving_state_hbv_uz;
  PROCEDURE flux_saver = &HBV_UZ_PRODUCTION_MODEL::skip_saving_fluxes_hbv_uz;
  bool state_saved = false;   // "Su" of "Internal variables to save" is 1
  bool fluxes_saved = false;  // "Q out" is 1
  Array1<double> su_series;
  Array1<double> qr_series;
  Array1<double> qif_series;
  Array1<double> qperc_series;
  Array1<double> qcap_series;
};

}  // namespace nolt
