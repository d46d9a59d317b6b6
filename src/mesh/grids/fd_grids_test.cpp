#include "mesh/grids/fd_grids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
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
  // The 2D grid's operation under its own name.
  MESH_2D_FD named;
  named.impose_model_parameters_fd();
  EXPECT_EQ(named.node_model, 2);
  EXPECT_EQ(g2.get_value_pointer_by_kind(1, std::nullopt, std::nullopt, 0, 0, 0), nullptr);
  EXPECT_EQ(g1.get_value_pointer_by_kind(1, std::nullopt, std::nullopt, 0, 0, 0), nullptr);
}

// The named bodies of the empty defaults answer as the slots: the exchange-list builders give
// position 0 and no value per point, the value exchanges leave the buffer, the others change
// nothing a grid holds.
template <class Grid>
struct NamedDefaults {
  void (Grid::*compute)();
  void (Grid::*prepare)();
  void (Grid::*start)();
  void (Grid::*make_lists)(int32_t, int32_t, EXCHANGE_LIST_OF_VERTEX&, std::array<int32_t, 2>&);
  void (Grid::*get_values)(double*, int32_t, int32_t, int32_t);
  void (Grid::*put_values)(const double*, int32_t, int32_t, int32_t);
};

template <class Grid>
void expect_named_defaults_answer_as_slots(const NamedDefaults<Grid>& named) {
  Grid by_name, by_slot;
  by_name.impose_model_parameters();
  by_slot.impose_model_parameters();
  EXCHANGE_LIST_OF_VERTEX points;
  std::array<int32_t, 2> named_result{7, 7}, slot_result{7, 7};
  (by_name.*named.make_lists)(1, -1, points, named_result);
  by_slot.make_exchange_lists(1, -1, points, slot_result);
  EXPECT_EQ(named_result, slot_result);
  EXPECT_EQ(named_result, (std::array<int32_t, 2>{0, 0}));
  std::vector<double> named_values{1, 2, 3, 4}, slot_values = named_values;
  (by_name.*named.get_values)(named_values.data(), 2, 2, 1);
  by_slot.get_values_for_exchange(slot_values.data(), 2, 2, 1);
  EXPECT_EQ(named_values, slot_values);
  (by_name.*named.put_values)(named_values.data(), 2, 2, 1);
  by_slot.put_values_from_exchange(slot_values.data(), 2, 2, 1);
  EXPECT_EQ(named_values, (std::vector<double>{1, 2, 3, 4}));
  (by_name.*named.compute)();
  (by_name.*named.prepare)();
  (by_name.*named.start)();
  by_slot.compute_model();
  by_slot.prepare_simulation_start();
  by_slot.start_computation();
  EXPECT_EQ(by_name.node_model, by_slot.node_model);
  EXPECT_EQ(by_name.time_step, by_slot.time_step);
  EXPECT_EQ(by_name.node_count, by_slot.node_count);
}

TEST(FdGrid, NamedBodiesOfTheEmptyDefaultsAnswerAsTheSlots) {
  {
    SCOPED_TRACE("1D");
    expect_named_defaults_answer_as_slots<MESH_1D_FD>(
        {&MESH_1D_FD::compute_model_1d_fd, &MESH_1D_FD::prepare_simulation_start_1d_fd,
         &MESH_1D_FD::start_computation_1d_fd, &MESH_1D_FD::make_exchange_lists_1d_fd,
         &MESH_1D_FD::get_exchange_values_1d_fd, &MESH_1D_FD::put_exchange_values_1d_fd});
    MESH_1D_FD grid;
    EXPECT_EQ(grid.get_infiltration_zone_1d_fd(1), nullptr);
    // The named reference form leaves the caller's reference as it was.
    double kept = 4.0;
    double* reference = &kept;
    grid.get_value_pointer_by_kind_1d_fd(reference, 1, nullptr, 1, 1);
    EXPECT_EQ(reference, &kept);
  }
  {
    SCOPED_TRACE("2D");
    expect_named_defaults_answer_as_slots<MESH_2D_FD>(
        {&MESH_2D_FD::compute_model_fd, &MESH_2D_FD::prepare_simulation_start_fd,
         &MESH_2D_FD::start_computation_fd, &MESH_2D_FD::make_exchange_lists_2d_fd,
         &MESH_2D_FD::get_exchange_values_2d_fd, &MESH_2D_FD::put_exchange_values_2d_fd});
    MESH_2D_FD grid;
    EXPECT_EQ(grid.get_infiltration_zone_fd(1), grid.get_infiltration_zone(1));
    EXPECT_EQ(grid.get_infiltration_zone_fd(1), nullptr);
    double kept = 4.0;
    double* reference = &kept;
    grid.get_value_pointer_by_kind_fd(reference, 1, nullptr, 1, 1);
    EXPECT_EQ(reference, &kept);
    EXPECT_EQ(grid.get_value_pointer_by_kind(1, 1, 1, 0.0, 0.0, 0.0), nullptr);
  }
  {
    SCOPED_TRACE("3D");
    expect_named_defaults_answer_as_slots<MESH_3D_FD>(
        {&MESH_3D_FD::compute_model_3d_fd, &MESH_3D_FD::prepare_simulation_start_3d_fd,
         &MESH_3D_FD::start_computation_3d_fd, &MESH_3D_FD::make_exchange_lists_3d_fd,
         &MESH_3D_FD::get_exchange_values_3d_fd, &MESH_3D_FD::put_exchange_values_3d_fd});
    MESH_3D_FD by_name, by_slot;
    by_name.set_default_parameters_3d_fd();
    by_name.read_simulation_parameters_3d_fd();
    by_slot.set_default_parameters();
    by_slot.read_simulation_parameters();
    EXPECT_EQ(by_name.node_model, by_slot.node_model);
    EXPECT_EQ(by_name.output_path, by_slot.output_path);
    EXPECT_EQ(by_name.get_infiltration_zone_3d_fd(1), nullptr);
  }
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

TEST(FdGrid, RowNodesTakeArrayValuesByMode) {
  MESH_1D_FD row;
  row.nbx = 3;
  row.grid_nodes.allocate(3);
  for (int32_t e = 1; e <= 3; ++e) {
    row.grid_nodes(e) = std::make_unique<NODE_FD>();
    row.grid_nodes(e)->i = 4 - e;
    row.grid_nodes(e)->init_node_2d_fd(2, 2);
  }
  row.node_count = 3;
  HEADER_NOLT_ARRAY h;
  h.nbx = 3;
  h.nby = 1;
  h.dx = 1.0;
  h.dy = 1.0;
  NOLT_REAL_2D reals;
  reals.init_from_header_real_2d(h);
  reals.values(1, 1) = 2.5f;
  reals.values(2, 1) = -2.5f;
  reals.values(3, 1) = 0.25f;
  NOLT_INTEGER_2D integers;
  integers.init_from_header_integer_2d(h);
  for (int32_t i = 1; i <= 3; ++i) integers.values(i, 1) = 10 * i;
  row.fill_nodes_from_array_1d_fd(reals, 2, 4);
  row.fill_nodes_from_array_1d_fd(reals, 1, 3);
  row.fill_nodes_from_array_1d_fd(integers, 1, 4);
  row.fill_nodes_from_array_1d_fd(integers, 2, 2);  // no such mode: nothing
  NOLT_DOUBLE_2D doubles;
  doubles.init_from_header_double_2d(h);
  row.fill_nodes_from_array_1d_fd(doubles, 1, 3);  // no such type: nothing
  // Node e sits on cell 4 - e.
  const std::vector<std::array<double, 3>> expected{{0.25, 30, 0}, {-2.5, 20, -3}, {2.5, 10, 3}};
  for (int32_t e = 1; e <= 3; ++e) {
    const auto& [value, first_int, second_int] = expected[static_cast<size_t>(e - 1)];
    EXPECT_EQ(row.grid_nodes(e)->values(1), static_cast<double>(static_cast<float>(value)));
    EXPECT_EQ(row.grid_nodes(e)->values(2), 0.0);
    EXPECT_EQ(row.grid_nodes(e)->int_values(1), first_int);
    EXPECT_EQ(row.grid_nodes(e)->int_values(2), second_int);
  }
  // Values past 32 bits saturate instead of wrapping round.
  reals.values(1, 1) = 3.0e9f;
  reals.values(2, 1) = -3.0e9f;
  row.fill_nodes_from_array_1d_fd(reals, 2, 4);
  EXPECT_EQ(row.grid_nodes(3)->int_values(2), 2147483647);
  EXPECT_EQ(row.grid_nodes(2)->int_values(2), -2147483647);
}

TEST(FdGrid, RowNodesFromAnArrayOfNoRowStop) {
  // The node values come from the array's first row: an array of 3 columns and no row covers
  // no cell of a 3-cell row, for either element type and mode.
  MESH_1D_FD row;
  row.nbx = 3;
  row.grid_nodes.allocate(1);
  row.grid_nodes(1) = std::make_unique<NODE_FD>();
  row.grid_nodes(1)->i = 2;
  row.grid_nodes(1)->init_node_2d_fd(1, 1);
  row.node_count = 1;
  HEADER_NOLT_ARRAY h;
  h.nbx = 3;
  h.nby = 0;
  h.dx = 1.0;
  h.dy = 1.0;
  NOLT_REAL_2D reals;
  reals.init_from_header_real_2d(h);
  NOLT_INTEGER_2D integers;
  integers.init_from_header_integer_2d(h);
  for (const NOLT_ARRAY* a : {static_cast<const NOLT_ARRAY*>(&reals),
                              static_cast<const NOLT_ARRAY*>(&integers)}) {
    for (int32_t mode : {3, 4}) {
      SCOPED_TRACE(mode);
      try {
        row.fill_nodes_from_array_1d_fd(*a, 1, mode);
        ADD_FAILURE() << "no stop";
      } catch (const ProcessStop& s) {
        EXPECT_NE(std::string(s.what()).find("does not cover the grid (0 cells for 3)"),
                  std::string::npos)
            << s.what();
      }
    }
  }
  EXPECT_EQ(row.grid_nodes(1)->values(1), 0.0);
  EXPECT_EQ(row.grid_nodes(1)->int_values(1), 0);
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
  // The node-number grid takes the mask's geometry; the nodes are made on it. Every cell
  // lies on the outer ring (code 0), so all five come first in scan order.
  EXPECT_EQ(grid.node_numbers.nb_blocks, 1);
  EXPECT_EQ(grid.node_numbers.get_value_at_xy_nodes_mb_2d(112.5, 207.5), 5);
  EXPECT_EQ(grid.node_numbers.get_value_at_xy_nodes_mb_2d(107.5, 202.5), 0);
  EXPECT_EQ(grid.node_numbers.integer_blocks(1).nbx, 3);
  EXPECT_EQ(grid.grid_nodes.size(), 5);
  EXPECT_EQ(console.text().find("not available yet"), std::string::npos);
  grid.close_simulation_logs();
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "basin.log"));
}

