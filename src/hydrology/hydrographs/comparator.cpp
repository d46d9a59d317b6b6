#include "hydrology/hydrographs/comparator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/hydrographs/hydrograph.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {
namespace {

// Row of the first maximum (1 when every value is -infinity or not a number).
int32_t first_maximum(const Array1<double>& v, int32_t n) {
  double highest = -std::numeric_limits<double>::infinity();
  int32_t k = 1;
  for (int32_t i = 1; i <= n; ++i) {
    if (v(i) > highest) {
      highest = v(i);
      k = i;
    }
  }
  return k;
}

// Mean of the values whose flag is set, through a sample (not a number when none is).
double sample_mean(VectorView<double> values, std::optional<VectorView<uint8_t>> flags) {
  SAMPLE sample;
  sample.initsample_1D(values, flags, true);
  sample.compute_sample_moments(nullptr, 1);
  return sample.moments(1);
}

// A value that no gauge measured: no number, or a no-data marker of the series files (-9999,
// -99999, -999999 and below). No discharge or level lies there, so such a row of the
// reference judges nothing.
bool missing_value(double v) { return !std::isfinite(v) || v <= -9999.0; }

// Flags (255 kept) of the n rows from row 1 + shift whose reference was measured.
std::vector<uint8_t> measured_rows(const Array1<double>& ref, int32_t n, int32_t shift = 0) {
  std::vector<uint8_t> flags(static_cast<size_t>(std::max(n, 0)), 0);
  for (int32_t i = 1; i <= n; ++i) {
    flags[static_cast<size_t>(i - 1)] = missing_value(ref(i + shift)) ? 0 : 255;
  }
  return flags;
}

double measured_mean(const Array1<double>& v, std::vector<uint8_t>& flags, int32_t n) {
  return sample_mean(VectorView<double>(const_cast<double*>(v.data()), n),
                     VectorView<uint8_t>(flags.data(), n));
}

// Linear interpolation of one series at the common times, its interval moving forward only.
// A time held by several values (model times truncated to whole seconds) is a step: at that
// time the series takes the first of its values, the one nearest the whole second, and runs on
// from the last. The interval rule gives this wherever the series reaches the time from an
// earlier one; only an interval of zero length where the counter starts, which the series'
// first time opens, would divide 0 by 0 and takes its first value instead.
void interpolate_on(const Array1<int64_t>& times, int32_t n, const Array1<int64_t>& t,
                    const Array1<double>& q, Array1<double>& out) {
  const auto nt = static_cast<int32_t>(t.size());
  int32_t a = 1;
  for (int32_t i = 1; i <= n; ++i) {
    const int64_t s = times(i);
    while (a + 1 < nt && t(a + 1) < s) ++a;
    if (t(a + 1) == t(a)) {
      out(i) = q(a);
      continue;
    }
    // A marker is no value to draw a line to: only a measured end met exactly is taken.
    if (missing_value(q(a)) || missing_value(q(a + 1))) {
      out(i) = s == t(a) && !missing_value(q(a))           ? q(a)
               : s == t(a + 1) && !missing_value(q(a + 1)) ? q(a + 1)
                                                           : std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    out(i) = (q(a + 1) - q(a)) * static_cast<double>(s - t(a)) / static_cast<double>(t(a + 1) - t(a)) +
             q(a);
  }
}

}  // namespace

void COMPARATOR::comparator(const Array1<int64_t>& t_ref, const Array1<double>& q_ref,
                            const Array1<int64_t>& t_test, const Array1<double>& q_test,
                            std::optional<int32_t> count) {
  const auto nb_ref = static_cast<int32_t>(t_ref.size());
  const auto nb_test = static_cast<int32_t>(t_test.size());
  if (q_ref.size() != nb_ref || q_test.size() != nb_test || nb_ref < 1 || nb_test < 1) {
    stop("[comparator] erreur dans les dimensions des vecteurs d entree");
  }
  if (t_test(1) > t_ref(nb_ref) || t_test(nb_test) < t_ref(1)) {
    write_list() << "[comparator] erreur: les vecteurs t_ref ne se chevauchent pas";
    write_list() << "t_test(1) = " << t_test(1);
    write_list() << "t_ref(nb_ref) = " << t_ref(nb_ref);
    write_list() << "t_test(nb_test) = " << t_test(nb_test);
    write_list() << "t_ref(nb_ref) = " << t_ref(nb_ref);
    stop("");
  }
  const int32_t n = count.value_or(std::max(nb_ref, nb_test));
  // One grid when every time is shared: series of the same count and span whose times differ
  // inside (a gap in one, an extra time elsewhere) are interpolated, so that no value is
  // compared with a value of another time.
  bool same_grid = nb_ref == nb_test;
  for (int32_t i = 1; i <= nb_ref && same_grid; ++i) same_grid = t_ref(i) == t_test(i);
  if (same_grid ? n > nb_ref : (n < 2 || nb_ref < 2 || nb_test < 2)) {
    stop(same_grid ? "[comparator] more common steps asked than the series hold"
                   : "[comparator] the interpolation needs two common steps or more and series"
                     " of two steps or more");
  }
  nb = std::max(n, 0);
  times.allocate(nb);
  ref_values.allocate(nb);
  test_values.allocate(nb);
  if (same_grid) {
    for (int32_t i = 1; i <= nb; ++i) {
      times(i) = t_ref(i);
      ref_values(i) = q_ref(i);
      test_values(i) = q_test(i);
    }
    return;
  }
  const int64_t start = std::max(t_ref(1), t_test(1));
  const int64_t end = std::min(t_ref(nb_ref), t_test(nb_test));
  const int64_t step = (end - start) / (n - 1);
  for (int32_t i = 1; i <= nb; ++i) times(i) = i == 1 ? start : times(i - 1) + step;
  interpolate_on(times, nb, t_ref, q_ref, ref_values);
  interpolate_on(times, nb, t_test, q_test, test_values);
}

void COMPARATOR::reinitialise_comparator(const Array1<int64_t>& t_ref, const Array1<double>& q_ref,
                                         const Array1<int64_t>& t_test,
                                         const Array1<double>& q_test,
                                         std::optional<int32_t> count) {
  times.deallocate();
  test_values.deallocate();
  ref_values.deallocate();
  nb = 0;
  comparator(t_ref, q_ref, t_test, q_test, count);
}

void COMPARATOR::get_aligned_series(Array1<int64_t>& times_out, Array2<double>& table_out) const {
  times_out.allocate(nb);
  table_out.allocate(nb, 2);
  for (int32_t i = 1; i <= nb; ++i) {
    times_out(i) = times(i);
    table_out(i, 1) = ref_values(i);
    table_out(i, 2) = test_values(i);
  }
}

void COMPARATOR::write_comparison_file(std::string_view file_name) const {
  std::string out = format_text("time", 9) + '\t' + format_text("ref", 9) + '\t' +
                    format_text("test", 9) + '\n';
  for (int32_t i = 1; i <= nb; ++i) {
    out += format_integer(times(i), 9) + '\t' + format_fixed(ref_values(i), 9, 4) + '\t' +
           format_fixed(test_values(i), 9, 4) + '\n';
  }
  const std::string name(trim_trailing_blanks(file_name));
  if (!write_whole_file(name, out)) stop("Error writing file: " + name);
}

int64_t COMPARATOR::compute_peak_time_lag() const {
  if (nb < 1) return 0;
  return times(first_maximum(test_values, nb)) - times(first_maximum(ref_values, nb));
}

void COMPARATOR::compute_all_criteria() {
  compute_index_of_agreement();
  compute_mean_squared_error();
  compute_nash_sutcliffe();
  compute_nash_sutcliffe_with_offset();
  compute_correlation();
}

void COMPARATOR::compute_nash_sutcliffe() {
  write_list() << "Evaluation of the Nash.";
  const int32_t n = nb;
  std::vector<uint8_t> flags(static_cast<size_t>(n), 0);
  if (periods.count > 0) {
    if (!periods.is_sorted) periods.sort_list_of_intervals();
    if (n < 2 || times(2) == times(1)) {
      stop("[compute_nash_sutcliffe] the periods need two distinct common times or more");
    }
    const int64_t dt = times(2) - times(1);
    int32_t g = 1;
    for (int32_t p = 1; p <= periods.count; ++p) {
      const INTERVAL& period = periods.intervals(p);
      const int64_t d = period.count_interval_steps(dt);
      int32_t m = g;
      while (m <= n && times(m) < period.begin.seconds_since_1970) ++m;
      if (m > n) continue;
      // The period's steps from its first row, none past its end: a period that begins before
      // the series, or between two of its times, has fewer rows in it than steps.
      const int64_t last = std::min<int64_t>(m + d, n);
      for (int64_t r = m; r <= last && times(r) <= period.end.seconds_since_1970; ++r)
        flags[static_cast<size_t>(r - 1)] = 255;
      g = m;
    }
  } else {
    std::fill(flags.begin(), flags.end(), 255);
  }
  for (int32_t i = 1; i <= n; ++i) {
    if (ref_values(i) == 0.0 || missing_value(ref_values(i))) flags[static_cast<size_t>(i - 1)] = 0;
  }
  const double mean = sample_mean(VectorView<double>(ref_values.data(), n),
                                  VectorView<uint8_t>(flags.data(), n));
  double num = 0.0;
  double den = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    if (flags[static_cast<size_t>(i - 1)] == 0) continue;
    num += (ref_values(i) - test_values(i)) * (ref_values(i) - test_values(i));
    den += (ref_values(i) - mean) * (ref_values(i) - mean);
  }
  nash = 1.0 - num / den;
  write_list() << "N-S = " << nash;
  write_list() << "nume = " << num;
  write_list() << "denom = " << den;
}

