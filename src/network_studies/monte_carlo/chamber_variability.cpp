// The chamber variability read back from the swap files of a Monte Carlo test: for every
// chamber entry, the mean and the spread over its stored results of the daily standard
// deviation of its hourly values, each sorted.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"

namespace nolt {

Array1<DOUBLE_ARRAY> read_swap_file_results(const std::string& file, int32_t count,
                                            int32_t min_rows) {
  // A file that is there but will not open is as fatal as a missing one, not a file of no
  // records.
  std::FILE* f = file_exists(file) ? open_file(file, "rb") : nullptr;
  if (f == nullptr) stop("The swap file " + file + " cannot be opened");
  // A whole record is at least its 13 bytes of heading and one column of min_rows values: a
  // count the file cannot hold stops before anything is sized by it.
  int64_t bytes = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) bytes = std::max<int64_t>(std::ftell(f), 0);
  std::fclose(f);
  const int64_t most = bytes / (13 + 8 * int64_t{std::max(min_rows, 1)});
  if (count > most) {
    stop("The swap file " + file + " holds at most " + std::to_string(most) +
         " whole records where " + integer_to_text(count) + " are needed");
  }
  DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
  list.swap_filename = file;
  list.swap_unit = 1;
  Array1<DOUBLE_ARRAY> results;
  Array1<int32_t> statuses;
  // One record more than asked for shows a file that holds too many.
  list.get_all_extracted_results(results, count + 1, statuses, std::nullopt, std::nullopt, false);
  // The file is the caller's: the read-back list leaves it in place.
  list.swap_unit = 0;
  int32_t held = 0;
  for (int32_t k = 1; k <= count + 1; ++k) held += results(k).values.size() > 0 ? 1 : 0;
  if (held != count) {
    stop("The swap file " + file + " holds " + integer_to_text(held) + " whole records where " +
         integer_to_text(count) + " are needed");
  }
  for (int32_t k = 1; k <= count; ++k) {
    const Array2<double>& a = results(k).values;
    if (statuses(k) != 0 || a.size(1) < min_rows || a.size(2) < 1) {
      stop("The swap file " + file + " has a record of " + integer_to_text(statuses(k) != 0 ? 0 : static_cast<int32_t>(a.size(1))) +
           " rows where " + integer_to_text(min_rows) + " are needed");
    }
  }
  Array1<DOUBLE_ARRAY> kept(count);
  for (int32_t k = 1; k <= count; ++k) kept(k) = std::move(results(k));
  return kept;
}

void write_sorted_variability_of_entries(int32_t p, int32_t n, const std::string& swap_folder,
                                         const std::string& output_file) {
  if (p < 1) stop("The chamber variability needs at least one stored result, not " + integer_to_text(p));
  Array1<double> means(std::max(n, 0)), spreads(std::max(n, 0));
  Array1<int32_t> by_mean(std::max(n, 0)), by_spread(std::max(n, 0));
  // Sized once the first swap file has shown that it holds the p results.
  Array1<double> d;
  for (int32_t m = 1; m <= n; ++m) {
    by_mean(m) = m;
    by_spread(m) = m;
    const std::string file = concatenate_texts(
        concatenate_texts(concatenate_texts(swap_folder, "/swap_"), integer_to_text(m)), ".bin");
    const Array1<DOUBLE_ARRAY> results = read_swap_file_results(file, p, 24);
    if (d.size() < p) d.allocate(p);
    double total = 0.0;
    for (int32_t k = 1; k <= p; ++k) {
      const Array2<double>& x = results(k).values;
      double s = 0.0;
      for (int32_t h = 1; h <= x.size(1); ++h) s += x(h, 1);
      // The day has 24 hours, whatever the record holds beyond them.
      const double mu = s / 24.0;
      double v = 0.0;
      for (int32_t h = 1; h <= 24; ++h) v += (x(h, 1) - mu) * (x(h, 1) - mu) / 24.0;
      // A day of one value (nothing beyond it) does not vary: its mean, 24 rounded additions
      // divided by 24, can miss that value in the last bits, and that rounding must not rank
      // the entry as varying.
      bool constant = true;
      for (int32_t h = 2; h <= 24; ++h) constant = constant && x(h, 1) == x(1, 1);
      for (int32_t h = 25; h <= x.size(1); ++h) constant = constant && x(h, 1) == 0.0;
      d(k) = constant ? 0.0 : std::sqrt(v);
      total += d(k);
    }
    means(m) = total / p;
    double spread = 0.0;
    for (int32_t k = 1; k <= p; ++k) spread += (means(m) - d(k)) * (means(m) - d(k)) / p;
    spreads(m) = std::sqrt(spread);
  }
  if (n >= 1) {
    quicksort_doubles_with_integers(1, n, means.data(), by_mean.data(), n, n);
    quicksort_doubles_with_integers(1, n, spreads.data(), by_spread.data(), n, n);
  }
  std::ostringstream out;
  out << std::setprecision(17);
  for (int32_t t = 1; t <= n; ++t) {
    out << by_mean(t) << ' ' << means(t) << ' ' << by_spread(t) << ' ' << spreads(t) << '\n';
  }
  if (!write_whole_file(output_file, out.str())) stop("Error opening file: " + output_file);
}

void write_sorted_chamber_variability(int32_t result_count, int32_t variant_code) {
  const std::string name = list_extraction_names(variant_code);
  if (name.empty()) stop("Unknown network variant code : " + integer_to_text(variant_code));
  const std::string swap_folder = concatenate_texts(name, "/Memory_Directory");
  if (!folder_exists(swap_folder)) return;
  DYNAMIC_LIST_OF_GROUP options;
  set_client_import_options(options, 1);
  NETWORK_BERNOULLI network;
  std::string directory = name;
  import_pipe_network(network, directory, std::nullopt, &options);
  const int32_t n = network.chamber_count;
  network.free_network_components();
  write_sorted_variability_of_entries(
      result_count, n, swap_folder,
      concatenate_texts(concatenate_texts("Results_Mean_", integer_to_text(variant_code)), ".txt"));
}

}  // namespace nolt
