#pragma once
// Non-owning, 1-based views of vectors and matrices whose elements may be spaced apart in memory
// (a row of a column-major matrix, every other element of an array), so that a row or a section
// of a caller's array is read in place. An element of a vector view is bounds-checked when
// NOLT_ARRAY_BOUNDS_CHECK is defined (the tests configuration).

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "core/containers/array.hpp"

namespace nolt {

template <class T>
class VectorView {
 public:
  using value_type = std::remove_const_t<T>;

  VectorView() = default;
  // `size` elements starting at `data`, element k at data + (k - 1) * stride.
  VectorView(T* data, int64_t size, int64_t stride = 1)
      : data_(data), size_(size < 0 ? 0 : size), stride_(stride) {}
  VectorView(Array1<value_type>& a) : data_(a.data()), size_(a.size()) {}
  VectorView(const Array1<value_type>& a) requires std::is_const_v<T> : data_(a.data()),
                                                                        size_(a.size()) {}
  VectorView(std::vector<value_type>& v) : data_(v.data()), size_(static_cast<int64_t>(v.size())) {}
  VectorView(const std::vector<value_type>& v) requires std::is_const_v<T>
      : data_(v.data()), size_(static_cast<int64_t>(v.size())) {}
  template <size_t N>
  VectorView(std::array<value_type, N>& a) : data_(a.data()), size_(static_cast<int64_t>(N)) {}
  template <size_t N>
  VectorView(const std::array<value_type, N>& a) requires std::is_const_v<T>
      : data_(a.data()), size_(static_cast<int64_t>(N)) {}
  VectorView(std::span<T> s) : data_(s.data()), size_(static_cast<int64_t>(s.size())) {}
  // A view of mutable elements read as a view of constant ones.
  template <class U>
  requires(std::is_const_v<T>&& std::is_same_v<U, value_type>) VectorView(const VectorView<U>& o)
      : data_(o.data()), size_(o.size()), stride_(o.stride()) {}

  T& operator()(int64_t k) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (k < 1 || k > size_) detail::array_bounds_failure("VectorView", k, 1, size_);
#endif
    return data_[(k - 1) * stride_];
  }
  int64_t size() const { return size_; }
  int64_t stride() const { return stride_; }
  T* data() const { return data_; }

 private:
  T* data_ = nullptr;
  int64_t size_ = 0;
  int64_t stride_ = 1;
};

template <class T>
class MatrixView {
 public:
  using value_type = std::remove_const_t<T>;

  MatrixView() = default;
  // rows x columns elements, element (i, j) at data + (i - 1) * row_stride + (j - 1) *
  // column_stride.
  MatrixView(T* data, int64_t rows, int64_t columns, int64_t row_stride, int64_t column_stride)
      : data_(data),
        rows_(rows < 0 ? 0 : rows),
        columns_(columns < 0 ? 0 : columns),
        row_stride_(row_stride),
        column_stride_(column_stride) {}
  // A column-major array: rows are adjacent, columns size(1) apart.
  MatrixView(Array2<value_type>& a)
      : data_(a.data()), rows_(a.size(1)), columns_(a.size(2)), column_stride_(a.size(1)) {}
  MatrixView(const Array2<value_type>& a) requires std::is_const_v<T>
      : data_(a.data()), rows_(a.size(1)), columns_(a.size(2)), column_stride_(a.size(1)) {}
  template <class U>
  requires(std::is_const_v<T>&& std::is_same_v<U, value_type>) MatrixView(const MatrixView<U>& o)
      : data_(o.data()),
        rows_(o.rows()),
        columns_(o.columns()),
        row_stride_(o.row_stride()),
        column_stride_(o.column_stride()) {}

  T& operator()(int64_t i, int64_t j) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (i < 1 || i > rows_) detail::array_bounds_failure("MatrixView dim 1", i, 1, rows_);
    if (j < 1 || j > columns_) detail::array_bounds_failure("MatrixView dim 2", j, 1, columns_);
#endif
    return data_[(i - 1) * row_stride_ + (j - 1) * column_stride_];
  }
  int64_t rows() const { return rows_; }
  int64_t columns() const { return columns_; }
  // size(1) rows, size(2) columns.
  int64_t size(int dim) const { return dim == 1 ? rows_ : columns_; }
  int64_t row_stride() const { return row_stride_; }
  int64_t column_stride() const { return column_stride_; }
  T* data() const { return data_; }
  VectorView<T> row(int64_t i) const {
    return VectorView<T>(data_ + (i - 1) * row_stride_, columns_, column_stride_);
  }
  VectorView<T> column(int64_t j) const {
    return VectorView<T>(data_ + (j - 1) * column_stride_, rows_, row_stride_);
  }

 private:
  T* data_ = nullptr;
  int64_t rows_ = 0;
  int64_t columns_ = 0;
  int64_t row_stride_ = 1;
  int64_t column_stride_ = 1;
};

}  // namespace nolt
