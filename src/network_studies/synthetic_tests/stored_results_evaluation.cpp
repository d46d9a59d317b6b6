#include "network_studies/synthetic_tests/stored_results_evaluation.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/synthetic_tests/error_groups.hpp"

namespace nolt {
namespace {

std::FILE* file_of(int32_t unit) {
  std::FILE* f = unit_file(unit);
  if (f == nullptr) stop("The file handle " + integer_to_text(unit) + " is not open");
  return f;
}

// Mean of x(1..n) and the spread sqrt(mean (x - c)^2) of x about c.
double mean_of(const Array1<double>& x, int32_t n) {
  double s = 0.0;
  for (int32_t k = 1; k <= n; ++k) s += x(k);
  return s / n;
}
double spread_about(const Array1<double>& x, int32_t n, double c) {
  double s = 0.0;
  for (int32_t k = 1; k <= n; ++k) s += (x(k) - c) * (x(k) - c);
  return std::sqrt(s / n);
}

}  // namespace

void require_stored_results(const Array1<DOUBLE_ARRAY>& results, int32_t last,
                            const std::string& what) {
  for (int32_t k = 1; k <= last; ++k) {
    if (k > results.size() || results(k).values.size(1) < 1)
      stop("The stored results of " + what + " hold no result for sample " + integer_to_text(k));
  }
}

void require_stored_results(const Array1<DOUBLE_ARRAY>& results,
                            const Array1<int32_t>& statuses, int32_t last,
                            const std::string& what) {
  for (int32_t k = 1; k <= last; ++k) {
    if (k > results.size() || results(k).values.size(1) < 1)
      stop("The stored results of " + what + " hold no result for sample " + integer_to_text(k));
    // A failed record reads back as a zero day, which would enter every mean as a value.
    if (k <= statuses.size() && statuses(k) != 0)
      stop("The stored results of " + what + " hold a failed result for sample " +
           integer_to_text(k) + " (status " + integer_to_text(statuses(k)) + ")");
  }
}

void read_extracted_results(DYNAMIC_LIST_OF_EXTRACTED_RESULT& list, int32_t n,
                            Array1<DOUBLE_ARRAY>& results, Array1<int32_t>& statuses,
                            std::optional<int32_t> element, bool sorted) {
  // A list opened on stored results holds their file name but owns no spill file; it is marked
  // as reading one only for the call, so that its release still leaves the file in place.
  const bool borrowed = list.swap_unit == 0 && !list.swap_filename.empty();
  if (borrowed) list.swap_unit = -1;
  try {
    list.get_all_extracted_results(results, n, statuses, element, sorted);
  } catch (...) {
    if (borrowed) list.swap_unit = 0;
    throw;
  }
  if (borrowed) list.swap_unit = 0;
}

void stored_daily_statistics(const DOUBLE_ARRAY& result, double& mean, double& variance) {
  // The sums are divided by the rows they run over, 24 for a day of hours: a constant stored
  // over 48 rows has its own value as mean and no spread, where a divisor of 24 whatever the
  // rows gave the mean 2 and the deviation sqrt 2 to 48 rows of 1.
  const auto rows = static_cast<int32_t>(result.values.size(1));
  mean = 0.0;
  variance = 0.0;
  if (rows < 1) return;
  double s = 0.0;
  for (int32_t r = 1; r <= rows; ++r) s += result.values(r, 1);
  mean = s / rows;
  double q = 0.0;
  for (int32_t r = 1; r <= rows; ++r) q += (result.values(r, 1) - mean) * (result.values(r, 1) - mean);
  variance = q / rows;
}

void write_original_network_results(int32_t unit, Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored,
                                    int32_t nc, int32_t last_sample, int32_t max_samples,
                                    Array1<int32_t>& statuses) {
  if (nc > 0 && (last_sample < 1 || last_sample > max_samples)) {
    close_unit(unit);
    stop("The original-network table needs 1 to " + integer_to_text(max_samples) +
         " samples, " + integer_to_text(last_sample) + " asked for");
  }
  if (nc > stored.size()) {
    close_unit(unit);
    stop("The original-network table needs the stored results of " + integer_to_text(nc) +
         " chambers; " + integer_to_text(static_cast<int32_t>(stored.size())) + " are held");
  }
  std::FILE* f = file_of(unit);
  Array1<DOUBLE_ARRAY> results;
  for (int32_t i = 1; i <= nc; ++i) {
    read_extracted_results(stored(i), max_samples, results, statuses);
    require_stored_results(results, statuses, last_sample, "chamber " + integer_to_text(i));
    double means = 0.0, deviations = 0.0;
    for (int32_t k = 1; k <= last_sample; ++k) {
      double m = 0.0, v = 0.0;
      stored_daily_statistics(results(k), m, v);
      means += m;
      deviations += std::sqrt(v);
    }
    std::fprintf(f, " %.17g %.17g\n", means / last_sample, deviations / last_sample);
  }
  close_unit(unit);
}

void evaluate_stored_chamber_results(
    const NETWORK_BERNOULLI& network, Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored,
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& current, int32_t n, const Array1<int32_t>& index,
    const Array1<std::string>&, int32_t special_sample, int32_t, Array2<double>& mean_errors,
    Array2<double>& deviation_errors, int32_t first_sample, int32_t last_sample, int32_t,
    std::string_view network_folder, int32_t network_index, int32_t result_unit,
    int32_t comparison_unit, int32_t gap, const Array1<int32_t>& chamber_filter,
    int32_t max_samples, Array1<int32_t>& statuses, const Array1<int32_t>& extraction_codes) {
  if (last_sample < 1 || last_sample > max_samples || first_sample < 1)
    stop("The evaluation of stored chamber results needs samples 1 to at most " +
         integer_to_text(max_samples) + ", " + integer_to_text(first_sample) + " to " +
         integer_to_text(last_sample) + " asked for");
  if (comparison_unit != 0 && gap < 1)
    stop("The gap between saved simulations must be at least 1, not " + integer_to_text(gap));
  if (special_sample > max_samples)
    stop("The specific simulation " + integer_to_text(special_sample) + " exceeds the " +
         integer_to_text(max_samples) + " stored ones");
  // The lists and the two tables must hold every extracted chamber and every sample.
  for (int32_t i = 1; i <= network.chamber_count && i <= index.size(); ++i) {
    const int32_t e = index(i);
    if (e < 1) continue;
    if (e > stored.size() || e > current.size()) {
      stop("The evaluation of stored chamber results gives chamber " + integer_to_text(i) +
           " the list " + integer_to_text(e) + "; the stored results hold " +
           integer_to_text(static_cast<int32_t>(stored.size())) + " and " +
           integer_to_text(static_cast<int32_t>(current.size())) + " lists");
    }
    if (i > mean_errors.size(1) || i > deviation_errors.size(1) ||
        last_sample > mean_errors.size(2) || last_sample > deviation_errors.size(2)) {
      stop("The evaluation of stored chamber results needs error tables of chamber " +
           integer_to_text(i) + " and " + integer_to_text(last_sample) + " samples; they hold " +
           integer_to_text(static_cast<int32_t>(mean_errors.size(1))) + " by " +
           integer_to_text(static_cast<int32_t>(mean_errors.size(2))) + " and " +
           integer_to_text(static_cast<int32_t>(deviation_errors.size(1))) + " by " +
           integer_to_text(static_cast<int32_t>(deviation_errors.size(2))));
    }
  }
  Array1<double> m_errors(n), v_errors(n);
  m_errors.fill(0.0);
  v_errors.fill(0.0);
  Array1<DOUBLE_ARRAY> a, b;
  const auto fetch = [&](int32_t e, const std::string& what) {
    read_extracted_results(stored(e), max_samples, a, statuses);
    require_stored_results(a, statuses, last_sample, what + " (stored)");
    read_extracted_results(current(e), max_samples, b, statuses);
    require_stored_results(b, statuses, last_sample, what);
  };
  std::FILE* results = file_of(result_unit);
  const auto columns = static_cast<int32_t>(mean_errors.size(2));
  for (int32_t i = 1; i <= network.chamber_count && i <= index.size(); ++i) {
    const int32_t e = index(i);
    if (e < 1) continue;
    fetch(e, "chamber " + network.chamber_slots(i)->name);
    for (int32_t j = first_sample; j <= last_sample; ++j) {
      double ma = 0.0, va = 0.0, mb = 0.0, vb = 0.0;
      stored_daily_statistics(a(j), ma, va);
      stored_daily_statistics(b(j), mb, vb);
      if (comparison_unit != 0 && j % gap == 0 &&
          (chamber_filter.size() == 0 || (i <= chamber_filter.size() && chamber_filter(i) > 0)))
        std::fprintf(file_of(comparison_unit), " %.17g\n", mb);
      mean_errors(i, j) = std::fabs(ma - mb);
      deviation_errors(i, j) = std::fabs(std::sqrt(vb) - std::sqrt(va));
    }
    double s = 0.0;
    for (int32_t j = 1; j <= columns; ++j) s += mean_errors(i, j);
    const double m = s / last_sample;
    double q = 0.0;
    for (int32_t j = 1; j <= columns; ++j) q += (mean_errors(i, j) - m) * (mean_errors(i, j) - m);
    if (i <= n) {
      m_errors(i) = m;
      v_errors(i) = q / last_sample;
    }
    std::fprintf(results, " %.17g %.17g\n", m, q / last_sample);
  }
  write_group_error_bounds(network, network_folder, network_index, last_sample, n, m_errors,
                           v_errors, extraction_codes, 0);
  if (special_sample < 1) return;
  const std::string name = compose_result_file_name(
      clean_text(network_folder, true),
      {"Spec_Simul", integer_to_text(network_index).substr(0, 10),
       integer_to_text(special_sample).substr(0, 10)},
      "_");
  std::string text;
  for (int32_t i = 1; i <= network.plain_chamber_count && i <= index.size(); ++i) {
    const int32_t e = index(i);
    if (e < 1) continue;
    fetch(e, "chamber " + network.chamber_slots(i)->name);
    const CHAMBER& c = *network.chamber_slots(i);
    const DOUBLE_ARRAY& ya = a(special_sample);
    const DOUBLE_ARRAY& yb = b(special_sample);
    if (ya.values.size(1) < 24 || yb.values.size(1) < 24)
      stop("The specific simulation " + integer_to_text(special_sample) + " of chamber " +
           c.name + " holds fewer than 24 hours");
    for (int32_t h = 1; h <= 24; ++h) {
      const double air = c.get_chamber_air_pressure_head(network.fluid, h);
      const double z = c.position.z;
      char line[96];
      std::snprintf(line, sizeof line, " %.17g %.17g\n", (ya.values(h, 1) - air - z) * c.area,
                    (yb.values(h, 1) - air - z) * c.area);
      text += line;
    }
  }
  if (!write_whole_file(name, text)) stop("The file " + name + " cannot be opened");
}

void write_element_result_statistics(
    const NETWORK_BERNOULLI& network, int32_t kind, int32_t ordinal, int32_t column,
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored, int32_t n, int32_t last_sample,
    int32_t max_samples, const Array1<int32_t>& extraction_codes, Array1<int32_t>& statuses,
    const Array1<int32_t>& index, const STORED_ELEMENT_SOURCES& src, int32_t strategy,
    int32_t result_unit, int32_t second_unit, std::string_view network_folder,
    int32_t network_index, const Array1<int32_t>& kind_units) {
  if (last_sample < 1 || (src.save_disk_mode < 2 && last_sample > max_samples))
    stop("The re-reading of stored results needs 1 to " + integer_to_text(max_samples) +
         " samples, " + integer_to_text(last_sample) + " asked for");
  const bool in_memory = src.direct_save_on_memory != 0;
  if (in_memory && (src.mean_table == nullptr || src.deviation_table == nullptr))
    stop("The re-reading of stored results in memory has no tables");
  if (!in_memory && src.bookkeeping == nullptr)
    stop("The re-reading of stored results has no run bookkeeping");
  const bool binary = src.text_or_binary == 1;
  Array1<double> t1(n), t2(n), t3(n), m(last_sample), s(last_sample), d(last_sample);
  t1.fill(0.0);
  t2.fill(0.0);
  t3.fill(0.0);
  Array1<DOUBLE_ARRAY> results;
  Array1<double> hours(24);
  std::FILE* out = file_of(result_unit);
  for (int32_t i = 1; i <= n && i <= index.size(); ++i) {
    const int32_t e = index(i);
    if (e < 1) continue;
    const std::string& name = kind == 1 ? network.chamber_slots(i)->name : network.pipes(i).name;
    std::FILE* f = nullptr;
    if (!in_memory) {
      const SIMULATION_BOOKKEEPING& b = *src.bookkeeping;
      if (ordinal > b.units.size() || i > b.units(ordinal).size())
        stop("The run bookkeeping has no result file for element " + name);
      f = file_of(b.units(ordinal)(i));
      if (binary) std::rewind(f);
    }
    // Strategies 0, 1 and 5 reduce the stored series; 2 and 4 take the recorded pair only.
    const bool series = strategy == 0 || strategy == 1 || strategy == 5;
    if (src.save_disk_mode < 2) {
      read_extracted_results(stored(e), max_samples, results, statuses);
      if (series) require_stored_results(results, statuses, last_sample, name);
    }
    m.fill(0.0);
    s.fill(0.0);
    d.fill(0.0);
    for (int32_t k = 1; k <= last_sample; ++k) {
      int32_t p = (*src.order)(k);
      double ab[2] = {0.0, 0.0};
      if (!in_memory) {
        const bool read = binary ? std::fread(&p, sizeof p, 1, f) == 1 &&
                                       std::fread(ab, sizeof(double), 2, f) == 2
                                 : std::fscanf(f, "%lf %lf", &ab[0], &ab[1]) == 2;
        if (!read)
          stop("The stored results of " + name + " end before sample position " +
               integer_to_text(k));
      }
      if (p < 1 || p > last_sample)
        stop("The stored results of " + name + " give the sample " + integer_to_text(p) +
             ", outside 1 to " + integer_to_text(last_sample));
      if (in_memory) {
        ab[0] = (*src.mean_table)(p, column + i);
        ab[1] = (*src.deviation_table)(p, column + i);
      }
      if (src.save_disk_mode >= 2) {
        std::FILE* h = file_of(kind_units(e));
        for (double& v : hours)
          if (std::fscanf(h, "%lf", &v) != 1)
            stop("The stored hourly results of " + name + " end before sample position " +
                 integer_to_text(k));
      }
      if (series) {
        if (src.save_disk_mode >= 2) {
          daily_mean_and_deviation(hours, m(p), s(p));
        } else {
          double v = 0.0;
          stored_daily_statistics(results(p), m(p), v);
          s(p) = std::sqrt(v);
        }
      } else if (strategy == 2 || strategy == 4) {
        m(p) = ab[0];
        s(p) = ab[1];
      }
      if (strategy == 0) d(p) = std::fabs(ab[0] - m(p));
    }
    if (strategy == 0) {
      t1(i) = mean_of(d, last_sample);
      t2(i) = spread_about(d, last_sample, t1(i));
    } else if (strategy == 1 || strategy == 2) {
      t1(i) = mean_of(m, last_sample);
      t2(i) = mean_of(s, last_sample);
    } else if (strategy == 4 || strategy == 5) {
      t1(i) = mean_of(s, last_sample);
      t2(i) = spread_about(s, last_sample, t1(i));
    }
    t3(i) = spread_about(s, last_sample, t2(i));
    const std::string shown(trim_trailing_blanks(name));
    std::fprintf(out, " %s %.17g %.17g\n", shown.c_str(), t1(i), t2(i));
    // Strategy 0 opens no second result file: its T3 lines are not written.
    if (second_unit != 0) std::fprintf(file_of(second_unit), " %s %.17g\n", shown.c_str(), t3(i));
    if (!in_memory) close_unit(src.bookkeeping->units(ordinal)(i));
  }
  if (strategy < 6 && n >= 1)
    write_group_error_bounds(network, network_folder, network_index, last_sample, n, t1, t2,
                             extraction_codes, strategy, kind);
}

void reread_stored_element_results(
    const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags,
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored_chambers,
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored_pipes, int32_t last_sample,
    std::string_view network_folder, int32_t result_unit, int32_t second_unit,
    const Array1<int32_t>& extraction_codes, int32_t network_index, int32_t max_samples,
    const Array1<int32_t>& chamber_index, const Array1<int32_t>& pipe_index,
    Array1<int32_t>& statuses, const STORED_ELEMENT_SOURCES& sources, int32_t strategy,
    const Array1<int32_t>& chamber_units, const Array1<int32_t>& pipe_units) {
  int32_t ordinal = 0;
  // The in-memory columns follow the kinds in order, as record_daily_statistics fills them.
  int32_t column = 0;
  for (int32_t k = 1; k <= 4; ++k) {
    if (flags[static_cast<size_t>(k - 1)] != 1) continue;
    ++ordinal;
    if (k > 2) continue;
    const bool chambers = k == 1;
    write_element_result_statistics(
        network, k, ordinal, column, chambers ? stored_chambers : stored_pipes,
        chambers ? network.chamber_count : network.pipe_count, last_sample, max_samples,
        extraction_codes, statuses, chambers ? chamber_index : pipe_index, sources, strategy,
        result_unit, second_unit, network_folder, network_index,
        chambers ? chamber_units : pipe_units);
    column += chambers ? network.chamber_count : network.pipe_count;
  }
}

}  // namespace nolt
