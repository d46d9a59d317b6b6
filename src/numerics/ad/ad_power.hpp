#pragma once
// Powers of FUNC: a FUNC to a constant exponent, a constant base to a FUNC, a FUNC to a FUNC.
// Float and integer operands are raised as the double they convert to (no integer-power loop).
// Every result has tag 0.

#include <cmath>
#include <cstdint>

#include "numerics/ad/ad_elementary.hpp"
#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/ad_types.hpp"

namespace nolt {

// x ** a. Exponent 0 gives the constant 1 and exponent 1 the copy of x, whatever x holds; a
// zero base gives 0 with zero derivatives (infinite ones below 2 are not formed), but for the
// exponent 2, whose Hessian there is 2 * grad x grad x^T.
inline FUNC power_func_real(const FUNC& x, double a) {
  if (a == 0.0) return detail::constant_func(1.0);
  if (a == 1.0) return detail::flag_copy(x);
  if (x.value == 0.0) {
    FUNC zero;
    if (a == 2.0 && hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        zero.hessian[k] = 2.0 * (x.gradient[detail::row0[k]] * x.gradient[detail::col0[k]]);
      }
    }
    return zero;
  }
  const double u = x.value;
  const double v = std::pow(u, a);
  if (!gradient_on()) return detail::constant_func(v);
  const double av = a * v;
  const double q = av / u;
  return detail::chain_result(
      v, [&](int k) { return q * x.gradient[k]; },
      [&](int k, int i, int j, const auto& G) {
        return ((a - 1.0) * (G[i] * x.gradient[j]) + av * x.hessian[k]) / u;
      });
}
inline FUNC power_func_real4(const FUNC& x, float a) { return power_func_real(x, a); }
inline FUNC power_func_int(const FUNC& x, int32_t a) { return power_func_real(x, a); }

// b ** y, with no special case: a base of 0 or below carries the IEEE results of log(b).
inline FUNC power_real_func(double b, const FUNC& y) {
  const double v = std::pow(b, y.value);
  if (!gradient_on()) return detail::constant_func(v);
  const double lb = std::log(b);
  const double q = lb * v;
  return detail::chain_result(
      v, [&](int k) { return q * y.gradient[k]; },
      [&](int k, int i, int j, const auto& G) {
        return lb * (y.hessian[k] * v + G[i] * y.gradient[j]);
      });
}
inline FUNC power_real4_func(float b, const FUNC& y) { return power_real_func(b, y); }
inline FUNC power_int_func(int32_t b, const FUNC& y) { return power_real_func(b, y); }

// x ** y = exp(log(x) * y); a base of value 0 or below gives the IEEE consequences.
inline FUNC power_func_func(const FUNC& x, const FUNC& y) {
  return detail::flag_copy(exp_func(multiply_func_func(log_func(x), y)));
}

inline FUNC pow(const FUNC& x, double a) { return power_func_real(x, a); }
inline FUNC pow(const FUNC& x, float a) { return power_func_real4(x, a); }
inline FUNC pow(const FUNC& x, int32_t a) { return power_func_int(x, a); }
inline FUNC pow(double b, const FUNC& y) { return power_real_func(b, y); }
inline FUNC pow(float b, const FUNC& y) { return power_real4_func(b, y); }
inline FUNC pow(int32_t b, const FUNC& y) { return power_int_func(b, y); }
inline FUNC pow(const FUNC& x, const FUNC& y) { return power_func_func(x, y); }

}  // namespace nolt
