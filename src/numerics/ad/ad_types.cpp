#include "numerics/ad/ad_types.hpp"

#include <string>
#include <utility>

#include "core/console/stop.hpp"

namespace nolt {

namespace detail {
// Values only until an order is set.
constinit AD_TYPES_STATE ad_types_state{};

void ad_stop(const char* what) { stop(std::string("error in auto_deriv: ") + what); }
}  // namespace detail

void set_derivative_order(int32_t order) {
  detail::ad_types_state.gradient_on = order == 1 || order == 2;
  detail::ad_types_state.hessian_on = order == 2;
}

void indep_vector(VectorView<FUNC> f, VectorView<const double> x) {
  for (int64_t k = 1; k <= f.size(); ++k) f(k) = FUNC();
  // x is read for all ten variables, so a shorter x is refused as well.
  if (f.size() != 10 || x.size() < 10) detail::ad_stop("indep_vector");
  for (int32_t k = 1; k <= 10; ++k) {
    FUNC& v = f(k);
    v.value = x(k);
    v.tag = k;
    if (gradient_on()) v.gradient[k - 1] = 1.0;
  }
}

namespace {
bool is_variable(int32_t i) { return i >= 1 && i <= 10; }

// Hessian entry (i, j) of f, either order of the indices.
double hessian_entry(const FUNC& f, int32_t i, int32_t j) {
  if (!is_variable(i) || !is_variable(j)) detail::ad_stop("extract_value_and_derivatives");
  if (i > j) std::swap(i, j);
  return f.hessian[hessian_index(i, j) - 1];
}
}  // namespace

void extract_value_and_derivatives(const FUNC& f, double& value, double* gradient, double* hessian,
                                   int32_t n_selected, int32_t n_pairs,
                                   std::optional<int32_t> n_block, const int32_t* pairs,
                                   const int32_t* selected) {
  value = f.value;
  if (gradient != nullptr && gradient_on()) {
    if (selected == nullptr) {
      for (int k = 0; k < 10; ++k) gradient[k] = f.gradient[k];
    } else {
      for (int32_t k = 0; k < n_selected; ++k) {
        if (!is_variable(selected[k])) detail::ad_stop("extract_value_and_derivatives");
        gradient[k] = f.gradient[selected[k] - 1];
      }
    }
  }
  if (hessian != nullptr && hessian_on()) {
    if (!n_block) {
      for (int k = 0; k < 55; ++k) hessian[k] = f.hessian[k];
    } else if (pairs == nullptr) {
      const int32_t nb = *n_block;
      if (nb > 10) detail::ad_stop("extract_value_and_derivatives");
      int32_t p = 0;
      for (int32_t i = 1; i <= nb; ++i) {
        for (int32_t j = i; j <= nb; ++j) hessian[p++] = f.hessian[hessian_index(i, j) - 1];
      }
    } else {
      for (int32_t k = 0; k < n_pairs; ++k) {
        hessian[k] = hessian_entry(f, pairs[k], pairs[n_pairs + k]);
      }
    }
  }
}

}  // namespace nolt
