#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/transport/divergence_test_support.hpp"
#include "fv2d/transport/tracer_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A tracer carried by a uniform flow u along x of depth 1 over a flat bed, between an imposed
// unit discharge u on the west side and an imposed depth on the east side, walls north and
// south (model code 4 on a block of type 6, one Euler stage at Courant number 0.5). The tracer
// starts as a Gaussian of standard deviation s0 about (x0, y0), peak 1; its diffusivity D is the
// cells' coefficient 4, as the ".diff" file gives it.
struct GAUSSIAN_RUN {
  // The sides lie far enough from the tracer (8 standard deviations and more) that none of it
  // crosses them.
  static constexpr double u = 0.5, s0 = 5.0, x0 = 40.0, y0 = 20.0, D = 0.05, courant = 0.5;
  static constexpr double length = 160.0, width = 40.0;

  GAUSSIAN_RUN(const std::string& name, double dx)
      : f(name, static_cast<int32_t>(length / dx), static_cast<int32_t>(width / dx), 4, dx, dx) {
    MESH_2D_FV& b = f.b;
    b.rk_stage_count = 1;
    b.rk_coefficients.allocate(3);
    b.rk_coefficients(1) = 1.0;
    b.time_step = courant * dx / u;
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      const UNKNOWN_TRIPLES v = c.values();
      for (int32_t slot : {slot_previous, slot_estimation}) {
        v(slot, unknown_bed) = 0.0;
        v(slot, unknown_depth) = 1.0;
        v(slot, unknown_qx) = u;
        v(slot, unknown_qy) = 0.0;
        v(slot, 5) = exact(x_of(c), y_of(c), 0.0, 0.0);
      }
      c.coefficients()(4) = D;
    }
    const int32_t nx = static_cast<int32_t>(length / dx);
    for (int32_t p = 1; p <= b.computed_borders.count; ++p) {
      BORDER_PURE_WATER& e = pw(b.computed_borders.at(p));
      if (e.type_of_bc != 99 || e.orientation != 1) continue;
      e.zero_border_work_arrays();
      if (e.first_node()->i == 2) {
        e.type_of_bc = 3;
        e.bc_values()(2) = u;
      } else if (e.first_node()->i == nx + 1) {
        e.type_of_bc = 1;
        e.bc_values()(1) = 1.0;
      }
    }
    b.initialise_firststep();
  }
  double x_of(const NODE_2D_FV& c) const { return (c.i - 1.5) * f.b.dx; }
  double y_of(const NODE_2D_FV& c) const { return (c.j - 1.5) * f.b.dy; }
  // The advected Gaussian at time t with the diffusivities dx_d along x and dy_d along y.
  static double exact(double x, double y, double t, double extra_x, double extra_y = 0.0) {
    const double ax = s0 * s0 + 2.0 * (D + extra_x) * t;
    const double ay = s0 * s0 + 2.0 * (D + extra_y) * t;
    const double ex = x - x0 - u * t;
    const double ey = y - y0;
    return s0 * s0 / std::sqrt(ax * ay) * std::exp(-ex * ex / (2.0 * ax) - ey * ey / (2.0 * ay));
  }
  // The numerical diffusion of first-order upwinding with one Euler stage.
  double numerical_diffusion() const { return u * f.b.dx * (1.0 - courant) / 2.0; }

  void run(double t) {
    const int32_t steps = static_cast<int32_t>(std::lround(t / f.b.time_step));
    for (int32_t s = 0; s < steps; ++s) f.b.iterate_onlyone_step_2d_fv();
  }
  using MOMENTS = TRACER_MOMENTS;
  MOMENTS moments() const { return tracer_moments(*this); }
  double l1_distance(double t) const {
    double d = 0.0;
    const MESH_2D_FV& b = f.b;
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      const NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      d += std::fabs(c.values().previous(5) - exact(x_of(c), y_of(c), t, numerical_diffusion())) *
           c.area();
    }
    return d;
  }
  OPEN_BLOCK<BLOCKS_2D_FV_CONVECTION_DIFFUSION> f;
};

