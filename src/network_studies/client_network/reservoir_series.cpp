#include "network_studies/client_network/reservoir_series.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// The first word of a line (at most 255 characters), read as a list-directed text: leading
// blanks skipped, ended by a blank, comma or slash, quotes allowed around blanks.
std::string first_token(const std::string& line) {
  std::string word;
  const std::string_view record =
      std::string_view(line).substr(0, std::min<size_t>(line.size(), 255));
  ListReader reader(record);
  if (reader.read(word) != ListStatus::ok) return {};
  // The reader keeps a slash that leads on to more text (a path); here an unquoted word ends
  // at its first slash, as at a blank or a comma.
  const size_t first = record.find_first_not_of(' ');
  if (first != std::string_view::npos && record[first] != '\'' && record[first] != '"') {
    word = word.substr(0, word.find('/'));
  }
  return word;
}

class SERIES_READER {
 public:
  explicit SERIES_READER(std::FILE* f) : file_(f) {}
  ~SERIES_READER() {
    std::fclose(file_);
    if (ended_) write_list() << end_of_series_file_message;
  }
  SERIES_READER(const SERIES_READER&) = delete;
  SERIES_READER& operator=(const SERIES_READER&) = delete;
  // The next line; false, and the end noted, at the end of the file.
  bool next(std::string& line) {
    if (read_line(file_, line)) return ++line_, true;
    ended_ = true;
    return false;
  }
  int64_t line_number() const { return line_; }

 private:
  std::FILE* file_;
  bool ended_ = false;
  int64_t line_ = 0;
};

// The count of a line of the series file; a blank one counts 0, as the text converter reads a
// blank text, and a line whose word is no integer stops naming the file.
int32_t series_count(const std::string& name, const SERIES_READER& reader,
                     const std::string& line) {
  const std::string token = first_token(line);
  if (trim_blanks(token).empty()) return 0;
  // A decimal part is dropped, as the text converter drops it (12.7 counts 12).
  ListReader r(std::string_view(token).substr(0, token.find('.')));
  int32_t n = 0;
  if (r.read(n) != ListStatus::ok) {
    stop("The reservoir series file " + name + " holds at line " +
         std::to_string(reader.line_number()) + " the count \"" + token + "\", not an integer");
  }
  return n;
}

// A value line of the series file: a blank line is the empty-text sentinel; a value that is
// no finite number stops naming the file and the line.
double series_value(const std::string& name, const SERIES_READER& reader, const std::string& line) {
  const std::string_view text = trim_blanks(std::string_view(line).substr(0, std::min<size_t>(line.size(), 255)));
  if (text.empty()) return text_to_double("");
  ListReader r(text);
  double v = 0.0;
  if (r.read(v) != ListStatus::ok || !std::isfinite(v)) {
    stop("The reservoir series file " + name + " holds at line " +
         std::to_string(reader.line_number()) + " the value \"" + std::string(text) +
         "\", not a finite number");
  }
  return v;
}

// True when the file exists and was read into `series`.
bool read_series(const NETWORK_BERNOULLI& network, std::string_view file_name,
                 Array2<double>& series) {
  const std::string name(trim_blanks(file_name));
  if (!file_exists(name)) return false;
  std::FILE* f = open_file(name, "r");
  if (f == nullptr) stop("The reservoir series file " + name + " cannot be opened");
  SERIES_READER reader(f);
  std::string line;
  series.allocate(0, 0);
  if (!reader.next(line)) return true;
  const int32_t rows = std::max(series_count(name, reader, line), 0);
  if (!reader.next(line)) return true;
  const int32_t columns = std::max(series_count(name, reader, line), 0);
  if (static_cast<int64_t>(rows) * columns > max_series_cells) {
    stop("The reservoir series file " + name + " announces " + integer_to_text(rows) + " x " +
         integer_to_text(columns) + " values, more than a series array holds (" +
         std::to_string(max_series_cells) + ")");
  }
  series.allocate(rows, columns);
  series.fill(0.0);
  if (rows < 1) return true;
  const int32_t reservoirs = network.plain_chamber_count;
  if (rows < reservoirs) {
    stop("The reservoir series file " + name + " has " + integer_to_text(rows) +
         " rows for the network's " + integer_to_text(reservoirs) + " reservoirs");
  }
  while (reader.next(line)) {
    const std::string token = first_token(line);
    for (int32_t i = 1; i <= reservoirs && columns >= 1; ++i) {
      if (!network_names_match(network.chamber_slots(i)->name, token)) continue;
      for (int32_t m = 1; m <= columns; ++m) {
        if (!reader.next(line)) return true;
        series(i, m) = series_value(name, reader, line);
      }
    }
  }
  return true;
}

