// The least-squares fit of a FIT_POINTS problem: Gauss-Newton iterations on the normal
// equations (or on the square system itself when there are as many rows as free
// parameters), solved by LU factorisation with partial pivoting, with a step search by
// halving for the laws that are nonlinear in their parameters.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/statistics/fit_points.hpp"
#include "numerics/statistics/fit_points_detail.hpp"

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv,
                       double* b, const int* ldb, int* info);

namespace nolt {

namespace {

constexpr double smallest_step_factor = 1e-10;

bool is_stationary_pair(int32_t kind) { return kind <= -101 && kind >= -200; }
bool searches_step(int32_t kind) { return kind == 4 || kind == 7 || kind == 11; }

double sum_of_squares(const Array1<double>& r) {
  double s = 0.0;
  for (double v : r) s += v * v;
  return s;
}

}  // namespace

// ---- Stand-alone derivative functions ----------------------------------------------------

void compute_hermite_chaos_basis(std::span<double> basis, int32_t n_variables,
                                 std::span<const double> point, int32_t order) {
  const int32_t n = std::max(n_variables, 0);
  const auto x = [&](int32_t j) {
    return j <= static_cast<int32_t>(point.size()) ? point[j - 1] : 0.0;
  };
  size_t k = 0;
  const auto put = [&](double v) {
    if (k < basis.size()) basis[k] = v;
    ++k;
  };
  put(1.0);
  for (int32_t j = 1; j <= n; ++j) put(x(j));
  for (int32_t j = 1; j <= n; ++j) put(x(j) * x(j) - 1.0);
  for (int32_t j = 1; j <= n - 1; ++j) {
    for (int32_t l = j + 1; l <= n; ++l) put(x(j) * x(l));
  }
  if (order < 3) return;
  for (int32_t j = 1; j <= n; ++j) put(x(j) * x(j) * x(j) - 3.0 * x(j));
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t l = 1; l <= n; ++l) {
      if (l != j) put(x(j) * (x(l) * x(l) - 1.0));
    }
  }
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t l = j + 1; l <= n; ++l) {
      for (int32_t m = l + 1; m <= n; ++m) put(x(j) * x(l) * x(m));
    }
  }
}

double compute_quadratic_product_derivative(double x1, double x2, std::span<const double> p,
                                            int32_t k) {
  const double a = p[0] * x1 * x1 + p[1] * x1 + p[2];
  const double b = p[3] * x2 * x2 + p[4] * x2 + p[5];
  switch (k) {
    case 1:
      return x1 * x1 * b;
    case 2:
      return x1 * b;
    case 3:
      return b;
    case 4:
      return x2 * x2 * a;
    case 5:
      return x2 * a;
    case 6:
      return a;
    default:
      return 0.0;
  }
}

double compute_biquadratic_basis_term(double x1, double x2, int32_t k) {
  switch (k) {
    case 1:
      return x1 * x1;
    case 2:
      return x1;
    case 3:
      return x2 * x2;
    case 4:
      return x2;
    case 5:
      return x1 * x1 * x2 * x2;
    case 6:
      return x1 * x1 * x2;
    case 7:
      return x1 * x2 * x2;
    case 8:
      return x1 * x2;
    case 9:
      return 1.0;
    default:
      return 0.0;
  }
}

double compute_quadratic_sum_basis_term(double x1, double x2, int32_t k) {
  switch (k) {
    case 1:
      return x1 * x1;
    case 2:
      return x1;
    case 3:
      return x2 * x2;
    case 4:
      return x2;
    case 5:
      return 1.0;
    default:
      return 0.0;
  }
}

double compute_power_law_derivative(double x, double p) {
  return x == 0.0 ? 0.0 : std::pow(x, p) * std::log(x);
}

double compute_offset_power_law_derivative(double x, double p1, double p2) {
  return x == 0.0 ? 0.0 : -p2 * std::pow(x, p1) * std::log(x);
}

