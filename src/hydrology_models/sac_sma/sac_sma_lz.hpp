#pragma once
// SAC_SMA_LZ_PRODUCTION_MODEL: the lower zone of a Sacramento sub-basin, three stores (mm): the
// tension water C_tw (capacity M_LZ_TW), the primary free water C_fp (M_LZ_FP) and the
// supplementary free water C_fs (M_LZ_FS):
//   dC_tw/dt = qintw - e3,   dC_fp/dt = qinfp - (qoutfp + qfp),   dC_fs/dt = qinfs - (qoutfs + qfs)
// It splits the upper zone's percolation between tension and free water, refills the tension
// water from the free water, evaporates the demand the upper zone left, and drains baseflow
// from both free-water stores. Its own flux pass lowers the upper zone's percolation in place
// to the room left in the zone.
//
// Exchange codes: accepts 22 (the upper zone's qperc), 28 (its residual demand), 30 (its
// M_UZ_TW); publishes 6 qbf, 22 lz_base_demand, 29 lz_deficit_ratio, 30 M_LZ_TW, 33 e3.
// Parameter column: M_LZ_TW (62), M_LZ_FP (63), M_LZ_FS (64), K_fp (66), K_fs (67),
// R_serv (74), Pfree (75), and the upper zone's M_UZ_TW (60).

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"
#include "hydrology_models/stages/storage_module.hpp"

namespace nolt {

class SAC_SMA_LZ_PRODUCTION_MODEL;

using SAC_SMA_LZ_LAW = double (*)(const SAC_SMA_LZ_PRODUCTION_MODEL& m, double x, double y);

// demand x content / (M_UZ_TW + M_LZ_TW), for a tension content and a demand.
double compute_lz_tension_evaporation_sac_sma(const SAC_SMA_LZ_PRODUCTION_MODEL& m, double content,
                                              double demand);
// Content x depletion fraction.
double compute_fp_baseflow_sac_sma(const SAC_SMA_LZ_PRODUCTION_MODEL& m, double content,
                                   double fraction);
// Percolation x fraction.
double compute_fs_baseflow_sac_sma(const SAC_SMA_LZ_PRODUCTION_MODEL& m, double percolation,
                                   double fraction);
// The refill depth max((r - content / M_LZ_TW) M_LZ_TW, 0) for a fill ratio r.
double compute_lz_tension_refill_sac_sma(const SAC_SMA_LZ_PRODUCTION_MODEL& m, double content,
                                         double ratio);

class SAC_SMA_LZ_PRODUCTION_MODEL final : public STORAGE_MODULE {
 public:
  using PROCEDURE = void (SAC_SMA_LZ_PRODUCTION_MODEL::*)();

  SAC_SMA_LZ_PRODUCTION_MODEL();
  ~SAC_SMA_LZ_PRODUCTION_MODEL() override { finalize_sac_sma_lz_production_model(); }

