#pragma once
// Rounding, conversion and numeric inquiries of a FUNC. Conversions read the value alone;
// inquiries return the constants of the double type whatever the argument holds. Nothing here
// carries derivatives.

#include <bit>
#include <cmath>
#include <cstdint>

#include "numerics/ad/ad_types.hpp"

namespace nolt {

namespace detail {
// A whole-number double to int32: saturated at the ends of the range, 0 for a NaN.
inline int32_t to_int32(double w) {
  if (std::isnan(w)) return 0;
  if (w >= 2147483647.0) return 2147483647;
  if (w <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(w);
}
inline uint64_t exponent_field(double v) { return (std::bit_cast<uint64_t>(v) >> 52) & 0x7FFu; }
}  // namespace detail

inline double aint_func(const FUNC& f) { return std::trunc(f.value); }
// Halves away from zero.
inline double anint_func(const FUNC& f) { return std::round(f.value); }
inline int32_t int_func(const FUNC& f) { return detail::to_int32(std::trunc(f.value)); }
inline int32_t nint_func(const FUNC& f) { return detail::to_int32(anint_func(f)); }
inline int32_t ceiling_func(const FUNC& f) { return detail::to_int32(std::ceil(f.value)); }
inline int32_t floor_func(const FUNC& f) { return detail::to_int32(std::floor(f.value)); }

// e with value = f 2^e, 0.5 <= |f| < 1; 0 for 0; the largest int32 for infinities and NaN.
inline int32_t exponent_func(const FUNC& f) {
  if (!std::isfinite(f.value)) return 2147483647;
  if (f.value == 0.0) return 0;
  int e = 0;
  (void)std::frexp(f.value, &e);
  return e;
}
inline double fraction_func(const FUNC& f) {
  int e = 0;
  return std::frexp(f.value, &e);
}

// The gap to the next double of the same exponent: 2^(E - 1075) from the biased exponent E
// alone, the smallest normal double when that would fall below it.
inline double spacing_func(const FUNC& f) {
  const uint64_t e = detail::exponent_field(f.value);
  if (e < 53) return 2.2250738585072014e-308;
  return std::bit_cast<double>((e - 52) << 52);
}

// The significand with its leading 1 read as a whole number (2^52 up to 2^53); 0 for 0 and NaN.
inline double rrspacing_func(const FUNC& f) {
  double v = f.value;
  if (!(v < 0.0) && !(v > 0.0)) return 0.0;
  if (detail::exponent_field(v) == 0) v *= 4503599627370496.0;  // 2^52 lifts a subnormal
  const uint64_t fraction = std::bit_cast<uint64_t>(v) & 0x000FFFFFFFFFFFFFu;
  return std::bit_cast<double>((uint64_t{1075} << 52) | fraction);
}

// The value with its exponent replaced by i: fraction * 2^i; 0 for 0.
inline double set_exponent_func(const FUNC& f, int32_t i) {
  if (f.value == 0.0) return 0.0;
  return std::ldexp(fraction_func(f), i);
}

inline int32_t digits_func(const FUNC&) { return 53; }
inline double epsilon_func(const FUNC&) { return 2.220446049250313e-16; }
inline double huge_func(const FUNC&) { return 1.7976931348623157e308; }
inline double tiny_func(const FUNC&) { return 2.2250738585072014e-308; }
inline int32_t kind_func(const FUNC&) { return 8; }
inline int32_t maxexponent_func(const FUNC&) { return 1024; }
inline int32_t minexponent_func(const FUNC&) { return -1021; }
inline int32_t precision_func(const FUNC&) { return 15; }
inline int32_t radix_func(const FUNC&) { return 2; }
inline int32_t range_func(const FUNC&) { return 307; }

inline double aint(const FUNC& f) { return aint_func(f); }
inline double anint(const FUNC& f) { return anint_func(f); }
inline int32_t nint(const FUNC& f) { return nint_func(f); }
inline int32_t ceiling(const FUNC& f) { return ceiling_func(f); }
inline int32_t floor(const FUNC& f) { return floor_func(f); }
inline int32_t exponent(const FUNC& f) { return exponent_func(f); }
inline double fraction(const FUNC& f) { return fraction_func(f); }
inline double spacing(const FUNC& f) { return spacing_func(f); }
inline double rrspacing(const FUNC& f) { return rrspacing_func(f); }
inline double set_exponent(const FUNC& f, int32_t i) { return set_exponent_func(f, i); }
inline int32_t digits(const FUNC& f) { return digits_func(f); }
inline double epsilon(const FUNC& f) { return epsilon_func(f); }
inline double huge(const FUNC& f) { return huge_func(f); }
inline double tiny(const FUNC& f) { return tiny_func(f); }
inline int32_t kind(const FUNC& f) { return kind_func(f); }
inline int32_t maxexponent(const FUNC& f) { return maxexponent_func(f); }
inline int32_t minexponent(const FUNC& f) { return minexponent_func(f); }
inline int32_t precision(const FUNC& f) { return precision_func(f); }
inline int32_t radix(const FUNC& f) { return radix_func(f); }
inline int32_t range(const FUNC& f) { return range_func(f); }

}  // namespace nolt
