// The equations of the rain reconstruction: the discharge measured at a first-kind station at
// a step of the window equals the rain of that step and the earlier ones convolved with the
// unit hydrograph of its catchment, times the catchment's area / 3.6 (1 mm/h over 1 km2 is
// 1/3.6 m3/s), plus the inflow already measured upstream.

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {

namespace {

// Row r of the step m of the window: (S / 3.6) UH(m - v + 1) in the columns v the unit
// hydrograph reaches, the discharge less the inflow on the right.
void write_row(Array2<double>& a, Array1<double>& b, int32_t r, int32_t m,
               const UNIT_HYDROGRAPH* uh, double q, double q_up) {
  const int32_t u = uh != nullptr ? static_cast<int32_t>(std::min<int64_t>(uh->nb_ordinates, uh->ordinates.size())) : 0;
  for (int32_t v = std::max(1, m - u + 1); v <= m; ++v) {
    a(r, v) = uh->area / 3.6 * uh->ordinates(m - v + 1);
  }
  b(r) = q - q_up;
}

NODE_2D_FD_BASIN& station_node(const SUB_BASIN& sub, int32_t position) {
  NODE_2D_FD_BASIN* node = sub.get_sub_basin_node(position, 0);
  if (node == nullptr) {
    stop("The first-kind station " + std::to_string(position) + " of the sub-basin has no node");
  }
  return *node;
}

DISCRETE_VARIABLE& series_of(SUB_BASIN& sub, int32_t position) {
  if (position < 1 || position > sub.measured_series.size()) {
    stop("The first-kind station " + std::to_string(position) + " of the sub-basin has no series");
  }
  return sub.measured_series(position);
}

}  // namespace

void SUB_BASIN::fill_station_deconvolution_rows(int32_t position, Array2<double>& a,
                                                Array1<double>& b, int32_t& row) {
  NODE_2D_FD_BASIN& node = station_node(*this, position);
  DISCRETE_VARIABLE& series = series_of(*this, position);
  // One net unit hydrograph, for the window's end, serves every row.
  DATE_TIME end(window_end);
  node.compute_node_unit_hydrograph_normalised(end, measured_series);
  const UNIT_HYDROGRAPH* net = node.extras().normalised_unit_hydrograph.get();
  const double inflow = node.extras().measured_inflow;
  int32_t r = row;
  DATE_TIME date(window_end);
  for (int32_t l = 0; l < nb_steps; ++l) {
    // Rows beyond the caller's matrix are not written.
    if (!series.is_missing_at_date_discrete_variable(date) && r >= 1 && r <= a.size(1)) {
      write_row(a, b, r, nb_steps - l, net, series.value_at_date_discrete_variable(date), inflow);
      --r;
    }
    date.add_steps_to_date(-1, time_step);
  }
  row = r;
}

void SUB_BASIN::build_station_deconvolution_system(int32_t position, Array2<double>& a,
                                                   Array1<double>& b, int32_t& rows) {
  NODE_2D_FD_BASIN& node = station_node(*this, position);
  DISCRETE_VARIABLE& series = series_of(*this, position);
  const int32_t t_n = node.codes()(2);
  const int32_t n = std::max(nb_steps, 0);
  rows = std::max(count_present_values_of_variable(position), 0);
  a = Array2<double>(rows, n);
  a.fill(0.0);
  b = Array1<double>(rows);
  b.fill(0.0);
  // The upstream stations and the steps their water takes to reach this one.
  Array1<int32_t> columns;
  Array1<int8_t> codes;
  station_dependencies.get_dependencies_of(position, columns, codes);
  std::vector<std::pair<DISCRETE_VARIABLE*, int32_t>> upstream;
  for (int32_t k = 1; k <= columns.size(); ++k) {
    if (codes(k) != 1) continue;
    upstream.emplace_back(&series_of(*this, columns(k)),
                          station_node(*this, columns(k)).codes()(2) - t_n);
  }
  BASIN_NODE_EXTRAS& e = node.extras();
  int32_t r = rows;
  DATE_TIME date(window_end);
  for (int32_t l = 0; l < n; ++l, date.add_steps_to_date(-1, time_step)) {
    if (series.is_missing_at_date_discrete_variable(date) || r < 1) continue;
    bool upstream_missing = false;
    double q_up = 0.0;
    for (const auto& [measured, lag] : upstream) {
      DATE_TIME lagged(date);
      lagged.add_steps_to_date(-lag, time_step);
      if (measured->is_missing_at_date_discrete_variable(lagged)) {
        upstream_missing = true;
      } else {
        q_up += measured->value_at_date_discrete_variable(lagged);
      }
    }
    const double q = series.value_at_date_discrete_variable(date);
    if (upstream_missing) {
      write_row(a, b, r, n - l, e.upstream_unit_hydrograph_1.get(), q, 0.0);
    } else {
      write_row(a, b, r, n - l, e.upstream_unit_hydrograph_2.get(), q, q_up);
    }
    --r;
  }
}

}  // namespace nolt
