#pragma once
// Sign transfer and power-of-two scaling of FUNC; results have tag 0.

#include <cmath>
#include <cstdint>

#include "numerics/ad/ad_elementary.hpp"
#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/ad_types.hpp"

namespace nolt {

// |a| negated when b is below 0 (strictly: -0 and NaN leave it positive); only b's value counts.
inline FUNC sign_func_real(const FUNC& a, double b) {
  const FUNC t = abs_func(a);
  if (b < 0.0) return negate_func(t);
  return t;
}
inline FUNC sign_func_func(const FUNC& a, const FUNC& b) { return sign_func_real(a, b.value); }
// A plain number: b's derivatives play no part.
inline double sign_real_func(double a, const FUNC& b) {
  const double magnitude = std::fabs(a);
  return b.value < 0.0 ? -magnitude : magnitude;
}

// x * 2^n, each part scaled exactly (unless it overflows or becomes subnormal).
inline FUNC scale_func_int(const FUNC& x, int32_t n) {
  const double value = std::scalbn(x.value, n);
  if (!gradient_on()) return detail::constant_func(value);
  return detail::chain_result(
      value, [&](int k) { return std::scalbn(x.gradient[k], n); },
      [&](int k, int, int, const auto&) { return std::scalbn(x.hessian[k], n); });
}

inline FUNC sign(const FUNC& a, const FUNC& b) { return sign_func_func(a, b); }
inline double sign(double a, const FUNC& b) { return sign_real_func(a, b); }
inline FUNC sign(const FUNC& a, double b) { return sign_func_real(a, b); }
inline FUNC scale(const FUNC& x, int32_t n) { return scale_func_int(x, n); }

}  // namespace nolt
