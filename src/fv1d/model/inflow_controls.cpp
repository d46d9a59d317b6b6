// The inflow controls through which an outside driver steers a river network: zones bound to
// the driver's variables or given new series by name, the two-point series of the zones and the
// outlet moved on interval after interval with the computation run up to each new end time,
// constant inflows at time 0, and the zones' series frozen and saved.
#include <algorithm>
#include <limits>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"

namespace nolt {

namespace {

// The zone of that name (trimmed, compared exactly); a name no zone carries stops, since the
// driver's inflow would otherwise be lost without a word.
INFILTRATION_ZONE& zone_named(NETWORK_1D_FV_PW& network, std::string_view name) {
  const std::string_view wanted = trim_blanks(name);
  for (int32_t z = 1; z <= network.infiltration_zones.nb_zones; ++z) {
    INFILTRATION_ZONE& zone = network.infiltration_zones.zones(z);
    if (trim_blanks(zone.name) == wanted) return zone;
  }
  stop("Infiltration zone not found : " + std::string(wanted) + " in " +
           network.infiltration_file_1d(),
       &network.log);
}

// A series of a single row holds one value for all times: made two equal rows, so that it can
// be moved on like the others.
void ensure_two_rows(TABULAR_VALUES& series) {
  if (series.row_count != 1) return;
  const int32_t columns =
      std::max<int32_t>(series.column_count, static_cast<int32_t>(series.values.size(2)));
  Array1<double> first(columns);
  for (int32_t j = 1; j <= columns; ++j) first(j) = series.values(1, j);
  series.allocate_tabular_values(2, columns);
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t j = 1; j <= columns; ++j) series.values(r, j) = first(j);
  series.select_tabular_abscissa_column(1);
}

// The table cut to its first row, with no regular step left to look it up by.
void keep_first_row(TABULAR_VALUES& series) {
  if (series.row_count <= 1) return;
  const int32_t columns = static_cast<int32_t>(series.values.size(2));
  Array1<double> first(columns);
  for (int32_t j = 1; j <= columns; ++j) first(j) = series.values(1, j);
  series.allocate_tabular_values(1, std::max<int32_t>(series.column_count, columns));
  for (int32_t j = 1; j <= columns; ++j) series.values(1, j) = first(j);
  series.regular_step = false;
  series.step = 0.0;
  series.current_row = 1;
  series.select_tabular_abscissa_column(1);
}

// The smallest and largest abscissa over all rows (none: +max and -max).
void bound_abscissas(TABULAR_VALUES& series) {
  series.min_abscissa = std::numeric_limits<double>::max();
  series.max_abscissa = -std::numeric_limits<double>::max();
  for (int32_t r = 1; r <= series.row_count; ++r) {
    series.min_abscissa = std::min(series.min_abscissa, series.values(r, 1));
    series.max_abscissa = std::max(series.max_abscissa, series.values(r, 1));
  }
}

// Row 1 := row 2; row 2 := (abscissa + interval, value).
void move_series_on(TABULAR_VALUES& series, double interval, double value) {
  ensure_two_rows(series);
  if (series.row_count < 2 || series.values.size(2) < 2) return;
  for (int32_t j = 1; j <= series.values.size(2); ++j) series.values(1, j) = series.values(2, j);
  series.values(2, 1) += interval;
  series.values(2, 2) = value;
}

}  // namespace

std::string NETWORK_1D_FV_PW::infiltration_file_1d() const {
  return std::string(trim_trailing_blanks(simulation_path)) + ".infil";
}

void NETWORK_1D_FV_PW::bind_infiltration_zone_by_name_1d(std::string_view name, double* variable) {
  INFILTRATION_ZONE& zone = zone_named(*this, name);
  if (variable == nullptr)
    stop("Infiltration zone " + std::string(trim_blanks(name)) + " bound to no variable", &log);
  zone.bind_zone_discharge(variable);
}

void NETWORK_1D_FV_PW::set_infiltration_zone_by_name_1d(std::string_view name,
                                                        const TABULAR_VALUES& table) {
  INFILTRATION_ZONE& zone = zone_named(*this, name);
  const int32_t rows = table.row_count;
  const int32_t columns = static_cast<int32_t>(table.values.size(2));
  zone.allocate_tabular_values(rows, columns);
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t j = 1; j <= columns; ++j) zone.values(r, j) = table.values(r, j);
  zone.select_tabular_abscissa_column(1);
}

