// The HBV, SAC-SMA and NAM sub-basins over long runs off the worked cases: parameters at the
// ends of their ranges, long droughts under an evaporation far above what the stores hold,
// storms of 1000 mm in one step, hourly and daily steps and schemes of one, two and four
// stages. No store may fall below 0 beyond round-off (a clipped store is water from nothing),
// no evaporation or outflow may be negative, nothing may become NaN, and with one stage the
// stores of the production modules change by exactly what the step brings and takes. Steady
// forcing brings the HBV stores to the equilibrium of their laws, whatever the step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using module_test::VariantScope;

// Rain and potential evapotranspiration (mm/h) of step k with a step of dt hours.
using FORCING = std::function<void(int32_t k, double dt, double& rain, double& pet)>;

void drought(int32_t k, double, double& rain, double& pet) {
  rain = k < 50 ? 20.0 : 0.0;
  pet = 50.0;
}
void showers(int32_t k, double, double& rain, double& pet) {
  rain = k % 7 == 0 ? 25.0 : k % 5 == 0 ? 1.5 : 0.0;
  pet = 0.2 * (1.0 + std::sin(6.283185307179586 * k / 24.0));
}
void storm(int32_t k, double dt, double& rain, double& pet) {
  rain = k == 10 ? 1000.0 / dt : 0.0;
  pet = 0.1;
}
void wet_and_dry(int32_t k, double, double& rain, double& pet) {
  rain = k % 2 != 0 ? 30.0 : 0.0;
  pet = k % 2 != 0 ? 0.0 : 80.0;
}
void steady(int32_t, double, double& rain, double& pet) {
  rain = 0.3;
  pet = 0.1;
}

// The stores of a sub-basin's production modules, the evaporations and outflows that may never
// be negative, and the net rate at which the step changes the stores that balance.
struct WATCHED {
  std::vector<std::pair<const char*, const STORE*>> stores;
  std::vector<std::pair<const char*, const double*>> outflows;  // never negative
  std::function<double()> net;  // rain less evaporation and outflows of the production modules
  std::function<double()> evaporation;  // the evaporation within `net`
};

WATCHED watch(HYDRO_MODEL& s) {
  WATCHED w;
  if (s.model_code == 9) {
    auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
    auto& uz = static_cast<HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
    w.stores = {{"U", &soil.u}, {"Su", &uz.su}};
    w.outflows = {{"qrech", &soil.qrech},
                  {"etr", &soil.etr},
                  {"qr", &uz.qr},
                  {"qif", &uz.qif},
                  {"qperc", &uz.qperc}};
    w.net = [&soil, &uz] { return soil.rain.new_value - soil.etr - uz.qr - uz.qif - uz.qperc; };
    w.evaporation = [&soil] { return soil.etr; };
  } else if (s.model_code == 11) {
    auto& ss = static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(s.module_at(1, 1));
    auto& rz = static_cast<NAM_RZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
    w.stores = {{"U", &ss.U}, {"L", &rz.L}};
    w.outflows = {
        {"qof", &ss.qof}, {"qif", &ss.qif}, {"ea", &ss.ea}, {"erz", &rz.erz}, {"qg", &rz.qg}};
    w.net = [&ss, &rz] { return ss.rain.new_value - ss.ea - ss.qof - ss.qif - rz.erz - rz.qg; };
    w.evaporation = [&ss, &rz] { return ss.ea + rz.erz; };
  } else {
    auto& uz = static_cast<SAC_SMA_UZ_PRODUCTION_MODEL&>(s.module_at(1, 1));
    auto& lz = static_cast<SAC_SMA_LZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
    // The additional impervious store has a water balance of its own: it is watched, and left
    // out of the balance of the pervious area's five stores.
    w.stores = {{"C_tw", &uz.C_tw}, {"C_fw", &uz.C_fw}, {"C_tw_lz", &lz.C_tw},
                {"C_fp", &lz.C_fp}, {"C_fs", &lz.C_fs}, {"C_adimp", &uz.C_adimp}};
    w.outflows = {{"e1", &uz.e1},   {"e2", &uz.e2},   {"e5", &uz.e5},       {"qif", &uz.qif},
                  {"qsr", &uz.qsr}, {"qdr", &uz.qdr}, {"qperc", &uz.qperc}, {"e3", &lz.e3},
                  {"qfp", &lz.qfp}, {"qfs", &lz.qfs}};
    w.net = [&uz, &lz] {
      return uz.rain.new_value - uz.e1 - uz.e2 - uz.qsr - uz.qif - lz.e3 - lz.qfp - lz.qfs;
    };
    w.evaporation = [&uz, &lz] { return uz.e1 + uz.e2 + lz.e3; };
  }
  return w;
}

// After step k: every watched store and outflow at or above 0 beyond round-off and finite;
// each one that is not counts as a failure.
void check_signs(const WATCHED& w, int32_t k, int32_t& failures) {
  for (const auto& [name, store] : w.stores) {
    if (!(store->x >= -1e-12) || !std::isfinite(store->x)) {
      ADD_FAILURE() << name << " = " << store->x << " at step " << k;
      ++failures;
    }
  }
  for (const auto& [name, rate] : w.outflows) {
    if (!(*rate >= -1e-12) || !std::isfinite(*rate)) {
      ADD_FAILURE() << name << " = " << *rate << " at step " << k;
      ++failures;
    }
  }
}

// After step k of a one-stage scheme: the stores' change since the step before equals dt times
// the net flux that step left (to round-off), else a failure; `before` and `net` move on to
// this step's total and net flux.
void check_step_balance(double after, double& before, double dt, double& net, double next_net,
                        int32_t k, int32_t& failures) {
  const double scale = std::max({1.0, std::fabs(after), std::fabs(dt * net)});
  if (!(std::fabs(after - before - dt * net) <= 1e-12 * scale)) {
    ADD_FAILURE() << "balance off by " << after - before - dt * net << " at step " << k;
    ++failures;
  }
  before = after;
  net = next_net;
}

