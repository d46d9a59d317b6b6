// The turbulence terms of a cell and of its borders: eddy viscosities, the algebraic
// diffusion, the k-epsilon sources and their wet test, the wall values and derivatives of k
// and epsilon, and the messages of the parallel loops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/cells/turbulence_messages.hpp"
#include "fv2d/cells/turbulence_test_support.hpp"
#include "numerics/friction/friction_factors.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using TurbulenceCell = test::TURBULENCE_CELL;

// ---- eddy viscosities --------------------------------------------------------------------------

TEST(TurbulenceViscosity, KEpsilonFormStrictTestAndCap) {
  struct Case {
    double k, epsilon, cap, expected;
  };
  const std::vector<Case> cases = {
      {1e-2, 1e-10, 1e9, 0.0},  // the test on epsilon is strict
      {1e-2, 2e-10, 1e9, 0.09 * 1e-4 / 2e-10},
      {1e-2, 1e-3, 1e9, 0.09 * 1e-4 / 1e-3},
      {1e-2, 1e-3, 5e-4, 5e-4},  // capped by "Turbulence viscosity 2D max"
      {1e-2, 0.0, 1e9, 0.0},
  };
  for (const Case& k : cases) {
    TurbulenceCell f;
    f.b.turbulence_viscosity_max = k.cap;
    f.c->values().estimation(5) = k.k;
    f.c->values().estimation(6) = k.epsilon;
    EXPECT_TRUE(test::close(f.c->compute_eddy_viscosity_k_epsilon(), k.expected, 0.0, 1e-14))
        << k.epsilon << " " << k.cap;
    // The border's form reads its own k and epsilon.
    f.side[0]->state(5).value = k.k;
    f.side[0]->state(6).value = k.epsilon;
    EXPECT_TRUE(test::close(f.side[0]->compute_border_eddy_viscosity(), k.expected, 0.0, 1e-14));
  }
}

TEST(TurbulenceViscosity, BorderSmagorinskiByOrientation) {
  TurbulenceCell f;
  f.b.turbulence_parameter = 0.1;
  BORDER_PURE_WATER& x = *f.side[1];
  x.derivative_values()(5) = 0.3;  // du/dx
  x.derivative_values()(6) = 0.4;  // dv/dx
  f.c->derivative_y()(5) = 0.2;    // du/dy of both cells (the same cell here)
  f.c->derivative_y()(6) = 0.1;    // dv/dy
  // a = 0.3, b = 0.1, c = 0.2 + 0.4; cs sqrt(2a^2 + 2b^2 + c^2) dx dy + 1e-6.
  const double expected = 0.1 * std::sqrt(2 * 0.09 + 2 * 0.01 + 0.36) * 2.0 + 1e-6;
  EXPECT_TRUE(test::close(x.compute_border_eddy_viscosity_model(), expected, 0.0, 1e-14));
  // A border normal to neither axis has the molecular viscosity only.
  x.orientation = 3;
  EXPECT_EQ(x.compute_border_eddy_viscosity_model(), 1e-6);
}

// ---- algebraic diffusion -----------------------------------------------------------------------

