// The parameter files of the NAM modules: the default files against answer files written from
// the module tables, missing keys, the values the laws cannot divide by, the groundwater's
// options and the saved series.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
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

namespace fs = std::filesystem;
using module_test::default_file;
using module_test::give_global_scheme;
using module_test::place;
using module_test::stop_of;
using module_test::VariantScope;

const fs::path answers = NOLT_NAM_ANSWERS;

TEST(NamParameterFiles, WithoutAFileTheDefaultsAreWrittenAndTakenForTheRun) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  place(ss, "b_SS");
  ss.initialise_model();
  EXPECT_EQ(default_file("b_SS"), test::read_file(answers / "nam_ss.param.default"));
  EXPECT_EQ(ss.Umax, 12.9);
  EXPECT_EQ(ss.c_kif, 496.6);
  EXPECT_EQ(ss.time_step, 1.0);
  EXPECT_EQ(ss.rk_stage_count, 2);
  EXPECT_TRUE(test::all_close(ss.rk_coefficients, std::vector<double>{0.5, 0.5}, 0, 0));
  EXPECT_EQ(ss.U.x, 0.0);
  EXPECT_FALSE(ss.U_series.is_allocated() || ss.ea_series.is_allocated());
  NAM_RZ_PRODUCTION_MODEL rz;
  place(rz, "b_RZ");
  rz.initialise_model();
  EXPECT_EQ(default_file("b_RZ"), test::read_file(answers / "nam_rz.param.default"));
  EXPECT_EQ(rz.L_max, 156.0);
  EXPECT_EQ(rz.TG, 0.34);
  EXPECT_EQ(rz.C_area, 1.0);
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  place(gw, "b_GW");
  gw.initialise_model();
  EXPECT_EQ(default_file("b_GW"), test::read_file(answers / "nam_gw.param.default"));
  EXPECT_EQ(gw.time_step, 1.0);
  EXPECT_FALSE(gw.rk_coefficients.is_allocated());  // the sub-basin hands its weights over
  EXPECT_EQ(gw.baseflow_procedure, compute_baseflow_nam);
  EXPECT_EQ(gw.capillary_flux_procedure, compute_no_capillary_flux_nam);
}

TEST(NamParameterFiles, UnderTheGlobalSchemeTheModulesKeepItAndReadNoSchemeKey) {
  VariantScope variant;
  ConsoleCapture console;
  const std::string own_scheme =
      "Calculation method :\nTemporal scheme\t2\nRK order\t3\nRK Coeff (1)\t0.9\n";
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  give_global_scheme(ss, {0.2, 0.3, 0.5});
  place(ss, "g_SS", 3600.0, 86400, own_scheme);
  EXPECT_EQ(stop_of([&] { ss.initialise_model(); }), "");
  EXPECT_EQ(default_file("g_SS"), test::read_file(answers / "nam_ss.param.default"));
  EXPECT_EQ(ss.rk_stage_count, 0);
  EXPECT_TRUE(test::all_close(ss.rk_coefficients, std::vector<double>{0.2, 0.3, 0.5}, 0, 0));
  EXPECT_EQ(ss.calculation_method, 1);
  NAM_RZ_PRODUCTION_MODEL rz;
  give_global_scheme(rz, {0.2, 0.3, 0.5});
  place(rz, "g_RZ", 3600.0, 86400, own_scheme);
  EXPECT_EQ(stop_of([&] { rz.initialise_model(); }), "");
  EXPECT_TRUE(test::all_close(rz.rk_coefficients, std::vector<double>{0.2, 0.3, 0.5}, 0, 0));
  EXPECT_EQ(rz.calculation_method, 1);
  // A module of its own keeps its two stages whatever the file says.
  NAM_RZ_PRODUCTION_MODEL own;
  place(own, "o_RZ", 3600.0, 86400, own_scheme);
  own.initialise_model();
  EXPECT_EQ(own.rk_stage_count, 2);
  EXPECT_EQ(own.calculation_method, 1);
}

