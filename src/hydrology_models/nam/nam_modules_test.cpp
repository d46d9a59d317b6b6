// The NAM modules on the worked cases of their laws: thresholds, limitations, the root zone's
// overflow, the groundwater laws and capillary cap, clipping, parameter columns, exchange codes,
// activated variables, result files and destruction.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology_models/nam/nam_groundwater.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using module_test::data_file;
using module_test::give_global_scheme;
using module_test::place;
using module_test::text_file;
using module_test::VariantScope;

template <class MODULE>
void ready(MODULE& m, const std::string& name, const std::string& file = "", double dt = 3600.0,
           int64_t end = 86400) {
  place(m, name, dt, end, file);
  give_global_scheme(m, {0.5, 0.5});
  m.initialise_model();
  m.prepare_simulation_start();
}

TEST(NamModules, SurfaceStorageFluxPassOnTheWorkedCases) {
  VariantScope variant;
  ConsoleCapture console;
  struct Case {
    const char* name;
    double c_qof, r, u, u0, p, pet, pet_end;
    double excess, qof, qinfil, qif, ea, residual;
  };
  const double kif = 496.6;
  const std::vector<Case> cases{
      // At or below Umax: no spill; interflow only above TIF.
      {"below Umax", 0.72, 0.5, 10, 10, 0, 0.1, 0.1, 0, 0, 0, 10 / kif * (0.5 - 0.16) / 0.84, 0.1,
       0},
      // r at TOF: the whole spill infiltrates; r at TIF: no interflow.
      {"r at the thresholds", 0.72, 0.1, 15.9, 15.9, 0, 0, 0, 3, 0, 3, 0, 0, 0},
      {"r at TIF", 0.72, 0.16, 15.9, 15.9, 0, 0, 0, 3, 0.72 * 3 * 0.06 / 0.9,
       3 - 0.72 * 3 * 0.06 / 0.9, 0, 0, 0},
      // r = 1 and c_qof = 1: the whole spill runs off; the interflow is U / c_kif.
      {"full root zone", 1.0, 1.0, 15.9, 15.9, 0, 0, 0, 3, 3, 0, 15.9 / kif, 0, 0},
      // c_qof above 1: more overland flow than spill, a negative infiltration.
      {"c_qof above 1", 2.0, 1.0, 15.9, 15.9, 0, 0, 0, 3, 6, -3, 15.9 / kif, 0, 0},
      // Empty, no rain: everything is scaled to 0 and the stage's whole demand goes on (not
      // the step's end rate: the root zone would evaporate above the stage's potential).
      {"empty", 0.72, 1.0, 5, 0, 0, 0.3, 0.4, 0, 0, 0, 0, 0, 0.3},
      // A demand that falls or rises within the step: the stage evaporates its own rate and
      // leaves the root zone nothing of it, neither a negative demand (water for the root
      // zone) nor the rise to the end rate (evaporation above the potential).
      {"falling demand", 0.72, 0.5, 10, 10, 0, 0.5, 0.2, 0, 0, 0, 10 / kif * (0.5 - 0.16) / 0.84,
       0.5, 0},
      {"rising demand", 0.72, 0.5, 10, 10, 0, 0.3, 0.5, 0, 0, 0, 10 / kif * (0.5 - 0.16) / 0.84,
       0.3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
    ready(ss, "w_SS");
    const double r = c.r;
    ss.root_zone_ratio_link = &r;
    ss.c_qof = c.c_qof;
    ss.U.xs = c.u;
    ss.U.x0 = c.u0;
    ss.rain.stage = c.p;
    ss.pet.stage = c.pet;
    ss.pet.new_value = c.pet_end;
    ss.compute_fluxes_nam_surface_storage();
    EXPECT_NEAR(ss.excess, c.excess, 1e-14);
    EXPECT_NEAR(ss.qof, c.qof, 1e-14);
    EXPECT_NEAR(ss.qinfil, c.qinfil, 1e-14);
    EXPECT_NEAR(ss.qif, c.qif, 1e-16);
    EXPECT_NEAR(ss.ea, c.ea, 1e-16);
    EXPECT_NEAR(ss.pet_residual, c.residual, 1e-16);
  }
}

TEST(NamModules, SurfaceStorageLimitsItsOutflowsAndEmptiesSilently) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  ready(ss, "l_SS");
  const double r = 1.0;
  ss.root_zone_ratio_link = &r;
  // Spill 7, interflow 19.9 / 496.6 and evaporation 1 against 0.5 + 2 mm/h: one factor.
  ss.U.xs = 19.9;
  ss.U.x0 = 0.5;
  ss.rain.stage = 2.0;
  ss.pet.stage = 1.0;
  ss.compute_fluxes_nam_surface_storage();
  const double total = 7.0 + 19.9 / 496.6 + 1.0;
  EXPECT_NEAR(ss.excess, 7.0 * 2.5 / total, 1e-14);
  EXPECT_NEAR(ss.ea, 2.5 / total, 1e-15);
  EXPECT_NEAR(ss.excess + ss.qif + ss.ea, 2.5, 1e-14);
  // A stage below 0 becomes 0 without a line.
  ss.U.x0 = 1.0;
  ss.U.dxdt = -3.0;
  ss.stage_value_nam_surface_storage();
  EXPECT_EQ(ss.U.xs, 0.0);
  EXPECT_EQ(console.text().find("U"), std::string::npos);
  // A new Umax through the column restarts U from the ratio and sets the counter to -1.
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL c;
  ready(c, "c_SS", "Initial conditions :\nU/Umax\t0.5\n");
  double column[5];
  c.get_parameters_column_nam_surface_storage(column, 1);
  EXPECT_EQ(column[0], 12.9);
  EXPECT_EQ(column[4], 496.6);
  column[0] = 20.0;
  c.set_parameters_from_column_nam_surface_storage(column, 1);
  EXPECT_EQ(c.U.x, 10.0);
  EXPECT_EQ(c.rk_stage, -1);
}

