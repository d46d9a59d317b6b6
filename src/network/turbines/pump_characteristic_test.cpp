#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/turbines/pump.hpp"

namespace nolt {
namespace {

TABULAR_VALUES curve_table(const std::vector<std::pair<double, double>>& points) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(static_cast<int32_t>(points.size()), 2);
  for (size_t i = 0; i < points.size(); ++i) {
    t.values(static_cast<int64_t>(i + 1), 1) = points[i].first;
    t.values(static_cast<int64_t>(i + 1), 2) = points[i].second;
  }
  t.file_name = "P1.pcrv";
  return t;
}

Array1<double> coefficients(std::initializer_list<double> c) {
  Array1<double> a;
  a.allocate(static_cast<int64_t>(c.size()));
  int64_t i = 1;
  for (double v : c) a(i++) = v;
  return a;
}

TEST(PumpCharacteristic, ThreePointsGiveThePowerLawThroughThem) {
  // H = 50 - 0.0125 q^2 through three points; the start values are (2, 0.01171875, 48.75).
  PUMP_LINEAR p;
  p.name = "P1";
  p.set_pump_curve(curve_table({{10, 48.75}, {20, 45}, {40, 30}}));
  EXPECT_EQ(p.curve_type, 2);
  ASSERT_EQ(p.head_coefficients.size(), 3);
  EXPECT_NEAR(p.head_coefficients(1), 2.0, 1e-12);
  EXPECT_NEAR(p.head_coefficients(2), 0.0125, 1e-12);
  EXPECT_NEAR(p.head_coefficients(3), 50.0, 1e-12);
  EXPECT_EQ(p.curve_points.file_name, "P1.pcrv");
  // A curve through three points of a law with another exponent is met at every point.
  PUMP_LINEAR r;
  r.set_pump_curve(curve_table({{5, 60 - 0.3 * std::pow(5, 1.7)},
                                {25, 60 - 0.3 * std::pow(25, 1.7)},
                                {50, 60 - 0.3 * std::pow(50, 1.7)}}));
  for (int32_t i = 1; i <= 3; ++i) {
    const double q = r.curve_points.values(i, 1);
    EXPECT_NEAR(r.head_coefficients(3) - r.head_coefficients(2) * std::pow(q, r.head_coefficients(1)),
                r.curve_points.values(i, 2), 1e-10);
  }
}

TEST(PumpCharacteristic, ACurveFilePathOfMoreThan255CharactersIsKeptWhole) {
  TABULAR_VALUES t = curve_table({{10, 48.75}, {20, 45}, {40, 30}});
  const std::string path = std::string(200, 'a') + "/" + std::string(100, 'b') + "/P1.pcrv";
  t.file_name = path + "   ";
  PUMP_LINEAR p;
  p.set_pump_curve(t);
  EXPECT_EQ(p.curve_points.file_name, path);
  EXPECT_EQ(p.curve_type, 2);
}

TEST(PumpCharacteristic, OtherCountsAndUnusablePointsLeaveThePolynomial) {
  struct Case {
    std::vector<std::pair<double, double>> points;
    bool warns;
  };
  const std::vector<Case> cases = {
      {{{10, 48}, {20, 45}}, false},
      {{{10, 48}, {20, 45}, {30, 40}, {40, 30}}, false},
      {{}, false},
      {{{10, 48}, {10, 45}, {40, 30}}, true},  // two equal discharges
      {{{10, 48}, {20, 45}, {0, 30}}, true},   // the start slope would divide by zero
  };
  for (const Case& c : cases) {
    PUMP_LINEAR p;
    p.name = "PX";
    p.head_coefficients = coefficients({1.0, 2.0});
    p.head_coefficient_count = 2;
    ConsoleCapture capture;
    p.set_pump_curve(curve_table(c.points));
    EXPECT_EQ(p.curve_type, 1) << c.points.size();
    ASSERT_EQ(p.head_coefficients.size(), 2);
    EXPECT_EQ(p.head_coefficients(2), 2.0);
    EXPECT_EQ(p.head_coefficient_count, 2);
    EXPECT_EQ(capture.text().find("WARNING : the curve points of the pump PX") != std::string::npos,
              c.warns);
  }
}

TEST(PumpCharacteristic, ATableWithoutValuesLeavesNoPoints) {
  PUMP_LINEAR p;
  p.set_pump_curve(curve_table({{10, 48.75}, {20, 45}, {40, 30}}));
  TABULAR_VALUES empty;
  empty.init_tabular_values();
  empty.row_count = 3;
  empty.column_count = 2;
  p.set_pump_curve(empty);
  EXPECT_FALSE(p.curve_points.values.is_allocated());
  EXPECT_EQ(p.curve_type, 1);
}

// The pump's own points given back, directly, through the initialiser or through a copy onto
// itself, keep the curve and its power law.
TEST(PumpCharacteristic, ItsOwnPointsGivenBackKeepTheCurve) {
  enum class Road { direct, initialiser, copy };
  for (const Road road : {Road::direct, Road::initialiser, Road::copy}) {
    PUMP_LINEAR p;
    p.set_pump_curve(curve_table({{10, 48.75}, {20, 45}, {40, 30}}));
    if (road == Road::direct) {
      p.set_pump_curve(p.curve_points);
    } else if (road == Road::initialiser) {
      p.initialise_pump(1e-5, {0, 0, 0}, 0.0, 100.0, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, &p.curve_points);
    } else {
      p.copy_pump_to_subnetwork(p);
    }
    const int r = static_cast<int>(road);
    ASSERT_EQ(p.curve_points.row_count, 3) << r;
    ASSERT_TRUE(p.curve_points.values.is_allocated()) << r;
    EXPECT_EQ(p.curve_points.values(2, 1), 20.0) << r;
    EXPECT_EQ(p.curve_points.values(3, 2), 30.0) << r;
    EXPECT_EQ(p.curve_points.file_name, "P1.pcrv") << r;
    EXPECT_EQ(p.curve_type, 2) << r;
    ASSERT_EQ(p.head_coefficients.size(), 3) << r;
    EXPECT_NEAR(p.head_coefficients(2), 0.0125, 1e-12) << r;
    EXPECT_NEAR(p.head_coefficients(3), 50.0, 1e-12) << r;
  }
}

TEST(PumpCharacteristic, SetCharacteristicReplacesOnlyWhatItIsGiven) {
  PUMP_LINEAR p;
  p.head_coefficients = coefficients({1.0, 2.0, 3.0});
  p.head_coefficient_count = 3;
  p.size_coefficients = coefficients({4.0});
  p.size_coefficient_count = 1;
  const std::array<double, 2> bounds{0.5, 1.5};
  p.set_pump_characteristic(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &bounds);
  EXPECT_EQ(p.bep_ratio_bounds, bounds);
  EXPECT_EQ(p.head_coefficient_count, 3);
  EXPECT_EQ(p.size_coefficients(1), 4.0);
  EXPECT_EQ(p.head_steepness, 0.0);

  const std::vector<double> none;
  const std::vector<double> aux{7.0, 8.0};
  const std::array<double, 2> head_pair{10.0, 20.0};
  const std::array<double, 2> size_pair{30.0, 40.0};
  p.set_pump_characteristic(&none, nullptr, &aux, nullptr, &head_pair, &size_pair);
  EXPECT_EQ(p.head_coefficient_count, 0);
  EXPECT_EQ(p.head_coefficients.size(), 0);
  EXPECT_EQ(p.aux_coefficient_count, 2);
  EXPECT_EQ(p.aux_coefficients(2), 8.0);
  EXPECT_EQ(p.size_coefficient_count, 1);
  EXPECT_EQ(p.head_steepness, 10.0);
  EXPECT_EQ(p.aux_steepness, 20.0);
  EXPECT_EQ(p.size_steepness, 30.0);
  EXPECT_EQ(p.aux_size_steepness, 40.0);
  EXPECT_EQ(p.bep_ratio_bounds, bounds);
}

TEST(PumpCharacteristic, TheInitialiserFitsAGivenCurveAndIgnoresTheCoefficients) {
  PUMP_LINEAR p;
  const TABULAR_VALUES t = curve_table({{10, 48.75}, {20, 45}, {40, 30}});
  const Array1<double> c = coefficients({9.0});
  p.initialise_pump(1e-5, {0, 0, 0}, 0.0, 100.0, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, &t, &c);
  EXPECT_EQ(p.curve_type, 2);
  EXPECT_EQ(p.curve_file_name, "P1.pcrv");
  EXPECT_NEAR(p.head_coefficients(3), 50.0, 1e-12);
  PUMP_LINEAR q;
  q.initialise_pump(1e-5, {0, 0, 0}, 0.0, 100.0, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, nullptr, &c);
  EXPECT_EQ(q.curve_type, 4);
  EXPECT_EQ(q.head_coefficient_count, 1);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Three points of H = c3 - c2 q^c1 (q in m3/h): the fit gives back a law through all three,
// far from the start exponent 2 too, and whatever the scale of the discharges and heads.
TEST(PumpFit, ThreePointsGiveTheirCurve) {
  struct CURVE {
    double exponent, shut_off, q1, q2, q3, head_at_q3;
  };
  const CURVE curves[] = {
      {0.5, 40.0, 0.0, 50.0, 100.0, 10.0},
      // Curves of a large city network: the first point far from zero discharge.
      {0.81, 86.0, 360.0, 720.0, 1200.0, 40.0},
      {0.81, 120.0, 300.0, 1800.0, 3000.0, 55.0},
      {0.5, 90.0, 300.0, 400.0, 1000.0, 27.0},
      {1.44, 60.0, 0.0, 90.0, 200.0, 25.0},
      {1.0, 5.0, 0.2, 0.6, 1.0, 1.0},             // a small booster: 1 m3/h, 5 m
      {2.0, 300.0, 0.0, 5000.0, 10000.0, 100.0},  // 10^4 m3/h, 300 m
      {2.0, 50.0, 10.0, 20.0, 40.0, 30.0},
      {2.5, 75.0, 0.0, 30.0, 60.0, 20.0},
      {3.0, 150.0, 750.0, 1200.0, 2500.0, 60.0},
      {0.65, 30.0, 3000.0, 6000.0, 10000.0, 9.0},
      {0.5, 250.0, 1000.0, 7500.0, 10000.0, 75.0},
  };
  for (const CURVE& k : curves) {
    const double c2 = (k.shut_off - k.head_at_q3) / std::pow(k.q3, k.exponent);
    const auto head = [&](double q) { return k.shut_off - c2 * std::pow(q, k.exponent); };
    PUMP_LINEAR p;
    p.name = "P1";
    ConsoleCapture capture;
    p.set_pump_curve(curve_table({{k.q1, head(k.q1)}, {k.q2, head(k.q2)}, {k.q3, head(k.q3)}}));
    const std::string what = "exponent " + std::to_string(k.exponent) + ", q3 " +
                             std::to_string(k.q3) + " m3/h";
    ASSERT_EQ(p.curve_type, 2) << what;
    ASSERT_EQ(p.head_coefficients.size(), 3) << what;
    const Array1<double>& c = p.head_coefficients;
    for (const double q : {k.q1, k.q2, k.q3}) {
      EXPECT_NEAR(c(3) - c(2) * std::pow(q, c(1)), head(q), 1e-6) << what << " at q " << q;
    }
    EXPECT_NEAR(c(1), k.exponent, 1e-6) << what;
    EXPECT_EQ(capture.text().find("WARNING : no law"), std::string::npos) << what;
  }
}

// Points through which no law of the form passes (the middle head outside the other two):
// the pump keeps the least-squares law and says, naming itself, how far it misses each point.
TEST(PumpFit, PointsOfNoPowerLawAreReportedWithTheirMisses) {
  PUMP_LINEAR p;
  p.name = "PU7";
  ConsoleCapture capture;
  p.set_pump_curve(curve_table({{10, 40}, {20, 45}, {40, 30}}));
  EXPECT_EQ(p.curve_type, 2);
  const std::string text = capture.text();
  EXPECT_NE(text.find("WARNING : no law H = c3 - c2 q^c1 passes through the three curve points "
                      "of the pump PU7; the fitted law misses them by "),
            std::string::npos)
      << text;
  const Array1<double>& c = p.head_coefficients;
  double worst = 0.0;
  for (const auto& [q, h] : {std::pair{10.0, 40.0}, {20.0, 45.0}, {40.0, 30.0}}) {
    worst = std::max(worst, std::fabs(c(3) - c(2) * std::pow(q, c(1)) - h));
  }
  EXPECT_GT(worst, 1e-3);
}

}  // namespace
}  // namespace nolt
