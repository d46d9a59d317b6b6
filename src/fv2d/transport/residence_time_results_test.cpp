// The result writers of the residence-time blocks store unknown 5 alone: as the gridded array
// "_mean_age.bin", replaced at each call, or as one result step of the block's result set.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d/transport/residence_time_test_support.hpp"

namespace nolt {
namespace {

using test::CHANNEL;

CHANNEL four_cells() {
  CHANNEL c;
  c.length = 4;
  return c;
}

NODE_2D_PURE_WATER& cell(MESH_2D_FV& block, int32_t i) {
  return *block.block_nodes(CELL_NUMBERS(block.node_numbers, block).get(i, 2));
}

TEST(ResidenceTimeResults, MeanAgeArrayKeepsTheLastCall) {
  const std::string dir = test::channel_folder("array", four_cells());
  ConsoleCapture quiet;
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
  for (float v : {3.0f, 5.0f}) {
    for (int32_t i = 2; i <= 5; ++i) cell(*block, i).values().previous(5) = v * i;
    block->write_mean_age_step();
  }
  const NOLT_REAL_2D ages = test::read_grid(dir + "simul_mean_age.bin");
  for (int32_t i = 2; i <= 5; ++i) EXPECT_EQ(ages.values(i, 2), 5.0f * i);
  EXPECT_EQ(ages.values(1, 1), 0.0f);
  EXPECT_EQ(ages.values(6, 3), 0.0f);
  // No temporary is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST(ResidenceTimeResults, ResultStepHoldsUnknownFiveOnly) {
  const std::string dir = test::channel_folder("steps", four_cells());
  ConsoleCapture quiet;
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
  block->init_result_files_2d_fv();
  const auto sizes = [&] {
    std::map<std::string, uintmax_t> s;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().rfind("bloc1", 0) == 0)
        s[e.path().extension().string()] = std::filesystem::file_size(e.path());
    return s;
  };
  const std::map<std::string, uintmax_t> before = sizes();
  for (int32_t i = 2; i <= 5; ++i) cell(*block, i).values().previous(5) = 10.0 * i;
  block->RESIDENCE_TIME_2D_FV::write_results_2d_fv();
  const std::map<std::string, uintmax_t> after = sizes();
  EXPECT_GT(after.at(".RH"), before.at(".RH"));
  for (const char* unchanged : {".RUH", ".RVH"}) {
    ASSERT_EQ(before.count(unchanged), 1u) << unchanged;
    EXPECT_EQ(after.at(unchanged), before.at(unchanged)) << unchanged;
  }
}

// A block whose result set was never created in this run (it resumed at a later time) has no
// step to add to: the writer stops, naming the block, and writes no result file. A step that
// cannot be written whole stops too, and the set keeps only its whole steps.
TEST(ResidenceTimeResults, AStepWithoutAnOpenSetOrItsValueFileStops) {
  const std::string dir = test::channel_folder("no_set", four_cells());
  ConsoleCapture quiet;
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
  try {
    block->RESIDENCE_TIME_2D_FV::write_results_2d_fv();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "No result set is open for the block of " + block->output_path);
  }
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind("bloc1", 0), 0u) << e.path();

  // A step whose values cannot be written (a folder in the place of the value file) leaves
  // the header counting the steps written whole.
  block->init_result_files_2d_fv();
  block->RESIDENCE_TIME_2D_FV::write_results_2d_fv();
  std::filesystem::remove(dir + "bloc1.RH");
  std::filesystem::create_directory(dir + "bloc1.RH");
  EXPECT_THROW(block->RESIDENCE_TIME_2D_FV::write_results_2d_fv(), ProcessStop);
  EXPECT_EQ(block->result_set.current.steps_written, 1);
  NOLT_RESULTS reader;
  reader.init_result_object(dir + "bloc1", 1);
  EXPECT_EQ(reader.count_result_steps(), 1);
}

// Block type code 5 runs a simulation folder: one forward pass into "_mean_age.bin".
TEST(ResidenceTimeResults, SimulationFolderOfTypeCodeFive) {
  const CHANNEL c = four_cells();
  const std::string dir = test::channel_folder("folder", c);
  ConsoleCapture quiet;
  double last_age = 0.0;
  run_simulation_folder(dir, "simul", block_type_residence_time, 202,
                        [&](const MESH_2D_FV& b) {
                          last_age = cell(const_cast<MESH_2D_FV&>(b), 5).values().previous(5);
                        });
  EXPECT_TRUE(test::close(last_age, 4 * c.dx / 0.5, 0.0, 1e-9));
  const NOLT_REAL_2D ages = test::read_grid(dir + "simul_mean_age.bin");
  EXPECT_TRUE(test::close(ages.values(5, 2), 16.0, 0.0, 1e-6));
  for (const char* name : {"simul_before.fle", "simul_mean_age.bin"})
    EXPECT_TRUE(std::filesystem::exists(dir + name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir + "simul_mean_age1.bin"));
}

}  // namespace
}  // namespace nolt
