// Filling a real, double or 64-bit integer array from an array of another element type on the
// same grid. Integer arrays hold fixed-point numbers: the real value times 10^decimals.

#include <cmath>
#include <limits>

#include "arrays/family/nolt_array.hpp"

namespace nolt {

namespace {

// 10^e as a 32-bit integer power: exact for 0..9, 0 for a negative exponent. Larger exponents
// are outside what the conversions are meant for; they saturate instead of overflowing.
int64_t power_of_ten(int32_t e) {
  if (e < 0) return 0;
  int64_t p = 1;
  for (int32_t k = 0; k < e; ++k) {
    if (p > std::numeric_limits<int64_t>::max() / 10) return std::numeric_limits<int64_t>::max();
    p *= 10;
  }
  return p;
}

// A rounded real as a 64-bit integer, limited to the type's range (NaN gives 0).
template <class R>
int64_t to_int64(R v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<R>(9.2e18)) return std::numeric_limits<int64_t>::max();
  if (v <= static_cast<R>(-9.2e18)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// 64-bit product with wrap-around instead of undefined overflow.
int64_t wrapping_product(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Gives the target the source's value shape, then f(source value) cell by cell.
template <class Target, class Source, class F>
void convert_cells(Target& target, const Source& source, F f) {
  if (target.values.size(1) != source.values.size(1) ||
      target.values.size(2) != source.values.size(2)) {
    target.values.deallocate();
    target.values.allocate(source.values.size(1), source.values.size(2));
  }
  for (int64_t j = 1; j <= source.values.size(2); ++j) {
    for (int64_t i = 1; i <= source.values.size(1); ++i)
      target.values(i, j) = f(source.values(i, j));
  }
}

// Steps common to the three conversions: the target takes the source's whole header.
template <class Target>
void init_from_source(Target& target, const NOLT_ARRAY& source) {
  HEADER_NOLT_ARRAY header = source.get_header();
  target.init_from_header(header);
  free_header_storage(header);
}

}  // namespace

void NOLT_REAL_2D::convert_real_2d(int32_t decimals, const NOLT_ARRAY& source) {
  init_from_source(*this, source);
  const float scale = static_cast<float>(power_of_ten(decimals));
  if (const auto* s = dynamic_cast<const NOLT_INTEGER_2D*>(&source)) {
    convert_cells(*this, *s, [&](int32_t v) { return static_cast<float>(v) / scale; });
  } else if (const auto* s8 = dynamic_cast<const NOLT_INTEGER8_2D*>(&source)) {
    convert_cells(*this, *s8, [&](int64_t v) { return static_cast<float>(v) / scale; });
  } else if (const auto* d = dynamic_cast<const NOLT_DOUBLE_2D*>(&source)) {
    convert_cells(*this, *d, [](double v) { return static_cast<float>(v); });
  }
}

void NOLT_DOUBLE_2D::convert_double_2d(int32_t decimals, const NOLT_ARRAY& source) {
  init_from_source(*this, source);
  const double scale = static_cast<double>(power_of_ten(decimals));
  if (const auto* s = dynamic_cast<const NOLT_INTEGER_2D*>(&source)) {
    convert_cells(*this, *s, [&](int32_t v) { return static_cast<double>(v) / scale; });
  } else if (const auto* s8 = dynamic_cast<const NOLT_INTEGER8_2D*>(&source)) {
    convert_cells(*this, *s8, [&](int64_t v) { return static_cast<double>(v) / scale; });
  } else if (const auto* r = dynamic_cast<const NOLT_REAL_2D*>(&source)) {
    convert_cells(*this, *r, [](float v) { return static_cast<double>(v); });
  }
}

void NOLT_INTEGER8_2D::convert_integer8_2d(int32_t kept_decimals, int32_t decimals,
                                           const NOLT_ARRAY& source) {
  init_from_source(*this, source);
  const int64_t scale = power_of_ten(decimals);
  const int64_t rest = power_of_ten(decimals - kept_decimals);
  if (const auto* s = dynamic_cast<const NOLT_INTEGER_2D*>(&source)) {
    convert_cells(*this, *s,
                  [&](int32_t v) { return wrapping_product(static_cast<int64_t>(v), scale); });
  } else if (const auto* r = dynamic_cast<const NOLT_REAL_2D*>(&source)) {
    // Rounded in single precision, halves away from zero.
    const float kept = static_cast<float>(power_of_ten(kept_decimals));
    convert_cells(*this, *r,
                  [&](float v) { return wrapping_product(to_int64(std::round(kept * v)), rest); });
  } else if (const auto* d = dynamic_cast<const NOLT_DOUBLE_2D*>(&source)) {
    const double kept = static_cast<double>(power_of_ten(kept_decimals));
    convert_cells(*this, *d,
                  [&](double v) { return wrapping_product(to_int64(std::round(kept * v)), rest); });
  }
}

}  // namespace nolt