// A sub-basin of `type` with the given module files, `steps` steps of `dt` seconds and a scheme
// of m stages of equal weights, set up and in its initial state.
void build(HYDRO_MODEL& s, int32_t type,
           const std::vector<std::pair<std::string, std::string>>& files, const FORCING& forcing,
           int32_t steps, double dt, int32_t m) {
  for (const auto& [suffix, text] : files) {
    test::write_file(test::temp_dir() / ("simul" + suffix + ".param"), text);
  }
  module_test::lay_out_subbasin(s, type, steps, dt, m);
  for (int32_t k = 1; k <= steps; ++k) {
    forcing(k, dt / 3600.0, s.lumped_rain(k), s.lumped_evaporation(k));
  }
  s.initialise_model();
  s.set_initial_conditions_subbasin();
}

void run(HYDRO_MODEL& s, int32_t steps, double dt, const std::function<void(int32_t)>& after) {
  for (int32_t k = 1; k <= steps; ++k) {
    s.time_index = k;
    s.current_time = (k - 1) * dt;
    s.iterate_one_step_subbasin();
    after(k);
  }
}

// The most negative value that a clipping line of the console reports (0 when none).
double deepest_clipping(const std::string& console) {
  double deepest = 0.0;
  size_t start = 0;
  while (start < console.size()) {
    size_t end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    const std::string line = console.substr(start, end - start);
    const size_t equal = line.rfind('=');
    if (equal != std::string::npos &&
        (line.find("negative") != std::string::npos || line.find("< 0") != std::string::npos)) {
      deepest = std::min(deepest, std::atof(line.c_str() + equal + 1));
    }
    start = end + 1;
  }
  return deepest;
}

std::string hbv_soil_file(const std::string& parameters, int32_t version, double initial) {
  return " Parameters :\n" + parameters + " Model characteristics :\nHBV version\t" +
         std::to_string(version) + "\nWith Capillary\t1\n Initial conditions :\nU/FC\t" +
         std::to_string(initial) + "\n";
}

struct LONG_RUN {
  const char* what;
  int32_t type;
  std::vector<std::pair<std::string, std::string>> files;
  FORCING forcing;
  double dt;  // seconds
  int32_t m;
};

const std::string sac_defaults_with_impervious_areas = " Parameters :\nS_adimp\t0.2\nS_impv\t0.1\n";
const std::string sac_tiny_uz =
    " Parameters :\nM_UZ_TW\t0.001\nM_UZ_FW\t0.001\nK_if\t1\nZ_perc\t0\nR_exp\t0\nS_adimp\t0.5\n"
    "S_impv\t0.5\n";
const std::string sac_tiny_lz =
    " Parameters :\nM_LZ_TW\t0.001\nM_LZ_FP\t0.001\nM_LZ_FS\t0.001\nK_fp\t1\nK_fs\t1\nR_serv\t1\n"
    "Pfree\t1\n";
const std::string sac_small_uz =
    " Parameters :\nM_UZ_TW\t10\nM_UZ_FW\t5\nK_if\t0.5\nZ_perc\t250\nR_exp\t3\nS_adimp\t0.3\n";
const std::string sac_small_lz =
    " Parameters :\nM_LZ_TW\t20\nM_LZ_FP\t10\nM_LZ_FS\t5\nK_fp\t0.5\nK_fs\t0.9\nR_serv\t0.5\n"
    "Pfree\t0.5\n";
const std::string nam_if = " NAM parameters :\nLagtime\t3\t\n";

