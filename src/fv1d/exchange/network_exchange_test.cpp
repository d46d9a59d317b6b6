// The network's exchanges with coupled models: its nodes and its reach-end borders as exchange
// points, the lists built on them and the values moved both ways.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::TestNetwork;

// Zone 1: a reach of 3 segments and one of 2, separate.
void two_reaches(TestNetwork& network) {
  test::add_zone(network.skeleton, {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}, {30, 0, 0}},
                                    {{0, 50, 9}, {10, 50, 8}, {20, 50, 7}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
}

Array2<int32_t> rows_of(const std::vector<std::array<int32_t, 4>>& rows) {
  Array2<int32_t> a(static_cast<int64_t>(rows.size()), 4);
  for (size_t r = 0; r < rows.size(); ++r)
    for (int32_t c = 1; c <= 4; ++c) a(r + 1, c) = rows[r][c - 1];
  return a;
}

// The first vertex of vector 1 and the last of vector 2, as border points.
std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> two_end_points(TestNetwork& network) {
  EXCHANGE_FILTER_COORDINATES filter;
  Array2<int32_t> rows = rows_of({{1, 1, 1, 1}, {1, 2, -1, 1}});
  filter.network_positions = &rows;
  return network.get_exchange_coordinates(-2, &filter);
}

const BORDER_FV_1D& end_of(TestNetwork& network, int32_t vector, int32_t end) {
  const VECTOR& v = *network.skeleton.zones.zone(1).vectors.items(vector);
  return *network.border_at_vertex(*(end == 1 ? v.first_segment : v.last_segment)->vertex);
}

TEST(NetworkExchange, NodePointsWithAndWithoutFilter) {
  TestNetwork network;
  two_reaches(network);
  auto all = network.get_exchange_coordinates(-1);
  ASSERT_EQ(all->vertex_count, network.node_count);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    EXPECT_EQ(all->vertices(i).id, i);
    EXPECT_EQ(all->vertices(i).x, network.nodes(i)->x);
    EXPECT_EQ(all->vertices(i).y, network.nodes(i)->y);
  }
  // The midpoint of the second segment of the first reach.
  EXCHANGE_FILTER_COORDINATES filter;
  Array2<int32_t> rows = rows_of({{1, 1, 1, 0}, {1, 1, 2, 1}, {1, 2, 0, 3}});
  filter.network_positions = &rows;
  auto some = network.get_exchange_coordinates(-1, &filter);
  ASSERT_EQ(some->vertex_count, 2);
  EXPECT_EQ(some->vertices(1).x, 15.0);
  EXPECT_EQ(some->vertices(1).y, 0.0);
  EXPECT_EQ(some->vertices(2).x, 5.0);
  EXPECT_EQ(some->vertices(2).y, 50.0);
  // Rows of flag 0 only: no point.
  Array2<int32_t> none = rows_of({{1, 1, 1, 0}});
  filter.network_positions = &none;
  EXPECT_EQ(network.get_exchange_coordinates(-1, &filter)->vertex_count, 0);
  // A segment beyond the vector's stops.
  Array2<int32_t> beyond = rows_of({{1, 2, 3, 1}});
  filter.network_positions = &beyond;
  try {
    network.get_exchange_coordinates(-1, &filter);
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "Error in get_exchange_coordinates_1D_FV : bad segment in vector");
  }
}

TEST(NetworkExchange, BorderPointsByEnds) {
  TestNetwork network;
  two_reaches(network);
  EXCHANGE_FILTER_COORDINATES filter;
  Array2<int32_t> rows = rows_of({{1, 1, 1, 1}, {1, 2, 1, 0}, {1, 1, -1, 2}});
  filter.network_positions = &rows;
  auto points = network.get_exchange_coordinates(-2, &filter);
  ASSERT_EQ(points->vertex_count, 2);
  EXPECT_EQ(points->vertices(1).id, end_of(network, 1, 1).index);
  EXPECT_EQ(points->vertices(1).x, 0.0);
  EXPECT_EQ(points->vertices(2).id, end_of(network, 1, -1).index);
  EXPECT_EQ(points->vertices(2).x, 30.0);
  Array2<int32_t> bad = rows_of({{1, 1, 2, 1}});
  filter.network_positions = &bad;
  EXPECT_THROW(network.get_exchange_coordinates(-2, &filter), ProcessStop);
  // Without filter: the outlet border and the source borders of every tree.
  auto ends = network.get_exchange_coordinates(-2);
  EXPECT_EQ(ends->vertex_count, 4);
  // A second request (another coupling on the same network) finds the same ends again.
  auto again = network.get_exchange_coordinates(-2);
  ASSERT_EQ(again->vertex_count, 4);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(again->vertices(k).id, ends->vertices(k).id);
}

