// Calendar aggregation of a hydrological series: daily values, monthly and yearly means, the
// seasonal split and the statistics of each aggregate.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/console/console.hpp"
#include "core/dates/date_time.hpp"
#include "hydrology/series/calendar.hpp"
#include "hydrology/series/histograph.hpp"

namespace nolt {

DATE_TIME date_of_seconds(int64_t seconds) {
  DATE_TIME d;
  d.seconds_since_1970 = seconds;
  d.compute_date_of_seconds();
  return d;
}

int32_t days_in_month(int32_t month, int32_t year) {
  // The module's month lengths, February by the leap-year rule of its year.
  static const int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) return is_leap_year(static_cast<int16_t>(year)) ? 29 : 28;
  return lengths[std::clamp(month, 1, 12) - 1];
}

namespace {

// The table made rows x columns and filled with the marker unless it already has that shape.
template <class T>
void keep_or_allocate(Array2<T>& table, int64_t rows, int64_t columns, T marker) {
  if (table.is_allocated() && table.size(1) == rows && table.size(2) == columns) return;
  table.allocate(rows, columns);
  table.fill(marker);
}

void keep_or_allocate(Array1<int64_t>& times, int64_t rows) {
  if (times.is_allocated() && times.size() == rows) return;
  times.allocate(rows);
  times.fill(histograph_missing_time);
}

// Mean of rows first..last of a column, -9999 for an empty range; markers count as values.
double mean_of_rows(const Array2<double>& table, int32_t first, int32_t last, int32_t column) {
  if (first < 1 || last < first) return histograph_missing;
  double sum = 0.0;
  for (int32_t r = first; r <= last; ++r) sum += table(r, column);
  return sum / (last - first + 1);
}

// Season (1 winter .. 4 autumn) and position in it (1 .. 3) of a month.
void season_of_month(int32_t month, int32_t& season, int32_t& position) {
  const int32_t shifted = month % 12;  // December 0, January 1, ...
  season = shifted / 3 + 1;
  position = shifted % 3 + 1;
}

// The first row of each of `count` periods of a day table (indexes 1 .. count, count + 1 and
// beyond nb_days + 1): the first row whose day lies in the period, the period of a day given by
// `period_of` (1 the period of the first row). A table of one row a calendar day gives the rows
// that the calendar counts from its first day; a table with one row more on a day (a daily
// series with one shorter step) keeps the later days in their own month, season and year
// instead of moving them into the next.
template <class F>
std::vector<int32_t> first_rows_of_periods(const Array1<int64_t>& day_time, int32_t nb_days,
                                           int32_t count, F period_of) {
  std::vector<int32_t> first_rows(static_cast<size_t>(std::max(count, 0)) + 2, nb_days + 1);
  first_rows[1] = 1;
  int32_t k = 1;
  for (int32_t r = 2; r <= nb_days; ++r) {
    const int32_t period = period_of(date_of_seconds(day_time(r)));
    while (k < std::min(period, count)) first_rows[static_cast<size_t>(++k)] = r;
  }
  return first_rows;
}

void next_month(int32_t& month, int32_t& year) {
  if (++month > 12) {
    month = 1;
    ++year;
  }
}

}  // namespace

