// Walks along a vector's chain: seeking a record by number, the first crossing with a plane,
// matching the vertices of two profiles and copying a stretch of vertices to another vector.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/console/console.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The record at the far end of the chain: `last` of an open vector, the one before the first
// in a ring (whose `last` designates the first record).
SEGMENT_PTR* final_record(const VECTOR& v) {
  if (v.first_segment == nullptr) return nullptr;
  return v.first_segment->previous != nullptr ? v.first_segment->previous : v.last_segment;
}

}  // namespace

void VECTOR::move_vector_cursor(int32_t n) {
  SEGMENT_PTR* tail = final_record(*this);
  if (first_segment == nullptr || tail == nullptr) return;
  const int64_t from_first = std::abs(int64_t{n} - first_segment->position);
  const int64_t from_last = std::abs(int64_t{tail->position} - n);
  // Without a cursor its distance is the largest 32-bit integer, so it is never the nearest.
  const int64_t d = current_segment != nullptr ? int64_t{n} - current_segment->position : int64_t{2147483647};
  const int64_t m = std::min({from_first, std::abs(d), from_last});

  SEGMENT_PTR* r = nullptr;
  bool forward = true;
  if (from_first == m) {
    r = first_segment;
  } else if (std::abs(d) == m) {
    r = current_segment;
    forward = d > 0;
  } else {
    r = tail;
    forward = false;
  }
  // At most one pass over the records: a number not in the chain leaves the cursor alone.
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k) {
    if (r->position == n) {
      current_segment = r;
      return;
    }
    r = forward ? r->next : r->previous;
  }
}

bool VECTOR::intersect_vector_with_plane(const VERTEX& plane, VERTEX& crossing, double* abscissa) {
  if (first_segment == nullptr) return false;
  const double a = plane.x;
  const double b = plane.y;
  const double c = plane.z;
  // Every segment once: nb_segments counts a ring's closing segment.
  SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_segments && r != nullptr && r->next != nullptr; ++k, r = r->next) {
    const VERTEX& p0 = *r->vertex;
    const VERTEX& p1 = *r->next->vertex;
    const double ex = p1.x - p0.x;
    const double ey = p1.y - p0.y;
    const double ez = p1.z - p0.z;
    const double m = a * ex + b * ey + ez;
    if (m == 0.0) continue;  // parallel to the plane
    const double t = -(a * p0.x + b * p0.y + p0.z + c) / m;
    if (!(t >= 0.0 && t <= 1.0)) continue;  // a level that is no number crosses nothing
    crossing.set_vertex(p0.x + t * ex, p0.y + t * ey, p0.z + t * ez, 3, 0, 0);
    crossing.group = 0;
    if (abscissa != nullptr) {
      // The distance from the segment's start to the crossing point as placed, not t times the
      // segment's length: the two differ in the last bits.
      const double cx = crossing.x - p0.x;
      const double cy = crossing.y - p0.y;
      const double cz = crossing.z - p0.z;
      *abscissa = r->sort_key + std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    return true;
  }
  return false;
}

namespace {

// Abscissas along x: each record gets the sum of |dx| over the vertices before it; returns
// |x(last) - x(first)|, the length the relative positions are taken against.
double set_x_abscissas(VECTOR& v) {
  SEGMENT_PTR* r = v.first_segment;
  double s = 0.0;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k) {
    r->sort_key = s;
    if (k + 1 < v.nb_vertices && r->next != nullptr)
      s += std::abs(r->next->vertex->x - r->vertex->x);
    r = r->next;
  }
  const SEGMENT_PTR* tail = final_record(v);
  return std::abs(tail->vertex->x - v.first_segment->vertex->x);
}

// A new three-coordinate vertex at fraction f from a's vertex to its next record's, linked
// after a with the given abscissa.
void insert_between(VECTOR& v, SEGMENT_PTR& a, double f, double abscissa) {
  const VERTEX& p = *a.vertex;
  const VERTEX& q = *a.next->vertex;
  auto* w = new VERTEX;
  w->set_vertex(p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), p.z + f * (q.z - p.z), 3);
  w->owned_by_records = true;
  v.insert_vertex_after_segment(*w, a);
  a.next->sort_key = abscissa;
}

}  // namespace

void VECTOR::match_vector_vertices(VECTOR& other) {
  if (first_segment == nullptr || other.first_segment == nullptr) return;
  double l1 = 0.0;
  double l2 = 0.0;
  if (first_segment->vertex->nb_coords == 3) {
    compute_vector_lengths(nullptr, nullptr, true);
    other.compute_vector_lengths(nullptr, nullptr, true);
    l1 = measure_vector_length(nullptr, nullptr, true);
    l2 = other.measure_vector_length(nullptr, nullptr, true);
  } else {
    l1 = set_x_abscissas(*this);
    l2 = set_x_abscissas(other);
  }
  if (l1 == 0.0 || l2 == 0.0) return;

  SEGMENT_PTR* const end_p = final_record(*this);
  SEGMENT_PTR* const end_q = final_record(other);
  SEGMENT_PTR* p = first_segment;
  SEGMENT_PTR* q = other.first_segment;
  // Each step moves both cursors one record on and inserts at most one record ahead of one of
  // them, so the walk ends; it stops as soon as either cursor is on its vector's last record
  // (the relative positions need not both end at 1 when x goes back and forth).
  while (p != end_p && q != end_q && p->next != nullptr && q->next != nullptr) {
    const double dp = p->next->sort_key;
    const double dq = q->next->sort_key;
    const double rp = (dp - p->sort_key) / l1;
    const double rq = (dq - q->sort_key) / l2;
    if (dp / l1 - dq / l2 > 1e-8 && rp != 0.0) {
      // The other vector's next vertex comes first.
      insert_between(*this, *p, rq / rp, p->sort_key + rq * l1);
    } else if (dq / l2 - dp / l1 > 1e-8 && rq != 0.0) {
      insert_between(other, *q, rp / rq, q->sort_key + rp * l2);
    }
    p = p->next;
    q = q->next;
  }
}

void VECTOR::copy_vertices_between(const VERTEX& start, const VERTEX& end, VECTOR& destination,
                                   std::optional<bool> share) {
  if (first_segment == nullptr) return;
  // Records with a next record: every record of a ring, all but the last of an open chain.
  const int32_t searched = is_ring() ? nb_vertices : nb_vertices - 1;
  SEGMENT_PTR* from = nullptr;
  SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < searched && r != nullptr; ++k, r = r->next) {
    if (r->vertex == &start) {
      from = r;
      break;
    }
  }
  if (from == nullptr) return;
  SEGMENT_PTR* to = nullptr;
  r = from->next;
  const SEGMENT_PTR* tail = final_record(*this);
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    if (!is_ring() && r == tail) break;
    if (r->vertex == &end) {
      to = r;
      break;
    }
  }
  if (to == nullptr) return;
  if (to == from) {
    write_list() << "Nothing to copy!";
    return;
  }
  const bool shared = share.value_or(false);
  r = from;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    if (shared) {
      destination.add_vertex_to_vector(*r->vertex);
    } else {
      destination.add_point_to_vector(r->vertex->x, r->vertex->y, r->vertex->z);
    }
    if (r == to) break;
  }
}

void VECTOR::set_vector_tree_node(int32_t which, TREE_NODE& node) {
  TREE_NODE*& chosen = which == 1 ? start_node : end_node;
  if (chosen != nullptr && chosen != &node) {
    chosen->ends = node.ends;  // reallocated to node's size, or released with it
    chosen->nb_ends = node.nb_ends;
    chosen->position = node.position;
  }
  chosen = &node;
}

}  // namespace nolt
