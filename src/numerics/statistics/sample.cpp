#include "numerics/statistics/sample.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "core/console/stop.hpp"

namespace nolt {

SAMPLE::~SAMPLE() {
  // finalize_sample: the same as release_sample_data; the class arrays and owned storage go
  // with the members in any case.
  sample_values.release();
  sample_mask.release();
}

void SAMPLE::initsample_1D(VectorView<double> x, std::optional<VectorView<uint8_t>> mask,
                           bool view) {
  release_sample_data();
  const int64_t n = x.size();
  // A mask of another size is refused before anything is attached.
  if (mask && mask->size() != n) stop("Erreur de dimension dans initsample_1D");
  n_values = static_cast<int32_t>(n);
  if (view) {
    sample_values.attach_view(x);
    owns_values = false;
  } else {
    sample_values.allocate(n);
    for (int64_t i = 1; i <= n; ++i) sample_values(i) = x(i);
    owns_values = true;
  }
  if (mask) {
    sample_mask.attach_view(*mask);
    owns_mask = false;
  } else {
    sample_mask.allocate(n);
    for (int64_t i = 1; i <= n; ++i) sample_mask(i) = sample_included_flag;
    owns_mask = true;
  }
  int32_t count = 0;
  for (int64_t i = 1; i <= n; ++i) count += is_included(sample_mask(i)) ? 1 : 0;
  n_included = count;
  evalMaxMin();
}

void SAMPLE::initsample_2D(const Array2<double>& a, const Array2<uint8_t>* mask) {
  release_sample_data();
  const int64_t nx = a.size(1);
  const int64_t ny = a.size(2);
  if (mask && (mask->size(1) != nx || mask->size(2) != ny)) {
    stop("Erreur de dimension dans initsample_2D");
  }
  const int64_t n = nx >= 1 && ny >= 1 ? nx * ny : 0;
  n_values = static_cast<int32_t>(n);
  // Column-major storage: the memory order is a(i, j) -> value i + (j - 1) nx.
  sample_values.allocate(n);
  for (int64_t k = 0; k < n; ++k) sample_values(k + 1) = a.data()[k];
  owns_values = true;
  sample_mask.allocate(n);
  for (int64_t k = 0; k < n; ++k) {
    sample_mask(k + 1) = mask ? mask->data()[k] : sample_included_flag;
  }
  owns_mask = true;
  int32_t count = 0;
  for (int64_t i = 1; i <= n; ++i) count += is_included(sample_mask(i)) ? 1 : 0;
  n_included = count;
  evalMaxMin();
}

void SAMPLE::init_sample_from_real_2d(const Array2<float>& g, const Array2<uint8_t>* mask) {
  release_sample_data();
  const int64_t nx = g.size(1);
  const int64_t ny = g.size(2);
  // A cell is kept when the mask includes it; cells outside the mask's extents are left out
  // (the mask should have the grid's shape).
  const auto kept = [&](int64_t i0, int64_t j0) {
    if (!mask) return true;
    if (i0 >= mask->size(1) || j0 >= mask->size(2)) return false;
    return is_included(mask->data()[i0 + mask->size(1) * j0]);
  };
  int64_t m = 0;
  for (int64_t j0 = 0; j0 < ny; ++j0) {
    for (int64_t i0 = 0; i0 < nx; ++i0) m += kept(i0, j0) ? 1 : 0;
  }
  n_values = n_included = static_cast<int32_t>(m);
  sample_values.allocate(m);
  int64_t k = 0;
  for (int64_t j0 = 0; j0 < ny; ++j0) {
    for (int64_t i0 = 0; i0 < nx; ++i0) {
      if (kept(i0, j0)) sample_values(++k) = static_cast<double>(g.data()[i0 + nx * j0]);
    }
  }
  owns_values = true;
  sample_mask.allocate(m);
  for (int64_t i = 1; i <= m; ++i) sample_mask(i) = sample_included_flag;
  owns_mask = true;
  if (n_included >= 1) evalMaxMin();
}

void SAMPLE::set_sample_moments(double m1, double m2, double m3, double m4) {
  n_values = 0;
  n_included = 0;
  moments(1) = m1;
  moments(2) = m2;
  moments(3) = m3;
  moments(4) = m4;
}

void SAMPLE::release_sample_data() {
  if (!sample_values.is_attached()) return;
  sample_values.release();
  sample_mask.release();
  owns_values = false;
  owns_mask = false;
  class_counts.deallocate();
  class_bounds.deallocate();
}

void SAMPLE::compute_sample_moments(const Array1<double>* weights, std::optional<int32_t> order) {
  // The moments hold four values: a higher order is computed up to the fourth.
  const int32_t k_max = std::min(order.value_or(4), 4);
  for (int k = 1; k <= 4; ++k) moments(k) = 0.0;
  const int64_t n = std::min<int64_t>(n_values, std::min(sample_values.size(), sample_mask.size()));
  if (weights) {
    // The weight at the value's own position; positions beyond the weights weigh nothing.
    const int64_t nw = weights->size();
    const double* w = weights->data();
    const auto weight = [&](int64_t i) { return i <= nw ? w[i - 1] : 0.0; };
    double mean = 0.0;
    for (int64_t i = 1; i <= n; ++i) {
      if (is_included(sample_mask(i))) mean += weight(i) * sample_values(i);
    }
    moments(1) = mean;
    for (int64_t i = 1; i <= n; ++i) {
      if (!is_included(sample_mask(i))) continue;
      const double d = sample_values(i) - mean;
      double t = weight(i) * d;
      for (int k = 2; k <= k_max; ++k) {
        t *= d;
        moments(k) += t;
      }
    }
    return;
  }
  double sum = 0.0;
  int64_t c = 0;
  for (int64_t i = 1; i <= n; ++i) {
    if (is_included(sample_mask(i))) {
      sum += sample_values(i);
      ++c;
    }
  }
  // With no included value the mean is 0/0, not a number, as are the higher moments.
  const double mean = sum / static_cast<double>(c);
  moments(1) = mean;
  if (k_max < 2) return;
  double s[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  for (int64_t i = 1; i <= n; ++i) {
    if (!is_included(sample_mask(i))) continue;
    const double d = sample_values(i) - mean;
    double t = d;
    for (int k = 2; k <= k_max; ++k) {
      t *= d;
      s[k] += t;
    }
  }
  const double inv = 1.0 / static_cast<double>(c);
  for (int k = 2; k <= k_max; ++k) moments(k) = inv * s[k];
}

void SAMPLE::evalMaxMin() {
  if (!sample_values.is_attached()) stop("Erreur: aucun set de données alloué (evalMaxMin)");
  if (n_included < 1) return;
  // Replaced only by a greater (smaller) value, so a value that is not a number is never
  // taken.
  double mx = -std::numeric_limits<double>::infinity();
  double mn = std::numeric_limits<double>::infinity();
  bool met = false;
  const int64_t n = std::min<int64_t>(n_values, std::min(sample_values.size(), sample_mask.size()));
  for (int64_t i = 1; i <= n; ++i) {
    if (!is_included(sample_mask(i))) continue;
    met = true;
    const double v = sample_values(i);
    if (v > mx) mx = v;
    if (v < mn) mn = v;
  }
  if (!met) {
    // The mask changed since the count: no included value is left.
    mx = -DBL_MAX;
    mn = DBL_MAX;
  }
  max_value = mx;
  min_value = mn;
}

std::pair<double, double> SAMPLE::get_sample_extremes() const { return {max_value, min_value}; }

double SAMPLE::get_sample_std_deviation() const { return std::sqrt(moments(2)); }

double SAMPLE::get_sample_skewness() const { return moments(3) / std::pow(moments(2), 1.5); }

double SAMPLE::get_sample_kurtosis() const { return moments(4) / (moments(2) * moments(2)); }

void SAMPLE::build_sample_histogram(std::optional<int32_t> nc) {
  // At least one class, so that class 1 always exists.
  n_classes = std::max(nc.value_or(sample_default_class_count), 1);
  class_counts.deallocate();
  class_bounds.deallocate();
  class_counts.allocate(n_classes);
  class_bounds.allocate(n_classes + 1);
  const auto [mx, mn] = get_sample_extremes();
  if (mx == sample_max_mark || mn == sample_min_mark) {
    // Extremes never computed: no bounds, everything in class 1.
    class_width = 0.0;
    class_counts.fill(0);
    class_counts(1) = n_values;
    return;
  }
  class_width = (mx - mn) / n_classes;
  class_counts.fill(0);
  for (int32_t k = 1; k <= n_classes + 1; ++k) class_bounds(k) = mn + (k - 1) * class_width;
  if (class_width == 0.0) {
    // All included values equal: class 1 takes every value, the excluded ones too.
    class_counts(1) = n_values;
    return;
  }
  const int64_t n = std::min<int64_t>(n_values, std::min(sample_values.size(), sample_mask.size()));
  for (int64_t i = 1; i <= n; ++i) {
    if (!is_included(sample_mask(i))) continue;
    const double x = sample_values(i);
    if (std::isnan(x)) continue;  // in no class
    // One division and a floor; the maximum itself, and anything above it, falls into the
    // last class, anything below the minimum (values changed since) into the first.
    const double q = std::floor((x - mn) / class_width);
    int32_t k;
    if (!(q < n_classes)) {
      k = n_classes;
    } else if (q < 0.0) {
      k = 1;
    } else {
      k = static_cast<int32_t>(q) + 1;
    }
    class_counts(k) += 1;
  }
}

namespace {
// n p rounded to the nearest integer, halves away from zero, kept in the int64 range.
int64_t rounded_target(double t) {
  if (std::isnan(t)) return 0;
  t = std::clamp(t, -9.0e18, 9.0e18);
  return std::llround(t);
}
}  // namespace

double SAMPLE::get_sample_quantile_double(double p) const {
  const int64_t t = rounded_target(static_cast<double>(n_included) * p);
  // The sample's own class count bounds the scan; a target beyond the total stops at the
  // last class.
  const int64_t nc = std::min<int64_t>(n_classes, class_counts.size());
  int64_t k = 0;
  int64_t cumulated = 0;
  while (k < nc) {
    ++k;
    cumulated += class_counts(k);
    if (cumulated >= t) break;
  }
  return min_value + static_cast<double>(k) * class_width;
}

double SAMPLE::get_sample_quantile_single(float p) const {
  const float tf = static_cast<float>(n_included) * p;
  const int64_t t = rounded_target(static_cast<double>(std::round(tf)));
  const int64_t nc = std::min<int64_t>(n_classes, class_counts.size());
  int64_t m = 0;
  int64_t cumulated = 0;
  while (m < nc) {
    cumulated += class_counts(nc - m);
    ++m;
    if (cumulated >= t) break;
  }
  return max_value - static_cast<double>(m) * class_width;
}

namespace {
// The searches of a cumulated count read the 500 classes of the default histogram; a
// longer count array is read up to its class 500 only, a shorter one to its end.
int64_t searched_classes(const Array1<int32_t>& counts) {
  return std::min<int64_t>(counts.size(), sample_default_class_count);
}
}  // namespace

int32_t find_class_of_cumulated_count(const Array1<int32_t>& counts, int32_t target) {
  if (target < 1) return 0;
  const int64_t nc = searched_classes(counts);
  const int32_t* c = counts.data();
  int64_t cumulated = 0;
  for (int64_t k = 1; k <= nc; ++k) {
    cumulated += c[k - 1];
    if (cumulated >= target) return static_cast<int32_t>(k);
  }
  return static_cast<int32_t>(nc);
}

float find_cumulated_count_position(const Array1<int32_t>& counts, int32_t target) {
  if (target < 1) return 0.0f;
  const int64_t nc = searched_classes(counts);
  const int32_t* c = counts.data();
  int64_t before = 0;
  int64_t cumulated = 0;
  for (int64_t k = 1; k <= nc; ++k) {
    before = cumulated;
    cumulated += c[k - 1];
    if (cumulated >= target) {
      // Here before < target <= cumulated, so the class is not empty.
      const float inside =
          static_cast<float>(target - before) / static_cast<float>(cumulated - before);
      return (static_cast<float>(k - 1) + inside) / 500.0f * 100.0f;
    }
  }
  // The total stays below the target: the end of the last class.
  return static_cast<float>(nc) / 500.0f * 100.0f;
}

}  // namespace nolt
