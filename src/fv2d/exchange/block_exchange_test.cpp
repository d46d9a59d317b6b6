#include "fv2d/exchange/block_exchange.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"
#include "fv2d/exchange/exchange_test_support.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using test::distinct_values;
using test::points;
using test::points_of;
using test::POINTS;

// The 5 x 4 block of 10 x 5 cells from (100, 200), every cell active; cell (i, j) is number
// 4 (i - 1) + j.
struct Block5x4 {
  Block5x4() { block.node_count = 20; }
  test::ConditionBlock block{{"#####", "#####", "#####", "#####"}, 10.0, 5.0};
  NODE_2D_PURE_WATER& cell(int32_t i, int32_t j) { return *block.at(i, j); }
};

std::unique_ptr<VECTOR> polyline(const POINTS& p, bool closed) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : p) v->add_point_to_vector(x, y);
  if (closed) v->close_vector();
  return v;
}

int32_t number_of(const BORDER_FV_2D* b) { return border_values(*b).position_number(); }

TEST(BlockExchange, OffersCellCentresAndConditionBordersWithoutFilter) {
  Block5x4 b;
  const auto cells = build_exchange_list_from_geometry_2d_fv(b.block, -1);
  ASSERT_EQ(cells->vertex_count, 20);
  EXPECT_EQ(points_of(*cells)[0], std::make_pair(105.0, 202.5));   // cell 1: (1, 1)
  EXPECT_EQ(points_of(*cells)[5], std::make_pair(115.0, 207.5));   // cell 6: (2, 2)
  EXPECT_EQ(points_of(*cells)[19], std::make_pair(145.0, 217.5));  // cell 20: (5, 4)
  // Borders: none holds a condition yet; then the east side of (5, 2) and the west side of
  // (1, 3), listed in border-number order.
  EXPECT_EQ(build_exchange_list_from_geometry_2d_fv(b.block, -2)->vertex_count, 0);
  impose_border_condition(b.block, 6, 2, 1, 1, 0.5);
  impose_border_condition(b.block, 1, 3, 1, 1, 0.7);
  ASSERT_LT(number_of(b.cell(1, 3).left_border()), number_of(b.cell(5, 2).right_border()));
  EXPECT_EQ(points_of(*build_exchange_list_from_geometry_2d_fv(b.block, -2)),
            (POINTS{{100.0, 212.5}, {150.0, 207.5}}));
}

TEST(BlockExchange, OffersThePointsOfAFilter) {
  Block5x4 b;
  EXCHANGE_FILTER_COORDINATES filter;
  // Neither polyline nor selection: nothing, on borders and on cells.
  EXPECT_EQ(build_exchange_list_from_geometry_2d_fv(b.block, -2, &filter)->vertex_count, 0);
  EXPECT_EQ(build_exchange_list_from_geometry_2d_fv(b.block, -1, &filter)->vertex_count, 0);

  // A polyline drawn on the side between columns 2 and 3: the middles of the three borders it
  // follows, which the border lists then locate on those borders.
  const auto side = polyline({{120.0, 200.0}, {120.0, 215.0}}, false);
  filter.vector = side.get();
  const auto middles = build_exchange_list_from_geometry_2d_fv(b.block, -2, &filter);
  EXPECT_EQ(points_of(*middles), (POINTS{{120.0, 202.5}, {120.0, 207.5}, {120.0, 212.5}}));
  std::array<int32_t, 2> result{};
  make_exchange_list_2d_fv(b.block, 7, -2, *middles, result);
  const EXCHANGE_LIST& located = b.block.exchange_lists->list(result[0]);
  for (int32_t j = 1; j <= 3; ++j)
    EXPECT_EQ(located.indices(j), number_of(b.cell(2, j).right_border()));

  // A polygon around the centres of (2, 2), (3, 2), (2, 3) and (3, 3), row by row; a cell out
  // of the mask is not offered.
  const auto square =
      polyline({{111.0, 206.0}, {129.0, 206.0}, {129.0, 214.0}, {111.0, 214.0}}, true);
  filter.vector = square.get();
  EXPECT_EQ(points_of(*build_exchange_list_from_geometry_2d_fv(b.block, -1, &filter)),
            (POINTS{{115.0, 207.5}, {125.0, 207.5}, {115.0, 212.5}, {125.0, 212.5}}));
  b.block.nap(3, 3) = 0;
  EXPECT_EQ(points_of(*build_exchange_list_from_geometry_2d_fv(b.block, -1, &filter)),
            (POINTS{{115.0, 207.5}, {125.0, 207.5}, {115.0, 212.5}}));

  // A selection array of its own grid, 3 x 3 cells of 10 x 5 from (130, 205): six positive
  // cells, two of them (column 3, x = 155) beyond the block. Columns outer, rows inner; the
  // storage keeps the first count.
  NOLT_INTEGER_2D selection;
  selection.init_from_header_integer_2d(test::grid_header(3, 3, 10.0, 5.0, 130.0, 205.0));
  selection.values.fill(0);
  for (const auto& [i, j] :
       std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {2, 3}}) {
    selection.values(i, j) = 1 + i;
  }
  selection.values(2, 2) = -4;
  filter.vector = nullptr;
  filter.selection_array = &selection;
  const auto selected = build_exchange_list_from_geometry_2d_fv(b.block, -1, &filter);
  EXPECT_EQ(points_of(*selected),
            (POINTS{{135.0, 207.5}, {135.0, 212.5}, {145.0, 207.5}, {145.0, 217.5}}));
  EXPECT_EQ(selected->vertices.size(), 6);
}

