// The parameter files of the SAC-SMA modules: the default files against answer files written
// from the module tables, the readers' missing keys, stops and schemes, and their saved series.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"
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

const fs::path answers = NOLT_SAC_SMA_ANSWERS;

TEST(SacSmaParameterFiles, WithoutAFileTheDefaultsAreWrittenAndTakenForTheRun) {
  VariantScope variant;
  ConsoleCapture console;
  SAC_SMA_UZ_PRODUCTION_MODEL uz;
  place(uz, "b_UZ");
  uz.initialise_model();
  EXPECT_EQ(default_file("b_UZ"), test::read_file(answers / "sac_sma_uz.param.default"));
  EXPECT_EQ(uz.K_if, 0.2 / 24.0);
  EXPECT_EQ(uz.time_step, 1.0);
  EXPECT_EQ(uz.rk_stage_count, 2);
  EXPECT_TRUE(test::all_close(uz.rk_coefficients, std::vector<double>{0.5, 0.5}, 0, 0));
  EXPECT_EQ(uz.total_tension_capacity, 50.0);  // no lower zone linked yet
  EXPECT_EQ(uz.adimp_overflow_procedure, compute_no_adimp_overflow_sac_sma);
  EXPECT_EQ(uz.adimp_inflow_procedure, zero_flux_value_sac_sma_uz);
  EXPECT_FALSE(uz.state_saved || uz.fluxes_saved);
  EXPECT_FALSE(uz.C_tw_series.is_allocated());
  SAC_SMA_LZ_PRODUCTION_MODEL lz;
  place(lz, "b_LZ");
  lz.initialise_model();
  EXPECT_EQ(default_file("b_LZ"), test::read_file(answers / "sac_sma_lz.param.default"));
  EXPECT_EQ(lz.Pfree, 0.1);
  EXPECT_NEAR(lz.lz_base_demand, 6.1 / 24.0, 1e-17);
  EXPECT_EQ(lz.lz_reserve, 0.0);
  EXPECT_NEAR(lz.lz_primary_fraction, 150.0 / 230.0, 1e-16);
  SAC_SMA_ASSESSMENT_MODEL out;
  place(out, "b_out");
  out.initialise_model();
  EXPECT_EQ(default_file("b_out"), test::read_file(answers / "sac_sma_out.param.default"));
  EXPECT_EQ(out.time_step, 1.0);
  EXPECT_EQ(out.outflow_series.size(), 25);  // one day hourly, both ends
  EXPECT_EQ(out.Qbase_series.size(), 25);
}

TEST(SacSmaParameterFiles, UnderTheGlobalSchemeTheZonesKeepItAndReadNoSchemeKey) {
  VariantScope variant;
  ConsoleCapture console;
  const std::string own_scheme =
      "Calculation method :\nTemporal scheme\t2\nRK order\t3\nRK Coeff (1)\t0.9\n";
  SAC_SMA_UZ_PRODUCTION_MODEL uz;
  give_global_scheme(uz, {0.2, 0.3, 0.5});
  place(uz, "g_UZ", 3600.0, 86400, own_scheme);
  EXPECT_EQ(stop_of([&] { uz.initialise_model(); }), "");
  EXPECT_EQ(default_file("g_UZ"), test::read_file(answers / "sac_sma_uz_global.param.default"));
  EXPECT_EQ(uz.rk_stage_count, 0);
  EXPECT_TRUE(test::all_close(uz.rk_coefficients, std::vector<double>{0.2, 0.3, 0.5}, 0, 0));
  EXPECT_EQ(uz.calculation_method, 1);
  SAC_SMA_LZ_PRODUCTION_MODEL lz;
  give_global_scheme(lz, {0.2, 0.3, 0.5});
  place(lz, "g_LZ", 3600.0, 86400, own_scheme);
  EXPECT_EQ(stop_of([&] { lz.initialise_model(); }), "");
  EXPECT_EQ(default_file("g_LZ"), test::read_file(answers / "sac_sma_lz_global.param.default"));
  EXPECT_EQ(lz.calculation_method, 1);
  const std::string line =
      " The numerical scheme and solver controlled at the model level, not the module one!\n";
  const std::string text = console.text();
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_NE(text.find(line, text.find(line) + 1), std::string::npos) << text;
}

