// Blocks of model codes 6 and 7 made from their simulation folders: their rates scale the
// continuity by each cell's coefficient 2 / g, which the folder gives no file for. Model 6's
// cells take the coefficients of the set-up from a description; a dam break inside walls moves
// its water and keeps its volume under model 6, and under model 7 started at time 0 or resumed
// from a later start time.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_setup_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr int32_t nbx = 12;
constexpr int32_t nby = 6;

bool inside(int32_t i, int32_t j) { return i > 1 && i < nbx && j > 1 && j < nby; }

// The wet-bed dam break inside walls (no condition file): 1 m cells, depth 2 on the left half
// and 1 on the right, flat frictionless bed, one-stage steps at Courant number 0.25.
std::string dam_break_folder(const std::string& name, int32_t iterations, double start_time,
                             bool variable_time_step = true) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group("Time");
  p.add_integer_parameter(iterations, "Maximum iteration");
  p.add_double_parameter(1e9, "Maximum time");
  p.add_double_parameter(start_time, "Start Time");
  p.add_integer_parameter(variable_time_step ? 1 : 0, "Variable time step");
  p.add_group("Results");
  p.add_double_parameter(1e9, "Write frequency");
  p.add_integer_parameter(1, "Write type");
  p.add_group("Temporal scheme");
  p.add_integer_parameter(1, "RK model");
  p.add_double_parameter(0.25, "Courant Number");
  p.add_group("Spatial scheme");
  p.add_integer_parameter(1, "Reconstruction");
  p.add_group("Verbosity");
  p.add_integer_parameter(0, "Code Verbosity");
  p.write_parameters_to_file(dir + "simul.param");
  const auto grid = [](const test::CELL_FUNCTION& f) { return test::cell_array(nbx, nby, f); };
  grid([](int32_t i, int32_t j) {
    return inside(i, j) ? 1.0f : 0.0f;
  }).write_array_within_size(dir + "simul.nap");
  grid([](int32_t, int32_t) { return 0.0f; }).write_array_within_size(dir + "simul.top");
  grid([](int32_t i, int32_t j) {
    return !inside(i, j) ? 0.0f : i <= 6 ? 2.0f : 1.0f;
  }).write_array_within_size(dir + "simul.hbin");
  return dir;
}

double depth(const NODE_2D_PURE_WATER& c) { return c.values().previous(unknown_depth); }

// The cells of a model-6 block made from its folder take the coefficients that the set-up from
// a description gives without an array, whatever block type runs it; model 7's cells are
// left to its first step.
TEST(FolderModelCoefficients, ModelSixCellsTakeTheDefaultCoefficients) {
  struct CASE {
    int32_t block_type;
    int32_t model;
    double coefficient_2;
  };
  for (const CASE& k :
       {CASE{block_type_pure_water, 6, 1.0}, CASE{block_type_wet_and_dry, 6, 1.0},
        CASE{block_type_convection_diffusion, 6, 1.0}, CASE{block_type_pure_water, 7, 0.0}}) {
    SCOPED_TRACE(std::to_string(k.block_type) + " " + std::to_string(k.model));
    const std::string dir = dam_break_folder("folder_coefficients_set_up", 1, 0.0);
    ConsoleCapture quiet;
    std::unique_ptr<BLOCKS_2D_FV_PW> block =
        initialise_simulation_folder(dir, "simul", k.block_type, k.model);
    ASSERT_EQ(block->node_count, (nbx - 2) * (nby - 2));
    for (int32_t n = 1; n <= block->node_count; ++n) {
      const NODE_2D_PURE_WATER& c = *block->block_nodes(n);
      EXPECT_EQ(c.coefficients()(2), k.coefficient_2) << n;
      if (k.model == 6) {
        EXPECT_EQ(c.coefficients()(3), 0.0) << n;
      }
    }
    block->close_simulation_logs();
  }
}

// The dam break runs: the water moves (some cell's depth ends at least 0.05 m from where it
// started), the volume between the walls holds and the variable time step keeps its size.
// Model 6 runs its own step rule and outflow limiter, both scaled by coefficient 2; a cell
// array of coefficient 2 stands in for the folder's default where a case sets one.
TEST(FolderModelCoefficients, ScaledContinuityModelsMoveTheirWaterAndKeepTheirVolume) {
  struct CASE {
    const char* label;
    int32_t model;
    double start_time;
    int32_t steps;
    double fixed_step;     // 0: the variable time step
    double coefficient_2;  // 0: as the folder gives it
    double least_step;     // the smallest last variable step that holds (0: none checked)
  };
  // Model 6 with the default coefficient 2 of 1.0 runs 1000 steps only: on this case its
  // discharges grow with the simulated time whatever the step (the same 16.9 m2/s at 6 s with
  // fixed steps of 0.002 s and 0.001 s, unbounded by 10 s), so its variable step falls from
  // 0.125 s to 0.0047 s by step 1000 and to 2e-5 s by step 10^4. Coefficient 2 of 2.0 grows
  // the same way; 3.0, 4.0 and g hold.
  const CASE cases[] = {
      {"model 6", 6, 0.0, 1000, 0.0, 0.0, 0.0},
      {"model 6 with coefficient 2 = 4", 6, 0.0, 10000, 0.0, 4.0, 0.04},
      {"model 6 with coefficient 2 = g", 6, 0.0, 10000, 0.0, pure_water_gravity, 0.025},
      {"model 7 from time 0", 7, 0.0, 10000, 0.0, 0.0, 0.04},
      {"model 7 resumed at 10 s", 7, 10.0, 10000, 0.04, 0.0, 0.0},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.label);
    const std::string dir = dam_break_folder("folder_coefficients_" + std::to_string(&k - cases),
                                             k.steps, k.start_time, k.fixed_step == 0.0);
    ConsoleCapture quiet;
    std::unique_ptr<BLOCKS_2D_FV_PW> block =
        initialise_simulation_folder(dir, "simul", block_type_pure_water, k.model);
    BLOCKS_2D_FV_PW& b = *block;
    std::vector<double> start;
    for (int32_t n = 1; n <= b.node_count; ++n) {
      start.push_back(depth(*b.block_nodes(n)));
      if (k.coefficient_2 != 0.0) b.block_nodes(n)->coefficients()(2) = k.coefficient_2;
    }
    // A resumed run writes into the result set its driver holds open, with the driver's step.
    if (k.start_time != 0.0) b.init_result_files_2d_fv();
    if (k.fixed_step != 0.0) b.time_step = k.fixed_step;
    b.compute_model();
    ASSERT_EQ(b.iteration, k.steps);
    EXPECT_GT(b.current_time, k.start_time);
    EXPECT_GT(b.time_step, k.least_step);
    double volume = 0.0, after = 0.0, moved = 0.0;
    for (int32_t n = 1; n <= b.node_count; ++n) {
      const double h = depth(*b.block_nodes(n));
      volume += start[static_cast<size_t>(n - 1)];
      after += h;
      moved = std::max(moved, std::fabs(h - start[static_cast<size_t>(n - 1)]));
    }
    EXPECT_EQ(volume, 60.0);
    EXPECT_NEAR(after, volume, 1e-10 * volume);
    EXPECT_GT(moved, 0.05);
    b.close_results();
    b.close_simulation_logs();
  }
}

}  // namespace
}  // namespace nolt
