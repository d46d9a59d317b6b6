#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "network/links/colebrook_reference.hpp"
#include "network/links/pipe_family.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double pi = std::numbers::pi;

PIPE circular_pipe(double d, double l, double k, double xi, int32_t law) {
  PIPE p;
  p.initialise_pipe(d, l, k, xi, 0.0, network_water, VERTEX{}, std::nullopt, law);
  return p;
}

// Setting a section stores its kind, area and perimeter (0 when absent) and computes the rest
// as the section operation does; a given section without a perimeter has no diameter.
TEST(PipeSection, SetLinkSectionStoresThenComputes) {
  struct Case {
    int32_t kind;
    double area;
    std::optional<double> perimeter;
    double expect_area, expect_perimeter, expect_diameter;
  };
  const double d = 0.8;
  const std::vector<Case> cases{
      // Circular: the diameter gives area and perimeter, whatever was given.
      {1, 5.0, 7.0, pi * d * d / 4.0, pi * d, d},
      // Given: D = 4 A / P for a 2 m x 0.5 m rectangle.
      {-1, 1.0, 5.0, 1.0, 5.0, 0.8},
      // Square of 4 m2: side 2 m, perimeter 8 m, perimeter not needed.
      {2, 4.0, std::nullopt, 4.0, 8.0, 2.0},
      // Another kind keeps what it was given, the absent perimeter as 0.
      {5, 0.7, std::nullopt, 0.7, 0.0, d},
  };
  for (const Case& c : cases) {
    PIPE p;
    p.diameter = d;
    p.set_link_section(c.kind, c.area, c.perimeter);
    EXPECT_EQ(p.section_kind, c.kind);
    EXPECT_TRUE(test::close(p.area, c.expect_area, 0.0, 1e-15)) << c.kind;
    EXPECT_TRUE(test::close(p.perimeter, c.expect_perimeter, 0.0, 1e-15)) << c.kind;
    EXPECT_TRUE(test::close(p.diameter, c.expect_diameter, 0.0, 1e-15)) << c.kind;
  }
  for (const std::optional<double> perimeter : {std::optional<double>{}, std::optional{0.0}}) {
    PIPE p;
    p.name = "P7";
    p.diameter = d;
    try {
      p.set_link_section(-1, 1.0, perimeter);
      ADD_FAILURE() << "a given section without a perimeter did not stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("P7"), std::string::npos) << e.message();
      EXPECT_NE(e.message().find("perimeter"), std::string::npos) << e.message();
    }
    EXPECT_EQ(p.section_kind, 1);
    EXPECT_EQ(p.diameter, d);
  }
}

TEST(PipeSection, FollowsTheSectionKind) {
  struct Case {
    int32_t kind;
    double shape, diameter, area, perimeter;
    double expect_area, expect_perimeter, expect_diameter;
  };
  const double d = 0.8;
  const std::vector<Case> cases{
      {1, 0.0, d, 0.0, 0.0, pi * d * d / 4.0, pi * d, d},
      {1, 4.0, d, 0.0, 0.0, pi * d * d, 2.0 * pi * d, d},
      {-1, 0.0, 0.0, 1.0, 4.0, 1.0, 4.0, 1.0},
      // A 2 m x 0.5 m rectangle: D = 4 A / P.
      {-1, 0.0, 0.0, 2.0 * 0.5, 2.0 * (2.0 + 0.5), 1.0, 5.0, 0.8},
      {2, 0.0, 0.0, 4.0, 0.0, 4.0, 8.0, 2.0},
      {5, 0.0, 0.3, 0.7, 0.9, 0.7, 0.9, 0.3},
  };
  for (const Case& c : cases) {
    PIPE p;
    p.section_kind = c.kind;
    p.shape_factor = c.shape;
    p.diameter = c.diameter;
    p.area = c.area;
    p.perimeter = c.perimeter;
    p.compute_pipe_section();
    EXPECT_TRUE(test::close(p.area, c.expect_area, 0.0, 1e-15)) << c.kind << " " << c.shape;
    EXPECT_TRUE(test::close(p.perimeter, c.expect_perimeter, 0.0, 1e-15)) << c.kind;
    EXPECT_TRUE(test::close(p.diameter, c.expect_diameter, 0.0, 1e-15)) << c.kind;
  }
}

using test::reference_friction_factor;