// A grid of unit cells at (10, 20) whose mask is drawn row by row: rows[j - 1] is row j, its
// character i - 1 is cell (i, j), '#' active. Border codes come from the mask; the nodes are
// made.
void make_grid(MESH_2D_FD& grid, const std::vector<std::string>& rows, bool create = true) {
  HEADER_NOLT_ARRAY h;
  h.nbx = static_cast<int32_t>(rows[0].size());
  h.nby = static_cast<int32_t>(rows.size());
  h.dx = 1.0;
  h.dy = 2.0;
  h.origx = 10.0;
  h.origy = 20.0;
  NOLT_REAL_2D mask;
  mask.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= h.nby; ++j) {
    for (int32_t i = 1; i <= h.nbx; ++i) {
      mask.values(i, j) = rows[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)] == '#';
    }
  }
  grid.set_mesh_from_header(h);
  grid.fill_nap_from_array(mask);
  grid.init_node_numbering_2d_fd();
  if (create) grid.create_nodes_2d_fd();
}

NODE_2D_FD* at(MESH_2D_FD& grid, int32_t i, int32_t j) {
  const int32_t p = grid.node_numbers.get_value_at_ij_nodes_mb_2d(i, j);
  return p > 0 ? grid.grid_nodes(p).get() : nullptr;
}

// Every link is returned by the node it points to, and joins 4-neighbouring cells.
void expect_mutual_links(MESH_2D_FD& grid) {
  for (int64_t e = 1; e <= grid.grid_nodes.size(); ++e) {
    NODE_FD& n = *grid.grid_nodes(e);
    if (n.west) {
      EXPECT_TRUE(n.west->east == &n && n.west->i == n.i - 1 && n.west->j == n.j);
    }
    if (n.east) {
      EXPECT_TRUE(n.east->west == &n && n.east->i == n.i + 1 && n.east->j == n.j);
    }
    if (n.north) {
      EXPECT_TRUE(n.north->south == &n && n.north->j == n.j + 1 && n.north->i == n.i);
    }
    if (n.south) {
      EXPECT_TRUE(n.south->north == &n && n.south->j == n.j - 1 && n.south->i == n.i);
    }
  }
}

TEST(FdGridNodes, ThreeByThreeBlockPlacesInnerFirstThenRenumbersInScanOrder) {
  MESH_2D_FD grid;
  make_grid(grid, {".....", ".###.", ".###.", ".###.", "....."});
  ASSERT_EQ(grid.grid_nodes.size(), 9);
  EXPECT_EQ(grid.interior_cell_count, 1);
  // Centre first; the eight ring cells from the back in scan order (i outer, j inner).
  const std::vector<std::array<int32_t, 3>> expected{{3, 3, 1}, {2, 2, 9}, {2, 3, 8}, {2, 4, 7},
                                                     {3, 2, 6}, {3, 4, 5}, {4, 2, 4}, {4, 3, 3},
                                                     {4, 4, 2}};
  for (const auto& [i, j, number] : expected) {
    SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
    NODE_2D_FD* node = at(grid, i, j);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->number, number);
    EXPECT_EQ(grid.grid_nodes(number).get(), node);
    EXPECT_EQ(node->status, number == 1 ? 0 : 1);
    EXPECT_EQ(node->i, i);
    EXPECT_EQ(node->j, j);
    EXPECT_DOUBLE_EQ(node->place().x, 10.0 + (i - 0.5) * 1.0);
    EXPECT_DOUBLE_EQ(node->place().y, 20.0 + (j - 0.5) * 2.0);
    EXPECT_EQ(node->owner_grid, &grid);
  }
  NODE_2D_FD* centre = at(grid, 3, 3);
  EXPECT_EQ(centre->west, at(grid, 2, 3));
  EXPECT_EQ(centre->east, at(grid, 4, 3));
  EXPECT_EQ(centre->north, at(grid, 3, 4));
  EXPECT_EQ(centre->south, at(grid, 3, 2));
  NODE_2D_FD* corner = at(grid, 2, 2);
  EXPECT_EQ(corner->west, nullptr);
  EXPECT_EQ(corner->south, nullptr);
  EXPECT_EQ(corner->east, at(grid, 3, 2));
  expect_mutual_links(grid);

  ConsoleCapture console;  // the border nodes are not made here
  grid.build_node_lists_2d_fd();
  EXPECT_EQ(grid.nb_cell_nodes, 9);
  ASSERT_EQ(grid.all_nodes.count, 9);
  EXPECT_EQ(grid.all_nodes.increment, 50000);
  EXPECT_EQ(grid.border_node_store.increment, 2000);
  EXPECT_EQ(grid.free_border_nodes.increment, 100);
  int32_t k = 0;
  for (int32_t i = 2; i <= 4; ++i) {
    for (int32_t j = 2; j <= 4; ++j) {
      ++k;
      EXPECT_EQ(&grid.all_nodes.at(k), at(grid, i, j));
      EXPECT_EQ(grid.all_nodes.at(k).number, k);
    }
  }
}

// The cell nodes lie in one block in node order; a holder given a node of its own owns it,
// the block's nodes go with the block, and a second creation replaces the first.
TEST(FdGridNodes, CellNodesLieInOneBlockAndAHolderMayTakeANodeOfItsOwn) {
  int destroyed = 0;
  {
    MESH_2D_FD grid;
    make_grid(grid, {".....", ".###.", ".###.", ".###.", "....."});
    ASSERT_EQ(grid.grid_nodes.size(), 9);
    ASSERT_NE(grid.grid_node_block, nullptr);
    for (int32_t e = 1; e <= 9; ++e) {
      EXPECT_EQ(grid.grid_nodes(e).get(), grid.grid_node_block->block_node(e - 1));
    }
    NODE_2D_FD* replaced = grid.grid_nodes(4).get();
    grid.grid_nodes(4) = std::make_unique<CountedNode<NODE_2D_FD>>(&destroyed);
    // The block's node is still there for the links that point at it.
    EXPECT_EQ(replaced->number, 4);
    grid.grid_nodes(4) = std::make_unique<CountedNode<NODE_2D_FD>>(&destroyed);
    EXPECT_EQ(destroyed, 1);
    grid.create_nodes_2d_fd();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(grid.grid_nodes(4).get(), grid.grid_node_block->block_node(3));
    grid.grid_nodes(2) = std::make_unique<CountedNode<NODE_2D_FD>>(&destroyed);
  }
  EXPECT_EQ(destroyed, 3);
}

// Nodes that count their constructions and destructions.
struct TallyNode : NODE_2D_FD {
  static inline int64_t made = 0;
  static inline int64_t gone = 0;
  TallyNode() { ++made; }
  ~TallyNode() override { ++gone; }
};

