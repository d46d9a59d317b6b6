// Measures on a chain (lengths, abscissas, directions, coordinates), point tests against
// segments and vectors, line crossings of two segments, and the clean-ups of crossing lists.

#include <algorithm>
#include <cmath>

#include "vectors/model/chain_records.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

std::optional<int32_t> plan_dimension(bool plan_view) {
  return plan_view ? std::optional<int32_t>(2) : std::nullopt;
}

double median3(double a, double b, double c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Segment records

void SEGMENT_PTR::compute_segment_length(std::optional<int32_t> nb_coordinates) {
  if (next == nullptr || vertex == nullptr || next->vertex == nullptr) {
    length = 0.0;
    return;
  }
  length = vertex_distance(*vertex, *next->vertex, nb_coordinates.value_or(vertex->nb_coords));
}

std::array<double, 2> SEGMENT_PTR::get_segment_normal() {
  compute_segment_length();
  if (length > 0.0 && vertex->nb_coords == 2) {
    return {(next->vertex->y - vertex->y) / length, -(next->vertex->x - vertex->x) / length};
  }
  return {0.0, 0.0};
}

std::array<double, 3> SEGMENT_PTR::get_segment_direction() {
  compute_segment_length();
  if (!(length > 0.0)) return {0.0, 0.0, 0.0};
  const VERTEX& a = *vertex;
  const VERTEX& b = *next->vertex;
  if (a.nb_coords == 2) return {(b.x - a.x) / length, (b.y - a.y) / length, 0.0};
  if (a.nb_coords == 3) {
    return {(b.x - a.x) / length, (b.y - a.y) / length, (b.z - a.z) / length};
  }
  return {0.0, 0.0, 0.0};
}

// ---------------------------------------------------------------------------------------------
// Lengths and abscissas

void VECTOR::compute_segment_lengths(SEGMENT_PTR* start, SEGMENT_PTR* end, bool plan_view) {
  const auto dim = plan_dimension(plan_view);
  if (start == nullptr && end == nullptr && closed) {
    SEGMENT_PTR* r = first_segment;
    for (int32_t k = 0; k < nb_segments && r != nullptr; ++k, r = r->next) {
      r->compute_segment_length(dim);
    }
    return;
  }
  SEGMENT_PTR* r = start != nullptr ? start : first_segment;
  const SEGMENT_PTR* e = end != nullptr ? end : last_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr && r != e; ++k, r = r->next) {
    r->compute_segment_length(dim);
  }
}

void VECTOR::compute_vector_lengths(SEGMENT_PTR* start, SEGMENT_PTR* end, bool plan_view) {
  const auto dim = plan_dimension(plan_view);
  if (start == nullptr && end == nullptr && closed) {
    // The closing segment is not measured: abscissas run from the first vertex to the last.
    if (first_segment == nullptr) return;
    first_segment->sort_key = 0.0;
    SEGMENT_PTR* r = first_segment;
    for (int32_t k = 1; k <= nb_segments - 1 && r != nullptr && r->next != nullptr; ++k) {
      r->compute_segment_length(dim);
      r->next->sort_key = r->sort_key + r->length;
      r = r->next;
    }
    return;
  }
  SEGMENT_PTR* s = start != nullptr ? start : first_segment;
  SEGMENT_PTR* e = end != nullptr ? end : last_segment;
  if (s == nullptr) return;
  if (s == e || (e != nullptr && s->vertex == e->vertex)) return;
  s->sort_key = 0.0;
  s->compute_segment_length(dim);
  SEGMENT_PTR* previous = s;
  SEGMENT_PTR* r = s->next;
  for (int32_t k = 1; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    r->sort_key = previous->sort_key + previous->length;
    if (r == e) break;
    r->compute_segment_length(dim);
    previous = r;
  }
}

double VECTOR::measure_vector_length(SEGMENT_PTR* start, SEGMENT_PTR* end, bool plan_view) {
  const auto dim = plan_dimension(plan_view);
  double total = 0.0;
  if (start == nullptr && end == nullptr) {
    SEGMENT_PTR* r = first_segment;
    for (int32_t k = 0; k < nb_segments && r != nullptr; ++k, r = r->next) {
      r->compute_segment_length(dim);
      total += r->length;
    }
    return total;
  }
  SEGMENT_PTR* r = start != nullptr ? start : first_segment;
  const SEGMENT_PTR* e = end != nullptr ? end : last_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr && r != e; ++k, r = r->next) {
    r->compute_segment_length(dim);
    total += r->length;
  }
  return total;
}

