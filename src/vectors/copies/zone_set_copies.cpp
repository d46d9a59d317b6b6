// Zone-set copies, duplicate first segments, nearest vertices and the simplification of a tree
// network (a copy cleaned as trees).
#include "vectors/copies/zone_set_copies.hpp"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {

namespace {

// The vector at position j of the list the flag selects; nullptr when it has none.
VECTOR* vector_of(const ZONE& zone, int32_t j, bool with_values) {
  if (with_values) {
    const VECTOR_WITH_VALUES* o = zone.vectors_with_values.items(j);
    return o != nullptr ? o->vector : nullptr;
  }
  return zone.vectors.items(j);
}
int32_t count_of(const ZONE& zone, bool with_values) {
  return with_values ? zone.vectors_with_values.count : zone.vectors.count;
}

// The first two vertices of a vector, or false when it has fewer.
bool first_segment(const VECTOR* v, const VERTEX*& a, const VERTEX*& b) {
  if (v == nullptr || v->nb_vertices < 2 || v->first_segment == nullptr || v->first_segment->next == nullptr) {
    return false;
  }
  a = v->first_segment->vertex;
  b = v->first_segment->next->vertex;
  return true;
}

// The segment a-b against c-d, either way round, each comparison in the tested vertex's
// dimension.
bool same_segment(const VERTEX& a, const VERTEX& b, const VERTEX& c, const VERTEX& d) {
  return (vertices_coincide(a, c, true) && vertices_coincide(b, d, true)) ||
         (vertices_coincide(a, d, true) && vertices_coincide(b, c, true));
}

// Vectors by the cells of their first two vertices, cells much wider than the tolerance: a
// vertex within 1e-8 of another lies in its cell or a neighbouring one. Two keys: x alone, for
// the one-coordinate vertices that compare x only, and x with y for the others.
class FirstSegmentIndex {
 public:
  FirstSegmentIndex(const ZONES& set, bool with_values) {
    for (int32_t i = 1; i <= set.zones.count; ++i) {
      const ZONE& zone = set.zones.zone(i);
      for (int32_t j = 1; j <= count_of(zone, with_values); ++j) {
        const VERTEX *a = nullptr, *b = nullptr;
        if (!first_segment(vector_of(zone, j, with_values), a, b)) continue;
        for (const VERTEX* v : {a, b}) {
          const auto cx = cell(v->x);
          const auto cy = cell(v->y);
          // A coordinate too large for a cell (or NaN, equal to nothing): the index cannot
          // answer for this set, the caller tests every pair.
          if (!cx.has_value() || !cy.has_value()) whole_ = false;
          if (!cx.has_value()) continue;
          file(by_x_, *cx, {i, j});
          if (cy.has_value()) file(by_xy_, key(*cx, *cy), {i, j});
        }
      }
    }
  }
  // False when some first-segment vertex has no cell: near() would miss its partners.
  bool whole() const { return whole_; }
  // Calls f(zone, vector) for every vector filed near the vertex, in its dimension (possibly
  // more than once).
  template <class F>
  void near(const VERTEX& v, F&& f) const {
    const auto cx = cell(v.x);
    if (!cx.has_value()) return;
    const auto cy = cell(v.y);
    for (int64_t i = *cx - 1; i <= *cx + 1; ++i) {
      if (v.nb_coords == 1) {
        visit(by_x_, i, f);
      } else if (cy.has_value()) {
        for (int64_t j = *cy - 1; j <= *cy + 1; ++j) visit(by_xy_, key(i, j), f);
      }
    }
  }

 private:
  using Cells = std::unordered_map<int64_t, std::vector<std::pair<int32_t, int32_t>>>;
  static std::optional<int64_t> cell(double c) {
    const double k = std::floor(c / 1e-6);
    if (!(std::fabs(k) < 1e18)) return std::nullopt;  // NaN coincides with nothing
    return static_cast<int64_t>(k);
  }
  static int64_t key(int64_t i, int64_t j) {
    return static_cast<int64_t>(static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ULL ^
                                static_cast<uint64_t>(j));
  }
  static void file(Cells& cells, int64_t k, std::pair<int32_t, int32_t> item) {
    std::vector<std::pair<int32_t, int32_t>>& list = cells[k];
    if (list.empty() || list.back() != item) list.push_back(item);
  }
  template <class F>
  static void visit(const Cells& cells, int64_t k, F&& f) {
    const auto found = cells.find(k);
    if (found == cells.end()) return;
    for (const auto& [i, j] : found->second) f(i, j);
  }
  Cells by_x_, by_xy_;
  bool whole_ = true;
};

// The plane distance by hypot: within an ulp of the true distance and finite for far
// coordinates; a tie is a tie of distances so rounded (the earliest vertex keeps it).
double distance_to_query(const VERTEX& v, double x, std::optional<double> y) {
  if (!y.has_value()) return std::fabs(v.x - x);
  return std::hypot(v.x - x, v.y - *y);
}

}  // namespace

std::unique_ptr<TREE_ZONES> copy_zones(const ZONES& set) {
  auto copy = std::make_unique<TREE_ZONES>();
  for (int32_t i = 1; i <= set.zones.count; ++i) {
    auto* zone = new ZONE;
    zone->parent = copy.get();
    zone->explode_zone_into_segments(set.zones.zone(i));
    copy->zones.add_zone_to_list(zone);
  }
  return copy;
}