void require_two_columns(const TABULAR_VALUES& pattern, std::string_view what) {
  if (pattern.row_count > 0 &&
      (pattern.values.size(1) < pattern.row_count || pattern.values.size(2) < 2)) {
    stop("The " + std::string(what) + " pattern '" +
         std::string(trim_trailing_blanks(pattern.name)) + "' needs two columns of " +
         integer_to_text(pattern.row_count) + " rows");
  }
}

bool in_window(double t, double from, double to) { return t >= from && t < to; }

// The integral of |v| over the pattern's rows that start inside [from, to).
double absolute_integral(const TABULAR_VALUES& x, double from, double to) {
  double sum = 0.0;
  for (int32_t j = 1; j <= x.row_count - 1; ++j) {
    if (in_window(x.values(j, 1), from, to)) {
      sum += (x.values(j + 1, 1) - x.values(j, 1)) * std::abs(x.values(j, 2));
    }
  }
  return sum;
}

// The periods p = 0 .. last, in ascending order and each once, whose window [p T, (p + 1) T)
// holds the abscissa of a row 1 .. n - 1 of `pattern`. A row's period is found from t / T and
// confirmed with the window's own bounds, so that a row on a boundary goes where the windows
// put it.
std::vector<int32_t> periods_of_rows(const TABULAR_VALUES& pattern, double period, int32_t last) {
  std::vector<int32_t> periods;
  if (!(period > 0.0) || !std::isfinite(period) || last < 0) return periods;
  for (int32_t j = 1; j <= pattern.row_count - 1; ++j) {
    const double t = pattern.values(j, 1);
    const double q = std::floor(t / period);
    if (!std::isfinite(q)) continue;
    for (const double d : {q - 1.0, q, q + 1.0}) {
      if (d < 0.0 || d > last) continue;
      const int32_t p = static_cast<int32_t>(d);
      if (in_window(t, p * period, (p + 1) * period)) {
        periods.push_back(p);
        break;
      }
    }
  }
  std::sort(periods.begin(), periods.end());
  periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
  return periods;
}

}  // namespace

void read_reservoir_series_file(const NETWORK_BERNOULLI& network, std::string_view file_name,
                                Array2<double>& series) {
  Array2<double> read;
  if (read_series(network, file_name, read)) series = std::move(read);
}

