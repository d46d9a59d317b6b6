#include "hydrology/soils/soil_laws.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/soils/soil_properties.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;

DEFAULT_VG_SOILS textures() {
  DEFAULT_VG_SOILS d;
  d.fill_default_van_genuchten_soils();
  return d;
}

// Closed forms of van Genuchten (1980), written from the published formulas.
double theta_closed(const VANGENUCHTEN_PARAMS& t, double h) {
  return t.theta_r +
         (t.theta_s - t.theta_r) * std::pow(1.0 + std::pow(t.alpha * std::fabs(h), t.n), 1.0 / t.n - 1.0);
}
double k_closed(const VANGENUCHTEN_PARAMS& t, double theta) {
  const double m = 1.0 - 1.0 / t.n;
  const double se = (theta - t.theta_r) / (t.theta_s - t.theta_r);
  const double b = 1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m);
  return t.k_sat[0] * std::sqrt(se) * b * b;
}

std::vector<double> heads(double from, double to, int count) {
  std::vector<double> h;
  for (int i = 0; i < count; ++i) {
    h.push_back(-std::exp(std::log(-from) + (std::log(-to) - std::log(-from)) * i / (count - 1)));
  }
  return h;
}

TEST(VanGenuchtenLaw, RetentionAndConductivityFollowTheClosedFormsForEveryTexture) {
  DEFAULT_VG_SOILS d = textures();
  for (int32_t i = 1; i <= 12; ++i) {
    VANGENUCHTEN_PARAMS& t = d.textures(i);
    for (double h : heads(-0.01, -100.0, 41)) {
      const double theta = t.water_content(h);
      EXPECT_TRUE(close(theta, theta_closed(t, h), 0.0, 1e-14)) << t.name << " h " << h;
      EXPECT_TRUE(close(t.conductivity_from_head(h, 2), k_closed(t, theta_closed(t, h)), 0.0, 1e-14))
          << t.name << " h " << h;
      // The capacity is dθ/dh, here against a central difference of the closed form.
      const double dh = 1e-5 * std::fabs(h);
      const double fd = (theta_closed(t, h + dh) - theta_closed(t, h - dh)) / (2 * dh);
      EXPECT_TRUE(close(t.moisture_capacity(theta), fd, 0.0, 1e-6)) << t.name << " h " << h;
    }
  }
}

TEST(VanGenuchtenLaw, HeadSearchesGiveBackTheHead) {
  DEFAULT_VG_SOILS d = textures();
  ConsoleCapture capture;
  for (int32_t i = 1; i <= 12; ++i) {
    VANGENUCHTEN_PARAMS& t = d.textures(i);
    for (double h0 : heads(-0.05, -10.0, 13)) {
      EXPECT_TRUE(close(t.head_from_water_content(t.water_content(h0)), h0, 0.0, 1e-8))
          << t.name << " h0 " << h0;
      EXPECT_TRUE(close(t.head_from_conductivity(t.conductivity_from_head(h0, 3), 3), h0, 0.0, 1e-8))
          << t.name << " h0 " << h0;
    }
  }
  EXPECT_EQ(capture.text(), "");  // no search reached its bound
}

TEST(VanGenuchtenLaw, TargetsAtTheEndsOfTheCurveNeedNoSearch) {
  VANGENUCHTEN_PARAMS t = textures().textures(4);
  ConsoleCapture capture;
  EXPECT_EQ(t.head_from_water_content(t.theta_s), 0.0);
  EXPECT_EQ(t.head_from_water_content(t.theta_s + 0.01), 0.0);
  EXPECT_EQ(t.head_from_conductivity(t.k_sat[0], 1), 0.0);
  EXPECT_EQ(t.head_from_water_content(t.theta_r), -1e20);
  EXPECT_EQ(t.head_from_water_content(t.theta_r - 0.01), -1e20);
  EXPECT_EQ(t.head_from_conductivity(0.0, 1), -1e20);
  EXPECT_EQ(t.head_from_conductivity(-1e-9, 1), -1e20);
  EXPECT_EQ(capture.text(), "");
}

