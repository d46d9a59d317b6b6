// Uniform flow down a channel cut out of the grid at every angle and placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "../simulation_folder.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {
namespace {

constexpr double channel_width = 16.0;
constexpr double channel_slope = 0.002;
constexpr double channel_manning = 0.025;
constexpr double channel_q = 1.2;
const double channel_hn =
    std::pow(channel_manning * channel_q / std::sqrt(channel_slope), 0.6);

std::vector<KEY> keys(bool merging) {
  return {{"Time", "Maximum iteration", 10000000, true},
          {"Time", "Maximum time", 1e9, false},
          {"Results", "Write type", 2, true},
          {"Results", "Write frequency", 1e9, false},
          {"Temporal scheme", "RK model", 2, true},
          {"Cutcell Method", "Cutcell border", 1, true},
          {"Cutcell Method", "Cutcell node", 0, true},
          {"Cutcell Method", "Minimum porosity", 0.3, false},
          {"Cutcell Method", "Minimum conveyance porosity", 0.1, false},
          {"Cutcell Method", "Fusion des mailles en cutcell", merging ? 1.0 : 0.0, true},
          {"Numerical Sheme", "Impervious treatment", 1.0, false}};
}

struct CHANNEL {
  double degrees;
  double y_axis;  // where the axis crosses x = 3
  bool merging;
  double a() const { return degrees * M_PI / 180.0; }
  bool vertical_ends() const { return degrees <= 45.0; }
  double xa = 3.0, ya = 0.0;  // point on the axis
  double e0 = 0.0, e1 = 0.0;  // end lines: x (vertical ends) or y
  double along(double x, double y) const {
    return (x - xa) * std::cos(a()) + (y - ya) * std::sin(a());
  }
  double across(double x, double y) const {
    return -(x - xa) * std::sin(a()) + (y - ya) * std::cos(a());
  }
  double s0() const { return vertical_ends() ? along(e0, ya + (e0 - xa) * std::tan(a())) : along(xa + (e0 - ya) / std::tan(a()), e0); }
  double s1() const { return vertical_ends() ? along(e1, ya + (e1 - xa) * std::tan(a())) : along(xa + (e1 - ya) / std::tan(a()), e1); }
  GRID g{};
};

CHANNEL make_channel(double degrees, double y_axis, bool merging) {
  CHANNEL c{degrees, y_axis, merging};
  const double a = c.a();
  const double length = 80.0;
  if (c.vertical_ends()) {
    const double hh = 0.5 * channel_width / std::cos(a);
    const double shift = std::max(0.0, std::ceil(hh + 2.5 - y_axis));
    c.ya = y_axis + shift;
    c.e0 = 3.0;
    c.e1 = 3.0 + std::round(length * std::cos(a));
    c.g = {int32_t(c.e1) + 3, int32_t(std::ceil(c.ya + (c.e1 - 3.0) * std::tan(a) + hh)) + 3};
  } else {
    const double hw = 0.5 * channel_width / std::sin(a);
    // x of the axis at y = e0 must leave hw + 2.5 m to the west
    c.ya = y_axis;
    c.e0 = std::floor(c.ya) + 1.0;
    double x_at = c.xa + (c.e0 - c.ya) / std::tan(a);
    const double shift = std::max(0.0, std::ceil(hw + 2.5 - x_at));
    c.xa += shift;
    c.e1 = c.e0 + std::round(length * std::sin(a));
    x_at = c.xa + (c.e1 - c.ya) / std::tan(a);
    c.g = {int32_t(std::ceil(x_at + hw)) + 3, int32_t(c.e1) + 3};
  }
  return c;
}

std::string write_channel(const std::string& name, const CHANNEL& c) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::remove_all(dir);
  const GRID g = c.g;
  const auto inside_ends = [&](double x, double y) {
    return c.vertical_ends() ? x > c.e0 && x < c.e1 : y > c.e0 && y < c.e1;
  };
  const auto touched = [&](int32_t i, int32_t j) {
    const double x = i - 0.5, y = j - 0.5;
    return inner(i, j, g) && inside_ends(x, y) &&
           std::fabs(c.across(x, y)) < 0.5 * channel_width + 1.0;
  };
  const bool still = std::getenv("STILL") != nullptr;
  const auto bed = [&](int32_t i, int32_t j) {
    if (still) return 0.0f;
    return float(channel_slope * (200.0 - c.along(i - 0.5, j - 0.5)));
  };
  write_folder(
      dir, bed, [&](int32_t i, int32_t j) { return touched(i, j) ? float(channel_hn) : 0.0f; },
      keys(c.merging), g);
  if (std::getenv("UNIFORM") != nullptr) {
    grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? float(channel_q * std::cos(c.a())) : 0.0f; }, g)
        .write_array_within_size(dir + "simul.qxbin");
    grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? float(channel_q * std::sin(c.a())) : 0.0f; }, g)
        .write_array_within_size(dir + "simul.qybin");
  }
  grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? 1.0f : 0.0f; }, g)
      .write_array_within_size(dir + "simul.nap");
  grid_array([&](int32_t, int32_t) { return float(channel_manning); }, g)
      .write_array_within_size(dir + "simul.frot");
  ZONES vectors;
  auto* zone = new ZONE;
  vectors.zones.add_zone_to_list(zone);
  auto* v = new VECTOR;
  const double a = c.a();
  std::vector<std::array<double, 2>> pts;
  if (c.vertical_ends()) {
    const double hh = 0.5 * channel_width / std::cos(a);
    const auto ay = [&](double x) { return c.ya + (x - c.xa) * std::tan(a); };
    pts = {{c.e0, ay(c.e0) - hh}, {c.e1, ay(c.e1) - hh}, {c.e1, ay(c.e1) + hh},
           {c.e0, ay(c.e0) + hh}, {c.e0, ay(c.e0) - hh}};
  } else {
    const double hw = 0.5 * channel_width / std::sin(a);
    const auto ax = [&](double y) { return c.xa + (y - c.ya) / std::tan(a); };
    pts = {{ax(c.e0) + hw, c.e0}, {ax(c.e1) + hw, c.e1}, {ax(c.e1) - hw, c.e1},
           {ax(c.e0) - hw, c.e0}, {ax(c.e0) + hw, c.e0}};
  }
  for (const auto& [x, y] : pts) v->add_point_to_vector(x, y);
  v->closed = true;
  zone->vectors.add_vector_to_list(v);
  vectors.write_zones_file(dir + "cutcell.vec");
  std::string cl;
  int32_t count = 0;
  const auto impose = [&](int32_t i, int32_t j, int32_t orientation, int32_t code, double value) {
    cl += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(orientation) + " " +
          std::to_string(code) + " " + std::to_string(value) + "\n";
    ++count;
  };
  for (const double e : {c.e0, c.e1}) {
    if (still) break;
    if (c.vertical_ends()) {
      const double hh = 0.5 * channel_width / std::cos(a);
      const double ay = c.ya + (e - c.xa) * std::tan(a);
      const int32_t i = int32_t(e) + 1;
      for (int32_t j = 2; j < g.nby; ++j) {
        const double open = std::min<double>(j, ay + hh) - std::max<double>(j - 1, ay - hh);
        if (open <= 0.0) continue;
        if (e == c.e0) {
          impose(i, j, 1, 31, channel_q * std::cos(a));
          impose(i, j, 1, 32, channel_q * std::sin(a));
        } else {
          impose(i, j, 1, 1, channel_hn);
        }
      }
    } else {
      const double hw = 0.5 * channel_width / std::sin(a);
      const double ax = c.xa + (e - c.ya) / std::tan(a);
      const int32_t j = int32_t(e) + 1;
      for (int32_t i = 2; i < g.nbx; ++i) {
        const double open = std::min<double>(i, ax + hw) - std::max<double>(i - 1, ax - hw);
        if (open <= 0.0) continue;
        if (e == c.e0) {
          impose(i, j, 2, 31, channel_q * std::sin(a));
          impose(i, j, 2, 32, channel_q * std::cos(a));
        } else {
          impose(i, j, 2, 1, channel_hn);
        }
      }
    }
  }
  test::write_file(dir + "simul.cl", std::to_string(count) + "\n" + cl);
  return dir;
}