TEST(TurbulenceDiffusion, TurbulenceIndexChoosesTheViscosity) {
  struct Case {
    int8_t index;
    bool adds;
  };
  for (const Case k : {Case{0, false}, Case{2, false}, Case{1, true}, Case{10, true}}) {
    TurbulenceCell f;
    f.b.turbulence_index = k.index;
    f.b.turbulence_parameter = 0.1;
    f.b.turbulence_setting = 7;
    for (BORDER_PURE_WATER* s : f.side) {
      s->coefficients()(1) = 1.0;
      s->derivative_values()(3) = 0.5;
      s->derivative_values()(5) = 0.25;
    }
    f.side[1]->derivative_values()(3) = 1.5;  // the x discharge gradient grows along x
    f.side[1]->state(3).value = 0.4;           // u of the right border for the split form
    f.c->rhs()(2) = 1.0;
    f.c->rhs()(3) = 2.0;
    f.c->compute_turbulent_diffusion_by_model();
    if (!k.adds) {
      EXPECT_EQ(f.c->rhs()(2), 1.0) << int(k.index);
      EXPECT_EQ(f.c->rhs()(3), 2.0) << int(k.index);
      continue;
    }
    const double nu = k.index == 1 ? f.c->compute_eddy_viscosity_model_one()
                                   : f.c->compute_eddy_viscosity_model_ten();
    EXPECT_GT(nu, 1e-6);
    // (dR lR - dL lL) / A = (1.5 - 0.5) 1 / 2; the y sides cancel.
    EXPECT_TRUE(test::close(f.c->rhs()(2), 1.0 + nu * 0.5, 0.0, 1e-14)) << int(k.index);
    EXPECT_EQ(f.c->rhs()(3), 2.0);
  }
}

// ---- k-epsilon sources -------------------------------------------------------------------------

TEST(KEpsilonSources, StillWaterDecayAndTheWetTest) {
  struct Case {
    double saved_depth;
    bool computed;
  };
  for (const Case k : {Case{1e-10, false}, Case{0.0, false}, Case{2.0, true}}) {
    TurbulenceCell f;
    f.c->values().estimation(5) = 1e-2;
    f.c->values().estimation(6) = 1e-3;
    for (BORDER_PURE_WATER* s : f.side) s->state(5).value = 1e-2;
    f.c->coefficients()(8) = k.saved_depth;
    f.c->rhs()(4) = 7.0;
    f.c->rhs()(5) = 8.0;
    f.c->compute_node_residual_pure_water(104);
    if (!k.computed) {
      EXPECT_EQ(f.c->rhs()(4), 7.0) << k.saved_depth;
      EXPECT_EQ(f.c->rhs()(5), 8.0) << k.saved_depth;
      continue;
    }
    // Nothing moves: the sinks alone, divided by the saved depth.
    EXPECT_TRUE(test::close(f.c->rhs()(4), -1e-3 / 2.0, 0.0, 1e-14));
    EXPECT_TRUE(test::close(f.c->rhs()(5), -1.92 * 1e-6 / 1e-2 / 2.0, 0.0, 1e-14));
    EXPECT_EQ(f.c->compute_turbulence_production(), 1e-2);
  }
}

TEST(KEpsilonSources, WallShearOfTheFrictionLaws) {
  TurbulenceCell f;
  f.c->values().estimation(2) = 2.0;
  f.c->values().estimation(3) = 0.6;
  f.c->values().estimation(4) = 0.8;
  f.c->coefficients()(1) = 0.03;
  f.c->compute_node_friction_pure_water(4);
  // 0.08 h sqrt(|q| S(2) h g) with the Manning factor just computed.
  const double s2 = 0.03 * 0.03 * 1.0 / std::pow(2.0, 10.0 / 3.0);
  EXPECT_TRUE(test::close(f.c->source()(2), s2, 0.0, 1e-14));
  EXPECT_TRUE(test::close(f.c->coefficients()(5), 0.08 * 2.0 * std::sqrt(s2 * 2.0 * 9.81), 0.0,
                          1e-14));
  // The wall source of k: cf (3 k V - ...) with the Manning cf, V = 0.5, no gradient.
  f.c->values().estimation(5) = 1e-2;
  const double cf = 9.81 * 0.03 * 0.03 / std::pow(2.0, 4.0 / 3.0);
  EXPECT_TRUE(test::close(f.c->compute_turbulence_wall_sources(0, 0, 0, 0),
                          cf * 3.0 * 1e-2 * 0.5, 0.0, 1e-14));
}

