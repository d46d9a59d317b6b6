// Macro cells (model code 21) over a topography ten times finer than the cells, run through a
// meshed 2D block: each cell stores a volume and reads its level from its relation, each border
// reads its section and pressure integral from the strips along its sides.
//
// - Lake at rest: a level above every bump of the fine bed stays, with zero velocity, to
//   round-off; with some fine cells dry the stored volume stays within 1e-12 (relative).
// - Unequal levels at rest (the single-precision volumes of the transfer over bumps, levels
//   perturbed by 1e-12 on a flat bed): the jumps relax over 10^5 steps instead of growing.
// - Dam break on a flat fine bed, depth 1 against 0.1, against Stoker's solution
//   (stoker_dam_break.hpp): the L1 depth error falls at each refinement.
// - The complex relations of the block (one per stagnant-capable border, made when the borders
//   are linked) do not grow over a run, and the 1- and 4-thread steps are bit-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "macro_problem.hpp"
#include "problem_block.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "stoker_dam_break.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

TEST(MacroCells, LakeAtRestOverSubCellTopography) {
  MACRO_SETUP s;
  s.folder = (test::temp_dir() / "macro_lake").string();
  s.bed = bumps;
  s.volumes_from_relations = true;
  s.level = [](double, double) { return 0.5; };  // above every bump
  MACRO_PROBLEM p(s);
  std::vector<double> levels;
  for (int32_t j = 1; j <= s.nby; ++j)
    for (int32_t i = 1; i <= s.nbx; ++i) levels.push_back(p.level(i, j));
  for (double l : levels) EXPECT_NEAR(l, 0.5, 1e-12);
  p.run(1000);
  size_t n = 0;
  for (int32_t j = 1; j <= s.nby; ++j)
    for (int32_t i = 1; i <= s.nbx; ++i) EXPECT_NEAR(p.level(i, j), levels[n++], 1e-12);
  for (int32_t k : {unknown_qx, unknown_qy})
    for (double v : p.unknown(k)) EXPECT_NEAR(v, 0.0, 1e-12);

  // A lower level leaves the tops of the bumps dry: the stored volume stays.
  s.folder = (test::temp_dir() / "macro_lake_dry").string();
  s.level = [](double, double) { return 0.25; };
  MACRO_PROBLEM dry(s);
  const double before = dry.volume();
  ASSERT_GT(before, 0.0);
  dry.run(1000);
  EXPECT_NEAR(dry.volume(), before, 1e-12 * before);
}

// The depth file of a macro-cell lake over terraces, one bed level per cell: what a host reads
// there as depths, times the cell area, gives back the volume the cells store (the level, 0.5
// in every cell, would give nearly twice as much).
TEST(MacroCellResults, DepthsInTheDepthFile) {
  MACRO_SETUP s;
  s.folder = (test::temp_dir() / "macro_lake_results").string();
  s.bed = [](double x, double y) { return bumps(std::floor(x) + 0.5, std::floor(y) + 0.5); };
  s.volumes_from_relations = true;
  s.level = [](double, double) { return 0.5; };
  MACRO_PROBLEM p(s);
  p.run(20);
  BLOCKS_2D_FV_PW& b = *p.block;
  b.output_directory = s.folder + "/";
  b.init_result_files_2d_fv();
  b.write_results_2d_fv();

  NOLT_RESULTS reader;
  reader.name = b.output_directory + "bloc1";
  reader.read_result_header();
  ASSERT_EQ(reader.count_result_steps(), 1);
  reader.read_result_step(1);
  NOLT_RESULT_BLOCK& stored = reader.current.blocks(1);
  ASSERT_EQ(stored.value_count, s.nbx * s.nby);
  stored.read_csr_structure();
  reader.read_code = result_code_depth;
  stored.read_block_step_values();
  double exported = 0.0;
  for (int32_t j = 1; j <= stored.ny; ++j)
    for (int32_t i = 1; i <= stored.nx; ++i)
      exported += double(stored.array_sng_1(i, j)) * stored.dx * stored.dy;
  const double volume = p.volume();
  ASSERT_GT(volume, 0.0);
  EXPECT_NEAR(exported, volume, 1e-6 * volume);
}