TEST(VanGenuchtenLaw, ASearchThatCannotConvergeStopsAtItsBoundWithAWarning) {
  VANGENUCHTEN_PARAMS t = textures().textures(1);
  t.alpha = std::nan("");
  ConsoleCapture capture;
  (void)t.head_from_water_content(0.2);
  EXPECT_NE(capture.text().find("WARNING"), std::string::npos);
  EXPECT_NE(capture.text().find("head_from_water_content of Sand"), std::string::npos);
  EXPECT_NE(capture.text().find("200"), std::string::npos);
}

// Far down the dry end the conductivity curve flattens to rounding: the Newton slope vanishes
// and the search must stop at a real head, drier than any it passed, with a warning.
TEST(VanGenuchtenLaw, ConductivityTargetsWhereTheSlopeVanishesGiveARealDryHead) {
  const DEFAULT_VG_SOILS d = textures();
  for (int32_t k = 1; k <= 12; ++k) {
    VANGENUCHTEN_PARAMS t = d.textures(k);
    for (const double relative : {1e-300, 1e-200, 1e-120}) {
      SCOPED_TRACE(t.name + " " + std::to_string(relative));
      ConsoleCapture capture;
      const double h = t.head_from_conductivity(relative * t.k_sat[0], 1);
      EXPECT_TRUE(std::isfinite(h)) << h;
      EXPECT_LT(h, -10.0);
    }
  }
}

TEST(VanGenuchtenLaw, GuardsOfTheFunctions) {
  const double tr = 0.078, ts = 0.43, a = 3.6, n = 1.56, ks = 2.89e-6;
  EXPECT_EQ(vg_water_content(0.0, tr, ts, a, n), ts);
  EXPECT_EQ(vg_water_content(2.0, tr, ts, a, n), ts);
  EXPECT_EQ(vg_water_content(-2e20, tr, ts, a, n), tr);
  EXPECT_EQ(vg_effective_saturation(0.0, a, n), 1.0);
  EXPECT_EQ(vg_effective_saturation(-2e20, a, n), 0.0);
  EXPECT_EQ(vg_moisture_capacity(tr, ts, tr, n, a), 1e-10);
  EXPECT_EQ(vg_moisture_capacity(tr - 0.01, ts, tr, n, a), 1e-10);
  EXPECT_EQ(vg_moisture_capacity(ts, ts, tr, n, a), 0.0);
  EXPECT_EQ(mualem_vg_conductivity(ts, ts, tr, n, ks), ks);
  EXPECT_EQ(mualem_vg_conductivity(ts + 0.1, ts, tr, n, ks), ks);
  EXPECT_EQ(mualem_vg_conductivity(tr, ts, tr, n, ks), 0.0);
  EXPECT_EQ(vg_conductivity_slope(0.0, tr, ts, a, n, ks), 0.0);
  // The slope is dK/dh along the curve: a central difference of K(h).
  for (double h : {-0.05, -0.5, -3.0}) {
    const double dh = 1e-6 * std::fabs(h);
    const auto K = [&](double x) {
      return mualem_vg_conductivity(vg_water_content(x, tr, ts, a, n), ts, tr, n, ks);
    };
    EXPECT_TRUE(close(vg_conductivity_slope(h, tr, ts, a, n, ks), (K(h + dh) - K(h - dh)) / (2 * dh),
                      0.0, 1e-6)) << h;
  }
}

TEST(VanGenuchtenLaw, FactorShrinksTheRetentionRangeTowardsTheCentre) {
  VANGENUCHTEN_PARAMS t = textures().textures(5);
  for (double h : {-0.1, -1.0, -10.0}) {
    EXPECT_EQ(t.water_content(h, 1.0, 0.3), t.water_content(h));
    EXPECT_EQ(t.water_content(h, 0.0, 0.3), 0.3);
    const double theta = t.water_content(h);
    EXPECT_EQ(t.moisture_capacity(theta, 1.0, 0.3), t.moisture_capacity(theta));
  }
}

TEST(VanGenuchtenLaw, CharacteristicHeadIsAQuarterOfTheInflectionHead) {
  DEFAULT_VG_SOILS d = textures();
  for (int32_t i = 1; i <= 12; ++i) {
    VANGENUCHTEN_PARAMS& t = d.textures(i);
    // The inflection of θ(h) is where the capacity as a function of h peaks.
    const double hi = -4.0 * t.characteristic_value();
    const auto cap = [&](double h) { return t.moisture_capacity(theta_closed(t, h)); };
    EXPECT_GT(cap(hi), cap(hi * 1.001)) << t.name;
    EXPECT_GT(cap(hi), cap(hi * 0.999)) << t.name;
  }
}

