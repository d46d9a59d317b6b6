#include "core/sorting/sorting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace nolt {
namespace {

using V = std::vector<int32_t>;
using D = std::vector<double>;

struct TieCase {
  D keys;
  V companions;
  D sorted_keys;
  V sorted_companions;
};

// Worked by hand through the pass: middle pivot, strict scans, equal keys swapped.
TEST(Quicksort, CompanionsFollowTheKeysWithTheStatedTieOrder) {
  const std::vector<TieCase> cases = {
      {{3, 1, 2}, {1, 2, 3}, {1, 2, 3}, {2, 3, 1}},
      {{2, 1, 2, 1}, {1, 2, 3, 4}, {1, 1, 2, 2}, {4, 2, 1, 3}},
      {{5, 5, 5}, {1, 2, 3}, {5, 5, 5}, {3, 2, 1}},
      {{7}, {9}, {7}, {9}},
      {{2, 1}, {1, 2}, {1, 2}, {2, 1}},
  };
  for (const auto& c : cases) {
    D k = c.keys;
    V p = c.companions;
    const auto n = static_cast<int32_t>(k.size());
    quicksort_doubles_with_integers(1, n, k.data(), p.data(), n, n);
    EXPECT_EQ(k, c.sorted_keys);
    EXPECT_EQ(p, c.sorted_companions);
  }
}

TEST(Quicksort, EmptyOrSingleRangeLeavesEverythingUnchanged) {
  D k = {3, 2, 1};
  V p = {1, 2, 3};
  quicksort_doubles_with_integers(2, 2, k.data(), p.data(), 3, 3);
  quicksort_doubles_with_integers(3, 1, k.data(), p.data(), 3, 3);
  quicksort_doubles_with_integers(1, 0, k.data(), p.data(), 0, 0);
  EXPECT_EQ(k, (D{3, 2, 1}));
  EXPECT_EQ(p, (V{1, 2, 3}));
}

TEST(Quicksort, SubRangeOnlyTouchesItsPositions) {
  V k = {9, 5, 4, 3, 0};
  std::vector<double> v = {1, 2, 3, 4, 5};
  quicksort_integers_with_doubles(2, 4, k.data(), v.data(), 5, 5);
  EXPECT_EQ(k, (V{9, 3, 4, 5, 0}));
  EXPECT_EQ(v, (D{1, 4, 3, 2, 5}));
}

// The pass exactly as written, recursing on both parts: the reference for tie orders.
void reference_sort(int32_t first, int32_t last, std::vector<double>& k, std::vector<int32_t>& p) {
  if (first >= last) return;
  const double x = k[(first + last) / 2 - 1];
  int32_t i = first, j = last;
  do {
    while (k[i - 1] < x) ++i;
    while (x < k[j - 1]) --j;
    if (i <= j) {
      std::swap(k[i - 1], k[j - 1]);
      std::swap(p[i - 1], p[j - 1]);
      ++i;
      --j;
    }
  } while (i <= j);
  reference_sort(first, j, k, p);
  reference_sort(i, last, k, p);
}

TEST(Quicksort, TieOrderMatchesThePassOnRandomDataWithManyTies) {
  std::mt19937 gen(12345);
  for (int32_t n : {2, 3, 10, 57, 1000, 5000}) {
    std::uniform_int_distribution<int> dist(0, n / 3 + 1);
    D k(n);
    for (auto& x : k) x = dist(gen);
    V p(n);
    for (int32_t i = 0; i < n; ++i) p[i] = i + 1;
    D rk = k;
    V rp = p;
    reference_sort(1, n, rk, rp);
    quicksort_doubles_with_integers(1, n, k.data(), p.data(), n, n);
    EXPECT_EQ(k, rk) << n;
    EXPECT_EQ(p, rp) << n;
  }
}

// Keys of many lengths and tie densities, in random, sorted, reversed and organ-pipe orders,
// with NaN keys in some: the positions each key ends at (its companion) are those the pass
// gives, over sub-ranges as over whole arrays, through every route of the keys to the pass.
TEST(Quicksort, PermutationIsThatOfThePassForEveryLengthOrderAndTieDensity) {
  std::mt19937 gen(2024);
  std::vector<int32_t> lengths;
  for (int32_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (int32_t n : {511, 512, 513, 1000, 4099, 30000, 100000}) lengths.push_back(n);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int32_t n : lengths) {
    for (int shape = 0; shape < 5; ++shape) {
      // distinct values from all equal (1) to about n
      const int32_t values = shape == 0 ? 1 : 1 + static_cast<int32_t>(gen() % (n + 2));
      D k(n);
      for (auto& x : k) x = static_cast<double>(gen() % values);
      if (shape == 2) std::sort(k.begin(), k.end());
      if (shape == 3) std::sort(k.rbegin(), k.rend());
      if (shape == 4) {
        for (int32_t i = 0; i < n; ++i) k[i] = std::min(i, n - 1 - i) % values;
      }
      if (n > 0 && gen() % 4 == 0) {
        for (int32_t c = 0; c < 1 + n / 50; ++c) k[gen() % n] = nan;
      }
      V p(n);
      for (int32_t i = 0; i < n; ++i) p[i] = i + 1;
      // the whole array, or a sub-range of it
      const int32_t first = n > 2 && gen() % 3 == 0 ? 2 : 1;
      const int32_t last = n > 2 && gen() % 3 == 0 ? n - 1 : n;
      D rk = k;
      V rp = p;
      reference_sort(first, last, rk, rp);
      D dk = k;
      V dp = p;
      quicksort_doubles_with_integers(first, last, dk.data(), dp.data(), n, n);
      ASSERT_EQ(dp, rp) << "length " << n << ", shape " << shape;
      // The same keys as a column of a table, rows moving whole.
      if (n > 0 && n <= 4099) {
        D table(2 * static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
          table[i] = p[i];
          table[n + i] = k[i];
        }
        quicksort_rows_by_column(first, last, table.data(), n, 2, 2);
        for (int32_t i = 0; i < n; ++i) {
          ASSERT_EQ(static_cast<int32_t>(table[i]), rp[i]) << "length " << n << ", row " << i + 1;
        }
      }
    }
  }
}

// Keys such as the elevations of a DEM in whole micrometres sort as 32-bit integers packed with
// their companions; every other kind of key goes the keys' own way. Either way the order, the
// tie order and each key's bits are those of the pass.
TEST(Quicksort, MicrometreKeysGiveThePassOrderAndTheirOwnBits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    int32_t n;
    int64_t low_um, values, step_um;  // keys -(low + step * (draw % values)) / 1e6
    std::optional<double> odd_key;    // put at a few places
    bool packed;                      // whether the keys sort packed
    bool odd_key_last = false;        // the odd key only among the last three instead
  };
  const Case cases[] = {
      {"elevations with many ties", 20000, 100000000, 300, 1000, std::nullopt, true},
      {"elevations nearly all distinct", 20000, 150000000, 1 << 30, 1, std::nullopt, true},
      {"all equal", 5000, 2000000, 1, 1, std::nullopt, true},
      {"negative and positive, zeros of one sign", 9000, -1000, 3, 1000, std::nullopt, true},
      {"zeros of both signs", 9000, -1000, 3, 1000, 0.0, false},
      {"a span of 2^32 micrometres less one", 9000, 0, 2, 4294967295, std::nullopt, true},
      {"a span of 2^32 micrometres", 9000, 0, 2, 4294967296, std::nullopt, false},
      {"a fraction of a micrometre", 9000, 0, 50, 1000, 0.5e-6, false},
      {"a fraction of a micrometre away from zero", 9000, 1000, 50, 1000, -0.0010005, false},
      {"a key of no number", 9000, 0, 50, 1000, nan, false},
      {"an infinite key", 9000, 0, 50, 1000, inf, false},
      {"a key beyond the scaled range", 9000, 0, 50, 1000, 2e9, false},
      {"a range too short for packing", 4095, 0, 50, 1000, std::nullopt, false},
      // Counts that leave keys after the last four read together.
      {"elevations with many ties, a count not of fours", 20003, 100000000, 300, 1000, std::nullopt, true},
      {"zeros of one sign, a count not of fours", 9001, -1000, 3, 1000, std::nullopt, true},
      {"a fraction of a micrometre among the last keys", 9002, 1000, 50, 1000, -0.0010005, false, true},
  };
  std::mt19937_64 gen(146);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D k(static_cast<size_t>(c.n));
    for (double& x : k) {
      const int64_t m = c.low_um + c.step_um * static_cast<int64_t>(gen() % static_cast<uint64_t>(c.values));
      x = -(static_cast<double>(m) / 1e6);
    }
    if (c.odd_key) {
      if (c.odd_key_last) {
        k[k.size() - 2] = *c.odd_key;
      } else {
        for (int32_t t = 0; t < 5; ++t) k[gen() % k.size()] = *c.odd_key;
      }
    }
    V p(static_cast<size_t>(c.n));
    for (int32_t i = 0; i < c.n; ++i) p[static_cast<size_t>(i)] = i + 1;
    {
      D pk = k;
      V pp = p;
      EXPECT_EQ(detail::quicksort_micrometre_keys(1, c.n, pk.data(), pp.data()), c.packed);
    }
    for (const auto& [first, last] : {std::pair{1, c.n}, std::pair{3, c.n - 2}}) {
      D rk = k, dk = k;
      V rp = p, dp = p;
      reference_sort(first, last, rk, rp);
      quicksort_doubles_with_integers(first, last, dk.data(), dp.data(), c.n, c.n);
      ASSERT_EQ(dp, rp) << first << ".." << last;
      for (size_t t = 0; t < dk.size(); ++t) {
        ASSERT_EQ(std::bit_cast<uint64_t>(dk[t]), std::bit_cast<uint64_t>(rk[t])) << "key " << t + 1;
      }
    }
    // The positions sorted by the keys they give, the keys written as they are read.
    D rk = k, sk(k.size());
    V rp = p, sp(p.size());
    reference_sort(1, c.n, rk, rp);
    quicksort_positions_by_keys(c.n, [&k](int32_t q) { return k[static_cast<size_t>(q - 1)]; }, sk.data(), sp.data());
    ASSERT_EQ(sp, rp) << "positions";
    for (size_t t = 0; t < sk.size(); ++t) {
      ASSERT_EQ(std::bit_cast<uint64_t>(sk[t]), std::bit_cast<uint64_t>(rk[t])) << "positions' key " << t + 1;
    }
  }
}

