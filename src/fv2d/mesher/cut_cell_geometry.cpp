#include "fv2d/mesher/cut_cell_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {
// The single-precision 1e-6 and 5e-7 of the cut-cell tolerances, widened.
constexpr double next_cell_tolerance = static_cast<double>(1e-6f);
constexpr double line_tolerance = 1e-8;
}  // namespace

int32_t node_number_at(BLOCK_CONTEXT& block, int32_t i, int32_t j) {
  if (i < 1 || j < 1 || i > block.nbx || j > block.nby) return 0;
  return CELL_NUMBERS(block.node_numbers, block).get(i, j);
}

int32_t cut_cell_index(double x, double o, double d) {
  int32_t i = coordinate_to_index(x, o, d);
  if (std::fabs(index_to_coordinate(i, o, d) + d / 2 - x) < next_cell_tolerance) ++i;
  return i;
}

bool strictly_inside_cell(double x, double o, double d) {
  const double r = std::fabs(std::fmod(x - o, d));
  return r > line_tolerance && r < d - line_tolerance;
}

bool on_grid_line(double x, double o, double d) {
  return std::fabs(x - o - std::floor((x - o) / d) * d) < line_tolerance;
}

double cut_polygon_area(const VECTOR& polygon, double origin_x, double origin_y) {
  double area = 0.0;
  const SEGMENT_PTR* r = polygon.first_segment;
  for (int32_t k = 1; k <= polygon.nb_segments && r != nullptr && r->next != nullptr; ++k) {
    const VERTEX& a = *r->vertex;
    const VERTEX& b = *r->next->vertex;
    area += (a.x - origin_x) * (b.y - origin_y) - (a.y - origin_y) * (b.x - origin_x);
    r = r->next;
  }
  return area;
}

namespace {

// The name of a vector as the messages give it.
std::string outline_name(const VECTOR& v) { return std::string(trim_trailing_blanks(v.name)); }

// Lists the vector the other way round from the same first vertex: the records keep their
// links and take each other's vertices, the closing vertex of a list that repeats its first
// one staying last. The segment lengths known before are no longer those of the records.
void turn_outline(VECTOR& v) {
  std::vector<SEGMENT_PTR*> records;
  SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k, r = r->next) records.push_back(r);
  if (records.size() < 3) return;
  size_t low = 1, high = records.size() - 1;
  const VERTEX& a = *records.front()->vertex;
  const VERTEX& b = *records.back()->vertex;
  if (a.x == b.x && a.y == b.y) --high;
  for (; low < high; ++low, --high) std::swap(records[low]->vertex, records[high]->vertex);
  for (SEGMENT_PTR* p : records) p->length = 0.0;
  if (v.rotation != 0) v.rotation = static_cast<int8_t>(-v.rotation);
}

}  // namespace

void orient_cutcell_outlines(ZONES& zones) {
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    ZONE& zone = zones.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors.count; ++k) {
      VECTOR& v = zone.vectors.vector(k);
      // The sign alone matters: counter-clockwise positive.
      const double area = cut_polygon_area(v, 0.0, 0.0);
      if (area == 0.0 || (k == 1) == (area > 0.0)) continue;
      turn_outline(v);
    }
  }
}

void check_cutcell_outlines(const BLOCK_CONTEXT& block, const ZONES& zones,
                            const std::string& source) {
  const double x0 = block.origin.x, y0 = block.origin.y;
  const double x1 = x0 + block.nbx * block.dx, y1 = y0 + block.nby * block.dy;
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    const ZONE& zone = zones.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors.count; ++k) {
      const VECTOR& v = zone.vectors.vector(k);
      if (!v.used) continue;
      const SEGMENT_PTR* r = v.first_segment;
      for (int32_t n = 1; r != nullptr && n <= v.nb_vertices; ++n, r = r->next) {
        const VERTEX& p = *r->vertex;
        const std::string vertex = "vertex " + integer_to_text(n) + " of vector \"" +
                                   outline_name(v) + "\" of zone " + integer_to_text(z);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
          stop(source + " gives " + vertex + " a coordinate that is not a finite number:" +
               list_directed_double(p.x) + list_directed_double(p.y));
        }
        // Only a domain outline loses water beyond the grid: an obstacle drawn past it (a wall
        // across the whole block) closes nothing there.
        if (k == 1 && (p.x < x0 - line_tolerance || p.x > x1 + line_tolerance ||
            p.y < y0 - line_tolerance || p.y > y1 + line_tolerance)) {
          stop(source + " places " + vertex + " at" + list_directed_double(p.x) +
               list_directed_double(p.y) + ", out of the block's grid from" +
               list_directed_double(x0) + list_directed_double(y0) + " to" +
               list_directed_double(x1) + list_directed_double(y1));
        }
      }
    }
  }
}

