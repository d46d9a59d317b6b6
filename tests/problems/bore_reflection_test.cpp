// A bore reflected at a wall: a closed channel of 60 m x 4 m, cells of 1 m, on a flat
// frictionless bed; still water 1 m deep for x < 14 m and 0.1 m beyond; two Runge-Kutta stages
// at the Courant number 0.25, constant reconstruction. Stoker's bore (middle state hm = 0.396 m,
// um = 2.32 m/s, speed 3.11 m/s, stoker_dam_break.hpp) meets the east wall at 14.8 s; the bore
// it reflects stops the water and leaves at the wall the depth h* of
//
//   um = (h* - hm) sqrt(g (h* + hm) / (2 h* hm)),  h* = 0.9504 m,
//
// while it runs back at hm um / (h* - hm) = 1.66 m/s: at 16.75 s it is 3.3 m from the wall.
//
// The border's choice takes the discharge upstream and the depth downstream, and a stagnant or
// mixed border the means of both sides. Behind a bore the cell meets the incoming momentum
// without the pressure of its upstream side: the wall cell reaches 1.156 m at 16.75 s, 22 %
// above h*, and the cells behind the bore alternate in depth and in the sign of their
// discharge (the means of a border between opposite discharges carry neither mass nor a
// difference of pressure). That is the scheme's own: a row of the channel stepped by the
// choice and the fluxes as they are written (below, from their formulas, independently of the
// block's code) gives the block's values to round-off, and the same row with HLL fluxes at its
// borders, on the same time steps, stops the water at h* within 2 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "problem_block.hpp"
#include "stoker_dam_break.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

constexpr double g = 9.81, channel_length = 60.0, gate = 14.0, courant = 0.25, at = 16.75;
constexpr int32_t cells = 60;

// The fluxes of an inner border from its left and right depths and unit discharges: mass,
// momentum, and the squared depth whose difference across a cell gives the pressure term
// g (h_R^2 - h_L^2) / 2 (the momentum already holds it where `square` is 0).
struct FLUX {
  double mass, momentum, square;
};
using BORDER_FLUX = std::function<FLUX(double hl, double ql, double hr, double qr)>;

// The choice of the pure-water border: the splitting index from the two normal discharges,
// then the forward, backward or centred (choice method 1) values; fluxes q, q^2 / hv and
// B(h)^2. `slow` adds the damping of slow borders the block applies below a Froude number
// of 0.1 (two stages: strength 1), the chosen depth less (1 - Fr / 0.1) (qr - ql) / (2 c).
FLUX upwind_splitting(double hl, double ql, double hr, double qr, bool slow) {
  const double p = ql * qr;
  int32_t s;
  if (p > 0.0)
    s = ql > 0.0 ? 1 : 2;
  else if (p == 0.0)
    s = ql > 1e-154 ? 1 : (qr < -1e-154 ? 2 : 5);
  else
    s = ql > 0.0 ? (ql + qr > 0.0 ? 1 : (ql + qr < 0.0 ? 2 : 3)) : 4;
  double q, h, hv;
  if (s == 1) {
    q = ql, h = hr, hv = hl;
  } else if (s == 2) {
    q = qr, h = hl, hv = hr;
  } else {
    q = 0.5 * (ql + qr), h = 0.5 * (hl + hr), hv = h;
  }
  const double k = 0.01 * g;
  if (slow && hl > 0.0 && hr > 0.0 && ql * ql < k * hl * hl * hl && qr * qr < k * hr * hr * hr) {
    const double froude = std::sqrt(std::max(ql * ql / (g * hl * hl * hl), qr * qr / (g * hr * hr * hr)));
    h -= (1.0 - froude / 0.1) * (qr - ql) / (2.0 * std::sqrt(g * 0.5 * (hl + hr)));
  }
  return {q, q * q / hv, h * h};
}

// HLL with the wave speeds of the two sides (Davis).
FLUX hll(double hl, double ql, double hr, double qr) {
  const double ul = ql / hl, ur = qr / hr, cl = std::sqrt(g * hl), cr = std::sqrt(g * hr);
  const double sl = std::min(ul - cl, ur - cr), sr = std::max(ul + cl, ur + cr);
  const FLUX fl{ql, ql * ul + 0.5 * g * hl * hl, 0.0}, fr{qr, qr * ur + 0.5 * g * hr * hr, 0.0};
  if (sl >= 0.0) return fl;
  if (sr <= 0.0) return fr;
  return {(sr * fl.mass - sl * fr.mass + sl * sr * (hr - hl)) / (sr - sl),
          (sr * fl.momentum - sl * fr.momentum + sl * sr * (qr - ql)) / (sr - sl), 0.0};
}

// One row of the channel, cells of 1 m between two walls (each pressing with its cell's
// depth), stepped as the block steps: the time step of the Courant number, then two stages
// with the weights 1/2, 1/2, each from the step's start.
struct CHANNEL_ROW {
  std::vector<double> h, q;
  BORDER_FLUX flux;

