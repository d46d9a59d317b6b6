// The rain-gauge inputs of the distributed model: the gauges that report at a step form its
// gauge scenario (a 64-bit id, bit j for gauge j); the scenario tables say which scenario
// applies at every step, each scenario shares the basin among its gauges, and every gauge used
// gets its own rain series.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "geometry/delaunay/delaunay.hpp"
#include "geometry/triangles/triangles.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/gauge_files.hpp"
#include "hydrology/models/inputs/input_files.hpp"

namespace nolt {
namespace {

void write_text_file(const std::string& path, const std::string& text) {
  if (!write_whole_file(path, text)) stop("Error writing file: " + path);
}

// The zone sets of one scenario: the preparation is not reentrant.
struct GAUGE_ZONE_WORKSPACE {
  std::unique_ptr<ZONES> scenario_zones;
  std::unique_ptr<ZONES> voronoi_zones;
};
GAUGE_ZONE_WORKSPACE& gauge_zone_workspace() {
  static GAUGE_ZONE_WORKSPACE w;
  return w;
}

ZONE* new_gauge_zone(ZONES& set, int32_t code) {
  auto* zone = new ZONE;
  zone->name = integer_to_text(code);
  zone->parent = &set;
  set.zones.add_zone_to_list(zone);
  set_zone_id(*zone, code);
  return zone;
}

void add_polygon(ZONE& zone, const std::vector<std::array<double, 2>>& points) {
  auto* v = new VECTOR;
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  relink_segment(*v);
  v->parent_zone = &zone;
  zone.vectors.add_vector_to_list(v);
}

struct RECTANGLE {
  double xmin, ymin, xmax, ymax;
  std::array<double, 2> corner(int32_t c) const {
    switch (c) {
      case 1:
        return {xmin, ymin};
      case 2:
        return {xmax, ymin};
      case 3:
        return {xmax, ymax};
      default:
        return {xmin, ymax};
    }
  }
};

// The rectangle's outline from corner 1 counterclockwise, closed, with its perimeter
// abscissas.
void outline_of(const RECTANGLE& r, VECTOR& outline) {
  for (int32_t c = 1; c <= 4; ++c) outline.add_point_to_vector(r.corner(c)[0], r.corner(c)[1]);
  relink_segment(outline);
  outline.compute_vector_lengths();
}

// The first crossing, in perimeter order, of the outline with the segment from m, inside the
// rectangle, to m + f (u_y, -u_x): x, y and the abscissa along the outline. A corner belongs
// to the side that ends there. The segment of factor f may end inside the rectangle when the
// gauges are close together: it is then drawn again long enough to leave it.
std::array<double, 3> bisector_crossing(VECTOR& outline, const RECTANGLE& r,
                                        std::array<double, 2> m, std::array<double, 2> u, double f,
                                        const std::string& gauges) {
  const double reach = 2.0 * std::hypot(r.xmax - r.xmin, r.ymax - r.ymin) / std::hypot(u[0], u[1]);
  for (const double g : {f, std::max(f, reach)}) {
    VECTOR probe;
    probe.add_point_to_vector(m[0], m[1]);
    probe.add_point_to_vector(m[0] + g * u[1], m[1] - g * u[0]);
    VERTEX crossing;
    double s = 0.0;
    if (outline.find_crossing_with_segment(*probe.first_segment, crossing, &s)) {
      return {crossing.x, crossing.y, s};
    }
  }
  stop("ERROR: the bisector of the gauges " + gauges +
       " meets no side of the rectangle around them");
}

int32_t side_of(double s, double lx, double ly) {
  if (s < lx) return 1;
  if (s < lx + ly) return 2;
  if (s < 2.0 * lx + ly) return 3;
  return 4;
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::prepare_station_rain_inputs(std::string_view data_folder,
                                                          std::string_view common_folder,
                                                          const HEADER_NOLT_ARRAY& cropping_header,
                                                          int32_t lag,
                                                          std::string_view balance_file) {
  GAUGE_ZONE_WORKSPACE& workspace = gauge_zone_workspace();
  workspace.scenario_zones.reset();
  // Nolt_tools finds the window on the file's own clock; the hydrology libraries shift every
  // record time by the lag first.
  const bool tools = library_variant() == LibraryVariant::nolt_tools;
  const std::string balance_path = join_path(data_folder, balance_file);
  const GAUGE_BALANCE b =
      read_gauge_balance_file(balance_path, atmospheric_time_step, start_date.seconds_since_1970,
                              end_date.seconds_since_1970, tools ? 0 : lag);
  require_gauge_window(b, balance_path, atmospheric_time_step);
  const int32_t n = b.last - b.first + 1;
  std::vector<int64_t> step_ids(static_cast<size_t>(n));
  for (int32_t k = 1; k <= n; ++k) step_ids[k - 1] = gauge_scenario_id(b, b.first + k - 1);
  std::vector<int64_t> ids = step_ids;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const int32_t u = static_cast<int32_t>(ids.size());
  std::vector<int32_t> scenario(static_cast<size_t>(n));
  std::vector<std::vector<int32_t>> steps(static_cast<size_t>(u));
  for (int32_t k = 1; k <= n; ++k) {
    const auto p = std::lower_bound(ids.begin(), ids.end(), step_ids[k - 1]) - ids.begin();
    scenario[k - 1] = static_cast<int32_t>(p + 1);
    steps[p].push_back(k);
  }
  const std::string common(common_folder);
  {
    std::string text = count_line_15(u) + "\n";
    for (const int64_t id : ids) text += list_item(id) + "\n";
    write_text_file(join_path(common, "unique.txt"), text);
  }
  {
    std::string text = count_line_15(u) + "\n";
    for (const auto& list : steps) text += list_item(static_cast<int32_t>(list.size())) + "\n";
    write_text_file(join_path(common, "nb_ind_unique.txt"), text);
  }
  {
    std::string text = count_line_15(u) + "\n" + count_line_15(n) + "\n";
    for (int32_t k = 1; k <= n; ++k) {
      for (const auto& list : steps) {
        text += list_item(k <= static_cast<int32_t>(list.size()) ? list[k - 1] : 0);
      }
      text += "\n";
    }
    write_text_file(join_path(common, "ind_unique.txt"), text);
  }
  // The steps where no gauge has a value. Id 0 is the smallest unless gauge 63, the sign bit,
  // reports at some step: its steps are listed all the same.
  if (const auto gap = std::lower_bound(ids.begin(), ids.end(), int64_t{0});
      gap != ids.end() && *gap == 0) {
    const auto& none = steps[static_cast<size_t>(gap - ids.begin())];
    std::string text = count_line_15(static_cast<int64_t>(none.size())) + "\n";
    for (const int32_t k : none) text += list_item(k) + "\n";
    write_text_file(join_path(common, "input_data_gap.txt"), text);
  } else {
    // The file says that this run has steps without any gauge: one left by an earlier run of
    // the same folder would report gaps that these records do not have.
    delete_existing_file(join_path(common, "input_data_gap.txt"));
  }
  {
    std::string text = count_line_15(n) + "\n";
    for (int32_t k = 1; k <= n; ++k) {
      text += list_item(b.times[b.first + k - 2]) + list_item(scenario[k - 1]) + "\n";
    }
    write_text_file(join_path(common, "scenarios.txt"), text);
  }
  write_gauge_scenario_zones(data_folder, common_folder, cropping_header, b.codes, ids);
  // One series per gauge that takes part in a scenario.
  uint64_t used = 0;
  for (const int64_t id : ids) used |= static_cast<uint64_t>(id);
  const int32_t gauges = static_cast<int32_t>(b.codes.size());
  const int64_t series_shift = tools ? lag : 0;
  for (int32_t j = 1; j <= gauges; ++j) {
    if ((used & (uint64_t{1} << j)) == 0) continue;
    const std::string path = join_path(common, zone_series_name(b.codes[j - 1], true));
    delete_existing_file(path);
    std::vector<std::string> records;
    records.reserve(static_cast<size_t>(n));
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t r = b.first + k - 1;
      // mm/h to m/s; a missing value is converted like any other.
      records.push_back(list_item(static_cast<double>(b.times[r - 1] - series_shift)) +
                        list_item(b.values(r, j) / 3600000.0));
    }
    write_series_file(path, count_line_15(n), records);
  }
}

void DISTRIBUTED_HYDRO_MODEL::write_gauge_scenario_zones(std::string_view data_folder,
                                                         std::string_view common_folder,
                                                         const HEADER_NOLT_ARRAY& crop,
                                                         std::span<const int32_t> codes,
                                                         std::span<const int64_t> ids) {
  GAUGE_ZONE_WORKSPACE& workspace = gauge_zone_workspace();
  const std::vector<int32_t> code_list(codes.begin(), codes.end());
  const std::string coordinates = join_path(data_folder, "Pluviograph_code_coordinates.txt");
  const auto xy = read_gauge_coordinates(coordinates, code_list);
  const int32_t n = static_cast<int32_t>(codes.size());
  std::vector<VERTEX> vertices(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) vertices[j].set_vertex(xy[j][0], xy[j][1]);
  // The gauge spacing: the largest over the gauges of the distance to the nearest later one.
  double spacing2 = 0.0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    double nearest = std::numeric_limits<double>::infinity();
    for (int32_t j = i + 1; j < n; ++j) {
      const double ddx = xy[j][0] - xy[i][0];
      const double ddy = xy[j][1] - xy[i][1];
      nearest = std::min(nearest, ddx * ddx + ddy * ddy);
    }
    spacing2 = std::max(spacing2, nearest);
  }
  const double d = std::sqrt(spacing2);
  const double w = crop.nbx * crop.dx;
  const double h = crop.nby * crop.dy;
  const double cx = crop.origx + w / 2.0;
  const double cy = crop.origy + h / 2.0;
  const double radius = std::sqrt((w / 2.0) * (w / 2.0) + (h / 2.0) * (h / 2.0)) + d;
  const double xlo = std::max(0.0, cx - radius);
  const double ylo = std::max(0.0, cy - radius);
  const double xhi = cx + radius;
  const double yhi = cy + radius;
  HEADER_NOLT_ARRAY box;
  box.origx = cx - radius;
  box.origy = cy - radius;
  box.dx = crop.dx;
  box.dy = crop.dy;
  // The box's whole cells across its diameter: gauges so far apart that no 32-bit count holds
  // them stop naming the coordinates file.
  const auto box_cells = [&](double step) {
    if (!(step > 0.0)) return 0;
    const double cells = std::trunc(2.0 * radius / step);
    if (!(cells < 2147483648.0)) {
      stop("ERROR: the gauges of " + coordinates +
           " lie so far apart that the selection box "
           "around the basin (radius " +
           format_shortest(radius) + ") holds more cells of " + format_shortest(step) +
           " than a 32-bit count");
    }
    return static_cast<int32_t>(cells);
  };
  box.nbx = box_cells(crop.dx);
  box.nby = box_cells(crop.dy);
  const std::string common(common_folder);
  std::vector<bool> outside(static_cast<size_t>(n), false);  // warned once each
  for (const int64_t id : ids) {
    workspace.scenario_zones = std::make_unique<ZONES>();
    ZONES& set = *workspace.scenario_zones;
    DYNAMIC_LIST_OF_VERTEX gauges;
    gauges.init_vertex_list();
    std::vector<int32_t> active;
    for (int32_t j = 1; j <= n; ++j) {
      if ((static_cast<uint64_t>(id) & (uint64_t{1} << j)) == 0) continue;
      const VERTEX& v = vertices[j - 1];
      // A gauge outside the box would take a code its polygon does not carry.
      if (!(xlo < v.x && v.x < xhi && ylo < v.y && v.y < yhi)) {
        if (!outside[j - 1]) {
          write_list() << "WARNING : the gauge " << codes[j - 1]
                       << " lies outside the selection box of the basin: left out of the zones";
        }
        outside[j - 1] = true;
        continue;
      }
      gauges.add_vertex_to_list(vertices[j - 1]);
      active.push_back(codes[j - 1]);
    }
    const int32_t k = static_cast<int32_t>(active.size());
    // Two gauges at one place have no bisector; among three or more they share one Voronoi
    // cell, which the later of them names.
    for (int32_t a = 1; k == 2 && a <= k; ++a) {
      for (int32_t c = a + 1; c <= k; ++c) {
        if (gauges.vertex(a).x == gauges.vertex(c).x && gauges.vertex(a).y == gauges.vertex(c).y) {
          stop("ERROR: the gauges " + std::to_string(active[a - 1]) + " and " +
               std::to_string(active[c - 1]) + " of " +
               join_path(data_folder, "Pluviograph_code_coordinates.txt") +
               " lie at one place: no line halfway between them shares the basin");
        }
      }
    }
    const std::string stem = join_path(common, "Rain_basin_geom_" + integer_8_to_text(id));
    if (k == 0) {
      workspace.scenario_zones.reset();
      continue;
    }
    if (k <= 2) {
      double gx0 = 0.0, gx1 = 0.0, gy0 = 0.0, gy1 = 0.0;
      gauges.get_vertex_list_bounds(gx0, gx1, gy0, gy1);
      const RECTANGLE r{std::min(gx0, crop.origx) - crop.dx, std::min(gy0, crop.origy) - crop.dy,
                        std::max(gx1, crop.origx + w) + crop.dx,
                        std::max(gy1, crop.origy + h) + crop.dy};
      if (k == 1) {
        add_polygon(*new_gauge_zone(set, active[0]),
                    {r.corner(1), r.corner(2), r.corner(3), r.corner(4)});
      } else {
        const VERTEX& v1 = gauges.vertex(1);
        const VERTEX& v2 = gauges.vertex(2);
        const std::array<double, 2> m{(v1.x + v2.x) / 2.0, (v1.y + v2.y) / 2.0};
        // Two points on the bisector, on either side of m, the gauge spacing times 1.1 window
        // diagonals away.
        const std::array<double, 2> dv{v2.x - v1.x, v2.y - v1.y};
        const double e = 1.1 * std::sqrt(w * w + h * h);
        VECTOR outline;
        outline_of(r, outline);
        const std::string pair = std::to_string(active[0]) + " and " + std::to_string(active[1]) +
                                 " of " +
                                 join_path(data_folder, "Pluviograph_code_coordinates.txt");
        const auto i1 = bisector_crossing(outline, r, m, dv, e, pair);
        const auto i2 = bisector_crossing(outline, r, m, {-dv[0], -dv[1]}, e, pair);
        const double lx = r.xmax - r.xmin;
        const double ly = r.ymax - r.ymin;
        const bool second_first = side_of(i2[2], lx, ly) > side_of(i1[2], lx, ly);
        const auto& f = second_first ? i1 : i2;
        const auto& s = second_first ? i2 : i1;
        const int32_t code_a = second_first ? active[1] : active[0];
        const int32_t code_b = second_first ? active[0] : active[1];
        const int32_t a = side_of(f[2], lx, ly);
        const int32_t b = side_of(s[2], lx, ly);
        std::vector<std::array<double, 2>> pa{{f[0], f[1]}, {s[0], s[1]}};
        for (int32_t c = b; c >= a + 1; --c) pa.push_back(r.corner(c));
        std::vector<std::array<double, 2>> pb{{s[0], s[1]}, {f[0], f[1]}};
        for (int32_t c = 0, corner = a; c < 4 - (b - a);
             ++c, corner = corner == 1 ? 4 : corner - 1) {
          pb.push_back(r.corner(corner));
        }
        add_polygon(*new_gauge_zone(set, code_a), pa);
        add_polygon(*new_gauge_zone(set, code_b), pb);
      }
      write_zone_geometry(set, stem + ".vec");
    } else {
      SURFACE surface;
      DELAUNAY_TRIANGULATION triangulation;
      triangulation.init_delaunay(gauges, false, surface);
      workspace.voronoi_zones = std::make_unique<ZONES>();
      ZONES& cells = *workspace.voronoi_zones;
      surface.build_voronoi_diagram(box, nullptr, &cells);
      set.translx = cells.translx;
      set.transly = cells.transly;
      if (basin_sub_basins.size() < 1 || !basin_sub_basins(1)) {
        stop("ERROR: the gauge zones of " + stem + ".vec need the extent of the first sub-basin");
      }
      const SUB_BASIN& first = *basin_sub_basins(1);
      const double x0 = first.origin_x;
      const double y0 = first.origin_y;
      const double x1 = x0 + first.nx * first.dx;
      const double y1 = y0 + first.ny * first.dy;
      for (int32_t c = 1; c <= cells.zones.count; ++c) {
        ZONE& cell = cells.zones.zone(c);
        // Cell c is vertex c's; for a single triangle, its corner c's.
        const VERTEX* site = &surface.vertices.vertex(std::min(c, surface.vertices.count));
        if (surface.triangles.nb == 1 && c <= 3) {
          const TRIANGLE& t = surface.triangles.triangle(1);
          site = c == 1 ? t.corner1 : c == 2 ? t.corner2 : t.corner3;
        }
        for (int32_t v = 1; v <= cell.vectors.count; ++v) {
          double vx0 = 0.0, vx1 = 0.0, vy0 = 0.0, vy1 = 0.0;
          cell.vectors.vector(v).get_vector_bounds(vx0, vx1, vy0, vy1);
          if (!(vx0 <= x1 && vy0 <= y1 && vx1 >= x0 && vy1 >= y0)) continue;
          set.zones.add_zone_to_list(&cell);
          int32_t code = 0;
          for (int32_t g = 1; g <= k; ++g) {
            if (gauges.vertex(g).x == site->x && gauges.vertex(g).y == site->y)
              code = active[g - 1];
          }
          cell.name = integer_to_text(code);
          set_zone_id(cell, code);
        }
      }
      write_zone_geometry(set, stem + ".vec");
      write_zone_geometry(cells, stem + "_all_zones.vec");
      // The scenario's set gives its members back before the Voronoi set goes.
      workspace.scenario_zones.reset();
      workspace.voronoi_zones.reset();
    }
    workspace.scenario_zones.reset();
  }
}

}  // namespace nolt
