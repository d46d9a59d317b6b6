// The convection cells of model codes 23 and 28 advance their transported quantity (unknown 5)
// by a local time step, the Courant number times the cell size over the cell's own speed
// |q| / h, times its rate; their flow stays as given. The convection-diffusion step computes no
// mass flux (the follow-up border code writes none), so there the rate is the cell's source
// alone; on the pure-water step the cell's source is its depth and the rate takes off the net
// outflow of water over its area. Long runs against the exact growth, over still and dry cells
// and in regions of different speeds side by side, with and without the time-step rule, on one
// and four threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/transport/divergence_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double courant = 0.5;

// The depth and the unit discharges of a cell, by its column i and row j (1-based inside).
struct FLOW {
  double h, qx, qy;
};

// An nx by ny block of class Block and model `model` closed by walls, its flow given cell by
// cell.
template <class Block>
struct LOCAL_STEP_RUN {
  LOCAL_STEP_RUN(const std::string& name, int32_t model, int32_t nx, int32_t ny, double dt,
                 const std::function<FLOW(int32_t, int32_t)>& flow,
                 const std::function<double(int32_t, int32_t)>& start)
      : f(name, nx, ny, model) {
    MESH_2D_FV& b = f.b;
    b.rk_stage_count = 1;
    b.rk_coefficients.allocate(3);
    b.rk_coefficients(1) = 1.0;
    b.time_step = dt;
    b.courant_number = courant;
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      const FLOW w = flow(c.i - 1, c.j - 1);
      const UNKNOWN_TRIPLES values = c.values();
      for (int32_t slot : {slot_previous, slot_estimation}) {
        values(slot, unknown_bed) = 0.0;
        values(slot, unknown_depth) = w.h;
        values(slot, unknown_qx) = w.qx;
        values(slot, unknown_qy) = w.qy;
        values(slot, 5) = start(c.i - 1, c.j - 1);
      }
    }
    b.initialise_firststep();
  }

  // `rule` runs the time-step rule before each step, as a variable time step does; without it
  // the cells' kept speeds are never made. Every cell gets the source `source` for each step,
  // as a zone that adds the quantity gives it (the stage's accumulation clears it).
  void run(int32_t steps, bool rule, double source) {
    for (int32_t s = 0; s < steps; ++s) {
      if (rule) f.b.compute_maximum_dt_2d_fv();
      for (int32_t k = 1; k <= f.b.block_nodes.size(); ++k) f.b.block_nodes(k)->source()(1) = source;
      f.b.iterate_onlyone_step_2d_fv();
    }
  }

  OPEN_BLOCK<Block> f;
};

double start_field(int32_t i, int32_t j) { return 0.2 + std::fabs(std::sin(0.7 * i + 1.3 * j)); }

// The quantity a cell reaches after `steps` steps of `dt` with the source `source`: each step
// adds the local step times the rate; a still or empty cell has no Courant step and advances
// with the block's step. On the pure-water step the rate is the depth less the net outflow over
// the area (a cell against a wall of the current lets out, or takes in, the current's discharge
// there alone), and a cell without water is cleared as dry.
template <class Block>
double exact_quantity(const FLOW& w, int32_t i, int32_t j, int32_t nx, int32_t ny, int32_t steps,
                      double dt, double source) {
  const double c0 = start_field(i, j);
  const double q = std::hypot(w.qx, w.qy);
  const double local_dt = q > 0.0 && w.h > 0.0 ? courant / (q / w.h) : dt;
  if (!std::is_same_v<Block, BLOCKS_2D_FV_PW>) return c0 + steps * local_dt * source;
  if (w.h == 0.0) return 0.0;
  double outflow = 0.0;
  if (w.qx > 0.0 && i == 1) outflow += w.qx;
  if (w.qx > 0.0 && i == nx) outflow -= w.qx;
  if (w.qy > 0.0 && j == 1) outflow += w.qy;
  if (w.qy > 0.0 && j == ny) outflow -= w.qy;
  return c0 + steps * local_dt * (w.h - outflow);
}

