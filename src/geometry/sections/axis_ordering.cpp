// The river axis resampled at a step, the sections located where their traces cross it, put
// in order along it and cut to their limits, and the segment lengths of the resampled axis.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "geometry/sections/section_text.hpp"

namespace nolt {

namespace {

// A new zone appended to the set.
ZONE& append_zone(ZONES& set) {
  auto* zone = new ZONE;
  zone->parent = &set;
  set.zones.add_zone_to_list(zone);
  return *zone;
}

void empty_zone_set(ZONES& set, const ZONES& like, bool is_3d) {
  set.zones.init_zone_list();
  set.translx = like.translx;
  set.transly = like.transly;
  set.with_z = is_3d;
}

// The trace segment through the polyline's first vertex: the polyline's first side crossed at
// its very start, which the crossing of a side leaves out (it counts a side from after its
// start, so that an inner vertex is found once, at the end of the side that arrives there).
// The crossing point and its distance along the polyline are set as for any other crossing. A
// closed polyline has its first vertex at the end of its closing side, where it is found.
bool crosses_at_first_vertex(VECTOR& polyline, SEGMENT_PTR& segment, VERTEX& crossing,
                             double& abscissa) {
  SEGMENT_PTR* first = polyline.first_segment;
  if (polyline.closed || first == nullptr || first->next == nullptr || first->vertex == nullptr ||
      first->next->vertex == nullptr || segment.vertex == nullptr || segment.next == nullptr ||
      segment.next->vertex == nullptr) {
    return false;
  }
  const VERTEX& a = *first->vertex;
  const VERTEX& b = *first->next->vertex;
  const VERTEX& s = *segment.vertex;
  const VERTEX& e = *segment.next->vertex;
  const double det = (b.y - a.y) * (e.x - s.x) - (b.x - a.x) * (e.y - s.y);
  if (det == 0.0) return false;
  const double f = ((s.y - a.y) * (e.x - s.x) - (s.x - a.x) * (e.y - s.y)) / det;
  const double g = ((s.y - a.y) * (b.x - a.x) - (s.x - a.x) * (b.y - a.y)) / det;
  if (!(f == 0.0 && g > 0.0 && g <= 1.0)) return false;
  const double x = (a.x + s.x + g * (e.x - s.x)) / 2.0;
  const double y = (a.y + s.y + g * (e.y - s.y)) / 2.0;
  segment.partner = first;
  crossing.set_vertex(x, y, 0.0, 2, 0, 0);
  crossing.owned_by_records = false;
  crossing.nb_detached = 0;
  abscissa = std::hypot(x - a.x, y - a.y) + first->sort_key;
  return true;
}

}  // namespace

std::string section_output_path(const CROSS_SECTIONS& set, std::string_view extension) {
  return join_path(trim_blanks(set.directory),
                   std::string(trim_blanks(set.generic_name)) + std::string(extension));
}

// ---- CROSS_SECTION --------------------------------------------------------------------------

void CROSS_SECTION::locate_section_on_axis(ZONES& skeleton) {
  if (trace.first_segment == nullptr || trace.first_segment->next == nullptr) return;
  if (!bed_point) {
    bed_point = std::make_unique<VERTEX>();
    bed_point->set_vertex(0.0, 0.0);
  }
  for (int32_t iz = 1; iz <= skeleton.zones.count; ++iz) {
    ZONE& zone = skeleton.zones.zone(iz);
    for (int32_t iv = 1; iv <= zone.vectors.count; ++iv) {
      VECTOR& polyline = zone.vectors.vector(iv);
      if (!polyline.used) continue;
      if (crosses_at_first_vertex(polyline, *trace.first_segment, *bed_point,
                                  curvilinear_position) ||
          polyline.find_crossing_with_segment(*trace.first_segment, *bed_point, &curvilinear_position)) {
        axis_vector = &polyline;
        return;
      }
    }
  }
}

void CROSS_SECTION::apply_section_limits() {
  if (left_bank.x == no_bank_value && right_bank.x == no_bank_value) return;
  // The plan distance, measured as the banks' distances are.
  const double length = start_point && end_point ? vertex_distance(*start_point, *end_point, 2) : 0.0;
  if (!(length > 0.0)) {
    stop("ERROR: the trace of the section " + name + " has no length: its limits cannot be placed");
  }
  VERTEX direction;
  direction.set_vertex((end_point->x - start_point->x) / length,
                       (end_point->y - start_point->y) / length, 0.0);
  const double s1 = left_bank.x != no_bank_value ? left_bank.x : 0.0;
  const double s2 = right_bank.x != no_bank_value ? right_bank.x : length;
  left_bank.x = no_bank_value;
  right_bank.x = no_bank_value;
  // The end point from the start point as it was, before the start point moves.
  const VERTEX start = *start_point;
  end_point->set_vertex_along_direction(start, direction, s2);
  start_point->set_vertex_along_direction(start, direction, s1);
  if (!(s1 > s2)) {
    trim_vector_by_x(s1, s2);
    return;
  }
  // Drawn from the right bank to the left: the trace now runs the other way, from the left
  // bank, so the profile is cut between the banks and turned round with it, its distances
  // measured from the far end of the drawn trace. It is then the profile of the same section
  // drawn from the left bank to the right.
  trim_vector_by_x(s2, s1);
  reverse_vector_in_place();
  SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    r->vertex->x = length - r->vertex->x;
  }
  compute_vector_lengths();
}