TEST(NamParameterFiles, MissingKeysKeepTheirDefaultsAndRatiosStartTheStores) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  place(ss, "m_SS", 3600.0, 86400, "Parameters :\nUmax\t20\nInitial conditions :\nU/Umax\t0.5\n");
  ss.initialise_model();
  EXPECT_EQ(ss.U.x, 10.0);
  EXPECT_EQ(ss.TOF, 0.1);
  EXPECT_EQ(ss.c_qof, 0.72);
  ss.U.x = 0.0;
  ss.prepare_simulation_start();
  EXPECT_EQ(ss.U.x, 10.0);
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL defaults;
  place(defaults, "d_SS", 3600.0, 86400, "Initial conditions :\nU/Umax\t0.5\n");
  defaults.initialise_model();
  EXPECT_EQ(defaults.U.x, 0.5 * 12.9);
  NAM_RZ_PRODUCTION_MODEL rz;
  place(rz, "m_RZ", 3600.0, 86400, "Parameters :\nTG\t0.5\n");
  rz.initialise_model();
  EXPECT_EQ(rz.L.x, 0.0);  // no ratio
  EXPECT_EQ(rz.L_max, 156.0);
  EXPECT_EQ(rz.TG, 0.5);
  NAM_RZ_PRODUCTION_MODEL half;
  place(half, "h_RZ", 3600.0, 86400, "Initial conditions :\nL/L_max\t0.5\n");
  half.initialise_model();
  EXPECT_EQ(half.L.x, 78.0);
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  place(gw, "m_GW", 3600.0, 86400, "Initial conditions :\nQ_bf\t0.02\n");
  gw.initialise_model();
  EXPECT_NEAR(gw.GWL.x, 65.0, 1e-12);
}

