// Zones on a closed flat basin of the 2D block.
//
// Rain: a zone total Q(t) = a + b t (m3/s) over every cell. With two stages of weights 1/2 and
// 1/2 the step adds dt (Q(t) + Q(t + dt)) / 2, the exact integral of a linear Q, so the stored
// volume is V(t) = V0 + a t + b t^2 / 2. A hyetogram of constant intensity i (m/s) raises every
// cell by i t.
//
// Weir drainage: an exfiltration zone of law 1 over every cell withdraws
// Q = c1 sqrt(2 g (eta - c2)^3) while the level eta stays above the crest c2; the basin (area
// S) stays flat, so u = eta - c2 follows du/dt = -k u^(3/2), k = c1 sqrt(2 g) / S, and
// u(t) = (u0^(-1/2) + k t / 2)^(-2). A constant rain Q on the same cells holds the level at
// eta = c2 + (Q / (c1 sqrt(2 g)))^(2/3).
//
// Discharge conservation: one zone total Q, whatever geometry gives the zone, is injected whole:
// the sum over its links of weight x cell area x Q is Q, and a closed basin gains Q t.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mesh/root/infiltration_zones.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

constexpr double two_g = 2.0 * 9.81;

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// A zone-number array on the block's grid: zone 1 on every active cell (the ring is 0).
std::string whole_basin_array(BLOCKS_2D_FV_PW& b, const std::string& path) {
  NOLT_INTEGER_2D a;
  a.init_from_header_integer_2d(b.get_mesh_header());
  for (int32_t j = 1; j <= a.nby; ++j)
    for (int32_t i = 1; i <= a.nbx; ++i)
      a.values(i, j) = i > 1 && i < a.nbx && j > 1 && j < a.nby ? 1 : 0;
  a.write_array_within_size(path);
  return path;
}

using ZONE_INPUTS = std::function<void(BLOCKS_2D_FV_PW&, const std::string& folder)>;

PROBLEM_SETUP basin(const std::string& name, double level, int32_t stages, bool wet_and_dry,
                    ZONE_INPUTS zones, double courant = 0.25) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / ("zones_" + name)).string();
  std::filesystem::remove_all(s.folder);
  std::filesystem::create_directories(s.folder);
  s.nbx = 10;
  s.nby = 8;
  s.dx = s.dy = 2.0;
  s.stages = stages;
  s.wet_and_dry = wet_and_dry;
  s.courant = courant;
  s.level = [level](double, double) { return level; };
  const std::string folder = s.folder + "/";
  s.inputs = [zones, folder](BLOCKS_2D_FV_PW& b) {
    zones(b, folder);
    b.register_zone_cells_2d_fv();
  };
  return s;
}

// A vector file of one zone holding one rectangle.
std::string rectangle_file(const std::string& path, double x1, double y1, double x2, double y2) {
  const auto point = [](double x, double y) { return number(x) + " " + number(y) + "\n"; };
  write(path, "0 0\n1\nzone\n1\nrain\n5\n" + point(x1, y1) + point(x2, y1) + point(x2, y2) +
                  point(x1, y2) + point(x1, y1) +
                  "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
                  "\"...\",5,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n");
  return path;
}

// A zone total a + b t over the whole basin (20 m by 16 m), from a ".fil" table, the zone given
// by a zone-number array on the block's grid or by a polygon around the basin.
ZONE_INPUTS linear_rain(double a, double b, bool polygon = false) {
  return [a, b, polygon](BLOCKS_2D_FV_PW& block, const std::string& f) {
    const double t_end = 1e6;
    write(f + "rain.fil", "1\n0 " + number(a) + "\n" + number(t_end) + " " +
                              number(a + b * t_end) + "\n");
    if (polygon) {
      block.infiltration_zones.read_infiltration_zones(
          f + "rain.fil", rectangle_file(f + "rain.vec", -0.5, -0.5, 20.5, 16.5), block,
          zone_quantity_source, std::nullopt, std::nullopt, zone_geometry_polygons);
      return;
    }
    block.infiltration_zones.read_infiltration_zones(f + "rain.fil",
                                                     whole_basin_array(block, f + "rain.inf"),
                                                     block, zone_quantity_source);
  };
}

