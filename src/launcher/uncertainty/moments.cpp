#include "launcher/uncertainty/moments.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "core/console/console.hpp"
#include "launcher/uncertainty/sampling.hpp"
#include "numerics/statistics/fit_points.hpp"

namespace nolt {

namespace {

// The simulation of point p when it was computed, 0 otherwise.
int32_t computed_simulation(const MULTIVARIATE_SAMPLE& sample, int32_t p, int32_t S,
                            const Array1<int32_t>& status) {
  const int32_t s = sample.simulation_index(p);
  return s >= 1 && s <= S && status(s) == 0 ? s : 0;
}

// The value of point p: its simulation's value; a point without a simulation counts 0.
double point_value(const MULTIVARIATE_SAMPLE& sample, int32_t p, int32_t S,
                   const Array1<double>& column) {
  const int32_t s = sample.simulation_index(p);
  return s >= 1 && s <= S ? column(s) : 0.0;
}

// A fit of a law linear in its parameters that ended before the iteration limit with
// parameters that are all numbers.
bool fit_converged(const FIT_POINTS& fit) {
  if (fit.iteration_count >= fit_iteration_limit) return false;
  for (int64_t k = 1; k <= fit.params.size(); ++k) {
    if (!std::isfinite(fit.params(k))) return false;
  }
  return true;
}

// The standard coordinates (zero mean, unit variance, independent) of rows of variable values:
// the inverse of the finalisation of the sample points. A direction of zero variance has the
// coordinate 0.
Array2<double> standard_coordinates(const Array2<double>& values, const STOCHASTIC_PROPERTIES& s) {
  const int64_t rows = values.size(1);
  const int32_t n = s.nb_variables;
  Array2<double> xi(rows, n);
  Array1<double> centred(n);
  for (int64_t p = 1; p <= rows; ++p) {
    for (int32_t i = 1; i <= n; ++i) centred(i) = values(p, i) - s.mean(i);
    for (int32_t k = 1; k <= n; ++k) {
      double t = centred(k);
      if (s.correlated) {
        t = 0.0;
        for (int32_t i = 1; i <= n; ++i) t += s.eigenvectors(i, k) * centred(i);
      }
      xi(p, k) = s.eigenvalues(k) > 0.0 ? t / std::sqrt(s.eigenvalues(k)) : 0.0;
    }
  }
  return xi;
}

// The plain moments of the surface's values z at the draws (equal weights 1/N).
std::array<double, 3> surface_moments(const Array2<double>& z, MULTIVARIATE_SAMPLE& draws) {
  const auto N = static_cast<int32_t>(z.size(1));
  // A surface fitted to a value that is not a number is not a number at the draws: its
  // moments are not either (the weighted moments would leave such draws out as failed ones and
  // give moments of 0 that no point ever had).
  for (int32_t d = 1; d <= N; ++d) {
    if (!std::isfinite(z(d, 1))) {
      const double none = std::numeric_limits<double>::quiet_NaN();
      return {none, none, none};
    }
  }
  Array1<int32_t> zeros(N);
  zeros.fill(0);
  UNCERTAIN_RESULTS surface;
  surface.associate_uncertain_results(1, z, zeros, draws, 0);
  surface.compute_uncertain_moments(moments_weighted);
  return {surface.mean(1), surface.variance(1), surface.third_moment(1)};
}

// The standard directions in which the variables vary (eigenvalue above 0), in order.
std::vector<int32_t> varying_directions(const STOCHASTIC_PROPERTIES& s) {
  std::vector<int32_t> kept;
  for (int32_t k = 1; k <= s.nb_variables; ++k) {
    if (s.eigenvalues(k) > 0.0) kept.push_back(k);
  }
  return kept;
}

// The columns `kept` of rows of standard coordinates.
Array2<double> kept_columns(const Array2<double>& xi, const std::vector<int32_t>& kept) {
  const int64_t rows = xi.size(1);
  Array2<double> out(rows, static_cast<int32_t>(kept.size()));
  for (int64_t p = 1; p <= rows; ++p) {
    for (size_t j = 0; j < kept.size(); ++j) out(p, static_cast<int32_t>(j + 1)) = xi(p, kept[j]);
  }
  return out;
}

// The points computed, of a value that is a number: one that is not (a model that diverged)
// leaves the formula's results without meaning, which its warning says.
int32_t computed_count(const MULTIVARIATE_SAMPLE& sample, int32_t S, const Array1<int32_t>& status,
                       const Array1<double>& column) {
  int32_t count = 0;
  for (int32_t p = 1; p <= sample.nb_points; ++p) {
    const int32_t s = computed_simulation(sample, p, S, status);
    count += s > 0 && std::isfinite(column(s)) ? 1 : 0;
  }
  return count;
}

}  // namespace

void UNCERTAIN_RESULTS::allocate_uncertain_moments() {
  const int32_t n = std::max(nb_uncertain_results, 0);
  for (Array1<double>* a : {&mean, &variance, &third_moment}) {
    a->deallocate();
    a->allocate(n);
    a->fill(0.0);
  }
}

void UNCERTAIN_RESULTS::associate_uncertain_results(int32_t result_count,
                                                    const Array2<double>& results,
                                                    const Array1<int32_t>& statuses,
                                                    MULTIVARIATE_SAMPLE& points,
                                                    int32_t point_count) {
  nb_uncertain_results = result_count;
  simulation_results = &results;
  simulation_status = &statuses;
  sample = &points;
  nb_points = point_count;
  allocate_uncertain_moments();
}

void UNCERTAIN_RESULTS::compute_uncertain_moments(int32_t code) {
  if (code < moments_weighted || code > moments_surface_3) return;
  MULTIVARIATE_SAMPLE draws;
  if (code == moments_surface_2 || code == moments_surface_3) {
    // One set of draws serves every result.
    initialise_multivariate_sample_no_priority(draws, sample_random, *sample->properties,
                                               nb_points);
    draws.generate_sample_points();
    for (int32_t d = 1; d <= draws.nb_points; ++d) draws.simulation_index(d) = d;
  }
  const int32_t S = static_cast<int32_t>(simulation_results->size(1));
  Array1<double> column(S);
  for (int32_t r = 1; r <= nb_uncertain_results; ++r) {
    for (int32_t s = 1; s <= S; ++s) column(s) = (*simulation_results)(s, r);
    std::array<double, 3> m{};
    switch (code) {
      case moments_weighted: m = pem_moments(S, column, *simulation_status); break;
      case moments_point_moment: m = pmm_moments(S, column, *simulation_status); break;
      case moments_surface_2: m = srsm_moments(2, draws, S, column, *simulation_status); break;
      default: m = srsm_moments(3, draws, S, column, *simulation_status); break;
    }
    mean(r) = m[0];
    variance(r) = m[1];
    third_moment(r) = m[2];
  }
}

std::array<double, 3> UNCERTAIN_RESULTS::pem_moments(int32_t S, const Array1<double>& column,
                                                     const Array1<int32_t>& status) {
  const MULTIVARIATE_SAMPLE& points = *sample;
  // Failed points leave the sums; the others are scaled by one minus the failed weight. A
  // simulation that ended with a value that is not a number (a model that diverged) has
  // computed nothing either: it is left out as a failed one, or it would make every moment of
  // the method not a number.
  auto failed_point = [&](int32_t p) {
    const int32_t s = points.simulation_index(p);
    return s >= 1 && s <= S && (status(s) != 0 || !std::isfinite(column(s)));
  };
  double failed = 0.0;
  for (int32_t p = 1; p <= points.nb_points; ++p) {
    if (failed_point(p)) failed += points.weights(p);
  }
  const double b = 1.0 - failed;
  if (b < 1.0) {
    write_list() << "[WARNING] Des points n ont pas pu etre calcules pour une methode PEM. Voir "
                    "rapport.";
  }
  double m = 0.0;
  for (int32_t p = 1; p <= points.nb_points; ++p) {
    const int32_t s = computed_simulation(points, p, S, status);
    if (s > 0 && !failed_point(p)) m += points.weights(p) / b * column(s);
  }
  double m2 = 0.0, m3 = 0.0;
  for (int32_t p = 1; p <= points.nb_points; ++p) {
    const int32_t s = computed_simulation(points, p, S, status);
    if (s == 0 || failed_point(p)) continue;
    m2 += points.weights(p) / b * std::pow(column(s) - m, 2.0);
    m3 += points.weights(p) / b * std::pow(column(s) - m, 3.0);
  }
  return {m, m2, m3};
}

std::array<double, 3> UNCERTAIN_RESULTS::pmm_moments(int32_t S, const Array1<double>& column,
                                                     const Array1<int32_t>& status) {
  const MULTIVARIATE_SAMPLE& points = *sample;
  if (computed_count(points, S, status, column) != points.nb_points) {
    write_list() << "[WARNING] Des points n ont pas pu etre calcules pour une methode PMM. "
                    "Resultats non valables. Voir rapport.";
  }
  const double y0 = point_value(points, 1, S, column);
  double m = y0, m2 = 0.0, m3 = 0.0;
  for (int32_t k = 1; k <= points.nb_variables; ++k) {
    const double ya = point_value(points, 2 * k, S, column);
    const double yb = point_value(points, 2 * k + 1, S, column);
    const double wa = points.weights(2 * k);
    const double wb = points.weights(2 * k + 1);
    const double wc = points.central_point_weight(k);
    // Each term is added to the running sums in turn, as the formula reads.
    m = m + wa * (ya - y0) + wb * (yb - y0);
    const double o = wa * ya + wb * yb + wc * y0;
    m2 = m2 + wa * std::pow(ya - o, 2.0) + wb * std::pow(yb - o, 2.0) + wc * std::pow(y0 - o, 2.0);
    m3 = m3 + wa * std::pow(ya - o, 3.0) + wb * std::pow(yb - o, 3.0) + wc * std::pow(y0 - o, 3.0);
  }
  return {m, m2, m3};
}

std::array<double, 3> UNCERTAIN_RESULTS::srsm_moments(int32_t order, MULTIVARIATE_SAMPLE& draws,
                                                      int32_t S, const Array1<double>& column,
                                                      const Array1<int32_t>& status) {
  const MULTIVARIATE_SAMPLE& points = *sample;
  if (computed_count(points, S, status, column) != points.nb_points) {
    write_list() << "[WARNING] Des points n ont pas pu etre calcules pour une methode SRSM. "
                    "Resultats non valables. Voir rapport.";
  }
  Array1<double> y(points.nb_points);
  for (int32_t p = 1; p <= points.nb_points; ++p) y(p) = point_value(points, p, S, column);
  // The full polynomial of degree 2 (law 8) or 3 (law 9) in the variables.
  const int32_t law = order == 3 ? 9 : 8;
  const STOCHASTIC_PROPERTIES& variables = *points.properties;
  const int32_t N = draws.nb_points;
  Array2<double> z(N, 1);
  // A variable of no variance (a parameter held fixed, or a combination of perfectly
  // correlated ones) takes one value at every point and every draw: the surface's terms in it
  // repeat its other terms, and the normal equations of the fit are singular. The surface is
  // then fitted in the standard directions that vary, sampled at the draws' coordinates in
  // them; with none, every point and draw lies at the means and the surface is the constant
  // of least squares, the mean of the values.
  const std::vector<int32_t> kept = varying_directions(variables);
  if (static_cast<int32_t>(kept.size()) < variables.nb_variables) {
    if (kept.empty()) {
      double constant = 0.0;
      for (int32_t p = 1; p <= points.nb_points; ++p) constant += y(p);
      constant /= static_cast<double>(points.nb_points);
      for (int32_t d = 1; d <= N; ++d) z(d, 1) = constant;
    } else {
      FIT_POINTS reduced;
      reduced.fit_model_to_points(
          law, kept_columns(standard_coordinates(points.points, variables), kept), y, false);
      const Array2<double> at_rows =
          kept_columns(standard_coordinates(draws.points, variables), kept);
      Array1<double> at(static_cast<int32_t>(kept.size()));
      for (int32_t d = 1; d <= N; ++d) {
        for (int32_t k = 1; k <= at.size(); ++k) at(k) = at_rows(d, k);
        z(d, 1) = reduced.evaluate_fit_at_point(at).first;
      }
    }
    return surface_moments(z, draws);
  }
  FIT_POINTS fit;
  fit.fit_model_to_points(law, points.points, y, false);
  // In the variables' units the normal equations of the surface can be too ill-conditioned for
  // the fit's refinement steps (a mean far from zero against its standard deviation): the steps
  // then grow instead of dying out, and the fit ends on the iteration limit or on values that
  // are not numbers. The surface is then fitted in the standard coordinates of the points,
  // where its basis is of order one, and sampled at the standard coordinates of the draws.
  const bool standard = !fit_converged(fit);
  if (standard) {
    fit = FIT_POINTS();
    fit.fit_model_to_points(law, standard_coordinates(points.points, variables), y, false);
  }
  const Array2<double> at_rows =
      standard ? standard_coordinates(draws.points, variables) : Array2<double>();
  const Array2<double>& rows = standard ? at_rows : draws.points;
  Array1<double> at(draws.nb_variables);
  for (int32_t d = 1; d <= N; ++d) {
    for (int32_t k = 1; k <= draws.nb_variables; ++k) at(k) = rows(d, k);
    z(d, 1) = fit.evaluate_fit_at_point(at).first;
  }
  return surface_moments(z, draws);
}

}  // namespace nolt
