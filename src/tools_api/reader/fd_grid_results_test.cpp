// A finite-difference grid's result files read back through the exports of the result reader.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "results/grids/fd_grid_results.hpp"
#include "test_support.hpp"
#include "tools_api/reader/results_reader.hpp"

namespace nolt {
namespace {

TEST(FdGridResults, ReadBackThroughTheExports) {
  install_fd_grid_result_operations();
  // 5 x 4 cells of 0.5 m at (3, 7), with a hole of two cells and a missing corner; nodes
  // numbered row by row, unlike the column order of the files.
  const int32_t nx = 5, ny = 4;
  const auto has_node = [](int32_t i, int32_t j) {
    return !((i == 3 && (j == 2 || j == 3)) || (i == 5 && j == 4));
  };
  MESH_2D_FD grid;
  grid.nbx = nx;
  grid.nby = ny;
  grid.dx = 0.5;
  grid.dy = 0.5;
  grid.origin.set_vertex(3.0, 7.0);
  grid.output_path = (test::temp_dir() / "grid").string();
  NOLT_REAL_2D geometry;
  geometry.init_from_header_real_2d(grid.get_mesh_header());
  grid.node_numbers.init_from_array_nodes_mb_2d(geometry);
  std::vector<NODE_2D_FD*> nodes;
  grid.grid_nodes.allocate(nx * ny - 3);
  int32_t k = 0;
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      if (!has_node(i, j)) continue;
      auto node = std::make_unique<NODE_2D_FD>();
      node->i = i;
      node->j = j;
      node->number = ++k;
      node->init_node_2d_fd(3);
      grid.node_numbers.set_value_at_ij_nodes_mb_2d(i, j, k);
      nodes.push_back(node.get());
      grid.grid_nodes(k) = std::move(node);
    }
  }
  grid.node_count = k;
  grid.result_unknowns = {3, 1, 2};
  grid.init_result_files_2d_fd();
  const auto value = [](int32_t u, int32_t i, int32_t j, int32_t s) {
    return 0.125 * u + 0.5 * i + 0.25 * j + 10.0 * s + 0.1;
  };
  for (int32_t s = 1; s <= 3; ++s) {
    for (NODE_2D_FD* node : nodes)
      for (int32_t u = 1; u <= 3; ++u) node->values(u) = value(u, node->i, node->j, s);
    grid.iteration = 100 * s;
    grid.current_time = 1.5 * s;
    grid.write_result_step_2d_fd();
  }

  r2D_init(grid.output_path.c_str(), int32_t(grid.output_path.size()));
  ASSERT_EQ(r2D_nbblocks(), 1);
  ASSERT_EQ(r2D_getnbresults(), 3);
  std::vector<float> times(3);
  std::vector<int32_t> steps(3);
  r2D_get_times_steps(times.data(), steps.data(), 3);
  EXPECT_EQ(times, (std::vector<float>{1.5f, 3.0f, 4.5f}));
  EXPECT_EQ(steps, (std::vector<int32_t>{100, 200, 300}));
  for (int32_t s = 1; s <= 3; ++s) {
    std::vector<float> depth(nx * ny, -1.0f), qx(nx * ny, -1.0f), qy(nx * ny, -1.0f);
    r2D_getresults(s, nx, ny, depth.data(), qx.data(), qy.data(), 1);
    for (int32_t j = 1; j <= ny; ++j) {
      for (int32_t i = 1; i <= nx; ++i) {
        const size_t c = size_t(j - 1) * nx + size_t(i - 1);
        const bool node = has_node(i, j);
        EXPECT_EQ(depth[c], node ? float(value(3, i, j, s)) : 0.0f) << i << " " << j << " " << s;
        EXPECT_EQ(qx[c], node ? float(value(1, i, j, s)) : 0.0f) << i << " " << j << " " << s;
        EXPECT_EQ(qy[c], node ? float(value(2, i, j, s)) : 0.0f) << i << " " << j << " " << s;
      }
    }
  }
}

}  // namespace
}  // namespace nolt
