// The controller driving a plant whose value moves by dt times the action, against the
// closed-loop solutions; the edge cases of its law; the settings file.
#include "numerics/control/pid_controller.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

PID_CONTROLLER controller(double target, double kp, double ki, double kd,
                          std::optional<double> window = std::nullopt) {
  PID_CONTROLLER c;
  c.setpoint = std::make_shared<double>(target);
  c.last_time = std::make_shared<double>(0.0);
  c.proportional_gain = kp;
  c.integral_gain = ki;
  c.derivative_gain = kd;
  c.init_pid_controller(window.has_value(), window.value_or(0.0));
  return c;
}

// The plant y' = u with the measured value y, from y = 0 towards the set point 1, one call at
// t = 0, dt, 2 dt, ...; the errors 1 - y after each step.
std::vector<double> errors_of_plant(PID_CONTROLLER& c, double dt, int steps) {
  std::vector<double> errors;
  double y = 0.0;
  for (int n = 0; n < steps; ++n) {
    y += dt * c.compute_pid_output(y, n * dt);
    errors.push_back(1.0 - y);
  }
  return errors;
}

TEST(Pid, ReachesItsSetPoint) {
  {
    // Proportional only: e(n+1) = (1 - Kp dt) e(n).
    PID_CONTROLLER c = controller(1.0, 0.5, 0.0, 0.0);
    const std::vector<double> e = errors_of_plant(c, 0.1, 400);
    for (size_t n = 0; n < e.size(); ++n)
      ASSERT_TRUE(test::close(e[n], std::pow(1.0 - 0.05, static_cast<double>(n + 1)), 1e-12, 0))
          << n;
  }
  {
    // PI: e'' + Kp e' + Ki e = 0 with e(0) = 1, e'(0) = -Kp.
    const double kp = 0.2, ki = 0.1, w = std::sqrt(ki - kp * kp / 4.0);
    const auto exact = [&](double t) {
      return std::exp(-kp * t / 2.0) * (std::cos(w * t) - kp / (2.0 * w) * std::sin(w * t));
    };
    const auto worst = [&](double dt, double& last_error) {
      PID_CONTROLLER c = controller(1.0, kp, ki, 0.0);
      const int steps = static_cast<int>(std::lround(200.0 / dt));
      const std::vector<double> e = errors_of_plant(c, dt, steps);
      double m = 0.0;
      for (int n = 0; n < steps; ++n) m = std::max(m, std::abs(e[n] - exact((n + 1) * dt)));
      last_error = e.back();
      return m;
    };
    double end1 = 0.0, end2 = 0.0;
    const double d1 = worst(0.01, end1), d2 = worst(0.005, end2);
    EXPECT_LT(d1, 1e-3);
    EXPECT_TRUE(test::close(d2 / d1, 0.5, 0.05, 0.0)) << d1 << " " << d2;
    EXPECT_LT(std::abs(end1), 1e-6);  // y within 1e-6 of the set point at 200 s
  }
  {
    // Windowed integral under uneven steps (window 1, calls at 0, 0.5, 0.625, 1.5, 2 with
    // errors 1, 2, 4, 8, 16). Up to the fourth call nothing leaves: 0.25 (1 + 2) +
    // 0.0625 (2 + 4) + 0.4375 (4 + 8) = 6.375. At the fifth the stored steps 0, 0.5, 0.125,
    // 0.875 sum to 1.5: each call leaves with what it brought in, the first 0, then the
    // second 0.5 (1 + 2) / 2 = 0.75, leaving steps summing to 1; then 0.25 (8 + 16) = 6 comes in.
    PID_CONTROLLER c = controller(0.0, 0.0, 1.0, 0.0, 1.0);
    const double times[] = {0.0, 0.5, 0.625, 1.5, 2.0};
    const double errors[] = {1.0, 2.0, 4.0, 8.0, 16.0};
    const double integrals[] = {0.0, 0.75, 1.125, 6.375, 11.625};
    for (int n = 0; n < 5; ++n) {
      c.compute_pid_output(-errors[n], times[n]);
      EXPECT_EQ(c.error_integral, integrals[n]) << n;
    }
    ASSERT_EQ(c.window_steps->count, 3);
    ASSERT_EQ(c.window_errors->count, 3);
    EXPECT_EQ(c.window_steps->values(1), 0.125);
    EXPECT_EQ(c.window_errors->values(1), 4.0);
  }
}