TEST(RainOnClosedBasin, TwoStagesIntegrateALinearTotalExactly) {
  const double a = 0.05, b = 1e-3;
  for (const bool wet : {true, false})
  for (const bool polygon : {true, false}) {
    PROBLEM p(basin(std::string(wet ? "rain_wet" : "rain_dry") + (polygon ? "_polygon" : ""),
                    wet ? 1.0 : 0.0, 2, true, linear_rain(a, b, polygon)));
    const double v0 = p.volume();
    for (int32_t k = 1; k <= 400; ++k) {
      // Steps of at most 0.25 s, so that a dry basin does not take one long step.
      p.run_until(0.25 * k);
      const double t = p.block->current_time;
      const double expected = v0 + a * t + b * t * t / 2.0;
      ASSERT_NEAR(p.volume(), expected, 1e-10 * expected) << (wet ? "wet" : "dry") << " t " << t;
    }
    // Every cell was wetted and computed.
    for (const double h : p.unknown(2)) EXPECT_GT(h, 0.0);
    EXPECT_EQ(p.block->nb_computed_nodes, 80);
  }
}

TEST(RainOnClosedBasin, AHyetogramRaisesEveryCellByItsIntensityTimesTheTime) {
  const double i = 2e-5;
  const auto hyetogram = [i](BLOCKS_2D_FV_PW& block, const std::string& f) {
    write(f + "rain.hyeto", "2\n0 " + number(i) + "\n1000000 " + number(i) + "\n");
    write(f + "rain.infil", "1\nrain.hyeto\n");
    block.infiltration_zones.read_infiltration_zones(f + "rain.infil",
                                                     whole_basin_array(block, f + "rain.inf"),
                                                     block, zone_quantity_source);
  };
  for (const int32_t stages : {1, 2}) {
    PROBLEM p(basin("hyeto_" + std::to_string(stages), 0.5, stages, true, hyetogram));
    p.run_until(200.0);
    for (const double h : p.unknown(2)) EXPECT_NEAR(h, 0.5 + i * 200.0, 1e-12) << stages;
  }
}

// A weir over the whole basin.
ZONE_INPUTS weir(double c1, double c2, double rain) {
  return [c1, c2, rain](BLOCKS_2D_FV_PW& block, const std::string& f) {
    write(f + "block.exfil", "1\n1\n2\n" + number(c1) + "\n" + number(c2) + "\n");
    whole_basin_array(block, f + "block.exf");
    block.exfiltration_zones.read_exfiltration_zones(f + "block.exfil", f + "block.exf", block);
    if (rain > 0.0) linear_rain(rain, 0.0)(block, f);
  };
}

TEST(WeirDrainage, TheLevelFollowsTheWeirLawAtFirstOrder) {
  const double c1 = 1.0, c2 = 0.5, u0 = 0.5, t_end = 20.0;
  const double s = 10 * 8 * 4.0;
  const double k = c1 * std::sqrt(two_g) / s;
  const double exact = std::pow(std::pow(u0, -0.5) + k * t_end / 2.0, -2.0);
  std::vector<double> errors;
  for (const double courant : {0.4, 0.2, 0.1, 0.05}) {
    PROBLEM p(basin("weir_" + std::to_string(courant), c2 + u0, 1, true, weir(c1, c2, 0.0),
                    courant));
    p.run_until(t_end);
    const std::vector<double> h = p.unknown(2);
    for (const double d : h) EXPECT_NEAR(d, h[0], 1e-12);  // the basin stays flat
    errors.push_back(std::fabs((h[0] - c2) - exact) / exact);
  }
  for (size_t r = 1; r < errors.size(); ++r) {
    const double order = std::log2(errors[r - 1] / errors[r]);
    EXPECT_GE(order, 0.9) << "halving " << r << ": " << errors[r - 1] << " -> " << errors[r];
  }
  EXPECT_LT(errors.back(), 1e-3);
}

