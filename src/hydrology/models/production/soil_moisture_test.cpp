#include "hydrology/models/production/soil_moisture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/base/convergence_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A module of `steps` steps of dt hours fed by the rain and evaporation of a sub-basin model.
template <class MODULE>
struct Fed {
  Fed(int32_t method, int32_t stages, double dt, int32_t steps) {
    m.calculation_method = method;
    m.rk_stage_count = stages;
    m.time_step = dt;
    m.simulation_end = static_cast<int64_t>((steps - 1) * dt * 3600.0);
  }
  // Installs the procedures and connects the inputs, as the set-up does after reading.
  void ready() {
    m.impose_model_parameters();
    m.install_procedures();
    m.extra_outputs_hook(&basin, 1);
    m.extra_outputs_hook(&basin, 3);
    m.extra_outputs_hook(&basin, 9);
  }
  void step(int32_t k, double rain, double evaporation) {
    basin.current_rain = rain;
    basin.current_evaporation = evaporation;
    m.current_step = k;
    m.compute_one_time_step();
  }
  ConsoleCapture quiet;
  HYDRO_MODEL basin;
  MODULE m;
};

// Linear laws, U below Uevap, constant rain r and evaporation e: dU/dt = a - b U with
// a = au1 r and b = au2 r / Umax + e / Uevap. The error at 50 h from U0 = 20 mm.
double linear_store_error(int32_t method, int32_t stages, double dt) {
  const double r = 2.0, e = 0.5, u0 = 20.0, t = 50.0;
  const auto steps = static_cast<int32_t>(std::lround(t / dt));
  Fed<VHM_PRODUCTION_MODEL> f(method, stages, dt, steps);
  f.m.umax = 250.0;
  f.m.uevap = 200.0;
  f.m.au1 = 0.8;
  f.m.au2 = 0.5;
  f.m.soil_law_code = f.m.overland_law_code = f.m.interflow_law_code = 1;
  f.m.aof1 = 0.1;
  f.m.aof2 = 0.0;
  f.m.aif1 = 0.05;
  f.m.aif2 = 0.0;
  f.ready();
  f.m.u_new = u0;
  f.m.rain_end = r;  // rain and evaporation already at their rates at t = 0
  f.m.evaporation_end = e;
  for (int32_t k = 1; k <= steps; ++k) f.step(k, r, e);
  const double a = f.m.au1 * r;
  const double b = f.m.au2 * r / f.m.umax + e / f.m.uevap;
  return std::fabs(f.m.u_new - (u0 + (a / b - u0) * (1.0 - std::exp(-b * t))));
}

TEST(SoilMoistureModule, LinearStoreConvergesWithTheOrderOfEachScheme) {
  for (const test::SchemeOrder& c : test::scheme_orders) {
    test::expect_convergence_order(
        [&](double dt) { return linear_store_error(c.method, c.stages, dt); }, 2.0, c.order,
        c.name);
  }
}

TEST(SoilMoistureModule, FluxesShareOutTheRainAndTheStoreStaysInItsBounds) {
  // A small store, so that it fills and empties, and the module's own.
  for (const bool own : {false, true})
  for (const int32_t method : {1, 2, 3}) {
    SCOPED_TRACE(own ? "the module's own parameters" : "Umax 120");
    Fed<VHM_PRODUCTION_MODEL> f(method, 2, 1.0, 600);
    if (!own) f.m.umax = 120.0;
    f.ready();
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> rain(0.0, 30.0);
    std::uniform_real_distribution<double> evaporation(0.0, 2.0);
    std::bernoulli_distribution dry(0.5);
    for (int32_t k = 1; k <= 600; ++k) {
      const double r = dry(random) ? 0.0 : rain(random);
      f.step(k, r, evaporation(random));
      const VHM_PRODUCTION_MODEL& m = f.m;
      ASSERT_GE(m.u_new, 0.0) << method << " " << k;
      ASSERT_LE(m.u_new, m.umax) << method << " " << k;
      ASSERT_TRUE(
          test::close(m.soil_input + m.overland_flow + m.interflow + m.base_flow, r, 1e-12, 1e-12))
          << method << " " << k;
      ASSERT_GE(m.base_flow, 0.0);
    }
  }
}