TEST(PipeHeadLoss, ColebrookLawMatchesDarcyWeisbach) {
  struct Case {
    double re, relative_roughness, xi;
  };
  const double d = 0.3, l = 250.0;
  const double a = pi * d * d / 4.0;
  for (const Case& c : std::vector<Case>{{500.0, 0.0, 0.0},
                                         {5e3, 0.01, 1.5},
                                         {2e4, 1e-3, 0.0},
                                         {1e5, 1e-4, 0.5},
                                         {1e6, 0.0, 2.0},
                                         {1e7, 5e-3, 0.2}}) {
    PIPE p = circular_pipe(d, l, c.relative_roughness * d, c.xi, 2);
    const double q = c.re * a * 1e-6 / d;
    p.previous_discharge(1) = q;
    const double v = q / a;
    const double f = reference_friction_factor(c.relative_roughness, c.re);
    const double expected = (f * l / d + c.xi) * v * std::fabs(v) / (2.0 * 9.81);
    EXPECT_TRUE(test::close(p.compute_pipe_head_loss(q, 60.0, 1), expected, 0.0, 1e-9))
        << c.re << " " << c.relative_roughness;
    // A reversed discharge loses the same head the other way, plus its inertia.
    p.previous_discharge(1) = 0.0;
    const double inertia = l * (-q) / (60.0 * 9.81 * a);
    EXPECT_TRUE(test::close(p.compute_pipe_head_loss(-q, 60.0, 1), -expected + inertia, 0.0, 1e-9))
        << c.re;
  }
}

TEST(PipeHeadLoss, HazenWilliamsLawAndItsSign) {
  const double d = 0.25, l = 400.0, chw = 120.0, xi = 0.8;
  PIPE p = circular_pipe(d, l, chw, xi, 8);
  const double a = pi * d * d / 4.0;
  for (double q : {0.05, -0.05, 0.002}) {
    p.previous_discharge(1) = q;
    const double v = q / a;
    const double hw = 10.67 * l * std::pow(std::fabs(q), 1.852) /
                      (std::pow(chw, 1.852) * std::pow(d, 4.8704));
    const double expected = (q > 0 ? hw : -hw) + xi * v * std::fabs(v) / (2.0 * 9.81);
    EXPECT_TRUE(test::close(p.compute_pipe_head_loss(q, 10.0, 1), expected, 0.0, 1e-12)) << q;
  }
  p.previous_discharge(1) = 0.0;
  EXPECT_EQ(p.compute_pipe_head_loss(0.0, 10.0, 1), 0.0);
  // The inertia of a changing discharge adds L dQ / (g A dt).
  p.previous_discharge(1) = 0.01;
  const double hw = 10.67 * l * std::pow(0.03, 1.852) / (std::pow(chw, 1.852) * std::pow(d, 4.8704));
  const double v = 0.03 / a;
  EXPECT_TRUE(test::close(p.compute_pipe_head_loss(0.03, 5.0, 1),
                          hw + xi * v * v / 19.62 + l * 0.02 / (5.0 * 9.81 * a), 0.0, 1e-12));
}

// A section known by its area alone has no diameter: under laws 2 and 4 its loss is the
// singular loss and the inertia, a number.
TEST(PipeHeadLoss, ASectionWithoutDiameterHasNoFrictionTerm) {
  for (int32_t law : {2, 4}) {
    PIPE p = circular_pipe(0.2, 100.0, 1e-4, 1.5, law);
    p.section_kind = 0;
    p.diameter = 0.0;
    p.area = 0.05;
    p.previous_discharge(1) = 0.02;
    const double v = 0.1 / 0.05;
    const double expected = 1.5 * v * v / (2.0 * 9.81) + 100.0 * 0.08 / (2.0 * 9.81 * 0.05);
    EXPECT_TRUE(test::close(p.compute_pipe_head_loss(0.1, 2.0, 1), expected, 0.0, 1e-12)) << law;
  }
}

TEST(PipeHeadLoss, LawsWithoutFrictionNeedNoHead) {
  for (int32_t law : {-1, 0, 3, 7}) {
    PIPE p = circular_pipe(0.2, 100.0, 1e-4, 5.0, law);
    p.previous_discharge(1) = 0.0;
    EXPECT_EQ(p.compute_pipe_head_loss(0.1, 1.0, 1), 0.0) << law;
  }
}