// Packed, a key's companion lies in the low 32 bits of its item: companions of every pattern
// of those bits (0, all ones, the sign bit alone and all but it) among keys with many ties,
// where every pass of the sort meets them, give the pass's order and carry their bits.
TEST(Quicksort, MicrometreKeysCarryCompanionsOfEveryBitPattern) {
  const int32_t extremes[] = {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  std::mt19937_64 gen(2027);
  for (const int32_t n : {4096, 9001, 20000}) {
    for (const int64_t values : {int64_t{3}, int64_t{40}, int64_t{2000}}) {
      SCOPED_TRACE(std::to_string(n) + " keys of " + std::to_string(values) + " values");
      D k(static_cast<size_t>(n));
      V c(static_cast<size_t>(n));
      for (int32_t t = 0; t < n; ++t) {
        k[static_cast<size_t>(t)] = -(static_cast<double>(100000000 + 1000 * static_cast<int64_t>(gen() % values)) / 1e6);
        // Half the companions at an extreme, the rest anywhere in the 32 bits.
        c[static_cast<size_t>(t)] = gen() % 2 == 0 ? extremes[gen() % 4] : static_cast<int32_t>(static_cast<uint32_t>(gen()));
      }
      {
        D pk = k;
        V pc = c;
        ASSERT_TRUE(detail::quicksort_micrometre_keys(1, n, pk.data(), pc.data()));
      }
      for (const auto& [first, last] : {std::pair{1, n}, std::pair{2, n - 5}}) {
        D rk = k, dk = k;
        V rc = c, dc = c;
        reference_sort(first, last, rk, rc);
        quicksort_doubles_with_integers(first, last, dk.data(), dc.data(), n, n);
        ASSERT_EQ(dc, rc) << first << ".." << last;
        ASSERT_EQ(dk, rk) << first << ".." << last;
      }
    }
  }
}

TEST(Quicksort, SortedReversedAndEqualInputsOfManyLengths) {
  for (int32_t n : {0, 1, 2, 3, 4, 5, 16, 17, 1000, 200000}) {
    std::vector<int32_t> up(n), down(n), same(n, 4);
    for (int32_t i = 0; i < n; ++i) {
      up[i] = i;
      down[i] = n - i;
    }
    auto expect_up = up;
    auto expect_down = down;
    std::sort(expect_down.begin(), expect_down.end());
    quicksort_integers(1, n, up.data(), n);
    quicksort_integers(1, n, down.data(), n);
    quicksort_integers(1, n, same.data(), n);
    EXPECT_EQ(up, expect_up);
    EXPECT_EQ(down, expect_down);
    EXPECT_TRUE(std::all_of(same.begin(), same.end(), [](int32_t v) { return v == 4; }));
  }
}

// An order on which every pass splits off one key: n levels of partition, the sort must end.
TEST(Quicksort, AdversarialOrderDoesNotExhaustTheStack) {
  const int32_t n = 50000;
  // Each pass picks the largest remaining key as pivot when the maximum sits in the middle.
  std::vector<int64_t> k(n);
  std::vector<int32_t> p(n);
  for (int32_t i = 0; i < n; ++i) {
    k[i] = i;
    p[i] = i + 1;
  }
  // Build backwards: place key m at the middle of 1..m, moving the element there to the end.
  for (int32_t m = 2; m <= n; ++m) {
    const int32_t mid = (1 + m) / 2;
    std::swap(k[mid - 1], k[m - 1]);
  }
  quicksort_longs_with_integers(1, n, k.data(), p.data(), n, n);
  EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(k[i], i);
}

TEST(Quicksort, RandomPermutationsKeepKeysAndCompanionsPaired) {
  std::mt19937_64 gen(7);
  const int32_t n = 20000;
  std::vector<int64_t> k(n), c1(n), c2(n);
  std::uniform_int_distribution<int64_t> dist(-1000000000000LL, 1000000000000LL);
  for (int32_t i = 0; i < n; ++i) {
    k[i] = dist(gen);
    c1[i] = k[i] * 3;
    c2[i] = -k[i];
  }
  quicksort_longs_with_two_longs(1, n, k.data(), c1.data(), c2.data(), n, n, n);
  EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(c1[i], 3 * k[i]);
    ASSERT_EQ(c2[i], -k[i]);
  }
}

