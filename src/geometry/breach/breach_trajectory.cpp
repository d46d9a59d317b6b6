// The trajectory table of a breach opening in a straight dike: a rectangular cut across the
// dike that widens along the axis and deepens step by step, with side walls of fixed
// inclination.

#include <array>
#include <cmath>
#include <string>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "geometry/breach/breach_surface.hpp"

namespace nolt {

namespace {

constexpr int32_t breach_steps = 180;
// Height of the wall points above their corners before they are turned.
constexpr double wall_height = 100.0;

VERTEX point(double x, double y, double z) {
  VERTEX v;
  v.set_vertex(x, y, z);
  return v;
}

VERTEX plus(const VERTEX& a, const VERTEX& d, double t) {
  return point(a.x + t * d.x, a.y + t * d.y, a.z + t * d.z);
}

VERTEX unit_between(const VERTEX& from, const VERTEX& to) {
  const double l = vertex_distance_3d(from, to);
  return point((to.x - from.x) / l, (to.y - from.y) / l, (to.z - from.z) / l);
}

// The point `wall_height` above the corner, turned by the angle (degrees) about the line
// through the corner with the direction.
VERTEX wall_point(const VERTEX& corner, const VERTEX& direction, double angle) {
  VERTEX w = point(corner.x, corner.y, corner.z + wall_height);
  ROTATION_MATRIX m;
  m.set_rotation_from_angle(direction, angle);
  w.rotate_and_translate_vertex(m, corner);
  return w;
}

std::string row_text(double time, const std::array<const VERTEX*, 8>& v) {
  std::string line = format_fixed(time, 12, 5) + "\t";
  for (const VERTEX* p : v) {
    for (const double c : {p->x, p->y, p->z}) line += format_fixed(c, 12, 5) + "\t";
  }
  return line + "\n";
}

}  // namespace

void write_breach_trajectory_test(std::string_view path) {
  BREACH_PARAMETERS p;
  p.axis_start.set_vertex(161847.0, 79090.0, 279.0);
  p.axis_end.set_vertex(162040.0, 79220.0, 279.0);
  p.position = 120.0;
  p.vertical_rate = 0.06;
  p.lateral_rate = 0.08;
  p.slope_limit = 30.0;
  p.side_angle = 90.0;
  p.half_length = 75.0;
  p.initial_width = 8.0;
  p.time_step = 20.0;

  const double d = std::hypot(p.axis_end.x - p.axis_start.x, p.axis_end.y - p.axis_start.y);
  const VERTEX u = point((p.axis_end.x - p.axis_start.x) / d, (p.axis_end.y - p.axis_start.y) / d,
                         0.0);
  const VERTEX n = point(-u.y, u.x, 0.0);
  const VERTEX c1 = plus(p.axis_start, u, p.position - p.initial_width / 2.0);
  const VERTEX c2 = plus(p.axis_start, u, p.position + p.initial_width / 2.0);
  VERTEX b1 = plus(c1, n, p.half_length), b2 = plus(c1, n, -p.half_length);
  VERTEX b3 = plus(c2, n, p.half_length), b4 = plus(c2, n, -p.half_length);
  VERTEX w1 = wall_point(b1, n, -p.side_angle), w2 = wall_point(b2, n, -p.side_angle);
  VERTEX w3 = wall_point(b3, n, p.side_angle), w4 = wall_point(b4, n, p.side_angle);
  const std::array<const VERTEX*, 8> order = {&w1, &w2, &b1, &b2, &b3, &b4, &w3, &w4};

  std::string text = format_integer(breach_steps + 1, 12) + "\n" + row_text(0.0, order);
  const double lateral = p.lateral_rate * p.time_step;
  const double vertical = p.vertical_rate * p.time_step;
  for (int32_t k = 1; k <= breach_steps; ++k) {
    VERTEX b1n = plus(b1, u, -lateral), b3n = plus(b3, u, lateral);
    b1n.z -= vertical;
    b3n.z -= vertical;
    VERTEX b2n = b2, b4n = b4;
    // The second corner of a side follows the first along the axis once the bottom edge turns
    // away from the cross direction by more than the wall inclination, ...
    const auto follows_across = [&](const VERTEX& corner, const VERTEX& moved) {
      const VERTEX across = plus(corner, n, 1.0);
      const VERTEX along = plus(corner, u, 1.0);
      return std::fabs(angle_in_plane(across, moved, corner, across, along)) > p.side_angle;
    };
    // ... and downwards once the edge is steeper than the slope limit.
    const auto follows_down = [&](const VERTEX& corner, const VERTEX& moved) {
      const VERTEX level = point(moved.x, moved.y, corner.z);
      return std::fabs(angle_between_directions(corner, moved, level)) > p.slope_limit;
    };
    if (follows_across(b2, b1n)) b2n = plus(b2, u, -lateral);
    if (follows_across(b4, b3n)) b4n = plus(b4, u, lateral);
    if (follows_down(b2, b1n)) b2n.z -= vertical;
    if (follows_down(b4, b3n)) b4n.z -= vertical;
    b1 = b1n, b2 = b2n, b3 = b3n, b4 = b4n;

    const VERTEX side_a = unit_between(b2, b1);
    const VERTEX side_b = unit_between(b4, b3);
    w1 = wall_point(b1, side_a, -p.side_angle);
    w2 = wall_point(b2, side_a, -p.side_angle);
    w3 = wall_point(b3, side_b, p.side_angle);
    w4 = wall_point(b4, side_b, p.side_angle);
    // The far wall points brought back over their corners along the bottom edge.
    const auto bring_back = [](VERTEX& w, const VERTEX& from, const VERTEX& to) {
      const double ex = to.x - from.x, ey = to.y - from.y, ez = to.z - from.z;
      const double along = (w.x - from.x) * ex + (w.y - from.y) * ey + (w.z - from.z) * ez;
      w.scale_vertex_about(from, (ex * ex + ey * ey + ez * ez) / along);
    };
    bring_back(w1, b2, b1);
    bring_back(w3, b4, b3);
    text += row_text(k * p.time_step, order);
  }
  const std::string name(trim_trailing_blanks(path));
  if (!write_whole_file(name, text)) stop("Error writing file: " + name);
}

}  // namespace nolt
