// The wall law of the k-epsilon model and the values and derivatives of k and epsilon that
// walls and outer limits give their borders.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "fv2d/cells/turbulence_test_support.hpp"
#include "fv2d/cells/wall_functions.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The right side of the cell (position 2) is a border of type `code` (6 outer, 4 impervious).
struct WallCell : test::TURBULENCE_CELL {
  explicit WallCell(int32_t code) : test::TURBULENCE_CELL(1, code) {}
};

const double u_star_of_unit_speed = 0.41 / std::log(585.0);

TEST(WallFunction, WallValuesFromTheTangentialVelocity) {
  struct Case {
    double h, qt, hv;
    double u_star;  // 0: no wall values
  };
  const std::vector<Case> cases = {
      {1.0, 1e-6, 1.0, 0.0},  // exactly 1e-6: none
      {1.0, 1.0000001e-6, 1.0, 0.41 * 1.0000001e-6 / std::log(585.0)},
      {1.0, 1.0, 1.0, u_star_of_unit_speed},
      {1.0, -1.0, 1.0, u_star_of_unit_speed},
      {2.0, 3.0, 1.5, 2.0 * u_star_of_unit_speed},
  };
  for (const Case& k : cases) {
    WallCell f(6);
    BORDER_PURE_WATER& w = f.wall();
    w.state(2).value = k.h;
    w.tangential_state()->value = k.qt;
    w.coefficients()(1) = k.hv;
    const WALL_K_EPSILON v = w.compute_wall_k_epsilon();
    if (k.u_star == 0.0) {
      EXPECT_EQ(v.k, 0.0);
      EXPECT_EQ(v.epsilon, 0.0);
      continue;
    }
    const double y = 65e-6 / k.u_star;
    EXPECT_GT(v.k, 0.0);
    EXPECT_TRUE(test::close(v.k, k.u_star * k.u_star * k.h / 0.3, 0.0, 1e-13)) << k.qt;
    EXPECT_TRUE(test::close(v.epsilon, k.h * k.h * std::pow(k.u_star, 3) / (0.41 * y), 0.0, 1e-13))
        << k.qt;
  }
}

// k and epsilon of an outer border by the kind of its condition, after the state choice gave
// it the cell's values; the cell's right border, so that a negative discharge enters.
TEST(WallFunction, OuterBorderValuesByKind) {
  struct Case {
    uint8_t kind;
    double h, qn;
    const char* expect;  // "wall", "kept", "cell", "discharge"
  };
  const std::vector<Case> cases = {
      {99, 1.0, 0.0, "wall"},        {1, 1.0, 0.5, "kept"},       {1, 1.0, -0.5, "wall"},
      {2, 1.0, -0.5, "wall"},        {127, 1.0, 0.5, "kept"},     {3, 0.0, 0.5, "cell"},
      {3, 2.0, 0.5, "discharge"},    {63, 2.0, 0.5, "discharge"}, {5, 1.0, -0.5, "kept"},
  };
  for (const Case& k : cases) {
    WallCell f(6);
    f.c->values().estimation(5) = 0.7;
    f.c->values().estimation(6) = 0.9;
    BORDER_PURE_WATER& w = f.wall();
    w.type_of_bc = k.kind;
    w.state(2).value = k.h;
    w.normal_state()->value = k.qn;
    w.tangential_state()->value = 1.0;
    w.coefficients()(1) = 1.0;
    w.state(5).value = 0.3;
    w.state(6).value = 0.4;
    const WALL_K_EPSILON wall = w.compute_wall_k_epsilon();
    w.compute_border_turbulence_states(1);
    const std::string what = std::to_string(k.kind) + " " + k.expect;
    double ek = 0.3, ee = 0.4;
    if (std::string(k.expect) == "wall") {
      ek = wall.k;
      ee = wall.epsilon;
    } else if (std::string(k.expect) == "cell") {
      ek = 0.7;
      ee = 0.9;
    } else if (std::string(k.expect) == "discharge") {
      ek = 1e-4 * (k.qn * k.qn + 1.0) / k.h;
      ee = 10.0 * std::pow(ek, 1.5) / std::sqrt(k.h);
    }
    EXPECT_TRUE(test::close(w.state(5).value, ek, 0.0, 1e-14)) << what;
    EXPECT_TRUE(test::close(w.state(6).value, ee, 0.0, 1e-14)) << what;
    EXPECT_EQ(w.coefficients()(2), w.state(5).value) << what;
  }
}

TEST(WallFunction, ImperviousWallTakesTheWallValues) {
  WallCell f(4);
  BORDER_PURE_WATER& w = f.wall();
  w.state(2).value = 1.0;
  w.tangential_state()->value = 1.0;
  w.coefficients()(1) = 1.0;
  w.compute_border_turbulence_states(4);
  EXPECT_TRUE(test::close(w.state(5).value, u_star_of_unit_speed * u_star_of_unit_speed / 0.3,
                          0.0, 1e-14));
  EXPECT_EQ(w.coefficients()(2), w.state(5).value);
}