// A block makes its nodes on request, two megabytes at a time from the front and from the
// back, never one twice, and destroys those it made, all of them or some.
TEST(FdGridNodes, ANodeBlockMakesItsNodesFromBothEndsAndDestroysThoseItMade) {
  // Nodes are made 64 KiB at a time; the pages are taken two megabytes at a time.
  const int64_t per_piece = (int64_t{64} << 10) / static_cast<int64_t>(sizeof(TallyNode));
  const int64_t n = 3 * ((int64_t{2} << 20) / static_cast<int64_t>(sizeof(TallyNode))) + 5;
  TallyNode::made = TallyNode::gone = 0;
  {
    GRID_NODE_BLOCK_OF<TallyNode> block(n);
    EXPECT_EQ(TallyNode::made, 0);
    block.make_nodes_up_to(10);
    EXPECT_GE(block.front_made(), per_piece);
    EXPECT_LE(block.front_made(), per_piece + 1);
    block.make_nodes_from(n - 3);
    EXPECT_LE(block.back_made(), n - 3);
    EXPECT_GE(block.back_made(), 2 * per_piece);
    EXPECT_EQ(TallyNode::made, block.front_made() + n - block.back_made());
    block.make_nodes_up_to(5);
    block.make_nodes_from(n - 1);
    EXPECT_EQ(TallyNode::made, block.front_made() + n - block.back_made());
    // The front stops at the nodes made from the back.
    block.make_nodes_up_to(n);
    EXPECT_EQ(block.front_made(), block.back_made());
    block.make_all_nodes();
    block.make_nodes_from(0);
    EXPECT_EQ(TallyNode::made, n);
    for (int64_t k : {int64_t{0}, per_piece, n - 1}) {
      EXPECT_EQ(reinterpret_cast<char*>(block.block_node(k)) - reinterpret_cast<char*>(block.nodes()),
                k * static_cast<int64_t>(sizeof(TallyNode)));
    }
  }
  EXPECT_EQ(TallyNode::gone, n);
  TallyNode::made = TallyNode::gone = 0;
  {
    GRID_NODE_BLOCK_OF<TallyNode> block(n);
    block.make_nodes_up_to(1);
    block.make_nodes_from(n - 1);
  }
  EXPECT_GT(TallyNode::made, 0);
  EXPECT_LT(TallyNode::made, n);
  EXPECT_EQ(TallyNode::gone, TallyNode::made);
  {
    GRID_NODE_BLOCK_OF<TallyNode> empty(0);
    empty.make_all_nodes();
    EXPECT_EQ(empty.front_made(), 0);
  }
}

