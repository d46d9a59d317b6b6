#pragma once
// The proportional-integral-derivative controller of regulated structures. A controller holds
// its settings (set point, three gains, an optional sliding window of the integral) read from a
// small text file of its own, and what it keeps between calls (the integral of the error, the
// previous error, the time of the previous call). Each call takes a measured value and the
// owner's clock and returns the action; the owner decides what to do with it.
//
// The set point and the clock are cells shared by every copy of one controller read from one
// file: a copy regulates towards the same set point and sees the time its siblings last ran.
// The window lists belong to each copy.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/containers/lists.hpp"

namespace nolt {

class PID_CONTROLLER {
 public:
  PID_CONTROLLER() = default;
  // Name, identifier, kind, the two shared cells and the gains of the source, then initialised
  // with the source's window settings: a copy starts with an empty history of its own.
  PID_CONTROLLER(const PID_CONTROLLER& source);
  PID_CONTROLLER& operator=(const PID_CONTROLLER& source);
  PID_CONTROLLER(PID_CONTROLLER&&) = default;
  PID_CONTROLLER& operator=(PID_CONTROLLER&&) = default;
  virtual ~PID_CONTROLLER() = default;

  // 1. Window flag (false), window length (0.0) and list increment (1000); the integral 0 and
  // the previous error forgotten. With a window, two fresh empty lists replace any held.
  virtual void init_pid_controller(std::optional<bool> windowed = std::nullopt,
                                   std::optional<double> window = std::nullopt,
                                   std::optional<int32_t> increment = std::nullopt);
  // 2. The settings file named by file_name: kind, set point (a new shared cell), the three
  // gains, the window flag and, with a window, its length; one value at the start of each
  // line, the rest of the line free for a comment. A missing file or value, or a value of the
  // wrong form, stops naming the file and the setting.
  virtual void read_pid_controller();
  // 3. The action for the measured value at time t, and the controller's state moved on to t.
  virtual double compute_pid_output(double measured, double time);

  std::string file_name;  // settings file; set by the owner
  int8_t identifier = 0;  // the owner's number of the controller
  int8_t kind_code = 0;   // first value of the settings file, for the owner
  std::shared_ptr<double> setpoint;   // made by read_pid_controller
  std::shared_ptr<double> last_time;  // made by the owner, holding the start of its clock
  double error_integral = 0.0;        // trapezoidal integral of the error
  double previous_error = -9999.0;    // error of the previous call; -9999.0 before the first
  double proportional_gain = 0.0;
  double integral_gain = 0.0;    // 0 switches the integral off
  double derivative_gain = 0.0;  // 0 switches the derivative off
  bool windowed_integral = false;
  double window_duration = 0.0;  // in the owner's time unit
  // Steps and errors of the calls inside the window, oldest first; only with a window.
  std::unique_ptr<DYNAMIC_LIST_OF_DOUBLE> window_steps;
  std::unique_ptr<DYNAMIC_LIST_OF_DOUBLE> window_errors;
  int32_t list_increment = 1000;

 private:
  void copy_settings(const PID_CONTROLLER& source);
  // No call since the last initialisation: the first call takes its own error as the previous
  // one, so that the sentinel never enters the integral or the derivative.
  bool first_call_ = true;
  // The error before the oldest one in the window: with it, the oldest call's part of the
  // integral is known when that call leaves the window.
  double window_leading_error_ = 0.0;
};

}  // namespace nolt