TEST(VanGenuchtenLaw, CharacteristicHeadsOfTheTexturesSitAt95And5PerCent) {
  DEFAULT_VG_SOILS d = textures();
  for (int32_t i = 1; i <= 12; ++i) {
    VANGENUCHTEN_PARAMS& t = d.textures(i);
    const double delta = t.theta_s - t.theta_r;
    EXPECT_GT(t.head_wet, t.head_dry) << t.name;
    EXPECT_TRUE(close(t.head_span, t.head_wet - t.head_dry, 0.0, 1e-15)) << t.name;
    EXPECT_TRUE(close(theta_closed(t, t.head_wet), t.theta_r + 0.95 * delta, 0.0, 1e-9)) << t.name;
    EXPECT_TRUE(close(theta_closed(t, t.head_dry), t.theta_r + 0.05 * delta, 0.0, 1e-9)) << t.name;
  }
}

TEST(VanGenuchtenLaw, ConductivityIntegralMatchesACompositeSimpsonRule) {
  DEFAULT_VG_SOILS d = textures();
  for (int32_t i : {4, 11}) {  // loam, clay
    const VANGENUCHTEN_PARAMS& t = d.textures(i);
    const double a = -10.0, b = -0.01;
    const int intervals = 200000;
    const double step = (b - a) / intervals;
    double sum = 0.0;
    for (int k = 0; k <= intervals; ++k) {
      const double w = (k == 0 || k == intervals) ? 1.0 : (k % 2 ? 4.0 : 2.0);
      sum += w * k_closed(t, theta_closed(t, a + k * step));
    }
    const double simpson = sum * step / 3.0;
    EXPECT_TRUE(close(integrate_vg_conductivity(a, b, t.theta_s, t.theta_r, t.n, t.alpha, t.k_sat[0]),
                      simpson, 0.0, 1e-7)) << t.name;
    EXPECT_TRUE(close(integrate_vg_conductivity(b, a, t.theta_s, t.theta_r, t.n, t.alpha, t.k_sat[0]),
                      -simpson, 0.0, 1e-7)) << t.name;
  }
}

TEST(VanGenuchtenLaw, PlotWritesTheRetentionAndConductivityScripts) {
  VANGENUCHTEN_PARAMS t = textures().textures(1);
  t.plot_soil_law(-5.0);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(test::temp_dir())) {
    names.push_back(e.path().filename().string());
  }
  const auto has = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // One ".plt" each, not the name's own suffix doubled.
  EXPECT_TRUE(has("Sand-theta.plt")) << names.size();
  EXPECT_TRUE(has("Sand-perm.plt"));
  EXPECT_FALSE(has("Sand-theta.plt.plt"));
}


// Capillary drive of a Van Genuchten m and α (m), from its published fit.
double drive(double m, double alpha) {
  return (2.0 / alpha) * (0.046 * m + 2.07 * m * m + 19.5 * m * m * m) /
         (1.0 + 4.7 * m + 16.0 * m * m);
}

