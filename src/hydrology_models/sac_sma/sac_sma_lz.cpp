#include "hydrology_models/sac_sma/sac_sma_lz.hpp"

#include <algorithm>

#include "core/console/console.hpp"

namespace nolt {

double compute_lz_tension_evaporation_sac_sma(const SAC_SMA_LZ_PRODUCTION_MODEL& m, double content,
                                              double demand) {
  return demand * content / (m.uz_tension_capacity() + m.M_LZ_TW);
}

double compute_fp_baseflow_sac_sma(const SAC_SMA_LZ_PRODUCTION_MODEL&, double content,
                                   double fraction) {
  return content * fraction;
}

double compute_fs_baseflow_sac_sma(const SAC_SMA_LZ_PRODUCTION_MODEL&, double percolation,
                                   double fraction) {
  return percolation * fraction;
}

double compute_lz_tension_refill_sac_sma(const SAC_SMA_LZ_PRODUCTION_MODEL& m, double content,
                                         double ratio) {
  return std::max((ratio - content / m.M_LZ_TW) * m.M_LZ_TW, 0.0);
}

SAC_SMA_LZ_PRODUCTION_MODEL::SAC_SMA_LZ_PRODUCTION_MODEL() {
  module_name = "SAC-SMA LZ Production Model";
  carry_outflow(6, &qbf);
  carry_outflow(33, &e3);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::install_procedures() {
  tension_evaporation_procedure = compute_lz_tension_evaporation_sac_sma;
  baseflow_procedure = compute_fp_baseflow_sac_sma;
  percolation_split_procedure = compute_fs_baseflow_sac_sma;
  tension_refill_procedure = compute_lz_tension_refill_sac_sma;
}

void SAC_SMA_LZ_PRODUCTION_MODEL::init_sac_sma_lz_module() {
  impose_model_parameters_sac_sma_lz();
  read_parameters_sac_sma_lz();
}

void SAC_SMA_LZ_PRODUCTION_MODEL::impose_model_parameters_sac_sma_lz() {
  write_log_entry("Impose Model Parameters for SAC-SMA LZ Production Model");
}

void SAC_SMA_LZ_PRODUCTION_MODEL::set_initial_conditions_sac_sma_lz() {
  reset_initial_conditions_sac_sma_lz();
  percolation = STAGE_INPUT{0.0, 0.0, 0.0, nullptr};
  qfp = qfs = qbf = e3 = qintw = qinfp = qinfs = qouttw = qoutfp = qoutfs = 0.0;
  lz_deficit_ratio = 0.0;
}

void SAC_SMA_LZ_PRODUCTION_MODEL::reset_initial_conditions_sac_sma_lz() {
  // Any share of 0 or above: the primary store takes what the supplementary one cannot and has
  // no capacity of its own (a storm over an empty tension water fills it a third above
  // M_LZ_FP), and the others end a step a rounding above theirs, so that a run restarts from
  // the states it wrote. Started above its capacities the zone takes no percolation and lets
  // out what it holds.
  C_tw.x = initial_ratio_above_capacity("C_tw/M_tw") * M_LZ_TW;
  C_fp.x = initial_ratio_above_capacity("C_fp/M_fp") * M_LZ_FP;
  C_fs.x = initial_ratio_above_capacity("C_fs/M_fs") * M_LZ_FS;
  for (STORE* store : {&C_tw, &C_fp, &C_fs}) store->x0 = store->xs = 0.0;
}

void SAC_SMA_LZ_PRODUCTION_MODEL::get_parameters_column_sac_sma_lz(double* first, int32_t stride,
                                                                   int32_t width) {
  get_parameter_column(
      first, stride, width,
      {M_LZ_TW, M_LZ_FP, M_LZ_FS, K_fp, K_fs, R_serv, Pfree, uz_tension_capacity()});
}

void SAC_SMA_LZ_PRODUCTION_MODEL::set_parameters_from_column_sac_sma_lz(const double* first,
                                                                        int32_t stride,
                                                                        int32_t width) {
  double uz_capacity = uz_tension_capacity();
  put_parameter_column(first, stride, width,
                       {&M_LZ_TW, &M_LZ_FP, &M_LZ_FS, &K_fp, &K_fs, &R_serv, &Pfree, &uz_capacity});
  if (uz_tension_capacity_link != nullptr) *uz_tension_capacity_link = uz_capacity;
  compute_lz_derived_constants_sac_sma();
  reset_initial_conditions_sac_sma_lz();
}

void SAC_SMA_LZ_PRODUCTION_MODEL::list_parameters_sac_sma_lz(Array1<int32_t>& identifiers,
                                                             int32_t& set_count,
                                                             int32_t& parameter_count) {
  list_identifiers({62, 63, 64, 66, 67, 74, 75, 60}, 8, identifiers, set_count, parameter_count);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::get_output_pointer_sac_sma_lz(double*& reference, int32_t code) {
  switch (code) {
    case 6:
      reference = &qbf;
      break;
    case 22:
      reference = &lz_base_demand;
      break;
    case 29:
      reference = &lz_deficit_ratio;
      break;
    case 30:
      reference = &M_LZ_TW;
      break;
    case 33:
      reference = &e3;
      break;
    default:
      break;
  }
}

void SAC_SMA_LZ_PRODUCTION_MODEL::close_results_sac_sma_lz() {
  write_saved_group(state_saved,
                    {{"_Ctw", &C_tw_series}, {"_Cfp", &C_fp_series}, {"_Cfs", &C_fs_series}});
  write_saved_group(fluxes_saved, {{"_e3", &e3_series},
                                   {"_qfp", &qfp_series},
                                   {"_qfs", &qfs_series},
                                   {"_qintw", &qintw_series},
                                   {"_qinfp", &qinfp_series},
                                   {"_qinfs", &qinfs_series},
                                   {"_qouttw", &qouttw_series},
                                   {"_qoutfp", &qoutfp_series},
                                   {"_qoutfs", &qoutfs_series}});
}

void SAC_SMA_LZ_PRODUCTION_MODEL::connect_sac_sma_lz(MESH_GEN& partner, int32_t code) {
  double* reference = nullptr;
  switch (code) {
    case 22:
      take_value_reference(partner, code, percolation_link);
      break;
    case 28:
      // A partner without the demand leaves the link as it was, as for the other two inputs.
      take_value_reference(partner, code, reference);
      if (reference != nullptr) evaporation_demand_link = reference;
      break;
    case 30:
      take_value_reference(partner, code, uz_tension_capacity_link);
      break;
    default:
      break;
  }
}

void SAC_SMA_LZ_PRODUCTION_MODEL::clear_results_sac_sma_lz(std::optional<int32_t> first_step) {
  for (Array1<double>* series : {&C_tw_series, &C_fp_series, &C_fs_series, &e3_series, &qfp_series,
                                 &qfs_series, &qintw_series, &qinfp_series, &qinfs_series,
                                 &qouttw_series, &qoutfp_series, &qoutfs_series}) {
    clear_from_step(*series, first_step);
  }
}

void SAC_SMA_LZ_PRODUCTION_MODEL::list_activated_variables_sac_sma_lz(Array1<int32_t>& list) {
  list_saved_variables(
      {{1017, state_saved}, {1018, state_saved}, {1019, state_saved}, {1020, fluxes_saved}}, list);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::copy_activated_variables_sac_sma_lz(Array2<double>& matrix) {
  copy_saved_variables({{&C_tw_series, state_saved},
                        {&C_fp_series, state_saved},
                        {&C_fs_series, state_saved},
                        {&e3_series, fluxes_saved}},
                       matrix);
}

// The report and emptying of a stage store below the tolerance, out of the per-stage path.
[[gnu::cold, gnu::noinline]] static void empty_negative_lz_stage(double& value,
                                                                  const char* message) {
  write_list() << message << value;
  value = 0.0;
}

// A stage store below -1e-13 is reported and emptied; a smaller negative value stays.
static inline void clip_lz_stage(double& value, const char* message) {
  if (value < -sac_sma_lz_clipping_tolerance) empty_negative_lz_stage(value, message);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::stage_value_sac_sma_lz() {
  C_tw.xs = C_tw.x0 + time_step * C_tw.dxdt;
  C_fp.xs = C_fp.x0 + time_step * C_fp.dxdt;
  C_fs.xs = C_fs.x0 + time_step * C_fs.dxdt;
  clip_lz_stage(C_tw.xs, "WARNING : C_tw_lz < 0 s.t C_tw=");
  clip_lz_stage(C_fp.xs, "WARNING : C_fp_lz < 0 s.t C_fp=");
  clip_lz_stage(C_fs.xs, "WARNING : C_fs_lz < 0 s.t C_fs=");
  update_lz_deficit_ratio_sac_sma();
}

void SAC_SMA_LZ_PRODUCTION_MODEL::derivative_sac_sma_lz() {
  C_tw.dxdt = qintw - e3;
  C_fp.dxdt = qinfp - (qoutfp + qfp);
  C_fs.dxdt = qinfs - (qoutfs + qfs);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::accumulate_stage_sac_sma_lz() {
  accumulate_store(C_tw);
  accumulate_store(C_fp);
  accumulate_store(C_fs);
  if (rk_stage == scheme_stage_count()) update_lz_deficit_ratio_sac_sma();
}

void SAC_SMA_LZ_PRODUCTION_MODEL::shift_inputs_sac_sma_lz() {
  percolation.old_value = percolation.new_value;
  percolation.stage = percolation.new_value;
  percolation.new_value = input_value(percolation_link);
  shift_store(C_tw);
  shift_store(C_fp);
  shift_store(C_fs);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::run_stages_and_save_state_sac_sma_lz() {
  (this->*stage_iteration_procedure)();
  (this->*state_saver)();
}

void SAC_SMA_LZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_sac_sma_lz() {
  run_runge_kutta_stages_of(*this);
  if (rk_stage_count >= 1) rk_stage = rk_stage_count + 1;
}

void SAC_SMA_LZ_PRODUCTION_MODEL::compute_fluxes_sac_sma_lz() {
  const double dt = time_step;
  const double m_total = M_LZ_TW + M_LZ_FP + M_LZ_FS;
  const double r = compute_lz_fill_ratio_sac_sma(C_tw.xs, C_fp.xs, C_fs.xs);
  // The percolation, in the upper zone, within the room the zone had at the step's start. A
  // zone that starts above its capacities takes none, but gives nothing back up either: a
  // negative percolation would draw the upper zone's free water below 0 and feed the lower
  // zone's stores from nothing, a fault that grows from step to step.
  const double room = std::max(m_total - (C_tw.x0 + C_fp.x0 + C_fs.x0), 0.0) / dt;
  if (percolation_link != nullptr) *percolation_link = std::min(*percolation_link, room);
  const double perc = input_value(percolation_link);
  e3 = tension_evaporation_procedure(*this, C_tw.xs, input_value(evaporation_demand_link));
  qfp = baseflow_procedure(*this, C_fp.xs, K_fp);
  qfs = baseflow_procedure(*this, C_fs.xs, K_fs);
  const double p_tw = percolation_split_procedure(*this, perc, 1.0 - Pfree);
  const double p_free = percolation_split_procedure(*this, perc, Pfree);
  const double f = compute_primary_percolation_fraction_sac_sma(C_fp.xs, C_fs.xs);
  const double p_fp = f * p_free;
  const double p_fs = p_free - p_fp;
  const double refill = tension_refill_procedure(*this, C_tw.xs, r);
  const double v = refill / dt;
  // Tension water: what it cannot hold spills into the free water.
  const double demand = p_tw + v;
  const double room_tw = (M_LZ_TW - C_tw.x0) / dt + e3;
  qintw = std::min(demand, room_tw);
  const double spill = std::max(demand - room_tw, 0.0);
  const double to_fs = p_fs + (1.0 - f) * spill;
  // A supplementary store with no room left takes nothing, and what it cannot take goes to
  // the primary one; a negative room would make its inflow negative and draw it below 0.
  const double room_fs = std::max((M_LZ_FS - C_fs.x0 - refill) / dt + qfs, 0.0);
  qinfs = std::min(to_fs, room_fs);
  qinfp = p_fp + std::max(to_fs - room_fs, 0.0) + f * spill;
  e3 = std::min(e3, C_tw.x0 / dt);
  // The refill comes from the supplementary store first, the rest from the primary one.
  const double available_fs = C_fs.x0 / dt + qinfs;
  if (qfs + v > available_fs) {
    // The same factor as every outflow limitation: none of the wrong sign from a negative
    // inflow, and rates that add up to nothing left as they are.
    const double scale = outflow_factor(available_fs, qfs + v);
    qfs *= scale;
    qoutfs = v * scale;
    qoutfp = (1.0 - scale) * v;
  } else {
    qoutfs = v;
    qoutfp = 0.0;
  }
  const double available_fp = C_fp.x0 / dt + qinfp;
  if (qoutfp + qfp > available_fp) {
    const double scale = outflow_factor(available_fp, qoutfp + qfp);
    qoutfp *= scale;
    qfp *= scale;
    // The refill that no free-water store supplies does not reach the tension water.
    qintw -= v - qoutfp - qoutfs;
    if (qintw > room_tw) {
      write_list() << "Hello! The code should not pass here!";
      write_list() << "Not enough water in the LZ FW reservoirs but too much in the in the TW!";
    }
  }
  qbf = qfp + qfs;
  carry_step_outflows();
  (this->*flux_saver)();
}

void SAC_SMA_LZ_PRODUCTION_MODEL::compute_lz_derived_constants_sac_sma() {
  lz_base_demand = K_fp * M_LZ_FP + K_fs * M_LZ_FS;
  lz_reserve = R_serv * (M_LZ_FP + M_LZ_FS);
  lz_primary_fraction = M_LZ_FP / (M_LZ_FP + M_LZ_FS);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::update_lz_deficit_ratio_sac_sma() {
  lz_deficit_ratio = 1.0 - (C_tw.xs + C_fp.xs + C_fs.xs) / (M_LZ_TW + M_LZ_FP + M_LZ_FS);
}

double SAC_SMA_LZ_PRODUCTION_MODEL::compute_lz_deficit_of_contents_sac_sma(double a, double b,
                                                                           double c) const {
  return 1.0 - (a + b + c) / (M_LZ_TW + M_LZ_FP + M_LZ_FS);
}

double SAC_SMA_LZ_PRODUCTION_MODEL::compute_lz_fill_ratio_sac_sma(double a, double b,
                                                                  double c) const {
  return (a + b + c - lz_reserve) / (M_LZ_TW + M_LZ_FP + M_LZ_FS - lz_reserve);
}

double SAC_SMA_LZ_PRODUCTION_MODEL::compute_primary_percolation_fraction_sac_sma(double a,
                                                                                 double b) const {
  const double x = 1.0 - a / M_LZ_FP;
  const double y = 1.0 - b / M_LZ_FS;
  // Both stores exactly full: the limit of the formula, the primary store's share.
  if (x + y == 0.0) return lz_primary_fraction;
  // A share of the free percolation: at most all of it (an empty primary store beside a
  // fuller supplementary one) and at least none (a primary store above its capacity). Beyond
  // these the other store's share would be negative and draw it below 0.
  return std::clamp(2.0 * lz_primary_fraction * x / (x + y), 0.0, 1.0);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::save_state_sac_sma_lz() {
  store_at_step(C_tw_series, current_step, C_tw.x);
  store_at_step(C_fp_series, current_step, C_fp.x);
  store_at_step(C_fs_series, current_step, C_fs.x);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::save_fluxes_sac_sma_lz() {
  store_at_step(e3_series, current_step, e3);
  store_at_step(qfp_series, current_step, qfp);
  store_at_step(qfs_series, current_step, qfs);
  store_at_step(qintw_series, current_step, qintw);
  store_at_step(qinfp_series, current_step, qinfp);
  store_at_step(qinfs_series, current_step, qinfs);
  store_at_step(qouttw_series, current_step, qouttw);
  store_at_step(qoutfp_series, current_step, qoutfp);
  store_at_step(qoutfs_series, current_step, qoutfs);
}

void SAC_SMA_LZ_PRODUCTION_MODEL::destroy_sac_sma_lz() {
  write_list() << "Destructing the SAC_SMA_LZ_production_model object ...";
  tension_evaporation_procedure = baseflow_procedure = nullptr;
  percolation_split_procedure = tension_refill_procedure = nullptr;
  stage_iteration_procedure = state_saver = flux_saver = nullptr;
  uz_tension_capacity_link = percolation_link = nullptr;
  evaporation_demand_link = nullptr;
  for (Array1<double>* series : {&C_tw_series, &C_fp_series, &C_fs_series, &e3_series, &qfp_series,
                                 &qfs_series, &qintw_series, &qinfp_series, &qinfs_series,
                                 &qouttw_series, &qoutfp_series, &qoutfs_series}) {
    series->deallocate();
  }
  state_saved = fluxes_saved = false;
  log.close_log_file();
}

}  // namespace nolt
