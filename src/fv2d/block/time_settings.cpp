// The block's time-loop, result and scheme settings exchanged with a driver as one record.

#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"

namespace nolt {

void MESH_2D_FV::get_result_settings(TIME_SETTINGS_2D& settings) const {
  get_time_settings_2d_fv(settings);
}

void MESH_2D_FV::set_result_settings(const TIME_SETTINGS_2D& settings) {
  set_time_settings_2d_fv(settings);
}

void MESH_2D_FV::get_time_settings_2d_fv(TIME_SETTINGS_2D& settings) const {
  settings.max_iteration = max_iteration;
  settings.write_type = write_type;
  settings.rk_stage_count = rk_stage_count;
  settings.reconstruction = reconstruction;
  settings.limiter = limiter;
  settings.max_time = end_time;
  settings.write_frequency = write_frequency;
  const int64_t n = std::min<int64_t>({rk_stage_count, rk_coefficients.size(), 3});
  for (int64_t k = 1; k <= n; ++k) settings.rk_coefficients[static_cast<size_t>(k - 1)] = rk_coefficients(k);
  settings.courant_number = courant_number;
  settings.max_froude = max_froude;
  settings.local_time_stepping = local_time_stepping;
}

void MESH_2D_FV::set_time_settings_2d_fv(const TIME_SETTINGS_2D& settings) {
  if (settings.rk_stage_count > 3) {
    stop("The time settings carry 3 Runge-Kutta weights at most, not " +
         std::to_string(settings.rk_stage_count));
  }
  max_iteration = settings.max_iteration;
  write_type = settings.write_type;
  rk_stage_count = settings.rk_stage_count;
  reconstruction = settings.reconstruction;
  limiter = settings.limiter;
  end_time = settings.max_time;
  write_frequency = settings.write_frequency;
  courant_number = settings.courant_number;
  max_froude = settings.max_froude;
  local_time_stepping = settings.local_time_stepping;
  rk_coefficients.deallocate();
  rk_coefficients.allocate(std::max(rk_stage_count, 0));
  for (int32_t k = 1; k <= rk_stage_count; ++k) {
    rk_coefficients(k) = settings.rk_coefficients[static_cast<size_t>(k - 1)];
  }
}

}  // namespace nolt