// ---- CROSS_SECTIONS -------------------------------------------------------------------------

void CROSS_SECTIONS::build_all_relation_tables(int32_t column_count, double dz,
                                               double wall_height) {
  if (zones.count < 1) return;
  ZONE& zone = zones.zone(1);
  for (int32_t i = 1; i <= zone.vectors.count; ++i) {
    CROSS_SECTION* s = get_section_by_index(i);
    if (s == nullptr || !s->used) continue;
    s->build_section_relation_table(column_count, dz > 0.0 ? std::optional<double>(dz)
                                                           : std::nullopt,
                                    wall_height);
  }
}

void CROSS_SECTIONS::resample_river_axis(double step, double tolerance) {
  empty_zone_set(resampled_axis, skeleton, true);
  empty_zone_set(axis_profiles, skeleton, true);
  for (int32_t iz = 1; iz <= skeleton.zones.count; ++iz) {
    ZONE& zone = skeleton.zones.zone(iz);
    ZONE* resampled_zone = nullptr;
    ZONE* profile_zone = nullptr;
    for (int32_t iv = 1; iv <= zone.vectors.count; ++iv) {
      VECTOR& polyline = zone.vectors.vector(iv);
      if (!polyline.used) continue;
      std::unique_ptr<VECTOR> resampled, profile;
      polyline.resample_vector_with_profile(resampled, profile, step, tolerance);
      resampled->copy_vector_attributes(polyline);
      profile->copy_vector_attributes(polyline);
      if (resampled_zone == nullptr) {
        resampled_zone = &append_zone(resampled_axis);
        profile_zone = &append_zone(axis_profiles);
      }
      resampled->parent_zone = resampled_zone;
      profile->parent_zone = profile_zone;
      resampled_zone->vectors.add_vector_to_list(resampled.release());
      profile_zone->vectors.add_vector_to_list(profile.release());
    }
  }
  resampled_axis.number_zones_and_vectors();
  axis_profiles.number_zones_and_vectors();
}

void CROSS_SECTIONS::locate_sections_on_axis() {
  if (zones.count < 1) return;
  const int32_t n = zones.zone(1).vectors.count;
  for (int32_t i = 1; i <= n; ++i) {
    if (CROSS_SECTION* s = get_section_by_index(i)) s->locate_section_on_axis(skeleton);
  }
}