void VECTOR::get_relative_abscissas(Array1<double>& abscissas, Array1<double>& coordinates,
                                    SEGMENT_PTR* start, SEGMENT_PTR* end) {
  SEGMENT_PTR* s = start != nullptr ? start : first_segment;
  SEGMENT_PTR* e = end != nullptr ? end : last_segment;
  int32_t n = 0;
  for (SEGMENT_PTR* r = s; r != nullptr && n < nb_vertices; r = r->next) {
    ++n;
    if (r == e) break;
  }
  abscissas.allocate(n);
  coordinates.allocate(2 * static_cast<int64_t>(n));
  if (n == 0) return;
  compute_vector_lengths(s, e);
  const double total = e != nullptr ? e->sort_key : 0.0;
  SEGMENT_PTR* r = s;
  for (int32_t i = 1; i <= n; ++i, r = r->next) {
    r->sort_key /= total;
    abscissas(i) = r->sort_key;
    coordinates(i) = r->vertex->x;
    coordinates(n + i) = r->vertex->y;
  }
}

void VECTOR::get_vector_coordinates(Array2<double>& table) const {
  table.allocate(nb_vertices, 2);
  const SEGMENT_PTR* r = first_segment;
  for (int32_t i = 1; i <= nb_vertices && r != nullptr; ++i, r = r->next) {
    table(i, 1) = r->vertex->x;
    table(i, 2) = r->vertex->y;
  }
}

std::array<double, 3> VECTOR::get_vector_direction() const {
  if (first_segment == nullptr || last_segment == nullptr) return {0.0, 0.0, 0.0};
  const VERTEX& a = *first_segment->vertex;
  const VERTEX& b = *last_segment->vertex;
  const double l = vertex_distance(a, b);
  if (!(l > 0.0)) return {0.0, 0.0, 0.0};
  if (a.nb_coords == 2) return {(b.x - a.x) / l, (b.y - a.y) / l, 0.0};
  if (a.nb_coords == 3) return {(b.x - a.x) / l, (b.y - a.y) / l, (b.z - a.z) / l};
  return {0.0, 0.0, 0.0};
}

