#include "hydrology_models/assessment/sum_assessment.hpp"

#include <algorithm>

#include "core/console/console.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology_models/stages/storage_module.hpp"

namespace nolt {

SUM_ASSESSMENT_MODEL::SUM_ASSESSMENT_MODEL() { module_name = "Sum Assessment Model"; }

void SUM_ASSESSMENT_MODEL::init_sum_assessment_module() {
  impose_model_parameters_sum_assessment();
  prepare_results_sum_assessment();
  outflows.init_dynamic_list_of_double_pointers(10);
}

void SUM_ASSESSMENT_MODEL::impose_model_parameters_sum_assessment() {
  write_log_entry("Impose Model Parameters for Sum Assessment Model (no parameters to impose)");
}

void SUM_ASSESSMENT_MODEL::list_parameters_sum_assessment(Array1<int32_t>& identifiers,
                                                          int32_t& set_count,
                                                          int32_t& parameter_count) {
  identifiers.deallocate();
  set_count = 1;
  parameter_count = 0;
}

void SUM_ASSESSMENT_MODEL::close_results() {
  write_series_file_pair(output_path, "", simulation_start, time_step, total_series);
}

void SUM_ASSESSMENT_MODEL::connect_sum_assessment(MESH_GEN& partner, int32_t code) {
  // The outlet takes the water each outflow carried over the step, not the rate its last
  // stage ends with.
  double* reference = nullptr;
  take_step_outflow_reference(partner, code, reference);
  if (reference != nullptr) outflows.add_to_list_of_double_pointers(reference);
}

void SUM_ASSESSMENT_MODEL::clear_results_sum_assessment(std::optional<int32_t> first_step) {
  clear_from_step(total_series, first_step);
}

void SUM_ASSESSMENT_MODEL::prepare_results_sum_assessment() {
  const int32_t n = count_of_steps(simulation_end - simulation_start, time_step);
  time_step /= 3600.0;
  total = 0.0;
  total_series.deallocate();
  total_series.allocate(n);
}

void SUM_ASSESSMENT_MODEL::destroy_sum_assessment() {
  write_list() << "Destructing the sum_assessment_model object ...";
  outflows.clear_dynamic_list_of_double_pointers();
  total_series.deallocate();
}

}  // namespace nolt
