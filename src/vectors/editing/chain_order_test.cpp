#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::chain_is_sound;
using test::records_of;

// A vector whose records carry the given keys and their position in `number`.
std::unique_ptr<VECTOR> keyed(const std::vector<double>& keys, bool closed = false) {
  auto v = std::make_unique<VECTOR>();
  for (size_t k = 0; k < keys.size(); ++k) {
    v->add_point_to_vector(static_cast<double>(k), 0.0);
    v->last_segment->sort_key = keys[k];
    v->last_segment->position = static_cast<int32_t>(k + 1);
  }
  if (closed) v->close_vector();
  return v;
}

std::vector<int32_t> numbers_of(const VECTOR& v) {
  std::vector<int32_t> out;
  for (const SEGMENT_PTR* r : records_of(v)) out.push_back(r->position);
  return out;
}

TEST(ChainSort, ShortStretchesAndAStretchInsideAChain) {
  {
    auto v = keyed({5, 5});
    SEGMENT_PTR* s = v->first_segment;
    SEGMENT_PTR* e = v->last_segment;
    v->sort_vector_records_by_key(s, e);  // equal keys keep their order
    EXPECT_EQ(numbers_of(*v), (std::vector<int32_t>{1, 2}));
    SEGMENT_PTR* one = v->first_segment;
    SEGMENT_PTR* same = v->first_segment;
    v->sort_vector_records_by_key(one, same);
    EXPECT_EQ(numbers_of(*v), (std::vector<int32_t>{1, 2}));
  }
  {
    // Keys 3, 1, 2 between two outer records: the outer records now link to 1 and 3.
    auto v = keyed({0, 3, 1, 2, 9});
    std::vector<SEGMENT_PTR*> r = records_of(*v);
    SEGMENT_PTR* s = r[1];
    SEGMENT_PTR* e = r[3];
    v->sort_vector_records_by_key(s, e);
    ASSERT_TRUE(chain_is_sound(*v));
    EXPECT_EQ(numbers_of(*v), (std::vector<int32_t>{1, 3, 4, 2, 5}));
    EXPECT_EQ(s, r[2]);
    EXPECT_EQ(e, r[1]);
    EXPECT_EQ(r[0]->next, r[2]);
    EXPECT_EQ(r[4]->previous, r[1]);
  }
}

TEST(ChainSort, WholeChainsFollowTheirNewEnds) {
  struct Case {
    std::vector<double> keys;
    bool closed;
  } cases[] = {{{2, 1}, false}, {{2, 1}, true}, {{3, 2, 1}, false}, {{3, 1, 2, 0}, true}};
  for (const auto& c : cases) {
    auto v = keyed(c.keys, c.closed);
    SEGMENT_PTR* s = v->first_segment;
    SEGMENT_PTR* e = v->first_segment->previous != nullptr ? v->first_segment->previous : v->last_segment;
    v->sort_vector_records_by_key(s, e);
    ASSERT_TRUE(chain_is_sound(*v)) << c.keys.size() << c.closed;
    EXPECT_EQ(v->first_segment, s);
    std::vector<double> got;
    for (const SEGMENT_PTR* r : records_of(*v)) got.push_back(r->sort_key);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  }
}

TEST(ChainSort, StableAsStdStableSort) {
  std::mt19937 random(18);
  for (int n : {3, 4, 5, 17, 64, 1000}) {
    for (bool closed : {false, true}) {
      std::uniform_int_distribution<int> pick(0, n / 3);  // many equal keys
      std::vector<double> keys(static_cast<size_t>(n));
      for (double& k : keys) k = pick(random);
      auto v = keyed(keys, closed);
      SEGMENT_PTR* s = v->first_segment;
      SEGMENT_PTR* e = closed ? v->first_segment->previous : v->last_segment;
      v->sort_vector_records_by_key(s, e);
      ASSERT_TRUE(chain_is_sound(*v)) << n;
      std::vector<int32_t> want(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) want[static_cast<size_t>(k)] = k + 1;
      std::stable_sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
        return keys[static_cast<size_t>(a - 1)] < keys[static_cast<size_t>(b - 1)];
      });
      EXPECT_EQ(numbers_of(*v), want) << n << " closed " << closed;
      EXPECT_EQ(s, v->first_segment);
      EXPECT_EQ(e, closed ? v->first_segment->previous : v->last_segment);
    }
  }
}