// The nodes of the block get their value arrays as parts of one buffer each, laid out by
// value (value k of the block's nodes in node order, then value k + 1); a node of its own gets
// arrays of its own. A copy of a block node owns its arrays and is no block node.
TEST(FdGridNodes, BlockNodesShareOneBufferOfValuesAndCopiesOwnTheirs) {
  int destroyed = 0;
  std::optional<NODE_2D_FD> copy;
  {
    MESH_2D_FD grid;
    make_grid(grid, {".....", ".###.", ".###.", ".###.", "....."});
    grid.node_count = 9;
    grid.grid_nodes(4) = std::make_unique<CountedNode<NODE_2D_FD>>(&destroyed);
    grid.init_all_node_arrays_2d_fd(3, 2);
    const double* first = &grid.grid_nodes(1)->values(1);
    const int32_t* first_integer = &grid.grid_nodes(1)->int_values(1);
    for (int32_t e = 1; e <= 9; ++e) {
      NODE_2D_FD& n = *grid.grid_nodes(e);
      EXPECT_EQ(n.value_count(), 3);
      EXPECT_EQ(n.int_value_count(), 2);
      EXPECT_EQ(std::vector<double>(n.values.begin(), n.values.end()), (std::vector<double>{0, 0, 0}));
      EXPECT_EQ(std::vector<int32_t>(n.int_values.begin(), n.int_values.end()), (std::vector<int32_t>{0, 0}));
      EXPECT_EQ(n.values.owns_storage(), e == 4) << e;
      // Nodes 5.. follow node 3 in the buffer: node 4 is not the block's, which has 8 nodes.
      if (e != 4) {
        const int32_t b = e < 4 ? e - 1 : e - 2;
        for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(&n.values(k), first + 8 * (k - 1) + b) << e << " " << k;
        for (int32_t k = 1; k <= 2; ++k) {
          EXPECT_EQ(&n.int_values(k), first_integer + 8 * (k - 1) + b) << e << " " << k;
        }
      }
      n.values(3) = 10.0 * e;
      n.int_values(2) = e;
    }
    for (int32_t e = 1; e <= 9; ++e) {
      EXPECT_EQ(grid.grid_nodes(e)->values(1), 0.0) << e;
      EXPECT_EQ(grid.grid_nodes(e)->values(3), 10.0 * e) << e;
      EXPECT_EQ(grid.grid_nodes(e)->int_values(1), 0) << e;
    }
    copy.emplace(*grid.grid_nodes(2));
    EXPECT_FALSE(copy->in_node_block);
    EXPECT_TRUE(copy->values.owns_storage());
    // Sizing again gives fresh zeros.
    grid.init_all_node_arrays_2d_fd(4, 0);
    EXPECT_EQ(grid.grid_nodes(2)->values.size(), 4);
    EXPECT_EQ(grid.grid_nodes(2)->values(3), 0.0);
    EXPECT_EQ(grid.grid_nodes(2)->int_values(2), 2);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(copy->values(3), 20.0);
  EXPECT_EQ(copy->int_values(2), 2);
}

// A block node reads its arrays from the grid's layout until one of them is given other
// elements (allocate, refer, init_node_2d_fd, an assignment, another owner): from then on it
// keeps both in its record, the other one still its elements of the block's buffer, while
// every other node still reads the layout. A later layout takes every node of the block again
// and leaves a node the kind it does not lay out.
TEST(FdGridNodes, BlockNodesGivenOtherArraysKeepThemAndTheOthersReadTheBlock) {
  MESH_2D_FD grid;
  make_grid(grid, {".....", ".###.", ".###.", ".###.", "....."});
  MESH_2D_FD other;
  make_grid(other, {"...", ".#.", "..."});
  grid.init_all_node_arrays_2d_fd(3, 2);
  ASSERT_EQ(grid.grid_nodes.size(), 9);
  const auto node = [&grid](int32_t e) -> NODE_2D_FD& { return *grid.grid_nodes(e); };
  std::vector<const double*> value_at;
  std::vector<const int32_t*> integer_at;
  for (int32_t e = 1; e <= 9; ++e) {
    value_at.push_back(&node(e).values(1));
    integer_at.push_back(&node(e).int_values(1));
    node(e).values(2) = e;
    node(e).int_values(2) = 10 * e;
  }
  NODE_2D_FD own;
  own.init_node_2d_fd(2, 1);
  own.values(1) = 7.0;
  std::vector<double> outside{1.0, 2.0, 3.0, 4.0};
  node(1).values.allocate(5);                // fresh zeros of its own
  node(2).init_node_2d_fd(4, std::nullopt, true);  // its three values kept, a fourth zero
  node(3).int_values.deallocate();
  node(4).values.refer(outside.data(), 2, 2);  // 1 and 3
  node(5).clear_node_flags_fv(&other);
  node(6) = own;
  const auto expect_values = [](const NODE_2D_FD& n, std::vector<double> v) {
    EXPECT_EQ(std::vector<double>(n.values.begin(), n.values.end()), v);
  };
  expect_values(node(1), {0, 0, 0, 0, 0});
  EXPECT_TRUE(node(1).values.owns_storage());
  EXPECT_EQ(&node(1).int_values(1), integer_at[0]);
  expect_values(node(2), {0, 2, 0, 0});
  EXPECT_EQ(&node(2).int_values(1), integer_at[1]);
  EXPECT_TRUE(node(3).int_values.empty());
  EXPECT_EQ(&node(3).values(1), value_at[2]);
  expect_values(node(4), {1, 3});
  EXPECT_EQ(node(4).values.stride(), 2);
  EXPECT_EQ(&node(5).values(1), value_at[4]);
  EXPECT_EQ(&node(5).int_values(1), integer_at[4]);
  EXPECT_EQ(node(5).values(2), 5.0);
  expect_values(node(6), {7, 0});
  EXPECT_EQ(node(6).int_value_count(), 1);
  EXPECT_TRUE(node(6).values.owns_storage());
  for (int32_t e = 7; e <= 9; ++e) {
    EXPECT_EQ(&node(e).values(1), value_at[static_cast<size_t>(e - 1)]) << e;
    EXPECT_EQ(node(e).values(2), e) << e;
    EXPECT_EQ(node(e).int_values(2), 10 * e) << e;
  }
  // A layout of reals only: fresh zeros for every node (the one given another owner refers
  // to them from its record), the integers as they were.
  grid.init_all_node_arrays_2d_fd(4, 0);
  for (int32_t e = 1; e <= 9; ++e) {
    const NODE_2D_FD& n = node(e);
    expect_values(n, {0, 0, 0, 0});
    EXPECT_FALSE(n.values.owns_storage()) << e;
    EXPECT_EQ(&n.values(1), &node(1).values(1) + (e - 1)) << e;
  }
  EXPECT_TRUE(node(3).int_values.empty());
  EXPECT_EQ(&node(1).int_values(1), integer_at[0]);
  EXPECT_EQ(node(1).int_values(2), 10);
  EXPECT_EQ(node(6).int_value_count(), 1);
  for (int32_t e = 7; e <= 9; ++e) {
    EXPECT_EQ(&node(e).int_values(1), integer_at[static_cast<size_t>(e - 1)]) << e;
    EXPECT_EQ(node(e).int_values(2), 10 * e) << e;
  }
  EXPECT_EQ(&node(5).int_values(1), integer_at[4]);
  EXPECT_EQ(node(5).int_values(2), 50);
}

// Runs of 16 pages or more start on a page of their own, so that a step may give a run pages
// it wrote elsewhere; shorter runs follow each other without a gap.
TEST(FdGridNodes, LongValueRunsStartOnAPage) {
  for (const int32_t side : {6, 93, 130}) {
    SCOPED_TRACE(side);
    MESH_2D_FD grid;
    std::vector<std::string> rows(static_cast<size_t>(side), std::string(static_cast<size_t>(side), '#'));
    rows.front() = rows.back() = std::string(static_cast<size_t>(side), '.');
    for (std::string& row : rows) row.front() = row.back() = '.';
    make_grid(grid, rows);
    const int64_t nodes = grid.grid_node_block->size();
    grid.init_all_node_arrays_2d_fd(3, 2);
    const NODE_2D_FD& first = *grid.grid_nodes(1);
    const auto address = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    const bool long_runs = nodes * static_cast<int64_t>(sizeof(double)) >= 16 * 4096;
    for (int32_t k = 1; k <= 3; ++k) {
      const auto gap = static_cast<int64_t>((address(&first.values(k)) - address(&first.values(1))) / sizeof(double));
      if (long_runs) {
        EXPECT_EQ(address(&first.values(k)) % 4096, 0U) << k;
        EXPECT_GE(gap, (k - 1) * nodes) << k;
      } else {
        EXPECT_EQ(gap, (k - 1) * nodes) << k;
      }
    }
    EXPECT_EQ(&grid.grid_nodes(static_cast<int32_t>(nodes))->values(2), &first.values(2) + (nodes - 1));
    if (nodes * static_cast<int64_t>(sizeof(int32_t)) >= 16 * 4096) {
      EXPECT_EQ(address(&first.int_values(2)) % 4096, 0U);
    } else {
      EXPECT_EQ(&first.int_values(2), &first.int_values(1) + nodes);
    }
  }
}

TEST(FdGridNodes, TouchingRunsStayApartAndOuterRingLinksStayInside) {
  // Two runs along row 2, cells 2-3 and 4-5, whose codes close their shared side.
  MESH_2D_FD grid;
  make_grid(grid, {"......", ".####.", "......"}, false);
  grid.MESH_2D::border_codes(3, 2) |= 2;
  grid.MESH_2D::border_codes(4, 2) |= 1;
  grid.create_nodes_2d_fd();
  EXPECT_EQ(at(grid, 3, 2)->east, nullptr);
  EXPECT_EQ(at(grid, 4, 2)->west, nullptr);
  EXPECT_EQ(at(grid, 2, 2)->east, at(grid, 3, 2));
  EXPECT_EQ(at(grid, 5, 2)->west, at(grid, 4, 2));
  expect_mutual_links(grid);

  // A fully active grid: the ring cells keep code 0 and have sides outside the grid.
  MESH_2D_FD full;
  make_grid(full, {"###", "###", "###"});
  EXPECT_EQ(full.interior_cell_count, 9);
  EXPECT_EQ(at(full, 1, 1)->west, nullptr);
  EXPECT_EQ(at(full, 1, 1)->south, nullptr);
  EXPECT_EQ(at(full, 3, 3)->east, nullptr);
  EXPECT_EQ(at(full, 3, 3)->north, nullptr);
  EXPECT_EQ(at(full, 1, 1)->east, at(full, 2, 1));
  EXPECT_EQ(at(full, 2, 2)->north, at(full, 2, 3));
  expect_mutual_links(full);

  // Made again: fresh nodes, the lists emptied.
  full.all_nodes.add_node_to_list_2d_fd(*full.grid_nodes(1));
  full.create_nodes_2d_fd();
  EXPECT_EQ(full.grid_nodes.size(), 9);
  EXPECT_EQ(full.all_nodes.count, 0);
  expect_mutual_links(full);
}

// The grid's nodes made by the plain steps, one pass each: every node made, cleared, owned and
// numbered; the cells placed in scan order (interior cells from the front, border cells from
// the back); then the links, in scan order, the border and outer-ring cells by the tested
// linking. A mask of more active cells than counted stops at the first cell without a node.
void nodes_by_the_steps(MESH_2D_FD& grid) {
  grid.interior_cell_count = 0;
  const int32_t n = grid.active_cell_count;
  grid.grid_nodes.allocate(n);
  for (int32_t e = 1; e <= n; ++e) {
    grid.grid_nodes(e) = std::make_unique<NODE_2D_FD>();
    grid.grid_nodes(e)->reset_node_flags_2d_fd();
    grid.grid_nodes(e)->owner_grid = &grid;
    grid.grid_nodes(e)->number = e;
  }
  const auto kind = [&](int32_t i, int32_t j) {
    const auto mask = grid.MESH_2D::nap(i, j);
    return mask == 0 ? 0 : grid.MESH_2D::border_codes(i, j) != 0 ? 2 : 1;
  };
  int32_t front = 1, back = n, inner = 0;
  for (int32_t i = 1; i <= grid.nbx; ++i) {
    for (int32_t j = 1; j <= grid.nby; ++j) {
      if (kind(i, j) == 0) continue;
      if (front > back) stop("More active cells than counted in the mask");
      NODE_2D_FD& node = *grid.grid_nodes(kind(i, j) == 1 ? front++ : back--);
      node.status = kind(i, j) == 1 ? 0 : 1;
      inner += kind(i, j) == 1;
      grid.node_numbers.set_value_at_ij_nodes_mb_2d(i, j, node.number);
      node.set_place(grid.origin.x + (i - 0.5) * grid.dx, grid.origin.y + (j - 0.5) * grid.dy);
      node.i = i;
      node.j = j;
    }
  }
  grid.interior_cell_count = inner;
  for (int32_t i = 1; i <= grid.nbx; ++i) {
    for (int32_t j = 1; j <= grid.nby; ++j) {
      if (kind(i, j) == 0) continue;
      NODE_2D_FD* node = grid.cell_node(i, j);
      if (kind(i, j) == 2 || i == 1 || j == 1 || i == grid.nbx || j == grid.nby) {
        grid.link_node_neighbours_2d_fd(i, j);
      } else {
        node->west = grid.cell_node(i - 1, j);
        node->east = grid.cell_node(i + 1, j);
        node->south = grid.cell_node(i, j - 1);
        node->north = grid.cell_node(i, j + 1);
      }
    }
  }
}

// A grid of nx x ny seeded cells, positive, negative and inactive, active up to the outer ring,
// with closed sides scattered over the cells, its count of active cells moved by count_change,
// and its numbering ready for the nodes.
void seeded_grid(MESH_2D_FD& g, int32_t nx, int32_t ny, uint32_t seed, int32_t count_change) {
  std::mt19937 random(seed);
  HEADER_NOLT_ARRAY h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = 2.5;
  h.dy = 0.5;
  h.origx = -7.0;
  h.origy = 1e5;
  NOLT_REAL_2D mask;
  mask.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= h.nby; ++j) {
    for (int32_t i = 1; i <= h.nbx; ++i) {
      const uint32_t r = random() % 10;
      mask.values(i, j) = r < 2 ? 0.0f : r < 3 ? -1.0f : 1.0f;
    }
  }
  std::vector<std::pair<int32_t, int32_t>> closed;
  for (int32_t k = 0; k < nx * ny / 12; ++k) {
    closed.emplace_back(1 + static_cast<int32_t>(random() % nx),
                        1 + static_cast<int32_t>(random() % ny));
  }
  g.set_mesh_from_header(h);
  g.fill_nap_from_array(mask);
  for (size_t k = 0; k < closed.size(); ++k) {
    const auto [i, j] = closed[k];
    if (g.MESH_2D::nap(i, j) != 0)
      g.MESH_2D::border_codes(i, j) |= static_cast<int8_t>(1 << (k % 4));
  }
  g.active_cell_count += count_change;
  g.init_node_numbering_2d_fd();
}

