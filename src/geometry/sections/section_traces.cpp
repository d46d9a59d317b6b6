// Sections made from polylines with elevations, located on the two bank lines, and turned back
// into polylines in plan with their elevations.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/console/console.hpp"
#include "core/containers/lists.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "geometry/sections/cross_sections.hpp"

namespace nolt {

namespace {

// Measured as the profile's own distances are, so that a bank at the trace's end lies exactly
// on the profile's last point.
double plan_distance(const VERTEX& a, const VERTEX& b) { return vertex_distance(a, b, 2); }

// The first crossing of the trace with the bank (inserted into the bank with the others), or
// null when there is none.
VERTEX* first_bank_crossing(VECTOR& trace, VECTOR& bank) {
  DYNAMIC_LIST_OF_VERTEX points;
  DYNAMIC_LIST_OF_DOUBLE abscissae;
  VERTEX* found = nullptr;
  if (trace.find_crossings_with_polyline(bank, points, abscissae, true)) found = &points.vertex(1);
  // The inserted crossings now belong to the bank's records.
  release_listed_vertices(points);
  return found;
}

}  // namespace

void CROSS_SECTION::locate_banks_on_section(VECTOR& left, VECTOR& right) {
  if (!start_point || !end_point) return;
  if (VERTEX* c = first_bank_crossing(trace, left)) {
    left_bank_crossing = c;
    left_bank.x = plan_distance(*start_point, *c);
  } else {
    left_bank.x = 0.0;
  }
  if (VERTEX* c = first_bank_crossing(trace, right)) {
    right_bank_crossing = c;
    right_bank.x = plan_distance(*start_point, *c);
  } else {
    right_bank.x = plan_distance(*start_point, *end_point);
  }
}

void CROSS_SECTION::build_section_trace_3d(VECTOR& polyline) {
  polyline.name = name;
  if (first_segment == nullptr || !start_point || !end_point) return;
  const double a = trace.measure_vector_length();
  if (!(a > 0.0)) {
    stop("ERROR: the trace of the section " + name + " has no length: it cannot be placed in plan");
  }
  const double ux = (end_point->x - start_point->x) / a;
  const double uy = (end_point->y - start_point->y) / a;
  const double x1 = first_segment->vertex->x;
  polyline.add_point_to_vector(start_point->x, start_point->y, first_segment->vertex->y);
  const SEGMENT_PTR* r = first_segment->next;
  for (int32_t k = 2; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    const double d = r->vertex->x - x1;
    polyline.add_point_to_vector(start_point->x + d * ux, start_point->y + d * uy, r->vertex->y);
  }
  const SEGMENT_PTR* tail = first_segment;
  for (int32_t k = 1; k < nb_vertices && tail->next != nullptr; ++k) tail = tail->next;
  polyline.add_point_to_vector(end_point->x, end_point->y, tail->vertex->y);
}

void CROSS_SECTIONS::locate_banks_on_sections(VECTOR& left, VECTOR& right,
                                              std::optional<bool> cut) {
  left.compute_vector_lengths(nullptr, nullptr, true);
  right.compute_vector_lengths(nullptr, nullptr, true);
  for (int32_t i = 1; i <= nb_sections; ++i) {
    if (CROSS_SECTION* s = get_section_by_index(i)) s->locate_banks_on_section(left, right);
  }
  if (cut.value_or(false)) apply_all_section_limits();
}

void CROSS_SECTIONS::build_sections_from_vectors(ZONE* zone,
                                                 std::optional<std::string_view> file_name) {
  ZONES read;
  const ZONE* source = zone;
  if (file_name && file_exists(trim_blanks(*file_name))) {
    read.read_zones_file(trim_blanks(*file_name));
    source = read.zones.count >= 1 ? &read.zones.zone(1) : nullptr;
  }
  if (source == nullptr) {
    write_list() << "Nothing to do ! - Retry !";
    return;
  }
  // The source may be one of this set's own zones: hold it while the set is emptied.
  ZONES keep;
  for (int32_t iz = 1; iz <= zones.count; ++iz) {
    if (&zones.zone(iz) == source) keep.zones.add_zone_to_list(&zones.zone(iz));
  }
  zones.init_zone_list();
  zones.increment = 1;
  auto* sections = new ZONE;
  sections->parent = this;
  zones.add_zone_to_list(sections);
  sections->vectors.increment = std::max(source->vectors.count, 1);
  int32_t count = 0;
  for (int32_t iv = 1; iv <= source->vectors.count; ++iv) {
    VECTOR& polyline = source->vectors.vector(iv);
    if (!polyline.used || polyline.first_segment == nullptr) continue;
    polyline.compute_vector_lengths(nullptr, nullptr, true);
    auto* s = new CROSS_SECTION;
    s->parent_zone = sections;
    sections->vectors.add_vector_to_list(s);
    ++count;
    const SEGMENT_PTR* r = polyline.first_segment;
    const SEGMENT_PTR* tail = r;
    for (int32_t k = 0; k < polyline.nb_vertices && r != nullptr; ++k, r = r->next) {
      s->add_point_to_vector(r->sort_key, r->vertex->z);
      tail = r;
    }
    const VERTEX& a = *polyline.first_segment->vertex;
    const VERTEX& b = *tail->vertex;
    s->set_trace_points(a.x, a.y, b.x, b.y);
    s->bed_point = std::make_unique<VERTEX>();
    s->bed_point->set_vertex((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
    s->section_number = count;
  }
  nb_sections = count;
}

void CROSS_SECTIONS::write_sections_3d(std::string_view file_name) {
  ZONES set;
  auto* zone = new ZONE;
  zone->parent = &set;
  set.zones.add_zone_to_list(zone);
  for (int32_t i = 1; i <= nb_sections; ++i) {
    CROSS_SECTION* s = get_section_by_index(i);
    if (s == nullptr) continue;
    auto* v = new VECTOR;
    v->parent_zone = zone;
    zone->vectors.add_vector_to_list(v);
    s->build_section_trace_3d(*v);
  }
  set.write_zones_file(file_name);
}

}  // namespace nolt
