// The processing of the discharge, rain and groundwater kinds: base discharge, rain depths and
// measured heads.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/console/console.hpp"
#include "core/dates/date_time.hpp"
#include "hydrology/series/calendar.hpp"
#include "core/text/text.hpp"
#include "hydrology/series/histograph.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {
namespace {

// Whole days between two times.
int64_t day_count(int64_t from, int64_t to) { return std::llabs(to - from) / 86400; }

// The same calendar day and clock time one month later.
int64_t one_month_later(int64_t seconds) {
  DATE_TIME d = date_of_seconds(seconds);
  if (d.month == 12) {
    d.month = 1;
    d.year = static_cast<int16_t>(d.year + 1);
  } else {
    d.month = static_cast<int8_t>(d.month + 1);
  }
  d.compute_seconds_of_date();
  return d.seconds_since_1970;
}

}  // namespace

void HIST_HYDRO::separate_base_discharge(std::optional<int32_t> plot) {
  const bool no_k = kSF == -9999;
  const bool no_w = wSF == -9999.0;
  if (!no_k && no_w) write_list() << "function for calculating wSF is missing for the moment";
  if (no_k && !no_w) write_list() << "function for calculating kSF is missing for the moment";
  if (no_k && no_w) write_list() << "functions for calculating kSF & wSF are missing for the moment";
  if (!H_day.is_allocated()) compute_daily_histograph();
  if (!H_day.is_allocated() || H_day.size(2) < 2) return;
  const int32_t n = nb_days;
  if (no_k || no_w) {
    // Without both filter parameters there is no base flow to give.
    for (int32_t t = 1; t <= n; ++t) H_day(t, 2) = histograph_missing;
  } else {
    filter_base_discharge();
  }
  if (plot.value_or(0) == 1 && n >= 1) plot_base_discharge();
}

void HIST_HYDRO::filter_base_discharge() {
  const int32_t n = nb_days;
  const double k = std::exp(-1.0 / kSF);
  const double a = 1.0 / wSF - 1.0;
  const double quick_memory = ((2.0 + a) * k - a) / (2.0 + a - a * k);
  const double quick_gain = 2.0 / (2.0 + a - a * k);
  double q_previous = 0.0;  // quick flow
  double b_previous = n >= 1 ? H_day(1, 1) : 0.0;
  if (n >= 1) H_day(1, 2) = b_previous;
  // A day without a measure (an hourly day of gaps only gives no number) has no base flow,
  // 0 as the filter's rule gives a flow that is no number; the filter starts again on the next
  // measured day as on the first (no quick flow, the base flow the measure), where the gap's
  // no-number would otherwise run through the quick flow and zero every later day.
  for (int32_t t = 2; t <= n; ++t) {
    const double measured = H_day(t, 1);
    if (!std::isfinite(measured)) {
      H_day(t, 2) = 0.0;
      continue;
    }
    if (!std::isfinite(H_day(t - 1, 1))) {
      q_previous = 0.0;
      b_previous = measured;
      H_day(t, 2) = measured;
      continue;
    }
    const double q = quick_memory * q_previous + quick_gain * (measured - k * H_day(t - 1, 1));
    double b = k * b_previous + (a * (1.0 - k) / 2.0) * (q_previous + q);
    if (std::isnan(b)) b = 0.0;
    H_day(t, 2) = b;
    q_previous = q;
    b_previous = b;
  }
}

void HIST_HYDRO::plot_base_discharge() const {
  const int32_t n = std::min(nb_days, 2000);
  Array1<double> t(n);
  Array1<double> measured(n);
  Array1<double> base(n);
  double highest = -DBL_MAX;
  for (int32_t d = 1; d <= n; ++d) {
    t(d) = static_cast<double>(day_time(d));
    measured(d) = H_day(d, 1);
    base(d) = H_day(d, 2);
    highest = std::max(highest, base(d));
  }
  GPF figure;
  figure.make_unique_script_name();
  figure.set_x_label("Unix timestamp (s)");
  figure.set_y_label("discharge (m³/s)");
  figure.set_x_range(t(1), t(n));
  figure.set_y_range(-2.0, highest >= 50.0 ? highest + static_cast<double>(0.1f) * highest : 50.0);
  figure.set_plot_title(trim_trailing_blanks(series_name));
  figure.set_persist("on");
  figure.plot_vectors(t, &measured, "notitle lw 1 lc rgb \"black\" pt 0", &t, &base,
                      "notitle lw 1 lc rgb \"red\" pt 0");
}