void prepare_cutcell_outlines(const BLOCK_CONTEXT& block, ZONES& zones, const std::string& source) {
  check_cutcell_outlines(block, zones, source);
  orient_cutcell_outlines(zones);
}

void read_cutcell_outlines(const BLOCK_CONTEXT& block, const std::string& path, ZONES& zones) {
  zones.read_zones_file(path, block.translation.x, block.translation.y);
  prepare_cutcell_outlines(block, zones, "The cut-cell file " + path);
}

namespace {

void walk_line(const VECTOR& points, bool horizontal, int32_t line, const BLOCK_CONTEXT& block,
               const std::function<void(const LINE_STRETCH&)>& stretch) {
  if (points.nb_vertices < 2) return;
  if (points.nb_segments > 0 && points.nb_segments % 2 == 0) {
    write_line(horizontal
                   ? " Nombre de segments d intersection horizontal impair sur un contour ferme"
                   : " Nombre de segments d intersection vertical impair sur un contour ferme");
  }
  const double along_o = horizontal ? block.origin.x : block.origin.y;
  const double along_d = horizontal ? block.dx : block.dy;
  const double across_o = horizontal ? block.origin.y : block.origin.x;
  const double across_d = horizontal ? block.dy : block.dx;
  const SEGMENT_PTR* r = points.first_segment;
  // Pairs (1, 2), (3, 4), ...: an unpaired last point is left out.
  for (int32_t k = 1; k + 1 <= points.nb_vertices && r != nullptr && r->next != nullptr; k += 2) {
    const VERTEX& p1 = *r->vertex;
    const VERTEX& p2 = *r->next->vertex;
    LINE_STRETCH s;
    s.horizontal = horizontal;
    s.line = line;
    s.first = horizontal ? p1.x : p1.y;
    s.second = horizontal ? p2.x : p2.y;
    s.across = cut_cell_index(horizontal ? p1.y : p1.x, across_o, across_d);
    s.first_cell = cut_cell_index(s.first, along_o, along_d);
    s.second_cell = cut_cell_index(s.second, along_o, along_d);
    // A stretch ending on a grid line ends in the cell before it.
    if (on_grid_line(s.second, along_o, along_d)) --s.second_cell;
    stretch(s);
    r = r->next->next;
  }
}

}  // namespace

void walk_polygon_stretches(const BLOCK_CONTEXT& block, const VECTOR& polygon,
                            const std::function<void(const LINE_STRETCH&)>& stretch) {
  // The corner grid of the whole block: its cell centres are the crossings of the grid lines.
  // A grid of the polygon's lines alone would place those lines from another origin, off by
  // the last bits, and a vertex on a line or a corner could cross it, or not, otherwise.
  HEADER_NOLT_ARRAY corners;
  corners.reset_header();
  corners.nbx = block.nbx + 1;
  corners.nby = block.nby + 1;
  corners.dx = block.dx;
  corners.dy = block.dy;
  corners.origx = block.origin.x - block.dx / 2;
  corners.origy = block.origin.y - block.dy / 2;
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  polygon.intersect_vectors(corners, rows, columns);
  for (int32_t r = 1; r <= static_cast<int32_t>(rows.size()); ++r) {
    walk_line(rows[static_cast<size_t>(r - 1)], true, r, block, stretch);
  }
  for (int32_t c = 1; c <= static_cast<int32_t>(columns.size()); ++c) {
    walk_line(columns[static_cast<size_t>(c - 1)], false, c, block, stretch);
  }
}

namespace {

// The value of a tabulation method over the rectangle of lower-left corner (x, y) and sizes
// (w, h); orientation 0 for none. The sizes are given, not taken as differences of edges, so
// that a rectangle one fine cell wide stays exactly that wide.
float tabulate_rectangle(const NOLT_REAL_2D& source, int32_t code, int8_t orientation, double x,
                         double y, double w, double h) {
  const HEADER_NOLT_ARRAY r = target_rectangle(x, y, w, h);
  float value = no_opening;
  // The tabulation reads the array only.
  auto& array = const_cast<NOLT_REAL_2D&>(source);
  if (orientation == 0) {
    array.tabulate_border_real_2d(r, std::array<int32_t, 2>{code, 0}, &value);
  } else {
    array.tabulate_border_real_2d(r, std::array<int32_t, 2>{code, 0}, &value, nullptr,
                                  orientation);
  }
  return value;
}

}  // namespace

