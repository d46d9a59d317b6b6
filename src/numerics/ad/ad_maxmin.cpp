#include "numerics/ad/ad_maxmin.hpp"

#include <limits>
#include <vector>

namespace nolt {

namespace {

bool selected(const LogicalVector& mask, int64_t k) { return (mask(k) & 1) != 0; }

// First position of the strictly best value, starting from the worst possible one, so that
// NaN and the worst infinity are never chosen; 1 when nothing is.
template <bool largest>
int32_t plain_search(const FuncVector& a) {
  int32_t p = 1;
  double m =
      largest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (int64_t k = 1; k <= a.size(); ++k) {
    const double v = a(k).value;
    if (largest ? v > m : v < m) {
      p = static_cast<int32_t>(k);
      m = v;
    }
  }
  return p;
}

// The first selected element is taken whatever it holds, later ones only when strictly better.
template <bool largest, class Selected>
int32_t masked_search(const FuncVector& a, Selected is_selected) {
  int32_t p = 1;
  double m = 0.0;
  bool found = false;
  for (int64_t k = 1; k <= a.size(); ++k) {
    if (!is_selected(k)) continue;
    const double v = a(k).value;
    if (!found || (largest ? v > m : v < m)) {
      p = static_cast<int32_t>(k);
      m = v;
      found = true;
    }
  }
  return p;
}

template <bool largest>
int32_t masked_search(const FuncVector& a, const LogicalVector& mask, const char* name) {
  if (mask.size() < a.size()) detail::ad_stop(name);
  return masked_search<largest>(a, [&](int64_t k) { return selected(mask, k); });
}

template <bool largest>
FUNC element_search(const FuncVector& a, const std::optional<LogicalVector>& mask,
                    const char* name) {
  // Without a mask every element is selected; the search runs masked all the same, so a NaN
  // in the first place stays the result.
  const int64_t n = a.size();
  std::vector<char> s(static_cast<size_t>(n), 1);
  if (mask) {
    if (mask->size() < n) detail::ad_stop(name);
    for (int64_t k = 1; k <= n; ++k) s[static_cast<size_t>(k - 1)] = selected(*mask, k);
  }
  const int32_t p =
      masked_search<largest>(a, [&](int64_t k) { return s[static_cast<size_t>(k - 1)] != 0; });
  if (n == 0) return FUNC();
  return detail::flag_copy(a(p));
}

}  // namespace

std::array<int32_t, 1> maxloc_func_1d(FuncVector a) { return {plain_search<true>(a)}; }
std::array<int32_t, 1> maxloc_func_1d_dim(FuncVector a, int32_t /*dim*/) {
  return {plain_search<true>(a)};
}
std::array<int32_t, 1> maxloc_func_1d_mask(FuncVector a, LogicalVector mask) {
  return {masked_search<true>(a, mask, "maxloc_func_1d_mask")};
}
std::array<int32_t, 1> maxloc_func_1d_dim_mask(FuncVector a, int32_t /*dim*/, LogicalVector mask) {
  return {masked_search<true>(a, mask, "maxloc_func_1d_dim_mask")};
}
std::array<int32_t, 1> minloc_func_1d(FuncVector a) { return {plain_search<false>(a)}; }
std::array<int32_t, 1> minloc_func_1d_dim(FuncVector a, int32_t /*dim*/) {
  return {plain_search<false>(a)};
}
std::array<int32_t, 1> minloc_func_1d_mask(FuncVector a, LogicalVector mask) {
  return {masked_search<false>(a, mask, "minloc_func_1d_mask")};
}
std::array<int32_t, 1> minloc_func_1d_dim_mask(FuncVector a, int32_t /*dim*/, LogicalVector mask) {
  return {masked_search<false>(a, mask, "minloc_func_1d_dim_mask")};
}

FUNC maxval_func_1d(FuncVector a, std::optional<int32_t> /*dim*/,
                    std::optional<LogicalVector> mask) {
  return element_search<true>(a, mask, "maxval_func_1d");
}
FUNC minval_func_1d(FuncVector a, std::optional<int32_t> /*dim*/,
                    std::optional<LogicalVector> mask) {
  return element_search<false>(a, mask, "minval_func_1d");
}

}  // namespace nolt
