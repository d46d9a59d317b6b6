// Shallow copies of zones and zone sets, the extent of a zone or of chosen zones, and the
// integral of a value along a vector with values.

#include <algorithm>
#include <vector>

#include "core/containers/sets.hpp"
#include "core/sorting/sorting.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

void merge_extent(double& xmin, double& xmax, double& ymin, double& ymax, double x1, double x2,
                  double y1, double y2) {
  xmin = std::min(xmin, x1);
  xmax = std::max(xmax, x2);
  ymin = std::min(ymin, y1);
  ymax = std::max(ymax, y2);
}

bool has_vectors(const ZONE& z, bool with_values) {
  return with_values ? z.vectors_with_values.count > 0 : z.vectors.count > 0;
}

}  // namespace

void ZONE::get_zone_extent(double& xmin, double& xmax, double& ymin, double& ymax,
                           bool with_values) const {
  const int32_t n = with_values ? vectors_with_values.count : vectors.count;
  bool first = true;
  for (int32_t k = 1; k <= n; ++k) {
    // A slot that holds no vector, or a vector with values without geometry, has no extent.
    double x1 = 1e300, x2 = -1e300, y1 = 1e300, y2 = -1e300;
    if (with_values) {
      const VECTOR_WITH_VALUES* o = vectors_with_values.items(k);
      if (o == nullptr || o->vector == nullptr) continue;
      o->get_vector_with_values_bounds(x1, x2, y1, y2);
    } else {
      const VECTOR* v = vectors.items(k);
      if (v == nullptr) continue;
      v->get_vector_bounds(x1, x2, y1, y2);
    }
    if (first) {
      xmin = x1, xmax = x2, ymin = y1, ymax = y2;
      first = false;
    } else {
      merge_extent(xmin, xmax, ymin, ymax, x1, x2, y1, y2);
    }
  }
}

void ZONES::get_selected_zones_extent(double& xmin, double& xmax, double& ymin, double& ymax,
                                      bool with_values,
                                      std::optional<std::span<const int32_t>> selected) const {
  std::vector<int32_t> chosen;
  if (selected) {
    chosen.assign(selected->begin(), selected->end());
  } else {
    for (int32_t i = 1; i <= zones.count; ++i) chosen.push_back(i);
  }
  bool first_zone = true;
  for (const int32_t i : chosen) {
    if (i < 1 || i > zones.count) continue;  // no such zone
    const ZONE& z = zones.zone(i);
    if (first_zone) {
      z.get_zone_extent(xmin, xmax, ymin, ymax, with_values);
      first_zone = false;
    } else if (has_vectors(z, with_values)) {
      // Neutral start: a zone whose slots hold no geometry leaves the extent as it is.
      double x1 = 1e300, x2 = -1e300, y1 = 1e300, y2 = -1e300;
      z.get_zone_extent(x1, x2, y1, y2, with_values);
      merge_extent(xmin, xmax, ymin, ymax, x1, x2, y1, y2);
    }
  }
}

void ZONE::copy_zone(const ZONE& source) { copy_zone_selection(source); }

void ZONE::copy_zone_selection(const ZONE& source,
                               std::optional<std::span<const int32_t>> vector_numbers,
                               std::optional<std::span<const int32_t>> values_numbers) {
  if (&source == this) return;
  // The source's objects may be this zone's too: they are taken before this zone drops its own.
  std::vector<VECTOR*> taken;
  std::vector<VECTOR_WITH_VALUES*> taken_values;
  // Without numbers every entry; with numbers those entries, an empty list none.
  const auto pick = [](const std::optional<std::span<const int32_t>>& numbers, int32_t count,
                       auto&& at) {
    if (!numbers) {
      for (int32_t k = 1; k <= count; ++k) at(k);
    } else {
      for (const int32_t k : *numbers) {
        if (k >= 1 && k <= count) at(k);
      }
    }
  };
  pick(vector_numbers, source.vectors.count, [&](int32_t k) {
    VECTOR* v = source.vectors.items(k);
    taken.push_back(v);
    if (v != nullptr) ++v->ref_count;
  });
  pick(values_numbers, source.vectors_with_values.count, [&](int32_t k) {
    VECTOR_WITH_VALUES* o = source.vectors_with_values.items(k);
    taken_values.push_back(o);
    if (o != nullptr) ++o->nb_holders;
  });
  parent = nullptr;
  release_vectors();
  vectors.init_vector_list();
  vectors_with_values.init_vector_with_values_list();
  // The holds taken above become the lists' own.
  for (VECTOR* v : taken) {
    vectors.grow_vector_list(1);
    vectors.items(vectors.count) = v;
  }
  for (VECTOR_WITH_VALUES* o : taken_values) {
    vectors_with_values.grow_vector_with_values_list(1);
    vectors_with_values.items(vectors_with_values.count) = o;
  }
  name = source.name;
  parent = source.parent;
  position = source.position;
  in_use = source.in_use;
}