TEST(NamModules, RootZoneFluxPassOnTheWorkedCases) {
  VariantScope variant;
  ConsoleCapture console;
  struct Case {
    const char* name;
    double l, l0, q, e, u;
    bool capillary_linked;
    double c_area;
    double erz, qg, recharge;
  };
  const std::vector<Case> cases{
      // (0.67 - 0.34) / 0.66 of an infiltration of 1 mm/h.
      {"above TG", 0.67 * 156, 100, 1, 0, 0, false, 1, 0, 0.5, 0.5},
      {"evaporation", 78, 78, 0, 0.2, 0, false, 1, 0.1, 0, 0},
      // Full: the whole inflow passes, by the law itself.
      {"full", 156, 156, 2, 0, 0, false, 1, 0, 2, 2},
      // Full with a capillary flux and no infiltration: the overflow rule recharges it.
      {"full, capillary", 156, 156, 0, 0, 0.5, true, 1, 0, 0.5, 0.5},
      // Empty at the start and no infiltration: nothing can leave.
      {"empty start", 100, 0, 0, 0.3, 0, false, 1, 0, 0, 0},
      // The capillary flux of an unlinked input counts as 0.
      {"unlinked capillary", 156, 156, 0, 0, 0.5, false, 1, 0, 0, 0},
      {"no area", 0.67 * 156, 100, 1, 0, 0, false, 0, 0, 0.5, 0},
      // An infiltration that takes out more than the store held at the start (A = 10 - 15):
      // the rates total A, so that the stage ends empty instead of below 0; rates that add
      // up to nothing give A to the evapotranspiration.
      {"inflow taking more than the store holds", 156, 10, -15, 0.25, 0, false, 1, -5, 0, 0},
      {"the same with nothing going out", 156, 10, -15, 0, 0, false, 1, -5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NAM_RZ_PRODUCTION_MODEL rz;
    ready(rz, "w_RZ");
    rz.inflow_link = &c.q;
    rz.evaporation_demand_link = &c.e;
    rz.capillary_flux_link = c.capillary_linked ? &c.u : nullptr;
    rz.C_area = c.c_area;
    rz.L.xs = c.l;
    rz.L.x0 = c.l0;
    rz.compute_fluxes_nam_root_zone();
    EXPECT_NEAR(rz.erz, c.erz, 1e-15);
    EXPECT_NEAR(rz.qg, c.qg, 1e-14);
    EXPECT_NEAR(rz.recharge_output, c.recharge, 1e-14);
  }
}

TEST(NamModules, RootZoneStagesClipAndPublishTheirRatio) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_RZ_PRODUCTION_MODEL rz;
  ready(rz, "s_RZ");
  struct Case {
    double value;
    bool reported;
  };
  for (const Case& c : {Case{-5e-17, false}, Case{-2e-16, true}}) {
    console.clear();
    rz.L.x0 = c.value;
    rz.L.dxdt = 0.0;
    rz.L_ratio = 9.0;
    rz.stage_value_nam_root_zone();
    EXPECT_EQ(rz.L.xs, 0.0);
    EXPECT_EQ(rz.L_ratio, 0.0);
    EXPECT_EQ(console.text(),
              c.reported
                  ? " WARNING : L is negative and might not be negligeable, s.t. L = -2e-16\n"
                  : "");
  }
  rz.L.x0 = 78.0;
  rz.stage_value_nam_root_zone();
  EXPECT_EQ(rz.L_ratio, 0.5);
  // The reset keeps the counter; its own loop leaves it at n + 1.
  rz.rk_stage = 2;
  rz.reset_initial_conditions_nam_root_zone();
  EXPECT_EQ(rz.rk_stage, 2);
  NAM_RZ_PRODUCTION_MODEL own;
  place(own, "o_RZ");
  own.initialise_model();
  own.prepare_simulation_start();
  own.rk_stage = 1;
  own.current_step = 1;
  own.compute_one_time_step();
  EXPECT_EQ(own.rk_stage, 3);
}

