#pragma once
// NAM_GROUNDWATER_PRODUCTION_MODEL: the groundwater store GWL (mm) of a NAM sub-basin, fed by
// the root zone's recharge R and drained by baseflow and, when switched on, by a capillary
// flux back up into the root zone:
//   dGWL/dt = R - (qbf + qcap)
//   qbf = GWL / ck_bf (linear reservoir) or (GWLBF0 - GWL) SSIGMA / ck_bf (shallow groundwater)
//   qcap = sqrt(1 - r) (GWL / GWLFL1)^-(0.45 GWLFL1 + 1.5) / 24, at most 0.001 mm/h.
// No sub-basin composition builds it; it steps like the other storage modules, the stages
// coming from the sub-basin, and the accumulated store (not the stage store) clipped at 0. Its
// outflows are held to the water it holds only where they could let out more (a step longer
// than ck_bf, the shallow groundwater law, the capillary flux).
//
// Exchange codes: accepts 20 (the root zone's recharge) and 37 (its relative moisture r);
// publishes 6 qbf and 21 qcap. Parameter column: ck_bf (95), then GWLBF0 (97) and SSIGMA (98)
// for the shallow groundwater, then GWLFL1 (96) with the capillary flux.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology_models/stages/storage_module.hpp"

namespace nolt {

class NAM_GROUNDWATER_PRODUCTION_MODEL;

using NAM_BASEFLOW_LAW = double (*)(const NAM_GROUNDWATER_PRODUCTION_MODEL& m, double gwl);
using NAM_CAPILLARY_LAW = double (*)(const NAM_GROUNDWATER_PRODUCTION_MODEL& m, double gwl,
                                     const double* ratio);
double compute_baseflow_nam(const NAM_GROUNDWATER_PRODUCTION_MODEL& m, double gwl);
double compute_shallow_groundwater_baseflow_nam(const NAM_GROUNDWATER_PRODUCTION_MODEL& m,
                                                double gwl);
// The root zone's ratio is read only for a store above 0.
double compute_capillary_flux_nam(const NAM_GROUNDWATER_PRODUCTION_MODEL& m, double gwl,
                                  const double* ratio);
double compute_no_capillary_flux_nam(const NAM_GROUNDWATER_PRODUCTION_MODEL& m, double gwl,
                                     const double* ratio);

class NAM_GROUNDWATER_PRODUCTION_MODEL final : public STORAGE_MODULE {
 public:
  using PROCEDURE = void (NAM_GROUNDWATER_PRODUCTION_MODEL::*)();

  NAM_GROUNDWATER_PRODUCTION_MODEL();
  ~NAM_GROUNDWATER_PRODUCTION_MODEL() override { finalize_nam_groundwater_production_model(); }

