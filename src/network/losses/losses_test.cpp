#include "network/losses/losses.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/console/console.hpp"
#include "network/links/valve_losses.hpp"
#include "numerics/ad/auto_deriv.hpp"
#include "numerics/friction/friction_factors.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

PIPE hazen_williams_pipe(double d, double c) {
  PIPE p;
  p.initialise_pipe(d, 250.0, c, 0.0, 0.0, network_water, VERTEX{}, VERTEX{}, 8);
  return p;
}

TEST(FrictionLosses, HazenWilliamsEquivalentDarcyFactorGivesTheHazenWilliamsLoss) {
  struct Case {
    double q, c, d;
  };
  const double l = 250.0, g = 9.81;
  for (const Case& k : std::vector<Case>{{0.001, 100, 0.1},
                                        {0.02, 130, 0.2},
                                        {0.35, 140, 0.6},
                                        {1.5, 90, 1.2},
                                        {5e-6, 150, 0.05},
                                        {0.08, 60, 0.3}}) {
    PIPE p = hazen_williams_pipe(k.d, k.c);
    const double lambda = p.compute_pipe_friction_coefficient(k.q);
    const double v = k.q / (std::numbers::pi * k.d * k.d / 4.0);
    const double darcy = lambda * l / k.d * v * v / (2.0 * g);
    const double hw = 10.67 * l * std::pow(k.q, 1.852) / (std::pow(k.c, 1.852) * std::pow(k.d, 4.8704));
    EXPECT_TRUE(test::close(darcy, hw, 0.0, 1e-12)) << k.q << " " << k.c << " " << k.d;
  }
  // At rest the discharge is floored at 1e-9; a negative coefficient acts as its magnitude.
  PIPE p = hazen_williams_pipe(0.3, 120);
  EXPECT_EQ(p.compute_pipe_friction_coefficient(0.0), p.compute_pipe_friction_coefficient(1e-9));
  EXPECT_TRUE(test::close(p.compute_pipe_friction_coefficient(1.0),
                          hazen_williams_darcy_constant(0.3) / std::pow(120.0, 1.852), 0, 1e-15));
  PIPE negative = hazen_williams_pipe(0.3, -120);
  EXPECT_EQ(negative.compute_pipe_friction_coefficient(0.2), p.compute_pipe_friction_coefficient(0.2));
}

// Colebrook (2) and Barr-Bathurst (4) take the relative roughness k / D and the Reynolds number
// of the mean velocity, (|Q| / A) D / nu, whatever the sign of Q; the other laws give no factor.
TEST(FrictionLosses, DarcyFactorOfEachLawFromTheMeanVelocityReynoldsNumber) {
  const double d = 0.3, k = 2e-4, nu = network_water.kinematic_viscosity;
  const double a = std::numbers::pi * d * d / 4.0;
  // Discharges at which the two orders of forming Re give factors a rounding apart.
  for (const double m : {4.0, -4.0, 14.0, 17.0, 28.0, 1000.0}) {
    const double q = m * 0.000731;
    const double re = std::fabs(q) / a * d / nu;
    const struct {
      int32_t law;
      double lambda;
    } laws[] = {{2, friction_factor_colebrook(k / d, re)},
                {4, friction_factor_explicit(k / d, re)},
                {1, 0.0}, {3, 0.0}, {5, 0.0}, {6, 0.0}, {7, 0.0}};
    for (const auto& l : laws) {
      PIPE p;
      p.initialise_pipe(d, 100.0, k, 0.0, 0.0, network_water, VERTEX{}, VERTEX{}, l.law);
      ASSERT_EQ(p.area, a);
      EXPECT_EQ(p.compute_pipe_friction_coefficient(q), l.lambda) << l.law << " " << q;
    }
  }
}