struct STATE {
  double depth = 0.0, worst = 0.0;
  int32_t cells = 0;
  std::vector<double> discharge;
  std::vector<double> h;
};

STATE measure(BLOCKS_2D_FV_PW& block, const CHANNEL& c) {
  STATE s;
  const double s0 = c.s0(), s1 = c.s1(), L = s1 - s0;
  const CELL_NUMBERS numbers(block.node_numbers, block);
  for (int32_t j = 2; j < c.g.nby; ++j) {
    for (int32_t i = 2; i < c.g.nbx; ++i) {
      const int32_t k = numbers.get(i, j);
      if (k < 1) continue;
      const NODE_2D_PURE_WATER& n = *block.node_array(k);
      if (!n.used) continue;
      const double x = i - 0.5, y = j - 0.5;
      const double al = c.along(x, y);
      if (al < s0 + L / 3 || al > s0 + 2 * L / 3) continue;
      const double h = n.values().previous(2);
      s.depth += h;
      s.h.push_back(h);
      s.worst = std::max(s.worst, std::fabs(h - channel_hn));
      ++s.cells;
    }
  }
  if (s.cells > 0) s.depth /= s.cells;
  // strips of 10 grid lines across the channel at a quarter, half and three quarters
  for (const double f : {0.3, 0.5, 0.7}) {
    double sum = 0.0;
    if (c.vertical_ends()) {
      const int32_t first = int32_t(std::round(c.e0 + f * (c.e1 - c.e0))) - 4;
      for (int32_t i = first; i < first + 10; ++i)
        for (int32_t j = 2; j < c.g.nby; ++j) {
          const int32_t k = numbers.get(i, j);
          if (k < 1) continue;
          const NODE_2D_PURE_WATER& n = *block.node_array(k);
          if (!n.used) continue;
          sum += n.values().previous(3) * n.area();
        }
    } else {
      const int32_t first = int32_t(std::round(c.e0 + f * (c.e1 - c.e0))) - 4;
      for (int32_t j = first; j < first + 10; ++j)
        for (int32_t i = 2; i < c.g.nbx; ++i) {
          const int32_t k = numbers.get(i, j);
          if (k < 1) continue;
          const NODE_2D_PURE_WATER& n = *block.node_array(k);
          if (!n.used) continue;
          sum += n.values().previous(4) * n.area();
        }
    }
    s.discharge.push_back(sum / 10.0);
  }
  return s;
}

