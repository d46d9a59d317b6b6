#include "hydrology/hyetograms/hyetograms.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/free_format_file.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"

namespace nolt {
namespace {

constexpr const char* not_available = "Commune ou periode de retour non disponible";

// The integer part of a code read as a real; 0 for one that no integer holds.
int32_t integer_part(float x) {
  if (!(std::fabs(x) < 2.1e9f)) return 0;
  return static_cast<int32_t>(x);
}

void empty_table(TABULAR_VALUES& table, int32_t columns) {
  table.init_tabular_values();
  table.allocate_tabular_values(0, columns);
}

}  // namespace

void HYETOGRAM_OBJECT::assign_hyetogram(const HYETOGRAM_OBJECT& source) {
  municipality_code = source.municipality_code;
  return_period = source.return_period;
  post_peak_fraction = source.post_peak_fraction;
  hyetogram.copy_tabular_values(source.hyetogram);
}

void QDF_DATASET_OBJECT::read_qdf_dataset(std::optional<std::string_view> control_file) {
  const std::string control(trim_trailing_blanks(control_file.value_or("pluvio.ini")));
  std::string table_name;
  int32_t rows = 0;
  int32_t columns = 0;
  {
    FreeFormatFile ini(control);
    if (!ini.is_open()) {
      write_list() << "Missing file : " << control;
      return;
    }
    ini.read_item(table_name, "line 1 (the data table)");
    ini.read_item(rows, "line 2 (the number of rows)");
    ini.read_item(columns, "line 3 (the number of columns)");
    ini.read_item(nb_return_periods, "line 4 (the number of return periods)");
    ini.read_item(nb_values_per_period, "line 5 (the number of values per return period)");
    return_periods.init_list_of_integer();
    for (int32_t p = 1; p <= nb_return_periods; ++p) {
      int32_t period = 0;
      ini.read_item(period, "line " + std::to_string(5 + p) + " (a return period)");
      return_periods.add_to_list_of_integer(period);
    }
  }
  const std::string folder = get_folder_of_path(control);
  if (!file_exists(table_name) && !folder.empty()) table_name = join_path(folder, table_name);

  const int32_t w = nb_values_per_period;
  const int32_t np = std::max(nb_return_periods, 0);
  if (w < 1 || int64_t{columns} < int64_t{w} * np + 2) {
    stop("Error reading " + control + ": the data table of " + std::to_string(columns) +
         " columns cannot hold " + std::to_string(np) + " return periods of " +
         std::to_string(w) + " values");
  }
  // X(r, c) at x[(r - 1) C + c - 1], read row by row so that a short file stops before
  // anything large is held.
  std::vector<float> x;
  {
    FreeFormatFile data(table_name);
    if (!data.is_open()) {
      write_list() << "Missing file : " << table_name;
      return;
    }
    for (int32_t r = 1; r <= rows; ++r) {
      data.append_values(x, columns, "row " + std::to_string(r));
      // A municipality is the run of rows of one code: a code that is no whole number (NaN, a
      // fraction, one beyond the integers) differs from the code it would be listed under, so
      // each of its rows would become a municipality of its own, under a code it never had.
      const float code = x[x.size() - static_cast<size_t>(columns)];
      if (!(std::fabs(code) < 2.1e9f) || code != std::trunc(code)) {
        stop("Error reading " + table_name + ": the municipality code of row " +
             std::to_string(r) + " (column 1) is " + real_to_text(code) + ", not a whole number");
      }
      // Intensities divide by the durations and by their differences: a duration that is no
      // positive time gives no storm.
      const float duration = x[x.size() - static_cast<size_t>(columns) + 1];
      if (!(duration > 0.0f) || std::isinf(duration)) {
        stop("Error reading " + table_name + ": the duration of row " + std::to_string(r) +
             " (column 2) is " + real_to_text(duration) + " s, not a positive time");
      }
      // Within one municipality the durations grow: two equal ones would divide by 0.
      if (r > 1) {
        const size_t row = x.size() - static_cast<size_t>(columns);
        const size_t previous = row - static_cast<size_t>(columns);
        if (x[row] == x[previous] && !(duration > x[previous + 1])) {
          stop("Error reading " + table_name + ": the duration of row " + std::to_string(r) +
               " (column 2) is " + real_to_text(duration) + " s, not longer than the " +
               real_to_text(x[previous + 1]) + " s of the row before");
        }
      }
    }
  }
  const auto at = [&](int32_t r, int32_t c) {
    return x[static_cast<size_t>(r - 1) * static_cast<size_t>(columns) + static_cast<size_t>(c - 1)];
  };

  // Municipalities: runs of rows of one code; a code met again later starts another.
  municipality_codes.init_list_of_integer();
  std::vector<int32_t> run_start;
  for (int32_t r = 1; r <= rows; ++r) {
    if (r == 1 || at(r, 1) != static_cast<float>(municipality_codes.values(municipality_codes.count))) {
      municipality_codes.add_to_list_of_integer(integer_part(at(r, 1)));
      run_start.push_back(r);
    }
  }
  run_start.push_back(rows + 1);
  nb_municipalities = municipality_codes.count;
  municipalities.allocate(nb_municipalities);
  for (int32_t d = 1; d <= nb_municipalities; ++d) {
    QDF_ONLYONE_MUNICIPALITY& town = municipalities(d);
    const int32_t first = run_start[static_cast<size_t>(d - 1)];
    const int32_t last = run_start[static_cast<size_t>(d)] - 1;
    town.available_periods.init_list_of_integer();
    std::vector<int32_t> blocks;
    for (int32_t p = 1; p <= np; ++p) {
      // Available when the depths of the period (first column of its block) add up to more
      // than nothing. The depth column is the one tested: column w p - 1 would be the last
      // value of the block before (the durations for the first period, and no column at all
      // when w is 1), so a period without depths would pass as available and give a storm of
      // zero or missing intensities.
      double sum = 0.0;
      for (int32_t r = first; r <= last; ++r) sum += at(r, w * (p - 1) + 3);
      if (sum > 0.0) {
        town.available_periods.add_to_list_of_integer(return_periods.values(p));
        blocks.push_back(p);
      }
    }
    town.nb_available_periods = town.available_periods.count;
    town.period_tables.allocate(town.nb_available_periods);
    for (int32_t m = 1; m <= town.nb_available_periods; ++m) {
      QDF_ONLYONE_RETURN_PERIOD& table = town.period_tables(m);
      table.init_tabular_values();
      table.column_count = w + 1;
      table.allocate_tabular_values();
      const int32_t q = blocks[static_cast<size_t>(m - 1)];
      for (int32_t r = first; r <= last; ++r) {
        table.append_value_to_tabular_column(at(r, 2), 1);
        for (int32_t u = 2; u <= w + 1; ++u) {
          table.append_value_to_tabular_column(at(r, w * (q - 1) + u + 1), u);
        }
      }
    }
  }
}

bool QDF_DATASET_OBJECT::locate(int32_t code, int32_t period, int32_t& d, int32_t& m) {
  d = municipality_codes.values.is_allocated() ? municipality_codes.find_in_list_of_integer(code) : 0;
  m = d >= 1 ? municipalities(d).available_periods.find_in_list_of_integer(period) : 0;
  if (d >= 1 && m >= 1) return true;
  write_list() << not_available;
  wait_for_enter();
  return false;
}

QDF_ONLYONE_RETURN_PERIOD QDF_DATASET_OBJECT::get_qdf_table(int32_t code, int32_t period) {
  QDF_ONLYONE_RETURN_PERIOD result;
  int32_t d = 0;
  int32_t m = 0;
  if (!locate(code, period, d, m)) {
    empty_table(result, nb_values_per_period + 1);
    return result;
  }
  result.copy_tabular_values(municipalities(d).period_tables(m));
  return result;
}

HYETOGRAM_OBJECT QDF_DATASET_OBJECT::build_design_hyetogram(int32_t code, int32_t period, float s,
                                                            int32_t mode, double total_duration) {
  HYETOGRAM_OBJECT result;
  result.municipality_code = code;
  result.return_period = period;
  result.post_peak_fraction = s;
  TABULAR_VALUES& hy = result.hyetogram;
  int32_t d = 0;
  int32_t m = 0;
  if (!locate(code, period, d, m)) {
    empty_table(hy, 2);
    return result;
  }
  const QDF_ONLYONE_RETURN_PERIOD& q = municipalities(d).period_tables(m);
  const double t_end = total_duration;
  const auto prepared = [](TABULAR_VALUES& table) {
    table.init_tabular_values();
    table.column_count = 2;
    table.allocate_tabular_values();
  };
  prepared(hy);
  hy.regular_step = false;  // block ends are irregular: always search them
  TABULAR_VALUES pre;
  TABULAR_VALUES post;
  prepared(pre);
  prepared(post);
  const auto append = [](TABULAR_VALUES& table, double t, double intensity) {
    table.append_value_to_tabular_column(t, 1);
    table.append_value_to_tabular_column(intensity, 2);
  };
  if (mode == 1 && t_end > 0.0) {
    const float before = 1.0f - s;  // the share before the peak, in single precision as stored
    for (int32_t k = 1; k <= q.row_count; ++k) {
      const double v = q.values(k, 1);
      const double depth = q.values(k, 2);
      // Mean intensity between two tabulated durations, mm over s to m/s.
      const double intensity = k == 1 ? depth / v / 1000.0
                                      : (depth - q.values(k - 1, 2)) / (v - q.values(k - 1, 1)) / 1000.0;
      if (s != 1.0f) append(pre, static_cast<double>(before) * v, intensity);
      if (s != 0.0f) append(post, static_cast<double>(s) * v, intensity);
      if (v >= t_end) break;
    }
    const int32_t a = pre.column_fill(1);
    const int32_t b = post.column_fill(1);
    double t_prev = 0.0;
    const auto add = [&](double t, double intensity) {
      append(hy, t, intensity);
      t_prev = t;
    };
    // Before the peak, from the longest duration inward.
    if (a > 1) {
      add(pre.values(a, 1) - pre.values(a - 1, 1), pre.values(a, 2));
      for (int32_t k = a - 1; k >= 2; --k) {
        add(t_prev + pre.values(k, 1) - pre.values(k - 1, 1), pre.values(k, 2));
      }
      add(t_prev + pre.values(1, 1), pre.values(1, 2));
    } else if (a == 1) {
      add(pre.values(1, 1), pre.values(1, 2));
    }
    // The two halves of the shortest block meet at the peak; then outward again.
    add(a > 0 ? t_prev + post.values(1, 1) : post.values(1, 1), post.values(1, 2));
    for (int32_t k = 2; k <= b; ++k) {
      add(t_prev + post.values(k, 1) - post.values(k - 1, 1), post.values(k, 2));
    }
  }
  // The storm ends at the total duration, its outer blocks shortened or lengthened to fit.
  const int32_t n = hy.row_count;
  const double t = hy.values(n, 1);
  if (t != t_end) {
    const double shift = static_cast<double>(1.0f - s) * (t - t_end);
    for (int32_t k = 1; k <= n; ++k) hy.values(k, 1) -= shift;
    hy.values(n, 1) -= static_cast<double>(s) * (t - t_end);
  }
  return result;
}

}  // namespace nolt
