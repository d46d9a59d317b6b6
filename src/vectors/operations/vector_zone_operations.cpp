// Operations of the vector, zone and zone-set tables built on the model's own: reordering,
// cutting into pieces and side lines of a vector, the nearest point on it; copying and
// refreshing the vectors of a zone; counts, bounds, orders, the point search and the
// projection over a zone set, and the cut of half-lines at their junctions.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "core/text/lexical_sort.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// A point within this distance of a vector's outline lies on it (metres).
constexpr double on_vector_tolerance = 1e-8;

// A new vertex owned by the records of the vector that takes it.
VERTEX* new_owned_vertex(double x, double y, double z, int32_t nb_coords) {
  auto* v = new VERTEX;
  v->set_vertex(x, y, z, nb_coords);
  v->owned_by_records = true;
  return v;
}

// The vector whose records are walked: the plain vector k, or the vector of the vector with
// values k (null when it has none).
VECTOR* vector_in_list(ZONE& zone, bool with_values, int32_t k) {
  return with_values ? zone.vectors_with_values.vector_with_values(k).vector
                     : &zone.vectors.vector(k);
}
int32_t list_count(const ZONE& zone, bool with_values) {
  return with_values ? zone.vectors_with_values.count : zone.vectors.count;
}

// Calls visit(zone number, with_values, position in its list, vector) for every vector with a
// vertex, zone by zone, plain vectors before vectors with values; a visit that returns true
// ends the walk.
template <class Visit>
void walk_zone_vectors(ZONES& set, Visit visit) {
  for (int32_t i = 1; i <= set.zones.count; ++i) {
    ZONE& z = set.zones.zone(i);
    for (const bool values : {false, true}) {
      for (int32_t k = 1; k <= list_count(z, values); ++k) {
        VECTOR* v = vector_in_list(z, values, k);
        if (v == nullptr || v->first_segment == nullptr) continue;
        if (visit(i, values, k, *v)) return;
      }
    }
  }
}

// A copy of `source` on new vertices, with its name, attributes and area.
VECTOR* copy_on_new_vertices(const VECTOR& source) {
  auto* copy = new VECTOR;
  const SEGMENT_PTR* r = source.first_segment;
  for (int32_t k = 0; k < source.nb_vertices && r != nullptr; ++k, r = r->next) {
    const VERTEX& p = *r->vertex;
    copy->add_vertex_to_vector(*new_owned_vertex(p.x, p.y, p.z, p.nb_coords));
  }
  if (source.closed) copy->close_vector();
  copy->copy_vector_attributes(source);
  copy->name = source.name;
  copy->area = source.area;
  return copy;
}

// Stable reorder of list items 1..n by `before`.
template <class T, class Before>
void stable_reorder(Array1<T*>& items, int32_t n, Before before) {
  std::vector<T*> order;
  order.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 1; i <= n; ++i) order.push_back(items(i));
  std::stable_sort(order.begin(), order.end(), before);
  for (int32_t i = 1; i <= n; ++i) items(i) = order[static_cast<size_t>(i - 1)];
}

