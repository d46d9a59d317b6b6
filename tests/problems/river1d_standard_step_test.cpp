// Steady gradually varied flow against the standard-step method.
//
// A rectangular reach of width b, Manning n and bed slope S0, fed with Q and held at the depth
// h_out at its outlet, settles at the profile of
//
//   z1 + h1 + V1^2 / 2g = z2 + h2 + V2^2 / 2g + dx (Sf1 + Sf2) / 2,  Sf = n^2 V^2 / R^(4/3),
//
// stepped here upstream from the outlet on the subcritical branch (h above the critical depth
// (Q^2 / g b^2)^(1/3)) by 1 m steps, so that its own error is far below the scheme's. Far
// upstream it reaches Manning's normal depth Q = A R^(2/3) S0^(1/2) / n. M1 curves (h_out
// above the normal depth) and M2 curves (between the critical and the normal depth) over
// several slopes, roughnesses and discharges: the first-order scheme's depths lie within one
// cell of the profile and the outlet cell's fall (their error below dx (max |dh/dx| + S0)) and
// within 1e-3 of the normal depth where the profile has reached it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double g = 9.81;

bool long_runs() { return std::getenv("NOLT_LONG_RUNS") != nullptr; }

struct Channel {
  double b, n, s0, q;
  double friction_slope(double h) const {
    const double a = b * h, v = q / a, r = a / (b + 2.0 * h);
    return n * n * v * v / std::pow(r, 4.0 / 3.0);
  }
  double energy(double h) const {
    const double v = q / (b * h);
    return h + v * v / (2.0 * g);
  }
  double critical_depth() const { return std::cbrt(q * q / (g * b * b)); }
  double normal_depth() const {
    double lo = 0.0, hi = 100.0;
    for (int k = 0; k < 200; ++k) {
      const double h = 0.5 * (lo + hi);
      (friction_slope(h) < s0 ? hi : lo) = h;
    }
    return 0.5 * (lo + hi);
  }
  // The depth dx upstream of the depth h2, on the subcritical branch, by bisection of the
  // energy balance (the bed there stands S0 dx higher).
  double step_upstream(double h2, double dx) const {
    const double target = energy(h2) - s0 * dx;
    const double hc = critical_depth();
    double lo = hc, hi = h2 + 10.0;
    const auto residual = [&](double h1) {
      return energy(h1) - target - 0.5 * dx * (friction_slope(h1) + friction_slope(h2));
    };
    for (int k = 0; k < 200; ++k) {
      const double h = 0.5 * (lo + hi);
      (residual(h) > 0.0 ? hi : lo) = h;
    }
    return 0.5 * (lo + hi);
  }
};

// The standard-step profile at every metre upstream of the outlet, depth(k) k m upstream.
std::vector<double> standard_step(const Channel& c, double h_out, int32_t metres) {
  std::vector<double> depth{h_out};
  for (int32_t k = 1; k <= metres; ++k) depth.push_back(c.step_upstream(depth.back(), 1.0));
  return depth;
}

// The profile between its metres, linearly.
double profile_at(const std::vector<double>& p, double upstream) {
  const auto k = static_cast<size_t>(std::floor(upstream));
  if (k + 1 >= p.size()) return p.back();
  const double w = upstream - static_cast<double>(k);
  return (1.0 - w) * p[k] + w * p[k + 1];
}

TEST(River1dStandardStep, SteadyProfilesLieWithinACellOfTheStandardStep) {
  struct Row {
    Channel c;
    double ratio;  // h_out over the normal depth
    int32_t cells;
  };
  std::vector<Row> rows = {{{10.0, 0.03, 1e-3, 20.0}, 1.6, 200}, {{10.0, 0.03, 1e-3, 20.0}, 0.8, 200},
                           {{20.0, 0.02, 5e-4, 30.0}, 2.0, 200}, {{5.0, 0.045, 2e-3, 8.0}, 1.3, 200},
                           {{10.0, 0.035, 1e-3, 40.0}, 0.85, 200}};
  if (long_runs())
    rows.insert(rows.end(), {{{10.0, 0.03, 1e-3, 20.0}, 1.6, 800},
                             {{10.0, 0.03, 2e-4, 10.0}, 1.5, 400},
                             {{15.0, 0.025, 3e-3, 60.0}, 0.9, 400}});
  test::RiverThreads threads(1);
  int row_number = 0;
  for (const Row& r : rows) {
    ++row_number;
    // The reach's vector down its bed, or up it from the outlet: the same profile.
    for (const bool up : {false, true}) {
      const std::string name = "standard_step_" + std::to_string(row_number) + (up ? "_drawn_up" : "");
      SCOPED_TRACE(name);
      const Channel& c = r.c;
      const double hn = c.normal_depth();
      const double h_out = r.ratio * hn;
      ASSERT_GT(h_out, 1.1 * c.critical_depth());
      const double length = 5000.0, dx = length / r.cells;
      const auto profile = standard_step(c, h_out, static_cast<int32_t>(length) + 1);
      double steepest = 0.0;
      for (size_t k = 1; k < profile.size(); ++k) steepest = std::max(steepest, std::abs(profile[k] - profile[k - 1]));
      test::RiverFolder f;
      f.folder = test::temp_dir() / name;
      f.reaches = {up ? test::straight_reach(length, 0, 10.0, 0, 0, 10.0 + c.s0 * length, r.cells)
                      : test::straight_reach(0, 0, 10.0 + c.s0 * length, length, 0, 10.0, r.cells)};
      // Water runs along the vector with a discharge above 0.
      const double along = up ? -c.q : c.q;
      f.write_skeleton();
      f.write_parameters(test::run_parameters(long_runs() ? 2e5 : 8e4, 1e15, 2, 0.4));
      f.write_uniform(".width", c.b);
      f.write_uniform(".rough", c.n);
      f.write_uniform(".hini", hn);
      f.write_uniform(".qini", along);
      f.write_conditions({{1, up ? -1 : 1, 3, along}, {1, up ? 1 : -1, 1, h_out}});
      NETWORK_1D_FV_PW network;
      ConsoleCapture quiet;
      ASSERT_NO_THROW(run_network_simulation_1d(network, f.folder.string() + "/", f.name)) << quiet.text();
      double worst = 0.0;
      for (int32_t i = 1; i <= network.node_count; ++i) {
        const NODE_1D_FV& node = *network.nodes(i);
        const double exact = profile_at(profile, length - node.x);
        const double h = *node.section_values(2);
        worst = std::max(worst, std::abs(h - exact));
        EXPECT_TRUE(test::close(node.unknowns(3).start_value, along, 0.0, 1e-8)) << i;
        // Where the profile stands within 1e-4 of the normal depth, so does the scheme.
        if (std::abs(exact - hn) < 1e-4 * hn) { EXPECT_TRUE(test::close(h, hn, 0.0, 1e-3)) << i; }
      }
      // One cell of the profile, and the fall S0 dx of the outlet's cell that its border, on the
      // node's bed, leaves out.
      EXPECT_LE(worst, dx * (steepest + c.s0)) << "dx " << dx << ", steepest dh/dx " << steepest;
    }
  }
}

}  // namespace
}  // namespace nolt
