#pragma once
// Sub-basin fixtures of the distributed modules' tests: a sub-basin model on a grid of its own,
// with its extent, travel-time and coefficient files written into the test's directory.

#include <functional>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt::test {

// The message of the stop that f ends with; "no stop" when it returns.
inline std::string stop_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "no stop";
}

// Writes B + suffix as a single-precision array of nx x ny cells of size d at the origin.
inline void write_grid(const std::string& name, int32_t nx, int32_t ny, double d,
                       const std::function<float(int32_t, int32_t)>& value) {
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(grid_header(nx, ny, d, d, 0.0, 0.0));
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) a.values(i, j) = value(i, j);
  }
  a.write_array_within_size(name, false);
}

// A sub-basin model "sb" in the current directory: number 1, dt seconds, cells of d metres,
// the window 0 .. (steps - 1) dt, its cells where `inside` holds.
inline void make_sub_basin(HYDRO_MODEL& m, int32_t nx, int32_t ny, double d, double dt,
                           int32_t steps, const std::function<bool(int32_t, int32_t)>& inside,
                           const std::function<float(int32_t, int32_t)>& time,
                           const std::function<float(int32_t, int32_t)>& coefficient) {
  m.directory = "./";
  m.simulation_path = "./sb";
  m.subbasin_number = 1;
  m.time_step = dt;
  m.cell_measure = d * d;
  m.simulation_start = 0;
  m.simulation_end = static_cast<int64_t>((steps - 1) * dt);
  m.nb_time_steps = steps;
  write_grid("sb.subbasin_extent", nx, ny, d,
             [&](int32_t i, int32_t j) { return inside(i, j) ? 1.0f : 2.0f; });
  write_grid("sb.subbasin_time", nx, ny, d, time);
  write_grid("sb.subbasin_coeff", nx, ny, d, coefficient);
  m.nap_storage = Array3<int8_t>(nx, ny, 1);
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) m.nap_storage(i, j, 1) = inside(i, j) ? 1 : 0;
  }
}

}  // namespace nolt::test