void NETWORK_1D_FV_PW::advance_inflows_and_compute_1d(std::span<const double> values,
                                                      double downstream, double interval,
                                                      int32_t n) {
  const int32_t nb_zones = infiltration_zones.nb_zones;
  if (n > nb_zones || n > static_cast<int32_t>(values.size()))
    stop(std::to_string(n) + " inflow values for the " + std::to_string(nb_zones) +
             " infiltration zones of " + infiltration_file_1d(),
         &log);
  for (int32_t i = 1; i <= n; ++i) {
    INFILTRATION_ZONE& zone = infiltration_zones.zones(i);
    move_series_on(zone, interval, values[static_cast<size_t>(i - 1)]);
    bound_abscissas(zone);
  }
  if (BORDER_FV_1D* outlet = outlet_border(); outlet != nullptr) {
    if (outlet->control_code == 2) {
      if (outlet->evolution_series) {
        TABULAR_VALUES& series = *outlet->evolution_series;
        move_series_on(series, interval, downstream);
        if (series.row_count >= 2) {
          series.min_abscissa = series.values(1, 1);
          series.max_abscissa = series.values(2, 1);
        }
      } else if (outlet->extra_values.size() >= 1) {
        outlet->extra_values(1) = downstream;
      }
    } else if (outlet->extra_values.size() >= 1) {
      outlet->extra_values(1) = 0.0;
    }
  }
  max_iteration = 3000000;
  end_time += interval;
  compute_model_1d_fv();
}

void NETWORK_1D_FV_PW::set_infiltration_values_1d(std::span<const double> values, bool apply,
                                                  std::span<const int32_t> zone_numbers, int32_t) {
  const int32_t nb_zones = infiltration_zones.nb_zones;
  if (apply) {
    // Every entry is checked before a series changes.
    if (static_cast<int32_t>(values.size()) < nb_zones ||
        static_cast<int32_t>(zone_numbers.size()) < nb_zones)
      stop(std::to_string(std::min(values.size(), zone_numbers.size())) +
               " inflow entries for the " + std::to_string(nb_zones) + " infiltration zones of " +
               infiltration_file_1d(),
           &log);
    for (int32_t i = 1; i <= nb_zones; ++i) {
      const int32_t z = zone_numbers[static_cast<size_t>(i - 1)];
      if (z < 1 || z > nb_zones)
        stop("Infiltration zone " + std::to_string(z) + " is not one of the " +
                 std::to_string(nb_zones) + " zones of " + infiltration_file_1d(),
             &log);
    }
    for (int32_t i = 1; i <= nb_zones; ++i) {
      INFILTRATION_ZONE& zone = infiltration_zones.zones(zone_numbers[static_cast<size_t>(i - 1)]);
      if (zone.values.size(2) < 2) continue;
      for (int32_t r = 1; r <= zone.values.size(1); ++r) {
        zone.values(r, 1) = 0.0;
        zone.values(r, 2) = values[static_cast<size_t>(i - 1)];
      }
      bound_abscissas(zone);
    }
  }
  iteration = 0;
  current_time = 0.0;
  end_time = 0.0;
  // The driver's run starts here, after its steady state's pseudo-time steps.
  restart_run_records_1d();
}

void NETWORK_1D_FV_PW::freeze_infiltration_series_1d() {
  const std::string folder(trim_trailing_blanks(output_directory));
  for (int32_t z = 1; z <= infiltration_zones.nb_zones; ++z) {
    INFILTRATION_ZONE& zone = infiltration_zones.zones(z);
    ensure_two_rows(zone);
    if (zone.row_count < 1 || zone.values.size(2) < 2) continue;
    for (int32_t r = 1; r <= zone.row_count; ++r) zone.values(r, 1) = current_time;
    if (zone.row_count >= 2) zone.values(1, 2) = zone.values(2, 2);
    // Rows of one time are no series: no table or zone reader takes them back, and the lookup
    // of the rows beyond the first two would carry on their values as if the times still
    // differed. Row 1 alone holds the frozen discharge at every time, here and once read back.
    keep_first_row(zone);
    bound_abscissas(zone);
    // The written file replaces any earlier one whole (it may be the zone file read).
    const std::string& name = zone.name.empty() ? zone.file_name : zone.name;
    zone.write_tabular_values(join_path(folder, get_file_name_of_path(name)));
  }
}

}  // namespace nolt
