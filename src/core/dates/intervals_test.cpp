#include "core/dates/intervals.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {
namespace {

DATE_TIME at(int64_t seconds) {
  DATE_TIME d;
  d.seconds_since_1970 = seconds;
  d.compute_date_of_seconds();
  return d;
}

INTERVAL between(int64_t a, int64_t b) {
  INTERVAL i;
  i.set_interval(at(a), at(b));
  return i;
}

std::vector<int64_t> begins(const DYNAMIC_LIST_OF_INTERVALS& l) {
  std::vector<int64_t> v;
  for (int32_t i = 1; i <= l.count; ++i) v.push_back(l.intervals(i).begin.seconds_since_1970);
  return v;
}

std::vector<int64_t> ends(const DYNAMIC_LIST_OF_INTERVALS& l) {
  std::vector<int64_t> v;
  for (int32_t i = 1; i <= l.count; ++i) v.push_back(l.intervals(i).end.seconds_since_1970);
  return v;
}

TEST(Intervals, ContainsBothBounds) {
  const INTERVAL i = between(1000, 2000);
  EXPECT_TRUE(i.interval_contains(1000));
  EXPECT_TRUE(i.interval_contains(2000));
  EXPECT_TRUE(i.interval_contains(1500));
  EXPECT_FALSE(i.interval_contains(999));
  EXPECT_FALSE(i.interval_contains(2001));
}

TEST(Intervals, WholeStepsWithoutAddingOne) {
  EXPECT_EQ(between(0, 3600).count_interval_steps(600), 6);
  EXPECT_EQ(between(0, 3599).count_interval_steps(600), 5);
  EXPECT_EQ(between(0, 10000000000LL).count_interval_steps(1), 10000000000LL);
  ConsoleCapture cap;
  EXPECT_THROW(between(0, 1).count_interval_steps(0), ProcessStop);
}

TEST(Intervals, GrowthFollowsTheIncrement) {
  DYNAMIC_LIST_OF_INTERVALS l;
  l.init_list_of_intervals();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.capacity, 0);
  EXPECT_EQ(l.increment, 1000);
  for (int k = 1; k <= 1001; ++k) l.add_interval(between(k, k + 1));
  EXPECT_EQ(l.count, 1001);
  EXPECT_EQ(l.capacity, 2000);
  EXPECT_EQ(l.intervals(1).begin.seconds_since_1970, 1);
  EXPECT_EQ(l.intervals(1001).end.seconds_since_1970, 1002);

  DYNAMIC_LIST_OF_INTERVALS small;
  small.init_list_of_intervals(2);
  small.increase_list_of_intervals(5);  // the request exceeds the increment
  EXPECT_EQ(small.capacity, 5);
  small.increase_list_of_intervals(1);
  EXPECT_EQ(small.capacity, 7);
  EXPECT_EQ(small.count, 6);
}

TEST(Intervals, UpdateGrowsTheListToThePosition) {
  DYNAMIC_LIST_OF_INTERVALS l;
  l.init_list_of_intervals();
  l.update_interval(between(50, 60), 5, 13);
  EXPECT_EQ(l.count, 5);
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(l.intervals(i).begin.seconds_since_1970, 0);
    EXPECT_EQ(l.intervals(i).end.year, 0);
  }
  EXPECT_EQ(l.intervals(5).begin.seconds_since_1970, 50);
  l.update_interval(between(1, 2), 2, 13);
  EXPECT_EQ(l.count, 5);
  EXPECT_EQ(l.intervals(2).end.seconds_since_1970, 2);
}

TEST(Intervals, UnsupportedOperationsStop) {
  struct Case {
    int32_t code;
    const char* message;
  };
  const Case cases[] = {{2, " ERROR: the operator sum is not implemented yet!\n"},
                        {14, " ERROR: math operation not valid!\n"},
                        {15, " ERROR: math operation not valid!\n"}};
  for (const Case& c : cases) {
    DYNAMIC_LIST_OF_INTERVALS l;
    l.init_list_of_intervals();
    ConsoleCapture cap;
    EXPECT_THROW(l.update_interval(between(0, 1), 1, c.code), ProcessStop);
    EXPECT_EQ(cap.text(), c.message);
  }
  DYNAMIC_LIST_OF_INTERVALS l;
  l.init_list_of_intervals();
  ConsoleCapture cap;
  EXPECT_THROW(l.find_interval(between(0, 1)), ProcessStop);
  EXPECT_EQ(cap.text(), " ERROR: this procedure is not implemented yet!\n");
}

