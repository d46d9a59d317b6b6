// Ordering records along a chain: the stable sort by key, the merge of one record into its
// neighbour, and which of two records comes first.

#include <algorithm>
#include <cmath>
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
    if (head->abscissa > second->abscissa) {
      chain::unlink(second);
      chain::link_before(second, head);
      return {second, head};
    }
    return {head, second};  // equal keys keep their order
  }
  const int64_t n_left = (n + 1) / 2;
  const Run left = sort_run(head, n_left);
  const Run right = sort_run(left.last->next, n - n_left);
  if (!(left.last->abscissa > right.first->abscissa)) return {left.first, right.last};
  SEGMENT_PTR* first = left.first;
  SEGMENT_PTR* l = left.first;
  SEGMENT_PTR* r = right.first;
  bool right_done = false;
  // A right record goes in front of the first left record with a larger key; equal keys keep
  // the left record first, which makes the sort stable. The next right record is taken before
  // the move: in a ring sorted whole, the last right record is followed by the first left one.
  while (l != r && !right_done) {
    if (r->abscissa < l->abscissa) {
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

// The n records from `head` sorted by their keys beside them and linked once in the sorted
// order, in the place the stretch held: a walk of a chain of scattered records is a chain of
// cache misses, and the merge sort's relinking repeats it at every level, while the keys read
// once sort in one array. Equal keys keep their order, as in sort_run, which gives the same
// order whenever no key is NaN (comparisons with a NaN are not an order): false, with nothing
// changed, when a key is NaN, and the caller's sort_run keeps its own order for them.
bool sort_by_key_array(SEGMENT_PTR* head, int64_t n, Run& sorted) {
  std::vector<std::pair<double, SEGMENT_PTR*>> keyed(static_cast<size_t>(n));
  SEGMENT_PTR* r = head;
  bool numbers = true;
  for (auto& k : keyed) {
    k = {r->abscissa, r};
    numbers = numbers && !std::isnan(r->abscissa);
    r = r->next;
  }
  if (!numbers) return false;
  SEGMENT_PTR* const before = head->previous;
  SEGMENT_PTR* const after = keyed.back().second->next;
  // The stretch is a whole ring when its last record leads back to its first.
  const bool whole_ring = after == head;
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t k = 1; k < keyed.size(); ++k) {
    keyed[k - 1].second->next = keyed[k].second;
    keyed[k].second->previous = keyed[k - 1].second;
  }
  SEGMENT_PTR* const first = keyed.front().second;
  SEGMENT_PTR* const last = keyed.back().second;
  if (whole_ring) {
    last->next = first;
    first->previous = last;
  } else {
    first->previous = before;
    if (before != nullptr) before->next = first;
    last->next = after;
    if (after != nullptr) after->previous = last;
  }
  sorted = {first, last};
  return true;
}

}  // namespace

void VECTOR::sort_vector_records_by_key(SEGMENT_PTR*& start, SEGMENT_PTR*& end) {
  if (start == nullptr || start == end) return;
  // The stretch runs from start along next to end; a walk that meets neither end nor the end of
  // the chain within the vector's count sorts what it has met.
  int64_t n = 1;
  for (const SEGMENT_PTR* r = start; r != end && r->next != nullptr && n < nb_vertices;
       r = r->next) {
    ++n;
  }
  const bool ring = is_ring();
  const bool held_first = start == first;
  const bool held_last = !ring && end == last;
  Run sorted{start, start};
  if (n < relinking_sort_limit || !sort_by_key_array(start, n, sorted)) sorted = sort_run(start, n);
  start = sorted.first;
  end = sorted.last;
  if (held_first) first = start;
  if (ring) last = first;
  if (held_last) last = end;
}

void VECTOR::rebuild_vector_from_segments(SEGMENT_PTR*& a, SEGMENT_PTR* b, bool free_records) {
  if (a == nullptr || b == nullptr || a == b) return;
  SEGMENT_PTR* const leaving = a;
  if (first == leaving) first = b;
  if (last == leaving) last = b;
  if (cursor == leaving) cursor = b;
  VERTEX* const old_vertex = leaving->vertex;
  VERTEX* const kept_vertex = b->vertex;
  const bool other_vertex = old_vertex != kept_vertex;
  if (other_vertex) {
    chain::drop_user(old_vertex);
    if (!free_records) {
      leaving->vertex = kept_vertex;
      ++kept_vertex->nb_users;
    }
  }
  VERTEX* partner_old_vertex = nullptr;
  if (SEGMENT_PTR* p = leaving->linked; p != nullptr) {
    if (p->vertex != kept_vertex) {
      partner_old_vertex = p->vertex;
      chain::drop_user(partner_old_vertex);
      p->vertex = kept_vertex;
      ++kept_vertex->nb_users;
    }
    p->linked = b;
  }
  leaving->linked = b->linked;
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
