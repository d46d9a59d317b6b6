// Dam breaks onto a dry bed: a column of still water released over cells that hold none, in a
// closed block with a frictionless bed.
//
// In a channel over a flat bed the front runs as Ritter's solution says: with c0 = sqrt(g h0)
// and xi = (x - x0) / t the depth is h0 for xi <= -c0, (2 c0 - xi)^2 / 9g up to xi = 2 c0 and
// 0 beyond. The L1 error of the cell depths against the cell means of that depth falls at each
// refinement on both block types; the observed orders are printed.
//
// The wet-and-dry block limits the outflows of a cell that would empty below 0: over a flat and
// a sloping channel and around a round column it keeps its water (over 10^4 steps in two rows)
// but for the depths below the dry depth that it clears, and no depth turns negative. The
// pure-water block limits no outflow: where diverging flows drain a cell below empty (around the
// round column, over the slope with code 27, at the front of codes 22 and 270), its Froude limit
// clears the cell and makes the water it lacked. The step tells of the first such cell of the
// run, naming the iteration and the cell, and of no other; a run that drains no cell so tells
// nothing.
//
// A dam break onto still water, every cell wet, stays bounded on one and two stages of codes
// 20, 22 and 27 on both block types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

constexpr double g = 9.81;

// Ritter's depth at x and t > 0 for a column of h0 behind x0.
double ritter_depth(double h0, double x0, double x, double t) {
  const double c0 = std::sqrt(g * h0), xi = (x - x0) / t;
  if (xi <= -c0) return h0;
  if (xi >= 2.0 * c0) return 0.0;
  return (2.0 * c0 - xi) * (2.0 * c0 - xi) / (9.0 * g);
}

// The mean of Ritter's depth over [a, b] by Simpson's rule on 64 panels (its kinks at the two
// ends of the wave cost far less than the scheme's error).
double ritter_mean(double h0, double x0, double a, double b, double t) {
  const int n = 64;
  const double step = (b - a) / n;
  double s = ritter_depth(h0, x0, a, t) + ritter_depth(h0, x0, b, t);
  for (int k = 1; k < n; ++k) s += (k % 2 ? 4.0 : 2.0) * ritter_depth(h0, x0, a + k * step, t);
  return s * step / 3.0 / (b - a);
}

// L1 error of the depth along the middle row of a channel of 100 m, the column of 1 m behind
// x = 40, at t = 5 s, when neither end of the wave has reached a wall.
double ritter_error(bool wet_and_dry, int32_t stages, int32_t reconstruction, double dx,
                    int32_t model = 20, double* fastest = nullptr) {
  const double length = 100.0, gate = 40.0, t = 5.0;
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / "ritter").string();
  s.model_code = model;
  s.wet_and_dry = wet_and_dry;
  s.stages = stages;
  s.reconstruction = reconstruction;
  s.nbx = static_cast<int32_t>(std::lround(length / dx));
  s.nby = 3;
  s.dx = s.dy = dx;
  s.level = [&](double x, double) { return x < gate ? 1.0 : 0.0; };
  PROBLEM p(s);
  p.block->end_time = t;
  while (std::fabs(p.block->current_time - t) > 1e-12 && p.block->iteration < (1 << 24)) {
    p.step();
    if (fastest == nullptr) continue;
    for (int32_t i = 1; i <= s.nbx; ++i) {
      const auto& v = p.cell(i, 2).values();
      if (v.previous(2) > 0.0)
        *fastest = std::max(*fastest, std::fabs(v.previous(3)) / v.previous(2));
    }
  }
  double error = 0.0;
  for (int32_t i = 1; i <= s.nbx; ++i) {
    const double h = p.cell(i, 2).values().previous(2);
    error += std::fabs(h - ritter_mean(1.0, gate, (i - 1) * dx, i * dx, t)) * dx;
  }
  return error;
}

