// A slow backwater stepped with one Runge-Kutta stage (explicit Euler).
//
// The channel: 30 cells of 1 m along x, 8 across, bed slope 1e-3, Manning 0.03, 0.5 m2/s
// entering across its west end (4 m3/s), the level 0.92 m held on its east end: a backwater of
// Froude number 0.18 to 0.19, started from still water at the outlet's level.
//
// The border's choice takes the discharge upstream and the depth and bed downstream. Along the
// flow the continuity equation then takes a backward difference of the discharge and the
// momentum equation a forward difference of the level: for the gravity waves alone the pair is
// neutral (a staggered grid), and only the upwinded advection, in proportion to the flow speed
// u, damps them. An explicit Euler step amplifies neutral waves, so one stage holds such a flow
// only below a Courant number that falls with u. Linearised on an endless channel without
// friction, one stage is stable while the Courant number is at most F / (1 + F), F the Froude
// number (0.153 at F = 0.18); two stages up to 0.77 at F = 0.2. This channel, with its friction
// and its ends, settles with one stage up to about 0.2; at 0.22 its worst perturbation grows by
// 0.65 % a step, at 0.25 (the default) by 1.8 %, at 0.5 by 20 %, and the discharge swings
// between -2.3 and 9.8 m3/s. Two stages are steady at all of these.
//
// That growth is the scheme's own: the block's channel is the cells of one row of it (the rows
// stay equal to the bit), and the row stepped by the scheme as it is written (below, from its
// formulas, independently of the block's code) follows the block to 1e-6 while a small bump
// grows ten-thousandfold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "channel_folder.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

constexpr double gravity = 9.81;

// 30 cells along x, 8 across, the level 0.92 m held at the outlet.
const CHANNEL channel{30, 8, 1e-3, 0.03, 0.5, 0.92};
const double inflow = channel.unit_discharge * channel.width;  // 4 m3/s

// The channel's folder, `stages` stages at the Courant number `courant`.
std::string write_channel(const std::string& name, int32_t stages, double courant) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  write_channel_folder(dir, channel, 1e5, 1e9,
                       {{"Temporal scheme", "RK model", double(stages), true},
                        {"Temporal scheme", "Courant Number", courant, false}});
  return dir;
}

// One row of the channel stepped by the scheme as written: each border takes, for flow along
// +x, the discharge of its upstream cell and the depth and bed of its downstream cell, the
// velocity depth upstream (against the flow the mirror choice, with a stagnant or mixed border
// the means); fluxes q, q^2 / hv, h, h^2, z; the cell's pressure term g (h^2 / 2 + H z)
// differenced across it with H = (h_R^2 - h_L^2) / (2 (h_R - h_L)) of its borders' depths;
// Manning friction g H n^2 |q| / h^(10/3) taken implicitly; one explicit stage of
// Courant number c / max(|u| + sqrt(g h)).
struct SCHEME_ROW {
  std::vector<double> z, h, q;

  double step(double courant) {
    const auto n = static_cast<int32_t>(h.size());
    double speed = 0.0;
    for (int32_t k = 0; k < n; ++k)
      speed = std::max(speed, std::fabs(q[k]) / h[k] + std::sqrt(gravity * h[k]));
    const double dt = courant / speed;
    // Border k lies between cells k - 1 and k: 0 the west end, n the east end.
    std::vector<double> f1(n + 1), f2(n + 1), fh(n + 1), fz(n + 1);
    auto set = [&](int32_t k, double bq, double hv, double bh, double bz) {
      f1[k] = bq;
      f2[k] = bq * bq / hv;
      fh[k] = bh;
      fz[k] = bz;
    };
    set(0, channel.unit_discharge, h[0], h[0], z[0]);
    for (int32_t k = 1; k < n; ++k) {
      const int32_t l = k - 1, r = k;
      if (q[l] >= 0.0 && q[r] >= 0.0 && q[l] + q[r] > 0.0) {
        set(k, q[l], h[l], h[r], z[r]);
      } else if (q[l] <= 0.0 && q[r] <= 0.0 && q[l] + q[r] < 0.0) {
        set(k, q[r], h[r], h[l], z[l]);
      } else {
        const double m = 0.5 * (h[l] + h[r]);
        set(k, 0.5 * (q[l] + q[r]), m, m, 0.5 * (z[l] + z[r]));
      }
    }
    const int32_t e = n - 1;
    if (q[e] >= 0.0) {
      set(n, q[e], h[e], *channel.outlet_level - z[e], z[e]);
    } else {
      set(n, 0.0, 1.0, h[e], z[e]);  // closed to inflow
    }
    for (int32_t k = 0; k < n; ++k) {
      const double d4 = fh[k + 1] - fh[k];
      const double d5 = fh[k + 1] * fh[k + 1] - fh[k] * fh[k];
      const double d6 = fz[k + 1] - fz[k];
      const double depth = std::fabs(d4) < 1e-14 ? 0.5 * (fh[k] + fh[k + 1]) : 0.5 * d5 / d4;
      const double friction =
          gravity * depth * channel.manning * channel.manning * std::fabs(q[k]) / std::pow(h[k], 10.0 / 3.0);
      const double rate_q = -(f2[k + 1] - f2[k] + gravity * (0.5 * d5 + depth * d6));
      h[k] -= dt * (f1[k + 1] - f1[k]);
      q[k] = (q[k] + dt * rate_q) / (1.0 + dt * friction);
    }
    return dt;
  }
};