// Seeded masks of positive, negative and inactive cells, active up to the outer ring, with
// closed sides scattered over the cells and active-cell counts that match the mask, exceed it
// or fall short of it: the mesher's nodes are those of the plain steps, field by field and link
// by link, and its numbering the same (or both stop alike).
TEST(FdGridNodes, MesherGivesTheNodesOfThePlainSteps) {
  struct Case {
    int32_t nx, ny;
    uint32_t seed;
    int32_t count_change;
  };
  // The last two make node blocks of several pages' worth, made from both ends as the mesher
  // reaches them.
  const Case cases[] = {{9, 7, 1, 0},   {23, 31, 2, 0},  {70, 40, 3, 0},    {17, 13, 4, 3},
                        {40, 25, 5, -1}, {6, 80, 6, 0},   {230, 170, 7, 0},  {190, 160, 8, 3},
                        {16, 9, 9, 0},   {32, 33, 10, 0}, {48, 5, 11, 0}};
  for (const Case& c : cases) {
    MESH_2D_FD fast, steps;
    for (MESH_2D_FD* g : {&fast, &steps}) seeded_grid(*g, c.nx, c.ny, c.seed, c.count_change);
    SCOPED_TRACE("case " + std::to_string(c.seed));
    bool fast_stopped = false, steps_stopped = false;
    try {
      fast.create_nodes_2d_fd();
    } catch (const ProcessStop&) {
      fast_stopped = true;
    }
    try {
      nodes_by_the_steps(steps);
    } catch (const ProcessStop&) {
      steps_stopped = true;
    }
    ASSERT_EQ(fast_stopped, steps_stopped);
    ASSERT_EQ(fast.grid_nodes.size(), steps.grid_nodes.size());
    EXPECT_EQ(fast.interior_cell_count, steps.interior_cell_count);
    for (int32_t i = 1; i <= c.nx; ++i) {
      for (int32_t j = 1; j <= c.ny; ++j) {
        ASSERT_EQ(fast.node_numbers.get_value_at_ij_nodes_mb_2d(i, j),
                  steps.node_numbers.get_value_at_ij_nodes_mb_2d(i, j));
      }
    }
    // The numbering gives each placed node's cell the node's number.
    if (!fast_stopped) {
      for (int32_t e = 1; e <= fast.grid_nodes.size(); ++e) {
        const NODE_2D_FD& a = *fast.grid_nodes(e);
        if (a.i < 1 || a.j < 1) continue;
        ASSERT_EQ(fast.node_numbers.get_value_at_ij_nodes_mb_2d(a.i, a.j), a.number)
            << "node " << e << " at " << a.i << ", " << a.j;
      }
    }
    // A link as the number of the node it reaches, 0 for none.
    const auto number = [](const NODE_FD* m) { return m ? m->number : 0; };
    for (int32_t e = 1; e <= fast.grid_nodes.size(); ++e) {
      const NODE_2D_FD& a = *fast.grid_nodes(e);
      const NODE_2D_FD& b = *steps.grid_nodes(e);
      ASSERT_TRUE(a.number == b.number && a.status == b.status && a.i == b.i && a.j == b.j &&
                  a.place().x == b.place().x && a.place().y == b.place().y &&
                  a.place().nb_coordinates == b.place().nb_coordinates && a.region() == b.region() &&
                  a.visited == b.visited && a.active == b.active)
          << "node " << e;
      EXPECT_EQ(a.owner_grid.get(), &fast);
      ASSERT_TRUE(number(a.west) == number(b.west) && number(a.east) == number(b.east) &&
                  number(a.north) == number(b.north) && number(a.south) == number(b.south))
          << "node " << e << " at " << a.i << ", " << a.j;
    }
  }
}

// A mesher that puts a copy of node 2 (a node of its own) in its holder after the grid's.
class HOLDER_REPLACING_GRID : public MESH_2D_FD {
 public:
  void create_nodes_2d_fd() override {
    MESH_2D_FD::create_nodes_2d_fd();
    if (grid_nodes.size() >= 2) grid_nodes(2) = std::make_unique<NODE_2D_FD>(*grid_nodes(2));
  }
};

// A mesher that stops before it reaches the grid's own.
class STOPPING_GRID : public MESH_2D_FD {
 public:
  void create_nodes_2d_fd() override { stop("no mesh"); }
};

// One kind of value array of two grids' nodes: the same counts, strides and ownership, zeros
// only, and each value referred to at the same place of its buffer (counted from the lowest
// value the grid's nodes refer to).
template <class T>
void expect_same_arrays(MESH_2D_FD& a, MESH_2D_FD& b, NODE_VALUE_ARRAY<T> NODE_FD::*array) {
  const auto base = [array](MESH_2D_FD& g) {
    const T* lowest = nullptr;
    for (int32_t e = 1; e <= g.grid_nodes.size(); ++e) {
      const NODE_VALUE_ARRAY<T>& v = (*g.grid_nodes(e)).*array;
      if (v.size() > 0 && !v.owns_storage() && (lowest == nullptr || &v(1) < lowest))
        lowest = &v(1);
    }
    return lowest;
  };
  const T* const base_a = base(a);
  const T* const base_b = base(b);
  for (int32_t e = 1; e <= a.grid_nodes.size(); ++e) {
    const NODE_VALUE_ARRAY<T>& x = (*a.grid_nodes(e)).*array;
    const NODE_VALUE_ARRAY<T>& y = (*b.grid_nodes(e)).*array;
    ASSERT_TRUE(x.size() == y.size() && x.stride() == y.stride() &&
                x.owns_storage() == y.owns_storage())
        << "node " << e << ": " << x.size() << " / " << y.size() << " values, stride " << x.stride()
        << " / " << y.stride() << ", owned " << x.owns_storage() << " / " << y.owns_storage();
    for (int64_t k = 1; k <= x.size(); ++k) {
      ASSERT_TRUE(x(k) == T{0} && y(k) == T{0}) << "node " << e << " value " << k;
      if (!x.owns_storage()) {
        ASSERT_EQ(&x(k) - base_a, &y(k) - base_b) << "node " << e << " value " << k;
      }
    }
  }
}

// The mesher handed the counts of the value arrays gives every node the arrays the walk over
// the nodes after the mesher gives it: on seeded masks whose active-cell counts match, exceed
// (nodes of no cell) or fall short of them (both stop), with a node count below the active
// cells (nodes left as they are) or above them, counts below 1, runs long enough to start on
// pages of their own, and a derived mesher that puts a node of its own in a holder afterwards.
TEST(FdGridNodes, ArraysGivenByTheMesherAreThoseOfTheWalkAfterIt) {
  struct Case {
    int32_t nx, ny;
    uint32_t seed;
    int32_t count_change;
    int32_t node_count_change;  // node_count against the active cells counted
    int32_t values, integers;
    bool replacing;
  };
  const Case cases[] = {{9, 7, 1, 0, 0, 3, 2, false},        {17, 13, 4, 3, 0, 10, 4, false},
                        {40, 25, 5, -1, 0, 3, 2, false},     {23, 31, 2, 0, -40, 2, 1, false},
                        {23, 31, 2, 0, 7, 0, 2, false},      {70, 40, 3, 0, 0, 4, -1, false},
                        {6, 80, 6, 0, 0, 0, 0, false},       {230, 170, 7, 0, 0, 10, 4, false},
                        {190, 160, 8, 3, -500, 1, 1, false}, {70, 40, 3, 0, -3, 3, 2, true},
                        {230, 170, 7, 0, 0, 2, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(c.seed) + (c.replacing ? ", holder replaced" : ""));
    std::unique_ptr<MESH_2D_FD> given =
        c.replacing ? std::make_unique<HOLDER_REPLACING_GRID>() : std::make_unique<MESH_2D_FD>();
    std::unique_ptr<MESH_2D_FD> walked =
        c.replacing ? std::make_unique<HOLDER_REPLACING_GRID>() : std::make_unique<MESH_2D_FD>();
    for (MESH_2D_FD* g : {given.get(), walked.get()}) {
      seeded_grid(*g, c.nx, c.ny, c.seed, c.count_change);
      g->node_count = g->active_cell_count + c.node_count_change;
    }
    bool given_stopped = false, walked_stopped = false;
    try {
      given->create_nodes_with_arrays_2d_fd(c.values, c.integers);
    } catch (const ProcessStop&) {
      given_stopped = true;
    }
    try {
      walked->create_nodes_2d_fd();
      walked->init_all_node_arrays_2d_fd(c.values, c.integers);
    } catch (const ProcessStop&) {
      walked_stopped = true;
    }
    ASSERT_EQ(given_stopped, walked_stopped);
    ASSERT_EQ(given->grid_nodes.size(), walked->grid_nodes.size());
    for (int32_t e = 1; e <= given->grid_nodes.size(); ++e) {
      const NODE_2D_FD& a = *given->grid_nodes(e);
      const NODE_2D_FD& b = *walked->grid_nodes(e);
      ASSERT_TRUE(a.number == b.number && a.i == b.i && a.j == b.j &&
                  a.in_node_block.set == b.in_node_block.set)
          << "node " << e;
    }
    expect_same_arrays(*given, *walked, &NODE_FD::values);
    expect_same_arrays(*given, *walked, &NODE_FD::int_values);
    if (!walked_stopped && c.values >= 1 && c.node_count_change >= 0) {
      EXPECT_EQ(given->grid_nodes(given->grid_nodes.size())->values.size(), c.values);
    }
  }

  // Counts handed to a mesher that stops first reach no later mesher.
  STOPPING_GRID grid;
  seeded_grid(grid, 9, 7, 1, 0);
  EXPECT_THROW(grid.create_nodes_with_arrays_2d_fd(3, 2), ProcessStop);
  grid.MESH_2D_FD::create_nodes_2d_fd();
  ASSERT_GT(grid.grid_nodes.size(), 0);
  for (int32_t e = 1; e <= grid.grid_nodes.size(); ++e) {
    EXPECT_TRUE(grid.grid_nodes(e)->values.empty() && grid.grid_nodes(e)->int_values.empty()) << e;
  }
}

