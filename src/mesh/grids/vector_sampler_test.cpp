// Node values of a finite-difference grid at the vertices of polylines: the sampler's table
// and the grid's section extraction.

#include "mesh/grids/vector_sampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "mesh/grids/fd_grid_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A grid of 2 x 1 m cells from (0, 0) whose mask is drawn row by row (rows[j - 1] is row j,
// its character i - 1 cell (i, j): '.' inactive, '1' or '2' that mask value); the nodes are
// made, three values each: u = 3x + 10y, 2u, and 7.
void drawn_grid(MESH_2D_FD& grid, const std::vector<std::string>& rows) {
  const auto nx = static_cast<int32_t>(rows[0].size());
  const auto ny = static_cast<int32_t>(rows.size());
  test::mask_grid(grid, test::grid_header(nx, ny, 2.0, 1.0, 0.0, 0.0), [&](int32_t i, int32_t j) {
    const char c = rows[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)];
    return c == '.' ? 0.0f : static_cast<float>(c - '0');
  });
  for (int64_t e = 1; e <= grid.grid_nodes.size(); ++e) {
    NODE_2D_FD& n = *grid.grid_nodes(e);
    n.init_node_2d_fd(3);
    n.values(1) = 3.0 * n.place().x + 10.0 * n.place().y;
    n.values(2) = 2.0 * n.values(1);
    n.values(3) = 7.0;
  }
}

VECTOR* polyline(const std::vector<std::pair<double, double>>& points, int32_t kind = 0) {
  auto* v = new VECTOR;
  v->tag = kind;
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  return v;
}

TEST(SectionExtraction, SamplerTableByVertexPosition) {
  MESH_2D_FD grid;
  drawn_grid(grid, {"1111", "1111", "11.1"});
  VECTOR_SAMPLER_2D_FD sampler;
  sampler.grid = &grid;
  sampler.point_capacity = 1;  // too small: the table grows
  // Centres of cell (i, j): x = 2i - 1, y = j - 0.5.
  sampler.polylines.add_vector_to_list(polyline({
      {3.0, 1.5},  // on the centre of (2, 2)
      {3.0, 1.2},  // below it on its column: towards the south neighbour
      {3.0, 1.8},  // above it: towards the north one
      {3.4, 1.3},  // off both lines: in x only, towards the east neighbour
      {2.7, 1.6},  // west of the centre: towards the west one
  }));
  sampler.polylines.add_vector_to_list(polyline({{5.0, 1.5}, {5.0, 2.1}, {7.5, 0.5}}));
  const std::vector<int8_t> codes{1, 3};
  sample_grid_values_along_vectors_2d_fd(sampler, codes);
  ASSERT_EQ(sampler.table.size(1), 8);
  ASSERT_EQ(sampler.table.size(2), 5);
  EXPECT_EQ(sampler.value_count, 2);
  const auto u = [](double x, double y) { return 3.0 * x + 10.0 * y; };
  const std::vector<std::vector<double>> expected = {
      {3.0, 1.5, 0.0, u(3.0, 1.5), 7.0},
      {3.0, 1.2, 0.3, u(3.0, 1.2), 7.0},
      {3.0, 1.8, 0.9, u(3.0, 1.8), 7.0},
      {3.4, 1.3, 0.9 + std::hypot(0.4, 0.5), u(3.4, 1.5), 7.0},
      {2.7, 1.6, 0.9 + std::hypot(0.4, 0.5) + std::hypot(0.7, 0.3), u(2.7, 1.5), 7.0},
      {5.0, 1.5, 0.0, u(5.0, 1.5), 7.0},  // the distance restarts
      // In cell (3, 3), which has no node; east of the centre of (4, 1), which has no east
      // neighbour.
      {5.0, 2.1, 0.6, NAN, NAN},
      {7.5, 0.5, 0.6 + std::hypot(2.5, 1.6), NAN, NAN},
  };
  for (int32_t r = 1; r <= 8; ++r) {
    std::vector<double> row;
    for (int32_t c = 1; c <= 5; ++c) row.push_back(sampler.table(r, c));
    EXPECT_TRUE(test::all_close(row, expected[static_cast<size_t>(r - 1)], 1e-12, 1e-13)) << r;
  }
  // With a tolerance, a vertex near the centre takes the node's value.
  VECTOR_SAMPLER_2D_FD near;
  near.grid = &grid;
  near.point_capacity = 10;
  near.polylines.add_vector_to_list(polyline({{3.0005, 1.4996}, {3.0005, 1.2}}));
  sample_grid_values_along_vectors_2d_fd(near, codes, 1e-3);
  ASSERT_EQ(near.table.size(1), 2);
  EXPECT_EQ(near.table(1, 4), u(3.0, 1.5));
  EXPECT_TRUE(test::close(near.table(2, 4), u(3.0, 1.2), 1e-12, 0.0));
}