void dump_cells(BLOCKS_2D_FV_PW& blk) {
  auto* block = &blk;
  if (const char* box = std::getenv("DUMP")) {
    int32_t i0, i1, j0, j1;
    std::sscanf(box, "%d,%d,%d,%d", &i0, &i1, &j0, &j1);
    const CELL_NUMBERS numbers(block->node_numbers, *block);
    auto cell_name = [&](const NODE_2D_FV* n) {
      if (n == nullptr) return std::string("-");
      return "(" + std::to_string(n->i) + "," + std::to_string(n->j) + ")";
    };
    auto describe = [&](const BORDER_FV_2D* b) {
      if (b == nullptr) return std::string("null");
      const BORDER_VALUES_2D& v = border_values(*b);
      char t[200];
      std::snprintf(t, sizeof t, "%p st%d bc%d o%d len %.3f lp%d %s-%s", (const void*)b,
                    int(v.status), int(v.type_of_bc), int(v.orientation),
                    v.length() ? *v.length() : -1.0, b->list_position,
                    cell_name(b->first_node()).c_str(), cell_name(b->second_node()).c_str());
      return std::string(t);
    };
    for (int32_t j = j1; j >= j0; --j)
      for (int32_t i = i0; i <= i1; ++i) {
        const int32_t k = numbers.get(i, j);
        if (k < 1) continue;
        const NODE_2D_PURE_WATER& n = *block->node_array(k);
        std::fprintf(stderr, "cell (%d,%d) used %d area %.3f open %.3f cut %d\n", i, j,
                     int(n.used), n.area(), n.open_area(), int(n.cut_cell));
        const char* names[] = {"L", "R", "U", "D"};
        for (int32_t sd = 0; sd < 4; ++sd) {
          const BORDER_FV_2D* b = n.side_border(sd);
          std::fprintf(stderr, "   %s %s%s\n", names[sd], b && b->multiple ? "MULTI " : "",
                       describe(b).c_str());
          if (b && b->multiple) {
            const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*b);
            for (int32_t p = 1; p <= m.component_count; ++p)
              std::fprintf(stderr, "      %s\n", describe(m.components(p)).c_str());
          }
        }
      }
  }
}

}  // namespace

