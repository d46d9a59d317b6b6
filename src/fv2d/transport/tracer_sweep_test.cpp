// Long runs of the convection-diffusion block (model code 4 on a block of type 6, one Euler
// stage) against exact solutions: pure advection along x, y and the diagonal, pure diffusion of
// a Gaussian and of a step, a tracer at rest, an inflow of given concentration and the thread
// count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/transport/divergence_test_support.hpp"
#include "fv2d/transport/tracer_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A tracer in a uniform current (u, v) of depth 1 over a flat bed with the diffusivity D. The
// block is closed by walls (no flow through its outer borders) unless a case opens a side: the
// current runs inside it, so no tracer leaves it and its mass is kept whatever reaches a wall.
struct TRACER_RUN {
  struct SETUP {
    int32_t nx = 0, ny = 0;
    double dx = 1.0, u = 0.0, v = 0.0, D = 0.0, dt = 1.0;
    std::function<double(double, double)> start;
  };

  TRACER_RUN(const std::string& name, const SETUP& s)
      : setup(s), f(name, s.nx, s.ny, 4, s.dx, s.dx) {
    MESH_2D_FV& b = f.b;
    b.rk_stage_count = 1;
    b.rk_coefficients.allocate(3);
    b.rk_coefficients(1) = 1.0;
    b.time_step = s.dt;
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      const UNKNOWN_TRIPLES values = c.values();
      for (int32_t slot : {slot_previous, slot_estimation}) {
        values(slot, unknown_bed) = 0.0;
        values(slot, unknown_depth) = 1.0;
        values(slot, unknown_qx) = s.u;
        values(slot, unknown_qy) = s.v;
        values(slot, 5) = s.start(x_of(c), y_of(c));
      }
      c.coefficients()(4) = s.D;
    }
  }
  // The sides the current enters take its unit discharge, with the concentration `c_in`
  // when `given` is set (bc kind 7) and without one otherwise (kind 3); the sides it leaves take
  // an imposed depth of 1. A side along the current stays a wall.
  void open_sides(bool given = false, double c_in = 0.0) {
    for (int32_t p = 1; p <= f.b.computed_borders.count; ++p) {
      BORDER_PURE_WATER& e = pw(f.b.computed_borders.at(p));
      if (e.type_of_bc != 99) continue;
      const NODE_2D_FV& c = *e.first_node();
      const bool along_x = e.orientation == 1;
      const double q = along_x ? setup.u : setup.v;
      if (q == 0.0) continue;
      const int32_t at = along_x ? c.i : c.j;
      const int32_t last = (along_x ? setup.nx : setup.ny) + 1;
      const bool low_side = at == 2, high_side = at == last;
      if (!low_side && !high_side) continue;
      e.zero_border_work_arrays();
      if ((low_side && q > 0.0) || (high_side && q < 0.0)) {
        e.type_of_bc = given ? 7 : 3;
        e.bc_values()(2) = q;
        e.bc_values()(3) = along_x ? setup.v : setup.u;
        e.bc_values()(4) = c_in;
        inflow_borders.push_back(&e);
      } else {
        e.type_of_bc = 1;
        e.bc_values()(1) = 1.0;
      }
    }
  }
  void start() { f.b.initialise_firststep(); }

  double x_of(const NODE_2D_FV& c) const { return (c.i - 1.5) * setup.dx; }
  double y_of(const NODE_2D_FV& c) const { return (c.j - 1.5) * setup.dx; }

  void run(int32_t steps) {
    for (int32_t s = 0; s < steps; ++s) f.b.iterate_onlyone_step_2d_fv();
  }

  using MOMENTS = TRACER_MOMENTS;
  MOMENTS moments() const { return tracer_moments(*this); }
  std::vector<double> tracer() const {
    std::vector<double> t;
    for (int32_t k = 1; k <= f.b.block_nodes.size(); ++k)
      t.push_back(f.b.block_nodes(k)->values().previous(5));
    return t;
  }

  SETUP setup;
  OPEN_BLOCK<BLOCKS_2D_FV_CONVECTION_DIFFUSION> f;
  std::vector<BORDER_PURE_WATER*> inflow_borders;
};

