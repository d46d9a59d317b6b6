// Ordering records along a chain: the stable sort by key, the merge of one record into its
// neighbour, and which of two records comes first.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "vectors/model/chain_records.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

struct Run {
  SEGMENT_PTR* first;
  SEGMENT_PTR* last;
};

// Merge sort by ascending abscissa of the n records (n >= 1) from `head`, relinked in place
// without allocation; the recursion depth is about log2 n. Returns the first and last record of
// the sorted run, which stays linked to the records around it. The halves are the first
// (n + 1) / 2 records and the rest, the second starting where the sorted first one ends, so no
// walk is needed to find them.
Run sort_run(SEGMENT_PTR* head, int64_t n) {
  if (n == 1) return {head, head};
  if (n == 2) {
    SEGMENT_PTR* second = head->next;
    if (head->sort_key > second->sort_key) {
      chain::unlink(second);
      chain::link_before(second, head);
      return {second, head};
    }
    return {head, second};  // equal keys keep their order
  }
  const int64_t n_left = (n + 1) / 2;
  const Run left = sort_run(head, n_left);
  const Run right = sort_run(left.last->next, n - n_left);
  if (!(left.last->sort_key > right.first->sort_key)) return {left.first, right.last};
  SEGMENT_PTR* first = left.first;
  SEGMENT_PTR* l = left.first;
  SEGMENT_PTR* r = right.first;
  bool right_done = false;
  // A right record goes in front of the first left record with a larger key; equal keys keep
  // the left record first, which makes the sort stable. The next right record is taken before
  // the move: in a ring sorted whole, the last right record is followed by the first left one.
  while (l != r && !right_done) {
    if (r->sort_key < l->sort_key) {
      right_done = r == right.last;
      SEGMENT_PTR* following = r->next;
      chain::unlink(r);
      chain::link_before(r, l);
      if (l == first) first = r;
      r = following;
    } else {
      l = l->next;
    }
  }
  return {first, right_done ? left.last : right.last};
}

// Below this many records the relinking merge sort is as fast as the sort of the keys and needs
// no storage.
constexpr int64_t relinking_sort_limit = 64;

using KEYED_RECORDS = std::vector<std::pair<double, SEGMENT_PTR*>>;

// The records of a stretch with their keys, in chain order, and those met walking back from its
// end; kept from call to call of a thread, so that a long stretch does not fault in fresh pages
// at every sort.
KEYED_RECORDS& keyed_records() {
  thread_local KEYED_RECORDS keyed;
  return keyed;
}
KEYED_RECORDS& records_from_the_end() {
  thread_local KEYED_RECORDS back;
  return back;
}

// The records of the stretch from start along next to end, into `keyed`: the walk stops at end,
// at the end of the chain or after `most` records. The chain is walked from both ends at once
// (along previous from end), two chains of cache misses in flight instead of one; where the two
// walks do not meet within `most` records, the walk from the start goes on alone.
void walk_stretch(SEGMENT_PTR* start, SEGMENT_PTR* end, int64_t most, KEYED_RECORDS& keyed) {
  KEYED_RECORDS& back = records_from_the_end();
  keyed.clear();
  back.clear();
  SEGMENT_PTR* f = start;
  keyed.emplace_back(f->sort_key, f);
  const auto met = [&] {
    keyed.insert(keyed.end(), back.rbegin(), back.rend());
  };
  if (f != end && end != nullptr && most >= 2) {
    SEGMENT_PTR* b = end;
    back.emplace_back(b->sort_key, b);
    for (;;) {
      if (f->next == b) return met();
      if (f->next == nullptr || static_cast<int64_t>(keyed.size() + back.size()) >= most) break;
      f = f->next;
      keyed.emplace_back(f->sort_key, f);
      if (b->previous == f) return met();
      if (b->previous == nullptr || static_cast<int64_t>(keyed.size() + back.size()) >= most) break;
      b = b->previous;
      back.emplace_back(b->sort_key, b);
    }
  }
  while (f != end && f->next != nullptr && static_cast<int64_t>(keyed.size()) < most) {
    f = f->next;
    keyed.emplace_back(f->sort_key, f);
  }
}

// Order-preserving unsigned image of a key: the sign bit set for the non-negative keys, every
// bit flipped for the negative ones, -0 taken as 0 since the two compare equal. No key may be
// NaN.
uint64_t ordered_bits(double key) {
  const auto u = std::bit_cast<uint64_t>(key == 0.0 ? 0.0 : key);
  return (u >> 63) != 0 ? ~u : u | (uint64_t{1} << 63);
}

