#include "python_api/comparison/comparison_definitions.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

constexpr std::string_view global_group = "Comparison global characteristics";
constexpr std::string_view factor_help = "N-S=1; Moindre carrés=2; Déphasage=3";
constexpr std::string_view begin_help = "date begin [YYYYMMDD-HHMMSS]";
constexpr std::string_view end_help = "date end [YYYYMMDD-HHMMSS]";
constexpr std::string_view station_help = "Station name or junction ID";

// Characters first..last (1-based) of a date text as a decimal field; blanks are skipped and
// a field of blanks only is 0.
int32_t date_field(std::string_view text, size_t first, size_t last, std::string_view whole,
                   std::string_view where) {
  int32_t value = 0;
  for (size_t k = first; k <= last && k <= text.size(); ++k) {
    const char c = text[k - 1];
    if (c == ' ') continue;
    if (c < '0' || c > '9') {
      stop("Error converting the date text \"" + std::string(whole) + "\" of a comparison period" +
           (where.empty() ? std::string() : " (" + std::string(where) + ")"));
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// A key of a comparison group that has no default: the group is incomplete without it.
int32_t required_integer(DYNAMIC_LIST_OF_GROUP& set, std::string_view file, std::string_view key,
                         std::string_view group) {
  require_parameter_key(set, file, key, group);
  int32_t value = 0;
  set.get_integer_parameter(key, group, value);
  return value;
}

}  // namespace

void require_parameter_key(DYNAMIC_LIST_OF_GROUP& set, std::string_view file,
                           std::string_view key, std::string_view group) {
  if (set.find_parameter(key, group) == 0) {
    stop("The key \"" + std::string(key) + "\" is missing from the group \"" + std::string(group) +
         "\" of " + std::string(file));
  }
}

DATE_TIME decode_comparison_date(std::string_view text, std::string_view where) {
  DATE_TIME date;
  date.year = static_cast<int16_t>(date_field(text, 1, 4, text, where));
  date.month = static_cast<int8_t>(date_field(text, 5, 6, text, where));
  date.day = static_cast<int8_t>(date_field(text, 7, 8, text, where));
  date.hour = static_cast<int8_t>(date_field(text, 10, 11, text, where));
  date.minute = static_cast<int8_t>(date_field(text, 12, 13, text, where));
  date.second = static_cast<int8_t>(date_field(text, 14, 15, text, where));
  date.compute_seconds_of_date();
  return date;
}

void COMPARISON_METHOD::allocate_comparisons(int32_t n) {
  nb_comparisons = n;
  const int64_t extent = n > 0 ? n : 0;
  mesh_index.allocate(extent);
  file_index.allocate(extent);
  nb_factors.allocate(extent);
  comparison_type.allocate(extent);
  factors.allocate(extent);
  intervals.allocate(extent);
}

void COMPARISON_METHOD::read_comparison_method(std::string_view name) {
  write_default_comparison_method(name);
  const std::string grouped = clean_text(name) + ".param";
  if (file_exists(grouped)) {
    read_grouped_comparison_method(grouped);
  } else {
    read_positional_comparison_method(trim_trailing_blanks(name));
  }
}

void COMPARISON_METHOD::read_grouped_comparison_method(std::string_view file_name) {
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file(file_name);
  int32_t n = 1;
  set.get_integer_parameter("nb", global_group, n, 1);
  // Every comparison is read before the definitions are replaced: a count that the file's
  // groups do not hold stops at the first missing key.
  std::vector<ONE_COMPARISON> read;
  for (int32_t i = 1; i <= n; ++i) {
    const std::string group = "Comparison " + integer_to_text(i);
    ONE_COMPARISON& c = read.emplace_back();
    c.type = static_cast<int8_t>(required_integer(set, file_name, "type", group));
    c.mesh = required_integer(set, file_name, "mesh", group);
    c.file = required_integer(set, file_name, "file", group);
    c.nb_factors = required_integer(set, file_name, "nb factors", group);
    c.nb_intervals = required_integer(set, file_name, "nb intervals", group);
    for (int32_t j = 1; j <= c.nb_factors; ++j) {
      c.factors.push_back(required_integer(set, file_name, "factor " + integer_to_text(j), group));
    }
    for (int32_t k = 1; k <= c.nb_intervals; ++k) {
      const std::string begin_key = "date begin " + integer_to_text(k);
      const std::string end_key = "date end " + integer_to_text(k);
      if (set.find_parameter(begin_key, group) == 0 || set.find_parameter(end_key, group) == 0) {
        stop("The keys \"" + begin_key + "\" and \"" + end_key +
             "\" are missing from the group \"" + group + "\" of " + std::string(file_name));
      }
      std::string begin;
      std::string end;
      set.get_text_parameter(begin_key, group, begin);
      set.get_text_parameter(end_key, group, end);
      if (trim_blanks(begin).empty() || trim_blanks(end).empty()) continue;
      INTERVAL period;
      const std::string in_group = "\" in the group \"" + group + "\" of " + std::string(file_name);
      period.begin = decode_comparison_date(begin, "\"" + begin_key + in_group);
      period.end = decode_comparison_date(end, "\"" + end_key + in_group);
      c.periods.push_back(period);
    }
  }
  store_comparisons(read);
}

void COMPARISON_METHOD::store_comparisons(const std::vector<ONE_COMPARISON>& read) {
  allocate_comparisons(static_cast<int32_t>(read.size()));
  for (int32_t i = 1; i <= nb_comparisons; ++i) {
    const ONE_COMPARISON& c = read[static_cast<size_t>(i - 1)];
    comparison_type(i) = c.type;
    mesh_index(i) = c.mesh;
    file_index(i) = c.file;
    nb_factors(i) = c.nb_factors;
    // Grown by the whole count: the factor numbers take one allocation, however many they are.
    factors(i).init_list_of_integer(std::max(c.nb_factors, 1));
    for (const int32_t f : c.factors) factors(i).add_to_list_of_integer(f);
    intervals(i).increment = std::clamp(c.nb_intervals, 1, 1000);
    for (const INTERVAL& period : c.periods) intervals(i).add_interval(period);
  }
}

void COMPARISON_METHOD::read_positional_comparison_method(std::string_view file_name) {
  ListRecordFile file(file_name);
  int32_t n = 0;
  file.read({&n});
  std::vector<ONE_COMPARISON> read;
  for (int32_t i = 1; i <= n; ++i) {
    ONE_COMPARISON& c = read.emplace_back();
    file.read({&c.type, &c.mesh, &c.file, &c.nb_factors});
    const int32_t m = std::max(c.nb_factors, 0);
    if (m == 0) {
      file.read_values(nullptr, 0);  // the record still takes its line
      continue;
    }
    if (m > max_factor_numbers) {
      stop("A comparison of " + std::string(file_name) + " lists " + integer_to_text(m) +
           " factor numbers; at most " + integer_to_text(max_factor_numbers) + " are read");
    }
    c.factors.assign(static_cast<size_t>(m), 0);
    std::vector<ListRecordFile::Item> items;
    items.reserve(c.factors.size());
    for (int32_t& v : c.factors) items.emplace_back(&v);
    file.read(std::span<const ListRecordFile::Item>(items.data(), items.size()));
  }
  store_comparisons(read);
}

void COMPARISON_METHOD::write_default_comparison_method(std::string_view name) const {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group(global_group);
  set.add_integer_parameter(1, "nb", "number of comparisons");
  const auto comparison_group = [&](std::string_view group, std::string_view factor_key,
                                    std::string_view begin_key, std::string_view end_key) {
    set.add_group(group);
    set.add_integer_parameter(1, "type", "Type of comparison; hydro=1; zs=2");
    set.add_integer_parameter(1, "mesh", "Index from mesh");
    set.add_integer_parameter(1, "file", "Index from file");
    set.add_integer_parameter(1, "nb factors", "number of factors");
    set.add_integer_parameter(1, "nb intervals", "number of intervals");
    set.add_integer_parameter(1, factor_key, factor_help);
    set.add_parameter_to_group("19700101-000000", begin_key, begin_help);
    set.add_parameter_to_group("19710101-000000", end_key, end_help);
    set.add_parameter_to_group("", "station measures", station_help);
  };
  comparison_group("Comparison 1", "factor 1", "date begin 1", "date end 1");
  comparison_group("Comparison $n(Comparison global characteristics,nb,0,10)$",
                   "factor $n(nb factors,0,10)$", "date begin $n(nb intervals,0,1000)$",
                   "date end $n(nb intervals,0,1000)$");
  set.write_parameters_to_file(std::string(trim_trailing_blanks(name)) + ".param.default");
}

std::vector<double> read_value_records(ListRecordFile& file, int32_t records, int32_t width) {
  std::vector<double> read;
  std::vector<double> row(static_cast<size_t>(std::max(width, 0)));
  for (int32_t t = 1; t <= records; ++t) {
    // A blank reference value would keep the one of the row before.
    file.read_given_values(row.data(), static_cast<int64_t>(row.size()), [t](int64_t k) {
      return "the reference value of row " + std::to_string(t) + ", column " + std::to_string(k);
    });
    read.insert(read.end(), row.begin(), row.end());
  }
  return read;
}

void COMPARISON_DATA::read_comparison_data(ListRecordFile& file) {
  int32_t rows = 0;
  int32_t columns = 0;
  file.read({&rows, &columns});
  const int32_t width = std::max(columns, 0);
  if (width > max_reference_columns) {
    stop("A reference block of " + file.name() + " announces " + integer_to_text(columns) +
         " columns; at most " + integer_to_text(max_reference_columns) + " are read");
  }
  const std::vector<double> read = read_value_records(file, rows, width);
  nb_rows = rows;
  nb_columns = columns;
  values.allocate(std::max(rows, 0), width);
  for (int32_t t = 1; t <= rows; ++t) {
    for (int32_t c = 1; c <= width; ++c) {
      values(t, c) = read[static_cast<size_t>(t - 1) * static_cast<size_t>(width) +
                          static_cast<size_t>(c - 1)];
    }
  }
}

Array1<int64_t> reference_times(const COMPARISON_DATA& reference, int32_t column,
                                int32_t case_number, const std::string& file) {
  Array1<int64_t> times(reference.values.size(1));
  for (int64_t i = 1; i <= times.size(); ++i) {
    const double t = reference.values(i, column);
    // A time that whole 64-bit seconds cannot hold, or no number, is no time of a series.
    if (!(t > -9.2e18 && t < 9.2e18)) {
      stop("The reference time of row " + integer_to_text(static_cast<int32_t>(i)) +
           " of case " + integer_to_text(case_number) + " (column " + integer_to_text(column) +
           ") in " + file + " is no time in seconds :" + list_directed_double(t));
    }
    times(i) = static_cast<int64_t>(t);
  }
  return times;
}

void reference_series(const COMPARISON_DATA& reference, int32_t pair, int32_t case_number,
                      const std::string& file, Array1<int64_t>& times, Array1<double>& values) {
  const Array1<int64_t> read = reference_times(reference, 2 * pair - 1, case_number, file);
  const int64_t n = read.size();
  // The alignment walks both series forward in time; rows in another order would have it
  // extrapolate from the wrong ends. Rows of one time keep their order in the file.
  std::vector<int64_t> order(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i + 1;
  std::stable_sort(order.begin(), order.end(),
                   [&read](int64_t a, int64_t b) { return read(a) < read(b); });
  times.allocate(n);
  values.allocate(n);
  for (int64_t i = 1; i <= n; ++i) {
    const int64_t row = order[static_cast<size_t>(i - 1)];
    times(i) = read(row);
    values(i) = reference.values(row, 2 * pair);
  }
}

void stop_unmeasured_reference(const COMPARISON_DATA& reference, int32_t pair, int32_t comparison,
                               int32_t case_number, const std::string& file, int64_t first,
                               int64_t last) {
  const int32_t times = 2 * pair - 1;
  const int64_t rows = reference.values.size(1);
  int64_t row = 1;
  for (int64_t i = 1; i <= rows; ++i) {
    const double t = reference.values(i, times);
    if (t >= static_cast<double>(first) && t < static_cast<double>(last) + 1.0) {
      row = i;
      break;
    }
  }
  std::string shown;
  if (row <= rows) shown = list_directed_double(reference.values(row, 2 * pair));
  stop("The reference series of comparison " + integer_to_text(comparison) + " (columns " +
       integer_to_text(times) + " and " + integer_to_text(2 * pair) + ") of case " +
       integer_to_text(case_number) + " in " + file +
       " holds no measured value over the simulated times " + std::to_string(first) + " to " +
       std::to_string(last) + "; row " + std::to_string(row) + " is" + shown);
}

Array1<int64_t> simulated_times(const Array2<double>& outputs, int64_t column,
                                const std::string& source) {
  Array1<int64_t> times(outputs.size(1));
  for (int64_t i = 1; i <= times.size(); ++i) {
    const double t = outputs(i, column);
    if (!(t > -9.2e18 && t < 9.2e18)) {
      stop("The simulated time of row " + integer_to_text(static_cast<int32_t>(i)) +
           " (column " + integer_to_text(static_cast<int32_t>(column)) + ") of " + source +
           " is no time in seconds :" + list_directed_double(t));
    }
    times(i) = static_cast<int64_t>(t);
  }
  return times;
}

void PARAMETERS_POSITION::set_parameters_position(const Array2<double>& matrix, int32_t n,
                                                  int32_t m) {
  if (vertices.is_allocated() || parameter_indices.is_allocated()) {
    stop("The parameter positions are set already");
  }
  if (n > matrix.size(1) || m + 3 > matrix.size(2)) {
    stop("The parameter positions need " + integer_to_text(n) + " rows of " +
         integer_to_text(m + 3) + " values");
  }
  nb_positions = n;
  nb_indices = m;
  vertices.allocate(std::max(n, 0));
  parameter_indices.allocate(std::max(n, 0), std::max(m, 0));
  for (int32_t k = 1; k <= n; ++k) {
    vertices(k).set_vertex(matrix(k, 1), matrix(k, 2), matrix(k, 3));
    for (int32_t l = 1; l <= m; ++l) {
      // A parameter number must round to a 32-bit integer: one past that range (or no
      // number) would wrap onto some other parameter.
      const double number = matrix(k, 3 + l);
      if (!(number > -2147483648.5 && number < 2147483647.5)) {
        stop("The parameter number " + std::to_string(l) + " of position " + std::to_string(k) +
             " is no 32-bit parameter number :" + list_directed_double(number));
      }
      parameter_indices(k, l) = static_cast<int32_t>(std::lround(number));
    }
  }
}

}  // namespace nolt
