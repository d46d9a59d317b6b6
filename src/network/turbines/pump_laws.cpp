// The pump laws that the network program differentiates: the head equation's second
// derivatives, the smoothed two-factor curve and its sign-smoothed polynomials, and the
// relative-discharge constraint nQ/Qbep.

#include <algorithm>
#include <cmath>
#include <vector>

#include "network/turbines/pump.hpp"
#include "network/turbines/hyper_dual.hpp"
#include "numerics/logistic/logistic.hpp"

namespace nolt {
namespace {

// L(k z) with its first and second derivatives in z.
struct LOGISTIC_AT {
  double l = 0.0, l1 = 0.0, l2 = 0.0;
};

LOGISTIC_AT logistic_at(double k, double z) {
  LOGISTIC_1_PARAMETER f;
  f.logistic1_initialise(k);
  return {f.logistic1_value(z), f.logistic1_derivative(z), f.logistic1_second_derivative(z)};
}

// z^e with z^0 = 1, also at z = 0.
double power(double z, double e) { return e == 0.0 ? 1.0 : std::pow(z, e); }

// Smoothed polynomial: `smoothed_parity` is the parity of the powers that carry S(z).
void smoothed_polynomial(const Array1<double>& c, double k2, double z, double& value, double& d1,
                         double& d2, bool smoothing, int32_t smoothed_parity) {
  value = d1 = d2 = 0.0;
  const int32_t m = c.is_allocated() ? static_cast<int32_t>(c.size()) : 0;
  if (m < 1) return;
  const LOGISTIC_AT s = logistic_at(k2, z);
  double a = 0.0;
  for (int32_t j = 0; j < m; ++j) {
    const double cj = c(j + 1);
    const double fj = j;
    if (!smoothing || j % 2 != smoothed_parity) {
      value += cj * power(z, fj);
      if (j >= 1) d1 += cj * fj * power(z, fj - 1.0);
      if (j >= 2) d2 += cj * fj * (fj - 1.0) * power(z, fj - 2.0);
      continue;
    }
    a += 2.0 * cj * power(z, fj);
    value -= cj * power(z, fj);
    d1 = add_smoothed_term_derivative(d1, cj, z, {1.0, 1.0}, fj, k2, j == 0 ? 3 : 1, true);
    if (j == 0) {
      d2 += 2.0 * cj * s.l2;
    } else if (j == 1) {
      d2 += 2.0 * cj * (z * s.l2 + 2.0 * s.l1);
    } else {
      d2 += cj * ((2.0 * s.l - 1.0) * fj * (fj - 1.0) * power(z, fj - 2.0) +
                  4.0 * fj * power(z, fj - 1.0) * s.l1 + 2.0 * power(z, fj) * s.l2);
    }
  }
  if (smoothing) value += a * s.l;
}

}  // namespace

namespace {

// 2 L(u) - 1 of the logistic L(u) = 1 / (1 + exp(-u)), u = k p; flat beyond |u| = 709.
HYPER_DUAL smoothing_factor(HYPER_DUAL u) {
  if (std::fabs(u.v) > 709.0) return hyper_constant(u.v > 0.0 ? 1.0 : -1.0);
  const double l = 1.0 / (1.0 + std::exp(-u.v));
  return hyper_chain(u, 2.0 * l - 1.0, 2.0 * l * (1.0 - l), 2.0 * l * (1.0 - l) * (1.0 - 2.0 * l));
}

// The curve term of `type` at variable y with factor s (both carrying their perturbations).
HYPER_DUAL curve_term(double c, HYPER_DUAL s, HYPER_DUAL y, double n, double f, int32_t type,
                      bool smoothed) {
  const bool quotient = type == 2 || type == 4 || type == 6;
  const HYPER_DUAL point = quotient ? reciprocal(y) : y;
  const HYPER_DUAL factor = smoothing_factor((f * s) * point);
  switch (type) {
    case 1:
    case 2: {
      const HYPER_DUAL t = c * power_of(s * point, n);
      return smoothed ? t * factor : t;
    }
    case 3:
    case 4:
      return c * factor;
    case 5:
    case 6:
      return c * ((s * point) * factor);
    default:
      return hyper_constant(0.0);
  }
}

}  // namespace

double evaluate_pump_curve_terms(double sum, double c, double v,
                                 const std::array<double, 2>& factors, double n, double f,
                                 int32_t type, bool smoothed) {
  const HYPER_DUAL y{v, 1.0, 0.0, 0.0};
  return sum + curve_term(c, hyper_constant(factors[0] * factors[1]), y, n, f, type, smoothed).d1;
}

double evaluate_curve_term_second_derivative(double sum, double c, double v,
                                             const std::array<double, 2>& factors, double n,
                                             double f, int32_t type, bool smoothed) {
  const HYPER_DUAL y{v, 1.0, 1.0, 0.0};
  return sum + curve_term(c, hyper_constant(factors[0] * factors[1]), y, n, f, type, smoothed).d12;
}

double evaluate_curve_term_mixed_derivative(double sum, double c, const std::array<double, 2>& vw,
                                            double a, double n, double f, int32_t type,
                                            bool smoothed) {
  if (!smoothed && type >= 3) return sum;
  const HYPER_DUAL s = a * HYPER_DUAL{vw[0], 1.0, 0.0, 0.0};
  const HYPER_DUAL y{vw[1], 0.0, 1.0, 0.0};
  return sum + curve_term(c, s, y, n, f, type, smoothed).d12;
}

double add_smoothed_term_derivative(double acc, double c, double z, const std::array<double, 2>& s,
                                    double e, double p, int32_t form, bool smoothing) {
  const double s12 = s[0] * s[1];
  const double k = p * s12;
  switch (form) {
    case 1: {
      const double base = c * e * power(s12, e) * power(z, e - 1.0);
      if (!smoothing) return acc + base;
      const LOGISTIC_AT l = logistic_at(k, z);
      return acc - base + 2.0 * base * l.l + 2.0 * c * power(s12 * z, e) * l.l1;
    }
    case 2: {
      const double base = c * e * power(s12, e) * power(1.0 / z, e + 1.0);
      if (!smoothing) return acc - base;
      const LOGISTIC_AT l = logistic_at(k, 1.0 / z);
      return acc + base - 2.0 * base * l.l - 2.0 * c * power(s12 / z, e) * l.l1 / (z * z);
    }
    case 3:
      return smoothing ? acc + 2.0 * c * logistic_at(k, z).l1 : acc;
    case 4:
      return smoothing ? acc - 2.0 * c * logistic_at(k, 1.0 / z).l1 / (z * z) : acc;
    default:
      return acc;
  }
}

void PUMP_LINEAR::evaluate_odd_smoothed_polynomial(const Array1<double>& coefficients,
                                                   const std::array<double, 2>& steepness, double z,
                                                   double& value, double& d1, double& d2,
                                                   bool smoothing) const {
  smoothed_polynomial(coefficients, steepness[1], z, value, d1, d2, smoothing, 0);
}

void PUMP_LINEAR::evaluate_even_smoothed_polynomial(const Array1<double>& coefficients,
                                                    const std::array<double, 2>& steepness,
                                                    double z, double& value, double& d1, double& d2,
                                                    bool smoothing) const {
  smoothed_polynomial(coefficients, steepness[1], z, value, d1, d2, smoothing, 1);
}

double PUMP_LINEAR::guarded_bep_discharge() const {
  double b = bep_discharge;
  if (std::fabs(b) < 1e-7) b = b < 0.0 ? -1e-5 : 1e-5;
  return b;
}

double PUMP_LINEAR::step_opening_factor(int32_t t) const {
  if (opening_factor.size() < 1) return 1.0;
  if (single_opening_factor) return opening_factor(1);
  return opening_factor(std::clamp<int32_t>(t, 1, static_cast<int32_t>(opening_factor.size())));
}

void PUMP_LINEAR::evaluate_smoothed_curve(double& value, int32_t count, int32_t step,
                                          Array2<double>& gradient, Array2<double>& second,
                                          const Array1<double>& head_coeffs,
                                          const Array1<double>& size_coeffs,
                                          const std::array<double, 2>& steepness) {
  const int32_t rows = std::max({step - count + 1, count, 1});
  for (Array2<double>* a : {&gradient, &second}) {
    if (!a->is_allocated()) a->allocate(rows, derivative_capacity);
    a->fill(0.0);
  }
  value = 0.0;
  if (opening_factor.size() >= 1) opening_factor(1) = std::max(opening_factor(1), 0.0);
  const bool smoothing = !smoothing_off;
  const double k1 = steepness[0];
  const std::array<double, 2> size_pair{steepness[1], steepness[1]};
  const std::array<double, 2> head_pair{k1, k1};
  for (int32_t r = 1; r <= count; ++r) {
    const int32_t t = count == 1 ? step : r;
    double b = guarded_bep_discharge();
    const double unsigned_b = b;
    double p2 = 0.0, p2b = 0.0, p2bb = 0.0;
    evaluate_odd_smoothed_polynomial(size_coeffs, size_pair, b, p2, p2b, p2bb, smoothing);
    const double q = discharge(std::clamp<int32_t>(t, 1, static_cast<int32_t>(discharge.size())));
    const double s = sign_follows_flow && q < 0.0 ? -1.0 : 1.0;
    p2 *= s;
    p2bb *= s;
    b *= s;
    if (!single_opening_factor && t >= 1 && t <= opening_factor.size()) {
      opening_factor(t) = std::max(opening_factor(t), 0.0);
    }
    const double n = std::max(step_opening_factor(t), 0.0);
    const double f = relative_discharge_floor;
    // The Qbep unknown is the unsigned b: P1 reads b turned with the flow (b = s Qbep), so its
    // derivatives in the unknown carry s; P2 turned with the flow carries s in its slope too
    // (its value and curvature are turned above). A floor that holds b at nQ/f leaves P1 and
    // P2 at a b of their own, whose derivatives stand for those in the unknown.
    double p1_sign = s;
    double p2_slope = s * p2b;
    if (f < 0.0) {
      if (n * q / b < f) {
        b = n * q / f;
        evaluate_odd_smoothed_polynomial(size_coeffs, size_pair, b, p2, p2b, p2bb, smoothing);
        p1_sign = 1.0;
      } else {
        evaluate_odd_smoothed_polynomial(size_coeffs, size_pair, unsigned_b, p2, p2b, p2bb,
                                         smoothing);
      }
      p2_slope = p2b;
    }
    // P1 at x = nQ/b and its derivatives in Q, n and b by the chain rule through x.
    const double x = n * q / b;
    double p1 = 0.0, p1x = 0.0, p1xx = 0.0;
    evaluate_odd_smoothed_polynomial(head_coeffs, head_pair, x, p1, p1x, p1xx, smoothing);
    const double xq = n / b, xn = q / b, xb = -n * q / (b * b);
    const double xqn = 1.0 / b, xqb = -n / (b * b), xnb = -q / (b * b);
    const double xbb = 2.0 * n * q / (b * b * b);
    const double p1q = p1x * xq, p1n = p1x * xn, p1b = p1x * xb;
    const double p1qq = p1xx * xq * xq, p1nn = p1xx * xn * xn;
    const double p1qn = p1xx * xq * xn + p1x * xqn;
    const double p1bb = p1xx * xb * xb + p1x * xbb;
    const double p1qb = p1xx * xq * xb + p1x * xqb;
    const double p1nb = p1xx * xn * xb + p1x * xnb;

    value += p1 * p2;
    gradient(r, 1) = p1q * p2;
    second(r, 1) = p1qq * p2;
    if (opening_unknown > 0) {
      gradient(r, 2) = p1n * p2;
      second(r, 2) = p1nn * p2;
      second(r, 3) = p1qn * p2;
    }
    if (bep_unknown > 0) {
      // Derivatives in the unknown Qbep; with s = 1 they are those in b.
      const double p1u = p1_sign * p1b, p1qu = p1_sign * p1qb, p1nu = p1_sign * p1nb;
      gradient(r, 3) = p1u * p2 + p1 * p2_slope;
      second(r, 4) = p1bb * p2 + 2.0 * p1u * p2_slope + p1 * p2bb;
      second(r, 5) = p1qu * p2 + p1q * p2_slope;
      if (opening_unknown > 0) second(r, 6) = p1nu * p2 + p1n * p2_slope;
    }
  }
}

void PUMP_LINEAR::compute_pump_head_hessian(Array1<double>& values, Array1<int32_t>& rows,
                                            Array1<int32_t>& cols, int32_t& count, double& head,
                                            int32_t t) {
  for (int32_t i = 1; i <= derivative_capacity && i <= values.size(); ++i) values(i) = 0.0;
  count = 1;
  rows(1) = cols(1) = discharge_unknown;
  if (curve_type < 0) {
    if (opening_unknown > 0) {
      count = 3;
      rows(2) = cols(2) = opening_unknown;
      rows(3) = discharge_unknown;
      cols(3) = opening_unknown;
    }
    if (bep_unknown > 0) {
      rows(count + 1) = cols(count + 1) = bep_unknown;
      rows(count + 2) = discharge_unknown;
      cols(count + 2) = bep_unknown;
      count += 2;
      if (opening_unknown > 0) {
        ++count;
        rows(count) = opening_unknown;
        cols(count) = bep_unknown;
      }
    }
  }
  if (!in_operation) return;
  const int32_t k = std::clamp<int32_t>(t, 1, static_cast<int32_t>(discharge.size()));
  const double q = discharge(k);
  const Array1<double>& c = head_coefficients;
  if (curve_type == 3) {
    values(1) = 6.0 * cubic_coefficients[0] * q + 2.0 * cubic_coefficients[1];
  } else if (curve_type == 2) {
    const double x = std::fabs(3600.0 * q);
    head = c(3) - c(2) * std::pow(x, c(1));
    values(1) = -(c(1) - 1.0) * c(1) * c(2) * std::pow(x, c(1) - 2.0);
  } else if (curve_type >= 0) {
    if (head_coefficient_count == 1) count = 0;
    const double n = step_opening_factor(t);
    const double b = bep_discharge;
    const double x = std::fabs(n * q / b);
    double sum = 0.0;
    for (int32_t j = 0; j <= head_coefficient_count - 3; ++j) {
      sum += c(j + 3) * (j + 2.0) * (j + 1.0) * power(x, j);
    }
    double p2 = size_coefficient_count > 0 ? size_coefficients(1) : 1.0;
    for (int32_t j = 1; j <= size_coefficient_count - 1; ++j) {
      p2 += size_coefficients(j + 1) * std::pow(std::fabs(b), j);
    }
    values(1) = sum * p2;
  } else {
    // The guarded Qbep: a Qbep of 0 counts as +1e-5, so that a reverse flow is opposed to it.
    if (zero_when_opposed && guarded_bep_discharge() * q < 0.0) {
      values(1) = 0.0;
      return;
    }
    Array2<double> gradient, second;
    evaluate_smoothed_curve(head, 1, t, gradient, second, head_coefficients, size_coefficients,
                            {head_steepness, size_steepness});
    int32_t p = 1;
    values(1) = second(1, 1);
    if (opening_unknown > 0) {
      values(++p) = second(1, 2);
      values(++p) = second(1, 3);
    }
    if (bep_unknown > 0) {
      values(++p) = second(1, 4);
      values(++p) = second(1, 5);
      if (opening_unknown > 0) values(++p) = second(1, 6);
    }
  }
  if (negate_when_reversed && q < 0.0) {
    for (int32_t i = 1; i <= derivative_capacity && i <= values.size(); ++i) values(i) = -values(i);
  }
}

void PUMP_LINEAR::relative_discharge_gradient(double& value, int32_t& count,
                                              Array1<double>& gradient, Array1<int32_t>& cols,
                                              int32_t t) {
  for (int32_t i = 1; i <= derivative_capacity && i <= gradient.size(); ++i) gradient(i) = 0.0;
  if (!single_opening_factor && t >= 1 && t <= opening_factor.size()) {
    opening_factor(t) = std::max(opening_factor(t), 0.0);
  } else if (opening_factor.size() >= 1) {
    opening_factor(1) = std::max(opening_factor(1), 0.0);
  }
  const double n = std::max(step_opening_factor(t), 0.0);
  const double b = guarded_bep_discharge();
  const double q = discharge(std::clamp<int32_t>(t, 1, static_cast<int32_t>(discharge.size())));
  value = -(q * n / b);
  count = 2;
  cols(1) = discharge_unknown;
  gradient(1) = n / b;
  cols(2) = bep_unknown;
  gradient(2) = -q * n / (b * b);
  if (opening_unknown > 0) {
    count = 3;
    cols(3) = opening_unknown;
    gradient(3) = q / b;
  }
}

int32_t PUMP_LINEAR::relative_discharge_hessian(int32_t& count, Array1<double>& values,
                                                Array1<int32_t>& rows, Array1<int32_t>& cols,
                                                int32_t t) {
  for (int32_t i = 1; i <= derivative_capacity && i <= values.size(); ++i) values(i) = 0.0;
  if (!single_opening_factor && t >= 1 && t <= opening_factor.size()) {
    opening_factor(t) = std::max(opening_factor(t), 0.0);
  } else if (opening_factor.size() >= 1) {
    opening_factor(1) = std::max(opening_factor(1), 0.0);
  }
  const double n = std::max(step_opening_factor(t), 0.0);
  const double b = guarded_bep_discharge();
  const double q = discharge(std::clamp<int32_t>(t, 1, static_cast<int32_t>(discharge.size())));
  count = 0;
  const auto put = [&](int32_t r, int32_t c, double v) {
    ++count;
    rows(count) = r;
    cols(count) = c;
    values(count) = v;
  };
  if (bep_unknown > 0) {
    put(discharge_unknown, bep_unknown, -n / (b * b));
    put(bep_unknown, bep_unknown, 2.0 * q * n / (b * b * b));
  }
  if (opening_unknown > 0) {
    put(discharge_unknown, opening_unknown, 1.0 / b);
    if (bep_unknown > 0) put(opening_unknown, bep_unknown, -q / (b * b));
  }
  return count;
}

void PUMP_LINEAR::compute_pump_power_terms(const Array1<double>& scaling, double z,
                                           bool smoothing, double& a, double& b,
                                           double& c) const {
  evaluate_even_smoothed_polynomial(scaling, {aux_size_steepness, aux_size_steepness}, z, a, b, c,
                                    smoothing);
  if (scaling.size() >= 1) a -= 2.0 * scaling(1);
}

void PUMP_LINEAR::evaluate_pump_characteristic(double& total, int32_t first, int32_t last,
                                               Array2<double>& gradient, Array2<double>& second,
                                               const Array1<double>& coefficients,
                                               const Array1<double>& scaling, double f,
                                               bool value_only) {
  const int32_t rows = std::max(last - first + 1, 1);
  const int32_t columns = std::max(derivative_capacity, 6);
  if (!value_only) {
    for (Array2<double>* t : {&gradient, &second}) {
      if (!t->is_allocated() || t->size(1) < rows || t->size(2) < columns) {
        t->allocate(rows, columns);
      }
      t->fill(0.0);
    }
  }
  const bool smoothing = !smoothing_off;
  const bool with_x = opening_unknown > 0, with_z = bep_unknown > 0;
  double z = guarded_bep_discharge();
  double a = 0.0, b = 0.0, c = 0.0;
  compute_pump_power_terms(scaling, z, smoothing, a, b, c);
  const double first_b = b;
  const auto opening_at = [&](int32_t s) {
    if (opening_factor.size() < 1) return 1.0;
    const int32_t i = single_opening_factor
                          ? 1
                          : std::clamp<int32_t>(s, 1, static_cast<int32_t>(opening_factor.size()));
    opening_factor(i) = std::max(opening_factor(i), 0.0);
    return opening_factor(i);
  };
  double sign = 1.0;
  double sum = 0.0;
  // With the sign following the flow, z of each step is Qbep turned by the signs of the
  // discharges up to that step: the product at each row.
  std::vector<double> turned(static_cast<size_t>(rows), 1.0);
  double turn = 1.0;
  for (int32_t s = first; s <= last; ++s) {
    const int32_t i = s - first + 1;
    const double q =
        discharge.size() >= 1
            ? discharge(std::clamp<int32_t>(s, 1, static_cast<int32_t>(discharge.size())))
            : 0.0;
    if (sign_follows_flow) {
      sign = q < 0.0 ? -1.0 : 1.0;
      z *= sign;
      b = sign * first_b;
      turn *= sign;
      turned[static_cast<size_t>(i - 1)] = turn;
    }
    const bool left_out = zero_when_opposed && q * z < 0.0;
    const double x = opening_at(s);
    if (relative_discharge_floor < 0.0) {
      if (x * q / z < relative_discharge_floor) {
        z = x * q / relative_discharge_floor;
        compute_pump_power_terms(scaling, z, smoothing, a, b, c);
      } else {
        compute_pump_power_terms(scaling, bep_discharge, smoothing, a, b, c);
      }
    }
    if (left_out) continue;
    const double u = x * q / z;
    double phi = 0.0, d1 = 0.0, d2 = 0.0;
    evaluate_even_smoothed_polynomial(coefficients, {f, f}, u, phi, d1, d2, smoothing);
    sum += phi;
    if (value_only) continue;
    // Phi through u = x Q / z.
    const double uq = x / z, ux = q / z, uz = -x * q / (z * z);
    gradient(i, 1) = d1 * uq;
    second(i, 1) = d2 * uq * uq;
    if (with_x) {
      gradient(i, 2) = d1 * ux;
      second(i, 2) = d2 * ux * ux;
      second(i, 3) = d2 * uq * ux + d1 / z;
    }
    if (with_z) {
      gradient(i, 3) = d1 * uz;
      second(i, 4) = d2 * uz * uz + d1 * 2.0 * x * q / (z * z * z);
      second(i, 5) = d2 * uq * uz - d1 * x / (z * z);
      if (with_x) second(i, 6) = d2 * ux * uz - d1 * q / (z * z);
    }
  }
  if (!value_only) {
    // The scaled total a(z) V: its z derivatives take b V and c V once, on the first row.
    for (int32_t i = 1; i <= rows; ++i) {
      const double g1 = gradient(i, 1), g2 = gradient(i, 2), g3 = gradient(i, 3);
      for (int32_t k = 1; k <= 6; ++k) second(i, k) *= a;
      for (int32_t k = 1; k <= 3; ++k) gradient(i, k) *= a;
      if (!with_z) continue;
      const double once = i == 1 ? 1.0 : 0.0;
      if (sign_follows_flow && relative_discharge_floor >= 0.0) {
        // The derivatives in the unknown Qbep: a row's z moves with it by the row's product
        // of signs, the scaling w by its own slope and curvature at Qbep.
        const double t = turned[static_cast<size_t>(i - 1)];
        gradient(i, 3) = t * gradient(i, 3) + once * first_b * sum;
        second(i, 4) += once * c * sum + 2.0 * first_b * t * g3;
        second(i, 5) = t * second(i, 5) + first_b * g1;
        second(i, 6) = t * second(i, 6) + first_b * g2;
        continue;
      }
      gradient(i, 3) += once * b * sum;
      second(i, 4) += once * c * sum + 2.0 * b * g3;
      second(i, 5) += b * g1;
      second(i, 6) += b * g2;
      if (sign_follows_flow) gradient(i, 3) *= sign;
    }
  }
  total = a * sum;
}

}  // namespace nolt