// The normal derivatives across a wall, from the cell to the wall values over half a cell,
// negative on the cell's right side; a border that is no side of its cell reports and has
// none.
TEST(WallFunction, DerivativesAcrossWallsBySide) {
  for (int32_t code : {6, 4}) {
    for (bool placed : {true, false}) {
      WallCell f(code);
      BORDER_PURE_WATER& w = f.wall();
      w.type_of_bc = 99;
      f.c->values().estimation(2) = 2.0;
      f.c->values().estimation(5) = 0.5;
      f.c->values().estimation(6) = 0.25;
      w.state(2).value = 1.5;
      w.state(5).value = 0.125;
      w.state(6).value = 0.0625;
      for (int32_t i = 1; i <= 10; ++i) w.derivative_values()(i) = 9.0;
      if (!placed) {
        // The cell's right side is another border.
        w.set_centre(5.0, 0.0);
        w.list_position = 9;
        f.c->set_right_border(f.side[0]);
      }
      std::string out;
      {
        ConsoleCapture capture;
        w.prepare_border_step();
        out = capture.text();
      }
      const VALUE_RUN d = w.derivative_values();
      const std::string what = std::to_string(code) + (placed ? " placed" : " no side");
      if (!placed) {
        EXPECT_NE(out.find(" Error in choice_deriv_ke_outer_bc 1"), std::string::npos) << what;
        for (int32_t i : {5, 6, 9, 10}) EXPECT_EQ(d(i), 0.0) << what << " " << i;
        continue;
      }
      EXPECT_EQ(out, "") << what;
      // delta = dx / 2 = 1, sign -1.
      EXPECT_TRUE(test::close(d(5), -(0.5 - 0.125), 0.0, 1e-14)) << what;
      EXPECT_TRUE(test::close(d(6), -(0.25 - 0.0625), 0.0, 1e-14)) << what;
      EXPECT_TRUE(test::close(d(9), -(0.5 * 2.0 - 0.125 * 1.5), 0.0, 1e-14)) << what;
      EXPECT_TRUE(test::close(d(10), -(2.0 * 0.25 - 1.5 * 0.0625), 0.0, 1e-14)) << what;
      EXPECT_EQ(d(3), 9.0) << what;
    }
  }
}

TEST(WallFunction, OuterDerivativesOnlyAtWallsAndDischarges) {
  for (uint8_t kind : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    WallCell f(6);
    f.wall().type_of_bc = kind;
    f.wall().derivative_values()(5) = 9.0;
    f.wall().prepare_border_step();
    EXPECT_EQ(f.wall().derivative_values()(5), 9.0) << int(kind);
  }
}

TEST(WallFunction, RoughWallFrictionVelocity) {
  double u_star = 7.0, distance = 0.0;
  compute_rough_wall_friction_velocity(2.0, u_star, distance);
  EXPECT_TRUE(test::close(u_star, 2.0 * u_star_of_unit_speed, 0.0, 1e-15));
  EXPECT_TRUE(test::close(distance, 65e-6 / u_star, 0.0, 1e-15));
  u_star = 7.0;
  compute_rough_wall_friction_velocity(0.0, u_star, distance);
  EXPECT_EQ(u_star, 7.0);
  EXPECT_EQ(distance, 1.0);
}

// The friction velocity of u* = 0.41 U / ln(u* y / 1e-6) against scipy's bracketed root of
// the same law.
TEST(WallFunction, LogLawMatchesAnIndependentRoot) {
  const char* python = "/usr/bin/python3";
  if (!program_available(python)) python = "python3";
  if (run_command(python, {"-c", "import scipy.optimize"}) != 0)
    GTEST_SKIP() << "no python3 with scipy";
  struct Case {
    double y, velocity;
  };
  const std::vector<Case> cases = {{0.01, 0.1}, {0.01, 1.0}, {0.1, 0.5},  {0.5, 2.0},
                                   {1.0, 1.0},  {2.0, 3.0},  {0.05, 0.02}, {5.0, 0.3}};
  std::ostringstream arguments;
  arguments.precision(17);
  for (const Case& k : cases) arguments << k.y << " " << k.velocity << " ";
  const std::string script =
      "import sys, math\n"
      "from scipy.optimize import brentq\n"
      "v = [float(a) for a in sys.argv[1].split()]\n"
      "for y, U in zip(v[0::2], v[1::2]):\n"
      "    f = lambda u: u - 0.41 * U / math.log(u * y / 1e-6)\n"
      "    lo = 1.0000001e-6 / y\n"
      "    print(repr(brentq(f, lo * 1.5, 10.0 * U + 1.0, xtol=1e-15, rtol=1e-15)))\n";
  std::string out;
  ASSERT_EQ(run_command_capture(python, {"-c", script, arguments.str()}, out), 0) << out;
  std::istringstream in(out);
  for (const Case& k : cases) {
    double root = 0.0;
    ASSERT_TRUE(in >> root) << out;
    const double u = solve_log_law_friction_velocity(k.y, k.velocity, 0.0);
    EXPECT_TRUE(test::close(u, root, 1e-9, 0.0)) << k.y << " " << k.velocity;
  }
}

}  // namespace
}  // namespace nolt