double compute_polynomial_derivative(double x, std::span<const double> c) {
  const int64_t n = static_cast<int64_t>(c.size());
  if (n < 2) return 0.0;
  double d = 0.0;
  for (int64_t i = 1; i <= n - 1; ++i) {
    d += static_cast<double>(n - i) * c[i - 1] * std::pow(x, static_cast<double>(n - i - 1));
  }
  return d;
}

// ---- The derivative matrix ---------------------------------------------------------------

void FIT_POINTS::assemble_fit_jacobian() {
  jacobian.fill(0.0);
  const int64_t np = n_points;
  const int64_t nv = n_variables;
  const int64_t cols = jacobian.size(2);
  if (jacobian.size(1) < np * n_outputs || points.size(1) < np) return;
  const int32_t kind = law_kind;
  const int64_t P = n_params;
  // The law reads n_params parameters; a shorter vector reads 0 beyond its end.
  std::vector<double> p(static_cast<size_t>(std::max<int64_t>(P, 0)), 0.0);
  std::copy_n(params.begin(), std::min<int64_t>(params.size(), P), p.begin());
  std::vector<double> x(static_cast<size_t>(std::max<int64_t>(nv, 0)));
  std::vector<double> basis;
  // Entries beyond the matrix's columns are dropped (they cannot occur for a consistent set-up).
  const auto set = [&](int64_t row, int64_t col, double v) {
    if (col >= 1 && col <= cols) jacobian(row, col) = v;
  };
  for (int64_t i = 1; i <= np; ++i) {
    for (int64_t j = 1; j <= nv; ++j) x[j - 1] = points(i, j);
    const double x1 = nv >= 1 ? x[0] : 0.0;
    const double x2 = nv >= 2 ? x[1] : 0.0;
    const int64_t r2 = np + i;  // second-output row of point i
    switch (kind) {
      case 1:
        set(i, 1, x1 * x1);
        set(i, 2, x1);
        set(i, 3, 1.0);
        break;
      case 2:
        for (int64_t off : {int64_t{0}, int64_t{3}}) {
          const int64_t row = off == 0 ? i : r2;
          set(row, off + 1, x1 * x1);
          set(row, off + 2, x1);
          set(row, off + 3, 1.0);
        }
        break;
      case 3:
        for (int64_t off : {int64_t{0}, int64_t{4}}) {
          const int64_t row = off == 0 ? i : r2;
          set(row, off + 1, x1 * x1 * x1);
          set(row, off + 2, x1 * x1);
          set(row, off + 3, x1);
          set(row, off + 4, 1.0);
        }
        break;
      case 4:
        set(i, 1, x1 == 0.0 ? 0.0 : std::pow(x1, p[0]) * std::log(x1));
        break;
      case 5:
        for (int64_t k = 1; k <= P; ++k)
          set(i, k, compute_biquadratic_basis_term(x1, x2, static_cast<int32_t>(k)));
        break;
      case 6:
        set(i, 1, x1 * x1);
        set(i, 2, x1);
        set(i, 3, x2 * x2);
        set(i, 4, x2);
        set(i, 5, 1.0);
        break;
      case 7:
        for (int64_t k = 1; k <= P; ++k) {
          set(i, k, compute_quadratic_product_derivative(x1, x2, p, static_cast<int32_t>(k)));
        }
        break;
      case 8:
      case 9:
        basis.assign(static_cast<size_t>(std::max<int64_t>(P, 0)), 0.0);
        compute_hermite_chaos_basis(basis, n_variables, x, kind == 8 ? 2 : 3);
        for (int64_t k = 1; k <= P; ++k) set(i, k, basis[k - 1]);
        break;
      case 10:
        set(i, 1, -x1);
        set(i, 2, -x2);
        set(i, 3, -1.0);
        break;
      case 11: {
        const double power = std::pow(x1, p[0]);
        set(i, 1, x1 == 0.0 ? 0.0 : -p[1] * power * std::log(x1));
        set(i, 2, -power);
        set(i, 3, 1.0);
        break;
      }
      default:
        if (kind <= -1 && kind >= -100) {
          const int64_t q = -kind;
          const int64_t half = P / 2;
          for (int64_t a = 1; a <= half; ++a) {
            const double power = std::pow(x1, static_cast<double>(q - a + 1));
            set(i, a, power);
            set(r2, half + a, power);
          }
        } else if (is_stationary_pair(kind)) {
          const int64_t h = -kind - 100 + 1;
          const double z = stationary_abscissa;
          for (int64_t a = 1; a <= h; ++a) set(i, a, std::pow(x1, static_cast<double>(h - a)));
          for (int64_t k = 1; k <= h - 2; ++k) {
            const int64_t m = h - k;
            set(r2, h + k,
                std::pow(x1, static_cast<double>(m)) -
                    static_cast<double>(m) * std::pow(z, static_cast<double>(m - 1)) * x1);
          }
          set(r2, 2 * h - 1, 1.0);
        }
        // Kind 0 and codes above 11: the matrix stays zero.
        break;
    }
  }
}

