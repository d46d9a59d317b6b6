// Set-up of a pump's characteristic: the curve points, the curve form fitted to them and the
// coefficient arrays replaced wholesale.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <span>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "network/turbines/pump.hpp"
#include "numerics/statistics/fit_points.hpp"

namespace nolt {

namespace {

// The coefficient array replaced by a copy of `source`, with its count.
void replace_coefficients(Array1<double>& target, int32_t& count, std::span<const double> source) {
  count = static_cast<int32_t>(source.size());
  target.deallocate();
  target.allocate(std::max<int64_t>(count, 0));
  for (int32_t i = 1; i <= count; ++i) target(i) = source[static_cast<size_t>(i - 1)];
}

// The largest miss of H = c3 - c2 q^c1 at the three points.
double largest_miss(const double (&q)[3], const double (&h)[3], const double (&c)[3]) {
  double worst = 0.0;
  for (int32_t i = 0; i < 3; ++i) {
    const double miss = std::fabs(c[2] - c[1] * std::pow(q[i], c[0]) - h[i]);
    worst = std::isnan(miss) ? miss : std::max(worst, miss);
    if (std::isnan(worst)) return worst;
  }
  return worst;
}

// The law H = c3 - c2 q^c1 through three points, when one exists: with the discharges in
// increasing order qa < qb < qc (qa >= 0), the exponent is the root of
//     g(c1) = (qb^c1 - qa^c1) / (qc^c1 - qa^c1) = (Ha - Hb) / (Ha - Hc) = r,
// g falls from 1 (c1 -> -inf, or c1 -> 0 when qa = 0) to 0 (c1 -> +inf), so that a root exists
// exactly when Hb lies strictly between Ha and Hc (0 < r < 1). It is found by bisection to the
// last bit; c2 and c3 follow from the first and the last point.
bool law_through_points(const double (&q_in)[3], const double (&h_in)[3], double (&c)[3]) {
  int32_t order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int32_t a, int32_t b) { return q_in[a] < q_in[b]; });
  const double qa = q_in[order[0]], qb = q_in[order[1]], qc = q_in[order[2]];
  const double ha = h_in[order[0]], hb = h_in[order[1]], hc = h_in[order[2]];
  if (!(qa >= 0.0) || !(qa < qb) || !(qb < qc) || ha == hc) return false;
  const double r = (ha - hb) / (ha - hc);
  if (!(r > 0.0 && r < 1.0)) return false;
  // g in ratios below 1, so that no power overflows.
  const auto g = [&](double e) {
    if (e > 0.0) {
      const double a = qa > 0.0 ? std::pow(qa / qc, e) : 0.0;
      return (std::pow(qb / qc, e) - a) / (1.0 - a);
    }
    if (qa == 0.0) return 1.0;
    if (e == 0.0) return std::log(qb / qa) / std::log(qc / qa);
    return (std::pow(qb / qa, e) - 1.0) / (std::pow(qc / qa, e) - 1.0);
  };
  double lo = -1.0, hi = 1.0;
  if (qa == 0.0) lo = 0.0;
  for (int32_t i = 0; i < 20 && qa > 0.0 && g(lo) < r; ++i) lo *= 2.0;
  for (int32_t i = 0; i < 20 && g(hi) > r; ++i) hi *= 2.0;
  if (!(g(hi) <= r) || !(g(lo) >= r)) return false;
  for (int32_t i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (!(mid > lo && mid < hi)) break;
    (g(mid) > r ? lo : hi) = mid;
  }
  const double e = std::fabs(g(lo) - r) < std::fabs(g(hi) - r) ? lo : hi;
  if (e == 0.0) return false;  // the logarithmic limit is of no power form
  const double pa = qa > 0.0 ? std::pow(qa, e) : 0.0;
  const double pc = std::pow(qc, e);
  c[0] = e;
  c[1] = (ha - hc) / (pc - pa);
  c[2] = ha + c[1] * pa;
  return std::isfinite(c[1]) && std::isfinite(c[2]);
}

}  // namespace

void PUMP_LINEAR::set_pump_curve(const TABULAR_VALUES& table) {
  // The pump's own points given back (a refit, a pump initialised or copied from itself) are
  // copied before they are released, or the curve would be lost.
  std::optional<TABULAR_VALUES> own;
  if (&table == &curve_points) own.emplace(table);
  const TABULAR_VALUES& source = own ? *own : table;
  if (curve_points.row_count > 0) free_tabular_values_storage(curve_points);
  curve_points.init_tabular_values();
  curve_points.allocate_tabular_values(source.row_count, source.column_count);
  if (source.values.is_allocated()) {
    curve_points.values.allocate(source.values.size(1), source.values.size(2));
    for (int64_t j = 1; j <= source.values.size(2); ++j)
      for (int64_t i = 1; i <= source.values.size(1); ++i) curve_points.values(i, j) = source.values(i, j);
  } else {
    curve_points.values.deallocate();
  }
  // The curve file's whole path: a curve kept deep in a study tree still names its file.
  curve_points.file_name = std::string(trim_trailing_blanks(source.file_name));
  fit_pump_characteristic();
}

