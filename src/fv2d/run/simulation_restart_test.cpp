// A block that computes its simulation a second time: the start of the simulation kept by the
// first preparation comes back (levels, discharges, time, counters, the infiltration series'
// position, the watched section's history, the variable infiltration zone's record, the result
// files), so the second run stores, byte for byte, what a fresh block stores for the same
// folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/run/reference_folder_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

struct RUN {
  std::map<std::string, std::string> files;
  Array2<double> outputs;
  double end_time = 0.0;
  int32_t iterations = 0;
};

RUN computed(BLOCKS_2D_FV_PW& block, const fs::path& dir) {
  block.compute_model();
  block.close_results();
  RUN run{test::result_files(dir, true), block.get_model_outputs(), block.current_time,
          block.iteration};
  return run;
}

void expect_same(const RUN& a, const RUN& b, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.end_time, b.end_time);
  EXPECT_EQ(a.iterations, b.iterations);
  ASSERT_EQ(a.outputs.size(1), b.outputs.size(1));
  ASSERT_EQ(a.outputs.size(2), b.outputs.size(2));
  for (int64_t k = 1; k <= a.outputs.size(); ++k)
    EXPECT_EQ(a.outputs.data()[k - 1], b.outputs.data()[k - 1]);
  ASSERT_EQ(a.files.size(), b.files.size());
  for (const auto& [name, bytes] : a.files) {
    ASSERT_TRUE(b.files.count(name)) << name;
    EXPECT_TRUE(b.files.at(name) == bytes) << name;
  }
}

TEST(BlockSimulationStart, ASecondRunOnTheSameBlockStoresWhatAFreshBlockStores) {
  const fs::path root = test::temp_dir() / "nolt_block_restart";
  fs::remove_all(root);
  test::write_reference_folder(root / "fresh", 240, 0.5);
  test::write_reference_folder(root / "again", 240, 0.5);
  std::unique_ptr<BLOCKS_2D_FV_PW> fresh = initialise_simulation_folder(
      (root / "fresh").string() + "/", "simul", block_type_wet_and_dry, 20);
  const RUN reference = computed(*fresh, root / "fresh");
  ASSERT_EQ(reference.iterations, 240);
  ASSERT_EQ(reference.outputs.size(2), 2);  // the watched section
  ASSERT_FALSE(reference.files.empty());
  for (const char* history : {"simul.hist", "simul_varinf1.hyd"})
    EXPECT_EQ(reference.files.count(history), 1u) << history;

  std::unique_ptr<BLOCKS_2D_FV_PW> block = initialise_simulation_folder(
      (root / "again").string() + "/", "simul", block_type_wet_and_dry, 20);
  // The launcher's order: the start prepared, then the computation; twice, then a third time
  // and a third.
  for (const std::string what : {"first run", "second run", "third run"}) {
    // The second run is prepared under the 2D block's names of the two slots.
    if (what == "second run") {
      block->prepare_simulation_start_2d_fv();
      block->start_computation_2d_fv();
    } else {
      block->prepare_simulation_start();
    }
    expect_same(reference, computed(*block, root / "again"), what.c_str());
  }
  fresh->close_simulation_logs();
  block->close_simulation_logs();
  fs::remove_all(root);
}

// A block with a mobile dam, a tunnel or an exfiltration zone runs its simulation again: each
// later run stores what a fresh block stores, also after another folder ran on another block.
TEST(BlockSimulationStart, StructuresStartAgainOnEveryRun) {
  const fs::path root = test::temp_dir() / "nolt_block_restart_structures";
  for (const test::STRUCTURE_CASE& c : test::structure_cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    for (const char* folder : {"fresh", "again", "other"}) {
      test::write_reference_folder(root / folder, 150, 0.5);
      if (std::string(folder) != "other") c.write(root / folder);
    }
    std::unique_ptr<BLOCKS_2D_FV_PW> fresh = initialise_simulation_folder(
        (root / "fresh").string() + "/", "simul", block_type_wet_and_dry, 20);
    const RUN reference = computed(*fresh, root / "fresh");
    fresh->close_simulation_logs();
    ASSERT_EQ(reference.iterations, 150);

    std::unique_ptr<BLOCKS_2D_FV_PW> block = initialise_simulation_folder(
        (root / "again").string() + "/", "simul", block_type_wet_and_dry, 20);
    for (const char* what : {"first run", "second run", "third run"}) {
      block->prepare_simulation_start();
      expect_same(reference, computed(*block, root / "again"), what);
      // Another folder on another block between two runs.
      std::unique_ptr<BLOCKS_2D_FV_PW> other = initialise_simulation_folder(
          (root / "other").string() + "/", "simul", block_type_wet_and_dry, 20);
      computed(*other, root / "other");
      other->close_simulation_logs();
    }
    block->close_simulation_logs();
  }
  fs::remove_all(root);
}

// The start is kept by the first preparation, before any run: a block that has computed first
// has lost it, and its preparation stops instead of taking the end of its run for the start.
TEST(BlockSimulationStart, APreparationAfterAFirstRunStops) {
  const fs::path root = test::temp_dir() / "nolt_block_restart_late";
  fs::remove_all(root);
  test::write_reference_folder(root, 10, 0.5);
  std::unique_ptr<BLOCKS_2D_FV_PW> block =
      initialise_simulation_folder(root.string() + "/", "simul", block_type_wet_and_dry, 20);
  block->compute_model();
  try {
    block->prepare_simulation_start();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(),
              "The 2D block has computed before its start was kept: prepare_simulation_start "
              "cannot put it back at the start of its simulation");
  }
  EXPECT_EQ(block->iteration, 10);
  block->close_simulation_logs();
  fs::remove_all(root);
}

}  // namespace
}  // namespace nolt