// ---- The fit -----------------------------------------------------------------------------

void FIT_POINTS::fit_model_to_points(int32_t kind, const Array2<double>& point_rows,
                                     const Array1<double>& observed, bool normalise_data,
                                     std::optional<double> stationary,
                                     const Array1<double>* initial_params,
                                     std::optional<double> step_tolerance,
                                     std::optional<double> change_tolerance) {
  // The set-up already sees the flag.
  normalise = normalise_data;
  init_fit_points(kind, point_rows, observed, stationary, initial_params);

  const double tol_step = step_tolerance.value_or(1e-12);
  const double tol_change = change_tolerance.value_or(1e-10);
  const int32_t m = n_params + param_count_offset;
  const int64_t rows = static_cast<int64_t>(n_points) * n_outputs;
  iteration_count = 0;
  if (!(tol_step < 1.0 && tol_change < 1.0)) return;

  // The solver needs its dimensions at least 1, even for an empty system.
  const int order = std::max(m, 0);
  const int ld = std::max(order, 1);
  const int one = 1;
  double prev = 1.0;
  double crit = 0.0;
  double change = 0.0;
  do {
    evaluate_fit_model();
    const double s0 = sum_of_squares(residuals);
    assemble_fit_jacobian();

    // Temporaries of the iteration.
    std::vector<double> a(static_cast<size_t>(ld) * ld, 0.0);
    std::vector<double> b(static_cast<size_t>(ld), 0.0);
    std::vector<int> pivots(static_cast<size_t>(ld), 0);
    const int64_t jr = jacobian.size(1);
    const int64_t jc = jacobian.size(2);
    if (rows != m) {
      // Normal equations: A = J^T J, b = J^T r.
      for (int64_t c1 = 1; c1 <= std::min<int64_t>(order, jc); ++c1) {
        for (int64_t c2 = 1; c2 <= std::min<int64_t>(order, jc); ++c2) {
          double s = 0.0;
          for (int64_t r = 1; r <= jr; ++r) s += jacobian(r, c1) * jacobian(r, c2);
          a[static_cast<size_t>((c1 - 1) + order * (c2 - 1))] = s;
        }
        double s = 0.0;
        for (int64_t r = 1; r <= std::min(jr, residuals.size()); ++r) {
          s += jacobian(r, c1) * residuals(r);
        }
        b[static_cast<size_t>(c1 - 1)] = s;
      }
    } else {
      // As many rows as free parameters: J d = r solved directly.
      std::copy(jacobian.begin(), jacobian.end(), a.begin());
      std::copy(residuals.begin(), residuals.end(), b.begin());
    }
    int status = 0;
    dgesv_(&order, &one, a.data(), &ld, pivots.data(), b.data(), &ld, &status);

    // The step measure: the sum of the increments' absolute values.
    double norm = 0.0;
    for (int32_t k = 0; k < order; ++k) norm += std::fabs(b[static_cast<size_t>(k)]);
    double alpha = 1.0;
    const int32_t P = n_params;
    const auto d = [&](int32_t k) {
      return k >= 1 && k <= order ? b[static_cast<size_t>(k - 1)] : 0.0;
    };

    if (status != 0) {
      write_list() << static_cast<int32_t>(status) << " attention, mauvais calage !";
      if (pause_enabled()) write_list() << "Appuyer sur Entrée pour continuer";
      wait_for_enter();
    } else if (is_stationary_pair(law_kind)) {
      // The derived coefficient P - 1 has no column: the last increment goes to P.
      for (int32_t k = 1; k <= P - 2; ++k) params(k) += d(k);
      if (P >= 1) params(P) += d(P - 1);
    } else if (!searches_step(law_kind)) {
      for (int32_t k = 1; k <= std::min<int64_t>(P, params.size()); ++k) params(k) += d(k);
    } else if (norm > tol_step && std::fabs(norm - prev) > tol_change) {
      // Step search: halve the step until the sum of squares does not exceed S0.
      Array1<double> trial(P);
      const auto try_step = [&](double factor) {
        for (int32_t k = 1; k <= P; ++k) trial(k) = params(k) + factor * d(k);
        evaluate_fit_model(&trial);
        return sum_of_squares(residuals);
      };
      double s = try_step(alpha);
      while (s > s0 && alpha > smallest_step_factor) {
        alpha *= 0.5;
        s = try_step(alpha);
      }
      if (alpha <= smallest_step_factor) {
        write_list() << "Module Fitting : Incapable de trouver une meilleure solution "
                        "(alpha<= 1E-10) !!";
        write_list() << "==> Sortie forcee ... ";
        return;
      }
      for (int32_t k = 1; k <= P; ++k) params(k) += alpha * d(k);
    } else {
      for (int32_t k = 1; k <= P; ++k) params(k) += d(k);
    }

    crit = alpha * norm;
    change = std::fabs(crit - prev);
    prev = crit;
    ++iteration_count;
  } while (crit > tol_step && change > tol_change && iteration_count < fit_iteration_limit);
}