TEST(NamModules, GroundwaterLawsAndTheCapillaryCap) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  ready(gw, "l_GW", "Initial conditions :\nQ_bf\t0.02\n");
  EXPECT_NEAR(gw.GWL.x, 65.0, 1e-12);
  gw.rk_stage = 1;
  gw.current_step = 1;
  gw.compute_one_time_step();
  gw.rk_stage = -1;
  gw.compute_one_time_step();
  EXPECT_NEAR(gw.qbf, 0.02, 1e-15);  // its first baseflow
  EXPECT_EQ(compute_baseflow_nam(gw, -3.0), 0.0);
  gw.GWLBF0 = 100.0;
  gw.SSIGMA = 0.1;
  gw.ck_bf = 50.0;
  EXPECT_NEAR(compute_shallow_groundwater_baseflow_nam(gw, 60.0), 0.08, 1e-16);
  EXPECT_NEAR(compute_shallow_groundwater_baseflow_nam(gw, 120.0), -0.04, 1e-16);
  // A store at or below 0 reads no ratio (here one that is not a number).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(compute_capillary_flux_nam(gw, 0.0, &nan), 0.0);
  struct Case {
    double gwlfl1, store, ratio, expected;
    bool warned;
  };
  const std::vector<Case> cases{
      // sqrt(0.25) x 1 / 24 = 1/48 mm/h: above the cap.
      {2000, 2000, 0.75, 0.001, true},
      {1, 100, 0.75, 0.5 * std::pow(100.0, -1.95) / 24.0, false},
      {2000, 2000, 1.0, 0.0, false},
      // A root zone above its capacity gives no flux (not a root of a negative number).
      {2000, 2000, 1.2, 0.0, false},
  };
  for (const Case& c : cases) {
    console.clear();
    gw.GWLFL1 = c.gwlfl1;
    EXPECT_NEAR(compute_capillary_flux_nam(gw, c.store, &c.ratio), c.expected, 1e-18) << c.ratio;
    EXPECT_EQ(console.text(), c.warned ? " WARNING: Capillary flux might be too high!\n" : "");
  }
}

// A full root zone (or one above its capacity) takes no capillary flux however shallow the
// store lies below GWLFL1, where the law's power overflows to infinity: before, the root of 0
// times that infinity gave a flux of no number, which the root zone took in and the run went
// on with a root zone and a groundwater of no number (a NAM root zone filled by a storm, with
// a groundwater of GWLFL1 2000 mm holding 100 mm).
TEST(NamModules, FullRootZoneTakesNoCapillaryFluxFromAShallowStore) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  ready(gw, "f_GW",
        "Model characteristics :\nWith Capillary\t1\nParameters :\nGWLFL1\t2000\n"
        "Initial conditions :\nQ_bf\t0.02\n");
  ASSERT_EQ(gw.capillary_flux_procedure, compute_capillary_flux_nam);
  struct Case {
    double store, ratio, expected;
  };
  const std::vector<Case> cases{
      {100.0, 1.0, 0.0},     // (0.05)^-901.5 overflows
      {100.0, 1.3, 0.0},     // above its capacity
      {1e-3, 1.0, 0.0},      // the last traces of a store
      {100.0, 0.99, 0.001},  // a root zone just below full: the cap, with its warning
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compute_capillary_flux_nam(gw, c.store, &c.ratio), c.expected)
        << c.store << " " << c.ratio;
  }
  // On the module's flux pass, linked to a full root zone: the store's stages stay numbers.
  const double full = 1.0, recharge = 0.5;
  gw.root_zone_ratio_link = &full;
  gw.recharge_link = &recharge;
  gw.GWL.x = 100.0;
  for (int32_t k = 1; k <= 3; ++k) {
    gw.current_step = k;
    for (int32_t s = 1; s <= 2; ++s) {
      gw.rk_stage = s;
      gw.compute_one_time_step();
      gw.rk_stage = -s;
      gw.compute_one_time_step();
      EXPECT_EQ(gw.qcap, 0.0) << k << " " << s;
    }
  }
  EXPECT_TRUE(std::isfinite(gw.GWL.x));
  EXPECT_GT(gw.GWL.x, 100.0);
}