TEST(Transport, AdvectedGaussian) {
  const double t = 100.0;
  GAUSSIAN_RUN g("gaussian", 1.0);
  const GAUSSIAN_RUN::MOMENTS start = g.moments();
  g.run(t);
  const GAUSSIAN_RUN::MOMENTS end = g.moments();
  EXPECT_TRUE(test::close(end.mass, start.mass, 0.0, 1e-12));
  EXPECT_TRUE(test::close(end.mx - start.mx, GAUSSIAN_RUN::u * t, 0.1 * g.f.b.dx, 0.0));
  EXPECT_TRUE(test::close(end.my, start.my, 0.1 * g.f.b.dx, 0.0));
  const double dx_total = GAUSSIAN_RUN::D + g.numerical_diffusion();
  EXPECT_TRUE(test::close(end.vx - start.vx, 2.0 * dx_total * t, 0.0, 0.05));
  EXPECT_TRUE(test::close(end.vy - start.vy, 2.0 * GAUSSIAN_RUN::D * t, 0.0, 0.05));
  EXPECT_GE(end.smallest, 0.0);
  // The distance to the advected Gaussian falls at each refinement.
  std::vector<double> distances;
  for (double dx : {2.0, 1.0, 0.5}) {
    GAUSSIAN_RUN r("refined", dx);
    r.run(t);
    distances.push_back(r.l1_distance(t));
  }
  EXPECT_LT(distances[1], distances[0]);
  EXPECT_LT(distances[2], distances[1]);
}

// One stage on trace cells: states by the first-pass code, the follow-up fluxes, the computed
// cell's rates, update, relation and accumulation by the corrector code, the source cell's by
// the source code; the final relation and copy. No Froude limit, no negative-depth test.
TEST(ConvectionDiffusionStep, PassesAndCodes) {
  TraceBlock b;
  b.reserve(2, 2);
  TraceCell& c1 = b.add_cell("c1");
  TraceCell& c2 = b.add_cell("c2");
  b.block_nodes.set(1, &c1);
  b.block_nodes.set(2, &c2);
  b.end_strip_nodes = 1;  // c2 was switched on by a source
  b.add_border("b1", &c1, &c2);
  b.add_border("b2", &c1, &c2);
  // A wet-and-dry step would test these depths and limit the outflow.
  c1.script = {{true, 0.5}};
  {
    // The trace is one list: one thread writes it.
    THREADS scope(1);
    iterate_onlyone_step_convection_diffusion(
        b, block_step_inputs(b), b.watched_nodes, b.negative_depth_nodes,
        [&] { b.trace.push_back("step convergence"); }, [&] { b.trace.push_back("age"); });
    const Trace expected{"b1 states 4/1",   "b2 states 4/1",   "b1 fluxes 6",
                         "b2 fluxes 6",     "c1 residual 3",   "c1 update 3",
                         "c1 relation 2",   "c1 accumulate 3 w1.000000",
                         "c2 residual 5",   "c2 update 5",     "c2 accumulate 5 w1.000000",
                         "c1 relation 3",   "c1 copy 11",      "c2 relation 3",
                         "c2 copy 11"};
    EXPECT_EQ(b.trace, expected);
    EXPECT_EQ(b.negative_depth_nodes.count, 0);
  }
}

// The clamps of the transported quantity on a still block without diffusion: computed cells
// (the first two) and a cell switched on by a source (the third), two stages.
TEST(ConvectionDiffusionStep, TransportedQuantityIsKeptFromTurningNegative) {
  struct Case {
    double start;
    double depth;
    double expected;
  };
  const std::vector<Case> cases = {{-0.2, 1.0, 0.0}, {0.0, 1.0, 0.0}, {0.3, 1.0, 0.3},
                                   {0.7, -0.1, 0.7}};
  for (const bool source_cell : {false, true}) {
    for (const Case& c : cases) {
      OPEN_BLOCK<BLOCKS_2D_FV_CONVECTION_DIFFUSION> f("clamp", 3, 1, 4);
      MESH_2D_FV& b = f.b;
      b.rk_stage_count = 2;
      b.rk_coefficients.allocate(3);
      b.rk_coefficients(1) = b.rk_coefficients(2) = 0.5;
      b.time_step = 1.0;
      b.max_froude = 1e-3;
      // The source cells of model 4 compute nothing (code -1): here they take the computed
      // cells' code, without their clamp.
      if (source_cell) {
        b.end_strip_nodes = 2;
        b.source_node_code = b.node_pass_code;
      }
      for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
        const UNKNOWN_TRIPLES v = b.block_nodes(k)->values();
        for (int32_t slot : {slot_previous, slot_estimation}) {
          v(slot, unknown_depth) = 1.0;
          v(slot, unknown_qx) = 0.0;
          v(slot, 5) = 0.0;
        }
      }
      b.initialise_firststep();
      NODE_2D_PURE_WATER& watched = static_cast<NODE_2D_PURE_WATER&>(b.computed_nodes.at(3));
      for (int32_t slot : {slot_previous, slot_estimation}) {
        watched.values()(slot, 5) = c.start;
        watched.values()(slot, unknown_depth) = c.depth;
      }
      b.iterate_onlyone_step_2d_fv();
      EXPECT_EQ(watched.values().previous(5), c.expected) << c.start << " " << source_cell;
      // Depths are neither corrected nor limited.
      EXPECT_EQ(watched.values().previous(unknown_depth), c.depth);
    }
  }
}

