// The parameter files of the HBV modules: the default files against answer files written from
// the module tables, the reader's stops, schemes, initial stores and saved series.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using module_test::give_global_scheme;
using module_test::place;
using module_test::stop_of;
using module_test::VariantScope;

const fs::path answers = NOLT_HBV_ANSWERS;

std::string default_file(const std::string& name) {
  return test::read_file(test::temp_dir() / (name + ".param.default"));
}

TEST(HbvParameterFiles, WithoutAFileTheDefaultsAreWrittenAndTakenForTheRun) {
  VariantScope variant;
  ConsoleCapture console;
  HBV_SOIL_PRODUCTION_MODEL soil;
  place(soil, "s");
  soil.initialise_model();
  EXPECT_EQ(default_file("s"), test::read_file(answers / "hbv_soil.param.default"));
  EXPECT_EQ(soil.time_step, 1.0);
  EXPECT_EQ(soil.rk_stage_count, 2);
  EXPECT_TRUE(test::all_close(soil.rk_coefficients, std::vector<double>{0.5, 0.5}, 0, 0));
  EXPECT_EQ(soil.u.x, 0.0);
  EXPECT_FALSE(soil.state_saved || soil.fluxes_saved);
  EXPECT_EQ(soil.state_saver, &HBV_SOIL_PRODUCTION_MODEL::skip_saving_state_hbv_soil);
  EXPECT_EQ(soil.capillary_rise_law, compute_no_capillary_rise_hbv_soil);
  HBV_UZ_PRODUCTION_MODEL uz;
  place(uz, "u");
  uz.verbose = true;  // the heading is echoed only then
  uz.initialise_model();
  EXPECT_EQ(default_file("u"), test::read_file(answers / "hbv_uz.param.default"));
  EXPECT_EQ(uz.kr, 0.3 * 24.0);
  EXPECT_NE(uz.kr, 7.2);  // the product, not the literal
  EXPECT_EQ(uz.interflow_law, compute_interflow_hbv_uz);
  EXPECT_NE(console.text().find("Read HBV Upper Zone Production Model Parameters"),
            std::string::npos);
}

TEST(HbvParameterFiles, UnderTheGlobalSchemeTheModuleKeepsItAndIgnoresItsOwn) {
  VariantScope variant;
  ConsoleCapture console;
  const std::string own_scheme =
      "Calculation method :\nTemporal scheme\t2\nRK order\t3\nRK Coeff (1)\t0.9\n";
  HBV_SOIL_PRODUCTION_MODEL soil;
  give_global_scheme(soil, {0.2, 0.3, 0.5});
  place(soil, "s", 3600.0, 86400, own_scheme);
  EXPECT_EQ(stop_of([&] { soil.initialise_model(); }), "");
  EXPECT_EQ(default_file("s"), test::read_file(answers / "hbv_soil_global.param.default"));
  EXPECT_EQ(soil.rk_stage_count, 0);
  EXPECT_TRUE(test::all_close(soil.rk_coefficients, std::vector<double>{0.2, 0.3, 0.5}, 0, 0));
  EXPECT_EQ(soil.calculation_method, 1);  // "Temporal scheme" is not even read
  HBV_UZ_PRODUCTION_MODEL uz;
  give_global_scheme(uz, {0.2, 0.3, 0.5});
  place(uz, "u", 3600.0, 86400, own_scheme);
  console.clear();
  EXPECT_EQ(stop_of([&] { uz.initialise_model(); }), "");
  EXPECT_EQ(default_file("u"), test::read_file(answers / "hbv_uz_global.param.default"));
  EXPECT_TRUE(test::all_close(uz.rk_coefficients, std::vector<double>{0.2, 0.3, 0.5}, 0, 0));
  EXPECT_NE(console.text().find(" The numerical and solver were not fixed at the module level, "
                                "but at the model level\n UZ Soil Moisture Calculation by "
                                "Explicit Scheme\n"),
            std::string::npos)
      << console.text();
}