void COMPARATOR::compute_nash_sutcliffe_with_offset() {
  const int32_t e = first_maximum(test_values, nb) - first_maximum(ref_values, nb);
  // Reference from row 1 + shift_ref, test from row 1 + shift_test.
  const int32_t shift_ref = e < 0 ? -e : 0;
  const int32_t shift_test = e > 0 ? e : 0;
  const int32_t n = nb - std::abs(e);
  std::vector<uint8_t> flags = measured_rows(ref_values, n, shift_ref);
  const double mean = sample_mean(
      VectorView<double>(const_cast<double*>(ref_values.data()) + shift_ref, n),
      VectorView<uint8_t>(flags.data(), n));
  double num = 0.0;
  double den = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    if (flags[static_cast<size_t>(i - 1)] == 0) continue;
    const double r = ref_values(i + shift_ref);
    const double t = test_values(i + shift_test);
    num += (r - t) * (r - t);
    den += (r - mean) * (r - mean);
  }
  nash_offset = 1.0 - num / den;
}

void COMPARATOR::compute_correlation() {
  std::vector<uint8_t> measured = measured_rows(ref_values, nb);
  const double mr = measured_mean(ref_values, measured, nb);
  const double mt = measured_mean(test_values, measured, nb);
  double sxy = 0.0;
  double sxx = 0.0;
  double syy = 0.0;
  for (int32_t i = 1; i <= nb; ++i) {
    if (measured[static_cast<size_t>(i - 1)] == 0) continue;
    sxy += (ref_values(i) - mr) * (test_values(i) - mt);
    sxx += (ref_values(i) - mr) * (ref_values(i) - mr);
    syy += (test_values(i) - mt) * (test_values(i) - mt);
  }
  correlation = sxy / (std::pow(sxx, 0.5) * std::pow(syy, 0.5));
  determination = correlation * correlation;
}