// The largest distance of any cell's level from its level in `start`, and the spread (highest
// less lowest) of the levels now.
struct LEVEL_DRIFT {
  double from_start = 0.0;
  double spread = 0.0;
};
std::vector<double> cell_levels(const MACRO_PROBLEM& p) {
  std::vector<double> levels;
  for (int32_t j = 1; j <= p.setup.nby; ++j)
    for (int32_t i = 1; i <= p.setup.nbx; ++i) levels.push_back(p.level(i, j));
  return levels;
}
LEVEL_DRIFT level_drift(const MACRO_PROBLEM& p, const std::vector<double>& start) {
  const std::vector<double> now = cell_levels(p);
  LEVEL_DRIFT d;
  for (size_t k = 0; k < now.size(); ++k)
    d.from_start = std::max(d.from_start, std::fabs(now[k] - start[k]));
  const auto [low, high] = std::minmax_element(now.begin(), now.end());
  d.spread = *high - *low;
  return d;
}

// A lake at rest whose cells do not hold exactly the same level: the single-precision volumes
// of the input transfer over bumps (as a folder run gives them), or levels perturbed by 1e-12
// on a flat bed. The level jumps must relax, not grow: after 10^5 steps of the run's own step
// rule no level is farther from its start than after 10^3, none is farther than the initial
// spread of the levels, the spread does not grow, and the stored volume stays within 1e-12
// (relative). Borders that carry level jumps without damping grow them by a factor above 1 at
// each explicit step, with one stage or two.
struct UNEQUAL_LEVELS {
  const char* name;
  bool over_bumps;  // volumes from the transfer over bumps; else 1e-12 on a flat bed
  double courant;
  int32_t stages;
};

// The case by its name in test lists.
void PrintTo(const UNEQUAL_LEVELS& c, std::ostream* out) { *out << c.name; }

class MacroLakeAtRest : public testing::TestWithParam<UNEQUAL_LEVELS> {};

// +1e-12 or -1e-12 by cell of the unit grid, from a linear congruential sequence over the
// cell's index: a perturbation holding every wavelength of the block.
double level_perturbation(double x, double y) {
  const auto n = static_cast<uint32_t>(std::floor(x) + 7.0 * std::floor(y) + 50.0);
  return ((n * 1103515245u + 12345u) >> 16) & 1u ? 1e-12 : -1e-12;
}

TEST_P(MacroLakeAtRest, UnequalLevelsRelaxWithoutDrift) {
  const UNEQUAL_LEVELS& c = GetParam();
  // A block of 36 cells steps fastest on one thread.
  const int32_t saved_threads = block_step_thread_count();
  block_step_thread_count() = 1;
  MACRO_SETUP s;
  s.folder = (test::temp_dir() / "macro_lake_levels").string();
  s.nbx = s.nby = 6;
  s.courant = c.courant;
  s.stages = c.stages;
  if (c.over_bumps) {
    s.bed = bumps;
    s.level = [](double, double) { return 0.5; };
  } else {
    s.volumes_from_relations = true;
    s.level = [](double x, double y) { return 1.0 + level_perturbation(x, y); };
  }
  MACRO_PROBLEM p(s);
  const std::vector<double> start = cell_levels(p);
  const double start_spread = level_drift(p, start).spread;
  const double volume = p.volume();
  EXPECT_GT(start_spread, 0.0);
  p.run(1000);
  const LEVEL_DRIFT early = level_drift(p, start);
  p.run(99000);
  const LEVEL_DRIFT late = level_drift(p, start);
  block_step_thread_count() = saved_threads;
  std::printf(
      "%s: level spread %.3g at the start, %.3g after 10^3 steps, %.3g after 10^5; "
      "largest distance from the start %.3g, %.3g\n",
      c.name, start_spread, early.spread, late.spread, early.from_start, late.from_start);
  // Round-off of levels of 0.5 to 1 allows a few units of 1e-16.
  EXPECT_LE(late.from_start, early.from_start + 1e-15);
  EXPECT_LE(late.from_start, start_spread + 1e-15);
  EXPECT_LE(late.spread, start_spread + 1e-15);
  EXPECT_NEAR(p.volume(), volume, 1e-12 * volume);
}

