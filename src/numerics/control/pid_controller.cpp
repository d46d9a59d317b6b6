#include "numerics/control/pid_controller.hpp"

#include <cmath>
#include <limits>

#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

PID_CONTROLLER::PID_CONTROLLER(const PID_CONTROLLER& source) { copy_settings(source); }

PID_CONTROLLER& PID_CONTROLLER::operator=(const PID_CONTROLLER& source) {
  if (this != &source) copy_settings(source);
  return *this;
}

void PID_CONTROLLER::copy_settings(const PID_CONTROLLER& source) {
  file_name = source.file_name;
  identifier = source.identifier;
  kind_code = source.kind_code;
  setpoint = source.setpoint;
  last_time = source.last_time;
  proportional_gain = source.proportional_gain;
  integral_gain = source.integral_gain;
  derivative_gain = source.derivative_gain;
  init_pid_controller(source.windowed_integral, source.window_duration, source.list_increment);
}

void PID_CONTROLLER::init_pid_controller(std::optional<bool> windowed, std::optional<double> window,
                                         std::optional<int32_t> increment) {
  windowed_integral = windowed.value_or(false);
  window_duration = window.value_or(0.0);
  list_increment = increment.value_or(1000);
  previous_error = -9999.0;
  error_integral = 0.0;
  first_call_ = true;
  if (windowed_integral) {
    window_steps = std::make_unique<DYNAMIC_LIST_OF_DOUBLE>();
    window_errors = std::make_unique<DYNAMIC_LIST_OF_DOUBLE>();
    window_steps->init_list_of_double(list_increment);
    window_errors->init_list_of_double(list_increment);
  }
}

void PID_CONTROLLER::read_pid_controller() {
  const std::string path(trim_trailing_blanks(file_name));
  ListRecordFile file(path);
  // Each setting is a record of one value; a null value (a lone comma) counts as missing.
  const auto missing = [&](const char* setting) {
    stop("Error reading the file " + path + " at record " + std::to_string(file.record_number()) +
         " (" + setting + " has no value)");
  };
  int32_t kind = std::numeric_limits<int32_t>::min();
  file.read({&kind}, "kind");
  if (kind == std::numeric_limits<int32_t>::min()) missing("kind");
  if (kind < -128 || kind > 127)
    stop("Error reading the file " + path + " at record 1 (kind " + std::to_string(kind) +
         " outside -128..127)");
  const auto real = [&](const char* setting) {
    double value = std::numeric_limits<double>::quiet_NaN();
    file.read({&value}, setting);
    if (std::isnan(value)) missing(setting);
    return value;
  };
  const double target = real("set point");
  const double kp = real("proportional gain");
  const double ki = real("integral gain");
  const double kd = real("derivative gain");
  std::string flag;
  file.read({&flag}, "window flag");
  bool windowed = false;
  if (flag.empty()) missing("window flag");
  if (ListReader(flag).read(windowed) != ListStatus::ok)
    stop("Error reading the file " + path + " at record " + std::to_string(file.record_number()) +
         " (window flag " + flag + " is not T or F)");
  const double window = windowed ? real("window duration") : window_duration;
  kind_code = static_cast<int8_t>(kind);
  setpoint = std::make_shared<double>(target);
  proportional_gain = kp;
  integral_gain = ki;
  derivative_gain = kd;
  windowed_integral = windowed;
  window_duration = window;
}

double PID_CONTROLLER::compute_pid_output(double measured, double time) {
  // A controller that was never read has no set point, and one whose owner gave it no clock
  // has no step: it takes no action.
  if (!setpoint || !last_time) return 0.0;
  const double e = *setpoint - measured;
  const double dt = time - *last_time;
  const double previous = first_call_ ? e : previous_error;
  double u = proportional_gain * e;
  if (integral_gain != 0.0) {
    if (windowed_integral && window_steps && window_errors) {
      // Oldest calls out while the stored steps span more than the window (the new step is
      // stored after, so it may carry the span past the window). What leaves is what the
      // oldest call brought in: its step times the mean of its error and the error before it.
      // Its step paired with the two oldest stored errors instead would take out the next
      // call's part with the oldest step's length, so that one early part of the integral
      // never left and the regulated value settled off its set point. The newest pair always
      // stays, so a window shorter than a step still ends.
      while (window_errors->count >= 2 && window_steps->count >= 2 &&
             window_steps->reduce_list_of_double(2) > window_duration) {
        error_integral -=
            0.5 * window_steps->values(1) * (window_leading_error_ + window_errors->values(1));
        window_leading_error_ = window_errors->values(1);
        window_steps->remove_from_list_of_double(1);
        window_errors->remove_from_list_of_double(1);
      }
      if (window_errors->count == 0) window_leading_error_ = previous;
      error_integral += 0.5 * dt * (previous + e);
      window_errors->add_to_list_of_double(e);
      window_steps->add_to_list_of_double(dt);
    } else {
      error_integral += 0.5 * dt * (previous + e);
    }
    u += integral_gain * error_integral;
  }
  if (derivative_gain != 0.0 && dt > 0.0) u += derivative_gain * (e - previous) / dt;
  previous_error = e;
  first_call_ = false;
  *last_time = time;
  return u;
}

}  // namespace nolt
