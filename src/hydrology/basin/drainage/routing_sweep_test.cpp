// The routing of synthetic DEMs whose drainage is known: tilted planes at every angle, valleys
// and cones centred on a cell, a corner or an edge, terraces, flats, pits, masks with holes,
// one-cell strips and the smallest grids. On each, the node operations and the whole-basin
// pass give the same nodes bit for bit, every cell reaches an outlet, every drained area is its
// own cell and what its upstream neighbours send, the outlets hold the basin, and the
// downstream links are the steepest descent where one neighbour is strictly lowest.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

using test::node_at;
using test::ScratchFolder;

struct Dem {
  std::string name;
  int32_t nx = 0, ny = 0;
  double d = 10.0;
  std::function<bool(int32_t, int32_t)> active;
  std::function<double(int32_t, int32_t)> z;
};

constexpr double pi = 3.14159265358979323846;

// A rectangle of active cells inside the inactive frame.
std::function<bool(int32_t, int32_t)> inner(int32_t nx, int32_t ny) {
  return [=](int32_t i, int32_t j) { return test::inner_cells(i, j, nx, ny); };
}

// A plane falling 1 % towards the angle (degrees from the x axis, counter-clockwise).
Dem plane(double degrees, int32_t nx = 14, int32_t ny = 11) {
  const double c = std::cos(degrees * pi / 180.0), s = std::sin(degrees * pi / 180.0);
  return {"plane " + std::to_string(degrees), nx, ny, 10.0, inner(nx, ny),
          [=](int32_t i, int32_t j) { return 100.0 - 0.1 * (c * i + s * j); }};
}

// The strictly lowest descent of a node under its rule, read from its neighbour links as the
// steepest-descent rule reads them: the neighbour of the most negative gradient, null when
// none is lower or two tie.
const NODE_FD* clear_steepest(const NODE_2D_FD_BASIN& b, bool eight, double dx, double dy) {
  const double diagonal = std::sqrt(dx * dx + dy * dy);
  const NODE_FD* best = nullptr;
  double g_best = 0.0;
  bool tie = false;
  const auto consider = [&](const NODE_FD* m, double s) {
    if (m == nullptr) return;
    const double g = (m->values(1) - b.values(1)) / s;
    if (g < g_best) {
      tie = false;
      g_best = g;
      best = m;
    } else if (g == g_best && best != nullptr) {
      tie = true;
    }
  };
  if (eight) {
    consider(b.neighbour_sw(), diagonal);
    consider(b.neighbour_se(), diagonal);
    consider(b.neighbour_nw(), diagonal);
    consider(b.neighbour_ne(), diagonal);
  }
  consider(b.south, dy);
  consider(b.north, dy);
  consider(b.west, dx);
  consider(b.east, dx);
  return tie ? nullptr : best;
}