TEST(FrictionLosses, HazenWilliamsDerivativesAgreeWithDifferencesAndAutomaticDerivatives) {
  set_derivative_order(2);
  for (const double q : {0.004, 0.07, 0.9}) {
    for (const double c : {80.0, 140.0}) {
      PIPE p = hazen_williams_pipe(0.25, c);
      const auto lambda = [&](double qq, double cc) {
        PIPE x = p;
        x.roughness = cc;
        return x.compute_pipe_friction_coefficient(qq);
      };
      // Central differences, extrapolated (4 D(h/2) - D(h)) / 3 so that the truncation error
      // falls far below the 1e-7 asked of them.
      const auto richardson = [](auto difference, double h) {
        return (4.0 * difference(h / 2) - difference(h)) / 3.0;
      };
      const double hq = 1e-3 * q, hc = 1e-3 * c;
      const double dq = richardson(
          [&](double h) { return (lambda(q + h, c) - lambda(q - h, c)) / (2 * h); }, hq);
      const double dc = richardson(
          [&](double h) { return (lambda(q, c + h) - lambda(q, c - h)) / (2 * h); }, hc);
      const double dqc = richardson(
          [&](double h) {
            const double k = h * c / q;
            return (lambda(q + h, c + k) - lambda(q + h, c - k) - lambda(q - h, c + k) +
                    lambda(q - h, c - k)) / (4 * h * k);
          },
          hq);
      const double dcc = richardson(
          [&](double h) { return (lambda(q, c + h) - 2 * lambda(q, c) + lambda(q, c - h)) / (h * h); },
          hc);
      const double dqq = richardson(
          [&](double h) { return (lambda(q + h, c) - 2 * lambda(q, c) + lambda(q - h, c)) / (h * h); },
          hq);
      // The same factor through the automatic derivatives: C variable 1, Q variable 2.
      FUNC fc, fq;
      indep_scalar(1, fc, c);
      indep_scalar(2, fq, q);
      const FUNC f = hazen_williams_darcy_constant(0.25) * power_func_real(fc, -1.852) *
                     power_func_real(fq, -0.148);
      const struct {
        int32_t selector;
        double difference, automatic;
      } rows[] = {{1, dq, f.gradient[1]},
                  {2, dc, f.gradient[0]},
                  {3, dqc, f.hessian[hessian_index(1, 2) - 1]},
                  {4, dcc, f.hessian[hessian_index(1, 1) - 1]},
                  {5, dqq, f.hessian[hessian_index(2, 2) - 1]}};
      for (const auto& r : rows) {
        const double d = compute_pipe_friction_derivative(p, q, r.selector);
        EXPECT_TRUE(test::close(d, r.automatic, 0.0, 1e-7)) << r.selector << " " << q << " " << c;
        EXPECT_TRUE(test::close(d, r.difference, 0.0, 1e-7)) << r.selector << " " << q << " " << c;
      }
      for (int32_t other : {0, 6}) EXPECT_EQ(compute_pipe_friction_derivative(p, q, other), 0.0);
    }
  }
  set_derivative_order(0);
  PIPE colebrook;
  colebrook.initialise_pipe(0.25, 10.0, 1e-4, 0.0, 0.0, network_water, VERTEX{}, VERTEX{}, 2);
  EXPECT_EQ(compute_pipe_friction_derivative(colebrook, 0.1, 1), 0.0);
}

// The roughness derivative forms its factor 1.852 x 2g as (1.852 + 1.852) x 9.81 times
// pi^2 x 10.67 x D^0.1296 / 16: the values below, to the last bit, are those of that product
// (taking 1.852 times the factor K of the friction coefficient rounds differently in a
// fifth of the pipes).
TEST(FrictionLosses, HazenWilliamsRoughnessDerivativeToTheLastBit) {
  struct Case {
    double d, c, q, expected;
  };
  for (const Case& k : std::vector<Case>{{0.5, 80, 0.0, -0.017541148983922842},
                                         {0.5, 80, 2.5, -0.00071312049126287405},
                                         {0.5, 100, 1.0, -0.00043218598570429599},
                                         {0.5, 110, 0.001, -0.00091541651243386005}}) {
    const PIPE p = hazen_williams_pipe(k.d, k.c);
    EXPECT_EQ(compute_pipe_friction_derivative(p, k.q, 2), k.expected)
        << k.d << " " << k.c << " " << k.q;
  }
}

