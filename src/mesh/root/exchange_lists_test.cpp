#include "mesh/root/exchange_lists.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {
namespace {

TEST(ExchangeLists, ResizingKeepsALargeEnoughStorage) {
  EXCHANGE_LIST_OF_VERTEX points;
  points.resize_exchange_list_of_vertex(0);  // no storage yet: an empty array
  EXPECT_TRUE(points.vertices.size() == 0);
  EXPECT_EQ(points.vertex_count, 0);
  points.resize_exchange_list_of_vertex(10);
  for (int32_t k = 1; k <= 10; ++k) points.vertices(k).x = k;
  points.resize_exchange_list_of_vertex(4);
  EXPECT_EQ(points.vertex_count, 4);
  EXPECT_EQ(points.vertices.size(), 10);
  EXPECT_EQ(points.vertices(4).x, 4.0);
  points.resize_exchange_list_of_vertex(0);
  EXPECT_EQ(points.vertex_count, 0);
  EXPECT_EQ(points.vertices.size(), 10);
  // Beyond the storage: fresh default points, the old ones not kept.
  points.resize_exchange_list_of_vertex(12);
  EXPECT_EQ(points.vertex_count, 12);
  EXPECT_EQ(points.vertices.size(), 12);
  for (const VERTEX& v : points.vertices) EXPECT_EQ(v.x, 0.0);
  // Released: the points only, the count stays.
  points.finalize_exchange_list_of_vertex();
  EXPECT_FALSE(points.vertices.is_allocated());
  EXPECT_EQ(points.vertex_count, 12);
}

TEST(ExchangeLists, FinalisingAListReleasesItsIndicesOnly) {
  EXCHANGE_LIST list;
  list.resize_exchange_list_of_vertex(3);
  list.indices.allocate(3);
  list.value_count = 4;
  list.finalize_exchange_list();
  EXPECT_FALSE(list.indices.is_allocated());
  EXPECT_EQ(list.vertices.size(), 3);
  EXPECT_EQ(list.value_count, 4);
  list.finalize_exchange_list();  // twice: nothing more
  EXPECT_FALSE(list.indices.is_allocated());
}

TEST(ExchangeLists, ContainerGrowsOnePlaceAListAndCopiesThePoints) {
  DYNAMIC_LIST_OF_EXCHANGE_LISTS lists;
  lists.init_list_of_exchange_lists();
  EXPECT_EQ(lists.count, 0);
  EXPECT_EQ(lists.capacity, 0);
  EXPECT_EQ(lists.step, 1);
  EXPECT_EQ(lists.items.size(), 1);
  const EXCHANGE_LIST& bare = lists.add_exchange_list();
  EXPECT_EQ(bare.vertex_count, 0);
  EXPECT_FALSE(bare.vertices.is_allocated());
  EXPECT_EQ(bare.exchange_type, 0);
  EXCHANGE_LIST_OF_VERTEX points;
  points.resize_exchange_list_of_vertex(5);
  points.vertices(5).y = 3.0;
  points.resize_exchange_list_of_vertex(2);
  const EXCHANGE_LIST* first = &lists.list(1);
  for (int32_t k = 2; k <= 3; ++k) {
    EXCHANGE_LIST& l = lists.add_exchange_list(&points, 70 + k);
    EXPECT_EQ(&l, &lists.list(k));
    EXPECT_EQ(lists.count, k);
    EXPECT_EQ(lists.capacity, k);  // step 1: one place a list
  }
  EXPECT_EQ(&lists.list(1), first);  // positions stay
  EXPECT_EQ(lists.list(3).exchange_type, 73);
  EXPECT_EQ(lists.list(3).vertex_count, 2);
  EXPECT_EQ(lists.list(3).vertices.size(), 5);  // the whole storage
  EXPECT_EQ(lists.list(3).vertices(5).y, 3.0);
  // Growth by more than the step.
  lists.grow_list_of_exchange_lists(3);
  EXPECT_EQ(lists.count, 6);
  EXPECT_EQ(lists.capacity, 6);
  EXPECT_EQ(&lists.list(1), first);
}

TEST(ExchangeLists, ContainerStopsACountPastThirtyTwoBits) {
  constexpr int32_t top = INT32_MAX;
  struct Case {
    int32_t count;
    int32_t n;
  };
  // One place or several past the range, and the adding of a list at the range's end.
  const Case cases[] = {{top, 1}, {top - 2, 3}, {top - 1, top}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    DYNAMIC_LIST_OF_EXCHANGE_LISTS lists;
    lists.init_list_of_exchange_lists();
    lists.count = c.count;
    lists.capacity = c.count;  // nothing to replace, as far as the counts tell
    ConsoleCapture console;
    EXPECT_THROW(lists.grow_list_of_exchange_lists(c.n), ProcessStop);
    EXPECT_EQ(console.text(), " A list of " + std::to_string(c.count) +
                                  " elements cannot grow by " + std::to_string(c.n) +
                                  ": its count would leave the 32-bit integers (-2147483648 to "
                                  "2147483647)\n");
    // The container is left as it was.
    EXPECT_EQ(lists.count, c.count);
    EXPECT_EQ(lists.capacity, c.count);
    EXPECT_EQ(lists.items.size(), 1);
  }
  DYNAMIC_LIST_OF_EXCHANGE_LISTS full;
  full.init_list_of_exchange_lists();
  full.count = full.capacity = top;
  ConsoleCapture console;
  EXPECT_THROW(full.add_exchange_list(), ProcessStop);
  EXPECT_NE(console.text().find("A list of 2147483647 elements cannot grow by 1"),
            std::string::npos);
  EXPECT_EQ(full.count, top);
}

TEST(ExchangeLists, ResettingAFilterForgetsItsReferences) {
  Array2<int32_t> rows(1, 4);
  EXCHANGE_FILTER_COORDINATES filter;
  filter.network_positions = &rows;
  filter.reset_exchange_filter_coordinates();
  EXPECT_EQ(filter.network_positions, nullptr);
  EXPECT_EQ(filter.zone, nullptr);
  EXPECT_EQ(rows.size(1), 1);
}

}  // namespace
}  // namespace nolt
