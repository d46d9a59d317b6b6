#include "numerics/statistics/fit_points.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "numerics/statistics/fit_points_detail.hpp"

namespace nolt {

// ---- Law table -------------------------------------------------------------------------

namespace detail {

bool law_counts(int32_t kind, int32_t nvar, int32_t& n_params, int32_t& n_outputs,
                int32_t& offset) {
  int32_t p = 0;
  int32_t outs = 1;
  int32_t off = 0;
  switch (kind) {
    case 1:
      p = 3;
      break;
    case 2:
      p = 6;
      outs = 2;
      break;
    case 3:
      p = 8;
      outs = 2;
      break;
    case 4:
      p = 1;
      break;
    case 5:
      p = 9;
      break;
    case 6:
      p = 5;
      break;
    case 7:
      p = 6;
      break;
    case 8:
      p = hermite_chaos_term_count(nvar, 2);
      break;
    case 9:
      p = hermite_chaos_term_count(nvar, 3);
      break;
    case 10:
      p = 3;
      break;
    case 11:
      p = 3;
      break;
    default:
      if (kind <= -1 && kind >= -100) {
        p = 2 * (-kind + 1);
        outs = 2;
      } else if (kind <= -101 && kind >= -200) {
        p = 2 * (-kind - 100 + 1);
        outs = 2;
        off = -1;
      } else {
        return false;  // kind 0 and codes outside the table
      }
  }
  n_params = p;
  n_outputs = outs;
  offset = off;
  return true;
}

bool evaluate_law(int32_t kind, std::span<const double> x, std::span<double> p, double z,
                  double& f1, double& f2) {
  // One-variable laws use x1 only, the surface laws x1 and x2; a missing variable reads 0.
  const double x1 = x.size() >= 1 ? x[0] : 0.0;
  const double x2 = x.size() >= 2 ? x[1] : 0.0;
  const std::span<const double> pc(p.data(), p.size());
  switch (kind) {
    case 1:
      f1 = evaluate_quadratic_law(x1, pc);
      return true;
    case 2:
      std::tie(f1, f2) = evaluate_quadratic_pair_law(x1, pc);
      return true;
    case 3:
      std::tie(f1, f2) = evaluate_cubic_pair_law(x1, pc);
      return true;
    case 4:
      f1 = evaluate_power_law(x1, pc);
      return true;
    case 5:
      f1 = evaluate_biquadratic_law(x1, x2, pc);
      return true;
    case 6:
      f1 = evaluate_quadratic_sum_law(x1, x2, pc);
      return true;
    case 7:
      f1 = evaluate_quadratic_product_law(x1, x2, pc);
      return true;
    case 8:
      f1 = evaluate_hermite_chaos_law(x, pc, 2);
      return true;
    case 9:
      f1 = evaluate_hermite_chaos_law(x, pc, 3);
      return true;
    case 10:
      f1 = evaluate_negated_plane_law(x1, x2, pc);
      return true;
    case 11:
      f1 = evaluate_offset_power_law(x1, pc);
      return true;
    default:
      if (kind <= -1 && kind >= -100) {
        std::tie(f1, f2) = evaluate_polynomial_pair_law(x1, -kind, pc);
        return true;
      }
      if (kind <= -101 && kind >= -200) {
        std::tie(f1, f2) = evaluate_stationary_polynomial_pair_law(x1, -kind - 100, z, p);
        return true;
      }
      return false;
  }
}

double scaled(double v, double lo, double hi) {
  // A constant variable or value carries no information: it maps to 0.
  const double range = hi - lo;
  return range != 0.0 ? (v - lo) / range : 0.0;
}

}  // namespace detail

int32_t hermite_chaos_term_count(int32_t n, int32_t order) {
  if (n < 0) n = 0;
  int32_t count = 1 + 2 * n + n * (n - 1) / 2;
  if (order >= 3) count += n + n * (n - 1) + n * (n - 1) * (n - 2) / 6;
  return count;
}

double evaluate_quadratic_law(double x, std::span<const double> p) {
  return p[0] * x * x + p[1] * x + p[2];
}

std::pair<double, double> evaluate_quadratic_pair_law(double x, std::span<const double> p) {
  return {p[0] * x * x + p[1] * x + p[2], p[3] * x * x + p[4] * x + p[5]};
}

std::pair<double, double> evaluate_cubic_pair_law(double x, std::span<const double> p) {
  const double x2 = x * x;
  const double x3 = x2 * x;
  return {p[0] * x3 + p[1] * x2 + p[2] * x + p[3], p[4] * x3 + p[5] * x2 + p[6] * x + p[7]};
}

double evaluate_power_law(double x, std::span<const double> p) { return std::pow(x, p[0]); }

double evaluate_biquadratic_law(double x1, double x2, std::span<const double> p) {
  double f = 0.0;
  for (int32_t k = 1; k <= 9; ++k) f += p[k - 1] * compute_biquadratic_basis_term(x1, x2, k);
  return f;
}

double evaluate_quadratic_sum_law(double x1, double x2, std::span<const double> p) {
  return p[0] * x1 * x1 + p[1] * x1 + p[2] * x2 * x2 + p[3] * x2 + p[4];
}

double evaluate_quadratic_product_law(double x1, double x2, std::span<const double> p) {
  const double a = p[0] * x1 * x1 + p[1] * x1 + p[2];
  const double b = p[3] * x2 * x2 + p[4] * x2 + p[5];
  return a * b;
}

double evaluate_hermite_chaos_law(std::span<const double> x, std::span<const double> p,
                                  int32_t order) {
  const int32_t n = static_cast<int32_t>(x.size());
  std::vector<double> basis(static_cast<size_t>(hermite_chaos_term_count(n, order)));
  compute_hermite_chaos_basis(basis, n, x, order);
  double f = 0.0;
  const size_t terms = std::min(basis.size(), p.size());
  for (size_t k = 0; k < terms; ++k) f += p[k] * basis[k];
  return f;
}

double evaluate_negated_plane_law(double x1, double x2, std::span<const double> p) {
  return -(p[0] * x1 + p[1] * x2 + p[2]);
}

double evaluate_offset_power_law(double x, std::span<const double> p) {
  return p[2] - p[1] * std::pow(x, p[0]);
}

std::pair<double, double> evaluate_polynomial_pair_law(double x, int32_t degree,
                                                       std::span<const double> p) {
  const int32_t h = degree + 1;
  double f1 = 0.0;
  double f2 = 0.0;
  for (int32_t a = 1; a <= h; ++a) {
    const double power = std::pow(x, static_cast<double>(h - a));
    f1 += p[a - 1] * power;
    f2 += p[h + a - 1] * power;
  }
  return {f1, f2};
}

std::pair<double, double> evaluate_stationary_polynomial_pair_law(double x, int32_t degree,
                                                                  double z, std::span<double> p) {
  const int32_t h = degree + 1;
  double f1 = 0.0;
  for (int32_t i = 1; i <= h; ++i) f1 += p[i - 1] * std::pow(x, static_cast<double>(h - i));
  // B(i) = p(h + i); B(h - 1), the linear coefficient, is derived so that f2'(z) = 0.
  double* b = p.data() + h - 1;  // b[i] = B(i), 1-based
  b[h - 1] = 0.0;
  double f2 = 0.0;
  for (int32_t i = 1; i <= h; ++i) {
    const int32_t m = h - i;
    if (m == 1) continue;
    if (m == 0) {
      f2 += b[h];
    } else {
      const double zm1 = std::pow(z, static_cast<double>(m - 1));
      f2 += b[i] * (std::pow(x, static_cast<double>(m)) - m * zm1 * x);
      b[h - 1] -= m * b[i] * zm1;
    }
  }
  return {f1, f2};
}

// ---- FIT_POINTS: set-up, storage, evaluation -------------------------------------------

FIT_POINTS::~FIT_POINTS() { finalize_fit_points(); }

void FIT_POINTS::finalize_fit_points() {
  jacobian.deallocate();
  params.deallocate();
  points.deallocate();
  residuals.deallocate();
  values.deallocate();
  variable_bounds.deallocate();
}

void FIT_POINTS::init_fit_points(int32_t kind, const Array2<double>& point_rows,
                                 const Array1<double>& observed, std::optional<double> stationary,
                                 const Array1<double>* initial_params) {
  law_kind = kind;
  n_points = static_cast<int32_t>(point_rows.size(1));
  n_variables = static_cast<int32_t>(point_rows.size(2));
  // Kind 0 and codes outside the table keep the previous counts.
  if (detail::law_counts(kind, n_variables, n_params, n_outputs, param_count_offset)) {
    // Without an abscissa the stationary laws keep the one stored before.
    if (kind <= -101 && kind >= -200 && stationary) stationary_abscissa = *stationary;
  }
  allocate_fit_arrays();

  // Start parameters. The law reads n_params entries: a shorter vector is completed by 1.0.
  if (initial_params) {
    const int64_t given = initial_params->size();
    params.allocate(std::max<int64_t>(given, n_params));
    params.fill(1.0);
    std::copy(initial_params->begin(), initial_params->end(), params.begin());
  } else {
    params.fill(1.0);
  }

  // Values fill the rows of the fit (N n_outputs); missing ones read 0, extra ones are cut.
  const int64_t rows = values.size();
  const int64_t given = std::min<int64_t>(observed.size(), rows);
  const double* obs = observed.data();
  const int64_t np = n_points;
  const int64_t nv = n_variables;
  if (!normalise) {
    std::fill(values.begin(), values.end(), 0.0);
    std::copy(obs, obs + given, values.begin());
    std::copy(point_rows.begin(), point_rows.end(), points.begin());
    return;
  }
  // Scaling to [0, 1]: values by their own range, each variable by its column's range.
  double lo = DBL_MAX;
  double hi = -DBL_MAX;
  for (int64_t k = 0; k < observed.size(); ++k) {
    lo = std::min(lo, obs[k]);
    hi = std::max(hi, obs[k]);
  }
  value_min = lo;
  value_max = hi;
  std::fill(values.begin(), values.end(), 0.0);
  for (int64_t k = 0; k < given; ++k) values.data()[k] = detail::scaled(obs[k], lo, hi);
  const double* src = point_rows.data();
  for (int64_t j = 0; j < nv; ++j) {
    double vlo = DBL_MAX;
    double vhi = -DBL_MAX;
    for (int64_t i = 0; i < np; ++i) {
      vlo = std::min(vlo, src[i + np * j]);
      vhi = std::max(vhi, src[i + np * j]);
    }
    variable_bounds(j + 1, 1) = vlo;
    variable_bounds(j + 1, 2) = vhi;
    for (int64_t i = 0; i < np; ++i) {
      points(i + 1, j + 1) = detail::scaled(src[i + np * j], vlo, vhi);
    }
  }
}

void FIT_POINTS::allocate_fit_arrays() {
  const int64_t rows = static_cast<int64_t>(n_points) * n_outputs;
  const int64_t cols = static_cast<int64_t>(n_params) + param_count_offset;
  jacobian.deallocate();
  jacobian.allocate(std::max<int64_t>(rows, 0), std::max<int64_t>(cols, 0));
  params.deallocate();
  params.allocate(std::max(n_params, 0));
  points.deallocate();
  points.allocate(std::max(n_points, 0), std::max(n_variables, 0));
  residuals.deallocate();
  residuals.allocate(std::max<int64_t>(rows, 0));
  values.deallocate();
  values.allocate(std::max<int64_t>(rows, 0));
  variable_bounds.deallocate();
  variable_bounds.allocate(std::max(n_variables, 0), 2);
}

void FIT_POINTS::evaluate_fit_model(Array1<double>* parameters) {
  Array1<double>& in_use = parameters ? *parameters : params;
  // The law reads n_params entries: a shorter vector is read through a copy completed by 0.
  Array1<double> padded;
  Array1<double>* p = &in_use;
  if (in_use.size() < n_params) {
    padded.allocate(n_params);
    std::copy(in_use.begin(), in_use.end(), padded.begin());
    p = &padded;
  }
  const int64_t np = n_points;
  const int64_t nv = n_variables;
  if (residuals.size() < np * n_outputs || points.size(1) < np || points.size(2) < nv) return;
  std::vector<double> x(static_cast<size_t>(nv));
  for (int64_t i = 1; i <= np; ++i) {
    for (int64_t j = 1; j <= nv; ++j) x[j - 1] = points(i, j);
    double f1 = 0.0;
    double f2 = 0.0;
    if (!detail::evaluate_law(law_kind, x, p->span(), stationary_abscissa, f1, f2)) return;
    residuals(i) = values(i) - f1;
    if (n_outputs == 2) residuals(np + i) = values(np + i) - f2;
  }
  if (p == &padded) std::copy(padded.begin(), padded.begin() + in_use.size(), in_use.begin());
}

}  // namespace nolt