std::function<double(double, double)> gaussian(double x0, double y0, double s0) {
  return [=](double x, double y) {
    return std::exp(-((x - x0) * (x - x0) + (y - y0) * (y - y0)) / (2.0 * s0 * s0));
  };
}

// Pure advection over 10^4 steps: the mass is kept, no value leaves the range of the start, and
// the centre of mass moves with the current (first-order upwinding moves the mean exactly).
TEST(TracerSweep, AdvectionAlongXYAndTheDiagonal) {
  struct Case {
    const char* name;
    int32_t nx, ny;
    double u, v, x0, y0, s0;
  };
  // 10^4 steps of 0.01: each case travels 20 or 30 cells along each direction that flows and
  // keeps its tracer more than 7 of its standard deviations away from the open sides.
  const std::vector<Case> cases = {{"x", 110, 8, 0.3, 0.0, 20.0, 4.0, 3.0},
                                   {"y", 8, 110, 0.0, 0.3, 4.0, 20.0, 3.0},
                                   {"diagonal", 90, 90, 0.2, 0.2, 22.0, 22.0, 2.0},
                                   {"against", 110, 8, -0.3, 0.0, 90.0, 4.0, 3.0}};
  const int32_t steps = 10000;
  const double dt = 0.01;
  for (const Case& c : cases) {
    TRACER_RUN r(c.name, {c.nx, c.ny, 1.0, c.u, c.v, 0.0, dt, gaussian(c.x0, c.y0, c.s0)});
    r.open_sides();
    r.start();
    const TRACER_RUN::MOMENTS start = r.moments();
    r.run(steps);
    const TRACER_RUN::MOMENTS end = r.moments();
    const double t = steps * dt;
    EXPECT_TRUE(test::close(end.mass, start.mass, 0.0, 1e-12)) << c.name;
    EXPECT_GE(end.smallest, 0.0) << c.name;
    EXPECT_LE(end.largest, start.largest) << c.name;
    EXPECT_TRUE(test::close(end.mx - start.mx, c.u * t, 1e-6, 0.0)) << c.name << " " << end.mx;
    EXPECT_TRUE(test::close(end.my - start.my, c.v * t, 1e-6, 0.0)) << c.name << " " << end.my;
  }
}

// Pure diffusion of a Gaussian: the discrete Laplacian spreads the variance by exactly 2 D t
// along each direction while no tracer reaches a wall.
TEST(TracerSweep, DiffusedGaussianSpreadsBy2Dt) {
  struct Case {
    const char* name;
    int32_t nx, ny, steps;
    double x0, y0;
    double D;
  };
  const double dt = 1.0;
  // The walls lie more than 8 standard deviations away at the end.
  const std::vector<Case> cases = {{"x strip", 240, 1, 10000, 120.0, 0.0, 0.01},
                                   {"y strip", 1, 240, 10000, 0.0, 120.0, 0.01},
                                   {"square", 120, 120, 400, 60.0, 60.0, 0.05}};
  for (const Case& c : cases) {
    TRACER_RUN r(c.name, {c.nx, c.ny, 1.0, 0.0, 0.0, c.D, dt, gaussian(c.x0, c.y0, 3.0)});
    r.start();
    const TRACER_RUN::MOMENTS start = r.moments();
    r.run(c.steps);
    const TRACER_RUN::MOMENTS end = r.moments();
    const double spread = 2.0 * c.D * c.steps * dt;
    EXPECT_TRUE(test::close(end.mass, start.mass, 0.0, 1e-12)) << c.name;
    EXPECT_GE(end.smallest, 0.0) << c.name;
    EXPECT_LE(end.largest, start.largest) << c.name;
    if (c.nx > 1) {
      EXPECT_TRUE(test::close(end.vx - start.vx, spread, 0.0, 1e-9)) << c.name;
    }
    if (c.ny > 1) {
      EXPECT_TRUE(test::close(end.vy - start.vy, spread, 0.0, 1e-9)) << c.name;
    }
  }
}