TEST(WeirDrainage, AConstantRainHoldsTheLevelAboveTheCrest) {
  const double c1 = 1.0, c2 = 0.5, q = 1.0;
  const double level = c2 + std::pow(q / (c1 * std::sqrt(two_g)), 2.0 / 3.0);
  // The level relaxes at the rate 1.5 c1 sqrt(2 g) (level - c2)^(1/2) / S, about 0.0126 / s.
  PROBLEM p(basin("weir_rain", level + 0.05, 1, true, weir(c1, c2, q)));
  p.run_until(2500.0);
  for (const double h : p.unknown(2)) EXPECT_NEAR(h, level, 1e-8);
}

// The zone's total as the links give it: the sum of weight x cell area.
double injected_fraction(const INFILTRATION_ZONE& zone, double cell_area) {
  double sum = 0.0;
  for (int32_t e = 1; e <= zone.nb_cells; ++e) sum += zone.cell_weights(e) * cell_area;
  return sum;
}

TEST(ZoneDischargeConservation, EveryGeometryInjectsTheWholeTotal) {
  const double q = 0.3;
  const struct {
    const char* name;
    ZONE_INPUTS zones;
  } cases[] = {
      {"table",
       [q](BLOCKS_2D_FV_PW& block, const std::string& f) {
         // Every second active cell of the block's grid (the ring is row and column 1).
         std::string rows;
         int32_t n = 0;
         for (int32_t i = 2; i <= 11; i += 2) {
           for (int32_t j = 2; j <= 9; ++j) {
             rows += std::to_string(i) + " " + std::to_string(j) + " 1 1\n";
             ++n;
           }
         }
         write(f + "cells.txt", std::to_string(n) + "\n" + rows);
         write(f + "q.fil", "1\n0 " + number(q) + "\n1000000 " + number(q) + "\n");
         block.infiltration_zones.read_infiltration_zones(f + "q.fil", f + "cells.txt", block,
                                                          zone_quantity_source, std::nullopt,
                                                          std::nullopt, zone_geometry_cell_table);
       }},
      {"index array on the block's grid",
       [q](BLOCKS_2D_FV_PW& block, const std::string& f) {
         write(f + "q.fil", "1\n0 " + number(q) + "\n1000000 " + number(q) + "\n");
         block.infiltration_zones.read_infiltration_zones(f + "q.fil",
                                                          whole_basin_array(block, f + "q.inf"),
                                                          block, zone_quantity_source);
       }},
      {"index array on a coarser grid offset by a third of its cell",
       [q](BLOCKS_2D_FV_PW& block, const std::string& f) {
         // 6 m cells from (-2, -2) + (2, 2): every block cell overlaps one to four of them.
         NOLT_INTEGER_2D a;
         HEADER_NOLT_ARRAY h;
         h.nbx = 5;
         h.nby = 4;
         h.dx = h.dy = 6.0;
         h.origx = h.origy = 0.0;
         a.init_from_header_integer_2d(h);
         a.values.fill(1);
         a.write_array_within_size(f + "coarse.inf");
         write(f + "q.fil", "1\n0 " + number(q) + "\n1000000 " + number(q) + "\n");
         block.infiltration_zones.read_infiltration_zones(f + "q.fil", f + "coarse.inf", block,
                                                          zone_quantity_source);
       }},
      {"polygons that cover cells in part",
       [q](BLOCKS_2D_FV_PW& block, const std::string& f) {
         // Edges a quarter of a cell from the centres of the outer cells.
         write(f + "q.fil", "1\n0 " + number(q) + "\n1000000 " + number(q) + "\n");
         block.infiltration_zones.read_infiltration_zones(
             f + "q.fil", rectangle_file(f + "q.vec", 1.5, 1.5, 14.5, 10.5), block,
             zone_quantity_source, std::nullopt, std::nullopt, zone_geometry_polygons);
       }},
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    PROBLEM p(basin("conservation_" + std::to_string(n++), 1.0, 1, true, c.zones));
    ASSERT_EQ(p.block->infiltration_zones.nb_zones, 1) << c.name;
    EXPECT_NEAR(injected_fraction(p.block->infiltration_zones.zones(1), 4.0), 1.0, 1e-12)
        << c.name;
    const double v0 = p.volume();
    p.run_until(100.0);
    EXPECT_NEAR(p.volume() - v0, q * 100.0, 1e-10 * q * 100.0) << c.name;
  }
}