// The block and the row by the scheme, both one stage: settled at Courant 0.1, then the
// column 16 raised by 1e-6 m and stepped at `courant`. Returns the largest difference between
// the block's row 2 and the scheme's row over `steps` steps and the largest departure of the
// scheme's row from where it started; every row of the block stays equal to row 2.
struct COMPARISON {
  double difference = 0.0, departure = 0.0, rows_apart = 0.0;
};

COMPARISON compare_with_the_scheme(double courant, int32_t steps) {
  const std::string dir = write_channel("one_stage_scheme", 1, 0.1);
  ConsoleCapture quiet;
  ONE_THREAD one;
  auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  block->prepare_time_loop();
  const CELL_NUMBERS numbers(block->node_numbers, *block);
  while (block->current_time < 600.0) block->compute_one_time_step();
  auto cell = [&](int32_t i, int32_t j) { return block->block_nodes(numbers.get(i, j))->values(); };
  SCHEME_ROW row;
  for (int32_t i = 2; i <= channel.length + 1; ++i) {
    for (int32_t j = 2; j <= channel.width + 1; ++j) {
      if (i != 16) continue;
      cell(i, j).previous(unknown_depth) += 1e-6;
      cell(i, j).estimation(unknown_depth) = cell(i, j).previous(unknown_depth);
    }
    row.z.push_back(cell(i, 2).previous(unknown_bed));
    row.h.push_back(cell(i, 2).previous(unknown_depth));
    row.q.push_back(cell(i, 2).previous(unknown_qx));
  }
  const SCHEME_ROW start = row;
  block->courant_number = courant;
  COMPARISON c;
  for (int32_t s = 1; s <= steps; ++s) {
    block->compute_one_time_step();
    const double dt = row.step(courant);
    c.difference = std::max(c.difference, std::fabs(dt - block->time_step));
    for (int32_t i = 2; i <= channel.length + 1; ++i) {
      const auto k = static_cast<size_t>(i - 2);
      const auto v = cell(i, 2);
      c.difference = std::max({c.difference, std::fabs(v.previous(unknown_depth) - row.h[k]),
                               std::fabs(v.previous(unknown_qx) - row.q[k])});
      c.departure = std::max({c.departure, std::fabs(row.h[k] - start.h[k]),
                              std::fabs(row.q[k] - start.q[k])});
      for (int32_t j = 3; j <= channel.width + 1; ++j) {
        const auto w = cell(i, j);
        c.rows_apart = std::max({c.rows_apart,
                                 std::fabs(w.previous(unknown_depth) - v.previous(unknown_depth)),
                                 std::fabs(w.previous(unknown_qx) - v.previous(unknown_qx)),
                                 std::fabs(w.previous(unknown_qy))});
      }
    }
  }
  block->deallocate_mesh_2d_fv();
  return c;
}

// At Courant 0.25 the bump grows from 1e-6 past 1e-2 within 700 steps, and the block follows
// the scheme all the way; at 0.15, below the stable bound, it spreads and stays 1e-6 small.
TEST(OneStageChannel, BlockFollowsTheExplicitSchemeAsItsWavesGrow) {
  struct CASE {
    double courant;
    int32_t steps;
    double departure_above, departure_below, difference_below;
  };
  for (const CASE& k : {CASE{0.25, 700, 1e-2, 1.0, 1e-6}, CASE{0.15, 3000, 0.0, 2e-6, 1e-8}}) {
    SCOPED_TRACE("Courant " + std::to_string(k.courant));
    const COMPARISON c = compare_with_the_scheme(k.courant, k.steps);
    EXPECT_EQ(c.rows_apart, 0.0);
    EXPECT_GT(c.departure, k.departure_above);
    EXPECT_LT(c.departure, k.departure_below);
    EXPECT_LT(c.difference, k.difference_below) << c.departure;
  }
}

// From still water, 1200 s: with one stage at Courant 0.15 (below the bound) and with two at
// the default 0.25, the discharge through three columns stays within 1 % of the inflow over the
// second half of the run.
TEST(OneStageChannel, SteadyDischargeWithinTheStableCourantNumber) {
  struct CASE {
    int32_t stages;
    double courant;
  };
  for (const CASE& k : {CASE{1, 0.15}, CASE{2, 0.25}}) {
    SCOPED_TRACE(std::to_string(k.stages) + " stages, Courant " + std::to_string(k.courant));
    const std::string dir = write_channel("one_stage_steady", k.stages, k.courant);
    ConsoleCapture quiet;
    ONE_THREAD one;
    auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    block->prepare_time_loop();
    const CELL_NUMBERS numbers(block->node_numbers, *block);
    double worst = 0.0;
    while (block->current_time < 1200.0) {
      block->compute_one_time_step();
      if (block->current_time < 600.0) continue;
      for (const int32_t i : {4, 16, 29}) {
        double q = 0.0;
        for (int32_t j = 2; j <= channel.width + 1; ++j)
          q += block->block_nodes(numbers.get(i, j))->values().previous(unknown_qx) * block->dy;
        worst = std::max(worst, std::fabs(q / inflow - 1.0));
      }
    }
    block->deallocate_mesh_2d_fv();
    EXPECT_LT(worst, 0.01);
  }
}

}  // namespace
}  // namespace nolt::problems