// With a window the integral is that of the calls inside it: under uneven steps it equals the
// trapezoids of the stored steps, and a plant regulated with it settles at its set point.
TEST(Pid, AWindowedIntegralHoldsOnlyTheWindow) {
  for (const double first_time : {0.0, 0.7}) {
    PID_CONTROLLER c = controller(0.0, 0.0, 1.0, 0.0, 2.5);
    std::vector<double> errors, steps;
    double t = first_time, before = 0.0;
    for (int n = 0; n < 400; ++n) {
      const double e = std::sin(0.37 * n) + 0.5;
      c.compute_pid_output(-e, t);
      before = n == 0 ? e : before;
      errors.push_back(e);
      steps.push_back(n == 0 ? first_time : 0.1 + 0.3 * ((n * 7) % 5) / 4.0);
      t += 0.1 + 0.3 * (((n + 1) * 7) % 5) / 4.0;
      const int32_t kept = c.window_errors->count;
      const size_t from = errors.size() - size_t(kept);
      double sum = 0.0;
      for (size_t k = from; k < errors.size(); ++k)
        sum += 0.5 * steps[k] * ((k == 0 ? before : errors[k - 1]) + errors[k]);
      ASSERT_TRUE(test::close(c.error_integral, sum, 1e-9, 1e-12)) << first_time << " " << n;
    }
  }
  // The plant y' = u from y = 1 towards 3 with steps of 1 and a window of 3: the stale part of
  // the integral kept it at 3.25.
  PID_CONTROLLER c = controller(3.0, 0.05, 0.01, 0.1, 3.0);
  double y = 1.0;
  for (int n = 1; n <= 10000; ++n) y += c.compute_pid_output(y, n);
  EXPECT_TRUE(test::close(y, 3.0, 1e-9, 0.0)) << y;
}

