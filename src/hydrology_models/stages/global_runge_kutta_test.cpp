// The sub-basin's Runge-Kutta set-up: what its modules keep, receive or lose of a scheme, and
// the holders it cannot reach.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using module_test::place;
using module_test::VariantScope;
using module_test::weights_of;

// An HBV sub-basin's four modules, or its first three only.
void build_hbv_modules(HYDRO_MODEL& subbasin, bool with_assessment) {
  subbasin.production_models.allocate(2);
  subbasin.production_models(1) = std::make_unique<HBV_SOIL_PRODUCTION_MODEL>();
  subbasin.production_models(2) = std::make_unique<HBV_UZ_PRODUCTION_MODEL>();
  subbasin.transfer_models.allocate(1);
  subbasin.transfer_models(1) = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
  subbasin.nb_production_models = 2;
  subbasin.nb_transfer_models = 1;
  if (with_assessment) {
    subbasin.assessment_models.allocate(1);
    subbasin.assessment_models(1) = std::make_unique<SUM_ASSESSMENT_MODEL>();
    subbasin.nb_assessment_models = 1;
  }
}

std::vector<MESH_GEN_HYDROLOGY*> modules_of(HYDRO_MODEL& s) {
  std::vector<MESH_GEN_HYDROLOGY*> all;
  for (int32_t i = 1; i <= s.nb_production_models; ++i)
    all.push_back(s.production_models(i).get());
  for (int32_t i = 1; i <= s.nb_transfer_models; ++i) all.push_back(s.transfer_models(i).get());
  for (int32_t i = 1; i <= s.nb_assessment_models; ++i)
    all.push_back(s.assessment_models(i).get());
  return all;
}

std::vector<double> values(const Array1<double>& a) { return {a.begin(), a.end()}; }

TEST(GlobalRungeKutta, OrderZeroBecomesOneAndTheModulesKeepTheirSchemes) {
  ConsoleCapture console;
  HYDRO_MODEL subbasin;
  build_hbv_modules(subbasin, true);
  auto& soil = *subbasin.production_models(1);
  soil.rk_stage_count = 3;
  soil.rk_coefficients = weights_of({0.1, 0.2, 0.7});
  subbasin.setup_global_runge_kutta();
  EXPECT_EQ(subbasin.rk_stage_count, 1);
  EXPECT_EQ(soil.rk_stage_count, 3);
  EXPECT_EQ(values(soil.rk_coefficients), (std::vector<double>{0.1, 0.2, 0.7}));
  auto& reservoir = *subbasin.transfer_models(1);
  EXPECT_EQ(reservoir.rk_stage_count, 2);  // the reservoir's own default
}

TEST(GlobalRungeKutta, TheSubbasinWeightsGoToEveryModule) {
  ConsoleCapture console;
  for (bool with_assessment : {true, false}) {
    HYDRO_MODEL subbasin;
    build_hbv_modules(subbasin, with_assessment);
    subbasin.rk_stage_count = 3;
    subbasin.rk_coefficients = weights_of({0.2, 0.3, 0.5});
    subbasin.setup_global_runge_kutta();
    const auto all = modules_of(subbasin);
    EXPECT_EQ(all.size(), with_assessment ? 4u : 3u);
    for (MESH_GEN_HYDROLOGY* m : all) {
      EXPECT_EQ(m->rk_stage_count, 0);
      EXPECT_EQ(values(m->rk_coefficients), (std::vector<double>{0.2, 0.3, 0.5}));
    }
    EXPECT_EQ(subbasin.rk_stage_count, 3);
    EXPECT_EQ(values(subbasin.rk_coefficients), (std::vector<double>{0.2, 0.3, 0.5}));
    EXPECT_EQ(console.text().find("ERROR"), std::string::npos);
  }
}

TEST(GlobalRungeKutta, WithoutWeightsTheModulesReadTheirOwnScheme) {
  VariantScope variant;
  ConsoleCapture console;
  HYDRO_MODEL subbasin;
  build_hbv_modules(subbasin, true);
  subbasin.rk_stage_count = 2;
  subbasin.setup_global_runge_kutta();
  for (MESH_GEN_HYDROLOGY* m : modules_of(subbasin)) {
    EXPECT_EQ(m->rk_stage_count, 0);
    EXPECT_FALSE(m->rk_coefficients.is_allocated());
  }
  // The soil's defaults install order 2 again, and its file gives its own scheme.
  auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(*subbasin.production_models(1));
  place(soil, "b_soil", 3600.0, 86400,
        "Calculation method :\nTemporal scheme\t1\nRK order\t3\nRK Coeff (1)\t0.2\n"
        "RK Coeff (2)\t0.3\n");
  soil.initialise_model();
  EXPECT_EQ(soil.rk_stage_count, 3);
  EXPECT_TRUE(test::all_close(soil.rk_coefficients, std::vector<double>{0.2, 0.3, 0.5}, 0, 1e-15));
}

TEST(GlobalRungeKutta, ANegativeOrderStopsNamingTheFileKeyAndValue) {
  ConsoleCapture console;
  HYDRO_MODEL distributed_stand_in;
  distributed_stand_in.directory = "/run";
  HYDRO_MODEL subbasin;
  build_hbv_modules(subbasin, true);
  subbasin.parent_model = &distributed_stand_in;
  subbasin.simulation_path = "/run/Subbasin_2/simul";
  subbasin.rk_stage_count = -1;
  auto& soil = *subbasin.production_models(1);
  soil.rk_stage_count = 3;
  // Without the stop the modules would await a global scheme that steps nothing.
  std::string message = "no stop";
  try {
    subbasin.setup_global_runge_kutta();
  } catch (const ProcessStop& e) {
    message = e.message();
  }
  EXPECT_EQ(message,
            "ERROR : \"RK order\" of the group \"Calculation method\" of /run/Main_model.param "
            "is -1: the sub-basin /run/Subbasin_2/simul takes 0 (each module its own scheme) or "
            "1 to 4 stages");
  EXPECT_EQ(soil.rk_stage_count, 3);
}

TEST(GlobalRungeKutta, AnEmptyHolderIsReportedAndSkipped) {
  ConsoleCapture console;
  HYDRO_MODEL subbasin;
  build_hbv_modules(subbasin, true);
  subbasin.production_models(2).reset();
  subbasin.nb_transfer_models = 2;  // a holder beyond the array
  subbasin.assessment_models(1).reset();
  subbasin.rk_stage_count = 1;
  subbasin.rk_coefficients = weights_of({1.0});
  console.clear();
  subbasin.setup_global_runge_kutta();
  EXPECT_EQ(
      console.text(),
      " ERROR : RK cannot be initialised before all the production modules are initialised !\n"
      " ERROR : RK cannot be initialised before all the transfer modules are initialised !\n"
      " ERROR : RK cannot be initialised before all the assessment modules are initialised !\n");
  EXPECT_EQ(subbasin.production_models(1)->rk_stage_count, 0);
  EXPECT_EQ(subbasin.transfer_models(1)->rk_stage_count, 0);
  subbasin.nb_transfer_models = 1;
}

}  // namespace
}  // namespace nolt
