// The cross-section set and one section: the section file (".sxy") with its attribute records,
// the access to a section by number and the profile lengths.

#include "geometry/sections/cross_sections.hpp"

#include <cstdio>
#include <string>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "geometry/sections/section_text.hpp"
#include "vectors/files/vector_file_items.hpp"

namespace nolt {

namespace {

constexpr std::string_view true_text = "#TRUE# ";
constexpr std::string_view false_text = "#FALSE#";

std::string logical_text(bool value) { return std::string(value ? true_text : false_text); }

// A logical of the attribute record: a text of 7 characters, true when it is "#TRUE#" once its
// trailing blanks are dropped (a quoted "#TRUE# " counts as true).
bool read_logical(ItemReader& items) {
  const std::string text = items.get<std::string>();
  return trim_trailing_blanks(std::string_view(text).substr(0, 7)) == "#TRUE#";
}

}  // namespace

// ---- section text helpers -------------------------------------------------------------------

std::string format_fixed_or_whole(double value, int width, int decimals) {
  std::string field = format_fixed(value, width, decimals);
  if (field.find('*') == std::string::npos) return field;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string list_directed_count(int64_t value) { return format_integer(value, 12) + "\n"; }

int32_t read_section_count(VectorFileLines& in, std::string_view what, bool bounded) {
  ItemReader items(in, what);
  const int32_t n = items.get<int32_t>();
  // Every further record takes at least two bytes, so a count beyond them cannot be right.
  if (n < 0 || (bounded && static_cast<size_t>(n) > in.bytes_left())) in.fail(what);
  return n;
}

// ---- CROSS_SECTION --------------------------------------------------------------------------

CROSS_SECTION::CROSS_SECTION() {
  left_bank.set_vertex(0.0, 0.0);
  right_bank.set_vertex(0.0, 0.0);
  relation_table.init_tabular_values();
}

CROSS_SECTION::~CROSS_SECTION() {
  // The trace's records go before the points they designate.
  trace.finalize_vector();
}

void CROSS_SECTION::set_trace_points(double start_x, double start_y, double end_x, double end_y) {
  trace.finalize_vector();
  trace.init_vector();
  start_point = std::make_unique<VERTEX>();
  start_point->set_vertex(start_x, start_y);
  end_point = std::make_unique<VERTEX>();
  end_point->set_vertex(end_x, end_y);
  trace.add_vertex_to_vector(*start_point);
  trace.add_vertex_to_vector(*end_point);
}

void CROSS_SECTION::read_cross_section_attributes(VectorFileLines& in) {
  ItemReader items(in, "a section attribute record");
  integer_attribute_1 = items.get<int32_t>();
  integer_attribute_2 = items.get<int32_t>();
  real_attribute = items.get<double>();
  logical_attribute_1 = read_logical(items);
  logical_attribute_2 = read_logical(items);
  section_number = items.get<int32_t>();
  double p[10];
  for (double& v : p) v = items.get<double>();
  logical_attribute_3 = read_logical(items);
  set_trace_points(p[0], p[1], p[2], p[3]);
  bed_point = std::make_unique<VERTEX>();
  bed_point->set_vertex(p[4], p[5]);
  left_bank.set_vertex(p[6], p[7]);
  right_bank.set_vertex(p[8], p[9]);
}

void CROSS_SECTION::write_cross_section_attributes(std::string& out) const {
  const auto point = [](const VERTEX* v, int c) {
    return v == nullptr ? 0.0 : (c == 0 ? v->x : v->y);
  };
  out += format_integer(integer_attribute_1, 12) + "," + format_integer(integer_attribute_2, 12) +
         "," + format_f15_8(real_attribute) + "," + logical_text(logical_attribute_1) + "," +
         logical_text(logical_attribute_2) + "," + format_integer(section_number, 12) + ",";
  const double values[10] = {point(start_point.get(), 0), point(start_point.get(), 1),
                             point(end_point.get(), 0),   point(end_point.get(), 1),
                             point(bed_point.get(), 0),   point(bed_point.get(), 1),
                             left_bank.x,                 left_bank.y,
                             right_bank.x,                right_bank.y};
  for (const double v : values) out += format_f15_8(v) + ",";
  out += logical_text(logical_attribute_3) + "\n";
}

void CROSS_SECTION::compute_vector_lengths(SEGMENT_PTR* start, SEGMENT_PTR* end, bool) {
  VECTOR::compute_vector_lengths(start, end);
}

// ---- CROSS_SECTIONS -------------------------------------------------------------------------

void CROSS_SECTIONS::read_zones_file(std::string_view file_name, std::optional<double> dx,
                                     std::optional<double> dy, bool, bool) {
  read_cross_sections(file_name, dx, dy);
}

void CROSS_SECTIONS::write_zones_file(std::string_view file_name, std::optional<double> dx,
                                      std::optional<double> dy, bool, bool) {
  write_cross_sections(file_name, dx, dy);
}

void CROSS_SECTIONS::read_cross_sections(std::string_view file_name, std::optional<double> dx,
                                         std::optional<double> dy) {
  const std::string name(trim_trailing_blanks(file_name));
  VectorFileLines in(name);
  // Profiles are read with two coordinates, untranslated.
  this->translx = 0.0;
  this->transly = 0.0;
  with_z = false;
  auto* zone = new ZONE;
  zone->name = "all_cross_sections";
  zone->parent = this;
  zones.add_zone_to_list(zone);
  const int32_t n = read_section_count(in, "the section count");
  zone->vectors.init_vector_list();
  zone->vectors.increment = std::max(n, 1);
  for (int32_t i = 1; i <= n; ++i) {
    auto* section = new CROSS_SECTION;
    section->init_vector();
    section->parent_zone = zone;
    zone->vectors.add_vector_to_list(section);
    section->name = "cross_section_" + std::to_string(i);
    section->read_vector(in, dx.value_or(0.0), dy.value_or(0.0), false);
    section->compute_vector_lengths();
  }
  zone->vectors.renumber_vector_list();
  const int32_t m = read_section_count(in, "the second section count", false);
  if (m != n) {
    stop("ERROR: the section file " + name + " holds " + std::to_string(n) +
         " profiles but " + std::to_string(m) + " attribute records");
  }
  // The records belong to the sections just read: a set that already held zones keeps its
  // first zone's sections as they were (and a first zone of plain vectors has no section to
  // take them).
  for (int32_t j = 1; j <= m; ++j) {
    static_cast<CROSS_SECTION&>(zone->vectors.vector(j)).read_cross_section_attributes(in);
  }
  nb_sections = m;
}

void CROSS_SECTIONS::write_cross_sections(std::string_view file_name, std::optional<double> dx,
                                          std::optional<double> dy) {
  const std::string name(trim_trailing_blanks(file_name));
  const ZONE* zone = zones.count >= 1 ? &zones.zone(1) : nullptr;
  // Both counts give the profile blocks written, so that the file reads back even when
  // `nb_sections` names more sections than the zone holds.
  const int32_t n = zone == nullptr ? 0 : std::min(nb_sections, zone->vectors.count);
  std::string out = list_directed_count(n);
  for (int32_t i = 1; i <= n; ++i) {
    zone->vectors.vector(i).write_vector_vertices(out, dx.value_or(0.0), dy.value_or(0.0));
  }
  out += list_directed_count(n);
  for (int32_t i = 1; i <= n; ++i) zone->vectors.vector(i).write_vector_attributes(out);
  if (!write_whole_file(name, out)) stop("Error writing file: " + name);
}

CROSS_SECTION* CROSS_SECTIONS::get_section_by_index(int32_t i) const {
  if (zones.count < 1) return nullptr;
  const ZONE& zone = zones.zone(1);
  if (i < 1 || i > zone.vectors.count) return nullptr;
  return dynamic_cast<CROSS_SECTION*>(&zone.vectors.vector(i));
}

}  // namespace nolt
