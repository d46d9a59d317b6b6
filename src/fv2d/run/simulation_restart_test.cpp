// A block that computes its simulation a second time: the start of the simulation kept by the
// first preparation comes back (levels, discharges, time, counters, the infiltration series'
// position, the watched section's history, the variable infiltration zone's record, the result
// files), so the second run stores, byte for byte, what a fresh block stores for the same
// folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/reference_folder_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "results/set_2d/nolt_results.hpp"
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

// The dam break cut at `iterations` iterations that writes its last state, started at `start`,
// its grid's origin moved to (x0, y0), its results stored with `precision` bytes a value.
void write_cut_dam_break(const fs::path& to, int32_t iterations, double start, double x0, double y0,
                         int32_t precision) {
  test::copy_dam_break_example(to, iterations);
  for (const char* array : {"simul.nap.txt", "simul.top.txt", "simul.hbin.txt", "simul.frot.txt"}) {
    std::string header = test::file_bytes(to / array);
    for (const auto& [key, value] : {std::pair{"OrigX :", x0}, std::pair{"OrigY :", y0}}) {
      const size_t at = header.find(key);
      ASSERT_NE(at, std::string::npos) << array;
      const size_t end = header.find('\n', at);
      char line[64];
      std::snprintf(line, sizeof line, "%s %.10f", key, value);
      header.replace(at, end - at, line);
    }
    std::ofstream(to / array, std::ios::binary) << header;
  }
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file((to / "simul.param").string());
  set.set_integer_value("Write last result", "Results", 1);
  set.set_integer_value("Precision", "Results", precision);
  set.write_parameters_to_file((to / "simul.param").string());
  // The start time, to the last digit, as the first key of its group.
  std::string text = test::file_bytes(to / "simul.param");
  char line[64];
  std::snprintf(line, sizeof line, "Start Time\t%.17E\n", start);
  const std::string group = " Time :\n";
  text.insert(text.find(group) + group.size(), line);
  std::ofstream(to / "simul.param", std::ios::binary) << text;
}

// Bed, depth and unit discharges of every cell at the current level.
std::vector<double> cell_states(BLOCKS_2D_FV_PW& block) {
  std::vector<double> states;
  for (int32_t k = 1; k <= block.node_count; ++k)
    for (int32_t u = 1; u <= 4; ++u) states.push_back(block.block_nodes(k)->values().previous(u));
  return states;
}

// A run of the dam break with its grid at (x0, y0), restarted after 30 of its 60 iterations
// from the result set of the first 30, compared with the whole run. A set in single precision
// gives the state to that precision (the bed, from its own file, as it was), and the run goes
// on from there. `in_place`: the first run's own folder restarts from its own result set.
void expect_restart_goes_on(double x0, double y0, int32_t precision, bool in_place) {
  const fs::path root = test::temp_dir() / "nolt_folder_restart_result_set";
  fs::remove_all(root);
  write_cut_dam_break(root / "whole", 60, 0.0, x0, y0, precision);
  write_cut_dam_break(root / "first", 30, 0.0, x0, y0, precision);
  std::unique_ptr<BLOCKS_2D_FV_PW> whole = initialise_simulation_folder(
      (root / "whole").string() + "/", "simul", block_type_wet_and_dry, 20);
  whole->compute_model();
  whole->close_results();
  std::unique_ptr<BLOCKS_2D_FV_PW> first = initialise_simulation_folder(
      (root / "first").string() + "/", "simul", block_type_wet_and_dry, 20);
  first->compute_model();
  first->close_results();
  ASSERT_GT(first->current_time, 0.0);

  const fs::path again = in_place ? root / "first" : root / "second";
  write_cut_dam_break(again, 30, first->current_time, x0, y0, precision);
  std::ofstream(again / "simul.scen")
      << " Initialisation from simul :\nInitialisation from prev simul\t.true.\n"
         "Simul filename\tsimul\nSimul directory\t"
      << (root / "first").string() << "/\n";
  std::unique_ptr<BLOCKS_2D_FV_PW> second =
      initialise_simulation_folder(again.string() + "/", "simul", block_type_wet_and_dry, 20);
  EXPECT_EQ(second->current_time, first->current_time);
  const std::vector<double> restarted = cell_states(*second);
  std::vector<double> stopped = cell_states(*first);
  if (precision == 4)
    for (double& v : stopped) v = static_cast<float>(v);
  ASSERT_EQ(restarted.size(), stopped.size());
  EXPECT_TRUE(restarted == stopped);
  if (precision == 4) {
    for (BLOCKS_2D_FV_PW* b : {whole.get(), first.get(), second.get()}) b->close_simulation_logs();
    fs::remove_all(root);
    return;
  }
  second->compute_model();
  second->close_results();
  EXPECT_EQ(second->iteration, 30);
  EXPECT_EQ(second->current_time, whole->current_time);
  const std::vector<double> ended = cell_states(*second), reference = cell_states(*whole);
  ASSERT_EQ(ended.size(), reference.size());
  int64_t differing = 0;
  for (size_t k = 0; k < ended.size(); ++k) differing += ended[k] != reference[k];
  EXPECT_EQ(differing, 0);
  // Its result set begins at the restart's time and ends where the whole run's does.
  NOLT_RESULTS stored;
  stored.name = (again / "bloc1").string();
  stored.read_result_header();
  const int32_t steps = stored.count_result_steps();
  ASSERT_GE(steps, 2);
  stored.read_result_step(1);
  EXPECT_EQ(stored.current.get_step_time(), first->current_time);
  stored.read_result_step(steps);
  EXPECT_EQ(stored.current.get_step_time(), whole->current_time);
  for (BLOCKS_2D_FV_PW* b : {whole.get(), first.get(), second.get()}) b->close_simulation_logs();
  fs::remove_all(root);
}

// A folder restarted from the result set of a run of the same folder (stored in double
// precision, its last state written) takes that run's last state and time, and its run goes on
// as the whole run does: after 30 + 30 iterations every cell holds, bit for bit, what the
// 60 iterations of one run give, at the same time. Also on a grid whose origin single
// precision does not hold, as the set stores it, from a set in single precision, and in the
// folder of the first run itself, whose set the restart replaces.
TEST(FolderRestart, ARunRestartedFromItsResultSetGoesOnAsTheWholeRun) {
  struct CASE {
    double x0, y0;
    int32_t precision;
    bool in_place;
  };
  for (const CASE& c : {CASE{0.0, 0.0, 8, false}, CASE{100.1, 50.3, 8, false},
                        CASE{100.1, 50.3, 4, false}, CASE{0.0, 0.0, 8, true}}) {
    SCOPED_TRACE(testing::Message() << "origin " << c.x0 << ", " << c.y0 << ", precision "
                                    << c.precision << (c.in_place ? ", in place" : ""));
    expect_restart_goes_on(c.x0, c.y0, c.precision, c.in_place);
  }
}

}  // namespace
}  // namespace nolt