// A stored flow along a closed channel whose two halves flow apart (x-discharge -u on the west
// half, +u on the east: the middle border has splitting index 4) or towards each other (+u, -u:
// index 3). Every choice method gives the middle border a velocity depth, so no flux is a
// number divided by 0: the tracer stays a number and its mass is kept over 10^4 steps.
TEST(Transport, StoredFlowMeetingAtABorderKeepsTracerForEveryChoiceMethod) {
  const double u = 0.5;
  const int32_t nx = 6;
  for (const double west : {-u, u}) {
    for (const int32_t method : {0, 1, 4, 5}) {
      SCOPED_TRACE(west < 0.0 ? "apart" : "towards each other");
      OPEN_BLOCK<BLOCKS_2D_FV_CONVECTION_DIFFUSION> f("meeting", nx, 1, 4);
      MESH_2D_FV& b = f.b;
      b.rk_stage_count = 1;
      b.rk_coefficients.allocate(3);
      b.rk_coefficients(1) = 1.0;
      b.time_step = 0.5 / u;
      b.choice_method = static_cast<uint8_t>(method);
      b.first_step_implicit_matrix = false;
      double mass = 0.0;
      for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
        NODE_2D_PURE_WATER& c = *b.block_nodes(k);
        const UNKNOWN_TRIPLES v = c.values();
        for (int32_t slot : {slot_previous, slot_estimation}) {
          v(slot, unknown_bed) = 0.0;
          v(slot, unknown_depth) = 1.0;
          v(slot, unknown_qx) = c.i - 1 <= nx / 2 ? west : -west;
          v(slot, unknown_qy) = 0.0;
          v(slot, 5) = 1.0 + 0.1 * c.i;
        }
        c.coefficients()(4) = 0.0;
        mass += v.previous(5) * c.area();
      }
      b.initialise_firststep();
      for (int32_t s = 0; s < 10000; ++s) b.iterate_onlyone_step_2d_fv();
      double end = 0.0, smallest = 1.0;
      bool numbers = true;
      for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
        const NODE_2D_PURE_WATER& c = *b.block_nodes(k);
        numbers = numbers && std::isfinite(c.values().previous(5));
        end += c.values().previous(5) * c.area();
        smallest = std::min(smallest, c.values().previous(5));
      }
      EXPECT_TRUE(numbers) << "choice method " << method;
      // The flow has carried the tracer out of the cells it leaves.
      EXPECT_LT(smallest, 1e-6) << "choice method " << method;
      EXPECT_TRUE(test::close(end, mass, 0.0, 1e-12)) << "choice method " << method << ": " << end;
    }
  }
}

// The step's results do not depend on the thread count.
TEST(Transport, ConvectionDiffusionStepsAgreeOnOneAndFourThreads) {
  std::vector<std::vector<double>> states;
  for (int32_t threads : {1, 4}) {
    THREADS scope(threads);
    GAUSSIAN_RUN g("threads" + std::to_string(threads), 1.0);
    g.run(20.0);
    states.push_back(block_state(g.f.b));
  }
  EXPECT_EQ(states[0], states[1]);
}

}  // namespace
}  // namespace nolt