  // ---- Shared operations, in table order ----
  void initialise_model() override { init_nam_groundwater_module(); }
  void impose_model_parameters() override { impose_model_parameters_nam_groundwater(); }
  void prepare_simulation_start() override { set_initial_conditions_nam_groundwater(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_parameters_column_nam_groundwater(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    set_parameters_from_column_nam_groundwater(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_nam_groundwater(identifiers, set_count, parameter_count);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    double* reference = nullptr;
    get_output_pointer_nam_groundwater(reference, kind);
    return reference;
  }
  void close_results() override { close_results_nam_groundwater(); }
  void connect(MESH_GEN& partner, int32_t kind) override { connect_nam_groundwater(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_nam_groundwater(first_step);
  }
  void set_default_parameters() override { install_default_procedures_nam_groundwater(); }
  void write_default_parameters() override { write_default_parameters_nam_groundwater(); }
  void read_parameters() override { read_parameters_nam_groundwater(); }
  // The baseflow law of "GW version" (2 shallow, any other the linear reservoir) and the
  // capillary law of "With Capillary" (1 on, any other off).
  void install_procedures() override;
  void compute_one_time_step() override { dispatch_time_step_of(*this); }
  void derivative() override { derivative_nam_groundwater(); }
  void stage_value() override { stage_value_nam_groundwater(); }
  void accumulate_stage() override { accumulate_stage_nam_groundwater(); }
  void shift_inputs() override { shift_inputs_nam_groundwater(); }
  void run_stages_and_save_state() override { run_stages_and_save_state_nam_groundwater(); }
  void compute_fluxes() override { compute_fluxes_nam_groundwater(); }

  // ---- The module's operations, in table order ----
  void init_nam_groundwater_module();
  void impose_model_parameters_nam_groundwater();
  void compute_time_step_nam_groundwater() { dispatch_time_step(); }
  // GWL = "Q_bf" x ck_bf, start and stage 0, the fluxes and the recorded recharges 0.
  void set_initial_conditions_nam_groundwater();
  void get_parameters_column_nam_groundwater(double* first, int32_t stride, int32_t width = 4);
  void set_parameters_from_column_nam_groundwater(const double* first, int32_t stride,
                                                  int32_t width = 4);
  void list_parameters_nam_groundwater(Array1<int32_t>& identifiers, int32_t& set_count,
                                       int32_t& parameter_count);
  void get_output_pointer_nam_groundwater(double*& reference, int32_t code);
  // "_GWL"; then "_qbf", "_qcap".
  void close_results_nam_groundwater();
  void connect_nam_groundwater(MESH_GEN& partner, int32_t code);
  void clear_results_nam_groundwater(std::optional<int32_t> first_step = std::nullopt);
  void install_default_procedures_nam_groundwater();
  void write_default_parameters_nam_groundwater();
  void read_parameters_nam_groundwater();
  void stage_value_nam_groundwater();
  void derivative_nam_groundwater();
  // GWL += w GWL_stage, clipped at 0; at the last stage the stage value takes it.
  void accumulate_stage_nam_groundwater();
  void shift_inputs_nam_groundwater();
  void run_stages_and_save_state_nam_groundwater();
  void destroy_nam_groundwater();
  // GWL = "Q_bf" x ck_bf, start and stage 0; the stage counter is kept.
  void reset_initial_conditions_nam_groundwater();
  void compute_fluxes_nam_groundwater();
  // One stage, the one the sub-basin set.
  void iterate_runge_kutta_stages_nam_groundwater();
  void save_state_nam_groundwater();
  void skip_saving_state_nam_groundwater() {}
  void save_fluxes_nam_groundwater();
  void skip_saving_fluxes_nam_groundwater() {}
  void finalize_nam_groundwater_production_model() { destroy_nam_groundwater(); }

  // The calibratable parameters of the options read, in the column's order.
  struct COLUMN {
    double* values[4];
    int32_t ids[4];
    int32_t count = 0;
  };
  COLUMN parameter_column();

  // ---- Fields ----
  double ck_bf = 3250.0;  // baseflow time constant (h)
  double GWLFL1 = 1e-10;  // depth with a capillary flux of 1 mm/day (mm)
  double GWLBF0 = 0.0;    // largest groundwater depth (mm)
  double SSIGMA = 0.0;    // specific yield (-)
  int32_t with_capillary = 0;
  int32_t gw_version = 1;
  const double* recharge_link = nullptr;
  const double* root_zone_ratio_link = nullptr;
  STAGE_INPUT recharge;  // recorded only
  STORE GWL;
  double qbf = 0.0;   // baseflow (mm/h)
  double qcap = 0.0;  // capillary flux into the root zone (mm/h)
  NAM_BASEFLOW_LAW baseflow_procedure = compute_baseflow_nam;
  NAM_CAPILLARY_LAW capillary_flux_procedure = compute_no_capillary_flux_nam;
  PROCEDURE stage_iteration_procedure =
      &NAM_GROUNDWATER_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_groundwater;
  PROCEDURE state_saver = &NAM_GROUNDWATER_PRODUCTION_MODEL::skip_saving_state_nam_groundwater;
  PROCEDURE flux_saver = &NAM_GROUNDWATER_PRODUCTION_MODEL::skip_saving_fluxes_nam_groundwater;
  bool state_saved = false;
  bool fluxes_saved = false;
  Array1<double> GWL_series, qbf_series, qcap_series;
};

}  // namespace nolt