// Rating coefficients that the ".cl" reader refuses (not finite, coefficient 1 or 3 at or
// below 0) stop a put, naming the list, the point, the border and the value, before any
// border changes; coefficient 2 (h0) may take any finite value, and a good put still writes.
TEST(NetworkExchange, APutOfRatingCoefficientsTheLawCannotUseStopsBeforeWriting) {
  TestNetwork network;
  two_reaches(network);
  auto points = two_end_points(network);
  BORDER_FV_1D& a = *network.borders(points->vertices(1).id);
  BORDER_FV_1D& b = *network.borders(points->vertices(2).id);
  for (BORDER_FV_1D* border : {&a, &b}) {
    border->rating_coefficients.allocate(3);
    border->rating_coefficients(1) = 5.0, border->rating_coefficients(2) = 0.5, border->rating_coefficients(3) = 1.5;
  }
  const auto kept = [&] {
    for (BORDER_FV_1D* border : {&a, &b})
      if (border->rating_coefficients(1) != 5.0 || border->rating_coefficients(2) != 0.5 ||
          border->rating_coefficients(3) != 1.5)
        return false;
    return true;
  };
  std::array<int32_t, 2> result{};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Buffers of 2 points by 3 columns, column after column: (a1, b1, a2, b2, a3, b3).
  for (const auto& [type, buffer, expected] : std::vector<std::tuple<int32_t, std::vector<double>, std::string>>{
           {9, {2, -2, 0, 0, 1, 1}, "point 2 (border " + std::to_string(b.index) + ") has the rating coefficient 1 -2, which must be above 0"},
           {9, {2, 2, 0, 0, 0, 1}, "point 1 (border " + std::to_string(a.index) + ") has the rating coefficient 3 0, where the law divides by it"},
           {9, {2, 2, nan, 0, 1, 1}, "has the rating coefficient 2 nan, which is no finite number"},
           {91, {0, 2, 7, 7, 7, 7}, "has the rating coefficient 1 0, where the law divides by it"},
           {93, {7, 7, 7, 7, 1, -inf}, "has the rating coefficient 3 -inf, which is no finite number"},
       }) {
    SCOPED_TRACE(type);
    network.make_exchange_lists(type, -2, *points, result);
    ConsoleCapture quiet;
    try {
      network.put_values_from_exchange(buffer.data(), 2, 3, result[0]);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("Error in put_exchange_values_1d_fv : exchange list " + std::to_string(result[0])),
                std::string::npos)
          << e.message();
      EXPECT_NE(e.message().find(expected), std::string::npos) << e.message();
    }
    EXPECT_TRUE(kept());
  }
  // A negative h0, and a column that a single-coefficient put does not write, pass.
  network.make_exchange_lists(9, -2, *points, result);
  const std::vector<double> good = {2, 3, -1, 4, 1, 2};
  network.put_values_from_exchange(good.data(), 2, 3, result[0]);
  EXPECT_EQ(a.rating_coefficients(2), -1.0);
  EXPECT_EQ(b.rating_coefficients(3), 2.0);
  network.make_exchange_lists(92, -2, *points, result);
  const std::vector<double> second = {-5, -5, 9, 9, -5, -5};
  network.put_values_from_exchange(second.data(), 2, 3, result[0]);
  EXPECT_EQ(a.rating_coefficients(1), 2.0);
  EXPECT_EQ(b.rating_coefficients(2), 9.0);
}

