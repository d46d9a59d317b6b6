// The exchange points the finite-difference grids offer to a coupled model.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "mesh/grids/fd_grid_test_support.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

std::vector<std::pair<double, double>> points_of(const EXCHANGE_LIST_OF_VERTEX& list) {
  std::vector<std::pair<double, double>> out;
  for (int32_t p = 1; p <= list.vertex_count; ++p) out.emplace_back(list.vertices(p).x, list.vertices(p).y);
  return out;
}

std::unique_ptr<VECTOR> square(double x0, double y0, double x1, double y1) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    v->add_point_to_vector(x, y);
  }
  v->close_vector();
  return v;
}

TEST(FdGridExchange, PlaneGridsOfferTheirNodePositionsWhateverTheCodeAndFilter) {
  const std::vector<std::pair<int, int>> cells{{1, 1}, {2, 1}, {2, 2}, {3, 2}, {4, 3}};
  MESH_2D_FD grid;
  test::mask_grid(grid, test::grid_header(4, 3, 2.0, 1.0, 10.0, 20.0), [&](int32_t i, int32_t j) {
    return std::find(cells.begin(), cells.end(), std::pair<int, int>{i, j}) != cells.end() ? 1.0f
                                                                                           : 0.0f;
  });
  ASSERT_EQ(grid.active_cell_count, 5);
  std::vector<std::pair<double, double>> expected;
  for (int32_t e = 1; e <= 5; ++e) {
    expected.emplace_back(grid.grid_nodes(e)->place().x, grid.grid_nodes(e)->place().y);
  }
  const auto polygon = square(0.0, 0.0, 1.0, 1.0);
  EXCHANGE_FILTER_COORDINATES filter;
  filter.vector = polygon.get();
  for (const int32_t code : {1, 4, -3}) {
    EXPECT_EQ(points_of(*grid.get_exchange_coordinates(code)), expected) << code;
    EXPECT_EQ(points_of(*grid.get_exchange_coordinates(code, &filter)), expected) << code;
  }

  MESH_1D_FD row;
  row.grid_nodes.allocate(3);
  for (int32_t e = 1; e <= 3; ++e) {
    row.grid_nodes(e) = std::make_unique<NODE_FD>();
    row.grid_nodes(e)->set_place(0.5 * e, 0.0);
  }
  row.active_cell_count = 2;
  EXPECT_EQ(points_of(*row.get_exchange_coordinates(4, &filter)),
            (std::vector<std::pair<double, double>>{{0.5, 0.0}, {1.0, 0.0}}));
  MESH_1D_FD empty;
  const auto none = empty.get_exchange_coordinates(1);
  EXPECT_EQ(none->vertex_count, 0);
  EXPECT_FALSE(none->vertices.is_allocated());
}

// A 3 x 3 x 4 box of 1 x 2 x 0.5 cells from (100, 200, 10); `column` gives the active layers of
// the interior column (2, 2), and every border column is active in layers 1 to 3.
void box_grid(MESH_3D_FD& box, const std::vector<int32_t>& column) {
  HEADER_NOLT_ARRAY h = test::grid_header(3, 3, 1.0, 2.0, 100.0, 200.0);
  h.nbz = 4;
  h.dz = 0.5;
  h.origz = 10.0;
  NOLT_REAL_3D values;
  values.init_from_header_real_3d(h);
  values.values.fill(0.0f);
  for (int32_t x = 1; x <= 3; ++x)
    for (int32_t y = 1; y <= 3; ++y) {
      if (x == 2 && y == 2) continue;
      for (int32_t z = 1; z <= 3; ++z) values.values(x, y, z) = 1.0f;
    }
  for (const int32_t z : column) values.values(2, 2, z) = 1.0f;
  box.set_mesh_from_header(h);
  box.fill_nap_from_array_3d(values);
  box.create_nodes_3d_fd();
}