// Top-down merge of positions by key, halves of (n + 1) / 2 and the rest, a right key taken
// first only when below the left one, and halves left as they are when the left one's last key
// is not above the right one's first: the order of the relinking merge sort, NaN keys included.
std::vector<int32_t> merge_order(const std::vector<double>& key, std::vector<int32_t> p) {
  if (p.size() < 2) return p;
  const auto half = static_cast<std::ptrdiff_t>((p.size() + 1) / 2);
  std::vector<int32_t> l = merge_order(key, {p.begin(), p.begin() + half});
  std::vector<int32_t> r = merge_order(key, {p.begin() + half, p.end()});
  std::vector<int32_t> out = l;
  if (!(key[static_cast<size_t>(l.back())] > key[static_cast<size_t>(r.front())])) {
    out.insert(out.end(), r.begin(), r.end());
    return out;
  }
  out.clear();
  size_t a = 0, b = 0;
  while (a < l.size() && b < r.size()) {
    if (key[static_cast<size_t>(r[b])] < key[static_cast<size_t>(l[a])]) {
      out.push_back(r[b++]);
    } else {
      out.push_back(l[a++]);
    }
  }
  out.insert(out.end(), l.begin() + static_cast<std::ptrdiff_t>(a), l.end());
  out.insert(out.end(), r.begin() + static_cast<std::ptrdiff_t>(b), r.end());
  return out;
}

// Stretches long enough for the sort of the keys in an array, inside open chains and rings,
// one running across a ring's first record: the records keep the order of the merge sort,
// equal keys (and -0 beside 0) in their order, NaN keys where the merge puts them, and the
// records around the stretch link to its new ends.
TEST(ChainSort, LongStretchesKeepTheMergeOrder) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    int n;
    int from;  // 0-based position of the stretch's first record
    int count;
    bool closed;
    int kind;  // 0 few distinct keys, 1 zeros of both signs, 2 with NaN keys, 3 keys of every sign
               // and size, 4 keys spread over a range with repeats (buckets of many keys that
               // differ in their low bits only)
  } cases[] = {
      {"open chain, inner stretch", 300, 7, 250, false, 0},
      {"open chain, whole", 200, 0, 200, false, 1},
      {"ring, whole", 500, 0, 500, true, 0},
      {"ring, across its first record", 400, 350, 120, true, 0},
      {"ring, inner stretch with zeros", 300, 10, 100, true, 1},
      {"open chain with NaN keys", 150, 3, 140, false, 2},
      {"ring, keys of every sign and size", 700, 100, 650, true, 3},
      {"open chain, spread keys with repeats", 6000, 1, 5998, false, 4},
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double spread[10] = {-2.5, -1.0, -0.0, 0.0, 1e-310, 3.0, -1e300, inf, -inf, 7e5};
  std::mt19937 random(47);
  for (const Case& c : cases) {
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<double> keys(static_cast<size_t>(c.n));
    std::uniform_int_distribution<int> wide(0, 3000);
    for (double& k : keys) {
      const int u = pick(random);
      if (c.kind == 4) {
        k = wide(random) / 7.0 - 100.0;
      } else if (c.kind == 3) {
        k = spread[u];
      } else {
        k = c.kind == 1 ? (u % 2 == 0 ? 0.0 : -0.0) + (u > 6 ? 1.0 : 0.0)
                        : (c.kind == 2 && u == 0 ? nan : static_cast<double>(u % 4));
      }
    }
    auto v = keyed(keys, c.closed);
    std::vector<SEGMENT_PTR*> r = records_of(*v);
    SEGMENT_PTR* s = r[static_cast<size_t>(c.from)];
    SEGMENT_PTR* e = r[static_cast<size_t>((c.from + c.count - 1) % c.n)];
    SEGMENT_PTR* before = c.closed || c.from > 0 ? s->previous : nullptr;
    v->sort_vector_records_by_key(s, e);
    ASSERT_TRUE(chain_is_sound(*v)) << c.what;
    std::vector<int32_t> stretch;
    for (int k = 0; k < c.count; ++k) stretch.push_back((c.from + k) % c.n);
    const std::vector<int32_t> want = merge_order(keys, stretch);
    std::vector<int32_t> got;
    SEGMENT_PTR* q = s;
    for (int k = 0; k < c.count; ++k, q = q->next) got.push_back(q->position - 1);
    EXPECT_EQ(got, want) << c.what;
    EXPECT_EQ(e->position - 1, want.back()) << c.what;
    if (c.count < c.n) {
      EXPECT_EQ(s->previous, before) << c.what;
      if (before != nullptr) {
        EXPECT_EQ(before->next, s) << c.what;
      }
    } else if (c.closed) {
      EXPECT_EQ(e->next, s) << c.what;
    }
  }
}

