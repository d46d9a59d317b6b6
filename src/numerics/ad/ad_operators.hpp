#pragma once
// Arithmetic and comparisons of FUNC with FUNC, double, float and 32-bit integer operands.
// Results follow the sum, product and quotient rules under the current derivative order;
// comparisons look at the values alone. Float and integer operands are widened to double first.

#include <cstdint>

#include "numerics/ad/ad_types.hpp"

namespace nolt {

namespace detail {
// u + s and u - s keep u whole, tag included, whatever the order.
inline FUNC whole_copy_with_value(const FUNC& u, double value) {
  FUNC r(u);
  r.value = value;
  return r;
}

// The product's tag: the left tag plus one when both are equal (wrapping, never overflowing).
inline int32_t product_tag(int32_t a, int32_t b) {
  return a == b ? static_cast<int32_t>(static_cast<uint32_t>(a) + 1u) : 0;
}
}  // namespace detail

// +u: the whole of u.
inline FUNC plus_func(const FUNC& u) { return FUNC(u); }

inline FUNC add_func_func(const FUNC& u, const FUNC& v) {
  const double value = u.value + v.value;
  if (!gradient_on()) return detail::constant_func(value);
  return detail::chain_result(
      value, [&](int k) { return u.gradient[k] + v.gradient[k]; },
      [&](int k, int, int, const auto&) { return u.hessian[k] + v.hessian[k]; });
}

inline FUNC add_real_func(double s, const FUNC& u) {
  return detail::whole_copy_with_value(u, u.value + s);
}
inline FUNC add_real4_func(float s, const FUNC& u) { return add_real_func(s, u); }
inline FUNC add_int_func(int32_t s, const FUNC& u) { return add_real_func(s, u); }
inline FUNC add_func_real(const FUNC& u, double s) {
  return detail::whole_copy_with_value(u, u.value + s);
}
inline FUNC add_func_real4(const FUNC& u, float s) { return add_func_real(u, s); }
inline FUNC add_func_int(const FUNC& u, int32_t s) { return add_func_real(u, s); }

inline FUNC negate_func(const FUNC& u) { return detail::negated_with_value(u, -u.value); }

inline FUNC subtract_func_func(const FUNC& u, const FUNC& v) {
  const double value = u.value - v.value;
  if (!gradient_on()) return detail::constant_func(value);
  return detail::chain_result(
      value, [&](int k) { return u.gradient[k] - v.gradient[k]; },
      [&](int k, int, int, const auto&) { return u.hessian[k] - v.hessian[k]; });
}

inline FUNC subtract_real_func(double s, const FUNC& u) {
  return detail::negated_with_value(u, s - u.value);
}
inline FUNC subtract_real4_func(float s, const FUNC& u) { return subtract_real_func(s, u); }
inline FUNC subtract_int_func(int32_t s, const FUNC& u) { return subtract_real_func(s, u); }
inline FUNC subtract_func_real(const FUNC& u, double s) {
  return detail::whole_copy_with_value(u, u.value - s);
}
inline FUNC subtract_func_real4(const FUNC& u, float s) { return subtract_func_real(u, s); }
inline FUNC subtract_func_int(const FUNC& u, int32_t s) { return subtract_func_real(u, s); }

inline FUNC multiply_func_func(const FUNC& u, const FUNC& v) {
  const double value = u.value * v.value;
  FUNC r =
      !gradient_on()
          ? detail::constant_func(value)
          : detail::chain_result(
                value, [&](int k) { return v.gradient[k] * u.value + u.gradient[k] * v.value; },
                // Both cross terms: they differ off the diagonal.
                [&](int k, int i, int j, const auto&) {
                  return v.hessian[k] * u.value + u.gradient[i] * v.gradient[j] +
                         v.gradient[i] * u.gradient[j] + u.hessian[k] * v.value;
                });
  r.tag = detail::product_tag(u.tag, v.tag);
  return r;
}

inline FUNC multiply_real_func(double s, const FUNC& u) { return detail::scaled(u, s); }
inline FUNC multiply_real4_func(float s, const FUNC& u) { return multiply_real_func(s, u); }
inline FUNC multiply_int_func(int32_t s, const FUNC& u) { return multiply_real_func(s, u); }
inline FUNC multiply_func_real(const FUNC& u, double s) { return detail::scaled(u, s); }
inline FUNC multiply_func_real4(const FUNC& u, float s) { return multiply_func_real(u, s); }
inline FUNC multiply_func_int(const FUNC& u, int32_t s) { return multiply_func_real(u, s); }

// u / s is u times the reciprocal of s: one division per call.
inline FUNC divide_func_real(const FUNC& u, double s) { return detail::scaled(u, 1.0 / s); }
inline FUNC divide_func_real4(const FUNC& u, float s) { return divide_func_real(u, s); }
inline FUNC divide_func_int(const FUNC& u, int32_t s) { return divide_func_real(u, s); }

inline FUNC divide_real_func(double s, const FUNC& v) {
  const double w = s / v.value;
  if (!gradient_on()) return detail::constant_func(w);
  const double d = -(w / v.value);
  return detail::chain_result(
      w, [&](int k) { return d * v.gradient[k]; },
      [&](int k, int i, int j, const auto& G) {
        return -((v.hessian[k] * w + 2.0 * (G[i] * v.gradient[j])) / v.value);
      });
}
inline FUNC divide_real4_func(float s, const FUNC& v) { return divide_real_func(s, v); }
inline FUNC divide_int_func(int32_t s, const FUNC& v) { return divide_real_func(s, v); }

// u / v as u times the reciprocal of v, so the tag compares u's with the reciprocal's 0.
inline FUNC divide_func_func(const FUNC& u, const FUNC& v) {
  return multiply_func_func(u, divide_real_func(1.0, v));
}

inline FUNC operator+(const FUNC& u) { return plus_func(u); }
inline FUNC operator-(const FUNC& u) { return negate_func(u); }

inline FUNC operator+(const FUNC& u, const FUNC& v) { return add_func_func(u, v); }
inline FUNC operator+(double s, const FUNC& u) { return add_real_func(s, u); }
inline FUNC operator+(float s, const FUNC& u) { return add_real4_func(s, u); }
inline FUNC operator+(int32_t s, const FUNC& u) { return add_int_func(s, u); }
inline FUNC operator+(const FUNC& u, double s) { return add_func_real(u, s); }
inline FUNC operator+(const FUNC& u, float s) { return add_func_real4(u, s); }
inline FUNC operator+(const FUNC& u, int32_t s) { return add_func_int(u, s); }

inline FUNC operator-(const FUNC& u, const FUNC& v) { return subtract_func_func(u, v); }
inline FUNC operator-(double s, const FUNC& u) { return subtract_real_func(s, u); }
inline FUNC operator-(float s, const FUNC& u) { return subtract_real4_func(s, u); }
inline FUNC operator-(int32_t s, const FUNC& u) { return subtract_int_func(s, u); }
inline FUNC operator-(const FUNC& u, double s) { return subtract_func_real(u, s); }
inline FUNC operator-(const FUNC& u, float s) { return subtract_func_real4(u, s); }
inline FUNC operator-(const FUNC& u, int32_t s) { return subtract_func_int(u, s); }

inline FUNC operator*(const FUNC& u, const FUNC& v) { return multiply_func_func(u, v); }
inline FUNC operator*(double s, const FUNC& u) { return multiply_real_func(s, u); }
inline FUNC operator*(float s, const FUNC& u) { return multiply_real4_func(s, u); }
inline FUNC operator*(int32_t s, const FUNC& u) { return multiply_int_func(s, u); }
inline FUNC operator*(const FUNC& u, double s) { return multiply_func_real(u, s); }
inline FUNC operator*(const FUNC& u, float s) { return multiply_func_real4(u, s); }
inline FUNC operator*(const FUNC& u, int32_t s) { return multiply_func_int(u, s); }

inline FUNC operator/(const FUNC& u, const FUNC& v) { return divide_func_func(u, v); }
inline FUNC operator/(double s, const FUNC& v) { return divide_real_func(s, v); }
inline FUNC operator/(float s, const FUNC& v) { return divide_real4_func(s, v); }
inline FUNC operator/(int32_t s, const FUNC& v) { return divide_int_func(s, v); }
inline FUNC operator/(const FUNC& u, double s) { return divide_func_real(u, s); }
inline FUNC operator/(const FUNC& u, float s) { return divide_func_real4(u, s); }
inline FUNC operator/(const FUNC& u, int32_t s) { return divide_func_int(u, s); }

// The six comparisons in their seven forms each, on values only (a NaN makes all but != false).
#define NOLT_FUNC_COMPARISON(op)                                                                  \
  inline bool operator op(const FUNC& a, const FUNC& b) { return a.value op b.value; }            \
  inline bool operator op(const FUNC& a, float b) { return a.value op static_cast<double>(b); }   \
  inline bool operator op(const FUNC& a, int32_t b) { return a.value op static_cast<double>(b); } \
  inline bool operator op(const FUNC& a, double b) { return a.value op b; }                       \
  inline bool operator op(float a, const FUNC& b) { return static_cast<double>(a) op b.value; }   \
  inline bool operator op(int32_t a, const FUNC& b) { return static_cast<double>(a) op b.value; } \
  inline bool operator op(double a, const FUNC& b) { return a op b.value; }

NOLT_FUNC_COMPARISON(<)
NOLT_FUNC_COMPARISON(<=)
NOLT_FUNC_COMPARISON(>)
NOLT_FUNC_COMPARISON(>=)
NOLT_FUNC_COMPARISON(==)
NOLT_FUNC_COMPARISON(!=)

#undef NOLT_FUNC_COMPARISON

}  // namespace nolt