TEST(CutCellChannelsDriver, One) {
  const char* env = std::getenv("CHANNEL");
  if (env == nullptr) GTEST_SKIP();
  double degrees = 45, y = 14.0, end = 900.0;
  int merging = 1;
  std::sscanf(env, "%lf,%lf,%d,%lf", &degrees, &y, &merging, &end);
  const THREADS one(1);
  const CHANNEL c = make_channel(degrees, y, merging != 0);
  const std::string dir = write_channel("angle_driver_" + std::to_string(int(degrees)) + "_" +
                                            std::to_string(int(y * 100)) + "_" +
                                            std::to_string(merging),
                                        c);
  ConsoleCapture quiet;
  auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  block->prepare_time_loop();
  std::fprintf(stderr, "grid %d x %d, s0 %.2f s1 %.2f hn %.4f small %d\n", c.g.nbx, c.g.nby,
               c.s0(), c.s1(), channel_hn, block->small_cutcell_nodes.count);
  dump_cells(*block);
  double next = 50.0;
  while (block->current_time < end) {
    block->compute_one_time_step();
    if (block->current_time >= next) {
      next += 50.0;
      const STATE s = measure(*block, c);
      std::fprintf(stderr, "t %7.1f dt %.4f depth %+.4f%% worst %.4f Q %.3f %.3f %.3f\n",
                   block->current_time, block->time_step, 100 * (s.depth / channel_hn - 1),
                   s.worst, s.discharge[0], s.discharge[1], s.discharge[2]);
      if (std::getenv("STILL") != nullptr) {
        double vmax = 0; int32_t wi = 0, wj = 0;
        const CELL_NUMBERS numbers(block->node_numbers, *block);
        for (int32_t j = 2; j < c.g.nby; ++j)
          for (int32_t i = 2; i < c.g.nbx; ++i) {
            const int32_t k = numbers.get(i, j);
            if (k < 1) continue;
            const NODE_2D_PURE_WATER& n = *block->node_array(k);
            if (!n.used) continue;
            const double v = std::hypot(n.values().previous(3), n.values().previous(4));
            if (v > vmax) { vmax = v; wi = i; wj = j; }
          }
        std::fprintf(stderr, "   still: max |q| %.3e at (%d,%d)\n", vmax, wi, wj);
      }
      if (std::getenv("WORST") != nullptr) {
        struct W { double d; int32_t i, j; const NODE_2D_PURE_WATER* n; };
        std::vector<W> ws;
        const CELL_NUMBERS numbers(block->node_numbers, *block);
        for (int32_t j = 2; j < c.g.nby; ++j)
          for (int32_t i = 2; i < c.g.nbx; ++i) {
            const int32_t k = numbers.get(i, j);
            if (k < 1) continue;
            const NODE_2D_PURE_WATER& n = *block->node_array(k);
            if (!n.used) continue;
            ws.push_back({std::fabs(n.values().previous(2) - channel_hn), i, j, &n});
          }
        std::sort(ws.begin(), ws.end(), [](const W& a, const W& b) { return a.d > b.d; });
        for (size_t r = 0; r < std::min<size_t>(ws.size(), 6); ++r) {
          const NODE_2D_PURE_WATER& n = *ws[r].n;
          std::fprintf(stderr, "   (%d,%d) h %.4f q %.3f %.3f area %.3f open %.3f cut %d along %.1f across %.2f\n",
                       ws[r].i, ws[r].j, n.values().previous(2), n.values().previous(3),
                       n.values().previous(4), n.area(), n.open_area(), int(n.cut_cell),
                       c.along(ws[r].i - 0.5, ws[r].j - 0.5), c.across(ws[r].i - 0.5, ws[r].j - 0.5));
        }
      }
    }
  }
  {
    std::set<const BORDER_FV_2D*> taken;
    std::map<const BORDER_FV_2D*, int> count;
    for (int32_t k = 1; k <= block->node_count; ++k) {
      const NODE_2D_PURE_WATER& n = *block->node_array(k);
      if (!n.used || n.list_position <= 0) continue;
      for (const BORDER_FV_2D* b : {n.left_border(), n.right_border(), n.down_border(), n.up_border()}) {
        if (b == nullptr) continue;
        if (!b->multiple) { taken.insert(b); ++count[b]; continue; }
        const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*b);
        for (int32_t p = 1; p <= m.component_count; ++p) { taken.insert(m.components(p)); ++count[m.components(p)]; }
      }
    }
    double inflow = 0.0, f1 = 0.0, outflow = 0.0;
    for (const BORDER_FV_2D* b : taken) {
      const BORDER_VALUES_2D& v = border_values(*b);
      if (b->list_position <= 0) continue;
      const bool vertical = c.vertical_ends();
      if (v.orientation != (vertical ? 1 : 2)) continue;
      const double pos = vertical ? v.x() : v.y();
      if (std::fabs(pos - c.e0) < 1e-9 && v.type_of_bc == 3) {
        inflow += v.bc_values()(2) * *v.length();
        f1 += v.flux_values()(1);
        if (count[b] != 1) std::fprintf(stderr, "inflow border counted %d times\n", count[b]);
        std::fprintf(stderr, "  in (%.2f,%.2f) len %.4f F1 %.4f bc %.3f\n", v.x(), v.y(), *v.length(), v.flux_values()(1), v.bc_values()(2));
      }
      if (std::fabs(pos - c.e1) < 1e-9 && v.type_of_bc == 1) outflow += v.flux_values()(1);
    }
    std::fprintf(stderr, "imposed inflow %.4f F1 in %.4f out %.4f\n", inflow, f1, outflow);
  }
  block->deallocate_mesh_2d_fv();
}