TEST(Quicksort, EveryMemberSortsAndCarriesItsCompanions) {
  // keys 3, 1, 2 -> companions at positions 2, 3, 1
  const V order = {2, 3, 1};
  auto ints = [] { return V{3, 1, 2}; };
  auto dbls = [] { return D{3, 1, 2}; };
  auto flts = [] { return std::vector<float>{3, 1, 2}; };
  auto lngs = [] { return std::vector<int64_t>{3, 1, 2}; };
  auto c4 = [] { return V{1, 2, 3}; };
  auto c8 = [] { return std::vector<int64_t>{1, 2, 3}; };
  auto c1b = [] { return std::vector<char>{'a', 'b', 'c'}; };
  {
    auto k = ints();
    quicksort_integers(1, 3, k.data(), 3);
    EXPECT_EQ(k, (V{1, 2, 3}));
  }
  {
    auto k = flts();
    quicksort_reals(1, 3, k.data(), 3);
    EXPECT_EQ(k, (std::vector<float>{1, 2, 3}));
  }
  {
    auto k = dbls();
    quicksort_doubles(1, 3, k.data(), 3);
    EXPECT_EQ(k, (D{1, 2, 3}));
  }
  {
    auto k = ints();
    auto a = c4();
    quicksort_integers_with_integers(1, 3, k.data(), a.data(), 3, 3);
    EXPECT_EQ(a, order);
  }
  {
    auto k = flts();
    std::vector<float> a = {1, 2, 3};
    quicksort_reals_with_reals(1, 3, k.data(), a.data(), 3, 3);
    EXPECT_EQ(a, (std::vector<float>{2, 3, 1}));
  }
  {
    auto k = dbls();
    D a = {1, 2, 3};
    quicksort_doubles_with_doubles(1, 3, k.data(), a.data(), 3, 3);
    EXPECT_EQ(a, (D{2, 3, 1}));
  }
  {
    auto k = ints();
    auto a = c4();
    quicksort_integers_with_texts(1, 3, k.data(), a.data(), 3, 3);
    EXPECT_EQ(a, order);
  }
  {
    auto k = flts();
    auto a = c4();
    quicksort_reals_with_integers(1, 3, k.data(), a.data(), 3, 3);
    EXPECT_EQ(a, order);
  }
  {
    auto k = ints();
    D a = {1, 2, 3};
    quicksort_integers_with_doubles(1, 3, k.data(), a.data(), 3, 3);
    EXPECT_EQ(a, (D{2, 3, 1}));
  }
  {
    auto k = dbls();
    auto a = c8();
    auto b = c8();
    quicksort_doubles_with_two_longs(1, 3, k.data(), a.data(), b.data(), 3, 3, 3);
    EXPECT_EQ(a, (std::vector<int64_t>{2, 3, 1}));
    EXPECT_EQ(b, a);
  }
  {
    auto k = dbls();
    auto a = c8();
    auto b = c4();
    quicksort_doubles_with_text_and_integers(1, 3, k.data(), a.data(), b.data(), 3, 3, 3);
    EXPECT_EQ(a, (std::vector<int64_t>{2, 3, 1}));
    EXPECT_EQ(b, order);
  }
  {
    auto k = dbls();
    auto a = c4();
    auto b = c4();
    quicksort_doubles_with_two_integers(1, 3, k.data(), a.data(), b.data(), 3, 3, 3);
    EXPECT_EQ(a, order);
    EXPECT_EQ(b, order);
  }
  {
    auto k = ints();
    auto a = c8();
    auto b = c8();
    quicksort_integers_with_two_longs(1, 3, k.data(), a.data(), b.data(), 3, 3, 3);
    EXPECT_EQ(a, (std::vector<int64_t>{2, 3, 1}));
    EXPECT_EQ(b, a);
  }
  {
    auto k = ints();
    auto a = c4();
    D b = {1, 2, 3};
    quicksort_integers_with_integer_and_double(1, 3, k.data(), a.data(), b.data(), 3, 3, 3);
    EXPECT_EQ(a, order);
    EXPECT_EQ(b, (D{2, 3, 1}));
  }
  {
    auto k = ints();
    auto a = c4();
    auto b = c4();
    quicksort_integers_with_integer_and_texts(1, 3, k.data(), a.data(), b.data(), 3, 3, 3);
    EXPECT_EQ(a, order);
    EXPECT_EQ(b, order);
  }
  {
    auto k = dbls();
    D a = {1, 2, 3};
    auto b = c4();
    auto c = c4();
    quicksort_doubles_with_double_and_integers(1, 3, k.data(), a.data(), b.data(), c.data(), 3, 3,
                                               3, 3);
    EXPECT_EQ(a, (D{2, 3, 1}));
    EXPECT_EQ(b, order);
    EXPECT_EQ(c, order);
  }
  {
    auto k = dbls();
    auto a = c8();
    auto b = c8();
    D c = {1, 2, 3};
    quicksort_doubles_with_longs_and_more(1, 3, k.data(), a.data(), b.data(), c.data(), 3, 3, 3, 3);
    EXPECT_EQ(a, (std::vector<int64_t>{2, 3, 1}));
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, (D{2, 3, 1}));
  }
  {
    auto k = lngs();
    auto a = c4();
    quicksort_longs_with_integers(1, 3, k.data(), a.data(), 3, 3);
    EXPECT_EQ(a, order);
    EXPECT_EQ(k, (std::vector<int64_t>{1, 2, 3}));
  }
  {
    auto k = lngs();
    auto a = c8();
    quicksort_longs_with_longs(1, 3, k.data(), a.data(), 3, 3);
    EXPECT_EQ(a, (std::vector<int64_t>{2, 3, 1}));
  }
  {
    auto k = ints();
    auto a = c4();
    auto b = c4();
    quicksort_integers_with_two_integers(1, 3, k.data(), a.data(), b.data(), 3, 3, 3);
    EXPECT_EQ(a, order);
    EXPECT_EQ(b, order);
  }
  {
    auto k = lngs();
    auto a = c8();
    auto b = c8();
    quicksort_longs_with_two_longs(1, 3, k.data(), a.data(), b.data(), 3, 3, 3);
    EXPECT_EQ(a, (std::vector<int64_t>{2, 3, 1}));
    EXPECT_EQ(b, a);
  }
  {
    auto k = ints();
    auto a = c8();
    auto b = c1b();
    quicksort_integers_with_text(1, 3, k.data(), a.data(), b.data(), 3, 3, 3);
    EXPECT_EQ(a, (std::vector<int64_t>{2, 3, 1}));
    EXPECT_EQ(b, (std::vector<char>{'b', 'c', 'a'}));
  }
}