// The interpolated value is v_nb + (v_node - v_nb) (s - s_nb) / (s_node - s_nb), in that order:
// with cells of 0.3 the quotient taken first differs in the last bit.
TEST(SectionExtraction, SamplerInterpolatesWithTheDifferenceProductFirst) {
  struct Case {
    const char* what;
    int32_t nx, ny;
    double dx, dy, x, y;
  };
  for (const Case& c : {Case{"towards the west neighbour", 2, 1, 0.3, 1.0, 0.33, 0.5},
                        Case{"towards the south neighbour", 1, 2, 1.0, 0.3, 0.5, 0.33}}) {
    SCOPED_TRACE(c.what);
    MESH_2D_FD grid;
    test::mask_grid(grid, test::grid_header(c.nx, c.ny, c.dx, c.dy, 0.0, 0.0),
                    [](int32_t, int32_t) { return 1.0f; });
    for (int64_t e = 1; e <= grid.grid_nodes.size(); ++e) {
      NODE_2D_FD& n = *grid.grid_nodes(e);
      n.init_node_2d_fd(1);
      n.values(1) = n.i + n.j == 2 ? 1.1 : 3.7;  // cell (1, 1) is the neighbour
    }
    VECTOR_SAMPLER_2D_FD sampler;
    sampler.grid = &grid;
    sampler.point_capacity = 1;
    sampler.polylines.add_vector_to_list(polyline({{c.x, c.y}}));
    const std::vector<int8_t> codes{1};
    sample_grid_values_along_vectors_2d_fd(sampler, codes);
    ASSERT_EQ(sampler.table.size(1), 1);
    // 1.1 + 2.6 * 0.18 / 0.3 rounded step by step (the quotient first gives 2.6600000000000006).
    EXPECT_EQ(sampler.table(1, 4), 2.660000000000001);
  }
}