INSTANTIATE_TEST_SUITE_P(
    MacroCells, MacroLakeAtRest,
    testing::Values(UNEQUAL_LEVELS{"TransferredVolumesOverBumps", true, 0.25, 1},
                    UNEQUAL_LEVELS{"TransferredVolumesOverBumpsTwoStages", true, 0.25, 2},
                    UNEQUAL_LEVELS{"FlatBedCourant025", false, 0.25, 1},
                    UNEQUAL_LEVELS{"FlatBedCourant05", false, 0.5, 1},
                    UNEQUAL_LEVELS{"FlatBedCourant025TwoStages", false, 0.25, 2}),
    [](const testing::TestParamInfo<UNEQUAL_LEVELS>& info) { return info.param.name; });

// A lake at rest whose wet edge runs through the block: cells that the level leaves wholly dry
// beside cells that hold water, on sloped, bowl and bumpy beds and on terraces (one bed level
// per cell) in the walled block, at levels that put the edge at several places across the
// cells it crosses, on cells of 1 m and 2 m. Each cell holds the volume whose level reads back
// as the lake's level, a dry one nothing: the lake is exactly at rest and must stay so for
// 10^5 steps, the water standing against its dry neighbours as against walls: velocities below
// 1e-8 m/s, no water into the dry cells, the volume to 1e-12. The side between a wet and a dry
// cell once opened where the wet cell's volume, read as a depth, exceeded the step of bed to
// its neighbour, though its level stood below the side's strips: the open side then took the
// one-side-wet form, whose pressure at the level halfway to the strip's lowest level the wet
// cell's own terms, at the mean of both cells' levels, do not balance. The terraces on cells
// of 2 m reached 2.1 m/s within 10^3 steps, the sloped bed on cells of 2 m 0.2 m/s.
struct PARTLY_DRY_LAKE {
  const char* name;
  CELL_FUNCTION bed;
  double level;
  int32_t stages;
  double dx;
  double perturbation = 0.0;  // + or - by cell (level_perturbation's signs) on the level
};

void PrintTo(const PARTLY_DRY_LAKE& c, std::ostream* out) { *out << c.name; }

double sloped_bed(double x, double y) { return 0.1 * x + 0.03 * y; }
double bowl_bed(double x, double y) {
  return 0.04 * ((x - 4.0) * (x - 4.0) + (y - 3.0) * (y - 3.0));
}
double hills_bed(double x, double y) {
  return std::round((0.1 + 0.5 * std::fabs(std::sin(0.8 * x) * std::cos(0.7 * y))) * 64.0) / 64.0;
}
// One bed level per cell of 2 m: the cells are wholly wet or wholly dry.
double terraces_bed(double x, double y) {
  return bumps(2.0 * std::floor(x / 2.0) + 1.0, 2.0 * std::floor(y / 2.0) + 1.0);
}

class MacroPartlyDryLake : public testing::TestWithParam<PARTLY_DRY_LAKE> {};

// The largest speed of the cells (their unknowns 3 and 4 are velocities).
double largest_speed(const MACRO_PROBLEM& p) {
  const std::vector<double> u = p.unknown(unknown_qx);
  const std::vector<double> v = p.unknown(unknown_qy);
  double s = 0.0;
  for (size_t k = 0; k < u.size(); ++k) s = std::max(s, std::hypot(u[k], v[k]));
  return s;
}