void HISTOGRAPH::compute_daily_histograph() {
  int32_t step = 0;
  for (int32_t i = 1; i <= static_cast<int32_t>(time_steps.size()); ++i) step = std::max(step, time_steps(i));
  if (nb < 2 || (step != 86400 && step != 3600)) {
    write_list() << "non-regularly time-spaced data, H_day cannot be allocated";
    daily_status = 0;
    return;
  }
  int32_t nk = 0;
  const Array1<int32_t> raw = kind_columns(1, nk);
  if (raw.size() == 0) {
    write_list() << "WARNING : the extension of " << file_name
                 << " names no kind of series, H_day cannot be allocated";
    daily_status = 0;
    return;
  }
  if (*std::max_element(raw.begin(), raw.end()) > nb_columns) {
    write_list() << "WARNING : " << file_name
                 << " holds fewer value columns than its kind reads, H_day cannot be allocated";
    daily_status = 0;
    return;
  }
  if (step == 86400) {
    nb_days = nb;
    day_time = times;
    H_day.allocate(nb_days, nk);
    H_day.fill(histograph_missing);
    for (const int32_t c : raw) {
      for (int32_t i = 1; i <= nb; ++i) H_day(i, c) = flows(i, c);
    }
    daily_status = 1;
    return;
  }
  // Hourly records: days of 24 records from the first day start.
  DATE_TIME start = date_of_seconds(times(1));
  const int8_t first_hour = start.hour;
  start.hour = day_start_hour;
  start.compute_seconds_of_date();
  int64_t day_start = start.seconds_since_1970;
  if (day_start_hour < first_hour) day_start += 86400;
  int32_t e = 1;
  while (e <= nb && times(e) < day_start) ++e;
  nb_days = e > nb ? 0 : (nb - e + 1) / 24;
  day_time.allocate(nb_days);
  H_day.allocate(nb_days, nk);
  H_day.fill(histograph_missing);
  // A negative hourly value is a gap: no discharge, rain or level lies below 0. A temperature
  // does, down to absolute zero: a frost hour is a measure (the daily mean of a winter day is
  // below 0, as the evapotranspiration's rule for days at or below -5 degrees expects), and only
  // a value below absolute zero is a gap.
  const double least_valid = extension == "temp" ? -273.15 : 0.0;
  for (int32_t j = 1; j <= nb_days; ++j) {
    day_time(j) = j == 1 ? times(e) : day_time(j - 1) + 86400;
    for (const int32_t c : raw) {
      double sum = 0.0;
      int32_t valid = 0;
      for (int32_t r = e + 24 * (j - 1); r < e + 24 * j; ++r) {
        if (flows(r, c) >= least_valid) {
          sum += flows(r, c);
          ++valid;
        }
      }
      H_day(j, c) = sum / valid;
    }
  }
  daily_status = 1;
}

void HISTOGRAPH::compute_monthly_and_yearly_histograph(int8_t mode) {
  int32_t nk = 0;
  const Array1<int32_t> columns = kind_columns(mode, nk);
  if (columns.size() == 0 || !H_day.is_allocated() || nb_days < 1) {
    write_list() << "H_year and H_month were not computed because H_day was not allocated";
    return;
  }
  const DATE_TIME first = date_of_seconds(day_time(1));
  const DATE_TIME last = date_of_seconds(day_time(nb_days));
  const int32_t months = 12 * (last.year - first.year) + last.month - first.month + 1;
  const int32_t years = last.year - first.year + 1;
  if (months < 1 || years < 1) {
    write_list() << "WARNING : the days of " << file_name
                 << " do not run forward, H_year and H_month were not computed";
    return;
  }
  const std::vector<int32_t> month_row =
      first_rows_of_periods(day_time, nb_days, months, [&](const DATE_TIME& d) {
        return 12 * (d.year - first.year) + d.month - first.month + 1;
      });
  const std::vector<int32_t> year_row = first_rows_of_periods(
      day_time, nb_days, years, [&](const DATE_TIME& d) { return d.year - first.year + 1; });
  nb_months = months;
  nb_years = years;
  const int64_t columns_out = H_day.size(2);
  keep_or_allocate(month_time, months);
  keep_or_allocate(H_month, months, columns_out, histograph_missing);
  keep_or_allocate(year_time, years);
  keep_or_allocate(H_year, years, columns_out, histograph_missing);
  const auto fill = [&](const std::vector<int32_t>& first_rows, int32_t n, Array1<int64_t>& t,
                        Array2<double>& table) {
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t a = first_rows[static_cast<size_t>(k)];
      const int32_t b = k == n ? nb_days : std::min(first_rows[static_cast<size_t>(k) + 1] - 1, nb_days);
      t(k) = a <= b ? day_time(a) : histograph_missing_time;
      for (const int32_t c : columns) {
        if (c <= columns_out) table(k, c) = mean_of_rows(H_day, a, b, c);
      }
    }
  };
  fill(month_row, months, month_time, H_month);
  fill(year_row, years, year_time, H_year);
}