TEST(Quicksort, TwoColumnArrayMovesColumnTwoWithColumnOne) {
  // declared length 4: column 1 at 1..4, column 2 at 5..8
  D a = {4, 2, 3, 1, 40, 20, 30, 10};
  quicksort_doubles_two_columns(1, 4, a.data(), 4);
  EXPECT_EQ(a, (D{1, 2, 3, 4, 10, 20, 30, 40}));
  // only rows 2..3 of a table declared with 3 rows
  D b = {9, 8, 7, 90, 80, 70};
  quicksort_doubles_two_columns(2, 3, b.data(), 3);
  EXPECT_EQ(b, (D{9, 7, 8, 90, 70, 80}));
}

TEST(Quicksort, RowsByColumnMovesWholeRowsWithinTheRange) {
  // 5 rows x 3 columns, column-major; sort rows 2..4 by column 2.
  D t = {
      1,  2,  3,  4,  5,   // column 1
      0,  30, 10, 20, -1,  // column 2 (keys)
      10, 20, 30, 40, 50,  // column 3
  };
  quicksort_rows_by_column(2, 4, t.data(), 5, 3, 2);
  EXPECT_EQ(t, (D{1, 3, 4, 2, 5, 0, 10, 20, 30, -1, 10, 30, 40, 20, 50}));
}

