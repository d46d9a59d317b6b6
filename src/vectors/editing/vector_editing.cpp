// Building and changing the chain of a vector: appends, inserts, removals, copies, joins,
// translations, numbering and record keys.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "vectors/model/chain_records.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

using chain::drop_user;
using chain::free_record;
using chain::free_vertex_if_unused;

// ---------------------------------------------------------------------------------------------
// Record bookkeeping

SEGMENT_PTR* VECTOR::new_record(VERTEX& vertex) {
  auto* r = new SEGMENT_PTR;
  r->vertex = &vertex;
  ++vertex.use_count;
  r->tag = tag;
  return r;
}

void VECTOR::adopt(SEGMENT_PTR* record) {
  if (VECTOR* k = record->keeper; k != nullptr) {
    auto& kept = k->detached_records;
    kept.erase(std::remove(kept.begin(), kept.end(), record), kept.end());
    record->keeper = nullptr;
  }
  record->removed = 0;
  if (!record->counts_vertex) {
    // Back in a chain: the record counts as a user of its vertex again.
    record->counts_vertex = true;
    if (record->vertex != nullptr) {
      if (record->vertex->nb_detached > 0) --record->vertex->nb_detached;
      ++record->vertex->use_count;
    }
  }
}

void VECTOR::detach(SEGMENT_PTR* record, bool keep_vertex_count) {
  record->removed = 255;
  record->keeper = this;
  if (!keep_vertex_count) {
    record->counts_vertex = false;
    if (record->vertex != nullptr) ++record->vertex->nb_detached;
  }
  detached_records.push_back(record);
}

void VECTOR::free_chain() {
  if (first_segment != nullptr) {
    if (first_segment->previous != nullptr) first_segment->previous->next = nullptr;  // open the ring
    SEGMENT_PTR* r = first_segment;
    while (r != nullptr) {
      SEGMENT_PTR* n = r->next;
      free_record(r);
      r = n;
    }
  }
  first_segment = last_segment = current_segment = nullptr;
  closed = false;
  nb_vertices = 0;
  nb_segments = 0;
}

// ---------------------------------------------------------------------------------------------
// Appending and inserting

void VECTOR::add_point_to_vector(double x, std::optional<double> y, std::optional<double> z) {
  auto* v = new VERTEX;
  v->set_vertex(x, y, z);
  v->owned_by_records = true;
  append_segment_record(new_record(*v));
}

void VECTOR::add_vertex_to_vector(VERTEX& vertex, std::optional<bool> at_end) {
  SEGMENT_PTR* r = new_record(vertex);
  if (at_end.value_or(true)) {
    append_segment_record(r);
  } else {
    prepend_record(r);
  }
}

void VECTOR::append_vertex_to_vector(VERTEX& vertex) { append_segment_record(new_record(vertex)); }

void add_xy_point_to_vector(VECTOR& vector, double x, std::optional<double> y) {
  vector.add_point_to_vector(x, y);
}

void VECTOR::append_segment_record(SEGMENT_PTR* record) {
  if (record == nullptr) return;
  adopt(record);
  if (first_segment == nullptr) {
    record->next = record->previous = nullptr;
    record->sort_key = 0.0;
    first_segment = last_segment = record;
    nb_vertices = 1;
    nb_segments = 0;
    closed = false;
  } else if (is_ring()) {
    // The end of a ring is in front of its first record; `last` stays on the first.
    chain::link_before(record, first_segment);
    ++nb_vertices;
    ++nb_segments;
  } else {
    last_segment->next = record;
    record->previous = last_segment;
    record->next = nullptr;
    last_segment = record;
    ++nb_vertices;
    ++nb_segments;
  }
  current_segment = record;
}

void VECTOR::prepend_record(SEGMENT_PTR* record) {
  if (record == nullptr) return;
  adopt(record);
  if (first_segment == nullptr) {
    record->next = record->previous = nullptr;
    record->sort_key = 0.0;
    first_segment = last_segment = record;
    nb_vertices = 1;
    nb_segments = 0;
    closed = false;
  } else {
    const bool ring = is_ring();
    chain::link_before(record, first_segment);  // in a ring, between the last record and the first
    first_segment = record;
    if (ring) last_segment = first_segment;
    ++nb_vertices;
    ++nb_segments;
  }
  current_segment = first_segment;
}

void VECTOR::insert_vertex_after_segment(VERTEX& vertex, SEGMENT_PTR& record) {
  SEGMENT_PTR* n = new_record(vertex);
  chain::link_after(n, &record);
  // In a ring `last` designates the first record and stays there.
  if (&record == last_segment && !is_ring()) last_segment = n;
  ++nb_segments;
  ++nb_vertices;
}