TEST(ModelLongRuns, StoresStayAtOrAboveZeroAndOutflowsPositiveOffTheWorkedCases) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  const std::vector<LONG_RUN> cases = {
      // A soil above Fc gives a negative capillary rise, which emptied it below 0 under the
      // evaporation of a daily step.
      {"HBV-96 capillary rise, daily drought",
       9,
       {{"_soil", hbv_soil_file("CFLUX\t1\n", 1, 0.0)},
        {"_UZ", " Model characteristics :\nHBV version\t1\n Parameters :\nAlpha\t0.5\n"}},
       drought,
       86400.0,
       1},
      {"HBV-96 capillary rise, daily wet and dry days",
       9,
       {{"_soil", hbv_soil_file("CFLUX\t1\n", 1, 1.0)},
        {"_UZ", " Model characteristics :\nHBV version\t1\n Parameters :\nAlpha\t0.5\n"}},
       wet_and_dry,
       86400.0,
       2},
      // A root zone whose spill inflow rounds below 0 while nothing leaves it: the limitation's
      // factor was infinite and its zero rates NaN.
      {"NAM tiny stores, four stages",
       11,
       {{"_SS", " Parameters :\nUmax\t0.001\nTOF\t0\nTIF\t0\nc_qof\t1\nc_kif\t1\n"},
        {"_RZ", " Parameters :\nL_max\t0.001\nTG\t0\nC_area\t0\n"},
        {"_IF", nam_if}},
       steady,
       3600.0,
       4},
      {"NAM fast interflow, daily wet and dry days",
       11,
       {{"_SS", " Parameters :\nUmax\t0.5\nTOF\t0\nTIF\t0\nc_qof\t1\nc_kif\t0.001\n"},
        {"_RZ", " Parameters :\nL_max\t5\nTG\t0\nC_area\t1\n"},
        {"_IF", nam_if}},
       wet_and_dry,
       86400.0,
       4},
      // The additional impervious area's evaporation turned negative under a store holding
      // less than the upper zone's tension water.
      {"SAC-SMA impervious areas, daily drought",
       10,
       {{"_UZ", sac_defaults_with_impervious_areas}},
       drought,
       86400.0,
       1},
      {"SAC-SMA impervious areas, hourly drought",
       10,
       {{"_UZ", sac_defaults_with_impervious_areas}},
       drought,
       3600.0,
       1},
      // A lowered free-to-tension transfer that the tension water had counted on.
      {"SAC-SMA impervious areas, daily wet and dry days",
       10,
       {{"_UZ", sac_defaults_with_impervious_areas}, {"_LZ", " Parameters :\nPfree\t1\n"}},
       wet_and_dry,
       86400.0,
       2},
      {"SAC-SMA tiny stores, daily showers",
       10,
       {{"_UZ", sac_tiny_uz}, {"_LZ", sac_tiny_lz}},
       showers,
       86400.0,
       1},
      // A lower zone above its capacities made the percolation negative, which grew without
      // bound; a direct runoff above the inflow made the surface runoff negative.
      {"SAC-SMA tiny stores, hourly showers",
       10,
       {{"_UZ", sac_tiny_uz}, {"_LZ", sac_tiny_lz}},
       showers,
       3600.0,
       2},
      {"SAC-SMA tiny stores with a reservoir, hourly storms",
       12,
       {{"_UZ", sac_tiny_uz}, {"_LZ", sac_tiny_lz}},
       storm,
       3600.0,
       1},
      // A primary share above 1 of the free percolation made the supplementary share negative.
      {"SAC-SMA small stores, hourly storm",
       10,
       {{"_UZ", sac_small_uz}, {"_LZ", sac_small_lz}},
       storm,
       3600.0,
       4},
      {"SAC-SMA small stores, daily showers",
       10,
       {{"_UZ", sac_small_uz}, {"_LZ", sac_small_lz}},
       showers,
       86400.0,
       4},
      // The refill scaled by the quotient of a negative supply and a vanishing demand.
      {"SAC-SMA impervious areas and reserve, daily drought",
       10,
       {{"_UZ", sac_defaults_with_impervious_areas}, {"_LZ", " Parameters :\nR_serv\t0.3\n"}},
       drought,
       86400.0,
       4},
  };
  constexpr int32_t steps = 2000;
  for (const LONG_RUN& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(test::temp_dir());
    std::filesystem::create_directories(test::temp_dir());
    ConsoleCapture console;
    HYDRO_MODEL s;
    build(s, c.type, c.files, c.forcing, steps, c.dt, c.m);
    const WATCHED w = watch(s);
    const double dt = c.dt / 3600.0;
    const size_t balanced = c.type == 9 || c.type == 11 ? w.stores.size() : 5;
    const auto total = [&] {
      double t = 0.0;
      for (size_t i = 0; i < balanced; ++i) t += w.stores[i].second->x;
      return t;
    };
    double before = total();
    double net = 0.0;  // the first stage of the first step sees no input and no flux
    int32_t failures = 0;
    run(s, steps, c.dt, [&](int32_t k) {
      if (failures > 3) return;
      check_signs(w, k, failures);
      if (c.m == 1) check_step_balance(total(), before, dt, net, w.net(), k, failures);
    });
    EXPECT_GE(deepest_clipping(console.text()), -1e-9) << console.text().substr(0, 300);
    install_subbasin_module_factory();
  }
}

TEST(ModelLongRuns, SteadyForcingBringsTheHbvStoresToTheirEquilibriumAtHourlyAndDailySteps) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  // Rain 0.3 and evaporation 0.1 mm/h on the default soil (Fc 250, Beta 2.5, PWP 0.5): above
  // PWP Fc the evaporation is the potential rate and the recharge the rest, 0.2 mm/h, so that
  // (U / Fc)^Beta = 2/3; the upper zone below Su max lets it out as interflow and percolation,
  // (Kif + Kperc) Su = 0.2.
  const double u = 250.0 * std::pow(2.0 / 3.0, 1.0 / 2.5);
  const double su = 0.2 / (0.01 + 0.01);
  const std::string uz = " Parameters :\nSu max\t20\nKr\t0.1\nKif\t0.01\nKperc\t0.01\n";
  for (const auto& [dt, steps] : {std::pair{3600.0, 100000}, std::pair{86400.0, 5000}}) {
    for (int32_t m : {1, 2, 4}) {
      SCOPED_TRACE(std::to_string(dt) + " s, " + std::to_string(m) + " stages");
      ConsoleCapture console;
      HYDRO_MODEL s;
      build(s, 9, {{"_soil", " Parameters :\nCFLUX\t0\n"}, {"_UZ", uz}}, steady, steps, dt, m);
      run(s, steps, dt, [](int32_t) {});
      const auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
      const auto& upper_zone = static_cast<HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
      EXPECT_NEAR(soil.u.x, u, 1e-9 * u);
      EXPECT_NEAR(upper_zone.su.x, su, 1e-9 * su);
    }
  }
  install_subbasin_module_factory();
}

TEST(ModelLongRuns, NamRootZoneWithoutInflowOnlyLosesWaterUnderAFallingEvaporation) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  // A full surface storage meets the whole potential rate; the stages between the first and
  // the last of a four-stage scheme see the mean of the step's two rates, which is above the
  // step's end rate when the rate falls. No rain reaches the root zone, so that whatever
  // demand is left for it can only take water from it.
  const auto falling = [](int32_t k, double, double& rain, double& pet) {
    rain = 0.0;
    pet = 2.0 / k;
  };
  for (const int32_t m : {3, 4}) {
    SCOPED_TRACE(std::to_string(m) + " stages");
    ConsoleCapture console;
    HYDRO_MODEL s;
    build(s, 11,
          {{"_SS", " Parameters :\nUmax\t1000\nc_kif\t10000\n Initial conditions :\nU/Umax\t1\n"},
           {"_RZ", " Initial conditions :\nL/L_max\t0.5\n"},
           {"_IF", nam_if}},
          falling, 200, 3600.0, m);
    const auto& rz = static_cast<NAM_RZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
    double before = rz.L.x;
    run(s, 200, 3600.0, [&](int32_t k) {
      EXPECT_LE(rz.L.x, before) << "step " << k;
      before = rz.L.x;
    });
  }
  install_subbasin_module_factory();
}


