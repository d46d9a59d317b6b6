// The HBV sub-basin's stages run on its modules' classes give the bits of the sub-basin's own
// stage loop, step by step, through a year of showers that make the base-flow reservoir cut
// its negative stages and the upper zone spill, for both interflow laws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/subbasin/subbasin_module_factory.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_stage_runner.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr int32_t hours = 24 * 120;

// An HBV sub-basin with its default module files, hourly steps over 120 days of showers and a
// daily evaporation cycle.
void build_hbv(HYDRO_MODEL& s) { module_test::build_showery_subbasin(s, 9, hours); }

// What a step leaves: the outflow and the state of every module.
std::vector<double> step_state(HYDRO_MODEL& s) {
  const auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
  const auto& uz = static_cast<HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
  const auto& bf = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
  return {*s.output_references(1),
          soil.u.x,
          soil.u.xs,
          soil.qrech,
          soil.qcap,
          soil.etr,
          uz.su.x,
          uz.su.xs,
          uz.qr,
          uz.qif,
          uz.qperc,
          bf.outflow_new,
          bf.outflow_start,
          bf.outflow_stage,
          bf.inflow_end,
          static_cast<double>(s.stage),
          static_cast<double>(soil.rk_stage),
          static_cast<double>(bf.rk_stage)};
}

struct YEAR {
  std::vector<std::vector<double>> states;
  std::string console;
};

YEAR run_year(bool with_runner, bool hbv96) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  if (!with_runner) set_subbasin_stage_runner(9, nullptr);
  EXPECT_EQ(subbasin_stage_runner(9), with_runner ? &run_hbv_subbasin_stages : nullptr);
  ConsoleCapture console;
  HYDRO_MODEL s;
  build_hbv(s);
  if (hbv96) {
    auto& uz = static_cast<HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
    uz.hbv_version = 1;
    uz.alpha = 0.5;
  }
  console.clear();
  YEAR year;
  for (int32_t k = 1; k <= hours; ++k) {
    s.time_index = k;
    s.current_time = (k - 1) * 3600.0;
    s.iterate_one_step_subbasin();
    year.states.push_back(step_state(s));
  }
  year.console = console.text();
  install_subbasin_module_factory();
  return year;
}

TEST(HbvStageRunner, GivesTheBitsOfTheSubbasinsOwnStageLoop) {
  for (const bool hbv96 : {false, true}) {
    SCOPED_TRACE(hbv96 ? "HBV-96" : "HBV-0");
    const YEAR own = run_year(false, hbv96);
    const YEAR direct = run_year(true, hbv96);
    ASSERT_EQ(own.states.size(), direct.states.size());
    double largest_outflow = 0.0;
    for (size_t k = 0; k < own.states.size(); ++k) {
      ASSERT_EQ(own.states[k].size(), direct.states[k].size());
      ASSERT_EQ(std::memcmp(own.states[k].data(), direct.states[k].data(),
                            own.states[k].size() * sizeof(double)),
                0)
          << "step " << k + 1;
      largest_outflow = std::max(largest_outflow, own.states[k][0]);
    }
    EXPECT_EQ(own.console, direct.console);
    // The showers make the basin run off; the reservoir's warnings of negative stages, if
    // any, are those of the sub-basin's own loop (the consoles above are equal).
    EXPECT_GT(largest_outflow, 0.1);
  }
}

TEST(HbvStageRunner, OtherModulesAreLeftToTheSubbasin) {
  ConsoleCapture console;
  HYDRO_MODEL s;
  RESERVOIR_TRANSFER_MODEL reservoir;
  MESH_GEN_HYDROLOGY* four[4] = {&reservoir, &reservoir, &reservoir, &reservoir};
  s.rk_stage_count = 2;
  EXPECT_FALSE(run_hbv_subbasin_stages(s, four, 4));
  EXPECT_FALSE(run_hbv_subbasin_stages(s, four, 3));
  EXPECT_EQ(reservoir.rk_stage, 1);
}

// The HBV sub-basin's modules, their settings and their wiring, with the sub-basin's own
// scheme (order 3) and without one (order 0).
TEST(HbvStageRunner, SubbasinComposesFourModulesAndSumsItsThreeFlows) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  for (const int32_t order : {0, 3}) {
    SCOPED_TRACE(order);
    std::filesystem::remove_all(test::temp_dir());
    std::filesystem::create_directories(test::temp_dir());
    HYDRO_MODEL s;
    module_test::lay_out_subbasin(s, 9, 24, 3600.0, order);
    ConsoleCapture console;
    s.initialise_model();
    EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << console.text();
    EXPECT_EQ(s.rk_stage_count, order == 0 ? 1 : order);
    ASSERT_EQ(s.nb_production_models, 2);
    ASSERT_EQ(s.nb_transfer_models, 1);
    ASSERT_EQ(s.nb_assessment_models, 1);
    auto* soil = dynamic_cast<HBV_SOIL_PRODUCTION_MODEL*>(&s.module_at(1, 1));
    auto* uz = dynamic_cast<HBV_UZ_PRODUCTION_MODEL*>(&s.module_at(1, 2));
    auto* bf = dynamic_cast<RESERVOIR_TRANSFER_MODEL*>(&s.module_at(2, 1));
    auto* sum = dynamic_cast<SUM_ASSESSMENT_MODEL*>(&s.module_at(3, 1));
    ASSERT_TRUE(soil && uz && bf && sum);
    const std::string stem = test::temp_dir().string() + "/simul";
    const std::pair<MESH_GEN_HYDROLOGY*, const char*> modules[] = {
        {soil, "_soil"}, {uz, "_UZ"}, {bf, "_bf"}, {sum, "_out"}};
    for (const auto& [module, suffix] : modules) {
      SCOPED_TRACE(suffix);
      EXPECT_EQ(module->model_code, 9);
      EXPECT_EQ(module->simulation_path, stem + suffix);
      // Every module but the sum writes its defaults beside its parameter file.
      EXPECT_EQ(std::filesystem::exists(stem + suffix + ".param.default"),
                std::string(suffix) != "_out");
      // With the sub-basin's scheme the modules run none of their own.
      if (order != 0) {
        EXPECT_EQ(module->rk_stage_count, 0);
      }
    }
    // The sum's terms, the water of the step of each: the upper zone's near-surface flow
    // (8), its interflow (7), then the base flow (6); its total is the outflow.
    ASSERT_EQ(s.output_references.size(), 1);
    EXPECT_EQ(s.output_references(1), sum->get_value_pointer_by_kind(0, std::nullopt,
                                                                     std::nullopt, 0, 0, 0));
    ASSERT_EQ(sum->outflows.count, 3);
    const std::pair<MESH_GEN_HYDROLOGY*, int32_t> terms[] = {{uz, 8}, {uz, 7}, {bf, 6}};
    for (int32_t k = 1; k <= 3; ++k) {
      double* expected = nullptr;
      take_step_outflow_reference(*terms[k - 1].first, terms[k - 1].second, expected);
      ASSERT_NE(expected, nullptr) << k;
      EXPECT_EQ(sum->outflows.at(k), expected) << k;
    }
  }
}

}  // namespace
}  // namespace nolt