TEST(RecordMerge, FirstRecordMergedIntoItsNeighbour) {
  for (bool free_records : {false, true}) {
    VERTEX mine;
    mine.set_vertex(0.0, 0.0);
    VECTOR v;
    v.add_vertex_to_vector(mine);
    v.add_point_to_vector(1.0, 0.0);
    v.add_point_to_vector(2.0, 0.0);
    SEGMENT_PTR* a = v.first_segment;
    SEGMENT_PTR* b = a->next;
    v.rebuild_vector_from_segments(a, b, free_records);
    ASSERT_TRUE(chain_is_sound(v)) << free_records;
    EXPECT_EQ(v.first_segment, b);
    EXPECT_EQ(v.nb_vertices, 2);
    EXPECT_EQ(mine.use_count, 0);  // the caller's vertex lost its record
    if (free_records) {
      EXPECT_EQ(a, b->next);  // the caller's reference moved on
    } else {
      // The detached record stays valid, holds b's vertex and continues after b.
      EXPECT_EQ(a->removed, 255);
      EXPECT_EQ(a->vertex, b->vertex);
      EXPECT_EQ(a->next, b->next);
      EXPECT_EQ(b->vertex->use_count, 2);
    }
  }
}

TEST(RecordMerge, APartnerFollowsToTheRecordThatStays) {
  VECTOR outline, list;
  outline.add_point_to_vector(0.0, 0.0);
  outline.add_point_to_vector(1.0, 0.0);
  outline.add_point_to_vector(2.0, 0.0);
  std::vector<SEGMENT_PTR*> r = records_of(outline);
  // The list's record shares the outline's middle vertex and each designates the other.
  list.add_vertex_to_vector(*r[1]->vertex);
  list.first_segment->partner = r[1];
  r[1]->partner = list.first_segment;
  SEGMENT_PTR* a = r[1];
  outline.rebuild_vector_from_segments(a, r[2], true);
  ASSERT_TRUE(chain_is_sound(outline));
  EXPECT_EQ(list.first_segment->partner, r[2]);
  EXPECT_EQ(list.first_segment->vertex, r[2]->vertex);
  EXPECT_EQ(r[2]->vertex->use_count, 2);
  EXPECT_EQ(a, nullptr);  // r[2] was the last record
  EXPECT_EQ(outline.last_segment, r[2]);
}

TEST(RecordMerge, RingOfTwoBecomesARingOfOne) {
  auto v = keyed({1, 2}, true);
  SEGMENT_PTR* a = v->first_segment;
  SEGMENT_PTR* b = v->first_segment->next;
  v->rebuild_vector_from_segments(a, b, true);
  ASSERT_TRUE(chain_is_sound(*v));
  EXPECT_EQ(v->nb_vertices, 1);
  EXPECT_EQ(v->nb_segments, 1);
  EXPECT_EQ(v->first_segment, b);
}

TEST(ChainOrder, ComesBeforeWalksForwardFromTheRecord) {
  auto v = keyed({0, 0, 0, 0});
  std::vector<SEGMENT_PTR*> r = records_of(*v);
  EXPECT_TRUE(r[0]->comes_before(r[1], r[3]));
  EXPECT_FALSE(r[0]->comes_before(r[3], r[1]));
  EXPECT_FALSE(r[0]->comes_before(r[2], r[2]));  // the second candidate is tested first
  EXPECT_FALSE(r[2]->comes_before(r[0], r[1]));  // neither ahead on an open chain
  auto ring = keyed({0, 0, 0}, true);
  std::vector<SEGMENT_PTR*> q = records_of(*ring);
  EXPECT_TRUE(q[2]->comes_before(q[0], q[1]));         // round the ring
  EXPECT_FALSE(q[1]->comes_before(nullptr, nullptr));  // ends once round
}

}  // namespace
}  // namespace nolt
