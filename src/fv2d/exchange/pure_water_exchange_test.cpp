// The coupling operations of the pure-water block, through the model table: the points it
// offers by exchange type, the targets it finds for received points, and the values moved.
#include "fv2d/exchange/pure_water_exchange.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"
#include "fv2d/exchange/exchange_test_support.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using test::distinct_values;
using test::points;
using test::POINTS;
using test::points_of;

int32_t number_of(const BORDER_FV_2D* b) {
  return b != nullptr ? border_values(*b).position_number() : -1;
}

std::pair<double, double> centre_of(int32_t i, int32_t j, double x0, double y0, double dx,
                                    double dy) {
  return {x0 + (i - 0.5) * dx, y0 + (j - 0.5) * dy};
}

// The 2 x 2 block of unit cells from (0, 0) whose active cells are (1, 1), (2, 1) and (1, 2);
// its cells are numbered (1, 1), (1, 2), (2, 1).
struct CornerBlock {
  CornerBlock() {
    test::build_pattern_block(block, {"#.", "##"}, 1.0, 1.0, 0.0, 0.0);
    block.active_cell_count = 3;
    block.node_count = 3;
  }
  BLOCKS_2D_FV_PW block;
  MESH_GEN& model = block;
  NODE_2D_PURE_WATER& cell(int32_t i, int32_t j) { return *node_at_cell(block, i, j); }
};

// The 20 x 10 grid of 2 x 3 cells from (1000, 500), meshed: the outer ring inactive, and a
// hole of two cells at (8, 5) and (8, 6). Cells are numbered inner first, boundary cells after.
struct MeshedBlock {
  MeshedBlock() {
    const std::string dir = (test::temp_dir() / "pure_water_exchange").string() + "/";
    std::filesystem::create_directories(dir);
    block.directory = dir;
    block.simulation_path = dir + "block";
    block.simulation_type = 6;
    block.impose_model_parameters();
    block.reconstruction = 1;
    std::vector<std::string> rows(10, "." + std::string(18, '1') + ".");
    rows.front() = rows.back() = std::string(20, '.');
    rows[10 - 5][8 - 1] = rows[10 - 6][8 - 1] = '.';
    const NOLT_INTEGER_2D mask = mask_from_rows(rows, 2.0, 3.0);
    set_block_grid(block, 20, 10, 2.0, 3.0, 1000.0, 500.0);
    block.fill_nap_from_array(mask);
    block.mesher_2D_FV();
  }
  bool active(int32_t i, int32_t j) const {
    return i >= 2 && i <= 19 && j >= 2 && j <= 9 && !(i == 8 && (j == 5 || j == 6));
  }
  std::pair<double, double> centre(int32_t i, int32_t j) const {
    return centre_of(i, j, 1000.0, 500.0, 2.0, 3.0);
  }
  BLOCKS_2D_FV_PW block;
  MESH_GEN& model = block;
  NODE_2D_PURE_WATER& cell(int32_t i, int32_t j) { return *node_at_cell(block, i, j); }
};

// Zone z of the block's `count` zones on the cells, law 1 with its parameters, area the cells'
// count times the cell area; its record holds the values after a first 0, one a second from
// t = 1.
void add_zone(BLOCK_CONTEXT& block, int32_t z, int32_t count,
              const std::vector<NODE_2D_PURE_WATER*>& cells, std::array<double, 3> parameters,
              const std::vector<double>& record) {
  BLOCK_STRUCTURES_2D& s = block_structures(block);
  if (s.variable_zones.size() != count) s.variable_zones.allocate(count);
  s.variable_zone_count = count;
  VARIABLE_INFILTRATION_ZONE& zone = s.variable_zones(z);
  zone.block = &block;
  zone.zone_number = z;
  zone.law = 1;
  zone.parameters.allocate(3);
  for (int32_t k = 1; k <= 3; ++k) zone.parameters(k) = parameters[size_t(k - 1)];
  zone.node_count = static_cast<int32_t>(cells.size());
  zone.nodes.allocate(zone.node_count);
  for (int32_t k = 1; k <= zone.node_count; ++k) {
    zone.nodes(k) = cells[size_t(k - 1)];
    zone.nodes(k)->coefficients()(3) = z + 0.75;  // truncated to the zone number
  }
  zone.area = zone.node_count * block.dx * block.dy;
  zone.record.init_stack(0.0, 0.0, -1);
  zone.record.span = 1e30;
  for (size_t k = 0; k < record.size(); ++k) zone.record.push_stack_value(record[k], 1.0 + k);
}