void COMPARATOR::compute_index_of_agreement() {
  std::vector<uint8_t> measured = measured_rows(ref_values, nb);
  const double mr = measured_mean(ref_values, measured, nb);
  double num = 0.0;
  double den = 0.0;
  for (int32_t i = 1; i <= nb; ++i) {
    if (measured[static_cast<size_t>(i - 1)] == 0) continue;
    num += (ref_values(i) - test_values(i)) * (ref_values(i) - test_values(i));
    const double spread = std::fabs(test_values(i) - mr) + std::fabs(ref_values(i) - mr);
    den += spread * spread;
  }
  agreement = 1.0 - num / den;
}

double COMPARATOR::compute_mean_squared_error() {
  double sum = 0.0;
  int32_t measured = 0;
  for (int32_t i = 1; i <= nb; ++i) {
    if (missing_value(ref_values(i))) continue;
    sum += (ref_values(i) - test_values(i)) * (ref_values(i) - test_values(i));
    ++measured;
  }
  mean_squared_error = sum / static_cast<double>(measured);
  return mean_squared_error;
}

void COMPARATOR::compute_rise_time_lag() {
  HYDROGRAPH reference;
  HYDROGRAPH test;
  // The reference rises from its first measure: unmeasured rows are no flow to rise from.
  std::vector<uint8_t> measured = measured_rows(ref_values, nb);
  const auto kept = static_cast<int32_t>(std::count(measured.begin(), measured.end(), 255));
  if (kept == nb) {
    reference.fill_hydro(times, ref_values);
  } else {
    Array1<int64_t> measured_times(kept);
    Array1<double> measured_values(kept);
    for (int32_t i = 1, k = 0; i <= nb; ++i) {
      if (measured[static_cast<size_t>(i - 1)] == 0) continue;
      ++k;
      measured_times(k) = times(i);
      measured_values(k) = ref_values(i);
    }
    reference.fill_hydro(measured_times, measured_values);
  }
  test.fill_hydro(times, test_values);
  rise_lag = test.hydrograph_rise_time() - reference.hydrograph_rise_time();
}

int32_t COMPARATOR::count_measured_references() const {
  int32_t measured = 0;
  for (int32_t i = 1; i <= nb; ++i) {
    if (!missing_value(ref_values(i))) ++measured;
  }
  return measured;
}

}  // namespace nolt