// An exfiltration zone grid placed on the block, a whole number of cells away from it either
// way (partly beyond the block and over its ring), or over a hole of the mask: only the
// computed cells belong to the zone, in its count and its area, and the block loses the law's
// discharge (law 4 with c1 = c2 = 0: the constant c3) times the time.
TEST(ExfiltrationOnClosedBasin, OnlyComputedCellsTakeTheZoneAndItsWithdrawal) {
  const double q = 0.02;
  const struct {
    const char* name;
    int32_t shift_i, shift_j;  // the grid's origin, in cells from the block's
    bool ring_too;             // zone 1 on the ring's cells of the grid as well
    bool hole;                 // cells (5..6, 5..6) of the block out of its mask
    int32_t cells;
  } cases[] = {
      {"on the block", 0, 0, false, false, 80},
      {"on the block, the ring too", 0, 0, true, false, 80},
      {"three cells right and two up", 3, 2, false, false, 7 * 6},
      {"two cells left and one down", -2, -1, false, false, 8 * 7},
      {"over a hole of the mask", 0, 0, false, true, 80 - 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto drain = [&c, q](BLOCKS_2D_FV_PW& block, const std::string& f) {
      write(f + "block.exfil", "1\n4\n3\n0\n0\n" + number(q) + "\n");
      HEADER_NOLT_ARRAY h = block.get_mesh_header();
      h.origx += c.shift_i * h.dx;
      h.origy += c.shift_j * h.dy;
      NOLT_INTEGER_2D a;
      a.init_from_header_integer_2d(h);
      for (int32_t j = 1; j <= a.nby; ++j)
        for (int32_t i = 1; i <= a.nbx; ++i)
          a.values(i, j) = c.ring_too || (i > 1 && i < a.nbx && j > 1 && j < a.nby) ? 1 : 0;
      a.write_array_within_size(f + "block.exf");
      block.exfiltration_zones.read_exfiltration_zones(f + "block.exfil", f + "block.exf", block);
    };
    PROBLEM_SETUP s = basin(std::string("exfiltration_") + std::to_string(&c - cases), 1.0, 1,
                            true, drain);
    // Cells (5..6, 5..6) of the block, centres 7 and 9 m in either direction.
    if (c.hole) {
      s.active = [](double x, double y) { return !(x > 6 && x < 10 && y > 6 && y < 10); };
    }
    PROBLEM p(s);
    ASSERT_EQ(p.block->exfiltration_zones.nb_zones, 1);
    const EXFILTRATION_ZONE& zone = p.block->exfiltration_zones.zones(1);
    ASSERT_EQ(zone.nb_cells, c.cells);
    EXPECT_EQ(zone.zone_area, c.cells * 4.0);
    ASSERT_EQ(zone.cell_values.size(), c.cells);
    for (int32_t e = 1; e <= zone.nb_cells; ++e) {
      ASSERT_NE(zone.cell_values(e), nullptr) << e;
      ASSERT_NE(zone.cell_depths(e), nullptr) << e;
      ASSERT_NE(zone.cell_beds(e), nullptr) << e;
    }
    const double v0 = p.volume();
    p.run(10000);
    const double t = p.block->current_time;
    EXPECT_NEAR(v0 - p.volume(), q * t, 1e-9 * v0) << "t " << t;
  }
}

}  // namespace
}  // namespace nolt::problems