TEST(SoilMoistureModule, ExponentialLawWithANegativeIterateStaysFinite) {
  // The mixed rule's first Newton update from U = 0.5 under an evaporation of 100 mm/h goes
  // below 0, where the exponential law has no value.
  for (const int32_t method : {2, 3}) {
    Fed<VHM_PRODUCTION_MODEL> f(method, 1, 1.0, 3);
    f.ready();
    f.m.u_new = 0.5;
    f.m.evaporation_end = 100.0;
    f.step(1, 1.0, 100.0);
    EXPECT_TRUE(std::isfinite(f.m.u_new)) << method;
    EXPECT_GE(f.m.u_new, 0.0);
    EXPECT_TRUE(std::isfinite(f.m.soil_input + f.m.overland_flow + f.m.interflow + f.m.base_flow));
  }
}

TEST(SoilMoistureModule, LawsAndPartitionOnTheirEdgeCases) {
  Fed<VHM_PRODUCTION_MODEL> f(1, 1, 1.0, 3);
  VHM_PRODUCTION_MODEL& m = f.m;
  m.umax = 100.0;
  m.uevap = 20.0;
  m.au1 = 1.0;
  m.au2 = 2.0;
  EXPECT_EQ(soil_fraction_linear_vhm(m, 75.0, 10.0), 0.0);  // 1 - 2 x 0.75 clipped to 0
  m.aif1 = 0.0;
  m.aif2 = 1.0;
  EXPECT_EQ(interflow_fraction_exponential_vhm(m, 50.0, 10.0), 10.0);  // exp(0.5) clipped to 1
  EXPECT_EQ(m.actual_evaporation_vhm_production(40.0, 3.0), 3.0);
  EXPECT_EQ(m.actual_evaporation_vhm_production(5.0, 3.0), 0.75);
  EXPECT_EQ(m.remaining_flux_vhm_production(10.0, 2.0, 3.0, 4.0), 1.0);

  // Constant fractions 0.6, 0.3 and 0.4 of a rain of 10 take 13: rescaled to the rain.
  m.soil_law_code = m.overland_law_code = m.interflow_law_code = 1;
  m.au1 = 0.6;
  m.au2 = 0.0;
  m.aof1 = 0.3;
  m.aof2 = 0.0;
  m.aif1 = 0.4;
  m.aif2 = 0.0;
  m.uevap = 1e9;
  f.ready();
  m.u_new = 50.0;
  f.step(1, 10.0, 0.0);
  const double g = 10.0 / 13.0;
  EXPECT_DOUBLE_EQ(m.overland_flow, g * 3.0);
  EXPECT_DOUBLE_EQ(m.soil_input, g * 6.0);
  EXPECT_DOUBLE_EQ(m.interflow, 10.0 - (g * 3.0 + g * 6.0));
  EXPECT_EQ(m.base_flow, 0.0);

  // Only what the store can still take enters it: 2 mm of room, half of a rain of 10.
  m.au1 = 0.5;
  m.aof1 = 0.0;
  m.aif1 = 0.0;
  m.umax = 52.0;
  m.u_new = 50.0;
  f.step(2, 10.0, 0.0);
  EXPECT_DOUBLE_EQ(m.soil_input, 2.0);
  EXPECT_EQ(m.u_new, m.umax);  // clamped at the capacity
  EXPECT_DOUBLE_EQ(m.base_flow, 8.0);
}

