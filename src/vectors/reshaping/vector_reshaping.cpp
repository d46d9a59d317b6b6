// Reshaping a vector in place (trimming to a window of abscissa or of x, densifying), its mean
// vertex and nearest segment, the numbering of a zone set, and a zone made of the segments of
// another.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "core/console/stop.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

constexpr double tol = 1e-8;

// The vertex of `r` moved the fraction f of the way towards `towards`, in x, y and z.
void move_towards(VERTEX& v, const VERTEX& towards, double f) {
  v.x = (1.0 - f) * v.x + f * towards.x;
  v.y = (1.0 - f) * v.y + f * towards.y;
  v.z = (1.0 - f) * v.z + f * towards.z;
}

}  // namespace

// Trims to the window [w1, w2] of the key `key` (the abscissa, or x). Works on open vectors whose
// key grows along the chain; a window that misses the vector leaves it as it is.
template <class Key, class Fraction1, class Fraction2>
static void trim_by(VECTOR& v, double w1, double w2, Key key, Fraction1 head_fraction,
                    Fraction2 tail_fraction) {
  if (!(w1 < w2) || v.first_segment == nullptr || v.first_segment->previous != nullptr) return;
  v.compute_vector_lengths();
  if (w1 >= key(*v.last_segment) - tol || w2 <= key(*v.first_segment) + tol) return;
  // Head.
  SEGMENT_PTR* k = v.first_segment;
  while (k != v.last_segment && key(*k) < w1 + tol) k = k->next;
  if (key(*k) > w1 + tol && k != v.first_segment) k = k->previous;
  while (v.first_segment != k) v.remove_segment(v.first_segment, true);
  if (key(*k) < w1 + tol && k->next != nullptr) {
    const double f = head_fraction(*k, w1);
    move_towards(*k->vertex, *k->next->vertex, f);
    k->compute_segment_length();
  }
  // Tail, on the abscissas of before the head was cut.
  SEGMENT_PTR* e = v.last_segment;
  while (e != v.first_segment && key(*e) > w2 + tol) e = e->previous;
  if (key(*e) < w2 - tol && e != v.last_segment) e = e->next;
  while (v.last_segment != e) v.remove_segment(v.last_segment, true);
  if (key(*e) > w2 + tol && e->previous != nullptr) {
    const double f = tail_fraction(*e, w2);
    move_towards(*e->vertex, *e->previous->vertex, f);
    e->previous->compute_segment_length();
  }
  v.compute_vector_lengths();
}

void VECTOR::trim_vector_by_abscissa(double s1, double s2) {
  trim_by(
      *this, s1, s2, [](const SEGMENT_PTR& r) { return r.sort_key; },
      [](const SEGMENT_PTR& k, double w) { return (w - k.sort_key) / k.length; },
      [](const SEGMENT_PTR& e, double w) { return (e.sort_key - w) / e.previous->length; });
}

void VECTOR::trim_vector_by_x(double x1, double x2) {
  trim_by(
      *this, x1, x2, [](const SEGMENT_PTR& r) { return r.vertex->x; },
      [](const SEGMENT_PTR& k, double w) {
        return (w - k.vertex->x) / (k.next->vertex->x - k.vertex->x);
      },
      [](const SEGMENT_PTR& e, double w) {
        return (e.vertex->x - w) / (e.vertex->x - e.previous->vertex->x);
      });
}