TEST(BlockExchange, LocatesBorderPointsBetweenRowsOrColumns) {
  Block5x4 b;
  // x on a centre line (x0 + 2.5 dx): between rows 1 and 2 of column 3; x = x0 + 2 dx: between
  // columns 2 and 3; on the lower limit: the cell above's down side; beyond the block: none.
  const EXCHANGE_LIST_OF_VERTEX p =
      points({{125.0, 205.0}, {120.0, 207.5}, {125.0, 200.0}, {160.0, 207.5}});
  std::array<int32_t, 2> result{};
  make_exchange_list_2d_fv(b.block, 7, -2, p, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{1, 4}));
  const EXCHANGE_LIST& list = b.block.exchange_lists->list(1);
  EXPECT_EQ(list.location_code, -2);
  EXPECT_EQ(list.exchange_type, 7);
  ASSERT_EQ(list.indices.size(), 4);
  EXPECT_EQ(list.indices(1), number_of(b.cell(3, 1).up_border()));
  EXPECT_EQ(list.indices(2), number_of(b.cell(2, 2).right_border()));
  EXPECT_EQ(list.indices(3), number_of(b.cell(3, 1).down_border()));
  EXPECT_EQ(list.indices(4), 0);
  // A second list comes second; a border list of another type has no indices and no values.
  make_exchange_list_2d_fv(b.block, 5, -2, p, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{2, 0}));
  EXPECT_FALSE(b.block.exchange_lists->list(2).indices.is_allocated());
  // Cell lists: the cell of each point, 0 off the block; values per point by type.
  const EXCHANGE_LIST_OF_VERTEX c = points({{115.0, 207.5}, {99.0, 207.5}, {149.9, 219.9}});
  const std::array<std::pair<int32_t, int32_t>, 8> counts{
      {{1, 4}, {5, 3}, {8, 3}, {10, 4}, {11, 4}, {12, 4}, {13, 1}, {14, 4}}};
  for (const auto& [type, count] : counts) {
    make_exchange_list_2d_fv(b.block, type, -1, c, result);
    EXPECT_EQ(result[1], count) << type;
    const EXCHANGE_LIST& cells = b.block.exchange_lists->list(result[0]);
    EXPECT_EQ(cells.indices(1), 6);
    EXPECT_EQ(cells.indices(2), 0);
    EXPECT_EQ(cells.indices(3), 20);
  }
  EXPECT_EQ(result[0], 10);
}

// A cell size that is no binary fraction: the middle of a border between two rows, on a
// column's centre line, whose remainder over dx comes out just below dx by rounding.
TEST(BlockExchange, BorderPointsOnACentreLineOfInexactCellSizes) {
  test::ConditionBlock block{{"#####", "#####"}, 0.2, 0.2, 10.0, 20.0};
  block.node_count = 10;
  // Column 3's centre line (10.5) between rows 1 and 2, and column 2's (10.3) on the lower
  // limit; the border between columns 2 and 3 stays a column border.
  const EXCHANGE_LIST_OF_VERTEX p =
      points({{10.0 + 2.5 * 0.2, 20.2}, {10.0 + 1.5 * 0.2, 20.0}, {10.4, 20.1}});
  std::array<int32_t, 2> result{};
  make_exchange_list_2d_fv(block, 7, -2, p, result);
  const EXCHANGE_LIST& list = block.exchange_lists->list(result[0]);
  ASSERT_EQ(list.indices.size(), 3);
  EXPECT_EQ(list.indices(1), number_of(block.at(3, 1)->up_border()));
  EXPECT_EQ(list.indices(2), number_of(block.at(2, 1)->down_border()));
  EXPECT_EQ(list.indices(3), number_of(block.at(2, 1)->right_border()));
}

