// Hydraulic relation tables of a section (depth above the lowest bed point, wetted area,
// wetted perimeter, top width) and the table of a section between two others.

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "geometry/sections/cross_sections.hpp"

namespace nolt {

namespace {

// Levels closer than this count as one bed level.
constexpr double level_tolerance = 1e-8;

// The depths of the table: 0, then every distinct bed level above the lowest one, with steps
// of at most dz in between when dz is given. Every bed level stays a depth.
// The rows are numbered by a signed 32-bit count, the wall row included: a step so small for
// the section's height that it gives more stops with the section, its height and the step.
std::vector<double> table_depths(std::vector<double> levels, std::optional<double> dz,
                                 const std::string& section) {
  std::vector<double> depths{0.0};
  if (levels.size() <= 1) return depths;
  std::sort(levels.begin(), levels.end());
  if (dz) {
    double rows = 1.0;
    for (size_t k = 1; k < levels.size(); ++k) {
      const double g = levels[k] - levels[k - 1];
      if (g <= level_tolerance) continue;
      if (g - *dz > level_tolerance) {
        const double steps = std::floor(g / *dz);
        rows += steps + (g - steps * *dz > level_tolerance ? 1.0 : 0.0);
      } else {
        rows += 1.0;
      }
    }
    if (!(rows < static_cast<double>(std::numeric_limits<int32_t>::max()))) {
      std::ostringstream m;
      m << "ERROR: the depth step " << *dz << " gives the profile of the section " << section
        << ", " << levels.back() - levels.front()
        << " high, more relation table rows than 2147483646";
      stop(m.str());
    }
  }
  for (size_t k = 1; k < levels.size(); ++k) {
    const double g = levels[k] - levels[k - 1];
    if (g <= level_tolerance) continue;
    const double z = depths.back();
    // A gap beyond the step by no more than the tolerance ends on Z + dz, one depth as counted.
    if (dz && g > *dz) {
      const double steps = std::floor(g / *dz);
      for (int64_t j = 1; j <= static_cast<int64_t>(steps); ++j) {
        depths.push_back(z + static_cast<double>(j) * *dz);
      }
      if (g - steps * *dz > level_tolerance) depths.push_back(z + g);
    } else {
      depths.push_back(z + g);
    }
  }
  return depths;
}

// The top widths of a 3-column table rebuilt from its areas: the first one is the wetted
// perimeter of the first row, each next one closes the trapezoid of the area step.
std::vector<double> rebuilt_widths(const TABULAR_VALUES& t) {
  std::vector<double> w(static_cast<size_t>(std::max(t.row_count, 0)), 0.0);
  if (w.empty()) return w;
  w[0] = t.values(1, 3);
  for (int32_t j = 1; j < t.row_count; ++j) {
    const double dh = t.values(j + 1, 1) - t.values(j, 1);
    w[j] = dh != 0.0 ? 2.0 * (t.values(j + 1, 2) - t.values(j, 2)) / dh - w[j - 1] : w[j - 1];
  }
  return w;
}

// The rebuilt width at depth h, from the row the last lookup of t started from.
double rebuilt_width_at(const TABULAR_VALUES& t, const std::vector<double>& w, double h) {
  if (w.empty()) return 0.0;
  const int32_t m = std::clamp(t.current_row, 1, t.row_count);
  const double hm = t.values(m, 1);
  if (h == hm) return w[m - 1];
  return 2.0 * (t.row(2) - t.values(m, 2)) / (h - hm) - w[m - 1];
}

}  // namespace

void CROSS_SECTION::compute_section_wetted_geometry(double depth, double& area,
                                                    double& perimeter, double& width) const {
  const double lowest = profile_bounds[1];
  const double level = lowest + depth;
  // Bed levels within the tolerance of the lowest one are the bottom, as in the depth list.
  const auto at_bottom = [lowest](double y) { return y - lowest <= level_tolerance; };
  area = 0.0;
  perimeter = 0.0;
  width = 0.0;
  const SEGMENT_PTR* r = first_segment;
  double first_x = r != nullptr ? r->vertex->x : 0.0, last_x = first_x;
  for (int32_t k = 1; k <= nb_segments && r != nullptr && r->next != nullptr; ++k, r = r->next) {
    const double x1 = r->vertex->x, y1 = r->vertex->y;
    const double x2 = r->next->vertex->x, y2 = r->next->vertex->y;
    last_x = x2;
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (level <= y1 && level <= y2) {
      // A flat bottom at the lowest level is wet at depth 0.
      if (at_bottom(level) && at_bottom(y1) && at_bottom(y2)) {
        perimeter += length;
        width += length;
      }
    } else if (level > y1 && level > y2) {
      area += dx * (level - (y1 + y2) / 2.0);
      width += std::fabs(dx);
      perimeter += length;
    } else if (std::fabs(dy) > 1e-8) {
      const double xc = x1 + (dx / dy) * (level - y1);
      double m = 0.0;
      if (level > y2) {
        m = x2 - xc;
        perimeter += std::sqrt(m * m + (level - y2) * (level - y2));
        area += m * (level - y2) / 2.0;
      } else {
        m = xc - x1;
        perimeter += std::sqrt(m * m + (level - y1) * (level - y1));
        area += m * (level - y1) / 2.0;
      }
      width += std::fabs(m);
    }
  }
  // A segment running back (an undercut bank, the upper half of a closed conduit) takes its
  // area away; a whole profile given from right to left, its last point left of its first, is
  // read in its own direction.
  if (last_x < first_x) area = -area;
}

void CROSS_SECTION::build_section_relation_table(std::optional<int32_t> column_count,
                                                 std::optional<double> dz,
                                                 std::optional<double> wall_height) {
  const int32_t columns = column_count.value_or(0) != 0 ? *column_count : 4;
  // Depth, area and perimeter are always written.
  if (columns < 3) {
    stop("ERROR: a relation table of " + std::to_string(columns) + " columns for the section " +
         name + ": it needs at least 3 (depth, area, perimeter)");
  }
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  get_vector_bounds(xmin, xmax, ymin, ymax);
  profile_bounds[0] = xmin;
  profile_bounds[1] = ymin;
  profile_bounds[2] = xmax;
  profile_bounds[3] = ymax;
  std::vector<double> levels;
  const SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    if (!std::isfinite(r->vertex->x) || !std::isfinite(r->vertex->y)) {
      std::ostringstream m;
      m << "ERROR: point " << k + 1 << " of the profile of the section " << name
        << " is not a pair of finite numbers: x = " << r->vertex->x << ", y = " << r->vertex->y;
      stop(m.str());
    }
    levels.push_back(r->vertex->y);
  }
  // A step that is not positive refines nothing.
  const std::vector<double> depths =
      table_depths(std::move(levels), dz && *dz > 0.0 ? dz : std::nullopt, name);
  const bool walls = wall_height && *wall_height > 0.0;
  const int32_t rows = static_cast<int32_t>(depths.size()) + (walls ? 1 : 0);
  relation_table.init_tabular_values();
  relation_table.allocate_tabular_values(rows, columns);
  double a = 0.0, p = 0.0, b = 0.0;
  for (int32_t i = 1; i <= static_cast<int32_t>(depths.size()); ++i) {
    compute_section_wetted_geometry(depths[i - 1], a, p, b);
    relation_table.values(i, 1) = depths[i - 1];
    relation_table.values(i, 2) = a;
    relation_table.values(i, 3) = p;
    if (columns == 4) relation_table.values(i, 4) = b;
  }
  if (walls) {
    // Vertical walls on the top of the section: the top width stays.
    const double w = *wall_height;
    relation_table.values(rows, 1) = depths.back() + w;
    relation_table.values(rows, 2) = a + b * w;
    relation_table.values(rows, 3) = p + 2.0 * w;
    if (columns == 4) relation_table.values(rows, 4) = b;
  }
  relation_table.select_tabular_abscissa_column(1);
}

