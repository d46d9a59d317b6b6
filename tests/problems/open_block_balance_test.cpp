// 2D blocks account for their water at every step, over 10^4 steps, on 1 and 2 stages and 1
// and 4 threads, with no depth below 0 and nothing NaN.
//
// Open blocks: inflow through some outer borders, a free outflow, a Froude number or an
// imposed level through others, zones that give or take water, over a wet bed, a dry slope or
// a dam break. Each step the stored volume changes by what the block counted through its
// outer borders and from its sources in that step, to round-off but for the depths below the
// dry depth that the step sets to 0 at the front.
//
// Rain on a closed basin, on every kind of block (pure water, wet and dry, diffusive wave,
// cut and merged cells around two buildings): a zone total Q falls per unit area on its cells
// of dx dy, so that each step stores Q dt times the open area of the cells over the area of
// the zone's cells, to round-off. Over a dry slope with cut cells, the run-off dries cut cells
// whose sides at the front are complex borders: before, their outflow was cut in the cell
// that drained but not in the mass flux the cell behind read, which took the whole outflow
// (up to 7.7e-4 m3 made in one step).
//
// A coupling that writes a cell's source through the reference the block hands out, on a
// closed basin without zones: its water is counted among the sources, every step to round-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "cutcell_buildings.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

std::string number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

struct OPEN_CASE {
  const char* name;
  bool wet_and_dry;
  int32_t reconstruction;
  int32_t stages;
  int32_t threads;
  double film;      // initial depth outside the reservoir
  double pool;      // initial level of the reservoir x < 5 (0: none)
  double inflow;    // unit discharge (m2/s) through the west side of rows 2 to 4 (0: none)
  int8_t east_code; // condition on the east side of every row (0: wall)
  double east_value;
  double zone;      // zone total (m3/s) over the cells beyond x = 10 (0: none)
  double slope;     // bed slope along -x
};

// The worst step: its imbalance over what the step may lose to the dry-depth reset (1 or less
// where the balance closes), and the water counted in and out over the run.
struct BALANCE {
  double worst = 0.0;
  int32_t worst_at = 0;
  double in = 0.0, out = 0.0;
};

// The step sets a depth below the dry depth of 1e-10 m to 0 without counting it, once per
// stage at most, in a cell at the front: one that ends the step dry next to water or after
// holding some. Every other change of the stored volume must be what the block counted.
double uncounted_resets(const std::vector<double>& before, const std::vector<double>& after,
                        int32_t nbx, int32_t nby, int32_t stages, double cell_area) {
  auto wet = [&](const std::vector<double>& h, int32_t i, int32_t j) {
    return i >= 1 && i <= nbx && j >= 1 && j <= nby && h[size_t((j - 1) * nbx + i - 1)] > 0.0;
  };
  int32_t front = 0;
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) {
      if (wet(after, i, j)) continue;
      bool near = false;
      for (const auto* h : {&before, &after})
        near = near || wet(*h, i, j) || wet(*h, i - 1, j) || wet(*h, i + 1, j) ||
               wet(*h, i, j - 1) || wet(*h, i, j + 1);
      if (near) ++front;
    }
  return front * stages * 1e-10 * cell_area;
}