TEST(SingularLosses, FittingEndsAndLock) {
  PIPE p;
  p.initialise_pipe(0.3, 10.0, 1e-4, 7.0, 0.2, network_water, VERTEX{}, VERTEX{}, 2,
                    std::nullopt, std::string("vanne_robinet"), 0);
  // An open globe valve adds one velocity head; closed, its table value alone.
  EXPECT_EQ(p.compute_local_loss_coefficient(1, "vanne_robinet", 1, 0.0),
            globe_valve_loss_coefficient(1, 0.0));
  EXPECT_EQ(p.compute_local_loss_coefficient(1, "vanne_robinet", 1, 0.44),
            globe_valve_loss_coefficient(1, 0.44) + 1.0);
  for (const char* none : {"PSV", "FCV", "CV", "Vanne_levante"}) {
    EXPECT_EQ(p.compute_local_loss_coefficient(1, none, 1, 0.5), 0.0) << none;
  }
  EXPECT_EQ(p.compute_local_loss_coefficient(1, "PRV  ", 1, 0.5),
            p.compute_local_loss_coefficient(1, "vanne_levante", 1, 0.5));
  // Entrance and exit at plain-chamber ends, by the direction of the step's discharge.
  p.end_losses = true;
  p.upstream_is_plain_chamber = p.downstream_is_plain_chamber = 1;
  for (double q : {0.2, 0.0, -0.2}) {
    p.discharge(1) = q;
    EXPECT_EQ(p.compute_local_loss_coefficient(1, "coudes_concentriques", 1, 1.0), 1.5) << q;
  }
  p.downstream_is_plain_chamber = 0;
  p.discharge(1) = 0.2;
  EXPECT_EQ(p.compute_local_loss_coefficient(1, "", 1, 1.0), 0.5);
  p.discharge(1) = -0.2;
  EXPECT_EQ(p.compute_local_loss_coefficient(1, "", 1, 1.0), 1.0);
  p.end_losses = false;

  // The update replaces the step's loss, unless the lock's low bit holds it.
  p.relative_opening(1) = 0.44;
  update_local_loss(p, 1);
  EXPECT_EQ(p.singular_loss(1), globe_valve_loss_coefficient(1, 0.44) + 1.0);
  p.fitting_name = "   ";
  update_local_loss(p, 1);
  EXPECT_EQ(p.singular_loss(1), 0.0);
  p.singular_loss(1) = 3.25;
  p.local_loss_fixed = 3;
  p.fitting_name = "vanne_levante";
  update_local_loss(p, 1);
  EXPECT_EQ(p.singular_loss(1), 3.25);
}

// Two open chambers joined by a "PRV" valve; the heads are set by hand.
struct PrvFixture {
  CHAMBER up, down;
  VALVE valve;
  PrvFixture(double set_point, double hu, double hd, double q, int32_t state) {
    up.initialise_chamber(2, VERTEX{}, false, 0.0);
    down.initialise_chamber(2, VERTEX{}, false, 0.0);
    valve.initialise_pipe(0.3, 10.0, 1e-4, 0.0, q, network_water, VERTEX{}, VERTEX{}, 2);
    valve.allocate_valve_arrays(0.3, 0.3, false, false, false, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, set_point, std::nullopt);
    valve.connect_pipe_to_chambers(up, down);
    up.head(1) = hu + network_atmospheric_head;
    down.head(1) = hd + network_atmospheric_head;
    valve.control_state(1) = state;
  }
};

// What the check answers for a valve of set point 40 between those heads with that discharge
// and state (settled, code, violation), from answers the check must overwrite.
struct PRV_ANSWER {
  bool settled = true;
  int32_t code = 9;
  double violation = -7;
};
PRV_ANSWER pressure_valve_answer(double hu, double hd, double q, int32_t state) {
  PrvFixture f(40.0, hu, hd, q, state);
  PRV_ANSWER a;
  check_pressure_valve_state(f.valve, a.settled, a.code, a.violation, 1, 1);
  return a;
}

