// The NAM sub-basin's stages run on its modules' classes give the bits of the sub-basin's own
// stage loop, step by step, through a wet year that makes the stores spill and limit their
// outflows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/subbasin/subbasin_module_factory.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_stage_runner.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr int32_t hours = 24 * 120;

// A NAM sub-basin with its default module files, hourly steps over 120 days of showers strong
// enough to fill the surface storage, and a daily evaporation cycle.
void build_nam(HYDRO_MODEL& s) {
  const std::string dir = test::temp_dir().string() + "/";
  std::FILE* f = std::fopen((dir + "simul_IF.param").c_str(), "w");
  std::fputs(" NAM parameters :\nLagtime\t3\t\n", f);
  std::fclose(f);
  module_test::build_showery_subbasin(s, 11, hours);
}

// What a step leaves: the outflow and the state of every module.
std::vector<double> step_state(HYDRO_MODEL& s) {
  const auto& ss = static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(s.module_at(1, 1));
  const auto& rz = static_cast<NAM_RZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
  const auto& of = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
  const auto& uh = static_cast<UH_TRANSFER_MODEL&>(s.module_at(2, 2));
  const auto& bf = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 3));
  return {*s.output_references(1),
          ss.U.x,
          ss.U.xs,
          ss.qof,
          ss.qif,
          ss.qinfil,
          ss.ea,
          ss.excess,
          rz.L.x,
          rz.L.xs,
          rz.erz,
          rz.qg,
          rz.L_ratio,
          of.outflow_new,
          of.outflow_stage,
          uh.outflow_new,
          bf.outflow_new,
          bf.outflow_stage,
          of.step_outflow,
          bf.step_outflow,
          static_cast<double>(s.stage),
          static_cast<double>(ss.rk_stage)};
}

std::vector<std::vector<double>> run_year(bool with_runner, bool nam_law) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  if (!with_runner) set_subbasin_stage_runner(11, nullptr);
  ConsoleCapture console;
  HYDRO_MODEL s;
  build_nam(s);
  static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1)).outflow_law =
      nam_law ? compute_nam_reservoir_outflow : compute_linear_reservoir_outflow;
  std::vector<std::vector<double>> states;
  for (int32_t k = 1; k <= hours; ++k) {
    s.time_index = k;
    s.current_time = (k - 1) * 3600.0;
    s.iterate_one_step_subbasin();
    states.push_back(step_state(s));
  }
  install_subbasin_module_factory();
  return states;
}

// Both laws of the overland-flow reservoir.
TEST(NamStageRunner, GivesTheBitsOfTheSubbasinsOwnStageLoop) {
  for (const bool nam_law : {false, true}) {
    SCOPED_TRACE(nam_law ? "NAM law" : "linear law");
    const auto own = run_year(false, nam_law);
    const auto direct = run_year(true, nam_law);
    ASSERT_EQ(own.size(), direct.size());
    double largest_outflow = 0.0;
    for (size_t k = 0; k < own.size(); ++k) {
      ASSERT_EQ(own[k].size(), direct[k].size());
      ASSERT_EQ(std::memcmp(own[k].data(), direct[k].data(), own[k].size() * sizeof(double)), 0)
          << "step " << k + 1;
      largest_outflow = std::max(largest_outflow, own[k][0]);
    }
    // The showers make the basin run off.
    EXPECT_GT(largest_outflow, 0.1);
  }
}

TEST(NamStageRunner, OtherModulesAreLeftToTheSubbasin) {
  ConsoleCapture console;
  HYDRO_MODEL s;
  RESERVOIR_TRANSFER_MODEL reservoir;
  MESH_GEN_HYDROLOGY* six[6] = {&reservoir, &reservoir, &reservoir,
                                &reservoir, &reservoir, &reservoir};
  s.rk_stage_count = 2;
  EXPECT_FALSE(run_nam_subbasin_stages(s, six, 6));
  EXPECT_FALSE(run_nam_subbasin_stages(s, six, 5));
  EXPECT_EQ(reservoir.rk_stage, 1);
}

}  // namespace
}  // namespace nolt
