// The HBV soil and upper-zone modules: their flux laws and outflow limitations on the worked
// cases, the laws the version and capillary switch choose, their parameter columns, exchange
// codes, activated variables and destruction.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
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

using module_test::place;
using module_test::VariantScope;

TEST(HbvModules, SoilFluxPassOnTheWorkedCases) {
  struct Case {
    const char* what;
    double fc, beta, pwp, cflux;
    bool capillary;
    double u, p, e;  // U0 = Us, stage rain and evapotranspiration
    double qrech, etr, qcap;
  };
  const double half = 2.0 * std::pow(0.5, 2.5);
  const std::vector<Case> cases{
      {"empty store", 250, 2.5, 0.5, 0.3, true, 0.0, 1.0, 0.5, 0.0, 0.0, 0.3},
      {"U at PWP Fc", 250, 2.5, 0.5, 0.0, false, 125.0, 0.0, 0.4, 0.0, 0.4, 0.0},
      {"half full", 250, 2.5, 0.5, 0.0, false, 125.0, 2.0, 0.1, half, 0.1, 0.0},
      {"above capacity", 250, 2.5, 0.5, 0.0, false, 252.0, 0.0, 0.0, 2.0, 0.0, 0.0},
      {"limited", 250, 2.5, 0.00001, 0.0, false, 0.01, 0.0, 1.0, 0.0, 0.01, 0.0},
      // 10 mm above Fc and a drain of 0.5 x 0.04 = 0.02 mm/h into the upper zone: the recharge
      // takes the rest, so that the store ends at Fc rather than 0.02 mm below it.
      {"capillary above Fc", 250, 2.5, 0.5, 0.5, true, 260.0, 0.0, 0.0, 10.0 - 0.02, 0.0, -0.02},
      // The store above Fc drains into the upper zone (qcap = -5 x 0.04 = -0.2 mm/h) under an
      // evaporation that takes more than the 260 mm it holds: the drain is scaled with the
      // other outflows, by 260 / (300 + 0.2), so that the store ends at 0 instead of below.
      {"capillary above Fc, emptied", 250, 2.5, 0.5, 5.0, true, 260.0, 0.0, 300.0, 0.0,
       300.0 * 260.0 / 300.2, -0.2 * 260.0 / 300.2},
  };
  ConsoleCapture console;
  for (const Case& c : cases) {
    HBV_SOIL_PRODUCTION_MODEL soil;
    soil.time_step = 1.0;
    soil.fc = c.fc;
    soil.beta = c.beta;
    soil.pwp = c.pwp;
    soil.cflux = c.cflux;
    soil.capillary_rise_law =
        c.capillary ? compute_capillary_rise_hbv_soil : compute_no_capillary_rise_hbv_soil;
    soil.u = STORE{0.0, c.u, c.u, 0.0};
    soil.rain.stage = c.p;
    soil.pet.stage = c.e;
    soil.compute_fluxes_hbv_soil();
    EXPECT_TRUE(test::close(soil.qrech, c.qrech, 1e-15, 1e-14)) << c.what;
    EXPECT_TRUE(test::close(soil.etr, c.etr, 1e-15, 1e-14)) << c.what;
    EXPECT_TRUE(test::close(soil.qcap, c.qcap, 1e-15, 1e-14)) << c.what;
  }
}