void VECTOR::insert_vertex_before_segment(VERTEX& vertex, SEGMENT_PTR& record) {
  const bool ring = is_ring();
  SEGMENT_PTR* n = new_record(vertex);
  chain::link_before(n, &record);
  if (first_segment == &record) {
    first_segment = n;
    if (ring) last_segment = first_segment;
  }
  ++nb_segments;
  ++nb_vertices;
}

void SEGMENT_PTR::move_record_after(SEGMENT_PTR& anchor) {
  if (&anchor == this) return;
  chain::unlink(this);
  chain::link_after(this, &anchor);
}

void SEGMENT_PTR::move_record_before(SEGMENT_PTR& anchor) {
  if (&anchor == this) return;
  chain::unlink(this);
  chain::link_before(this, &anchor);
}

// ---------------------------------------------------------------------------------------------
// Removing

void VECTOR::remove_segment(SEGMENT_PTR* record, bool release) {
  if (record == nullptr) return;
  SEGMENT_PTR* p = record->previous;
  SEGMENT_PTR* n = record->next;
  if (first_segment == record) first_segment = n;
  // A ring's `last` designates its first record.
  if (last_segment == record) last_segment = closed ? first_segment : p;
  if (current_segment == record) current_segment = n != nullptr ? n : p;
  chain::unlink(record);
  VERTEX* v = record->vertex;
  drop_user(v);
  if (release) {
    record->counts_vertex = true;  // its count is already dropped
    record->vertex = nullptr;
    delete record;
    free_vertex_if_unused(v);
  } else {
    record->counts_vertex = true;
    detach(record, false);
  }
  if ((closed && nb_segments <= 1) || (!closed && nb_segments <= 0)) {
    first_segment = last_segment = current_segment = nullptr;
    nb_segments = 0;
    nb_vertices = 0;
    closed = false;
  } else {
    --nb_segments;
    --nb_vertices;
  }
}

void VECTOR::finalize_vector() {
  free_chain();
  for (SEGMENT_PTR* r : detached_records) {
    r->keeper = nullptr;
    free_record(r);
  }
  detached_records.clear();
}

void VECTOR::clear_vector() { free_chain(); }

void VECTOR::share_vertices_of_vector(const VECTOR& other) {
  clear_vector();
  const SEGMENT_PTR* r = other.first_segment;
  for (int32_t k = 0; k < other.nb_vertices && r != nullptr; ++k, r = r->next) {
    add_vertex_to_vector(*r->vertex);
  }
}

void VECTOR::seek_vector_segment(int32_t n) {
  if (n < 1 || n > nb_segments || first_segment == nullptr) return;
  // The record at place n is the same whichever end the walk starts from.
  SEGMENT_PTR* r = nullptr;
  if (closed || last_segment == nullptr || n - 1 <= nb_vertices - n) {
    r = first_segment;
    for (int32_t k = 2; k <= n && r != nullptr; ++k) r = r->next;
  } else {
    // An open chain's last record is its vertex nb_vertices.
    r = last_segment;
    for (int32_t k = nb_vertices; k > n && r != nullptr; --k) r = r->previous;
  }
  if (r != nullptr) current_segment = r;
}

void VECTOR::remove_duplicate_points(std::optional<double> tolerance) {
  const double tol = std::max(0.0, tolerance.value_or(0.0));
  SEGMENT_PTR* r = first_segment;
  // Each step either moves on or removes one record: the walk is bounded by twice the count
  // it starts with (the count itself falls with every merge).
  const int64_t max_steps = 2LL * nb_vertices;
  for (int64_t steps = 0; r != nullptr && r != last_segment && steps <= max_steps; ++steps) {
    SEGMENT_PTR* n = r->next;
    if (n == nullptr) break;
    if (!r->vertex->is_same_vertex(*n->vertex, tol)) {
      r = n;
      continue;
    }
    const bool removed_last = n == last_segment;
    rebuild_vector_from_segments(n, r);
    if (removed_last) break;
  }
}