TEST(LinearSoilLaws, TwoSegmentLawFromNamedValues) {
  LINEAR_PARAMS law;
  const double m = 1.0 - 1.0 / 1.56, hc = drive(m, 3.6);
  law.set_named_law("  Loam  ", {2e-6, 3e-6, 4e-6}, 0.078, 0.43, m, 3.6);
  EXPECT_EQ(law.name, "Loam");
  EXPECT_TRUE(close(law.h_break, -hc, 0.0, 1e-15));
  EXPECT_EQ(law.water_content(0.0), 0.43);
  EXPECT_EQ(law.water_content(1.0), 0.43);
  EXPECT_TRUE(close(law.water_content(-hc), 0.078 + 1e-8, 0.0, 1e-15));
  EXPECT_TRUE(close(law.water_content(-99999.0), 0.078, 0.0, 1e-15));
  EXPECT_LT(law.water_content(-200000.0), 0.078);  // the lower line runs on below θr
  EXPECT_EQ(law.head_from_water_content(0.43), 0.0);
  // The lower segment rises 1e-8 over 1e5 m: a rounding of θr + 1e-8 moves its head by 1e-4 m.
  EXPECT_TRUE(close(law.head_from_water_content(0.078 + 1e-8), -hc, 1e-3, 0.0));
  EXPECT_EQ(law.head_from_water_content(0.078), -99999.0);
  // Halfway up the upper segment, and continuity at θs.
  const double mid = 0.078 + 1e-8 + 0.5 * (0.43 - 0.078 - 1e-8);
  EXPECT_TRUE(close(law.water_content(-hc / 2), mid, 0.0, 1e-14));
  EXPECT_TRUE(close(law.head_from_water_content(mid), -hc / 2, 1e-12, 0.0));
  EXPECT_LT(law.head_from_water_content(0.43 - 1e-9), 0.0);
  EXPECT_GT(law.head_from_water_content(0.43 - 1e-9), -1e-6);
  EXPECT_TRUE(close(law.moisture_capacity(0.3), (0.43 - 0.078 - 1e-8) / hc, 0.0, 1e-14));
  EXPECT_EQ(law.moisture_capacity(0.43), 0.0);
  EXPECT_TRUE(close(law.moisture_capacity(0.078), 1e-8 / (99999.0 - hc), 0.0, 1e-8));
  EXPECT_EQ(law.conductivity(0.43, 2), 3e-6);
  EXPECT_EQ(law.conductivity(0.5, 2), 3e-6);
  EXPECT_EQ(law.conductivity(0.078, 1), 0.0);
  EXPECT_LT(law.conductivity(0.05, 1), 0.0);
  EXPECT_TRUE(close(law.head_from_conductivity(2e-6, 3), law.head_from_water_content(0.078 + 0.5 * 0.352), 0, 1e-14));
  EXPECT_EQ(law.characteristic_value(), 99999.0 / 4);
  EXPECT_TRUE(close(linear_relative_saturation(-hc / 2, 0.078, 0.078 + 1e-8, 0.43, 0.0, -hc, -99999.0),
                    (mid - 0.078) / (0.43 - 0.078), 0.0, 1e-14));
  EXPECT_EQ(linear_relative_saturation(0.0, 0.078, 0.078 + 1e-8, 0.43, 0.0, -hc, -99999.0), 1.0);
  // 95 % and 5 % of the range.
  EXPECT_TRUE(close(law.water_content(law.head_wet), 0.078 + 0.95 * 0.352, 0.0, 1e-13));
  EXPECT_TRUE(close(law.water_content(law.head_dry), 0.078 + 0.05 * 0.352, 0.0, 1e-13));
  EXPECT_EQ(law.head_span, std::fabs(law.head_wet - law.head_dry));
}

TEST(LinearSoilLaws, UnboundedLawFromNamedValues) {
  LINEAR_UNBOUNDED_PARAMS law;
  const double m = 1.0 - 1.0 / 2.68, hc = drive(m, 14.5);
  law.set_named_law("Sand", {8e-5, 8e-5, 8.25e-5}, 0.045, 0.43, m, 14.5);
  EXPECT_TRUE(close(law.water_content(-hc), 0.0, 1e-16, 0.0));
  EXPECT_EQ(law.water_content(0.0), 0.43);
  EXPECT_GT(law.water_content(1.0), 0.43);  // never clipped
  EXPECT_EQ(law.moisture_capacity(0.1), 0.43 / hc);
  EXPECT_TRUE(close(law.conductivity(0.045, 1), 0.0, 1e-20, 0.0));
  EXPECT_TRUE(close(law.conductivity(0.43, 1), 8.25e-5, 0.0, 1e-15));
  EXPECT_TRUE(close(law.head_from_water_content(0.2), (0.2 - 0.43) * hc / 0.43, 0.0, 1e-14));
  // Inverts K / Ks as a relative saturation.
  EXPECT_TRUE(close(law.head_from_conductivity(4e-5, 1),
                    law.head_from_water_content(0.045 + 0.5 * 0.385), 0.0, 1e-14));
  EXPECT_EQ(law.characteristic_value(), 9999.0);
}

