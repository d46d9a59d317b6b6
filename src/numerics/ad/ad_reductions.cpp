#include "numerics/ad/ad_reductions.hpp"

#include <vector>

#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/operand_view.hpp"

namespace nolt {

namespace {

// Sum over m of w(m) * b(m), each part accumulated from 0, first element first; float and
// integer weights are widened first.
template <class T>
FUNC weighted_sum(VectorView<const T> w_given, FuncVector b, const char* name) {
  std::vector<double> copy;
  const VectorView<const double> w = detail::operand_view(w_given, copy);
  const int64_t n = b.size();
  if (w.size() < n) detail::ad_stop(name);
  FUNC r;
  for (int64_t m = 1; m <= n; ++m) r.value += w(m) * b(m).value;
  if (gradient_on()) {
    for (int k = 0; k < 10; ++k) {
      double s = 0.0;
      for (int64_t m = 1; m <= n; ++m) s += w(m) * b(m).gradient[k];
      r.gradient[k] = s;
    }
  }
  if (hessian_on()) {
    for (int k = 0; k < 55; ++k) {
      double s = 0.0;
      for (int64_t m = 1; m <= n; ++m) s += w(m) * b(m).hessian[k];
      r.hessian[k] = s;
    }
  }
  return r;
}

// Selection of n entries: all true, or the mask's lowest bits.
std::vector<char> selection(int64_t n, const std::optional<LogicalVector>& mask, const char* name) {
  std::vector<char> s(static_cast<size_t>(n), 1);
  if (mask) {
    if (mask->size() < n) detail::ad_stop(name);
    for (int64_t m = 1; m <= n; ++m) s[static_cast<size_t>(m - 1)] = ((*mask)(m)&1) != 0;
  }
  return s;
}

}  // namespace

FUNC dot_product_func_1d_func_1d(FuncVector a, FuncVector b) {
  const int64_t n = a.size();
  if (b.size() < n) detail::ad_stop("dot_product_func_1d_func_1d");
  FUNC r;
  if (n == 0) return r;
  r = multiply_func_func(a(1), b(1));
  for (int64_t m = 2; m <= n; ++m) r = add_func_func(r, multiply_func_func(a(m), b(m)));
  return r;
}

FUNC dot_product_real_1d_func_1d(VectorView<const double> w, FuncVector b) {
  return weighted_sum(w, b, "dot_product_real_1d_func_1d");
}

FUNC dot_product_real4_1d_func_1d(VectorView<const float> w, FuncVector b) {
  return weighted_sum(w, b, "dot_product_real4_1d_func_1d");
}

FUNC dot_product_int_1d_func_1d(VectorView<const int32_t> w, FuncVector b) {
  return weighted_sum(w, b, "dot_product_int_1d_func_1d");
}

FUNC dot_product_func_1d_real_1d(FuncVector a, VectorView<const double> w) {
  return weighted_sum(w, a, "dot_product_func_1d_real_1d");
}

FUNC dot_product_func_1d_real4_1d(FuncVector a, VectorView<const float> w) {
  return weighted_sum(w, a, "dot_product_func_1d_real4_1d");
}

FUNC dot_product_func_1d_int_1d(FuncVector a, VectorView<const int32_t> w) {
  return weighted_sum(w, a, "dot_product_func_1d_int_1d");
}

FUNC sum_func_1d(FuncVector a, std::optional<int32_t> /*dimension*/,
                 std::optional<LogicalVector> mask) {
  const int64_t n = a.size();
  const std::vector<char> s = selection(n, mask, "sum_func_1d");
  FUNC r;
  for (int64_t m = 1; m <= n; ++m) {
    if (s[static_cast<size_t>(m - 1)]) r.value += a(m).value;
  }
  if (gradient_on()) {
    for (int k = 0; k < 10; ++k) {
      double t = 0.0;
      for (int64_t m = 1; m <= n; ++m) {
        if (s[static_cast<size_t>(m - 1)]) t += a(m).gradient[k];
      }
      r.gradient[k] = t;
    }
  }
  if (hessian_on()) {
    for (int k = 0; k < 55; ++k) {
      double t = 0.0;
      for (int64_t m = 1; m <= n; ++m) {
        if (s[static_cast<size_t>(m - 1)]) t += a(m).hessian[k];
      }
      r.hessian[k] = t;
    }
  }
  return r;
}

FUNC product_func_1d(FuncVector a, std::optional<int32_t> /*dim*/,
                     std::optional<LogicalVector> mask) {
  const int64_t n = a.size();
  const std::vector<char> s = selection(n, mask, "product_func_1d");
  std::vector<double> w(static_cast<size_t>(n));
  for (int64_t l = 0; l < n; ++l) w[static_cast<size_t>(l)] = a(l + 1).value;

  // The selected product of the current factors, in increasing order from 1.
  auto selected_product = [&]() {
    double p = 1.0;
    for (size_t l = 0; l < w.size(); ++l) {
      if (s[l]) p *= w[l];
    }
    return p;
  };

  // The sum over the selected factors l of the product with factor l replaced by part(l).
  auto one_replaced = [&](auto part) {
    double t = 0.0;
    for (int64_t l = 0; l < n; ++l) {
      const size_t L = static_cast<size_t>(l);
      if (!s[L]) continue;
      w[L] = part(a(l + 1));
      t += selected_product();
      w[L] = a(l + 1).value;
    }
    return t;
  };

  FUNC r;
  r.value = selected_product();
  if (gradient_on()) {
    for (int k = 0; k < 10; ++k) {
      r.gradient[k] = one_replaced([k](const FUNC& f) { return f.gradient[k]; });
    }
  }
  if (hessian_on()) {
    // Pass 1: one factor's own Hessian times the other factors.
    for (int k = 0; k < 55; ++k) {
      r.hessian[k] = one_replaced([k](const FUNC& f) { return f.hessian[k]; });
    }
    // Pass 2: ordered pairs of distinct factors, gradient i of one times gradient j of the other.
    for (int k = 0; k < 55; ++k) {
      const int i = detail::row0[k];
      const int j = detail::col0[k];
      double h = r.hessian[k];
      for (int64_t l = 0; l < n; ++l) {
        const size_t L = static_cast<size_t>(l);
        if (!s[L]) continue;
        w[L] = a(l + 1).gradient[i];
        for (int64_t m = 0; m < n; ++m) {
          const size_t M = static_cast<size_t>(m);
          if (!s[M] || m == l) continue;
          w[M] = a(m + 1).gradient[j];
          h += selected_product();
          w[M] = a(m + 1).value;
        }
        w[L] = a(l + 1).value;
      }
      r.hessian[k] = h;
    }
  }
  return r;
}

}  // namespace nolt