TEST(DryBedDamBreak, FrontFollowsRitter) {
  const THREADS one_thread(1);
  struct ROW {
    bool wet_and_dry;
    int32_t stages;
    int32_t reconstruction;
  };
  for (const ROW& r : {ROW{true, 1, 1}, ROW{true, 2, 2}, ROW{false, 1, 1}, ROW{false, 2, 2}}) {
    const std::string name = std::string(r.wet_and_dry ? "wet and dry" : "pure water") + ", " +
                             std::to_string(r.stages) + " stages, reconstruction " +
                             std::to_string(r.reconstruction);
    SCOPED_TRACE(name);
    std::vector<double> errors;
    for (double dx : {2.0, 1.0, 0.5, 0.25})
      errors.push_back(ritter_error(r.wet_and_dry, r.stages, r.reconstruction, dx));
    std::string orders;
    for (size_t k = 1; k < errors.size(); ++k) {
      EXPECT_LT(errors[k], errors[k - 1]) << "refinement " << k;
      char text[64];
      std::snprintf(text, sizeof text, " %.3f", std::log2(errors[k - 1] / errors[k]));
      orders += text;
    }
    std::printf("Ritter dam break, %s: L1 depth errors (dx 2 to 1/4) %.4g %.4g %.4g %.4g, "
                "observed orders%s\n",
                name.c_str(), errors[0], errors[1], errors[2], errors[3], orders.c_str());
  }
}

// Code 26 (its momentum along x alone) in the same channel: the L1 error falls at each
// refinement on both block types with one and two stages, and no cell runs faster than Ritter's
// front, 2 sqrt(g h0). Its discharges once followed the depth times the rate of their velocity
// alone, so that a draining cell kept its discharge and sped up as it emptied: with one stage
// the errors grew from 2.93 to 3.25 over the refinements and cells of 0.5 m reached 35.5 m/s;
// with two they went from 3.66 to 3.26 and rose again at the last (code 20's with one stage,
// 1.26 to 0.44).
TEST(DryBedDamBreak, Code26FrontFollowsRitter) {
  const THREADS one_thread(1);
  const double front = 2.0 * std::sqrt(g * 1.0);
  for (const int32_t stages : {1, 2})
    for (const bool wet_and_dry : {true, false}) {
      const std::string name = std::string(wet_and_dry ? "wet and dry" : "pure water") + ", " +
                               std::to_string(stages) + " stages";
      SCOPED_TRACE(name);
      std::vector<double> errors;
      double fastest = 0.0;
      for (double dx : {2.0, 1.0, 0.5, 0.25})
        errors.push_back(ritter_error(wet_and_dry, stages, 1, dx, 26, &fastest));
      for (size_t k = 1; k < errors.size(); ++k)
        EXPECT_LT(errors[k], errors[k - 1]) << "refinement " << k;
      EXPECT_LT(fastest, front);
      std::printf("Ritter dam break, code 26, %s: L1 depth errors (dx 2 to 1/4) %.4g %.4g %.4g "
                  "%.4g, fastest cell %.3g m/s\n",
                  name.c_str(), errors[0], errors[1], errors[2], errors[3], fastest);
    }
}

// A dam break onto the dry bed of a closed block of cells of 1 m.
enum class SHAPE { flat_channel, sloping_channel, round_column };

struct DRY_BED_CASE {
  bool wet_and_dry;
  int32_t model;
  int32_t stages;
  SHAPE shape;
};

std::string case_name(const DRY_BED_CASE& c) {
  const char* const shapes[] = {"flat", "sloping", "round"};
  return std::string(c.wet_and_dry ? "wd" : "pw") + "_" + std::to_string(c.model) + "_" +
         std::to_string(c.stages) + "_" + shapes[static_cast<int>(c.shape)];
}

// A channel of 60 x 3 cells, the column of 1 m in its upper 20 m, its bed flat or falling 1 %
// towards the dry end; or 30 x 30 cells with a round column of 1 m and radius 5 m in the middle.
PROBLEM_SETUP dry_bed_setup(const DRY_BED_CASE& c) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / ("dry_bed_" + case_name(c))).string();
  s.wet_and_dry = c.wet_and_dry;
  s.model_code = c.model;
  s.stages = c.stages;
  if (c.shape == SHAPE::round_column) {
    s.nbx = s.nby = 30;
    s.level = [](double x, double y) { return std::hypot(x - 15.0, y - 15.0) < 5.0 ? 1.0 : 0.0; };
    return s;
  }
  s.nbx = 60;
  s.nby = 3;
  if (c.shape == SHAPE::sloping_channel) s.bed = [](double x, double) { return 0.01 * (60.0 - x); };
  const CELL_FUNCTION bed = s.bed;
  s.level = [bed](double x, double y) { return x < 20.0 ? 1.0 + bed(x, y) : 0.0; };
  return s;
}