TEST(NamModules, GroundwaterClipsItsAccumulatedStore) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  ready(gw, "c_GW");
  gw.rk_stage = 1;
  gw.GWL = STORE{0.0, 1.0, -4e-16, 0.0};
  console.clear();
  gw.accumulate_stage_nam_groundwater();
  EXPECT_EQ(gw.GWL.x, 0.0);
  EXPECT_EQ(console.text(),
            " WARNING : GWL is negative and might not be negligeable, s.t. GWL = -2e-16\n");
  // At the last stage the stage value takes the new store, the start value stays.
  gw.rk_stage = 2;
  gw.GWL = STORE{1.0, 5.0, 2.0, 0.0};
  gw.accumulate_stage_nam_groundwater();
  EXPECT_EQ(gw.GWL.x, 2.0);
  EXPECT_EQ(gw.GWL.xs, 2.0);
  EXPECT_EQ(gw.GWL.x0, 5.0);
}

// A store whose baseflow constant is shorter than the step, with no recharge: the explicit
// stages let out more than it held (from 5 mm with ck_bf 1 h on a daily step, a second stage of
// -115 and a store clipped from -55 to 0, with its warning). Its outflows are held to the water
// it holds: it stays at or above 0, never grows, and what it lets out is what it lost.
TEST(NamModules, GroundwaterOnStepsLongerThanItsConstantLetsOutOnlyWhatItHolds) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  ready(gw, "s_GW", "Parameters :\nck_bf\t1\nInitial conditions :\nQ_bf\t5\n", 86400.0,
        30 * 86400);
  ASSERT_EQ(gw.ck_bf, 1.0);
  const double start = gw.GWL.x;
  ASSERT_EQ(start, 5.0);
  console.clear();
  double let_out = 0.0, previous = start;
  for (int32_t n = 1; n <= 30; ++n) {
    gw.current_step = n;
    for (int32_t s = 1; s <= 2; ++s) {
      let_out += 24.0 * 0.5 * (gw.qbf + gw.qcap);  // the rates this stage's derivative takes
      gw.rk_stage = s;
      gw.compute_one_time_step();
      gw.rk_stage = -s;
      gw.compute_one_time_step();
    }
    ASSERT_GE(gw.GWL.x, 0.0) << "step " << n;
    ASSERT_LE(gw.GWL.x, previous) << "step " << n;
    previous = gw.GWL.x;
  }
  EXPECT_LT(gw.GWL.x, 1e-6 * start);
  EXPECT_NEAR(gw.GWL.x + let_out, start, 1e-12 * start);
  EXPECT_EQ(console.text().find("WARNING"), std::string::npos);
}