// Still water, cells without water and currents of one or two speeds, on the convection-
// diffusion step without a source and with one, and on the pure-water step. A still or empty
// cell once took an infinite local step (its quantity became no number), and under a fixed
// time step every cell did, its kept speed never made; the pure-water step cleared every
// cell's quantity at the end of each step.
template <class Block>
void check_local_steps(const char* step, double source) {
  struct Case {
    const char* name;
    int32_t steps;
    std::function<FLOW(int32_t, int32_t)> flow;
  };
  const int32_t nx = 12, ny = 5;
  const double dt = 0.1;
  const std::vector<Case> cases = {
      {"still", 100000, [](int32_t, int32_t) { return FLOW{1.0, 0.0, 0.0}; }},
      {"still beside dry cells", 100000,
       [](int32_t i, int32_t) { return i <= 6 ? FLOW{1.0, 0.0, 0.0} : FLOW{0.0, 0.0, 0.0}; }},
      {"current beside dry rows", 10000,
       [](int32_t, int32_t j) { return j <= 3 ? FLOW{1.0, 0.3, 0.0} : FLOW{0.0, 0.0, 0.0}; }},
      {"current along y", 10000, [](int32_t, int32_t) { return FLOW{2.0, 0.0, 0.4}; }},
      {"depths 1 and 4 side by side", 10000,
       [](int32_t i, int32_t) { return FLOW{i <= 6 ? 1.0 : 4.0, 0.5, 0.0}; }}};
  const bool kept_as_started = !std::is_same_v<Block, BLOCKS_2D_FV_PW> && source == 0.0;
  for (const int32_t model : {23, 28})
    for (const bool rule : {false, true})
      for (const Case& c : cases) {
        const std::string name = std::string(step) + ", " + c.name + ", model " +
                                 std::to_string(model) + (rule ? ", variable step" : ", fixed step");
        // Only the runs that keep the quantity as it started go on for 10^5 steps.
        const int32_t steps = kept_as_started ? c.steps : std::min(c.steps, 10000);
        LOCAL_STEP_RUN<Block> r(c.name, model, nx, ny, dt, c.flow, start_field);
        r.run(steps, rule, source);
        int32_t wrong = 0;
        for (int32_t k = 1; k <= r.f.b.block_nodes.size(); ++k) {
          const NODE_2D_PURE_WATER& cell = *r.f.b.block_nodes(k);
          const int32_t i = cell.i - 1, j = cell.j - 1;
          const double exact =
              exact_quantity<Block>(c.flow(i, j), i, j, nx, ny, steps, dt, source);
          const double got = cell.values().previous(5);
          const bool kept = kept_as_started || exact == 0.0
                                ? got == exact
                                : test::close(got, exact, 0.0, 1e-11);
          if (!kept && ++wrong <= 3) {
            ADD_FAILURE() << name << ": cell (" << i << ", " << j << ") holds " << got
                          << " for " << exact;
          }
        }
        EXPECT_EQ(wrong, 0) << name;
      }
}

TEST(LocalTimeStep, CellsAdvanceByTheirOwnCourantStep) {
  check_local_steps<BLOCKS_2D_FV_CONVECTION_DIFFUSION>("convection-diffusion step", 0.0);
  check_local_steps<BLOCKS_2D_FV_CONVECTION_DIFFUSION>("convection-diffusion step, source", 1e-4);
  check_local_steps<BLOCKS_2D_FV_PW>("pure-water step", 0.0);
}

// The convection-diffusion and pure-water steps give the same bits on one and on four threads
// over regions of two speeds beside dry cells.
TEST(LocalTimeStep, OneAndFourThreadsAgree) {
  const auto flow = [](int32_t i, int32_t j) {
    if (j > 16) return FLOW{0.0, 0.0, 0.0};
    return FLOW{i <= 10 ? 1.0 : 3.0, 0.4, 0.1 * std::sin(0.3 * i)};
  };
  for (const int32_t model : {23, 28}) {
    std::vector<std::vector<double>> states;
    for (int32_t threads : {1, 4}) {
      THREADS scope(threads);
      LOCAL_STEP_RUN<BLOCKS_2D_FV_CONVECTION_DIFFUSION> d("threads", model, 20, 20, 0.1, flow,
                                                          start_field);
      d.run(100, false, 1e-4);
      LOCAL_STEP_RUN<BLOCKS_2D_FV_PW> p("threads", model, 20, 20, 0.1, flow, start_field);
      p.run(100, false, 0.0);
      states.push_back(block_state(d.f.b));
      const std::vector<double> pure_water = block_state(p.f.b);
      states.back().insert(states.back().end(), pure_water.begin(), pure_water.end());
    }
    EXPECT_EQ(states[0], states[1]) << model;
  }
}

}  // namespace
}  // namespace nolt