void ZONES::assign_zones(const ZONES& source) {
  if (&source == this) return;
  std::vector<ZONE*> taken;
  for (int32_t i = 1; i <= source.zones.count; ++i) {
    ZONE* z = source.zones.items(i);
    taken.push_back(z);
    if (z != nullptr) ++z->ref_count;
  }
  sort_grid.reset();
  zones.init_zone_list();
  for (ZONE* z : taken) {
    zones.grow_zone_list(1);
    zones.items(zones.count) = z;
  }
  translx = source.translx;
  transly = source.transly;
  with_z = source.with_z;
}

double VECTOR_WITH_VALUES::integrate_vector_values(int32_t n) {
  if (vector == nullptr || vector->nb_segments < 1) return 0.0;
  VECTOR& v = *vector;
  v.compute_vector_lengths();
  v.compute_segment_lengths();  // a ring's closing edge too
  double sum = 0.0;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t i = 1; i <= v.nb_segments && r != nullptr; ++i, r = r->next) {
    const int32_t j = i + 1 > v.nb_vertices ? 1 : i + 1;  // a ring comes back to its first
    if (values.size() < std::max(i, j)) break;
    sum += r->length * (values(i).get_double_at(n) + values(j).get_double_at(n)) / 2.0;
  }
  return sum;
}

}  // namespace nolt

namespace nolt {

void ZONES::sort_vector_end_points(DYNAMIC_SET_OF_DOUBLE& out) const {
  out = DYNAMIC_SET_OF_DOUBLE{};
  out.init_set_of_double(4);
  for (int k = 0; k < 4; ++k) out.add_list_to_set_of_double();
  DYNAMIC_LIST_OF_DOUBLE& x = out.members(1);
  DYNAMIC_LIST_OF_DOUBLE& y = out.members(2);
  DYNAMIC_LIST_OF_DOUBLE& zone_number = out.members(3);
  DYNAMIC_LIST_OF_DOUBLE& vector_number = out.members(4);
  const auto add = [&](const VERTEX& v, int32_t k, int32_t j) {
    x.add_to_list_of_double(v.x);
    y.add_to_list_of_double(v.y);
    zone_number.add_to_list_of_double(k);
    vector_number.add_to_list_of_double(j);
  };
  const auto add_ends = [&](const VECTOR* v, int32_t k, int32_t j) {
    if (v == nullptr || v->first_segment == nullptr) return;  // no vertex: no end
    add(*v->first_segment->vertex, k, j);
    add(*v->last_segment->vertex, k, -j);
  };
  for (int32_t k = 1; k <= zones.count; ++k) {
    const ZONE& z = zones.zone(k);
    for (int32_t j = 1; j <= z.vectors.count; ++j) add_ends(z.vectors.items(j), k, j);
    for (int32_t j = 1; j <= z.vectors_with_values.count; ++j) {
      const VECTOR_WITH_VALUES* o = z.vectors_with_values.items(j);
      add_ends(o != nullptr ? o->vector : nullptr, k, j);
    }
  }
  const int32_t n = x.count;
  quicksort_doubles_with_longs_and_more(1, n, x.values.data(), y.values.data(),
                                        zone_number.values.data(), vector_number.values.data(), n,
                                        n, n, n);
  // Runs of exactly equal x by y.
  for (int32_t start = 1; start <= n;) {
    int32_t end = start;
    while (end < n && x.values(end + 1) == x.values(start)) ++end;
    if (end > start) {
      quicksort_doubles_with_two_longs(start, end, y.values.data(), zone_number.values.data(),
                                       vector_number.values.data(), n, n, n);
    }
    start = end + 1;
  }
}

}  // namespace nolt