TEST(SoilMoistureModule, ExplicitStagesAndEmptySteps) {
  // Order 1: U0 + dt (fu - E) at the start moisture and evaporation, the soil taking its share
  // of the step's rain (6, not the 4 the last step ended with); order 2: the second stage at
  // the end values from U0 + dt k1.
  for (const int32_t stages : {1, 2}) {
    Fed<VHM_PRODUCTION_MODEL> f(1, stages, 2.0, 3);
    VHM_PRODUCTION_MODEL& m = f.m;
    m.soil_law_code = 1;
    m.au1 = 0.5;
    m.au2 = 0.25;
    m.umax = 100.0;
    m.uevap = 40.0;
    // Overland flow and interflow leaving the soil its share (no sharing out again).
    m.overland_law_code = m.interflow_law_code = 1;
    m.aof1 = 0.1;
    m.aof2 = 0.0;
    m.aif1 = 0.05;
    m.aif2 = 0.0;
    f.ready();
    m.u_new = 20.0;
    m.rain_end = 4.0;
    m.evaporation_end = 1.0;
    f.step(1, 6.0, 2.0);
    const double k1 = (0.5 - 0.25 * 0.2) * 6.0 - 0.5 * 1.0;
    const double u1 = 20.0 + 2.0 * k1;
    const double k2 = (0.5 - 0.25 * u1 / 100.0) * 6.0 - u1 / 40.0 * 2.0;
    EXPECT_DOUBLE_EQ(m.u_new, stages == 1 ? u1 : 20.0 + 2.0 * 0.5 * (k1 + k2)) << stages;
  }
  // No rain and no evaporation: every scheme keeps U.
  for (const int32_t method : {1, 2, 3}) {
    Fed<VHM_PRODUCTION_MODEL> f(method, 2, 1.0, 3);
    f.ready();
    f.m.u_new = 33.0;
    f.step(1, 0.0, 0.0);
    EXPECT_EQ(f.m.u_new, 33.0) << method;
  }
  // A long step whose first stage passes Umax: Heun's second stage is read at that stage
  // value, 120 mm, not at Umax. Linear soil law, f = 1 - 0.5 U / 100, rain 5 mm/h, dt = 24 h:
  // k1 = 5 at U = 0, stage 120, k2 = (1 - 0.6) x 5 = 2, U1 = 12 (5 + 2) = 84 (read at Umax
  // it would be 90).
  {
    Fed<VHM_PRODUCTION_MODEL> g(1, 2, 24.0, 3);
    VHM_PRODUCTION_MODEL& m = g.m;
    m.soil_law_code = m.overland_law_code = m.interflow_law_code = 1;
    m.au1 = 1.0;
    m.au2 = 0.5;
    m.umax = 100.0;
    m.aof1 = m.aof2 = m.aif1 = m.aif2 = 0.0;  // the soil keeps its whole share
    g.ready();
    m.rain_end = 5.0;
    g.step(1, 5.0, 0.0);
    EXPECT_DOUBLE_EQ(m.u_new, 84.0);
  }
  // A drying step that would go below 0 ends at 0.
  Fed<VHM_PRODUCTION_MODEL> f(1, 1, 10.0, 3);
  f.ready();
  f.m.u_new = 1.0;
  f.m.evaporation_end = 50.0;
  f.step(1, 0.0, 50.0);
  EXPECT_EQ(f.m.u_new, 0.0);
}

TEST(SoilMoistureModule, InitialConditionsOfTheTwoModules) {
  Fed<VHM_PRODUCTION_MODEL> vhm(1, 2, 1.0, 3);
  vhm.m.umax = 200.0;
  vhm.m.parameters.add_group("Initial conditions");
  vhm.m.parameters.add_double_parameter(0.5, "U/Umax");
  vhm.ready();
  vhm.m.prepare_simulation_start();
  vhm.m.begin_step_vhm_production();
  EXPECT_EQ(vhm.m.u_start, 100.0);

  Fed<VHMMODIF_PRODUCTION_MODEL> modif(1, 2, 1.0, 3);
  modif.m.parameters.add_group("Initial conditions");
  modif.m.parameters.add_double_parameter(0.5, "U/Umax");
  modif.ready();
  modif.m.u_new = 40.0;
  modif.m.prepare_simulation_start();
  modif.m.begin_step_vhmmodif_production();
  EXPECT_EQ(modif.m.u_start, 0.0);
}

// Linear laws of constant fractions: 0.3 of the rain into the soil, 0.2 as interflow, in a
// store of 100 mm.
void set_constant_fractions(VHMMODIF_PRODUCTION_MODEL& m) {
  m.soil_law_code = m.interflow_law_code = 1;
  m.au1 = 0.3;
  m.au2 = 0.0;
  m.aif1 = 0.2;
  m.aif2 = 0.0;
  m.umax = 100.0;
}

TEST(SoilMoistureModule, ModifiedModuleTakesTheEffectiveRainAsOverlandFlow) {
  Fed<VHMMODIF_PRODUCTION_MODEL> f(1, 1, 1.0, 3);
  VHMMODIF_PRODUCTION_MODEL& m = f.m;
  set_constant_fractions(m);
  f.ready();
  m.u_new = 50.0;
  f.basin.current_effective_rain = 12.0;
  f.step(1, 10.0, 0.0);
  EXPECT_EQ(m.overland_flow, 12.0);
  // Rain minus overland flow is -2: the rescaling applies as written.
  EXPECT_DOUBLE_EQ(m.soil_input, (10.0 - 12.0) / (3.0 + 2.0) * 3.0);
  EXPECT_DOUBLE_EQ(m.interflow, 10.0 - (12.0 + m.soil_input));
  EXPECT_EQ(m.base_flow, 0.0);
  // It offers base flow and interflow only.
  EXPECT_EQ(m.get_value_pointer_by_kind(8, std::nullopt, std::nullopt, 0, 0, 0), nullptr);
  EXPECT_EQ(m.get_value_pointer_by_kind(7, std::nullopt, std::nullopt, 0, 0, 0), &m.interflow);
}

