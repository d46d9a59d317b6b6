// Time delays across a forced pair whose second cell lies above, level with or below its first
// one, on two valleys: the pair's own step against the closed forms of every velocity law, at
// the slope the laws take for it (the drop over the pair's distance, or 0 uphill).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"

namespace nolt {
namespace {

// Channels in columns 4 and 11 of 14 x 12 cells falling by 1 % to row 2, hillsides by 5 %
// across to the nearer channel; the sub-basin of the outlet (4, 3) gathers the second valley
// through the pair.
constexpr int32_t nx = 14, ny = 12;
double z_of(int32_t i, int32_t j, double d) {
  return 0.01 * d * j + 0.05 * d * std::min(std::abs(i - 4), std::abs(i - 11));
}

using Cell = std::array<int32_t, 2>;
struct Pair {
  const char* name;
  Cell from, to;
};

// Delays of the sub-basin's nodes by cell, for one pair type.
struct Outcome {
  std::map<Cell, double> delays;
  std::string stop;
  double pair_slope = 0.0, first_area = 0.0, depth_coefficient = 0.0, froude_outlet = 0.0;
  double outlet_area = 0.0, sub_area = 0.0;
  double lo_r = 0.0, hi_r = 0.0, lo_b = 0.0, hi_b = 0.0;
  bool first_is_river = false;
};

Outcome run(const Pair& p, int8_t type, int32_t rule, double threshold_cells, int8_t mode, bool percentile,
        double d) {
  Outcome r;
  ConsoleCapture quiet;
  test::ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "two");
  test::make_basin(basin, nx, ny, d, [](int32_t i, int32_t j) { return test::inner_cells(i, j, nx, ny); },
                   [&](int32_t i, int32_t j) { return z_of(i, j, d); });
  basin.nb_neighbours = rule;
  const std::string file = folder.file("Coupled_pairs.txt");
  std::ofstream(file) << "INDEX\n" << p.from[0] << " " << p.from[1] << " " << p.to[0] << " " << p.to[1] << "\n";
  SUB_BASIN sub;
  r.stop = test::stop_message([&] {
    basin.forced_exchanges.locate_forced_exchange_nodes(basin, file);
    basin.forced_exchanges.pairs(1).exchange_type = type;
    basin.link_nodes_to_mesh();
    basin.route_flow_drainage_basin(rule, &basin.forced_exchanges, threshold_cells * d * d / 1e6);
    sub.delimit_outlet_catchment(*test::node_at(basin, 4, 3), threshold_cells * d * d / 1e6, basin);
    sub.find_local_outlets();
    sub.compute_min_max_slopes();
    sub.percentile_slopes = percentile;
    sub.read_froude_and_runoff_parameters(0.1, 2.0, 2.0, 20.0, 100.0);
    sub.velocity_mode = mode;
    // Forest over every cell.
    for (const auto* list : {&sub.river_nodes, &sub.basin_nodes}) {
      for (int32_t k = 1; k <= list->count; ++k) {
        list->at(k)->extras().landuse_areas = Array1<double>(1);
        list->at(k)->extras().landuse_areas(1) = d * d;
      }
    }
    sub.compute_time_delays_and_sort_rivers(false, 0, false);
  });
  if (r.stop != "no stop") return r;
  for (const auto* list : {&sub.river_nodes, &sub.basin_nodes}) {
    for (int32_t k = 1; k <= list->count; ++k) {
      const NODE_2D_FD_BASIN& n = *list->at(k);
      r.delays[{n.i, n.j}] = n.values(7);
      if (n.i == p.from[0] && n.j == p.from[1]) r.first_is_river = list == &sub.river_nodes;
    }
  }
  const NODE_2D_FD_BASIN& first = *test::node_at(basin, p.from[0], p.from[1]);
  r.pair_slope = first.values(2);
  r.first_area = first.values(5);
  r.depth_coefficient = sub.depth_coefficient;
  r.froude_outlet = sub.froude_outlet;
  r.outlet_area = test::node_at(basin, 4, 3)->values(5);
  r.sub_area = sub.area;
  r.lo_r = percentile ? sub.low_slope_river : sub.min_slope_river;
  r.hi_r = percentile ? sub.high_slope_river : sub.max_slope_river;
  r.lo_b = percentile ? sub.low_slope_basin : sub.min_slope_basin;
  r.hi_b = percentile ? sub.high_slope_basin : sub.max_slope_basin;
  return r;
}

double froude(double s, double lo, double hi, double fmin, double fmax) {
  lo = std::max(lo, 0.0);
  hi = std::max(hi, 0.0);
  double u = hi - lo > 1e-9 * hi ? (std::sqrt(s) - std::sqrt(lo)) / (std::sqrt(hi) - std::sqrt(lo)) : 0.0;
  u = std::clamp(u, 0.0, 1.0);
  return fmin + u * (fmax - fmin);
}

// The travel time of the pair's first cell to its second one in closed form.
double pair_step(const Outcome& r, const Pair& p, int8_t type, int8_t mode, double d) {
  const double s = std::max(r.pair_slope, 0.0);  // the laws' smallest slope is 0
  const double straight = d * std::hypot(p.from[0] - p.to[0], p.from[1] - p.to[1]);
  if (mode == 1 && r.first_is_river) {
    const double fr = froude(s, r.lo_r, r.hi_r, 0.1, 2.0);
    const double k = r.depth_coefficient * std::pow(r.froude_outlet, 2.0 / 3.0) / std::cbrt(r.outlet_area);
    const double h = k * std::cbrt(r.first_area) / std::pow(fr, 2.0 / 3.0);
    return (type == 1 ? straight : d) / (fr * std::sqrt(9.81 * h));
  }
  if (mode == 1) {
    const double fr = froude(s, r.lo_b, r.hi_b, 2.0, 20.0);
    const double w = std::cbrt(100.0 / r.sub_area * r.first_area / (std::sqrt(9.81) * fr * d));
    return d / (fr * std::sqrt(9.81) * w);
  }
  const double pc = 100.0 * s;
  if (r.first_is_river) return straight / (pc < 4.0 ? 0.55 : pc < 8.0 ? 0.65 : pc < 16.0 ? 0.75 : 0.85);
  if (mode == 3) return straight / (pc < 4.0 ? 0.15 : pc < 8.0 ? 0.20 : pc < 16.0 ? 0.25 : 0.30);
  EXPECT_LE(pc, 4.0);  // forest below 4 %, from 0 at 0 % to 1.5 ft/s at 4 %, p at least 0.1
  return straight / ((1.0 - (4.0 - std::max(pc, static_cast<double>(0.1f))) * 0.25) * 1.5 * 0.3048);
}

TEST(UphillPairDelays, EveryLawTakesAnUphillPairAsLevelAndKeepsTheOthers) {
  const Pair pairs[] = {
      {"uphill, channel to channel", {11, 4}, {4, 9}},
      {"uphill, hillside to channel", {12, 4}, {4, 11}},
      {"level, channel to channel", {11, 6}, {4, 6}},
      {"downhill, channel to channel", {11, 9}, {4, 4}},
      {"downhill, hillside to channel", {12, 9}, {4, 5}},
  };
  for (const Pair& p : pairs) {
    for (const int32_t rule : {4, 8}) {
      for (const double threshold : {0.0, 3.5}) {
        for (const int8_t mode : {int8_t{1}, int8_t{2}, int8_t{3}}) {
          for (const bool percentile : {false, true}) {
            const double d = 25.0;
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(rule) + " neighbours, threshold " +
                         std::to_string(threshold) + ", mode " + std::to_string(mode) +
                         (percentile ? ", percentiles" : ", extremes"));
            const double drop = z_of(p.from[0], p.from[1], d) - z_of(p.to[0], p.to[1], d);
            std::map<int8_t, Outcome> by_type;
            for (const int8_t type : {int8_t{0}, int8_t{1}}) {
              const Outcome r = run(p, type, rule, threshold, mode, percentile, d);
              ASSERT_EQ(r.stop, "no stop") << "type " << int{type};
              // The slope of the pair as its type gives it.
              const double slope = type == 0 ? 0.0 : drop / (d * std::hypot(p.from[0] - p.to[0], p.from[1] - p.to[1]));
              ASSERT_NEAR(r.pair_slope, slope, 1e-15) << "type " << int{type};
              // The first valley's rows 3 to 11 and the cells above the pair's first cell.
              const int32_t above = p.from[0] == 11 ? 6 * (12 - p.from[1]) : 14 - p.from[0];
              ASSERT_EQ(r.delays.size(), static_cast<size_t>(6 * 9 + above)) << "type " << int{type};
              ASSERT_NEAR(r.first_area / (d * d / 1e6), above, 1e-9 * above);
              for (const auto& [cell, t] : r.delays) {
                ASSERT_TRUE(std::isfinite(t) && t > 0.0) << cell[0] << " " << cell[1] << ": " << t;
              }
              const double step = r.delays.at(p.from) - r.delays.at(p.to);
              const double expected = pair_step(r, p, type, mode, d);
              EXPECT_NEAR(step, expected, 1e-9 * expected) << "type " << int{type};
              by_type[type] = r;
            }
            // A pair that does not go down flows as one of type 0 wherever both take the same
            // distance: every law but the river Froude relation, whose type 1 goes straight.
            if (drop <= 0.0 && !(mode == 1 && by_type[1].first_is_river)) {
              EXPECT_EQ(by_type[0].delays, by_type[1].delays);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace nolt