void VECTOR::densify_vector(double step, bool plan_view) {
  if (!(step > 0.0))
    stop("ERROR in densify_vector: the step " + std::to_string(step) + " is not positive");
  compute_vector_lengths(nullptr, nullptr, plan_view);
  if (closed) compute_segment_lengths(nullptr, nullptr, plan_view);
  // Every segment, the closing one of a ring included: a walk up to the `last` record, which on
  // a ring is its first, would leave a ring as it is, and a caller that densifies a polygon
  // before listing the cells along it would find its sides uncut.
  SEGMENT_PTR* r = first_segment;
  const int32_t segments = nb_segments;
  for (int32_t s = 0; s < segments && r != nullptr && r->next != nullptr; ++s) {
    SEGMENT_PTR* following = r->next;
    // The vertices a vector holds are counted in 32 bits: a segment that would take more (a
    // step far below its length, a length that is no number or infinite) stops.
    const double pieces = r->length / step;
    if (!(pieces < 2147483647.0 - static_cast<double>(nb_vertices))) {
      stop("ERROR in densify_vector: the segment " + std::to_string(s + 1) + " of length " +
           std::to_string(r->length) + " cut every " + std::to_string(step) +
           " would take more vertices than a vector holds");
    }
    const auto n = static_cast<int64_t>(pieces);
    const VERTEX& a = *r->vertex;
    const VERTEX& b = *following->vertex;
    SEGMENT_PTR* after = r;
    for (int64_t j = 1; j < n; ++j) {
      const double f = static_cast<double>(j) / static_cast<double>(n);
      auto* p = new VERTEX;
      p->owned_by_records = true;
      p->set_vertex(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z),
                    a.nb_coords);
      insert_vertex_after_segment(*p, *after);
      after = after->next;
    }
    r = following;
  }
}

VERTEX VECTOR::get_vector_mean_vertex() const {
  const int32_t k = closed ? nb_segments - 1 : nb_segments;
  VERTEX mean;
  mean.nb_coords = 3;
  if (k < 1) return mean;  // no vertex to average: the origin
  const SEGMENT_PTR* r = first_segment;
  for (int32_t i = 0; i < k && r != nullptr; ++i, r = r->next) {
    mean.x += r->vertex->x;
    mean.y += r->vertex->y;
    mean.z += r->vertex->z;
  }
  mean.x /= k;
  mean.y /= k;
  mean.z /= k;
  if (r != nullptr) mean.nb_coords = r->vertex->nb_coords;
  return mean;
}

SEGMENT_PTR* VECTOR::find_nearest_segment(double x, std::optional<double> y, SEGMENT_PTR* start,
                                          SEGMENT_PTR* end, int32_t mode, double* distance,
                                          int32_t kind) {
  VERTEX p;
  p.set_vertex(x, y.value_or(0.0), std::nullopt, y ? 2 : 1);
  double best = 1e100;
  SEGMENT_PTR* found = nullptr;
  SEGMENT_PTR* s = start != nullptr ? start : first_segment;
  // A ring is searched whole: its default end is the record before its first (ending at the
  // `last` record, which is its first, would examine that one record alone).
  SEGMENT_PTR* e = end != nullptr ? end : (closed && is_ring() ? first_segment->previous : last_segment);
  const auto consider = [&](SEGMENT_PTR* r, double d) {
    if (d < best) {
      best = d;
      found = r;
    }
  };
  const auto as_segment = [&](SEGMENT_PTR* r) {
    if (mode != 1) {
      consider(r, distance_to_segment(p, *r, nullptr, 2));
    } else if (kind == 1) {
      bool within = false;
      const double d = distance_to_segment(p, *r, nullptr, 1, &within);
      if (within) consider(r, d);
    } else {
      const double dx = x - r->vertex->x;
      consider(r, y ? std::hypot(dx, *y - r->vertex->y) : std::fabs(dx));
    }
  };
  if (mode == 1 && kind != 1 && kind != 2) {
    if (distance != nullptr) *distance = best;
    return nullptr;
  }
  SEGMENT_PTR* r = s;
  for (int32_t k = 0; r != nullptr && k < nb_vertices; ++k, r = r->next) {
    if (r == e) break;
    as_segment(r);
  }
  // The end record: a segment of a ring, or a point of an open vector's last record.
  if (r == e && e != nullptr && (mode != 1 || kind == 2 || closed)) as_segment(e);
  if (distance != nullptr) *distance = best;
  return found;
}

