#pragma once
// Dot products, masked sum and masked product of FUNC vectors. Each returns one FUNC (tag 0)
// whose derivative parts are the same reductions, as far as the order asks. Vectors are read
// in place through their stride; a mask entry counts as true when its lowest bit is set.
//
// The number of terms is the FUNC vector's length (the first one's for two FUNC vectors, the
// vector's own for sum and product); a second operand or a mask shorter than that stops with
// "error in auto_deriv: <member>".

#include <cstdint>
#include <optional>

#include "core/containers/strided_view.hpp"
#include "numerics/ad/ad_types.hpp"

namespace nolt {

// Terms added one product at a time, first element first; an empty a gives the all-zero FUNC.
FUNC dot_product_func_1d_func_1d(FuncVector a, FuncVector b);
FUNC dot_product_real_1d_func_1d(VectorView<const double> w, FuncVector b);
FUNC dot_product_real4_1d_func_1d(VectorView<const float> w, FuncVector b);
FUNC dot_product_int_1d_func_1d(VectorView<const int32_t> w, FuncVector b);
FUNC dot_product_func_1d_real_1d(FuncVector a, VectorView<const double> w);
FUNC dot_product_func_1d_real4_1d(FuncVector a, VectorView<const float> w);
FUNC dot_product_func_1d_int_1d(FuncVector a, VectorView<const int32_t> w);

// The sum of the selected elements; `dimension` is accepted and has no effect.
FUNC sum_func_1d(FuncVector a, std::optional<int32_t> dimension = std::nullopt,
                 std::optional<LogicalVector> mask = std::nullopt);

// The product of the selected elements with exact derivatives through zero factors: every
// term is a full product with one or two factors replaced, nothing is divided. `dim` is
// accepted and ignored; no element selected gives the constant 1.
FUNC product_func_1d(FuncVector a, std::optional<int32_t> dim = std::nullopt,
                     std::optional<LogicalVector> mask = std::nullopt);

inline FUNC dot_product(FuncVector a, FuncVector b) { return dot_product_func_1d_func_1d(a, b); }
inline FUNC dot_product(VectorView<const double> w, FuncVector b) {
  return dot_product_real_1d_func_1d(w, b);
}
inline FUNC dot_product(VectorView<const float> w, FuncVector b) {
  return dot_product_real4_1d_func_1d(w, b);
}
inline FUNC dot_product(VectorView<const int32_t> w, FuncVector b) {
  return dot_product_int_1d_func_1d(w, b);
}
inline FUNC dot_product(FuncVector a, VectorView<const double> w) {
  return dot_product_func_1d_real_1d(a, w);
}
inline FUNC dot_product(FuncVector a, VectorView<const float> w) {
  return dot_product_func_1d_real4_1d(a, w);
}
inline FUNC dot_product(FuncVector a, VectorView<const int32_t> w) {
  return dot_product_func_1d_int_1d(a, w);
}
inline FUNC sum(FuncVector a, std::optional<int32_t> dimension = std::nullopt,
                std::optional<LogicalVector> mask = std::nullopt) {
  return sum_func_1d(a, dimension, mask);
}
inline FUNC product(FuncVector a, std::optional<int32_t> dim = std::nullopt,
                    std::optional<LogicalVector> mask = std::nullopt) {
  return product_func_1d(a, dim, mask);
}

}  // namespace nolt
