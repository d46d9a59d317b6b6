#pragma once
// NAM_RZ_PRODUCTION_MODEL: the root zone L (mm, capacity L_max) of a NAM sub-basin. It takes
// the surface storage's infiltration q and, when linked, a capillary flux u from below; it
// evaporates the demand the surface storage left, scaled by L / L_max, and recharges the
// groundwater above the threshold TG:
//   dL/dt = u + q - (erz + qg),   erz = e L / L_max,   qg = q (L / L_max - TG) / (1 - TG).
// What the inputs would put above L_max in a step leaves as recharge.
//
// Exchange codes: accepts 22 (infiltration), 21 (capillary flux), 27 (evaporation demand);
// publishes 20 (qg C_area, the recharge handed on) and 37 (L / L_max). Parameter column:
// L_max (87), TG (88), C_area (94).

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/stages/storage_module.hpp"

namespace nolt {

class NAM_RZ_PRODUCTION_MODEL;

using NAM_ROOT_ZONE_LAW = double (*)(const NAM_RZ_PRODUCTION_MODEL& m, double x, double y);
double compute_root_zone_evapotranspiration_nam(const NAM_RZ_PRODUCTION_MODEL& m, double l,
                                                double demand);
double compute_groundwater_recharge_nam(const NAM_RZ_PRODUCTION_MODEL& m, double l, double inflow);

class NAM_RZ_PRODUCTION_MODEL final : public STORAGE_MODULE {
 public:
  using PROCEDURE = void (NAM_RZ_PRODUCTION_MODEL::*)();

  NAM_RZ_PRODUCTION_MODEL();
  ~NAM_RZ_PRODUCTION_MODEL() override { finalize_nam_root_zone_production_model(); }

