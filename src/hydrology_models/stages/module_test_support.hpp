#pragma once
// What the tests of the additional modules share: the hydrology libraries' form, a module
// placed in the test's directory with its parameter file, the stop of a call, the stage
// passes of a sub-basin and a sub-basin under showers.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/array.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "test_support.hpp"

namespace nolt::module_test {

using nolt::VariantScope;

// A module named `name` in the test's directory: time step in seconds, from 0 to `end`
// seconds, with `parameters` as its ".param" file (none when empty).
inline void place(MESH_GEN_HYDROLOGY& module, const std::string& name, double dt_seconds = 3600.0,
                  int64_t end = 86400, const std::string& parameters = "") {
  module.set_simulation_paths(test::temp_dir().string() + "/", name);
  module.time_step = dt_seconds;
  module.simulation_start = 0;
  module.simulation_end = end;
  if (!parameters.empty()) test::write_file(test::temp_dir() / (name + ".param"), parameters);
}

// The default parameter file a module named `name` wrote in the test's directory.
inline std::string default_file(const std::string& name) {
  return test::read_file(test::temp_dir() / (name + ".param.default"));
}

// "STOP " and the stop's message, or "" when the call ran through.
inline std::string stop_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const ProcessStop& s) {
    return "STOP " + s.message();
  }
  return "";
}

inline Array1<double> weights_of(std::initializer_list<double> w) {
  Array1<double> a(static_cast<int64_t>(w.size()));
  int64_t k = 0;
  for (double v : w) a(++k) = v;
  return a;
}

inline Array1<double> weights_of(const std::vector<double>& w) {
  Array1<double> a(static_cast<int64_t>(w.size()));
  for (size_t k = 0; k < w.size(); ++k) a(static_cast<int64_t>(k) + 1) = w[k];
  return a;
}

// A module under a sub-basin's scheme of these weights: stage count 0 and the weights.
inline void give_global_scheme(MESH_GEN_HYDROLOGY& module, const std::vector<double>& w) {
  module.rk_stage_count = 0;
  module.rk_coefficients = weights_of(w);
}

// Stage s of a sub-basin over one module: its stage pass, then its flux pass.
inline void run_stage(MESH_GEN_HYDROLOGY& module, int32_t s) {
  module.rk_stage = s;
  module.compute_one_time_step();
  module.rk_stage = -s;
  module.compute_one_time_step();
}

// One step of `m` stages.
inline void run_step(MESH_GEN_HYDROLOGY& module, int32_t step, int32_t m) {
  module.current_step = step;
  for (int32_t s = 1; s <= m; ++s) run_stage(module, s);
}

// The expected ".txt" and ".dat" of a three-step series, half an hour apart from 1970.
inline std::string text_file(const std::vector<double>& v) {
  std::string t = "           3\n           6\n";
  const char* dates[] = {"1\t1\t1970\t0\t0\t0\t", "1\t1\t1970\t0\t30\t0\t",
                         "1\t1\t1970\t1\t0\t0\t"};
  for (size_t i = 0; i < 3; ++i) {
    char field[32];
    std::snprintf(field, sizeof field, "%25.5f", v[i]);
    t += std::string(dates[i]) + field + "\n";
  }
  return t;
}

inline std::string data_file(const std::vector<double>& v) {
  std::string b;
  const int32_t head[2] = {3, 6};
  b.append(reinterpret_cast<const char*>(head), 8);
  const unsigned char dates[3][7] = {
      {1, 1, 0xB2, 0x07, 0, 0, 0}, {1, 1, 0xB2, 0x07, 0, 30, 0}, {1, 1, 0xB2, 0x07, 1, 0, 0}};
  for (size_t i = 0; i < 3; ++i) {
    b.append(reinterpret_cast<const char*>(dates[i]), 7);
    b.append(reinterpret_cast<const char*>(&v[i]), 8);
  }
  return b;
}

// A sub-basin of `type` named "simul" in the test's directory, `steps` steps of `dt` seconds
// from 0, a scheme of m stages of equal weights, and rain and evaporation series of `steps`
// zeros to fill before it is initialised.
inline void lay_out_subbasin(HYDRO_MODEL& s, int32_t type, int32_t steps, double dt, int32_t m) {
  s.set_simulation_paths(test::temp_dir().string() + "/", "simul");
  s.model_code = type;
  s.time_step = dt;
  s.simulation_start = 0;
  s.simulation_end = static_cast<int64_t>(steps - 1) * static_cast<int64_t>(dt);
  s.rk_stage_count = m;
  s.rk_coefficients.allocate(m);
  for (int32_t i = 1; i <= m; ++i) s.rk_coefficients(i) = 1.0 / m;
  s.nb_time_steps = steps;
  s.lumped_rain.allocate(steps);
  s.lumped_evaporation.allocate(steps);
}

// A sub-basin of `type` in the test's directory with its default module files, a scheme of two
// stages weighted 0.5 and 0.5, `hours` hourly steps of showers (25 mm one hour in seven, else
// 1.5 mm one hour in five) and a daily evaporation cycle, set up and in its initial state.
inline void build_showery_subbasin(HYDRO_MODEL& s, int32_t type, int32_t hours) {
  s.set_simulation_paths(test::temp_dir().string() + "/", "simul");
  s.model_code = type;
  s.time_step = 3600.0;
  s.simulation_start = 0;
  s.simulation_end = static_cast<int64_t>(hours - 1) * 3600;
  s.rk_stage_count = 2;
  s.rk_coefficients.allocate(2);
  s.rk_coefficients(1) = 0.5;
  s.rk_coefficients(2) = 0.5;
  s.nb_time_steps = hours;
  s.lumped_rain.allocate(hours);
  s.lumped_evaporation.allocate(hours);
  for (int32_t k = 1; k <= hours; ++k) {
    s.lumped_rain(k) = k % 7 == 0 ? 25.0 : k % 5 == 0 ? 1.5 : 0.0;
    s.lumped_evaporation(k) = 0.2 * (1.0 + std::sin(6.283185307179586 * k / 24.0));
  }
  s.initialise_model();
  s.set_initial_conditions_subbasin();
}

}  // namespace nolt::module_test
