#include "network_studies/sensitivity/quantile_classes.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network_studies/sensitivity/sensitivity_files.hpp"

namespace nolt {

namespace {

constexpr double most_negative = -std::numeric_limits<double>::max();

// f(j) = j / P in single precision.
Array1<double> equal_fractions(int32_t class_count) {
  Array1<double> f(class_count);
  for (int32_t j = 1; j <= class_count; ++j) {
    f(j) = static_cast<double>(static_cast<float>(j) / static_cast<float>(class_count));
  }
  return f;
}

// The largest number of values[0..n) (NaN ignored); the most negative double when none.
double largest_number(const double* values, int64_t n) {
  double m = most_negative;
  for (int64_t k = 0; k < n; ++k) {
    if (values[k] > m) m = values[k];
  }
  return m;
}

void require_class_count(int32_t class_count, std::string_view routine) {
  if (class_count < 1) {
    stop(std::string(routine) + ": the class count must be at least 1, not " +
         std::to_string(class_count));
  }
}

// One column: values[0..n) sorted in place, class_of(row) for every row, limits[0..P).
template <class SetClass>
void classify_column(double* values, int32_t n, int64_t whole, const Array1<double>& fractions,
                     double* limits, bool small_is_first, const SetClass& set_class) {
  const int32_t p = static_cast<int32_t>(fractions.size());
  std::vector<int32_t> rows(static_cast<size_t>(std::max(n, 1)));
  for (int32_t i = 1; i <= n; ++i) rows[size_t(i - 1)] = i;
  const int32_t numbers = sort_values_with_rows(values, rows.data(), n);
  const double largest = largest_number(values, whole);
  Array1<double> l(p);
  l.fill(0.0);
  Array1<int32_t> position_class(std::max(numbers, 1));
  walk_fraction_classes(values, numbers, fractions, l, position_class);
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t row = rows[size_t(k - 1)];
    int32_t g = k <= numbers ? position_class(k) : 0;
    if (small_is_first && k <= numbers && values[k - 1] < 1e-10) g = 1;
    set_class(row, g);
  }
  for (int32_t j = 1; j < p; ++j) limits[j - 1] = l(j);
  limits[p - 1] = largest;
}

}  // namespace

int32_t fraction_class_end(int32_t count, double fraction) {
  return static_cast<int32_t>(
      std::trunc(static_cast<double>(static_cast<float>(count)) * fraction));
}

void walk_fraction_classes(const double* sorted, int32_t n, const Array1<double>& fractions,
                           Array1<double>& limits, Array1<int32_t>& position_class) {
  const int32_t nf = static_cast<int32_t>(fractions.size());
  if (nf < 1) stop("walk_fraction_classes: the class walk needs at least one fraction");
  int32_t g = 1;
  int32_t end = fraction_class_end(n, fractions(1));
  for (int32_t k = 1; k <= n; ++k) {
    // At most one class step per position, even when the next class also ends before k.
    if (k > end && nf > 1) {
      g = std::min(g + 1, nf);
      limits(g - 1) = sorted[k - 1];
      end = fraction_class_end(n, fractions(g));
    }
    position_class(k) = g;
  }
}

int32_t sort_values_with_rows(double* values, int32_t* rows, int32_t n) {
  // Numbers first, in their order; the values that are not numbers after them.
  int32_t numbers = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (!std::isnan(values[k])) {
      std::swap(values[k], values[numbers]);
      std::swap(rows[k], rows[numbers]);
      ++numbers;
    }
  }
  quicksort_doubles_with_integers(1, numbers, values, rows, n, n);
  return numbers;
}

void compute_group_quantile_classes(const NETWORK_BERNOULLI& network, int32_t class_count,
                                    Array2<double>& values, Array2<int32_t>& classes,
                                    Array2<double>& limits, int32_t row_kind) {
  require_class_count(class_count, "compute_group_quantile_classes");
  const int32_t n = row_kind == 1 ? network.chamber_count : network.pipe_count;
  const int64_t m = values.size(2);
  const int64_t rows = values.size(1);
  if (rows < n) {
    stop("compute_group_quantile_classes: the values hold " + std::to_string(rows) + " rows for " +
         std::to_string(n) + " elements");
  }
  if (classes.size(1) != n || classes.size(2) != m) {
    stop("compute_group_quantile_classes: the classes must hold " + std::to_string(n) + " x " +
         std::to_string(m) + " entries");
  }
  const Array1<double> fractions = equal_fractions(class_count);
  limits.allocate(class_count, m);
  limits.fill(0.0);
  classes.fill(0);
  for (int64_t c = 1; c <= m; ++c) {
    classify_column(values.data() + (c - 1) * rows, n, rows, fractions, &limits(1, c), true,
                    [&](int32_t row, int32_t g) { classes(row, c) = g; });
  }
}

void classify_by_equal_counts(const NETWORK_BERNOULLI& network, int32_t class_count,
                              const Array1<double>& values, Array1<int32_t>& classes,
                              Array1<double>& bounds, int32_t item_kind) {
  require_class_count(class_count, "classify_by_equal_counts");
  const int32_t n = item_kind == 1 ? network.chamber_count : network.pipe_count;
  if (values.size() < n) {
    stop("classify_by_equal_counts: the values hold " + std::to_string(values.size()) +
         " entries for " + std::to_string(n) + (item_kind == 1 ? " chambers" : " pipes"));
  }
  // The walk sorts its column: the caller's values stay as they are.
  std::vector<double> work(static_cast<size_t>(std::max(n, 1)), 0.0);
  for (int32_t i = 1; i <= n; ++i) work[size_t(i - 1)] = values(i);
  classes.allocate(n);
  classes.fill(0);
  bounds.allocate(class_count);
  bounds.fill(0.0);
  classify_column(work.data(), n, n, equal_fractions(class_count), bounds.data(), true,
                  [&](int32_t row, int32_t g) { classes(row) = g; });
}