// Routes the DEM both ways with the rule and the threshold (in cells) and checks the nodes.
void check_routing(const Dem& dem, int32_t rule, double threshold_cells, int32_t basin_rule = 0) {
  SCOPED_TRACE(dem.name + ", " + std::to_string(rule) + " neighbours, threshold " +
               std::to_string(threshold_cells) + " cells");
  ScratchFolder folder;
  DRAINAGE_BASIN by_node, by_pass;
  for (DRAINAGE_BASIN* b : {&by_node, &by_pass}) {
    ConsoleCapture quiet;
    test::make_basin(*b, dem.nx, dem.ny, dem.d, dem.active, dem.z);
    b->nb_neighbours = basin_rule != 0 ? basin_rule : rule;
  }
  by_node.set_simulation_paths(folder.dir(), "by_node");
  by_pass.set_simulation_paths(folder.dir(), "by_pass");
  const int32_t n = by_node.basin_node_count();
  ASSERT_GT(n, 0);
  const double cell = dem.d * dem.d / 1e6;
  const double threshold = threshold_cells * cell;
  {
    // Both ways write the same lines, the changes of the sweeps among them.
    ConsoleCapture node_lines;
    const std::string node_stop = test::stop_message([&] {
      for (int32_t p = 1; p <= n; ++p) by_node.node(p).link_node_to_mesh();
      for (int32_t p = 1; p <= n; ++p) by_node.node(p).find_steepest_downstream_neighbour(rule);
      by_node.limit_local_exchanges();
      by_node.sort_nodes_drainage_basin();
      by_node.compute_flux_drainage_basin(threshold);
    });
    const std::string by_node_lines = node_lines.text();
    node_lines.clear();
    const std::string pass_stop = test::stop_message([&] {
      by_pass.link_nodes_to_mesh();
      by_pass.route_flow_drainage_basin(rule, nullptr, threshold);
    });
    ASSERT_EQ(node_stop, "no stop");
    ASSERT_EQ(pass_stop, "no stop");
    EXPECT_EQ(node_lines.text(), by_node_lines);
  }
  std::vector<double> inflow(static_cast<size_t>(n) + 1, 0.0);
  std::vector<int32_t> reaching(static_cast<size_t>(n) + 1, 0);
  double at_outlets = 0.0;
  for (int32_t p = 1; p <= n; ++p) {
    const NODE_2D_FD_BASIN& a = by_node.node(p);
    const NODE_2D_FD_BASIN& b = by_pass.node(p);
    SCOPED_TRACE("cell (" + std::to_string(a.i) + ", " + std::to_string(a.j) + ")");
    const NODE_FD* twin = a.downstream ? node_at(by_pass, a.downstream->i, a.downstream->j) : nullptr;
    ASSERT_EQ(twin, b.downstream);
    for (int32_t k = 2; k <= 5; ++k) ASSERT_EQ(a.values(k), b.values(k)) << "value " << k;
    ASSERT_EQ(by_node.node_order(p), by_pass.node_order(p));
    // Slope, shares and area are numbers of their ranges.
    ASSERT_TRUE(std::isfinite(a.values(2)) && a.values(2) >= 0.0) << a.values(2);
    const double shares = std::abs(a.values(3)) + std::abs(a.values(4));
    ASSERT_TRUE(shares == 0.0 || std::abs(shares - 1.0) < 1e-12) << shares;
    ASSERT_TRUE(std::isfinite(a.values(5)));
    ASSERT_GE(a.values(5), cell * (1.0 - 1e-9));
    // Along the links to an outlet, never uphill, in fewer than n steps.
    const NODE_2D_FD_BASIN* k = &a;
    int32_t steps = 0;
    for (; k->downstream != nullptr && steps < n; ++steps) {
      ASSERT_LE(k->downstream->values(1), k->values(1));
      k = k->downstream;
    }
    ASSERT_LT(steps, n) << "a cycle";
    ++reaching[static_cast<size_t>(k->number)];
    if (a.downstream == nullptr) {
      at_outlets += a.values(5) / cell;
    } else {
      const NODE_FD* clear = clear_steepest(a, rule == 8, by_node.dx, by_node.dy);
      if (clear != nullptr && a.downstream->values(1) < a.values(1)) {
        EXPECT_EQ(a.downstream, clear);
        EXPECT_DOUBLE_EQ(a.values(2), (a.values(1) - clear->values(1)) /
                                          std::hypot(clear->i - a.i == 0 ? 0.0 : by_node.dx,
                                                     clear->j - a.j == 0 ? 0.0 : by_node.dy));
      }
    }
    // What the node passes on: all downstream as a river (or always with T = 0), its shares
    // otherwise.
    const double own = a.values(5) / cell;
    if (threshold_cells <= 1.0 || own >= threshold_cells) {
      if (a.downstream != nullptr) inflow[static_cast<size_t>(a.downstream->number)] += own;
    } else {
      const NODE_FD* tx = a.values(3) > 0 ? a.east : a.values(3) < 0 ? a.west : nullptr;
      const NODE_FD* ty = a.values(4) > 0 ? a.north : a.values(4) < 0 ? a.south : nullptr;
      if (tx) inflow[static_cast<size_t>(tx->number)] += std::abs(a.values(3)) * own;
      if (ty) inflow[static_cast<size_t>(ty->number)] += std::abs(a.values(4)) * own;
      if (tx == nullptr && ty == nullptr) {
        EXPECT_EQ(a.downstream, nullptr) << "holds its flow";
      }
    }
  }
  const double tolerance = threshold_cells <= 1.0 ? 1e-9 : 2e-3;
  // Dispersive flow but for the 0.001 cell the sweeps may leave on its way.
  EXPECT_NEAR(at_outlets, n, (threshold_cells <= 1.0 ? 0.0 : 1e-3) + 1e-9 * n);
  for (int32_t p = 1; p <= n; ++p) {
    const NODE_2D_FD_BASIN& a = by_node.node(p);
    SCOPED_TRACE("cell (" + std::to_string(a.i) + ", " + std::to_string(a.j) + ")");
    EXPECT_NEAR(a.values(5) / cell, 1.0 + inflow[static_cast<size_t>(a.number)], tolerance * n);
    if (threshold_cells <= 1.0 && a.downstream == nullptr) {
      EXPECT_NEAR(a.values(5) / cell, reaching[static_cast<size_t>(a.number)], 1e-9);
    }

  }
}