TEST(Pid, EdgeCasesOfTheLaw) {
  {
    // Without integral and derivative gains: Kp (set point - measured); only the previous
    // error and the clock move.
    PID_CONTROLLER c = controller(3.0, 2.0, 0.0, 0.0);
    EXPECT_EQ(c.compute_pid_output(1.0, 4.0), 4.0);
    EXPECT_EQ(c.error_integral, 0.0);
    EXPECT_EQ(c.previous_error, 2.0);
    EXPECT_EQ(*c.last_time, 4.0);
  }
  {
    // A first call at the clock's time: nothing integrated, no derivative, a step of 0 stored.
    PID_CONTROLLER c = controller(3.0, 1.0, 1.0, 5.0, 10.0);
    EXPECT_EQ(c.compute_pid_output(1.0, 0.0), 2.0);
    EXPECT_EQ(c.error_integral, 0.0);
    EXPECT_EQ(c.previous_error, 2.0);
    ASSERT_EQ(c.window_steps->count, 1);
    EXPECT_EQ(c.window_steps->values(1), 0.0);
    EXPECT_EQ(c.window_errors->values(1), 2.0);
  }
  {
    // A first call later than the clock: the error is its own previous one, so neither the
    // integral nor the derivative sees the -9999.0 of a fresh controller.
    PID_CONTROLLER c = controller(3.0, 1.0, 0.5, 100.0);
    EXPECT_EQ(c.compute_pid_output(1.0, 2.0), 2.0 + 0.5 * 4.0);
    EXPECT_EQ(c.error_integral, 4.0);
    // The second call: integral 4 + 0.5 (2 + 1) = 5.5, derivative 100 (1 - 2) / 1.
    EXPECT_EQ(c.compute_pid_output(2.0, 3.0), 1.0 + 0.5 * 5.5 - 100.0);
  }
  {
    // Time going backwards still integrates, without derivative.
    PID_CONTROLLER c = controller(0.0, 0.0, 1.0, 7.0);
    c.compute_pid_output(-1.0, 0.0);
    EXPECT_EQ(c.compute_pid_output(-3.0, -1.0), -0.5 * (1.0 + 3.0));
  }
  {
    // A window of 1 with steps of 0.4: nothing leaves while the stored steps sum to 1 at
    // most; then the oldest leave until they do, before the new step is stored.
    PID_CONTROLLER c = controller(0.0, 0.0, 1.0, 0.0, 1.0);
    const double errors[] = {1.0, 2.0, 4.0, 8.0, 16.0, 32.0};
    const int32_t kept[] = {1, 2, 3, 4, 3, 3};
    for (int n = 0; n < 6; ++n) {
      c.compute_pid_output(-errors[n], 0.4 * n);
      EXPECT_EQ(c.window_errors->count, kept[n]) << n;
      EXPECT_EQ(c.window_errors->values(c.window_errors->count), errors[n]);
    }
    // In: 0.2 (1 + 2 + 2 + 4 + 4 + 8 + 8 + 16 + 16 + 32) = 18.6; out, what the three oldest
    // calls brought in: 0, 0.4 (1 + 2) / 2 and 0.4 (2 + 4) / 2, so 1.8.
    EXPECT_TRUE(test::close(c.error_integral, 18.6 - 1.8, 1e-12, 0.0));
  }
  {
    // A window shorter than a step, or negative: the loop ends with the newest pair kept.
    // Errors of 1 at steps of 1 bring 1 in per call from the second on; from the third on the
    // oldest stored step takes (1 + 1) / 2 times itself out, 0 the first time (the step of the
    // first call), 1 after: 4 - 0 - 1 - 1.
    for (const double window : {0.1, -5.0}) {
      PID_CONTROLLER c = controller(0.0, 0.0, 1.0, 0.0, window);
      for (int n = 0; n < 5; ++n) c.compute_pid_output(-1.0, n);
      EXPECT_EQ(c.window_errors->count, 2);
      EXPECT_EQ(c.window_steps->count, 2);
      EXPECT_TRUE(test::close(c.error_integral, 2.0, 1e-12, 0.0));
    }
  }
  {
    // A controller that was never read has no set point and takes no action.
    PID_CONTROLLER c;
    c.last_time = std::make_shared<double>(0.0);
    EXPECT_EQ(c.compute_pid_output(5.0, 1.0), 0.0);
  }
}

TEST(Pid, CopiesShareTheSetPointAndClockNotTheHistory) {
  PID_CONTROLLER source = controller(1.0, 1.0, 1.0, 0.0, 5.0);
  source.file_name = "gate.pid";
  source.identifier = 7;
  source.kind_code = 2;
  source.list_increment = 50;
  source.compute_pid_output(0.0, 0.0);
  source.compute_pid_output(0.0, 1.0);
  PID_CONTROLLER copy = source;
  EXPECT_EQ(copy.file_name, "gate.pid");
  EXPECT_EQ(copy.identifier, 7);
  EXPECT_EQ(copy.kind_code, 2);
  EXPECT_EQ(copy.setpoint, source.setpoint);
  EXPECT_EQ(copy.last_time, source.last_time);
  EXPECT_EQ(copy.proportional_gain, 1.0);
  EXPECT_TRUE(copy.windowed_integral);
  EXPECT_EQ(copy.window_duration, 5.0);
  EXPECT_EQ(copy.list_increment, 50);
  EXPECT_EQ(copy.error_integral, 0.0);
  EXPECT_EQ(copy.previous_error, -9999.0);
  ASSERT_TRUE(copy.window_steps && copy.window_errors);
  EXPECT_NE(copy.window_steps.get(), source.window_steps.get());
  EXPECT_EQ(copy.window_steps->count, 0);
  // The copy's call moves the shared clock; a new set point reaches both.
  *source.setpoint = 4.0;
  copy.compute_pid_output(1.0, 3.0);
  EXPECT_EQ(*source.last_time, 3.0);
  EXPECT_EQ(copy.previous_error, 3.0);
  // A re-initialisation with a window makes fresh lists and forgets the integral.
  const DYNAMIC_LIST_OF_DOUBLE* old = copy.window_steps.get();
  copy.init_pid_controller(true, 2.0, 10);
  EXPECT_NE(copy.window_steps.get(), old);
  EXPECT_EQ(copy.window_steps->increment, 10);
  EXPECT_EQ(copy.error_integral, 0.0);
  // Without a window the lists stay as they are.
  copy.compute_pid_output(1.0, 4.0);
  copy.init_pid_controller();
  EXPECT_FALSE(copy.windowed_integral);
  ASSERT_TRUE(copy.window_steps);
  EXPECT_EQ(copy.window_steps->count, 1);
}