// Ten thousand steps of a recharge in showers with dry spells long enough to empty the store
// (changed, as a root zone changes it, by the flux pass before this module's), under one, two
// and four stages, for each baseflow law with and without the capillary flux:
// the store never falls below 0 and changes by the water its rates moved, each rate read just
// before the stage pass that uses it and weighted by w(s) dt (dGWL/dt = R - qbf - qcap). A
// store clipped at 0 while its rates went on (a shallow reservoir's baseflow, positive below
// GWLBF0 whatever it holds, or a capillary flux taken from the last millimetre) shows as water
// let out that the store never held.
TEST(NamModules, GroundwaterKeepsItsWaterOverTenThousandSteps) {
  VariantScope variant;
  ConsoleCapture console;
  struct Case {
    const char* what;
    std::string file;
    double dt;  // seconds
  };
  const std::vector<Case> cases{
      {"linear, defaults", "", 3600.0},
      {"linear, ck_bf 20 h, daily steps", "Parameters :\nck_bf\t20\n", 86400.0},
      {"shallow", "Model characteristics :\nGW version\t2\nParameters :\nck_bf\t50\nGWLBF0\t100\n"
                  "SSIGMA\t0.1\n", 3600.0},
      {"shallow, daily steps", "Model characteristics :\nGW version\t2\nParameters :\nck_bf\t50\n"
                               "GWLBF0\t100\nSSIGMA\t0.1\n", 86400.0},
      {"linear with capillary flux", "Model characteristics :\nWith Capillary\t1\nParameters :\n"
                                     "ck_bf\t500\nGWLFL1\t1\n", 3600.0},
      // Emptied in the dry spells: the capped capillary flux of 0.001 mm/h drains the last
      // traces of the store, more than they hold.
      {"linear with capillary flux, emptied", "Model characteristics :\nWith Capillary\t1\n"
                                              "Parameters :\nck_bf\t20\nGWLFL1\t1\n", 3600.0},
  };
  const std::vector<std::vector<double>> schemes{{1.0}, {0.5, 0.5}, {0.25, 0.25, 0.25, 0.25}};
  constexpr int32_t steps = 10000;
  for (const Case& c : cases) {
    for (const std::vector<double>& w : schemes) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(w.size()) + " stages");
      NAM_GROUNDWATER_PRODUCTION_MODEL gw;
      ready(gw, "b_GW", c.file + "Initial conditions :\nQ_bf\t0.001\n", c.dt,
            static_cast<int64_t>(c.dt) * steps);
      give_global_scheme(gw, w);
      double recharge = 0.0;
      const double ratio = 0.5;  // the root zone's relative moisture
      gw.recharge_link = &recharge;
      gw.root_zone_ratio_link = &ratio;
      const double dt = c.dt / 3600.0;
      const double start = gw.GWL.x;
      double moved = 0.0, lowest = start;
      for (int32_t n = 1; n <= steps; ++n) {
        gw.current_step = n;
        for (int32_t s = 1; s <= static_cast<int32_t>(w.size()); ++s) {
          moved += w[s - 1] * dt * (recharge - gw.qbf - gw.qcap);
          gw.rk_stage = s;
          gw.compute_one_time_step();
          // The root zone's flux pass, which precedes this module's, gives the recharge: showers
          // of 0.4 mm a step for 50 steps in every 600, so that the store empties between (and
          // a shallow store stays below GWLBF0, above which its law feeds it without bound).
          if (s == 1) recharge = n % 600 < 50 ? 0.4 / dt : 0.0;
          gw.rk_stage = -s;
          gw.compute_one_time_step();
          lowest = std::min(lowest, gw.GWL.x);
        }
      }
      EXPECT_GE(lowest, 0.0);
      EXPECT_NEAR(gw.GWL.x - start, moved, 1e-9 * (0.4 * steps / 12.0));
      EXPECT_EQ(console.text().find("GWL is negative"), std::string::npos)
          << console.text().substr(0, 200);
      console.clear();
    }
  }
}