TEST(SacSmaParameterFiles, MissingKeysKeepTheirDefaultsOrBecomeZero) {
  VariantScope variant;
  ConsoleCapture console;
  // M_UZ_TW, M_UZ_FW and K_if keep the installed values; the four others read as 0.
  SAC_SMA_UZ_PRODUCTION_MODEL uz;
  place(uz, "m_UZ", 3600.0, 86400, "Parameters :\nS_adimp\t0.1\n");
  uz.initialise_model();
  EXPECT_EQ(uz.M_UZ_TW, 50.0);
  EXPECT_EQ(uz.M_UZ_FW, 30.0);
  EXPECT_EQ(uz.K_if, 0.2 / 24.0);
  EXPECT_EQ(uz.Z_perc, 0.0);
  EXPECT_EQ(uz.R_exp, 0.0);
  EXPECT_EQ(uz.S_impv, 0.0);
  // A positive S_adimp read from the file switches the five laws on.
  EXPECT_EQ(uz.adimp_evaporation_procedure, compute_adimp_evaporation_sac_sma);
  EXPECT_EQ(uz.adimp_direct_runoff_procedure, compute_adimp_direct_runoff_sac_sma);
  EXPECT_EQ(uz.adimp_surface_runoff_procedure, compute_adimp_inflow_sac_sma);
  EXPECT_EQ(uz.adimp_overflow_procedure, compute_adimp_overflow_sac_sma);
  EXPECT_EQ(uz.adimp_inflow_procedure, copy_flux_value_sac_sma_uz);
  // Without "Pfree" the file gives 0, not the built-in 0.1; the derived values follow.
  SAC_SMA_LZ_PRODUCTION_MODEL lz;
  place(lz, "m_LZ", 3600.0, 86400,
        "Parameters :\nM_LZ_FP\t200\nM_LZ_FS\t50\nK_fp\t0.001\nK_fs\t0.001\nR_serv\t0.3\n"
        "Initial conditions :\nC_fp/M_fp\t0.5\n");
  lz.initialise_model();
  EXPECT_EQ(lz.Pfree, 0.0);
  EXPECT_NEAR(lz.lz_base_demand, 0.25, 1e-16);
  EXPECT_NEAR(lz.lz_primary_fraction, 0.8, 1e-16);
  EXPECT_NEAR(lz.lz_reserve, 75.0, 1e-13);
  EXPECT_EQ(lz.C_fp.x, 100.0);
  EXPECT_EQ(lz.C_tw.x, 0.0);
  // Only Riva: Side stays 0.
  SAC_SMA_ASSESSMENT_MODEL out;
  place(out, "m_out", 3600.0, 86400, "Parameters :\nRiva\t0.2\n");
  out.initialise_model();
  EXPECT_EQ(out.Riva, 0.2);
  EXPECT_EQ(out.Side, 0.0);
  // The default file still holds the built-in values.
  EXPECT_EQ(default_file("m_out"), test::read_file(answers / "sac_sma_out.param.default"));
}

