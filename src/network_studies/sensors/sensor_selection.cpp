#include "network_studies/sensors/sensor_selection.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/import/node_export.hpp"
#include "network_studies/synthetic_tests/stored_results_evaluation.hpp"

namespace nolt {
namespace {

// The hours of a day: the divisor of the daily statistics and the rows of a correlation.
constexpr int32_t hours_per_day = 24;

}  // namespace

NODE_RESULT_FILES::NODE_RESULT_FILES(const DYNAMIC_LIST_OF_INTEGER& chambers,
                                     std::vector<std::string> files, int32_t configurations)
    : chambers_(chambers), files_(std::move(files)), configurations_(configurations) {
  if (static_cast<int32_t>(files_.size()) != chambers_.count) {
    stop("The sensor nodes have " + integer_to_text(chambers_.count) + " chambers and " +
         integer_to_text(static_cast<int32_t>(files_.size())) + " spill files");
  }
  for (const std::string& file : files_) {
    if (!file_exists(file)) stop("The spill file " + file + " of a sensor node does not exist");
  }
}

const Array1<DOUBLE_ARRAY>& NODE_RESULT_FILES::read_node_tables(int32_t node, int32_t used,
                                                                Array1<int32_t>& statuses) {
  const std::string& file = files_[size_t(node - 1)];
  reader_.swap_filename = file;
  read_extracted_results(reader_, configurations_, tables_, statuses, std::nullopt, true);
  int32_t records = 0;
  while (records < configurations_ && tables_(records + 1).values.size(1) > 0) ++records;
  const std::string what =
      "The spill file " + file + " of chamber " + integer_to_text(chamber(node));
  if (records < used) {
    stop(what + " holds " + integer_to_text(records) + " configurations, " + integer_to_text(used) +
         " are used");
  }
  for (int32_t k = 1; k <= used; ++k) {
    const auto rows = static_cast<int32_t>(tables_(k).values.size(1));
    if (rows < hours_per_day) {
      stop(what + " holds " + integer_to_text(rows) + " rows in configuration " +
           integer_to_text(k) + ", a day needs " + integer_to_text(hours_per_day));
    }
  }
  return tables_;
}

void compute_daily_statistics(NODE_RESULT_FILES& results, int32_t used, SENSOR_SELECTION& s) {
  const int32_t n = results.node_count();
  s.means = Array2<double>(n, std::max(used, 0));
  s.deviations = Array2<double>(n, std::max(used, 0));
  s.means.fill(0.0);
  s.deviations.fill(0.0);
  s.mean_deviations = Array1<double>(n);
  s.mean_deviations.fill(0.0);
  Array1<int32_t> statuses;
  for (int32_t j = 1; j <= n; ++j) {
    const Array1<DOUBLE_ARRAY>& tables = results.read_node_tables(j, used, statuses);
    double total = 0.0;
    for (int32_t k = 1; k <= used; ++k) {
      const Array2<double>& x = tables(k).values;
      const auto rows = static_cast<int32_t>(x.size(1));
      double sum = 0.0;
      for (int32_t h = 1; h <= rows; ++h) sum += x(h, 1);
      const double m = sum / hours_per_day;
      double squares = 0.0;
      for (int32_t h = 1; h <= rows; ++h) squares += (x(h, 1) - m) * (x(h, 1) - m);
      s.means(j, k) = m;
      s.deviations(j, k) = std::sqrt(squares / hours_per_day);
      total += s.deviations(j, k);
    }
    s.mean_deviations(j) = used > 0 ? total / used : 0.0;
  }
}

void compute_node_correlations(NODE_RESULT_FILES& results, DYNAMIC_SET_OF_DOUBLE& correlations,
                               int32_t n, int32_t i, int32_t reservoirs, int32_t configurations,
                               int32_t used, const Array2<double>& means,
                               const Array2<double>& deviations, Array1<double>& work,
                               Array1<int32_t>& statuses) {
  (void)configurations;  // the reader of the nodes knows the tables each file holds
  // The source's tables are kept while the candidates' files are read.
  const Array1<DOUBLE_ARRAY> source = results.read_node_tables(i, used, statuses);
  DYNAMIC_LIST_OF_DOUBLE& list = correlations.members(i);
  int32_t undefined = 0;
  for (int32_t j = reservoirs + 1; j <= n; ++j) {
    const Array1<DOUBLE_ARRAY>& target = results.read_node_tables(j, used, statuses);
    for (int32_t k = 1; k <= used; ++k) {
      const Array2<double>& xi = source(k).values;
      const Array2<double>& xj = target(k).values;
      double a = 0.0;
      for (int32_t h = 1; h <= hours_per_day; ++h) {
        a += (xi(h, 1) - means(i, k)) * (xj(h, 1) - means(j, k)) / hours_per_day;
      }
      work(k) = a / deviations(i, k) / deviations(j, k);
    }
    double sum = 0.0;
    for (int32_t k = 1; k <= used; ++k) sum += work(k);
    const double r = std::abs(sum) / used;
    if (std::isnan(r)) ++undefined;
    list.add_to_list_of_double(r);
  }
  if (undefined > 0) {
    write_list() << "WARNING: " << integer_to_text(undefined) << " correlations of chamber "
                 << integer_to_text(results.chamber(i))
                 << " are not a number (a daily standard deviation of zero): they cover nothing";
  }
}

void select_network_sensors(NODE_RESULT_FILES& results, int32_t reservoirs, int32_t configurations,
                            int32_t used, int32_t sensors_to_choose, double threshold,
                            SENSOR_SELECTION& s) {
  const int32_t n = results.node_count();
  const int32_t nr = reservoirs;
  for (int32_t i = 1; i <= nr; ++i) {
    if (i > n || results.chamber(i) != i) {
      stop("The sensor nodes must begin with the " + integer_to_text(nr) +
           " reservoirs of the network");
    }
  }
  if (used < 1) stop("The sensor selection needs at least one used configuration");
  s.reservoir_count = nr;
  compute_daily_statistics(results, used, s);
  s.correlations.init_set_of_double(std::max(n, 1));
  for (int32_t j = 1; j <= n; ++j) s.correlations.add_list_to_set_of_double(std::max(n - nr, 1));
  s.covered = Array1<int32_t>(n);
  s.groups = Array1<int32_t>(n);
  s.covered.fill(0);
  s.groups.fill(0);
  s.sensor_chambers.init_list_of_integer(100);
  s.sensor_numbers.init_list_of_integer(100);
  s.sensor_values.init_list_of_double(100);
  for (int32_t i = 1; i <= nr; ++i) {
    s.sensor_chambers.add_to_list_of_integer(i);
    s.sensor_numbers.add_to_list_of_integer(i);
    s.sensor_values.add_to_list_of_double(-1.0);
  }
  Array1<double> work(used);
  Array1<int32_t> statuses(std::max(configurations, 1));
  const auto correlate = [&](int32_t i) {
    compute_node_correlations(results, s.correlations, n, i, nr, configurations, used, s.means,
                              s.deviations, work, statuses);
  };
  const auto r = [&](int32_t i, int32_t j) { return s.correlations.members(i).values(j - nr); };

  // The reservoirs cover first; a node tied to several keeps the last of them.
  for (int32_t i = 1; i <= nr; ++i) {
    s.covered(i) = 1;
    s.groups(i) = i;
  }
  for (int32_t i = 1; i <= nr; ++i) correlate(i);
  for (int32_t i = 1; i <= nr; ++i) {
    for (int32_t j = nr + 1; j <= n; ++j) {
      if (r(i, j) > threshold) {
        s.covered(j) = 1;
        s.groups(j) = i;
      }
    }
  }

  s.order = Array1<int32_t>(n);
  for (int32_t j = 1; j <= n; ++j) s.order(j) = j;
  Array1<double>& sorted = s.mean_deviations;
  if (n > 0) quicksort_doubles_with_integers(1, n, sorted.data(), s.order.data(), n, n);

  // Most variable first; sensor numbers go on from 3, or after the reservoirs' own numbers
  // when there are more than three of them (a sensor must not share a reservoir's group).
  int32_t count = std::max(3, nr);
  // In 64 bits: any count of sensors asked for, up to the largest, bounds the choice.
  const int64_t limit = int64_t{sensors_to_choose} + count;
  for (int32_t p = n; p >= 1 && count < limit; --p) {
    const int32_t v = s.order(p);
    if (s.covered(v) == 1) continue;
    ++count;
    s.sensor_chambers.add_to_list_of_integer(results.chamber(v));
    s.sensor_numbers.add_to_list_of_integer(count);
    s.sensor_values.add_to_list_of_double(sorted(p));
    s.covered(v) = 1;
    s.groups(v) = count;
    correlate(v);
    for (int32_t j = nr + 1; j <= n; ++j) {
      if (r(v, j) > threshold && s.covered(j) == 0) {
        s.covered(j) = 1;
        s.groups(j) = count;
      }
    }
  }
}

std::string sensor_list_file_name(std::string_view name, int32_t sensors_to_choose) {
  return std::string(trim_trailing_blanks(name)) + "List_Sensors_" +
         integer_to_text(sensors_to_choose) + ".txt";
}

std::string sensor_shapefile_stem(std::string_view name, int32_t sensors_to_choose) {
  return std::string(trim_trailing_blanks(name)) + "List_SensorsID_" +
         integer_to_text(sensors_to_choose);
}

void write_sensor_outputs(const NETWORK_BERNOULLI& network, std::string_view name,
                          int32_t sensors_to_choose, const DYNAMIC_LIST_OF_INTEGER& chambers,
                          const Array1<std::string>& corresponding_names, const SENSOR_SELECTION& s,
                          const DYNAMIC_LIST_OF_CHARACTER& special_names) {
  const int32_t chamber_count = std::max(network.chamber_count, 0);
  Array1<int32_t> sensor_of_chamber(chamber_count), group_of_chamber(chamber_count);
  sensor_of_chamber.fill(-1);
  group_of_chamber.fill(-1);
  std::string list;
  for (int32_t q = s.reservoir_count + 1; q <= s.sensor_chambers.count; ++q) {
    const int32_t c = s.sensor_chambers.values(q);
    sensor_of_chamber(c) = s.sensor_numbers.values(q);
    list += " " + std::string(trim_trailing_blanks(network.chamber_slots(c)->name)) +
            list_directed_double(s.sensor_values.values(q)) + " " +
            std::string(trim_trailing_blanks(corresponding_names(c))) + "\n";
  }
  const std::string list_file = sensor_list_file_name(name, sensors_to_choose);
  if (!write_whole_file(list_file, list)) stop("Error opening file: " + list_file);
  for (int32_t j = 1; j <= chambers.count; ++j) {
    group_of_chamber(chambers.values(j)) = s.groups(j);
  }
  DYNAMIC_LIST_OF_INTEGER codes;
  codes.init_list_of_integer(4);
  for (const int32_t code : {52, 50, 53, 54}) codes.add_to_list_of_integer(code);
  NODE_EXPORT_ARGUMENTS arguments;
  arguments.canc_stag_values = &group_of_chamber;
  arguments.sensor_values = &sensor_of_chamber;
  arguments.client_ids = &corresponding_names;
  export_nodes_with_attributes(network, 2, codes, sensor_shapefile_stem(name, sensors_to_choose),
                               &special_names, arguments);
}

}  // namespace nolt
