#pragma once
// A straight rectangular channel 16 m wide, cut out of the grid of 1 m cells by its outline
// ("cutcell.vec") at an angle, bed slope S = 0.002 along its axis, Manning n = 0.025, carrying
// q = 1.2 m2/s per metre of width: far from its ends the steady flow is uniform, friction
// balancing the slope, S = n^2 q^2 / h^(10/3), so h = hn = (n q / sqrt(S))^(3/5) = 0.787 m and
// the discharge is Q = 16 q = 19.2 m3/s. Its ends are the grid lines most across it (vertical
// up to 45 degrees, horizontal beyond); the unit discharge of the uniform flow enters across the
// upstream one and the normal depth is held at the downstream one.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../simulation_folder.hpp"
#include "cutcell_folders.hpp"
#include "test_support.hpp"

namespace nolt::problems::cut_channel {

constexpr double channel_width = 16.0;
constexpr double channel_slope = 0.002;
constexpr double channel_manning = 0.025;
constexpr double unit_discharge = 1.2;  // m2/s
inline const double normal_depth = std::pow(channel_manning * unit_discharge / std::sqrt(channel_slope), 0.6);
constexpr double channel_discharge = channel_width * unit_discharge;

struct CHANNEL {
  double degrees = 0.0;
  double xa = 3.0, ya = 14.0;  // a point of the axis
  // The ends: the grid lines x = e0 and x = e1 (vertical ends) or y = e0 and y = e1.
  double e0 = 0.0, e1 = 0.0;
  GRID grid{};

  double angle() const { return degrees * M_PI / 180.0; }
  bool vertical_ends() const { return degrees <= 45.0; }
  double along(double x, double y) const {
    return (x - xa) * std::cos(angle()) + (y - ya) * std::sin(angle());
  }
  double across(double x, double y) const {
    return -(x - xa) * std::sin(angle()) + (y - ya) * std::cos(angle());
  }
  // Where the axis crosses an end line, and half the channel's width along that line.
  std::array<double, 2> axis_at(double e) const {
    if (vertical_ends()) return {e, ya + (e - xa) * std::tan(angle())};
    return {xa + (e - ya) / std::tan(angle()), e};
  }
  double half_opening() const {
    return 0.5 * channel_width / (vertical_ends() ? std::cos(angle()) : std::sin(angle()));
  }
  double length() const {
    const auto a = axis_at(e0), b = axis_at(e1);
    return along(b[0], b[1]) - along(a[0], a[1]);
  }
  double from_inflow(double x, double y) const {
    const auto a = axis_at(e0);
    return along(x, y) - along(a[0], a[1]);
  }
  bool between_ends(double x, double y) const {
    const double v = vertical_ends() ? x : y;
    return v > e0 && v < e1;
  }
};

// The channel at `degrees`, its axis through (3, axis_y), some 80 m long; moved by whole
// cells so that its upstream end lies 2.5 m clear of the grid's inactive ring.
inline CHANNEL make_channel(double degrees, double axis_y) {
  CHANNEL c;
  c.degrees = degrees;
  c.ya = axis_y;
  const double a = c.angle(), h = c.half_opening();
  if (c.vertical_ends()) {
    c.ya += std::max(0.0, std::ceil(h + 2.5 - axis_y));
    c.e0 = 3.0;
    c.e1 = 3.0 + std::round(80.0 * std::cos(a));
    c.grid = {int32_t(c.e1) + 3, int32_t(std::ceil(c.axis_at(c.e1)[1] + h)) + 3};
  } else {
    c.e0 = std::floor(c.ya) + 1.0;
    c.xa += std::max(0.0, std::ceil(h + 2.5 - c.axis_at(c.e0)[0]));
    c.e1 = c.e0 + std::round(80.0 * std::sin(a));
    c.grid = {int32_t(std::ceil(c.axis_at(c.e1)[0] + h)) + 3, int32_t(c.e1) + 3};
  }
  return c;
}

// The channel's folder: the mask of the cells it touches, the bed, the normal depth at rest,
// the roughness, its outline (listed the other way round when `reversed`), the inflow and the
// normal depth at the outflow; the keys of `changed` in place of those of the cut-cell folders.
inline std::string write_channel(const std::string& name, const CHANNEL& c, bool merging, bool reversed = false,
                                 const std::vector<KEY>& changed = {}) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::remove_all(dir);
  const GRID g = c.grid;
  // Cell (i, j) of the grid covers [i - 1, i] x [j - 1, j].
  const auto touched = [&](int32_t i, int32_t j) {
    const double x = i - 0.5, y = j - 0.5;
    return inner(i, j, g) && c.between_ends(x, y) &&
           std::fabs(c.across(x, y)) < 0.5 * channel_width + 1.0;
  };
  write_folder(
      dir, [&](int32_t i, int32_t j) { return float(channel_slope * (200.0 - c.along(i - 0.5, j - 0.5))); },
      [&](int32_t i, int32_t j) { return touched(i, j) ? float(normal_depth) : 0.0f; },
      with_changed_keys(cut_cell_keys(merging), changed), g);
  grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? 1.0f : 0.0f; }, g)
      .write_array_within_size(dir + "simul.nap");
  grid_array([](int32_t, int32_t) { return float(channel_manning); }, g)
      .write_array_within_size(dir + "simul.frot");
  const double h = c.half_opening();
  const auto a = c.axis_at(c.e0), b = c.axis_at(c.e1);
  // Counter-clockwise.
  if (c.vertical_ends()) {
    write_cutcell_polygons(dir, {{{a[0], a[1] - h}, {b[0], b[1] - h}, {b[0], b[1] + h}, {a[0], a[1] + h}}},
                           reversed);
  } else {
    write_cutcell_polygons(dir, {{{a[0] + h, a[1]}, {b[0] + h, b[1]}, {b[0] - h, b[1]}, {a[0] - h, a[1]}}},
                           reversed);
  }
  // The sides of the end lines the channel crosses: the unit discharge across the upstream
  // line and along it, the normal depth on the downstream one.
  std::string cl;
  int32_t count = 0;
  const auto impose = [&](int32_t i, int32_t j, int32_t orientation, int32_t code, double value) {
    cl += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(orientation) + " " +
          std::to_string(code) + " " + std::to_string(value) + "\n";
    ++count;
  };
  const double across_line = c.vertical_ends() ? std::cos(c.angle()) : std::sin(c.angle());
  const double along_line = c.vertical_ends() ? std::sin(c.angle()) : std::cos(c.angle());
  for (const double e : {c.e0, c.e1}) {
    const double middle = c.axis_at(e)[c.vertical_ends() ? 1 : 0];
    const int32_t line = int32_t(e) + 1;
    const int32_t cells = c.vertical_ends() ? g.nby : g.nbx;
    for (int32_t k = 2; k < cells; ++k) {
      if (std::min<double>(k, middle + h) - std::max<double>(k - 1, middle - h) <= 0.0) continue;
      const int32_t i = c.vertical_ends() ? line : k, j = c.vertical_ends() ? k : line;
      const int32_t orientation = c.vertical_ends() ? 1 : 2;
      if (e == c.e0) {
        impose(i, j, orientation, 31, unit_discharge * across_line);
        impose(i, j, orientation, 32, unit_discharge * along_line);
      } else {
        impose(i, j, orientation, 1, normal_depth);
      }
    }
  }
  test::write_file(dir + "simul.cl", std::to_string(count) + "\n" + cl);
  return dir;
}

}  // namespace nolt::problems::cut_channel