// An effective rain above a rain that neither the soil law nor the interflow law takes any of
// (no rain at all, or both fractions at 0): the soil takes nothing and the interflow is what
// the rain leaves after the overland flow, never NaN.
TEST(SoilMoistureModule, ModifiedModuleRescalesNothingWhenTheSoilAndInterflowTakeNothing) {
  struct Case {
    const char* what;
    double rain, effective_rain, au1, aif1;
  };
  for (const Case& c : {Case{"no rain", 0.0, 3.0, 0.3, 0.2},
                        Case{"both fractions 0", 2.0, 2.6, -0.1, -0.5}}) {
    Fed<VHMMODIF_PRODUCTION_MODEL> f(1, 2, 1.0, 3);
    VHMMODIF_PRODUCTION_MODEL& m = f.m;
    set_constant_fractions(m);
    m.au1 = c.au1;
    m.aif1 = c.aif1;
    f.ready();
    m.u_new = 50.0;
    f.basin.current_effective_rain = c.effective_rain;
    f.step(1, c.rain, 0.0);
    EXPECT_EQ(m.overland_flow, c.effective_rain) << c.what;
    EXPECT_EQ(m.soil_input, 0.0) << c.what;
    EXPECT_EQ(m.interflow, c.rain - c.effective_rain) << c.what;
    EXPECT_EQ(m.base_flow, 0.0) << c.what;
    EXPECT_EQ(m.u_new, 50.0) << c.what;
  }
}

// The modified module keeps no series: each step leaves one dated "xu" entry with its soil
// input in the module's log, and nothing on the console.
TEST(SoilMoistureModule, ModifiedModuleLogsItsSoilInputAtEveryStep) {
  Fed<VHMMODIF_PRODUCTION_MODEL> f(1, 1, 1.0, 3);
  VHMMODIF_PRODUCTION_MODEL& m = f.m;
  set_constant_fractions(m);
  f.ready();
  m.log.open_log_file((test::temp_dir() / "vhmmodif").string(), 0);
  m.u_new = 50.0;
  f.basin.current_effective_rain = 1.0;
  f.quiet.clear();
  std::vector<double> inputs;
  for (int32_t k = 1; k <= 3; ++k) {
    f.step(k, 2.0 * k, 0.0);
    inputs.push_back(m.soil_input);
  }
  EXPECT_EQ(f.quiet.text(), "");
  m.log.close_log_file();
  const std::string text = test::read_file(test::temp_dir() / "vhmmodif.log");
  std::vector<std::string> entries;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    if (line.find(",xu =,") != std::string::npos) entries.push_back(line);
  }
  ASSERT_EQ(entries.size(), 3u) << text;
  const std::vector<std::string> values = {"        0.6000", "        1.2000", "        1.8000"};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(inputs[k], 0.6 * static_cast<double>(k + 1));
    EXPECT_EQ(entries[k].substr(entries[k].size() - 16), ",," + values[k]) << entries[k];
    EXPECT_EQ(entries[k].substr(2, 1), "/");  // dated: dd/mm/yyyy at ...
  }
}

TEST(SoilMoistureModule, ClearingFromAStepKeepsTheEarlierRecords) {
  Fed<VHM_PRODUCTION_MODEL> f(1, 2, 1.0, 20);
  f.m.flow_ratio_switch = 1;
  f.m.soil_moisture_switch = 1;
  f.ready();
  for (int32_t k = 1; k <= 20; ++k) f.step(k, 5.0, 0.1);
  f.m.clear_results(10);
  for (int32_t k = 1; k <= 20; ++k) {
    EXPECT_EQ((*f.m.u_series)(k) == 0.0, k >= 10) << k;
    EXPECT_EQ((*f.m.xbf)(k) == 0.0 && (*f.m.xu)(k) == 0.0, k >= 10) << k;
  }
}

TEST(SoilMoistureModule, VhmExchangesItsNineParameters) {
  ConsoleCapture quiet;
  VHM_PRODUCTION_MODEL m;
  std::vector<double> row(9 * 3, -1.0);
  m.get_values_for_exchange(row.data(), 3, 12, 0);
  const double expected[9] = {246.689, 15.039, 3.212, 1.152, 1.068, 7.7109, -7.415, 6.5042, 4.8849};
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(row[3 * c], expected[c]) << c;
    EXPECT_EQ(row[3 * c + 1], -1.0);
  }
  for (int c = 0; c < 9; ++c) row[3 * c] = c + 1.0;
  m.put_values_from_exchange(row.data(), 3, 12, 0);
  EXPECT_EQ(m.umax, 1.0);
  EXPECT_EQ(m.aif2, 9.0);
}