constexpr const char* drained_text = "more water than it held";

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(DryBedDamBreak, WetAndDryBlockKeepsItsWater) {
  const THREADS one_thread(1);
  // The step changes a cell's water in one way alone: a depth below the dry depth of 1e-10 m
  // is cleared. Over the runs these clear up to 5e-9 of the water.
  const double with_clears = 1e-8;
  struct ROW {
    DRY_BED_CASE c;
    int32_t steps;
  };
  // Every code, shape and stage count over 500 steps (the fronts meet the walls within 200),
  // and three rows over 10^4.
  std::vector<ROW> rows = {{{true, 20, 2, SHAPE::flat_channel}, 10000},
                           {{true, 20, 1, SHAPE::round_column}, 10000},
                           {{true, 22, 1, SHAPE::round_column}, 10000}};
  for (const int32_t model : {20, 22, 27, 270})
    for (const SHAPE shape : {SHAPE::flat_channel, SHAPE::sloping_channel, SHAPE::round_column})
      for (const int32_t stages : {1, 2}) rows.push_back({{true, model, stages, shape}, 500});
  for (const ROW& row : rows) {
    SCOPED_TRACE(case_name(row.c) + ", " + std::to_string(row.steps) + " steps");
    ConsoleCapture quiet;
    PROBLEM p(dry_bed_setup(row.c));
    const double v0 = p.volume();
    double worst = 0.0, lowest = 0.0;
    for (int32_t k = 1; k <= row.steps; ++k) {
      p.step();
      if (k % 50 != 0) continue;
      worst = std::max(worst, std::fabs(p.volume() - v0) / v0);
      for (const double h : p.unknown(2)) lowest = std::min(lowest, h);
    }
    EXPECT_LT(worst, with_clears);
    EXPECT_EQ(lowest, 0.0);
    EXPECT_EQ(occurrences(quiet.text(), drained_text), 0u);
    if (row.steps > 500)
      std::printf("%-16s %d steps: volume kept to %.3g\n", case_name(row.c).c_str(), row.steps,
                  worst);
  }
}

