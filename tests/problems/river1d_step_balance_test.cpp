// Steady backwater curves of prismatic reaches against the standard step of the scheme's own
// momentum balance.
//
// At rest under a steady inflow Q every cell i of a rectangular reach (width b, Manning n,
// cells of length dx, bed z_i at the cell's middle, level eta = z + h) holds
//
//   Q^2 (1 / A_i - 1 / A_(i-1)) + g (A_i + A_(i+1)) / 2 (eta_(i+1) - eta_i) + g A_i Sf_i dx = 0,
//
// Sf = n^2 V^2 / R^(4/3): the momentum flux of each border taken from its upstream cell, its
// area and level from its downstream cell, the pressure acting on the mean of the two border
// areas. The first cell's inflow border carries Q with the cell's own area and level; an
// outlet holding a depth h_out (a depth, a weir's rating, a critical section) stands at
// z_N + h_out with the area of h_out (the critical section carries its momentum flux on that
// area too, the others on the last cell's); a free outlet stands below the last cell's level by
// Sf_N dx with its area. The system is solved here by Newton's method, started from the
// classical standard-step profile (energy balance, 1 m steps) at the cells' middles, and the
// network's time loop run to rest must give its depths to 1e-6 m, over mild reaches (M1 and
// M2 curves behind a depth, a weir and a critical fall; uniform flow through a free outlet)
// and steep ones (uniform flow: the inflow border carries no depth of its own), different
// roughnesses, discharges and lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double g = 9.81;

std::string number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

struct Rectangle {
  double b, n, q;
  double area(double h) const { return b * h; }
  double friction_slope(double h) const {
    const double a = b * h, v = q / a, r = a / (b + 2.0 * h);
    return n * n * v * v / std::pow(r, 4.0 / 3.0);
  }
  double critical_depth() const { return std::cbrt(q * q / (g * b * b)); }
  double energy(double h) const {
    const double v = q / (b * h);
    return h + v * v / (2.0 * g);
  }
};

// The outlet: a depth (imposed, or a weir's or the critical section's), or a free outlet.
struct Outlet {
  bool free;
  double depth;           // of a held outlet
  bool critical = false;  // a critical section carries its momentum on its own area
};

// The residual of cell i (0-based) of the stepped balance at the depths h.
double cell_residual(const Rectangle& c, const std::vector<double>& z, double dx, const Outlet& out,
                     const std::vector<double>& h, size_t i) {
  const size_t n = h.size();
  const double a = c.area(h[i]);
  const double upstream = i == 0 ? a : c.area(h[i - 1]);
  double a_next = 0.0, eta_next = 0.0, a_momentum = a;
  if (i + 1 < n) {
    a_next = c.area(h[i + 1]);
    eta_next = z[i + 1] + h[i + 1];
  } else if (out.free) {
    a_next = a;
    eta_next = z[i] + h[i] - c.friction_slope(h[i]) * dx;
  } else {
    a_next = c.area(out.depth);
    eta_next = z[i] + out.depth;
    if (out.critical) a_momentum = a_next;
  }
  return c.q * c.q * (1.0 / a_momentum - 1.0 / upstream) +
         g * 0.5 * (a + a_next) * (eta_next - z[i] - h[i]) + g * a * c.friction_slope(h[i]) * dx;
}

// Newton's method on the tridiagonal system, its Jacobian by differences, from h.
std::vector<double> solve_stepped_balance(const Rectangle& c, const std::vector<double>& z,
                                          double dx, const Outlet& out, std::vector<double> h) {
  const size_t n = h.size();
  for (int it = 0; it < 100; ++it) {
    std::vector<double> r(n), lo(n, 0.0), di(n, 0.0), up(n, 0.0);
    for (size_t i = 0; i < n; ++i) r[i] = cell_residual(c, z, dx, out, h, i);
    for (size_t j = 0; j < n; ++j) {
      const double e = 1e-7 * h[j];
      std::vector<double> p = h;
      p[j] += e;
      for (size_t i = j == 0 ? 0 : j - 1; i <= std::min(n - 1, j + 1); ++i) {
        const double d = (cell_residual(c, z, dx, out, p, i) - r[i]) / e;
        (i + 1 == j ? up[i] : i == j ? di[i] : lo[i]) = d;
      }
    }
    // Thomas algorithm.
    for (size_t i = 1; i < n; ++i) {
      const double m = lo[i] / di[i - 1];
      di[i] -= m * up[i - 1];
      r[i] -= m * r[i - 1];
    }
    std::vector<double> d(n);
    d[n - 1] = r[n - 1] / di[n - 1];
    for (size_t i = n - 1; i-- > 0;) d[i] = (r[i] - up[i] * d[i + 1]) / di[i];
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i) {
      h[i] = std::max(0.5 * h[i], h[i] - d[i]);
      largest = std::max(largest, std::abs(d[i]));
    }
    if (largest < 1e-13) break;
  }
  return h;
}

