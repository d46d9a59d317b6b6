#include "network_studies/client_tools/peak_groups.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_tools/client_demand.hpp"

namespace nolt {

namespace {

// One measure of the pipes: its values in pipe order, sorted with the pipe numbers along,
// the six bound positions, the sixth written value's position and the class of every pipe.
struct PIPE_MEASURE {
  Array1<double> values;
  Array1<double> sorted;
  Array1<int32_t> pipes;
  std::array<int32_t, 6> bounds{};
  int32_t sixth_value_position = 0;
  Array1<int32_t> classes;

  void classify(int32_t n) {
    sorted = values;
    pipes = Array1<int32_t>(n);
    for (int32_t m = 1; m <= n; ++m) pipes(m) = m;
    quicksort_doubles_with_integers(1, n, sorted.data(), pipes.data(), n, n);
    classes = Array1<int32_t>(n);
    classes.fill(-1);
    // The class rises by at most one per position, so coinciding bounds are crossed one
    // class per pipe.
    int32_t c = 1;
    for (int32_t p = 1; p <= n; ++p) {
      if (c <= 6 && p > bounds[size_t(c - 1)]) ++c;
      classes(pipes(p)) = c;
    }
  }

  // With fewer than 25 pipes a bound position can be 0: its value is the smallest one.
  std::vector<std::string> bound_lines() const {
    const auto at = [&](int32_t p) { return double_to_text(sorted(std::max(p, 1))); };
    std::vector<std::string> lines;
    for (int32_t k = 1; k <= 5; ++k) lines.push_back(at(bounds[size_t(k - 1)]));
    lines.push_back(at(sixth_value_position));
    return lines;
  }
};

}  // namespace

void export_pipe_groups_at_peak_demand(NETWORK_BERNOULLI& network, std::string_view shapefile_path) {
  const int32_t steps = network.used_step_count;
  const int32_t n = network.pipe_count;
  if (steps < 1) stop("The pipe groups at peak demand need a run of at least one step");
  if (n < 1) stop("The pipe groups at peak demand need at least one pipe");
  for (int32_t m = 1; m <= n; ++m) {
    if (network.pipes(m).previous_discharge.size() < steps) {
      stop("The pipe groups at peak demand cannot read pipe '" +
           std::string(trim_trailing_blanks(network.pipes(m).name)) + "': its discharges hold " +
           integer_to_text(static_cast<int32_t>(network.pipes(m).previous_discharge.size())) +
           " steps of " + integer_to_text(steps));
    }
  }

  const Array1<double> totals = total_client_demand(network, steps);
  double peak = -std::numeric_limits<double>::infinity();
  for (int32_t t = 1; t <= steps; ++t) peak = std::max(peak, std::abs(totals(t)));
  int32_t peak_step = 1;
  for (int32_t t = 1; t <= steps; ++t) {
    if (std::abs(std::abs(totals(t)) - peak) < 1e-10) peak_step = t;
  }

  PIPE_MEASURE velocity, travel, slenderness;
  for (PIPE_MEASURE* m : {&velocity, &travel, &slenderness}) m->values = Array1<double>(n);
  travel.values.fill(-1.0);
  Array1<double> discharge(n);
  for (int32_t m = 1; m <= n; ++m) {
    const PIPE& pipe = network.pipes(m);
    discharge(m) = std::abs(pipe.previous_discharge(peak_step));
    // A discharge that is no number (a run that diverged) has no place in the sorted
    // velocities: it would scramble the classes of every other pipe.
    if (!std::isfinite(discharge(m))) {
      stop("The pipe groups at peak demand cannot class pipe '" +
           std::string(trim_trailing_blanks(pipe.name)) + "': its discharge at step " +
           integer_to_text(peak_step) + " is " + double_to_text(pipe.previous_discharge(peak_step)));
    }
    slenderness.values(m) = pipe.length / pipe.diameter;
    velocity.values(m) = discharge(m) / pipe.area;
    if (velocity.values(m) > 0.0) travel.values(m) = pipe.length / velocity.values(m);
  }
  for (int32_t k = 1; k <= 5; ++k) {
    velocity.bounds[size_t(k - 1)] = 3 * n / 4 + ((k - 1) * n / 5) / 4;
    travel.bounds[size_t(k - 1)] = n / 6 + ((k - 1) * n) / 6;
    slenderness.bounds[size_t(k - 1)] = n / 25 + ((24 * (k - 1) * n) / 5) / 25;
  }
  velocity.bounds[5] = travel.bounds[5] = slenderness.bounds[5] = n;
  velocity.sixth_value_position = 3 * n / 4 + n / 4;
  travel.sixth_value_position = n / 6 + 5 * n / 6;
  slenderness.sixth_value_position = n / 25 + 24 * n / 25;
  for (PIPE_MEASURE* m : {&velocity, &travel, &slenderness}) m->classify(n);

  export_pipes_with_columns(network, shapefile_path, [&](int32_t m, DYNAMIC_LIST_OF_PARAM& a) {
    a.add_parameter(integer_to_text(velocity.classes(m)), "Gr_Deb", std::nullopt, true);
    a.add_parameter(double_to_text(discharge(m)), "V_Deb", std::nullopt, true);
    a.add_parameter(double_to_text(travel.values(m)), "LV", std::nullopt, true);
    a.add_parameter(integer_to_text(travel.classes(m)), "Group_LV", std::nullopt, true);
    a.add_parameter(double_to_text(slenderness.values(m)), "LD", std::nullopt, true);
    a.add_parameter(integer_to_text(slenderness.classes(m)), "Group_LD", std::nullopt, true);
  });
  write_text_lines("Groups_disch.txt", velocity.bound_lines());
  write_text_lines("Groups_LV.txt", travel.bound_lines());
  write_text_lines("Groups_LD.txt", slenderness.bound_lines());
}

}  // namespace nolt
