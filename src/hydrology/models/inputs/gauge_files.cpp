#include "hydrology/models/inputs/gauge_files.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/dates/date_time.hpp"
#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {
namespace {

// A two-character integer field of the date token; a field that is not two digits stops.
int32_t date_field(const std::string& token, size_t at, std::string_view path) {
  if (token.size() < at + 2 || token[at] < '0' || token[at] > '9' || token[at + 1] < '0' ||
      token[at + 1] > '9') {
    stop("ERROR: the date \"" + token + "\" of " + std::string(path) +
         " is not of the form dd-mm-yy");
  }
  return (token[at] - '0') * 10 + (token[at + 1] - '0');
}

}  // namespace

GAUGE_BALANCE read_gauge_balance_file(std::string_view path, int32_t atmospheric_step,
                                      int64_t start, int64_t end, int64_t shift) {
  GAUGE_BALANCE b;
  ListRecordFile file(path);
  int32_t records = 0;
  int32_t gauges = 0;
  if (!file.try_read({&records})) {
    stop("ERROR: the rain gauges' file " + std::string(path) +
         " is empty: it gives no record count on its first line");
  }
  file.read({&gauges}, "the gauge count on line 2");
  if (gauges > max_gauges) {
    stop("ERROR: " + std::string(path) + " holds " + std::to_string(gauges) +
         " gauges; the gauge scenarios hold 63 gauges at most");
  }
  if (gauges < 0) gauges = 0;
  if (records < 0) records = 0;
  check_record_count(path, records, gauges + 2);
  b.codes.assign(static_cast<size_t>(gauges), 0);
  if (gauges > 0) {
    std::vector<ListRecordFile::Item> items;
    for (int32_t& c : b.codes) items.emplace_back(&c);
    file.read(std::span<const ListRecordFile::Item>(items), "the codes of the gauges");
  }
  b.times.assign(static_cast<size_t>(records), 0);
  b.lines.assign(static_cast<size_t>(records), 0);
  b.values = Array2<double>(records, gauges);
  const bool seconds = atmospheric_step < 3600;
  std::vector<double> row(static_cast<size_t>(gauges));
  for (int32_t r = 1; r <= records; ++r) {
    std::string token;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    std::vector<ListRecordFile::Item> items{&token, &hour};
    if (seconds) {
      items.emplace_back(&minute);
      items.emplace_back(&second);
    }
    // A blank (null) value leaves its item as it is: it must read as missing, never as the
    // rain of the record before.
    std::fill(row.begin(), row.end(), missing_gauge_value);
    for (double& v : row) items.emplace_back(&v);
    // A record whose line holds too few values goes on over the next line, where the reading
    // fails: the context names the record and the line it starts on.
    const int64_t line = file.line_number() + 1;
    const std::string fields = seconds ? "a date, an hour, a minute, a second" : "a date, an hour";
    const std::string context = "data record " + std::to_string(r) + " of " +
                                std::to_string(records) + ", from line " + std::to_string(line) +
                                ": " + fields + " and the rain of " + std::to_string(gauges) +
                                " gauges";
    if (!file.try_read(std::span<const ListRecordFile::Item>(items), context)) {
      stop("ERROR: the rain gauges' file " + std::string(path) + " ends at data record " +
           std::to_string(r) + " (line " + std::to_string(line) + ") of the " +
           std::to_string(records) + " its first line gives");
    }
    b.lines[r - 1] = line;
    DATE_TIME date;
    date.day = static_cast<int8_t>(date_field(token, 0, path));
    date.month = static_cast<int8_t>(date_field(token, 3, path));
    const int32_t y = date_field(token, 6, path);
    date.year = static_cast<int16_t>(y <= 30 ? 2000 + y : 1900 + y);
    // The date's fields are single bytes: a value past them would name another time.
    for (const auto& [name, v] :
         {std::pair<const char*, int32_t>{"hour", hour}, {"minute", minute}, {"second", second}}) {
      if (v < -128 || v > 127) {
        stop("ERROR: the rain gauges' file " + std::string(path) + " gives the " + name + " " +
             std::to_string(v) + " in data record " + std::to_string(r) + " (line " +
             std::to_string(line) + "): no time of a record has it");
      }
    }
    date.hour = static_cast<int8_t>(hour);
    date.minute = static_cast<int8_t>(minute);
    date.second = static_cast<int8_t>(second);
    date.compute_seconds_of_date();
    const int64_t t = date.seconds_since_1970 - shift;
    b.times[r - 1] = t;
    if (t == start) b.first = r;
    if (t == end) b.last = r;
    for (int32_t j = 1; j <= gauges; ++j) b.values(r, j) = row[j - 1];
  }
  return b;
}

