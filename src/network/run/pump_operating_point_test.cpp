// A pump of each curve kind steps to its operating point in the Newton time loop.
//
//   R1 (suction, fixed head H1) --pump--> J --pipe (L, D, C)--> R2 (fixed head H2)
//
// With no inertia the step is steady: the pump's head gain G(q) = H_J - H1 meets the system
// curve H2 - H1 + 10.67 L q^1.852 / (C^1.852 D^4.8704) (Hazen-Williams, SI units). The test
// finds that q by bisection on the gains written out below from the laws' definitions:
//   power law:   G = C3 - C2 (3600 q)^C1
//   polynomial:  G = -(P1 + P2 y + P3 y^2), y = |q r / N|  (the law gives Hu - Hd)
//   fitted:      G = -P1(x) P2(b), x = n q / b, b the best-efficiency discharge, n the opening
//                factor; P1(x) = (c0 + c2 x^2) S(k1 x) + c1 x and P2(b) = s0 S(k2 b), where
//                S(z) = 2 L(z) - 1 and L(z) = 1 / (1 + exp(-z)) smooth the sign of the even
//                powers.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

constexpr double suction = 10.0, delivery = 25.0;
constexpr double length = 200.0, diameter = 0.3, hazen_williams = 120.0;
constexpr double h0 = 20.0, q0 = 0.05;  // head and discharge of the best-efficiency point

double system_head(double q) {
  return delivery - suction +
         10.67 * length * std::pow(q, 1.852) /
             (std::pow(hazen_williams, 1.852) * std::pow(diameter, 4.8704));
}

double sign_smoothing(double z) { return 2.0 / (1.0 + std::exp(-z)) - 1.0; }

// The discharge where the gain meets the system curve, by bisection.
double operating_point(const std::function<double(double)>& gain) {
  double lo = 1e-6, hi = 2.0 * q0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (gain(mid) > system_head(mid) ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

struct CURVE {
  std::string name;
  std::function<void(PUMP_LINEAR&)> set;
  std::function<double(double)> gain;
};

void set_array(Array1<double>& a, std::initializer_list<double> values) {
  a.deallocate();
  a.allocate(static_cast<int64_t>(values.size()));
  int64_t k = 0;
  for (double v : values) a(++k) = v;
}

std::vector<CURVE> curves() {
  std::vector<CURVE> c;
  // Shut-off head 4/3 h0, h0 at q0, no head at 2 q0, in each law's own form.
  const double c2 = h0 / 3.0 / std::pow(3600.0 * q0, 2.0);
  c.push_back({"power law",
               [c2](PUMP_LINEAR& u) {
                 u.curve_type = 2;
                 set_array(u.head_coefficients, {2.0, c2, 4.0 / 3.0 * h0});
               },
               [c2](double q) { return 4.0 / 3.0 * h0 - c2 * std::pow(3600.0 * q, 2.0); }});
  c.push_back({"polynomial",
               [](PUMP_LINEAR& u) {
                 u.curve_type = 0;
                 set_array(u.head_coefficients, {-4.0 / 3.0 * h0, 0.0, h0 / 3.0});
                 u.head_coefficient_count = 3;
                 u.size_coefficient_count = 0;
                 u.bep_discharge = q0;
               },
               [](double q) { return 4.0 / 3.0 * h0 - h0 / 3.0 * std::pow(q / q0, 2.0); }});
  // The fitted characteristic at full opening and at an opening factor of 0.8, with a linear
  // term and steepnesses that leave the smoothing visible in the answer (k2 b = 2).
  for (const double n : {1.0, 0.8}) {
    const double k1 = 8.0, k2 = 40.0, s0 = 1.1, lin = -1.5;
    c.push_back({std::string("fitted, opening ") + (n == 1.0 ? "1" : "0.8"),
                 [=](PUMP_LINEAR& u) {
                   u.curve_type = -1;
                   set_array(u.head_coefficients, {-4.0 / 3.0 * h0, lin, h0 / 3.0});
                   u.head_coefficient_count = 3;
                   set_array(u.size_coefficients, {s0});
                   u.size_coefficient_count = 1;
                   u.head_steepness = k1;
                   u.size_steepness = k2;
                   u.bep_discharge = q0;
                   u.opening_factor.fill(n);
                 },
                 [=](double q) {
                   const double x = n * q / q0;
                   const double p1 =
                       (-4.0 / 3.0 * h0 + h0 / 3.0 * x * x) * sign_smoothing(k1 * x) + lin * x;
                   return -p1 * s0 * sign_smoothing(k2 * q0);
                 }});
  }
  return c;
}

TEST(NetworkPumpOperatingPoint, EveryCurveKindStepsToItsOperatingPoint) {
  install_network_run_operations();
  for (const CURVE& curve : curves()) {
    const double q = operating_point(curve.gain);
    ASSERT_GT(q, 0.2 * q0) << curve.name;
    for (const bool sparse : {false, true}) {
      NETWORK_CASE c;
      c.stores = {{0.0, suction}, {0.0, delivery}};
      c.junctions = {{0.0, 0.0, delivery + 5.0}};
      c.links = {{3, 2, diameter, length, hazen_williams, 8, q0}};
      c.pumps = {{1, 3, h0, q0, q0}};
      NETWORK_HOLDER h;
      test::build_case(h, c);
      curve.set(h.net.pumps(1));
      h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
      h.net.end_time = 0.0;
      iterate_network_time_steps(h.net);
      const std::string what = curve.name + (sparse ? ", sparse" : ", dense");
      EXPECT_TRUE(test::close(h.net.pumps(1).discharge(1), q, 0.0, 1e-9)) << what;
      EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), q, 0.0, 1e-9)) << what;
      EXPECT_TRUE(test::close(h.net.chamber(3).head(1) - test::atmospheric_head,
                              suction + curve.gain(q), 1e-9, 0.0))
          << what;
    }
  }
}

}  // namespace
}  // namespace nolt