void balance_consumption_pattern(const NETWORK_BERNOULLI& network, const TABULAR_VALUES& inflow_a,
                                 const TABULAR_VALUES& inflow_b, const TABULAR_VALUES& outflow,
                                 TABULAR_VALUES& consumption, std::string_view file_name,
                                 double period, double coefficient, int32_t count) {
  Array2<double> v;
  if (!read_series(network, file_name, v)) return;
  require_two_columns(inflow_a, "inflow");
  require_two_columns(inflow_b, "inflow");
  require_two_columns(outflow, "outflow");
  require_two_columns(consumption, "consumption");
  const int32_t columns = static_cast<int32_t>(v.size(2));
  // An empty series array (M1 < 1) has no reservoir rows to balance.
  if (v.size(1) < network.plain_chamber_count) return;
  const double weight = std::abs(coefficient) * count;
  // Only a period holding rows of the consumption pattern changes anything, so the periods are
  // taken from those rows rather than counted through all M2 - 1 of them: a long series over a
  // short pattern costs the pattern's length, not the series'.
  const std::vector<int32_t> periods = periods_of_rows(consumption, period, columns - 2);
  // An empty value line holds no volume: taken as one, its sentinel would enter the storage
  // change and scale the consumption by a wrong factor. Checked before any period changes.
  for (const int32_t p : periods) {
    for (int32_t i = 1; i <= network.plain_chamber_count; ++i) {
      for (const int32_t m : {p + 1, p + 2}) {
        if (v(i, m) != empty_text_real) continue;
        stop("The reservoir series file " + std::string(trim_blanks(file_name)) +
             " gives the reservoir " + std::string(trim_trailing_blanks(network.chamber_slots(i)->name)) +
             " no volume at its value " + integer_to_text(m) +
             " (an empty line): the storage change of the period from " + format_shortest(p * period) +
             " to " + format_shortest((p + 1) * period) + " is unknown");
      }
    }
  }
  for (const int32_t p : periods) {
    const double from = p * period, to = (p + 1) * period;
    double storage = 0.0;
    for (int32_t i = 1; i <= network.plain_chamber_count; ++i) storage += v(i, p + 2) - v(i, p + 1);
    const double inflow = absolute_integral(inflow_a, from, to) + absolute_integral(inflow_b, from, to);
    const double out = absolute_integral(outflow, from, to);
    double used = 0.0;
    for (int32_t j = 1; j <= consumption.row_count - 1; ++j) {
      if (in_window(consumption.values(j, 1), from, to)) {
        used += weight * (consumption.values(j + 1, 1) - consumption.values(j, 1)) *
                consumption.values(j, 2);
      }
    }
    if (used == 0.0) continue;
    const double factor = (inflow - out - storage) / used;
    for (int32_t j = 1; j <= consumption.row_count - 1; ++j) {
      if (in_window(consumption.values(j, 1), from, to)) consumption.values(j, 2) *= factor;
    }
  }
}

void set_start_ramp_pattern(TABULAR_VALUES& pattern, std::optional<double> end_time,
                            double factor) {
  const int32_t n = pattern.row_count;
  if (n < 2) {
    stop("A start ramp needs a pattern of two rows at least; '" +
         std::string(trim_trailing_blanks(pattern.name)) + "' has " + integer_to_text(n));
  }
  require_two_columns(pattern, "ramp");
  const double a = pattern.values(1, 2);
  const double d = end_time.value_or(pattern.values(n, 1));
  pattern.values(1, 1) = 0.0;
  pattern.values(1, 2) = factor * a;
  pattern.values(2, 1) = d;
  pattern.values(2, 2) = a;
  for (int32_t j = 3; j <= n; ++j) {
    pattern.values(j, 1) = 2.0 * d;
    pattern.values(j, 2) = a;
  }
  pattern.interpolation_mode = 1;
}

double scale_pattern_and_mean(double& remainder, TABULAR_VALUES& pattern, int32_t numerator,
                              int32_t denominator) {
  const int32_t n = pattern.row_count;
  if (n < 1 || denominator == 0) {
    stop("The pattern '" + std::string(trim_trailing_blanks(pattern.name)) +
         "' cannot be scaled: it needs rows and a denominator that is not 0");
  }
  require_two_columns(pattern, "scaled");
  const double span = pattern.values(n, 1);
  if (span == 0.0) {
    stop("The pattern '" + std::string(trim_trailing_blanks(pattern.name)) +
         "' has no time mean: its last abscissa is 0");
  }
  for (int32_t j = 1; j <= n; ++j) {
    pattern.values(j, 2) = static_cast<double>(numerator) * pattern.values(j, 2) /
                           static_cast<double>(denominator);
  }
  double sum = 0.0;
  for (int32_t j = 1; j <= n - 1; ++j) {
    sum += (pattern.values(j + 1, 1) - pattern.values(j, 1)) * pattern.values(j, 2);
  }
  const double m = sum / span / static_cast<double>(denominator);
  remainder -= m;
  return m;
}

}  // namespace nolt