float measure_side_opening(const NOLT_REAL_2D& source, int32_t method, bool vertical, double line,
                           double centre, double dx, double dy) {
  const double fx = source.dx;
  const double fy = source.dy;
  if (method == 0) {
    float a1 = no_opening, a2 = no_opening;
    if (vertical) {
      a1 = tabulate_rectangle(source, 11, 0, line - fx, centre - dy / 2, fx, dy);
      a2 = tabulate_rectangle(source, 11, 0, line, centre - dy / 2, fx, dy);
    } else {
      a1 = tabulate_rectangle(source, 11, 0, centre - dx / 2, line - fy, dx, fy);
      a2 = tabulate_rectangle(source, 11, 0, centre - dx / 2, line, dx, fy);
    }
    if (a1 == no_opening || a2 == no_opening) return no_opening;
    const float sum = a1 + a2;
    return static_cast<float>(static_cast<double>(sum) / 2.0 / (vertical ? fx : fy));
  }
  // Widths across the line of the rectangles of methods 1 to 3, centred on the line.
  double across = 0.0;
  switch (method) {
    case 1:
      across = vertical ? fx : fy;
      break;
    case 2:
      // The two half cells of the side.
      across = vertical ? dx : dy;
      break;
    case 3:
      across = vertical ? 2 * dx : 2 * dy;
      break;
    default:
      check_cutcell_border_method(method);
      return no_opening;
  }
  if (vertical) {
    return tabulate_rectangle(source, 16, 1, line - across / 2, centre - dy / 2, across, dy);
  }
  return tabulate_rectangle(source, 16, 3, centre - dx / 2, line - across / 2, dx, across);
}

void check_cutcell_border_method(int32_t method) {
  if (method < 0 || method > 3) {
    stop("\"Cutcell border\" is " + integer_to_text(method) +
         ": without \"cutcell.vec\" or cut-cell zones the cut sides are measured on the source "
         "array by a method from 0 to 3");
  }
}

namespace {

void border_opening(const BORDER_FV_2D& border, const NOLT_REAL_2D& array, int32_t method,
                    float& open_length, double& length) {
  const BORDER_VALUES_2D& v = border_values(border);
  const BLOCK_CONTEXT* block = v.owner();
  if (block == nullptr || (v.orientation != 1 && v.orientation != 2)) return;
  const CELL_CENTRE c = v.centre();
  const bool vertical = v.orientation == 1;
  length = vertical ? block->dy : block->dx;
  open_length = measure_side_opening(array, method, vertical, vertical ? c.x : c.y,
                                     vertical ? c.y : c.x, block->dx, block->dy);
}

}  // namespace

void compute_length_border_from_mean_local_rows(const BORDER_FV_2D& border,
                                                const NOLT_REAL_2D& array, float& open_length,
                                                double& length) {
  border_opening(border, array, 0, open_length, length);
}
void compute_length_border_from_min_local_rows(const BORDER_FV_2D& border,
                                               const NOLT_REAL_2D& array, float& open_length,
                                               double& length) {
  border_opening(border, array, 1, open_length, length);
}
void compute_length_border_from_min_semicells(const BORDER_FV_2D& border,
                                              const NOLT_REAL_2D& array, float& open_length,
                                              double& length) {
  border_opening(border, array, 2, open_length, length);
}
void compute_length_border_from_min_cells(const BORDER_FV_2D& border, const NOLT_REAL_2D& array,
                                          float& open_length, double& length) {
  border_opening(border, array, 3, open_length, length);
}

std::vector<PLANE_POINT> polygon_vertices(const VECTOR& polygon) {
  std::vector<PLANE_POINT> points;
  const SEGMENT_PTR* r = polygon.first_segment;
  for (int32_t k = 1; k <= polygon.nb_vertices && r != nullptr; ++k) {
    points.push_back({r->vertex->x, r->vertex->y});
    r = r->next;
    if (r == polygon.first_segment) break;
  }
  // A ring drawn with its first point repeated at its end.
  if (points.size() > 1 && points.front() == points.back()) points.pop_back();
  return points;
}

bool point_in_polygon(const std::vector<PLANE_POINT>& polygon, const PLANE_POINT& p) {
  bool inside = false;
  const size_t n = polygon.size();
  for (size_t k = 0, m = n - 1; k < n; m = k++) {
    const PLANE_POINT& a = polygon[k];
    const PLANE_POINT& b = polygon[m];
    if ((a[1] > p[1]) != (b[1] > p[1]) &&
        p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0])
      inside = !inside;
  }
  return inside;
}

