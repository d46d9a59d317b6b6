// The geometry files of a one-dimensional river model from its axis and cross sections: the
// axis with the sections' bed levels, the segment lengths, one relation table per axis
// segment with the list, positions and bank values of these tables.

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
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

// Positions closer than this along the axis count as the same.
constexpr double position_tolerance = 1e-8;

// One relation file: its name, the indices of its segment and its bank values.
struct RELATION_ROW {
  std::string name;
  int32_t zone = 0;
  int32_t polyline = 0;
  int32_t point = 0;
  double left = no_bank_value;
  double right = no_bank_value;
};

// Where a position s lies among the sections of one axis polyline (positions a, ascending):
// `first` and `second` the sections to blend and t the weight of the second; false where the
// position falls between two sections at the same place.
struct BLEND {
  int32_t first = 0;
  int32_t second = 0;
  double t = 0.0;
};

bool blend_at(const std::vector<CROSS_SECTION*>& sections, double s, BLEND& out) {
  const int32_t k = static_cast<int32_t>(sections.size());
  if (k == 1 || s - sections.front()->curvilinear_position < position_tolerance) {
    out = {0, 0, 0.0};
    return true;
  }
  if (s - sections.back()->curvilinear_position >= position_tolerance) {
    out = {k - 1, k - 1, 0.0};
    return true;
  }
  for (int32_t j = 0; j + 1 < k; ++j) {
    const double aj = sections[j]->curvilinear_position;
    const double an = sections[j + 1]->curvilinear_position;
    if (s - aj >= position_tolerance && s - an < position_tolerance) {
      const double t = (s - aj) / (an - aj);
      if (!(t >= 0.0 && t <= 1.0)) return false;
      out = {j, j + 1, t};
      return true;
    }
  }
  return false;
}

// F9.3; a value too wide for it is written whole with its 3 decimals.
std::string format_bank(double value) { return format_fixed_or_whole(value, 9, 3); }

void write_or_stop(const std::string& path, const std::string& text) {
  if (!write_whole_file(path, text)) stop("Error writing file: " + path);
}

// The axis polylines in use, before they are resampled: every vertex at a finite place, every
// segment of a finite length, and no more points at the step than the model's nodes can be
// numbered (a signed 32-bit count). A vertex that is no number, or two so far apart that
// their distance is none, leaves no place to put the points at; each stops with the skeleton
// file, the zone, vector and vertex and the value.
void check_river_axis(const ZONES& skeleton, std::string_view file, double step) {
  const auto where = [&](int32_t iz, int32_t iv, int32_t k) {
    return "Error in the file " + std::string(file) + " : vertex " + std::to_string(k) +
           " of vector " + std::to_string(iv) + " of zone " + std::to_string(iz);
  };
  for (int32_t iz = 1; iz <= skeleton.zones.count; ++iz) {
    const ZONE& zone = skeleton.zones.zone(iz);
    for (int32_t iv = 1; iv <= zone.vectors.count; ++iv) {
      const VECTOR& polyline = zone.vectors.vector(iv);
      if (!polyline.used || polyline.first_segment == nullptr) continue;
      int32_t k = 1;
      for (const SEGMENT_PTR* r = polyline.first_segment;; r = r->next, ++k) {
        const std::array<double, 3> p = r->vertex->get_vertex_xyz();
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
          stop(where(iz, iv, k) + " lies at x " + format_shortest(p[0]) + ", y " +
               format_shortest(p[1]) + ", z " + format_shortest(p[2]) +
               ", which are no finite numbers");
        if (r == polyline.last_segment || r->next == nullptr) break;
      }
      double length = 0.0;
      k = 1;
      for (const SEGMENT_PTR* r = polyline.first_segment; r != polyline.last_segment && r->next != nullptr;
           r = r->next, ++k) {
        const std::array<double, 3> p = r->vertex->get_vertex_xyz();
        const std::array<double, 3> q = r->next->vertex->get_vertex_xyz();
        const double segment = std::hypot(std::hypot(q[0] - p[0], q[1] - p[1]), q[2] - p[2]);
        length += segment;
        if (!std::isfinite(segment) || !std::isfinite(length))
          stop(where(iz, iv, k) + " is " + format_shortest(segment) +
               " from the next one, which is no finite length");
      }
      if (length / step > static_cast<double>(std::numeric_limits<int32_t>::max()))
        stop("Error in the file " + std::string(file) + " : vector " + std::to_string(iv) +
             " of zone " + std::to_string(iz) + " is " + format_shortest(length) +
             " long, more than 2147483647 steps of " + format_shortest(step));
    }
  }
}

}  // namespace

void CROSS_SECTIONS::create_1d_geometry(std::string_view directory_name,
                                        std::string_view generic, std::string_view section_file,
                                        std::string_view skeleton_file, double step,
                                        double tolerance, int32_t column_count, double dz,
                                        double wall_height) {
  directory = std::string(trim_trailing_blanks(directory_name));
  generic_name = std::string(trim_trailing_blanks(generic));
  skeleton.read_zones_file(skeleton_file);
  if (step > 0.0) check_river_axis(skeleton, skeleton_file, step);
  resample_river_axis(step, tolerance);
  read_cross_sections(section_file);
  locate_sections_on_axis();
  sort_sections_along_axis();
  apply_all_section_limits();
  build_all_relation_tables(column_count, dz, wall_height);
  write_1d_model_geometry();
  write_cross_sections(section_output_path(*this, ".sxy"));
}