std::unique_ptr<TABULAR_VALUES> CROSS_SECTIONS::interpolate_cross_section(
    CROSS_SECTION& section_a, CROSS_SECTION& section_b, double weight) {
  TABULAR_VALUES& ta = section_a.relation_table;
  TABULAR_VALUES& tb = section_b.relation_table;
  const int32_t ca = ta.column_count, cb = tb.column_count;
  if ((ca != 3 && ca != 4) || (cb != 3 && cb != 4) || ta.row_count < 1 || tb.row_count < 1) {
    stop("ERROR: the relation tables of the sections " + section_a.name + " and " +
         section_b.name + " have " + std::to_string(ca) + " and " + std::to_string(cb) +
         " columns: only tables of 3 or 4 columns are interpolated");
  }
  std::vector<double> depths;
  for (int32_t i = 1; i <= tb.row_count; ++i) depths.push_back(tb.values(i, 1));
  for (int32_t i = 1; i <= ta.row_count; ++i) depths.push_back(ta.values(i, 1));
  std::sort(depths.begin(), depths.end());
  depths.erase(std::unique(depths.begin(), depths.end()), depths.end());

  auto result = std::make_unique<TABULAR_VALUES>();
  result->init_tabular_values();
  const int32_t columns = std::max(ca, cb);
  result->allocate_tabular_values(static_cast<int32_t>(depths.size()), columns);
  const double r = weight;
  // The 3-column table of a mixed pair, with its widths rebuilt from the areas.
  TABULAR_VALUES* three = ca == cb ? nullptr : (ca == 3 ? &ta : &tb);
  const std::vector<double> widths = three ? rebuilt_widths(*three) : std::vector<double>{};
  const auto look_up = [](TABULAR_VALUES& t, double h) {
    if (t.column_count >= 4) {
      t.interpolate_tabular_values_cumulative(h);
    } else {
      t.interpolate_tabular_values(h);
    }
  };
  for (int32_t i = 1; i <= static_cast<int32_t>(depths.size()); ++i) {
    const double h = depths[i - 1];
    look_up(ta, h);
    look_up(tb, h);
    for (int32_t c = 1; c <= std::min(ca, cb); ++c) {
      result->values(i, c) = (1.0 - r) * ta.row(c) + r * tb.row(c);
    }
    if (three != nullptr) {
      const double w3 = rebuilt_width_at(*three, widths, h);
      const double wa = three == &ta ? w3 : ta.row(4);
      const double wb = three == &tb ? w3 : tb.row(4);
      result->values(i, 4) = (1.0 - r) * wa + r * wb;
    }
  }
  result->select_tabular_abscissa_column(1);
  return result;
}

std::unique_ptr<TABULAR_VALUES> CROSS_SECTIONS::interpolate_sections_by_number(int32_t number_a,
                                                                               int32_t number_b,
                                                                               double weight) {
  CROSS_SECTION* a = get_section_by_index(number_a);
  CROSS_SECTION* b = get_section_by_index(number_b);
  if (a == nullptr || b == nullptr) {
    stop("ERROR: vectors " + std::to_string(number_a) + " and " + std::to_string(number_b) +
         " of the first zone must both be cross sections to interpolate between them");
  }
  std::unique_ptr<TABULAR_VALUES> between = interpolate_cross_section(*a, *b, weight);
  auto copy = std::make_unique<TABULAR_VALUES>();
  copy->copy_tabular_values(*between);
  return copy;
}

}  // namespace nolt