std::vector<std::array<double, 2>> read_gauge_coordinates(std::string_view path,
                                                          const std::vector<int32_t>& codes) {
  ListRecordFile file(path);
  int32_t m = 0;
  file.read({&m});
  if (m < 0) m = 0;
  check_record_count(path, m, 3);
  std::vector<std::array<double, 2>> xy(codes.size(), {0.0, 0.0});
  std::vector<bool> found(codes.size(), false);
  for (int32_t r = 1; r <= m; ++r) {
    int32_t code = 0;
    double x = 0.0;
    double y = 0.0;
    file.read({&code, &x, &y});
    for (size_t j = 0; j < codes.size(); ++j) {
      if (codes[j] != code) continue;
      // A gauge with no place would give every distance and the selection box no size.
      if (!std::isfinite(x) || !std::isfinite(y)) {
        stop("ERROR: " + std::string(path) + " gives the gauge " + std::to_string(code) +
             " the coordinates " + format_shortest(x) + ", " + format_shortest(y) +
             ": a gauge needs finite coordinates");
      }
      xy[j] = {x, y};
      found[j] = true;
    }
  }
  for (size_t j = 0; j < codes.size(); ++j) {
    if (!found[j]) {
      stop("ERROR: " + std::string(path) + " gives no coordinates for the gauge " +
           std::to_string(codes[j]));
    }
  }
  return xy;
}

void require_gauge_window(const GAUGE_BALANCE& b, std::string_view path,
                          int32_t atmospheric_step) {
  if (b.first == 0 || b.last == 0) {
    stop("ERROR: " + std::string(path) + " holds no record at the " +
         std::string(b.first == 0 ? "start" : "end") + " of the simulation");
  }
  // Step k of the run is record first + k - 1: records out of order, given twice or missing
  // within the window would give their rain to other steps, and an end before the start none.
  if (b.last < b.first) {
    stop("ERROR: " + std::string(path) + " gives the end of the simulation at record " +
         std::to_string(b.last) + ", before its start at record " + std::to_string(b.first));
  }
  for (int32_t r = b.first + 1; r <= b.last; ++r) {
    const int64_t t = b.times[r - 1];
    const int64_t before = b.times[r - 2];
    if (t - before == atmospheric_step) continue;
    stop("ERROR: " + std::string(path) + " gives record " + std::to_string(r) + " at " +
         std::to_string(t) + " s since 1970, not one time step (" +
         std::to_string(atmospheric_step) + " s) after record " + std::to_string(r - 1) +
         " at " + std::to_string(before) + " s: the records from the start to the end of the "
         "simulation are its steps, in order");
  }
  for (int32_t r = b.first; r <= b.last; ++r) {
    for (size_t j = 1; j <= b.codes.size(); ++j) {
      const double v = b.values(r, static_cast<int64_t>(j));
      if ((v >= 0.0 && std::isfinite(v)) || v <= missing_gauge_value) continue;
      const int64_t line = r <= static_cast<int32_t>(b.lines.size()) ? b.lines[r - 1] : 0;
      stop("ERROR: the rain gauges' file " + std::string(path) + " gives at data record " +
           std::to_string(r) + " (line " + std::to_string(line) + ") the rain " +
           std::string(trim_blanks(list_directed_double(v))) + " mm/h of gauge " +
           std::to_string(b.codes[j - 1]) +
           ": rain is 0 or above, and a missing value is -999999 or below");
    }
  }
}

int64_t gauge_scenario_id(const GAUGE_BALANCE& balance, int32_t record) {
  uint64_t id = 0;
  const int32_t n = static_cast<int32_t>(balance.codes.size());
  for (int32_t j = 1; j <= n; ++j) {
    if (balance.values(record, j) > missing_gauge_value) id |= uint64_t{1} << j;
  }
  // Gauge 63 sets the sign bit: ids compare as signed integers.
  return static_cast<int64_t>(id);
}

}  // namespace nolt