// Seeded forcing of many years: rain on one step in three (daily) or one in twelve (hourly),
// its depth skewed towards small values, a year of 100 dry days in every 500, a 1000 mm storm
// on step 40, and a potential evaporation that rises and falls linearly over the year, or
// nothing of it.
FORCING seeded_years(uint64_t seed, bool evaporation) {
  return [seed, evaporation](int32_t k, double dt, double& rain, double& pet) {
    uint64_t z = seed + 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(k);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    const double u1 = static_cast<double>(z >> 40) / 16777216.0;
    const double u2 = static_cast<double>(z & 0xFFFFFF) / 16777216.0;
    const int32_t day = static_cast<int32_t>((k - 1) * dt / 24.0);
    const double wet = dt >= 24.0 ? 1.0 / 3.0 : 1.0 / 12.0;
    rain = u1 < wet && day % 500 < 400 ? 8.0 * u2 * u2 * u2 : 0.0;  // mm/h
    if (k == 40) rain = 1000.0 / dt;
    const double phase = static_cast<double>(day % 365) / 365.0;
    pet = evaporation ? 0.02 + 0.3 * (1.0 - std::fabs(2.0 * phase - 1.0)) : 0.0;
  };
}

// A sub-basin type with its module files.
struct MODEL {
  const char* what;
  int32_t type;
  std::vector<std::pair<std::string, std::string>> files;
};

// Small stores that storms fill and droughts empty.
const MODEL hbv_capillary_rise_small_soil = {
    "HBV-96 capillary rise, small soil",
    9,
    {{"_soil", hbv_soil_file("Fc\t20\nBeta\t6\nCFLUX\t2\n", 1, 0.5)},
     {"_UZ", " Model characteristics :\nHBV version\t1\n Parameters :\nAlpha\t1.5\n"}}};
const MODEL nam_small_stores = {
    "NAM small stores",
    11,
    {{"_SS", " Parameters :\nUmax\t2\nTOF\t0.2\nTIF\t0.1\nc_qof\t0.9\nc_kif\t20\n"},
     {"_RZ", " Parameters :\nL_max\t30\nTG\t0.3\nC_area\t1\n"},
     {"_IF", nam_if}}};

// Ten years of daily and hourly steps and a hundred of daily steps, with one, two and four
// stages: no store falls below 0, no flux turns negative, nothing becomes NaN, and with one
// stage the rain less the evaporation and the outflows of the production modules over the whole
// run is the change of their stores, to 1e-9 of the rain. (With more stages the rates a step
// leaves are those of its last stage, not the weighted rates that moved the stores.)
// The sub-basins whose production stores the long runs balance.
std::vector<MODEL> balanced_models() {
  return {
      {"HBV defaults", 9, {}},
      // A soil above Fc was brought down to Fc by its recharge and then drained by its negative
      // capillary rise as well: U fell to -7.5 mm under daily steps, and the clipping made water.
      hbv_capillary_rise_small_soil,
      {"NAM defaults", 11, {{"_IF", nam_if}}},
      nam_small_stores,
      {"SAC-SMA impervious areas", 10, {{"_UZ", sac_defaults_with_impervious_areas}}},
      {"SAC-SMA small stores", 10, {{"_UZ", sac_small_uz}, {"_LZ", sac_small_lz}}},
      {"SAC-SMA with linear reservoir, small stores",
       12,
       {{"_UZ", sac_small_uz}, {"_LZ", sac_small_lz}}},
  };
}

// The water of the stores that balance: the SAC-SMA additional impervious store has a balance
// of its own.
double balanced_total(const MODEL& model, const WATCHED& w) {
  const size_t balanced = model.type == 9 || model.type == 11 ? w.stores.size() : 5;
  double t = 0.0;
  for (size_t i = 0; i < balanced; ++i) t += w.stores[i].second->x;
  return t;
}

TEST(ModelLongRuns, WholeRunWaterBalanceOfEveryStoreOverDecades) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  const std::vector<MODEL> models = balanced_models();
  struct RUN {
    double dt;  // seconds
    int32_t steps;
    int32_t m;
    bool evaporation;
  };
  const std::vector<RUN> runs = {{86400.0, 3650, 1, true},  {86400.0, 3650, 2, true},
                                 {86400.0, 3650, 4, false}, {3600.0, 87600, 1, true},
                                 {3600.0, 87600, 4, true},  {86400.0, 36500, 1, true}};
  for (const MODEL& model : models) {
    for (const RUN& r : runs) {
      SCOPED_TRACE(std::string(model.what) + ", dt " + std::to_string(r.dt) + " s, " +
                   std::to_string(r.steps) + " steps, " + std::to_string(r.m) + " stages" +
                   (r.evaporation ? "" : ", no evaporation"));
      std::filesystem::remove_all(test::temp_dir());
      std::filesystem::create_directories(test::temp_dir());
      ConsoleCapture console;
      HYDRO_MODEL s;
      const FORCING forcing = seeded_years(20270101 + model.type, r.evaporation);
      build(s, model.type, model.files, forcing, r.steps, r.dt, r.m);
      const WATCHED w = watch(s);
      const double dt = r.dt / 3600.0;
      const auto total = [&] { return balanced_total(model, w); };
      const double start = total();
      // A step's stores change by the rates that the step before it left (the first stage of
      // the first step sees no input and no flux).
      double rain = 0.0, net = 0.0, pending = 0.0;
      int32_t failures = 0;
      run(s, r.steps, r.dt, [&](int32_t k) {
        rain += dt * s.lumped_rain(k);
        net += pending;
        pending = dt * w.net();
        if (failures > 3) return;
        check_signs(w, k, failures);
      });
      if (r.m == 1) {
        EXPECT_NEAR(total() - start, net, 1e-9 * rain) << "rain " << rain;
      }
      EXPECT_GE(deepest_clipping(console.text()), -1e-9) << console.text().substr(0, 300);
    }
  }
  install_subbasin_module_factory();
}

