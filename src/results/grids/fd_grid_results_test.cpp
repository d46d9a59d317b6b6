#include "results/grids/fd_grid_results.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

}  // namespace
}  // namespace nolt
