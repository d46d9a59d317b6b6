#pragma once
// The one-argument functions of FUNC: value from the maths library, gradient and packed Hessian
// by the chain rule under the current order. Every result has tag 0.
//
// Notation of the rules: x and g, H the argument's value, gradient and Hessian; r and G the
// result's value and gradient. Several Hessian rules reuse G, so the Hessian is formed inside
// the gradient step: the order never asks for a Hessian without a gradient.

#include <cmath>

#include "numerics/ad/ad_types.hpp"

namespace nolt {

namespace detail {
// G(k) = factor * g(k).
inline void chain_gradient(FUNC& r, const FUNC& x, double factor) {
  for (int k = 0; k < 10; ++k) r.gradient[k] = factor * x.gradient[k];
}
}  // namespace detail

// Negated below 0 (strictly); 0, -0 and NaN are copied, so the derivatives keep their sign.
inline FUNC abs_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const bool negative = f.value < 0.0;
  r.value = negative ? -f.value : f.value;
  if (gradient_on()) {
    for (int k = 0; k < 10; ++k) r.gradient[k] = negative ? -f.gradient[k] : f.gradient[k];
  } else {
    r.gradient.fill(0.0);
  }
  if (hessian_on()) {
    for (int k = 0; k < 55; ++k) r.hessian[k] = negative ? -f.hessian[k] : f.hessian[k];
  } else {
    r.hessian.fill(0.0);
  }
  return r;
}

// The factors sin(acos x) and cos(asin x) stand for sqrt(1 - x^2).
inline FUNC acos_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const double x = f.value;
  r.value = std::acos(x);
  if (gradient_on()) {
    const double s = std::sin(r.value);
    for (int k = 0; k < 10; ++k) r.gradient[k] = -(f.gradient[k] / s);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = -((f.hessian[k] + x * (r.gradient[i] * r.gradient[j])) / s);
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC asin_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const double x = f.value;
  r.value = std::asin(x);
  if (gradient_on()) {
    const double w = std::cos(r.value);
    for (int k = 0; k < 10; ++k) r.gradient[k] = f.gradient[k] / w;
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = (f.hessian[k] + x * (r.gradient[i] * r.gradient[j])) / w;
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC atan_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const double x = f.value;
  r.value = std::atan(x);
  if (gradient_on()) {
    const double b = 1.0 / (x * x + 1.0);
    detail::chain_gradient(r, f, b);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = b * f.hessian[k] - (2.0 * x) * (r.gradient[i] * r.gradient[j]);
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC cos_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const double x = f.value;
  r.value = std::cos(x);
  if (gradient_on()) {
    const double b = -std::sin(x);
    detail::chain_gradient(r, f, b);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = b * f.hessian[k] - r.value * (f.gradient[i] * f.gradient[j]);
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC cosh_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const double x = f.value;
  r.value = std::cosh(x);
  if (gradient_on()) {
    const double u = std::sinh(x);
    detail::chain_gradient(r, f, u);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = r.value * (f.gradient[i] * f.gradient[j]) + u * f.hessian[k];
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC exp_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  r.value = std::exp(f.value);
  if (gradient_on()) {
    detail::chain_gradient(r, f, r.value);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = r.value * f.hessian[k] + f.gradient[i] * r.gradient[j];
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC log_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const double x = f.value;
  r.value = std::log(x);
  if (gradient_on()) {
    for (int k = 0; k < 10; ++k) r.gradient[k] = f.gradient[k] / x;
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = f.hessian[k] / x - r.gradient[i] * r.gradient[j];
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

// log10 as log times 1 / ln 10, the factor formed by one division.
inline FUNC log10_func(const FUNC& f) {
  const FUNC t = log_func(f);
  const double m = 1.0 / 2.302585092994046;
  FUNC r(detail::unfilled);
  r.value = t.value * m;
  if (gradient_on()) {
    for (int k = 0; k < 10; ++k) r.gradient[k] = t.gradient[k] * m;
  } else {
    r.gradient.fill(0.0);
  }
  if (hessian_on()) {
    for (int k = 0; k < 55; ++k) r.hessian[k] = t.hessian[k] * m;
  } else {
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC sin_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const double x = f.value;
  r.value = std::sin(x);
  if (gradient_on()) {
    const double b = std::cos(x);
    detail::chain_gradient(r, f, b);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = b * f.hessian[k] - r.value * (f.gradient[i] * f.gradient[j]);
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC sinh_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const double x = f.value;
  r.value = std::sinh(x);
  if (gradient_on()) {
    const double u = std::cosh(x);
    detail::chain_gradient(r, f, u);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = r.value * (f.gradient[i] * f.gradient[j]) + u * f.hessian[k];
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC sqrt_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  const double x = f.value;
  r.value = std::sqrt(x);
  if (gradient_on()) {
    const double a = 0.5 / std::sqrt(x);
    detail::chain_gradient(r, f, a);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = (0.5 * f.hessian[k] - r.gradient[i] * r.gradient[j]) / r.value;
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC tan_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  r.value = std::tan(f.value);
  if (gradient_on()) {
    const double d = r.value * r.value + 1.0;
    detail::chain_gradient(r, f, d);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = d * f.hessian[k] + (2.0 * r.value) * (f.gradient[i] * r.gradient[j]);
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC tanh_func(const FUNC& f) {
  FUNC r(detail::unfilled);
  r.value = std::tanh(f.value);
  if (gradient_on()) {
    const double s = 1.0 - r.value * r.value;
    detail::chain_gradient(r, f, s);
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int i = detail::row0[k], j = detail::col0[k];
        r.hessian[k] = s * f.hessian[k] - (2.0 * r.value) * (f.gradient[i] * r.gradient[j]);
      }
    } else {
      r.hessian.fill(0.0);
    }
  } else {
    r.gradient.fill(0.0);
    r.hessian.fill(0.0);
  }
  return r;
}

inline FUNC abs(const FUNC& f) { return abs_func(f); }
inline FUNC acos(const FUNC& f) { return acos_func(f); }
inline FUNC asin(const FUNC& f) { return asin_func(f); }
inline FUNC atan(const FUNC& f) { return atan_func(f); }
inline FUNC cos(const FUNC& f) { return cos_func(f); }
inline FUNC cosh(const FUNC& f) { return cosh_func(f); }
inline FUNC exp(const FUNC& f) { return exp_func(f); }
inline FUNC log(const FUNC& f) { return log_func(f); }
inline FUNC log10(const FUNC& f) { return log10_func(f); }
inline FUNC sin(const FUNC& f) { return sin_func(f); }
inline FUNC sinh(const FUNC& f) { return sinh_func(f); }
inline FUNC sqrt(const FUNC& f) { return sqrt_func(f); }
inline FUNC tan(const FUNC& f) { return tan_func(f); }
inline FUNC tanh(const FUNC& f) { return tanh_func(f); }

}  // namespace nolt