// The stores and rates of the watched modules, as they stand.
std::vector<double> watched_values(const WATCHED& w) {
  std::vector<double> v;
  for (const auto& [name, store] : w.stores) v.insert(v.end(), {store->x, store->x0, store->xs});
  for (const auto& [name, rate] : w.outflows) v.push_back(*rate);
  return v;
}

// Ten thousand hourly steps of seeded rain and evaporation holding the series' missing value
// (-99999) at one step, for every sub-basin of the storage modules, with one and four stages.
// Up to that step the stores stay at or above 0 and, with one stage, change by what each step
// brings and takes; the missing value stops the run naming the series, the step and the value
// before any module takes it as a rain or an evaporation: every store and rate is still what
// the step before left.
TEST(ModelLongRuns, MissingRainOrEvaporationStopsBeforeAnyStoreTakesIt) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  constexpr int32_t steps = 10000, missing_step = 7001;
  constexpr double dt_seconds = 3600.0, dt = 1.0;
  for (const MODEL& model : balanced_models()) {
    for (const bool rain_missing : {true, false}) {
      for (const int32_t m : {1, 4}) {
        SCOPED_TRACE(std::string(model.what) + (rain_missing ? ", rain" : ", evaporation") +
                     " missing, " + std::to_string(m) + " stages");
        std::filesystem::remove_all(test::temp_dir());
        std::filesystem::create_directories(test::temp_dir());
        ConsoleCapture console;
        HYDRO_MODEL s;
        build(s, model.type, model.files, seeded_years(20270107 + model.type, true), steps,
              dt_seconds, m);
        (rain_missing ? s.lumped_rain : s.lumped_evaporation)(missing_step) = -99999.0;
        const WATCHED w = watch(s);
        double before = balanced_total(model, w), net = 0.0, evaporated = 0.0;
        int32_t failures = 0, stopped_at = 0;
        std::string message;
        std::vector<double> held;
        for (int32_t k = 1; k <= steps; ++k) {
          held = watched_values(w);
          s.time_index = k;
          s.current_time = (k - 1) * dt_seconds;
          try {
            s.iterate_one_step_subbasin();
          } catch (const ProcessStop& e) {
            stopped_at = k;
            message = e.message();
            break;
          }
          evaporated += dt * w.evaporation();
          if (failures > 3) continue;
          check_signs(w, k, failures);
          if (m == 1)
            check_step_balance(balanced_total(model, w), before, dt, net, w.net(), k, failures);
        }
        EXPECT_EQ(stopped_at, missing_step);
        // The run did move water (measured: 800 to 1130 mm evaporated before the stop).
        EXPECT_GT(evaporated, 100.0);
        for (const std::string& part :
             {std::string(rain_missing ? "lumped rain" : "lumped evaporation"),
              std::string("step 7001"), std::string("-99999")}) {
          EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
        }
        EXPECT_EQ(watched_values(w), held);
        EXPECT_GE(deepest_clipping(console.text()), -1e-9) << console.text().substr(0, 300);
      }
    }
  }
  install_subbasin_module_factory();
}

// Thirty years of seeded rain with its dry seasons, a 1000 mm storm and a seasonal evaporation,
// in daily and three-hourly steps of one stage: in every year of 365 days, and over the whole
// run, the rain less the evaporation and the outflows of the production modules is the change of
// their stores to 1e-10 of that year's rain (a store clipped, a flux counted twice or a rate
// taken per step instead of per hour would show as a year off by far more). The sub-basins'
// stores never fall below 0 beyond round-off.
TEST(ModelLongRuns, YearlyWaterBalanceOfTheProductionStoresOverThirtyYears) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  const std::vector<MODEL> models = balanced_models();
  for (const MODEL& model : models) {
    for (const double step : {86400.0, 10800.0}) {
      const int32_t per_year = static_cast<int32_t>(365.0 * 86400.0 / step);
      const int32_t steps = 30 * per_year;
      SCOPED_TRACE(std::string(model.what) + ", dt " + std::to_string(step) + " s");
      std::filesystem::remove_all(test::temp_dir());
      std::filesystem::create_directories(test::temp_dir());
      ConsoleCapture console;
      HYDRO_MODEL s;
      build(s, model.type, model.files, seeded_years(20270104 + model.type, true), steps, step, 1);
      const WATCHED w = watch(s);
      const double dt = step / 3600.0;
      const auto total = [&] { return balanced_total(model, w); };
      const double start = total();
      double year_start = start, rain = 0.0, net = 0.0, year_rain = 0.0, year_net = 0.0;
      double pending = 0.0, worst = 0.0;
      int32_t failures = 0;
      run(s, steps, step, [&](int32_t k) {
        // A step's stores change by the rates that the step before it left.
        year_net += pending;
        net += pending;
        pending = dt * w.net();
        year_rain += dt * s.lumped_rain(k);
        rain += dt * s.lumped_rain(k);
        if (failures <= 3) check_signs(w, k, failures);
        if (k % per_year != 0) return;
        const double change = total() - year_start;
        worst = std::max(worst, std::fabs(change - year_net) / year_rain);
        EXPECT_NEAR(change, year_net, 1e-10 * year_rain) << "year " << k / per_year;
        year_start = total();
        year_rain = year_net = 0.0;
      });
      EXPECT_NEAR(total() - start, net, 1e-10 * rain);
      EXPECT_GE(deepest_clipping(console.text()), -1e-9) << console.text().substr(0, 300);
      char measured[32];
      std::snprintf(measured, sizeof measured, "%.3e", worst);
      RecordProperty(std::string(model.what) + ", dt " + std::to_string(step) + " s", measured);
    }
  }
  install_subbasin_module_factory();
}

// The whole HBV sub-basin over thirty years, soil, upper zone, base-flow reservoir and sum: the
// rain less the evaporation and the sub-basin's outflow is, in every year and over the run, the
// change of the two stores and of the reservoir's k Q, to 1e-10 of the year's rain, under steps
// no longer than the reservoir's constant k.
struct WHOLE_HBV_RUN {
  const char* what;
  double dt;  // seconds
  std::vector<std::pair<std::string, std::string>> files;
};

