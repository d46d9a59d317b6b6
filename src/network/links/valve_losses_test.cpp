#include "network/links/valve_losses.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "network/links/pipe_family.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

struct Curve {
  std::string fitting;
  int32_t section_kind;
  std::vector<double> x, y;
  double closed;
};

// The fittings' tables as the valve makers give them.
const std::vector<Curve>& curves() {
  static const std::vector<Curve> c{
      {"vanne_levante", -1,
       {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0},
       {1000, 193, 44.5, 17.8, 8.12, 4.02, 2.08, 0.95, 0.39, 0.09, 0},
       10000},
      {"PRV", 1,
       {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0},
       {1000, 97.8, 35, 10, 4.6, 2.06, 0.98, 0.44, 0.17, 0.06, 0},
       10000},
      {"vanne_papillon", -1,
       {0, 0.06, 0.09, 0.13, 0.23, 0.36, 0.5, 0.58, 0.66, 0.74, 0.83, 0.91, 1},
       {10000, 368, 158, 77.4, 24.9, 9.3, 3.54, 2.16, 1.34, 0.77, 0.45, 0.28, 0},
       0},
      {"vanne_papillon", 2,
       {0, 0.06, 0.09, 0.13, 0.23, 0.36, 0.5, 0.58, 0.66, 0.74, 0.83, 0.91, 1},
       {10000, 751, 256, 118, 32.6, 10.8, 3.91, 2.51, 1.54, 0.9, 0.52, 0.24, 0},
       0},
      {"vanne_robinet", -1,
       {0, 0.11, 0.19, 0.27, 0.35, 0.44, 0.52, 0.6, 0.69, 0.77, 0.85, 0.93, 1},
       {1000, 275, 95.5, 41, 20.7, 11.2, 6.15, 3.45, 1.84, 0.88, 0.31, 0.05, 0},
       1000},
  };
  return c;
}

double loss(const std::string& fitting, int32_t kind, double x) {
  PIPE p;
  return p.compute_local_loss_coefficient(1, fitting, kind, x);
}

TEST(ValveLosses, TablePointsInterpolationAndMonotony) {
  for (const Curve& c : curves()) {
    // An open globe valve adds one velocity head to its seat's table.
    const double body = c.fitting == "vanne_robinet" ? 1.0 : 0.0;
    const auto at = [&](double x) {
      return loss(c.fitting, c.section_kind, x) - (x > 0.0 ? body : 0.0);
    };
    EXPECT_EQ(at(0.0), c.closed) << c.fitting;
    for (size_t i = 1; i < c.x.size(); ++i) {
      EXPECT_TRUE(test::close(at(c.x[i]), c.y[i], 1e-12, 0.0)) << c.fitting << " " << c.x[i];
      const double mid = 0.5 * (c.x[i - 1] + c.x[i]);
      EXPECT_TRUE(test::close(at(mid), 0.5 * (c.y[i - 1] + c.y[i]), 1e-12, 1e-14))
          << c.fitting << " " << mid;
    }
    // Opening further never raises the loss (the closed value aside).
    double previous = at(1e-9);
    for (double x = 0.001; x <= 1.0; x += 0.001) {
      EXPECT_LE(at(x), previous + 1e-12) << c.fitting << " " << x;
      previous = at(x);
    }
    for (double x : {-0.1, 1.2}) EXPECT_EQ(at(x), 0.0) << c.fitting << " " << x;
  }
}

TEST(ValveLosses, EdgeValuesOfEachFitting) {
  EXPECT_TRUE(test::close(gate_valve_loss_coefficient(1, 0.05), 548.9, 1e-12, 0.0));
  EXPECT_TRUE(test::close(gate_valve_loss_coefficient(-1, 0.95), 0.045, 1e-12, 0.0));
  EXPECT_EQ(butterfly_valve_loss_coefficient(1, 0.0), 0.0);
  EXPECT_TRUE(test::close(butterfly_valve_loss_coefficient(1, 0.03), 10000 + 0.5 * (751 - 10000.0),
                          1e-9, 0.0));
  EXPECT_EQ(globe_valve_loss_coefficient(1, 0.0), 1000.0);
  EXPECT_TRUE(test::close(globe_valve_loss_coefficient(2, 0.93), 0.05, 1e-12, 0.0));
  for (double x : {0.0, 0.4, 1.0}) EXPECT_EQ(concentric_bend_loss_coefficient(1, x), 0.0);
  Array1<double> needle(2);
  needle(1) = 2.0;
  needle(2) = -1.5;
  EXPECT_TRUE(test::close(needle_valve_loss_coefficient(1, needle, 0.25), 16.0, 0.0, 1e-14));
  EXPECT_EQ(needle_valve_loss_coefficient(-1, needle, 0.25), 0.0);
}

TEST(ValveLosses, FittingNameSelectsTheCurve) {
  EXPECT_EQ(loss("vanne_levante", 1, 0.1), 97.8);
  EXPECT_EQ(loss("PRV", 1, 0.1), 97.8);
  EXPECT_EQ(loss("coudes_concentriques", 1, 0.1), 0.0);
  // An unknown fitting, and a name that differs in case, have no loss.
  EXPECT_EQ(loss("vanne_inconnue", 1, 0.1), 0.0);
  EXPECT_EQ(loss("Vanne_levante", 1, 0.1), 0.0);
  // The needle law belongs to a valve with its coefficients only.
  EXPECT_EQ(loss("vanne_aiguille", 1, 0.25), 0.0);
  VALVE v;
  EXPECT_EQ(v.compute_local_loss_coefficient(1, "vanne_aiguille", 1, 0.25), 0.0);
  v.needle_coefficients.allocate(2);
  v.needle_coefficients(1) = 2.0;
  v.needle_coefficients(2) = -1.5;
  EXPECT_TRUE(test::close(v.compute_local_loss_coefficient(1, "vanne_aiguille", 1, 0.25), 16.0,
                          0.0, 1e-14));
  VALVE_REGULATED regulated;
  regulated.needle_coefficients = v.needle_coefficients;
  EXPECT_EQ(regulated.compute_local_loss_coefficient(1, "vanne_aiguille", 1, 0.25), 0.0);
}

}  // namespace
}  // namespace nolt
