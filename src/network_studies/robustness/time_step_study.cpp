// The time-step study (study code 1): its keys and the one robustness test it runs.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/robustness/robustness.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {
namespace {

constexpr std::string_view general = "General";

// Stops naming the study file, the key and its value.
[[noreturn]] void refuse(DYNAMIC_LIST_OF_GROUP& p, const std::string& key, const char* wanted) {
  refuse_study_key(p, general, key, wanted);
}

// The lengths and numbers of time steps the cases take, the factor of the exchanges and the
// box of the pattern factors must be ones a run can follow; a case holds only when some
// configuration was solved, and a search needs one group at least.
void check_time_step_study_settings(DYNAMIC_LIST_OF_GROUP& p, const TIME_STEP_STUDY_SETTINGS& s) {
  if (s.groups < 1) {
    refuse(p, "Number of maximum water demand groups", "no number of groups of 1 or more");
  }
  if (!robustness_groups_fit(s.groups)) {
    refuse(p, "Number of maximum water demand groups",
           "a number of groups whose names and exchange columns this machine cannot hold");
  }
  if (s.configurations < 1) {
    refuse(p, "Number of MC configs", "no number of configurations of 1 or more");
  }
  for (int32_t i = 1; i <= std::clamp(s.delta_cases, 0, 5); ++i) {
    const double d = s.deltas[static_cast<size_t>(i - 1)];
    if (!(std::isfinite(d) && d > 0.0)) refuse(p, "Delta " + integer_to_text(i), "no positive finite time step");
  }
  for (int32_t i = 1; i <= std::clamp(s.step_cases, 0, 5); ++i) {
    if (s.steps[static_cast<size_t>(i - 1)] < 1) {
      refuse(p, "Nb time step " + integer_to_text(i), "no number of time steps of 1 or more");
    }
  }
  if (!std::isfinite(s.exchange_factor)) {
    refuse(p, "Multiplication factor of exchanges", "no finite number");
  }
  if (!std::isfinite(s.pattern_bounds[0])) refuse(p, "Pattern lower boundary limit", "no finite number");
  if (!std::isfinite(s.pattern_bounds[1])) refuse(p, "Pattern upper boundary limit", "no finite number");
  if (s.pattern_bounds[0] > s.pattern_bounds[1]) {
    refuse(p, "Pattern lower boundary limit", "a bound above the upper bound");
  }
  // The factors are drawn for the groups beyond the third only.
  if (s.groups > 3 && (s.free_hours < 0 || s.free_hours > 24)) {
    refuse(p, "Pattern number free hours", "no number of hours of a day (0 to 24)");
  }
}

}  // namespace

TIME_STEP_STUDY_SETTINGS read_time_step_study_settings(DYNAMIC_LIST_OF_GROUP& p) {
  TIME_STEP_STUDY_SETTINGS s;
  p.get_integer_parameter("Type of network", general, s.network_type);
  p.get_integer_parameter("Number of maximum water demand groups", general, s.groups);
  p.get_integer_parameter("Number of MC configs", general, s.configurations);
  p.get_integer_parameter("Number of cases of delta time", general, s.delta_cases);
  p.get_integer_parameter("Number of cases of time step", general, s.step_cases);
  p.get_integer_parameter("Restriction for water exchanges", general, s.restriction);
  p.get_text_parameter("Simulation linear solver", general, s.simulation_solver);
  p.get_text_parameter("Optimization linear solver", general, s.optimisation_solver);
  for (int32_t i = 1; i <= 5; ++i) {
    p.get_double_parameter("Delta " + integer_to_text(i), general,
                           s.deltas[static_cast<size_t>(i - 1)]);
  }
  for (int32_t i = 1; i <= 5; ++i) {
    p.get_integer_parameter("Nb time step " + integer_to_text(i), general,
                            s.steps[static_cast<size_t>(i - 1)]);
  }
  p.get_double_parameter("Multiplication factor of exchanges", general, s.exchange_factor);
  p.get_integer_parameter("Analysis of sensor best locations", general, s.sensor_code);
  p.get_double_parameter("Pattern lower boundary limit", general, s.pattern_bounds[0]);
  p.get_double_parameter("Pattern upper boundary limit", general, s.pattern_bounds[1]);
  p.get_integer_parameter("Pattern number free hours", general, s.free_hours);
  p.get_integer_parameter("Perturbation step for robustness", general, s.perturbation);
  check_time_step_study_settings(p, s);
  return s;
}

Array1<double> time_step_lengths(const TIME_STEP_STUDY_SETTINGS& s) {
  // Five keys exist: a larger count takes the five.
  Array1<double> lengths(std::clamp(s.delta_cases, 0, 5));
  for (int32_t i = 1; i <= lengths.size(); ++i) lengths(i) = s.deltas[static_cast<size_t>(i - 1)];
  return lengths;
}

Array1<int32_t> time_step_numbers(const TIME_STEP_STUDY_SETTINGS& s) {
  Array1<int32_t> numbers(std::clamp(s.step_cases, 0, 5));
  for (int32_t i = 1; i <= numbers.size(); ++i) numbers(i) = s.steps[static_cast<size_t>(i - 1)];
  return numbers;
}

void read_time_step_study(DYNAMIC_LIST_OF_GROUP& parameters) {
  const TIME_STEP_STUDY_SETTINGS s = read_time_step_study_settings(parameters);
  test_robustness_network(s.network_type, s.configurations, s.groups, 1, time_step_lengths(s),
                          time_step_numbers(s), s.restriction, s.simulation_solver,
                          s.optimisation_solver, s.exchange_factor, s.sensor_code,
                          s.pattern_bounds, s.free_hours, s.perturbation);
}

}  // namespace nolt