TEST(Intervals, RemoveClosesTheGap) {
  DYNAMIC_LIST_OF_INTERVALS l;
  l.init_list_of_intervals();
  for (const int64_t b : {10, 20, 30, 40}) l.add_interval(between(b, b + 1));
  l.remove_interval(2);
  EXPECT_EQ(begins(l), (std::vector<int64_t>{10, 30, 40}));
  l.remove_interval(3);
  EXPECT_EQ(begins(l), (std::vector<int64_t>{10, 30}));
  EXPECT_EQ(l.capacity, 1000);
  ConsoleCapture cap;
  EXPECT_THROW(l.remove_interval(3), ProcessStop);
  EXPECT_THROW(l.remove_interval(0), ProcessStop);
}

TEST(Intervals, SortByBeginTime) {
  DYNAMIC_LIST_OF_INTERVALS l;
  l.init_list_of_intervals(7);
  l.add_interval(between(300, 390));
  l.add_interval(between(100, 190));
  l.add_interval(between(200, 290));
  l.sort_list_of_intervals();
  EXPECT_TRUE(l.is_sorted);
  EXPECT_EQ(begins(l), (std::vector<int64_t>{100, 200, 300}));
  EXPECT_EQ(ends(l), (std::vector<int64_t>{190, 290, 390}));  // the ends move with them
  EXPECT_EQ(l.increment, 7);
  EXPECT_EQ(l.capacity, 7);

  // Sorting a sorted list changes nothing, even when its entries were set by hand.
  l.intervals(1).begin.seconds_since_1970 = 999;
  l.sort_list_of_intervals();
  EXPECT_EQ(begins(l), (std::vector<int64_t>{999, 200, 300}));
  // A replacement clears the flag, and the list sorts again.
  l.update_interval(between(50, 55), 3, 13);
  EXPECT_FALSE(l.is_sorted);
  l.sort_list_of_intervals();
  EXPECT_EQ(begins(l), (std::vector<int64_t>{50, 200, 999}));
}

TEST(Intervals, EqualBeginsTakeTheQuicksortOrder) {
  DYNAMIC_LIST_OF_INTERVALS l;
  l.init_list_of_intervals();
  for (const int64_t e : {1, 2, 3}) l.add_interval(between(5, e));
  l.sort_list_of_intervals();
  // The middle pivot swaps the two outer equal keys.
  EXPECT_EQ(ends(l), (std::vector<int64_t>{3, 2, 1}));
}

TEST(Intervals, EmptyListSorts) {
  DYNAMIC_LIST_OF_INTERVALS l;
  l.init_list_of_intervals();
  l.sort_list_of_intervals();
  EXPECT_EQ(l.count, 0);
  EXPECT_TRUE(l.is_sorted);
}

TEST(Intervals, CopyIsDeepAndKeepsTheCapacity) {
  DYNAMIC_LIST_OF_INTERVALS source;
  source.init_list_of_intervals();
  source.add_interval(between(1, 2));
  source.add_interval(between(3, 4));
  DYNAMIC_LIST_OF_INTERVALS target;
  target.init_list_of_intervals(5);
  target.add_interval(between(9, 9));
  target.copy_list_of_intervals(source);
  EXPECT_EQ(target.count, 2);
  EXPECT_EQ(target.capacity, 1000);
  EXPECT_EQ(target.increment, 1000);
  EXPECT_EQ(begins(target), (std::vector<int64_t>{1, 3}));
  source.intervals(1).begin.seconds_since_1970 = 77;
  EXPECT_EQ(target.intervals(1).begin.seconds_since_1970, 1);
}

TEST(Intervals, ResetAndInitAgain) {
  DYNAMIC_LIST_OF_INTERVALS l;
  l.init_list_of_intervals(10);
  l.add_interval(between(1, 2));
  l.reset_list_of_intervals();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.capacity, 0);
  EXPECT_FALSE(l.is_sorted);
  EXPECT_EQ(l.increment, 10);
  EXPECT_FALSE(l.intervals.is_allocated());
  l.init_list_of_intervals(10);
  EXPECT_TRUE(l.intervals.is_allocated());
  l.add_interval(between(4, 5));
  EXPECT_EQ(l.capacity, 10);
  // Init on a list with storage keeps it and its capacity.
  l.init_list_of_intervals();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.capacity, 10);
}

}  // namespace
}  // namespace nolt