bool name_precedes(const std::string& a, const std::string& b) {
  return LexicalSort::lexically_precedes(a, b, true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vector

void VECTOR::sort_vector_vertices(std::optional<int32_t> selector) {
  if (first_segment == nullptr) return;
  if (selector) set_record_keys(*selector);
  SEGMENT_PTR* start = first_segment;
  SEGMENT_PTR* end = is_ring() ? first_segment->previous : last_segment;
  sort_vector_records_by_key(start, end);
}

std::vector<std::unique_ptr<VECTOR>> VECTOR::split_vector_by_length(double length,
                                                                    bool plan_view) const {
  if (!(length > 0.0)) {
    stop("ERROR in split_vector_by_length: the length " + std::to_string(length) +
         " is not positive");
  }
  std::vector<std::unique_ptr<VECTOR>> pieces;
  if (first_segment == nullptr) return pieces;
  const auto new_piece = [&]() {
    auto piece = std::make_unique<VECTOR>();
    piece->copy_vector_attributes(*this);
    piece->closed = false;
    piece->name = name;
    pieces.push_back(std::move(piece));
    return pieces.back().get();
  };
  const auto add_copy = [](VECTOR& piece, const VERTEX& p) {
    piece.add_vertex_to_vector(*new_owned_vertex(p.x, p.y, p.z, p.nb_coords));
  };
  VECTOR* piece = new_piece();
  add_copy(*piece, *first_segment->vertex);
  double covered = 0.0;  // along the current piece
  const SEGMENT_PTR* r = first_segment;
  for (int32_t s = 0; s < nb_segments && r != nullptr && r->next != nullptr; ++s, r = r->next) {
    const VERTEX& a = *r->vertex;
    const VERTEX& b = *r->next->vertex;
    const int32_t dim = plan_view ? 2 : a.nb_coords;
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double segment = dim == 1   ? std::fabs(dx)
                           : dim == 2 ? std::hypot(dx, dy)
                                      : std::sqrt(dx * dx + dy * dy + dz * dz);
    // Cuts inside the segment, each at `length` from the piece's start.
    double done = 0.0;  // along this segment
    while (segment - done > length - covered + on_vector_tolerance) {
      done += length - covered;
      const double f = done / segment;
      VERTEX* cut = new_owned_vertex(a.x + f * dx, a.y + f * dy, a.z + f * dz, a.nb_coords);
      piece->add_vertex_to_vector(*cut);
      piece = new_piece();
      add_copy(*piece, *cut);
      covered = 0.0;
    }
    covered += segment - done;
    add_copy(*piece, b);
    // A piece that reaches its length on the segment's end ends there, unless it is the last.
    const bool last = s + 1 == nb_segments || r->next->next == nullptr;
    if (!last && covered > length - on_vector_tolerance) {
      piece = new_piece();
      add_copy(*piece, b);
      covered = 0.0;
    }
  }
  return pieces;
}

void VECTOR::make_side_vectors(double distance, std::unique_ptr<VECTOR>& left,
                               std::unique_ptr<VECTOR>& right) const {
  left = std::make_unique<VECTOR>();
  right = std::make_unique<VECTOR>();
  std::vector<const VERTEX*> p;
  const SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) p.push_back(r->vertex);
  const auto n = static_cast<int64_t>(p.size());
  // Unit normal on the right of the segment from p[i] to p[j]; (0, 0) for a point.
  const auto normal = [&](int64_t i, int64_t j, double& nx, double& ny) {
    const double dx = p[j]->x - p[i]->x, dy = p[j]->y - p[i]->y;
    const double l = std::hypot(dx, dy);
    nx = l > 0.0 ? dy / l : 0.0;
    ny = l > 0.0 ? -dx / l : 0.0;
  };
  const bool ring = closed && n >= 3;
  for (int64_t k = 0; k < n; ++k) {
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    if (k > 0) {
      normal(k - 1, k, ax, ay);
    } else if (ring) {
      normal(n - 1, 0, ax, ay);
    }
    if (k + 1 < n) {
      normal(k, k + 1, bx, by);
    } else if (ring) {
      normal(n - 1, 0, bx, by);
    }
    double mx = ax + bx, my = ay + by;
    double l = std::hypot(mx, my);
    // A line that turns right back: the normal of the segment arriving.
    if (!(l > 1e-12)) {
      mx = ax != 0.0 || ay != 0.0 ? ax : bx;
      my = ax != 0.0 || ay != 0.0 ? ay : by;
      l = std::hypot(mx, my);
    }
    if (l > 0.0) mx /= l, my /= l;
    const VERTEX& v = *p[static_cast<size_t>(k)];
    left->add_vertex_to_vector(
        *new_owned_vertex(v.x - distance * mx, v.y - distance * my, v.z, v.nb_coords));
    right->add_vertex_to_vector(
        *new_owned_vertex(v.x + distance * mx, v.y + distance * my, v.z, v.nb_coords));
  }
  for (VECTOR* side : {left.get(), right.get()}) {
    if (closed) side->close_vector();
    side->copy_vector_attributes(*this);
  }
}

VERTEX VECTOR::nearest_point_on_vector(double x, double y, double* distance) {
  VERTEX nearest;
  nearest.set_vertex(0.0, 0.0);
  double d = 1e100;
  SEGMENT_PTR* s = find_nearest_segment(x, y, nullptr, nullptr, 2, &d);
  if (s != nullptr) {
    VERTEX p;
    p.set_vertex(x, y);
    d = distance_to_segment(p, *s, &nearest, 2);
    nearest.nb_coords = 2;
  }
  if (distance != nullptr) *distance = d;
  return nearest;
}

// ---------------------------------------------------------------------------------------------
// Zone

void ZONE::copy_zone_vectors(const ZONE& source) {
  if (&source == this) return;
  for (int32_t k = 1; k <= source.vectors.count; ++k) {
    VECTOR* copy = copy_on_new_vertices(source.vectors.vector(k));
    copy->parent_zone = this;
    vectors.add_vector_to_list(copy);
    copy->position = vectors.count;
  }
  for (int32_t k = 1; k <= source.vectors_with_values.count; ++k) {
    const VECTOR_WITH_VALUES& from = source.vectors_with_values.vector_with_values(k);
    VECTOR* copy = from.vector != nullptr ? copy_on_new_vertices(*from.vector) : nullptr;
    auto* holder = new VECTOR_WITH_VALUES;
    holder->init_vector_with_values(copy, from.one_set, true);
    holder->assign_vector_with_values(from);
    holder->owns_vector = copy != nullptr;
    vectors_with_values.add_vector_with_values_to_list(holder);
    if (copy != nullptr) {
      copy->parent_zone = this;
      copy->position = vectors_with_values.count;
    }
  }
}

void ZONE::update_zone_vectors() {
  vectors.renumber_vector_list();
  vectors_with_values.renumber_vector_with_values_list();
  for (const bool with_values : {false, true}) {
    for (int32_t k = 1; k <= list_count(*this, with_values); ++k) {
      VECTOR* v = vector_in_list(*this, with_values, k);
      if (v == nullptr || v->first_segment == nullptr) continue;
      v->compute_vector_lengths();
      if (v->closed) {
        v->compute_segment_lengths();
        v->compute_area_and_rotation();
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Zone set

int32_t ZONES::count_zone_vectors() const {
  int32_t n = 0;
  for (int32_t i = 1; i <= zones.count; ++i) {
    n += zones.zone(i).vectors.count + zones.zone(i).vectors_with_values.count;
  }
  return n;
}

void ZONES::update_zones_bounds() {
  for (int32_t i = 1; i <= zones.count; ++i) {
    ZONE& z = zones.zone(i);
    z.xmin = z.ymin = 1e300;
    z.xmax = z.ymax = -1e300;
    z.get_zone_extent(z.xmin, z.xmax, z.ymin, z.ymax, z.vectors.count == 0);
  }
}

void ZONES::sort_zones(std::span<const double> keys) {
  if (static_cast<int64_t>(keys.size()) != zones.count) {
    stop("ERROR in sort_zones: " + std::to_string(keys.size()) + " keys for " +
         std::to_string(zones.count) + " zones");
  }
  // The key of each zone, by the zone's place before the sort.
  std::vector<int32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return keys[static_cast<size_t>(a - 1)] < keys[static_cast<size_t>(b - 1)];
  });
  std::vector<ZONE*> before(order.size());
  for (int32_t i = 1; i <= zones.count; ++i) before[static_cast<size_t>(i - 1)] = zones.items(i);
  for (int32_t i = 1; i <= zones.count; ++i) {
    zones.items(i) = before[static_cast<size_t>(order[static_cast<size_t>(i - 1)] - 1)];
    zones.items(i)->position = i;
  }
}

void ZONES::intersect_zones(DYNAMIC_LIST_OF_VERTEX& points,
                            const Array1<DYNAMIC_LIST_OF_INTEGER>& lines,
                            const Array1<DYNAMIC_LIST_OF_DOUBLE>& abscissae, int32_t n,
                            [[maybe_unused]] double distance) {
  if (zones.count < 1) return;
  ZONE& zone = zones.zone(1);
  const int32_t m = zone.vectors.count;
  // Per line, the junction of its smallest abscissa.
  std::vector<int32_t> junction_of(size_t(m) + 1, 0);
  std::vector<double> cut_at(size_t(m) + 1, std::numeric_limits<double>::infinity());
  for (int32_t q = 1; q <= n && q <= points.count; ++q) {
    const DYNAMIC_LIST_OF_INTEGER& l = lines(q);
    const DYNAMIC_LIST_OF_DOUBLE& s = abscissae(q);
    for (int32_t p = 1; p <= l.count && p <= s.count; ++p) {
      const int32_t v = l.values(p);
      if (v < 1 || v > m) continue;
      if (s.values(p) < cut_at[v]) {
        cut_at[v] = s.values(p);
        junction_of[v] = q;
      }
    }
  }
  for (int32_t v = 1; v <= m; ++v) {
    if (junction_of[v] == 0) continue;
    VECTOR& line = zone.vectors.vector(v);
    if (line.first_segment == nullptr || line.closed) continue;
    line.compute_vector_lengths(nullptr, nullptr, true);
    // The last record before the cut; the line's start always stays.
    SEGMENT_PTR* keep = line.first_segment;
    while (keep->next != nullptr && keep->next->sort_key < cut_at[v]) keep = keep->next;
    VERTEX& junction = points.vertex(junction_of[v]);
    junction.owned_by_records = true;
    line.add_vertex_to_vector(junction);
    while (keep->next != line.last_segment) line.remove_segment(keep->next, true);
  }
}

void ZONES::update_zones_vectors() {
  for (int32_t i = 1; i <= zones.count; ++i) zones.zone(i).update_zone_vectors();
}

bool ZONES::find_zone_at_point(double x, double y, int32_t& zone, int32_t& vector,
                               bool* with_values) {
  VERTEX p;
  p.set_vertex(x, y);
  zone = 0;
  vector = 0;
  if (with_values != nullptr) *with_values = false;
  walk_zone_vectors(*this, [&](int32_t i, bool values, int32_t k, VECTOR& v) {
    double d = 1e100;
    v.find_nearest_segment(x, y, nullptr, nullptr, 2, &d);
    if (d > on_vector_tolerance && !(v.closed && is_vertex_inside_vector(p, v))) return false;
    zone = i;
    vector = k;
    if (with_values != nullptr) *with_values = values;
    return true;
  });
  return zone != 0;
}

VERTEX ZONES::project_point_on_zones(double x, double y, double* distance, int32_t* zone,
                                     int32_t* vector, bool* with_values) {
  VERTEX best;
  best.set_vertex(0.0, 0.0);
  double best_distance = 1e100;
  int32_t best_zone = 0, best_vector = 0;
  bool best_values = false;
  walk_zone_vectors(*this, [&](int32_t i, bool values, int32_t k, VECTOR& v) {
    double d = 1e100;
    const VERTEX foot = v.nearest_point_on_vector(x, y, &d);
    if (d < best_distance) {
      best_distance = d;
      best.copy_vertex(foot);
      best_zone = i;
      best_vector = k;
      best_values = values;
    }
    return false;
  });
  if (distance != nullptr) *distance = best_distance;
  if (zone != nullptr) *zone = best_zone;
  if (vector != nullptr) *vector = best_vector;
  if (with_values != nullptr) *with_values = best_values;
  return best;
}

void ZONES::update_all_zones() {
  update_zones_vectors();
  update_zones_bounds();
}

void ZONES::sort_zones_by_name() {
  stable_reorder(zones.items, zones.count,
                 [](const ZONE* a, const ZONE* b) { return name_precedes(a->name, b->name); });
  for (int32_t i = 1; i <= zones.count; ++i) {
    ZONE& z = zones.zone(i);
    z.position = i;
    stable_reorder(z.vectors.items, z.vectors.count, [](const VECTOR* a, const VECTOR* b) {
      return name_precedes(a->name, b->name);
    });
    stable_reorder(z.vectors_with_values.items, z.vectors_with_values.count,
                   [](const VECTOR_WITH_VALUES* a, const VECTOR_WITH_VALUES* b) {
                     // A holder without vector sorts as a blank name.
                     return name_precedes(a->vector != nullptr ? a->vector->name : std::string(),
                                          b->vector != nullptr ? b->vector->name : std::string());
                   });
    z.vectors.renumber_vector_list();
    z.vectors_with_values.renumber_vector_with_values_list();
  }
}

}  // namespace nolt
