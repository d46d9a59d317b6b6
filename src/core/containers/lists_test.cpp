#include "core/containers/lists.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"

namespace nolt {
namespace {

template <class List>
std::vector<double> content(const List& l) {
  std::vector<double> v;
  for (int32_t i = 1; i <= l.count; ++i) v.push_back(static_cast<double>(l.values(i)));
  return v;
}

TEST(Lists, FirstAddAfterDefaultInitReservesOneIncrement) {
  DYNAMIC_LIST_OF_INTEGER l;
  l.init_list_of_integer();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.capacity, 0);
  EXPECT_EQ(l.values.size(), 1);  // storage for one element while capacity is 0
  EXPECT_EQ(l.increment, 1000);
  l.add_to_list_of_integer(7);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(l.capacity, 1000);
  EXPECT_EQ(l.values.size(), 1000);
  EXPECT_EQ(l.values(1), 7);
}

TEST(Lists, CapacityGrowsByTheLargerOfRequestAndIncrement) {
  struct Case {
    int32_t increment;
    std::vector<int32_t> requests;
    std::vector<int32_t> capacities;  // after each request
    std::vector<int32_t> counts;
  };
  const std::vector<Case> cases = {
      {5, {1, 1, 1, 1, 1, 1}, {5, 5, 5, 5, 5, 10}, {1, 2, 3, 4, 5, 6}},
      {1000, {2500, 1}, {2500, 3500}, {2500, 2501}},
      {1000, {0, -3}, {0, 0}, {0, -3}},
      {0, {1, 1}, {1, 2}, {1, 2}},  // max(1, increment)
  };
  for (const auto& c : cases) {
    DYNAMIC_LIST_OF_INTEGER_8 l;
    l.init_list_of_integer_8(c.increment);
    for (size_t k = 0; k < c.requests.size(); ++k) {
      l.increase_list_of_integer_8(c.requests[k]);
      EXPECT_EQ(l.capacity, c.capacities[k]) << c.increment << " step " << k;
      EXPECT_EQ(l.count, c.counts[k]) << c.increment << " step " << k;
      EXPECT_GE(l.values.size(), std::max(l.capacity, 1));
    }
  }
}

// The counts of the growth rule within 32 bits: the results of the rule as they stand, a count
// that would pass the range stops naming the counts (the list left as it was), and a capacity
// that would pass it is held at the end of the range.
TEST(Lists, GrowthCountsStayWithin32Bits) {
  const int32_t top = 2147483647;
  struct Case {
    int32_t count, capacity, increment, n;
    int32_t new_count, new_capacity;
    bool replaced;
  };
  const Case cases[] = {
      {0, 0, 1000, 1, 1, 1000, true},
      {5, 1000, 1000, 3, 8, 1000, false},
      {10, 10, 1, 5, 15, 15, true},
      {10, 20, 5, -3, 7, 20, false},
      {top - 10, top - 10, 1000, 5, top - 5, top, true},
      {top - 1, top - 1, 1, 1, top, top, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    int32_t count = c.count;
    int32_t capacity = c.capacity;
    EXPECT_EQ(grow_counts(count, capacity, c.increment, c.n), c.replaced);
    EXPECT_EQ(count, c.new_count);
    EXPECT_EQ(capacity, c.new_capacity);
  }
  DYNAMIC_LIST_OF_INTEGER l;
  l.init_list_of_integer();
  l.count = top - 2;
  l.capacity = top - 2;
  ConsoleCapture console;
  EXPECT_THROW(l.increase_list_of_integer(3), ProcessStop);
  EXPECT_EQ(console.text(),
            " A list of 2147483645 elements cannot grow by 3: its count would leave the 32-bit "
            "integers (-2147483648 to 2147483647)\n");
  EXPECT_EQ(l.count, top - 2);
  EXPECT_EQ(l.capacity, top - 2);
  int32_t count = -2147483647;
  int32_t capacity = 0;
  console.clear();
  EXPECT_THROW(grow_counts(count, capacity, 10, -2), ProcessStop);
  EXPECT_NE(console.text().find("A list of -2147483647 elements cannot grow by -2"),
            std::string::npos);
}

TEST(Lists, GrowthKeepsTheValuesInUse) {
  DYNAMIC_LIST_OF_INTEGER l;
  l.init_list_of_integer(3);
  for (int32_t v = 1; v <= 10; ++v) l.add_to_list_of_integer(v * v);
  EXPECT_EQ(l.capacity, 12);
  EXPECT_EQ(content(l), (std::vector<double>{1, 4, 9, 16, 25, 36, 49, 64, 81, 100}));
}

TEST(Lists, RemoveShiftsTheTailLeft) {
  DYNAMIC_LIST_OF_INTEGER l;
  l.init_list_of_integer();
  for (int32_t v : {4, 5, 6}) l.add_to_list_of_integer(v);
  l.remove_from_list_of_integer(2);
  EXPECT_EQ(content(l), (std::vector<double>{4, 6}));
  l.remove_from_list_of_integer(2);
  EXPECT_EQ(content(l), (std::vector<double>{4}));
  EXPECT_EQ(l.values(2), 6);         // dropping the last value moves nothing
  l.remove_from_list_of_integer(5);  // outside the content: no change
  EXPECT_EQ(l.count, 1);
}

TEST(Lists, FindGivesTheFirstPositionOrZero) {
  DYNAMIC_LIST_OF_INTEGER l;
  l.init_list_of_integer();
  EXPECT_EQ(l.find_in_list_of_integer(3), 0);
  for (int32_t v : {3, 8, 3}) l.add_to_list_of_integer(v);
  EXPECT_EQ(l.find_in_list_of_integer(3), 1);
  EXPECT_EQ(l.find_in_list_of_integer(8), 2);
  EXPECT_EQ(l.find_in_list_of_integer(9), 0);
}

TEST(Lists, CopyIsDeepAndSizedToTheSourceCapacity) {
  DYNAMIC_LIST_OF_INTEGER src;
  src.init_list_of_integer();
  for (int32_t v : {1, 2, 3}) src.add_to_list_of_integer(v);
  DYNAMIC_LIST_OF_INTEGER dst;
  dst.init_list_of_integer(7);
  dst.add_to_list_of_integer(99);
  dst.copy_list_of_integer(src);
  EXPECT_EQ(dst.values.size(), 1000);
  EXPECT_EQ(dst.capacity, 1000);
  EXPECT_EQ(dst.increment, 1000);
  EXPECT_EQ(content(dst), (std::vector<double>{1, 2, 3}));
  dst.values(1) = 50;
  EXPECT_EQ(src.values(1), 1);

  DYNAMIC_LIST_OF_INTEGER only_init;
  only_init.init_list_of_integer();
  dst.copy_list_of_integer(only_init);
  EXPECT_FALSE(dst.values.is_allocated());  // storage of capacity 0
  dst.add_to_list_of_integer(4);            // still grows soundly
  EXPECT_EQ(content(dst), (std::vector<double>{4}));
}

TEST(Lists, ResetReleasesAndReinitKeepsStorage) {
  DYNAMIC_LIST_OF_DOUBLE l;
  l.init_list_of_double(4);
  for (double v : {1.0, 2.0, 3.0, 4.0}) l.add_to_list_of_double(v);
  l.name = "flows";
  l.init_list_of_double();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.capacity, 4);
  EXPECT_EQ(l.increment, 1000);
  EXPECT_EQ(l.name, "X");
  for (double v : l.values) EXPECT_EQ(v, 0.0);
  l.reset_list_of_double();
  EXPECT_FALSE(l.values.is_allocated());
  EXPECT_EQ(l.capacity, 0);
  EXPECT_EQ(l.increment, 1000);
  EXPECT_EQ(l.name, "X");
}

TEST(Lists, UpdateGrowsThenAppliesTheCode) {
  struct Case {
    int32_t code;
    double expected;  // values(2) = 3 initially, v = 2
  };
  for (const Case& c : std::vector<Case>{{2, 5.0}, {13, 2.0}, {14, 6.0}, {15, 1.5}, {99, 3.0}}) {
    DYNAMIC_LIST_OF_DOUBLE l;
    l.init_list_of_double();
    l.add_to_list_of_double(1.0);
    l.add_to_list_of_double(3.0);
    l.update_value_in_list_of_double(2.0, 2, c.code);
    EXPECT_EQ(l.values(2), c.expected) << c.code;
  }
  DYNAMIC_LIST_OF_DOUBLE l;
  l.init_list_of_double();
  l.update_value_in_list_of_double(2.0, 5, 13);
  EXPECT_EQ(content(l), (std::vector<double>{0, 0, 0, 0, 2}));
  l.update_value_in_list_of_double(2.0, 8, 99);
  EXPECT_EQ(content(l), (std::vector<double>{0, 0, 0, 0, 2, 0, 0, 0}));
}

TEST(Lists, ReduceSumsOnlyWithCodeTwo) {
  DYNAMIC_LIST_OF_DOUBLE l;
  l.init_list_of_double();
  EXPECT_EQ(l.reduce_list_of_double(2), 0.0);
  l.add_to_list_of_double(1.5);
  l.add_to_list_of_double(2.5);
  EXPECT_EQ(l.reduce_list_of_double(2), 4.0);
  EXPECT_EQ(l.reduce_list_of_double(1), 0.0);
}

TEST(Lists, SortedListKeepsDistinctValuesAscending) {
  SORTED_LIST_OF_DOUBLE l;
  l.init_list_of_double();
  DYNAMIC_LIST_OF_DOUBLE& base = l;  // adds through the base dispatch to the sorted insertion
  for (double v : {3.0, 1.0, 2.0, 1.0}) base.add_to_list_of_double(v);
  EXPECT_EQ(content(l), (std::vector<double>{1, 2, 3}));

  SORTED_LIST_OF_DOUBLE t;
  t.init_list_of_double();
  t.add_to_sorted_list_of_double(0.1 + 0.2);
  t.add_to_sorted_list_of_double(0.3);
  EXPECT_EQ(t.count, 2);  // no tolerance
  EXPECT_LT(t.values(1), t.values(2));
}

TEST(Lists, GarbageCursorStopsOnTheLastValue) {
  GARBAGE_INTEGER g;
  g.init_list_of_integer(100);
  g.add_to_list_of_integer(10);
  g.add_to_list_of_integer(20);
  EXPECT_EQ(g.capacity, 100);
  EXPECT_EQ(g.next_garbage_integer(), 0);  // cursor 0 not positioned yet
  g.cursor = 1;
  std::vector<int32_t> got;
  for (int k = 0; k < 4; ++k) got.push_back(g.next_garbage_integer());
  EXPECT_EQ(got, (std::vector<int32_t>{10, 20, 20, 20}));
}

// A list whose storage was freed while its owner still reaches it holds nothing: a later
// add grows it afresh instead of writing into storage that is gone.
TEST(Lists, FreedStorageLeavesNoStaleCounts) {
  DYNAMIC_LIST_OF_INTEGER a;
  a.init_list_of_integer(10);
  for (int32_t v : {1, 2, 3}) a.add_to_list_of_integer(v);
  free_list_of_integer_storage(a);
  DYNAMIC_LIST_OF_INTEGER_8 b;
  b.init_list_of_integer_8(10);
  b.add_to_list_of_integer_8(5);
  free_list_of_integer_8_storage(b);
  DYNAMIC_LIST_OF_DOUBLE c;
  c.init_list_of_double(10);
  c.add_to_list_of_double(1.5);
  free_list_of_double_storage(c);
  EXPECT_EQ((std::vector<int32_t>{a.count, a.capacity, b.count, b.capacity, c.count, c.capacity}),
            (std::vector<int32_t>(6, 0)));
  a.add_to_list_of_integer(9);
  b.add_to_list_of_integer_8(8);
  c.add_to_list_of_double(7.0);
  EXPECT_EQ(content(a), (std::vector<double>{9}));
  EXPECT_EQ(content(b), (std::vector<double>{8}));
  EXPECT_EQ(content(c), (std::vector<double>{7}));
}

}  // namespace
}  // namespace nolt