TEST(SectionExtraction, GridSectionsByVertexKind) {
  MESH_2D_FD grid;
  drawn_grid(grid, {"1111", "1.21", "1111"});
  const std::vector<int32_t> indices{2, 1};
  const auto values_at = [&](VECTOR_WITH_VALUES& r, int32_t v) {
    std::vector<double> out;
    DYNAMIC_LIST_OF_PARAM& list = r.values(v);
    for (int32_t k = 1; k <= list.count; ++k) out.push_back(std::stod(list.params(k).value));
    return out;
  };
  const auto u = [](double x, double y) { return 3.0 * x + 10.0 * y; };
  {
    // Kind 0: on a centre; halfway and a quarter of the way along row 1; on the column of
    // (1, 2) between rows 1 and 2 (cell (1, 2) active); beside the inactive cell (2, 2): the
    // pair (2, 2)-(3, 2) completed by (3, 2)'s west link, none, so zeros.
    std::unique_ptr<VECTOR> line(polyline({{3.0, 0.5}, {4.0, 0.5}, {3.5, 0.5}, {1.0, 1.2},
                                           {4.5, 1.5}}));
    std::unique_ptr<VECTOR_WITH_VALUES> r = grid.extract_section_values_2d_fd(*line, indices);
    EXPECT_EQ(r->vector, line.get());
    ASSERT_EQ(r->values.size(), 5);
    EXPECT_EQ(values_at(*r, 1), (std::vector<double>{2 * u(3.0, 0.5), u(3.0, 0.5)}));
    EXPECT_TRUE(test::all_close(values_at(*r, 2), std::vector<double>{2 * u(4.0, 0.5), u(4.0, 0.5)}, 1e-9, 1e-12));
    EXPECT_TRUE(test::all_close(values_at(*r, 3),
                                std::vector<double>{0.75 * 2 * u(3.0, 0.5) + 0.25 * 2 * u(5.0, 0.5),
                                                    0.75 * u(3.0, 0.5) + 0.25 * u(5.0, 0.5)},
                                1e-9, 1e-12));
    EXPECT_TRUE(test::all_close(values_at(*r, 4), std::vector<double>{2 * u(1.0, 1.2), u(1.0, 1.2)}, 1e-9, 1e-12));
    // (4.5, 1.5): cell (3, 2) of mask value 2 takes part; its west cell has no node and its
    // west link is unset: no pair, zeros.
    EXPECT_EQ(values_at(*r, 5), (std::vector<double>{0.0, 0.0}));
  }
  {
    // A border node west of (3, 2) completes the pair; the mask value 2 cell gives its node.
    NODE_2D_FD border;
    border.set_place(3.8, 1.5);
    border.status = 255;
    border.init_node_2d_fd(3);
    border.values(1) = 100.0;
    border.values(2) = 200.0;
    grid.cell_node(3, 2)->west = &border;
    std::unique_ptr<VECTOR> line(polyline({{4.5, 1.5}}));
    std::unique_ptr<VECTOR_WITH_VALUES> r = grid.extract_section_values_2d_fd(*line, indices);
    const double t = (4.5 - 3.8) / (5.0 - 3.8);
    EXPECT_TRUE(test::all_close(values_at(*r, 1),
                                std::vector<double>{200.0 + t * (2 * u(5.0, 1.5) - 200.0),
                                                    100.0 + t * (u(5.0, 1.5) - 100.0)},
                                1e-9, 1e-12));
    grid.cell_node(3, 2)->west = nullptr;
  }
  {
    // Off both lines: a row pair, not aligned with the vertex: zeros and the message.
    std::unique_ptr<VECTOR> line(polyline({{3.5, 0.7}}));
    ConsoleCapture console;
    std::unique_ptr<VECTOR_WITH_VALUES> r = grid.extract_section_values_2d_fd(*line, indices);
    EXPECT_EQ(values_at(*r, 1), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(console.text(), " Interpolation lineaire impossible: points non alignes\n");
  }
  {
    // Empty requests, the early return, and an index the nodes do not have.
    std::unique_ptr<VECTOR> line(polyline({{3.0, 0.5}, {4.0, 0.5}}));
    std::unique_ptr<VECTOR_WITH_VALUES> r = grid.extract_section_values_2d_fd(*line, {});
    EXPECT_EQ(r->values(1).count, 0);
    EXPECT_EQ(r->values(2).count, 0);
    const std::vector<int32_t> two{1};
    EXPECT_EQ(grid.extract_section_values_2d_fd(*line, two, true)->values(2).count, 0);
    const std::vector<int32_t> bad{1, 4};
    EXPECT_THROW(grid.extract_section_values_2d_fd(*line, bad), ProcessStop);
  }
}

TEST(SectionExtraction, BorderRuleTakesTheBorderNodesLinkedToTheCellsAround) {
  // Only cell (2, 2) is active with mask value 1 (centre (3, 1.5)); two border nodes W and S
  // linked to its node. A vertex of kind 2 halfway between them takes their mean; with the
  // cell's mask value 2 it finds none and gets zeros.
  for (const char value : {'1', '2'}) {
    MESH_2D_FD grid;
    drawn_grid(grid, {"...", std::string(".") + value + ".", "..."});
    NODE_2D_FD& n = *grid.cell_node(2, 2);
    NODE_2D_FD w, s;
    w.set_place(2.2, 1.5);
    s.set_place(3.0, 0.8);
    w.status = 255;
    s.status = 3;
    for (NODE_2D_FD* b : {&w, &s}) {
      b->init_node_2d_fd(3);
      b->values(1) = b->place().x * 10.0;
      b->values(2) = 1.0;
    }
    n.west = &w;
    n.south = &s;
    std::unique_ptr<VECTOR> line(polyline({{2.6, 1.15}, {3.0, 1.5}}, 2));
    const std::vector<int32_t> indices{1, 2};
    ConsoleCapture console;
    std::unique_ptr<VECTOR_WITH_VALUES> r = grid.extract_section_values_2d_fd(*line, indices);
    std::vector<double> got;
    for (int32_t k = 1; k <= r->values(1).count; ++k) got.push_back(std::stod(r->values(1).params(k).value));
    if (value == '1') {
      EXPECT_TRUE(test::all_close(got, std::vector<double>{26.0, 1.0}, 1e-9, 1e-12));
    } else {
      EXPECT_EQ(got, (std::vector<double>{0.0, 0.0}));
    }
    // On the centre: the node's own values whatever the kind.
    EXPECT_EQ(std::stod(r->values(2).params(1).value), n.values(1));
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

TEST(SectionExtraction, FinalisersFreeArraysAndLinksButNotTheNodes) {
  NODE_2D_FD a, b;
  a.init_node_2d_fd(3, 2);
  test::link_x(a, b);
  a.set_neighbour_6(&b);
  a.finalize_node_2d_fd();
  EXPECT_FALSE(a.values.is_allocated());
  EXPECT_FALSE(a.int_values.is_allocated());
  EXPECT_EQ(a.east, nullptr);
  EXPECT_EQ(a.neighbour_6(), nullptr);
  DYNAMIC_LIST_OF_NODES_2D_FD list;
  list.init_list_of_nodes_2d_fd();
  list.add_node_to_list_2d_fd(b);
  finalize_list_of_nodes_2d_fd(list);
  EXPECT_FALSE(list.has_item_storage());
  EXPECT_EQ(list.count, 0);
  finalize_list_of_nodes_2d_fd(list);  // nothing left to free
  DYNAMIC_LIST_OF_NODES_3D_FD box;
  box.init_list_of_nodes_3d_fd();
  finalize_list_of_nodes_3d_fd(box);
  EXPECT_FALSE(box.has_item_storage());
  EXPECT_EQ(b.west, &a);  // the listed node is untouched
}

}  // namespace
}  // namespace nolt