bool check_zone_vector_kinds(const ZONES& set) {
  int64_t plain = 0, with_values = 0;
  for (int32_t i = 1; i <= set.zones.count; ++i) {
    plain += set.zones.zone(i).vectors.count;
    with_values += set.zones.zone(i).vectors_with_values.count;
  }
  if (plain == 0) return with_values >= 1;
  if (with_values == 0) return false;
  write_list() << "La zone contient a la fois des vector et des vector_with_values";
  wait_for_enter();
  return with_values > plain;
}

bool is_vector_first_segment_unique(const ZONES& set, int32_t zone, int32_t vector,
                                    bool with_values) {
  const VERTEX *a = nullptr, *b = nullptr;
  if (!first_segment(vector_of(set.zones.zone(zone), vector, with_values), a, b)) return true;
  for (int32_t k = 1; k <= set.zones.count; ++k) {
    const ZONE& z = set.zones.zone(k);
    for (int32_t m = 1; m <= count_of(z, with_values); ++m) {
      if (k == zone && m == vector) continue;
      const VECTOR* v = vector_of(z, m, with_values);
      const VERTEX *c = nullptr, *d = nullptr;
      if (v == nullptr || !v->used || !first_segment(v, c, d)) continue;
      if (same_segment(*a, *b, *c, *d)) return false;
    }
  }
  return true;
}

void unflag_duplicate_vectors(ZONES& set, bool with_values) {
  // The same test as is_vector_first_segment_unique, asked only of the vectors filed near the
  // first vertex: a partner's first or second vertex must coincide with it.
  const FirstSegmentIndex index(set, with_values);
  for (int32_t i = 1; i <= set.zones.count; ++i) {
    const ZONE& zone = set.zones.zone(i);
    for (int32_t j = 1; j <= count_of(zone, with_values); ++j) {
      VECTOR* v = vector_of(zone, j, with_values);
      const VERTEX *a = nullptr, *b = nullptr;
      if (v == nullptr || !v->used || !first_segment(v, a, b)) continue;
      if (!index.whole()) {
        v->used = is_vector_first_segment_unique(set, i, j, with_values);
        continue;
      }
      bool unique = true;
      index.near(*a, [&](int32_t k, int32_t m) {
        if (!unique || (k == i && m == j)) return;
        const VECTOR* other = vector_of(set.zones.zone(k), m, with_values);
        const VERTEX *c = nullptr, *d = nullptr;
        if (other == nullptr || !other->used || !first_segment(other, c, d)) return;
        if (same_segment(*a, *b, *c, *d)) unique = false;
      });
      v->used = unique;
    }
  }
}

bool vertices_coincide(const VERTEX& a, const VERTEX& b, std::optional<bool> tolerance) {
  const double t = tolerance.has_value() ? 1e-8 : 0.0;
  if (!(std::fabs(a.x - b.x) <= t)) return false;
  if (a.nb_coords == 1) return true;
  if (!(std::fabs(a.y - b.y) <= t)) return false;
  if (a.nb_coords == 2) return true;
  return std::fabs(a.z - b.z) <= t;
}

VERTEX* nearest_vertex_of_vector(VECTOR& vector, double x, std::optional<double> y,
                                 SEGMENT_PTR* start, SEGMENT_PTR* end, double* distance) {
  SEGMENT_PTR* r = start != nullptr ? start : vector.first_segment;
  // A ring is searched whole: its default end is the record before its first (its `last` is
  // its first record, which would end the walk at once).
  const bool ring = vector.first_segment != nullptr && vector.first_segment->previous != nullptr;
  SEGMENT_PTR* stop = end != nullptr ? end : ring ? vector.first_segment->previous : vector.last_segment;
  VERTEX* best = nullptr;
  double best_distance = 1e100;
  auto consider = [&](SEGMENT_PTR* record) {
    if (record == nullptr || record->vertex == nullptr) return;
    const double d = distance_to_query(*record->vertex, x, y);
    if (d < best_distance) {
      best_distance = d;
      best = record->vertex;
    }
  };
  // Bounded by the chain's count: an end record that is not in the walk ends it at the last
  // record of an open chain or after one turn of a ring.
  for (int32_t k = 0; r != nullptr && r != stop && k < vector.nb_vertices; ++k, r = r->next) {
    consider(r);
  }
  consider(stop);
  if (distance != nullptr) *distance = best_distance;
  return best;
}

VERTEX* find_nearest_vertex_in_zones(const ZONES& set, double x, std::optional<double> y) {
  VERTEX* best = nullptr;
  double best_distance = 1e100;
  for (int32_t i = 1; i <= set.zones.count; ++i) {
    const ZONE& zone = set.zones.zone(i);
    const bool with_values = zone.vectors.count == 0;
    for (int32_t j = 1; j <= count_of(zone, with_values); ++j) {
      VECTOR* v = vector_of(zone, j, with_values);
      if (v == nullptr || v->nb_vertices < 1) continue;
      VERTEX* candidate = nearest_vertex_of_vector(*v, x, y);
      if (candidate == nullptr) continue;
      const double d = distance_to_query(*candidate, x, y);
      if (d < best_distance) {
        best_distance = d;
        best = candidate;
      }
    }
  }
  return best;
}

// The simplification chains the copy into a tree set with the tree cleaning: it lives with
// the copies, above the trees.
ZONES* TREE_ZONES::simplify_tree_network(double tolerance) {
  std::unique_ptr<TREE_ZONES> copy = copy_zones(*this);
  const bool with_values = check_zone_vector_kinds(*this);
  unflag_duplicate_vectors(*copy, with_values);
  copy->split_vectors_at_free_ends(with_values);
  copy->snap_tree_free_ends(tolerance, with_values);
  ZONES* out = copy->rebuild_trees_as_zones();
  copy->reset_trees();
  return out;
}

}  // namespace nolt
