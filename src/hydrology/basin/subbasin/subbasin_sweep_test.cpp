// Sub-basins of synthetic DEMs routed under both neighbour rules, their outlets on the basin's
// own outlet, on a river cell, beside one (found within a radius) and on a hillslope cell, at
// river thresholds from no area to the whole basin: the catchment holds every cell whose path
// reaches the outlet, its river cells are coded by their river inflows, every basin cell ends
// at one local outlet of the catchment's river, the upstream lists are the river paths, and
// every river cell lies on one reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"

namespace nolt {
namespace {

using test::node_at;
using test::ScratchFolder;

struct Terrain {
  std::string name;
  int32_t nx, ny;
  std::function<bool(int32_t, int32_t)> active;
  std::function<double(int32_t, int32_t)> z;
};

constexpr double pi = 3.14159265358979323846;
constexpr double cell_size = 10.0;
constexpr double cell_area = cell_size * cell_size / 1e6;

// NOLT_WIDE set: the valleys at every 7.5 degrees on a grid of 30 x 27 cells (about a minute).
bool wide = std::getenv("NOLT_WIDE") != nullptr;
std::vector<Terrain> terrains() {
  std::vector<Terrain> out;
  const int32_t nx = wide ? 30 : 14, ny = wide ? 27 : 13;
  const auto inner = [=](int32_t i, int32_t j) { return test::inner_cells(i, j, nx, ny); };
  std::vector<double> angles = {0.0, 30.0, 45.0, 90.0, 135.0, 200.0, 270.0, 315.0};
  if (wide) { angles.clear(); for (int k = 0; k < 48; ++k) angles.push_back(7.5 * k); }
  for (const double degrees : angles) {
    const double u = std::cos(degrees * pi / 180.0), v = std::sin(degrees * pi / 180.0);
    for (const double offset : {0.0, 0.5}) {
      const double ci = nx / 2 + 0.5 + offset, cj = ny / 2 + offset;
      out.push_back({"valley " + std::to_string(degrees) + " offset " + std::to_string(offset), nx, ny,
                     inner, [=](int32_t i, int32_t j) {
                       const double along = (i - ci) * u + (j - cj) * v, across = -(i - ci) * v + (j - cj) * u;
                       return 100.0 - 0.1 * along + 0.5 * std::abs(across);
                     }});
    }
  }
  // Two valleys joining: a Y whose branches come from the two upper corners.
  out.push_back({"confluence", nx, ny, inner, [](int32_t i, int32_t j) {
                   const double stem = std::abs(i - 7.0) + 0.01 * i;
                   const double branch = std::abs(std::abs(i - 7.0) - 0.6 * (j - 6.0)) + 0.02 * i;
                   return 50.0 + 0.3 * j + 0.5 * (j <= 6 ? stem : branch);
                 }});
  for (const auto& c : {std::array<double, 2>{0, 7}, {15, 7}, {7, 0}, {7, 14}, {0, 0}, {15, 14}}) {
    out.push_back({"cone outside at (" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")", nx, ny,
                   inner, [=](int32_t i, int32_t j) { return std::hypot(i - c[0], j - c[1]); }});
  }
  // A pit amid its rivers: under 8 neighbours every neighbour of the centre is a river cell.
  out.push_back({"pit cone", nx, ny, inner, [](int32_t i, int32_t j) { return std::hypot(i - 7.0, j - 7.0); }});
  out.push_back({"holed plane", nx, ny,
                 [](int32_t i, int32_t j) {
                   return test::inner_cells(i, j, 14, 13) && !(i >= 5 && i <= 7 && j >= 6 && j <= 8);
                 },
                 [](int32_t i, int32_t j) { return 20.0 + 0.7 * i + 0.3 * j; }});
  out.push_back({"strip", 12, 4, [](int32_t i, int32_t j) { return j == 2 && i > 1 && i < 11; },
                 [](int32_t i, int32_t) { return 1.0 * i; }});
  return out;
}

void route(DRAINAGE_BASIN& basin, int32_t rule) {
  basin.nb_neighbours = rule;
  basin.link_nodes_to_mesh();
  basin.route_flow_drainage_basin(rule, nullptr, 0.0);
}

// The basin's outlet: the node of the largest drained area (the first of them).
NODE_2D_FD_BASIN* largest_area_node(DRAINAGE_BASIN& basin) {
  NODE_2D_FD_BASIN* main = &basin.node(1);
  for (int32_t p = 2; p <= basin.basin_node_count(); ++p) {
    if (basin.node(p).values(5) > main->values(5)) main = &basin.node(p);
  }
  return main;
}

// The outlet a cell's downstream links end at.
const NODE_2D_FD_BASIN* end_of(const NODE_2D_FD_BASIN* b, const NODE_2D_FD_BASIN& stop) {
  while (b != &stop && b->downstream != nullptr) b = b->downstream;
  return b;
}

void check_sub_basin(DRAINAGE_BASIN& basin, NODE_2D_FD_BASIN& outlet, double threshold_cells) {
  SCOPED_TRACE("outlet (" + std::to_string(outlet.i) + ", " + std::to_string(outlet.j) + "), threshold " +
               std::to_string(threshold_cells) + " cells");
  const double h = threshold_cells * cell_area;
  SUB_BASIN sub;
  sub.delimit_outlet_catchment(outlet, h, basin);
  const int32_t n = basin.basin_node_count();
  int32_t coded = 0;
  for (int32_t p = 1; p <= n; ++p) {
    NODE_2D_FD_BASIN& b = basin.node(p);
    SCOPED_TRACE("cell (" + std::to_string(b.i) + ", " + std::to_string(b.j) + ")");
    const int32_t code = b.codes()(1);
    const bool river = b.values(5) >= h;
    const bool reaches = end_of(&b, outlet) == &outlet;
    // Whatever drains wholly to the outlet is in; a river cell only so.
    if (reaches) {
      EXPECT_TRUE(code >= 1 && code <= 9) << code;
    } else if (river) {
      EXPECT_TRUE(code == 0 || code == 10) << code;
    }
    if (code >= 1 && code <= 9) {
      ++coded;
      EXPECT_EQ(code == 1, !river) << code;
      if (river) {
        int32_t inflows = 0;
        for (int32_t q = 1; q <= n; ++q) {
          const NODE_2D_FD_BASIN& m = basin.node(q);
          inflows += m.downstream == &b && m.values(5) >= h && end_of(&m, outlet) == &outlet;
        }
        // A pit outlet taking 8 rivers in keeps the largest river code.
        EXPECT_EQ(code, std::min(2 + inflows, 9));
      }
    }
  }
  EXPECT_EQ(sub.basin_nodes.count + sub.river_nodes.count, coded);
  if (outlet.values(5) < h) return;  // a sub-basin without river: not one to split
  ScratchFolder folder;
  basin.set_simulation_paths(folder.dir(), "sweep");
  ASSERT_EQ(test::stop_message([&] { sub.find_local_outlets(); }), "no stop");
  std::set<const NODE_2D_FD_BASIN*> rivers;
  for (int32_t k = 1; k <= sub.river_nodes.count; ++k) rivers.insert(sub.river_nodes.at(k));
  // Every basin cell in exactly one local sub-basin of a river cell of the catchment.
  std::set<const NODE_2D_FD_BASIN*> listed;
  for (const NODE_2D_FD_BASIN* r : rivers) {
    for (int32_t g = 1; g <= r->n_local_sub_basins(); ++g) {
      const auto& list = const_cast<NODE_2D_FD_BASIN*>(r)->extras().local_sub_basins(g);
      for (int32_t k = 1; k <= list.count; ++k) {
        EXPECT_TRUE(listed.insert(list.at(k)).second) << "listed twice";
        EXPECT_EQ(sub.local_outlet(list.at(k)), r);
        EXPECT_EQ(const_cast<NODE_2D_FD_BASIN*>(list.at(k))->codes()(1), 10 + g);
      }
    }
  }
  for (int32_t k = 1; k <= sub.basin_nodes.count; ++k) {
    const NODE_2D_FD_BASIN* b = sub.basin_nodes.at(k);
    SCOPED_TRACE("basin cell (" + std::to_string(b->i) + ", " + std::to_string(b->j) + ")");
    EXPECT_TRUE(listed.count(b) == 1) << "in no local sub-basin";
    EXPECT_TRUE(rivers.count(sub.local_outlet(b)) == 1) << "no river cell of the catchment";
  }
  EXPECT_EQ(listed.size(), static_cast<size_t>(sub.basin_nodes.count));
  // Upstream lists: the river cells whose path passes the cell.
  for (const NODE_2D_FD_BASIN* r : rivers) {
    std::set<const NODE_2D_FD_BASIN*> above;
    for (const NODE_2D_FD_BASIN* m : rivers) {
      for (const NODE_2D_FD_BASIN* d = m->downstream; d != nullptr && rivers.count(d); d = d->downstream) {
        if (d == r) above.insert(m);
      }
    }
    ASSERT_TRUE(const_cast<NODE_2D_FD_BASIN*>(r)->extras().upstream_list_1);
    const auto& list = *const_cast<NODE_2D_FD_BASIN*>(r)->extras().upstream_list_1;
    std::set<const NODE_2D_FD_BASIN*> got;
    for (int32_t k = 1; k <= list.count; ++k) got.insert(list.at(k));
    EXPECT_EQ(got, above);
  }
  ASSERT_EQ(test::stop_message([&] { sub.determine_river_reaches(); }), "no stop");
  std::vector<int32_t> ranks;
  for (const NODE_2D_FD_BASIN* r : rivers) {
    EXPECT_GE(r->reach_number(), 1);
    EXPECT_LE(r->reach_number(), sub.reaches.size());
    ranks.push_back(r->reach_rank());
  }
  std::sort(ranks.begin(), ranks.end());
  for (size_t k = 0; k < ranks.size(); ++k) EXPECT_EQ(ranks[k], static_cast<int32_t>(k) + 1);
}

TEST(SubBasinSweep, OutletsAndThresholdsOnSyntheticTerrains) {
  for (const Terrain& t : terrains()) {
    for (const int32_t rule : {4, 8}) {
      SCOPED_TRACE(t.name + ", " + std::to_string(rule) + " neighbours");
      ConsoleCapture quiet;
      DRAINAGE_BASIN basin;
      test::make_basin(basin, t.nx, t.ny, cell_size, t.active, t.z);
      ScratchFolder folder;
      basin.set_simulation_paths(folder.dir(), "sweep");
      route(basin, rule);
      const int32_t n = basin.basin_node_count();
      // The basin's outlet: the node of largest area; a river cell half way up its river; a
      // hillslope cell; the node found beside a river cell.
      NODE_2D_FD_BASIN* main = largest_area_node(basin);
      for (const double cells : {0.0, 1.0, 2.5, 6.0, 0.25 * n, main->values(5) / cell_area, 1.5 * n}) {
        check_sub_basin(basin, *main, cells);
        NODE_2D_FD_BASIN* mid = nullptr;
        for (int32_t p = 1; p <= n; ++p) {
          NODE_2D_FD_BASIN& b = basin.node(p);
          if (b.values(5) >= cells * cell_area && b.values(5) <= 0.5 * main->values(5) &&
              (mid == nullptr || b.values(5) > mid->values(5))) {
            mid = &b;
          }
        }
        if (mid != nullptr) check_sub_basin(basin, *mid, cells);
        // A point one cell and a bit beside that river cell.
        if (mid != nullptr) {
          NODE_2D_FD_BASIN* found = nullptr;
          basin.find_nearest_river_node((mid->i + 0.9) * cell_size, (mid->j - 0.2) * cell_size, found,
                                        cells * cell_area, 2);
          ASSERT_NE(found, nullptr);
          EXPECT_GE(found->values(5), cells * cell_area);
          check_sub_basin(basin, *found, cells);
        }
        // A cell of the top row, a hillslope cell at most thresholds.
        for (int32_t i = t.nx / 2; i <= t.nx / 2; ++i) {
          if (NODE_2D_FD_BASIN* top = node_at(basin, i, t.ny - 1)) check_sub_basin(basin, *top, cells);
        }
      }
    }
  }
}

// Travel times on the same terrains, the nodes holding delays of an earlier sub-basin: every
// delay is a non-negative number, grows by the node's own travel time at every step up its
// path, and counts from the outlet's own cell whatever lies below it. With the stepped table
// and no land use the hillslope cells flow at 1 m/s and the river cells at the speed of their
// slope class.
TEST(SubBasinSweep, TravelTimesCountFromTheOutletAndGrowUpstream) {
  const auto river_speed = [](double slope) {
    const double p = 100.0 * slope;
    return p < 4.0 ? 0.55 : p < 8.0 ? 0.65 : p < 16.0 ? 0.75 : 0.85;
  };
  for (const Terrain& t : terrains()) {
    for (const int32_t rule : {4, 8}) {
      for (const int8_t mode : {int8_t{1}, int8_t{3}}) {
        SCOPED_TRACE(t.name + ", " + std::to_string(rule) + " neighbours, velocity mode " +
                     std::to_string(mode));
        ConsoleCapture quiet;
        DRAINAGE_BASIN basin;
        test::make_basin(basin, t.nx, t.ny, cell_size, t.active, t.z);
        ScratchFolder folder;
        basin.set_simulation_paths(folder.dir(), "sweep");
        route(basin, rule);
        const int32_t n = basin.basin_node_count();
        NODE_2D_FD_BASIN* main = largest_area_node(basin);
        // The river cell of the largest area at most half the basin's: a nested outlet.
        NODE_2D_FD_BASIN* nested = nullptr;
        for (int32_t p = 1; p <= n; ++p) {
          NODE_2D_FD_BASIN& b = basin.node(p);
          if (b.values(5) >= 2.5 * cell_area && b.values(5) <= 0.5 * main->values(5) &&
              (nested == nullptr || b.values(5) > nested->values(5))) {
            nested = &b;
          }
        }
        for (NODE_2D_FD_BASIN* outlet : {main, nested}) {
          if (outlet == nullptr) continue;
          SCOPED_TRACE("outlet (" + std::to_string(outlet->i) + ", " + std::to_string(outlet->j) + ")");
          SUB_BASIN sub;
          sub.delimit_outlet_catchment(*outlet, 2.5 * cell_area, basin);
          sub.find_local_outlets();
          sub.compute_min_max_slopes();
          sub.velocity_mode = mode;
          sub.depth_coefficient = 0.8;
          sub.froude_outlet = 0.5;
          sub.froude_min_river = 0.1;
          sub.froude_max_river = 2.0;
          sub.froude_min_basin = 2.0;
          sub.froude_max_basin = 20.0;
          sub.discharge = 100.0;
          // Delays an earlier sub-basin left.
          for (int32_t p = 1; p <= n; ++p) basin.node(p).values(7) = p % 2 == 0 ? 1e6 : -5.0;
          sub.compute_time_delays_and_sort_rivers(false, 0, false);
          std::set<const NODE_2D_FD_BASIN*> inside;
          for (int32_t k = 1; k <= sub.river_nodes.count; ++k) inside.insert(sub.river_nodes.at(k));
          for (int32_t k = 1; k <= sub.basin_nodes.count; ++k) inside.insert(sub.basin_nodes.at(k));
          for (const NODE_2D_FD_BASIN* c : inside) {
            NODE_2D_FD_BASIN& b = *const_cast<NODE_2D_FD_BASIN*>(c);
            SCOPED_TRACE("cell (" + std::to_string(b.i) + ", " + std::to_string(b.j) + ")");
            const double delay = b.values(7);
            ASSERT_TRUE(std::isfinite(delay) && delay > 0.0) << delay;
            const bool river = b.values(5) >= 2.5 * cell_area;
            const NODE_2D_FD_BASIN* d = b.downstream;
            const double below = (d != nullptr && inside.count(d) == 1) ? d->values(7) : 0.0;
            EXPECT_GT(delay, below);
            if (mode == 3) {
              const double speed = river ? river_speed(b.values(2)) : 1.0;
              if (d == nullptr || inside.count(d) == 1) {
                EXPECT_NEAR(delay, below + cell_size / speed, 1e-9 * delay);
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace nolt
