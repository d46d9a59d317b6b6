#include "network_studies/client_tools/zone_centres.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/tools/value_lookup.hpp"

namespace nolt {

namespace {

// One outline of the zone set, in the order of the centres.
struct OUTLINE {
  VECTOR* vector = nullptr;
  const DYNAMIC_LIST_OF_PARAM* attributes = nullptr;
  int32_t zone = 0;
};

std::vector<OUTLINE> outlines_of(const ZONES& zones) {
  std::vector<OUTLINE> out;
  for (int32_t m = 1; m <= zones.zones.count; ++m) {
    const ZONE& zone = zones.zones.zone(m);
    if (zone.vectors_with_values.count > 0) {
      for (int32_t v = 1; v <= zone.vectors_with_values.count; ++v) {
        const VECTOR_WITH_VALUES& w = zone.vectors_with_values.vector_with_values(v);
        out.push_back({w.vector, w.values.size() >= 1 ? &w.values(1) : nullptr, m});
      }
    } else {
      for (int32_t v = 1; v <= zone.vectors.count; ++v) out.push_back({&zone.vectors.vector(v), nullptr, m});
    }
  }
  return out;
}

// The outline's vertices, without a closing repetition of the first.
std::vector<const VERTEX*> ring_of(const VECTOR* vector) {
  std::vector<const VERTEX*> ring;
  if (vector == nullptr) return ring;
  const SEGMENT_PTR* r = vector->first_segment;
  for (int32_t k = 0; k < vector->nb_vertices && r != nullptr; ++k, r = r->next) ring.push_back(r->vertex);
  while (ring.size() > 1 && ring.back()->x == ring.front()->x && ring.back()->y == ring.front()->y) {
    ring.pop_back();
  }
  return ring;
}

// Shoelace area and centroid of the ring, on coordinates taken about its first vertex so that
// outlines far from the origin keep their digits.
void ring_area_and_centroid(const std::vector<const VERTEX*>& ring, double& area, double& cx,
                            double& cy) {
  area = 0.0;
  cx = ring.empty() ? 0.0 : ring.front()->x;
  cy = ring.empty() ? 0.0 : ring.front()->y;
  if (ring.size() < 3) return;
  const double x0 = ring.front()->x, y0 = ring.front()->y;
  double a = 0.0, sx = 0.0, sy = 0.0;
  for (size_t k = 0; k < ring.size(); ++k) {
    const VERTEX& p = *ring[k];
    const VERTEX& q = *ring[(k + 1) % ring.size()];
    const double px = p.x - x0, py = p.y - y0, qx = q.x - x0, qy = q.y - y0;
    const double cross = px * qy - qx * py;
    a += cross;
    sx += (px + qx) * cross;
    sy += (py + qy) * cross;
  }
  if (a == 0.0) return;
  area = std::abs(a) / 2.0;
  cx = x0 + sx / (3.0 * a);
  cy = y0 + sy / (3.0 * a);
}

// Crossing-number test of the plane point against the ring.
bool ring_holds(const std::vector<const VERTEX*>& ring, double x, double y) {
  bool inside = false;
  for (size_t k = 0, j = ring.size() - 1; k < ring.size(); j = k++) {
    const VERTEX& a = *ring[k];
    const VERTEX& b = *ring[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Plane distance from the point to the nearest edge of the ring (closed by its first vertex).
double ring_distance(const std::vector<const VERTEX*>& ring, double x, double y) {
  double best = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < ring.size(); ++k) {
    const VERTEX& a = *ring[k];
    const VERTEX& b = *ring[(k + 1) % ring.size()];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0.0 ? ((x - a.x) * dx + (y - a.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(x - (a.x + t * dx), y - (a.y + t * dy)));
  }
  return best;
}

}  // namespace

void compute_zone_centres_and_areas(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& centres,
                                    DYNAMIC_LIST_OF_DOUBLE& areas, ZONES& zones,
                                    bool first_vertex) {
  for (const OUTLINE& o : outlines_of(zones)) {
    const std::vector<const VERTEX*> ring = ring_of(o.vector);
    auto* centre = new VERTEX();
    if (first_vertex) {
      if (!ring.empty()) centre->set_vertex(ring.front()->x, ring.front()->y);
    } else {
      double area = 0.0, cx = 0.0, cy = 0.0;
      ring_area_and_centroid(ring, area, cx, cy);
      centre->set_vertex(cx, cy);
      areas.add_to_list_of_double(area);
    }
    centre->group = o.zone;
    auto* point = new VERTEX_WITH_VALUES();
    point->init_vertex_with_values(centre, true, true);
    if (o.attributes != nullptr) {
      DYNAMIC_LIST_OF_PARAM& copy = point->values(1);
      for (int32_t k = 1; k <= o.attributes->count; ++k) {
        const ONE_PARAM& a = o.attributes->params(k);
        copy.add_parameter(a.value, a.name, std::nullopt, true, a.type_letter, a.width);
      }
    }
    centres.add_vertex_with_values_to_list(point);
  }
}

void assign_points_to_nearest_zone(QUADTREE& tree, DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points,
                                   ZONES& zones, const DYNAMIC_LIST_OF_DOUBLE& areas,
                                   const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& centres,
                                   int32_t distance_method, double smallest_area,
                                   double probe_offset, Array1<int32_t>& counts,
                                   Array1<double>& smallest_distance,
                                   std::string_view attribute_name, Array2<std::string>* rows) {
  const std::vector<OUTLINE> outlines = outlines_of(zones);
  const int32_t nc = centres.count;
  if (static_cast<int32_t>(outlines.size()) != nc || areas.count < nc) {
    stop("The points cannot be assigned to the zones: " + integer_to_text(nc) + " centres, " +
         integer_to_text(areas.count) + " areas and " +
         integer_to_text(static_cast<int32_t>(outlines.size())) + " outlines");
  }
  const int32_t np = points.count;
  counts = Array1<int32_t>(zones.zones.count);
  counts.fill(0);
  smallest_distance = Array1<double>(np);
  if (rows != nullptr) *rows = Array2<std::string>(np, 2);
  // The attribute's position among the centres' attributes (every centre holds the same).
  const int32_t column = find_element_by_name(attribute_name, centres);

  std::vector<std::vector<const VERTEX*>> rings(static_cast<size_t>(nc));
  for (int32_t j = 1; j <= nc; ++j) rings[size_t(j - 1)] = ring_of(outlines[size_t(j - 1)].vector);

  Array1<VERTEX> found;
  VERTEX corner;
  std::vector<int32_t> candidates;
  for (int32_t i = 1; i <= np; ++i) {
    VERTEX_WITH_VALUES& point = points.vertex_with_values(i);
    const double x = point.vertex->x, y = point.vertex->y;
    candidates.clear();
    const auto collect = [&](double px, double py) {
      VERTEX probe;
      probe.set_vertex(px, py);
      tree.root->find_points_in_quadrant(probe, corner, found);
      for (int32_t k = 1; k <= found.size(); ++k) {
        const int32_t j = found(k).id;
        if (j >= 1 && j <= nc && std::find(candidates.begin(), candidates.end(), j) == candidates.end()) {
          candidates.push_back(j);
        }
      }
    };
    if (tree.root) {
      collect(x, y);
      // The leaf grid of the tree, also beyond its square: a point outside it still finds
      // the leaves along the square's side next to it, and nothing farther.
      const double s = tree.finest_size;
      const double lx = tree.origin.x + std::floor((x - tree.origin.x) / s) * s;
      const double ly = tree.origin.y + std::floor((y - tree.origin.y) / s) * s;
      const double around[3] = {-probe_offset, 0.5 * s, s + probe_offset};
      for (double dy : around) {
        for (double dx : around) {
          if (dx == 0.5 * s && dy == 0.5 * s) continue;
          collect(lx + dx, ly + dy);
        }
      }
    }
    int32_t best = 0;
    bool best_inside = false;
    double best_distance = std::numeric_limits<double>::infinity();
    for (int32_t j : candidates) {
      if (areas.values(j) < smallest_area) continue;
      const std::vector<const VERTEX*>& ring = rings[size_t(j - 1)];
      const bool inside = ring.size() >= 3 && ring_holds(ring, x, y);
      const VERTEX& c = *centres.vertex_with_values(j).vertex;
      const double d = distance_method == 1 ? std::hypot(x - c.x, y - c.y)
                                            : (inside ? 0.0 : ring_distance(ring, x, y));
      // A zone that holds the point beats every zone that does not; then the nearer wins.
      if ((inside && !best_inside) || (inside == best_inside && d < best_distance)) {
        best = j;
        best_inside = inside;
        best_distance = d;
      }
    }
    std::string value = "X";
    double area = 0.0;
    int32_t zone = 0;
    if (best > 0) {
      zone = outlines[size_t(best - 1)].zone;
      ++counts(zone);
      area = areas.values(best);
      const DYNAMIC_LIST_OF_PARAM& a = centres.vertex_with_values(best).values(1);
      if (column >= 1 && column <= a.count) value = a.params(column).value;
    } else {
      best_distance = -1.0;
    }
    smallest_distance(i) = best_distance;
    const std::string area_text = double_to_text(area);
    if (rows != nullptr) {
      (*rows)(i, 1) = value;
      (*rows)(i, 2) = area_text;
    }
    if (point.values.size() < 1) point.values = Array1<DYNAMIC_LIST_OF_PARAM>(1);
    DYNAMIC_LIST_OF_PARAM& attributes = point.values(1);
    attributes.add_parameter(value, attribute_name, std::nullopt, true);
    attributes.add_parameter(integer_to_text(zone), zone_number_attribute, std::nullopt, true);
    attributes.add_parameter(area_text, zone_area_attribute, std::nullopt, true);
  }
}

}  // namespace nolt