// ---- The fitted law at one point ---------------------------------------------------------

std::pair<double, double> FIT_POINTS::evaluate_fit_at_point(const Array1<double>& point) {
  const int64_t nv = std::max(n_variables, 0);
  // Missing coordinates read 0.
  std::vector<double> x(static_cast<size_t>(nv), 0.0);
  std::copy_n(point.begin(), std::min<int64_t>(point.size(), nv), x.begin());
  if (normalise && variable_bounds.size(1) >= nv) {
    for (int64_t j = 1; j <= nv; ++j) {
      x[j - 1] = detail::scaled(x[j - 1], variable_bounds(j, 1), variable_bounds(j, 2));
    }
  }
  double f1 = 0.0;
  double f2 = 0.0;
  if (params.size() >= n_params) {
    detail::evaluate_law(law_kind, x, params.span(), stationary_abscissa, f1, f2);
  }
  if (normalise) {
    f1 = f1 * (value_max - value_min) + value_min;
    f2 = f2 * (value_max - value_min) + value_min;
  }
  return {f1, f2};
}

void compute_fit_confidence_band(Array1<double>& fitted, FIT_POINTS& fit,
                                 const Array2<double>& rows) {
  const int64_t n = rows.size(1);
  fitted.allocate(n);
  Array1<double> at(rows.size(2));
  for (int64_t r = 1; r <= n; ++r) {
    for (int64_t k = 1; k <= at.size(); ++k) at(k) = rows(r, k);
    fitted(r) = fit.evaluate_fit_at_point(at).first;
  }
}

}  // namespace nolt
