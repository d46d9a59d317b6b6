// The order of the stage scheme that a sub-basin runs over its HBV soil module, measured on an
// ODE with a closed form. With Beta = 1, PWP = 1 (evapotranspiration linear in U up to Fc) and
// no capillary rise, rain P = P̄ g(t) and potential evapotranspiration E = Ē g(t):
//   dU/dt = P - (P + E) U / Fc = g(t) (P̄ - (P̄ + Ē) U / Fc),
//   U(t) = U∞ + (U0 - U∞) exp(-b G(t)),  b = (P̄ + Ē) / Fc,  U∞ = P̄ Fc / (P̄ + Ē),
//   G(t) = ∫0^t g = t/2 - T sin(2πt/T) / (4π),  for g(t) = sin²(πt/T).
// g(0) = 0, so the zero inputs and fluxes of the first stage are exact; each step's input is g
// at the step's end, as a sub-basin's series holds it. The stages start from U0 with the fluxes
// of the previous flux pass: the scheme is of second order only when the weights of stages 2
// to m sum to 1/2.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hbv_chain.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"

namespace nolt {
namespace {

using hbv_problem::place;
using hbv_problem::VariantScope;
using hbv_problem::weights_of;

constexpr double p_mean = 2.0;    // mm/h
constexpr double e_mean = 0.5;    // mm/h
constexpr double fc = 200.0;      // mm
constexpr double u_start = 20.0;  // mm
constexpr double period = 240.0;  // h

double g(double t) { return std::pow(std::sin(std::numbers::pi * t / period), 2); }

double exact(double t) {
  const double b = (p_mean + e_mean) / fc;
  const double u_end = p_mean * fc / (p_mean + e_mean);
  const double big_g =
      t / 2.0 - period * std::sin(2.0 * std::numbers::pi * t / period) / (4.0 * std::numbers::pi);
  return u_end + (u_start - u_end) * std::exp(-b * big_g);
}

// U at t = T with `steps_per_hour` steps per hour under the sub-basin's weights.
double soil_moisture_at_period_end(const Array1<double>& weights, int32_t steps_per_hour) {
  const double dt = 1.0 / steps_per_hour;  // h
  const auto steps = static_cast<int32_t>(period * steps_per_hour);
  ConsoleCapture quiet;  // the readers' choices and the modules' destruction lines
  HYDRO_MODEL subbasin;
  subbasin.rk_stage_count = static_cast<int32_t>(weights.size());
  subbasin.rk_coefficients = weights;
  subbasin.production_models.allocate(1);
  subbasin.production_models(1) = std::make_unique<HBV_SOIL_PRODUCTION_MODEL>();
  subbasin.nb_production_models = 1;
  auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(*subbasin.production_models(1));
  place(soil, "soil", dt * 3600.0, static_cast<int64_t>(period * 3600.0),
        "Parameters :\nFc\t200\nBeta\t1\nPWP\t1\n"
        "Model characteristics :\nHBV version\t0\nWith Capillary\t0\n"
        "Initial conditions :\nU/FC\t0.1\n");
  subbasin.setup_global_runge_kutta();
  soil.initialise_model();
  EXPECT_EQ(soil.rk_stage_count, 0);
  EXPECT_EQ(soil.u.x, u_start);
  soil.connect(subbasin, 1);
  soil.connect(subbasin, 3);
  const int32_t m = subbasin.rk_stage_count;
  for (int32_t n = 1; n <= steps; ++n) {
    subbasin.current_rain = p_mean * g(n * dt);
    subbasin.current_evaporation = e_mean * g(n * dt);
    soil.current_step = n;
    for (int32_t s = 1; s <= m; ++s) {
      soil.rk_stage = s;
      soil.compute_one_time_step();
      soil.rk_stage = -s;
      soil.compute_one_time_step();
    }
  }
  return soil.u.x;
}

TEST(GlobalRungeKutta, SoilModuleConvergesWithTheOrderOfItsStageWeights) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  struct Case {
    std::vector<double> weights;
    double order;
  };
  const std::vector<Case> cases{{{1.0}, 1.0},
                                {{0.5, 0.5}, 2.0},
                                {{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}, 1.0},
                                {{0.5, 0.0, 0.5}, 2.0}};
  const double reference = exact(period);
  for (const Case& c : cases) {
    Array1<double> w(static_cast<int64_t>(c.weights.size()));
    for (size_t k = 0; k < c.weights.size(); ++k) w(static_cast<int64_t>(k) + 1) = c.weights[k];
    std::vector<double> errors;
    for (int32_t steps_per_hour : {1, 2, 4, 8, 16}) {
      errors.push_back(std::fabs(soil_moisture_at_period_end(w, steps_per_hour) - reference));
    }
    std::string orders;
    for (size_t k = 1; k < errors.size(); ++k) {
      const double measured = std::log2(errors[k - 1] / errors[k]);
      orders += " " + std::to_string(measured);
      EXPECT_NEAR(measured, c.order, 0.05) << c.weights.size() << " stages, halving " << k
                                           << ": errors " << errors[k - 1] << " then " << errors[k];
    }
    RecordProperty(
        "orders_" + std::to_string(c.weights.size()) + "_" + std::to_string(c.weights.front()),
        orders);
    std::printf("%zu stages from w1 = %.4f: error %.3e at dt = 1 h, orders%s\n", c.weights.size(),
                c.weights.front(), errors.front(), orders.c_str());
  }
}

}  // namespace
}  // namespace nolt
