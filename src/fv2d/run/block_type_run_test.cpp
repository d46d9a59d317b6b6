// A described simulation run by its block type code: the class each code makes and the
// computation it runs, a code outside the table on the block the description holds, and no
// block at all.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/block_type_run.hpp"
#include "fv2d/run/simulation_setup_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string case_dir(const std::string& name) {
  return (test::temp_dir() / name).string() + "/";
}

bool has_result_set(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("bloc1", 0) == 0) return true;
  return false;
}

// The wet-bed dam break on 12 x 6 cells, 5 iterations.
void describe_dam_break(test::DESCRIBED_CASE& c, const std::string& dir) {
  test::describe(c, dir, 12, 6, [](int32_t, int32_t) { return 0.0f; },
                 [&c](int32_t i, int32_t j) { return !c.inner(i, j) ? 0.0f : i <= 6 ? 2.0f : 1.0f; });
  c.setup.maximum_iterations = 5;
}

std::string run_until_stop(SIMULATION_SETUP_2D_FV& s) {
  ConsoleCapture console;
  try {
    run_block_simulation(s);
  } catch (const ProcessStop& stop) {
    return stop.message();
  }
  return "";
}

TEST(RunBlockSimulation, TypeCodes) {
  // Codes 3, 4 and 6 make their class and run its time loop. Code 6 carries a quantity (model
  // code 4) on a steady flow of 0.25 m2/s along x, whose speed sets the time step.
  struct CASE {
    int32_t code;
    int32_t model;
    const std::type_info& type;
  };
  for (const CASE& k : {CASE{3, 20, typeid(BLOCKS_2D_FV_PW)}, CASE{3, 6, typeid(BLOCKS_2D_FV_PW)},
                        CASE{4, 20, typeid(BLOCKS_2D_FV_PW_WETANDDRY)},
                        CASE{6, 4, typeid(BLOCKS_2D_FV_CONVECTION_DIFFUSION)}}) {
    SCOPED_TRACE(k.code);
    const std::string dir = case_dir("code_" + std::to_string(k.code) + "_" + std::to_string(k.model));
    test::DESCRIBED_CASE c;
    describe_dam_break(c, dir);
    const NOLT_REAL_2D tracer =
        test::cell_array(12, 6, [&c](int32_t i, int32_t j) { return c.inner(i, j) ? 0.5f : 0.0f; });
    c.setup.fifth_unknown_real = &tracer;
    if (k.code == 6)
      c.qx = test::cell_array(12, 6, [&c](int32_t i, int32_t j) { return c.inner(i, j) ? 0.25f : 0.0f; });
    c.setup.block_type_code = k.code;
    c.setup.model_code = k.model;
    EXPECT_EQ(run_until_stop(c.setup), "");
    ASSERT_TRUE(c.setup.simulated_block);
    BLOCKS_2D_FV_PW& b = *c.setup.simulated_block;
    EXPECT_EQ(typeid(b), k.type);
    EXPECT_EQ(b.model_code, k.model);
    EXPECT_EQ(b.iteration, 5);
    EXPECT_GT(b.current_time, 0.0);
    EXPECT_TRUE(has_result_set(dir));
    // The initialisation saw the model code: model 6 gives its cells coefficient 2 = 1.
    if (k.model == 6) {
      for (int32_t n = 1; n <= b.node_count; ++n)
        EXPECT_EQ(b.block_nodes(n)->coefficients()(2), 1.0) << n;
    }
  }

  // Code 5: the residence-time computation on a plug flow, no time loop. One row of 25 cells
  // of 1 m, depth 1, unit discharge 0.5 between imposed levels: the mean age in cell k is
  // k dx / u = 2 k.
  {
    const std::string dir = case_dir("code_5");
    constexpr int32_t length = 25;
    test::DESCRIBED_CASE c;
    test::describe(c, dir, length + 2, 3, [](int32_t, int32_t) { return 0.0f; },
                   [&c](int32_t i, int32_t j) { return c.inner(i, j) ? 1.0f : 0.0f; });
    c.qx = test::cell_array(length + 2, 3,
                            [&c](int32_t i, int32_t j) { return c.inner(i, j) ? 0.5f : 0.0f; });
    c.setup.index_borders.allocate_index_borders(2);
    c.setup.index_borders.first_indices(1) = 2;
    c.setup.index_borders.first_indices(2) = length + 2;
    for (int32_t n = 1; n <= 2; ++n) {
      c.setup.index_borders.second_indices(n) = 2;
      c.setup.index_borders.sides(n) = 1;
    }
    c.setup.border_condition_types = {2, 2};
    c.setup.border_condition_values = {1.0, 1.0};
    c.setup.maximum_iterations = 1;
    c.setup.block_type_code = 5;
    c.setup.model_code = 202;
    EXPECT_EQ(run_until_stop(c.setup), "");
    ASSERT_TRUE(c.setup.simulated_block);
    BLOCKS_2D_FV_PW& b = *c.setup.simulated_block;
    EXPECT_EQ(typeid(b), typeid(RESIDENCE_TIME_2D_IMPLICIT));
    EXPECT_EQ(b.iteration, 0);
    EXPECT_FALSE(has_result_set(dir));
    EXPECT_TRUE(std::filesystem::exists(dir + "simul_mean_age.bin"));
    const CELL_NUMBERS numbers(b.node_numbers, b);
    for (int32_t k = 1; k <= length; ++k) {
      const double age = b.block_nodes(numbers.get(k + 1, 2))->values().previous(5);
      EXPECT_TRUE(test::close(age, 2.0 * k, 0.0, 1e-9)) << k;
    }
  }

  // A code outside the table runs the block the description holds again: its class stays and
  // the description's model code reaches it before the initialisation. One cell keeps an
  // imposed depth.
  const std::string dir = case_dir("again");
  test::DESCRIBED_CASE c;
  describe_dam_break(c, dir);
  const NOLT_REAL_2D marker =
      test::cell_array(12, 6, [](int32_t i, int32_t j) { return i == 3 && j == 3 ? 1.0f : 0.0f; });
  c.setup.imposed_marker_real = &marker;
  c.setup.imposed_condition_type = 1;
  c.setup.imposed_value = 2.5;
  c.setup.block_type_code = 4;
  EXPECT_EQ(run_until_stop(c.setup), "");
  BLOCKS_2D_FV_PW* first = c.setup.simulated_block.get();
  ASSERT_NE(first, nullptr);
  const std::vector<double> after_five = [&] {
    std::vector<double> v;
    for (int32_t k = 1; k <= first->node_count; ++k) v.push_back(first->block_nodes(k)->values().previous(2));
    return v;
  }();
  for (int32_t code : {0, 7, -4}) {
    SCOPED_TRACE(code);
    c.setup.block_type_code = code;
    first->model_code = 999;
    EXPECT_EQ(run_until_stop(c.setup), "");
    EXPECT_EQ(c.setup.simulated_block.get(), first);
    EXPECT_EQ(typeid(*first), typeid(BLOCKS_2D_FV_PW_WETANDDRY));
    EXPECT_EQ(first->model_code, 20);
    // From the start again: the same five iterations give the same state.
    EXPECT_EQ(first->iteration, 5);
    std::vector<double> depth;
    for (int32_t k = 1; k <= first->node_count; ++k) depth.push_back(first->block_nodes(k)->values().previous(2));
    EXPECT_EQ(depth, after_five);
    EXPECT_EQ(first->strong_bc_nodes.count, 1);
  }
  // In NoltDll code 6 is outside the table: the block held runs again.
  {
    VariantScope dll(LibraryVariant::nolt_dll);
    c.setup.block_type_code = 6;
    EXPECT_EQ(run_until_stop(c.setup), "");
    EXPECT_EQ(c.setup.simulated_block.get(), first);
    EXPECT_EQ(typeid(*first), typeid(BLOCKS_2D_FV_PW_WETANDDRY));
  }

  // Outside the table with no block: a stop, and still no block.
  for (int32_t code : {0, 2, 7}) {
    SCOPED_TRACE(code);
    test::DESCRIBED_CASE none;
    describe_dam_break(none, case_dir("none_" + std::to_string(code)));
    none.setup.block_type_code = code;
    EXPECT_EQ(run_until_stop(none.setup),
              "No 2D block to run: the block type code " + std::to_string(code) +
                  " names no block class and the description holds no block");
    EXPECT_FALSE(none.setup.simulated_block);
  }
  {
    VariantScope dll(LibraryVariant::nolt_dll);
    test::DESCRIBED_CASE none;
    describe_dam_break(none, case_dir("none_dll"));
    none.setup.block_type_code = 6;
    EXPECT_NE(run_until_stop(none.setup).find("No 2D block to run"), std::string::npos);
    EXPECT_FALSE(none.setup.simulated_block);
  }
}