BALANCE run_open_case(const OPEN_CASE& c, int32_t steps) {
  const THREADS threads(c.threads);
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / (std::string("open_balance_") + c.name)).string();
  std::filesystem::remove_all(s.folder);
  std::filesystem::create_directories(s.folder);
  s.nbx = 30;
  s.nby = 5;
  s.wet_and_dry = c.wet_and_dry;
  s.reconstruction = c.reconstruction;
  s.stages = c.stages;
  s.manning = 0.03;
  const double slope = c.slope;
  s.bed = [slope](double x, double) { return slope * (30.0 - x); };
  const double film = c.film, pool = c.pool;
  s.level = [=](double x, double) {
    const double z = slope * (30.0 - x);
    return (pool > 0.0 && x < 5.0) ? std::max(pool, z) : z + film;
  };
  const std::string folder = s.folder + "/";
  s.inputs = [c, folder](BLOCKS_2D_FV_PW& b) {
    for (int32_t j = 2; j <= 4 && c.inflow != 0.0; ++j)
      impose_border_condition(b, 2, j + 1, 1, 31, c.inflow);
    for (int32_t j = 1; j <= 5 && c.east_code != 0; ++j)
      impose_border_condition(b, 32, j + 1, 1, c.east_code, c.east_value);
    if (c.zone != 0.0) {
      test::write_file(folder + "zone.fil",
                       "1\n0 " + number(c.zone) + "\n1000000 " + number(c.zone) + "\n");
      NOLT_INTEGER_2D a;
      a.init_from_header_integer_2d(b.get_mesh_header());
      for (int32_t j = 1; j <= a.nby; ++j)
        for (int32_t i = 1; i <= a.nbx; ++i)
          a.values(i, j) = i > 11 && i < a.nbx && j > 1 && j < a.nby ? 1 : 0;
      a.write_array_within_size(folder + "zone.inf");
      b.infiltration_zones.read_infiltration_zones(folder + "zone.fil", folder + "zone.inf", b,
                                                   zone_quantity_source);
      b.register_zone_cells_2d_fv();
    }
  };
  ConsoleCapture quiet;
  PROBLEM p(s);
  p.block->start_volume_balance_2d();
  const auto& f = p.block->volume_flows;
  EXPECT_TRUE(f.counted) << c.name;
  BALANCE r;
  double before = p.volume();
  std::vector<double> depths = p.unknown(2);
  double counted = 0.0;
  for (int32_t k = 1; k <= steps; ++k) {
    p.step();
    const double now = p.volume();
    const std::vector<double> after = p.unknown(2);
    for (const double h : after) {
      if (!(std::isfinite(h) && h >= 0.0)) {
        ADD_FAILURE() << c.name << ": depth " << h << " at step " << k;
        return r;
      }
    }
    const double total = f.boundary_in - f.boundary_out + f.source_in - f.source_out;
    const double allowed =
        1e-12 * now + uncounted_resets(depths, after, s.nbx, s.nby, c.stages, s.dx * s.dy);
    const double e = std::fabs((now - before) - (total - counted)) / allowed;
    if (!(e <= r.worst)) {
      r.worst = e;
      r.worst_at = k;
    }
    counted = total;
    before = now;
    depths = after;
  }
  r.in = f.boundary_in + f.source_in;
  r.out = f.boundary_out + f.source_out;
  return r;
}

TEST(OpenBlockBalance, EveryStepChangesTheVolumeByWhatWasCounted) {
  const OPEN_CASE cases[] = {
      // name, w&d, rec, stages, threads, film, pool, inflow, east code, value, zone, slope
      {"wet_inflow_level_1", false, 1, 1, 1, 0.5, 0.0, 0.5, 2, 0.5, 0.0, 0.0},
      {"wet_inflow_level_2", false, 1, 2, 1, 0.5, 0.0, 0.5, 2, 0.5, 0.0, 0.0},
      {"wet_inflow_level_lin2", false, 2, 2, 4, 0.5, 0.0, 0.5, 2, 0.5, 0.0, 0.0},
      {"wd_inflow_free_1", true, 1, 1, 1, 0.0, 0.0, 0.5, 5, 0.0, 0.0, 0.001},
      {"wd_inflow_free_2", true, 1, 2, 4, 0.0, 0.0, 0.5, 5, 0.0, 0.0, 0.001},
      {"wd_inflow_froude_2", true, 2, 2, 1, 0.0, 0.0, 0.5, 4, 1.0, 0.0, 0.001},
      {"wd_dam_break_level", true, 1, 2, 1, 0.0, 1.0, 0.0, 2, 0.1, 0.0, 0.0},
      {"wd_dam_break_free", true, 2, 1, 4, 0.0, 1.0, 0.0, 5, 0.0, 0.0, 0.0},
      {"wd_rain_on_slope_1", true, 1, 1, 1, 0.0, 0.0, 0.0, 5, 0.0, 0.01, 0.01},
      {"wd_rain_on_slope_2", true, 2, 2, 4, 0.0, 0.0, 0.0, 5, 0.0, 0.01, 0.01},
      {"wd_loss_on_pool_1", true, 1, 1, 1, 0.05, 0.3, 0.0, 0, 0.0, -0.02, 0.0},
      {"wd_loss_on_pool_2", true, 1, 2, 4, 0.05, 0.3, 0.0, 0, 0.0, -0.02, 0.0},
      {"wd_loss_inflow_out", true, 2, 2, 1, 0.05, 0.0, 0.1, 5, 0.0, -0.5, 0.001},
  };
  for (const OPEN_CASE& c : cases) {
    const BALANCE r = run_open_case(c, 10000);
    EXPECT_LE(r.worst, 1.0) << c.name << " at step " << r.worst_at;
    // Water went through: the case is no basin at rest.
    EXPECT_GT(r.in + r.out, 1.0) << c.name;
  }
}

