// Level controllers of a regulated outlet across their gains.
//
// The wet-and-dry step moves the outlet's imposed level x by dt u once per step, u the
// controller's action on the error e = s - x of its own regulated value: with the integral
// I_n = I_(n-1) + dt (e_(n-1) + e_n) / 2,
//
//   e_(n+1) = e_n - dt (kp e_n + ki I_n) - kd (e_n - e_(n-1)),
//
// a linear recurrence whatever the water does, whose characteristic polynomial, with
// a = kp dt, b = ki dt^2 and c = kd, is
//
//   p(L) = L^3 + (a + b / 2 + c - 2) L^2 + (1 - a + b / 2 - 2 c) L + c.
//
// The product of its roots is -kd: from kd = 1 on one root lies on or outside the unit circle
// for every kp, ki and step, so such a controller never settles; it is the control law that
// diverges, not the step. The run's step is held at 0.5 s ("Round Time"), and every gain from
// 0 to 2 by 0.5 settles or diverges as the largest root of p says: below 1 the error falls
// under 1e-6 m, above 1 it grows tenfold, at 1 it keeps its size; without kp and ki the
// error never moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "balanced_reach.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string text(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// The largest magnitude of the roots of L^3 + p2 L^2 + p1 L + p0 (Durand-Kerner).
double spectral_radius(double p2, double p1, double p0) {
  using C = std::complex<double>;
  const auto p = [&](C z) { return ((z + p2) * z + p1) * z + p0; };
  C r[3] = {C(0.4, 0.9), C(0.4, 0.9) * C(0.4, 0.9), C(0.4, 0.9) * C(0.4, 0.9) * C(0.4, 0.9)};
  for (int it = 0; it < 2000; ++it)
    for (int i = 0; i < 3; ++i) {
      C d = 1.0;
      for (int j = 0; j < 3; ++j)
        if (j != i) d *= r[i] - r[j];
      r[i] -= p(r[i]) / d;
    }
  return std::max({std::abs(r[0]), std::abs(r[1]), std::abs(r[2])});
}

TEST(River1dControllerGains, ALevelControllerSettlesOrDivergesAsItsLawSays) {
  constexpr double dt = 0.5, cell = 5.0, slope = 1e-3, q = 5.0, depth = 1.0;
  constexpr int32_t cells = 20;
  constexpr double length = cells * cell;
  constexpr double bed = 10.0;                               // at the outlet vertex
  const double setpoint = bed + 0.5 * slope * cell + depth;  // the last cell's level
  constexpr double offset = 0.005;                           // of the start above the set point
  const std::vector<double> gains = {0.0, 0.5, 1.0, 1.5, 2.0};
  test::RiverThreads threads(1);
  int settled = 0, diverged = 0, held = 0;
  std::ostringstream table;
  for (const double kp : gains)
    for (const double ki : gains)
      for (const double kd : gains) {
        const double a = kp * dt, b = ki * dt * dt, c = kd;
        // Without an integral p(L) = (L - 1) (L^2 + (a + c - 1) L - c), the root 1 that of the
        // integral the controller does not keep.
        const double rho =
            ki == 0.0 ? spectral_radius(a + c - 1.0, -c, 0.0)
                      : spectral_radius(a + 0.5 * b + c - 2.0, 1.0 - a + 0.5 * b - 2.0 * c, c);
        const std::string name = "gains_" + text(kp) + "_" + text(ki) + "_" + text(kd);
        SCOPED_TRACE(name + " radius " + text(rho));
        table << kp << " " << ki << " " << kd << " " << rho << "\n";
        test::RiverFolder f;
        f.folder = test::temp_dir() / name;
        f.reaches = {test::straight_reach(0, 0, bed + slope * length, length, 0, bed, cells)};
        f.write_skeleton();
        auto parameters = test::run_parameters(1e15, 1e15, 2, 0.4);
        parameters[0].second.push_back({"Round Time", text(dt)});
        f.write_parameters(parameters);
        f.write_uniform(".width", 10.0);
        f.write_uniform(".rough", 0.03);
        f.write_uniform(".hini", depth);
        f.write_uniform(".qini", q);
        f.write(".cl", "2\n1 1 1 3 " + text(q) + "\n1 1 -1 8 1\n");
        test::write_file(f.folder / "c.pid", "2\n" + text(setpoint) + "\n" + text(kp) + "\n" +
                                                 text(ki) + "\n" + text(kd) + "\nF\n");
        f.write(".PIDs", "1\n1 '" + (f.folder / "c.pid").string() + "'\n");
        ConsoleCapture quiet;
        auto network = test::read_folder_network<BALANCED_NETWORK<NETWORK_1D_FV_PW_WETANDDRY>>(f);
        network->prepare_time_loop();
        BORDER_FV_1D* outlet = nullptr;
        for (int32_t k = 1; k <= network->borders.size(); ++k)
          if (network->borders(k) && network->borders(k)->control_code == 8)
            outlet = network->borders(k).get();
        ASSERT_NE(outlet, nullptr);
        // The regulated level starts above the set point.
        outlet->extra_values(1) = setpoint + offset;
        // Steps enough for the radius to shrink the error by 1e-8 or grow it by 1e3.
        const double reach_factor = rho < 1.0 ? std::log(1e-8) : std::log(10.0);
        const int32_t steps =
            std::abs(std::log(rho)) < 1e-3
                ? 2000
                : std::min(100000, static_cast<int32_t>(3.0 * reach_factor / std::log(rho)) + 50);
        double error = -offset;
        // A diverging level is followed to ten times its start error, 5 cm, before it moves
        // the water enough to change the step.
        for (int32_t s = 0; s < steps && std::abs(error) <= 10.0 * offset; ++s) {
          network->max_iteration = network->iteration + 1;
          network->end_time = network->current_time + 2.0 * dt;
          network->run_time_loop();
          ASSERT_EQ(network->time_step, dt) << "step " << s;
          error = setpoint - outlet->extra_values(1);
        }
        if (kp == 0.0 && ki == 0.0) {
          // Without a proportional or an integral term nothing moves a constant error: the
          // derivative sees no change (its unstable root -kd is never excited).
          EXPECT_EQ(outlet->extra_values(1), setpoint + offset)
              << "a derivative alone keeps the error";
          ++held;
        } else if (rho < 1.0 - 1e-3) {
          EXPECT_LT(std::abs(error), 1e-6) << "settles";
          ++settled;
        } else if (rho > 1.0 + 1e-3) {
          EXPECT_GT(std::abs(error), 10.0 * offset) << "diverges";
          ++diverged;
        } else {
          EXPECT_GT(std::abs(error), 1e-3 * offset) << "keeps its size";
          EXPECT_LT(std::abs(error), 10.0 * offset) << "keeps its size";
          ++held;
        }
        if (kd >= 1.0) {
          EXPECT_GE(rho, 1.0 - 1e-12) << "the law diverges from kd = 1 on";
        }
      }
  RecordProperty("radii", table.str());
  // Every class occurs: the sweep reaches both sides of the unit circle.
  EXPECT_GT(settled, 0);
  EXPECT_GT(diverged, 0);
  EXPECT_GT(held, 0);
}

}  // namespace
}  // namespace nolt