TEST(FdGridNodes, CellKindsByColumnAcrossBands) {
  // Wider than a band of 64 columns, with a cell of a negative mask on each side of the
  // band's edge: every kind at its place in the node order.
  MESH_2D_FD grid;
  const std::string ring(70, '.');
  const std::string inner = "." + std::string(68, '#') + ".";
  make_grid(grid, {ring, inner, inner, inner, ring}, false);
  grid.MESH_2D::nap(64, 3) = -1;
  grid.MESH_2D::nap(65, 3) = -1;
  const std::vector<uint8_t> kind = grid.cell_kinds_by_column();
  ASSERT_EQ(kind.size(), size_t{70 * 5});
  for (int32_t i = 1; i <= 70; ++i) {
    for (int32_t j = 1; j <= 5; ++j) {
      const int mask = grid.MESH_2D::nap(i, j);
      const int expected = mask == 0 ? 0 : grid.MESH_2D::border_codes(i, j) != 0 ? 2 : mask > 0 ? 1 : 3;
      EXPECT_EQ(kind[static_cast<size_t>(j - 1) + 5 * static_cast<size_t>(i - 1)], expected) << i << " " << j;
    }
  }
  EXPECT_EQ(kind[2 + 5 * 63], 3);
  EXPECT_EQ(kind[2 + 5 * 2], 1);
  EXPECT_EQ(kind[1 + 5 * 1], 2);

  // Seeded masks of every kind, across squares of 16 and 64 cells both ways and short at both
  // ends.
  std::mt19937 random(64);
  for (const auto& [nx, ny] : {std::pair{130, 70}, std::pair{65, 129}, std::pair{3, 200}, std::pair{16, 16},
                                 std::pair{33, 47}, std::pair{200, 3}}) {
    std::vector<std::string> rows(static_cast<size_t>(ny), std::string(static_cast<size_t>(nx), '.'));
    for (std::string& row : rows) {
      for (char& cell : row) cell = random() % 4 == 0 ? '.' : '#';
    }
    MESH_2D_FD seeded;
    make_grid(seeded, rows, false);
    for (int32_t k = 0; k < nx * ny / 10; ++k) {
      const int32_t i = 1 + static_cast<int32_t>(random() % nx), j = 1 + static_cast<int32_t>(random() % ny);
      if (seeded.MESH_2D::nap(i, j) != 0) seeded.MESH_2D::nap(i, j) = -2;
    }
    const std::vector<uint8_t> kinds = seeded.cell_kinds_by_column();
    ASSERT_EQ(kinds.size(), static_cast<size_t>(nx * ny));
    for (int32_t i = 1; i <= nx; ++i) {
      for (int32_t j = 1; j <= ny; ++j) {
        const int mask = seeded.MESH_2D::nap(i, j);
        const int expected = mask == 0 ? 0 : seeded.MESH_2D::border_codes(i, j) != 0 ? 2 : mask > 0 ? 1 : 3;
        ASSERT_EQ(kinds[static_cast<size_t>(j - 1) + static_cast<size_t>(ny) * static_cast<size_t>(i - 1)], expected)
            << nx << " x " << ny << " at " << i << ", " << j;
      }
    }
  }
}

TEST(FdGridNodes, GridWithoutActiveCellHasNoNode) {
  MESH_2D_FD grid;
  make_grid(grid, {"...", "..."});
  EXPECT_FALSE(grid.grid_nodes.is_allocated());
  EXPECT_EQ(grid.interior_cell_count, 0);
  ConsoleCapture console;
  grid.build_node_lists_2d_fd();
  EXPECT_EQ(grid.all_nodes.count, 0);
  EXPECT_EQ(grid.nb_cell_nodes, 0);
  grid.number_nodes_2d_fd();
}

// A mask of more active cells than its count stops, giving both counts and the grid's size.
TEST(FdGridNodes, MaskOfMoreActiveCellsThanCountedStopsWithTheCounts) {
  for (const int32_t counted : {3, 0}) {
    MESH_2D_FD grid;
    make_grid(grid, {"#..#", ".##."}, false);
    ASSERT_EQ(grid.active_cell_count, 4);
    grid.active_cell_count = counted;
    ConsoleCapture console;
    try {
      grid.create_nodes_2d_fd();
      ADD_FAILURE() << "no stop with " << counted << " counted";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "More active cells than counted in the mask: 4 active cells among "
                             "its 4 x 2 cells, " +
                                 std::to_string(counted) + " counted");
    }
  }
}

void clear_links(MESH_2D_FD& grid) {
  for (int64_t e = 1; e <= grid.grid_nodes.size(); ++e) {
    NODE_FD& n = *grid.grid_nodes(e);
    n.west = n.east = n.north = n.south = nullptr;
  }
}

TEST(FdGridNodes, LinkingFollowsTheNeighboursCodesAndSkipFlags) {
  struct Case {
    const char* name;
    int8_t west_code;
    std::optional<bool> skip_north;
    bool west_linked;
    bool north_linked;
  };
  const std::vector<Case> cases{{"all open", 0, std::nullopt, true, true},
                                {"west closes its east side", 2, std::nullopt, false, true},
                                {"west closes another side", 1 | 4 | 8, std::nullopt, true, true},
                                {"north skipped", 0, true, true, false},
                                {"north not skipped", 0, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MESH_2D_FD grid;
    make_grid(grid, {"###", "###", "###"});
    clear_links(grid);
    grid.MESH_2D::border_codes(1, 2) = c.west_code;
    grid.link_node_neighbours_2d_fd(2, 2, std::nullopt, std::nullopt, c.skip_north);
    NODE_2D_FD* q = at(grid, 2, 2);
    EXPECT_EQ(q->west == at(grid, 1, 2), c.west_linked);
    EXPECT_EQ(at(grid, 1, 2)->east == q, c.west_linked);
    EXPECT_EQ(q->north == at(grid, 2, 3), c.north_linked);
    EXPECT_EQ(at(grid, 2, 3)->south == q, c.north_linked);
    EXPECT_EQ(q->east, at(grid, 3, 2));
    EXPECT_EQ(q->south, at(grid, 2, 1));
    // The neighbours' other links are untouched.
    EXPECT_EQ(at(grid, 1, 2)->north, nullptr);
    EXPECT_EQ(at(grid, 1, 2)->west, nullptr);
  }
  // An inactive neighbour, and cells outside the grid, leave the links unset.
  MESH_2D_FD grid;
  make_grid(grid, {"##", "#."});
  clear_links(grid);
  grid.link_node_neighbours_2d_fd(1, 1);
  EXPECT_EQ(at(grid, 1, 1)->west, nullptr);
  EXPECT_EQ(at(grid, 1, 1)->south, nullptr);
  EXPECT_EQ(at(grid, 1, 1)->east, at(grid, 2, 1));
  EXPECT_EQ(at(grid, 1, 1)->north, at(grid, 1, 2));
  clear_links(grid);
  grid.link_node_neighbours_2d_fd(1, 2);
  EXPECT_EQ(at(grid, 1, 2)->east, nullptr);
}

TEST(FdGridNodes, NearestValidValueIsFoundBreadthFirst) {
  constexpr double none = 99999.0;
  struct Case {
    const char* name;
    std::vector<std::array<int32_t, 2>> cells;  // cells given the values below
    std::vector<double> values;
    double expected;
  };
  const std::vector<Case> cases{
      {"north at 1 before west at 2", {{3, 4}, {1, 3}}, {7.0, 5.0}, 7.0},
      {"west before east", {{2, 3}, {4, 3}}, {1.0, 2.0}, 1.0},
      {"far value", {{5, 5}}, {-3.0}, -3.0},
      {"start value never read", {{3, 3}}, {4.0}, 0.0},
      {"nothing valid", {}, {}, 0.0},
      {"a NaN is a value", {{3, 2}}, {std::nan("")}, std::nan("")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MESH_2D_FD grid;
    make_grid(grid, {"#####", "#####", "#####", "#####", "#####"});
    grid.node_count = 25;
    grid.init_all_node_arrays_2d_fd(1, 0);
    for (int64_t e = 1; e <= 25; ++e) grid.grid_nodes(e)->values(1) = none;
    for (size_t v = 0; v < c.cells.size(); ++v) {
      at(grid, c.cells[v][0], c.cells[v][1])->values(1) = c.values[v];
    }
    const double found = grid.find_nearest_valid_value_2d_fd(*at(grid, 3, 3), 1);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(found));
    } else {
      EXPECT_EQ(found, c.expected);
    }
  }
  // A node without values is neither read nor passed through.
  MESH_2D_FD row;
  make_grid(row, {"####"});
  row.node_count = 4;
  row.init_all_node_arrays_2d_fd(1, 0);
  for (int64_t e = 1; e <= 4; ++e) row.grid_nodes(e)->values(1) = none;
  at(row, 2, 1)->values.deallocate();
  at(row, 4, 1)->values(1) = 8.0;
  EXPECT_EQ(row.find_nearest_valid_value_2d_fd(*at(row, 1, 1), 1), 0.0);
  EXPECT_EQ(row.find_nearest_valid_value_2d_fd(*at(row, 3, 1), 1), 8.0);
}