// Planes at every 7.5 degrees: under D8 each cell drains the run of cells above it along the
// plane's own direction (a column, a row or a diagonal), cut by the grid's border.
TEST(RoutingSweep, PlanesAtEveryAngle) {
  for (int32_t k = 0; k < 48; ++k) {
    for (const int32_t rule : {4, 8}) check_routing(plane(7.5 * k), rule, 0.0);
  }
}

// The other shapes, each with its centre on a cell centre, a corner and an edge midpoint.
std::vector<Dem> shapes() {
  std::vector<Dem> out;
  constexpr int32_t nx = 13, ny = 12;
  const auto add = [&](std::string name, std::function<bool(int32_t, int32_t)> active,
                       std::function<double(int32_t, int32_t)> z, int32_t w = 13, int32_t h = 12) {
    out.push_back({std::move(name), w, h, 10.0, std::move(active), std::move(z)});
  };
  const double centres[][2] = {{7.0, 6.0}, {7.5, 6.5}, {7.5, 6.0}, {7.0, 6.5}};
  for (const auto& c : centres) {
    const double ci = c[0], cj = c[1];
    const std::string at = " at (" + std::to_string(ci) + ", " + std::to_string(cj) + ")";
    add("pit cone" + at, inner(nx, ny), [=](int32_t i, int32_t j) { return std::hypot(i - ci, j - cj); });
    add("peak cone" + at, inner(nx, ny), [=](int32_t i, int32_t j) { return 50.0 - std::hypot(i - ci, j - cj); });
    for (const double degrees : {0.0, 22.5, 30.0, 45.0, 60.0, 90.0, 112.5, 135.0, 180.0, 225.0, 270.0, 315.0}) {
      const double u = std::cos(degrees * pi / 180.0), v = std::sin(degrees * pi / 180.0);
      // A V valley along the direction, falling along it at 1 %, its sides at 5 %.
      add("valley " + std::to_string(degrees) + at, inner(nx, ny), [=](int32_t i, int32_t j) {
        const double along = (i - ci) * u + (j - cj) * v, across = -(i - ci) * v + (j - cj) * u;
        return 100.0 - 0.1 * along + 0.5 * std::abs(across);
      });
    }
  }
  // Valleys leaving the grid at each edge and corner: a pit cone centred outside.
  for (const auto& c : {std::array<double, 2>{0, 6}, {14, 6}, {7, 0}, {7, 13}, {0, 0}, {14, 0}, {0, 13}, {14, 13}}) {
    add("cone outside at (" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")", inner(nx, ny),
        [=](int32_t i, int32_t j) { return std::hypot(i - c[0], j - c[1]); });
  }
  // Flats and terraces.
  add("whole flat", inner(nx, ny), [](int32_t, int32_t) { return 7.0; });
  for (const double degrees : {0.0, 30.0, 45.0, 100.0, 200.0, 290.0}) {
    const double u = std::cos(degrees * pi / 180.0), v = std::sin(degrees * pi / 180.0);
    add("terraces " + std::to_string(degrees), inner(nx, ny), [=](int32_t i, int32_t j) {
      return std::floor((100.0 - (u * i + v * j)) / 3.0) * 3.0;
    });
  }
  add("flat with one low cell", inner(nx, ny), [](int32_t i, int32_t j) { return i == 5 && j == 4 ? 6.0 : 7.0; });
  add("flat with one high cell", inner(nx, ny), [](int32_t i, int32_t j) { return i == 5 && j == 4 ? 8.0 : 7.0; });
  add("flat plateau above a plane", inner(nx, ny), [](int32_t i, int32_t j) {
    return std::min(20.0, 1.0 * i + 0.3 * j + 10.0);
  });
  // Pits on a plane.
  add("pits on a plane", inner(nx, ny), [](int32_t i, int32_t j) {
    return ((i == 4 && j == 4) || (i == 9 && j == 8) || (i == 10 && j == 3)) ? 0.0 : 30.0 - i - 0.4 * j;
  });
  // Masks with holes.
  const auto holed = [](int32_t i, int32_t j) {
    return test::inner_cells(i, j, 13, 12) && !(i >= 5 && i <= 7 && j >= 5 && j <= 6) && !(i == 10 && j == 9);
  };
  add("plane round holes", holed, [](int32_t i, int32_t j) { return 30.0 - i - 0.4 * j; });
  add("cone round holes", holed, [](int32_t i, int32_t j) { return std::hypot(i - 6.0, j - 5.5); });
  add("flat round holes", holed, [](int32_t, int32_t) { return 3.0; });
  const auto ring = [](int32_t i, int32_t j) {
    const double r = std::hypot(i - 7.0, j - 6.5);
    return r > 2.0 && r < 5.5;
  };
  add("ring, plane", ring, [](int32_t i, int32_t j) { return 10.0 + i + 0.25 * j; });
  add("ring, flat", ring, [](int32_t, int32_t) { return 10.0; });
  // One-cell strips: a row, a column, a staircase and an L.
  for (const double slope : {1.0, -1.0, 0.0}) {
    const std::string tail = slope == 0.0 ? " level" : slope > 0.0 ? " rising" : " falling";
    add("row" + tail, [](int32_t i, int32_t j) { return j == 3 && i > 1 && i < 12; },
        [=](int32_t i, int32_t) { return 10.0 + slope * i; }, 13, 5);
    add("column" + tail, [](int32_t i, int32_t j) { return i == 3 && j > 1 && j < 11; },
        [=](int32_t, int32_t j) { return 10.0 + slope * j; }, 5, 12);
    add("staircase" + tail, [](int32_t i, int32_t j) { return (j == i || j == i + 1) && i > 1 && i < 10; },
        [=](int32_t i, int32_t j) { return 10.0 + slope * (i + j); }, 12, 12);
    add("L" + tail, [](int32_t i, int32_t j) { return (j == 2 && i > 1 && i < 9) || (i == 8 && j > 1 && j < 9); },
        [=](int32_t i, int32_t j) { return 10.0 + slope * (i - j); }, 10, 10);
  }
  // The smallest grids: 1 to 3 cells across, level, tilted and with a centre pit.
  for (int32_t w = 1; w <= 3; ++w) {
    for (int32_t h = 1; h <= 3; ++h) {
      const std::string size = std::to_string(w) + " x " + std::to_string(h);
      add(size + " level", inner(w + 2, h + 2), [](int32_t, int32_t) { return 1.0; }, w + 2, h + 2);
      add(size + " tilted", inner(w + 2, h + 2), [](int32_t i, int32_t j) { return 1.0 + 0.5 * i + 0.25 * j; },
          w + 2, h + 2);
      add(size + " pit", inner(w + 2, h + 2), [](int32_t i, int32_t j) { return std::hypot(i - 2.0, j - 2.0); },
          w + 2, h + 2);
      add(size + " diagonal", inner(w + 2, h + 2), [](int32_t i, int32_t j) { return 1.0 * (i + j); }, w + 2, h + 2);
    }
  }
  return out;
}