TEST(HbvParameterFiles, UndefinedVersionsSchemesOrdersAndCapacitiesStop) {
  VariantScope variant;
  struct Case {
    bool soil;
    std::string file;
    std::string stop;     // the stop's message
    std::string console;  // a line on the console before the stop
  };
  const std::string method = "Calculation method :\nTemporal scheme\t";
  const std::vector<Case> cases{
      {true, "Model characteristics :\nHBV version\t2\n",
       "STOP [HBV Soil Production Model] Error: undefined HBV version model! ", ""},
      {false, "Model characteristics :\nHBV version\t-1\n",
       "STOP [HBV UZ Production Model] Error: undefined HBV version model! ", ""},
      {true, method + "2\n",
       "STOP [HBV Soil Production Model] Error: implicit scheme not available yet! ", ""},
      {true, method + "3\n",
       "STOP [HBV Soil Production Model] Error: mixed scheme not available yet! ", ""},
      {false, method + "2\n",
       "STOP [HBV UZ Production Model] Error: implicit scheme not available yet! ", ""},
      {false, method + "3\n",
       "STOP [HBV UZ Production Model] Error: mixed scheme not available yet! ", ""},
      {true, method + "501\n",
       "STOP [HBV Soil Production Model] Error: undefined calculation method, choose between "
       "\"Implicit\" , \"Explicit\" , \"Mixed\"",
       ""},
      {false, method + "501\n",
       "STOP [HBV UZ Production Model] Error: undefined calculation method, choose between "
       "\"Implicit\" , \"Explicit\" , \"Mixed\"",
       ""},
      {true, method + "1\nRK order\t5\n",
       "STOP ERROR : \"RK order\" must lie between 1 and 4 in " +
           (test::temp_dir() / "m.param").string() + " : 5",
       " Error on Soil Compartment Runge-Kutta Scheme --> stop"},
      {false, method + "1\nRK order\t0\n",
       "STOP ERROR : \"RK order\" must lie between 1 and 4 in " +
           (test::temp_dir() / "m.param").string() + " : 0",
       " Error on Soil Compartment Runge-Kutta Scheme --> stop"},
      {true, "Parameters :\nFc\t0\n",
       "STOP ERROR : \"Fc\" must be above 0 in " + (test::temp_dir() / "m.param").string() + " : 0",
       ""},
      {true, "Parameters :\nFc\tinf\n",
       "STOP ERROR : \"Fc\" must be finite in " + (test::temp_dir() / "m.param").string() +
           " : inf",
       ""},
      {false, "Parameters :\nKr\tinf\n",
       "STOP ERROR : \"Kr\" must be finite in " + (test::temp_dir() / "m.param").string() +
           " : inf",
       ""},
      {false, "Initial conditions :\nSu/Su max\t-0.1\n",
       "STOP ERROR : \"Su/Su max\" must be 0 or above in " +
           (test::temp_dir() / "m.param").string() + " : -0.1",
       ""},
      // Above its threshold the store lets the excess out as near-surface flow.
      {false, "Initial conditions :\nSu/Su max\t1.4\n", "", ""},
      {true, "Parameters :\nPWP\t-0.5\n",
       "STOP ERROR : \"PWP\" must be above 0 in " + (test::temp_dir() / "m.param").string() +
           " : -0.5",
       ""},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    HBV_SOIL_PRODUCTION_MODEL soil;
    HBV_UZ_PRODUCTION_MODEL uz;
    MESH_GEN_HYDROLOGY& module = c.soil ? static_cast<MESH_GEN_HYDROLOGY&>(soil) : uz;
    place(module, "m", 3600.0, 86400, c.file);
    EXPECT_EQ(stop_of([&] { module.initialise_model(); }), c.stop) << c.file;
    if (!c.console.empty()) {
      EXPECT_NE(console.text().find(c.console), std::string::npos) << c.file;
    }
  }
  ConsoleCapture console;
  HBV_SOIL_PRODUCTION_MODEL accepted;
  place(accepted, "m", 3600.0, 86400, method + "1\n");
  EXPECT_EQ(stop_of([&] { accepted.initialise_model(); }), "");
}

TEST(HbvParameterFiles, ModuleSchemesTakeTheirOrderAndWeights) {
  VariantScope variant;
  struct Case {
    std::string keys;
    std::vector<double> weights;
    bool warned;
  };
  const std::vector<Case> cases{
      {"RK order\t1\n", {1.0}, false},
      {"RK order\t3\nRK Coeff (1)\t0.2\nRK Coeff (2)\t0.3\n", {0.2, 0.3, 0.5}, false},
      {"RK order\t4\nRK Coeff (1)\t0.1\nRK Coeff (2)\t0.2\nRK Coeff (3)\t0.3\n",
       {0.1, 0.2, 0.3, 1.0 - (0.1 + 0.2 + 0.3)},
       false},
      // A weight the file does not give: the stage shares equally, with a warning.
      {"RK order\t3\nRK Coeff (1)\t0.2\n", {0.2, 1.0 / 3.0, 1.0 - (0.2 + 1.0 / 3.0)}, true},
      // No order: the installed 2 stands, and its first weight is missing too.
      {"", {0.5, 0.5}, true},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    HBV_SOIL_PRODUCTION_MODEL soil;
    place(soil, "k", 3600.0, 86400, "Calculation method :\nTemporal scheme\t1\n" + c.keys);
    soil.initialise_model();
    EXPECT_EQ(soil.rk_stage_count, static_cast<int32_t>(c.weights.size())) << c.keys;
    EXPECT_TRUE(test::all_close(soil.rk_coefficients, c.weights, 0, 1e-15)) << c.keys;
    EXPECT_EQ(console.text().find("WARNING") != std::string::npos, c.warned) << c.keys;
    EXPECT_NE(console.text().find(" Soil Moisture Calculation by Explicit Scheme\n Soil Moisture "
                                  "Calculation by RK Scheme " +
                                  std::to_string(c.weights.size()) + "\n"),
              std::string::npos)
        << console.text();
  }
}