  // ---- Shared operations, in table order ----
  void initialise_model() override { init_sac_sma_lz_module(); }
  void impose_model_parameters() override { impose_model_parameters_sac_sma_lz(); }
  void prepare_simulation_start() override { set_initial_conditions_sac_sma_lz(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_parameters_column_sac_sma_lz(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    set_parameters_from_column_sac_sma_lz(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_sac_sma_lz(identifiers, set_count, parameter_count);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    double* reference = nullptr;
    get_output_pointer_sac_sma_lz(reference, kind);
    return reference;
  }
  void close_results() override { close_results_sac_sma_lz(); }
  void connect(MESH_GEN& partner, int32_t kind) override { connect_sac_sma_lz(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_sac_sma_lz(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_sac_sma_lz(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_sac_sma_lz(matrix);
  }
  void set_default_parameters() override { install_default_procedures_sac_sma_lz(); }
  void write_default_parameters() override { write_default_parameters_sac_sma_lz(); }
  void read_parameters() override { read_parameters_sac_sma_lz(); }
  // The four laws: the lower zone has no choice of laws.
  void install_procedures() override;
  void compute_one_time_step() override { dispatch_time_step_of(*this); }
  void derivative() override { derivative_sac_sma_lz(); }
  void stage_value() override { stage_value_sac_sma_lz(); }
  void accumulate_stage() override { accumulate_stage_sac_sma_lz(); }
  void shift_inputs() override { shift_inputs_sac_sma_lz(); }
  void run_stages_and_save_state() override { run_stages_and_save_state_sac_sma_lz(); }
  void compute_fluxes() override { compute_fluxes_sac_sma_lz(); }

  // ---- The module's operations, in table order ----
  void init_sac_sma_lz_module();
  void impose_model_parameters_sac_sma_lz();
  void compute_time_step_sac_sma_lz() { dispatch_time_step(); }
  // The stores from their ratios; the percolation copies and every flux 0.
  void set_initial_conditions_sac_sma_lz();
  void get_parameters_column_sac_sma_lz(double* first, int32_t stride, int32_t width = 8);
  void set_parameters_from_column_sac_sma_lz(const double* first, int32_t stride,
                                             int32_t width = 8);
  void list_parameters_sac_sma_lz(Array1<int32_t>& identifiers, int32_t& set_count,
                                  int32_t& parameter_count);
  void get_output_pointer_sac_sma_lz(double*& reference, int32_t code);
  // "_Ctw", "_Cfp", "_Cfs"; then "_e3", "_qfp", "_qfs", "_qintw", "_qinfp", "_qinfs",
  // "_qouttw", "_qoutfp", "_qoutfs".
  void close_results_sac_sma_lz();
  void connect_sac_sma_lz(MESH_GEN& partner, int32_t code);
  void clear_results_sac_sma_lz(std::optional<int32_t> first_step = std::nullopt);
  // 1017 to 1020: C_tw, C_fp, C_fs, e3 of the series kept.
  void list_activated_variables_sac_sma_lz(Array1<int32_t>& list);
  void copy_activated_variables_sac_sma_lz(Array2<double>& matrix);
  void install_default_procedures_sac_sma_lz();
  void write_default_parameters_sac_sma_lz();
  void read_parameters_sac_sma_lz();
  void stage_value_sac_sma_lz();
  void derivative_sac_sma_lz();
  void accumulate_stage_sac_sma_lz();
  void shift_inputs_sac_sma_lz();
  void run_stages_and_save_state_sac_sma_lz();
  void destroy_sac_sma_lz();
  // The stores from their ratios, start and stage 0; the stage counter is kept.
  void reset_initial_conditions_sac_sma_lz();
  void compute_fluxes_sac_sma_lz();
  void compute_lz_derived_constants_sac_sma();
  void update_lz_deficit_ratio_sac_sma();
  // The module's own stage loop leaves the counter at n + 1.
  void iterate_runge_kutta_stages_sac_sma_lz();
  double compute_lz_deficit_of_contents_sac_sma(double a, double b, double c) const;
  double compute_lz_fill_ratio_sac_sma(double a, double b, double c) const;
  double compute_primary_percolation_fraction_sac_sma(double a, double b) const;
  void save_state_sac_sma_lz();
  void skip_saving_state_sac_sma_lz() {}
  void save_fluxes_sac_sma_lz();
  void skip_saving_fluxes_sac_sma_lz() {}
  void finalize_sac_sma_lz_production_model() { destroy_sac_sma_lz(); }

  double uz_tension_capacity() const { return input_value(uz_tension_capacity_link); }

  // ---- Fields ----
  double M_LZ_TW = 100.0;                    // tension-water capacity (mm)
  double M_LZ_FP = 150.0;                    // primary free-water capacity (mm)
  double M_LZ_FS = 80.0;                     // supplementary free-water capacity (mm)
  double K_fp = 0.03 / 24.0;                 // primary depletion fraction per hour (1/h)
  double K_fs = 0.02 / 24.0;                 // supplementary depletion fraction per hour (1/h)
  double R_serv = 0.0;                       // free-water fraction held back from the refill (-)
  double Pfree = 0.1;                        // percolation fraction straight to free water (-)
  double lz_base_demand = 6.1 / 24.0;        // K_fp M_LZ_FP + K_fs M_LZ_FS (mm/h)
  double lz_reserve = 0.0;                   // R_serv (M_LZ_FP + M_LZ_FS) (mm)
  double lz_primary_fraction = 150.0 / 230;  // M_LZ_FP / (M_LZ_FP + M_LZ_FS)
  double* uz_tension_capacity_link = nullptr;
  double* percolation_link = nullptr;  // lowered in place by the flux pass
  const double* evaporation_demand_link = nullptr;
  STAGE_INPUT percolation;  // recorded only
  STORE C_tw;
  STORE C_fp;
  STORE C_fs;
  double qfp = 0.0, qfs = 0.0, qbf = 0.0, e3 = 0.0;
  double qintw = 0.0, qinfp = 0.0, qinfs = 0.0;
  double qouttw = 0.0, qoutfp = 0.0, qoutfs = 0.0;
  double lz_deficit_ratio = 0.0;
  SAC_SMA_LZ_LAW tension_evaporation_procedure = compute_lz_tension_evaporation_sac_sma;
  SAC_SMA_LZ_LAW baseflow_procedure = compute_fp_baseflow_sac_sma;
  SAC_SMA_LZ_LAW percolation_split_procedure = compute_fs_baseflow_sac_sma;
  SAC_SMA_LZ_LAW tension_refill_procedure = compute_lz_tension_refill_sac_sma;
  PROCEDURE stage_iteration_procedure =
      &SAC_SMA_LZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_sac_sma_lz;
  PROCEDURE state_saver = &SAC_SMA_LZ_PRODUCTION_MODEL::skip_saving_state_sac_sma_lz;
  PROCEDURE flux_saver = &SAC_SMA_LZ_PRODUCTION_MODEL::skip_saving_fluxes_sac_sma_lz;
  bool state_saved = false;
  bool fluxes_saved = false;
  Array1<double> C_tw_series, C_fp_series, C_fs_series;
  Array1<double> e3_series, qfp_series, qfs_series, qintw_series, qinfp_series, qinfs_series,
      qouttw_series, qoutfp_series, qoutfs_series;
};

}  // namespace nolt
