#pragma once
// The operands of FUNC's array operations as those operations read them.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/containers/strided_view.hpp"

namespace nolt {

namespace detail {
template <class T>
inline constexpr bool widened_operand = std::is_same_v<T, float> || std::is_same_v<T, int32_t>;

// An operand of the array operations as they read it: float and integer elements as doubles,
// from a contiguous copy kept in `copy` (exact for both kinds); any other view as it stands.
template <class T>
auto operand_view(VectorView<const T> v, std::vector<double>& copy) {
  if constexpr (widened_operand<T>) {
    copy.resize(static_cast<size_t>(v.size()));
    for (int64_t k = 1; k <= v.size(); ++k) {
      copy[static_cast<size_t>(k - 1)] = static_cast<double>(v(k));
    }
    return VectorView<const double>(copy);
  } else {
    return v;
  }
}
// The same for a matrix, copied column-major.
template <class T>
auto operand_view(MatrixView<const T> m, std::vector<double>& copy) {
  if constexpr (widened_operand<T>) {
    const int64_t rows = m.rows();
    copy.resize(static_cast<size_t>(rows * m.columns()));
    for (int64_t j = 1; j <= m.columns(); ++j) {
      for (int64_t i = 1; i <= rows; ++i) {
        copy[static_cast<size_t>((i - 1) + rows * (j - 1))] = static_cast<double>(m(i, j));
      }
    }
    return MatrixView<const double>(copy.data(), rows, m.columns(), 1, rows);
  } else {
    return m;
  }
}
}  // namespace detail

}  // namespace nolt