TEST(HbvModules, UpperZoneFluxPassOnTheWorkedCases) {
  struct Case {
    const char* what;
    int version;
    double alpha, su_max, kr, kif, kperc, su, qrech, qcap;
    double qr, qif, qperc, qcap_after;
  };
  const std::vector<Case> cases{
      {"at the threshold", 0, 0.0, 50, 0.5, 0.1, 0.2, 50.0, 1.0, 0.0, 0.0, 5.0, 10.0, 0.0},
      {"draining", 0, 0.0, 50, 0.5, 0.1, 0.2, 60.0, 1.0, 0.0, 5.0, 6.0, 12.0, 0.0},
      {"limited", 0, 0.0, 50, 7.0, 2.0, 3.0, 1.0, 0.0, 0.5, 0.0, 2.0 / 5.5, 3.0 / 5.5, 0.5 / 5.5},
      {"HBV-96, Alpha 0", 1, 0.0, 50, 0.5, 0.1, 0.2, 60.0, 1.0, 0.0, 5.0, 6.0, 12.0, 0.0},
      {"HBV-96, Alpha 0.5", 1, 0.5, 50, 0.0, 0.01, 0.0, 16.0, 1.0, 0.0, 0.0, 0.64, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    HBV_SOIL_PRODUCTION_MODEL soil;
    HBV_UZ_PRODUCTION_MODEL uz;
    soil.qrech = c.qrech;
    soil.qcap = c.qcap;
    uz.connect(soil, 20);
    uz.connect(soil, 21);
    uz.time_step = 1.0;
    uz.hbv_version = c.version;
    uz.install_procedures();
    uz.alpha = c.alpha;
    uz.su_max = c.su_max;
    uz.kr = c.kr;
    uz.kif = c.kif;
    uz.kperc = c.kperc;
    uz.su = STORE{0.0, c.su, c.su, 0.0};
    uz.compute_fluxes_hbv_uz();
    EXPECT_TRUE(test::close(uz.qr, c.qr, 1e-15, 1e-14)) << c.what;
    EXPECT_TRUE(test::close(uz.qif, c.qif, 1e-15, 1e-14)) << c.what;
    EXPECT_TRUE(test::close(uz.qperc, c.qperc, 1e-15, 1e-14)) << c.what;
    EXPECT_TRUE(test::close(soil.qcap, c.qcap_after, 1e-15, 1e-14)) << c.what;  // in place
    uz.derivative_hbv_uz();
    EXPECT_TRUE(
        test::close(uz.su.dxdt, c.qrech - (c.qr + c.qif + c.qperc + c.qcap_after), 1e-14, 1e-14))
        << c.what;
  }
}

TEST(HbvModules, VersionAndCapillarySwitchChooseTheLawAndTheColumn) {
  VariantScope variant;
  struct Case {
    int version;
    std::optional<int> switch_value;
    bool on;
    const char* log;
  };
  const std::vector<Case> cases{{0, 1, true, "HBV-0 was selected"},
                                {0, 2, false, "HBV-0 was selected"},
                                {0, std::nullopt, false, "HBV-0 was selected"},
                                {1, std::nullopt, true, "HBV-96 was selected"},
                                {1, 2, true, "HBV-96 was selected"},
                                {1, 0, false, "HBV-96 was selected"}};
  for (const Case& c : cases) {
    ConsoleCapture console;
    HBV_SOIL_PRODUCTION_MODEL soil;
    std::string file = "Parameters :\nCFLUX\t0.25\nModel characteristics :\nHBV version\t" +
                       std::to_string(c.version) + "\n";
    if (c.switch_value) file += "With Capillary\t" + std::to_string(*c.switch_value) + "\n";
    place(soil, "v", 3600.0, 86400, file);
    soil.initialise_model();
    const std::string what = std::to_string(c.version) + "/" +
                             (c.switch_value ? std::to_string(*c.switch_value) : "absent");
    EXPECT_EQ(soil.capillary_rise_law == compute_capillary_rise_hbv_soil, c.on) << what;
    EXPECT_EQ(soil.with_capillary, c.on ? 1 : 0) << what;
    EXPECT_NE(console.text().find(c.log), std::string::npos) << what;
    Array1<int32_t> ids;
    int32_t sets = 0;
    int32_t count = 0;
    soil.list_parameters(ids, sets, count);
    const std::vector<int32_t> expected =
        c.on ? std::vector<int32_t>{50, 51, 52, 58} : std::vector<int32_t>{50, 51, 52};
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(count, static_cast<int32_t>(expected.size())) << what;
    EXPECT_TRUE(test::all_close(ids, expected, 0, 0)) << what;
  }
}

TEST(HbvModules, UpperZoneVersionDecidesAlphaAndItsColumn) {
  VariantScope variant;
  struct Case {
    int version;
    double alpha;  // after reading "Alpha 0.7"
    std::vector<int32_t> ids;
  };
  for (const Case& c : {Case{0, 0.0, {53, 54, 55, 56}}, Case{1, 0.7, {53, 54, 55, 56, 59}}}) {
    ConsoleCapture console;
    HBV_UZ_PRODUCTION_MODEL uz;
    place(uz, "z", 3600.0, 86400,
          "Parameters :\nAlpha\t0.7\nModel characteristics :\nHBV version\t" +
              std::to_string(c.version) + "\n");
    uz.initialise_model();
    EXPECT_EQ(uz.alpha, c.alpha);
    EXPECT_EQ(uz.interflow_law == compute_nonlinear_interflow_hbv_uz, c.version == 1);
    Array1<int32_t> ids;
    int32_t sets = 0;
    int32_t count = 0;
    uz.list_parameters(ids, sets, count);
    EXPECT_EQ(count, static_cast<int32_t>(c.ids.size()));
    EXPECT_TRUE(test::all_close(ids, c.ids, 0, 0));
  }
}

TEST(HbvModules, ParameterColumnsGoOutAndComeBackInTheirPlaces) {
  VariantScope variant;
  ConsoleCapture console;
  HBV_SOIL_PRODUCTION_MODEL soil;
  place(soil, "p", 3600.0, 86400,
        "Model characteristics :\nHBV version\t1\nInitial conditions :\nU/FC\t0.5\n");
  soil.initialise_model();
  // The sub-basin's row in a matrix of two rows: the soil's values one row apart.
  std::vector<double> matrix(10, -1.0);
  const std::vector<double> values{300.0, 1.5, 0.7, 0.2};
  for (size_t k = 0; k < values.size(); ++k) matrix[2 * k] = values[k];
  soil.put_values_from_exchange(matrix.data(), 2, 4, 0);
  EXPECT_EQ(soil.fc, 300.0);
  EXPECT_EQ(soil.beta, 1.5);
  EXPECT_EQ(soil.pwp, 0.7);
  EXPECT_EQ(soil.cflux, 0.2);
  EXPECT_EQ(soil.u.x, 150.0);  // the ratio of the file times the new capacity
  std::vector<double> out(10, -1.0);
  soil.get_values_for_exchange(out.data(), 2, 4, 0);
  EXPECT_TRUE(
      test::all_close(out, std::vector<double>{300, -1, 1.5, -1, 0.7, -1, 0.2, -1, -1, -1}, 0, 0));
  // A row narrower than the column takes only what fits.
  std::vector<double> narrow(3, -1.0);
  soil.get_values_for_exchange(narrow.data(), 1, 3, 0);
  EXPECT_TRUE(test::all_close(narrow, std::vector<double>{300, 1.5, 0.7}, 0, 0));

  HBV_UZ_PRODUCTION_MODEL uz;
  place(uz, "q", 3600.0, 86400, "Model characteristics :\nHBV version\t0\n");
  uz.initialise_model();
  const std::vector<double> in{40.0, 1.0, 0.5, 0.25, 9.0};
  uz.put_values_from_exchange(in.data(), 1, 5, 0);
  EXPECT_EQ(uz.alpha, 0.0);  // not in the HBV-0 column
  std::vector<double> back(5, -1.0);
  uz.get_values_for_exchange(back.data(), 1, 5, 0);
  EXPECT_TRUE(test::all_close(back, std::vector<double>{40.0, 1.0, 0.5, 0.25, -1.0}, 0, 0));
}

TEST(HbvModules, ExchangeCodesNameTheFluxesAndInputs) {
  ConsoleCapture console;
  HYDRO_MODEL subbasin;
  HBV_SOIL_PRODUCTION_MODEL soil;
  HBV_UZ_PRODUCTION_MODEL uz;
  double other = 0.0;
  struct Case {
    MESH_GEN* module;
    int32_t code;
    const double* expected;
  };
  for (const Case& c : {Case{&soil, 20, &soil.qrech}, Case{&soil, 21, &soil.qcap},
                        Case{&soil, 22, &other}, Case{&uz, 7, &uz.qif}, Case{&uz, 8, &uz.qr},
                        Case{&uz, 22, &uz.qperc}, Case{&uz, 20, &other}}) {
    double* reference = &other;
    if (c.module == &soil) soil.get_output_pointer_hbv_soil(reference, c.code);
    if (c.module == &uz) uz.get_output_pointer_hbv_uz(reference, c.code);
    EXPECT_EQ(reference, c.expected) << c.code;
  }
  soil.connect(subbasin, 2);
  EXPECT_EQ(soil.rain.link, nullptr);
  soil.connect(subbasin, 1);
  soil.connect(subbasin, 3);
  EXPECT_EQ(soil.rain.link, &subbasin.current_rain);
  EXPECT_EQ(soil.pet.link, &subbasin.current_evaporation);
  uz.connect(soil, 20);
  uz.connect(soil, 21);
  uz.connect(soil, 3);
  EXPECT_EQ(uz.recharge_link, &soil.qrech);
  EXPECT_EQ(uz.capillary_link, &soil.qcap);
}

TEST(HbvModules, ActivatedVariablesListAndCopyTheSavedSeries) {
  VariantScope variant;
  ConsoleCapture console;
  HBV_SOIL_PRODUCTION_MODEL soil;
  place(soil, "a", 3600.0, 7200, "Internal variables to save :\nU\t0\nQ out\t1\n");
  soil.initialise_model();
  Array1<int32_t> list;
  soil.list_activated_variables_hbv_soil(list);
  EXPECT_TRUE(test::all_close(list, std::vector<int32_t>{910, 904, 907}, 0, 0));
  HBV_UZ_PRODUCTION_MODEL uz;
  place(uz, "b", 3600.0, 7200, "Internal variables to save :\nSu\t1\nQ out\t1\n");
  uz.initialise_model();
  uz.list_activated_variables_hbv_uz(list);
  EXPECT_TRUE(test::all_close(list, std::vector<int32_t>{901, 902, 909, 906, 907}, 0, 0));
  for (int32_t t = 1; t <= 3; ++t) uz.su_series(t) = 10.0 * t;
  Array2<double> matrix;
  uz.copy_activated_variables_hbv_uz(matrix);
  ASSERT_EQ(matrix.size(1), 3);
  ASSERT_EQ(matrix.size(2), 5);
  EXPECT_EQ(matrix(2, 3), 20.0);  // Su in the third column
  HBV_SOIL_PRODUCTION_MODEL quiet;
  place(quiet, "c", 3600.0, 7200);
  quiet.initialise_model();
  quiet.list_activated_variables_hbv_soil(list);
  EXPECT_EQ(list.size(), 0);
  quiet.copy_activated_variables_hbv_soil(matrix);
  EXPECT_FALSE(matrix.is_allocated());
}

TEST(HbvModules, DestructionIsAnnounced) {
  ConsoleCapture console;
  {
    HBV_SOIL_PRODUCTION_MODEL soil;
    HBV_UZ_PRODUCTION_MODEL uz;
  }
  EXPECT_EQ(console.text(),
            " Destructing the HBV_UZ_production_model object ...\n"
            " Destructing the HBV_soil_production_model object ...\n");
}

}  // namespace
}  // namespace nolt