// The surface storage and the root zone coupled as the NAM sub-basin couples them, over 10^4
// steps of flood rain (0 to 50 mm/h) and of showers, hourly and daily, with one to four stages,
// with and without a capillary flux into the root zone: the two stores change by exactly the
// water their rates moved, each rate read just before the stage pass that uses it and weighted
// by w(s) dt. With a capillary flux that fills a small root zone within a daily step, a stage
// leaves it far above L_max; the overland flow then exceeds the spill and the infiltration
// takes water out of the root zone. An outflow factor of 0, or rates that add up to nothing
// and were left as they were, let it take more than the store held, and the cut at 0 made
// that water back from nothing (hundreds of mm over the run).
TEST(NamModules, SurfaceStorageAndRootZoneKeepTheirWaterUnderFloodRain) {
  VariantScope variant;
  ConsoleCapture console;
  struct Stores {
    const char* what;
    std::string surface, root_zone;  // the modules' parameter groups
  };
  const std::vector<Stores> stores{
      {"defaults", "", ""},
      {"all spill runs off, small root zone", "Parameters :\nc_qof\t1\nTOF\t0\n",
       "Parameters :\nL_max\t20\n"}};
  struct Forcing {
    const char* what;
    double rain_max, pet_max;  // uniform in 0 to the maximum, mm/h
  };
  const std::vector<Forcing> forcings{{"flood rain", 50.0, 0.5}, {"showers", 2.0, 0.3}};
  const std::vector<std::vector<double>> schemes{{1.0},
                                                 {0.5, 0.5},
                                                 {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0},
                                                 {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0},
                                                 {1.0 / 6.0, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0}};
  constexpr int32_t steps = 10000;
  for (const Stores& p : stores) {
    for (const Forcing& f : forcings) {
      for (const double dt_seconds : {3600.0, 86400.0}) {
        for (const std::vector<double>& w : schemes) {
          for (const double u : {0.0, 5.0}) {  // the capillary flux (mm/h), unlinked at 0
            const int32_t m = static_cast<int32_t>(w.size());
            SCOPED_TRACE(std::string(p.what) + ", " + f.what + ", dt " +
                         std::to_string(dt_seconds) + " s, " + std::to_string(m) + " stages, u " +
                         std::to_string(u));
            NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
            NAM_RZ_PRODUCTION_MODEL rz;
            const int64_t end = static_cast<int64_t>(dt_seconds) * steps;
            ready(ss, "f_SS", p.surface + "Initial conditions :\nU/Umax\t0.5\n", dt_seconds, end);
            ready(rz, "f_RZ", p.root_zone + "Initial conditions :\nL/L_max\t0.5\n", dt_seconds,
                  end);
            give_global_scheme(ss, w);
            give_global_scheme(rz, w);
            double rain = 0.0, pet = 0.0;
            ss.rain.link = &rain;
            ss.pet.link = &pet;
            ss.root_zone_ratio_link = &rz.L_ratio;
            rz.inflow_link = &ss.qinfil;
            rz.evaporation_demand_link = &ss.pet_residual;
            rz.capillary_flux_link = u > 0.0 ? &u : nullptr;
            const double dt = dt_seconds / 3600.0;
            const double start = ss.U.x + rz.L.x;
            double brought = 0.0, taken = 0.0, rain_old = 0.0, rain_new = 0.0;
            uint64_t seed = 12345;
            const auto uniform = [&seed] {  // a fixed sequence in [0, 1)
              seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
              return static_cast<double>(seed >> 11) * 0x1.0p-53;
            };
            for (int32_t n = 1; n <= steps; ++n) {
              rain_old = rain_new;
              rain = rain_new = f.rain_max * uniform();
              pet = f.pet_max * uniform();
              ss.current_step = rz.current_step = n;
              for (int32_t s = 1; s <= m; ++s) {
                // The rain of stage s: the previous step's at the first, the step's own from
                // stage m - 1 on after it, the mean between.
                const double rain_of_stage =
                    s == 1 ? rain_old : s >= m ? rain_new : 0.5 * (rain_old + rain_new);
                brought += w[s - 1] * dt * (rain_of_stage + u);
                taken += w[s - 1] * dt * (ss.qof + ss.qif + ss.ea + rz.erz + rz.qg);
                ss.rk_stage = rz.rk_stage = s;
                ss.compute_one_time_step();
                rz.compute_one_time_step();
                ss.rk_stage = rz.rk_stage = -s;
                ss.compute_one_time_step();
                rz.compute_one_time_step();
              }
            }
            const double kept = ss.U.x + rz.L.x - start;
            ASSERT_TRUE(std::isfinite(kept));
            EXPECT_NEAR(kept + taken - brought, 0.0, 1e-9 * brought);
            console.clear();
          }
        }
      }
    }
  }
}

TEST(NamModules, ParameterColumnsAndTheirIdentifiers) {
  VariantScope variant;
  ConsoleCapture console;
  const auto ids_of = [](MESH_GEN& m) {
    Array1<int32_t> ids;
    int32_t sets = 0, count = 0;
    m.list_parameters(ids, sets, count);
    EXPECT_EQ(sets, 1);
    return std::vector<int32_t>(ids.data(), ids.data() + count);
  };
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  NAM_RZ_PRODUCTION_MODEL rz;
  EXPECT_EQ(ids_of(ss), (std::vector<int32_t>{82, 83, 84, 85, 86}));
  EXPECT_EQ(ids_of(rz), (std::vector<int32_t>{87, 88, 94}));
  struct Case {
    int32_t version, capillary;
    std::vector<int32_t> ids;
  };
  for (const Case& c : {Case{1, 0, {95}}, Case{2, 0, {95, 97, 98}}, Case{1, 1, {95, 96}},
                        Case{2, 1, {95, 97, 98, 96}}}) {
    NAM_GROUNDWATER_PRODUCTION_MODEL gw;
    gw.gw_version = c.version;
    gw.with_capillary = c.capillary;
    gw.ck_bf = 1.0;
    gw.GWLBF0 = 2.0;
    gw.SSIGMA = 3.0;
    gw.GWLFL1 = 4.0;
    EXPECT_EQ(ids_of(gw), c.ids);
    std::vector<double> column(4, -1.0);
    gw.get_parameters_column_nam_groundwater(column.data(), 1);
    const std::vector<double> by_id{0, 1.0, 4.0, 2.0, 3.0};  // 95, 96, 97, 98
    for (size_t k = 0; k < c.ids.size(); ++k) EXPECT_EQ(column[k], by_id[c.ids[k] - 94]);
    for (size_t k = c.ids.size(); k < 4; ++k) EXPECT_EQ(column[k], -1.0);
  }
  NAM_RZ_PRODUCTION_MODEL r;
  ready(r, "p_RZ", "Initial conditions :\nL/L_max\t0.5\n");
  const double column[3] = {100.0, 0.4, 0.9};
  r.rk_stage = 2;
  r.set_parameters_from_column_nam_root_zone(column, 1);
  EXPECT_EQ(r.L.x, 50.0);
  EXPECT_EQ(r.C_area, 0.9);
  EXPECT_EQ(r.rk_stage, 2);
}