TEST(NamParameterFiles, ValuesTheLawsCannotDivideByStop) {
  VariantScope variant;
  struct Case {
    int module;  // 0 surface storage, 1 root zone, 2 groundwater
    std::string file;
    std::string stop;  // "" when the reading goes through
  };
  const auto in = [](const std::string& what) {
    return "STOP ERROR : " + what + " in " + (test::temp_dir() / "v.param").string() + " :";
  };
  const std::vector<Case> cases{
      {0, "Parameters :\nTOF\t1\n", in("\"TOF\" must differ from 1") + " 1"},
      {0, "Parameters :\nTIF\t1\n", in("\"TIF\" must differ from 1") + " 1"},
      {0, "Parameters :\nc_kif\t0\n", in("\"c_kif\" must be above 0") + " 0"},
      {0, "Parameters :\nc_kif\t-2\n", in("\"c_kif\" must be above 0") + " -2"},
      {0, "Parameters :\nTOF\t0.99\nTIF\t0.99\n", ""},
      // A threshold above 1 turns the overland-flow law over, to more than the spill.
      {0, "Parameters :\nTOF\t1.01\n", in("\"TOF\" must be below 1") + " 1.01"},
      {0, "Parameters :\nTOF\t0\nTIF\t0\n", ""},
      {1, "Parameters :\nL_max\t0\n", in("\"L_max\" must be above 0") + " 0"},
      {1, "Parameters :\nTG\t1\n", in("\"TG\" must differ from 1") + " 1"},
      // A threshold of no number, or infinite, leaves the laws NaN, which they read as no flow.
      {0, "Parameters :\nTIF\tNaN\n", in("\"TIF\" must be finite") + " nan"},
      {1, "Parameters :\nTG\t-inf\n", in("\"TG\" must be finite") + " -inf"},
      {0, "Parameters :\nUmax\tinf\n", in("\"Umax\" must be finite") + " inf"},
      {2, "Parameters :\nck_bf\tinf\n", in("\"ck_bf\" must be finite") + " inf"},
      // The root zone's start is a share of its capacity.
      {1, "Initial conditions :\nL/L_max\t1.5\n",
       in("\"L/L_max\" must lie between 0 and 1") + " 1.5"},
      {1, "Initial conditions :\nL/L_max\t-0.5\n",
       in("\"L/L_max\" must lie between 0 and 1") + " -0.5"},
      {1, "Initial conditions :\nL/L_max\tNaN\n",
       in("\"L/L_max\" must lie between 0 and 1") + " nan"},
      // Above its capacity the surface storage spills the excess; the root zone, above its
      // own, would turn the surface storage's laws over.
      {0, "Initial conditions :\nU/Umax\t2\n", ""},
      {0, "Initial conditions :\nU/Umax\t-2\n", in("\"U/Umax\" must be 0 or above") + " -2"},
      {1, "Initial conditions :\nL/L_max\t1\n", ""},
      {2, "Parameters :\nck_bf\t0\n", in("\"ck_bf\" must be above 0") + " 0"},
      {2, "Model characteristics :\nWith Capillary\t1\nParameters :\nGWLFL1\t0\n",
       in("\"GWLFL1\" must be above 0") + " 0"},
      // Without the capillary flux GWLFL1 is neither read nor checked.
      {2, "Model characteristics :\nWith Capillary\t0\nParameters :\nGWLFL1\t0\n", ""},
      // The groundwater starts from the store of its initial baseflow: a baseflow below 0 or of
      // no number gives a store that holds no water.
      {2, "Initial conditions :\nQ_bf\t-0.01\n", in("\"Q_bf\" must be 0 or above") + " -0.01"},
      {2, "Initial conditions :\nQ_bf\tNaN\n", in("\"Q_bf\" must be 0 or above") + " nan"},
      {2, "Initial conditions :\nQ_bf\t0\n", ""},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
    NAM_RZ_PRODUCTION_MODEL rz;
    NAM_GROUNDWATER_PRODUCTION_MODEL gw;
    MESH_GEN_HYDROLOGY* modules[] = {&ss, &rz, &gw};
    MESH_GEN_HYDROLOGY& module = *modules[c.module];
    place(module, "v", 3600.0, 86400, c.file);
    EXPECT_EQ(stop_of([&] { module.initialise_model(); }), c.stop) << c.file;
  }
}

TEST(NamParameterFiles, GroundwaterOptionsChooseTheLawsAndTheirKeys) {
  VariantScope variant;
  struct Case {
    std::string characteristics;
    NAM_BASEFLOW_LAW baseflow;
    NAM_CAPILLARY_LAW capillary;
    double gwlbf0, gwlfl1;  // what the reading left
  };
  const std::string keys = "Parameters :\nGWLBF0\t100\nSSIGMA\t0.1\nGWLFL1\t2000\n";
  const std::vector<Case> cases{
      {"GW version\t1\nWith Capillary\t0\n", compute_baseflow_nam, compute_no_capillary_flux_nam,
       0.0, 1e-10},
      {"GW version\t2\nWith Capillary\t1\n", compute_shallow_groundwater_baseflow_nam,
       compute_capillary_flux_nam, 100.0, 2000.0},
      // Other values read as the linear reservoir and no capillary flux.
      {"GW version\t3\nWith Capillary\t2\n", compute_baseflow_nam, compute_no_capillary_flux_nam,
       0.0, 1e-10},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    NAM_GROUNDWATER_PRODUCTION_MODEL gw;
    place(gw, "o_GW", 3600.0, 86400, "Model characteristics :\n" + c.characteristics + keys);
    gw.initialise_model();
    EXPECT_EQ(gw.baseflow_procedure, c.baseflow) << c.characteristics;
    EXPECT_EQ(gw.capillary_flux_procedure, c.capillary) << c.characteristics;
    EXPECT_EQ(gw.GWLBF0, c.gwlbf0) << c.characteristics;
    EXPECT_EQ(gw.GWLFL1, c.gwlfl1) << c.characteristics;
  }
}