TEST(Quicksort, NanKeyStopsScansButSortStaysInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  D k = {3, nan, 1, 2, 5, 4, nan, 0};
  V p = {1, 2, 3, 4, 5, 6, 7, 8};
  quicksort_doubles_with_integers(1, 8, k.data(), p.data(), 8, 8);
  auto sorted_p = p;
  std::sort(sorted_p.begin(), sorted_p.end());
  EXPECT_EQ(sorted_p, (V{1, 2, 3, 4, 5, 6, 7, 8}));  // still a permutation
  EXPECT_EQ(std::count_if(k.begin(), k.end(), [](double v) { return std::isnan(v); }), 2);
}

SORT_RECORD record(int32_t id, float third, float fourth) {
  return {id, 0, std::bit_cast<int32_t>(third), std::bit_cast<int32_t>(fourth)};
}

TEST(Heapsort, RecordsEndAscendingByTheirKeyField) {
  std::vector<SORT_RECORD> one = {record(1, 5.f, 0.f)};
  heapsort_records_by_third_value(1, one.data());
  EXPECT_EQ(one[0][0], 1);

  std::vector<SORT_RECORD> two = {record(1, 5.f, -1.f), record(2, 2.f, 3.f)};
  auto two4 = two;
  heapsort_records_by_third_value(2, two.data());
  EXPECT_EQ(two[0][0], 2);
  EXPECT_EQ(two[1][0], 1);
  heapsort_records_by_fourth_value(2, two4.data());
  EXPECT_EQ(two4[0][0], 1);
  EXPECT_EQ(two4[1][0], 2);

  std::mt19937 gen(3);
  std::uniform_real_distribution<float> dist(-100.f, 100.f);
  const int32_t n = 1001;
  std::vector<SORT_RECORD> many;
  for (int32_t i = 1; i <= n; ++i) many.push_back(record(i, dist(gen), dist(gen)));
  auto copy = many;
  heapsort_records_by_fourth_value(n, many.data());
  for (int32_t i = 1; i < n; ++i) {
    ASSERT_LE(std::bit_cast<float>(many[i - 1][3]), std::bit_cast<float>(many[i][3]));
  }
  // each record moved whole: its id still matches its fields
  for (const auto& r : many) {
    const auto& orig = copy[r[0] - 1];
    ASSERT_EQ(r, orig);
  }
}

}  // namespace
}  // namespace nolt