// A law the wall terms have no form for: the stop block once, the others counted, and the
// count at the end of the run; the terms are 0.
TEST(KEpsilonSources, UnknownLawIsReportedOncePerRun) {
  TurbulenceCell f;
  f.b.friction_law = 7;
  f.c->values().estimation(3) = 1.0;
  f.c->coefficients()(4) = 5.0;
  std::string out;
  {
    ConsoleCapture capture;
    for (int32_t k = 0; k < 3; ++k) f.c->compute_friction_with_turbulence();
    out = capture.text();
  }
  const std::string text(turbulence_message_text(TURBULENCE_MESSAGE::friction_law));
  EXPECT_EQ(text,
            "Friction law not implemented with turbulence ke (only Manning and Colebrook at this "
            "time) -- Retry");
  EXPECT_EQ(out.find(text), out.rfind(text)) << out;
  EXPECT_NE(out.find(text), std::string::npos) << out;
  EXPECT_EQ(f.c->coefficients()(5), 0.0);
  EXPECT_EQ(f.c->coefficients()(7), 0.0);
  // Each call meets it twice: the wall shear and the wall source.
  EXPECT_EQ(f.b.turbulence_messages.occurrences[0], 6);
  std::string end;
  {
    ConsoleCapture capture;
    report_repeated_turbulence_messages(f.b);
    end = capture.text();
  }
  EXPECT_NE(end.find("Further occurrences of \"" + text + "\" : 5"), std::string::npos) << end;
  EXPECT_EQ(f.b.turbulence_messages.occurrences[0], 0);
}

// ---- the terms on a cell whose four sides all differ -----------------------------------------

// Every side of the cell carries its own derivatives, fluxes, coefficients and states, so that
// a term reading the wrong side, position or sign shows. The expected values are written from
// the sides' values in the order L, R, D, U; lengths 1 (L, R) and 2 (D, U), area 2, dx 2, dy 1.
struct SidedCell : TurbulenceCell {
  SidedCell() {
    b.turbulence_parameter = 0.15;
    b.turbulence_setting = 7;
    for (int32_t j = 0; j < 4; ++j) {
      BORDER_PURE_WATER& s = *side[size_t(j)];
      const double w = j + 1.0;
      for (int32_t k = 1; k <= 10; ++k) {
        s.derivative_values()(k) = 0.05 * w * w + 0.011 * k * w - 0.02 * k;
        s.flux_values()(k) = 0.3 * w - 0.07 * k * (3 - j) + 0.01 * k * k;
      }
      s.coefficients()(1) = 0.8 + 0.3 * w;
      s.coefficients()(2) = 0.2 * w * w - 0.5;
      for (int32_t u = 1; u <= 6; ++u) s.state(u).value = 0.1 * u + 0.07 * w * w - 0.03 * u * w;
    }
    c->coefficients()(4) = 0.02;
    c->coefficients()(5) = 0.003;
    c->coefficients()(6) = 0.4;
    c->coefficients()(7) = 0.15;
    c->values().estimation(5) = 0.012;
    c->values().estimation(6) = 0.0035;
  }
  double d(int32_t j, int32_t k) const { return side[size_t(j)]->derivative_values()(k); }
  double flux(int32_t j, int32_t k) const { return side[size_t(j)]->flux_values()(k); }
  double coefficient(int32_t j, int32_t k) const { return side[size_t(j)]->coefficients()(k); }
  double state(int32_t j, int32_t u) const { return side[size_t(j)]->state(u).value; }
  static constexpr int32_t L = 0, R = 1, D = 2, U = 3;
  // dR lR - dL lL + dU lU - dD lD
  double outflow(int32_t k) const { return d(R, k) - d(L, k) + 2.0 * d(U, k) - 2.0 * d(D, k); }
  double dx_flux(int32_t k) const { return flux(R, k) - flux(L, k); }
  double dy_flux(int32_t k) const { return flux(U, k) - flux(D, k); }
};

