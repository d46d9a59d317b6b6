#pragma once
// The toolkit's array types: 1-based by default (any lower bound may be given), column-major,
// bounds-checked when NOLT_ARRAY_BOUNDS_CHECK is defined (the tests configuration).
//
//   Array1<double> a(10);                 // a(1) .. a(10)
//   Array1<int> b(Range{0, 5});           // b(0) .. b(5)
//   Array2<float> g(nx, ny);              // g(i, j), i fastest: the memory order of grid files
//   Array3<double> v(n1, n2, n3);
//
// Storage is value-initialised, owned, deep-copied on copy and moved on move.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

namespace nolt {

struct Range {
  int64_t lo = 1;
  int64_t hi = 0;
  int64_t extent() const { return hi >= lo ? hi - lo + 1 : 0; }
};

namespace detail {
[[noreturn]] inline void array_bounds_failure(const char* what, int64_t index, int64_t lo,
                                              int64_t hi) {
  std::fprintf(stderr, "Array index out of bounds (%s): %lld not in [%lld, %lld]\n", what,
               static_cast<long long>(index), static_cast<long long>(lo),
               static_cast<long long>(hi));
  std::abort();
}

template <class T>
class ArrayStorage {
 public:
  ArrayStorage() = default;
  explicit ArrayStorage(int64_t n) { reset(n); }
  ArrayStorage(const ArrayStorage& o) { copy_from(o); }
  ArrayStorage& operator=(const ArrayStorage& o) {
    if (this != &o) copy_from(o);
    return *this;
  }
  ArrayStorage(ArrayStorage&& o) noexcept : data_(std::move(o.data_)), size_(o.size_) {
    o.size_ = 0;
  }
  ArrayStorage& operator=(ArrayStorage&& o) noexcept {
    data_ = std::move(o.data_);
    size_ = o.size_;
    o.size_ = 0;
    return *this;
  }
  void reset(int64_t n) {
    if (n <= 0) {
      data_.reset();
      size_ = 0;
      return;
    }
    data_.reset(new T[static_cast<size_t>(n)]());
    size_ = n;
  }
  // The same without setting the elements: for storage that is written before it is read.
  void reset_for_overwrite(int64_t n) {
    if (n <= 0) {
      reset(0);
      return;
    }
    data_.reset(new T[static_cast<size_t>(n)]);
    size_ = n;
  }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  int64_t size() const { return size_; }

 private:
  void copy_from(const ArrayStorage& o) {
    reset(o.size_);
    if (o.size_ > 0) std::copy(o.data_.get(), o.data_.get() + o.size_, data_.get());
  }
  std::unique_ptr<T[]> data_;
  int64_t size_ = 0;
};

// The access every array shape gives to its elements as one run in memory order: the shape
// (A) tells how many there are through its size().
template <class A, class T>
class ArrayElements {
 public:
  bool is_allocated() const { return store_.data() != nullptr; }
  bool empty() const { return self().size() == 0; }
  T* data() { return store_.data(); }
  const T* data() const { return store_.data(); }
  T* begin() { return data(); }
  T* end() { return data() + self().size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + self().size(); }
  std::span<T> span() { return {data(), static_cast<size_t>(self().size())}; }
  std::span<const T> span() const { return {data(), static_cast<size_t>(self().size())}; }
  void fill(const T& v) { std::fill(begin(), end(), v); }

 protected:
  ArrayStorage<T> store_;

 private:
  const A& self() const { return static_cast<const A&>(*this); }
};
}  // namespace detail

template <class T>
class Array1 : public detail::ArrayElements<Array1<T>, T> {
  using detail::ArrayElements<Array1<T>, T>::store_;

 public:
  using value_type = T;
  Array1() = default;
  explicit Array1(int64_t n) { allocate(n); }
  explicit Array1(Range r) { allocate(r); }

  void allocate(int64_t n) { allocate(Range{1, n}); }
  void allocate(Range r) {
    lo_ = r.lo;
    n_ = r.extent();
    store_.reset(n_);
  }
  // n elements from 1 whose values are not set (indeterminate for plain types): for a list
  // that writes each element before it reads it.
  void allocate_for_overwrite(int64_t n) {
    lo_ = 1;
    n_ = std::max<int64_t>(n, 0);
    store_.reset_for_overwrite(n_);
  }
  void deallocate() {
    store_.reset(0);
    n_ = 0;
    lo_ = 1;
  }

  T& operator()(int64_t i) {
    check(i);
    return store_.data()[i - lo_];
  }
  const T& operator()(int64_t i) const {
    check(i);
    return store_.data()[i - lo_];
  }

  int64_t size() const { return n_; }
  int64_t lbound() const { return lo_; }
  int64_t ubound() const { return lo_ + n_ - 1; }