void VECTOR::merge_coincident_vertices(SEGMENT_PTR* start, SEGMENT_PTR* end,
                                       std::optional<double> tolerance,
                                       std::optional<bool> free_records) {
  const double tol = std::max(0.0, tolerance.value_or(0.0));
  const bool free_flag = free_records.value_or(false);
  SEGMENT_PTR* r = start != nullptr ? start : first_segment;
  SEGMENT_PTR* stop = end != nullptr ? end : last_segment;
  // Bounded by twice the starting count: every step moves on or merges one record away.
  const int64_t max_steps = 2LL * nb_vertices;
  for (int64_t steps = 0; r != nullptr && r != stop && steps <= max_steps; ++steps) {
    SEGMENT_PTR* n = r->next;
    if (n == nullptr) break;
    const VERTEX& a = *r->vertex;
    const VERTEX& b = *n->vertex;
    // Compared in the dimension of r's vertex: x, then y from two coordinates, z from three.
    bool same = std::fabs(a.x - b.x) <= tol;
    if (a.nb_coords >= 2) same = same && std::fabs(a.y - b.y) <= tol;
    if (a.nb_coords >= 3) same = same && std::fabs(a.z - b.z) <= tol;
    if (!same) {
      r = n;
      continue;
    }
    // The record that carries a link is the one that stays.
    if (n->partner != nullptr && r->partner == nullptr) std::swap(r, n);
    const bool at_end = n == stop;
    if (r->partner != nullptr && r->partner == n->partner) {
      r = n;
    } else {
      if (n == stop) stop = r;
      SEGMENT_PTR* leaving = n;
      rebuild_vector_from_segments(leaving, r, free_flag);
    }
    if (at_end) break;
  }
}

// ---------------------------------------------------------------------------------------------
// Joining, copying, translating

void VECTOR::join_vectors_into_polygon(std::span<VECTOR* const> vectors) {
  if (vectors.empty()) return;
  const VECTOR* current = vectors[0];
  for (size_t joins = vectors.size(); joins > 0; --joins) {
    if (current == nullptr || current->first_segment == nullptr) return;
    const SEGMENT_PTR* r = current->first_segment;
    for (int32_t k = 0; k < current->nb_segments && r != nullptr; ++k, r = r->next) {
      add_vertex_to_vector(*r->vertex);
      current_segment->tag = r->tag;
    }
    if (r == nullptr) return;
    // The next vector starts exactly where this one ends; none: the outline stays open.
    const VECTOR* found = nullptr;
    for (const VECTOR* candidate : vectors) {
      if (candidate != nullptr && candidate->first_segment != nullptr &&
          candidate->first_segment->vertex->is_same_vertex(*r->vertex)) {
        found = candidate;
        break;
      }
    }
    if (found == nullptr) return;
    current = found;
  }
  close_vector();
}

namespace {

// The last record of a chain in walking order.
const SEGMENT_PTR* chain_end(const VECTOR& v) {
  if (v.first_segment != nullptr && v.first_segment->previous != nullptr) return v.first_segment->previous;
  return v.last_segment;
}

}  // namespace

void VECTOR::append_vector_at_common_end(const VECTOR& other) {
  if (first_segment == nullptr || other.first_segment == nullptr || &other == this) return;
  const SEGMENT_PTR* s_last = chain_end(*this);
  const SEGMENT_PTR* o_last = chain_end(other);
  const VERTEX& s1 = *first_segment->vertex;
  const VERTEX& s2 = *s_last->vertex;
  int which = 0;
  if (s1.is_same_vertex(*other.first_segment->vertex)) {
    which = 1;
  } else if (s1.is_same_vertex(*o_last->vertex)) {
    which = 2;
  } else if (s2.is_same_vertex(*other.first_segment->vertex)) {
    which = 3;
  } else if (s2.is_same_vertex(*o_last->vertex)) {
    which = 4;
  } else {
    return;  // no shared end: nothing to extend
  }
  const bool forwards = which == 1 || which == 3;
  const bool at_end = which == 3 || which == 4;
  const SEGMENT_PTR* r = forwards ? other.first_segment->next : o_last->previous;
  VERTEX* made = nullptr;
  int32_t source_mark = 0;
  for (int32_t k = 1; k < other.nb_vertices && r != nullptr; ++k) {
    auto* copy = new VERTEX;
    copy->x = r->vertex->x;
    copy->y = r->vertex->y;
    copy->z = r->vertex->z;
    copy->nb_coords = r->vertex->nb_coords;
    copy->name = r->vertex->name;
    copy->group = r->vertex->group;
    copy->owned_by_records = true;
    add_vertex_to_vector(*copy, at_end);
    made = copy;
    source_mark = r->vertex->mark;
    r = forwards ? r->next : r->previous;
  }
  // The new end of this vector keeps the mark of the point it copies.
  if (made != nullptr) made->mark = source_mark;
}