// Stable LSD radix sort of the n keys and records from `key`, `record`, eight bits a pass
// over the bits below `top_bit`, through the scratch arrays of the same length; the result is
// left in `key` and `record`. Passes where every key has the same digit move nothing and are
// left out.
void radix_sort_low_bits(uint64_t* key, SEGMENT_PTR** record, uint64_t* key_scratch,
                         SEGMENT_PTR** record_scratch, size_t n, int32_t top_bit) {
  constexpr int32_t bits = 8;
  constexpr size_t digits = size_t{1} << bits;
  const int32_t passes = (top_bit + bits - 1) / bits;
  size_t count[8][digits] = {};
  for (size_t k = 0; k < n; ++k) {
    const uint64_t v = key[k];
    for (int32_t p = 0; p < passes; ++p) ++count[p][(v >> (p * bits)) & (digits - 1)];
  }
  uint64_t* from_key = key;
  SEGMENT_PTR** from_record = record;
  uint64_t* to_key = key_scratch;
  SEGMENT_PTR** to_record = record_scratch;
  for (int32_t p = 0; p < passes; ++p) {
    size_t* const c = count[p];
    const int32_t shift = p * bits;
    if (c[(from_key[0] >> shift) & (digits - 1)] == n) continue;
    size_t sum = 0;
    for (size_t d = 0; d < digits; ++d) sum += std::exchange(c[d], sum);
    for (size_t k = 0; k < n; ++k) {
      const size_t at = c[(from_key[k] >> shift) & (digits - 1)]++;
      to_key[at] = from_key[k];
      to_record[at] = from_record[k];
    }
    std::swap(from_key, to_key);
    std::swap(from_record, to_record);
  }
  if (from_key != key) {
    std::copy(from_key, from_key + n, key);
    std::copy(from_record, from_record + n, record);
  }
}

// The records in the order of their keys, equal keys in chain order: a stable counting sort on
// the top 16 bits of the keys' ordered images, then a stable radix sort of each of its buckets
// on the 48 bits below. The first pass is the only one over the whole list in memory; the
// buckets, small for keys spread over a range, are then sorted within the cache.
void order_by_key(const KEYED_RECORDS& keyed, std::vector<SEGMENT_PTR*>& order) {
  constexpr int32_t top_bits = 16;
  constexpr int32_t low_bits = 64 - top_bits;
  constexpr size_t buckets = size_t{1} << top_bits;
  const size_t n = keyed.size();
  thread_local std::vector<uint64_t> key, sorted_key;
  thread_local std::vector<SEGMENT_PTR*> record;
  thread_local std::vector<size_t> start;
  key.resize(n);
  sorted_key.resize(n);
  record.resize(n);
  order.resize(n);
  start.assign(buckets + 1, 0);
  for (size_t k = 0; k < n; ++k) {
    const uint64_t v = ordered_bits(keyed[k].first);
    key[k] = v;
    ++start[(v >> low_bits) + 1];
  }
  for (size_t b = 1; b <= buckets; ++b) start[b] += start[b - 1];
  {
    thread_local std::vector<size_t> next;
    next.assign(start.begin(), start.end() - 1);
    for (size_t k = 0; k < n; ++k) {
      const size_t at = next[key[k] >> low_bits]++;
      sorted_key[at] = key[k];
      order[at] = keyed[k].second;
    }
  }
  for (size_t b = 0; b < buckets; ++b) {
    const size_t first = start[b];
    const size_t count = start[b + 1] - first;
    if (count < 2) continue;
    radix_sort_low_bits(sorted_key.data() + first, order.data() + first, key.data() + first,
                        record.data() + first, count, low_bits);
  }
}

// The stretch's records sorted by their keys and linked once in the sorted order, in the place
// the stretch held: a walk of a chain of scattered records is a chain of cache misses, and the
// merge sort's relinking repeats it at every level, while the keys read once sort in arrays.
// Equal keys keep their order, as in sort_run, which gives the same order whenever no key is
// NaN (comparisons with a NaN are not an order: sort_run keeps its own order for them).
Run sort_by_key_array(const KEYED_RECORDS& keyed) {
  SEGMENT_PTR* const head = keyed.front().second;
  SEGMENT_PTR* const before = head->previous;
  SEGMENT_PTR* const after = keyed.back().second->next;
  // The stretch is a whole ring when its last record leads back to its first.
  const bool whole_ring = after == head;
  thread_local std::vector<SEGMENT_PTR*> order;
  order_by_key(keyed, order);
  // The records lie anywhere in memory: each is asked for ahead of its turn, both of the
  // links written, which may lie on two cache lines.
  constexpr size_t ahead = 16;
  for (size_t k = 1; k < order.size(); ++k) {
    if (k + ahead < order.size()) {
      __builtin_prefetch(&order[k + ahead]->next, 1);
      __builtin_prefetch(&order[k + ahead]->previous, 1);
    }
    order[k - 1]->next = order[k];
    order[k]->previous = order[k - 1];
  }
  SEGMENT_PTR* const first = order.front();
  SEGMENT_PTR* const last = order.back();
  if (whole_ring) {
    last->next = first;
    first->previous = last;
  } else {
    first->previous = before;
    if (before != nullptr) before->next = first;
    last->next = after;
    if (after != nullptr) after->previous = last;
  }
  return {first, last};
}

}  // namespace

