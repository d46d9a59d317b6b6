// Ring orientation and area, point inclusion by crossings of a horizontal line, the
// classification of a zone's rings into outlines and holes, and the edge-line crossing test
// with its turn tests.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/console/console.hpp"
#include "core/numerics/ring_tests.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Turn code of A, B, C: 1 for a clockwise turn, -1 for a counter-clockwise one, 0 for none;
// each product of the cross product is dropped when one of its factors is within t of 0.
int8_t turn_code(const VERTEX& a, const VERTEX& b, const VERTEX& c, double t) {
  const double f1 = b.x - a.x, f2 = c.y - b.y, g1 = b.y - a.y, g2 = c.x - b.x;
  const double p = (std::fabs(f1) <= t || std::fabs(f2) <= t) ? 0.0 : f1 * f2;
  const double q = (std::fabs(g1) <= t || std::fabs(g2) <= t) ? 0.0 : g1 * g2;
  const double r = p - q;
  return r < 0.0 ? 1 : (r > 0.0 ? -1 : 0);
}

// The turn of this record's vertex, the next one's and `c`, or nothing (with the message) when
// the record has no next record or that one has none.
bool turn_of(const SEGMENT_PTR& r, const VERTEX* c, double t, const char* name, int8_t& code) {
  if (r.next == nullptr || r.next->next == nullptr || c == nullptr) {
    write_list() << "vertex_and_vectors - " << name
                 << " - pas de segment suivant -> résultat aleatoire a attendre";
    return false;
  }
  code = turn_code(*r.vertex, *r.next->vertex, *c, t);
  return true;
}

const VERTEX* vertex_after_next(const SEGMENT_PTR& r) {
  return r.next != nullptr && r.next->next != nullptr ? r.next->next->vertex : nullptr;
}

// From the record after `from`, the first record that ends a ring part (its step is a gap);
// none when the chain ends, or comes back to `from`, first.
const SEGMENT_PTR* next_gap(const SEGMENT_PTR* from) {
  if (from == nullptr) return nullptr;
  for (const SEGMENT_PTR* r = from->next; r != nullptr && r != from; r = r->next) {
    if (!r->edge_valid) return r;
  }
  return nullptr;
}

// Whether two points coincide in plan within t.
bool same_plan_point(const VERTEX& a, const VERTEX& b, double t) {
  return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t;
}

// The last record of the run of records that hold B's point from `b` on: a vertex repeated in
// a row (a double click, or a ring's first point given again at its end) makes edges of no
// length, which the cuts pass over, so the turns at B are taken with the point after the run.
// The run stops at a ring jump and never comes back round to `b`.
const SEGMENT_PTR* last_record_at_point(const SEGMENT_PTR* b, double t) {
  const SEGMENT_PTR* r = b;
  while (r->edge_valid && r->next != nullptr && r->next != b &&
         same_plan_point(*r->next->vertex, *b->vertex, t)) {
    r = r->next;
  }
  return r;
}

}  // namespace

bool SEGMENT_PTR::same_rotation(int8_t sense, double tolerance) const {
  int8_t code = 0;
  if (!turn_of(*this, vertex_after_next(*this), tolerance, "same_rotation", code)) return false;
  return code == 0 || code == sense;
}

bool SEGMENT_PTR::same_rotation_for_seg_next_to_inclusion(int8_t sense, const SEGMENT_PTR& s,
                                                          double tolerance) const {
  int8_t code = 0;
  if (!turn_of(*this, s.vertex, tolerance, "same_rotation_for_seg_next_to_inclusion", code)) {
    return false;
  }
  return code == 0 || code == sense;
}

bool SEGMENT_PTR::add_point_for_rebroussement(int8_t sense, double tolerance) const {
  int8_t code = 0;
  if (!turn_of(*this, vertex_after_next(*this), tolerance, "add_point_for_rebroussement", code)) {
    return false;
  }
  return code == 0 || code != sense;
}

bool SEGMENT_PTR::add_point_for_rebroussement_for_seg_next_to_inclusion(
    int8_t sense, double tolerance, const SEGMENT_PTR& s) const {
  int8_t code = 0;
  if (!turn_of(*this, s.vertex, tolerance, "add_point_for_rebroussement_for_seg_next_to_inclusion",
               code)) {
    return false;
  }
  return code == 0 || code != sense;
}

