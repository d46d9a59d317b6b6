#include "results/grids/fd_grid_results.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A grid of nbx x nby cells of 2 m at (10, 20) whose nodes sit on the cells `has_node` keeps,
// numbered in the order given by `number` (not the column order), with two unknowns each.
struct Grid : MESH_2D_FD {
  Grid(int32_t nx, int32_t ny, const std::function<bool(int32_t, int32_t)>& has_node,
       bool reverse_numbers = false) {
    nbx = nx;
    nby = ny;
    dx = 2.0;
    dy = 2.0;
    origin.set_vertex(10.0, 20.0);
    output_path = (test::temp_dir() / "fd").string();
    NOLT_REAL_2D geometry;
    geometry.init_from_header_real_2d(get_mesh_header());
    node_numbers.init_from_array_nodes_mb_2d(geometry);
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t j = 1; j <= ny; ++j)
      for (int32_t i = 1; i <= nx; ++i)
        if (has_node(i, j)) cells.push_back({i, j});
    if (reverse_numbers) std::reverse(cells.begin(), cells.end());
    grid_nodes.allocate(int64_t(cells.size()));
    for (size_t k = 0; k < cells.size(); ++k) {
      auto node = std::make_unique<NODE_2D_FD>();
      node->i = cells[k].first;
      node->j = cells[k].second;
      node->number = int32_t(k + 1);
      node->init_node_2d_fd(2);
      node_numbers.set_value_at_ij_nodes_mb_2d(node->i, node->j, node->number);
      grid_nodes(int64_t(k + 1)) = std::move(node);
    }
    node_count = int32_t(cells.size());
  }
};

TEST(FdGridResults, ColumnListsInOrder) {
  // Nodes numbered from the last cell back: the list is still by column, rows increasing.
  Grid g(4, 3, [](int32_t i, int32_t j) { return j != 2 && (i + j) % 2 == 0; }, true);
  CSC_LIST_2D_FD csc;
  csc.init_csc_list_2d_fd(g.nby, g);
  int32_t n = -1;
  csc.build_csc_list_2d_fd(n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::vector<int32_t>(csc.row_indices.begin(), csc.row_indices.end()),
            (std::vector<int32_t>{1, 3, 1, 3}));
  // Column 2 holds no node.
  EXPECT_EQ(std::vector<int32_t>(csc.column_starts.begin(), csc.column_starts.end()),
            (std::vector<int32_t>{1, 3, 3, 5}));
  for (int32_t k = 1; k <= g.node_count; ++k) {
    g.grid_nodes(k)->values(1) = 10 * g.grid_nodes(k)->i + g.grid_nodes(k)->j;
    g.grid_nodes(k)->values(2) = -1.0;
  }
  csc.fill_csc_list_values_2d_fd(1);
  EXPECT_EQ(std::vector<double>(csc.values.begin(), csc.values.end()),
            (std::vector<double>{11, 31, 13, 33}));
  csc.fill_csc_list_values_2d_fd(2);
  EXPECT_EQ(std::vector<double>(csc.values.begin(), csc.values.end()),
            (std::vector<double>(4, -1.0)));
  EXPECT_THROW(csc.fill_csc_list_values_2d_fd(3), ProcessStop);

  // A rebuild after a node went: the lists are emptied first.
  g.node_numbers.set_value_at_ij_nodes_mb_2d(3, 3, 0);
  csc.build_csc_list_2d_fd(n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::vector<int32_t>(csc.column_starts.begin(), csc.column_starts.end()),
            (std::vector<int32_t>{1, 3, 3, 4}));

  // No node at all: nby + 1 starts, all 1.
  Grid none(3, 2, [](int32_t, int32_t) { return false; });
  CSC_LIST_2D_FD empty;
  empty.init_csc_list_2d_fd(none.nby, none);
  empty.build_csc_list_2d_fd(n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(std::vector<int32_t>(empty.column_starts.begin(), empty.column_starts.end()),
            (std::vector<int32_t>{1, 1, 1}));

  // The node numbers are looked up through their own header, not the grid's cell size.
  Grid wide(3, 1, [](int32_t i, int32_t) { return i != 2; });
  wide.dx = 1.0;
  CSC_LIST_2D_FD own;
  own.init_csc_list_2d_fd(wide.nby, wide);
  own.build_csc_list_2d_fd(n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::vector<int32_t>(own.row_indices.begin(), own.row_indices.end()),
            (std::vector<int32_t>{1, 3}));
}

TEST(FdGridResults, OperationsMustBeInstalled) {
  Grid g(2, 2, [](int32_t, int32_t) { return true; });
  fd_grid_result_operations() = {};
  EXPECT_THROW(g.init_result_files_2d_fd(), ProcessStop);
  install_fd_grid_result_operations();
  g.result_unknowns = {1, 2, 2};
  g.init_result_files_2d_fd();
  EXPECT_TRUE(std::filesystem::exists(g.output_path + ".HEAD"));
  EXPECT_TRUE(std::filesystem::exists(g.output_path + ".topini"));
  g.write_result_step_2d_fd();
  NOLT_RESULTS back;
  back.name = g.output_path;
  EXPECT_EQ(back.count_result_steps(), 1);
}

// `count` 4-byte words of the file from record `record` (records of 1000 bytes).
template <class T>
std::vector<T> words_at(const std::string& file, int32_t record, int32_t count) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<T> words(size_t(std::max(count, 0)));
  const size_t offset = size_t(record - 1) * size_t(result_record_length);
  if (offset + words.size() * 4 > bytes.size()) return {};
  std::memcpy(words.data(), bytes.data() + offset, words.size() * 4);
  return words;
}

