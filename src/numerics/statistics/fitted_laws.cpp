#include "numerics/statistics/fitted_laws.hpp"

#include <gsl/gsl_cdf.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "numerics/gsl/gsl_errors.hpp"

namespace nolt {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// ---- WEIGHTED_SAMPLE -----------------------------------------------------------------------

void WEIGHTED_SAMPLE::compute_sample_moments(const Array1<double>* weights_argument,
                                             std::optional<int32_t> order) {
  compute_weighted_sample_moments(weights_argument, order);
}

void WEIGHTED_SAMPLE::compute_weighted_sample_moments(const Array1<double>*,
                                                      std::optional<int32_t> order) {
  SAMPLE::compute_sample_moments(weights.is_allocated() ? &weights : nullptr, order);
}

void WEIGHTED_SAMPLE::init_weighted_sample(VectorView<double> values,
                                           const Array1<double>& given_weights,
                                           std::optional<VectorView<uint8_t>> mask) {
  initsample_1D(values, mask, false);
  weights.allocate(given_weights.size());
  int64_t k = 1;
  for (double w : given_weights) weights(k++) = w;
}

// ---- GAMMA_LAW_SAMPLE ----------------------------------------------------------------------

void GAMMA_LAW_SAMPLE::fit_gamma_law() {
  double skewness = get_sample_skewness();
  if (skewness < 0.0) {
    if (!sample_values.is_owned()) {
      // The law describes -x: the values are negated in a copy of the sample's own.
      const VectorView<double> caller = sample_values.view();
      sample_values.allocate(caller.size());
      for (int64_t i = 1; i <= caller.size(); ++i) sample_values(i) = caller(i);
      owns_values = true;
    }
    const int64_t n = std::min<int64_t>(n_values, sample_values.size());
    for (int64_t i = 1; i <= n; ++i) sample_values(i) = -sample_values(i);
    compute_sample_moments();
  }
  skewness = get_sample_skewness();
  const double sd = get_sample_std_deviation();
  location = moments(1) - 2.0 * sd / skewness;
  shape_minus_one = 4.0 / (skewness * skewness) - 1.0;
  scale = sd * skewness / 2.0;
}

void GAMMA_LAW_SAMPLE::set_gamma_moments() {
  const double k = shape_minus_one + 1.0;
  const double b = scale;
  const double variance = k * b * b;
  moments(1) = k * b + location;
  moments(2) = variance;
  moments(3) = (2.0 / std::sqrt(k)) * std::pow(variance, 1.5);
  moments(4) = 0.0;
}

double GAMMA_LAW_SAMPLE::gamma_density(double x) const {
  const double a = shape_minus_one;
  const double b = scale;
  const double d = x - location;
  // No probability below the lower end of the support.
  if (d < 0.0) return 0.0;
  if (d == 0.0) return std::pow(0.0, a) / (std::pow(b, a + 1.0) * std::tgamma(a + 1.0));
  const double numerator = std::pow(d, a) * std::exp((location - x) / b);
  const double denominator = std::pow(b, a + 1.0) * std::tgamma(a + 1.0);
  if (std::isnormal(numerator) && std::isnormal(denominator) && denominator > 0.0) {
    const double density = numerator / denominator;
    if (std::isfinite(density)) return density;
  }
  // In logarithms where the direct form overflows or underflows (large shapes overflow the
  // gamma function, far tails the power and the exponential).
  return std::exp(a * std::log(d) - d / b - (a + 1.0) * std::log(b) - std::lgamma(a + 1.0));
}

double GAMMA_LAW_SAMPLE::gamma_cdf(double x) const {
  if (x < location) return fitted_law_mark;
  switch_gsl_error_handler_off();
  const double k = shape_minus_one + 1.0;
  // A law without a positive shape and scale has no distribution function.
  if (!(k > 0.0) || !(scale > 0.0)) return not_a_number;
  return gsl_cdf_gamma_P(x - location, k, scale);
}

double GAMMA_LAW_SAMPLE::gamma_quantile(double p) const {
  if (p < 0.0 || p > 1.0) return fitted_law_mark;
  switch_gsl_error_handler_off();
  const double k = shape_minus_one + 1.0;
  if (!(k > 0.0) || !(scale > 0.0)) return not_a_number;
  // p = 1 gives +infinity: the support has no upper end.
  return gsl_cdf_gamma_Pinv(p, k, scale) + location;
}

// ---- NORMAL_LAW_SAMPLE ---------------------------------------------------------------------

void NORMAL_LAW_SAMPLE::fit_normal_law() {
  sigma = get_sample_std_deviation();
  mu = moments(1);
}

void NORMAL_LAW_SAMPLE::set_normal_moments() {
  moments(1) = mu;
  moments(2) = sigma * sigma;
  moments(3) = 0.0;
  moments(4) = 0.0;
}

double NORMAL_LAW_SAMPLE::normal_density(double x) const {
  const double z = (x - mu) / sigma;
  return std::exp(-z * z / 2.0) / (sigma * std::sqrt(2.0 * std::numbers::pi));
}

double NORMAL_LAW_SAMPLE::normal_cdf(double x) const {
  switch_gsl_error_handler_off();
  if (!(sigma > 0.0)) return not_a_number;
  return gsl_cdf_gaussian_P(x - mu, sigma);
}

double NORMAL_LAW_SAMPLE::normal_quantile(double p) const {
  if (p < 0.0 || p > 1.0) return fitted_law_mark;
  switch_gsl_error_handler_off();
  if (!(sigma > 0.0)) return not_a_number;
  // p = 0 and p = 1 give -infinity and +infinity.
  return gsl_cdf_gaussian_Pinv(p, sigma) + mu;
}

}  // namespace nolt