TEST(LinearSoilLaws, UnboundedLawFromVanGenuchtenIsNotCoded) {
  LINEAR_UNBOUNDED_PARAMS law;
  law.theta_slope = 0.1;
  law.k_slope = 1e-6;
  law.theta_intercept = 0.3;
  law.k_intercept = -1e-8;
  ConsoleCapture capture;
  law.initialise_from_VanGenuchten("x", {1, 1, 1}, 0.05, 0.4, -1, 0, 3.6, 1.56);
  EXPECT_EQ(capture.text(), " initialise_Linear_unbounded_from_VanGenuchten non codee !!\n");
  EXPECT_EQ(law.theta_slope, 0.1);
  EXPECT_EQ(law.k_slope, 1e-6);
  EXPECT_EQ(law.theta_intercept, 0.3);
  EXPECT_EQ(law.k_intercept, -1e-8);
  EXPECT_EQ(law.theta_s, 0.4);
}

TEST(LinearSoilLaws, ByPartsLawFromLoamFollowsItsLines) {
  LINEAR_BYPARTS_PARAMS law;
  const double tr = 0.078, ts = 0.43, d = ts - tr;
  law.initialise_from_VanGenuchten("Loam", {2.89e-6, 2.89e-6, 2.89e-6}, tr, ts, -7, -0.1, 3.6, 1.56);
  const auto& a = law.segment_slope;
  const auto& b = law.segment_intercept;
  EXPECT_EQ(law.head_span, 0.0);
  EXPECT_EQ(law.head_wet, 0.0);
  EXPECT_EQ(law.head_dry, 0.0);
  EXPECT_LT(law.head_mid, law.head_top);
  EXPECT_EQ(law.head_bottom, 5 * law.head_mid);
  // Line 2 runs through θs at head_top and θr + 0.2 Δ at head_mid; line 3 from there to θr at
  // head_bottom.
  EXPECT_TRUE(close(a[1] * law.head_top + b[1], ts, 0.0, 1e-14));
  EXPECT_TRUE(close(a[1] * law.head_mid + b[1], tr + 0.2 * d, 0.0, 1e-14));
  EXPECT_TRUE(close(a[2] * law.head_mid + b[2], tr + 0.2 * d, 0.0, 1e-14));
  EXPECT_TRUE(close(a[2] * law.head_bottom + b[2], tr, 1e-15, 1e-14));
  // Line 2 is at least as steep as the retention curve at its inflection.
  const double hi = -std::pow(0.56 / 1.56, 1 / 1.56) / 3.6;
  EXPECT_GE(a[1], vg_moisture_capacity(vg_water_content(hi, tr, ts, 3.6, 1.56), ts, tr, 1.56, 3.6));
  EXPECT_TRUE(close(law.water_content(law.head_top + 0.5), ts, 1e-3, 0.0));
  EXPECT_TRUE(close(law.water_content(3 * law.head_bottom), tr, 1e-3, 0.0));
  EXPECT_EQ(law.head_from_water_content(ts), law.head_top);
  EXPECT_EQ(law.head_from_water_content(tr), 3 * law.head_mid);
  EXPECT_TRUE(close(law.head_from_water_content(tr + 0.1 * d), (tr + 0.1 * d - b[2]) / a[2], 0, 1e-15));
  EXPECT_TRUE(close(law.head_from_water_content(tr + 0.6 * d), (tr + 0.6 * d - b[1]) / a[1], 0, 1e-15));
  EXPECT_TRUE(close(law.conductivity(ts + 0.1, 1), (ts + 0.1 - tr) / d * 2.89e-6, 0.0, 1e-15));
  EXPECT_TRUE(close(law.characteristic_value(), std::fabs(law.head_top - law.head_mid) / 4, 0, 1e-15));

  // The capacity reads the weights of the last water_content call, whatever θ it is given.
  const double wet = law.head_top + 0.5, mid = 0.5 * (law.head_top + law.head_mid);
  law.water_content(wet);
  const double c_wet = law.moisture_capacity(0.2);
  EXPECT_TRUE(close(c_wet, 0.0, 1e-6, 0.0));  // line 1 is flat
  law.water_content(mid);
  const double c_mid = law.moisture_capacity(0.2);
  EXPECT_TRUE(close(c_mid, a[1], 0.0, 1e-6));
  EXPECT_EQ(law.moisture_capacity(0.42), c_mid);
  law.water_content(wet);
  law.water_content(mid);
  EXPECT_EQ(law.moisture_capacity(0.1), c_mid);
}