TEST(FdGridResults, StepsOfAGridWithoutNodes) {
  // Every step keeps its step record and a structure of nby + 1 column starts, all 1.
  install_fd_grid_result_operations();
  Grid g(3, 2, [](int32_t, int32_t) { return false; });
  g.result_unknowns = {1, 2, 2};
  g.init_result_files_2d_fd();
  for (int32_t s = 1; s <= 2; ++s) {
    g.iteration = 10 * s;
    g.current_time = 0.5 * s;
    g.write_result_step_2d_fd();
  }
  NOLT_RESULTS back;
  back.name = g.output_path;
  ASSERT_EQ(back.count_result_steps(), 2);
  std::vector<int32_t> records;
  for (int32_t s = 1; s <= 2; ++s) {
    back.read_result_step(s);
    EXPECT_EQ(back.current.step_number, 10 * s);
    EXPECT_EQ(back.current.time, 0.5 * s);
    const NOLT_RESULT_BLOCK& block = back.current.blocks(1);
    EXPECT_EQ(block.value_count, 0) << s;
    records.push_back(block.structure_record);
    // No row index: the column starts follow in the step's first structure record.
    EXPECT_EQ(words_at<int32_t>(g.output_path + ".RCSR", block.structure_record, 3),
              (std::vector<int32_t>{1, 1, 1}))
        << s;
  }
  EXPECT_NE(records[0], records[1]);
}

TEST(FdGridResults, ValueFilesOfAStepShareOneRecordAndFollowTheUnknowns) {
  // Unknown 1 of a node is 10 i + j, unknown 2 its opposite; the unknowns of the three value
  // files change between the steps and the files follow from that step on.
  install_fd_grid_result_operations();
  Grid g(3, 2, [](int32_t i, int32_t j) { return !(i == 2 && j == 1); });
  for (int32_t k = 1; k <= g.node_count; ++k) {
    NODE_2D_FD& node = *g.grid_nodes(k);
    node.values(1) = 10.0 * node.i + node.j;
    node.values(2) = -node.values(1);
  }
  // Stored by column (j), rows (i) increasing: (1, 1), (3, 1), (1, 2), (2, 2), (3, 2).
  const std::vector<float> first{11, 31, 12, 22, 32};
  std::vector<float> second;
  for (const float v : first) second.push_back(-v);
  struct Step {
    std::array<int32_t, 3> unknowns;
    std::vector<float> rh, ruh, rvh;
  };
  const Step steps[] = {{{1, 2, 2}, first, second, second}, {{2, 1, 1}, second, first, first}};
  g.result_unknowns = steps[0].unknowns;
  g.init_result_files_2d_fd();
  for (const Step& s : steps) {
    g.result_unknowns = s.unknowns;
    g.write_result_step_2d_fd();
  }
  NOLT_RESULTS back;
  back.name = g.output_path;
  ASSERT_EQ(back.count_result_steps(), 2);
  int32_t previous_record = 0;
  for (int32_t s = 1; s <= 2; ++s) {
    back.read_result_step(s);
    const NOLT_RESULT_BLOCK& block = back.current.blocks(1);
    ASSERT_EQ(block.value_count, 5);
    EXPECT_GT(block.value_record, previous_record);
    previous_record = block.value_record;
    const Step& e = steps[s - 1];
    EXPECT_EQ(words_at<float>(g.output_path + ".RH", block.value_record, 5), e.rh) << s;
    EXPECT_EQ(words_at<float>(g.output_path + ".RUH", block.value_record, 5), e.ruh) << s;
    EXPECT_EQ(words_at<float>(g.output_path + ".RVH", block.value_record, 5), e.rvh) << s;
  }
}

}  // namespace
}  // namespace nolt