namespace {

double cross(const PLANE_POINT& o, const PLANE_POINT& a, const PLANE_POINT& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The parameters along p -> q (0 to 1) where the segment a -> b meets it; none when the two
// are parallel (a collinear overlap gives its ends on p -> q).
void segment_meetings(const PLANE_POINT& p, const PLANE_POINT& q, const PLANE_POINT& a,
                      const PLANE_POINT& b, std::vector<double>& at) {
  const double dx = q[0] - p[0], dy = q[1] - p[1];
  const double ex = b[0] - a[0], ey = b[1] - a[1];
  const double d = dx * ey - dy * ex;
  constexpr double eps = 1e-12;
  if (std::fabs(d) <= eps * (std::fabs(dx * ey) + std::fabs(dy * ex))) {
    if (std::fabs(cross(p, q, a)) > eps * (dx * dx + dy * dy + ex * ex + ey * ey)) return;
    const double l = dx * dx + dy * dy;
    if (l == 0.0) return;
    for (const PLANE_POINT& e : {a, b}) {
      const double t = ((e[0] - p[0]) * dx + (e[1] - p[1]) * dy) / l;
      if (t >= 0.0 && t <= 1.0) at.push_back(t);
    }
    return;
  }
  const double t = ((a[0] - p[0]) * ey - (a[1] - p[1]) * ex) / d;
  const double u = ((a[0] - p[0]) * dy - (a[1] - p[1]) * dx) / d;
  if (t >= -eps && t <= 1.0 + eps && u >= -eps && u <= 1.0 + eps)
    at.push_back(std::clamp(t, 0.0, 1.0));
}

}  // namespace

bool segment_meets_polygon(const std::vector<PLANE_POINT>& polygon, const PLANE_POINT& a,
                           const PLANE_POINT& b) {
  if (polygon.size() < 3) return false;
  if (point_in_polygon(polygon, a) || point_in_polygon(polygon, b)) return true;
  std::vector<double> at;
  for (size_t k = 0; k < polygon.size() && at.empty(); ++k)
    segment_meetings(a, b, polygon[k], polygon[(k + 1) % polygon.size()], at);
  return !at.empty();
}

bool segment_leaves_polygons(const std::vector<std::vector<PLANE_POINT>>& polygons,
                             const PLANE_POINT& a, const PLANE_POINT& b) {
  // The segment cut where it meets any outline: each piece lies inside a polygon or outside
  // all, as its middle does.
  std::vector<double> at{0.0, 1.0};
  for (const std::vector<PLANE_POINT>& polygon : polygons)
    for (size_t k = 0; k < polygon.size(); ++k)
      segment_meetings(a, b, polygon[k], polygon[(k + 1) % polygon.size()], at);
  std::sort(at.begin(), at.end());
  for (size_t k = 0; k + 1 < at.size(); ++k) {
    if (!(at[k + 1] - at[k] > 1e-12) || at[k] < 0.0 || at[k + 1] > 1.0) continue;
    const double t = 0.5 * (at[k] + at[k + 1]);
    const PLANE_POINT m{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
    bool inside = false;
    for (const std::vector<PLANE_POINT>& polygon : polygons)
      inside = inside || (polygon.size() >= 3 && point_in_polygon(polygon, m));
    if (!inside) return true;
  }
  return false;
}

bool polygon_parts_rectangle(const std::vector<PLANE_POINT>& polygon, double x0, double y0,
                             double x1, double y1) {
  if (polygon.size() < 3) return false;
  const std::array<PLANE_POINT, 4> corner{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
  // The outline of the rectangle as 0 to 4, one per side; where the polygon's outline meets it.
  std::vector<double> at;
  for (int32_t s = 0; s < 4; ++s) {
    std::vector<double> side;
    for (size_t k = 0; k < polygon.size(); ++k)
      segment_meetings(corner[s], corner[(s + 1) % 4], polygon[k], polygon[(k + 1) % polygon.size()],
                       side);
    for (double t : side) at.push_back(s + t);
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end(), [](double a, double b) { return b - a < 1e-12; }),
           at.end());
  if (at.size() < 2) return false;
  const auto point = [&](double t) {
    const int32_t s = std::min(3, static_cast<int32_t>(t));
    const double u = t - s;
    const PLANE_POINT& p = corner[s];
    const PLANE_POINT& q = corner[(s + 1) % 4];
    return PLANE_POINT{p[0] + u * (q[0] - p[0]), p[1] + u * (q[1] - p[1])};
  };
  // Each stretch between two meetings is open or closed as its middle; the open ones that
  // follow a closed one start separate open stretches.
  const size_t n = at.size();
  std::vector<bool> open(n);
  for (size_t k = 0; k < n; ++k) {
    double t = 0.5 * (at[k] + (k + 1 < n ? at[k + 1] : at[0] + 4.0));
    if (t >= 4.0) t -= 4.0;
    open[k] = !point_in_polygon(polygon, point(t));
  }
  int32_t stretches = 0;
  for (size_t k = 0; k < n; ++k)
    if (open[k] && !open[(k + n - 1) % n]) ++stretches;
  return stretches >= 2;
}

}  // namespace nolt
