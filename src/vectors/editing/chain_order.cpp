// Ordering records along a chain: the stable in-place sort by key, the merge of one record into
// its neighbour, and which of two records comes first.

#include "vectors/model/chain_records.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Merge sort of the stretch s..e by ascending abscissa. Relinks records in place and allocates
// nothing; the recursion depth is about log2 of the stretch length. On return s and e designate
// the first and last record of the sorted stretch, linked to the records around it.
void sort_stretch(SEGMENT_PTR*& s, SEGMENT_PTR*& e) {
  if (s == nullptr || s == e) return;
  if (s->next == e) {
    if (s->abscissa > e->abscissa) {
      chain::unlink(e);
      chain::link_before(e, s);
      std::swap(s, e);
    }
    return;
  }
  // Two cursors walk towards each other until they are neighbours: the left half takes the
  // larger half of an odd count.
  SEGMENT_PTR* left = s;
  SEGMENT_PTR* right = e;
  for (;;) {
    left = left->next;
    if (left->next == right) break;
    right = right->previous;
    if (left->next == right) break;
  }
  SEGMENT_PTR* left_first = s;
  SEGMENT_PTR* left_last = left;
  SEGMENT_PTR* right_first = right;
  SEGMENT_PTR* right_last = e;
  sort_stretch(left_first, left_last);
  sort_stretch(right_first, right_last);
  if (!(left_last->abscissa > right_first->abscissa)) {
    s = left_first;
    e = right_last;
    return;
  }
  SEGMENT_PTR* head = left_first;
  SEGMENT_PTR* l = left_first;
  SEGMENT_PTR* r = right_first;
  bool right_done = false;
  // A right record goes in front of the first left record with a larger key; equal keys keep
  // the left record first, which makes the sort stable. The next right record is taken before
  // the move: in a ring sorted whole, the last right record is followed by the first left one.
  while (l != r && !right_done) {
    if (r->abscissa < l->abscissa) {
      right_done = r == right_last;
      SEGMENT_PTR* following = r->next;
      chain::unlink(r);
      chain::link_before(r, l);
      if (l == head) head = r;
      r = following;
    } else {
      l = l->next;
    }
  }
  s = head;
  e = right_done ? left_last : right_last;
}

}  // namespace

void VECTOR::sort_vector_records_by_key(SEGMENT_PTR*& start, SEGMENT_PTR*& end) {
  if (start == nullptr || start == end) return;
  const bool ring = is_ring();
  const bool held_first = start == first;
  const bool held_last = !ring && end == last;
  sort_stretch(start, end);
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
