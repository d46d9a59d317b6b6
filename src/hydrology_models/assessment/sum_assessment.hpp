#pragma once
// SUM_ASSESSMENT_MODEL: the outflow of an HBV or NAM sub-basin as the sum of outputs that the
// sub-basin's other modules own (near-surface flow, interflow, base flow). At every call it
// adds the values behind its links in the order they were linked, and keeps the sum of the
// last call of each step in its series. It has no parameter file and integrates nothing; its
// output, whatever the code asked for, is the total.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "core/containers/double_pointer_list.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

class SUM_ASSESSMENT_MODEL final : public MESH_GEN_HYDROLOGY {
 public:
  SUM_ASSESSMENT_MODEL();
  ~SUM_ASSESSMENT_MODEL() override { finalize_sum_assessment_model(); }

  // ---- Shared operations, in table order ----
  void initialise_model() override { init_sum_assessment_module(); }
  void impose_model_parameters() override { impose_model_parameters_sum_assessment(); }
  void compute_one_time_step() override { compute_time_step_sum_assessment(); }
  void prepare_simulation_start() override { set_initial_conditions_sum_assessment(); }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_sum_assessment(identifiers, set_count, parameter_count);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return get_output_pointer_sum_assessment(kind);
  }
  // The total series as one ".txt" and ".dat" pair under the output path (the reservoir's
  // result writer).
  void close_results() override;
  void connect(MESH_GEN& partner, int32_t kind) override { connect_sum_assessment(partner, kind); }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_sum_assessment(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_sum_assessment(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_sum_assessment(matrix);
  }
  // Nothing to choose: the module has no procedures.
  void install_procedures() override {}

  // ---- The module's operations ----
  void init_sum_assessment_module();
  void impose_model_parameters_sum_assessment();
  void compute_time_step_sum_assessment();
  void set_initial_conditions_sum_assessment() { total = 0.0; }
  // No identifiers: the array is released, the count is 0 and the flag 1.
  void list_parameters_sum_assessment(Array1<int32_t>& identifiers, int32_t& set_count,
                                      int32_t& parameter_count);
  double* get_output_pointer_sum_assessment(int32_t) { return &total; }
  // Appends the partner's output of that code; a partner without one adds nothing.
  void connect_sum_assessment(MESH_GEN& partner, int32_t code);
  void clear_results_sum_assessment(std::optional<int32_t> first_step = std::nullopt);
  // No internal variables: the outputs are released and stay so.
  void list_activated_variables_sum_assessment(Array1<int32_t>& list) { list.deallocate(); }
  void copy_activated_variables_sum_assessment(Array2<double>& matrix) { matrix.deallocate(); }
  // N from the time step in seconds, then the time step in hours, total 0 and N zeros.
  void prepare_results_sum_assessment();
  void prepare_sum_assessment() { prepare_results_sum_assessment(); }
  void reset_total_sum_assessment() { total = 0.0; }
  void shift_total_sum_assessment() { reset_total_sum_assessment(); }
  void accumulate_outflows_sum_assessment();
  void destroy_sum_assessment();
  // The final procedure: what destroy does, when the object is released.
  void finalize_sum_assessment_model() { destroy_sum_assessment(); }

  // ---- Fields ----
  DYNAMIC_LIST_OF_DOUBLE_POINTERS outflows;  // the linked outputs, not owned
  double total = 0.0;                        // the module's output
  Array1<double> total_series;               // total at each step
};

inline void SUM_ASSESSMENT_MODEL::compute_time_step_sum_assessment() {
  shift_total_sum_assessment();
  accumulate_outflows_sum_assessment();
  store_at_step(total_series, current_step, total);
}

inline void SUM_ASSESSMENT_MODEL::accumulate_outflows_sum_assessment() {
  // The places in use that the storage holds, read in place.
  const int32_t n =
      static_cast<int32_t>(std::min<int64_t>(outflows.count, outflows.storage.size()));
  if (n < 1) return;
  const LIST_OF_DOUBLE_POINTERS* places = &outflows.storage(1);
  for (int32_t i = 0; i < n; ++i) {
    if (const double* value = places[i].pointer) total += *value;
  }
}

}  // namespace nolt