TEST_P(MacroPartlyDryLake, StaysAtRest) {
  const PARTLY_DRY_LAKE& c = GetParam();
  const int32_t saved_threads = block_step_thread_count();
  block_step_thread_count() = 1;
  MACRO_SETUP s;
  s.folder = (test::temp_dir() / "macro_partly_dry").string();
  s.dx = c.dx;
  s.bed = c.bed;
  s.level = [&](double x, double y) {
    return c.level + c.perturbation * 1e12 * level_perturbation(x / c.dx, y / c.dx);
  };
  s.volumes_from_relations = true;
  s.stages = c.stages;
  MACRO_PROBLEM p(s);
  // The wet edge: sides between a dry and a wet cell, and the wetted share of the cells it
  // crosses (their mean height divides their volume into the wetted area).
  const std::vector<double> start = p.unknown(unknown_depth);
  const auto dry = [&](int32_t i, int32_t j) {
    return start[static_cast<size_t>((j - 1) * s.nbx + (i - 1))] == 0.0;
  };
  int32_t edge_sides = 0;
  for (int32_t j = 1; j <= s.nby; ++j)
    for (int32_t i = 1; i <= s.nbx; ++i) {
      if (i < s.nbx && dry(i, j) != dry(i + 1, j)) ++edge_sides;
      if (j < s.nby && dry(i, j) != dry(i, j + 1)) ++edge_sides;
    }
  std::vector<double> shares;
  for (int32_t j = 1; j <= s.nby; ++j)
    for (int32_t i = 1; i <= s.nbx; ++i) {
      const NODE_2D_PURE_WATER& cell = p.cell(i, j);
      const TABULAR_VALUES& r = *cell.arrays().relation;
      std::vector<double> row(static_cast<size_t>(r.column_count));
      read_tabular_values_linear(r, cell.values().previous(unknown_depth), row, 2);
      const double share = row[2] > 0.0 ? row[1] / row[2] / (s.dx * s.dx) : 0.0;
      if (share > 0.0 && share < 1.0 - 1e-9) shares.push_back(share);
    }
  ASSERT_TRUE(edge_sides > 0 || !shares.empty())
      << "the level must leave cells dry beside wet ones, or part of some cells dry";
  if (shares.empty()) shares.push_back(0.0);  // terraces: every cell wholly wet or dry
  const double volume = p.volume();
  p.run(1000);
  const double early = largest_speed(p);
  p.run(99000);
  const double late = largest_speed(p);
  block_step_thread_count() = saved_threads;
  const auto [low, high] = std::minmax_element(shares.begin(), shares.end());
  std::printf(
      "%s: %d sides at the wet edge, cells crossed wet over %.2f to %.2f; largest speed "
      "%.3g m/s after 10^3 steps, %.3g after 10^5; volume change %.3g (relative)\n",
      c.name, edge_sides, *low, *high, early, late, (p.volume() - volume) / volume);
  // Levels perturbed by p move the water at some sqrt(g / h) p, h the shallowest depth; the
  // speeds must stay of that order, never grow into currents.
  const double bound = 1e-8 + 200.0 * c.perturbation;
  EXPECT_LT(early, bound);
  EXPECT_LT(late, bound);
  EXPECT_NEAR(p.volume(), volume, 1e-12 * volume);
  const std::vector<double> end = p.unknown(unknown_depth);
  for (size_t k = 0; k < end.size(); ++k) {
    if (start[k] == 0.0) {
      EXPECT_EQ(end[k], 0.0) << "dry cell " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    MacroCells, MacroPartlyDryLake,
    testing::Values(PARTLY_DRY_LAKE{"Sloped033", sloped_bed, 0.33, 1, 1.0},
                    PARTLY_DRY_LAKE{"Sloped050", sloped_bed, 0.50, 1, 1.0},
                    PARTLY_DRY_LAKE{"Sloped071TwoStages", sloped_bed, 0.71, 2, 1.0},
                    PARTLY_DRY_LAKE{"Bowl020", bowl_bed, 0.20, 1, 1.0},
                    PARTLY_DRY_LAKE{"Bowl045TwoStages", bowl_bed, 0.45, 2, 1.0},
                    PARTLY_DRY_LAKE{"Hills030", hills_bed, 0.30, 1, 1.0},
                    PARTLY_DRY_LAKE{"Hills040", hills_bed, 0.40, 1, 1.0},
                    PARTLY_DRY_LAKE{"Terraces025", terraces_bed, 0.25, 1, 2.0},
                    PARTLY_DRY_LAKE{"Terraces030TwoStages", terraces_bed, 0.30, 2, 2.0},
                    PARTLY_DRY_LAKE{"SlopedCells2m040", sloped_bed, 0.40, 1, 2.0}),
    [](const testing::TestParamInfo<PARTLY_DRY_LAKE>& info) { return info.param.name; });

// Where the fine bed leaves part of some cells dry, levels one unit of round-off apart (the
// volumes that read back the level to the last bit do not exist in every cell) grew into
// velocities of 0.1 to 18 m/s within 10^3 steps: the hills' tops at 0.45, whose cell wet over
// 4 % along its side towards a wholly dry cell led at 5 % a step, and the bowl's rim on cells
// of 2 m. Two balances failed there. The borders' shared pressure terms, read at the mean of
// the cell's border levels over the relation of one side or the mean of both, did not match
// the sections the mass fluxes carry; and the damping of level jumps, its length the spacing
// of the cells, took back less than the explicit step grew through a cell whose volume is
// small against its strip's section times the spacing. Perturbed levels (1e-12 to 1e-6, one
// and two stages, cells of 1 and 2 m) check the same lakes away from exact rest.
INSTANTIATE_TEST_SUITE_P(
    MacroCellsPartlyDryCells, MacroPartlyDryLake,
    testing::Values(PARTLY_DRY_LAKE{"Hills045", hills_bed, 0.45, 1, 1.0},
                    PARTLY_DRY_LAKE{"Hills045TwoStages", hills_bed, 0.45, 2, 1.0},
                    PARTLY_DRY_LAKE{"BowlCells2m060", bowl_bed, 0.60, 1, 2.0},
                    PARTLY_DRY_LAKE{"BowlCells2m060TwoStages", bowl_bed, 0.60, 2, 2.0},
                    PARTLY_DRY_LAKE{"HillsCells2m050", hills_bed, 0.50, 1, 2.0}),
    [](const testing::TestParamInfo<PARTLY_DRY_LAKE>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    MacroCellsPerturbed, MacroPartlyDryLake,
    testing::Values(PARTLY_DRY_LAKE{"Hills045By1e12", hills_bed, 0.45, 1, 1.0, 1e-12},
                    PARTLY_DRY_LAKE{"Hills055By1e12", hills_bed, 0.55, 1, 1.0, 1e-12},
                    PARTLY_DRY_LAKE{"Hills055By1e9TwoStages", hills_bed, 0.55, 2, 1.0, 1e-9},
                    PARTLY_DRY_LAKE{"Hills058By1e6", hills_bed, 0.58, 1, 1.0, 1e-6},
                    PARTLY_DRY_LAKE{"BowlCells2m060By1e9", bowl_bed, 0.60, 1, 2.0, 1e-9},
                    PARTLY_DRY_LAKE{"Sloped050By1e9TwoStages", sloped_bed, 0.50, 2, 1.0, 1e-9},
                    PARTLY_DRY_LAKE{"Terraces030By1e6", terraces_bed, 0.30, 1, 2.0, 1e-6}),
    [](const testing::TestParamInfo<PARTLY_DRY_LAKE>& info) { return info.param.name; });

// A dam break in the walled block over beds that leave part of many cells dry, the low side's
// level below much of the bed or under it: over 10^4 steps with one and two stages on cells of
// 1 and 2 m the block keeps its water to 1e-12 (relative: the roundings of the fluxes; the
// films below the dry volume that the dry tests once cleared took up to 4e-10 of it on cells of
// 1 m), no volume turns negative, and no cell runs faster than the front of a dam
// break over a flat bed from the deepest water, 2 sqrt(g d) with d the high level less the
// lowest bed. Over the hills cells partly dry, or wet only just above a strip's lowest bed, ran
// away at 13 to 28 m/s. Where the flows leave a border on both sides, the mean of the two
// discharges by section drew the water of one cell into the other against its own velocity, and
// the water left behind gained the difference as its volume shrank (a cell at a wall, 1.5 to
// 5 m/s into it within 11 steps); and the mean discharge over the section at the mean level,
// where that level fell below a strip's lowest bed, gave 156 m/s. Such a border now carries no
// velocity, and the mean velocity stays between the cells'. Onto a dry bed over the hills on
// cells of 1 m with one stage, water falling from a cell 0.3 m higher into one wet over a tenth
// of its width pushed the latter's few millimetres over its own strip at the mean of the two
// levels, faster than that fall can make them (6 to 7.5 m/s); the border's level now counts at
// most the cell's mean depth above its level. And a puddle wet over 1 % of its cell, held by
// its strips on two sides and drained on the others by the damping of the level jumps across
// borders whose flows leave on both sides, kept the momentum of the water it lost and sped up
// as it shrank (to 5.3 m/s, two stages): that water now takes its cell's velocity. Onto dry
// hills at 0.45 a cell wet over a few per cent, filled through one side by the water coming
// over it, was pushed towards a side whose strips its level does not reach: nothing there
// pushed back nor let the water out, and it ran at 6.4 m/s into that bank (at 0.40 with one
// stage 3.6 m/s, at 0.45 with two 8.4; cell (7, 6) at 0.45, wet to 1e-3 m3, passed 3 m/s at
// step 1165 while its neighbour beyond the bank stood 2.6 cm higher). The bank now holds the
// velocity into it back as a wall does (1.8, 2.2 and 1.8 m/s).
struct PARTLY_DRY_DAM_BREAK {
  const char* name;
  CELL_FUNCTION bed;
  double high;  // the level left of the gate, x = 4 cells
  double low;   // the level right of it
  int32_t stages;
  double dx;
};

void PrintTo(const PARTLY_DRY_DAM_BREAK& c, std::ostream* out) { *out << c.name; }

class MacroPartlyDryDamBreak : public testing::TestWithParam<PARTLY_DRY_DAM_BREAK> {};

TEST_P(MacroPartlyDryDamBreak, KeepsItsWaterWithoutRunaway) {
  const PARTLY_DRY_DAM_BREAK& c = GetParam();
  const int32_t saved_threads = block_step_thread_count();
  block_step_thread_count() = 1;
  MACRO_SETUP s;
  s.folder = (test::temp_dir() / "macro_partly_dry_dam_break").string();
  s.dx = c.dx;
  s.bed = c.bed;
  s.level = [&](double x, double) { return x < 4.0 * c.dx ? c.high : c.low; };
  s.stages = c.stages;
  MACRO_PROBLEM p(s);
  double lowest_bed = 1e300;
  for (int32_t j = 1; j <= s.nby; ++j)
    for (int32_t i = 1; i <= s.nbx; ++i)
      lowest_bed = std::min(lowest_bed, p.cell(i, j).arrays().relation->values(1, 1));
  const double bound = 2.0 * std::sqrt(9.81 * (c.high - lowest_bed));
  const double volume = p.volume();
  ASSERT_GT(volume, 0.0);
  double fastest = 0.0;
  bool finite = true, negative = false;
  for (int32_t n = 0; n < 100; ++n) {
    p.run(100);
    fastest = std::max(fastest, largest_speed(p));
    for (int32_t k = 2; k <= 4; ++k)
      for (double v : p.unknown(k)) {
        finite = finite && std::isfinite(v);
        negative = negative || (k == 2 && v < 0.0);
      }
  }
  block_step_thread_count() = saved_threads;
  std::printf(
      "%s: largest speed %.3g m/s over 10^4 steps (bound %.3g), final %.3g; volume change %.3g\n",
      c.name, fastest, bound, largest_speed(p), (p.volume() - volume) / volume);
  EXPECT_TRUE(finite);
  EXPECT_FALSE(negative);
  EXPECT_LT(fastest, bound);
  EXPECT_NEAR(p.volume(), volume, 1e-12 * volume);
}

// Heights, cells of 1 and 2 m, one and two stages over the hills and the bowl.
INSTANTIATE_TEST_SUITE_P(
    MacroCellsSweep, MacroPartlyDryDamBreak,
    testing::Values(
        PARTLY_DRY_DAM_BREAK{"Hills050To030", hills_bed, 0.50, 0.30, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills070To040", hills_bed, 0.70, 0.40, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills070To040TwoStages", hills_bed, 0.70, 0.40, 2, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills045OntoDry", hills_bed, 0.45, 0.0, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills050OntoDry", hills_bed, 0.50, 0.0, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills060OntoDry", hills_bed, 0.60, 0.0, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills070OntoDry", hills_bed, 0.70, 0.0, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills055OntoDryTwoStages", hills_bed, 0.55, 0.0, 2, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills060OntoDryTwoStages", hills_bed, 0.60, 0.0, 2, 1.0},
        PARTLY_DRY_DAM_BREAK{"HillsCells2m060To040", hills_bed, 0.60, 0.40, 1, 2.0},
        PARTLY_DRY_DAM_BREAK{"HillsCells2m060To040TwoStages", hills_bed, 0.60, 0.40, 2, 2.0},
        PARTLY_DRY_DAM_BREAK{"HillsCells2m055OntoDry", hills_bed, 0.55, 0.0, 1, 2.0},
        PARTLY_DRY_DAM_BREAK{"HillsCells2m070OntoDryTwoStages", hills_bed, 0.70, 0.0, 2, 2.0},
        PARTLY_DRY_DAM_BREAK{"Bowl060To030", bowl_bed, 0.60, 0.30, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Bowl080OntoDryTwoStages", bowl_bed, 0.80, 0.0, 2, 1.0},
        PARTLY_DRY_DAM_BREAK{"BowlCells2m100To050TwoStages", bowl_bed, 1.00, 0.50, 2, 2.0},
        PARTLY_DRY_DAM_BREAK{"Hills020OntoDry", hills_bed, 0.20, 0.0, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills030OntoDryTwoStages", hills_bed, 0.30, 0.0, 2, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills040OntoDry", hills_bed, 0.40, 0.0, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills045OntoDryTwoStages", hills_bed, 0.45, 0.0, 2, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills080OntoDry", hills_bed, 0.80, 0.0, 1, 1.0},
        PARTLY_DRY_DAM_BREAK{"Hills100OntoDryTwoStages", hills_bed, 1.00, 0.0, 2, 1.0},
        PARTLY_DRY_DAM_BREAK{"HillsCells2m030OntoDry", hills_bed, 0.30, 0.0, 1, 2.0},
        PARTLY_DRY_DAM_BREAK{"HillsCells2m045OntoDryTwoStages", hills_bed, 0.45, 0.0, 2, 2.0},
        PARTLY_DRY_DAM_BREAK{"HillsCells2m100OntoDry", hills_bed, 1.00, 0.0, 1, 2.0}),
    [](const testing::TestParamInfo<PARTLY_DRY_DAM_BREAK>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    MacroCells, MacroPartlyDryDamBreak,
    testing::Values(PARTLY_DRY_DAM_BREAK{"Hills060To040", hills_bed, 0.60, 0.40, 1, 1.0},
                    PARTLY_DRY_DAM_BREAK{"Hills060To040TwoStages", hills_bed, 0.60, 0.40, 2, 1.0},
                    PARTLY_DRY_DAM_BREAK{"Hills055OntoDry", hills_bed, 0.55, 0.0, 1, 1.0},
                    PARTLY_DRY_DAM_BREAK{"BowlCells2m080To040", bowl_bed, 0.80, 0.40, 1, 2.0},
                    PARTLY_DRY_DAM_BREAK{"BowlCells2m080OntoDryTwoStages", bowl_bed, 0.80, 0.0, 2,
                                         2.0},
                    PARTLY_DRY_DAM_BREAK{"Sloped060To030", sloped_bed, 0.60, 0.30, 1, 1.0}),
    [](const testing::TestParamInfo<PARTLY_DRY_DAM_BREAK>& info) { return info.param.name; });

// L1 error of the depth along the channel's middle row at t = 10, on cells of dx.
double macro_dam_break_error(double dx) {
  const double length = 100.0, gate = 50.0, t = 10.0;
  MACRO_SETUP s;
  s.folder = (test::temp_dir() / "macro_dam_break").string();
  s.nbx = static_cast<int32_t>(std::lround(length / dx));
  s.nby = 3;
  s.dx = dx;
  s.level = [&](double x, double) { return x < gate ? 1.0 : 0.1; };
  MACRO_PROBLEM p(s);
  p.run_until(t);
  const STOKER_DAM_BREAK exact = stoker_dam_break(1.0, 0.1, 9.81, gate);
  double error = 0.0;
  for (int32_t i = 1; i <= s.nbx; ++i) {
    const double h = p.cell(i, 2).values().previous(unknown_depth) / (dx * dx);
    error += std::fabs(h - exact.mean_depth((i - 1) * dx, i * dx, t)) * dx;
  }
  return error;
}

TEST(MacroCells, DamBreakConvergesToStoker) {
  std::vector<double> errors;
  for (double dx : {2.0, 1.0, 0.5, 0.25}) errors.push_back(macro_dam_break_error(dx));
  for (size_t k = 1; k < errors.size(); ++k)
    EXPECT_LT(errors[k], errors[k - 1]) << "refinement " << k;
  std::printf("macro dam break L1 depth errors (dx 2 to 1/4): %.5g %.5g %.5g %.5g\n", errors[0],
              errors[1], errors[2], errors[3]);
}

MACRO_SETUP dam_break_setup(const char* folder) {
  MACRO_SETUP s;
  s.folder = (test::temp_dir() / folder).string();
  s.nbx = 50;
  s.nby = 3;
  s.dx = 2.0;
  s.level = [](double x, double) { return x < 50.0 ? 1.0 : 0.1; };
  return s;
}

TEST(MacroCells, ComplexRelationsDoNotGrow) {
  MACRO_PROBLEM p(dam_break_setup("macro_relations"));
  p.run(1);
  const int32_t after_first = p.block->complex_relations.count;
  EXPECT_GT(after_first, 0);
  p.run(999);
  EXPECT_EQ(p.block->complex_relations.count, after_first);
}

TEST(MacroCells, OneAndFourThreadStepsAreBitIdentical) {
  const int32_t saved = block_step_thread_count();
  std::vector<std::vector<double>> results;
  for (int32_t threads : {1, 4}) {
    block_step_thread_count() = threads;
    MACRO_PROBLEM p(dam_break_setup("macro_threads"));
    p.run(200);
    std::vector<double> all;
    for (int32_t k = 2; k <= 4; ++k)
      for (double v : p.unknown(k)) all.push_back(v);
    results.push_back(all);
  }
  block_step_thread_count() = saved;
  ASSERT_EQ(results[0].size(), results[1].size());
  for (size_t k = 0; k < results[0].size(); ++k) ASSERT_EQ(results[0][k], results[1][k]) << k;
}

}  // namespace
}  // namespace nolt::problems

