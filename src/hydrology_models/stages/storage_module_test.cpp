// The stage machinery of the storage modules, on the HBV soil module: which inputs and fluxes
// each stage sees, the steps it makes, the clipping of negative stage stores, the result files
// and their clearing, and the restart after a parameter change.

#include "hydrology_models/stages/storage_module.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using module_test::data_file;
using module_test::give_global_scheme;
using module_test::place;
using module_test::run_stage;
using module_test::run_step;
using module_test::text_file;
using module_test::VariantScope;

// A soil module fed by the sub-basin `source`, read from `parameters`.
void prepare_soil(HBV_SOIL_PRODUCTION_MODEL& soil, HYDRO_MODEL& source,
                  const std::string& parameters, double dt = 3600.0, int64_t end = 86400) {
  place(soil, "b_soil", dt, end, parameters);
  soil.initialise_model();
  soil.connect(source, 1);
  soil.connect(source, 3);
}

// With no evapotranspiration and a recharge exponent that makes the recharge vanish, the soil's
// derivative at each stage is the stage rain: the first stage of a step sees the previous
// step's value, the last the current one, the stages between their mean (a single stage sees
// the previous step's value; its flux pass then sees the current one).
TEST(AdditionalModuleStages, StagesSeeTheOldMeanAndNewInputs) {
  VariantScope variant;
  ConsoleCapture console;
  struct Case {
    std::vector<double> weights;     // a vector: a braced list would not outlive the table
    std::vector<double> stage_rain;  // of the second step: old 4, new 8
  };
  const std::vector<Case> cases{{{1.0}, {4.0}},
                                {{0.5, 0.5}, {4.0, 8.0}},
                                {{0.2, 0.3, 0.5}, {4.0, 6.0, 8.0}},
                                {{0.25, 0.25, 0.25, 0.25}, {4.0, 6.0, 6.0, 8.0}}};
  for (const Case& c : cases) {
    HYDRO_MODEL source;
    HBV_SOIL_PRODUCTION_MODEL soil;
    give_global_scheme(soil, c.weights);
    prepare_soil(soil, source, "Parameters :\nFc\t1e6\nBeta\t60\n");
    const auto m = static_cast<int32_t>(c.weights.size());
    source.current_rain = 4.0;
    source.current_evaporation = 0.0;
    // First step after the initial conditions: zero inputs and fluxes at the first stage.
    soil.current_step = 1;
    soil.rk_stage = 1;
    soil.compute_one_time_step();
    EXPECT_EQ(soil.u.dxdt, 0.0) << m << " stages";
    for (int32_t s = 2; s <= m; ++s) run_stage(soil, s);
    source.current_rain = 8.0;
    soil.current_step = 2;
    for (int32_t s = 1; s <= m; ++s) {
      soil.rk_stage = s;
      soil.compute_one_time_step();
      EXPECT_EQ(soil.u.dxdt, c.stage_rain[s - 1]) << m << " stages, stage " << s;
      soil.rk_stage = -s;
      soil.compute_one_time_step();
    }
  }
}

// Part of the worked case of the soil module: Fc 250, Beta 2.5, PWP 0.5, U = 125 mm.
constexpr const char* half_full_soil =
    "Parameters :\nFc\t250\nBeta\t2.5\nPWP\t0.5\nInitial conditions :\nU/FC\t0.5\n";

