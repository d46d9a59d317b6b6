// A linear-reservoir sub-basin (model type 1) under a constant rain I from t = 0.
//
// The reservoir's outflow obeys dQ/dt = (I - Q) / K from Q(0) = 0, so
//
//     Q(t) = I (1 - exp(-t / K)),
//
// with K the recession constant ("Lagtime", hours inside the module). The sub-basin steps the
// reservoir with its own two-stage scheme, whose first step sees the inflow ramp from 0 to I:
// the computed outflow lags the exact one by about half a step, so its error is first order in
// dt, tends to I dt / (2 K) from below as dt falls, and stays below I dt / K at every step.
// Against the exact response to that ramp,
//
//     Q(t) = I / dt (t - K (1 - exp(-t / K)))            for t <= dt,
//     Q(t) = I + (Q(dt) - I) exp(-(t - dt) / K)          for t > dt,
//
// the two-stage scheme is second order.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double rain = 2.0;         // mm/h
constexpr double lag_hours = 5.0;    // K
constexpr double span_hours = 48.0;  // long enough to reach the plateau

// A type-1 sub-basin in the test's directory, `dt` seconds per step, with the reservoir's
// parameter file under its suffixed name.
void build(HYDRO_MODEL& subbasin, double dt, int32_t order) {
  const std::string dir = test::temp_dir().string() + "/";
  subbasin.set_simulation_paths(dir, "simul");
  subbasin.model_code = 1;
  subbasin.time_step = dt;
  subbasin.simulation_start = 0;
  subbasin.simulation_end = static_cast<int64_t>(span_hours * 3600.0);
  subbasin.rk_stage_count = order;
  const int32_t steps = static_cast<int32_t>(span_hours * 3600.0 / dt) + 1;
  subbasin.nb_time_steps = steps;
  subbasin.lumped_rain.allocate(steps);
  subbasin.lumped_evaporation.allocate(steps);
  for (int32_t k = 1; k <= steps; ++k) subbasin.lumped_rain(k) = rain;
  test::write_file(test::temp_dir() / "simul_reservoir.param",
                   " Time Parameters :\nLagtime\t" + std::to_string(lag_hours * 3600.0) + "\t\n");
  subbasin.initialise_model();
  subbasin.set_initial_conditions_subbasin();
}

// The largest errors over the run and whether every step kept below I dt / K.
struct RUN_ERROR {
  double largest = 0.0;
  double largest_to_ramp = 0.0;
  bool within_lag_bound = true;
};

double ramp_response(double t, double dt) {
  const double at_dt = rain / dt * (dt - lag_hours * (1.0 - std::exp(-dt / lag_hours)));
  if (t <= dt) return rain / dt * (t - lag_hours * (1.0 - std::exp(-t / lag_hours)));
  return rain + (at_dt - rain) * std::exp(-(t - dt) / lag_hours);
}

RUN_ERROR run(double dt) {
  HYDRO_MODEL subbasin;
  build(subbasin, dt, 0);
  const double dt_hours = dt / 3600.0;
  RUN_ERROR e;
  for (int32_t k = 1; k < subbasin.lumped_rain.size(); ++k) {
    subbasin.time_index = k;
    subbasin.current_time = k * dt;
    subbasin.iterate_one_step_subbasin();
    const double exact = rain * (1.0 - std::exp(-k * dt_hours / lag_hours));
    const double error = std::abs(*subbasin.output_references(1) - exact);
    e.largest = std::max(e.largest, error);
    e.largest_to_ramp =
        std::max(e.largest_to_ramp,
                 std::abs(*subbasin.output_references(1) - ramp_response(k * dt_hours, dt_hours)));
    if (error >= rain * dt_hours / lag_hours) e.within_lag_bound = false;
  }
  return e;
}

TEST(SubbasinTimeStep, LinearReservoirConvergesToItsClosedFormAsTheStepHalves) {
  ConsoleCapture quiet;
  VariantScope variant(LibraryVariant::nolt_hydrology);
  double previous = 0.0;
  double previous_to_ramp = 0.0;
  for (double dt : {3600.0, 1800.0, 900.0, 450.0}) {
    const RUN_ERROR e = run(dt);
    const double dt_hours = dt / 3600.0;
    EXPECT_TRUE(e.within_lag_bound) << "dt " << dt;
    // First order: the error over dt rises towards the half-step lag I / (2 K), never past it.
    EXPECT_LE(e.largest / dt_hours, rain / (2.0 * lag_hours)) << "dt " << dt;
    EXPECT_GE(e.largest / dt_hours, 0.8 * rain / (2.0 * lag_hours)) << "dt " << dt;
    if (previous > 0.0) {
      EXPECT_LE(e.largest, previous * 0.6) << "dt " << dt;
    }
    // Second order once the ramp is accounted for.
    if (previous_to_ramp > 0.0) {
      EXPECT_LE(e.largest_to_ramp, previous_to_ramp * 0.3) << "dt " << dt;
    }
    previous = e.largest;
    previous_to_ramp = e.largest_to_ramp;
  }
}

TEST(SubbasinInitialisation, LinearReservoirWarnsOnceOfTheMissingGlobalScheme) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  const std::string line =
      " WARNING: a global R-K is still not available for the linear reservoir model!";
  for (int32_t order : {0, 2}) {
    ConsoleCapture console;
    HYDRO_MODEL subbasin;
    build(subbasin, 3600.0, order);
    const std::string text = console.text();
    size_t count = 0;
    for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) ++count;
    EXPECT_EQ(count, order > 0 ? 1u : 0u) << "order " << order;
    // The same reservoir either way: the warning changes nothing of the composition.
    ASSERT_EQ(subbasin.nb_transfer_models, 1);
    EXPECT_EQ(subbasin.transfer_models(1)->simulation_path,
              test::temp_dir().string() + "/simul_reservoir");
    EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "transfer.param.default"));
    EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "simul_reservoir.param.default"));
  }
}

}  // namespace
}  // namespace nolt