  // ---- Shared operations, in table order ----
  void initialise_model() override { init_nam_root_zone_module(); }
  void impose_model_parameters() override { impose_model_parameters_nam_root_zone(); }
  void prepare_simulation_start() override { set_initial_conditions_nam_root_zone(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_parameters_column_nam_root_zone(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    set_parameters_from_column_nam_root_zone(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_nam_root_zone(identifiers, set_count, parameter_count);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    double* reference = nullptr;
    get_output_pointer_nam_root_zone(reference, kind);
    return reference;
  }
  void close_results() override { close_results_nam_root_zone(); }
  void connect(MESH_GEN& partner, int32_t kind) override { connect_nam_root_zone(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_nam_root_zone(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_nam_root_zone(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_nam_root_zone(matrix);
  }
  void set_default_parameters() override { install_default_procedures_nam_root_zone(); }
  void write_default_parameters() override { write_default_parameters_nam_root_zone(); }
  void read_parameters() override { read_parameters_nam_root_zone(); }
  // The evapotranspiration and recharge laws and the stage routine.
  void install_procedures() override;
  void compute_one_time_step() override { dispatch_time_step_of(*this); }
  void derivative() override { derivative_nam_root_zone(); }
  void stage_value() override { stage_value_nam_root_zone(); }
  void accumulate_stage() override { accumulate_stage_nam_root_zone(); }
  void shift_inputs() override { shift_inputs_nam_root_zone(); }
  void run_stages_and_save_state() override { run_stages_and_save_state_nam_root_zone(); }
  void compute_fluxes() override { compute_fluxes_nam_root_zone(); }

  // ---- The module's operations, in table order ----
  void init_nam_root_zone_module();
  void impose_model_parameters_nam_root_zone();
  void compute_time_step_nam_root_zone() { dispatch_time_step(); }
  // L = "L/L_max" x L_max, start and stage 0, erz, qg, the recharge output and the recorded
  // inflows 0.
  void set_initial_conditions_nam_root_zone();
  void get_parameters_column_nam_root_zone(double* first, int32_t stride, int32_t width = 3);
  void set_parameters_from_column_nam_root_zone(const double* first, int32_t stride,
                                                int32_t width = 3);
  void list_parameters_nam_root_zone(Array1<int32_t>& identifiers, int32_t& set_count,
                                     int32_t& parameter_count);
  void get_output_pointer_nam_root_zone(double*& reference, int32_t code);
  // "_L"; then "_erz", "_qg".
  void close_results_nam_root_zone();
  void connect_nam_root_zone(MESH_GEN& partner, int32_t code);
  void clear_results_nam_root_zone(std::optional<int32_t> first_step = std::nullopt);
  // 1108 (L), 1105 (erz), 1106 (qg) of the series kept.
  void list_activated_variables_nam_root_zone(Array1<int32_t>& list);
  void copy_activated_variables_nam_root_zone(Array2<double>& matrix);
  void install_default_procedures_nam_root_zone();
  void write_default_parameters_nam_root_zone();
  void read_parameters_nam_root_zone();
  void stage_value_nam_root_zone();
  void derivative_nam_root_zone();
  void accumulate_stage_nam_root_zone();
  void shift_inputs_nam_root_zone();
  void run_stages_and_save_state_nam_root_zone();
  void destroy_nam_root_zone();
  // L = "L/L_max" x L_max, start and stage 0; the stage counter is kept.
  void reset_initial_conditions_nam_root_zone();
  // The initial state the reader ends with: the reset of the initial conditions.
  void set_initial_state_nam_root_zone() { reset_initial_conditions_nam_root_zone(); }
  void compute_fluxes_nam_root_zone();
  void update_fill_ratio_nam_root_zone() { L_ratio = L.xs / L_max; }
  // A step of the module's own stages that ended below 0: its rates limited to its water.
  void limit_own_step_to_its_water(double start);
  // The module's own loop leaves the counter at n + 1.
  void iterate_runge_kutta_stages_nam_root_zone();
  void save_state_nam_root_zone();
  void skip_saving_state_nam_root_zone() {}
  void save_fluxes_nam_root_zone();
  void skip_saving_fluxes_nam_root_zone() {}
  void finalize_nam_root_zone_production_model() { destroy_nam_root_zone(); }

  // ---- Fields ----
  double L_max = 156.0;  // capacity of the root zone (mm)
  double TG = 0.34;      // threshold of L / L_max for recharge (-)
  double C_area = 1.0;   // share of the recharge handed on (-)
  const double* inflow_link = nullptr;
  const double* capillary_flux_link = nullptr;  // optional: 0 while unlinked
  const double* evaporation_demand_link = nullptr;
  STAGE_INPUT inflow;  // recorded only
  STORE L;
  double erz = 0.0;              // evapotranspiration (mm/h)
  double qg = 0.0;               // recharge leaving the root zone (mm/h)
  double recharge_output = 0.0;  // qg C_area
  double L_ratio = 0.0;          // L_stage / L_max
  NAM_ROOT_ZONE_LAW evapotranspiration_procedure = compute_root_zone_evapotranspiration_nam;
  NAM_ROOT_ZONE_LAW recharge_procedure = compute_groundwater_recharge_nam;
  PROCEDURE stage_iteration_procedure =
      &NAM_RZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_root_zone;
  PROCEDURE state_saver = &NAM_RZ_PRODUCTION_MODEL::skip_saving_state_nam_root_zone;
  PROCEDURE flux_saver = &NAM_RZ_PRODUCTION_MODEL::skip_saving_fluxes_nam_root_zone;
  bool state_saved = false;   // "IV" is 1
  bool fluxes_saved = false;  // "Q out" is 1
  Array1<double> L_series, erz_series, qg_series;
};


inline constexpr std::string_view nam_negative_root_zone_warning =
    "WARNING : L is negative and might not be negligeable, s.t. L =";

// The root zone's laws on values, which the module's procedures and the sub-basin's stage
// runner share.
inline double nam_root_zone_evapotranspiration(double demand, double l, double l_max) {
  return demand * l / l_max;
}
inline double nam_groundwater_recharge(double inflow, double l, double l_max, double tg) {
  return positive_part(inflow * (l / l_max - tg) / (1.0 - tg));
}

inline double compute_root_zone_evapotranspiration_nam(const NAM_RZ_PRODUCTION_MODEL& m, double l,
                                                       double demand) {
  return nam_root_zone_evapotranspiration(demand, l, m.L_max);
}

inline double compute_groundwater_recharge_nam(const NAM_RZ_PRODUCTION_MODEL& m, double l,
                                               double inflow) {
  return nam_groundwater_recharge(inflow, l, m.L_max, m.TG);
}

inline void NAM_RZ_PRODUCTION_MODEL::stage_value_nam_root_zone() {
  L.xs = L.x0 + time_step * L.dxdt;
  // On the module's own stages a stage below 0 (the rates of a wet step's flux pass with the
  // infiltration of a dry one) is a predictor, kept as the surface storage keeps its own; only
  // the step's storage is brought back to the water it had (limit_own_step_to_its_water).
  if (rk_stage_count < 1) {
    clip_stage_storage(L.xs, nam_clipping_tolerance, nam_negative_root_zone_warning);
  }
  update_fill_ratio_nam_root_zone();
}

inline void NAM_RZ_PRODUCTION_MODEL::derivative_nam_root_zone() {
  L.dxdt = input_value(capillary_flux_link) + input_value(inflow_link) - (erz + qg);
}

inline void NAM_RZ_PRODUCTION_MODEL::accumulate_stage_nam_root_zone() {
  const double start = L.x0;
  accumulate_store(L);
  if (rk_stage_count >= 1 && rk_stage == scheme_stage_count() && L.x < 0.0) {
    limit_own_step_to_its_water(start);
  }
  if (rk_stage == scheme_stage_count()) update_fill_ratio_nam_root_zone();
}

inline void NAM_RZ_PRODUCTION_MODEL::limit_own_step_to_its_water(double start) {
  double shown = L.x;
  clip_stage_storage(shown, nam_clipping_tolerance, nam_negative_root_zone_warning);
  // The surface storage, limited to its own water after a wet step, let in less than this
  // store's flux pass had counted on, and its evaporation and recharge (the recharge taken by
  // the groundwater later in this step) took the store below 0. They are brought to the water
  // the store had and received; cut at 0 with its rates left whole, the store made water that
  // no rain brought (up to 2.8 % of the rain on daily steps with a shallow root zone).
  const double dt = time_step;
  const double inflow_in = (L.x - start) / dt + (erz + qg);
  limit_outflows_to_supply(start / dt + inflow_in, erz, qg);
  recharge_output = qg * C_area;
  L.x = std::max(start + dt * (inflow_in - (erz + qg)), 0.0);
  L.xs = L.x;
  L.x0 = L.x;
}

inline void NAM_RZ_PRODUCTION_MODEL::shift_inputs_nam_root_zone() {
  inflow.old_value = inflow.stage = inflow.new_value;
  inflow.new_value = input_value(inflow_link);
  shift_store(L);
}

inline void NAM_RZ_PRODUCTION_MODEL::run_stages_and_save_state_nam_root_zone() {
  call_procedure<&NAM_RZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_root_zone>(
      *this, stage_iteration_procedure);
  call_procedure<&NAM_RZ_PRODUCTION_MODEL::skip_saving_state_nam_root_zone>(*this, state_saver);
}

[[gnu::always_inline]] inline void
NAM_RZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_nam_root_zone() {
  run_runge_kutta_stages_of(*this);
  if (rk_stage_count >= 1) rk_stage = rk_stage_count + 1;
}

[[gnu::always_inline]] inline void NAM_RZ_PRODUCTION_MODEL::compute_fluxes_nam_root_zone() {
  const double dt = time_step;
  const double q = input_value(inflow_link);
  const double u = input_value(capillary_flux_link);
  erz = call_law<compute_root_zone_evapotranspiration_nam>(
      evapotranspiration_procedure, *this, L.xs, input_value(evaporation_demand_link));
  qg = call_law<compute_groundwater_recharge_nam>(recharge_procedure, *this, L.xs, q);
  const double overflow = u + q - (erz + qg) - (L_max - L.x0) / dt;
  // The capillary flux is not counted in the water the step makes available.
  if (!limit_outflows_to_supply(L.x0 / dt + q, erz, qg) && overflow > 0.0) {
    qg += overflow;  // what the step would put above L_max leaves as recharge
  }
  recharge_output = qg * C_area;
  call_procedure<&NAM_RZ_PRODUCTION_MODEL::skip_saving_fluxes_nam_root_zone>(*this, flux_saver);
}

}  // namespace nolt