namespace {
// A walled box of nx x ny cells of 1 m inside the inactive ring (the domain [1, nx + 1] x
// [1, ny + 1], a counter-clockwise polygon) around an obstacle (clockwise), its depth given
// cell by cell, no condition. The block set up and ready to run.
std::unique_ptr<BLOCKS_2D_FV_PW> walled_box(const std::string& name, bool merging, int32_t nx,
                                            int32_t ny,
                                            const std::vector<std::array<double, 2>>& obstacle,
                                            const std::function<float(int32_t, int32_t)>& depth) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::remove_all(dir);
  const GRID g{nx + 2, ny + 2};
  write_folder(
      dir, [](int32_t, int32_t) { return 0.0f; },
      [&](int32_t i, int32_t j) { return inner(i, j, g) ? depth(i, j) : 0.0f; }, keys(merging),
      g);
  grid_array([](int32_t, int32_t) { return 0.02f; }, g).write_array_within_size(dir + "simul.frot");
  ZONES vectors;
  auto* zone = new ZONE;
  vectors.zones.add_zone_to_list(zone);
  const auto polygon = [&](const std::vector<std::array<double, 2>>& points) {
    auto* v = new VECTOR;
    for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
    v->add_point_to_vector(points[0][0], points[0][1]);
    v->closed = true;
    zone->vectors.add_vector_to_list(v);
  };
  polygon({{1.0, 1.0}, {nx + 1.0, 1.0}, {nx + 1.0, ny + 1.0}, {1.0, ny + 1.0}});
  polygon(obstacle);
  vectors.write_zones_file(dir + "cutcell.vec");
  test::write_file(dir + "simul.cl", "0\n");
  auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  block->prepare_time_loop();
  return block;
}
}  // namespace