TEST(NamModules, ClearingZeroesEverySavedSeriesFromAStep) {
  VariantScope variant;
  ConsoleCapture console;
  const std::string save = "Internal variables to save :\nIV\t1\nU\t1\nQ out\t1\n";
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  ready(ss, "k_SS", save);
  NAM_RZ_PRODUCTION_MODEL rz;
  ready(rz, "k_RZ", save);
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  ready(gw, "k_GW", save);
  const std::vector<std::pair<MESH_GEN_HYDROLOGY*, std::vector<Array1<double>*>>> modules{
      {&ss, {&ss.U_series, &ss.qinfil_series, &ss.qof_series, &ss.qif_series, &ss.ea_series}},
      {&rz, {&rz.L_series, &rz.erz_series, &rz.qg_series}},
      {&gw, {&gw.GWL_series, &gw.qbf_series, &gw.qcap_series}}};
  for (const auto& [module, series] : modules) {
    for (Array1<double>* s : series) {
      ASSERT_EQ(s->size(), 25);
      s->fill(1.0);
    }
    module->clear_results(5);
    for (const Array1<double>* s : series) {
      EXPECT_EQ((*s)(4), 1.0);
      EXPECT_EQ((*s)(5), 0.0);
    }
    module->clear_results();
    for (const Array1<double>* s : series) EXPECT_EQ((*s)(1), 0.0);
  }
}

TEST(NamModules, ExchangeCodesAndActivatedVariables) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  ready(ss, "x_SS", "Internal variables to save :\nU\t1\nQ out\t1\n");
  NAM_RZ_PRODUCTION_MODEL rz;
  ready(rz, "x_RZ", "Internal variables to save :\nQ out\t1\n");
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  const auto at = [](MESH_GEN& m, int32_t code) {
    return m.get_value_pointer_by_kind(code, {}, {}, 0, 0, 0);
  };
  for (const auto& [code, address] :
       std::vector<std::pair<int32_t, const double*>>{{7, &ss.qif},
                                                      {8, &ss.qof},
                                                      {22, &ss.qinfil},
                                                      {27, &ss.pet_residual},
                                                      {37, &ss.U.xs},
                                                      {6, nullptr},
                                                      {20, nullptr}}) {
    EXPECT_EQ(at(ss, code), address) << code;
  }
  for (const auto& [code, address] : std::vector<std::pair<int32_t, const double*>>{
           {20, &rz.recharge_output}, {37, &rz.L_ratio}, {22, nullptr}, {6, nullptr}}) {
    EXPECT_EQ(at(rz, code), address) << code;
  }
  for (const auto& [code, address] : std::vector<std::pair<int32_t, const double*>>{
           {6, &gw.qbf}, {21, &gw.qcap}, {20, nullptr}}) {
    EXPECT_EQ(at(gw, code), address) << code;
  }
  ss.connect(rz, 37);
  rz.connect(ss, 22);
  rz.connect(ss, 27);
  rz.connect(gw, 21);
  gw.connect(rz, 20);
  gw.connect(rz, 37);
  EXPECT_EQ(ss.root_zone_ratio_link, &rz.L_ratio);
  EXPECT_EQ(rz.inflow_link, &ss.qinfil);
  EXPECT_EQ(rz.evaporation_demand_link, &ss.pet_residual);
  EXPECT_EQ(rz.capillary_flux_link, &gw.qcap);
  EXPECT_EQ(gw.recharge_link, &rz.recharge_output);
  EXPECT_EQ(gw.root_zone_ratio_link, &rz.L_ratio);
  Array1<int32_t> list;
  ss.list_activated_variables_nam_surface_storage(list);
  EXPECT_EQ(std::vector<int32_t>(list.data(), list.data() + list.size()),
            (std::vector<int32_t>{1107, 1104}));
  rz.list_activated_variables_nam_root_zone(list);
  EXPECT_EQ(std::vector<int32_t>(list.data(), list.data() + list.size()),
            (std::vector<int32_t>{1105, 1106}));
  ss.ea_series(2) = 3.0;
  Array2<double> matrix;
  ss.copy_activated_variables_nam_surface_storage(matrix);
  EXPECT_EQ(matrix.size(2), 2);
  EXPECT_EQ(matrix(2, 2), 3.0);
}