// Ten years of hourly steps and thirty of daily steps of the soil-moisture module under every
// scheme, with its own exponential laws and with linear ones, a small and a large store, a
// 1000 mm storm, dry seasons and no evaporation: the store stays within [0, Umax], the four
// flows are never negative and share out the rain exactly, nothing becomes NaN, no Newton
// iteration fails to converge, and a store left without rain and evaporation keeps its level.
// Linear laws whose three fractions leave the base flow a share at every moisture.
void use_linear_laws(VHM_PRODUCTION_MODEL& m) {
  m.soil_law_code = m.overland_law_code = m.interflow_law_code = 1;
  m.au1 = 0.9;
  m.au2 = 0.8;
  m.aof1 = 0.05;
  m.aof2 = 0.3;
  m.aif1 = 0.02;
  m.aif2 = 0.2;
}

// Step k of dt hours of a year of 250 wet days (rain now and then, up to 8 mm/h) and 115 dry
// ones, with an evaporation peaking mid-year (mm/h).
void seasonal_weather(std::mt19937_64& random, int32_t k, double dt, double& rain, double& pet) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int32_t day = static_cast<int32_t>((k - 1) * dt / 24.0);
  const double u1 = unit(random), u2 = unit(random);
  rain = u1 < (dt >= 24.0 ? 0.3 : 0.08) && day % 365 < 250 ? 8.0 * u2 * u2 * u2 : 0.0;
  const double phase = static_cast<double>(day % 365) / 365.0;
  pet = 0.02 + 0.4 * (1.0 - std::fabs(2.0 * phase - 1.0));
}

TEST(SoilMoistureModule, DecadesOfStepsKeepTheStoreInItsBoundsAndTheRainSharedOut) {
  struct Laws {
    const char* name;
    bool linear;
    double umax;
  };
  const Laws laws[] = {{"own exponential laws", false, 246.689},
                       {"own exponential laws, small store", false, 5.0},
                       {"linear laws", true, 120.0},
                       {"linear laws, large store", true, 2000.0}};
  struct Run {
    double dt;  // hours
    int32_t steps;
    bool evaporation;
  };
  const Run runs[] = {{1.0, 87600, true}, {24.0, 10950, true}, {24.0, 3650, false}};
  for (const Laws& l : laws) {
    for (const Run& r : runs) {
      for (const int32_t method : {1, 2, 3}) {
        for (const int32_t stages : {1, 2, 4}) {
          if (method != 1 && stages != 1) continue;
          SCOPED_TRACE(std::string(l.name) + ", dt " + std::to_string(r.dt) + " h, method " +
                       std::to_string(method) + ", " + std::to_string(stages) + " stages" +
                       (r.evaporation ? "" : ", no evaporation"));
          Fed<VHM_PRODUCTION_MODEL> f(method, stages, r.dt, r.steps);
          f.m.rk_coefficients.allocate(stages);
          f.m.rk_coefficients.fill(1.0 / stages);
          f.m.umax = l.umax;
          f.m.uevap = std::min(f.m.uevap, 0.5 * l.umax);
          if (l.linear) use_linear_laws(f.m);
          f.ready();
          std::mt19937_64 random(20270101);
          int32_t failures = 0;
          for (int32_t k = 1; k <= r.steps && failures < 3; ++k) {
            double rain = 0.0, pet = 0.0;
            seasonal_weather(random, k, r.dt, rain, pet);
            if (k == 40) rain = 1000.0 / r.dt;
            if (!r.evaporation) pet = 0.0;
            f.step(k, rain, pet);
            const VHM_PRODUCTION_MODEL& m = f.m;
            const double flows[] = {m.soil_input, m.overland_flow, m.interflow, m.base_flow};
            bool good = m.u_new >= 0.0 && m.u_new <= m.umax;
            for (const double q : flows) good = good && q >= 0.0;
            good = good && test::close(flows[0] + flows[1] + flows[2] + flows[3], rain, 1e-12,
                                       1e-12 * std::max(1.0, rain));
            if (!good) {
              ADD_FAILURE() << "step " << k << ": U " << m.u_new << ", fu " << flows[0]
                            << ", fof " << flows[1] << ", fif " << flows[2] << ", fbf "
                            << flows[3] << ", rain " << rain;
              ++failures;
            }
          }
          EXPECT_EQ(f.quiet.text().find("did not converge"), std::string::npos);
          // Left alone: no rain, no evaporation, the store keeps its level exactly (after the
          // step whose start still sees the last rain and evaporation).
          f.step(r.steps, 0.0, 0.0);
          const double level = f.m.u_new;
          for (int32_t k = 1; k <= 100; ++k) f.step(r.steps, 0.0, 0.0);
          EXPECT_EQ(f.m.u_new, level);
        }
      }
    }
  }
}

}  // namespace

