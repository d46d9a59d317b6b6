#pragma once
// Simulations described in memory for the tests of the set-up from a description: a grid of
// 1 m cells from (0, 0) whose outer ring is inactive, its arrays owned beside the description,
// and the settings of the folder runs of the end-to-end tests (one Runge-Kutta stage, constant
// reconstruction, Manning friction, results by iterations).

#include <cstdint>
#include <functional>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "fv2d/run/simulation_setup.hpp"

namespace nolt::test {

using CELL_FUNCTION = std::function<float(int32_t i, int32_t j)>;

inline NOLT_REAL_2D cell_array(int32_t nbx, int32_t nby, const CELL_FUNCTION& f) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = 1.0;
  h.dy = 1.0;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = f(i, j);
  return a;
}

struct DESCRIBED_CASE {
  int32_t nbx = 0;
  int32_t nby = 0;
  NOLT_REAL_2D mask, bed, depth, qx, qy, roughness;
  SIMULATION_SETUP_2D_FV setup;

  bool inner(int32_t i, int32_t j) const { return i > 1 && i < nbx && j > 1 && j < nby; }
};

// The case at `dir` (inputs and outputs both there, generic name "simul"): mask array of the
// inner cells, bed, initial depth, still water, roughness array of `manning` (the arrays given
// in single precision), no boundary border.
inline void describe(DESCRIBED_CASE& c, const std::string& dir, int32_t nbx, int32_t nby,
                     const CELL_FUNCTION& bed, const CELL_FUNCTION& depth, float manning = 0.03125f) {
  c.nbx = nbx;
  c.nby = nby;
  c.mask = cell_array(nbx, nby, [&](int32_t i, int32_t j) { return c.inner(i, j) ? 1.0f : 0.0f; });
  c.bed = cell_array(nbx, nby, bed);
  c.depth = cell_array(nbx, nby, depth);
  c.qx = cell_array(nbx, nby, [](int32_t, int32_t) { return 0.0f; });
  c.qy = cell_array(nbx, nby, [](int32_t, int32_t) { return 0.0f; });
  c.roughness = cell_array(nbx, nby, [&](int32_t, int32_t) { return manning; });
  SIMULATION_SETUP_2D_FV& s = c.setup;
  s.input_directory = dir;
  s.output_directory = dir;
  s.generic_name = "simul";
  s.output_generic_name = "simul";
  s.block_type_code = 4;
  s.model_code = 20;
  s.initial_state_mode = 0;
  s.mask_array = &c.mask;
  s.topography_real = &c.bed;
  s.initial_depth_real = &c.depth;
  s.initial_qx_real = &c.qx;
  s.initial_qy_real = &c.qy;
  s.roughness_array_given = true;
  s.roughness_real = &c.roughness;
  s.uniform_roughness = manning;
  s.friction_law = 3;
  s.maximum_iterations = 20;
  s.maximum_time = 1e6;
  s.time_step = 0.0;
  s.variable_time_step = 1;
  s.write_frequency = 5;
  s.write_type = 1;
  s.precision = 4;
  s.runge_kutta_stages = 1;
  s.runge_kutta_coefficients = {1.0, 0.0, 0.0};
  s.courant_number = 0.25;
  s.reconstruction = 1;
  s.limiter = 7;
  s.limiter_tolerance = 0.0;
  s.maximum_froude = 20.0;
  s.choice_method = 1;
  s.impervious_treatment = 1.0;
  s.minimum_porosity = 0.1;
  s.turbulence_viscosity_max = 1.0;
  s.divergence_correction = true;
}

}  // namespace nolt::test