// A step diffuses as the error function: c = erfc((x - x_s) / sqrt(4 D t)) / 2.
TEST(TracerSweep, DiffusedStepFollowsTheErrorFunction) {
  const double D = 0.05, dt = 1.0, x_s = 100.0;
  const int32_t steps = 2000;
  for (const double dx : {2.0, 1.0}) {
    const int32_t n = static_cast<int32_t>(200.0 / dx);
    TRACER_RUN r("step", {n, 1, dx, 0.0, 0.0, D, dt * dx * dx,
                          [=](double x, double) { return x < x_s ? 1.0 : 0.0; }});
    r.start();
    r.run(steps);
    const double t = steps * dt * dx * dx;
    double worst = 0.0;
    for (int32_t k = 1; k <= r.f.b.block_nodes.size(); ++k) {
      const NODE_2D_PURE_WATER& c = *r.f.b.block_nodes(k);
      const double exact = 0.5 * std::erfc((r.x_of(c) - x_s) / std::sqrt(4.0 * D * t));
      worst = std::max(worst, std::fabs(c.values().previous(5) - exact));
    }
    EXPECT_LT(worst, 2e-3 * dx * dx) << dx;
  }
}

// Still water keeps its tracer bit for bit over 10^5 steps: any field without diffusion, a
// uniform field with it.
TEST(TracerSweep, TracerAtRestStaysExactly) {
  struct Case {
    const char* name;
    double D;
    std::function<double(double, double)> start;
  };
  const std::vector<Case> cases = {
      {"no diffusion", 0.0, [](double x, double y) { return 0.1 + std::fabs(std::sin(x * 7.0 + y)); }},
      {"uniform", 0.2, [](double, double) { return 0.7; }}};
  for (const Case& c : cases) {
    TRACER_RUN r(c.name, {10, 6, 1.0, 0.0, 0.0, c.D, 1.0, c.start});
    r.start();
    const std::vector<double> before = r.tracer();
    r.run(100000);
    EXPECT_EQ(r.tracer(), before) << c.name;
  }
}

// An inflow of concentration c_in through the west side of a current u along x: before the
// front reaches the east side, the tracer in the block is u c_in times the width and the time.
TEST(TracerSweep, InflowBringsTheGivenConcentrationFlux) {
  const double u = 0.5, c_in = 2.0, dt = 0.5;
  const int32_t nx = 60, ny = 4, steps = 100;
  TRACER_RUN r("inflow", {nx, ny, 1.0, u, 0.0, 0.0, dt, [](double, double) { return 0.0; }});
  r.open_sides(true, c_in);
  r.start();
  r.run(steps);
  const TRACER_RUN::MOMENTS m = r.moments();
  EXPECT_TRUE(test::close(m.mass, u * c_in * ny * steps * dt, 0.0, 1e-12)) << m.mass;
  EXPECT_GE(m.smallest, 0.0);
  EXPECT_LE(m.largest, c_in);
  // No more than the numerical spreading of the front has reached the east side.
  for (int32_t k = 1; k <= r.f.b.block_nodes.size(); ++k) {
    const NODE_2D_PURE_WATER& c = *r.f.b.block_nodes(k);
    if (c.i == nx + 1) {
      EXPECT_LT(c.values().previous(5), 1e-9 * c_in) << c.j;
    }
  }
}