// A description of no Runge-Kutta stage sets the block up without one; a step of no stage
// would empty every cell, so the block is not run. Before, the run went on and its cells were
// left without water.
TEST(RunBlockSimulation, ABlockOfNoStageIsNotRun) {
  for (const int32_t stages : {0, -2}) {
    SCOPED_TRACE(stages);
    test::DESCRIBED_CASE c;
    describe_dam_break(c, case_dir("no_stage_" + std::to_string(stages + 2)));
    c.setup.runge_kutta_stages = stages;
    EXPECT_EQ(run_until_stop(c.setup),
              "Simulation description: runge_kutta_stages is " + std::to_string(stages) +
                  ": a step has 1 to 3 stages, and one of none would empty every cell");
    ASSERT_TRUE(c.setup.simulated_block);
    const BLOCKS_2D_FV_PW& b = *c.setup.simulated_block;
    EXPECT_EQ(b.iteration, 0);
    double water = 0.0;
    for (int32_t k = 1; k <= b.node_count; ++k) water += b.block_nodes(k)->values().previous(2);
    EXPECT_EQ(water, 5 * 4 * 2.0 + 5 * 4 * 1.0);  // the inner cells: 2 m up to i = 6, 1 m beyond
  }
}

}  // namespace
}  // namespace nolt