// The shallow groundwater reservoir's depth GWLBF0 and specific yield SSIGMA: a key left empty
// reads as -99999, and that value, another one below 0 or one of no number stops naming the key,
// the file and the value. Before, -99999 ran as a depth and a yield, and NaN gave a store of no
// number from the first step.
TEST(NamParameterFiles, ShallowGroundwaterDepthAndYieldBelowZeroOrOfNoNumberStop) {
  VariantScope variant;
  struct Case {
    std::string parameters;
    std::string stop;  // "" when the reading goes through
  };
  const auto in = [](const std::string& what) {
    return "STOP ERROR : " + what + " in " + (test::temp_dir() / "y.param").string() + " :";
  };
  const std::vector<Case> cases{
      {"GWLBF0\t\nSSIGMA\t0.1\n", in("\"GWLBF0\" must be 0 or above") + " -99999"},
      {"GWLBF0\t100\nSSIGMA\t\n", in("\"SSIGMA\" must be 0 or above") + " -99999"},
      {"GWLBF0\t-9999\nSSIGMA\t0.1\n", in("\"GWLBF0\" must be 0 or above") + " -9999"},
      {"GWLBF0\t100\nSSIGMA\tNaN\n", in("\"SSIGMA\" must be 0 or above") + " nan"},
      {"GWLBF0\tinf\nSSIGMA\t0.1\n", in("\"GWLBF0\" must be finite") + " inf"},
      {"GWLBF0\t0\nSSIGMA\t0\n", ""},
      {"GWLBF0\t100\nSSIGMA\t0.1\n", ""},
  };

  for (const Case& c : cases) {
    ConsoleCapture console;
    NAM_GROUNDWATER_PRODUCTION_MODEL gw;
    place(gw, "y", 3600.0, 86400,
          "Model characteristics :\nGW version\t2\nParameters :\n" + c.parameters);
    EXPECT_EQ(stop_of([&] { gw.initialise_model(); }), c.stop) << c.parameters;
  }
  // The linear reservoir reads neither key.
  ConsoleCapture console;
  NAM_GROUNDWATER_PRODUCTION_MODEL linear;
  place(linear, "y", 3600.0, 86400,
        "Model characteristics :\nGW version\t1\nParameters :\nGWLBF0\t-9999\nSSIGMA\tNaN\n");
  EXPECT_EQ(stop_of([&] { linear.initialise_model(); }), "");
}