TEST(BlockExchange, PutThenGetGivesTheSameBuffer) {
  Block5x4 b;
  b.block.compute_shields = true;
  for (int32_t k = 1; k <= 20; ++k) b.block.block_nodes(k)->allocate_node_unknowns_2d_fv();
  impose_border_condition(b.block, 6, 2, 1, 1, 0.5);
  impose_border_condition(b.block, 1, 3, 1, 1, 0.7);
  const auto cells = build_exchange_list_from_geometry_2d_fv(b.block, -1);
  const auto borders = build_exchange_list_from_geometry_2d_fv(b.block, -2);
  struct CASE {
    int32_t type;
    int32_t location;
    const EXCHANGE_LIST_OF_VERTEX* points;
  };
  for (const CASE& c : {CASE{1, -1, cells.get()}, CASE{5, -1, cells.get()},
                        CASE{7, -2, borders.get()}, CASE{10, -1, cells.get()}}) {
    std::array<int32_t, 2> result{};
    make_exchange_list_2d_fv(b.block, c.type, c.location, *c.points, result);
    const int32_t n = c.points->vertex_count;
    const int32_t m = result[1];
    const std::vector<double> sent = distinct_values(n, m);
    put_exchange_values_2d_fv(b.block, sent.data(), n, m, result[0]);
    std::vector<double> received(sent.size(), -1.0);
    get_exchange_values_2d_fv(b.block, received.data(), n, m, result[0]);
    EXPECT_EQ(received, sent) << c.type;
  }
  // Where the values went: cell 6's current depth, auxiliary value 3 and Shields value 4, and
  // the second boundary value of the east side of (5, 2) (the second border listed).
  EXPECT_EQ(b.cell(2, 2).values().previous(2), 602.25);
  EXPECT_EQ(b.cell(2, 2).coefficients()(3), 603.25);
  EXPECT_EQ(b.cell(2, 2).shields()(4), 604.25);
  EXPECT_EQ(border_values(*b.cell(5, 2).right_border()).bc_values()(2), 202.25);
}

TEST(BlockExchange, TheTabulatedValueListHasOneValueAndPutsTheUnknowns) {
  Block5x4 b;
  b.block.compute_shields = true;
  for (int32_t k = 1; k <= 20; ++k) b.block.block_nodes(k)->allocate_node_unknowns_2d_fv();
  const EXCHANGE_LIST_OF_VERTEX two = points({{115.0, 207.5}, {125.0, 202.5}});
  std::array<int32_t, 2> result{};
  make_exchange_list_2d_fv(b.block, 13, -1, two, result);
  EXPECT_EQ(result[1], 1);
  const std::vector<double> sent = distinct_values(2, 4);
  put_exchange_values_2d_fv(b.block, sent.data(), 2, 4, result[0]);
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(b.cell(2, 2).values().previous(k), 100.0 + k + 0.25);
    EXPECT_EQ(b.cell(3, 1).values().previous(k), 200.0 + k + 0.25);
  }
  // The cells are not computed: their tabulated value is 0.
  std::vector<double> received(2, -1.0);
  get_exchange_values_2d_fv(b.block, received.data(), 2, 1, result[0]);
  EXPECT_EQ(received, (std::vector<double>{0.0, 0.0}));
}

TEST(BlockExchange, WithoutShieldsTheShieldsTypesReadZerosAndPutNothing) {
  Block5x4 b;
  ASSERT_FALSE(b.block.compute_shields);
  const EXCHANGE_LIST_OF_VERTEX one = points({{115.0, 207.5}});
  for (const int32_t type : {10, 11, 12, 13, 14}) {
    std::array<int32_t, 2> result{};
    make_exchange_list_2d_fv(b.block, type, -1, one, result);
    const int32_t m = result[1];
    if (type != 13) {
      const std::vector<double> sent = distinct_values(1, m);
      put_exchange_values_2d_fv(b.block, sent.data(), 1, m, result[0]);
    }
    std::vector<double> received(size_t(m), -1.0);
    get_exchange_values_2d_fv(b.block, received.data(), 1, m, result[0]);
    EXPECT_EQ(received, std::vector<double>(size_t(m), 0.0)) << type;
  }
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(b.cell(2, 2).values().previous(k), 0.0);
}