void CROSS_SECTIONS::sort_sections_along_axis() {
  nb_sections = 0;
  if (zones.count < 1) return;
  ZONE& zone = zones.zone(1);
  const int32_t n = zone.vectors.count;
  const auto section = [this](int32_t k) { return get_section_by_index(k); };
  const auto located = [&](int32_t k) {
    const CROSS_SECTION* s = section(k);
    return s != nullptr && s->axis_vector != nullptr;
  };
  const auto unselect = [&](int32_t k) { zone.vectors.vector(k).used = false; };
  const auto swap = [&](int32_t a, int32_t b) { zone.swap_zone_vectors(a, b, false); };

  // The located sections to the front.
  int32_t i = 1, j = n;
  while (i <= j) {
    if (located(i)) {
      ++i;
      continue;
    }
    while (j > i && !located(j)) {
      unselect(j);
      --j;
    }
    if (j > i) {
      unselect(i);
      swap(i, j);
      ++i;
      --j;
    } else {
      unselect(i);
      j = i - 1;
      break;
    }
  }
  nb_sections = j;

  // Sections of one axis polyline together, the groups in the order of their first one.
  for (int32_t p = 1; p < nb_sections;) {
    const VECTOR* axis = section(p)->axis_vector;
    int32_t q = p + 1;
    for (int32_t k = q; k <= nb_sections; ++k) {
      if (section(k)->axis_vector != axis) continue;
      if (k > q) swap(k, q);
      ++q;
    }
    p = q;
  }
  number_zones_and_vectors();

  // Each group by curvilinear position.
  for (int32_t first = 1; first <= nb_sections;) {
    int32_t last = first;
    while (last < nb_sections && section(last + 1)->axis_vector == section(first)->axis_vector) {
      ++last;
    }
    if (last > first) {
      // order[k]: the position now holding the section that goes to position first + k.
      std::vector<int32_t> order(static_cast<size_t>(last - first + 1));
      std::iota(order.begin(), order.end(), first);
      std::vector<double> key(order.size());
      for (size_t k = 0; k < order.size(); ++k) key[k] = section(order[k])->curvilinear_position;
      std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return key[static_cast<size_t>(a - first)] < key[static_cast<size_t>(b - first)];
      });
      // at[k]: which original position is now at position first + k; where[o] the inverse.
      std::vector<int32_t> at(order.size()), where(order.size());
      std::iota(at.begin(), at.end(), first);
      std::iota(where.begin(), where.end(), first);
      for (size_t k = 0; k < order.size(); ++k) {
        const int32_t target = first + static_cast<int32_t>(k);
        const int32_t from = where[static_cast<size_t>(order[k] - first)];
        if (from == target) continue;
        swap(target, from);
        std::swap(at[k], at[static_cast<size_t>(from - first)]);
        where[static_cast<size_t>(at[k] - first)] = target;
        where[static_cast<size_t>(at[static_cast<size_t>(from - first)] - first)] = from;
      }
      for (size_t k = 0; k < order.size(); ++k) {
        const int32_t position = first + static_cast<int32_t>(k);
        if (order[k] != position) section(position)->section_number = position;
      }
    }
    first = last + 1;
  }
}

void CROSS_SECTIONS::apply_all_section_limits() {
  for (int32_t i = 1; i <= nb_sections; ++i) {
    if (CROSS_SECTION* s = get_section_by_index(i)) s->apply_section_limits();
  }
}

void CROSS_SECTIONS::write_axis_lengths() {
  int64_t count = 0;
  std::string lines;
  for (int32_t iz = 1; iz <= resampled_axis.zones.count; ++iz) {
    const ZONE& zone = resampled_axis.zones.zone(iz);
    for (int32_t iv = 1; iv <= zone.vectors.count; ++iv) {
      const VECTOR& polyline = zone.vectors.vector(iv);
      if (!polyline.used) continue;
      count += std::max(polyline.nb_segments, 0);
      const SEGMENT_PTR* r = polyline.first_segment;
      for (int32_t k = 1; k <= polyline.nb_segments && r != nullptr; ++k, r = r->next) {
        lines += format_integer(zone.position, 12) + "\t" + format_integer(polyline.position, 12) +
                 "\t" + format_integer(k, 12) + "\t" + format_f15_8(r->length) + "\n";
      }
    }
  }
  const std::string path = section_output_path(*this, ".lengths");
  if (!write_whole_file(path, list_directed_count(count) + lines)) {
    stop("Error writing file: " + path);
  }
}

}  // namespace nolt