// Makes a list on the points through the model table; the WARNING it wrote, if any.
std::string make_list(MESH_GEN& model, int32_t type, int32_t mode, EXCHANGE_LIST_OF_VERTEX& p,
                      std::array<int32_t, 2>& result) {
  ConsoleCapture console;
  model.make_exchange_lists(type, mode, p, result);
  return console.text();
}

std::string off_mesh_warning(int32_t off, int32_t all) {
  return "WARNING: " + std::to_string(off) + " of the " + std::to_string(all) +
         " exchange points lie on no cell, border or zone of the block: they get zeros and "
         "receive nothing\n";
}

TEST(BlockExchange, CornerBlockEdgeCases) {
  // Type 6 on the mask, columns outer: (1, 1), (1, 2), (2, 1).
  {
    CornerBlock b;
    EXPECT_EQ(points_of(*b.model.get_exchange_coordinates(6)),
              (POINTS{{0.5, 0.5}, {0.5, 1.5}, {1.5, 0.5}}));
  }
  // Type 7 on borders, x0 = 0 and dx = 1: (1.0, 0.5) lies on a vertical side, the right side
  // of (1, 1); (0.5, 1.0) on a horizontal one, the up side of (1, 1); (1.5, 1.0) the up side
  // of (2, 1), whose cell above has no node; at (1.5, 2.0) and (2.0, 1.5) no cell on either
  // side.
  {
    CornerBlock b;
    EXCHANGE_LIST_OF_VERTEX p =
        points({{1.0, 0.5}, {0.5, 1.0}, {1.5, 1.0}, {1.5, 2.0}, {2.0, 1.5}});
    std::array<int32_t, 2> result{};
    EXPECT_EQ(make_list(b.model, 7, -2, p, result), off_mesh_warning(2, 5));
    const EXCHANGE_LIST& list = b.block.exchange_lists->list(result[0]);
    EXPECT_EQ(result[1], b.block.storage.sizes().bc_value_count);
    ASSERT_EQ(list.indices.size(), 5);
    EXPECT_EQ(list.indices(1), number_of(b.cell(1, 1).right_border()));
    EXPECT_EQ(list.indices(2), number_of(b.cell(1, 1).up_border()));
    EXPECT_EQ(list.indices(3), number_of(b.cell(2, 1).up_border()));
    EXPECT_EQ(list.indices(4), 0);
    EXPECT_EQ(list.indices(5), 0);
  }
  // Putting type-6 values: the next values 0, the previous values and estimations the value.
  {
    CornerBlock b;
    auto p = b.model.get_exchange_coordinates(6);
    std::array<int32_t, 2> result{};
    EXPECT_EQ(make_list(b.model, 6, -1, *p, result), "");
    for (int32_t k = 1; k <= 3; ++k) b.block.block_nodes(k)->values().fill(-7.0);
    const int32_t m = result[1];
    const std::vector<double> sent = distinct_values(3, m);
    b.model.put_values_from_exchange(sent.data(), 3, m, result[0]);
    const std::array<std::pair<int32_t, int32_t>, 3> order{{{1, 1}, {1, 2}, {2, 1}}};
    for (int32_t k = 1; k <= 3; ++k) {
      const UNKNOWN_TRIPLES u = b.cell(order[k - 1].first, order[k - 1].second).values();
      for (int32_t j = 1; j <= m; ++j) {
        EXPECT_EQ(u.next(j), 0.0);
        EXPECT_EQ(u.previous(j), 100.0 * k + j + 0.25);
        EXPECT_EQ(u.estimation(j), 100.0 * k + j + 0.25);
      }
    }
  }
  // A type-3 get on a zone of parameters (a, b, 2.0) and area 50 gives 100 in the third column.
  {
    CornerBlock b;
    add_zone(b.block, 1, 1, {&b.cell(1, 1)}, {0.4, 0.3, 2.0}, {});
    block_structures(b.block).variable_zones(1).area = 50.0;
    auto p = b.model.get_exchange_coordinates(3);
    std::array<int32_t, 2> result{};
    make_list(b.model, 3, -1, *p, result);
    std::vector<double> got(3, -1.0);
    b.model.get_values_for_exchange(got.data(), 1, 3, result[0]);
    EXPECT_EQ(got[2], 100.0);
  }
}

