#include "network_studies/synthetic_tests/simulation_sets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {
namespace {

// Whether rows first..first+n-1 of column j hold n distinct numbers of 1..N.
bool block_is_distinct(const Array2<int32_t>& t, int32_t j, int32_t first, int32_t n,
                       int32_t n_values) {
  std::vector<int32_t> v;
  for (int32_t r = first; r < first + n; ++r) v.push_back(t(r, j));
  std::sort(v.begin(), v.end());
  return std::adjacent_find(v.begin(), v.end()) == v.end() && v.front() >= 1 &&
         v.back() <= n_values;
}

TEST(DistinctIndexBlocks, EveryBlockOfEveryColumnHoldsDistinctNumbers) {
  struct Case {
    int32_t n_values, first, last, rows;
    std::vector<int32_t> sizes;  // block size of columns first..last
  };
  const std::vector<Case> cases = {
      {5, 1, 2, 10, {5, 5}},  // two permutations per column
      {10, 1, 3, 60, {1, 3, 10}},
      {1000, 1, 2, 300, {10, 50}},
      {4, 3, 3, 12, {4}},  // columns 1 and 2 allocated, not written
  };
  set_minimal_standard_state(4321);
  for (const Case& c : cases) {
    Array1<int32_t> sizes(Range{c.first, c.last});
    for (int32_t j = c.first; j <= c.last; ++j) sizes(j) = c.sizes[j - c.first];
    Array2<int32_t> t(2, 2);
    t.fill(-7);
    int32_t m = c.rows;
    draw_distinct_index_blocks(t, c.first, c.last, c.n_values, sizes, m);
    ASSERT_EQ(t.size(1), c.rows);
    ASSERT_EQ(t.size(2), c.last);
    for (int32_t j = c.first; j <= c.last; ++j)
      for (int32_t r = 1; r + sizes(j) - 1 <= c.rows; r += sizes(j))
        EXPECT_TRUE(block_is_distinct(t, j, r, sizes(j), c.n_values))
            << "N " << c.n_values << " column " << j << " block at row " << r;
    if (c.n_values == 5) {
      for (int32_t j = 1; j <= 2; ++j)
        for (int32_t r = 1; r <= 10; ++r) EXPECT_EQ(t(r, 1), t(r, 2));  // same pool scanned
    }
  }
}

TEST(DistinctIndexBlocks, NumbersAreDrawnUniformly) {
  // Each of N numbers occurs in a set of n with probability n/N: S sets give a binomial count.
  const int32_t n_values = 20, n = 4, sets = 5000;
  set_minimal_standard_state(99);
  Array1<int32_t> sizes(1);
  sizes(1) = n;
  Array2<int32_t> t;
  int32_t m = n * sets;
  draw_distinct_index_blocks(t, 1, 1, n_values, sizes, m);
  std::vector<int32_t> count(n_values + 1, 0);
  for (int32_t r = 1; r <= n * sets; ++r) ++count[t(r, 1)];
  const double p = static_cast<double>(n) / n_values;
  const double expected = sets * p, sd = std::sqrt(sets * p * (1.0 - p));
  for (int32_t v = 1; v <= n_values; ++v)
    EXPECT_LE(std::abs(count[v] - expected), 5.0 * sd) << "number " << v;
}

TEST(DistinctIndexBlocks, AFruitlessPassDoublesTheDrawCountAndKeepsTheRows) {
  // N = 2 in one block of 2 from a pool of 2: whenever both draws are equal, the second pass
  // (from position 2) finds nothing new and the pool is redrawn twice as long.
  Array1<int32_t> sizes(1);
  sizes(1) = 2;
  int32_t doubled = 0;
  for (int32_t seed = 1; seed <= 40; ++seed) {
    // The first pool the routine draws, from the same state: whether its two numbers differ
    // decides the outcome.
    set_minimal_standard_state(seed);
    SAMPLE first;
    first.draw_uniform_sample({0.5 + 1e-10, 2.5 - 1e-10}, 2);
    const bool distinct =
        std::lround(first.sample_values(1)) != std::lround(first.sample_values(2));
    set_minimal_standard_state(seed);
    Array2<int32_t> t;
    int32_t m = 2;
    draw_distinct_index_blocks(t, 1, 1, 2, sizes, m);
    ASSERT_EQ(t.size(1), 2);
    EXPECT_TRUE(block_is_distinct(t, 1, 1, 2, 2));
    if (distinct) {
      EXPECT_EQ(m, 2) << seed;
      EXPECT_EQ(t(1, 1), std::lround(first.sample_values(1))) << seed;
    } else {
      // Doubled from 2 at least once: 4, 8, ...
      EXPECT_GE(m, 4) << seed;
      EXPECT_EQ(m % 4, 0) << seed;
      ++doubled;
    }
  }
  EXPECT_GT(doubled, 0);
}

TEST(DistinctIndexBlocks, LimitsThatLeaveAColumnUnfinishableStop) {
  Array2<int32_t> t;
  Array1<int32_t> sizes(1);
  int32_t m = 4;
  sizes(1) = 1;
  EXPECT_THROW(draw_distinct_index_blocks(t, 1, 1, 0, sizes, m), ProcessStop);
  m = 6;
  sizes(1) = 6;
  EXPECT_THROW(draw_distinct_index_blocks(t, 1, 1, 5, sizes, m), ProcessStop);
  sizes(1) = 0;
  EXPECT_THROW(draw_distinct_index_blocks(t, 1, 1, 5, sizes, m), ProcessStop);
}

// A block larger than N (or of no size) never closes: a column of at most N rows is still
// filled with distinct numbers.
TEST(DistinctIndexBlocks, ABlockThatNeverClosesFillsAColumnOfAtMostNRows) {
  set_minimal_standard_state(17);
  for (const int32_t size : {6, 0, -3}) {
    for (const int32_t rows : {4, 5}) {
      Array2<int32_t> t;
      Array1<int32_t> sizes(1);
      sizes(1) = size;
      int32_t m = rows;
      draw_distinct_index_blocks(t, 1, 1, 5, sizes, m);
      ASSERT_EQ(t.size(1), rows);
      EXPECT_TRUE(block_is_distinct(t, 1, 1, rows, 5)) << "block size " << size << ", " << rows;
    }
  }
}

}  // namespace
}  // namespace nolt
