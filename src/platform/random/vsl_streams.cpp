#include "platform/random/vsl_streams.hpp"

#include <cfloat>
#include <cmath>
#include <limits>

namespace nolt {

MCG31::MCG31(int32_t seed) {
  const uint32_t s = static_cast<uint32_t>(seed) % modulus;
  state_ = s == 0 ? 1u : s;
}

int32_t vslnewstream_(VSL_STREAM_PTR& stream, int32_t brng, int32_t seed) {
  if (brng != vsl_brng_mcg31) {
    stream.reset();
    return vsl_error_bad_generator;
  }
  stream = std::make_unique<VSL_STREAM>();
  stream->brng = brng;
  stream->generator = MCG31(seed);
  return vsl_status_ok;
}

int32_t vsldeletestream_(VSL_STREAM_PTR& stream) {
  if (!stream) return vsl_error_no_stream;
  stream.reset();
  return vsl_status_ok;
}

double inverse_normal_cdf(double p) {
  if (std::isnan(p) || p < 0.0 || p > 1.0) return std::numeric_limits<double>::quiet_NaN();
  if (p == 0.0) return -std::numeric_limits<double>::infinity();
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    // Central region: rational function of (0.425^2 - q^2).
    const double r = 0.180625 - q * q;
    return q *
           (((((((2.5090809287301226727e+3 * r + 3.3430575583588128105e+4) * r +
                 6.7265770927008700853e+4) *
                    r +
                4.5921953931549871457e+4) *
                   r +
               1.3731693765509461125e+4) *
                  r +
              1.9715909503065514427e+3) *
                 r +
             1.3314166789178437745e+2) *
                r +
            3.3871328727963666080e+0) /
           (((((((5.2264952788528545610e+3 * r + 2.8729085735721942674e+4) * r +
                 3.9307895800092710610e+4) *
                    r +
                2.1213794301586595867e+4) *
                   r +
               5.3941960214247511077e+3) *
                  r +
              6.8718700749205790830e+2) *
                 r +
             4.2313330701600911252e+1) *
                r +
            1.0);
  }
  // Tails: rational functions of sqrt(-ln(tail probability)).
  double r = std::sqrt(-std::log(q < 0.0 ? p : 1.0 - p));
  double value;
  if (r <= 5.0) {
    r -= 1.6;
    value = (((((((7.74545014278341407640e-4 * r + 2.27238449892691845833e-2) * r +
                  2.41780725177450611770e-1) *
                     r +
                 1.27045825245236838258e+0) *
                    r +
                3.64784832476320460504e+0) *
                   r +
               5.76949722146069140550e+0) *
                  r +
              4.63033784615654529590e+0) *
                 r +
             1.42343711074968357734e+0) /
            (((((((1.05075007164441684324e-9 * r + 5.47593808499534494600e-4) * r +
                  1.51986665636164571966e-2) *
                     r +
                 1.48103976427480074590e-1) *
                    r +
                6.89767334985100004550e-1) *
                   r +
               1.67638483018380384940e+0) *
                  r +
              2.05319162663775882187e+0) *
                 r +
             1.0);
  } else {
    r -= 5.0;
    value = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r +
                  1.24266094738807843860e-3) *
                     r +
                 2.65321895265761230930e-2) *
                    r +
                2.96560571828504891230e-1) *
                   r +
               1.78482653991729133580e+0) *
                  r +
              5.46378491116411436990e+0) *
                 r +
             6.65790464350110377720e+0) /
            (((((((2.04426310338993978564e-15 * r + 1.42151175831644588870e-7) * r +
                  1.84631831751005468180e-5) *
                     r +
                 7.86869131145613259100e-4) *
                    r +
                1.48753612908506148525e-2) *
                   r +
               1.36929880922735805310e-1) *
                  r +
              5.99832206555887937690e-1) *
                 r +
             1.0);
  }
  return q < 0.0 ? -value : value;
}

namespace {

// Common checks of the generator routines; fills the buffer with NaN when the parameters
// are refused so that no stale number is taken for a drawn one.
int32_t check_call(int32_t method, int32_t expected_method, const VSL_STREAM_PTR& stream, int32_t n,
                   double* r, bool parameters_ok) {
  if (!stream) return vsl_error_no_stream;
  if (method != expected_method) return vsl_error_bad_method;
  if (!parameters_ok) {
    for (int32_t i = 0; i < n; ++i) r[i] = std::numeric_limits<double>::quiet_NaN();
    return vsl_error_bad_parameters;
  }
  return vsl_status_ok;
}

double standard_normal(MCG31& g) { return inverse_normal_cdf(g.uniform()); }

// Marsaglia and Tsang: for shape alpha >= 1, d = alpha - 1/3, c = 1/sqrt(9 d); a normal x
// gives the candidate d (1 + c x)^3, accepted by a quick squeeze or the exact log test.
double gamma_marsaglia_tsang(MCG31& g, double d, double c) {
  for (;;) {
    double x;
    double v;
    do {
      x = standard_normal(g);
      v = 1.0 + c * x;
    } while (v <= 0.0);
    v = v * v * v;
    const double u = g.uniform();
    const double x2 = x * x;
    if (u < 1.0 - 0.0331 * x2 * x2) return d * v;
    if (std::log(u) < 0.5 * x2 + d * (1.0 - v + std::log(v))) return d * v;
  }
}

// v = beta ln(u1 / (1 - u1)) and w = shape e^v, w kept finite.
inline void cheng_v_w(double u1, double beta, double shape, double& v, double& w) {
  v = beta * std::log(u1 / (1.0 - u1));
  w = v <= std::log(DBL_MAX) ? shape * std::exp(v) : DBL_MAX;
  if (std::isinf(w)) w = DBL_MAX;
}

}  // namespace