TEST(BlockExchange, PointsValuesRoundTrip) {
  // Type 1: the first cells of the node table (as many as the mask's active cells), in its
  // order; type 6: every active cell of the mask, columns outer and rows inner. In the meshed
  // block the inner cells come first from (3, 3), the boundary cells last down to (2, 2).
  {
    CornerBlock b;
    EXPECT_EQ(points_of(*b.model.get_exchange_coordinates(1)),
              (POINTS{{0.5, 0.5}, {0.5, 1.5}, {1.5, 0.5}}));
    b.block.active_cell_count = 2;
    EXPECT_EQ(points_of(*b.model.get_exchange_coordinates(1)), (POINTS{{0.5, 0.5}, {0.5, 1.5}}));
  }
  MeshedBlock g;
  ASSERT_EQ(g.block.active_cell_count, 18 * 8 - 2);
  const POINTS by_nodes = points_of(*g.model.get_exchange_coordinates(1));
  ASSERT_EQ(by_nodes.size(), size_t(142));
  EXPECT_EQ(by_nodes.front(), g.centre(3, 3));
  EXPECT_EQ(by_nodes.back(), g.centre(2, 2));
  POINTS by_mask;
  for (int32_t i = 1; i <= 20; ++i)
    for (int32_t j = 1; j <= 10; ++j)
      if (g.active(i, j)) by_mask.push_back(g.centre(i, j));
  EXPECT_EQ(points_of(*g.model.get_exchange_coordinates(6)), by_mask);
  POINTS sorted = by_nodes;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, by_mask);  // both orders cover the same cells

  // Values put and got back, on both blocks and for the types of the unknowns and of the
  // borders; two points off the mesh (beyond the grid, in the hole) get zeros and are skipped.
  impose_border_condition(g.block, 2, 4, 1, 1, 0.5);
  impose_border_condition(g.block, 19, 7, 2, 31, 0.25);
  impose_border_condition(g.block, 12, 10, 2, 32, 0.125);
  // Their middles (the left side of (2, 4), the side between (19, 6) and (19, 7), the up side
  // of (12, 9)) are among the border points, which follow the border numbers.
  const POINTS condition_middles{{1002.0, 510.5}, {1037.0, 518.0}, {1023.0, 527.0}};
  std::vector<std::pair<int32_t, std::pair<double, double>>> numbered{
      {number_of(g.cell(2, 4).left_border()), condition_middles[0]},
      {number_of(g.cell(19, 7).down_border()), condition_middles[1]},
      {number_of(g.cell(12, 9).up_border()), condition_middles[2]}};
  std::sort(numbered.begin(), numbered.end());
  const POINTS on_borders = points_of(*g.model.get_exchange_coordinates(-2));
  auto from = on_borders.begin();
  for (const auto& [number, middle] : numbered) {
    from = std::find(from, on_borders.end(), middle);
    EXPECT_NE(from, on_borders.end()) << number;
  }
  CornerBlock c;
  impose_border_condition(c.block, 2, 1, 1, 1, 0.5);
  const std::pair<double, double> off_grid{990.0, 505.0}, in_hole{1015.0, 513.5};
  const std::pair<double, double> corner_off{3.0, 3.0};
  struct CASE {
    MESH_GEN* model;
    int32_t type, mode;
    POINTS p;
    std::vector<int32_t> targets;  // 0 off the mesh
  };
  const std::vector<CASE> cases{
      {&c.model, 1, -1, {{0.5, 1.5}, corner_off, {1.5, 0.5}}, {2, 0, 3}},
      {&c.model, 6, -1, {{1.5, 0.5}, {0.5, 0.5}, corner_off}, {3, 1, 0}},
      {&c.model, 7, -2, {{1.0, 0.5}, corner_off}, {number_of(c.cell(1, 1).right_border()), 0}},
      {&g.model,
       1,
       -1,
       {g.centre(19, 9), off_grid, g.centre(2, 2)},
       {g.block.node_numbers.get_value_at_ij_nodes_mb_2d(19, 9), 0,
        g.block.node_numbers.get_value_at_ij_nodes_mb_2d(2, 2)}},
      {&g.model,
       6,
       -1,
       {in_hole, g.centre(9, 5), g.centre(7, 6)},
       {0, g.block.node_numbers.get_value_at_ij_nodes_mb_2d(9, 5),
        g.block.node_numbers.get_value_at_ij_nodes_mb_2d(7, 6)}},
      {&g.model,
       7,
       -2,
       {condition_middles[2], off_grid, condition_middles[0], condition_middles[1]},
       {number_of(g.cell(12, 9).up_border()), 0, number_of(g.cell(2, 4).left_border()),
        number_of(g.cell(19, 7).down_border())}},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE("type " + std::to_string(k.type) + " on " + std::to_string(k.p.size()) +
                 " points");
    EXCHANGE_LIST_OF_VERTEX p = points(k.p);
    const int32_t n = p.vertex_count;
    const int32_t off = static_cast<int32_t>(std::count(k.targets.begin(), k.targets.end(), 0));
    std::array<int32_t, 2> result{};
    EXPECT_EQ(make_list(*k.model, k.type, k.mode, p, result), off_mesh_warning(off, n));
    auto& block = static_cast<BLOCK_CONTEXT&>(*k.model);
    const EXCHANGE_LIST& list = block.exchange_lists->list(result[0]);
    ASSERT_EQ(list.indices.size(), n);
    for (int32_t q = 1; q <= n; ++q) EXPECT_EQ(list.indices(q), k.targets[size_t(q - 1)]);
    const int32_t m = result[1];
    EXPECT_EQ(m, k.type == 7 ? block.storage.sizes().bc_value_count : block.state_count);
    const std::vector<double> sent = distinct_values(n, m);
    k.model->put_values_from_exchange(sent.data(), n, m, result[0]);
    std::vector<double> got(sent.size(), -1.0);
    k.model->get_values_for_exchange(got.data(), n, m, result[0]);
    std::vector<double> want = sent;
    for (int32_t q = 1; q <= n; ++q)
      for (int32_t j = 1; j <= m; ++j)
        if (k.targets[size_t(q - 1)] == 0) want[size_t(q - 1 + (j - 1) * n)] = 0.0;
    EXPECT_EQ(got, want);
  }
  // Where the values went: the previous values of the cells, the condition values of the
  // border; and nothing into a cell no point named.
  EXPECT_EQ(c.cell(1, 2).values().previous(1), 101.25);
  EXPECT_EQ(c.cell(2, 1).values().estimation(2), 102.25);  // type 6 last
  EXPECT_EQ(border_values(*g.cell(2, 4).left_border()).bc_values()(1), 301.25);
  EXPECT_EQ(g.cell(10, 5).values().previous(1), 0.0);
}