void HISTOGRAPH::compute_histograph_statistics(int8_t level, int8_t mode) {
  int32_t nk = 0;
  const Array1<int32_t> columns = kind_columns(mode, nk);
  const Array2<double>* table = level == 1 ? &H_day : level == 2 ? &H_month : level == 3 ? &H_year : nullptr;
  const int32_t n = level == 1 ? nb_days : level == 2 ? nb_months : nb_years;
  if (table == nullptr || !table->is_allocated()) return;
  const int64_t width = std::max<int64_t>(nk, table->size(2));
  keep_or_allocate(statistics_min, 3, width, histograph_missing);
  keep_or_allocate(statistics_max, 3, width, histograph_missing);
  keep_or_allocate(statistics_mean, 3, width, histograph_missing);
  for (const int32_t c : columns) {
    if (c > table->size(2)) continue;
    double sum = 0.0;
    double highest = -DBL_MAX;
    double lowest = DBL_MAX;
    for (int32_t r = 1; r <= std::min<int64_t>(n, table->size(1)); ++r) {
      const double v = (*table)(r, c);
      sum += v;
      highest = std::max(highest, v);
      lowest = std::min(lowest, v);
    }
    statistics_mean(level, c) = sum / n;
    statistics_max(level, c) = highest;
    statistics_min(level, c) = lowest;
  }
}

