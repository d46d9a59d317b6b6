// What a 2D block hands out of its watched sections and cells: one matrix of (time, value)
// column pairs, and the history files written after its time loop beside its inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "../simulation_folder.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

// A history of the records (time t, value 10 t + offset) for t = 1 .. n, oldest first.
void fill_history(STACK& history, int32_t n, double offset) {
  history.init_stack(10.0 + offset, 1.0, -1);
  history.span = 1e30;
  for (int32_t t = 2; t <= n; ++t) history.push_stack_value(10.0 * t + offset, t);
}

// A block with watched sections and watched cells whose histories hold the record counts.
void watch(BLOCKS_2D_FV_PW& b, const std::vector<int32_t>& sections,
           const std::vector<int32_t>& cells) {
  b.watched_borders.section_count = int32_t(sections.size());
  if (!sections.empty()) b.watched_borders.sections.allocate(int64_t(sections.size()));
  for (size_t k = 0; k < sections.size(); ++k)
    fill_history(b.watched_borders.sections(int64_t(k) + 1).history, sections[k],
                 100.0 * double(k));
  b.watched_nodes.node_count = int32_t(cells.size());
  if (!cells.empty()) b.watched_nodes.histories.allocate(int64_t(cells.size()));
  for (size_t k = 0; k < cells.size(); ++k)
    fill_history(b.watched_nodes.histories(int64_t(k) + 1), cells[k], 1000.0 + 100.0 * double(k));
}

TEST(BlockOutputs, HistoryMatrix) {
  const struct {
    const char* name;
    std::vector<int32_t> sections, cells;
    int64_t rows, columns;
  } cases[] = {
      {"two sections of 3 and 5 records, a cell of 4", {3, 5}, {4}, 5, 6},
      {"cells only", {}, {2, 3}, 3, 4},
      {"nothing watched", {}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BLOCKS_2D_FV_PW b;
    watch(b, c.sections, c.cells);
    const Array2<double> out = b.get_model_outputs();
    ASSERT_EQ(out.size(1), c.rows);
    ASSERT_EQ(out.size(2), c.columns);
    // Pair p holds the records of the p-th history, sections first, then 0.0 below them.
    std::vector<std::pair<int32_t, double>> pairs;
    for (size_t k = 0; k < c.sections.size(); ++k)
      pairs.push_back({c.sections[k], 100.0 * double(k)});
    for (size_t k = 0; k < c.cells.size(); ++k)
      pairs.push_back({c.cells[k], 1000.0 + 100.0 * double(k)});
    for (size_t p = 0; p < pairs.size(); ++p) {
      const int64_t time_column = 2 * int64_t(p) + 1;
      for (int64_t r = 1; r <= c.rows; ++r) {
        const bool held = r <= pairs[p].first;
        EXPECT_EQ(out(r, time_column), held ? double(r) : 0.0) << "row " << r << " pair " << p;
        EXPECT_EQ(out(r, time_column + 1), held ? 10.0 * double(r) + pairs[p].second : 0.0)
            << "row " << r << " pair " << p;
      }
    }
  }

  // The section and cell histories go beside the block's inputs, not into its output folder.
  {
    const std::string in = (test::temp_dir() / "inputs").string() + "/";
    const std::string out = (test::temp_dir() / "outputs").string() + "/";
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out);
    BLOCKS_2D_FV_PW b;
    b.set_simulation_paths(in, "case", out, "case");
    watch(b, {3, 5}, {4});
    b.write_history_files();
    EXPECT_TRUE(std::filesystem::exists(in + "case.hist"));
    EXPECT_TRUE(std::filesystem::exists(in + "case.histn"));
    EXPECT_TRUE(std::filesystem::is_empty(out));
    // One row per record of the first section's history.
    const std::string hist = test::read_file(in + "case.hist");
    EXPECT_EQ(std::count(hist.begin(), hist.end(), '\n'), 3);
  }

  // With mobile dams or tunnels their history log lies on the same ".hist" during the run: its
  // entries stay ahead of the sections' table.
  {
    const std::string in = (test::temp_dir() / "dams").string() + "/";
    std::filesystem::create_directories(in);
    BLOCKS_2D_FV_PW b;
    b.set_simulation_paths(in, "case", in, "case");
    b.second_log.open_log_file(in + "case", 0, ".hist");
    b.second_log.write_to_file("dam 1 regulated");
    watch(b, {3}, {});
    b.write_history_files();
    EXPECT_EQ(b.second_log.unit, 0);
    const std::string hist = test::read_file(in + "case.hist");
    EXPECT_NE(hist.find("dam 1 regulated"), std::string::npos);
    // The table follows whole, as a block without dams writes it.
    BLOCKS_2D_FV_PW plain;
    plain.set_simulation_paths(in, "plain", in, "plain");
    watch(plain, {3}, {});
    plain.write_history_files();
    const std::string table = test::read_file(in + "plain.hist");
    ASSERT_GT(hist.size(), table.size());
    EXPECT_EQ(hist.substr(hist.size() - table.size()), table);
    EXPECT_LT(hist.find("dam 1 regulated"), hist.size() - table.size());
  }

  // A lake whose cells lie in two variable infiltration zones (law 3, a fraction of the depth
  // per step), nothing watched: the run writes one record file per zone beside its inputs and
  // no section or cell history.
  const std::string dir = (test::temp_dir() / "zones").string() + "/";
  write_folder(dir, lake_bed, lake_depth);
  grid_array([](int32_t i, int32_t) {
    return i <= 6 ? 1.0f : 2.0f;
  }).write_array_within_size(dir + "simul.varinf");
  test::write_file(dir + "simul.varinfil", "2\n3\n2e-5\n3\n1e-5\n");
  {
    ConsoleCapture quiet;
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  }
  for (const char* file : {"simul_varinf1.hyd", "simul_varinf2.hyd"}) {
    SCOPED_TRACE(file);
    const std::string text = test::read_file(dir + file);
    // The record count, then one line per record: the initial one and one per iteration.
    EXPECT_EQ(std::stoi(text), iterations + 1);
  }
  for (const char* file : {"simul_varinf3.hyd", "simul.hist", "simul.histn"}) {
    EXPECT_FALSE(std::filesystem::exists(dir + file)) << file;
  }
}

}  // namespace
}  // namespace nolt::problems