// The yearly residuals of the whole HBV sub-basin's balance, relative to each year's rain.
std::vector<double> whole_hbv_yearly_residuals(const WHOLE_HBV_RUN& r, int32_t years) {
  std::filesystem::remove_all(test::temp_dir());
  std::filesystem::create_directories(test::temp_dir());
  ConsoleCapture console;
  HYDRO_MODEL s;
  const int32_t per_year = static_cast<int32_t>(365.0 * 86400.0 / r.dt);
  const int32_t steps = years * per_year;
  build(s, 9, r.files, seeded_years(20270105, true), steps, r.dt, 1);
  const WATCHED w = watch(s);
  const auto& base_flow = static_cast<const RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
  const double* outflow = s.output_references(1);
  const double dt = r.dt / 3600.0;
  // The sub-basin lets out over a step the outflow the reservoir reached at the step before. A
  // step no longer than k moves that outflow by dt (I - Q) / k, so the reservoir holds k Q; a
  // longer one moves it by the part 1 - exp(-dt / k) of I - Q, so it holds dt Q over that part.
  const double k = base_flow.recession_constant;
  const double holds = dt > k ? dt / -std::expm1(-dt / k) : k;
  const auto stored = [&] {
    return w.stores[0].second->x + w.stores[1].second->x + holds * base_flow.outflow_new;
  };
  std::vector<double> residuals;
  double year_start = stored(), year_rain = 0.0, year_net = 0.0, pending = 0.0;
  run(s, steps, r.dt, [&](int32_t k) {
    // The rates a step leaves move the stores of the step after it.
    year_net += pending;
    pending = dt * (s.lumped_rain(k) - w.evaporation() - *outflow);
    year_rain += dt * s.lumped_rain(k);
    if (k % per_year != 0) return;
    residuals.push_back(std::fabs(stored() - year_start - year_net) / year_rain);
    year_start = stored();
    year_rain = year_net = 0.0;
  });
  return residuals;
}

TEST(ModelLongRuns, WholeHbvSubBasinBalancesEveryYearWithItsBaseFlowReservoir) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  const std::vector<WHOLE_HBV_RUN> runs = {
      {"hourly steps, k of 1 h", 3600.0, {}},
      {"three-hourly steps, k of 3 h", 10800.0, {{"_bf", " Time Parameters :\nLagtime\t10800\n"}}},
      {"daily steps, k of 2 days", 86400.0, {{"_bf", " Time Parameters :\nLagtime\t172800\n"}}},
      {"daily steps, small soil, k of 1 day",
       86400.0,
       {hbv_capillary_rise_small_soil.files[0],
        hbv_capillary_rise_small_soil.files[1],
        {"_bf", " Time Parameters :\nLagtime\t86400\n"}}},
  };
  for (const WHOLE_HBV_RUN& r : runs) {
    SCOPED_TRACE(r.what);
    const std::vector<double> residuals = whole_hbv_yearly_residuals(r, 30);
    ASSERT_EQ(residuals.size(), 30u);
    for (size_t y = 0; y < residuals.size(); ++y) {
      EXPECT_LE(residuals[y], 1e-10) << "year " << y + 1;
    }
  }
  install_subbasin_module_factory();
}

// A base-flow reservoir whose constant k is shorter than the step. The explicit stage overshot,
// its negative stage was cut to 0 and the water cut made outflow that no rain brought (over the
// first three years with the default k of 1 h: 7.0 to 8.1 times each year's rain under daily
// steps, 0.32 to 0.42 times under three-hourly ones).
TEST(ModelLongRuns, WholeHbvSubBasinBalancesWithAReservoirShorterThanTheStep) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  for (const WHOLE_HBV_RUN& r : {WHOLE_HBV_RUN{"daily steps, k of 1 h", 86400.0, {}},
                                 WHOLE_HBV_RUN{"three-hourly steps, k of 1 h", 10800.0, {}},
                                 WHOLE_HBV_RUN{"daily steps, k of 16 h",
                                               86400.0,
                                               {{"_bf", " Time Parameters :\nLagtime\t57600\n"}}}}) {
    SCOPED_TRACE(r.what);
    const std::vector<double> residuals = whole_hbv_yearly_residuals(r, 30);
    ASSERT_EQ(residuals.size(), 30u);
    for (size_t y = 0; y < residuals.size(); ++y) {
      EXPECT_LE(residuals[y], 1e-10) << "year " << y + 1;
    }
  }
  install_subbasin_module_factory();
}

// The laws are written per hour: ten years of daily forcing run in daily steps and in 24 hourly
// steps of the same rates give the same evaporation and outflow of the production modules, to
// the error of the one-stage scheme on a daily step.
TEST(ModelLongRuns, DailyStepsAgreeWithTwentyFourHourlyStepsOverTenYears) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  const std::vector<MODEL> models = {{"HBV", 9, {}},
                                     {"NAM", 11, {{"_IF", nam_if}}},
                                     {"SAC-SMA", 10, {}}};
  const FORCING daily = seeded_years(20270102, true);
  for (const MODEL& model : models) {
    SCOPED_TRACE(model.what);
    double evaporation[2] = {0.0, 0.0}, outflow[2] = {0.0, 0.0}, rain = 0.0;
    for (const int32_t hourly : {0, 1}) {
      const int32_t days = 3650;
      const int32_t per_day = hourly ? 24 : 1;
      const double dt = 86400.0 / per_day;
      const FORCING forcing = [&](int32_t k, double, double& r, double& pet) {
        daily((k - 1) / per_day + 1, 24.0, r, pet);
      };
      std::filesystem::remove_all(test::temp_dir());
      std::filesystem::create_directories(test::temp_dir());
      ConsoleCapture console;
      HYDRO_MODEL s;
      build(s, model.type, model.files, forcing, days * per_day, dt, 1);
      const WATCHED w = watch(s);
      const double hours = dt / 3600.0;
      rain = 0.0;
      run(s, days * per_day, dt, [&](int32_t k) {
        rain += hours * s.lumped_rain(k);
        evaporation[hourly] += hours * w.evaporation();
        outflow[hourly] += hours * (s.lumped_rain(k) - w.evaporation() - w.net());
      });
    }
    // Measured: 0.03 % to 0.3 % of the rain; a rate taken per step instead of per hour would
    // be 24 times off.
    EXPECT_NEAR(evaporation[0], evaporation[1], 0.01 * rain);
    EXPECT_NEAR(outflow[0], outflow[1], 0.01 * rain);
  }
  install_subbasin_module_factory();
}