TEST(AdditionalModuleStages, OutflowLimitationScalesToTheWaterAvailableAndNeverFlipsASign) {
  struct Case {
    const char* what;
    double available, a, b;  // the water available and two outgoing rates (mm/h)
    bool limited;
    double a_after, b_after;
  };
  const std::vector<Case> cases{
      {"within", 3.0, 1.0, 2.0, false, 1.0, 2.0},
      {"scaled", 1.5, 1.0, 2.0, true, 0.5, 1.0},
      // A negative inflow (a spill that the overland flow exceeds) leaves less than nothing:
      // nothing goes out, where the quotient would reverse both rates.
      {"negative water", -0.5, 1.0, 2.0, true, 0.0, 0.0},
      // Nothing goes out of a store that receives slightly less than nothing: the quotient
      // would be infinite, and the zero rates NaN.
      {"zero rates", -7.7e-34, 0.0, 0.0, true, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    double a = c.a;
    double b = c.b;
    EXPECT_EQ(STORAGE_MODULE::limit_outflows(c.available, a, b), c.limited) << c.what;
    EXPECT_EQ(a, c.a_after) << c.what;
    EXPECT_EQ(b, c.b_after) << c.what;
  }
}

TEST(AdditionalModuleStages, EulerAndHeunStepsFromTheFluxesOfTheLatestFluxPass) {
  VariantScope variant;
  ConsoleCapture console;
  const double q_half = 2.0 * std::pow(0.5, 2.5);  // recharge at U = 125 under 2 mm/h
  {
    // One stage of weight 1: U0 + dt f1, the fluxes then evaluated at the new state with the
    // new inputs.
    HYDRO_MODEL source;
    HBV_SOIL_PRODUCTION_MODEL soil;
    give_global_scheme(soil, {1.0});
    prepare_soil(soil, source, half_full_soil);
    source.current_rain = 2.0;
    source.current_evaporation = 0.1;
    run_step(soil, 1, 1);
    EXPECT_EQ(soil.u.x, 125.0);  // zero inputs and fluxes at the first stage
    EXPECT_DOUBLE_EQ(soil.qrech, q_half);
    EXPECT_EQ(soil.etr, 0.1);  // U = PWP Fc exactly: the potential rate
    source.current_rain = 1.0;
    source.current_evaporation = 0.2;
    run_step(soil, 2, 1);
    const double u2 = 125.0 + (2.0 - q_half - 0.1);
    EXPECT_DOUBLE_EQ(soil.u.x, u2);
    EXPECT_DOUBLE_EQ(soil.qrech, 1.0 * std::pow(u2 / 250.0, 2.5));
    EXPECT_DOUBLE_EQ(soil.etr, 0.2);
    EXPECT_EQ(soil.u.x0, soil.u.x);
    EXPECT_EQ(soil.u.xs, soil.u.x);
  }
  {
    // Heun: the second stage with the current inputs and the fluxes at the first stage value.
    HYDRO_MODEL source;
    HBV_SOIL_PRODUCTION_MODEL soil;
    give_global_scheme(soil, {0.5, 0.5});
    prepare_soil(soil, source, half_full_soil);
    source.current_rain = 2.0;
    source.current_evaporation = 0.1;
    run_step(soil, 1, 2);
    const double f2 = 2.0 - q_half - 0.1;
    EXPECT_DOUBLE_EQ(soil.u.x, 0.5 * 125.0 + 0.5 * (125.0 + f2));
  }
  {
    // A module that runs its own two stages does so in one call, with the fluxes of the latest
    // flux pass in both, and leaves its counter at 1.
    HYDRO_MODEL source;
    HBV_SOIL_PRODUCTION_MODEL soil;
    prepare_soil(soil, source, half_full_soil);
    ASSERT_EQ(soil.rk_stage_count, 2);
    source.current_rain = 2.0;
    source.current_evaporation = 0.1;
    soil.current_step = 1;
    soil.rk_stage = 1;
    soil.compute_one_time_step();
    EXPECT_EQ(soil.rk_stage, 1);
    EXPECT_DOUBLE_EQ(soil.u.x, 125.0 + 0.5 * 2.0);  // stage inputs 0 then 2, no flux yet
  }
}

TEST(AdditionalModuleStages, NegativeStageStoresAreClippedAndReportedBelowTheTolerance) {
  VariantScope variant;
  struct Case {
    double value;
    bool reported;
  };
  for (const Case& c : {Case{-5e-17, false}, Case{-2e-16, true}, Case{0.0, false}}) {
    ConsoleCapture console;
    HBV_SOIL_PRODUCTION_MODEL soil;
    HBV_UZ_PRODUCTION_MODEL uz;
    soil.time_step = uz.time_step = 1.0;
    soil.u = STORE{0.0, c.value, 0.0, 0.0};
    uz.su = STORE{0.0, c.value, 0.0, 0.0};
    console.clear();
    soil.stage_value_hbv_soil();
    uz.stage_value_hbv_uz();
    EXPECT_EQ(soil.u.xs, 0.0);
    EXPECT_FALSE(std::signbit(soil.u.xs));
    EXPECT_EQ(uz.su.xs, 0.0);
    const std::string expected =
        c.reported ? " WARNING : U is negative and might not be negligeable, s.t. U = -2e-16\n"
                     " WARNING : Su is negative and might not be negligeable, s.t. Su = -2e-16\n"
                   : "";
    EXPECT_EQ(console.text(), expected) << c.value;
  }
}

TEST(AdditionalModuleStages, ResultFilesOfAThreeStepSeriesForEachSavingChoice) {
  VariantScope variant;
  ConsoleCapture console;
  struct Case {
    int state;
    int fluxes;
  };
  for (const Case& c : {Case{1, 1}, Case{0, 1}, Case{1, 0}, Case{0, 0}}) {
    const std::string name = "s" + std::to_string(c.state) + "f" + std::to_string(c.fluxes);
    HBV_SOIL_PRODUCTION_MODEL soil;
    place(soil, name, 1800.0, 3600,
          "Internal variables to save :\nU\t" + std::to_string(c.state) + "\nQ out\t" +
              std::to_string(c.fluxes) + "\n");
    soil.initialise_model();
    EXPECT_EQ(soil.u_series.size(), c.state == 1 ? 3 : 0);
    EXPECT_EQ(soil.etr_series.size(), c.fluxes == 1 ? 3 : 0);
    const std::vector<double> u{1.5, -2.25, 12345.678901};
    const std::vector<double> q{0.0, 1e-6, 7.0};
    for (int32_t i = 1; i <= 3; ++i) {
      if (c.state == 1) soil.u_series(i) = u[i - 1];
      if (c.fluxes == 1) {
        soil.qrech_series(i) = q[i - 1];
        soil.qcap_series(i) = 2.0 * q[i - 1];
        soil.etr_series(i) = 3.0 * q[i - 1];
      }
    }
    soil.close_results();
    const auto file = [&](const std::string& suffix) { return test::temp_dir() / (name + suffix); };
    EXPECT_EQ(std::filesystem::exists(file("_U.txt")), c.state == 1) << name;
    EXPECT_EQ(std::filesystem::exists(file("_qrech.dat")), c.fluxes == 1) << name;
    if (c.state == 1) {
      EXPECT_EQ(test::read_file(file("_U.txt")), text_file(u));
      EXPECT_EQ(test::read_file(file("_U.dat")), data_file(u));
    }
    if (c.fluxes == 1) {
      const std::vector<double> qcap{0.0, 2e-6, 14.0};
      const std::vector<double> etr{0.0, 3e-6, 21.0};
      EXPECT_EQ(test::read_file(file("_qrech.txt")), text_file(q));
      EXPECT_EQ(test::read_file(file("_qcap.txt")), text_file(qcap));
      EXPECT_EQ(test::read_file(file("_etr.txt")), text_file(etr));
      EXPECT_EQ(test::read_file(file("_etr.dat")), data_file(etr));
    }
  }
}

TEST(AdditionalModuleStages, UpperZoneResultFilesTakeTheirSuffixesInOrder) {
  VariantScope variant;
  ConsoleCapture console;
  HBV_UZ_PRODUCTION_MODEL uz;
  place(uz, "z", 1800.0, 3600, "Internal variables to save :\nSu\t1\nQ out\t1\n");
  uz.initialise_model();
  HBV_SOIL_PRODUCTION_MODEL soil;
  uz.connect(soil, 21);
  const std::vector<double> su{3.0, 4.0, 5.0};
  for (int32_t i = 1; i <= 3; ++i) {
    uz.su_series(i) = su[i - 1];
    uz.qr_series(i) = 1.0 * i;
    uz.qif_series(i) = 2.0 * i;
    uz.qperc_series(i) = 3.0 * i;
  }
  // The capillary rise series holds what the soil's flux shows when the upper zone saves.
  soil.qcap = 0.75;
  uz.current_step = 2;
  uz.save_fluxes_hbv_uz();
  EXPECT_EQ(uz.qcap_series(2), 0.75);
  EXPECT_EQ(uz.qr_series(2), 0.0);  // the saver stores the current fluxes, none computed yet
  uz.qr_series(2) = 2.0;
  uz.qif_series(2) = 4.0;
  uz.qperc_series(2) = 6.0;
  uz.close_results();
  EXPECT_EQ(test::read_file(test::temp_dir() / "z_Su.txt"), text_file(su));
  EXPECT_EQ(test::read_file(test::temp_dir() / "z_qr.txt"), text_file({1.0, 2.0, 3.0}));
  EXPECT_EQ(test::read_file(test::temp_dir() / "z_qif.txt"), text_file({2.0, 4.0, 6.0}));
  EXPECT_EQ(test::read_file(test::temp_dir() / "z_qperc.dat"), data_file({3.0, 6.0, 9.0}));
  EXPECT_EQ(test::read_file(test::temp_dir() / "z_qcap.txt"), text_file({0.0, 0.75, 0.0}));
}

TEST(AdditionalModuleStages, ResultFileThatCannotBeWrittenStopsNamingIt) {
  VariantScope variant;
  ConsoleCapture console;
  HBV_UZ_PRODUCTION_MODEL uz;
  place(uz, "u", 3600.0, 7200, "Internal variables to save :\nSu\t1\n");
  uz.initialise_model();
  uz.output_path = (test::temp_dir() / "missing_folder" / "u").string();
  const std::string stopped = module_test::stop_of([&] { uz.close_results(); });
  EXPECT_NE(stopped.find("missing_folder/u_Su.txt"), std::string::npos) << stopped;
}

TEST(AdditionalModuleStages, ClearingZeroesTheSeriesFromAStep) {
  VariantScope variant;
  ConsoleCapture console;
  HBV_SOIL_PRODUCTION_MODEL soil;
  place(soil, "c", 3600.0, 3 * 3600, "Internal variables to save :\nU\t1\nQ out\t1\n");
  soil.initialise_model();
  const auto fill = [&] {
    for (int32_t i = 1; i <= 4; ++i) soil.u_series(i) = soil.etr_series(i) = i;
  };
  struct Case {
    std::optional<int32_t> from;
    std::vector<double> left;
  };
  for (const Case& c : {Case{std::nullopt, {0, 0, 0, 0}}, Case{1, {0, 0, 0, 0}},
                        Case{3, {1, 2, 0, 0}}, Case{5, {1, 2, 3, 4}}}) {
    fill();
    soil.clear_results(c.from);
    EXPECT_TRUE(test::all_close(soil.u_series, c.left, 0, 0));
    EXPECT_TRUE(test::all_close(soil.etr_series, c.left, 0, 0));
  }
}

TEST(AdditionalModuleStages, AParameterChangeRestartsFromTheRatioOfTheNewCapacity) {
  VariantScope variant;
  ConsoleCapture console;
  HYDRO_MODEL source;
  HBV_SOIL_PRODUCTION_MODEL soil;
  prepare_soil(soil, source, "Parameters :\nFc\t250\nInitial conditions :\nU/FC\t0.4\n");
  EXPECT_EQ(soil.u.x, 100.0);
  run_step(soil, 1, 2);
  const double row[3] = {100.0, 2.0, 0.5};
  soil.set_parameters_from_column_hbv_soil(row, 1, 3);
  EXPECT_EQ(soil.u.x, 40.0);
  EXPECT_EQ(soil.u.x0, 0.0);
  EXPECT_EQ(soil.rk_stage, -1);
  soil.current_step = 2;
  soil.rk_stage = 1;
  soil.compute_one_time_step();
  EXPECT_EQ(soil.u.x0, 40.0);  // the step starts from the new capacity's store
}

}  // namespace
}  // namespace nolt