struct RAIN_CASE {
  const char* name;
  int32_t model;
  bool wet_and_dry;
  bool cut_cells;
  int32_t stages;
  int32_t threads;
  bool dry;  // the basin starts dry, else at the level 0.3 m
};

TEST(RainBalance, EveryStepStoresTheRainOfTheStep) {
  const RAIN_CASE cases[] = {
      // name, model, wet and dry, cut cells, stages, threads, dry start
      {"pure_water_1", 20, false, false, 1, 1, false},
      {"pure_water_2", 20, false, false, 2, 4, false},
      {"wet_dry_dry_slope_1", 20, true, false, 1, 1, true},
      {"wet_dry_dry_slope_2", 20, true, false, 2, 4, true},
      {"diffusive_1", 22, true, false, 1, 1, false},
      {"diffusive_2", 22, true, false, 2, 4, false},
      {"cut_cells_wd_2", 20, true, true, 2, 1, false},
      {"cut_cells_pw_1", 20, false, true, 1, 4, false},
      // The water running off the slope past the buildings dries cut cells whose sides are
      // complex borders of the front: their outflow is cut there.
      {"cut_cells_wd_dry_1", 20, true, true, 1, 4, true},
      {"cut_cells_wd_dry_1_one_thread", 20, true, true, 1, 1, true},
      {"cut_cells_wd_dry_2", 20, true, true, 2, 1, true},
  };
  const double total = 0.05;  // m3/s over the basin
  for (const RAIN_CASE& c : cases) {
    const THREADS threads(c.threads);
    const std::string name = std::string("rain_balance_") + c.name;
    PROBLEM_SETUP s =
        c.cut_cells ? around_buildings(name, c.model, c.wet_and_dry) : PROBLEM_SETUP{};
    if (!c.cut_cells) {
      s.folder = (test::temp_dir() / name).string();
      s.nbx = 12;
      s.nby = 10;
      s.model_code = c.model;
      s.wet_and_dry = c.wet_and_dry;
    }
    std::filesystem::remove_all(s.folder);
    std::filesystem::create_directories(s.folder);
    s.stages = c.stages;
    s.manning = 0.03;
    // A slope of 1 %, towards x = 0.
    s.bed = [](double x, double) { return 0.01 * x; };
    const bool dry = c.dry;
    s.level = [dry](double, double) { return dry ? 0.0 : 0.3; };
    const std::string folder = s.folder + "/";
    const auto before = s.inputs;
    s.inputs = [before, folder, total](BLOCKS_2D_FV_PW& b) {
      if (before) before(b);
      test::write_file(folder + "rain.fil",
                       "1\n0 " + number(total) + "\n1000000 " + number(total) + "\n");
      NOLT_INTEGER_2D a;
      a.init_from_header_integer_2d(b.get_mesh_header());
      for (int32_t j = 1; j <= a.nby; ++j)
        for (int32_t i = 1; i <= a.nbx; ++i)
          a.values(i, j) = i > 1 && i < a.nbx && j > 1 && j < a.nby ? 1 : 0;
      a.write_array_within_size(folder + "rain.inf");
      b.infiltration_zones.read_infiltration_zones(folder + "rain.fil", folder + "rain.inf", b,
                                                   zone_quantity_source);
      b.register_zone_cells_2d_fv();
    };
    ConsoleCapture quiet;
    PROBLEM p(s);
    // The zone's total falls per unit area on its cells of dx dy; a cut cell keeps what falls
    // on its open area (the share of a small cell merged into it included).
    double open = 0.0;
    for (int64_t e = 1; e <= p.block->node_count; ++e) {
      const NODE_2D_PURE_WATER* n = p.block->block_nodes(e);
      if (n && (!p.block->cutcell_mode || n->used)) open += n->area();
    }
    const double rate = total * open / (s.nbx * s.nby * p.block->dx * p.block->dy);
    double before_volume = p.volume();
    double worst = 0.0;
    int32_t worst_at = 0;
    bool sound = true;
    for (int32_t k = 1; k <= 10000 && sound; ++k) {
      const double t0 = p.block->current_time;
      p.step();
      const double now = p.volume();
      const double e = std::fabs(now - before_volume - rate * (p.block->current_time - t0)) / now;
      if (!(e <= worst)) {
        worst = e;
        worst_at = k;
      }
      before_volume = now;
      for (const double h : p.unknown(2))
        if (!(std::isfinite(h) && h >= 0.0)) {
          ADD_FAILURE() << c.name << ": depth " << h << " at step " << k;
          sound = false;
          break;
        }
    }
    EXPECT_LE(worst, 1e-12) << c.name << " at step " << worst_at;
  }
}