TEST(BlockExchange, ZonesOfVariableInfiltration) {
  MeshedBlock g;
  for (NODE_2D_PURE_WATER* cell : {&g.cell(4, 4), &g.cell(5, 4), &g.cell(12, 8)}) {
    cell->values().previous(1) = 10.0;
  }
  g.cell(4, 4).values().previous(2) = 0.5;
  g.cell(5, 4).values().previous(2) = 1.5;
  g.cell(12, 8).values().previous(2) = 0.25;
  add_zone(g.block, 1, 2, {&g.cell(4, 4), &g.cell(5, 4)}, {1.0, 2.0, 3.0}, {1.0, 2.0, 4.0});
  add_zone(g.block, 2, 2, {&g.cell(12, 8)}, {5.0, 6.0, 0.5}, {8.0});
  g.block.iteration = 2;
  // One point per zone, the centre of its first cell.
  const auto offered = g.model.get_exchange_coordinates(3);
  EXPECT_EQ(points_of(*offered), (POINTS{g.centre(4, 4), g.centre(12, 8)}));
  // Received points: zone 2, zone 1 (its second cell), a cell of no zone, off the grid, a
  // cell that names a zone the block does not have.
  g.cell(9, 9).coefficients()(3) = 3.0;
  EXCHANGE_LIST_OF_VERTEX p =
      points({g.centre(12, 8), g.centre(5, 4), g.centre(6, 4), {990.0, 505.0}, g.centre(9, 9)});
  std::array<int32_t, 2> result{};
  EXPECT_EQ(make_list(g.model, 3, -1, p, result), off_mesh_warning(3, 5));
  EXPECT_EQ(result[1], 3);
  const EXCHANGE_LIST& list = g.block.exchange_lists->list(result[0]);
  std::vector<int32_t> targets;
  for (int32_t k = 1; k <= list.indices.size(); ++k) targets.push_back(list.indices(k));
  EXPECT_EQ(targets, (std::vector<int32_t>{2, 1, 0, 0, 3}));
  // Mean free surface, the latest two records (two iterations), third parameter times area.
  std::vector<double> got(5 * 3, -1.0);
  g.model.get_values_for_exchange(got.data(), 5, 3, result[0]);
  EXPECT_EQ(got, (std::vector<double>{10.25, 11.0, 0.0, 0.0, 0.0,  //
                                      8.0, 6.0, 0.0, 0.0, 0.0,     //
                                      0.5 * 6.0, 3.0 * 12.0, 0.0, 0.0, 0.0}));
  // Put sets the first parameter from the first column only.
  const std::vector<double> sent{7.5, 8.5, 9.5, 10.5, 11.5, -1.0, -1.0, -1.0, -1.0, -1.0};
  g.model.put_values_from_exchange(sent.data(), 5, 2, result[0]);
  const auto& zones = block_structures(g.block).variable_zones;
  EXPECT_EQ(zones(2).parameters(1), 7.5);
  EXPECT_EQ(zones(1).parameters(1), 8.5);
  EXPECT_EQ(zones(1).parameters(2), 2.0);
  EXPECT_EQ(zones(1).parameters(3), 3.0);
}