// A Gaussian carried out through an imposed-depth side leaves the block: once its centre is
// far downstream, nothing is left and no cell ever rose above the start's peak.
TEST(TracerSweep, TracerLeavesThroughTheOutlet) {
  struct Case {
    const char* name;
    int32_t nx, ny;
    double u, v, x0, y0;
  };
  const std::vector<Case> cases = {{"east", 60, 3, 0.5, 0.0, 30.0, 1.0},
                                   {"west", 60, 3, -0.5, 0.0, 30.0, 1.0},
                                   {"north", 3, 60, 0.0, 0.5, 1.0, 30.0},
                                   {"south", 3, 60, 0.0, -0.5, 1.0, 30.0}};
  for (const Case& c : cases) {
    TRACER_RUN r(c.name, {c.nx, c.ny, 1.0, c.u, c.v, 0.0, 1.0, gaussian(c.x0, c.y0, 3.0)});
    r.open_sides();
    r.start();
    const TRACER_RUN::MOMENTS start = r.moments();
    double largest = start.largest;
    for (int32_t s = 0; s < 20; ++s) {
      r.run(10);
      largest = std::max(largest, r.moments().largest);
    }
    double left = 0.0;
    for (double t : r.tracer()) left += t;
    EXPECT_LT(left, 1e-9 * start.mass) << c.name;
    EXPECT_LE(largest, start.largest) << c.name;
  }
}

// The step gives the same bits on one and on four threads: diffusion, a diagonal current, an
// inflow of given concentration and outlets.
TEST(TracerSweep, OneAndFourThreadsAgree) {
  std::vector<std::vector<double>> states;
  for (int32_t threads : {1, 4}) {
    THREADS scope(threads);
    TRACER_RUN r("threads", {30, 30, 1.0, 0.3, 0.2, 0.05, 0.5, gaussian(15.0, 15.0, 3.0)});
    r.open_sides(true, 0.4);
    r.start();
    r.run(100);
    states.push_back(block_state(r.f.b));
  }
  EXPECT_EQ(states[0], states[1]);
}

// ---- a pool beside dry cells -------------------------------------------------------------

// Still water of depth 1 in a pool of `pool` x `pool` cells from active cell (first, first) on,
// the other cells of the n x n block dry, a tracer of diffusivity D in the water: model code
// `type` (4 or 5) on a block of class Block, one Euler stage of dt.
template <class Block>
struct POOL_RUN {
  POOL_RUN(const std::string& name, int32_t type, int32_t n, int32_t first, int32_t pool, double D,
           double dt, const std::function<double(double, double)>& start)
      : f(name, n, n, type), first(first), pool(pool) {
    MESH_2D_FV& b = f.b;
    b.rk_stage_count = 1;
    b.rk_coefficients.allocate(3);
    b.rk_coefficients(1) = 1.0;
    b.time_step = dt;
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      const double h = wet(c) ? 1.0 : 0.0;
      const UNKNOWN_TRIPLES values = c.values();
      for (int32_t slot : {slot_previous, slot_estimation}) {
        values(slot, unknown_bed) = 0.0;
        values(slot, unknown_depth) = h;
        values(slot, unknown_qx) = values(slot, unknown_qy) = 0.0;
        values(slot, 5) = h * start(x_of(c), y_of(c));
      }
      c.coefficients()(4) = D;
    }
    b.initialise_firststep();
  }
  // Cell (i, j) of the mesh is active cell (i - 2, j - 2) counted from 0; x and y from the
  // pool's corner.
  bool wet(const NODE_2D_FV& c) const {
    const auto in = [&](int32_t k) { return k - 2 >= first && k - 2 < first + pool; };
    return in(c.i) && in(c.j);
  }
  double x_of(const NODE_2D_FV& c) const { return c.i - 2 - first + 0.5; }
  double y_of(const NODE_2D_FV& c) const { return c.j - 2 - first + 0.5; }
  void run(int32_t steps) {
    for (int32_t s = 0; s < steps; ++s) f.b.iterate_onlyone_step_2d_fv();
  }
  OPEN_BLOCK<Block> f;
  int32_t first, pool;
};