TEST(FdGridNodes, ArraysFillTheCellNodesOfTheirType) {
  MESH_2D_FD grid;
  make_grid(grid, {"##.", "###"});
  grid.node_count = 5;
  grid.init_all_node_arrays_2d_fd(2, 0);
  HEADER_NOLT_ARRAY h = grid.get_mesh_header();
  NOLT_DOUBLE_2D doubles;
  doubles.init_from_header_double_2d(h);
  NOLT_REAL_2D reals;
  reals.init_from_header_real_2d(h);
  NOLT_INTEGER_2D integers;
  integers.init_from_header_integer_2d(h);
  for (int32_t i = 1; i <= 3; ++i) {
    for (int32_t j = 1; j <= 2; ++j) {
      doubles.values(i, j) = 10.0 * i + j;
      reals.values(i, j) = 0.1f * static_cast<float>(i + j);
      integers.values(i, j) = 7;
    }
  }
  grid.fill_nodes_from_array_2d_fd(doubles, 1);
  grid.fill_nodes_from_array_2d_fd(reals, 2);
  grid.fill_nodes_from_array_2d_fd(integers, 1);  // ignored
  for (int64_t e = 1; e <= 5; ++e) {
    const NODE_2D_FD& n = *grid.grid_nodes(e);
    EXPECT_EQ(n.values(1), 10.0 * n.i + n.j);
    EXPECT_EQ(n.values(2), static_cast<double>(0.1f * static_cast<float>(n.i + n.j)));
  }
  // An array that does not cover the grid stops, naming its file.
  h.nbx = 2;
  NOLT_DOUBLE_2D small;
  small.init_from_header_double_2d(h);
  small.file_name = "small.flt";
  ConsoleCapture console;
  try {
    grid.fill_nodes_from_double_array_2d_fd(small, 1);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("small.flt"), std::string::npos);
  }
}