bool VECTOR::keys_increase_between(const SEGMENT_PTR* from, const SEGMENT_PTR* to) const {
  const SEGMENT_PTR* r = from;
  for (int32_t k = 0; r != nullptr && k <= nb_vertices; ++k, r = r->next) {
    if (r == to || r->next == nullptr) return true;
    if (r->sort_key >= r->next->sort_key) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Crossing lists

void VECTOR::process_crossing_lists(int32_t nb_rows, int32_t nb_columns, std::span<VECTOR> rows,
                                    std::span<VECTOR> columns) {
  const auto run = [](int32_t n, std::span<VECTOR> lists) {
    const size_t m = std::min(static_cast<size_t>(std::max(0, n)), lists.size());
    for (size_t k = 0; k < m; ++k) {
      if (lists[k].nb_segments >= 1) lists[k].merge_coincident_vertices();
    }
  };
  run(nb_rows, rows);
  run(nb_columns, columns);
}

int32_t VECTOR::trim_border_crossings(double x0, int32_t n, double dx) {
  const double x1 = x0 + n * dx;
  int32_t at_start = 0, at_end = 0;
  const SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    if (r->vertex->x == x0) ++at_start;
    if (r->vertex->x == x1) ++at_end;
  }
  // At each end, an odd count keeps the crossing nearest the row's inside (the last of those at
  // x0, the first of those at the far end), an even one the first and last of them.
  if (at_start % 2 == 1) {
    for (int32_t k = 0; k < at_start - 1 && first_segment != nullptr; ++k) remove_segment(first_segment, true);
  } else {
    for (int32_t k = 0; k < at_start - 2 && first_segment != nullptr && first_segment->next != nullptr; ++k) {
      remove_segment(first_segment->next, true);
    }
  }
  if (at_end % 2 == 1) {
    for (int32_t k = 0; k < at_end - 1 && last_segment != nullptr; ++k) remove_segment(last_segment, true);
  } else {
    for (int32_t k = 0; k < at_end - 2 && last_segment != nullptr && last_segment->previous != nullptr; ++k) {
      remove_segment(last_segment->previous, true);
    }
  }
  return at_end;
}

// ---------------------------------------------------------------------------------------------
// Points, segments and lines

double distance_to_segment(const VERTEX& p, const SEGMENT_PTR& record, VERTEX* foot,
                           std::optional<int32_t> mode, bool* within) {
  const VERTEX& a = *record.vertex;
  const VERTEX& b = record.next != nullptr ? *record.next->vertex : a;
  double fx, fy;
  if (a.x == b.x) {
    fx = a.x;
    fy = p.y;
  } else if (a.y == b.y) {
    fx = p.x;
    fy = a.y;
  } else if (std::fabs(b.y - a.y) <= std::fabs(b.x - a.x)) {
    const double h = (b.y - a.y) / (b.x - a.x);
    fx = (p.x / h + p.y - a.y + a.x * h) / (1.0 / h + h);
    fy = h * (fx - a.x) + a.y;
  } else {
    // A steep segment by its slope in x along y: the slope in y along x would multiply the
    // rounding of the foot's x by a huge number (a side vertical but for a rounding of its
    // ends' x put the foot's y anywhere).
    const double k = (b.x - a.x) / (b.y - a.y);
    fy = (p.y / k + p.x - a.x + a.y * k) / (1.0 / k + k);
    fx = k * (fy - a.y) + a.x;
  }
  if (mode.value_or(1) != 1) {
    fx = median3(a.x, b.x, fx);
    fy = median3(a.y, b.y, fy);
  }
  if (foot != nullptr) {
    foot->set_vertex(fx, fy, 0.0);
    foot->owned_by_records = false;
    foot->nb_detached = 0;
  }
  if (within != nullptr) {
    const double from_start = std::hypot(fx - a.x, fy - a.y);
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double along = (fx - a.x) * (b.x - a.x) + (fy - a.y) * (b.y - a.y);
    // The same 1e-8 at both ends: a foot on the start vertex that its rounding puts just behind
    // it is on the segment, as it is at the end, so that a line drawn the other way round finds
    // the same segments.
    *within = from_start - length < 1e-8 && along >= -1e-8 * length;
  }
  return std::hypot(p.x - fx, p.y - fy);
}

bool is_vertex_on_vector(const VERTEX& p, VECTOR& vector) {
  SEGMENT_PTR* r = vector.first_segment;
  for (int32_t k = 0; k < vector.nb_segments && r != nullptr; ++k, r = r->next) {
    const std::array<double, 3> d = r->get_segment_direction();
    const VERTEX& a = *r->vertex;
    const double to_point = vertex_distance(a, p);
    // A point on a vertex of the vector lies on it.
    if (to_point == 0.0) return true;
    double ux = 0.0, uy = 0.0;
    if (a.nb_coords == 2 || a.nb_coords == 3) {
      ux = (p.x - a.x) / to_point;
      uy = (p.y - a.y) / to_point;
    }
    // Signed components: the point must lie ahead of the segment's start, not on its mirror
    // image in the axes through that start.
    const double tol = r->length * 1e-8;
    if (std::fabs(d[0] - ux) < tol && std::fabs(d[1] - uy) < tol && r->length >= to_point) {
      return true;
    }
  }
  return false;
}

namespace {

// Crossing of the lines through the segments of s and t, with u the parameter on t.
bool crossing_of_lines(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& crossing, double& u) {
  if (s.next == nullptr || t.next == nullptr) return false;
  const VERTEX& a = *s.vertex;
  const VERTEX& b = *s.next->vertex;
  const VERTEX& c = *t.vertex;
  const VERTEX& d = *t.next->vertex;
  const double rx = b.x - a.x, ry = b.y - a.y;
  const double sx = d.x - c.x, sy = d.y - c.y;
  const double wx = c.x - a.x, wy = c.y - a.y;
  const double e = ry * sx - rx * sy;
  if (e == 0.0) return false;
  const double t_on_s = (wy * sx - wx * sy) / e;
  u = (wy * rx - wx * ry) / e;
  // The mean of the points of the two lines, each made first.
  crossing.set_vertex(0.5 * ((a.x + t_on_s * rx) + (c.x + u * sx)),
                      0.5 * ((a.y + t_on_s * ry) + (c.y + u * sy)));
  return true;
}

}  // namespace

bool line_intersection(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& crossing) {
  double u = 0.0;
  return crossing_of_lines(s, t, crossing, u);
}

bool line_crosses_segment(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& crossing) {
  VERTEX candidate = crossing;
  double u = 0.0;
  if (!crossing_of_lines(s, t, candidate, u)) return false;
  if (!(u > 0.0 && u <= 1.0)) return false;
  crossing = candidate;
  return true;
}

}  // namespace nolt