// The tracer of a pool beside dry cells stays in the water: no dry cell takes any (with code 4
// half of it, with code 5 nearly all, had spread into the dry cells over 10^4 steps, and a block
// that clears its dry cells lost it there), its mass is kept to 1e-12 over 10^4 steps, and the
// water's tracer is that of the pool alone, walled in, to round-off: a dry side takes no
// diffusion, as a wall. A Gaussian that stays far from the dry cells spreads its variance by
// 2 D t exactly.
template <class Block>
void check_pool_beside_dry_cells(const char* block_name) {
  for (const int32_t type : {4, 5}) {
    const std::string name = std::string(block_name) + "_" + std::to_string(type);
    SCOPED_TRACE(name);
    // Against a dry side: 10^4 steps of a Gaussian 2 cells off the pool's west side.
    {
      const auto start = gaussian(2.0, 6.0, 1.5);
      POOL_RUN<Block> beside("pool_beside_" + name, type, 20, 4, 12, 0.05, 1.0, start);
      POOL_RUN<Block> alone("pool_alone_" + name, type, 12, 0, 12, 0.05, 1.0, start);
      const double mass = tracer_moments(beside).mass;
      beside.run(10000);
      alone.run(10000);
      const TRACER_MOMENTS end = tracer_moments(beside);
      EXPECT_TRUE(test::close(end.mass, mass, 0.0, 1e-12)) << end.mass << " " << mass;
      EXPECT_GE(end.smallest, 0.0);
      // The walled pool's cells by position.
      std::vector<double> walled(12 * 12);
      for (int32_t k = 1; k <= alone.f.b.block_nodes.size(); ++k) {
        const NODE_2D_PURE_WATER& c = *alone.f.b.block_nodes(k);
        walled[(c.i - 2) * 12 + (c.j - 2)] = c.values().previous(5);
      }
      double worst = 0.0;
      int32_t dry_holding = 0;
      for (int32_t k = 1; k <= beside.f.b.block_nodes.size(); ++k) {
        const NODE_2D_PURE_WATER& c = *beside.f.b.block_nodes(k);
        const double q = c.values().previous(5);
        if (!beside.wet(c)) {
          dry_holding += q != 0.0;
          continue;
        }
        const double w = walled[(c.i - 2 - 4) * 12 + (c.j - 2 - 4)];
        worst = std::max(worst, std::fabs(q - w));
      }
      EXPECT_EQ(dry_holding, 0);
      EXPECT_LT(worst, 1e-15);
    }
    // Far from the dry cells: 400 steps in a pool of 70 x 70 inside a dry ring of 10 cells; the
    // dry cells lie more than 8 standard deviations away at the end.
    {
      const double D = 0.01, dt = 1.0;
      const int32_t steps = 400;
      POOL_RUN<Block> r("pool_gaussian_" + name, type, 90, 10, 70, D, dt,
                        gaussian(35.0, 35.0, 3.0));
      const TRACER_MOMENTS start = tracer_moments(r);
      r.run(steps);
      const TRACER_MOMENTS end = tracer_moments(r);
      const double spread = 2.0 * D * steps * dt;
      EXPECT_TRUE(test::close(end.mass, start.mass, 0.0, 1e-12));
      EXPECT_TRUE(test::close(end.vx - start.vx, spread, 0.0, 1e-9)) << end.vx - start.vx;
      EXPECT_TRUE(test::close(end.vy - start.vy, spread, 0.0, 1e-9)) << end.vy - start.vy;
    }
  }
}

TEST(TracerBesideDryCells, StaysInTheWaterOnEveryBlockType) {
  check_pool_beside_dry_cells<BLOCKS_2D_FV_CONVECTION_DIFFUSION>("convection_diffusion");
  check_pool_beside_dry_cells<BLOCKS_2D_FV_PW_WETANDDRY>("wet_and_dry");
  check_pool_beside_dry_cells<BLOCKS_2D_FV_PW>("pure_water");
}

}  // namespace
}  // namespace nolt
