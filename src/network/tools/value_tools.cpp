#include "network/tools/value_tools.hpp"

#include <cmath>
#include <memory>

#include "arrays/family/nolt_array.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "network/tools/value_lookup.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

namespace {

// An entry beyond the value array has no value below the threshold: it is left out rather
// than read beyond the array.
bool kept(std::optional<double> threshold, const Array1<double>* values, int32_t i) {
  return !threshold || (values && i <= values->size() && (*values)(i) < *threshold);
}

// A fresh list that grows once to exactly n entries.
void start_list(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& target, int32_t n) {
  target.init_vertex_with_values_list();
  if (n > 0) target.increment = n;
}

void append_vertex(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& target, double x, double y, double z) {
  auto v = std::make_unique<VERTEX>();
  v->set_vertex(x, y, z);
  auto* w = new VERTEX_WITH_VALUES;
  w->init_vertex_with_values(v.release(), true, true);
  target.add_vertex_with_values_to_list(w);
}

int32_t count_kept(int32_t n, std::optional<double> threshold, const Array1<double>* values) {
  int32_t k = 0;
  for (int32_t i = 1; i <= n; ++i) k += kept(threshold, values, i) ? 1 : 0;
  return k;
}

// The first value group of item i of a list, or none when the list has no such item or the
// item no group: a layer shorter than its value array leaves the rest out.
DYNAMIC_LIST_OF_PARAM* first_group_of(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list, int64_t i) {
  if (i < 1 || i > list.count || list.items(i) == nullptr) return nullptr;
  Array1<DYNAMIC_LIST_OF_PARAM>& groups = list.items(i)->values;
  return groups.size() >= 1 ? &groups(1) : nullptr;
}

// Appends a named value, never replacing one of the same name.
void append_named_value(DYNAMIC_LIST_OF_PARAM& group, std::string_view text, std::string_view name) {
  group.add_parameter(text, std::nullopt, std::nullopt, true);
  group.params(group.count).name = std::string(name.substr(0, std::min<size_t>(name.size(), 255)));
}

}  // namespace

void make_vertex_list_from_coordinates(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& target,
                                       const Array1<double>& x, const Array1<double>& y,
                                       const Array1<double>* z, std::optional<double> threshold,
                                       const Array1<double>* values) {
  const int32_t n = static_cast<int32_t>(std::min(x.size(), y.size()));
  start_list(target, count_kept(n, threshold, values));
  for (int32_t i = 1; i <= n; ++i) {
    // A point beyond the elevation array stands at 0, as without one.
    const double zi = z && i <= z->size() ? (*z)(i) : 0.0;
    if (kept(threshold, values, i)) append_vertex(target, x(i), y(i), zi);
  }
}

void make_vertex_list_from_list(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& target,
                                const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& source,
                                std::optional<double> threshold, const Array1<double>* values) {
  const int32_t n = source.count;
  start_list(target, count_kept(n, threshold, values));
  for (int32_t i = 1; i <= n; ++i) {
    if (!kept(threshold, values, i)) continue;
    const VERTEX& v = *source.items(i)->vertex;
    append_vertex(target, v.x, v.y, v.z);
  }
}

void copy_named_values_between_vertex_lists(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& target,
                                            const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& source,
                                            const std::vector<std::string>& names,
                                            std::optional<double> threshold,
                                            const Array1<double>* values) {
  if (target.count == 0) make_vertex_list_from_list(target, source, threshold, values);
  std::vector<int32_t> positions;
  for (const std::string& name : names) positions.push_back(find_element_by_name(name, source));
  int32_t paired = 0;
  for (int32_t i = 1; i <= source.count; ++i) {
    if (!kept(threshold, values, i)) continue;
    const int32_t t = threshold ? ++paired : i;
    DYNAMIC_LIST_OF_PARAM* to = first_group_of(target, t);
    const DYNAMIC_LIST_OF_PARAM* from = first_group_of(source, i);
    if (to == nullptr || from == nullptr) continue;
    for (size_t k = 0; k < names.size(); ++k) {
      // A name that the source does not carry has no value to copy.
      if (positions[k] < 1 || positions[k] > from->count) continue;
      append_named_value(*to, from->params(positions[k]).value, names[k]);
    }
  }
}

void add_classed_values_to_vertices(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                    const Array1<double>& values, std::string_view name,
                                    const Array1<double>* class_bounds) {
  int32_t j = 0;
  for (int64_t i = 1; i <= values.size(); ++i) {
    double x = values(i);
    if (class_bounds && class_bounds->size() > 0) {
      const Array1<double>& b = *class_bounds;
      const int64_t m = b.size();
      if (m == 1) {
        x = b(1);
      } else {
        if (x >= b(m)) continue;
        double classed = b(1);
        for (int64_t k = m; k >= 2; --k) {
          if (b(k - 1) <= x && x < b(k)) {
            classed = b(k);
            break;
          }
        }
        x = classed;
      }
    }
    DYNAMIC_LIST_OF_PARAM* group = first_group_of(list, ++j);
    if (group == nullptr) break;
    append_named_value(*group, integer_to_text(detail::truncate_int32(x)), name);
  }
}

std::string terrain_class_text(double mean_elevation) {
  // Held within 32 bits: an elevation that is no number or far out takes an end class.
  const int32_t rounded = detail::nearest_int32(mean_elevation);
  const int32_t cls = rounded / 5 * 5;
  const std::string text = integer_to_text(cls);
  return cls < 100 ? "0" + text : text;
}

void set_vector_end_elevations_from_dem(ZONES& zones, const NOLT_REAL_2D& terrain,
                                        std::optional<bool> with_class) {
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    ZONE& zone = zones.zones.zone(z);
    if (zone.vectors_with_values.count < 1) continue;
    VECTOR& v = *zone.vectors_with_values.vector_with_values(1).vector;
    if (v.first_segment == nullptr) continue;
    VERTEX* ends[2] = {v.first_segment->vertex, (v.closed || v.last_segment == nullptr ? v.first_segment : v.last_segment)->vertex};
    for (VERTEX* e : ends) {
      const int32_t i = coordinate_to_index(e->x, terrain.origx, terrain.dx);
      const int32_t j = coordinate_to_index(e->y, terrain.origy, terrain.dy);
      // An end outside the grid has no terrain value: it keeps its elevation.
      if (i < 1 || j < 1 || i > terrain.values.size(1) || j > terrain.values.size(2)) continue;
      // Nor has a cell marked missing (the grid's no-data value, or no number): -9999 m is no
      // elevation a pipe end could take, so the end keeps its own. A grid whose no-data value
      // is 0 names none: its zeros are elevations, as the image readers take them.
      const float cell = terrain.values(i, j);
      const bool nodata = terrain.nullvalue != 0.0f && is_nodata_value(cell, terrain.nullvalue);
      if (std::isnan(cell) || nodata) continue;
      e->z = static_cast<double>(cell);
    }
    if (!with_class.value_or(false)) continue;
    const std::string text = terrain_class_text(0.5 * (ends[0]->z + ends[1]->z));
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      append_named_value(zone.vectors_with_values.vector_with_values(k).values(1), text, "MNT");
    }
  }
}

}  // namespace nolt
