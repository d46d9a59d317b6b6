#include "core/numerics/combinatorics.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {
namespace {

std::vector<int32_t> values_of(const DYNAMIC_LIST_OF_INTEGER& list) {
  std::vector<int32_t> v;
  for (int32_t i = 1; i <= list.count; ++i) v.push_back(list.values(i));
  return v;
}

Array1<int32_t> array_of(const std::vector<int32_t>& v) {
  Array1<int32_t> a(static_cast<int64_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i) + 1) = v[i];
  return a;
}

TEST(Combinatorics, Factorial) {
  const struct {
    int32_t n, want;
  } cases[] = {{0, 1}, {1, 1}, {5, 120}, {12, 479001600}, {-3, -1}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(factorial(c.n), c.want) << c.n;
  // 13! = 6227020800 wraps modulo 2^32 to 1932053504.
  EXPECT_EQ(factorial(13), 1932053504);
  // 33! wraps to the most negative value; from 34! on, 2^32 divides the product.
  EXPECT_EQ(factorial(33), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(factorial(34), 0);
  EXPECT_EQ(factorial(std::numeric_limits<int32_t>::max()), 0);
  EXPECT_EQ(binomial_coefficient(2, std::numeric_limits<int32_t>::max()), 0);
}

TEST(Combinatorics, ArrangementsAndBinomialsTruncate) {
  const struct {
    int32_t k, n, arrangements, binomial;
  } cases[] = {
      {2, 5, 20, 10},
      {5, 5, 120, 1},
      {0, 5, 1, 1},
      {1, 1, 1, 1},
      {6, 5, -120, 0},
      {3, 2, -2, 0},
      {4, 10, 5040, 210},
      {0, 0, 1, 1},
      // k negative: k! is -1, (n - k)! is (n - k) (n - k - 1)!.
      {-1, 3, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_arrangements(c.k, c.n), c.arrangements) << c.k << " among " << c.n;
    EXPECT_EQ(binomial_coefficient(c.k, c.n), c.binomial) << c.k << " among " << c.n;
  }
}

TEST(Combinatorics, PermutationsInRecursionOrder) {
  Array1<int32_t> a = array_of({1, 2, 3});
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_of_integer();
  enumerate_permutations(a, 1, 3, list);
  EXPECT_EQ(values_of(list),
            (std::vector<int32_t>{1, 2, 3, 1, 3, 2, 2, 1, 3, 2, 3, 1, 3, 2, 1, 3, 1, 2}));
  EXPECT_EQ(std::vector<int32_t>(a.begin(), a.end()), (std::vector<int32_t>{1, 2, 3}));
  // From k = 2 the first position stays in front.
  DYNAMIC_LIST_OF_INTEGER tail;
  tail.init_list_of_integer();
  enumerate_permutations(a, 2, 3, tail);
  EXPECT_EQ(values_of(tail), (std::vector<int32_t>{1, 2, 3, 1, 3, 2}));
}

TEST(Combinatorics, DistinctPermutationsOnce) {
  struct Case {
    std::vector<int32_t> a;
    std::vector<int32_t> want;
  } cases[] = {
      {{1, 1, 2}, {1, 1, 2, 1, 2, 1, 2, 1, 1}},
      {{1, 1, 2, 2}, {1, 1, 2, 2, 1, 2, 1, 2, 1, 2, 2, 1, 2, 1, 1, 2, 2, 1, 2, 1, 2, 2, 1, 1}},
      {{7, 7, 7}, {7, 7, 7}},
  };
  for (auto& c : cases) {
    Array1<int32_t> a = array_of(c.a);
    DYNAMIC_LIST_OF_INTEGER list;
    list.init_list_of_integer();
    enumerate_distinct_permutations(a, 1, static_cast<int32_t>(c.a.size()), list);
    const auto got = values_of(list);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(std::vector<int32_t>(a.begin(), a.end()), c.a);
  }
  // Every one of the 4!/(2!2!) arrangements is there once.
  Array1<int32_t> a = array_of({1, 1, 2, 2});
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_of_integer();
  enumerate_distinct_permutations(a, 1, 4, list);
  std::set<std::vector<int32_t>> blocks;
  for (int32_t j = 0; j < list.count / 4; ++j) {
    blocks.insert({list.values(4 * j + 1), list.values(4 * j + 2), list.values(4 * j + 3),
                   list.values(4 * j + 4)});
  }
  EXPECT_EQ(list.count, 24);
  EXPECT_EQ(blocks.size(), 6u);
}

// Blocks of no value: nothing to append and nothing to compare, also where an array starting at
// position 0 lets k = n = 0 reach the comparison of blocks.
TEST(Combinatorics, DistinctPermutationsOfNoPositionAppendNothing) {
  Array1<int32_t> a(Range{0, 1});
  a(0) = 4;
  a(1) = 5;
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_of_integer();
  list.add_to_list_of_integer(9);
  enumerate_distinct_permutations(a, 0, 0, list);
  enumerate_permutations(a, 0, 0, list);
  EXPECT_EQ(values_of(list), (std::vector<int32_t>{9}));
  EXPECT_EQ(a(0), 4);
}

TEST(Combinatorics, PartitionsOfFour) {
  Array1<int32_t> parts(4);
  DYNAMIC_SET_OF_INTEGERS set;
  set.init_set_of_integers();
  ConsoleCapture capture;
  enumerate_partitions(4, 4, 1, parts, set);
  const std::vector<std::vector<int32_t>> want = {{4}, {3, 1}, {2, 2}, {2, 1, 1}, {1, 1, 1, 1}};
  ASSERT_EQ(set.count, 5);
  for (int32_t m = 1; m <= set.count; ++m) {
    EXPECT_EQ(values_of(set.members(m)), want[m - 1]) << "member " << m;
    EXPECT_EQ(set.members(m).increment, 1) << "member " << m;
  }
  EXPECT_EQ(capture.text(),
            "           4\n           3\n           2\n           2\n"
            "           1\n");
}

TEST(Combinatorics, PartitionsOfThreeAfterExistingMembers) {
  Array1<int32_t> parts(3);
  DYNAMIC_SET_OF_INTEGERS set;
  set.init_set_of_integers();
  set.add_list_to_set_of_integers();
  ConsoleCapture capture;
  enumerate_partitions(3, 3, 1, parts, set);
  ASSERT_EQ(set.count, 4);
  EXPECT_EQ(values_of(set.members(2)), (std::vector<int32_t>{3}));
  EXPECT_EQ(values_of(set.members(3)), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(values_of(set.members(4)), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(capture.text(), "           3\n           2\n           1\n");
}

TEST(Combinatorics, ArraysTooShortStop) {
  Array1<int32_t> a = array_of({1, 2});
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_of_integer();
  ConsoleCapture capture;
  EXPECT_THROW(enumerate_permutations(a, 1, 3, list), ProcessStop);
  EXPECT_THROW(enumerate_distinct_permutations(a, 0, 2, list), ProcessStop);
  Array1<int32_t> parts(2);
  DYNAMIC_SET_OF_INTEGERS set;
  set.init_set_of_integers();
  EXPECT_THROW(enumerate_partitions(3, 3, 1, parts, set), ProcessStop);
  // A depth before the first entry of the parts has nowhere to put its part.
  Array1<int32_t> room(3);
  EXPECT_THROW(enumerate_partitions(3, 3, 0, room, set), ProcessStop);
  EXPECT_THROW(enumerate_partitions(2, 2, -1, room, set), ProcessStop);
}

// Only the positions an enumeration reaches must exist: a negative number or a largest part
// below 1 places no part and stores nothing; k beyond n appends nothing. Positions that would
// be read or exchanged outside the array stop instead: the parts of a partition ending at a
// depth beyond them, and an array that does not hold position 1, which every block reads.
TEST(Combinatorics, EnumerationsTouchOnlyThePositionsTheyReach) {
  ConsoleCapture capture;
  const struct { int32_t remaining, largest; } nothing_placed[] = {{-2, -2}, {-1, 5}, {3, 0}};
  for (const auto& c : nothing_placed) {
    Array1<int32_t> none(0);
    DYNAMIC_SET_OF_INTEGERS set;
    set.init_set_of_integers();
    EXPECT_NO_THROW(enumerate_partitions(c.remaining, c.largest, 1, none, set)) << c.remaining;
    EXPECT_EQ(set.count, 0) << c.remaining;
  }
  {
    Array1<int32_t> a = array_of({1, 2});
    DYNAMIC_LIST_OF_INTEGER list;
    list.init_list_of_integer();
    EXPECT_NO_THROW(enumerate_permutations(a, 5, 3, list));
    EXPECT_NO_THROW(enumerate_distinct_permutations(a, 5, 3, list));
    EXPECT_EQ(list.count, 0);
  }
  {
    Array1<int32_t> parts(2);
    parts(1) = 1;
    parts(2) = 1;
    DYNAMIC_SET_OF_INTEGERS set;
    set.init_set_of_integers();
    EXPECT_THROW(enumerate_partitions(0, 0, 5, parts, set), ProcessStop);
    EXPECT_EQ(set.count, 0);
    Array1<int32_t> from_two(Range{2, 3});
    EXPECT_THROW(enumerate_partitions(0, 0, 2, from_two, set), ProcessStop);
    EXPECT_EQ(set.count, 0);
  }
  Array1<int32_t> a(Range{2, 3});
  a(2) = 1;
  a(3) = 2;
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_of_integer();
  EXPECT_THROW(enumerate_permutations(a, 2, 3, list), ProcessStop);
  EXPECT_THROW(enumerate_distinct_permutations(a, 2, 3, list), ProcessStop);
  EXPECT_EQ(list.count, 0);
}

}  // namespace
}  // namespace nolt
