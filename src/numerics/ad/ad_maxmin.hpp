#pragma once
// Maximum and minimum of FUNC values. A selection never combines derivatives: the result is
// the copy of one operand (value; derivatives under the order; tag 0), or the constant FUNC of
// a plain operand. Comparisons look at values alone.

#include <array>
#include <cstdint>
#include <optional>

#include "core/containers/strided_view.hpp"
#include "numerics/ad/ad_types.hpp"

namespace nolt {

namespace detail {
// x when x >= y; y otherwise, also when either is NaN (so equal values give x).
inline FUNC max2(const FUNC& x, const FUNC& y) {
  return x.value >= y.value ? flag_copy(x) : flag_copy(y);
}
// Two independent tests: the smaller wins, equal values give y, a NaN gives the default FUNC.
inline FUNC min2(const FUNC& x, const FUNC& y) {
  FUNC r;
  if (y.value >= x.value) r = flag_copy(x);
  if (x.value >= y.value) r = flag_copy(y);
  return r;
}
}  // namespace detail

// With a constant, the constant takes the second place of the rule, whichever side it stood on.
inline FUNC max_func_func(const FUNC& a, const FUNC& b) { return detail::max2(a, b); }
inline FUNC max_func_real(const FUNC& a, double r) {
  return detail::max2(a, detail::constant_func(r));
}
inline FUNC max_real_func(double r, const FUNC& b) {
  return detail::max2(b, detail::constant_func(r));
}
inline FUNC max_func_real4(const FUNC& a, float r) { return max_func_real(a, r); }
inline FUNC max_real4_func(float r, const FUNC& b) { return max_real_func(r, b); }
inline FUNC max_func_func_func(const FUNC& u, const FUNC& v, const FUNC& w) {
  const FUNC inner = detail::max2(v, w);
  return detail::max2(u, inner);
}
inline FUNC min_func_func(const FUNC& a, const FUNC& b) { return detail::min2(a, b); }
inline FUNC min_func_real(const FUNC& a, double r) {
  return detail::min2(a, detail::constant_func(r));
}
inline FUNC min_real_func(double r, const FUNC& b) {
  return detail::min2(b, detail::constant_func(r));
}
inline FUNC min_func_real4(const FUNC& a, float r) { return min_func_real(a, r); }
inline FUNC min_real4_func(float r, const FUNC& b) { return min_real_func(r, b); }
inline FUNC min_func_func_func(const FUNC& u, const FUNC& v, const FUNC& w) {
  const FUNC inner = detail::min2(v, w);
  return detail::min2(u, inner);
}

// Position (1-based, in a one-element array) of the first largest value. The plain search
// never picks minus infinity or NaN; the masked search takes its first selected element
// whatever it holds. Position 1 when nothing is chosen. The only valid dim is 1, and the dim
// members return what the others do. A mask shorter than the vector stops with
// "error in auto_deriv: <member>".
std::array<int32_t, 1> maxloc_func_1d(FuncVector a);
std::array<int32_t, 1> maxloc_func_1d_dim(FuncVector a, int32_t dim);
std::array<int32_t, 1> maxloc_func_1d_mask(FuncVector a, LogicalVector mask);
std::array<int32_t, 1> maxloc_func_1d_dim_mask(FuncVector a, int32_t dim, LogicalVector mask);
std::array<int32_t, 1> minloc_func_1d(FuncVector a);
std::array<int32_t, 1> minloc_func_1d_dim(FuncVector a, int32_t dim);
std::array<int32_t, 1> minloc_func_1d_mask(FuncVector a, LogicalVector mask);
std::array<int32_t, 1> minloc_func_1d_dim_mask(FuncVector a, int32_t dim, LogicalVector mask);

// The copy of the element the masked search picks (every element selected without a mask);
// an empty vector gives the all-zero FUNC.
FUNC maxval_func_1d(FuncVector a, std::optional<int32_t> dim = std::nullopt,
                    std::optional<LogicalVector> mask = std::nullopt);
FUNC minval_func_1d(FuncVector a, std::optional<int32_t> dim = std::nullopt,
                    std::optional<LogicalVector> mask = std::nullopt);

inline FUNC max(const FUNC& a, const FUNC& b) { return max_func_func(a, b); }
inline FUNC max(const FUNC& a, double r) { return max_func_real(a, r); }
inline FUNC max(double r, const FUNC& b) { return max_real_func(r, b); }
inline FUNC max(const FUNC& a, float r) { return max_func_real4(a, r); }
inline FUNC max(float r, const FUNC& b) { return max_real4_func(r, b); }
inline FUNC max(const FUNC& u, const FUNC& v, const FUNC& w) { return max_func_func_func(u, v, w); }
inline FUNC min(const FUNC& a, const FUNC& b) { return min_func_func(a, b); }
inline FUNC min(const FUNC& a, double r) { return min_func_real(a, r); }
inline FUNC min(double r, const FUNC& b) { return min_real_func(r, b); }
inline FUNC min(const FUNC& a, float r) { return min_func_real4(a, r); }
inline FUNC min(float r, const FUNC& b) { return min_real4_func(r, b); }
inline FUNC min(const FUNC& u, const FUNC& v, const FUNC& w) { return min_func_func_func(u, v, w); }
inline std::array<int32_t, 1> maxloc(FuncVector a) { return maxloc_func_1d(a); }
inline std::array<int32_t, 1> maxloc(FuncVector a, int32_t dim) {
  return maxloc_func_1d_dim(a, dim);
}
inline std::array<int32_t, 1> maxloc(FuncVector a, LogicalVector mask) {
  return maxloc_func_1d_mask(a, mask);
}
inline std::array<int32_t, 1> maxloc(FuncVector a, int32_t dim, LogicalVector mask) {
  return maxloc_func_1d_dim_mask(a, dim, mask);
}
inline std::array<int32_t, 1> minloc(FuncVector a) { return minloc_func_1d(a); }
inline std::array<int32_t, 1> minloc(FuncVector a, int32_t dim) {
  return minloc_func_1d_dim(a, dim);
}
inline std::array<int32_t, 1> minloc(FuncVector a, LogicalVector mask) {
  return minloc_func_1d_mask(a, mask);
}
inline std::array<int32_t, 1> minloc(FuncVector a, int32_t dim, LogicalVector mask) {
  return minloc_func_1d_dim_mask(a, dim, mask);
}
inline FUNC maxval(FuncVector a, std::optional<int32_t> dim = std::nullopt,
                   std::optional<LogicalVector> mask = std::nullopt) {
  return maxval_func_1d(a, dim, mask);
}
inline FUNC minval(FuncVector a, std::optional<int32_t> dim = std::nullopt,
                   std::optional<LogicalVector> mask = std::nullopt) {
  return minval_func_1d(a, dim, mask);
}

}  // namespace nolt