// The classical standard step upstream from the outlet depth by 1 m steps on the subcritical
// branch (the reach's bed falling by s0 per metre), the depth `upstream` metres from the outlet.
double standard_step_depth(const Rectangle& c, double s0, double h_out, double upstream) {
  double h = h_out;
  const double hc = c.critical_depth();
  for (double x = 1.0; x <= upstream; x += 1.0) {
    const double target = c.energy(h) - s0;
    double lo = hc, hi = h + 10.0;
    for (int k = 0; k < 100; ++k) {
      const double m = 0.5 * (lo + hi);
      (c.energy(m) - target - 0.5 * (c.friction_slope(m) + c.friction_slope(h)) > 0.0 ? hi : lo) =
          m;
    }
    h = 0.5 * (lo + hi);
  }
  return h;
}

double normal_depth(const Rectangle& c, double s0) {
  double lo = 1e-6, hi = 100.0;
  for (int k = 0; k < 200; ++k) {
    const double m = 0.5 * (lo + hi);
    (c.friction_slope(m) < s0 ? hi : lo) = m;
  }
  return 0.5 * (lo + hi);
}

struct Row {
  const char* name;
  Rectangle c;
  double s0, length;
  int32_t cells;
  int32_t kind;  // of the outlet: 1 depth, 51 a weir's rating, 4 critical, 5 free
  double ratio;  // of a depth outlet: h_out over the normal depth
};

TEST(River1dStepBalance, SteadyReachesHoldTheSteppedBalanceOfTheirCells) {
  const std::vector<Row> rows = {
      {"m1", {10.0, 0.03, 20.0}, 1e-3, 2000.0, 40, 1, 1.6},
      {"m1_long_rough", {10.0, 0.045, 20.0}, 5e-4, 4000.0, 80, 1, 1.3},
      {"m1_wide_fine", {20.0, 0.02, 30.0}, 5e-4, 2000.0, 100, 1, 2.0},
      {"m2", {10.0, 0.03, 20.0}, 1e-3, 2000.0, 40, 1, 0.8},
      {"m2_small", {5.0, 0.035, 4.0}, 2e-3, 1000.0, 50, 1, 0.85},
      {"weir", {10.0, 0.03, 15.0}, 1e-3, 2000.0, 40, 51, 0.0},
      {"critical_fall", {10.0, 0.03, 20.0}, 1e-3, 2000.0, 40, 4, 0.0},
      {"mild_free", {10.0, 0.03, 20.0}, 1e-3, 1000.0, 20, 5, 0.0},
      {"steep_free", {10.0, 0.02, 20.0}, 2e-2, 1000.0, 40, 5, 0.0},
      {"steep_rough_free", {8.0, 0.04, 12.0}, 5e-2, 500.0, 25, 5, 0.0},
  };
  // The weir: Q = 1.7 b (h - p)^1.5 over a sill of p = 1.2 m, the depth of the rating law
  // h = p + (Q / (1.7 b))^(2/3).
  constexpr double sill = 1.2;
  test::RiverThreads threads(1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Rectangle& c = r.c;
    const double hn = normal_depth(c, r.s0), hc = c.critical_depth();
    const double dx = r.length / r.cells;
    Outlet out{r.kind == 5, 0.0};
    std::string outlet_line;
    if (r.kind == 1) {
      out.depth = r.ratio * hn;
      outlet_line = "1 " + number(out.depth);
    } else if (r.kind == 51) {
      out.depth = sill + std::pow(c.q / (1.7 * c.b), 2.0 / 3.0);
      outlet_line = "51 0\n" + number(1.7 * c.b) + " " + number(sill) + " 1.5";
    } else if (r.kind == 4) {
      out.depth = hc;
      out.critical = true;
      outlet_line = "4 1";
    } else {
      outlet_line = "5 0";
    }
    test::RiverFolder f;
    f.folder = test::temp_dir() / (std::string("step_balance_") + r.name);
    f.reaches = {test::straight_reach(0, 0, 10.0 + r.s0 * r.length, r.length, 0, 10.0, r.cells)};
    f.write_skeleton();
    f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4));
    f.write_uniform(".width", c.b);
    f.write_uniform(".rough", c.n);
    f.write_uniform(".hini", std::max(hn, hc));
    f.write_uniform(".qini", c.q);
    f.write(".cl", "2\n1 1 1 3 " + number(c.q) + "\n1 1 -1 " + outlet_line + "\n");
    ConsoleCapture quiet;
    auto network = test::read_folder_network<NETWORK_1D_FV_PW>(f);
    network->prepare_time_loop();
    // The time loop in runs of 2000 s until no depth moves by 1e-10 m over a run.
    std::vector<double> depth(static_cast<size_t>(r.cells), 0.0);
    std::vector<NODE_1D_FV*> cells;
    for (int32_t i = 1; i <= network->node_count; ++i) cells.push_back(network->nodes(i).get());
    std::sort(cells.begin(), cells.end(),
              [](const NODE_1D_FV* a, const NODE_1D_FV* b) { return a->x < b->x; });
    ASSERT_EQ(cells.size(), depth.size());
    double moved = 1.0;
    for (int run = 0; run < 200 && moved > 1e-10; ++run) {
      network->end_time = network->current_time + 2000.0;
      network->run_time_loop();
      moved = 0.0;
      for (size_t i = 0; i < cells.size(); ++i) {
        const double h = *cells[i]->section_values(2);
        moved = std::max(moved, std::abs(h - depth[i]));
        depth[i] = h;
      }
    }
    ASSERT_LE(moved, 1e-10) << "not at rest";
    // The stepped balance on the network's cells: their beds at their middles.
    std::vector<double> z, start;
    for (const NODE_1D_FV* node : cells) {
      ASSERT_NEAR(node->length, dx, 1e-9);
      const double bed = 10.0 + r.s0 * (r.length - node->x);
      ASSERT_NEAR(node->unknowns(1).start_value, bed, 1e-9);
      z.push_back(bed);
      const double sub =
          out.free ? hn : standard_step_depth(c, r.s0, out.depth, r.length - node->x);
      start.push_back(r.s0 * 1.0 > c.friction_slope(hc) ? hn : sub);
    }
    const std::vector<double> exact = solve_stepped_balance(c, z, dx, out, start);
    double worst = 0.0;
    for (size_t i = 0; i < cells.size(); ++i) {
      double residual = cell_residual(c, z, dx, out, exact, i);
      EXPECT_LT(std::abs(residual), 1e-9 * c.q * c.q / c.area(exact[i])) << "cell " << i;
      worst = std::max(worst, std::abs(depth[i] - exact[i]));
      EXPECT_NEAR(depth[i], exact[i], 1e-6) << "cell " << i << " at x " << cells[i]->x;
      EXPECT_NEAR(cells[i]->unknowns(3).start_value, c.q, 1e-9 * c.q) << "cell " << i;
    }
    RecordProperty(r.name, number(worst));
  }
}

