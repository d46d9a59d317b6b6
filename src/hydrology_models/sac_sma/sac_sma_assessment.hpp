#pragma once
// SAC_SMA_ASSESSMENT_MODEL: the totals of a Sacramento sub-basin from the fluxes its upper and
// lower zones have just produced, over the pervious fraction A = 1 - S_adimp - S_impv, the
// additional impervious fraction and the permanently impervious one:
//   Qof = R_sur A + R_ad S_ad + P S_imp,   Qif = I A,   TBF = B A = Qbf (1 + Side)
//   E4  = (PET - (E_uz + E_lz)) Riva, taken from the surface and base shares of the channel
//   inflow, which never become negative; outflow = Qsurf + Qbase.
// It integrates nothing; every call recomputes the totals. Its output, whatever the code, is
// the channel inflow. Parameter column: Riva (77), Side (76).

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

class SAC_SMA_ASSESSMENT_MODEL final : public MESH_GEN_HYDROLOGY {
 public:
  SAC_SMA_ASSESSMENT_MODEL();
  ~SAC_SMA_ASSESSMENT_MODEL() override { finalize_sac_sma_assessment_model(); }

  // ---- Shared operations, in table order ----
  void initialise_model() override { init_sac_sma_assessment_module(); }
  void impose_model_parameters() override { impose_model_parameters_sac_sma_assessment(); }
  void compute_one_time_step() override { compute_time_step_sac_sma_assessment(); }
  void prepare_simulation_start() override { set_initial_conditions_sac_sma_assessment(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_parameters_column_sac_sma_assessment(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    set_parameters_from_column_sac_sma_assessment(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_sac_sma_assessment(identifiers, set_count, parameter_count);
  }
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>, double,
                                    double, double) override {
    return &outflow;
  }
  void close_results() override { close_results_sac_sma_assessment(); }
  void connect(MESH_GEN& partner, int32_t kind) override {
    connect_sac_sma_assessment(partner, kind);
  }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_sac_sma_assessment(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_sac_sma_assessment(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_sac_sma_assessment(matrix);
  }
  void set_default_parameters() override { install_default_procedures_sac_sma_assessment(); }
  void write_default_parameters() override { write_default_parameters_sac_sma_assessment(); }
  void read_parameters() override { read_parameters_sac_sma_assessment(); }
  void install_procedures() override {}

  // ---- The module's operations, in table order ----
  void init_sac_sma_assessment_module();
  void impose_model_parameters_sac_sma_assessment();
  // The output shift, the totals, then outflow and total evaporation at the current step.
  void compute_time_step_sac_sma_assessment();
  void set_initial_conditions_sac_sma_assessment();
  void get_parameters_column_sac_sma_assessment(double* first, int32_t stride, int32_t width = 2);
  void set_parameters_from_column_sac_sma_assessment(const double* first, int32_t stride,
                                                     int32_t width = 2);
  void list_parameters_sac_sma_assessment(Array1<int32_t>& identifiers, int32_t& set_count,
                                          int32_t& parameter_count);
  // The outflow without suffix, then "_Etot", "_Qof", "_Qif", "_Qbf", "_Qsubbf", "_Qsurf",
  // "_Qbase".
  void close_results_sac_sma_assessment();
  void connect_sac_sma_assessment(MESH_GEN& partner, int32_t code);
  // The outflow and total evaporation series only.
  void clear_results_sac_sma_assessment(std::optional<int32_t> first_step = std::nullopt);
  // 1007, then 1001 to 1006.
  void list_activated_variables_sac_sma_assessment(Array1<int32_t>& list);
  void copy_activated_variables_sac_sma_assessment(Array2<double>& matrix);
  void install_default_procedures_sac_sma_assessment();
  void write_default_parameters_sac_sma_assessment();
  void read_parameters_sac_sma_assessment();
  void shift_outputs_sac_sma_assessment();
  // The start of a step: both totals 0 before they are computed again.
  void shift_totals_sac_sma_assessment() { shift_outputs_sac_sma_assessment(); }
  void compute_totals_sac_sma_assessment();
  // Releases the series and the links; the log stays open.
  void destroy_sac_sma_assessment();
  void finalize_sac_sma_assessment_model() { destroy_sac_sma_assessment(); }

  // ---- Fields ----
  double Riva = 0.0;                            // riparian vegetation area fraction (-)
  double Side = 0.0;                            // deep percolation to channel baseflow ratio (-)
  const double* adimp_fraction_link = nullptr;  // 35
  const double* impervious_fraction_link = nullptr;    // 36
  const double* rain_link = nullptr;                   // 31
  const double* adimp_runoff_link = nullptr;           // 25
  const double* surface_runoff_link = nullptr;         // 26
  const double* interflow_link = nullptr;              // 7
  const double* baseflow_link = nullptr;               // 6
  const double* uz_evaporation_link = nullptr;         // 32
  const double* lz_evaporation_link = nullptr;         // 33
  const double* adimp_evaporation_link = nullptr;      // 34
  const double* potential_evaporation_link = nullptr;  // 27
  double outflow = 0.0, outflow_start = 0.0, outflow_stage = 0.0;
  double total_evaporation = 0.0, total_evaporation_start = 0.0, total_evaporation_stage = 0.0;
  // The components of the last call.
  double Qof = 0.0, Qif = 0.0, Qbf = 0.0, Qsubbf = 0.0, Qsurf = 0.0, Qbase = 0.0;
  Array1<double> outflow_series, total_evaporation_series, Qof_series, Qif_series, Qbf_series,
      Qsubbf_series, Qsurf_series, Qbase_series;
};

}  // namespace nolt
