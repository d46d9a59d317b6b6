#pragma once
// A four-index array of the toolkit's kind (1-based, column-major, i fastest, bounds-checked
// in the tests configuration): the hourly results of a study by element, hour, sample and
// variant.

#include <array>
#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

template <class T>
class Array4 : public detail::ArrayElements<Array4<T>, T> {
  using Elements = detail::ArrayElements<Array4<T>, T>;

 public:
  using value_type = T;
  Array4() = default;
  Array4(int64_t n1, int64_t n2, int64_t n3, int64_t n4) { allocate(n1, n2, n3, n4); }

  void allocate(int64_t n1, int64_t n2, int64_t n3, int64_t n4) {
    n_ = {std::max<int64_t>(n1, 0), std::max<int64_t>(n2, 0), std::max<int64_t>(n3, 0),
          std::max<int64_t>(n4, 0)};
    Elements::reset_storage(n_[0] * n_[1] * n_[2] * n_[3]);
  }
  int64_t size() const { return n_[0] * n_[1] * n_[2] * n_[3]; }
  int64_t size(int dim) const { return n_[static_cast<size_t>(dim - 1)]; }

  T& operator()(int64_t i, int64_t j, int64_t k, int64_t l) {
    return Elements::data()[offset(i, j, k, l)];
  }
  const T& operator()(int64_t i, int64_t j, int64_t k, int64_t l) const {
    return Elements::data()[offset(i, j, k, l)];
  }

 private:
  int64_t offset(int64_t i, int64_t j, int64_t k, int64_t l) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    const int64_t at[4] = {i, j, k, l};
    for (int d = 0; d < 4; ++d) {
      if (at[d] < 1 || at[d] > n_[size_t(d)])
        detail::array_bounds_failure("Array4", at[d], 1, n_[size_t(d)]);
    }
#endif
    return (i - 1) + n_[0] * ((j - 1) + n_[1] * ((k - 1) + n_[2] * (l - 1)));
  }
  std::array<int64_t, 4> n_{0, 0, 0, 0};
};

}  // namespace nolt