TEST(PressureValves, StateCheckTable) {
  struct Case {
    int32_t state;
    double q, hu, hd;
    bool settled;
    int32_t code;
    double violation;
  };
  // Set point 40 m of pressure head; untouched outputs keep the sentinels (true, 9, -7).
  const std::vector<Case> cases = {
      {0, -2e-5, 80, 30, false, -1, 2e-5},  // reverse flow closes
      {0, -1e-5, 80, 30, true, 9, -7},      // -1e-5 exactly is no reverse flow
      {0, 0.1, 80, 30, true, 9, -7},        // below the set point: open is right
      {0, 0.1, 80, 45, false, 1, 5},        // above it: the valve must act
      {1, 0.1, 80, 40, true, 9, -7},        // holding the set point
      {1, 0.1, 80, 40 + 1e-5, false, 0, 40 - (40 + 1e-5)},
      {1, 0.1, 80, 30, false, 0, 10},  // cannot reach the set point: open
      {-1, -1, 80, 30, true, -1, -7},  // closed with reverse flow: in order
      {-1, 0.0, 35, 30, false, 1, 5},  // upstream below the set point: reopen
      {-1, 0.0, 80, 30, false, 0, 10},
      {-1, 0.0, 80, 45, true, -1, -7},
  };
  for (const Case& c : cases) {
    const auto [settled, code, violation] = pressure_valve_answer(c.hu, c.hd, c.q, c.state);
    EXPECT_EQ(settled, c.settled) << c.state << " " << c.q << " " << c.hd;
    EXPECT_EQ(code, c.code) << c.state << " " << c.q << " " << c.hd;
    EXPECT_TRUE(test::close(violation, c.violation, 1e-9, 0)) << c.state << " " << c.hd;
  }
}

TEST(PressureValves, AStepThatIsNotANumberLeavesTheValveOutOfOrder) {
  // Heads and discharges that would find each state in order, one of them made NaN: the
  // valve is reported out of order in the state it has, with a violation that cannot win.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int32_t state;
    double q, hu, hd;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {0, nan, 80, 30, 0},    {0, 0.1, nan, 30, 0},  {0, 0.1, 80, nan, 0},  {1, nan, 80, 40, 1},
      {1, 0.1, nan, 40, 1},   {1, 0.1, 80, nan, 1},  {-1, nan, 80, 45, -1}, {-1, 0.0, nan, 45, -1},
      {-1, 0.0, 80, nan, -1}, {2, 0.0, nan, 45, -1},
  };
  for (const Case& c : cases) {
    const auto [settled, code, violation] = pressure_valve_answer(c.hu, c.hd, c.q, c.state);
    EXPECT_FALSE(settled) << c.state << " " << c.q << " " << c.hu << " " << c.hd;
    EXPECT_EQ(code, c.code) << c.state << " " << c.q << " " << c.hu << " " << c.hd;
    EXPECT_TRUE(std::isnan(violation)) << c.state << " " << c.q << " " << c.hu << " " << c.hd;
  }
}

// Valves 1..count from chamber 1 to chambers 2..count + 1, each a pressure-reducing valve
// (the default fitting) set to 40 m and named "V" and its number.
void valves_from_chamber_1(NETWORK_BERNOULLI& n, int32_t count) {
  n.reset_network_lists();
  n.allocate_network_elements(count + 1, 0, 0, 0, 0, count, 0);
  for (int32_t k = 1; k <= count + 1; ++k) {
    n.chamber(k).initialise_chamber(2, VERTEX{}, false, 0.0);
  }
  for (int32_t j = 1; j <= count; ++j) {
    VALVE& v = n.valves(j);
    v.initialise_pipe(0.3, 10.0, 1e-4, 0.0, 0.1, network_water, VERTEX{}, VERTEX{}, 2);
    v.allocate_valve_arrays(0.3, 0.3, false, false, false, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, 40.0, std::nullopt);
    v.name = "V" + std::to_string(j);
    v.connect_pipe_to_chambers(n.chamber(1), n.chamber(j + 1));
  }
}

