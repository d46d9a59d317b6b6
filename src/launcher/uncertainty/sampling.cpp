#include "launcher/uncertainty/sampling.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "numerics/statistics/sample.hpp"
#include "numerics/statistics/symmetric_eigen.hpp"

namespace nolt {

// ---- STOCHASTIC_PROPERTIES ----------------------------------------------------------------------

void STOCHASTIC_PROPERTIES::set_stochastic_properties(
    int32_t n, const Array1<double>& mean_values, const Array2<double>& covariance_matrix,
    const Array1<double>& gamma_values, const Array1<double>& kappa_values,
    const Array1<double>* maximum_values, const Array1<double>* minimum_values,
    const Array1<int8_t>* distribution_codes) {
  nb_variables = n;
  const int32_t m = std::max(n, 0);
  mean.allocate(m);
  covariance.allocate(m, m);
  gamma.allocate(m);
  kappa.allocate(m);
  eigenvalues.allocate(m);
  eigenvectors.allocate(m, m);
  eigenvectors.fill(0.0);
  maximum.allocate(m);
  minimum.allocate(m);
  distribution.allocate(m);
  for (int32_t i = 1; i <= m; ++i) {
    mean(i) = mean_values(i);
    gamma(i) = gamma_values(i);
    kappa(i) = kappa_values(i);
    maximum(i) = maximum_values ? (*maximum_values)(i) : 1e20;
    minimum(i) = minimum_values ? (*minimum_values)(i) : -1e20;
    distribution(i) = distribution_codes ? (*distribution_codes)(i) : int8_t{0};
    for (int32_t j = 1; j <= m; ++j) covariance(i, j) = covariance_matrix(i, j);
  }
  check_independent_variables();
  factorise_covariance();
}

void STOCHASTIC_PROPERTIES::check_independent_variables() {
  correlated = false;
  for (int32_t i = 2; i <= nb_variables; ++i) {
    for (int32_t j = 1; j < i; ++j) {
      // A not-a-number is not equal to 0.
      if (!(covariance(i, j) == 0.0)) {
        correlated = true;
        return;
      }
    }
  }
}

void STOCHASTIC_PROPERTIES::factorise_covariance() {
  const int32_t n = nb_variables;
  if (!correlated) {
    for (int32_t i = 1; i <= n; ++i) eigenvalues(i) = covariance(i, i);
  } else {
    eigenvectors = covariance;
    const int32_t status = compute_symmetric_eigenvalues("v", "u", eigenvectors, eigenvalues);
    if (status != 0) {
      stop("The covariance of the uncertain variables cannot be decomposed (status " +
           integer_to_text(status) + ")");
    }
  }
  // A factor needs no negative variance: round-off below the largest one counts as 0, more
  // than that is a covariance that no set of variables has.
  double largest = 0.0;
  for (int32_t i = 1; i <= n; ++i) largest = std::max(largest, std::abs(eigenvalues(i)));
  for (int32_t i = 1; i <= n; ++i) {
    if (std::isnan(eigenvalues(i)) || eigenvalues(i) < -1e-12 * largest) {
      stop(std::string(correlated ? "The covariance of the uncertain variables has the negative "
                                    "eigenvalue "
                                  : "The uncertain variable " + integer_to_text(i) +
                                        " has the negative variance ") +
           double_to_text(eigenvalues(i)) +
           (correlated ? " (eigenvalue " + integer_to_text(i) + ")" : std::string()));
    }
    if (eigenvalues(i) < 0.0) eigenvalues(i) = 0.0;
  }
}

// ---- MULTIVARIATE_SAMPLE ------------------------------------------------------------------------

namespace {

// A standardised gamma value is the displacement -2/|g| plus a gamma value near 2/|g|, so it
// carries the rounding of 2/|g|, about eps/|g|, while the skewness moves the values by about
// |g| x^2 / 6, at most 6 |g| within six standard deviations. Below this skewness the rounding is
// the larger (at 1e-15 the draws take about ten distinct values, at 1e-17 one), and the normal
// law, the limit at zero skewness, gives the values more closely.
const double skewness_below_rounding = std::sqrt(DBL_EPSILON / 6.0);

}  // namespace

int32_t sample_point_count(int8_t method_code, int32_t n, int32_t count) {
  const int64_t c2 = int64_t{n} * (n - 1) / 2;
  const int64_t c3 = int64_t{n} * (n - 1) * (n - 2) / 6;
  int64_t points = -1;
  switch (method_code) {
    case sample_pem: points = 2 * int64_t{n}; break;
    case sample_pmm: points = 2 * int64_t{n} + 1; break;
    case sample_rosenblueth: points = n >= 31 || n < 0 ? 0 : int64_t{1} << n; break;
    case sample_random: points = count; break;
    case sample_srsm_2: points = 4 * (n + c2) + 1; break;
    case sample_srsm_3: points = 4 * (int64_t{n} * (n - 1) + c2) + 1 + 8 * (c3 + n); break;
    default: return -1;
  }
  if (points > INT32_MAX) stop("A sample of " + integer_to_text(n) + " variables has too many points");
  return static_cast<int32_t>(points);
}

void MULTIVARIATE_SAMPLE::allocate_sample_arrays() {
  const int32_t N = std::max(nb_points, 0);
  const int32_t n = std::max(nb_variables, 0);
  points.allocate(N, n);
  points.fill(0.0);
  weights.allocate(N);
  weights.fill(0.0);
  runs_simulation.allocate(N);
  runs_simulation.fill(true);
  simulation_index.allocate(N);
  simulation_index.fill(0);
  priority_point.allocate(N);
  priority_point.fill(false);
}

void MULTIVARIATE_SAMPLE::initialise_multivariate_sample(int8_t method_code,
                                                         STOCHASTIC_PROPERTIES& owner,
                                                         int32_t count,
                                                         std::optional<int32_t> priority) {
  properties = &owner;
  nb_variables = owner.nb_variables;
  method = method_code;
  const int32_t N = sample_point_count(method_code, nb_variables, count);
  if (N >= 0) nb_points = N;
  allocate_sample_arrays();
  priority_dimension = priority.value_or(0);
}

void initialise_multivariate_sample_no_priority(MULTIVARIATE_SAMPLE& sample, int8_t method_code,
                                                STOCHASTIC_PROPERTIES& owner, int32_t count) {
  sample.initialise_multivariate_sample(method_code, owner, count, 0);
}

void MULTIVARIATE_SAMPLE::generate_sample_points() {
  switch (method) {
    case sample_pem: generate_pem_points(); break;
    case sample_pmm: generate_pmm_points(); break;
    case sample_rosenblueth: rosenblueth_not_available(); break;
    case sample_random: generate_random_sample_points(); break;
    case sample_srsm_2: {
      int32_t order = 2;
      generate_srsm_points(order);
      break;
    }
    case sample_srsm_3: {
      int32_t order = 3;
      generate_srsm_points(order);
      break;
    }
    default: break;
  }
  finalise_sample_points();
}

void MULTIVARIATE_SAMPLE::generate_pem_points() {
  const int32_t n = nb_variables;
  for (int32_t k = 1; k <= n; ++k) {
    const double g = properties->gamma(k) / 2.0;
    const double s = std::sqrt(n + g * g);
    points(2 * k - 1, k) = g + s;
    weights(2 * k - 1) = (1.0 / (2.0 * n)) * (1.0 - g / s);
    points(2 * k, k) = g - s;
    weights(2 * k) = (1.0 / (2.0 * n)) * (1.0 + g / s);
  }
}

void MULTIVARIATE_SAMPLE::generate_pmm_points() {
  priority_point(1) = true;
  weights(1) = 1.0;
  for (int32_t k = 1; k <= nb_variables; ++k) {
    const double a = properties->gamma(k) / 2.0;
    const double spread = properties->kappa(k) - 3.0 * a * a;
    // Two real, distinct points need kappa > 3 gamma^2 / 4.
    if (!(spread > 0.0)) {
      stop("The uncertain variable " + integer_to_text(k) +
           " has a kurtosis that the point-moment method cannot take (kappa - 3 gamma^2 / 4 = " +
           double_to_text(spread) + ")");
    }
    const double b = std::sqrt(spread);
    const double plus = a + b;
    const double minus = a - b;
    const double d = plus - minus;
    points(2 * k, k) = plus;
    weights(2 * k) = 1.0 / (plus * d);
    points(2 * k + 1, k) = minus;
    weights(2 * k + 1) = -1.0 / (minus * d);
    // Each weight of the pair is taken from the central one in turn.
    weights(1) = weights(1) - weights(2 * k) - weights(2 * k + 1);
    if (k == priority_dimension) {
      priority_point(2 * k) = true;
      priority_point(2 * k + 1) = true;
    }
  }
}

void MULTIVARIATE_SAMPLE::generate_random_sample_points() {
  const int32_t N = nb_points;
  for (int32_t k = 1; k <= nb_variables; ++k) {
    const double g = properties->gamma(k);
    SAMPLE draws;
    bool negate = false;
    switch (properties->distribution(k)) {
      case distribution_gamma:
        if (!(std::abs(g) <= skewness_below_rounding)) {
          // Zero mean, unit variance and skewness |g|; negated for a negative skewness.
          draws.draw_gamma_sample(4.0 / (g * g), std::abs(g) / 2.0, -2.0 / std::abs(g), N);
          negate = g < 0.0;
        } else {
          draws.draw_gaussian_sample(0.0, 1.0, N);  // the limit of the law at zero skewness
        }
        break;
      case distribution_without_law:
        stop("The uncertain variable " + integer_to_text(k) +
             " has distribution code 3, which names no law to draw from");
      default:
        draws.draw_gaussian_sample(0.0, 1.0, N);
    }
    for (int32_t j = 1; j <= N; ++j) {
      points(j, k) = negate ? -draws.sample_values(j) : draws.sample_values(j);
    }
  }
  for (int32_t j = 1; j <= N; ++j) weights(j) = 1.0 / N;
}

void MULTIVARIATE_SAMPLE::rosenblueth_not_available() {
  write_list() << "!!!! Méthode de Rosenblueth non codée !!!!";
}

void MULTIVARIATE_SAMPLE::generate_srsm_points(int32_t& order) {
  if (order != 2 && order != 3) order = 2;
  const int32_t n = nb_variables;
  const double h = std::sqrt(3.0);
  const double r = std::sqrt(6.0);
  const double a = std::sqrt(3.0 + r);
  const double b = std::sqrt(3.0 - r);
  int32_t p = 1;  // point 1 is the origin
  auto axis = [&](int32_t k, double value) {
    ++p;
    points(p, k) = value;
  };
  for (int32_t k = 1; k <= n; ++k) {
    axis(k, -1.0);
    axis(k, 1.0);
  }
  for (int32_t k = 1; k <= n; ++k) {
    axis(k, -h);
    axis(k, h);
  }
  auto pair = [&](int32_t i, double xi, int32_t j, double xj) {
    ++p;
    points(p, i) = xi;
    points(p, j) = xj;
  };
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = i + 1; j <= n; ++j) {
      pair(i, -1, j, -1);
      pair(i, 1, j, -1);
      pair(i, -1, j, 1);
      pair(i, 1, j, 1);
    }
  }
  if (order == 2) return;
  for (int32_t k = 1; k <= n; ++k) {
    axis(k, -a);
    axis(k, a);
    axis(k, -b);
    axis(k, b);
  }
  for (int32_t u = 1; u <= n; ++u) {
    for (int32_t v = 1; v <= n; ++v) {
      if (v == u) continue;
      pair(u, -1, v, -h);
      pair(u, -1, v, h);
      pair(u, 1, v, -h);
      pair(u, 1, v, h);
    }
  }
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = i + 1; j <= n; ++j) {
      for (int32_t l = j + 1; l <= n; ++l) {
        for (int32_t corner = 0; corner < 8; ++corner) {
          ++p;
          points(p, i) = (corner & 4) ? 1.0 : -1.0;
          points(p, j) = (corner & 2) ? 1.0 : -1.0;
          points(p, l) = (corner & 1) ? 1.0 : -1.0;
        }
      }
    }
  }
}

double MULTIVARIATE_SAMPLE::central_point_weight(int32_t k) const {
  return 1.0 - weights(2 * k) - weights(2 * k + 1);
}

void MULTIVARIATE_SAMPLE::finalise_sample_points() {
  const int32_t n = nb_variables;
  const STOCHASTIC_PROPERTIES& s = *properties;
  if (s.correlated && method != sample_rosenblueth) {
    Array1<double> t(n);
    for (int32_t p = 1; p <= nb_points; ++p) {
      for (int32_t k = 1; k <= n; ++k) t(k) = std::sqrt(s.eigenvalues(k)) * points(p, k);
      for (int32_t k = 1; k <= n; ++k) {
        double y = 0.0;
        for (int32_t i = 1; i <= n; ++i) y += s.eigenvectors(k, i) * t(i);
        points(p, k) = y + s.mean(k);
      }
    }
    return;
  }
  for (int32_t k = 1; k <= n; ++k) {
    const double sd = std::sqrt(s.eigenvalues(k));
    for (int32_t p = 1; p <= nb_points; ++p) points(p, k) = points(p, k) * sd + s.mean(k);
  }
}

}  // namespace nolt