TEST(SacSmaParameterFiles, SchemesAndCapacitiesThatCannotRunStop) {
  VariantScope variant;
  struct Case {
    bool upper;
    std::string file;
    std::string stop;
    std::string console;
  };
  const std::string method = "Calculation method :\nTemporal scheme\t";
  const std::string undefined =
      " Error: undefined calculation method, choose between \"Implicit\" , \"Explicit\" , "
      "\"Mixed\"";
  const auto file = [](const std::string& name) {
    return (test::temp_dir() / (name + ".param")).string();
  };
  const std::vector<Case> cases{
      {true, method + "2\n",
       "STOP [SAC SMA UZ Production Model] Error: implicit scheme not available yet! ", ""},
      {true, method + "3\n",
       "STOP [SAC SMA UZ Production Model] Error: mixed scheme not available yet! ", ""},
      {false, method + "2\n",
       "STOP [SAC SMA LZ Production Model] Error: implicit scheme not available yet! ", ""},
      {false, method + "3\n",
       "STOP [SAC SMA LZ Production Model] Error: mixed scheme not available yet! ", ""},
      {true, method + "501\n", "STOP [SAC SMA UZ Production Model]" + undefined, ""},
      {false, method + "503\n", "STOP [SAC SMA LZ Production Model]" + undefined, ""},
      {true, method + "1\nRK order\t5\n",
       "STOP ERROR : \"RK order\" must lie between 1 and 4 in " + file("z") + " : 5",
       " Error on Soil Compartment Runge-Kutta Scheme --> stop"},
      {false, method + "1\nRK order\t0\n",
       "STOP ERROR : \"RK order\" must lie between 1 and 4 in " + file("z") + " : 0",
       " Error on Soil Compartment Runge-Kutta Scheme --> stop"},
      {true, "Parameters :\nM_UZ_TW\t0\n",
       "STOP ERROR : \"M_UZ_TW\" must be above 0 in " + file("z") + " : 0", ""},
      {true, "Parameters :\nM_UZ_FW\t-3\n",
       "STOP ERROR : \"M_UZ_FW\" must be above 0 in " + file("z") + " : -3", ""},
      // The two impervious fractions leave the pervious one: together at most the whole area.
      {true, "Parameters :\nS_adimp\t0.5\nS_impv\t0.75\n",
       "STOP ERROR : \"S_adimp + S_impv\" must lie between 0 and 1 in " + file("z") + " : 1.25",
       ""},
      {true, "Parameters :\nS_adimp\t0.4\nS_impv\t0.6\n", "", ""},
      {false, "Parameters :\nM_LZ_TW\t0\n",
       "STOP ERROR : \"M_LZ_TW\" must be above 0 in " + file("z") + " : 0", ""},
      {false, "Parameters :\nM_LZ_FP\t-1\n",
       "STOP ERROR : \"M_LZ_FP\" must be above 0 in " + file("z") + " : -1", ""},
      {false, "Parameters :\nM_LZ_FS\t0\n",
       "STOP ERROR : \"M_LZ_FS\" must be above 0 in " + file("z") + " : 0", ""},
      // An infinite capacity or rate gives the laws inf - inf: NaN outflows from the first storm.
      {true, "Parameters :\nM_UZ_FW\tinf\n",
       "STOP ERROR : \"M_UZ_FW\" must be finite in " + file("z") + " : inf", ""},
      {false, "Parameters :\nK_fs\tinf\n",
       "STOP ERROR : \"K_fs\" must be finite in " + file("z") + " : inf", ""},
      // The initial contents are ratios to the stores' capacities: a negative one started the
      // store below empty, and NaN made every later content NaN. The upper zone's stores let
      // out what lies above their capacities, and the lower zone's primary store fills above
      // its own: a share above 1 starts them there.
      {true, "Initial conditions :\nC_tw/M_tw\t-1\n",
       "STOP ERROR : \"C_tw/M_tw\" must be 0 or above in " + file("z") + " : -1", ""},
      {true, "Initial conditions :\nC_fw/M_fw\tNaN\n",
       "STOP ERROR : \"C_fw/M_fw\" must be 0 or above in " + file("z") + " : nan", ""},
      {true, "Initial conditions :\nC_adim/(M_UZ_TW+M_UZ_TW)\t1.5\n", "", ""},
      {true, "Initial conditions :\nC_tw/M_tw\t3.5\nC_fw/M_fw\tinf\n",
       "STOP ERROR : \"C_fw/M_fw\" must be finite in " + file("z") + " : inf", ""},
      {false, "Initial conditions :\nC_fp/M_fp\t2\n", "", ""},
      {false, "Initial conditions :\nC_fp/M_fp\t-9999\n",
       "STOP ERROR : \"C_fp/M_fp\" must be 0 or above in " + file("z") + " : -9999", ""},
      {false, "Initial conditions :\nC_fs/M_fs\tinf\n",
       "STOP ERROR : \"C_fs/M_fs\" must be finite in " + file("z") + " : inf", ""},
      {false, "Initial conditions :\nC_tw/M_tw\tNaN\n",
       "STOP ERROR : \"C_tw/M_tw\" must be 0 or above in " + file("z") + " : nan", ""},
      {false, "Initial conditions :\nC_tw/M_tw\t1\nC_fp/M_fp\t0\nC_fs/M_fs\t0.5\n", "", ""},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    SAC_SMA_UZ_PRODUCTION_MODEL uz;
    SAC_SMA_LZ_PRODUCTION_MODEL lz;
    MESH_GEN_HYDROLOGY& module = c.upper ? static_cast<MESH_GEN_HYDROLOGY&>(uz) : lz;
    place(module, "z", 3600.0, 86400, c.file);
    EXPECT_EQ(stop_of([&] { module.initialise_model(); }), c.stop) << c.file;
    if (!c.console.empty()) {
      EXPECT_NE(console.text().find(c.console), std::string::npos) << c.file;
    }
  }
}

