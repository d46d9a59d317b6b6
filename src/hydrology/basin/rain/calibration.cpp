// The rain calibration of a sub-basin: the stations' series of the window read, one rain
// rebuilt for all first-kind stations, convolved back into discharges at the stations and the
// river nodes that drain to them, and the results written.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/stations/station_series.hpp"

namespace nolt {

namespace {

// reconstruction_value of a node: the rain convolved with its net unit hydrograph at the
// calibration step, times its unmeasured area / 3.6, plus the measured inflow when asked.
void convolve_at_node(SUB_BASIN& sub, NODE_2D_FD_BASIN& node, bool with_inflow) {
  DATE_TIME date(sub.current_date);
  node.compute_node_unit_hydrograph_normalised(date, sub.measured_series);
  UNIT_HYDROGRAPH& net = *node.extras().normalised_unit_hydrograph;
  const double k = net.convolve_unit_hydrograph_at_step(sub.nb_steps, sub.reconstructed_rain);
  node.reconstruction_value() =
      k * net.area / 3.6 + (with_inflow ? node.extras().measured_inflow : 0.0);
}

NODE_2D_FD_BASIN& first_kind_node(const SUB_BASIN& sub, int32_t position) {
  NODE_2D_FD_BASIN* node = sub.get_sub_basin_node(position, 0);
  if (node == nullptr) {
    stop("The first-kind station " + std::to_string(position) + " of the sub-basin has no node");
  }
  return *node;
}

// A discharge of no number (NaN or infinite) under a status that marks it measured is no
// value a deconvolution can take: every rain of the window would become NaN. Only the status
// says a step is missing, so such a value stops with the file, its step and the value.
void check_measured_values(const HOURLY_VALUES& series) {
  for (int32_t i = 1; i <= series.step_count; ++i) {
    if (series.statuses(i) == station_missing_status || std::isfinite(series.values(i))) continue;
    const int64_t t = series.start + (i - 1) * series.time_step;
    DATE_TIME date;
    date.seconds_since_1970 = t;
    date.compute_date_of_seconds();
    const int64_t record =
        series.time_step > 0 ? (t - series.file_start) / series.time_step + 1 : i;
    stop("ERROR : the station file " + series.station_series_file_name() + " holds no number at " +
         date.format_date(true) + " (step " + std::to_string(record) + " of the file) : " +
         (std::isnan(series.values(i)) ? std::string("NaN") : std::to_string(series.values(i))));
  }
}

}  // namespace

void SUB_BASIN::read_sub_basin_station_series() {
  DATE_TIME start(current_date);
  start.add_steps_to_date(-2 * nb_hours, 3600);
  // The given end, one hour after the date, has no value of its own.
  const int64_t end = current_date.seconds_since_1970 + 3600;
  for (const size_t kind : {size_t{0}, size_t{2}, size_t{1}}) {
    STATIONS& list = stations_by_kind[kind];
    for (int32_t k = 1; k <= list.station_count; ++k) {
      HOURLY_VALUES& series = list.hourly_series(k);
      if (basin != nullptr) series.log = &basin->log;
      initialise_station_series(series, list.directory, k, *list.stations(k).station,
                                start.seconds_since_1970, end);
      // Gaps of a series are filled; an empty file, logged, leaves the series without values
      // as a missing one does.
      series.read_station_series_file();
      // The first kind's discharges feed the deconvolution.
      if (kind == 0) check_measured_values(series);
      series.fill_station_series_gaps(2);
    }
  }
  const STATIONS& first = stations_by_kind[0];
  measured_series = Array1<DISCRETE_VARIABLE>(first.station_count);
  for (int32_t k = 1; k <= first.station_count; ++k) {
    measured_series(k) =
        stations_by_kind[0].hourly_series(k).resample_station_series_to_discrete_variable(time_step);
  }
}

void SUB_BASIN::convolve_reconstructed_rain(int32_t position) {
  if (basin != nullptr) {
    basin->log.write_to_file("Convolution du resultat", std::nullopt, std::nullopt, false, true);
  }
  NODE_2D_FD_BASIN& node = first_kind_node(*this, position);
  convolve_at_node(*this, node, true);
  // The river nodes that drain to the station before any other first-kind station.
  if (!node.extras().upstream_list_2) return;
  const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& local = *node.extras().upstream_list_2;
  for (int32_t k = 1; k <= local.count; ++k) convolve_at_node(*this, *local.at(k), true);
}

void SUB_BASIN::convolve_reconstructed_rain_variant(int32_t position) {
  if (basin != nullptr) {
    basin->log.write_to_file("Convolution du resultat", std::nullopt, std::nullopt, false, true);
  }
  // The window's counts as the calibration takes them (a time step above 0, counts that 32
  // bits hold), the calibration date left as it stands.
  const DATE_TIME date(current_date);
  compute_simulation_step_counts();
  current_date = date;
  convolve_at_node(*this, first_kind_node(*this, position), false);
}

void SUB_BASIN::calibrate_rain_from_date(const DATE_TIME& date) {
  current_date.copy_date(date);
  compute_simulation_step_counts();
  read_sub_basin_station_series();
  prepare_rain_reconstruction();
  calibrate_rain();
}

void SUB_BASIN::calibrate_rain() {
  log_entry("Calage de la pluie");
  window_end.copy_date(current_date);
  window_start.copy_date(current_date);
  window_start.add_steps_to_date(-nb_steps, time_step);
  reconstruct_rain_by_deconvolution_fit_all();
  const int32_t count = n_stations_kind_1;
  for (int32_t i = 1; i <= count; ++i) convolve_reconstructed_rain(i);
  write_results_and_plots();
}

}  // namespace nolt