// The linear-reservoir and VHM sub-basins (types 1, 2 and 5) at their modules' own parameters
// over ten years of hourly and daily steps, in every library: every output of the sub-basin and
// the soil moisture stay finite, the outputs at or above 0 and the soil within [0, Umax]. A
// daily step is 24 times the reservoirs' own recession constant of 1 h: outside the hydrology
// libraries, where a negative stage value was not cut, the type-1 outflow became infinite on
// day 128 and NaN after.
TEST(ModelLongRuns, ReservoirAndVhmSubbasinsStayFiniteAndPositiveOverTenYears) {
  for (const LibraryVariant library : {LibraryVariant::unset, LibraryVariant::nolt_hydrology}) {
    VariantScope variant(library);
    install_subbasin_module_factory();
    for (const int32_t type : {1, 2, 5}) {
      for (const auto& [dt, steps] : {std::pair{3600.0, 87600}, std::pair{86400.0, 3650}}) {
        SCOPED_TRACE("type " + std::to_string(type) + ", dt " + std::to_string(dt) + " s" +
                     (library == LibraryVariant::unset ? "" : ", hydrology libraries"));
        std::filesystem::remove_all(test::temp_dir());
        std::filesystem::create_directories(test::temp_dir());
        ConsoleCapture console;
        HYDRO_MODEL s;
        // The overland flow of type 5 through a Nash cascade of three reservoirs.
        const std::vector<std::pair<std::string, std::string>> files = {
            {"_of",
             " Method to compute UH :\nType\t3\n Nash UH parameters :\nNumber of linear "
             "reservoirs\t3\nTime to peak\t6\n"}};
        build(s, type, type == 5 ? files : decltype(files){}, seeded_years(20270103, true), steps,
              dt, 2);
        const VHM_PRODUCTION_MODEL* soil =
            type == 1 ? nullptr : dynamic_cast<const VHM_PRODUCTION_MODEL*>(&s.module_at(1, 1));
        ASSERT_TRUE(type == 1 || soil != nullptr);
        int32_t failures = 0;
        run(s, steps, dt, [&](int32_t k) {
          if (failures > 3) return;
          for (int64_t o = 1; o <= s.output_references.size(); ++o) {
            const double q = *s.output_references(o);
            if (!(q >= 0.0 && std::isfinite(q))) {
              ADD_FAILURE() << "output " << o << " = " << q << " at step " << k;
              ++failures;
            }
          }
          if (soil != nullptr && !(soil->u_new >= 0.0 && soil->u_new <= soil->umax)) {
            ADD_FAILURE() << "U = " << soil->u_new << " at step " << k;
            ++failures;
          }
        });
      }
    }
  }
  install_subbasin_module_factory();
}


// A storm of 1000 mm in one step over a hundred years of daily and ten of hourly steps lifts the
// NAM surface storage and the SAC-SMA upper zone above their capacities, as their laws make
// them: the spill of a step, (store - capacity) / dt, is a flux that the next stage or step
// applies, and a step's first stage takes the rain of the step before. Under one stage the
// surface storage and the tension water therefore end a step above capacity by no more than
// the rain of the step before (and, for the tension water, the free water's excess it takes
// back), and drop back in the next step; the NAM root zone, whose overflow is reckoned from its
// start content, and the lower zone's tension and supplementary stores, whose inflows are
// bounded by the room they had at the step's start, stay within capacity. (The primary store
// has no capacity that bounds its inflow.) Under two to four stages the spill, at the scheme's
// stability limit, takes the surface storage's excess down by half or more in every dry step.
// The HBV soil, whose overflow leaves the capillary rise out, stays within Fc but for the
// capillary rise of one step.
TEST(ModelLongRuns, StoresAboveCapacityHoldOnlyWhatTheirSpillLetsOutInTheNextStep) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  const std::vector<MODEL> models = {
      {"NAM defaults", 11, {{"_IF", nam_if}}},
      nam_small_stores,
      {"SAC-SMA defaults", 10, {}},
      {"SAC-SMA impervious areas", 10, {{"_UZ", sac_defaults_with_impervious_areas}}},
      {"SAC-SMA small stores", 10, {{"_UZ", sac_small_uz}, {"_LZ", sac_small_lz}}},
      {"HBV defaults", 9, {}},
      hbv_capillary_rise_small_soil,
  };
  for (const MODEL& model : models) {
    for (const auto& [dt, steps] : {std::pair{86400.0, 36500}, std::pair{3600.0, 87600}}) {
      for (const int32_t m : {1, 2, 3, 4}) {
        SCOPED_TRACE(std::string(model.what) + ", dt " + std::to_string(dt) + " s, " +
                     std::to_string(m) + " stages");
        std::filesystem::remove_all(test::temp_dir());
        std::filesystem::create_directories(test::temp_dir());
        ConsoleCapture console;
        HYDRO_MODEL s;
        build(s, model.type, model.files, seeded_years(20270101 + model.type, true), steps, dt, m);
        // The store that the rain fills first, the one it spills into, and the stores that
        // must stay within capacity, with their capacities.
        std::pair<const STORE*, double> first, second;
        std::vector<std::pair<const STORE*, double>> bounded;
        // The HBV soil sends what would lift it above Fc to recharge, all but the capillary
        // rise of the step (measured: 48 mm over Fc 20 mm under daily steps of 2 mm/h).
        double capillary_rise = 0.0;
        if (model.type == 9) {
          auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
          bounded = {{&soil.u, soil.fc}};
          capillary_rise = soil.cflux * dt / 3600.0;
        } else if (model.type == 11) {
          auto& ss = static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(s.module_at(1, 1));
          auto& rz = static_cast<NAM_RZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
          first = {&ss.U, ss.Umax};
          bounded = {{&rz.L, rz.L_max}};
        } else {
          auto& uz = static_cast<SAC_SMA_UZ_PRODUCTION_MODEL&>(s.module_at(1, 1));
          auto& lz = static_cast<SAC_SMA_LZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
          first = {&uz.C_tw, uz.M_UZ_TW};
          second = {&uz.C_fw, uz.M_UZ_FW};
          bounded = {{&lz.C_tw, lz.M_LZ_TW}, {&lz.C_fs, lz.M_LZ_FS}};
        }
        const auto excess = [](const std::pair<const STORE*, double>& store) {
          return store.first != nullptr ? std::max(store.first->x - store.second, 0.0) : 0.0;
        };
        const double hours = dt / 3600.0;
        double peak = 0.0, first_before = 0.0, second_before = 0.0;
        int32_t failures = 0;
        run(s, steps, dt, [&](int32_t k) {
          const double rain_before = k > 1 ? hours * s.lumped_rain(k - 1) : 0.0;
          const double over = excess(first);
          peak = std::max(peak, over);
          if (failures > 3) return;
          if (m == 1 && first.first != nullptr &&
              !(over <= 1e-12 * first.second + rain_before + second_before)) {
            ADD_FAILURE() << "excess " << over << " after " << rain_before << " mm at step " << k;
            ++failures;
          }
          if (m > 1 && model.type == 11 && rain_before == 0.0 && s.lumped_rain(k) == 0.0 &&
              !(over <= 0.5 * first_before + 1e-12 * first.second)) {
            ADD_FAILURE() << "excess " << over << " after " << first_before << " at step " << k;
            ++failures;
          }
          for (const auto& store : bounded) {
            if (!(store.first->x <= store.second * (1.0 + 1e-12) + capillary_rise)) {
              ADD_FAILURE() << store.first->x << " above " << store.second << " at step " << k;
              ++failures;
            }
          }
          first_before = over;
          second_before = excess(second);
        });
        // The storm does lift the store above capacity (measured: 322 to 998 mm).
        if (first.first != nullptr) {
          EXPECT_GT(peak, 300.0);
        }
      }
    }
  }
  install_subbasin_module_factory();
}