TEST(HbvParameterFiles, InitialStoresFollowTheirRatios) {
  VariantScope variant;
  ConsoleCapture console;
  HBV_UZ_PRODUCTION_MODEL uz;
  place(uz, "u", 3600.0, 86400, "Parameters :\nSu max\t50\nInitial conditions :\nSu/Su max\t0.5\n");
  uz.initialise_model();
  EXPECT_EQ(uz.su.x, 25.0);
  uz.su = STORE{1.0, 2.0, 3.0, 4.0};
  uz.prepare_simulation_start();
  EXPECT_EQ(uz.su.x, 25.0);
  EXPECT_EQ(uz.su.x0, 0.0);
  HBV_SOIL_PRODUCTION_MODEL soil;
  place(soil, "s", 3600.0, 86400, "Parameters :\nFc\t250\n");
  soil.initialise_model();
  EXPECT_EQ(soil.u.x, 0.0);  // no ratio
  // The ratio's key compares without regard to case: "U/Fc" and "U/FC" are one parameter.
  HBV_SOIL_PRODUCTION_MODEL named;
  place(named, "n", 3600.0, 86400, "Parameters :\nFc\t200\nInitial conditions :\nU/Fc\t0.25\n");
  named.initialise_model();
  EXPECT_EQ(named.u.x, 50.0);
  named.u.x = 0.0;
  named.set_initial_conditions_hbv_soil();
  EXPECT_EQ(named.u.x, 50.0);
}

// The saved series hold one value per step of the period and one more, whatever the step:
// 57 s kept as 57/3600 h is a little more than 57 s again, 115 s a little less.
TEST(HbvParameterFiles, SavedSeriesCountTheStepsOfOddSteps) {
  VariantScope variant;
  ConsoleCapture console;
  for (const auto& [dt, steps] : {std::pair{57.0, 24}, std::pair{61.0, 7}, std::pair{115.0, 24},
                                  std::pair{59.0, 100}, std::pair{3600.0, 24}}) {
    HBV_UZ_PRODUCTION_MODEL uz;
    place(uz, "u", dt, static_cast<int64_t>(dt) * steps, "Internal variables to save :\nQ out\t1\n");
    uz.initialise_model();
    EXPECT_EQ(uz.qcap_series.size(), steps + 1) << dt;
    HBV_SOIL_PRODUCTION_MODEL soil;
    place(soil, "s", dt, static_cast<int64_t>(dt) * steps, "Internal variables to save :\nU\t1\n");
    soil.initialise_model();
    EXPECT_EQ(soil.u_series.size(), steps + 1) << dt;
  }
}

TEST(HbvParameterFiles, SavedSeriesAreMadeAnewAtEachReading) {
  VariantScope variant;
  ConsoleCapture console;
  HBV_UZ_PRODUCTION_MODEL uz;
  place(uz, "u", 3600.0, 86400, "Internal variables to save :\nSu\t2\nQ out\t1\n");
  uz.initialise_model();
  EXPECT_FALSE(uz.state_saved);  // only 1 switches saving on
  EXPECT_EQ(uz.su_series.size(), 0);
  EXPECT_EQ(uz.qcap_series.size(), 25);
  EXPECT_EQ(uz.flux_saver, &HBV_UZ_PRODUCTION_MODEL::save_fluxes_hbv_uz);
  uz.qcap_series(3) = 7.0;
  // A second reading divides the time step once more: the caller gives seconds again.
  uz.initialise_model();
  EXPECT_EQ(uz.time_step, 1.0 / 3600.0);
  EXPECT_EQ(uz.qcap_series.size(), 86401);
  EXPECT_EQ(uz.qcap_series(3), 0.0);
  // An end before the start: saving on, series empty.
  HBV_SOIL_PRODUCTION_MODEL soil;
  place(soil, "s", 3600.0, -3600, "Internal variables to save :\nU\t1\nQ out\t1\n");
  soil.initialise_model();
  EXPECT_TRUE(soil.state_saved && soil.fluxes_saved);
  EXPECT_EQ(soil.u_series.size(), 0);
  EXPECT_EQ(soil.etr_series.size(), 0);
}

}  // namespace
}  // namespace nolt