TEST(Pid, SettingsFile) {
  const auto path = (test::temp_dir() / "settings.pid").string();
  const auto read = [&](const std::string& text, PID_CONTROLLER& c) {
    test::write_file(path, text);
    c.file_name = path + "   ";
    c.read_pid_controller();
  };
  {
    PID_CONTROLLER c;
    c.window_duration = 42.0;
    c.error_integral = 1.5;
    read("2 gate kind\n\n  17.25  set point\n0.5\n1e-2\r\n0\nF window off\n99\n", c);
    EXPECT_EQ(c.kind_code, 2);
    ASSERT_TRUE(c.setpoint);
    EXPECT_EQ(*c.setpoint, 17.25);
    EXPECT_EQ(c.proportional_gain, 0.5);
    EXPECT_EQ(c.integral_gain, 0.01);
    EXPECT_EQ(c.derivative_gain, 0.0);
    EXPECT_FALSE(c.windowed_integral);
    EXPECT_EQ(c.window_duration, 42.0);  // no seventh line read
    EXPECT_EQ(c.error_integral, 1.5);    // the state is the owner's to initialise
    const std::shared_ptr<double> first = c.setpoint;
    read("-128\n1\n1\n1\n1\n.true.\n3600\n", c);
    EXPECT_NE(c.setpoint, first);  // a new cell
    EXPECT_EQ(c.kind_code, -128);
    EXPECT_TRUE(c.windowed_integral);
    EXPECT_EQ(c.window_duration, 3600.0);
    read("1\n1\n1\n1\n1\nt\n1D1\n", c);
    EXPECT_EQ(c.window_duration, 10.0);
  }
  struct Bad {
    std::string text, message;
  };
  for (const Bad& b : {
           Bad{"1\n2\n3\n4\n", "Error reading the file " + path + " at record 5, line 5 (derivative gain)"},
           Bad{"1\n2\n3\n4\n5\nT\n", "Error reading the file " + path + " at record 7, line 7 (window duration)"},
           Bad{"1\nx\n3\n4\n5\nF\n", "Error reading the file " + path + " at record 2, line 2 (set point)"},
           Bad{"1\n2\n,\n4\n5\nF\n", "Error reading the file " + path + " at record 3 (proportional gain has no value)"},
           Bad{"128\n2\n3\n4\n5\nF\n", "Error reading the file " + path + " at record 1 (kind 128 outside -128..127)"},
           Bad{"1.5\n2\n3\n4\n5\nF\n", "Error reading the file " + path + " at record 1, line 1 (kind)"},
           Bad{"1\n2\n3\n4\n5\nyes\n", "Error reading the file " + path + " at record 6 (window flag yes is not T or F)"},
       }) {
    PID_CONTROLLER c;
    try {
      read(b.text, c);
      ADD_FAILURE() << b.text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), b.message);
    }
  }
  PID_CONTROLLER c;
  c.file_name = (test::temp_dir() / "absent.pid").string();
  try {
    c.read_pid_controller();
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "Error opening the file " + c.file_name);
  }
}

}  // namespace
}  // namespace nolt
