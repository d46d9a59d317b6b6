#pragma once
// atan2, dim, mod, modulo and nearest with FUNC operands. A number that takes part as a FUNC is
// the constant FUNC of that number; every FUNC result has tag 0.

#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/ad/ad_elementary.hpp"
#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/ad_types.hpp"

namespace nolt {

namespace detail {
// The whole number of times p went into a, from q = (a - r) / p. In exact arithmetic q is that
// whole number; in double it may fall a rounding short of it (2.9999999999999996 for
// mod(10, 2.8)), so it is taken to the nearest whole number: truncating would make n one too
// small and the derivative with respect to p wrong. A quotient that rounds to zero gives +0, so
// the derivatives keep the signed zeros of a - 0 p; a NaN stays NaN (p = 0).
inline double whole_quotient(double q) { return std::round(q) + 0.0; }

// a - n p with n the whole quotient behind the remainder r.
inline FUNC remainder_func(const FUNC& a, const FUNC& p, double r) {
  if (!gradient_on()) return constant_func(r);
  const double n = whole_quotient((a.value - r) / p.value);
  return chain_result(
      r, [&](int k) { return a.gradient[k] - n * p.gradient[k]; },
      [&](int k, int, int, const auto&) { return a.hessian[k] - n * p.hessian[k]; });
}

inline double modulo_value(double a, double p) { return a - p * std::floor(a / p); }

// Toward plus infinity when the sign bit of s is clear, toward minus infinity when it is set.
inline double nearest_value(double x, double s) {
  return std::nextafter(x, std::signbit(s) ? -std::numeric_limits<double>::infinity()
                                           : std::numeric_limits<double>::infinity());
}
}  // namespace detail

// Derivatives of atan(y * (1 / x)); the value from the two-argument arc tangent (its quadrant).
inline FUNC atan2_func_func(const FUNC& y, const FUNC& x) {
  FUNC r = atan_func(multiply_func_func(y, divide_real_func(1.0, x)));
  r.value = std::atan2(y.value, x.value);
  return r;
}
inline FUNC atan2_real_func(double y, const FUNC& x) {
  return atan2_func_func(detail::constant_func(y), x);
}
inline FUNC atan2_func_real(const FUNC& y, double x) {
  return atan2_func_func(y, detail::constant_func(x));
}
inline FUNC atan2_real4_func(float y, const FUNC& x) { return atan2_real_func(y, x); }
inline FUNC atan2_func_real4(const FUNC& y, float x) { return atan2_func_real(y, x); }

// a - b when a is above b (strictly), else the all-zero FUNC.
inline FUNC dim_func_func(const FUNC& a, const FUNC& b) {
  if (a.value > b.value) return add_func_func(a, negate_func(b));
  return FUNC();
}

// Remainder with the sign of a.
inline FUNC mod_func_func(const FUNC& a, const FUNC& p) {
  return detail::remainder_func(a, p, std::fmod(a.value, p.value));
}
inline FUNC mod_func_real(const FUNC& a, double p) {
  FUNC r = detail::flag_copy(a);
  r.value = std::fmod(a.value, p);
  return r;
}
// A plain number: no derivative with respect to p is carried.
inline double mod_real_func(double a, const FUNC& p) { return std::fmod(a, p.value); }

// Remainder with the sign of p.
inline FUNC modulo_func_func(const FUNC& a, const FUNC& p) {
  return detail::remainder_func(a, p, detail::modulo_value(a.value, p.value));
}
inline FUNC modulo_func_real(const FUNC& a, double p) {
  FUNC r = detail::flag_copy(a);
  r.value = detail::modulo_value(a.value, p);
  return r;
}
inline double modulo_real_func(double a, const FUNC& p) { return detail::modulo_value(a, p.value); }

// The neighbour of x in the direction of the sign of s; the derivatives stay those of x.
inline FUNC nearest_func_func(const FUNC& x, const FUNC& s) {
  FUNC r = detail::flag_copy(x);
  r.value = detail::nearest_value(x.value, s.value);
  return r;
}
inline FUNC nearest_func_real(const FUNC& x, double s) {
  return nearest_func_func(x, detail::constant_func(s));
}
inline FUNC nearest_func_real4(const FUNC& x, float s) { return nearest_func_real(x, s); }
inline double nearest_real_func(double x, const FUNC& s) {
  return detail::nearest_value(x, s.value);
}
// In single precision, the direction from the sign of s narrowed to float.
inline float nearest_real4_func(float x, const FUNC& s) {
  const float sf = static_cast<float>(s.value);
  return std::nextafter(x, std::signbit(sf) ? -std::numeric_limits<float>::infinity()
                                            : std::numeric_limits<float>::infinity());
}

inline FUNC atan2(const FUNC& y, const FUNC& x) { return atan2_func_func(y, x); }
inline FUNC atan2(double y, const FUNC& x) { return atan2_real_func(y, x); }
inline FUNC atan2(const FUNC& y, double x) { return atan2_func_real(y, x); }
inline FUNC atan2(float y, const FUNC& x) { return atan2_real4_func(y, x); }
inline FUNC atan2(const FUNC& y, float x) { return atan2_func_real4(y, x); }
inline FUNC dim(const FUNC& a, const FUNC& b) { return dim_func_func(a, b); }
inline FUNC mod(const FUNC& a, const FUNC& p) { return mod_func_func(a, p); }
inline FUNC mod(const FUNC& a, double p) { return mod_func_real(a, p); }
inline double mod(double a, const FUNC& p) { return mod_real_func(a, p); }
inline FUNC modulo(const FUNC& a, const FUNC& p) { return modulo_func_func(a, p); }
inline FUNC modulo(const FUNC& a, double p) { return modulo_func_real(a, p); }
inline double modulo(double a, const FUNC& p) { return modulo_real_func(a, p); }
inline FUNC nearest(const FUNC& x, const FUNC& s) { return nearest_func_func(x, s); }
inline FUNC nearest(const FUNC& x, double s) { return nearest_func_real(x, s); }
inline FUNC nearest(const FUNC& x, float s) { return nearest_func_real4(x, s); }
inline double nearest(double x, const FUNC& s) { return nearest_real_func(x, s); }
inline float nearest(float x, const FUNC& s) { return nearest_real4_func(x, s); }

}  // namespace nolt