// Each transition is line j plus (a_j - a_j+1) ln(1 + exp(s)) / k_j, evaluated as written, and
// the three are blended by the two blend curves: the water content at any head is that sum.
TEST(LinearSoilLaws, ByPartsWaterContentIsTheBlendOfTheThreeTransitions) {
  LINEAR_BYPARTS_PARAMS law;
  law.initialise_from_VanGenuchten("Loam", {2.89e-6, 2.89e-6, 2.89e-6}, 0.078, 0.43, -7, -0.1, 3.6,
                                   1.56);
  const auto& a = law.segment_slope;
  const auto& b = law.segment_intercept;
  const double span = law.head_top - law.head_bottom;
  for (int i = 0; i <= 4000; ++i) {
    const double h = law.head_bottom - 0.5 * span + 2.0 * span * i / 4000.0;
    double t[3];
    for (size_t j = 0; j < 3; ++j) {
      const double k = law.break_curve[j].rate;
      const double s = -k * (h - law.break_curve[j].midpoint);
      t[j] = s > 20.0 ? a[j + 1] * h + b[j + 1]
                      : a[j] * h + b[j] + (a[j] - a[j + 1]) * std::log(1.0 + std::exp(s)) / k;
    }
    const double v1 = law.blend_curve[0].logistic5_value(h);
    const double v2 = law.blend_curve[1].logistic5_value(h);
    EXPECT_EQ(law.water_content(h), t[0] * v1 + t[1] * (1.0 - v1) * v2 + t[2] * (1.0 - v2)) << h;
  }
}

TEST(LinearSoilLaws, LinearLawFromVanGenuchtenKeepsItsHeads) {
  LINEAR_PARAMS law;
  law.initialise_from_VanGenuchten(std::string(70, 'n'), {1e-6, 1e-6, 1e-6}, 0.1, 0.4, -3.0, -0.2, 9, 9);
  EXPECT_EQ(law.name.size(), 50u);
  EXPECT_EQ(law.h_break, -3.0);
  EXPECT_EQ(law.h_sat, -0.2);
  EXPECT_EQ(law.h_res, -99999.0);
  EXPECT_EQ(law.dtheta, 1e-8);
  EXPECT_EQ(law.conductivity_from_head(-0.1, 1), 1e-6);
}

