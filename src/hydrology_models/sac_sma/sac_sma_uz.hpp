#pragma once
// SAC_SMA_UZ_PRODUCTION_MODEL: the upper zone of a Sacramento sub-basin, three stores (mm):
// the tension water C_tw (capacity M_UZ_TW), the free water C_fw (capacity M_UZ_FW) and the
// store of the additional impervious area C_adimp (capacity M_UZ_TW + M_LZ_TW):
//   dC_tw/dt    = P + qft - (e1 + qtf)
//   dC_fw/dt    = qtf - (e2 + qsr + qif + qperc + qft)
//   dC_adimp/dt = P - (qdr + e5)           (with an additional impervious area only)
// The additional impervious area takes the rain that falls on it, as the pervious area does;
// qinadimp, the tension water's overflow, is the excess of which its direct and surface runoff
// are shares. Fed with that overflow alone, which the free water takes as well, the area
// counted water twice and its rain nowhere: the sub-basin let out up to a quarter more water
// than the rain (S_adimp 0.5).
// The percolation follows the lower zone's demand and deficit ratio, which the lower zone
// publishes; the lower zone may lower qperc in place during its own flux pass.
//
// Exchange codes: accepts 1 (rain), 3 (PET), 22 (lower zone's base demand), 29 (its deficit
// ratio), 30 (its M_LZ_TW); publishes 7 qif, 22 qperc, 25 qdr, 26 qsr, 27 PET of the stage,
// 28 residual demand, 30 M_UZ_TW, 31 rain of the stage, 32 e1 + e2, 34 e5, 35 S_adimp,
// 36 S_impv. Parameter column: M_UZ_TW (60), M_UZ_FW (61), K_if (65), Z_perc (68), R_exp (69),
// S_adimp (78), S_impv (79), and the lower zone's M_LZ_TW (62).

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology_models/stages/storage_module.hpp"

namespace nolt {

class SAC_SMA_UZ_PRODUCTION_MODEL;

// Flux laws of the upper zone by their number of inputs (rates in mm/h, stores in mm).
using SAC_SMA_UZ_LAW1 = double (*)(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double x);
using SAC_SMA_UZ_LAW2 = double (*)(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double x, double y);
using SAC_SMA_UZ_LAW3 = double (*)(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double x, double y,
                                   double z);
using SAC_SMA_UZ_LAW5 = double (*)(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double e1, double e2,
                                   double r, double cad, double ctw);

double compute_overflow_rate_sac_sma_uz(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double c,
                                        double capacity);
double compute_uz_tension_evaporation_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double pet,
                                              double ctw);
double compute_residual_evaporation_demand_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double pet,
                                                   double e1);
double compute_adimp_evaporation_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double e1, double e2,
                                         double r, double cad, double ctw);
double compute_no_adimp_evaporation_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double e1,
                                            double e2, double r, double cad, double ctw);
double compute_uz_free_to_tension_transfer_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double ctw,
                                                   double cfw);
double compute_interflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cfw);
double compute_percolation_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cfw);
double compute_adimp_direct_runoff_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cad,
                                           double ctw, double inflow);
double compute_no_adimp_direct_runoff_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cad,
                                              double ctw, double inflow);
double compute_adimp_inflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double inflow,
                                    double direct, double surface);
double compute_no_adimp_inflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double inflow,
                                       double direct, double surface);
double compute_adimp_overflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cad);
double compute_no_adimp_overflow_sac_sma(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double cad);
double copy_flux_value_sac_sma_uz(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double x);
double zero_flux_value_sac_sma_uz(const SAC_SMA_UZ_PRODUCTION_MODEL& m, double x);

class SAC_SMA_UZ_PRODUCTION_MODEL final : public STORAGE_MODULE {
 public:
  using PROCEDURE = void (SAC_SMA_UZ_PRODUCTION_MODEL::*)();

  SAC_SMA_UZ_PRODUCTION_MODEL();
  ~SAC_SMA_UZ_PRODUCTION_MODEL() override { finalize_sac_sma_uz_production_model(); }