bool cross_edge_with_line(const SEGMENT_PTR& edge, double c, VERTEX& first, VERTEX& second,
                          int32_t& count, int32_t axis, std::optional<int8_t> sense,
                          double tolerance, const SEGMENT_PTR* next_to_inclusion,
                          bool inside_inclusion) {
  count = 0;
  if ((axis != 1 && axis != 2) || edge.next == nullptr) return false;
  const double t = tolerance;
  const VERTEX& a_vertex = *edge.vertex;
  const SEGMENT_PTR* b_record = last_record_at_point(edge.next, tolerance);
  const bool repeated_b = b_record != edge.next;
  const VERTEX& b_vertex = *edge.next->vertex;
  const double a = axis == 1 ? a_vertex.y : a_vertex.x;
  const double b = axis == 1 ? b_vertex.y : b_vertex.x;
  const double a_other = axis == 1 ? a_vertex.x : a_vertex.y;
  const double b_other = axis == 1 ? b_vertex.x : b_vertex.y;
  const int8_t s = sense.value_or(0);
  double o = c - a;
  const double d = c - b;
  double h = 0.0;
  bool along = false;
  if (std::fabs(o) <= t) {
    if (!(std::fabs(d) > t) && sense.has_value()) {
      // The edge lies along the line: B is a second point where the outline turns back.
      if (b_record->edge_valid && repeated_b && b_record->next != nullptr) {
        int8_t code = 0;
        if (turn_of(edge, b_record->next->vertex, t, "add_point_for_rebroussement", code)) {
          along = code == 0 || code != s;
        }
      } else if (b_record->edge_valid) {
        along = edge.add_point_for_rebroussement(s, t);
      } else if (inside_inclusion) {
        const VERTEX* c_vertex =
            next_to_inclusion != nullptr ? vertex_after_next(*next_to_inclusion) : nullptr;
        int8_t code = 0;
        if (turn_of(edge, c_vertex, t, "add_point_for_rebroussement_for_seg_next_to_inclusion",
                    code)) {
          along = code == 0 || code != s;
        }
      } else if (const SEGMENT_PTR* j = next_gap(b_record); j != nullptr && j->next) {
        // The record after J holds the ring's first point again, which is B: the turn is taken
        // towards the point after it, where the ring goes on (as the end-point rule takes C),
        // not towards B itself, which made every run along a line into the ring's first point
        // a turning back and gave its row an odd number of crossings.
        const SEGMENT_PTR& on = j->next->next != nullptr ? *j->next->next : *j->next;
        along = edge.add_point_for_rebroussement_for_seg_next_to_inclusion(s, t, on);
      }
    }
  } else if (std::fabs(d) <= t) {
    h = 1.0;
  } else if (std::fabs(b - a) <= t) {
    return false;
  } else {
    h = o / (b - a);
  }
  bool result = h >= 0.0 && h <= 1.0;
  if (h == 1.0) {
    // End-point rule: B counts when the outline touches the line there and turns back, or
    // where the next edge does not count B as its start.
    const SEGMENT_PTR* cont = nullptr;
    if (b_record->edge_valid) {
      cont = b_record;
    } else if (inside_inclusion) {
      cont = next_to_inclusion != nullptr ? next_to_inclusion->next : nullptr;
    } else if (const SEGMENT_PTR* j = next_gap(b_record); j != nullptr) {
      cont = j->next;
    }
    if (cont == nullptr || cont->next == nullptr) {
      result = true;
    } else {
      // T's edge length, measured here rather than stored: the polygon is only read, so that
      // several threads may cut the same one.
      const SEGMENT_PTR& t_record = *cont;
      const VERTEX& c_vertex = *t_record.next->vertex;
      const double t_length = vertex_distance(*t_record.vertex, c_vertex);
      double q = axis == 2 ? c_vertex.x - b_vertex.x : c_vertex.y - b_vertex.y;
      if (std::fabs(o) <= t) o = 0.0;
      if (std::fabs(q) <= t) q = 0.0;
      if (o * q != 0.0) {
        result = o * q < 0.0 || t_length <= t;
      } else {
        result =
            !(edge.same_rotation_for_seg_next_to_inclusion(s, *t_record.next, t) && t_length > t);
      }
    }
  }
  if (!result) return false;
  const double other = (1.0 - h) * a_other + h * b_other;
  if (axis == 1) {
    first.set_vertex(other, c);
  } else {
    first.set_vertex(c, other);
  }
  count = 1;
  if (along) {
    if (axis == 1) {
      second.set_vertex(b_other, c);
    } else {
      second.set_vertex(c, b_other);
    }
    count = 2;
  }
  return true;
}