// Each kind's implementing procedures answer as its operations, on a law set up the usual way.
TEST(SoilLawProcedures, ProcedureNamesAnswerAsTheOperationsOfTheirKind) {
  DEFAULT_VG_SOILS d = textures();
  VANGENUCHTEN_PARAMS vg = d.textures(5);
  LINEAR_PARAMS lin;
  lin.set_named_linear_law("Loam", {2e-6, 3e-6, 4e-6}, 0.078, 0.43, 1.0 - 1.0 / 1.56, 3.6);
  LINEAR_UNBOUNDED_PARAMS unb;
  unb.set_named_linear_unbounded_law("Loam", {2e-6, 3e-6, 4e-6}, 0.078, 0.43, 1.0 - 1.0 / 1.56,
                                     3.6);
  LINEAR_BYPARTS_PARAMS bp;
  bp.initialise_linear_byparts_from_vangenuchten("Loam", {2.89e-6, 2.89e-6, 2.89e-6}, 0.078, 0.43,
                                                 -7, -0.1, 3.6, 1.56);
  const double h = -0.7, theta = 0.3, k = 1e-7;
  struct Row {
    const char* name;
    double by_procedure;
    double by_operation;
  };
  const Row rows[] = {
      {"vg conductivity", vg.conductivity_vangenuchten_law(theta, 2), vg.conductivity(theta, 2)},
      {"vg water content", vg.water_content_vangenuchten_law(h, 0.5, 0.2),
       vg.water_content(h, 0.5, 0.2)},
      {"vg capacity", vg.moisture_capacity_vangenuchten_law(theta), vg.moisture_capacity(theta)},
      {"vg head of k", vg.head_from_conductivity_vangenuchten_law(k, 1),
       vg.head_from_conductivity(k, 1)},
      {"vg head of theta", vg.head_from_water_content_vangenuchten_law(theta),
       vg.head_from_water_content(theta)},
      {"vg characteristic", vg.characteristic_head_vangenuchten_law(), vg.characteristic_value()},
      {"shared k of h", vg.conductivity_from_head_soil_law(h, 3), vg.conductivity_from_head(h, 3)},
      {"linear conductivity", lin.conductivity_linear_law(theta, 1), lin.conductivity(theta, 1)},
      {"linear water content", lin.water_content_linear_law(h), lin.water_content(h)},
      {"linear capacity", lin.moisture_capacity_linear_law(theta), lin.moisture_capacity(theta)},
      {"linear head of k", lin.head_from_conductivity_linear_law(k, 1),
       lin.head_from_conductivity(k, 1)},
      {"linear head of theta", lin.head_from_water_content_linear_law(theta),
       lin.head_from_water_content(theta)},
      {"linear characteristic", lin.characteristic_value_linear_law(), lin.characteristic_value()},
      {"unbounded conductivity", unb.conductivity_linear_unbounded_law(theta, 1),
       unb.conductivity(theta, 1)},
      {"unbounded water content", unb.water_content_linear_unbounded_law(h), unb.water_content(h)},
      {"unbounded capacity", unb.moisture_capacity_linear_unbounded_law(theta),
       unb.moisture_capacity(theta)},
      {"unbounded head of k", unb.head_from_conductivity_linear_unbounded_law(k, 1),
       unb.head_from_conductivity(k, 1)},
      {"unbounded head of theta", unb.head_from_water_content_linear_unbounded_law(theta),
       unb.head_from_water_content(theta)},
      {"unbounded characteristic", unb.characteristic_value_linear_unbounded_law(),
       unb.characteristic_value()},
      {"byparts conductivity", bp.conductivity_linear_byparts_law(theta, 1),
       bp.conductivity(theta, 1)},
      {"byparts water content", bp.water_content_linear_byparts_law(h), bp.water_content(h)},
      {"byparts capacity", bp.moisture_capacity_linear_byparts_law(theta),
       bp.moisture_capacity(theta)},
      {"byparts head of k", bp.head_from_conductivity_linear_byparts_law(k, 1),
       bp.head_from_conductivity(k, 1)},
      {"byparts head of theta", bp.head_from_water_content_linear_byparts_law(theta),
       bp.head_from_water_content(theta)},
      {"byparts characteristic", bp.characteristic_value_linear_byparts_law(),
       bp.characteristic_value()},
  };
  for (const Row& r : rows) EXPECT_EQ(r.by_procedure, r.by_operation) << r.name;
  // The set-ups under their procedure names do what the operations do.
  LINEAR_PARAMS lin2;
  lin2.set_named_law("Loam", {2e-6, 3e-6, 4e-6}, 0.078, 0.43, 1.0 - 1.0 / 1.56, 3.6);
  EXPECT_EQ(lin.h_break, lin2.h_break);
  LINEAR_PARAMS lin3, lin4;
  lin3.initialise_linear_from_vangenuchten("A", {1e-6, 1e-6, 1e-6}, 0.1, 0.4, -3.0, -0.2, 9, 9);
  lin4.initialise_from_VanGenuchten("A", {1e-6, 1e-6, 1e-6}, 0.1, 0.4, -3.0, -0.2, 9, 9);
  EXPECT_EQ(lin3.h_res, lin4.h_res);
  VANGENUCHTEN_PARAMS vg2 = vg;
  vg2.head_wet = 0.0;
  vg2.initialise_vangenuchten_law();
  EXPECT_EQ(vg2.head_wet, vg.head_wet);
  // The retention curve set from the law's own values: its level at ln(-h) is the law's θ(h).
  LOGISTIC_5_PARAMETERS curve;
  curve.logistic5_reset(vg.alpha, vg.n, vg.theta_s, vg.theta_r);
  EXPECT_TRUE(close(curve.logistic5_value(std::log(-h)), vg.water_content(h), 0.0, 1e-12));
}

}  // namespace
}  // namespace nolt
