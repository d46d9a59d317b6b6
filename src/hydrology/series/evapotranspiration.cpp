// Potential evapotranspiration of a temperature series: monthly by Thornthwaite's heat index
// (method 1), or daily from the extraterrestrial radiation and the mean temperature, weighted
// by a seasonal coefficient (method 2).

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/console/stop.hpp"
#include "core/dates/date_time.hpp"
#include "core/text/text.hpp"
#include "hydrology/series/calendar.hpp"
#include "hydrology/series/histograph.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {
namespace {

// Seasonal weight of the daily method by day of year; every bound is one day later in a
// leap year.
double seasonal_coefficient(int32_t day_of_year, bool leap) {
  const int32_t j = day_of_year - (leap ? 1 : 0);
  if (j < 80) return 1.0 / 3.0;
  if (j < 172) return 0.9;
  if (j < 264) return 1.0;
  if (j < 335) return 0.7;
  return 1.0 / 3.0;
}

// Extraterrestrial radiation in MJ m-2 per day at a latitude (radians) on a day of the year.
double extraterrestrial_radiation(double latitude, int32_t day_of_year, int32_t days_in_year) {
  const double angle = 2.0 * std::numbers::pi * day_of_year / days_in_year;
  const double dr = 1.0 + 0.033 * std::cos(angle);
  const double declination = 0.409 * std::sin(angle - 1.39);
  // Polar day and night: the sun never sets (pi) or never rises (0).
  const double ws = std::acos(std::clamp(-std::tan(latitude) * std::tan(declination), -1.0, 1.0));
  return (24.0 * 60.0 / std::numbers::pi) * 0.082 * dr *
         (ws * std::sin(latitude) * std::sin(declination) +
          std::cos(latitude) * std::cos(declination) * std::sin(ws));
}

}  // namespace

void HIST_TEMPERATURE::compute_monthly_evapotranspiration(std::optional<int32_t> plot) {
  int32_t nk = 0;
  const Array1<int32_t> etp_columns = kind_columns(2, nk);
  if (!H_day.is_allocated()) return;
  if (H_day.size(2) != 3) {
    stop("The number of column in H_day is not equal to 3 for evapotranspiration. Please check the "
         "convention!");
  }
  std::vector<double> td(static_cast<size_t>(nb_days) + 1);
  for (int32_t d = 1; d <= nb_days; ++d) td[static_cast<size_t>(d)] = (H_day(d, 1) + H_day(d, 2)) / 2.0;
  compute_monthly_and_yearly_histograph(1);
  if (!H_month.is_allocated() || nb_months < 1) return;
  std::vector<double> tm(static_cast<size_t>(nb_months) + 1);
  for (int32_t m = 1; m <= nb_months; ++m) tm[static_cast<size_t>(m)] = (H_month(m, 1) + H_month(m, 2)) / 2.0;

  if (etp_method == 1) {
    for (const int32_t c : etp_columns) {
      for (int32_t d = 1; d <= nb_days; ++d) H_day(d, c) = histograph_missing;  // no daily value
    }
    std::vector<double> heat(static_cast<size_t>(nb_months) + 1);
    for (int32_t m = 1; m <= nb_months; ++m) {
      heat[static_cast<size_t>(m)] = std::pow(std::max(tm[static_cast<size_t>(m)], 0.0) / 5.0, 1.514);
    }
    // Months grouped by calendar year; group k is year row k.
    const int32_t first_year = date_of_seconds(month_time(1)).year;
    std::vector<double> etp(static_cast<size_t>(nb_months) + 1, 0.0);
    for (int32_t k = 1; k <= nb_years; ++k) {
      std::vector<int32_t> group;
      for (int32_t m = 1; m <= nb_months; ++m) {
        if (date_of_seconds(month_time(m)).year - first_year + 1 == k) group.push_back(m);
      }
      double index = 0.0;
      for (const int32_t m : group) index += heat[static_cast<size_t>(m)];
      const double a = 6.75e-7 * index * index * index - 7.71e-5 * index * index + 0.01791 * index + 0.49239;
      double sum = 0.0;
      for (const int32_t m : group) {
        const double duration = m < nb_months ? static_cast<double>(month_time(m + 1) - month_time(m))
                                              : static_cast<double>(day_time(nb_days) + 86400 - month_time(m));
        // A year without a month above 0 C evaporates nothing.
        const double cm = index > 0.0 ? 1.6 * std::pow(10.0 * std::max(tm[static_cast<size_t>(m)], 0.0) / index, a) : 0.0;
        etp[static_cast<size_t>(m)] = cm / duration / 100.0;
        sum += etp[static_cast<size_t>(m)];
      }
      for (const int32_t c : etp_columns) {
        if (!group.empty()) H_year(k, c) = sum / static_cast<double>(group.size());
      }
    }
    for (const int32_t c : etp_columns) {
      for (int32_t m = 1; m <= nb_months; ++m) H_month(m, c) = etp[static_cast<size_t>(m)];
    }
  } else if (etp_method == 2) {
    const double latitude = std::numbers::pi * y / 180.0;
    for (int32_t d = 1; d <= nb_days; ++d) {
      DATE_TIME date = date_of_seconds(day_time(d));
      date.compute_day_of_year();
      const bool leap = is_leap_year(date.year);
      const double radiation = extraterrestrial_radiation(latitude, date.day_of_year, leap ? 366 : 365);
      const double coefficient = seasonal_coefficient(date.day_of_year, leap);
      // Radiation over the latent heat of vaporisation (2.45 MJ/kg) gives mm/day of water.
      const double etp = radiation / 2.45 / 1000.0 * std::max(td[static_cast<size_t>(d)] + 5.0, 0.0) /
                         100.0 / 3600.0 / 24.0 * coefficient;
      for (const int32_t c : etp_columns) H_day(d, c) = etp;
    }
    compute_monthly_and_yearly_histograph(2);
  }
  if (plot.value_or(0) == 1 && !etp_columns.empty()) {
    // Monthly depths in mm, as the axis says: the rate times the month's duration.
    const int32_t c = etp_columns(1);
    Array1<double> t(nb_months);
    Array1<double> depth(nb_months);
    double highest = 0.0;
    for (int32_t m = 1; m <= nb_months; ++m) {
      const int64_t end = m < nb_months ? month_time(m + 1) : day_time(nb_days) + 86400;
      t(m) = static_cast<double>(month_time(m));
      depth(m) = H_month(m, c) * static_cast<double>(end - month_time(m)) * 1000.0;
      highest = std::max(highest, depth(m));
    }
    GPF figure;
    figure.make_unique_script_name();
    figure.set_x_label("Unix timestamp (s)");
    figure.set_y_label("ETp_month (mm)");
    figure.set_x_range(t(1), t(nb_months));
    figure.set_y_range(0.0, highest + 1.0);
    figure.set_plot_title(trim_trailing_blanks(series_name));
    figure.set_persist("on");
    figure.plot_vectors(t, &depth, "notitle lw 1 lc rgb \"red\" pt 0");
  }
}

}  // namespace nolt