TEST(DryBedDamBreak, PureWaterBlockTellsOfTheWaterItMakes) {
  const THREADS one_thread(1);
  struct ROW {
    DRY_BED_CASE c;
    bool drains;  // whether a cell is drained below empty within the 2000 steps
  };
  const ROW rows[] = {
      {{false, 20, 1, SHAPE::flat_channel}, false},   {{false, 20, 2, SHAPE::sloping_channel}, false},
      {{false, 27, 2, SHAPE::sloping_channel}, false}, {{false, 20, 1, SHAPE::round_column}, true},
      {{false, 20, 2, SHAPE::round_column}, true},     {{false, 27, 1, SHAPE::sloping_channel}, true},
      {{false, 22, 2, SHAPE::flat_channel}, true},     {{false, 270, 2, SHAPE::flat_channel}, true},
      {{false, 270, 2, SHAPE::round_column}, true},
      // One Euler stage of code 22 once drained its front within 32 steps and grew its water
      // 9e8 times: its waves now keep their amplitude.
      {{false, 22, 1, SHAPE::flat_channel}, false},
      {{false, 22, 1, SHAPE::round_column}, true},
      // One stage of code 270, whose momentum fluxes carry no momentum without a transported
      // scalar, grew its waves the same way and its water 33 to 45 times.
      {{false, 270, 1, SHAPE::flat_channel}, false},
      {{false, 270, 1, SHAPE::sloping_channel}, true},
      {{false, 270, 1, SHAPE::round_column}, true},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(case_name(row.c));
    ConsoleCapture quiet;
    PROBLEM p(dry_bed_setup(row.c));
    const double v0 = p.volume();
    int32_t told_at = 0;
    size_t told = 0;
    double before = 0.0;  // the largest gain before the step that tells
    std::string message;
    for (int32_t k = 1; k <= 2000; ++k) {
      p.step();
      const std::string text = quiet.text();
      quiet.clear();
      const size_t n = occurrences(text, drained_text);
      if (n > 0 && told == 0) {
        told_at = k;
        message = text;
      }
      told += n;
      if (told_at == 0) before = std::max(before, (p.volume() - v0) / v0);
    }
    const double gain = (p.volume() - v0) / v0;
    std::printf("%-16s gain %.3g, told at iteration %d\n", case_name(row.c).c_str(), gain,
                told_at);
    EXPECT_EQ(told, row.drains ? 1u : 0u);
    // Until a cell is drained the block keeps its water but for its clears below the dry depth.
    EXPECT_LT(before, 1e-9);
    if (!row.drains) {
      EXPECT_LT(std::fabs(gain), 1e-9);
      continue;
    }
    EXPECT_GT(gain, 1e-6);
    EXPECT_LT(gain, 1.0);
    // The message names the iteration, the block and a cell of it.
    EXPECT_NE(message.find("In iteration " + std::to_string(told_at) + " (time "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("of the pure-water block " + p.block->simulation_path + " took "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("a wet-and-dry block (type 4)"), std::string::npos) << message;
  }
}

// A dam break of 1 m onto 0.5 m of still water in the channel of 60 x 3 cells, every cell wet,
// over 1000 steps. The diffusive wave of code 22 carries no momentum, so no upwinding of an
// advection damps its waves: with one Euler stage and no damping of its own every wave along the
// flow grew (its discharges tripled within 50 steps, before any cell ran dry, and reached 90
// m2/s within 200, on both block types), and over dry beds its water grew 9e8 times. Code 270
// with no transported scalar carries no momentum either: on one stage its discharges reached
// 159 m2/s and its depths 17.6 m, its cells ran dry. Both stay bounded as codes 20 and 27 do,
// and as they do with two stages.
TEST(WetBedDamBreak, EveryCodeStaysBoundedOnOneAndTwoStages) {
  const THREADS one_thread(1);
  struct ROW {
    bool wet_and_dry;
    int32_t model;
    int32_t stages;
  };
  std::vector<ROW> rows;
  for (const bool wet_and_dry : {false, true})
    for (const int32_t model : {20, 22, 27, 270})
      for (const int32_t stages : {1, 2}) rows.push_back({wet_and_dry, model, stages});
  for (const ROW& r : rows) {
    const std::string name = std::string(r.wet_and_dry ? "wd" : "pw") + "_" +
                             std::to_string(r.model) + "_" + std::to_string(r.stages);
    SCOPED_TRACE(name);
    PROBLEM_SETUP s;
    s.folder = (test::temp_dir() / ("wet_bed_" + name)).string();
    s.wet_and_dry = r.wet_and_dry;
    s.model_code = r.model;
    s.stages = r.stages;
    s.nbx = 60;
    s.nby = 3;
    s.level = [](double x, double) { return x < 20.0 ? 1.0 : 0.5; };
    ConsoleCapture quiet;
    PROBLEM p(s);
    const double v0 = p.volume();
    double largest = 0.0, lowest = 1.0, highest = 0.0;
    for (int32_t k = 1; k <= 1000; ++k) {
      p.step();
      for (const double q : p.unknown(3)) largest = std::max(largest, std::fabs(q));
      for (const double h : p.unknown(2)) {
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
      }
    }
    std::printf(
        "%-8s wet dam break, 1000 steps: unit discharges up to %.3g m2/s, depths %.3g to "
        "%.3g m\n",
        name.c_str(), largest, lowest, highest);
    // The bore's discharge is below 1 m2/s; the walls' reflections and the water sloshing
    // between them (up to 1.95 m2/s and 1.49 m with one stage of codes 20 and 27) grow no
    // further, and no cell empties.
    EXPECT_LT(largest, 2.5);
    EXPECT_GT(lowest, 0.1);
    EXPECT_LT(highest, 2.0);
    EXPECT_NEAR(p.volume(), v0, 1e-12 * v0);
    EXPECT_EQ(occurrences(quiet.text(), drained_text), 0u);
  }
}

}  // namespace
}  // namespace nolt::problems
