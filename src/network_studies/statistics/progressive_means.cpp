#include "network_studies/statistics/progressive_means.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {
namespace {

// One free-format line of the first three chambers (fewer when the network has fewer).
std::string chamber_line(const Array2<double>& values, int32_t chambers, int32_t column) {
  std::string line;
  for (int32_t k = 1; k <= std::min(chambers, 3); ++k) {
    line += list_directed_double(values(k, column));
  }
  return line + "\n";
}

void write_text_file(std::string_view name, const std::string& text) {
  const std::string file(trim_trailing_blanks(name));
  if (!write_whole_file(file, text)) stop("Error opening file: " + file);
}

}  // namespace

void compute_running_means(const Array2<double>& results, int32_t chambers, int32_t n,
                           Array2<double>& means) {
  means.allocate(std::max(chambers, 0), std::max(n, 0));
  if (n < 1) return;
  for (int32_t k = 1; k <= chambers; ++k) means(k, 1) = results(k, 1);
  for (int32_t i = 1; i <= n - 1; ++i) {
    const double a = static_cast<float>(i), b = static_cast<float>(i + 1);
    for (int32_t k = 1; k <= chambers; ++k) {
      means(k, i + 1) = (a * means(k, i) + results(k, i + 1)) / b;
    }
  }
}

void compute_progressive_deviations(const Array2<double>& results, const Array2<double>& means,
                                    int32_t chambers, int32_t n, int32_t threads, int32_t step,
                                    double threshold, Array2<double>& deviations,
                                    Array1<int32_t>& over) {
  const int32_t points = std::max(n, 0) / step;
  deviations.allocate(std::max(chambers, 0), points);
  over.allocate(points);
  over.fill(0);
  Array1<double> widths(points);
  const int32_t m = chambers;
  const int32_t team = std::max(threads, 1);
  // Every point writes only its own column, flag and width; the accumulator is per point.
#pragma omp parallel for default(none)                                                             \
    shared(results, means, deviations, over, widths, m, points, step, threshold) num_threads(team) \
        schedule(static, 1)
  for (int32_t j = 1; j <= points; ++j) {
    const int32_t nj = j * step;
    const double count = static_cast<float>(nj);
    std::vector<double> sum(static_cast<size_t>(m), 0.0);
    for (int32_t c = 1; c <= nj; ++c) {
      for (int32_t k = 1; k <= m; ++k) {
        const double d = means(k, c) - results(k, c);
        sum[static_cast<size_t>(k - 1)] += d * d / count;
      }
    }
    const double root = std::sqrt(static_cast<float>(nj));
    for (int32_t k = 1; k <= m; ++k) {
      deviations(k, j) = std::sqrt(sum[static_cast<size_t>(k - 1)]);
    }
    for (int32_t k = 1; k <= m; ++k) {
      const double h = 1.96 * deviations(k, j) / root;
      // A half-width that is not a number (a result that is not one) is no accepted width.
      if (!(h <= threshold)) {
        over(j) = k;
        widths(j) = h;
        break;
      }
    }
  }
  // The lines of the points over the threshold, in point order.
  for (int32_t j = 1; j <= points; ++j) {
    if (over(j) != 0) write_list() << over(j) << widths(j);
  }
}

int32_t convergence_count(const Array1<int32_t>& over, int32_t step) {
  const auto points = static_cast<int32_t>(over.size());
  int32_t last = 0;
  for (int32_t j = 1; j <= points; ++j) {
    if (over(j) != 0) last = j;
  }
  if (last == 0) return -1;
  if (last == points) return 0;
  return (last + 1) * step;
}

void implement_progressiv_mean(int32_t& chambers, const Array2<double>& results, int32_t& threads,
                               int32_t& n, int32_t& step, double threshold, Array2<double>& means,
                               int32_t& count, std::string_view std_file,
                               std::string_view mean_file) {
  if (step < 1) {
    stop("The step between analysed configurations must be at least 1; it is " +
         integer_to_text(step));
  }
  compute_running_means(results, chambers, n, means);
  Array2<double> deviations;
  Array1<int32_t> over;
  compute_progressive_deviations(results, means, chambers, n, threads, step, threshold, deviations,
                                 over);
  count = convergence_count(over, step);
  const int32_t points = n / step;

  write_list() << fit_text(std_file, 255);
  std::string text = format_integer(count, 12) + "\n";
  for (int32_t j = 1; j <= points; ++j) text += chamber_line(deviations, chambers, j);
  write_text_file(std_file, text);
  write_list() << count;

  text.clear();
  for (int32_t i = 1; i <= points; ++i) text += chamber_line(means, chambers, i);
  write_text_file(mean_file, text);
  write_list() << int32_t{3};
}

}  // namespace nolt