void VECTOR::sort_vector_records_by_key(SEGMENT_PTR*& start, SEGMENT_PTR*& end) {
  if (start == nullptr || start == end) return;
  // The stretch runs from start along next to end; a walk that meets neither end nor the end of
  // the chain within the vector's count sorts what it has met.
  KEYED_RECORDS& keyed = keyed_records();
  walk_stretch(start, end, nb_vertices, keyed);
  const bool numbers =
      std::none_of(keyed.begin(), keyed.end(), [](const auto& k) { return std::isnan(k.first); });
  const auto n = static_cast<int64_t>(keyed.size());
  const bool ring = is_ring();
  const bool held_first = start == first_segment;
  const bool held_last = !ring && end == last_segment;
  const Run sorted =
      n < relinking_sort_limit || !numbers ? sort_run(start, n) : sort_by_key_array(keyed);
  start = sorted.first;
  end = sorted.last;
  if (held_first) first_segment = start;
  if (ring) last_segment = first_segment;
  if (held_last) last_segment = end;
}

void VECTOR::rebuild_vector_from_segments(SEGMENT_PTR*& a, SEGMENT_PTR* b, bool free_records) {
  if (a == nullptr || b == nullptr || a == b) return;
  SEGMENT_PTR* const leaving = a;
  if (first_segment == leaving) first_segment = b;
  if (last_segment == leaving) last_segment = b;
  if (current_segment == leaving) current_segment = b;
  VERTEX* const old_vertex = leaving->vertex;
  VERTEX* const kept_vertex = b->vertex;
  const bool other_vertex = old_vertex != kept_vertex;
  if (other_vertex) {
    chain::drop_user(old_vertex);
    if (!free_records) {
      leaving->vertex = kept_vertex;
      ++kept_vertex->use_count;
    }
  }
  // Two crossings of the grid cut made one point: a side of the polygon there stays known only
  // where both tell the same (one may come from a point moved onto the grid's limits).
  if (leaving->partner != nullptr && b->partner != nullptr) {
    uint8_t agreed = 0;
    for (int shift = 0; shift < 8; shift += 2) {
      const int side = (b->crossing_sides >> shift) & 3;
      if (side == ((leaving->crossing_sides >> shift) & 3)) {
        agreed |= static_cast<uint8_t>(side << shift);
      }
    }
    b->crossing_sides = agreed;
    b->crossing_along |= leaving->crossing_along;
  }
  VERTEX* partner_old_vertex = nullptr;
  if (SEGMENT_PTR* p = leaving->partner; p != nullptr) {
    if (p->vertex != kept_vertex) {
      partner_old_vertex = p->vertex;
      chain::drop_user(partner_old_vertex);
      p->vertex = kept_vertex;
      ++kept_vertex->use_count;
    }
    p->partner = b;
  }
  leaving->partner = b->partner;
  chain::unlink(leaving);
  // A walk that goes on from the leaving record continues after b.
  leaving->next = b->next;
  leaving->previous = b->previous;
  --nb_segments;
  --nb_vertices;
  if (free_records) {
    a = leaving->next;
    if (!other_vertex) chain::drop_user(old_vertex);
    leaving->vertex = nullptr;
    delete leaving;
  } else {
    detach(leaving, true);  // it still counts as a user of its (new) vertex
  }
  if (partner_old_vertex != nullptr && partner_old_vertex != old_vertex) {
    chain::free_vertex_if_unused(partner_old_vertex);
  }
  chain::free_vertex_if_unused(old_vertex);
}

bool SEGMENT_PTR::comes_before(const SEGMENT_PTR* p, const SEGMENT_PTR* q) const {
  for (const SEGMENT_PTR* r = next; r != nullptr; r = r->next) {
    if (r == q) return false;
    if (r == p) return true;
    if (r == this) break;  // once round a ring
  }
  return false;
}

}  // namespace nolt