bool cross_segment_with_axis_line(const SEGMENT_PTR& record, double c, VERTEX& first,
                                  VERTEX& second, int32_t& count, int32_t mode, int8_t sense,
                                  double tolerance) {
  return cross_edge_with_line(record, c, first, second, count, mode, sense, tolerance);
}

// ---------------------------------------------------------------------------------------------
// Area, orientation, inclusion

void VECTOR::compute_area_and_orientation() {
  const int32_t n = nb_vertices;
  if (n < 1 || first_segment == nullptr) {
    area = 0.0;
    rotation = 0;
    return;
  }
  std::vector<double> x, y;
  x.reserve(static_cast<size_t>(n) + 1);
  y.reserve(static_cast<size_t>(n) + 1);
  const SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < n && r != nullptr; ++k, r = r->next) {
    x.push_back(r->vertex->x);
    y.push_back(r->vertex->y);
  }
  const size_t m = x.size();
  double mx = 0.0, my = 0.0;
  for (size_t k = 0; k < m; ++k) mx += x[k], my += y[k];
  mx /= static_cast<double>(m);
  my /= static_cast<double>(m);
  // Centred coordinates keep the sum exact for outlines far from the origin.
  for (size_t k = 0; k < m; ++k) x[k] -= mx, y[k] -= my;
  x.push_back(x[0]);
  y.push_back(y[0]);
  double s = 0.0;
  for (size_t k = 0; k < m; ++k) s += x[k] * y[k + 1] - x[k + 1] * y[k];
  area = std::fabs(s) / 2.0;
  rotation = s < 0.0 ? 1 : (s > 0.0 ? -1 : 0);
}

void VECTOR::reverse_vector_in_place() {
  SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k) {
    SEGMENT_PTR* following = r->next;
    std::swap(r->next, r->previous);
    r = following;
  }
  std::swap(first_segment, last_segment);
  if (closed) rotation = static_cast<int8_t>(-rotation);
}

bool is_vertex_inside_vector(const VERTEX& p, VECTOR& vector) {
  if (!vector.closed) return false;
  if (vector.rotation == 0) vector.compute_area_and_orientation();
  std::vector<double> crossings;
  const SEGMENT_PTR* r = vector.first_segment;
  VERTEX c1, c2;
  for (int32_t k = 0; k < vector.nb_segments && r != nullptr && r->next != nullptr;
       ++k, r = r->next) {
    const double ya = r->vertex->y, yb = r->next->vertex->y;
    if (p.y < std::min(ya, yb) || p.y > std::max(ya, yb)) continue;
    // An edge of no length (a repeated vertex) crosses nothing: the edges on either side of
    // it decide at its point.
    if (r->edge_valid && same_plan_point(*r->vertex, *r->next->vertex, 1e-8)) continue;
    int32_t count = 0;
    if (cross_segment_with_axis_line(*r, p.y, c1, c2, count, 1, vector.rotation, 1e-8)) {
      crossings.push_back(c1.x);
      if (count == 2) crossings.push_back(c2.x);
    }
  }
  if (crossings.empty()) return false;
  std::sort(crossings.begin(), crossings.end());
  if (p.x < crossings.front() || p.x > crossings.back()) return false;
  for (size_t i = 0; i + 1 < crossings.size(); ++i) {
    if (crossings[i] <= p.x && p.x <= crossings[i + 1]) return i % 2 == 0;  // i from 1: odd
  }
  return false;
}

bool VECTOR::is_point_in_vector(const VERTEX& point) {
  return is_vertex_inside_vector(point, *this);
}

bool is_vertex_in_zone(const VERTEX& p, ZONE& zone) {
  int32_t plain = 0, with_values = 0;
  for (int32_t k = 1; k <= zone.vectors.count; ++k) {
    if (is_vertex_inside_vector(p, zone.vectors.vector(k))) ++plain;
  }
  for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
    VECTOR* v = zone.vectors_with_values.vector_with_values(k).vector;
    if (v != nullptr && is_vertex_inside_vector(p, *v)) ++with_values;
  }
  return plain % 2 == 1 || with_values % 2 == 1;
}