// A coupling hands a host the reference of a cell's source (kind 1, source 1; kind 8, source
// 4) and writes a rate into it before every step, with no zone on the block: the water it
// brings or takes is counted among the sources, so that every step's stored volume changes by
// what was counted. Before, the sources were counted only on a block with zones, and the
// balance line missed the coupling's whole volume.
TEST(ExchangeBalance, SourcesWrittenThroughAReferenceAreCounted) {
  struct Case {
    const char* name;
    int32_t kind;
    double rate;  // m/s over the cell
    int32_t stages;
  };
  const Case cases[] = {{"source_1_in", 1, 1e-3, 1}, {"source_4_out", 8, -1e-4, 2}};
  for (const Case& c : cases) {
    PROBLEM_SETUP s;
    s.folder = (test::temp_dir() / (std::string("exchange_balance_") + c.name)).string();
    std::filesystem::remove_all(s.folder);
    std::filesystem::create_directories(s.folder);
    s.nbx = 12;
    s.nby = 10;
    s.wet_and_dry = true;
    s.stages = c.stages;
    s.manning = 0.03;
    s.bed = [](double, double) { return 0.0; };
    s.level = [](double, double) { return 0.3; };
    ConsoleCapture quiet;
    PROBLEM p(s);
    double* source = p.block->get_value_pointer_by_kind(c.kind, 6, 5, 0.0, 0.0, 0.0);
    ASSERT_NE(source, nullptr) << c.name;
    p.block->start_volume_balance_2d();
    const auto& f = p.block->volume_flows;
    ASSERT_TRUE(f.counted) << c.name;
    double before = p.volume(), counted = 0.0, worst = 0.0;
    int32_t worst_at = 0;
    for (int32_t k = 1; k <= 2000; ++k) {
      *source = c.rate;
      p.step();
      const double now = p.volume();
      const double total = f.boundary_in - f.boundary_out + f.source_in - f.source_out;
      const double e = std::fabs((now - before) - (total - counted)) / now;
      if (!(e <= worst)) {
        worst = e;
        worst_at = k;
      }
      counted = total;
      before = now;
    }
    EXPECT_LE(worst, 1e-12) << c.name << " at step " << worst_at;
    // The coupling's water went through the cell and was counted.
    EXPECT_GT(std::fabs(f.source_in - f.source_out), 0.0) << c.name;
  }
}

}  // namespace
}  // namespace nolt::problems
