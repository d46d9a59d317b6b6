#pragma once
// Section files of the tests: a straight axis and trapezoidal sections across it.

#include <string>
#include <vector>

#include "geometry/sections/cross_sections.hpp"

namespace nolt::test {

// A skeleton file of one straight polyline along y = 0 from x = 0 to x = length.
inline void write_axis(const std::string& name, double length) {
  ZONES set;
  auto* zone = new ZONE;
  zone->parent = &set;
  set.zones.add_zone_to_list(zone);
  auto* axis = new VECTOR;
  axis->add_point_to_vector(0.0, 0.0);
  axis->add_point_to_vector(length, 0.0);
  zone->vectors.add_vector_to_list(axis);
  set.write_zones_file(name);
}

// A trapezoid of bottom b at elevation z0 (side slopes 1:1, 10 high) whose trace crosses the
// axis at x, with bank values left and right.
inline CROSS_SECTION* trapezoid(double b, double z0, double x, double left, double right) {
  auto* s = new CROSS_SECTION;
  s->add_point_to_vector(0, z0 + 10);
  s->add_point_to_vector(10, z0);
  s->add_point_to_vector(10 + b, z0);
  s->add_point_to_vector(20 + b, z0 + 10);
  s->set_trace_points(x, -20, x, 20);
  s->bed_point = std::make_unique<VERTEX>();
  s->bed_point->set_vertex(x, 0.0);
  s->left_bank.set_vertex(no_bank_value, left);
  s->right_bank.set_vertex(no_bank_value, right);
  return s;
}

inline void write_sections(const std::string& name, std::vector<CROSS_SECTION*> sections) {
  CROSS_SECTIONS set;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  int32_t k = 0;
  for (CROSS_SECTION* s : sections) {
    s->section_number = ++k;
    zone->vectors.add_vector_to_list(s);
  }
  set.nb_sections = k;
  set.write_cross_sections(name);
}

}  // namespace nolt::test