void CROSS_SECTIONS::set_sections_file(std::string_view directory_name, std::string_view generic,
                                       std::string_view section_file,
                                       std::string_view skeleton_file, double& step,
                                       double& tolerance, int32_t& column_count, double& dz,
                                       double& wall_height) {
  create_1d_geometry(directory_name, generic, section_file, skeleton_file, step, tolerance,
                     column_count, dz, wall_height);
}

void set_sections_file_of_default_set(std::string_view directory, std::string_view generic_name,
                                      std::string_view section_file,
                                      std::string_view skeleton_file, double& step,
                                      double& tolerance, int32_t& column_count, double& dz,
                                      double& wall_height) {
  CROSS_SECTIONS set;
  set.set_sections_file(directory, generic_name, section_file, skeleton_file, step, tolerance,
                        column_count, dz, wall_height);
}

void CROSS_SECTIONS::write_1d_model_geometry() {
  // The sections in use of each axis polyline, consecutive in the first zone, in order.
  struct AXIS_SECTIONS {
    VECTOR* axis = nullptr;  // the skeleton polyline
    std::vector<CROSS_SECTION*> sections;
  };
  std::vector<AXIS_SECTIONS> groups;
  for (int32_t i = 1; i <= nb_sections; ++i) {
    CROSS_SECTION* s = get_section_by_index(i);
    if (s == nullptr || s->axis_vector == nullptr) continue;
    if (groups.empty() || groups.back().axis != s->axis_vector) groups.push_back({s->axis_vector, {}});
    groups.back().sections.push_back(s);
  }

  // Axis elevations from the bed levels, on the resampled points and their profile points.
  for (const AXIS_SECTIONS& g : groups) {
    VECTOR* resampled = g.axis->linked_vector;
    if (resampled == nullptr) continue;
    SEGMENT_PTR* r = resampled->first_segment;
    for (int32_t k = 0; k < resampled->nb_vertices && r != nullptr; ++k, r = r->next) {
      BLEND b;
      if (!blend_at(g.sections, r->sort_key, b)) continue;
      const double z = (1.0 - b.t) * g.sections[b.first]->profile_bounds[1] +
                       b.t * g.sections[b.second]->profile_bounds[1];
      r->vertex->z = z;
      if (r->partner != nullptr) r->partner->vertex->z = z;
    }
  }
  resampled_axis.write_zones_file(section_output_path(*this, ".vecz"));
  axis_profiles.write_zones_file(section_output_path(*this, "_lengths.vecz"));
  write_axis_lengths();

  // One relation table per segment, at its midpoint.
  std::vector<RELATION_ROW> rows;
  for (const AXIS_SECTIONS& g : groups) {
    VECTOR* resampled = g.axis->linked_vector;
    if (resampled == nullptr || resampled->parent_zone == nullptr) continue;
    SEGMENT_PTR* r = resampled->first_segment;
    for (int32_t k = 1; k <= resampled->nb_segments && r != nullptr; ++k, r = r->next) {
      BLEND b;
      if (!blend_at(g.sections, r->sort_key + r->length / 2.0, b)) continue;
      CROSS_SECTION& sa = *g.sections[b.first];
      CROSS_SECTION& sb = *g.sections[b.second];
      std::unique_ptr<TABULAR_VALUES> table;
      RELATION_ROW row;
      if (b.first == b.second) {
        table = std::make_unique<TABULAR_VALUES>();
        table->copy_tabular_values(sa.relation_table);
        row.left = sa.left_bank.y;
        row.right = sa.right_bank.y;
      } else {
        table = interpolate_cross_section(sa, sb, b.t);
        const auto mix = [&](double va, double vb) {
          return va == no_bank_value || vb == no_bank_value ? no_bank_value
                                                            : (1.0 - b.t) * va + b.t * vb;
        };
        row.left = mix(sa.left_bank.y, sb.left_bank.y);
        row.right = mix(sa.right_bank.y, sb.right_bank.y);
      }
      row.zone = resampled->parent_zone->position;
      row.polyline = resampled->position;
      row.point = k;
      row.name = "tv_" + std::to_string(row.zone) + "_" + std::to_string(row.polyline) + "_" +
                 std::to_string(k) + ".tv";
      // Beside the other files; the list names it alone, the 1D reader adding its directory.
      table->write_tabular_values(join_path(trim_blanks(directory), row.name));
      rows.push_back(std::move(row));
    }
  }

  std::string gtv = list_directed_count(static_cast<int64_t>(rows.size()));
  std::string ptv = gtv;
  std::string banks = gtv;
  for (size_t n = 0; n < rows.size(); ++n) {
    const RELATION_ROW& row = rows[n];
    const std::string number = format_integer(static_cast<int64_t>(n) + 1, 12);
    const std::string place = format_integer(row.zone, 12) + "\t" +
                              format_integer(row.polyline, 12) + "\t" +
                              format_integer(row.point, 12) + "\t" + number;
    gtv += number + "\t" + row.name + "\n";
    ptv += place + "\n";
    banks += place + "\t" + format_bank(row.left) + "\t" + format_bank(row.right) + "\t\n";
  }
  write_or_stop(section_output_path(*this, ".gtv"), gtv);
  write_or_stop(section_output_path(*this, ".ptv"), ptv);
  write_or_stop(section_output_path(*this, ".banks"), banks);
}

}  // namespace nolt
