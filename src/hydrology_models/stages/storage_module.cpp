#include "hydrology_models/stages/storage_module.hpp"

#include <cmath>

#include "core/console/console.hpp"
#include "hydrology/models/base/activated_variables.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"

namespace nolt {

void STORAGE_MODULE::dispatch_time_step() { dispatch_time_step_of(*this); }

void STORAGE_MODULE::run_runge_kutta_stages() { run_runge_kutta_stages_of(*this); }

void STORAGE_MODULE::clip_negative_stage_storage(double& value, double tolerance,
                                                 std::string_view message) {
  if (value < -tolerance) write_list() << message << value;
  value = 0.0;
}

void STORAGE_MODULE::write_saved_group(bool saved,
                                       std::initializer_list<SAVED_SERIES> group) const {
  if (!saved) return;
  for (const auto& [suffix, series] : group) {
    write_series_file_pair(output_path, suffix, simulation_start, time_step, *series);
  }
}

void STORAGE_MODULE::make_series(Array1<double>& series, bool saved, int32_t n) {
  series.deallocate();
  if (saved) series.allocate(n);  // zero-filled
}

void STORAGE_MODULE::list_saved_variables(std::initializer_list<std::pair<int32_t, bool>> codes,
                                          Array1<int32_t>& list) {
  list_existing_series(codes, list);
}

void STORAGE_MODULE::copy_saved_variables(
    std::initializer_list<std::pair<const Array1<double>*, bool>> series, Array2<double>& matrix) {
  copy_existing_series(series, matrix);
}

void STORAGE_MODULE::install_default_scheme() {
  calculation_method = 1;
  time_step /= 3600.0;
  if (!rk_coefficients.is_allocated()) {
    rk_stage_count = 2;
    rk_coefficients.allocate(2);
    rk_coefficients(1) = 0.5;
    rk_coefficients(2) = 1.0 - rk_coefficients(1);
  }
}

double STORAGE_MODULE::initial_ratio(std::string_view key) {
  double ratio = 0.0;
  parameters.get_double_parameter(key, "Initial conditions", ratio, 0.0);
  if (ratio > 1.0 && ratio <= 1.0 + full_share_round_off) return ratio;
  require_fraction(*this, key, ratio);
  return ratio;
}

double STORAGE_MODULE::initial_ratio_above_capacity(std::string_view key) {
  double ratio = 0.0;
  parameters.get_double_parameter(key, "Initial conditions", ratio, 0.0);
  require_not_negative(*this, key, ratio);
  return ratio;
}

int32_t count_of_steps(int64_t span_seconds, double step_seconds) {
  const double steps = static_cast<double>(span_seconds) / step_seconds + 1.0;
  if (!(steps >= 1.0)) return 0;
  if (steps >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(std::trunc(steps));
}

}  // namespace nolt