TEST(SacSmaParameterFiles, ModuleSchemesTakeTheirOrderAndTheLowerZoneLeavesItsCounterPastIt) {
  VariantScope variant;
  ConsoleCapture console;
  SAC_SMA_LZ_PRODUCTION_MODEL lz;
  place(lz, "o_LZ", 3600.0, 86400,
        "Calculation method :\nTemporal scheme\t1\nRK order\t3\nRK Coeff (1)\t0.2\n"
        "RK Coeff (2)\t0.3\n");
  lz.initialise_model();
  EXPECT_EQ(lz.rk_stage_count, 3);
  EXPECT_TRUE(test::all_close(lz.rk_coefficients, std::vector<double>{0.2, 0.3, 0.5}, 0, 1e-15));
  EXPECT_NE(console.text().find(" Soil Moisture Calculation by Explicit Scheme\n Soil Moisture "
                                "Calculation by RK Scheme 3\n"),
            std::string::npos)
      << console.text();
  // Its own loop over n stages leaves the counter at n + 1; the upper zone's at 1.
  lz.prepare_simulation_start();
  lz.current_step = 1;
  lz.rk_stage = 1;
  lz.compute_one_time_step();
  EXPECT_EQ(lz.rk_stage, 4);
  SAC_SMA_UZ_PRODUCTION_MODEL uz;
  place(uz, "o_UZ", 3600.0, 86400, "Calculation method :\nTemporal scheme\t1\nRK order\t1\n");
  uz.initialise_model();
  EXPECT_TRUE(test::all_close(uz.rk_coefficients, std::vector<double>{1.0}, 0, 0));
  uz.prepare_simulation_start();
  uz.current_step = 1;
  uz.rk_stage = 1;
  uz.compute_one_time_step();
  EXPECT_EQ(uz.rk_stage, 1);
}

TEST(SacSmaParameterFiles, SavedSeriesFollowTheirSwitches) {
  VariantScope variant;
  ConsoleCapture console;
  SAC_SMA_UZ_PRODUCTION_MODEL uz;
  place(uz, "s_UZ", 3600.0, 86400, "Internal variables to save :\nIV\t1\nQ out\t2\n");
  uz.initialise_model();
  EXPECT_TRUE(uz.state_saved);
  EXPECT_FALSE(uz.fluxes_saved);  // only 1 switches saving on
  EXPECT_EQ(uz.C_adimp_series.size(), 25);
  EXPECT_FALSE(uz.qdr_series.is_allocated());
  EXPECT_EQ(uz.state_saver, &SAC_SMA_UZ_PRODUCTION_MODEL::save_state_sac_sma_uz);
  EXPECT_EQ(uz.flux_saver, &SAC_SMA_UZ_PRODUCTION_MODEL::skip_saving_fluxes_sac_sma_uz);
  SAC_SMA_LZ_PRODUCTION_MODEL lz;
  place(lz, "s_LZ", 3600.0, 86400, "Internal variables to save :\nQ out\t1\n");
  lz.initialise_model();
  EXPECT_FALSE(lz.state_saved);
  for (const Array1<double>* s :
       {&lz.e3_series, &lz.qfp_series, &lz.qfs_series, &lz.qintw_series, &lz.qinfp_series,
        &lz.qinfs_series, &lz.qouttw_series, &lz.qoutfp_series, &lz.qoutfs_series}) {
    EXPECT_EQ(s->size(), 25);
  }
  // An end before the start: every assessment series is empty.
  SAC_SMA_ASSESSMENT_MODEL out;
  place(out, "s_out", 3600.0, -3600);
  out.initialise_model();
  EXPECT_EQ(out.outflow_series.size(), 0);
  EXPECT_EQ(out.Qsubbf_series.size(), 0);
}

}  // namespace
}  // namespace nolt
