#pragma once
// The one-argument functions of FUNC: value from the maths library, gradient and packed Hessian
// by the chain rule under the current order. Every result has tag 0.
//
// Notation of the rules: x and g, H the argument's value, gradient and Hessian; v and G the
// result's value and gradient. Each function gives its factors and its gradient and Hessian
// entries to the shared chain-rule step; the factors are formed only when the order asks for a
// gradient (it never asks for a Hessian without one).

#include <cmath>

#include "numerics/ad/ad_types.hpp"

namespace nolt {

namespace detail {
// sin and cos, whose second derivative is minus the function: G = b g, H = b H - v g g^T.
inline FUNC trigonometric_rule(const FUNC& f, double v, double b) {
  return chain_result(
      v, [&](int k) { return b * f.gradient[k]; },
      [&](int k, int i, int j, const auto&) {
        return b * f.hessian[k] - v * (f.gradient[i] * f.gradient[j]);
      });
}
// sinh and cosh, whose second derivative is the function: G = u g, H = v g g^T + u H.
inline FUNC hyperbolic_rule(const FUNC& f, double v, double u) {
  return chain_result(
      v, [&](int k) { return u * f.gradient[k]; },
      [&](int k, int i, int j, const auto&) {
        return v * (f.gradient[i] * f.gradient[j]) + u * f.hessian[k];
      });
}
}  // namespace detail

// Negated below 0 (strictly); 0, -0 and NaN are copied, so the derivatives keep their sign.
inline FUNC abs_func(const FUNC& f) {
  return f.value < 0.0 ? detail::negated_with_value(f, -f.value) : detail::flag_copy(f);
}

// The factors sin(acos x) and cos(asin x) stand for sqrt(1 - x^2).
inline FUNC acos_func(const FUNC& f) {
  const double x = f.value;
  const double v = std::acos(x);
  if (!gradient_on()) return detail::constant_func(v);
  const double s = std::sin(v);
  return detail::chain_result(
      v, [&](int k) { return -(f.gradient[k] / s); },
      [&](int k, int i, int j, const auto& G) {
        return -((f.hessian[k] + x * (G[i] * G[j])) / s);
      });
}

inline FUNC asin_func(const FUNC& f) {
  const double x = f.value;
  const double v = std::asin(x);
  if (!gradient_on()) return detail::constant_func(v);
  const double w = std::cos(v);
  return detail::chain_result(
      v, [&](int k) { return f.gradient[k] / w; },
      [&](int k, int i, int j, const auto& G) { return (f.hessian[k] + x * (G[i] * G[j])) / w; });
}

inline FUNC atan_func(const FUNC& f) {
  const double x = f.value;
  const double v = std::atan(x);
  if (!gradient_on()) return detail::constant_func(v);
  const double b = 1.0 / (x * x + 1.0);
  return detail::chain_result(
      v, [&](int k) { return b * f.gradient[k]; },
      [&](int k, int i, int j, const auto& G) {
        return b * f.hessian[k] - (2.0 * x) * (G[i] * G[j]);
      });
}

inline FUNC cos_func(const FUNC& f) {
  const double x = f.value;
  const double v = std::cos(x);
  if (!gradient_on()) return detail::constant_func(v);
  return detail::trigonometric_rule(f, v, -std::sin(x));
}

inline FUNC cosh_func(const FUNC& f) {
  const double x = f.value;
  const double v = std::cosh(x);
  if (!gradient_on()) return detail::constant_func(v);
  return detail::hyperbolic_rule(f, v, std::sinh(x));
}

inline FUNC exp_func(const FUNC& f) {
  const double v = std::exp(f.value);
  if (!gradient_on()) return detail::constant_func(v);
  return detail::chain_result(
      v, [&](int k) { return v * f.gradient[k]; },
      [&](int k, int i, int j, const auto& G) { return v * f.hessian[k] + f.gradient[i] * G[j]; });
}

inline FUNC log_func(const FUNC& f) {
  const double x = f.value;
  const double v = std::log(x);
  if (!gradient_on()) return detail::constant_func(v);
  return detail::chain_result(
      v, [&](int k) { return f.gradient[k] / x; },
      [&](int k, int i, int j, const auto& G) { return f.hessian[k] / x - G[i] * G[j]; });
}

// log10 as log times 1 / ln 10, the factor formed by one division.
inline FUNC log10_func(const FUNC& f) {
  return detail::scaled(log_func(f), 1.0 / 2.302585092994046);
}

inline FUNC sin_func(const FUNC& f) {
  const double x = f.value;
  const double v = std::sin(x);
  if (!gradient_on()) return detail::constant_func(v);
  return detail::trigonometric_rule(f, v, std::cos(x));
}

inline FUNC sinh_func(const FUNC& f) {
  const double x = f.value;
  const double v = std::sinh(x);
  if (!gradient_on()) return detail::constant_func(v);
  return detail::hyperbolic_rule(f, v, std::cosh(x));
}

inline FUNC sqrt_func(const FUNC& f) {
  const double x = f.value;
  const double v = std::sqrt(x);
  if (!gradient_on()) return detail::constant_func(v);
  const double a = 0.5 / std::sqrt(x);
  return detail::chain_result(
      v, [&](int k) { return a * f.gradient[k]; },
      [&](int k, int i, int j, const auto& G) { return (0.5 * f.hessian[k] - G[i] * G[j]) / v; });
}

inline FUNC tan_func(const FUNC& f) {
  const double v = std::tan(f.value);
  if (!gradient_on()) return detail::constant_func(v);
  const double d = v * v + 1.0;
  return detail::chain_result(
      v, [&](int k) { return d * f.gradient[k]; },
      [&](int k, int i, int j, const auto& G) {
        return d * f.hessian[k] + (2.0 * v) * (f.gradient[i] * G[j]);
      });
}

inline FUNC tanh_func(const FUNC& f) {
  const double v = std::tanh(f.value);
  if (!gradient_on()) return detail::constant_func(v);
  const double s = 1.0 - v * v;
  return detail::chain_result(
      v, [&](int k) { return s * f.gradient[k]; },
      [&](int k, int i, int j, const auto& G) {
        return s * f.hessian[k] - (2.0 * v) * (f.gradient[i] * G[j]);
      });
}

inline FUNC abs(const FUNC& f) { return abs_func(f); }
inline FUNC acos(const FUNC& f) { return acos_func(f); }
inline FUNC asin(const FUNC& f) { return asin_func(f); }
inline FUNC atan(const FUNC& f) { return atan_func(f); }
inline FUNC cos(const FUNC& f) { return cos_func(f); }
inline FUNC cosh(const FUNC& f) { return cosh_func(f); }
inline FUNC exp(const FUNC& f) { return exp_func(f); }
inline FUNC log(const FUNC& f) { return log_func(f); }
inline FUNC log10(const FUNC& f) { return log10_func(f); }
inline FUNC sin(const FUNC& f) { return sin_func(f); }
inline FUNC sinh(const FUNC& f) { return sinh_func(f); }
inline FUNC sqrt(const FUNC& f) { return sqrt_func(f); }
inline FUNC tan(const FUNC& f) { return tan_func(f); }
inline FUNC tanh(const FUNC& f) { return tanh_func(f); }

}  // namespace nolt