TEST(PipeFriction, HazenWilliamsCoefficientReproducesItsLoss) {
  // lambda L V^2 / (2 g D) equals the Hazen-Williams loss.
  const double d = 0.4, l = 1000.0, chw = 100.0, q = 0.12;
  PIPE p = circular_pipe(d, l, chw, 0.0, 8);
  const double v = q / p.area;
  const double lambda = p.compute_pipe_friction_coefficient(q);
  EXPECT_TRUE(test::close(lambda * l / d * v * v / 19.62,
                          10.67 * l * std::pow(q, 1.852) / (std::pow(chw, 1.852) * std::pow(d, 4.8704)),
                          0.0, 1e-12));
  EXPECT_EQ(circular_pipe(d, l, 1e-4, 0.0, -1).compute_pipe_friction_coefficient(q), 0.0);
  // A reversed discharge has the friction of its magnitude.
  PIPE rough = circular_pipe(d, l, 1e-3, 0.0, 2);
  EXPECT_EQ(rough.compute_pipe_friction_coefficient(-q), rough.compute_pipe_friction_coefficient(q));
  EXPECT_GT(rough.compute_pipe_friction_coefficient(-q), 0.0);
}

TEST(ValveManoeuvre, OpeningAndClosingRestartTheClock) {
  VALVE v;
  v.allocate_valve_arrays(1.0, 0.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(v.closing_duration, 10.0);
  EXPECT_EQ(v.opening_duration, 10.0);
  v.clock = 42.0;
  v.start_valve_opening();
  EXPECT_EQ(v.clock, 0.0);
  EXPECT_TRUE(v.opening);
  EXPECT_FALSE(v.closing);
  EXPECT_TRUE(v.link_active);
  v.clock = 3.0;
  v.start_valve_closing();
  EXPECT_EQ(v.clock, 0.0);
  EXPECT_TRUE(v.closing);
  EXPECT_FALSE(v.opening);
  EXPECT_TRUE(v.link_active);  // closing leaves the link active
}

// ---- weir ---------------------------------------------------------------------------------

DEVERSOIR weir(int32_t law, double coefficient = 0.4, double width = 0.5) {
  DEVERSOIR w;
  w.initialise_pipe(0.0, 0.0, 0.0, 0.0, 0.0, network_water, VERTEX{}, std::nullopt, -1);
  w.set_weir_parameters(coefficient, width, std::nullopt, law);
  return w;
}

double kw_of(double coefficient, double width) { return coefficient * width * std::sqrt(19.62); }

struct WeirOutput {
  double residual = 0.0;
  double d_hmax = 0.0, d_hmin = 0.0;
};

WeirOutput evaluate(DEVERSOIR& w, double hmax, double hmin, double s, double scale = 1.0) {
  WeirOutput out;
  Array1<double> e(3);
  e.fill(0.0);
  Array1<double> scales(3);
  scales(1) = 1.0;
  scales(2) = scale;
  scales(3) = scale;
  const double h[2] = {hmax, hmin};
  const int32_t pos[2] = {2, 3};
  w.compute_weir_discharge(out.residual, e, h, pos, scales, s, 1);
  out.d_hmax = e(2);
  out.d_hmin = e(3);
  return out;
}

TEST(Weir, SubmergenceFactorModes) {
  DEVERSOIR w = weir(1);
  // Default exponents: no submergence at hmin 0, full at hmin = hmax.
  EXPECT_EQ(w.weir_submergence_factor(2.0, 0.0, 0), 1.0);
  EXPECT_EQ(w.weir_submergence_factor(2.0, 2.0, 0), 0.0);
  EXPECT_TRUE(test::close(w.weir_submergence_factor(2.0, 1.0, 0),
                          std::pow(1.0 - std::pow(0.5, 1.5), 0.385), 0.0, 1e-15));
  EXPECT_EQ(w.weir_submergence_factor(2.0, 1.0, 5), 0.0);
  EXPECT_EQ(w.weir_submergence_factor(2.0, 1.0, -1), 0.0);
  // Zero exponents: a factor of 1 and no change.
  w.submergence_exponent_inner = 0.0;
  w.submergence_exponent_outer = 0.0;
  EXPECT_EQ(w.weir_submergence_factor(2.0, 1.0, 0), 1.0);
  for (int32_t mode : {1, 2, 3, 4}) EXPECT_EQ(w.weir_submergence_factor(2.0, 1.0, mode), 0.0);
}

TEST(Weir, FreeAndDrownedLawsAtTheirReferenceStates) {
  // Law 2 at hmax 2, hmin 1 with Kw = 1.
  DEVERSOIR drowned = weir(2, 1.0 / (0.5 * std::sqrt(19.62)), 0.5);
  drowned.discharge(1) = 0.0;
  const WeirOutput o2 = evaluate(drowned, 2.0, 1.0, 1.0);
  EXPECT_TRUE(test::close(o2.residual, -2.0, 0.0, 1e-14));
  EXPECT_TRUE(test::close(o2.d_hmax, -2.0, 0.0, 1e-14));
  EXPECT_TRUE(test::close(o2.d_hmin, 1.0, 0.0, 1e-14));

  // Law 1 with a dry tail: Q = Kw hmax^1.5 s.
  DEVERSOIR free = weir(1);
  free.discharge(1) = 0.3;
  const double kw = kw_of(0.4, 0.5);
  const WeirOutput o1 = evaluate(free, 1.2, 0.0, -1.0);
  EXPECT_TRUE(test::close(o1.residual, 0.3 + kw * std::pow(1.2, 1.5), 0.0, 1e-14));
  EXPECT_TRUE(test::close(o1.d_hmax, kw * 1.5 * std::sqrt(1.2), 0.0, 1e-14));
  EXPECT_EQ(o1.d_hmin, 0.0);
  // Zero exponents: no submergence whatever the tail water; the tail entry is 0.
  free.submergence_exponent_inner = 0.0;
  free.submergence_exponent_outer = 0.0;
  const WeirOutput oz = evaluate(free, 1.2, 0.9, 1.0, 4.0);
  EXPECT_TRUE(test::close(oz.residual, 0.3 - kw * std::pow(1.2, 1.5), 0.0, 1e-14));
  EXPECT_TRUE(test::close(oz.d_hmax, -kw * 1.5 * std::sqrt(1.2) / 4.0, 0.0, 1e-14));
  EXPECT_EQ(oz.d_hmin, 0.0);
  // Other laws write nothing.
  DEVERSOIR other = weir(3);
  double r = 7.0;
  Array1<double> e(3);
  e.fill(5.0);
  const double h[2] = {1.0, 0.5};
  const int32_t pos[2] = {2, 3};
  other.compute_weir_discharge(r, e, h, pos, Array1<double>(3), 1.0, 1);
  EXPECT_EQ(r, 7.0);
  EXPECT_EQ(e(2), 5.0);
}

TEST(Weir, WeirDerivatives) {
  // At 20 states per law the entries agree with central differences of the residual.
  for (int32_t law : {1, 2}) {
    DEVERSOIR w = weir(law, 0.42, 1.7);
    w.discharge(1) = 0.25;
    for (int i = 0; i < 20; ++i) {
      const double hmax = 0.3 + 0.11 * i;
      const double hmin = hmax * (0.05 + 0.045 * i);
      const double s = i % 2 == 0 ? 1.0 : -1.0;
      const auto r = [&](double a, double b) { return evaluate(w, a, b, s).residual; };
      const WeirOutput o = evaluate(w, hmax, hmin, s);
      // Central differences with steps a hundredth of the smaller of hmin and hmax - hmin,
      // refined by one Richardson extrapolation.
      const double step = 1e-2 * std::min(hmin, hmax - hmin);
      const auto refined = [&](auto difference) {
        return (4.0 * difference(step / 2.0) - difference(step)) / 3.0;
      };
      const double d1 = refined([&](double g) { return (r(hmax + g, hmin) - r(hmax - g, hmin)) / (2.0 * g); });
      const double d2 = refined([&](double g) { return (r(hmax, hmin + g) - r(hmax, hmin - g)) / (2.0 * g); });
      EXPECT_TRUE(test::close(o.d_hmax, d1, 0.0, 1e-6)) << law << " " << hmax << " " << hmin;
      EXPECT_TRUE(test::close(o.d_hmin, d2, 0.0, 1e-6)) << law << " " << hmax << " " << hmin;

      Array1<double> e(3);
      e.fill(0.0);
      Array1<double> scales(3);
      scales.fill(1.0);
      const double h[2] = {hmax, hmin};
      const int32_t pos[3] = {1, 2, 3};
      w.compute_weir_second_derivatives(e, h, pos, scales, s);
      const double r0 = r(hmax, hmin);
      const double d11 = refined([&](double g) { return (r(hmax + g, hmin) - 2.0 * r0 + r(hmax - g, hmin)) / (g * g); });
      const double d22 = refined([&](double g) { return (r(hmax, hmin + g) - 2.0 * r0 + r(hmax, hmin - g)) / (g * g); });
      const double d12 = refined([&](double g) {
        return (r(hmax + g, hmin + g) - r(hmax + g, hmin - g) - r(hmax - g, hmin + g) +
                r(hmax - g, hmin - g)) / (4.0 * g * g);
      });
      EXPECT_TRUE(test::close(e(1), d11, 0.0, 1e-6)) << law << " " << hmax << " " << hmin;
      EXPECT_TRUE(test::close(e(2), d22, 0.0, 1e-6)) << law << " " << hmax << " " << hmin;
      // The mixed derivative crosses zero among these states: 1e-8 absolute is the noise of
      // its difference there.
      EXPECT_TRUE(test::close(e(3), d12, 1e-8, 1e-6)) << law << " " << hmax << " " << hmin;
    }
  }
}

// A weir 2 m deep whose tail lies 1.5 mm under its head: the factor's 0.001 differences reach
// past r = 1 and give no number, but the law's entries stay those of its residual.
TEST(Weir, EntriesOfATailWithinAThousandthOfTheHead) {
  DEVERSOIR w = weir(1);
  w.discharge(1) = 0.2;
  const double hmax = 2.0, hmin = 1.9985;
  EXPECT_TRUE(std::isnan(w.weir_submergence_factor(hmax, hmin, 2)));
  for (double s : {1.0, -1.0}) {
    const WeirOutput o = evaluate(w, hmax, hmin, s);
    const auto r = [&](double a, double b) { return evaluate(w, a, b, s).residual; };
    const double g = 1e-7;
    const double d1 = (r(hmax + g, hmin) - r(hmax - g, hmin)) / (2.0 * g);
    const double d2 = (r(hmax, hmin + g) - r(hmax, hmin - g)) / (2.0 * g);
    EXPECT_TRUE(test::close(o.d_hmax, d1, 0.0, 1e-5)) << s;
    EXPECT_TRUE(test::close(o.d_hmin, d2, 0.0, 1e-5)) << s;
    Array1<double> e(3), ones(3);
    ones.fill(1.0);
    const double h[2] = {hmax, hmin};
    const int32_t pos[3] = {1, 2, 3};
    w.compute_weir_second_derivatives(e, h, pos, ones, s);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_TRUE(std::isfinite(e(k))) << s << " entry " << k;
  }
}

TEST(Weir, FreeFlowEntriesArePerUnitOfTheScaledUnknowns) {
  // Law 1 divides its first derivatives by the scales and its pure second derivatives by their
  // squares; law 2 and the mixed entry take no scale.
  for (int32_t law : {1, 2}) {
    DEVERSOIR w = weir(law);
    w.discharge(1) = 0.1;
    const WeirOutput unit = evaluate(w, 1.5, 0.6, 1.0, 1.0);
    const WeirOutput scaled = evaluate(w, 1.5, 0.6, 1.0, 8.0);
    const double f = law == 1 ? 8.0 : 1.0;
    EXPECT_TRUE(test::close(scaled.d_hmax, unit.d_hmax / f, 0.0, 1e-15)) << law;
    EXPECT_TRUE(test::close(scaled.d_hmin, unit.d_hmin / f, 0.0, 1e-15)) << law;
    Array1<double> e1(3), e8(3), ones(3), eights(3);
    ones.fill(1.0);
    eights.fill(8.0);
    const double h[2] = {1.5, 0.6};
    const int32_t pos[3] = {1, 2, 3};
    w.compute_weir_second_derivatives(e1, h, pos, ones, 1.0);
    w.compute_weir_second_derivatives(e8, h, pos, eights, 1.0);
    EXPECT_TRUE(test::close(e8(1), e1(1) / (f * f), 0.0, 1e-15)) << law;
    EXPECT_TRUE(test::close(e8(2), e1(2) / (f * f), 0.0, 1e-15)) << law;
    EXPECT_EQ(e8(3), e1(3)) << law;
  }
}

TEST(Weir, NewtonUpdateAddsTheCorrectionOfItsUnknown) {
  DEVERSOIR w = weir(1);
  w.unknown_number = 2;
  w.discharge(1) = 0.5;
  Array1<double> dx(3);
  dx(1) = 9.0;
  dx(2) = -0.125;
  dx(3) = 9.0;
  w.apply_weir_newton_update(dx, 12.5, 1);
  EXPECT_EQ(w.discharge(1), 0.375);
  EXPECT_EQ(w.clock, 12.5);
}

}  // namespace
}  // namespace nolt