// The steady-state driver reaches the same balance: the channel fed with Q on its first node
// behind a closed end (whose cell then holds the same balance, the lateral inflow's momentum
// standing for the inflow border's), its outlet held at 3 m, on an M1 curve (20 m3/s) and an
// M2 curve (60 m3/s), with and without the accelerator.
TEST(River1dStepBalance, TheSteadyStateDriverReachesTheSteppedBalance) {
  constexpr double s0 = 1e-3, length = 2000.0, h_out = 3.0;
  constexpr int32_t cells = 40;
  test::RiverThreads threads(1);
  for (const double q : {20.0, 60.0})
    for (const int32_t accelerator : {1, 0}) {
      const std::string name =
          "step_balance_driver_" + number(q) + "_" + std::to_string(accelerator);
      SCOPED_TRACE(name);
      const Rectangle c{10.0, 0.03, q};
      ConsoleCapture quiet;
      auto network = test::initialised_channel<NETWORK_1D_FV_PW>(
          name, cells, length, s0, [](double) { return 2.0; }, 1, h_out);
      test::feed_first_node(*network, q);
      DYNAMIC_LIST_OF_GROUP settings = test::driver_settings(0, 1, accelerator, 1e-12);
      int32_t status = -1;
      network->iterate_till_converged(settings, &status);
      EXPECT_EQ(status, 0);
      std::vector<NODE_1D_FV*> nodes;
      for (int32_t i = 1; i <= network->node_count; ++i) nodes.push_back(network->nodes(i).get());
      std::sort(nodes.begin(), nodes.end(),
                [](const NODE_1D_FV* a, const NODE_1D_FV* b) { return a->x < b->x; });
      std::vector<double> z, start;
      for (const NODE_1D_FV* node : nodes) {
        ASSERT_NEAR(node->unknowns(1).start_value, 10.0 - s0 * node->x, 1e-9);
        z.push_back(node->unknowns(1).start_value);
        start.push_back(standard_step_depth(c, s0, h_out, length - node->x));
      }
      const std::vector<double> exact =
          solve_stepped_balance(c, z, length / cells, Outlet{false, h_out}, start);
      double worst = 0.0, rise = 0.0;
      for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_NEAR(*nodes[i]->section_values(2), exact[i], 1e-6) << "cell " << i;
        EXPECT_NEAR(nodes[i]->unknowns(3).start_value, q, 1e-9 * q) << "cell " << i;
        worst = std::max(worst, std::abs(*nodes[i]->section_values(2) - exact[i]));
        rise = std::max(rise, std::abs(exact[i] - exact.front()));
      }
      // A curve, not a uniform flow.
      EXPECT_GT(rise, 0.3);
      RecordProperty(name, number(worst));
    }
}

}  // namespace
}  // namespace nolt
