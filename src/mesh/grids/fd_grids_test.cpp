#include "mesh/grids/fd_grids.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Nodes that count their destructions.
template <class Node>
class CountedNode : public Node {
 public:
  explicit CountedNode(int* destroyed) : destroyed_(destroyed) {}
  ~CountedNode() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

template <class Grid, class Node>
void give_nodes(Grid& grid, int n, int* destroyed) {
  grid.grid_nodes.allocate(n);
  for (int e = 1; e <= n; ++e) grid.grid_nodes(e) = std::make_unique<CountedNode<Node>>(destroyed);
  grid.node_count = n;
}

TEST(FdGrid, DestroyingAGridFreesEachNodeOnce) {
  int destroyed = 0;
  {
    MESH_2D_FD grid;
    give_nodes<MESH_2D_FD, NODE_2D_FD>(grid, 4, &destroyed);
    grid.all_nodes.init_list_of_nodes_2d_fd();
    for (int e = 1; e <= 4; ++e) grid.all_nodes.add_node_to_list_2d_fd(*grid.grid_nodes(e));
    grid.deallocate_mesh_2d();  // released through the table: the nodes stay
    grid.deallocate_mesh_2d();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 4);

  destroyed = 0;
  {
    MESH_1D_FD row;
    give_nodes<MESH_1D_FD, NODE_FD>(row, 3, &destroyed);
    MESH_3D_FD box;
    give_nodes<MESH_3D_FD, NODE_3D_FD>(box, 2, &destroyed);
    box.node_index.allocate(2, 1, 1);
    box.deallocate_mesh_3d();
  }
  EXPECT_EQ(destroyed, 5);

  // Grids never initialised are destroyed without anything to free.
  {
    MESH_1D_FD a;
    MESH_2D_FD b;
    MESH_3D_FD c;
  }
}

TEST(FdGrid, EmptyDefaultsOfTheGrids) {
  MESH_1D_FD g1;
  MESH_2D_FD g2;
  MESH_3D_FD g3;
  const std::vector<std::pair<MESH_GEN*, int32_t>> grids = {{&g1, 1}, {&g2, 2}, {&g3, 3}};
  EXCHANGE_LIST_OF_VERTEX points;
  for (auto [grid, unknowns] : grids) {
    grid->impose_model_parameters();
    std::array<int32_t, 2> result{7, 7};
    grid->make_exchange_lists(1, -1, points, result);
    EXPECT_EQ(result, (std::array<int32_t, 2>{0, 0}));
    Array1<int32_t> ids(3);
    int32_t set_count = 5, parameter_count = 5;
    grid->list_parameters(ids, set_count, parameter_count);
    EXPECT_FALSE(ids.is_allocated());
    EXPECT_EQ(set_count, 0);
    EXPECT_EQ(parameter_count, 0);
    EXPECT_EQ(grid->get_infiltration_zone(1), nullptr);
    grid->compute_model();
    grid->prepare_simulation_start();
    grid->start_computation();
  }
  EXPECT_EQ(g1.node_model, 1);
  EXPECT_EQ(g2.node_model, 2);
  EXPECT_EQ(g3.node_model, 3);
  EXPECT_EQ(g2.get_value_pointer_by_kind(1, std::nullopt, std::nullopt, 0, 0, 0), nullptr);
  EXPECT_EQ(g1.get_value_pointer_by_kind(1, std::nullopt, std::nullopt, 0, 0, 0), nullptr);
}

TEST(FdGrid, AllNodeArraysAreSizedInOrder) {
  MESH_2D_FD empty;
  empty.init_all_node_arrays_2d_fd(3, 2);  // no nodes: nothing

  MESH_2D_FD grid;
  grid.grid_nodes.allocate(3);
  for (int e = 1; e <= 3; ++e) {
    grid.grid_nodes(e) = std::make_unique<NODE_2D_FD>();
    grid.grid_nodes(e)->init_node_2d_fd(1);
    grid.grid_nodes(e)->values(1) = 9.0;
  }
  grid.node_count = 2;  // only nodes 1 and 2 are the grid's
  grid.init_all_node_arrays_2d_fd(3, 2);
  for (int e = 1; e <= 2; ++e) {
    const NODE_2D_FD& n = *grid.grid_nodes(e);
    EXPECT_EQ(std::vector<double>(n.values.begin(), n.values.end()),
              (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(n.int_values.size(), 2);
  }
  EXPECT_EQ(grid.grid_nodes(3)->values.size(), 1);
  EXPECT_EQ(grid.grid_nodes(3)->values(1), 9.0);
}

TEST(FdGrid, SumAndMeanOfANodeValueOverTheActiveNodes) {
  MESH_1D_FD row;
  row.grid_nodes.allocate(4);
  const std::vector<double> v = {1.0, 2.0, 6.0, 100.0};
  for (int e = 1; e <= 4; ++e) {
    row.grid_nodes(e) = std::make_unique<NODE_FD>();
    row.grid_nodes(e)->init_node_2d_fd(2);
    row.grid_nodes(e)->values(2) = v[static_cast<size_t>(e - 1)];
  }
  row.active_cell_count = 3;
  EXPECT_EQ(row.sum_node_values_1d_fd(2, true), 9.0);
  EXPECT_EQ(row.sum_node_values_1d_fd(2, false), 3.0);
  EXPECT_EQ(row.sum_node_values_1d_fd(1, true), 0.0);
  MESH_1D_FD none;
  EXPECT_EQ(none.sum_node_values_1d_fd(1, false), 0.0);
}

TEST(FdGrid, InitialisationOpensTheLogAndReadsTheMask) {
  // basin.nap: 3 x 2 cells of 5 m at (100, 200), one inactive.
  NOLT_REAL_2D nap;
  HEADER_NOLT_ARRAY h;
  h.nbx = 3;
  h.nby = 2;
  h.dx = 5.0;
  h.dy = 5.0;
  h.origx = 100.0;
  h.origy = 200.0;
  nap.init_from_header_real_2d(h);
  std::fill(nap.values.begin(), nap.values.end(), 1.0f);
  nap.values(2, 1) = 0.0f;
  nap.write_array_within_size((test::temp_dir() / "basin.nap").string());
  MESH_2D_FD grid;
  grid.set_simulation_paths(test::temp_dir().string(), "basin");
  ConsoleCapture console;
  grid.initialise_model();
  EXPECT_NE(grid.log.unit, 0);
  EXPECT_EQ(grid.node_model, 2);
  EXPECT_EQ(grid.nbx, 3);
  EXPECT_EQ(grid.active_cell_count, 5);
  EXPECT_EQ(grid.nap(2, 1), 0);
  // The node-number grid takes the mask's geometry, every value 0 until nodes are made.
  EXPECT_EQ(grid.node_numbers.nb_blocks, 1);
  EXPECT_EQ(grid.node_numbers.get_value_at_xy_nodes_mb_2d(112.5, 207.5), 0);
  EXPECT_EQ(grid.node_numbers.integer_blocks(1).nbx, 3);
  EXPECT_EQ(console.text().find("read_nap_mask is not available yet"), std::string::npos);
  grid.close_simulation_logs();
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "basin.log"));
}

}  // namespace
}  // namespace nolt
