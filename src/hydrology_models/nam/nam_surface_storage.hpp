#pragma once
// NAM_SURFACE_STORAGE_PRODUCTION_MODEL: the surface storage U (mm, capacity Umax) of a NAM
// sub-basin. It gains the rain, evaporates at the potential rate, drains interflow and spills
// above Umax; the spill splits into overland flow and infiltration into the root zone, both
// the overland flow and the interflow rising with the root zone's relative moisture r above
// their thresholds:
//   dU/dt = P - (qinfil + qof + qif + ea),   excess = (U - Umax) / dt above Umax,
//   qif = U / c_kif (r - TIF) / (1 - TIF),   qof = c_qof excess (r - TOF) / (1 - TOF).
// The stages always come from the sub-basin: the module has no stage loop of its own.
//
// Exchange codes: accepts 1 (rain), 3 (PET), 37 (the root zone's r); publishes 7 qif, 8 qof,
// 22 qinfil, 27 the demand left for the root zone, 37 U of the stage. Parameter column:
// Umax (82), TOF (83), TIF (84), c_qof (85), c_kif (86).

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology_models/stages/storage_module.hpp"

namespace nolt {

class NAM_SURFACE_STORAGE_PRODUCTION_MODEL;

using NAM_SURFACE_LAW = double (*)(const NAM_SURFACE_STORAGE_PRODUCTION_MODEL& m, double x);
double compute_overland_flow_nam(const NAM_SURFACE_STORAGE_PRODUCTION_MODEL& m, double excess);
double compute_interflow_nam(const NAM_SURFACE_STORAGE_PRODUCTION_MODEL& m, double u);
double copy_flux_value_nam_surface_storage(const NAM_SURFACE_STORAGE_PRODUCTION_MODEL& m, double x);
double compute_surface_storage_excess_nam(const NAM_SURFACE_STORAGE_PRODUCTION_MODEL& m, double u);

// The tolerance below which the root zone and the groundwater report the emptying of a store.
inline constexpr double nam_clipping_tolerance = 1e-16;

// The larger of x and 0, and 0 when x is not a number.
inline double positive_part(double x) { return x > 0.0 ? x : 0.0; }

class NAM_SURFACE_STORAGE_PRODUCTION_MODEL final : public STORAGE_MODULE {
 public:
  using PROCEDURE = void (NAM_SURFACE_STORAGE_PRODUCTION_MODEL::*)();

  NAM_SURFACE_STORAGE_PRODUCTION_MODEL();
  ~NAM_SURFACE_STORAGE_PRODUCTION_MODEL() override {
    finalize_nam_surface_storage_production_model();
  }