  // ---- Shared operations, in table order ----
  void initialise_model() override { init_sac_sma_uz_module(); }
  void impose_model_parameters() override { impose_model_parameters_sac_sma_uz(); }
  void prepare_simulation_start() override { set_initial_conditions_sac_sma_uz(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_parameters_column_sac_sma_uz(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    set_parameters_from_column_sac_sma_uz(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_sac_sma_uz(identifiers, set_count, parameter_count);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    double* reference = nullptr;
    get_output_pointer_sac_sma_uz(reference, kind);
    return reference;
  }
  void close_results() override { close_results_sac_sma_uz(); }
  void connect(MESH_GEN& partner, int32_t kind) override { connect_sac_sma_uz(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_sac_sma_uz(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_sac_sma_uz(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_sac_sma_uz(matrix);
  }
  void set_default_parameters() override { install_default_procedures_sac_sma_uz(); }
  void write_default_parameters() override { write_default_parameters_sac_sma_uz(); }
  void read_parameters() override { read_parameters_sac_sma_uz(); }
  // The laws of the additional impervious area when S_adimp > 0, their zero forms otherwise.
  void install_procedures() override;
  void compute_one_time_step() override { dispatch_time_step_of(*this); }
  void derivative() override { derivative_sac_sma_uz(); }
  void stage_value() override { stage_value_sac_sma_uz(); }
  void accumulate_stage() override { accumulate_stage_sac_sma_uz(); }
  void shift_inputs() override { shift_inputs_sac_sma_uz(); }
  void run_stages_and_save_state() override { run_stages_and_save_state_sac_sma_uz(); }
  void compute_fluxes() override { compute_fluxes_sac_sma_uz(); }

  // ---- The module's operations, in table order ----
  void init_sac_sma_uz_module();
  void impose_model_parameters_sac_sma_uz();
  void compute_time_step_sac_sma_uz() { dispatch_time_step(); }
  // The three stores from their ratios (C_adimp on M_UZ_TW alone), everything else 0.
  void set_initial_conditions_sac_sma_uz();
  void get_parameters_column_sac_sma_uz(double* first, int32_t stride, int32_t width = 8);
  void set_parameters_from_column_sac_sma_uz(const double* first, int32_t stride,
                                             int32_t width = 8);
  void list_parameters_sac_sma_uz(Array1<int32_t>& identifiers, int32_t& set_count,
                                  int32_t& parameter_count);
  void get_output_pointer_sac_sma_uz(double*& reference, int32_t code);
  // "_Ctw", "_Cfw", "_Cadimp"; then "_e1", "_e2", "_e5", "_qft", "_qtf", "_qif", "_qperc",
  // "_qsr", "_qinadimp", "_qdr".
  void close_results_sac_sma_uz();
  void connect_sac_sma_uz(MESH_GEN& partner, int32_t code);
  void clear_results_sac_sma_uz(std::optional<int32_t> first_step = std::nullopt);
  // 1014, 1015, 1016 (the stores), 1008, 1009, 1010 (e1, e2, e5) of the series kept.
  void list_activated_variables_sac_sma_uz(Array1<int32_t>& list);
  void copy_activated_variables_sac_sma_uz(Array2<double>& matrix);
  void install_default_procedures_sac_sma_uz();
  void write_default_parameters_sac_sma_uz();
  void read_parameters_sac_sma_uz();
  void stage_value_sac_sma_uz();
  void derivative_sac_sma_uz();
  void accumulate_stage_sac_sma_uz();
  void shift_inputs_sac_sma_uz();
  void run_stages_and_save_state_sac_sma_uz();
  void destroy_sac_sma_uz();
  // The stores from their ratios (C_adimp on total_tension_capacity), start and stage 0.
  void reset_initial_conditions_sac_sma_uz();
  void compute_fluxes_sac_sma_uz();
  void iterate_runge_kutta_stages_sac_sma_uz() { run_runge_kutta_stages_of(*this); }
  void save_state_sac_sma_uz();
  void skip_saving_state_sac_sma_uz() {}
  void save_fluxes_sac_sma_uz();
  void skip_saving_fluxes_sac_sma_uz() {}
  void finalize_sac_sma_uz_production_model() { destroy_sac_sma_uz(); }

  // M_LZ_TW through its link, 0 while unlinked.
  double lz_tension_capacity() const { return input_value(lz_tension_capacity_link); }
  void compute_total_tension_capacity() {
    total_tension_capacity = M_UZ_TW + lz_tension_capacity();
  }

  // ---- Fields ----
  double M_UZ_TW = 50.0;                 // tension-water capacity (mm)
  double M_UZ_FW = 30.0;                 // free-water capacity (mm)
  double K_if = 0.2 / 24.0;              // interflow fraction of the free water per hour (1/h)
  double Z_perc = 10.0;                  // ratio of largest to smallest percolation (-)
  double R_exp = 1.5;                    // exponent of the percolation curve (-)
  double S_adimp = 0.0;                  // largest additional impervious fraction (-)
  double S_impv = 0.0;                   // permanently impervious fraction (-)
  double total_tension_capacity = 50.0;  // M_UZ_TW + M_LZ_TW (mm)
  const double* lz_base_demand_link = nullptr;
  const double* lz_deficit_ratio_link = nullptr;
  double* lz_tension_capacity_link = nullptr;  // written by the parameter column
  STAGE_INPUT rain;
  STAGE_INPUT pet;
  STORE C_tw;
  STORE C_fw;
  STORE C_adimp;
  double qsr = 0.0;              // overflow of the free water (mm/h)
  double qdr = 0.0;              // runoff of the additional impervious area (mm/h)
  double qif = 0.0;              // interflow (mm/h)
  double qperc = 0.0;            // percolation to the lower zone (mm/h)
  double qtf = 0.0;              // tension to free water: overflow of the tension water
  double qft = 0.0;              // free to tension water
  double e1 = 0.0;               // evaporation of the tension water
  double e2 = 0.0;               // evaporation of the free water
  double e5 = 0.0;               // evaporation of the additional impervious area
  double residual_demand = 0.0;  // PET left after e1 and e2
  double qinadimp = 0.0;         // excess of the additional impervious area (qtf)
  double uz_evaporation = 0.0;   // e1 + e2
  SAC_SMA_UZ_LAW2 tension_evaporation_procedure = compute_uz_tension_evaporation_sac_sma;
  SAC_SMA_UZ_LAW2 free_evaporation_procedure = compute_residual_evaporation_demand_sac_sma;
  SAC_SMA_UZ_LAW5 adimp_evaporation_procedure = compute_no_adimp_evaporation_sac_sma;
  SAC_SMA_UZ_LAW2 free_to_tension_procedure = compute_uz_free_to_tension_transfer_sac_sma;
  SAC_SMA_UZ_LAW1 interflow_procedure = compute_interflow_sac_sma;
  SAC_SMA_UZ_LAW1 percolation_procedure = compute_percolation_sac_sma;
  SAC_SMA_UZ_LAW3 adimp_direct_runoff_procedure = compute_no_adimp_direct_runoff_sac_sma;
  SAC_SMA_UZ_LAW3 adimp_surface_runoff_procedure = compute_no_adimp_inflow_sac_sma;
  SAC_SMA_UZ_LAW1 adimp_overflow_procedure = compute_no_adimp_overflow_sac_sma;
  SAC_SMA_UZ_LAW1 adimp_inflow_procedure = zero_flux_value_sac_sma_uz;
  PROCEDURE stage_iteration_procedure =
      &SAC_SMA_UZ_PRODUCTION_MODEL::iterate_runge_kutta_stages_sac_sma_uz;
  PROCEDURE state_saver = &SAC_SMA_UZ_PRODUCTION_MODEL::skip_saving_state_sac_sma_uz;
  PROCEDURE flux_saver = &SAC_SMA_UZ_PRODUCTION_MODEL::skip_saving_fluxes_sac_sma_uz;
  bool state_saved = false;   // "IV" is 1
  bool fluxes_saved = false;  // "Q out" is 1
  Array1<double> C_tw_series, C_fw_series, C_adimp_series;
  Array1<double> e1_series, e2_series, e5_series, qtf_series, qft_series, qif_series, qperc_series,
      qsr_series, qinadimp_series, qdr_series;
};

// The clipping tolerance of the SAC-SMA stores: below it a clipping is reported (the lower
// zone empties only such stores).
inline constexpr double sac_sma_clipping_tolerance = 1e-13;

// The two limitations of the upper zone's flux pass meet through the exchanges of its two
// stores: the tension water counts the free-to-tension transfer qft among what it receives,
// and the free water's limitation, which comes after, may lower it. When the tension water's
// outflows e1 and qtf then exceed what it holds (`held_tw`, its start content per hour and the
// rain) and the lowered qft, both stores are emptied together: e1 and qtf by one factor, qft
// and the free water's other outflows by another, so that each store gives exactly what it
// holds (`held_fw` for the free water) and receives from the other. Otherwise nothing changes.
void empty_both_free_and_tension_water(double held_tw, double held_fw, double& e1, double& qtf,
                                       double& qft, std::initializer_list<double*> free_outflows);
inline constexpr double sac_sma_lz_clipping_tolerance = sac_sma_clipping_tolerance;

}  // namespace nolt