TEST(BlockExchange, OtherTypesGoToTheTwoDimensionalBlock) {
  MeshedBlock g;
  g.block.node_count = g.block.active_cell_count;
  // Location codes and types of its own: the 2D block's points.
  EXPECT_EQ(points_of(*g.model.get_exchange_coordinates(-1)).size(), size_t(142));
  const std::unique_ptr<VECTOR> square(new_rectangle_vector(1004.0, 505.0, 1010.0, 512.0));
  EXCHANGE_FILTER_COORDINATES filter;
  filter.vector = square.get();
  const POINTS inside{g.centre(3, 3), g.centre(4, 3), g.centre(5, 3),
                      g.centre(3, 4), g.centre(4, 4), g.centre(5, 4)};
  for (const int32_t type : {1, 4}) {
    POINTS selected = points_of(*g.model.get_exchange_coordinates(type, &filter));
    std::sort(selected.begin(), selected.end());
    POINTS want = inside;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(selected, want) << type;
  }
  // Auxiliary values located here, moved by the 2D block; a cell list of another type is the
  // 2D block's list of the unknowns (the launcher's data kind 2 is one), and a border list of a
  // type other than 7 gets no value, whose get leaves zeros.
  EXCHANGE_LIST_OF_VERTEX p = points({g.centre(3, 3), g.centre(6, 6)});
  std::array<int32_t, 2> result{};
  make_list(g.model, 5, -1, p, result);
  EXPECT_EQ(result[1], g.block.aux_count);
  const std::vector<double> sent = distinct_values(2, result[1]);
  g.model.put_values_from_exchange(sent.data(), 2, result[1], result[0]);
  EXPECT_EQ(g.cell(6, 6).coefficients()(2), 202.25);
  EXPECT_EQ(make_list(g.model, 2, -1, p, result), "");
  EXPECT_EQ(result[1], g.block.state_count);
  const std::vector<double> unknowns = distinct_values(2, result[1]);
  g.model.put_values_from_exchange(unknowns.data(), 2, result[1], result[0]);
  std::vector<double> back(unknowns.size(), -1.0);
  g.model.get_values_for_exchange(back.data(), 2, result[1], result[0]);
  EXPECT_EQ(back, unknowns);
  EXPECT_EQ(make_list(g.model, 2, -2, p, result), "");
  EXPECT_EQ(result[1], 0);
  std::vector<double> got(2, -1.0);
  g.model.get_values_for_exchange(got.data(), 2, 1, result[0]);
  EXPECT_EQ(got, (std::vector<double>{0.0, 0.0}));
}

}  // namespace
}  // namespace nolt