void HISTOGRAPH::compute_seasonal_histograph(int8_t mode) {
  int32_t nk = 0;
  const Array1<int32_t> columns = kind_columns(mode, nk);
  if (columns.size() == 0 || !H_day.is_allocated() || nb_days < 1 || !H_month.is_allocated() ||
      !H_year.is_allocated() || nb_years < 1) {
    return;
  }
  const DATE_TIME first = date_of_seconds(day_time(1));
  const DATE_TIME last = date_of_seconds(day_time(nb_days));
  const int32_t y1 = first.year;
  const int32_t y2 = last.year;
  const int32_t rows = 3 * nb_years;
  Array2<int32_t> month_first_day(rows, 4);
  Array2<int32_t> month_last_day(rows, 4);
  Array2<int32_t> month_present(rows, 4);
  month_first_day.fill(-9999);
  month_last_day.fill(-9999);
  month_present.fill(0);

  // The first month of the split: the series' own month when a season starts with it (or
  // the series stays within January and February of one year), else the next season's start.
  const int32_t months = 12 * (y2 - y1) + last.month - first.month + 1;
  const std::vector<int32_t> month_row =
      first_rows_of_periods(day_time, nb_days, months, [&](const DATE_TIME& d) {
        return 12 * (d.year - y1) + d.month - first.month + 1;
      });
  // The first row of month m of year y, nb_days + 1 past the table.
  const auto first_row_of = [&](int32_t month, int32_t year) -> int64_t {
    const int32_t k = 12 * (year - y1) + month - first.month + 1;
    return k >= 1 && k <= months ? month_row[static_cast<size_t>(k)] : nb_days + 1;
  };
  int32_t m = first.month;
  int32_t y = y1;
  int64_t row = 1;
  const auto from_first_of = [&](int32_t month) {
    m = month;
    row = first_row_of(month, y1);
  };
  if ((first.month == 1 || first.month == 2) && y2 != y1) {
    from_first_of(3);
  } else if (first.month == 4 || first.month == 5) {
    from_first_of(6);
  } else if (first.month == 7 || first.month == 8) {
    from_first_of(9);
  } else if (first.month == 10 || first.month == 11) {
    from_first_of(12);
  }
  const bool starts_in_december = first.month == 12;
  int32_t k = 1;
  int32_t last_k = 0;
  int32_t last_season = 0;
  bool first_month = true;
  while (row <= nb_days) {
    if (m == 12 && y == y2) break;  // December of the last year is never split
    // Every December opens the next season-year, except a series' own first December.
    if (m == 12 && !(starts_in_december && first_month)) ++k;
    if (k > nb_years) break;
    int32_t s = 0;
    int32_t r = 0;
    season_of_month(m, s, r);
    int32_t next_m = m;
    int32_t next_y = y;
    next_month(next_m, next_y);
    int64_t end = first_row_of(next_m, next_y) - 1;
    const bool holds_end = end >= nb_days;
    if (holds_end) end = nb_days;
    const int32_t slot = 3 * (k - 1) + r;
    month_first_day(slot, s) = static_cast<int32_t>(row);
    month_last_day(slot, s) = static_cast<int32_t>(end);
    month_present(slot, s) = 1;
    last_k = k;
    last_season = s;
    if (holds_end) break;
    row = end + 1;
    next_month(m, y);
    first_month = false;
  }
  // A series that ends in the first or second month of a season leaves that season out.
  const int32_t m2 = last.month;
  if (y2 != y1 && last_k > 0 &&
      (m2 == 3 || m2 == 4 || m2 == 6 || m2 == 7 || m2 == 9 || m2 == 10 || m2 == 1)) {
    int32_t s = 0;
    int32_t r = 0;
    season_of_month(m2, s, r);
    if (s == last_season) {
      for (int32_t p = 1; p <= 3; ++p) {
        const int32_t slot = 3 * (last_k - 1) + p;
        month_first_day(slot, s) = -9999;
        month_last_day(slot, s) = -9999;
        month_present(slot, s) = 0;
      }
    }
  }

  // The kept days of each season in row order.
  std::vector<int32_t> kept[4];
  for (int32_t s = 1; s <= 4; ++s) {
    for (int32_t slot = 1; slot <= rows; ++slot) {
      if (month_present(slot, s) != 1) continue;
      for (int32_t d = month_first_day(slot, s); d <= month_last_day(slot, s); ++d) {
        kept[s - 1].push_back(d);
      }
    }
  }
  size_t longest = 0;
  for (const auto& days : kept) longest = std::max(longest, days.size());
  const int64_t width = 4 * H_day.size(2);
  keep_or_allocate(season_day_time, static_cast<int64_t>(longest), 4, histograph_missing_time);
  keep_or_allocate(season_day, static_cast<int64_t>(longest), width, histograph_missing);
  keep_or_allocate(season_month_time, rows, 4, histograph_missing_time);
  keep_or_allocate(season_month, rows, width, histograph_missing);
  keep_or_allocate(season_year_time, nb_years, 4, histograph_missing_time);
  keep_or_allocate(season_year, nb_years, width, histograph_missing);
  for (int32_t s = 1; s <= 4; ++s) {
    const std::vector<int32_t>& days = kept[s - 1];
    for (size_t i = 0; i < days.size(); ++i) {
      const auto out = static_cast<int64_t>(i) + 1;
      season_day_time(out, s) = day_time(days[i]);
      for (const int32_t c : columns) season_day(out, 4 * (c - 1) + s) = H_day(days[i], c);
    }
    for (int32_t slot = 1; slot <= rows; ++slot) {
      if (month_present(slot, s) != 1) continue;
      season_month_time(slot, s) = day_time(month_first_day(slot, s));
      for (const int32_t c : columns) {
        season_month(slot, 4 * (c - 1) + s) =
            mean_of_rows(H_day, month_first_day(slot, s), month_last_day(slot, s), c);
      }
    }
    for (int32_t year = 1; year <= nb_years; ++year) {
      const int32_t base = 3 * (year - 1);
      if (month_present(base + 1, s) != 1) continue;
      // The season-year runs to its last present month; its time is its middle month's start.
      int32_t last_slot = base + 3;
      while (month_present(last_slot, s) != 1) --last_slot;
      const int32_t middle = month_present(base + 2, s) == 1 ? base + 2 : base + 1;
      season_year_time(year, s) = day_time(month_first_day(middle, s));
      for (const int32_t c : columns) {
        season_year(year, 4 * (c - 1) + s) =
            mean_of_rows(H_day, month_first_day(base + 1, s), month_last_day(last_slot, s), c);
      }
    }
  }
}

}  // namespace nolt