TEST(FdGridNodes, ThreeDimensionalValuesGoBackToTheirCells) {
  MESH_3D_FD box;
  box.grid_nodes.allocate(3);
  std::vector<double> referenced{1.25, -2.5, 3.0};
  for (int32_t e = 1; e <= 3; ++e) {
    auto node = std::make_unique<NODE_3D_FD>();
    node->i = e;
    node->j = e == 1 ? 2 : 1;
    node->set_k(1 + e % 2);
    node->init_node_2d_fd(2);
    node->values(2) = 0.1 * e;
    node->set_value_ref(&referenced[static_cast<size_t>(e - 1)]);
    box.grid_nodes(e) = std::move(node);
  }
  box.grid_nodes(3)->set_value_ref(nullptr);
  box.node_count = 3;
  NOLT_REAL_3D array;
  array.values.allocate(3, 2, 2);
  std::fill(array.values.begin(), array.values.end(), -9.0f);
  box.copy_node_values_to_array_3d_fd(array, -1);
  EXPECT_EQ(array.values(1, 2, 2), 1.25f);
  EXPECT_EQ(array.values(2, 1, 1), -2.5f);
  EXPECT_EQ(array.values(3, 1, 2), -9.0f);  // node 3 designates nothing
  box.copy_node_values_to_array_3d_fd(array, 2);
  EXPECT_EQ(array.values(1, 2, 2), 0.1f);
  EXPECT_EQ(array.values(2, 1, 1), 0.2f);
  // The same copy under the table's name.
  box.grid_nodes(1)->values(2) = 0.7;
  box.fill_array_from_nodes_3d_fd(array, 2);
  EXPECT_EQ(array.values(1, 2, 2), 0.7f);
  // An array that misses a node's cell, or a value the nodes do not hold, stops before any
  // cell is written.
  NOLT_REAL_3D small;
  small.file_name = "small.bin";
  small.values.allocate(2, 2, 2);
  std::fill(small.values.begin(), small.values.end(), -9.0f);
  struct Case {
    NOLT_REAL_3D* target;
    int32_t which;
    const char* message;
  };
  const Case cases[] = {
      {&small, 2, "The array small.bin does not cover the cell (3, 1, 2) of node 3"},
      {&array, 3, "Node 1 holds 2 values, not a value 3 to copy into the array "},
      {&array, 0, "Node 1 holds 2 values, not a value 0 to copy into the array "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    const std::vector<float> before(c.target->values.begin(), c.target->values.end());
    try {
      box.copy_node_values_to_array_3d_fd(*c.target, c.which);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_EQ(std::vector<float>(c.target->values.begin(), c.target->values.end()), before);
  }
}

TEST(FdGridNodes, NodeSetChecksFindEachBrokenProperty) {
  MESH_2D_FD grid;
  make_grid(grid, {".....", ".###.", ".###.", ".###.", "....."});
  ConsoleCapture console;
  grid.build_node_lists_2d_fd();
  // Without border nodes the ring cells miss links (test 3); the others hold.
  for (int32_t test : {1, 2, 4, 5, 6, 0, 7}) EXPECT_TRUE(grid.check_nodes_2d_fd(test)) << test;
  EXPECT_FALSE(grid.check_nodes_2d_fd(3));

  // A border node chained to itself after the cell nodes.
  NODE_2D_FD border;
  border.status = 255;
  border.set_place(11.5, 22.0);  // on a column centre line, between two centres
  grid.all_nodes.add_node_to_list_2d_fd(border);
  border.number = grid.all_nodes.count;
  EXPECT_FALSE(grid.check_nodes_2d_fd(4));  // the total does not count it yet
  grid.all_node_total = grid.all_nodes.count;
  EXPECT_TRUE(grid.check_nodes_2d_fd(4));
  EXPECT_FALSE(grid.check_nodes_2d_fd(6));
  border.set_neighbour_5(&border);
  border.set_neighbour_6(&border);
  for (int32_t test : {1, 2, 4, 5, 6}) EXPECT_TRUE(grid.check_nodes_2d_fd(test)) << test;

  // One fault each.
  border.set_neighbour_5(at(grid, 2, 2));
  EXPECT_FALSE(grid.check_nodes_2d_fd(6));
  EXPECT_FALSE(grid.check_nodes_2d_fd(1));
  border.set_neighbour_5(&border);
  // A node within 1e-8 of another; then a pair beyond the bucket grid (one bucket column,
  // three rows here), both clamped into its last bucket.
  border.set_place(11.5, 23.0 + 5e-9);
  EXPECT_FALSE(grid.check_nodes_2d_fd(2));
  at(grid, 4, 4)->set_place(14.2, 35.0);
  border.set_place(14.2, 35.0);
  EXPECT_FALSE(grid.check_nodes_2d_fd(2));
  border.set_place(100.0, -50.0);
  EXPECT_TRUE(grid.check_nodes_2d_fd(2));
  // A node placed at no number is near no other node.
  border.set_place(std::numeric_limits<double>::quiet_NaN(), 22.0);
  EXPECT_TRUE(grid.check_nodes_2d_fd(2));
  border.set_place(11.5, std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(grid.check_nodes_2d_fd(2));
  at(grid, 3, 3)->west = nullptr;
  EXPECT_FALSE(grid.check_nodes_2d_fd(1));
  at(grid, 3, 3)->number = 2;
  EXPECT_FALSE(grid.check_nodes_2d_fd(5));
  grid.nb_cell_nodes = 10;
  EXPECT_FALSE(grid.check_nodes_2d_fd(4));
}

// As in the plane: a box mask of more active cells than its count stops, giving both counts
// and the box's size.
TEST(Fd3dGrid, MaskOfMoreActiveCellsThanCountedStopsWithTheCounts) {
  HEADER_NOLT_ARRAY h;
  h.nbx = 4;
  h.nby = 3;
  h.nbz = 2;
  h.dx = h.dy = h.dz = 1.0;
  NOLT_REAL_3D written;
  written.init_from_header_real_3d(h);
  std::fill(written.values.begin(), written.values.end(), 0.0f);
  const int32_t active[][3] = {{1, 1, 1}, {2, 1, 1}, {4, 3, 2}, {3, 2, 2}, {1, 3, 1}};
  for (const auto& c : active) written.values(c[0], c[1], c[2]) = 1.0f;
  const std::string name = (test::temp_dir() / "overfull_box.bin").string();
  written.write_array_within_size(name);
  for (const int32_t counted : {3, 0}) {
    MESH_3D_FD box;
    box.set_mesh_from_array_file(name);
    ASSERT_EQ(box.active_cell_count, 5);
    box.active_cell_count = counted;
    ConsoleCapture console;
    try {
      box.create_nodes_3d_fd();
      ADD_FAILURE() << "no stop with " << counted << " counted";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "More active cells than counted in the mask: 5 active cells among "
                             "its 4 x 3 x 2 cells, " +
                                 std::to_string(counted) + " counted");
    }
  }
}

// Nodes stand on the cells the mask holds: none on a box whose mask was never filled, and on
// one whose geometry grew after the filling only those of the filled cells, linked within them.
TEST(Fd3dGrid, NodesStandOnlyOnTheCellsTheMaskHolds) {
  HEADER_NOLT_ARRAY h;
  h.nbx = 3;
  h.nby = 3;
  h.nbz = 3;
  h.dx = h.dy = h.dz = 1.0;
  MESH_3D_FD bare;
  bare.set_mesh_from_header(h);
  bare.create_nodes_3d_fd();
  EXPECT_EQ(bare.node_count, 0);
  EXPECT_EQ(bare.interior_cell_count, 0);

  NOLT_REAL_3D full;
  full.init_from_header_real_3d(h);
  std::fill(full.values.begin(), full.values.end(), 1.0f);
  MESH_3D_FD grown;
  grown.set_mesh_from_header(h);
  grown.fill_nap_from_array_3d(full);
  h.nbx = 5;
  h.nbz = 4;
  grown.set_mesh_from_header(h);
  grown.create_nodes_3d_fd();
  ASSERT_EQ(grown.node_count, 27);
  EXPECT_EQ(grown.interior_cell_count, 27);  // every code 0: the outer layer keeps none
  EXPECT_EQ(grown.node_index(4, 1, 1), 0);
  const NODE_FD& centre = *grown.grid_nodes(grown.node_index(2, 2, 2));
  for (int32_t slot = 1; slot <= 6; ++slot) EXPECT_NE(centre.neighbour(slot), nullptr) << slot;
  // A corner of the filled cells: linked to its three neighbours inside them only.
  const NODE_FD& corner = *grown.grid_nodes(grown.node_index(3, 3, 3));
  EXPECT_EQ(corner.east, nullptr);
  EXPECT_EQ(corner.south, nullptr);
  EXPECT_EQ(corner.neighbour_6(), nullptr);
  EXPECT_NE(corner.west, nullptr);
  EXPECT_NE(corner.north, nullptr);
  EXPECT_NE(corner.neighbour_5(), nullptr);
}

TEST(Fd3dGrid, MaskReadBackGivesNodesNumberedAndLinkedThroughOpenFaces) {
  // A 5 x 5 x 5 box with an active 3 x 3 x 3 cube in its middle, a code of -2.5 on one cell
  // and one extra active cell on the outer layer, written by our writer.
  HEADER_NOLT_ARRAY h;
  h.nbx = 5;
  h.nby = 5;
  h.nbz = 5;
  h.dx = 1.0;
  h.dy = 2.0;
  h.dz = 0.5;
  h.origx = 100.0;
  h.origy = 200.0;
  h.origz = 10.0;
  NOLT_REAL_3D written;
  written.init_from_header_real_3d(h);
  std::fill(written.values.begin(), written.values.end(), 0.0f);
  for (int32_t x = 2; x <= 4; ++x)
    for (int32_t y = 2; y <= 4; ++y)
      for (int32_t z = 2; z <= 4; ++z) written.values(x, y, z) = 1.0f;
  written.values(2, 2, 2) = -2.5f;
  written.values(3, 3, 3) = 0.25f;
  written.values(1, 3, 3) = 7.0f;
  const std::string name = (test::temp_dir() / "box.bin").string();
  written.write_array_within_size(name);

  MESH_3D_FD box;
  box.set_mesh_from_array_file(name);
  EXPECT_EQ(box.nbz, 5);
  EXPECT_EQ(box.active_cell_count, 28);
  EXPECT_EQ(box.node_count, 28);
  EXPECT_EQ(box.MESH_3D::nap(2, 2, 2), -2);
  EXPECT_EQ(box.MESH_3D::nap(3, 3, 3), 1);
  EXPECT_EQ(box.MESH_3D::border_codes(1, 3, 3), 0);  // outer layer: no code
  EXPECT_EQ(box.MESH_3D::border_codes(2, 2, 2), 1 + 4 + 16);
  EXPECT_EQ(box.MESH_3D::border_codes(2, 3, 3), 0);  // its x-1 neighbour is active
  box.create_nodes_3d_fd();
  // Cells of code 0 (the outer cell, (2, 3, 3) and the centre) from the front in scan order,
  // the others from the back.
  EXPECT_EQ(box.interior_cell_count, 3);
  ASSERT_EQ(box.grid_nodes.size(), 28);
  EXPECT_EQ(box.node_index(1, 3, 3), 1);
  EXPECT_EQ(box.node_index(2, 2, 2), 28);  // first coded cell met
  EXPECT_EQ(box.node_index(2, 2, 3), 27);
  EXPECT_EQ(box.node_index(2, 3, 3), 2);
  EXPECT_EQ(box.node_index(3, 3, 3), 3);
  const NODE_3D_FD& centre = *box.grid_nodes(3);
  EXPECT_EQ(centre.status, 0);
  EXPECT_DOUBLE_EQ(centre.place().x, 102.5);
  EXPECT_DOUBLE_EQ(centre.place().y, 205.0);
  EXPECT_DOUBLE_EQ(centre.place().z, 11.25);
  // Every node at its cell's centre, three coordinates, bit for bit as the grid has always
  // placed them (the digest of its places).
  uint64_t digest = 0xcbf29ce484222325ULL;
  for (int32_t e = 1; e <= 28; ++e) {
    const NODE_POSITION at = box.grid_nodes(e)->place();
    EXPECT_EQ(at.nb_coordinates, 3);
    for (const uint64_t v : {std::bit_cast<uint64_t>(at.x), std::bit_cast<uint64_t>(at.y),
                             std::bit_cast<uint64_t>(at.z), uint64_t(uint32_t(box.grid_nodes(e)->k()))}) {
      digest = (digest ^ v) * 0x100000001b3ULL;
    }
  }
  EXPECT_EQ(digest, 0x95f22831655a4553ULL);

  // The links equal a face-neighbour scan: set exactly when both cells are active and the
  // neighbour's code does not close the face towards the cell; and they are mutual.
  struct Face {
    int32_t dx, dy, dz, bit;
    int32_t slot;  // NODE_FD::neighbour
  };
  const std::vector<Face> faces{{-1, 0, 0, 2, node_link_west},  {1, 0, 0, 1, node_link_east},
                                {0, -1, 0, 8, node_link_north}, {0, 1, 0, 4, node_link_south},
                                {0, 0, -1, 32, node_link_5},    {0, 0, 1, 16, node_link_6}};
  int32_t links = 0;
  for (int32_t x = 1; x <= 5; ++x) {
    for (int32_t y = 1; y <= 5; ++y) {
      for (int32_t z = 1; z <= 5; ++z) {
        if (box.node_index(x, y, z) == 0) continue;
        const NODE_FD& n = *box.grid_nodes(box.node_index(x, y, z));
        for (const Face& f : faces) {
          const int32_t a = x + f.dx, b = y + f.dy, c = z + f.dz;
          const bool inside = a >= 1 && b >= 1 && c >= 1 && a <= 5 && b <= 5 && c <= 5;
          const bool open = inside && box.node_index(a, b, c) > 0 &&
                            (box.MESH_3D::border_codes(a, b, c) & f.bit) == 0;
          const NODE_FD* expected = open ? box.grid_nodes(box.node_index(a, b, c)).get() : nullptr;
          EXPECT_EQ(n.neighbour(f.slot), expected) << x << y << z;
          if (n.neighbour(f.slot)) ++links;
        }
      }
    }
  }
  EXPECT_EQ(links, 2 * (3 * 3 * 2 * 3 + 1));  // the cube's inner faces, the outer cell's one
  // Made again: the earlier nodes are released, the same layout comes back.
  box.create_nodes_3d_fd();
  EXPECT_EQ(box.node_index(2, 2, 2), 28);

  // Values back from the written array by mode: 1 through the designated value, 3 as a
  // value, 4 to the nearest integer (-2.5 gives -3); mode 2 does nothing.
  box.init_node_values_3d_fd(2);
  for (int64_t e = 1; e <= 28; ++e) box.grid_nodes(e)->int_values.allocate(1);
  double designated = 0.0;
  box.grid_nodes(28)->set_value_ref(&designated);
  box.fill_nodes_from_array_3d_fd(written, 1, 1);
  box.fill_nodes_from_array_3d_fd(written, 2, 3);
  box.fill_nodes_from_array_3d_fd(written, 1, 4);
  box.fill_nodes_from_array_3d_fd(written, 1, 2);
  EXPECT_EQ(designated, -2.5);
  EXPECT_EQ(box.grid_nodes(28)->values(2), -2.5);
  EXPECT_EQ(box.grid_nodes(28)->values(1), 0.0);
  EXPECT_EQ(box.grid_nodes(28)->int_values(1), -3);
  EXPECT_EQ(box.grid_nodes(1)->int_values(1), 7);
  EXPECT_EQ(box.grid_nodes(3)->int_values(1), 0);  // 0.25
  // A value past 32 bits saturates instead of wrapping round to a negative number.
  written.values(2, 2, 2) = 3.0e9f;
  box.fill_nodes_from_array_3d_fd(written, 1, 4);
  EXPECT_EQ(box.grid_nodes(28)->int_values(1), 2147483647);
  written.values(2, 2, 2) = -3.0e9f;
  box.fill_nodes_from_array_3d_fd(written, 1, 4);
  EXPECT_EQ(box.grid_nodes(28)->int_values(1), -2147483647);
}

}  // namespace
}  // namespace nolt