// Rain in = overland flow + interflow + base flow + store gain + evaporation, step by step over
// years of hourly and daily steps, every scheme, for the module's own laws (whose fractions
// take more than the rain until shared out again) and for linear ones: the evaporation the
// store's change leaves is never below 0 (water made) nor above the potential of the step.
TEST(SoilMoistureModule, EveryStepSharesOutItsRainAndMakesNoWater) {
  struct Case {
    const char* name;
    int32_t method, stages;
    double dt;  // hours
    int32_t steps;
    bool linear;
  };
  const Case cases[] = {{"Euler, hourly", 1, 1, 1.0, 87600, false},
                        {"Runge-Kutta 2, hourly", 1, 2, 1.0, 87600, false},
                        {"Runge-Kutta 4, hourly", 1, 4, 1.0, 87600, false},
                        {"implicit, hourly", 2, 1, 1.0, 87600, false},
                        {"mixed, hourly", 3, 1, 1.0, 87600, false},
                        {"Euler, daily", 1, 1, 24.0, 10950, false},
                        {"Runge-Kutta 2, daily", 1, 2, 24.0, 10950, false},
                        {"Runge-Kutta 4, daily", 1, 4, 24.0, 10950, false},
                        {"implicit, daily", 2, 1, 24.0, 10950, false},
                        {"mixed, daily", 3, 1, 24.0, 10950, false},
                        {"Runge-Kutta 2, daily, linear laws", 1, 2, 24.0, 10950, true},
                        {"mixed, hourly, linear laws", 3, 1, 1.0, 87600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fed<VHM_PRODUCTION_MODEL> f(c.method, c.stages, c.dt, c.steps);
    f.m.rk_coefficients.allocate(c.stages);
    f.m.rk_coefficients.fill(1.0 / c.stages);
    if (c.linear) use_linear_laws(f.m);
    f.ready();
    std::mt19937_64 random(20270104);
    double rain_total = 0.0, out_total = 0.0, evaporation_total = 0.0;
    double last_pet = 0.0;
    const double u0 = f.m.u_new;
    int32_t failures = 0;
    for (int32_t k = 1; k <= c.steps && failures < 3; ++k) {
      double rain = 0.0, pet = 0.0;
      seasonal_weather(random, k, c.dt, rain, pet);
      const double before = f.m.u_new;
      f.step(k, rain, pet);
      const VHM_PRODUCTION_MODEL& m = f.m;
      const double out = (m.overland_flow + m.interflow + m.base_flow) * c.dt;
      const double evaporation = rain * c.dt - out - (m.u_new - before);
      const double potential = std::max(pet, last_pet) * c.dt;
      if (evaporation < -1e-9 || evaporation > potential * (1.0 + 1e-12) + 1e-9) {
        ADD_FAILURE() << "step " << k << ": rain " << rain * c.dt << ", out " << out << ", U "
                      << before << " -> " << m.u_new << ", evaporation " << evaporation
                      << " of " << potential;
        ++failures;
      }
      rain_total += rain * c.dt;
      out_total += out;
      evaporation_total += evaporation;
      last_pet = pet;
    }
    EXPECT_NEAR(rain_total, out_total + (f.m.u_new - u0) + evaporation_total,
                1e-9 * rain_total);
    // The store took part of the rain and gave it to the air: some water went each way.
    EXPECT_GT(evaporation_total, 0.01 * rain_total);
    EXPECT_GT(out_total, 0.01 * rain_total);
  }
}

}  // namespace nolt