TEST(RoutingSweep, ShapesFlatsStripsAndSmallGrids) {
  for (const Dem& dem : shapes()) {
    for (const int32_t rule : {4, 8}) {
      for (const double threshold : {0.0, 3.5, 1e9}) check_routing(dem, rule, threshold);
    }
  }
}

// The descents two cells at a time, as on a processor that does not divide four doubles at
// once, on the same planes and shapes.
TEST(RoutingSweep, DescentsTwoCellsAtATime) {
  struct RESTORE {
    ~RESTORE() { allow_four_wide_descents(true); }
  } restore;
  allow_four_wide_descents(false);
  for (int32_t k = 0; k < 48; k += 3) {
    for (const int32_t rule : {4, 8}) check_routing(plane(7.5 * k), rule, 0.0);
  }
  for (const Dem& dem : shapes()) {
    for (const int32_t rule : {4, 8}) check_routing(dem, rule, 0.0);
  }
}

TEST(RoutingSweep, ABasinRuleOtherThanTheRoutingRule) {
  for (const Dem& dem : shapes()) {
    check_routing(dem, 4, 0.0, 8);
    check_routing(dem, 8, 0.0, 4);
  }
}

// Unfilled DEMs of whole units with flat terraces, on cells of 25 m, routed under D8 with a
// threshold of 16 cells (0.01 km2): making a cell a river cell takes from the hillslope cells
// its diagonal direction used to share with, which then drop below the threshold, and the river
// cells of the passes come round again every few passes. The passes end, both ways alike, once
// the cells that were river cells in one of the passes stay so; a warning gives the period.
struct TerracedUnits {
  const char* name;
  uint32_t seed;
  int32_t side;  // 0: the side drawn from the seed
  int32_t kind;
  int32_t period;
};