namespace {

// Appends the point (x, y, z) reached after `covered` along the source to A, and its profile
// point (S, 0, z) to B, tied to it.
void emit_point(VECTOR& a, VECTOR& b, double& s, double x, double y, double z, double covered) {
  SEGMENT_PTR* before = a.last_segment;
  a.add_point_to_vector(x, y, z);
  s += covered;
  if (before != nullptr) before->length = covered;
  a.last_segment->sort_key = s;
  b.add_point_to_vector(s, 0.0, z);
  a.last_segment->partner = b.last_segment;
}

void emit_at_fraction(VECTOR& a, VECTOR& b, double& s, const SEGMENT_PTR& r, double f,
                      double covered) {
  const VERTEX& p = *r.vertex;
  const VERTEX& q = *r.next->vertex;
  emit_point(a, b, s, p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), p.z + f * (q.z - p.z), covered);
}

void emit_vertex(VECTOR& a, VECTOR& b, double& s, const VERTEX& v, double covered) {
  const std::array<double, 3> xyz = v.get_vertex_xyz();
  emit_point(a, b, s, xyz[0], xyz[1], xyz[2], covered);
}

// The point at distance t from r's vertex along its segment; one at or past the segment's end
// is its end vertex itself (true).
bool emit_before_end(VECTOR& a, VECTOR& b, double& s, const SEGMENT_PTR& r, double t,
                     double covered) {
  if (t >= r.length) {
    emit_vertex(a, b, s, *r.next->vertex, covered);
    return true;
  }
  emit_at_fraction(a, b, s, r, t / r.length, covered);
  return false;
}

}  // namespace

void VECTOR::resample_vector_with_profile(std::unique_ptr<VECTOR>& a, std::unique_ptr<VECTOR>& b,
                                          double step, double tolerance, bool plan_view) {
  if (!(step > 0.0)) {
    stop("ERROR in resample_vector_with_profile: the step " + std::to_string(step) +
         " is not positive");
  }
  a = std::make_unique<VECTOR>();
  b = std::make_unique<VECTOR>();
  a->init_vector();
  b->init_vector();
  linked_vector = a.get();
  a->linked_vector = b.get();
  if (first_segment == nullptr) return;
  compute_vector_lengths(nullptr, nullptr, plan_view);
  const std::array<double, 3> start = first_segment->vertex->get_vertex_xyz();
  a->add_point_to_vector(start[0], start[1], start[2]);
  a->last_segment->sort_key = 0.0;
  b->add_point_to_vector(0.0, 0.0, start[2]);
  a->last_segment->partner = b->last_segment;
  const double lo = step - tolerance - tol, hi = step + tolerance + tol;
  double s = 0.0, u = 0.0;
  SEGMENT_PTR* r = first_segment;
  // Every pass moves on by at least one record: the walk ends at the last one.
  for (int64_t pass = 0; pass <= nb_vertices && r != last_segment && r != nullptr && r->next != nullptr;
       ++pass) {
    double w = u + r->length;
    if (lo <= w && w <= hi) {
      emit_vertex(*a, *b, s, *r->next->vertex, w);
      u = 0.0;
      r = r->next;
    } else if (w < hi) {
      while (w < lo && r != last_segment && r->next != nullptr) {
        r = r->next;
        if (r != last_segment) w += r->length;
      }
      if (w < hi) {
        if (r == last_segment || r->next == nullptr) break;
        emit_vertex(*a, *b, s, *r->next->vertex, w);
        u = 0.0;
        r = r->next;
      } else {
        double v = w - step;
        const double d = r->length - v;
        emit_at_fraction(*a, *b, s, *r, d / r->length, step);
        // A leftover a rounding short of a whole number of steps still holds that point.
        if (v + tol > step) {
          const int64_t k = static_cast<int64_t>((v + tol) / step);
          bool at_end = false;
          for (int64_t i = 1; i <= k; ++i) {
            at_end = emit_before_end(*a, *b, s, *r, i * step + d, step);
          }
          v = at_end ? 0.0 : v - k * step;
        }
        if (std::fabs(v - tolerance) < tol) {
          // The leftover is the tolerance itself: the last point goes onto the vertex.
          const VERTEX& end_vertex = *r->next->vertex;
          a->last_segment->vertex->x = end_vertex.x;
          a->last_segment->vertex->y = end_vertex.y;
          a->last_segment->vertex->z = end_vertex.z;
          s += v;
          b->last_segment->vertex->x = s;
          b->last_segment->vertex->z = end_vertex.z;
        }
        u = v;
        r = r->next;
      }
    } else {
      // As above, w a rounding short of k steps still gives k points.
      const int64_t k = std::max<int64_t>(1, static_cast<int64_t>((w + tol) / step));
      bool at_end = false;
      for (int64_t i = 1; i <= k; ++i) {
        at_end = emit_before_end(*a, *b, s, *r, i * step - u, step);
      }
      u = at_end ? 0.0 : r->length - (k * step - u);
      r = r->next;
    }
  }
  a->number_vector_vertices();
  b->number_vector_vertices();
}