namespace nolt {
namespace {

constexpr double newton_tolerance = 1e-7;  // mm

// Ten thousand quarter-hour steps of an implicit or mixed module from an empty store, under an
// exponential soil law of exponent au3, first dry then with random rain (and evaporation when
// asked). Per step, the water the store gains is what the rain leaves after the three flows,
// less an evaporation between 0 and the potential; without evaporation it is all of it, to
// the Newton tolerance (1e-7 mm), and over the run to 1e-6 mm. Returns the failed steps.
template <class MODULE>
int32_t empty_store_failures(int32_t method, double au3, bool evaporation) {
  const double dt = 0.25;
  const int32_t steps = 10000;
  Fed<MODULE> f(method, 1, dt, steps);
  f.m.au3 = au3;
  f.ready();
  std::mt19937_64 random(20270104);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double gain_total = 0.0, left_total = 0.0, last_pet = 0.0;
  int32_t failures = 0;
  for (int32_t k = 1; k <= steps && failures < 3; ++k) {
    const double u1 = unit(random), u2 = unit(random), u3 = unit(random);
    const double rain = k > 4 && u1 < 0.3 ? 5.0 * u2 : 0.0;
    const double pet = evaporation ? 0.5 * u3 : 0.0;
    f.basin.current_effective_rain = 0.3 * rain;
    const double before = f.m.u_new;
    f.step(k, rain, pet);
    const MODULE& m = f.m;
    const double left = (rain - (m.overland_flow + m.interflow + m.base_flow)) * dt;
    const double gain = m.u_new - before;
    const double most = std::max(pet, last_pet) * dt + newton_tolerance;
    const double taken = left - gain;  // the evaporation the balance leaves
    if (!(m.u_new >= 0.0 && m.u_new <= m.umax) || taken < -newton_tolerance || taken > most) {
      ADD_FAILURE() << "step " << k << ": rain " << rain * dt << ", left to the soil " << left
                    << ", U " << before << " -> " << m.u_new << ", evaporation " << taken
                    << " of at most " << most;
      ++failures;
    }
    gain_total += gain;
    left_total += left;
    last_pet = pet;
  }
  if (!evaporation) {
    EXPECT_NEAR(gain_total, left_total, 1e-6);
  }
  EXPECT_GT(f.m.u_new, 0.0);
  EXPECT_EQ(f.quiet.text().find("did not converge"), std::string::npos);
  return failures;
}

// At U = 0 an exponent au3 below 1 gives the soil law an infinite slope: the Newton iteration
// of the implicit and mixed schemes must still leave the empty store, and a dry step must not
// fill it.
TEST(SoilMoistureModule, AnEmptyStoreTakesItsRainUnderEveryExponentOfTheSoilLaw) {
  for (const double au3 : {0.5, 0.9, 1.0, 1.068})
  for (const int32_t method : {2, 3})
  for (const bool evaporation : {false, true}) {
    SCOPED_TRACE("au3 " + std::to_string(au3) + (method == 2 ? ", implicit" : ", mixed") +
                 (evaporation ? ", evaporation" : ", no evaporation"));
    EXPECT_EQ(empty_store_failures<VHM_PRODUCTION_MODEL>(method, au3, evaporation), 0)
        << "VHM module";
    EXPECT_EQ(empty_store_failures<VHMMODIF_PRODUCTION_MODEL>(method, au3, evaporation), 0)
        << "modified module";
  }
  // One step of 2 mm/h from the empty store, with overland flow and interflow laws that leave
  // the soil its law's share: the end moisture solves the scheme's own equation,
  // U1 = dt fu(U1) (implicit) or U1 = dt (fu(0) + fu(U1)) / 2 (mixed).
  for (const double au3 : {0.5, 0.9, 1.0, 1.068})
  for (const int32_t method : {2, 3}) {
    SCOPED_TRACE("au3 " + std::to_string(au3) + (method == 2 ? ", implicit" : ", mixed"));
    Fed<VHM_PRODUCTION_MODEL> f(method, 1, 0.25, 3);
    VHM_PRODUCTION_MODEL& m = f.m;
    m.au1 = 1.5;
    m.au3 = au3;
    m.aof1 = m.aif1 = -5.0;
    m.aof2 = m.aif2 = 0.0;
    f.ready();
    f.step(1, 2.0, 0.0);
    const double u1 = m.u_new;
    const double fu1 = soil_fraction_exponential_vhm(m, u1, 2.0);
    const double fu0 = soil_fraction_exponential_vhm(m, 0.0, 2.0);
    const double scheme = method == 2 ? 0.25 * fu1 : 0.25 * (fu0 + fu1) * 0.5;
    EXPECT_GT(u1, 0.0);
    EXPECT_NEAR(u1, scheme, newton_tolerance);
    EXPECT_GT(m.base_flow, 0.0);  // nothing shared out again
    EXPECT_NEAR(u1, m.soil_input * 0.25, newton_tolerance);
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The residual of the scheme's equation at U for the step just taken: backward Euler
// U - U0 - dt (fu(U) - E(U)), or the trapezoidal rule between U0 and U (the soil taking the
// step's rain at both ends, as the module does).
double scheme_residual(SOIL_MOISTURE_PRODUCTION& m, bool mixed, double u) {
  const double dt = m.time_step;
  const double end = m.soil_law(m, u, m.rain_end) - m.actual_evaporation(u, m.evaporation_end);
  if (!mixed) return u - m.u_start - dt * end;
  const double start =
      m.soil_law(m, m.u_start, m.rain_end) - m.actual_evaporation(m.u_start, m.evaporation_start);
  return u - m.u_start - dt * (start + end) * 0.5;
}

// Ten thousand steps of an implicit or mixed module under a soil law whose fraction is clipped
// to 0 over part of the store's range. Every step's Newton end value is the scheme's root to
// the Newton tolerance (the residual changes sign within it: it grows with U), no step warns,
// and the rain each step leaves the soil is the store's gain plus an evaporation between 0 and
// the potential. Returns the failed steps.
template <class MODULE>
int32_t clipped_soil_law_failures(int32_t method, double au1, double au3, double dt,
                                  double rain_max, int32_t law_code) {
  const int32_t steps = 10000;
  Fed<MODULE> f(method, 1, dt, steps);
  f.m.au1 = au1;
  f.m.au3 = au3;
  f.m.soil_law_code = law_code;
  f.ready();
  std::mt19937_64 random(20270104);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double last_pet = 0.0;
  int32_t failures = 0;
  for (int32_t k = 1; k <= steps && failures < 3; ++k) {
    const double u1 = unit(random), u2 = unit(random), u3 = unit(random);
    const double rain = u1 < 0.4 ? rain_max * u2 : 0.0;
    const double pet = 0.5 * u3;
    f.basin.current_effective_rain = 0.3 * rain;
    const double before = f.m.u_new;
    f.step(k, rain, pet);
    MODULE& m = f.m;
    const double root = m.u_stage;  // the last Newton iterate, before the partition
    const double below = root > 0.0 ? scheme_residual(m, method == 3, root - newton_tolerance)
                                    : -1.0;
    const double above = root < m.umax
                             ? scheme_residual(m, method == 3, root + newton_tolerance)
                             : 1.0;
    const double left = (rain - (m.overland_flow + m.interflow + m.base_flow)) * dt;
    const double taken = left - (m.u_new - before);  // the evaporation the balance leaves
    const double most = std::max(pet, last_pet) * dt + newton_tolerance;
    if (below > 0.0 || above < 0.0 || taken < -newton_tolerance || taken > most) {
      ADD_FAILURE() << "step " << k << ": rain " << rain << ", U " << before << " -> " << root
                    << " (residuals " << below << ", " << above << "), evaporation " << taken
                    << " of at most " << most;
      ++failures;
    }
    last_pet = pet;
  }
  EXPECT_EQ(f.quiet.text().find("did not converge"), std::string::npos);
  return failures;
}

// Where the soil fraction is clipped to 0 the law takes nothing whatever U: its slope there is
// 0, and a Newton iteration taking the unclipped slope on that side crept towards the root or
// bounced across the kink without converging (a fraction just above 0 at an empty store, au1 a
// little above 1; or long steps of heavy rain that fill the store past the kink).
TEST(SoilMoistureModule, NewtonConvergesWhereTheSoilFractionIsClipped) {
  struct Case {
    double au1, au3, dt, rain_max;  // dt in hours, rain in mm/h
    int32_t law_code;
  };
  const Case cases[] = {{1.01, 1.068, 1.0, 5.0, 2},   {1.05, 1.068, 0.25, 5.0, 2},
                        {1.2, 1.068, 1.0, 10.0, 2},   {1.5, 1.068, 24.0, 50.0, 2},
                        {3.212, 1.068, 24.0, 50.0, 2}, {1.01, 0.5, 24.0, 5.0, 2},
                        {1.05, 0.5, 24.0, 50.0, 2},   {1.2, 0.5, 24.0, 50.0, 2},
                        {1.5, 0.9, 24.0, 50.0, 2},    {1.01, 1.068, 1.0, 5.0, 1},
                        {0.5, 1.068, 24.0, 50.0, 1}};
  for (const Case& c : cases)
  for (const int32_t method : {2, 3}) {
    SCOPED_TRACE("au1 " + std::to_string(c.au1) + ", au3 " + std::to_string(c.au3) + ", dt " +
                 std::to_string(c.dt) + " h, rain " + std::to_string(c.rain_max) +
                 (c.law_code == 1 ? ", linear" : ", exponential") +
                 (method == 2 ? ", implicit" : ", mixed"));
    EXPECT_EQ(clipped_soil_law_failures<VHM_PRODUCTION_MODEL>(method, c.au1, c.au3, c.dt,
                                                              c.rain_max, c.law_code),
              0)
        << "VHM module";
    EXPECT_EQ(clipped_soil_law_failures<VHMMODIF_PRODUCTION_MODEL>(method, c.au1, c.au3, c.dt,
                                                                   c.rain_max, c.law_code),
              0)
        << "modified module";
  }
}

}  // namespace
}  // namespace nolt