TEST(PressureValves, ControlChangesOneValveAndHoldsAValveThatKeepsFlipping) {
  NETWORK_BERNOULLI n;
  valves_from_chamber_1(n, 3);
  n.valves(3).fitting_name = "PSV";  // never checked
  n.chamber(1).head(1) = 80 + network_atmospheric_head;
  n.chamber(2).head(1) = 45 + network_atmospheric_head;  // 5 m above the set point
  n.chamber(3).head(1) = 48 + network_atmospheric_head;  // 8 m above: furthest
  n.chamber(4).head(1) = 90 + network_atmospheric_head;
  n.valves(1).saved_control_state(1) = 0;
  n.valves(2).saved_control_state(1) = 0;

  // First pass: out of order, the accepted states come back and the pass counter moves on.
  n.valves(2).control_state(1) = 1;
  n.pressure_valves_settled = true;
  update_pressure_valves(n);
  EXPECT_FALSE(n.pressure_valves_settled);
  EXPECT_EQ(n.pressure_valve_pass, 1);
  EXPECT_EQ(n.valves(2).control_state(1), 0);
  // Second pass: only the furthest valve becomes active.
  n.pressure_valves_settled = true;
  update_pressure_valves(n);
  EXPECT_EQ(n.valves(1).control_state(1), 0);
  EXPECT_EQ(n.valves(2).control_state(1), 1);
  EXPECT_EQ(n.valves(3).control_state(1), 0);
  // Reverse flow wins over a larger head violation and closes the valve.
  n.valves(1).discharge(1) = -0.5;
  n.pressure_valves_settled = true;
  update_pressure_valves(n);
  EXPECT_EQ(n.valves(1).control_state(1), -1);
  EXPECT_TRUE(n.valves(1).to_close);

  // A valve whose state never settles is changed at most the retry limit of times in a step.
  n.pressure_valve_retry_limit = 4;
  n.valves(1).discharge(1) = 0.1;
  n.chamber(2).head(1) = 40 + network_atmospheric_head;
  n.chamber(3).head(1) = 40 + network_atmospheric_head;
  n.valves(1).control_state(1) = 1;
  n.valves(1).to_close = false;
  n.valves(2).control_state(1) = 1;
  n.valves(2).control_switches = 0;
  n.valves(1).control_switches = 0;
  ConsoleCapture capture;
  for (int pass = 1; pass <= 10; ++pass) {
    // The step's answer flips the downstream head across the set point at each pass.
    n.chamber(2).head(1) = network_atmospheric_head + (n.valves(1).control_state(1) == 1 ? 30 : 50);
    n.pressure_valves_settled = true;
    update_pressure_valves(n);
  }
  EXPECT_EQ(n.valves(1).control_switches, 4);
  EXPECT_NE(capture.text().find(" WARNING : the pressure valve V1 keeps its state after 4 changes"
                                " within one step"),
            std::string::npos);
}

// The first pass reports the network in order only when every pressure-reducing valve is: a
// closed valve found in order (here by its reverse flow) does not hide an open valve before it
// whose downstream pressure head is above its set point.
TEST(PressureValves, AClosedValveInOrderDoesNotHideAnEarlierValve) {
  NETWORK_BERNOULLI n;
  valves_from_chamber_1(n, 2);
  n.chamber(1).head(1) = 80 + network_atmospheric_head;
  n.chamber(2).head(1) = 45 + network_atmospheric_head;  // open, 5 m above its set point
  n.chamber(3).head(1) = 60 + network_atmospheric_head;
  n.valves(2).control_state(1) = -1;  // closed, with reverse flow: in order
  n.valves(2).discharge(1) = -0.2;
  n.pressure_valves_settled = true;
  update_pressure_valves(n);
  EXPECT_FALSE(n.pressure_valves_settled);
  EXPECT_EQ(n.pressure_valve_pass, 1);
}

}  // namespace
}  // namespace nolt
