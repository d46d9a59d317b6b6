// The gauging stations of a sub-basin sorted by kind and attached to its nodes, and the time
// window and reconstructed-rain series of its rain calibration.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/console/stop.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/stations/station_series.hpp"

namespace nolt {

namespace {

void copy_station(const STATION& from, STATION& to) {
  to.first_number = from.first_number;
  to.first_text = from.first_text;
  to.code = from.code;
  to.name = from.name;
  to.river = from.river;
  to.first_day = from.first_day;
  to.first_month = from.first_month;
  to.first_year = from.first_year;
  to.x = from.x;
  to.y = from.y;
  to.reference_level = from.reference_level;
  to.reference_levels = from.reference_levels;
}

}  // namespace

SUB_BASIN::~SUB_BASIN() {
  for (STATIONS& kind : stations_by_kind) {
    if (kind.stations.is_allocated()) kind.finalize_stations();
  }
}

void SUB_BASIN::set_regularisation_parameters(int32_t type, double coefficient,
                                              std::optional<int32_t> step,
                                              int8_t runoff_speed_choice,
                                              int32_t reconstruction_switch_value) {
  regularisation_type = type;
  regularisation_coefficient = coefficient;
  reconstruction_switch = reconstruction_switch_value;
  plot_results = false;
  interactive = false;
  velocity_mode = runoff_speed_choice;
  time_step = step.value_or(600);
  if (basin != nullptr) {
    basin->log.write_to_file("regularization type", regularisation_type, std::nullopt, false, echo);
    basin->log.write_to_file("regularization coefficient", std::nullopt, regularisation_coefficient,
                             false, echo);
    basin->log.write_to_file("timestep", time_step, std::nullopt, false, echo);
  }
}

void SUB_BASIN::compute_simulation_step_counts() {
  current_date.minute = 0;
  current_date.second = 0;
  current_date.compute_seconds_of_date();
  check_time_step();
  // Counted in 64 bits: the largest useful-rain delay may give a window of more steps than the
  // 32-bit counts hold.
  const auto hours = static_cast<int64_t>(std::ceil(static_cast<double>(max_useful_rain) / 3600.0));
  const bool hours_held = hours >= INT32_MIN && hours <= INT32_MAX;
  const int64_t steps = hours_held ? (3600 / time_step) * (hours - 1) + 1 : 0;
  if (!hours_held || steps > INT32_MAX || steps < INT32_MIN) {
    const std::string steps_text = hours_held ? " and " + std::to_string(steps) + " steps" : "";
    stop("The rain calibration window of " + std::to_string(max_useful_rain) +
         " s (the largest useful-rain delay) with time steps of " + std::to_string(time_step) +
         " s counts " + std::to_string(hours) + " hours" + steps_text +
         ", more than a 32-bit count holds");
  }
  nb_hours = static_cast<int32_t>(hours);
  nb_steps = static_cast<int32_t>(steps);
}

void SUB_BASIN::prepare_rain_reconstruction() {
  nb_observations = nb_steps;
  for (int32_t i = 1; i <= stations_by_kind[0].station_count && i <= measured_series.size(); ++i) {
    nb_observations -= measured_series(i).missing_count;
  }
  reconstructed_rain.start.copy_date(current_date);
  reconstructed_rain.start.add_steps_to_date(-nb_steps, time_step);
  reconstructed_rain.end.copy_date(current_date);
  reconstructed_rain.time_step = time_step;
  reconstructed_rain.count = std::max(nb_steps, 0);
  if (reconstructed_rain.values.size() != reconstructed_rain.count) {
    reconstructed_rain.values = Array1<double>(reconstructed_rain.count);
  }
  for (double& v : reconstructed_rain.values) v = 0.0;
}

void SUB_BASIN::sort_stations_by_kind(const STATIONS& stations) {
  // River nodes within 10 cells for kinds 1 and 3, hillslope nodes within 2 for kind 2.
  const auto node_of = [&](const STATION& s, int32_t kind) {
    VERTEX point;
    point.x = s.x;
    point.y = s.y;
    return kind == 2 ? find_nearest_sub_basin_outlet(point, false, 2.0 * dx, 1)
                     : find_nearest_sub_basin_outlet(point, false, 10.0 * dx, 0);
  };
  const auto for_each_attached = [&](auto&& f) {
    for (int32_t s = 1; s <= stations.station_count; ++s) {
      const bool used = s <= stations.selected.size() && stations.selected(s);
      const STATION* station = stations.stations(s).station;
      if (!used || station == nullptr) continue;
      const int32_t kind = station_kind_from_code(station->code);
      if (kind < 1 || kind > 3) continue;
      if (NODE_2D_FD_BASIN* node = node_of(*station, kind)) f(*station, kind, *node);
    }
  };
  std::array<int32_t, 3> count{0, 0, 0};
  for_each_attached([&](const STATION&, int32_t kind, NODE_2D_FD_BASIN&) {
    ++count[static_cast<size_t>(kind - 1)];
  });
  for (size_t k = 0; k < 3; ++k) {
    STATIONS& list = stations_by_kind[k];
    if (list.stations.is_allocated()) list.finalize_stations();
    list.directory = stations.directory;
    list.stations = Array1<LIST_OF_STATIONS>(count[k]);
    list.hourly = std::make_unique<HOURLY_VALUES[]>(static_cast<size_t>(count[k]));
    list.selected = Array1<bool>(count[k]);
    for (bool& b : list.selected) b = true;
    list.station_count = count[k];
  }
  std::array<int32_t, 3> position{0, 0, 0};
  for_each_attached([&](const STATION& station, int32_t kind, NODE_2D_FD_BASIN& node) {
    const size_t k = static_cast<size_t>(kind - 1);
    const int32_t pos = ++position[k];
    LIST_OF_STATIONS& entry = stations_by_kind[k].stations(pos);
    entry.station = new STATION();
    copy_station(station, *entry.station);
    entry.station->first_number = pos;
    entry.tag = node.number;
    node.has_station()[k] = true;
    node.station_index()[k] = pos;
  });
  n_stations_kind_1 = count[0];
}

NODE_2D_FD_BASIN* SUB_BASIN::get_sub_basin_node(int32_t position, uint8_t kind) const {
  if (kind > 1 || basin == nullptr) return nullptr;
  const STATIONS& list = stations_by_kind[kind];
  if (position < 1 || position > list.station_count || position > list.stations.size()) {
    return nullptr;
  }
  // The entry's tag is the attached node's number in the basin's node table.
  const int32_t number = list.stations(position).tag;
  if (number < 1 || number > basin->basin_node_count()) return nullptr;
  NODE_2D_FD_BASIN* node = nullptr;
  copy_basin_node_if_basin_type(basin->grid_nodes(number).get(), node);
  return node;
}

int32_t SUB_BASIN::count_present_values_of_variable(int32_t position) {
  const int32_t n = nb_steps;
  if (n < 1) return n;
  // A position of no first-kind station, or before the series are read, has no series to
  // look at.
  if (position < 1 || position > measured_series.size()) {
    stop("The first-kind station " + std::to_string(position) + " of the sub-basin has no series");
  }
  DATE_TIME date = window_end;
  int32_t missing = 0;
  const DISCRETE_VARIABLE& series = measured_series(position);
  for (int32_t j = 1; j <= n; ++j) {
    if (series.is_missing_at_date_discrete_variable(date)) ++missing;
    date.add_steps_to_date(-1, time_step);
  }
  return n - missing;
}

}  // namespace nolt