void compute_slice_quantile_classes(const NETWORK_BERNOULLI& network, int32_t class_count,
                                    Array3<double>& values, Array3<int32_t>& classes,
                                    Array3<double>& limits) {
  require_class_count(class_count, "compute_slice_quantile_classes");
  const int32_t n = network.chamber_count;
  const int64_t a = values.size(1), s = values.size(2), c = values.size(3);
  if (s < n) {
    stop("compute_slice_quantile_classes: the slices hold " + std::to_string(s) + " entries for " +
         std::to_string(n) + " chambers");
  }
  const Array1<double> fractions = equal_fractions(class_count);
  classes.allocate(n, c, a);
  classes.fill(0);
  limits.allocate(class_count, c, a);
  limits.fill(0.0);
  std::vector<double> slice(static_cast<size_t>(std::max<int64_t>(s, 1)));
  for (int64_t h = 1; h <= a; ++h) {
    for (int64_t k = 1; k <= c; ++k) {
      for (int64_t r = 1; r <= s; ++r) slice[size_t(r - 1)] = values(h, r, k);
      classify_column(slice.data(), n, s, fractions, &limits(1, k, h), false,
                      [&](int32_t row, int32_t g) { classes(row, k, h) = g; });
      for (int64_t r = 1; r <= n; ++r) values(h, r, k) = slice[size_t(r - 1)];
    }
  }
}

void classify_by_fractions(Array1<int32_t>& order, int32_t count, Array1<double>& values,
                           const Array1<double>& fractions, Array1<double>& limits,
                           Array1<int32_t>& classes) {
  const int32_t nf = static_cast<int32_t>(fractions.size());
  if (nf < 1) stop("classify_by_fractions: the class walk needs at least one fraction");
  if (order.size() < count || values.size() < count) {
    stop("classify_by_fractions: the values and their order must hold " + std::to_string(count) +
         " entries");
  }
  const int32_t numbers = sort_values_with_rows(values.data(), order.data(), count);
  const double largest = largest_number(values.data(), values.size());
  if (!limits.is_allocated()) limits.allocate(nf);
  if (!classes.is_allocated()) classes.allocate(count);
  if (limits.size() < nf) stop("classify_by_fractions: the limits must hold every class");
  limits.fill(0.0);
  classes.fill(0);
  Array1<int32_t> position_class(std::max(numbers, 1));
  walk_fraction_classes(values.data(), numbers, fractions, limits, position_class);
  for (int32_t k = 1; k <= numbers; ++k) {
    const int32_t row = order(k);
    if (row < 1 || row > classes.size()) {
      stop("classify_by_fractions: row " + std::to_string(row) + " lies outside the classes");
    }
    classes(row) = position_class(k);
  }
  limits(nf) = largest;
}

int32_t chamber_client_count(const CHAMBER& chamber) {
  int32_t count = 0;
  for (int64_t r = 1; r <= chamber.exchange_factor.size(); ++r) {
    count = add_chamber_clients(count, chamber, r);
  }
  return count;
}

void write_client_percentages(const NETWORK_BERNOULLI& network, const Array1<double>& fractions,
                              Array1<int32_t>& client_class, Array1<int32_t>& client_count,
                              std::string_view file_name) {
  const int32_t nf = static_cast<int32_t>(fractions.size());
  if (nf < 1) stop("write_client_percentages: the class walk needs at least one fraction");
  const int32_t nc = network.chamber_count;
  client_class.allocate(nc);
  client_class.fill(0);
  client_count.allocate(nc);
  client_count.fill(0);
  std::vector<int32_t> counts(static_cast<size_t>(std::max(nc, 1)), 0);
  std::vector<int32_t> chambers(counts.size(), 0);
  for (int32_t i = 1; i <= nc; ++i) {
    chambers[size_t(i - 1)] = i;
    counts[size_t(i - 1)] = chamber_client_count(*network.chamber_slots(i));
  }
  quicksort_integers_with_integers(1, nc, counts.data(), chambers.data(), nc, nc);
  std::vector<double> sorted(counts.begin(), counts.end());
  Array1<double> limits(nf);
  // A limit whose step never happens is marked, then takes the limit of the class below.
  limits.fill(std::numeric_limits<double>::quiet_NaN());
  Array1<int32_t> position_class(std::max(nc, 1));
  walk_fraction_classes(sorted.data(), nc, fractions, limits, position_class);
  for (int32_t k = 1; k <= nc; ++k) {
    const int32_t i = chambers[size_t(k - 1)];
    client_count(i) = counts[size_t(k - 1)];
    client_class(i) = counts[size_t(k - 1)] == 0 ? 0 : position_class(k);
  }
  limits(nf) = nc < 1 ? static_cast<double>(std::numeric_limits<int32_t>::min())
                      : static_cast<double>(counts[size_t(nc - 1)]);
  for (int32_t g = 1; g < nf; ++g) {
    if (std::isnan(limits(g))) limits(g) = g == 1 ? 0.0 : limits(g - 1);
  }
  std::vector<std::string> lines;
  for (int32_t g = 1; g <= nf; ++g)
    lines.push_back(integer_to_text(static_cast<int32_t>(limits(g))));
  write_item_lines(file_name, lines);
}

}  // namespace nolt