TEST(TurbulenceTerms, EachTermReadsItsSidesAndPositions) {
  const double area = 2.0;
  {
    // Smagorinski viscosities, centred and split.
    SidedCell f;
    const double cs = 0.15, cell = 2.0;
    const double ex = 0.5 * (f.d(f.L, 5) + f.d(f.R, 5));
    const double ey = 0.5 * (f.d(f.D, 6) + f.d(f.U, 6));
    const double es = 0.5 * (f.d(f.L, 6) + f.d(f.R, 6)) + 0.5 * (f.d(f.D, 5) + f.d(f.U, 5));
    EXPECT_TRUE(test::close(f.c->compute_eddy_viscosity_model_one(),
                            cs * cell * std::sqrt(2 * ex * ex + 2 * ey * ey + es * es) + 1e-6, 0.0,
                            1e-13));
    auto u = [&](int32_t j) { return f.state(j, 3) / f.coefficient(j, 1); };
    auto v = [&](int32_t j) { return f.state(j, 4) / f.coefficient(j, 1); };
    const double a = (u(f.R) - u(f.L)) / 2.0;  // over the left border's centre distance dx
    const double b = (v(f.U) - v(f.D)) / 1.0;  // over the down border's, dy
    const double c = (v(f.R) - v(f.L)) / 2.0 + (u(f.U) - u(f.D)) / 1.0;
    EXPECT_TRUE(test::close(f.c->compute_eddy_viscosity_model_ten(),
                            cs * cell * std::sqrt(2 * a * a + 2 * b * b + c * c) + 1e-6, 0.0, 1e-13));
  }
  {
    // The two flux forms of the algebraic models at the block's position m = 7.
    SidedCell f;
    f.b.turbulence_index = 1;
    const double nu = f.c->compute_eddy_viscosity_model_one();
    f.c->rhs()(2) = 1.0;
    f.c->rhs()(3) = -1.0;
    f.c->compute_turbulent_diffusion_set_c();
    EXPECT_TRUE(test::close(f.c->rhs()(2), 1.0 + nu * (f.dx_flux(7) + f.dy_flux(8)) / area, 0.0, 1e-13));
    EXPECT_TRUE(test::close(f.c->rhs()(3), -1.0 + nu * (f.dx_flux(8) + f.dy_flux(7)) / area, 0.0, 1e-13));
    f.c->rhs()(2) = 1.0;
    f.c->rhs()(3) = -1.0;
    f.c->compute_turbulent_diffusion_set_b();
    EXPECT_TRUE(test::close(f.c->rhs()(2), 1.0 - (f.dx_flux(7) - f.dy_flux(8)) / area, 0.0, 1e-13));
    EXPECT_TRUE(test::close(f.c->rhs()(3), -1.0 - (f.dx_flux(8) - f.dy_flux(7)) / area, 0.0, 1e-13));
  }
  {
    // The k and epsilon sources at a saved depth h and production P, then the diffusion of the
    // momentum from the border states.
    SidedCell f;
    const double h = 0.7, p = 0.3;
    const double c4 = 0.02, c5 = 0.003, c6 = 0.4, c7 = 0.15, k = 0.012, e = 0.0035;
    f.c->compute_k_equation_sources(h, p);
    const double k_rate =
        -(f.dx_flux(7) + f.dy_flux(7)) / area + (1e-6 + c5) / h * f.outflow(9) / area +
        c4 * f.outflow(5) / area -
        (0.5 * (f.d(f.R, 7) + f.d(f.L, 7)) + 0.5 * (f.d(f.U, 8) + f.d(f.D, 8))) * p + c6 - c7 - e / h;
    EXPECT_TRUE(test::close(f.c->rhs()(4), k_rate, 0.0, 1e-13));
    f.c->compute_epsilon_equation_sources(h);
    const double e_rate = -(f.dx_flux(8) + f.dy_flux(8)) / area +
                          (1e-6 + c5) / h * f.outflow(10) / area + c4 / 1.3 * f.outflow(6) / area +
                          (e / k) * 1.44 * (c6 - 0.2 * c7) - 1.92 * e * e / k / h;
    EXPECT_TRUE(test::close(f.c->rhs()(5), e_rate, 0.0, 1e-13));
    EXPECT_TRUE(test::close(f.c->compute_turbulence_production(),
                            0.25 * (f.state(f.L, 5) + f.state(f.R, 5) + f.state(f.D, 5) + f.state(f.U, 5)),
                            0.0, 1e-14));
    f.c->rhs()(2) = 0.5;
    f.c->rhs()(3) = 0.25;
    f.c->compute_diffusion_from_border_states();
    const double nu1 = 1e-6 + c5;
    EXPECT_TRUE(test::close(
        f.c->rhs()(2),
        0.5 + nu1 * f.outflow(3) / area + c4 * (f.dx_flux(9) + f.dy_flux(10)) / area -
            (f.coefficient(f.R, 2) - f.coefficient(f.L, 2)) / area,
        0.0, 1e-13));
    EXPECT_TRUE(test::close(
        f.c->rhs()(3),
        0.25 + nu1 * f.outflow(4) / area + c4 * (f.dx_flux(10) + f.dy_flux(9)) / area -
            (2.0 * f.coefficient(f.U, 2) - 2.0 * f.coefficient(f.D, 2)) / area,
        0.0, 1e-13));
  }
  // The wall terms by friction law: the discharge differences across the cell from the normal
  // and tangential border states, the production coefficient C(6) and the wall source C(7).
  struct Law {
    int32_t law;
    double cf;  // the wall factor at h = 1.3, |q| = 0.5, roughness 0.03 (Manning) or 0.002 m
  };
  const double h = 1.3, qx = 0.3, qy = -0.4, vel = 0.5 / h;
  const double re = vel * 4.0 * h / 1e-6;
  const std::vector<Law> laws = {
      {3, 9.81 * 0.03 * 0.03 / std::pow(h, 4.0 / 3.0)},
      {2, 0.125 * friction_factor_colebrook(0.002 / (4.0 * h), re) / h},
      {6, 0.125 * 0.25 / std::pow(std::log10(0.002 / (12.0 * h) + 6.79 / std::pow(re, 0.9)), 2) / h},
  };
  for (const Law& w : laws) {
    SidedCell f;
    f.b.friction_law = w.law;
    f.c->values().estimation(2) = h;
    f.c->values().estimation(3) = qx;
    f.c->values().estimation(4) = qy;
    f.c->coefficients()(1) = w.law == 3 ? 0.03 : 0.002;
    f.c->source()(2) = 0.04;
    f.c->compute_friction_with_turbulence();
    const double k = 0.012, e = 0.0035;
    const double c4 = 0.09 * k * k / e;
    EXPECT_TRUE(test::close(f.c->coefficients()(4), c4, 0.0, 1e-14)) << w.law;
    EXPECT_TRUE(test::close(f.c->coefficients()(5), 0.08 * h * std::sqrt(0.5 * 0.04 * h * 9.81), 0.0, 1e-14))
        << w.law;
    // Normal to x the normal discharge is state 3, normal to y state 4.
    const double g0 = (f.state(f.R, 3) - f.state(f.L, 3)) / 2.0;  // dqx/dx
    const double g1 = (f.state(f.R, 4) - f.state(f.L, 4)) / 2.0;  // dqy/dx
    const double g2 = (f.state(f.U, 4) - f.state(f.D, 4)) / 1.0;  // dqy/dy
    const double g3 = (f.state(f.U, 3) - f.state(f.D, 3)) / 1.0;  // dqx/dy
    const double x7 = 0.5 * (f.d(f.L, 7) + f.d(f.R, 7)), x8 = 0.5 * (f.d(f.L, 8) + f.d(f.R, 8));
    const double y7 = 0.5 * (f.d(f.D, 7) + f.d(f.U, 7)), y8 = 0.5 * (f.d(f.D, 8) + f.d(f.U, 8));
    EXPECT_TRUE(test::close(f.c->coefficients()(6),
                            c4 * ((g0 - g2) * (x7 - y8) + (g3 + g1) * (y7 + x8)), 0.0, 1e-13))
        << w.law;
    const double u = qx / h, v = qy / h;
    const double wall = w.cf * (3.0 * k * vel - c4 * ((g0 - g2) * (u * u - v * v) + 2.0 * u * v * (g3 + g1)) / vel);
    EXPECT_TRUE(test::close(f.c->coefficients()(7), wall, 0.0, 1e-12)) << w.law;
  }
}

