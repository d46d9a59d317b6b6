#pragma once
// AD_TYPES: forward-mode automatic differentiation with respect to at most ten independent
// variables. A FUNC carries a value with its gradient and its packed Hessian; every operation
// propagates them by the chain rule as far as the process-wide derivative order asks.
//
// Gradient entry k (k = 1..10) is stored in gradient[k - 1]; packed Hessian entry k
// (k = 1..55, the upper triangle row by row) in hessian[k - 1]. Positions handed to and
// returned by the functions of this module are 1-based.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/containers/strided_view.hpp"

namespace nolt {

namespace detail {
struct Unfilled {
  explicit Unfilled() = default;
};
inline constexpr Unfilled unfilled{};
}  // namespace detail

struct FUNC {
  double value;
  std::array<double, 10> gradient;
  std::array<double, 55> hessian;
  int32_t tag;

  // The default FUNC: every field 0.
  FUNC() : value(0.0), gradient{}, hessian{}, tag(0) {}
  // Value and tag 0, gradient and Hessian left unset: for the operations, which write every
  // entry themselves (computed, or 0 where the order leaves it out), so that no entry is
  // written twice.
  explicit FUNC(detail::Unfilled) : value(0.0), tag(0) {}
  FUNC(const FUNC&) = default;
  // FUNC = FUNC is `assign_func`: the derivative parts follow the current order, the tag is 0.
  FUNC& operator=(const FUNC& source);
  // FUNC = number (`assign_real`, `assign_real4`, `assign_int`): a constant, tag kept.
  FUNC& operator=(double s);
  FUNC& operator=(float s);
  FUNC& operator=(int32_t s);
};

// Operands of the array operations, read in place through their strides. A logical entry
// counts as true when its lowest bit is set.
using FuncVector = VectorView<const FUNC>;
using FuncMatrix = MatrixView<const FUNC>;
using LogicalVector = VectorView<const int32_t>;

// The derivative order in force: one object for the process, read by every operation.
struct AD_TYPES_STATE {
  bool gradient_on = false;
  bool hessian_on = false;
};

namespace detail {
extern constinit AD_TYPES_STATE ad_types_state;

constexpr std::array<int32_t, 55> make_packed_table(bool row) {
  std::array<int32_t, 55> t{};
  int k = 0;
  for (int32_t i = 1; i <= 10; ++i) {
    for (int32_t j = i; j <= 10; ++j) t[k++] = row ? i : j;
  }
  return t;
}

// 0-based forms of packed_row and packed_column for the loops of the Hessian rules.
constexpr std::array<int8_t, 55> make_packed_table0(bool row) {
  std::array<int8_t, 55> t{};
  const auto one = make_packed_table(row);
  for (int k = 0; k < 55; ++k) t[k] = static_cast<int8_t>(one[k] - 1);
  return t;
}
inline constexpr std::array<int8_t, 55> row0 = make_packed_table0(true);
inline constexpr std::array<int8_t, 55> col0 = make_packed_table0(false);

[[noreturn]] void ad_stop(const char* what);
}  // namespace detail

// packed_row[k - 1] and packed_column[k - 1] are the (i, j) of packed Hessian entry k.
inline constexpr std::array<int32_t, 55> packed_row = detail::make_packed_table(true);
inline constexpr std::array<int32_t, 55> packed_column = detail::make_packed_table(false);

// The current order: gradients are computed only while gradient_on(), Hessians only while
// hessian_on(), which set_derivative_order never sets without gradient_on().
inline bool gradient_on() { return detail::ad_types_state.gradient_on; }
inline bool hessian_on() { return detail::ad_types_state.hessian_on; }

// 2: value, gradient and Hessian; 1: value and gradient; any other number: values only.
void set_derivative_order(int32_t order);

// Packed position (1..55) of Hessian entry (i, j), 1 <= i <= j <= 10.
constexpr int32_t hessian_index(int32_t i, int32_t j) {
  return j + 9 * (i - 1) - (i - 1) * (i - 2) / 2;
}

// True when |x| is below the smallest normal double.
inline bool is_tiny(double x) { return std::fabs(x) < 2.2250738585072014e-308; }

// Entry k: gradient packed_row(k) of u times gradient packed_column(k) of v (not symmetrised).
inline std::array<double, 55> packed_outer_product(const FUNC& u, const FUNC& v) {
  std::array<double, 55> p;
  for (int k = 0; k < 55; ++k) p[k] = u.gradient[detail::row0[k]] * v.gradient[detail::col0[k]];
  return p;
}

// Makes f independent variable number k (1..10) with value x; stops outside 1..10.
inline void indep_scalar(int32_t k, FUNC& f, double x) {
  f = FUNC();
  if (k < 1 || k > 10) detail::ad_stop("indep_scalar");
  f.value = x;
  f.tag = k;
  if (gradient_on()) f.gradient[k - 1] = 1.0;
}

// Makes f(k) independent variable k with value x(k), k = 1..10; f must have exactly 10
// elements and x at least 10.
void indep_vector(VectorView<FUNC> f, VectorView<const double> x);

// Copies the value and, as the order allows, the derivatives of f into the caller's arrays:
// - gradient (optional): the 10 entries, or gradient(selected(k)) for k = 1..n_selected when
//   `selected` is given;
// - hessian (optional): the 55 packed entries without n_block; with n_block and no pairs, the
//   packed upper triangle of the leading n_block x n_block block; with n_block and pairs, the
//   entries (pairs(k, 1), pairs(k, 2)) for k = 1..n_pairs, `pairs` holding all first indices,
//   then all second indices.
// An index outside 1..10 stops; a pair given with its larger index first reads the symmetric
// entry.
void extract_value_and_derivatives(const FUNC& f, double& value, double* gradient, double* hessian,
                                   int32_t n_selected, int32_t n_pairs,
                                   std::optional<int32_t> n_block = std::nullopt,
                                   const int32_t* pairs = nullptr,
                                   const int32_t* selected = nullptr);

// Assignment to a FUNC in its four forms.
inline void assign_func(FUNC& target, const FUNC& source) { target = source; }
inline void assign_real(FUNC& target, double s) { target = s; }
inline void assign_real4(FUNC& target, float s) { target = s; }
inline void assign_int(FUNC& target, int32_t s) { target = s; }

inline FUNC& FUNC::operator=(const FUNC& source) {
  // Member by member, so that a self-assignment still drops what the order leaves out.
  value = source.value;
  if (gradient_on()) {
    gradient = source.gradient;
  } else {
    gradient.fill(0.0);
  }
  if (hessian_on()) {
    hessian = source.hessian;
  } else {
    hessian.fill(0.0);
  }
  tag = 0;
  return *this;
}

// A plain number makes the target a constant: derivatives dropped, so none leaks into later
// results; the tag is kept.
inline FUNC& FUNC::operator=(double s) {
  value = s;
  gradient.fill(0.0);
  hessian.fill(0.0);
  return *this;
}
inline FUNC& FUNC::operator=(float s) { return *this = static_cast<double>(s); }
inline FUNC& FUNC::operator=(int32_t s) { return *this = static_cast<double>(s); }

namespace detail {
// The copy of an operand as FUNC = FUNC makes it: value; derivatives under the order; tag 0.
inline FUNC flag_copy(const FUNC& x) {
  FUNC r(unfilled);
  r = x;
  return r;
}

// The constant FUNC of a number: value s, every derivative 0, tag 0. It is also the result of
// every rule while the order asks for no derivatives.
inline FUNC constant_func(double s) {
  FUNC r;
  r.value = s;
  return r;
}

// The chain-rule step of the operations, for an order that asks for a gradient: a result of
// value `value` (tag 0) whose gradient entry k is gradient_entry(k) and whose packed Hessian
// entry k is hessian_entry(k, i, j, G), (i, j) the 0-based row and column of entry k and G the
// result's gradient (formed first, several rules reuse it), or 0 without a Hessian. Each rule
// keeps its own order of operations, so that results stay those of its formula as written.
template <class GradientEntry, class HessianEntry>
inline FUNC chain_result(double value, GradientEntry gradient_entry, HessianEntry hessian_entry) {
  FUNC r(unfilled);
  r.value = value;
  for (int k = 0; k < 10; ++k) r.gradient[k] = gradient_entry(k);
  if (hessian_on()) {
    for (int k = 0; k < 55; ++k) r.hessian[k] = hessian_entry(k, row0[k], col0[k], r.gradient);
  } else {
    r.hessian.fill(0.0);
  }
  return r;
}

// u * s and u / s (as u * (1 / s)) under the order; tag 0.
inline FUNC scaled(const FUNC& u, double s) {
  if (!gradient_on()) return constant_func(s * u.value);
  return chain_result(
      s * u.value, [&](int k) { return s * u.gradient[k]; },
      [&](int k, int, int, const auto&) { return s * u.hessian[k]; });
}

// -u under the order, with the given value (s - u takes s - u.value); tag 0.
inline FUNC negated_with_value(const FUNC& u, double value) {
  if (!gradient_on()) return constant_func(value);
  return chain_result(
      value, [&](int k) { return -u.gradient[k]; },
      [&](int k, int, int, const auto&) { return -u.hessian[k]; });
}
}  // namespace detail

}  // namespace nolt
