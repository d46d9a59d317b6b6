// Crossings of straight segments with each other and with vectors, in plan view. A segment
// runs from its record's vertex to the vertex of the next record; its start is excluded and
// its end included, so that a line through a vertex where two segments of a vector meet is
// found once, on the segment that ends there.

#include <cmath>

#include "core/containers/lists.hpp"
#include "vectors/grid/vectors_on_grids.hpp"

namespace nolt {

namespace {

// A point of the model made anew: two coordinates, z 0, no key and no users.
void set_plain_point(VERTEX& v, double x, double y) {
  v.set_vertex(x, y, 0.0, 2, 0, 0);
  v.owned_by_records = false;
  v.nb_detached = 0;
}

double plan_distance(const VERTEX& a, const VERTEX& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

bool segments_cross(const SEGMENT_PTR& a, const SEGMENT_PTR& b, VERTEX& crossing) {
  if (a.vertex == nullptr || b.vertex == nullptr || a.next == nullptr || b.next == nullptr ||
      a.next->vertex == nullptr || b.next->vertex == nullptr) {
    return false;
  }
  const VERTEX& a0 = *a.vertex;
  const VERTEX& a1 = *a.next->vertex;
  const VERTEX& b0 = *b.vertex;
  const VERTEX& b1 = *b.next->vertex;
  const double det = (a1.y - a0.y) * (b1.x - b0.x) - (a1.x - a0.x) * (b1.y - b0.y);
  if (det == 0.0) return false;
  const double s = ((b0.y - a0.y) * (b1.x - b0.x) - (b0.x - a0.x) * (b1.y - b0.y)) / det;
  const double t = ((b0.y - a0.y) * (a1.x - a0.x) - (b0.x - a0.x) * (a1.y - a0.y)) / det;
  if (!(s > 0.0 && s <= 1.0 && t > 0.0 && t <= 1.0)) return false;
  set_plain_point(crossing, (a0.x + s * (a1.x - a0.x) + b0.x + t * (b1.x - b0.x)) / 2.0,
                  (a0.y + s * (a1.y - a0.y) + b0.y + t * (b1.y - b0.y)) / 2.0);
  return true;
}

bool VECTOR::find_crossing_with_segment(SEGMENT_PTR& segment, VERTEX& crossing, double* abscissa) {
  SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; r != nullptr && k < nb_segments; ++k, r = r->next) {
    VERTEX point;
    if (!segments_cross(*r, segment, point)) continue;
    segment.partner = r;
    set_plain_point(crossing, point.x, point.y);
    if (abscissa != nullptr) *abscissa = plan_distance(*r->vertex, point) + r->sort_key;
    return true;
  }
  return false;
}

bool VECTOR::find_double_crossing_with_segment(const SEGMENT_PTR& segment, VERTEX& near,
                                               VERTEX& far) {
  if (segment.vertex == nullptr) return false;
  const VERTEX& start = *segment.vertex;
  int32_t count = 0;
  VERTEX first_point;
  double first_distance = 0.0;
  SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; r != nullptr && k < nb_segments; ++k, r = r->next) {
    VERTEX point;
    if (!segments_cross(segment, *r, point)) continue;
    ++count;
    if (count == 1) {
      first_point = point;
      first_distance = plan_distance(start, point);
    } else if (count == 2) {
      // Equal distances put the second crossing first.
      const bool second_is_farther = plan_distance(start, point) > first_distance;
      const VERTEX& n = second_is_farther ? first_point : point;
      const VERTEX& f = second_is_farther ? point : first_point;
      set_plain_point(near, n.x, n.y);
      set_plain_point(far, f.x, f.y);
    } else {
      return false;
    }
  }
  return count == 2;
}

bool VECTOR::find_crossings_with_polyline(VECTOR& polyline, DYNAMIC_LIST_OF_VERTEX& points,
                                          DYNAMIC_LIST_OF_DOUBLE& abscissae,
                                          std::optional<bool> insert) {
  points.deallocate_vertex_list();
  points.init_vertex_list(1024);
  abscissae.init_list_of_double();
  // Each segment the polyline has now gives at most one crossing: after an insertion the walk
  // goes on from the inserted record, past the rest of the split segment.
  const int32_t nb = polyline.nb_segments;
  SEGMENT_PTR* current = polyline.first_segment;
  for (int32_t k = 0; k < nb && current != nullptr; ++k) {
    VERTEX crossing;
    double abscissa = 0.0;
    if (find_crossing_with_segment(*current, crossing, &abscissa)) {
      VERTEX* point = new VERTEX();
      set_plain_point(*point, crossing.x, crossing.y);
      points.add_vertex_to_list(*point);
      if (insert.value_or(false)) {
        polyline.insert_vertex_after_segment(*point, *current);
        current = current->next;
        current->sort_key = abscissa;
      }
      abscissae.add_to_list_of_double(abscissa);
    }
    current = current->next;
  }
  return points.count > 0;
}

}  // namespace nolt