// The store of the SAC-SMA additional impervious area over twenty thousand steps of showers,
// storms of 300 mm in an hour and droughts under 5 mm/h of potential evaporation, with one
// stage, quarter-hourly, hourly and daily: it changes in every step by exactly the rain on the
// area less what the flux pass before let out, stays at or above 0, and evaporates no more
// than the potential rate. Storms lift it far above its capacity until its overflow lets the
// excess out; its evaporation then took more than the share 1 of the demand (up to 1.5 mm/h
// above the potential with the small stores).
TEST(ModelLongRuns, AdditionalImperviousStoreBalancesAndEvaporatesWithinThePotential) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  const FORCING storms_and_droughts = [](int32_t k, double dt, double& rain, double& pet) {
    uint64_t z = 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(k + 17);
    z = (z ^ (z >> 31)) * 0xBF58476D1CE4E5B9ULL;
    z ^= z >> 29;
    const double u = static_cast<double>(z >> 40) / 16777216.0;
    const bool dry = k % 400 >= 300;
    rain = dry ? 0.0 : u < 0.1 ? 40.0 * u : u > 0.995 ? 300.0 / dt : 0.0;
    pet = dry ? 5.0 : 0.3 * (1.0 + std::sin(0.2618 * k));
  };
  constexpr int32_t steps = 20000;
  const std::pair<const char*, std::string> upper_zones[] = {
      {"default stores", sac_defaults_with_impervious_areas}, {"small stores", sac_small_uz}};
  for (const auto& [what, uz_file] : upper_zones) {
    for (const double dt_seconds : {900.0, 3600.0, 86400.0}) {
      SCOPED_TRACE(std::string(what) + ", dt " + std::to_string(dt_seconds) + " s");
      std::filesystem::remove_all(test::temp_dir());
      std::filesystem::create_directories(test::temp_dir());
      ConsoleCapture console;
      HYDRO_MODEL s;
      build(s, 10, {{"_UZ", uz_file}}, storms_and_droughts, steps, dt_seconds, 1);
      const auto& uz = static_cast<const SAC_SMA_UZ_PRODUCTION_MODEL&>(s.module_at(1, 1));
      const double dt = dt_seconds / 3600.0;
      double before = uz.C_adimp.x, net = 0.0, peak = 0.0;
      int32_t failures = 0;
      run(s, steps, dt_seconds, [&](int32_t k) {
        const double c = uz.C_adimp.x;
        peak = std::max(peak, c);
        if (failures > 3) return;
        if (!(std::fabs(c - before - dt * net) <= 1e-12 * std::max(1.0, c)) || !(c >= 0.0) ||
            !(uz.e5 >= 0.0 && uz.e5 <= s.lumped_evaporation(k) * (1.0 + 1e-15))) {
          ADD_FAILURE() << "step " << k << ": C_adimp " << before << " -> " << c << " for "
                        << dt * net << ", e5 " << uz.e5 << " of " << s.lumped_evaporation(k);
          ++failures;
        }
        before = c;
        net = uz.rain.stage - (uz.qdr + uz.e5);
      });
      // The storms do lift the small store above its capacity of 110 mm (measured: 193 to
      // 217 mm).
      if (uz.M_UZ_TW < 50.0) {
        EXPECT_GT(peak, 1.5 * (uz.M_UZ_TW + uz.lz_tension_capacity()));
      }
    }
  }
  install_subbasin_module_factory();
}

}  // namespace
}  // namespace nolt