void HIST_HYETO::compute_cumulated_rains() {
  int32_t nk = 0;
  const Array1<int32_t> transformed = kind_columns(2, nk);
  if (transformed.size() == 0 || !H_day.is_allocated()) return;
  const int32_t p = transformed(1);
  if (p > H_day.size(2)) return;
  for (int32_t d = 1; d <= nb_days; ++d) H_day(d, p) = H_day(d, 1) * 1000.0 * 86400.0;  // mm/day
  compute_monthly_and_yearly_histograph(2);
  if (!H_month.is_allocated() || !H_year.is_allocated()) return;
  const int64_t end = day_time(nb_days) + 86400;
  for (int32_t m = 1; m <= nb_months; ++m) {
    H_month(m, p) *= static_cast<double>(day_count(month_time(m), m < nb_months ? month_time(m + 1) : end));
  }
  for (int32_t y = 1; y <= nb_years; ++y) {
    H_year(y, p) *= static_cast<double>(day_count(year_time(y), y < nb_years ? year_time(y + 1) : end));
  }
  if (!season_day.is_allocated()) return;
  compute_seasonal_histograph(2);
  const int32_t rows = 3 * nb_years;
  for (int32_t s = 1; s <= 4; ++s) {
    const int32_t j = 4 * (p - 1) + s;
    for (int32_t r = 1; r <= rows; ++r) {
      if (season_month(r, j) == histograph_missing) continue;
      const int64_t from = season_month_time(r, s);
      // The next month of the season, or a calendar month for the last one of a season-year
      // (and for a month whose successor is absent).
      const bool next_present = r % 3 != 0 && season_month_time(r + 1, s) != histograph_missing_time;
      // A month that the series ends within counts its days up to the series' last day, as
      // the last monthly total does.
      const int64_t to =
          std::min(next_present ? season_month_time(r + 1, s) : one_month_later(from), end);
      season_month(r, j) *= static_cast<double>(day_count(from, to));
    }
    for (int32_t y = 1; y <= nb_years; ++y) {
      double sum = 0.0;
      bool complete = true;
      for (int32_t r = 3 * y - 2; r <= 3 * y; ++r) {
        if (season_month(r, j) == histograph_missing) complete = false;
        sum += season_month(r, j);
      }
      season_year(y, j) = complete ? sum : histograph_missing;
    }
  }
}

void HIST_PIEZO::keep_measured_heads() {
  int32_t nk = 0;
  const Array1<int32_t> raw = kind_columns(1, nk);
  std::vector<int32_t> kept;
  std::vector<int32_t> kept_column;
  for (const int32_t c : raw) {
    if (c > nb_columns) continue;
    for (int32_t j = 1; j <= nb; ++j) {
      if (flows(j, c) != 0.0) {  // a value that is not a number counts as a measurement
        kept.push_back(j);
        kept_column.push_back(c);
      }
    }
  }
  nb_days = static_cast<int32_t>(kept.size());
  day_time.allocate(nb_days);
  H_day.allocate(nb_days, std::max(nk, 1));
  H_day.fill(histograph_missing);
  for (int32_t k = 1; k <= nb_days; ++k) {
    const int32_t record = kept[static_cast<size_t>(k - 1)];
    day_time(k) = times(record);
    for (const int32_t c : raw) {
      if (c <= nb_columns) H_day(k, c) = flows(record, c);
    }
  }
  // A series without any measurement keeps the times of its records.
  if (nb_days > 0) {
    first_time = day_time(1);
    last_time = day_time(nb_days);
  }
}

}  // namespace nolt