void PUMP_LINEAR::fit_pump_characteristic() {
  const bool three_points = curve_points.row_count == 3 && curve_points.values.is_allocated() &&
                            curve_points.values.size(1) >= 3 && curve_points.values.size(2) >= 2;
  if (!three_points) {
    curve_type = 1;
    return;
  }
  const auto q = [&](int32_t i) { return curve_points.values(i, 1); };
  const auto h = [&](int32_t i) { return curve_points.values(i, 2); };
  // Three distinct, non-zero discharges determine the three parameters; otherwise the start
  // value (H1 - H3) / q3^2 or the normal equations would divide by zero.
  bool distinct = q(1) != q(2) && q(1) != q(3) && q(2) != q(3) && q(3) != 0.0;
  for (int32_t i = 1; i <= 3; ++i) distinct = distinct && std::isfinite(q(i)) && std::isfinite(h(i));
  if (!distinct) {
    write_list() << "WARNING : the curve points of the pump " << name
                 << " do not hold three distinct discharges; its curve is left unfitted";
    curve_type = 1;
    return;
  }
  curve_type = 2;
  Array2<double> x;
  x.allocate(3, 1);
  Array1<double> y;
  y.allocate(3);
  for (int32_t i = 1; i <= 3; ++i) {
    x(i, 1) = q(i);
    y(i) = h(i);
  }
  Array1<double> start;
  start.allocate(3);
  start(1) = 2.0;
  start(2) = (h(1) - h(3)) / (q(3) * q(3));
  start(3) = h(1);
  FIT_POINTS fit;
  fit.fit_model_to_points(11, x, y, false, std::nullopt, &start);
  double fitted[3] = {fit.params(1), fit.params(2), fit.params(3)};
  fit.finalize_fit_points();
  // Three parameters and three points: the least squares have the law through the points as
  // their answer whenever one exists, and the fit is carried on to it when it stopped short.
  const double qs[3] = {q(1), q(2), q(3)};
  const double hs[3] = {h(1), h(2), h(3)};
  double scale = 1.0;
  for (const double v : hs) scale = std::max(scale, std::fabs(v));
  const double rounding = 64.0 * std::numeric_limits<double>::epsilon() * scale;
  double miss = largest_miss(qs, hs, fitted);
  if (!(miss <= rounding)) {
    double exact[3] = {0.0, 0.0, 0.0};
    if (law_through_points(qs, hs, exact)) {
      const double exact_miss = largest_miss(qs, hs, exact);
      if (!(exact_miss > miss)) {
        std::copy(exact, exact + 3, fitted);
        miss = exact_miss;
      }
    }
  }
  if (!(miss <= 1e-6 * scale)) {
    std::ostringstream misses;
    misses.precision(6);
    for (int32_t i = 0; i < 3; ++i) {
      misses << (i ? ", " : "") << fitted[2] - fitted[1] * std::pow(qs[i], fitted[0]) - hs[i];
    }
    write_list() << "WARNING : no law H = c3 - c2 q^c1 passes through the three curve points of "
                    "the pump "
                 << name << "; the fitted law misses them by " << misses.str() << " m";
  }
  int32_t unused = head_coefficient_count;
  replace_coefficients(head_coefficients, unused, fitted);
}

void PUMP_LINEAR::set_pump_characteristic(const std::vector<double>* head,
                                          const std::vector<double>* size,
                                          const std::vector<double>* aux,
                                          const std::vector<double>* aux_size,
                                          const std::array<double, 2>* head_pair,
                                          const std::array<double, 2>* size_pair,
                                          const std::array<double, 2>* bounds) {
  if (head) replace_coefficients(head_coefficients, head_coefficient_count, *head);
  if (size) replace_coefficients(size_coefficients, size_coefficient_count, *size);
  if (aux) replace_coefficients(aux_coefficients, aux_coefficient_count, *aux);
  if (aux_size) replace_coefficients(aux_size_coefficients, aux_size_coefficient_count, *aux_size);
  if (head_pair) {
    head_steepness = (*head_pair)[0];
    aux_steepness = (*head_pair)[1];
  }
  if (size_pair) {
    size_steepness = (*size_pair)[0];
    aux_size_steepness = (*size_pair)[1];
  }
  if (bounds) bep_ratio_bounds = *bounds;
}

}  // namespace nolt