// A full root zone ends its steps at L_max to the round-off of its stages: here, on daily Euler
// steps under steady rain over a full surface storage, one unit in the last place above it. A run
// restarted from that written state, as its share of L_max, starts from it; before, the share
// 1.0000000000000002 stopped the new run ("must lie between 0 and 1"). Shares beyond round-off
// still stop.
TEST(NamParameterFiles, RootZoneRestartsFromTheFullStateItWrote) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  NAM_RZ_PRODUCTION_MODEL rz;
  place(ss, "r_SS", 86400.0, 7 * 86400, "Initial conditions :\nU/Umax\t1\n");
  place(rz, "r_RZ", 86400.0, 7 * 86400,
        "Parameters :\nL_max\t20.822\nInitial conditions :\nL/L_max\t1\n"
        "Internal variables to save :\nIV\t1\n");
  for (MESH_GEN_HYDROLOGY* m : std::initializer_list<MESH_GEN_HYDROLOGY*>{&ss, &rz}) {
    give_global_scheme(*m, {1.0});
    m->initialise_model();
    m->prepare_simulation_start();
  }
  const double rain = 7.16, pet = 0.0;
  ss.rain.link = &rain;
  ss.pet.link = &pet;
  ss.root_zone_ratio_link = &rz.L_ratio;
  rz.inflow_link = &ss.qinfil;
  rz.evaporation_demand_link = &ss.pet_residual;
  for (int32_t k = 1; k <= 8; ++k) {
    ss.current_step = rz.current_step = k;
    ss.rk_stage = rz.rk_stage = 1;
    ss.compute_one_time_step();
    rz.compute_one_time_step();
    ss.rk_stage = rz.rk_stage = -1;
    ss.compute_one_time_step();
    rz.compute_one_time_step();
  }
  rz.close_results();
  // The state written at the end of step 6, as the restart takes it from the ".dat" file.
  const std::string bytes = test::read_file(test::temp_dir() / "r_RZ_L.dat");
  ASSERT_EQ(bytes.size(), 8u + 8u * 15u);
  double written = 0.0;
  std::memcpy(&written, bytes.data() + 8 + 5 * 15 + 7, 8);
  ASSERT_GT(written, 20.822);  // the round-off above L_max that the fixture shows
  char share[64];
  std::snprintf(share, sizeof share, "%.17g", written / 20.822);
  NAM_RZ_PRODUCTION_MODEL restart;
  place(restart, "n_RZ", 86400.0, 7 * 86400,
        std::string("Parameters :\nL_max\t20.822\nInitial conditions :\nL/L_max\t") + share +
            "\n");
  give_global_scheme(restart, {1.0});
  EXPECT_EQ(stop_of([&] { restart.initialise_model(); }), "") << share;
  EXPECT_EQ(stop_of([&] { restart.prepare_simulation_start(); }), "") << share;
  EXPECT_NEAR(restart.L.x, written, 1e-13 * written);
  // Beyond round-off the share still stops.
  NAM_RZ_PRODUCTION_MODEL over;
  place(over, "o_RZ", 86400.0, 7 * 86400, "Initial conditions :\nL/L_max\t1.000001\n");
  EXPECT_EQ(stop_of([&] { over.initialise_model(); }),
            "STOP ERROR : \"L/L_max\" must lie between 0 and 1 in " +
                (test::temp_dir() / "o_RZ.param").string() + " : 1.000001");
}

TEST(NamParameterFiles, SavedSeriesFollowTheirSwitchesAtEachReading) {
  VariantScope variant;
  ConsoleCapture console;
  NAM_RZ_PRODUCTION_MODEL rz;
  place(rz, "s_RZ", 3600.0, 86400, "Internal variables to save :\nIV\t1\n");
  rz.initialise_model();
  EXPECT_EQ(rz.L_series.size(), 25);
  EXPECT_FALSE(rz.erz_series.is_allocated());
  EXPECT_EQ(rz.state_saver, &NAM_RZ_PRODUCTION_MODEL::save_state_nam_root_zone);
  NAM_RZ_PRODUCTION_MODEL off;
  place(off, "f_RZ", 3600.0, 86400, "Internal variables to save :\nIV\t2\n");
  off.initialise_model();
  EXPECT_FALSE(off.L_series.is_allocated());
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL ss;
  place(ss, "s_SS", 3600.0, 86400, "Internal variables to save :\nQ out\t1\n");
  ss.initialise_model();
  EXPECT_EQ(ss.qinfil_series.size(), 25);
  ss.qinfil_series(3) = 7.0;
  // A second reading releases and makes the series anew, and divides the time step again.
  ss.initialise_model();
  EXPECT_EQ(ss.time_step, 1.0 / 3600.0);
  EXPECT_EQ(ss.ea_series.size(), 86401);
  EXPECT_EQ(ss.qinfil_series(3), 0.0);
  NAM_GROUNDWATER_PRODUCTION_MODEL gw;
  place(gw, "s_GW", 3600.0, -3600, "Internal variables to save :\nIV\t1\nQ out\t1\n");
  gw.initialise_model();
  EXPECT_TRUE(gw.state_saved && gw.fluxes_saved);
  EXPECT_EQ(gw.GWL_series.size(), 0);
  EXPECT_EQ(gw.qcap_series.size(), 0);
}

}  // namespace
}  // namespace nolt