  // ---- Shared operations, in table order ----
  void initialise_model() override { init_nam_surface_storage_module(); }
  void impose_model_parameters() override { impose_model_parameters_nam_surface_storage(); }
  void prepare_simulation_start() override { set_initial_conditions_vhm_production(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_parameters_column_nam_surface_storage(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    set_parameters_from_column_nam_surface_storage(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_nam_surface_storage(identifiers, set_count, parameter_count);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    double* reference = nullptr;
    get_output_pointer_nam_surface_storage(reference, kind);
    return reference;
  }
  void close_results() override { close_results_nam_surface_storage(); }
  void connect(MESH_GEN& partner, int32_t kind) override {
    connect_nam_surface_storage(partner, kind);
  }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_nam_surface_storage(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_nam_surface_storage(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_nam_surface_storage(matrix);
  }
  void set_default_parameters() override { install_default_procedures_nam_surface_storage(); }
  void write_default_parameters() override { write_default_parameters_nam_surface_storage(); }
  void read_parameters() override { read_parameters_nam_surface_storage(); }
  // The four flux laws.
  void install_procedures() override;
  void compute_one_time_step() override { dispatch_time_step_of(*this); }
  void derivative() override { derivative_nam_surface_storage(); }
  void stage_value() override { stage_value_nam_surface_storage(); }
  void accumulate_stage() override { accumulate_stage_nam_surface_storage(); }
  void shift_inputs() override { shift_inputs_nam_surface_storage(); }
  void run_stages_and_save_state() override { run_stages_and_save_state_nam_surface_storage(); }
  void compute_fluxes() override { compute_fluxes_nam_surface_storage(); }

  // ---- The module's operations, in table order ----
  void init_nam_surface_storage_module();
  void impose_model_parameters_nam_surface_storage();
  void compute_time_step_nam_surface_storage() { dispatch_time_step(); }
  // U = "U/Umax" x Umax, U_start = U_stage = 0, the inputs and the four fluxes 0.
  void set_initial_conditions_vhm_production();
  void get_parameters_column_nam_surface_storage(double* first, int32_t stride, int32_t width = 5);
  void set_parameters_from_column_nam_surface_storage(const double* first, int32_t stride,
                                                      int32_t width = 5);
  void list_parameters_nam_surface_storage(Array1<int32_t>& identifiers, int32_t& set_count,
                                           int32_t& parameter_count);
  void get_output_pointer_nam_surface_storage(double*& reference, int32_t code);
  // "_U"; then "_qof", "_qif", "_qinfil", "_ea".
  void close_results_nam_surface_storage();
  void connect_nam_surface_storage(MESH_GEN& partner, int32_t code);
  void clear_results_nam_surface_storage(std::optional<int32_t> first_step = std::nullopt);
  // 1107 (U) and 1104 (ea) of the series kept.
  void list_activated_variables_nam_surface_storage(Array1<int32_t>& list);
  void copy_activated_variables_nam_surface_storage(Array2<double>& matrix);
  void install_default_procedures_nam_surface_storage();
  void write_default_parameters_nam_surface_storage();
  void read_parameters_nam_surface_storage();
  void stage_value_nam_surface_storage();
  void derivative_nam_surface_storage();
  void accumulate_stage_nam_surface_storage() {
    const double start = U.x0;
    accumulate_store(U);
    if (rk_stage_count >= 1 && rk_stage == scheme_stage_count() && U.x < 0.0) {
      limit_own_step_to_its_water(start);
    }
  }
  // A step of the module's own stages that ends below 0: the stages took a dry step's rain
  // with the rates of the wet step's flux pass. Its evaporation and spill, which the root zone
  // and the overland flow take later in this step, are scaled to the water the store had and
  // the rain its stages brought, less the interflow its hydrograph took at that flux pass; the
  // store then ends at 0. Cut at 0 with the rates left whole, it made water that no rain
  // brought.
  void limit_own_step_to_its_water(double start) {
    const double dt = time_step;
    const double rain_in = (U.x - start) / dt + (qinfil + qof + qif + ea);
    double spill = qof + qinfil;
    const double before = spill;
    if (limit_outflows(start / dt + rain_in - qif, ea, spill) && before > 0.0) {
      const double f = spill / before;
      qof *= f;
      qinfil *= f;
      excess *= f;
    }
    U.x = positive_part(start + dt * (rain_in - (qinfil + qof + qif + ea)));
    U.xs = U.x0 = U.x;
  }
  void shift_inputs_nam_surface_storage();
  void run_stages_and_save_state_nam_surface_storage();
  void destroy_nam_surface_storage();
  // U = "U/Umax" x Umax, start and stage 0, and the stage counter -1.
  void reset_initial_conditions_nam_surface_storage();
  void compute_fluxes_nam_surface_storage();
  // One stage, the one the sub-basin set.
  void iterate_runge_kutta_stages_nam_surface_storage();
  void save_state_nam_surface_storage();
  void skip_saving_state_nam_surface_storage() {}
  void save_fluxes_nam_surface_storage();
  void skip_saving_fluxes_nam_surface_storage() {}
  void finalize_nam_surface_storage_production_model() { destroy_nam_surface_storage(); }

  double root_zone_ratio() const { return input_value(root_zone_ratio_link); }

  // ---- Fields ----
  double Umax = 12.9;    // capacity of the surface storage (mm)
  double TOF = 0.1;      // root-zone threshold of the overland flow (-)
  double TIF = 0.16;     // root-zone threshold of the interflow (-)
  double c_qof = 0.72;   // overland-flow runoff coefficient (-)
  double c_kif = 496.6;  // interflow time constant (h)
  const double* root_zone_ratio_link = nullptr;
  STAGE_INPUT rain;
  STAGE_INPUT pet;
  STORE U;
  double qinfil = 0.0;        // infiltration into the root zone (mm/h)
  double qof = 0.0;           // overland flow
  double qif = 0.0;           // interflow
  double ea = 0.0;            // evaporation of the surface storage
  double excess = 0.0;        // spill above Umax
  double pet_residual = 0.0;  // evaporation demand left for the root zone
  NAM_SURFACE_LAW overland_flow_procedure = compute_overland_flow_nam;
  NAM_SURFACE_LAW interflow_procedure = compute_interflow_nam;
  NAM_SURFACE_LAW evaporation_procedure = copy_flux_value_nam_surface_storage;
  NAM_SURFACE_LAW excess_procedure = compute_surface_storage_excess_nam;
  PROCEDURE stage_iteration_procedure =
      &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_surface_storage;
  PROCEDURE state_saver =
      &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::skip_saving_state_nam_surface_storage;
  PROCEDURE flux_saver =
      &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::skip_saving_fluxes_nam_surface_storage;
  bool state_saved = false;   // "U" is 1
  bool fluxes_saved = false;  // "Q out" is 1
  Array1<double> U_series, qinfil_series, qof_series, qif_series, ea_series;
};

// The surface storage's laws on values, which the module's procedures and the sub-basin's
// stage runner share.
inline double nam_overland_flow(double c_qof, double excess, double ratio, double tof) {
  return positive_part(c_qof * excess * (ratio - tof) / (1.0 - tof));
}
inline double nam_interflow(double u, double c_kif, double ratio, double tif) {
  return positive_part(u / c_kif * (ratio - tif) / (1.0 - tif));
}
// The demand left for the root zone: the potential rate of the stage the flux pass serves less
// what the surface storage evaporated at that rate. Between the first and the last stage of a
// scheme of three or four stages that rate is the step's mean, not its end rate: the end rate
// less an evaporation at the mean let the two stores evaporate more than the stage's potential
// when the rate rises, and left a negative demand (water for the root zone) when it falls. A
// negative demand is never handed on.
inline double nam_residual_demand(double pet_stage, double ea) {
  return std::max(pet_stage - ea, 0.0);
}
inline double nam_surface_excess(double u, double umax, double dt) {
  return positive_part((u - umax) / dt);
}

inline double compute_overland_flow_nam(const NAM_SURFACE_STORAGE_PRODUCTION_MODEL& m,
                                        double excess) {
  return nam_overland_flow(m.c_qof, excess, m.root_zone_ratio(), m.TOF);
}

inline double compute_interflow_nam(const NAM_SURFACE_STORAGE_PRODUCTION_MODEL& m, double u) {
  return nam_interflow(u, m.c_kif, m.root_zone_ratio(), m.TIF);
}

inline double copy_flux_value_nam_surface_storage(const NAM_SURFACE_STORAGE_PRODUCTION_MODEL&,
                                                  double x) {
  return x;
}

inline double compute_surface_storage_excess_nam(const NAM_SURFACE_STORAGE_PRODUCTION_MODEL& m,
                                                 double u) {
  return nam_surface_excess(u, m.Umax, m.time_step);
}

inline void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::stage_value_nam_surface_storage() {
  // A storage below 0 is emptied at once, silently. On the module's own stages, driven by
  // the rates of one flux pass, a stage below 0 (a wet step's rates with a dry step's rain) is
  // a predictor and is kept; only the step's storage is cut at 0. Cut at every stage, it made
  // water that no rain brought.
  if (rk_stage_count >= 1) {
    U.xs = U.x0 + time_step * U.dxdt;
  } else {
    U.xs = positive_part(U.x0 + time_step * U.dxdt);
  }
}

inline void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::derivative_nam_surface_storage() {
  U.dxdt = rain.stage - (qinfil + qof + qif + ea);
  advance_stage_input(rain);
  advance_stage_input(pet);
}

inline void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::shift_inputs_nam_surface_storage() {
  shift_stage_input(rain);
  shift_stage_input(pet);
  shift_store(U);
}

[[gnu::always_inline]] inline void
NAM_SURFACE_STORAGE_PRODUCTION_MODEL::compute_fluxes_nam_surface_storage() {
  excess = call_law<compute_surface_storage_excess_nam>(excess_procedure, *this, U.xs);
  qif = call_law<compute_interflow_nam>(interflow_procedure, *this, U.xs);
  ea = call_law<copy_flux_value_nam_surface_storage>(evaporation_procedure, *this, pet.stage);
  limit_outflows(U.x0 / time_step + rain.stage, qif, ea, excess);
  qof = call_law<compute_overland_flow_nam>(overland_flow_procedure, *this, excess);
  pet_residual = nam_residual_demand(pet.stage, ea);
  qinfil = excess - qof;
  // On the module's own stages the interflow hydrograph takes the interflow now, and the next
  // step lets it out whole: it is kept within the water that step is sure to hold, the store
  // and its share of this step's rain should it be dry. Beyond it the store, short after a
  // shower, was cut at 0 and made water that no rain brought (up to 16 % of the rain on daily
  // steps with a quick interflow).
  if (rk_stage_count >= 1) {
    limit_outflows(U.x0 / time_step + share_of_input_in_next_step() * rain.stage, qif);
  }
  carry_step_outflows();
  call_procedure<&NAM_SURFACE_STORAGE_PRODUCTION_MODEL::skip_saving_fluxes_nam_surface_storage>(
      *this, flux_saver);
}

inline void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_surface_storage() {
  // Under a sub-basin's stages (stage count 0) the one stage it set; with a scheme of its own
  // (a sub-basin of "RK order" 0) all its stages, as the root zone does. One stage of its own
  // two kept half the store: the storage lost half its water at every step.
  run_runge_kutta_stages_of(*this);
}

inline void NAM_SURFACE_STORAGE_PRODUCTION_MODEL::run_stages_and_save_state_nam_surface_storage() {
  call_procedure<
      &NAM_SURFACE_STORAGE_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_surface_storage>(
      *this, stage_iteration_procedure);
  call_procedure<&NAM_SURFACE_STORAGE_PRODUCTION_MODEL::skip_saving_state_nam_surface_storage>(
      *this, state_saver);
}

}  // namespace nolt