TEST(FdGridExchange, TheBoxOffersItsTopSurfaceOrEveryNode) {
  MESH_3D_FD box;
  box_grid(box, {1, 2});
  const auto all = box.get_exchange_coordinates(1);
  ASSERT_EQ(all->vertex_count, box.active_cell_count);
  EXPECT_EQ(all->vertex_count, 8 * 3 + 2);
  for (int32_t p = 1; p <= all->vertex_count; ++p) {
    EXPECT_EQ(all->vertices(p).z, box.grid_nodes(p)->place().z);
  }
  // Only the interior column: the node of its last active cell.
  const auto top = box.get_exchange_coordinates(4);
  ASSERT_EQ(top->vertex_count, 1);
  EXPECT_DOUBLE_EQ(top->vertices(1).x, 101.5);
  EXPECT_DOUBLE_EQ(top->vertices(1).y, 203.0);
  EXPECT_DOUBLE_EQ(top->vertices(1).z, 10.75);

  // With a polygon: the column's cell centre when inside, nothing when outside or without one.
  const auto around = square(101.0, 202.0, 102.0, 204.0);
  const auto away = square(90.0, 190.0, 95.0, 195.0);
  EXCHANGE_FILTER_COORDINATES filter;
  filter.vector = around.get();
  const auto inside = box.get_exchange_coordinates(4, &filter);
  ASSERT_EQ(inside->vertex_count, 1);
  EXPECT_DOUBLE_EQ(inside->vertices(1).x, 101.5);
  EXPECT_DOUBLE_EQ(inside->vertices(1).y, 203.0);
  filter.vector = away.get();
  EXPECT_EQ(box.get_exchange_coordinates(4, &filter)->vertex_count, 0);
  filter.vector = nullptr;
  EXPECT_EQ(box.get_exchange_coordinates(4, &filter)->vertex_count, 0);

  MESH_3D_FD hollow;
  box_grid(hollow, {});
  EXPECT_EQ(hollow.get_exchange_coordinates(4)->vertex_count, 0);
  filter.vector = around.get();
  EXPECT_EQ(hollow.get_exchange_coordinates(4, &filter)->vertex_count, 0);
}

TEST(CellValueReferences, TheBoxRefersToTheTopNodeOfAColumnOnce) {
  MESH_3D_FD box;
  box_grid(box, {1, 2});
  box.init_node_values_3d_fd(2);
  const int32_t top = box.node_index(2, 2, 2);
  NODE_3D_FD& node = *box.grid_nodes(top);
  // Kind 1 by the point and by the column, kind 2 by the point: the top node's values 1 and 2.
  double* by_point =
      box.get_value_pointer_by_kind(1, std::nullopt, std::nullopt, 101.7, 203.9, 0.0);
  EXPECT_EQ(by_point, &node.values(1));
  EXPECT_EQ(box.get_value_pointer_by_kind(1, 2, 2, 0.0, 0.0, 0.0), &node.values(1));
  EXPECT_EQ(box.get_value_pointer_by_kind(2, std::nullopt, std::nullopt, 101.5, 203.0, 0.0),
            &node.values(2));
  EXPECT_EQ(box.listed_nodes.count, 1);
  EXPECT_EQ(&box.listed_nodes.at(1), &node);
  EXPECT_TRUE(node.active);

  // Kind 2 by indices only, another kind, a point outside, a column without an active cell:
  // the reference stays as it was and nothing is listed.
  double kept = 0.0;
  MESH_3D_FD hollow;
  box_grid(hollow, {});
  hollow.init_node_values_3d_fd(2);
  struct CASE {
    MESH_3D_FD* grid;
    int32_t kind;
    std::optional<int32_t> i, j;
    double x, y;
  };
  const CASE cases[] = {{&box, 2, 2, 2, -5.0, -5.0},
                        {&box, 3, std::nullopt, std::nullopt, 101.5, 203.0},
                        {&box, 1, std::nullopt, std::nullopt, 99.0, 203.0},
                        {&box, 1, 4, 2, 0.0, 0.0},
                        {&hollow, 1, 2, 2, 0.0, 0.0}};
  for (const CASE& c : cases) {
    double* reference = &kept;
    VERTEX point;
    point.x = c.x;
    point.y = c.y;
    c.grid->get_value_pointer_by_kind_3d_fd(reference, c.kind, c.i ? nullptr : &point, c.i, c.j);
    EXPECT_EQ(reference, &kept) << c.kind << " " << c.x;
  }
  EXPECT_EQ(box.listed_nodes.count, 1);
  EXPECT_EQ(hollow.listed_nodes.count, 0);
}

}  // namespace
}  // namespace nolt