std::vector<double> terraced_units(const TerracedUnits& c, int32_t& n) {
  std::mt19937 random(c.seed);
  n = 40 + static_cast<int32_t>(random() % 160);
  if (c.side != 0) n = c.side;
  std::vector<double> z(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      const uint32_t r = random();
      double v = 0.0;
      if (c.kind == 0) v = std::floor((i + j) / 4.0) + (r % 3 == 0 ? 1.0 : 0.0);
      if (c.kind == 1) v = 3.0 * std::floor((i + j) / 6.0) + r % 2;
      if (c.kind == 2) v = r % 5 == 0 ? 1.0 : 0.0;
      z[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * static_cast<size_t>(j - 1)] = v;
    }
  }
  return z;
}

TEST(RoutingSweepDeathTest, RiverCellsThatComeRoundAgainEndThePasses) {
  const TerracedUnits cases[] = {
      {"terraces 4 cells wide, one cell in three a unit higher", 6, 0, 0, 2},
      {"terraces 3 units apart, cells raised 0 or 1 unit", 6, 30, 1, 4},
      {"a plain of 0 with cells of 1", 2, 30, 2, 6},
      {"a plain of 0 with cells of 1, larger", 3, 36, 2, 12},
  };
  const double d = 25.0;
  const double cell = d * d / 1e6;
  const double threshold = 0.01;  // 16 cells
  for (const TerracedUnits& c : cases) {
    for (const LibraryVariant variant : {LibraryVariant::unset, LibraryVariant::nolt_hydrology}) {
      int32_t side = 0;
      const std::vector<double> z = terraced_units(c, side);
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(side) + " cells a side" +
                   (variant == LibraryVariant::unset ? "" : ", NoltHydrology"));
      const auto elevation = [&](int32_t i, int32_t j) {
        return z[static_cast<size_t>(i - 1) +
                 static_cast<size_t>(side) * static_cast<size_t>(j - 1)];
      };
      ScratchFolder folder;
      DRAINAGE_BASIN by_node, by_pass;
      const auto route = [&](DRAINAGE_BASIN& node_way, DRAINAGE_BASIN& pass_way,
                             std::string& node_lines, std::string& pass_lines) {
        for (DRAINAGE_BASIN* b : {&node_way, &pass_way}) {
          ConsoleCapture quiet;
          test::make_basin(*b, side, side, d, inner(side, side), elevation);
          b->nb_neighbours = 8;
        }
        node_way.set_simulation_paths(folder.dir(), "basin");
        pass_way.set_simulation_paths(folder.dir(), "basin");
        set_library_variant(variant);
        {
          ConsoleCapture lines;
          const int32_t n = node_way.basin_node_count();
          for (int32_t p = 1; p <= n; ++p) node_way.node(p).link_node_to_mesh();
          for (int32_t p = 1; p <= n; ++p) node_way.node(p).find_steepest_downstream_neighbour(8);
          node_way.limit_local_exchanges();
          node_way.sort_nodes_drainage_basin();
          node_way.compute_flux_drainage_basin(threshold);
          node_lines = lines.text();
        }
        {
          ConsoleCapture lines;
          pass_way.link_nodes_to_mesh();
          pass_way.route_flow_drainage_basin(8, nullptr, threshold);
          pass_lines = lines.text();
        }
        set_library_variant(LibraryVariant::unset);
      };
      // Passes that came round for ever would hold the test: both ways run first in a child
      // that an alarm ends.
      const auto bounded = [&] {
        alarm(20);
        DRAINAGE_BASIN a;
        DRAINAGE_BASIN b;
        std::string ignored;
        route(a, b, ignored, ignored);
      };
      ASSERT_EXIT(
          {
            bounded();
            std::_Exit(0);
          },
          ::testing::ExitedWithCode(0), "");
      std::string node_lines, pass_lines;
      route(by_node, by_pass, node_lines, pass_lines);
      EXPECT_EQ(pass_lines, node_lines);
      const std::string warning =
          " WARNING : the river cells of the drained areas of " + folder.dir() +
          "basin come back every " + std::to_string(c.period) +
          " passes: the cells that are river cells in one of them stay so\n";
      const size_t at = node_lines.find(warning);
      ASSERT_NE(at, std::string::npos) << node_lines;
      EXPECT_EQ(node_lines.find(" WARNING", at + 1), std::string::npos);
      if (variant == LibraryVariant::unset) {
        // The passes end settled: the last change is 0.
        EXPECT_NE(node_lines.find("\n 0\n number of nodes"), std::string::npos) << node_lines;
      } else {
        // Only the warning and the count of nodes: the changes are for the verbose run.
        EXPECT_EQ(at, 0U) << node_lines;
        EXPECT_EQ(node_lines.find(" Nb of nodes"), warning.size()) << node_lines;
      }
      const int32_t n = by_node.basin_node_count();
      double at_outlets = 0.0;
      for (int32_t p = 1; p <= n; ++p) {
        const NODE_2D_FD_BASIN& a = by_node.node(p);
        const NODE_2D_FD_BASIN& b = by_pass.node(p);
        const NODE_FD* twin =
            a.downstream ? node_at(by_pass, a.downstream->i, a.downstream->j) : nullptr;
        ASSERT_EQ(twin, b.downstream) << "cell (" << a.i << ", " << a.j << ")";
        for (int32_t k = 2; k <= 5; ++k) {
          ASSERT_EQ(std::memcmp(&a.values(k), &b.values(k), sizeof(double)), 0)
              << "value " << k << " of cell (" << a.i << ", " << a.j << ")";
        }
        ASSERT_GE(a.values(5), cell * (1.0 - 1e-9));
        if (a.downstream == nullptr) at_outlets += a.values(5) / cell;
      }
      // The outlets hold the basin but for the 0.001 cell the sweeps may leave on its way.
      EXPECT_NEAR(at_outlets, n, 1e-3 + 1e-9 * n);
    }
  }
}