// ---------------------------------------------------------------------------------------------
// Rings of a zone

namespace {

// The vertices of a ring in chain order, closed by the first one as the area is.
std::vector<VERTEX> ring_points(const VECTOR& v) {
  std::vector<VERTEX> p;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k, r = r->next) p.push_back(*r->vertex);
  return p;
}

// The ring's points as its edges' ends: edge k runs from point k to the next, the last back
// to the first.
auto ring_point_at(const std::vector<VERTEX>& p) {
  return [&p](int64_t e) -> const VERTEX& { return p[static_cast<size_t>(e) % p.size()]; };
}

// Whether ring V lies inside ring R. Rings of one zone do not cross, so any point of V off R
// tells: the midpoint of V's first side, or of the next side when that one runs along R. A
// vector of under three vertices holds nothing, nor does an open one, unless it comes back to
// its first vertex: the chaining of outlines leaves such rings open.
bool ring_inside_ring(const std::vector<VERTEX>& v, const VECTOR& r,
                      const std::vector<VERTEX>& rp) {
  if (rp.size() < 3) return false;
  if (!r.closed && !same_plan_point(rp.front(), rp.back(), 1e-8)) return false;
  for (size_t k = 0; k < v.size(); ++k) {
    const VERTEX& a = v[k];
    const VERTEX& b = v[(k + 1) % v.size()];
    const double x = (a.x + b.x) / 2.0, y = (a.y + b.y) / 2.0;
    const auto at = ring_point_at(rp);
    const auto edges = static_cast<int64_t>(rp.size());
    if (!point_on_ring_edge(at, edges, x, y, 1e-8)) return point_inside_ring(at, edges, x, y);
  }
  return false;
}

}  // namespace

void ZONE::orient_zone_rings(bool outer_clockwise) {
  const int32_t n = vectors.count;
  // The points of every ring, taken once: the classification reads positions and vertices
  // only, which the swaps and reversals below do not change as sets.
  std::unordered_map<const VECTOR*, std::vector<VERTEX>> points;
  for (int32_t k = 1; k <= n; ++k) points[&vectors.vector(k)] = ring_points(vectors.vector(k));
  const auto points_of = [&](const VECTOR* v) -> const std::vector<VERTEX>& {
    return points.at(v);
  };
  std::unordered_set<const VECTOR*> outer;
  for (int32_t k = 1; k <= n; ++k) {
    VECTOR& v = vectors.vector(k);
    v.compute_area_and_orientation();
    // A vector of under two vertices has no ring to classify or turn (its sign is 0).
    if (v.nb_vertices < 2) continue;
    int32_t a = 0;
    if (n >= 2) {
      const std::vector<VERTEX>& own = points_of(&v);
      for (int32_t i = 1; i <= n; ++i) {
        const VECTOR& other = vectors.vector(i);
        if (i != k && ring_inside_ring(own, other, points_of(&other))) ++a;
      }
      vectors.renumber_vector_list();
      if (a == 0 && v.position > 1) swap_zone_vectors(v.position, 1, false);
    }
    const bool hole = a % 2 == 1;
    if (!hole) outer.insert(&v);
    const bool clockwise_wanted = hole ? !outer_clockwise : outer_clockwise;
    if ((clockwise_wanted && v.rotation == -1) || (!clockwise_wanted && v.rotation == 1)) {
      v.reverse_vector_in_place();
    }
  }
  // Of several outer outlines (cells that meet only at a corner, islands in holes) the largest
  // leads, since callers take the first vector as the zone's outline. Areas that differ by
  // rounding only are equal: the one nearer the front stays.
  if (outer.size() < 2) return;
  const VECTOR* largest = nullptr;
  for (int32_t k = 1; k <= n; ++k) {
    const VECTOR* v = &vectors.vector(k);
    if (outer.count(v) == 0) continue;
    if (largest == nullptr || v->area > largest->area * (1.0 + 1e-9)) largest = v;
  }
  if (largest != nullptr && largest->position > 1) swap_zone_vectors(largest->position, 1, false);
}

int32_t ZONES::orient_all_zone_rings(bool outer_clockwise) {
  for (int32_t i = 1; i <= zones.count; ++i) zones.zone(i).orient_zone_rings(outer_clockwise);
  return zones.count;
}

}  // namespace nolt