TEST(NamModules, ResultFilesOfAThreeStepSeries) {
  VariantScope variant;
  ConsoleCapture console;
  const std::string save = "Internal variables to save :\nIV\t1\nU\t1\nQ out\t1\n";
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  ready(ss, "r_SS", save + "Initial conditions :\nU/Umax\t0.9\n", 1800.0, 3600);
  NAM_RZ_PRODUCTION_MODEL rz;
  ready(rz, "r_RZ", save + "Initial conditions :\nL/L_max\t0.9\n", 1800.0, 3600);
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  place(gw, "r_GW", 1800.0, 3600, save + "Initial conditions :\nQ_bf\t0.01\n");
  gw.rk_coefficients = module_test::weights_of({0.5, 0.5});
  gw.initialise_model();
  gw.prepare_simulation_start();
  double rain = 8.0, pet = 0.3;
  ss.rain.link = &rain;
  ss.pet.link = &pet;
  ss.connect(rz, 37);
  rz.connect(ss, 22);
  rz.connect(ss, 27);
  gw.connect(rz, 20);
  std::vector<std::vector<double>> ss_series(5), rz_series(3), gw_series(3);
  for (int32_t n = 1; n <= 3; ++n) {
    for (MESH_GEN_HYDROLOGY* m : std::initializer_list<MESH_GEN_HYDROLOGY*>{&ss, &rz, &gw}) {
      m->current_step = n;
    }
    for (int32_t s = 1; s <= 2; ++s) {
      ss.rk_stage = rz.rk_stage = gw.rk_stage = s;
      ss.compute_one_time_step();
      rz.compute_one_time_step();
      gw.compute_one_time_step();
      ss.rk_stage = rz.rk_stage = gw.rk_stage = -s;
      ss.compute_one_time_step();
      rz.compute_one_time_step();
      gw.compute_one_time_step();
    }
    const double ss_now[] = {ss.U.x, ss.qof, ss.qif, ss.qinfil, ss.ea};
    const double rz_now[] = {rz.L.x, rz.erz, rz.qg};
    const double gw_now[] = {gw.GWL.x, gw.qbf, gw.qcap};
    for (int i = 0; i < 5; ++i) ss_series[i].push_back(ss_now[i]);
    for (int i = 0; i < 3; ++i) rz_series[i].push_back(rz_now[i]);
    for (int i = 0; i < 3; ++i) gw_series[i].push_back(gw_now[i]);
  }
  ss.close_results();
  rz.close_results();
  gw.close_results();
  const auto check = [](const std::string& base, const std::vector<const char*>& suffixes,
                        const std::vector<std::vector<double>>& series) {
    for (size_t i = 0; i < suffixes.size(); ++i) {
      SCOPED_TRACE(base + suffixes[i]);
      const auto path = test::temp_dir() / (base + suffixes[i]);
      EXPECT_EQ(test::read_file(path.string() + ".txt"), text_file(series[i]));
      EXPECT_EQ(test::read_file(path.string() + ".dat"), data_file(series[i]));
    }
  };
  check("r_SS", {"_U", "_qof", "_qif", "_qinfil", "_ea"}, ss_series);
  check("r_RZ", {"_L", "_erz", "_qg"}, rz_series);
  check("r_GW", {"_GWL", "_qbf", "_qcap"}, gw_series);
  EXPECT_GT(ss_series[1][2], 0.0);  // the storm ran off
  EXPECT_GT(rz_series[2][2], 0.0);  // and recharged
}

TEST(NamModules, DestructionIsAnnouncedAndReleasesTheLinks) {
  VariantScope variant;
  ConsoleCapture console;
  {
    NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
    NAM_RZ_PRODUCTION_MODEL rz;
    NAM_GROUNDWATER_PRODUCTION_MODEL gw;
    gw.connect(rz, 20);
    gw.destroy_nam_groundwater();
    EXPECT_EQ(gw.recharge_link, nullptr);
    EXPECT_EQ(gw.baseflow_procedure, nullptr);
    console.clear();
  }
  EXPECT_EQ(console.text(),
            " Destructing the NAM_GW_production_model object ...\n"
            " Destructing the NAM_RZ_production_model object ...\n"
            " Destructing the NAM_surface_storage_production_model object ...\n");
}

}  // namespace
}  // namespace nolt