// The routing with a forced exchange takes the nodes' way to the same passes, and ends alike.
TEST(RoutingSweepDeathTest, RiverCellsThatComeRoundAgainEndThePassesWithAForcedExchange) {
  int32_t side = 0;
  const std::vector<double> z = terraced_units({"", 6, 0, 0, 2}, side);
  ScratchFolder folder;
  const std::string file = folder.file("Coupled_pairs.txt");
  {
    std::ofstream f(file);
    f << "INDEX\n30 30 10 12\n";
  }
  const double cell = 25.0 * 25.0 / 1e6;
  DRAINAGE_BASIN basin;
  std::string lines;
  const auto route = [&](DRAINAGE_BASIN& b, std::string& text) {
    ConsoleCapture capture;
    test::make_basin(b, side, side, 25.0, inner(side, side), [&](int32_t i, int32_t j) {
      return z[static_cast<size_t>(i - 1) + static_cast<size_t>(side) * static_cast<size_t>(j - 1)];
    });
    b.nb_neighbours = 8;
    b.set_simulation_paths(folder.dir(), "basin");
    b.forced_exchanges.locate_forced_exchange_nodes(b, file);
    b.link_nodes_to_mesh();
    b.route_flow_drainage_basin(8, &b.forced_exchanges, 0.01);
    text = capture.text();
  };
  const auto bounded = [&] {
    alarm(20);
    DRAINAGE_BASIN b;
    std::string ignored;
    route(b, ignored);
  };
  ASSERT_EXIT(
      {
        bounded();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  route(basin, lines);
  EXPECT_NE(lines.find(" WARNING : the river cells of the drained areas of " + folder.dir() +
                       "basin come back every 2 passes"),
            std::string::npos)
      << lines;
  const NODE_2D_FD_BASIN* from = node_at(basin, 30, 30);
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(from->downstream, node_at(basin, 10, 12));
  double at_outlets = 0.0;
  const int32_t n = basin.basin_node_count();
  for (int32_t p = 1; p <= n; ++p) {
    if (basin.node(p).downstream == nullptr) at_outlets += basin.node(p).values(5) / cell;
  }
  EXPECT_NEAR(at_outlets, n, 1e-3 + 1e-9 * n);
}

// The same DEMs under the 4-neighbour rule: every direction is its downstream link whole, so
// that river and hillslope cells pass their flow alike, and the passes settle at once.
TEST(RoutingSweep, TerracedUnitsSettleUnderFourNeighbours) {
  for (const uint32_t seed : {6U, 2U, 3U}) {
    for (int32_t kind = 0; kind <= 2; ++kind) {
      int32_t side = 0;
      const std::vector<double> z = terraced_units({"", seed, 30, kind, 0}, side);
      check_routing(
          {"terraced units, seed " + std::to_string(seed) + ", kind " + std::to_string(kind), side,
           side, 25.0, inner(side, side),
           [&](int32_t i, int32_t j) {
             return z[static_cast<size_t>(i - 1) +
                      static_cast<size_t>(side) * static_cast<size_t>(j - 1)];
           }},
          4, 16.0);
    }
  }
}

}  // namespace
}  // namespace nolt