int32_t vdrnguniform_(int32_t method, const VSL_STREAM_PTR& stream, int32_t n, double* r, double a,
                      double b) {
  const int32_t status =
      check_call(method, vsl_method_uniform_standard, stream, n, r, a < b && std::isfinite(b - a));
  if (status != vsl_status_ok) return status;
  MCG31& g = stream->generator;
  const double width = b - a;
  for (int32_t i = 0; i < n; ++i) {
    double x = a + width * g.uniform();
    // u < 1, but the sum may still round up to the excluded bound.
    if (x >= b) x = std::nextafter(b, a);
    r[i] = x;
  }
  return vsl_status_ok;
}

int32_t vdrnggaussian_(int32_t method, const VSL_STREAM_PTR& stream, int32_t n, double* r, double a,
                       double sigma) {
  const int32_t status = check_call(method, vsl_method_gaussian_icdf, stream, n, r,
                                    sigma > 0.0 && std::isfinite(sigma) && std::isfinite(a));
  if (status != vsl_status_ok) return status;
  MCG31& g = stream->generator;
  for (int32_t i = 0; i < n; ++i) r[i] = a + sigma * standard_normal(g);
  return vsl_status_ok;
}

int32_t vdrnggamma_(int32_t method, const VSL_STREAM_PTR& stream, int32_t n, double* r,
                    double alpha, double a, double beta) {
  const int32_t status = check_call(
      method, vsl_method_gamma_standard, stream, n, r,
      alpha > 0.0 && beta > 0.0 && std::isfinite(alpha) && std::isfinite(beta) && std::isfinite(a));
  if (status != vsl_status_ok) return status;
  MCG31& g = stream->generator;
  // Shapes below 1 are drawn as G(alpha + 1) U^(1/alpha).
  const bool boost = alpha < 1.0;
  const double d = (boost ? alpha + 1.0 : alpha) - 1.0 / 3.0;
  const double c = 1.0 / std::sqrt(9.0 * d);
  for (int32_t i = 0; i < n; ++i) {
    double x = gamma_marsaglia_tsang(g, d, c);
    if (boost) x *= std::pow(g.uniform(), 1.0 / alpha);
    r[i] = a + beta * x;
  }
  return vsl_status_ok;
}

int32_t vdrngbeta_(int32_t method, const VSL_STREAM_PTR& stream, int32_t n, double* r, double p,
                   double q, double a, double beta) {
  const int32_t status =
      check_call(method, vsl_method_beta_standard, stream, n, r,
                 p > 0.0 && q > 0.0 && beta > 0.0 && std::isfinite(p) && std::isfinite(q) &&
                     std::isfinite(beta) && std::isfinite(a));
  if (status != vsl_status_ok) return status;
  MCG31& g = stream->generator;
  const double alpha = p + q;
  constexpr double ln4 = 1.3862944;
  if (std::fmin(p, q) > 1.0) {
    // Algorithm BB; lo is the smaller shape, hi the larger.
    const double lo = std::fmin(p, q);
    const double hi = std::fmax(p, q);
    const double bet = std::sqrt((alpha - 2.0) / (2.0 * lo * hi - alpha));
    const double gam = lo + 1.0 / bet;
    for (int32_t i = 0; i < n; ++i) {
      double v;
      double w;
      double t = 0.0;
      double r4;
      do {
        const double u1 = g.uniform();
        const double u2 = g.uniform();
        cheng_v_w(u1, bet, lo, v, w);
        const double z = u1 * u1 * u2;
        r4 = gam * v - ln4;
        const double s = lo + r4 - w;
        if (s + 2.609438 >= 5.0 * z) break;
        t = std::log(z);
        if (s > t) break;
      } while (r4 + alpha * std::log(alpha / (hi + w)) < t);
      const double x = p == lo ? w / (hi + w) : hi / (hi + w);
      r[i] = a + beta * x;
    }
    return vsl_status_ok;
  }
  // Algorithm BC; hi is the larger shape, lo the smaller (at most 1).
  const double hi = std::fmax(p, q);
  const double lo = std::fmin(p, q);
  const double bet = 1.0 / lo;
  const double delta = 1.0 + hi - lo;
  const double k1 = delta * (0.0138889 + 0.0416667 * lo) / (hi * bet - 0.777778);
  const double k2 = 0.25 + (0.5 + 0.25 / delta) * lo;
  for (int32_t i = 0; i < n; ++i) {
    double v = 0.0;
    double w = 0.0;
    for (;;) {
      const double u1 = g.uniform();
      const double u2 = g.uniform();
      double z;
      if (u1 < 0.5) {
        const double y = u1 * u2;
        z = u1 * y;
        if (0.25 * u2 + z - y >= k1) continue;
      } else {
        z = u1 * u1 * u2;
        if (z <= 0.25) {
          cheng_v_w(u1, bet, hi, v, w);
          break;
        }
        if (z >= k2) continue;
      }
      cheng_v_w(u1, bet, hi, v, w);
      if (alpha * (std::log(alpha / (lo + w)) + v) - ln4 >= std::log(z)) break;
    }
    const double x = p == hi ? w / (lo + w) : lo / (lo + w);
    r[i] = a + beta * x;
  }
  return vsl_status_ok;
}

}  // namespace nolt