// ---- border fluxes ---------------------------------------------------------------------------

TEST(TurbulenceFluxes, ShearFluxesFollowTheTurbulenceIndex) {
  struct Case {
    int8_t index;
    bool zero;
  };
  for (const Case k : {Case{0, true}, Case{3, true}, Case{1, false}}) {
    TurbulenceCell f;
    f.b.turbulence_index = k.index;
    f.b.turbulence_parameter = 0.1;
    f.b.turbulence_setting = 7;
    BORDER_PURE_WATER& x = *f.side[1];
    x.state(2).value = 2.0;
    x.derivative_values()(5) = 0.3;
    x.derivative_values()(6) = 0.4;
    f.c->derivative_y()(5) = 0.2;
    f.c->derivative_y()(6) = 0.1;
    x.flux_values()(7) = x.flux_values()(8) = -1.0;
    x.compute_border_turbulent_flux();
    if (k.zero) {
      EXPECT_EQ(x.flux_values()(7), 0.0) << int(k.index);
      EXPECT_EQ(x.flux_values()(8), 0.0) << int(k.index);
      continue;
    }
    const double nut = x.compute_border_eddy_viscosity_model();
    // (D5 - dy6) h nut l and (dy5 + D6) h nut l, l = dy = 1.
    EXPECT_TRUE(test::close(x.flux_values()(7), (0.3 - 0.1) * 2.0 * nut, 0.0, 1e-14));
    EXPECT_TRUE(test::close(x.flux_values()(8), (0.2 + 0.4) * 2.0 * nut, 0.0, 1e-14));
    // The unit-viscosity form carries the depth alone.
    x.compute_border_component_diffusion();
    EXPECT_TRUE(test::close(x.flux_values()(7), 0.2 * 2.0, 0.0, 1e-14));
  }
}