TEST(CutCellChannelsDriver, Box) {
  const char* env = std::getenv("BOX");
  if (env == nullptr) GTEST_SKIP();
  double thick = 0.25, degrees = 60, end = 60;
  int merging = 1, kind = 0;
  double cx = 31.0, cy = 16.0;
  std::sscanf(env, "%lf,%lf,%d,%d,%lf,%lf,%lf", &thick, &degrees, &merging, &kind, &end, &cx, &cy);
  const THREADS one(1);
  const double a = degrees * M_PI / 180.0, half = 0.5 * thick;
  const double ux = std::cos(a), uy = std::sin(a);
  const double reach = kind == 0 ? 7.0 : 40.0;
  std::vector<std::array<double, 2>> wall;
  for (const auto& [t, n] : std::vector<std::array<double, 2>>{
           {-reach, -half}, {reach, -half}, {reach, half}, {-reach, half}}) {
    wall.push_back({cx + t * ux - n * uy, cy + t * uy + n * ux});
  }
  std::reverse(wall.begin(), wall.end());
  const auto across = [&](double x, double y) { return (x - cx) * uy - (y - cy) * ux; };
  ConsoleCapture console;
  auto block = walled_box("box_driver", merging != 0, 60, 30, wall, [&](int32_t i, int32_t j) {
    if (kind == 0) return i - 0.5 < 15.0 ? 1.0f : 0.1f;
    return across(i - 0.5, j - 0.5) < 0.0 ? 1.0f : 0.5f;
  });
  const std::string text = console.text();
  std::fprintf(stderr, "%s", text.substr(0, 2000).c_str());
  dump_cells(*block);
  const auto volume = [&] {
    double v = 0.0;
    for (int32_t k = 1; k <= block->node_count; ++k) {
      const NODE_2D_PURE_WATER& n = *block->node_array(k);
      if (n.used) v += n.area() * n.values().previous(2);
    }
    return v;
  };
  const double v0 = volume();
  const double every = std::getenv("EVERY") ? std::atof(std::getenv("EVERY")) : 5.0;
  double next = every;
  while (block->current_time < end) {
    block->compute_one_time_step();
    if (block->current_time >= next) {
      next += every;
      double hmax = 0, qmax = 0;
      int32_t hi = 0, hj = 0, qi = 0, qj = 0;
      for (int32_t k = 1; k <= block->node_count; ++k) {
        const NODE_2D_PURE_WATER& n = *block->node_array(k);
        if (!n.used) continue;
        const double h = n.values().previous(2);
        const double q = std::hypot(n.values().previous(3), n.values().previous(4));
        if (h > hmax) { hmax = h; hi = n.i; hj = n.j; }
        if (q > qmax) { qmax = q; qi = n.i; qj = n.j; }
      }
      std::fprintf(stderr, "t %6.1f dt %.4f hmax %.4f at (%d,%d) qmax %.3e at (%d,%d) dV %.3e\n",
                   block->current_time, block->time_step, hmax, hi, hj, qmax, qi, qj, volume() / v0 - 1);
    }
  }
  block->deallocate_mesh_2d_fv();
}

}  // namespace nolt::problems