void VECTOR::copy_vector_from(const VECTOR& other) {
  if (&other == this) return;
  free_chain();
  const SEGMENT_PTR* r = other.first_segment;
  for (int32_t k = 0; k < other.nb_vertices && r != nullptr; ++k, r = r->next) {
    add_vertex_to_vector(*r->vertex);
    current_segment->position = r->position;
    current_segment->tag = r->tag;
    current_segment->second_number = r->second_number;
    current_segment->vector_number = r->vector_number;
    current_segment->zone_number = r->zone_number;
  }
  closed = other.closed;
  tag = other.tag;
  position = other.position;
  name = other.name;
  used = other.used;
  area = other.area;
  aux_value = other.aux_value;
  rotation = other.rotation;
  style = other.style;
  legend = other.legend;
  if (closed) close_vector();
}

void VECTOR::translate_vector(double dx, double dy, double dz) {
  // A vertex that several records of this vector share moves once.
  std::unordered_set<VERTEX*> moved;
  SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    if (moved.insert(r->vertex).second) r->vertex->translate_vertex(dx, dy, dz);
  }
}

// ---------------------------------------------------------------------------------------------
// Numbering and keys

void VECTOR::number_vector_vertices_with_ends(int32_t& up, int32_t& down) {
  SEGMENT_PTR* r = first_segment;
  if (r == nullptr) return;
  r->vertex->id = down--;
  r = r->next;
  for (int32_t k = 2; k <= nb_segments && r != nullptr; ++k, r = r->next) r->vertex->id = up++;
  if (r != nullptr && nb_segments >= 1) r->vertex->id = down--;
}

int32_t VECTOR::number_vector_vertices(int32_t* start, bool skip_last) {
  int32_t next_number = start != nullptr ? *start : 1;
  int32_t k = nb_segments;
  if (skip_last && last_segment != nullptr && last_segment->next == nullptr) --k;
  SEGMENT_PTR* r = first_segment;
  for (int32_t i = 0; i < k && r != nullptr; ++i, r = r->next) r->position = next_number++;
  if (start != nullptr) *start = next_number;
  return next_number;
}

void VECTOR::number_records() { number_vector_vertices(); }

void VECTOR::number_vector_nodes(int32_t& up, int32_t& down) {
  if (nb_segments < 1 || first_segment == nullptr) return;
  SEGMENT_PTR* r = first_segment;
  // The end segments' numbers go into vector_number too, where the tree networks read them.
  r->position = r->vector_number = down--;
  for (int32_t k = 2; k <= nb_segments - 1; ++k) {
    r = r->next;
    if (r == nullptr) return;
    r->position = up++;
  }
  // A single segment is both the first and the last: it takes one number, so that the end
  // numbers of a network stay one per end segment and never run into the inner ones.
  if (nb_segments < 2) return;
  r = r->next;
  if (r == nullptr) return;
  r->position = r->vector_number = down--;
}

int32_t VECTOR::number_vector_vertex_ids(int32_t* start) {
  int32_t next_number = start != nullptr ? *start : 1;
  SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_segments && r != nullptr; ++k, r = r->next) {
    r->vertex->id = next_number++;
  }
  if (start != nullptr) *start = next_number;
  return nb_segments + 1;
}

int32_t VECTOR::set_record_keys_to_coordinate(int8_t selector) {
  SEGMENT_PTR* r = first_segment;
  int32_t k = 0;
  for (; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    r->sort_key = selector == 1 ? r->vertex->x : r->vertex->y;
  }
  return k + 1;
}

void VECTOR::set_record_keys(int32_t selector) {
  set_record_keys_to_coordinate(static_cast<int8_t>(selector == 1 ? 1 : 2));
}

void VECTOR::set_keys_to_distance(SEGMENT_PTR* start, SEGMENT_PTR* end,
                                  const SEGMENT_PTR* reference) {
  SEGMENT_PTR* s = start != nullptr ? start : first_segment;
  SEGMENT_PTR* e = end != nullptr ? end : last_segment;
  if (s == nullptr) return;
  const VERTEX& origin = reference != nullptr ? *reference->vertex : *s->vertex;
  if (reference == nullptr) s->sort_key = 0.0;
  const double base = s->sort_key;
  // A stretch of one record in an open chain is that record alone.
  if (reference == nullptr && s == e && !is_ring()) return;
  // Without a reference the walk starts after start: on a closed vector, whose last record is
  // its first, it goes once round back to start.
  SEGMENT_PTR* r = reference != nullptr ? s : s->next;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    const double d = vertex_distance(origin, *r->vertex);
    r->sort_key = reference != nullptr ? d : base + d;
    if (r == e) break;
  }
}

}  // namespace nolt