TEST(BlockExchange, HostSizesNeverReachPastTheListOrTheValues) {
  Block5x4 b;
  // Three points of which the second lies on no cell; n = 5 rows, m = 6 columns (4 unknowns).
  const EXCHANGE_LIST_OF_VERTEX p = points({{115.0, 207.5}, {99.0, 207.5}, {125.0, 202.5}});
  std::array<int32_t, 2> result{};
  make_exchange_list_2d_fv(b.block, 1, -1, p, result);
  const int32_t n = 5, m = 6;
  const std::vector<double> sent = distinct_values(n, m);
  put_exchange_values_2d_fv(b.block, sent.data(), n, m, result[0]);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(b.cell(2, 2).values().previous(k), 100.0 + k + 0.25);
  EXPECT_EQ(b.cell(3, 1).values().previous(4), 304.25);
  std::vector<double> received(sent.size(), -1.0);
  get_exchange_values_2d_fv(b.block, received.data(), n, m, result[0]);
  for (int32_t j = 1; j <= m; ++j) {
    for (int32_t k = 1; k <= n; ++k) {
      const bool held = (k == 1 || k == 3) && j <= 4;
      EXPECT_EQ(received[size_t(k - 1 + (j - 1) * n)],
                held ? sent[size_t(k - 1 + (j - 1) * n)] : 0.0)
          << k << " " << j;
    }
  }
  // No other cell took a value.
  for (int32_t k = 1; k <= 20; ++k) {
    if (k == 6 || k == 9) continue;
    EXPECT_EQ(b.block.block_nodes(k)->values().previous(1), 0.0) << k;
  }
  // A border list of another type than 7 reads zeros; a position that names no list, and a
  // list of another location, leave the buffer.
  make_exchange_list_2d_fv(b.block, 5, -2, p, result);
  std::vector<double> zeros(3, -1.0);
  get_exchange_values_2d_fv(b.block, zeros.data(), 3, 1, result[0]);
  EXPECT_EQ(zeros, std::vector<double>(3, 0.0));
  make_exchange_list_2d_fv(b.block, 1, 4, p, result);
  EXPECT_EQ(result[1], 0);
  for (const int32_t position : {0, result[0], result[0] + 1}) {
    std::vector<double> kept(3, -1.0);
    get_exchange_values_2d_fv(b.block, kept.data(), 3, 1, position);
    EXPECT_EQ(kept, std::vector<double>(3, -1.0)) << position;
  }
}

TEST(BlockExchange, TheModelOperationsAnswerThroughTheBlock) {
  Block5x4 b;
  MESH_GEN& model = b.block;
  const auto offered = model.get_exchange_coordinates(-1);
  std::array<int32_t, 2> result{};
  model.make_exchange_lists(1, -1, *offered, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{1, 4}));
  std::vector<double> sent = distinct_values(20, 4);
  model.put_values_from_exchange(sent.data(), 20, 4, 1);
  std::vector<double> received(sent.size());
  model.get_values_for_exchange(received.data(), 20, 4, 1);
  EXPECT_EQ(received, sent);
}

TEST(BlockExchange, PointsOnNoCellOrBorderAreWarnedOf) {
  // Through the model table, as a coupled model makes its lists: the points off the block (or
  // on no border) are counted in one WARNING; a list whose points all lie on the block writes
  // none.
  struct CASE {
    int32_t type, location;
    POINTS given;
    std::string warning;
  };
  const CASE cases[] = {
      {1, -1, {{105.0, 202.5}, {500.0, 500.0}, {145.0, 217.5}, {99.0, 202.5}}, "2 of the 4"},
      {5, -1, {{105.0, 202.5}, {115.0, 207.5}}, ""},
      {7, -2, {{110.0, 202.5}, {300.0, 202.5}}, "1 of the 2"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.location));
    Block5x4 b;
    MESH_GEN& model = b.block;
    EXCHANGE_LIST_OF_VERTEX p = points(c.given);
    std::array<int32_t, 2> result{};
    ConsoleCapture console;
    model.make_exchange_lists(c.type, c.location, p, result);
    const std::string expected =
        c.warning.empty() ? std::string()
                          : "WARNING: " + c.warning +
                                " exchange points lie on no cell, border or zone of the block: "
                                "they get zeros and receive nothing\n";
    EXPECT_EQ(console.text(), expected);
    EXPECT_EQ(result[0], 1);
  }
}

}  // namespace
}  // namespace nolt