TEST(NetworkExchange, ListsValueCountsAndValuesBothWays) {
  TestNetwork network;
  two_reaches(network);
  auto points = two_end_points(network);
  std::array<int32_t, 2> result{};
  network.make_exchange_lists(7, -2, *points, result);
  EXPECT_EQ(result[0], 1);  // the first list
  EXPECT_EQ(result[1], 3);  // border_extra_count
  BORDER_FV_1D& a = *network.borders(points->vertices(1).id);
  BORDER_FV_1D& b = *network.borders(points->vertices(2).id);
  for (int32_t k = 1; k <= 3; ++k) a.extra_values(k) = k, b.extra_values(k) = 10 * k;
  // Get then put of type 7 leaves every border as it was.
  std::vector<double> buffer(6, -1.0);
  network.get_values_for_exchange(buffer.data(), 2, 3, 1);
  EXPECT_EQ(buffer, (std::vector<double>{1, 10, 2, 20, 3, 30}));
  network.put_values_from_exchange(buffer.data(), 2, 3, 1);
  for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(a.extra_values(k), k);
  // Type 70 is read only; type 91 only writes the first coefficient.
  network.make_exchange_lists(70, -2, *points, result);
  EXPECT_EQ(result[0], 2);
  const std::vector<double> other = {5, 6, 7, 8, 9, 10};
  network.put_values_from_exchange(other.data(), 2, 3, 2);
  EXPECT_EQ(b.extra_values(2), 20.0);
  network.make_exchange_lists(91, -2, *points, result);
  EXPECT_EQ(result[1], 3);  // rating_coefficient_count
  a.rating_coefficients.allocate(3);
  a.rating_coefficients.fill(0.0);
  std::vector<double> untouched(6, -1.0);
  network.get_values_for_exchange(untouched.data(), 2, 3, 3);
  EXPECT_EQ(untouched, std::vector<double>(6, -1.0));
  network.put_values_from_exchange(other.data(), 2, 3, 3);
  EXPECT_EQ(a.rating_coefficients(1), 5.0);
  EXPECT_EQ(a.rating_coefficients(2), 0.0);
  // Nodes: the start values of the unknowns, or (types 5 and 8) the coefficients.
  auto nodes = network.get_exchange_coordinates(-1);
  network.make_exchange_lists(1, -1, *nodes, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{4, 3}));
  network.make_exchange_lists(5, -1, *nodes, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{5, 2}));
  const int32_t n = network.node_count;
  std::vector<double> coefficients(2 * n);
  for (int32_t i = 0; i < 2 * n; ++i) coefficients[i] = 0.5 * i;
  network.put_values_from_exchange(coefficients.data(), n, 2, 5);
  EXPECT_EQ(network.nodes(2)->data_values(2), 0.5 * (n + 1));
  network.nodes(3)->unknowns(2).start_value = 4.25;
  std::vector<double> unknowns(3 * n);
  network.get_values_for_exchange(unknowns.data(), n, 3, 4);
  EXPECT_EQ(unknowns[n + 2], 4.25);
}

