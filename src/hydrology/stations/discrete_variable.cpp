#include "hydrology/stations/discrete_variable.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "hydrology/stations/station_series.hpp"

namespace nolt {

void DISCRETE_VARIABLE::read_discrete_variable(std::string_view file_name) {
  const std::string name(trim_trailing_blanks(file_name));
  std::FILE* f = open_file(name, "r");
  if (f == nullptr) stop("Missing file : " + name);
  int32_t m = -1;
  std::vector<double> read;
  std::string line;
  bool bad = false;
  while (!bad && (m < 0 || static_cast<int64_t>(read.size()) < m) && read_line(f, line)) {
    ListReader reader(line);
    ListStatus status = ListStatus::ok;
    while (status != ListStatus::end && (m < 0 || static_cast<int64_t>(read.size()) < m)) {
      if (m < 0) {
        status = reader.read(m);
        if (status == ListStatus::ok && m < 0) bad = true;
      } else {
        double v = 0.0;
        status = reader.read(v);
        if (status == ListStatus::ok) read.push_back(v);
      }
      if (status == ListStatus::error || status == ListStatus::null_value) bad = true;
      if (bad) break;
    }
  }
  std::fclose(f);
  if (bad || m < 0 || static_cast<int64_t>(read.size()) < m) {
    stop("ERROR in the file " + name + ": expected a count and as many values");
  }
  values.deallocate();
  values.allocate(m);
  std::copy(read.begin(), read.end(), values.begin());
  count = m;
}

int64_t DISCRETE_VARIABLE::index_of_date(DATE_TIME& date) const {
  date.compute_seconds_of_date();
  if (time_step <= 0) return 0;
  return value_index_of_time(date.seconds_since_1970, start.seconds_since_1970, time_step);
}

void DISCRETE_VARIABLE::write_discrete_variable(std::string_view file_name,
                                                const INTERVAL* dates) const {
  int64_t i1 = 1, i2 = count;
  if (time_step > 0) {
    const int64_t first = dates ? dates->begin.seconds_since_1970 : start.seconds_since_1970;
    const int64_t last = dates ? dates->end.seconds_since_1970 : end.seconds_since_1970;
    i1 = value_index_of_time(first, start.seconds_since_1970, time_step);
    i2 = value_index_of_time(last, start.seconds_since_1970, time_step);
  }
  // Only values that exist are written.
  i1 = std::max<int64_t>(i1, 1);
  i2 = std::min<int64_t>(i2, count);
  const int64_t n = std::max<int64_t>(i2 - i1 + 1, 0);
  std::string out = format_integer(static_cast<int32_t>(n), 12) + "\n";
  for (int64_t i = i1; i <= i2; ++i) out += list_directed_double(values(i)) + "\n";
  const std::string name(trim_trailing_blanks(file_name));
  if (!write_whole_file(name, out)) stop("Error writing file: " + name);
}

DISCRETE_VARIABLE DISCRETE_VARIABLE::initialise_discrete_variable(int32_t factor) const {
  DISCRETE_VARIABLE r;
  if (factor < 1 || count < 1) return r;
  const int32_t q = factor;
  if (int64_t{count - 1} * q + 1 > INT32_MAX) {
    stop("A discrete variable of " + std::to_string(count) + " values refined by " +
         std::to_string(q) + " makes more than 2147483647 values");
  }
  r.count = (count - 1) * q + 1;
  r.time_step = time_step / q;
  r.values.allocate(r.count);
  for (int32_t i = 1; i <= r.count - 1; ++i) {
    const int32_t k = (i - 1) / q;
    const double f = static_cast<double>((i - 1) % q) / q;
    r.values(i) = values(k + 2) * f + (1.0 - f) * values(k + 1);
  }
  r.values(r.count) = values(count);
  r.start.copy_date(start);
  r.end.copy_date(end);
  return r;
}

double DISCRETE_VARIABLE::value_at_date_discrete_variable(DATE_TIME& date) const {
  const int64_t i = index_of_date(date);
  if (i < 1 || i > count) return discrete_missing_value;
  return values(i);
}

bool DISCRETE_VARIABLE::is_missing_at_date_discrete_variable(DATE_TIME& date) const {
  return value_at_date_discrete_variable(date) == discrete_missing_value;
}

void DISCRETE_VARIABLE::deallocate_discrete_variable_values() { values.deallocate(); }

DISCRETE_VARIABLE resample_station_series_to_discrete_variable(const HOURLY_VALUES& series,
                                                               int32_t target_step) {
  DISCRETE_VARIABLE r;
  const int64_t s = series.time_step;
  const int64_t t = target_step;
  if (t <= 0 || s < t) return r;
  const int64_t ratio = s / t;
  const int64_t n = series.step_count;
  // The values are counted in 32 bits: a finer step than that count holds is refused.
  if (n * ratio > INT32_MAX) {
    stop("The series of station " + std::to_string(series.station_code) + " holds " +
         std::to_string(n) + " steps of " + std::to_string(s) + " s: at " + std::to_string(t) +
         " s they make " + std::to_string(n * ratio) + " values, more than 2147483647");
  }
  r.count = static_cast<int32_t>(n * ratio);
  r.start.seconds_since_1970 = series.start;
  r.missing_count = 0;
  r.time_step = target_step;
  r.end.seconds_since_1970 = series.start + t * r.count;
  r.start.compute_date_of_seconds();
  r.end.compute_date_of_seconds();
  r.position.set_vertex(0.0, 0.0);
  r.values.allocate(r.count);
  // A step is missing by its status, or by the -99999 it holds when an edit or an import left
  // the marker under another status: a marker never enters an interpolation as a value.
  const auto missing = [&](int64_t j) {
    return series.statuses(j) == station_missing_status ||
           series.values(j) == station_missing_value;
  };
  if (ratio == 1) {
    for (int64_t j = 1; j <= n; ++j) {
      r.values(j) = missing(j) ? discrete_missing_value : static_cast<double>(series.values(j));
    }
  } else {
    r.values.fill(discrete_missing_value);
    for (int64_t j = 1; j <= n - 1; ++j) {
      if (missing(j)) continue;
      const double v = series.values(j);
      const double w = series.values(j + 1);
      for (int64_t k = 0; k < ratio; ++k) {
        const double f = static_cast<double>(k) / static_cast<double>(ratio);
        r.values((j - 1) * ratio + 1 + k) = missing(j + 1) ? v : w * f + (1.0 - f) * v;
      }
    }
    if (n >= 1 && !missing(n)) {
      for (int64_t k = 0; k < ratio; ++k) r.values((n - 1) * ratio + 1 + k) = series.values(n);
    }
  }
  r.missing_count = static_cast<int32_t>(
      std::count(r.values.begin(), r.values.end(), discrete_missing_value));
  return r;
}

void fill_station_series_gaps(HOURLY_VALUES& series, int32_t max_gap) {
  const int32_t n = series.step_count;
  int32_t unfilled = 0;
  int32_t a = 1;
  while (a <= n) {
    if (series.statuses(a) != station_missing_status) {
      ++a;
      continue;
    }
    int32_t b = a;
    while (b + 1 <= n && series.statuses(b + 1) == station_missing_status) ++b;
    const int32_t length = b - a + 1;
    // A neighbour that holds the missing marker under another status is no value to fill from.
    if (a > 1 && b < n && length <= max_gap && series.values(a - 1) != station_missing_value &&
        series.values(b + 1) != station_missing_value) {
      const float before = series.values(a - 1);
      const float after = series.values(b + 1);
      for (int32_t m = 1; m <= length; ++m) {
        const float f = static_cast<float>(m) / static_cast<float>(length + 1);
        series.values(a - 1 + m) = (1.0f - f) * before + f * after;
        // Filled steps are interpolated values, which the resampling then takes.
        series.statuses(a - 1 + m) = station_status_interpolated;
      }
    } else {
      unfilled += length;
    }
    a = b + 1;
  }
  series.unfilled_missing_count = unfilled;
}

DISCRETE_VARIABLE HOURLY_VALUES::resample_station_series_to_discrete_variable(
    int32_t target_step) const {
  return nolt::resample_station_series_to_discrete_variable(*this, target_step);
}

void HOURLY_VALUES::fill_station_series_gaps(int32_t max_gap) {
  nolt::fill_station_series_gaps(*this, max_gap);
}

}  // namespace nolt