TEST(TurbulenceFluxes, AdvectionAndStrainByOrientation) {
  TurbulenceCell f;
  f.c->derivative_x()(3) = 0.5;
  f.c->derivative_x()(4) = 0.25;
  f.c->derivative_y()(3) = 0.125;
  f.c->derivative_y()(4) = 2.0;
  for (BORDER_PURE_WATER* s : f.side) {
    s->coefficients()(1) = 2.0;
    s->state(3).value = 0.6;
    s->state(4).value = 0.8;
    s->state(5).value = 0.01;
    s->state(6).value = 0.002;
    s->derivative_values()(3) = 3.0;
    s->derivative_values()(4) = 4.0;
    s->compute_border_turbulence_advection();
  }
  const VALUE_RUN x = f.side[1]->flux_values();  // normal to x, length 1
  EXPECT_TRUE(test::close(x(7), 0.01 * 0.6 / 2.0, 0.0, 1e-14));
  EXPECT_TRUE(test::close(x(8), 0.002 * 0.6 / 2.0, 0.0, 1e-14));
  EXPECT_TRUE(test::close(x(9), 3.0 - 2.0, 0.0, 1e-14));
  EXPECT_TRUE(test::close(x(10), 0.125 + 4.0, 0.0, 1e-14));
  const VALUE_RUN y = f.side[3]->flux_values();  // normal to y, length 2
  EXPECT_TRUE(test::close(y(7), 0.01 * 0.8 / 2.0 * 2.0, 0.0, 1e-14));
  EXPECT_TRUE(test::close(y(9), (4.0 - 0.5) * 2.0, 0.0, 1e-14));
  EXPECT_TRUE(test::close(y(10), (0.25 + 3.0) * 2.0, 0.0, 1e-14));
}

}  // namespace
}  // namespace nolt