void VECTOR::resample_vector_evenly(std::unique_ptr<VECTOR>& a, std::unique_ptr<VECTOR>& b,
                                    double step, double tolerance) {
  if (!(step > 0.0)) {
    stop("ERROR in resample_vector_evenly: the step " + std::to_string(step) + " is not positive");
  }
  compute_vector_lengths();
  double length = 0.0;
  const SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr && r != last_segment; ++k, r = r->next) {
    length += r->length;
  }
  const int64_t n = std::llround(length / step);
  double even_step = n >= 2 ? length / static_cast<double>(n) : length;
  if (!(even_step > 0.0)) even_step = step;  // nothing to share out: the first point alone
  resample_vector_with_profile(a, b, even_step, tolerance);
  const SEGMENT_PTR* end = last_segment;
  if (end != nullptr && a->last_segment != nullptr && !end->vertex->is_same_vertex(*a->last_segment->vertex, tol)) {
    a->add_vertex_to_vector(*end->vertex);
  }
}

int32_t ZONES::number_zones_and_vectors() {
  for (int32_t i = 1; i <= zones.count; ++i) {
    ZONE& z = zones.zone(i);
    z.position = i;
    for (int32_t j = 1; j <= z.vectors.count; ++j) z.vectors.vector(j).position = j;
  }
  return zones.count;
}

void ZONES::number_all_vector_vertices() {
  for (int32_t i = 1; i <= zones.count; ++i) {
    ZONE& z = zones.zone(i);
    for (int32_t j = 1; j <= z.vectors.count; ++j) z.vectors.vector(j).number_vector_vertices();
  }
}

void ZONE::explode_zone_into_segments(const ZONE& source) {
  copy_zone_header(source);
  const auto explode = [&](const VECTOR& v, auto&& add) {
    const SEGMENT_PTR* r = v.first_segment;
    for (int32_t k = 0; k < v.nb_segments && r != nullptr && r->next != nullptr; ++k, r = r->next) {
      add(*r->vertex, *r->next->vertex);
    }
  };
  for (int32_t k = 1; k <= source.vectors.count; ++k) {
    const VECTOR& v = source.vectors.vector(k);
    if (!v.used) continue;
    explode(v, [&](const VERTEX& a, const VERTEX& b) {
      auto* piece = new VECTOR;
      piece->parent_zone = this;
      piece->copy_vector_attributes(v);
      piece->closed = false;  // a two-point piece is never a ring
      piece->add_point_to_vector(a.x, a.y);
      piece->add_point_to_vector(b.x, b.y);
      vectors.add_vector_to_list(piece);
    });
  }
  for (int32_t k = 1; k <= source.vectors_with_values.count; ++k) {
    const VECTOR_WITH_VALUES& o = source.vectors_with_values.vector_with_values(k);
    if (o.vector == nullptr || !o.vector->used) continue;
    explode(*o.vector, [&](const VERTEX& a, const VERTEX& b) {
      auto* piece = new VECTOR;
      piece->parent_zone = this;
      auto* values = new VECTOR_WITH_VALUES;
      values->init_vector_with_values(piece, true, true);
      values->assign_vector_with_values(o);
      values->owns_vector = true;
      piece->closed = false;
      piece->add_point_to_vector(a.x, a.y);
      piece->add_point_to_vector(b.x, b.y);
      vectors_with_values.add_vector_with_values_to_list(values);
    });
  }
}

}  // namespace nolt