  void rates(const std::vector<double>& hs, const std::vector<double>& qs, std::vector<double>& rh,
             std::vector<double>& rq) const {
    std::vector<FLUX> f(cells + 1);
    f[0] = {0.0, 0.0, hs[0] * hs[0]};
    f[cells] = {0.0, 0.0, hs[cells - 1] * hs[cells - 1]};
    for (int32_t k = 1; k < cells; ++k) f[k] = flux(hs[k - 1], qs[k - 1], hs[k], qs[k]);
    for (int32_t k = 0; k < cells; ++k) {
      rh[k] = -(f[k + 1].mass - f[k].mass);
      rq[k] = -(f[k + 1].momentum - f[k].momentum + g * (0.5 * (f[k + 1].square - f[k].square)));
    }
  }
  double time_step() const {
    double speed = 0.0;
    for (int32_t k = 0; k < cells; ++k) speed = std::max(speed, std::fabs(q[k]) / h[k] + std::sqrt(g * h[k]));
    return courant / speed;
  }
  void step(double dt) {
    std::vector<double> rh0(cells), rq0(cells), rh1(cells), rq1(cells), h1 = h, q1 = q;
    rates(h, q, rh0, rq0);
    for (int32_t k = 0; k < cells; ++k) h1[k] += dt * rh0[k], q1[k] += dt * rq0[k];
    rates(h1, q1, rh1, rq1);
    for (int32_t k = 0; k < cells; ++k) {
      h[k] += dt * 0.5 * (rh0[k] + rh1[k]);
      q[k] += dt * 0.5 * (rq0[k] + rq1[k]);
    }
  }
};


PROBLEM channel_block() {
  PROBLEM_SETUP setup;
  setup.folder = (test::temp_dir() / "bore_reflection").string();
  setup.nbx = cells;
  setup.nby = 4;
  setup.dx = setup.dy = 1.0;
  setup.stages = 2;
  setup.courant = courant;
  setup.reconstruction = 1;
  setup.level = [](double x, double) { return x < gate ? 1.0 : 0.1; };
  return PROBLEM(setup);
}

// The rows stepped by the splitting with and without the damping of slow borders and by HLL,
// on the block's time steps up to 16.75 s. Every row of the block holds the same values.
struct RUN {
  CHANNEL_ROW damped{{}, {}, [](double hl, double ql, double hr, double qr) {
                       return upwind_splitting(hl, ql, hr, qr, true);
                     }};
  CHANNEL_ROW as_written{{}, {}, [](double hl, double ql, double hr, double qr) {
                           return upwind_splitting(hl, ql, hr, qr, false);
                         }};
  CHANNEL_ROW reference{{}, {}, hll};
  std::vector<double> h, q;  // the block's row 2
  double difference = 0.0;   // between the block and the damped row, values and time steps
  double rows_apart = 0.0;   // between the block's rows
};

RUN run_channel() {
  PROBLEM p = channel_block();
  RUN r;
  // The rows start from the block's depths, which passed through single precision (0.1 m as
  // 0.100000001 m).
  for (CHANNEL_ROW* row : {&r.damped, &r.as_written, &r.reference}) {
    for (int32_t i = 1; i <= cells; ++i) row->h.push_back(p.cell(i, 2).values().previous(2));
    row->q.assign(cells, 0.0);
  }
  p.block->end_time = at;
  while (p.block->current_time < at - 1e-9) {
    const double t = p.block->current_time;
    const double own = r.damped.time_step();
    p.step();
    const double dt = p.block->current_time - t;
    // The last step is shortened to end at 16.75 s.
    if (p.block->current_time < at - 1e-9) r.difference = std::max(r.difference, std::fabs(dt - own));
    for (CHANNEL_ROW* row : {&r.damped, &r.as_written, &r.reference}) row->step(dt);
    for (int32_t i = 1; i <= cells; ++i) {
      const auto v = p.cell(i, 2).values();
      r.difference = std::max({r.difference, std::fabs(v.previous(2) - r.damped.h[i - 1]),
                               std::fabs(v.previous(3) - r.damped.q[i - 1])});
      for (int32_t j : {1, 3, 4})
        r.rows_apart = std::max(r.rows_apart, std::fabs(p.cell(i, j).values().previous(2) - v.previous(2)));
    }
  }
  for (int32_t i = 1; i <= cells; ++i) {
    r.h.push_back(p.cell(i, 2).values().previous(2));
    r.q.push_back(p.cell(i, 2).values().previous(3));
  }
  return r;
}

TEST(BoreReflection, BlockFollowsTheUpwindSplittingAsWritten) {
  const RUN r = run_channel();
  EXPECT_EQ(r.rows_apart, 0.0);
  EXPECT_LT(r.difference, 1e-10);
  // The damping of slow borders is not what lifts the wall cell: without it, 1 mm more.
  EXPECT_NEAR(r.as_written.h[cells - 1], r.h[cells - 1], 2e-3);
}

TEST(BoreReflection, ReflectedDepthAtTheWall) {
  const STOKER_DAM_BREAK exact = stoker_dam_break(1.0, 0.1, g, gate);
  const double h_wall = exact.reflected_depth();
  ASSERT_NEAR(h_wall, 0.9504, 1e-4);
  const RUN r = run_channel();
  // HLL on the same steps: the wall cell at h* within 2 % and at rest (its velocity below 5 %
  // of um), the bore spread over the next cells.
  const double hll_wall = r.reference.h[cells - 1];
  EXPECT_NEAR(hll_wall, h_wall, 0.02 * h_wall);
  EXPECT_LT(std::fabs(r.reference.q[cells - 1] / hll_wall), 0.05 * exact.um);
  // The splitting's wall cell 22 % above h* (the figure of the README), its neighbour below
  // it, running the other way.
  EXPECT_NEAR(r.h[cells - 1], 1.156, 2e-3);
  EXPECT_GT(r.h[cells - 1] / h_wall, 1.2);
  EXPECT_LT(r.h[cells - 2], 0.8 * h_wall);
  EXPECT_LT(r.q[cells - 2] * r.q[cells - 1], 0.0);
}

}  // namespace
}  // namespace nolt::problems