// A border without the array read gives zeros in its columns; a flux integral the border never
// made reads as 0, and without a second one type 81 writes column 1 only.
// Imposed values or rating coefficients put on a reach end where reaches meet would act on
// nothing: the junction sets that end's discharge and level. Building such a list stops naming
// the point and its border; the discharge read there (type 100) is still offered.
TEST(NetworkExchange, ImposedValuesAtAJunctionStopWhenTheListIsBuilt) {
  TestNetwork network;
  // Reach 1 ends where reach 2 starts.
  test::add_zone(network.skeleton,
                 {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}}, {{20, 0, 1}, {30, 0, 0.5}, {40, 0, 0}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
  ASSERT_EQ(network.nb_junctions, 1);
  EXCHANGE_FILTER_COORDINATES filter;
  Array2<int32_t> rows = rows_of({{1, 1, 1, 1}, {1, 1, -1, 1}});
  filter.network_positions = &rows;
  auto points = network.get_exchange_coordinates(-2, &filter);
  ASSERT_EQ(points->vertex_count, 2);
  const int32_t at_junction = end_of(network, 1, -1).index;
  for (const int32_t type : {7, 71, 72, 73, 9, 91, 92, 93}) {
    SCOPED_TRACE(type);
    std::array<int32_t, 2> result{};
    try {
      network.build_exchange_list_1d_fv(type, -2, *points, result);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error in build_exchange_list_1d_fv : point 2 (border " +
                                 std::to_string(at_junction) + ") of the exchange of type " +
                                 std::to_string(type) +
                                 " lies where reaches meet: the junction sets its discharge and "
                                 "level, and the values put there would act on nothing");
    }
  }
  std::array<int32_t, 2> result{};
  network.build_exchange_list_1d_fv(100, -2, *points, result);
  EXPECT_EQ(result[0], network.exchange_lists->count);
}

TEST(NetworkExchange, GetsFromBordersWithoutTheirArraysGiveZeros) {
  TestNetwork network;
  two_reaches(network);
  auto points = two_end_points(network);
  BORDER_FV_1D& a = *network.borders(points->vertices(1).id);
  BORDER_FV_1D& b = *network.borders(points->vertices(2).id);
  a.extra_values.allocate(0);
  for (int32_t k = 1; k <= b.extra_values.size(); ++k) b.extra_values(k) = 4.0 * k;
  a.first_scalar_accumulator.reset();
  a.second_scalar_accumulator.reset();
  b.first_scalar_accumulator = 6.5;
  b.second_scalar_accumulator = 2.5;
  std::array<int32_t, 2> result{};
  for (const auto& [type, expected] : std::vector<std::tuple<int32_t, std::vector<double>>>{
           {7, {0, 4, 0, 8, 0, 12}},
           {70, {0, 4, 0, 8, 0, 12}},
           {80, {0, 6.5, -1, -1, -1, -1}},
           {81, {0, 6.5, -1, 2.5, -1, -1}},
       }) {
    SCOPED_TRACE(type);
    network.make_exchange_lists(type, -2, *points, result);
    std::vector<double> buffer(6, -1.0);
    network.get_values_for_exchange(buffer.data(), 2, 3, result[0]);
    EXPECT_EQ(buffer, expected);
  }
  // A put to a border without the array skips it and still writes the other.
  network.make_exchange_lists(7, -2, *points, result);
  const std::vector<double> values = {1, 2, 3, 4, 5, 6};
  network.put_values_from_exchange(values.data(), 2, 3, result[0]);
  EXPECT_EQ(a.extra_values.size(), 0);
  EXPECT_EQ(b.extra_values(3), 6.0);
}

// The lists of types 80 and 100 count one value a point and of type 81 two, the columns their
// gets write; a get writes only the m columns the caller holds, and the buffer ends after n x m
// values.
TEST(NetworkExchange, GetsWriteNoColumnBeyondTheBuffer) {
  TestNetwork network;
  two_reaches(network);
  auto points = two_end_points(network);
  BORDER_FV_1D& a = *network.borders(points->vertices(1).id);
  BORDER_FV_1D& b = *network.borders(points->vertices(2).id);
  a.first_scalar_accumulator = 1.5, a.second_scalar_accumulator = 2.5;
  b.first_scalar_accumulator = 3.5, b.second_scalar_accumulator = 4.5;
  a.states(3).value = 7.0, b.states(3).value = 8.0;
  std::array<int32_t, 2> result{};
  // Two points by m columns, then four values past the buffer that must stay -1.
  for (const auto& [type, m, expected] : std::vector<std::tuple<int32_t, int32_t, std::vector<double>>>{
           {80, 0, {-1, -1, -1, -1}},
           {100, 0, {-1, -1, -1, -1}},
           {81, 0, {-1, -1, -1, -1}},
           {81, 1, {1.5, 3.5, -1, -1, -1, -1}},
           {81, 2, {1.5, 3.5, 2.5, 4.5, -1, -1, -1, -1}},
           {100, 1, {7, 8, -1, -1, -1, -1}},
       }) {
    SCOPED_TRACE(std::to_string(type) + " m " + std::to_string(m));
    network.make_exchange_lists(type, -2, *points, result);
    EXPECT_EQ(result[1], type == 81 ? 2 : 1);  // the count the caller sizes its buffer by
    std::vector<double> buffer(2 * m + 4, -1.0);
    network.get_exchange_values_1d_fv(buffer.data(), 2, m, result[0]);
    EXPECT_EQ(buffer, expected);
  }
}

// Items of a kind that is neither nodes (-1) nor borders (-2) take part in no value exchange:
// their points are the nodes, but a get leaves the buffer and a put leaves every node.
TEST(NetworkExchange, ValuesOfAnotherItemKindMoveNothing) {
  TestNetwork network;
  two_reaches(network);
  const int32_t n = network.node_count;
  for (int32_t i = 1; i <= n; ++i) {
    network.nodes(i)->unknowns(1).start_value = i;
    network.nodes(i)->data_values(1) = 10.0 * i;
  }
  for (const auto& [kind, type] : std::vector<std::tuple<int32_t, int32_t>>{{0, 1}, {0, 5}, {-3, 3}, {1, 8}}) {
    SCOPED_TRACE(std::to_string(kind) + " type " + std::to_string(type));
    auto points = network.get_exchange_coordinates_1D_FV(kind, nullptr);
    ASSERT_EQ(points->vertex_count, n);
    std::array<int32_t, 2> result{};
    network.build_exchange_list_1d_fv(type, kind, *points, result);
    std::vector<double> buffer(2 * n, -1.0);
    network.get_exchange_values_1d_fv(buffer.data(), n, 2, result[0]);
    EXPECT_EQ(buffer, std::vector<double>(2 * n, -1.0));
    network.put_exchange_values_1d_fv(buffer.data(), n, 2, result[0]);
    for (int32_t i = 1; i <= n; ++i) {
      EXPECT_EQ(network.nodes(i)->unknowns(1).start_value, i);
      EXPECT_EQ(network.nodes(i)->data_values(1), 10.0 * i);
    }
  }
}

}  // namespace
}  // namespace nolt