 private:
  void check([[maybe_unused]] int64_t i) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (i < lo_ || i >= lo_ + n_) detail::array_bounds_failure("Array1", i, lo_, lo_ + n_ - 1);
#endif
  }
  int64_t lo_ = 1;
  int64_t n_ = 0;
};

template <class T>
class Array2 : public detail::ArrayElements<Array2<T>, T> {
  using detail::ArrayElements<Array2<T>, T>::store_;

 public:
  using value_type = T;
  Array2() = default;
  Array2(int64_t n1, int64_t n2) { allocate(n1, n2); }
  Array2(Range r1, Range r2) { allocate(r1, r2); }

  void allocate(int64_t n1, int64_t n2) { allocate(Range{1, n1}, Range{1, n2}); }
  void allocate(Range r1, Range r2) {
    lo1_ = r1.lo;
    lo2_ = r2.lo;
    n1_ = r1.extent();
    n2_ = r2.extent();
    store_.reset(n1_ * n2_);
  }
  void deallocate() {
    store_.reset(0);
    n1_ = n2_ = 0;
    lo1_ = lo2_ = 1;
  }

  T& operator()(int64_t i, int64_t j) { return store_.data()[offset(i, j)]; }
  const T& operator()(int64_t i, int64_t j) const { return store_.data()[offset(i, j)]; }

  int64_t size() const { return n1_ * n2_; }
  int64_t size(int dim) const { return dim == 1 ? n1_ : n2_; }
  int64_t lbound(int dim) const { return dim == 1 ? lo1_ : lo2_; }
  int64_t ubound(int dim) const { return dim == 1 ? lo1_ + n1_ - 1 : lo2_ + n2_ - 1; }

 private:
  int64_t offset(int64_t i, int64_t j) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (i < lo1_ || i >= lo1_ + n1_)
      detail::array_bounds_failure("Array2 dim 1", i, lo1_, lo1_ + n1_ - 1);
    if (j < lo2_ || j >= lo2_ + n2_)
      detail::array_bounds_failure("Array2 dim 2", j, lo2_, lo2_ + n2_ - 1);
#endif
    return (i - lo1_) + n1_ * (j - lo2_);
  }
  int64_t lo1_ = 1, lo2_ = 1;
  int64_t n1_ = 0, n2_ = 0;
};

template <class T>
class Array3 : public detail::ArrayElements<Array3<T>, T> {
  using detail::ArrayElements<Array3<T>, T>::store_;

 public:
  using value_type = T;
  Array3() = default;
  Array3(int64_t n1, int64_t n2, int64_t n3) { allocate(n1, n2, n3); }
  Array3(Range r1, Range r2, Range r3) { allocate(r1, r2, r3); }

  void allocate(int64_t n1, int64_t n2, int64_t n3) {
    allocate(Range{1, n1}, Range{1, n2}, Range{1, n3});
  }
  void allocate(Range r1, Range r2, Range r3) {
    lo_[0] = r1.lo;
    lo_[1] = r2.lo;
    lo_[2] = r3.lo;
    n_[0] = r1.extent();
    n_[1] = r2.extent();
    n_[2] = r3.extent();
    store_.reset(n_[0] * n_[1] * n_[2]);
  }
  void deallocate() {
    store_.reset(0);
    n_[0] = n_[1] = n_[2] = 0;
    lo_[0] = lo_[1] = lo_[2] = 1;
  }

  T& operator()(int64_t i, int64_t j, int64_t k) { return store_.data()[offset(i, j, k)]; }
  const T& operator()(int64_t i, int64_t j, int64_t k) const {
    return store_.data()[offset(i, j, k)];
  }

  int64_t size() const { return n_[0] * n_[1] * n_[2]; }
  int64_t size(int dim) const { return n_[dim - 1]; }
  int64_t lbound(int dim) const { return lo_[dim - 1]; }
  int64_t ubound(int dim) const { return lo_[dim - 1] + n_[dim - 1] - 1; }

 private:
  int64_t offset(int64_t i, int64_t j, int64_t k) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (i < lo_[0] || i >= lo_[0] + n_[0])
      detail::array_bounds_failure("Array3 dim 1", i, lo_[0], lo_[0] + n_[0] - 1);
    if (j < lo_[1] || j >= lo_[1] + n_[1])
      detail::array_bounds_failure("Array3 dim 2", j, lo_[1], lo_[1] + n_[1] - 1);
    if (k < lo_[2] || k >= lo_[2] + n_[2])
      detail::array_bounds_failure("Array3 dim 3", k, lo_[2], lo_[2] + n_[2] - 1);
#endif
    return (i - lo_[0]) + n_[0] * ((j - lo_[1]) + n_[1] * (k - lo_[2]));
  }
  int64_t lo_[3] = {1, 1, 1};
  int64_t n_[3] = {0, 0, 0};
};

}  // namespace nolt
