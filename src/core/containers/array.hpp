#pragma once
// The toolkit's array types: 1-based by default (any lower bound may be given), column-major,
// bounds-checked when NOLT_ARRAY_BOUNDS_CHECK is defined (the tests configuration).
//
//   Array1<double> a(10);                 // a(1) .. a(10)
//   Array1<int> b(Range{0, 5});           // b(0) .. b(5)
//   Array2<float> g(nx, ny);              // g(i, j), i fastest: the memory order of grid files
//   Array3<double> v(n1, n2, n3);
//
// Storage is value-initialised, owned, deep-copied on copy and moved on move. A 1D array may
// instead refer to elements that something else owns (Array1::refer); its copies own theirs.

#include <algorithm>
#include <climits>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>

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

// The access every array shape gives to its elements as one run in memory order: the shape
// (A) tells how many there are through its size(), so the storage keeps only its address and
// whether it owns it. An array owns its elements unless it was made to refer to storage that
// something else owns (refer): a copy always makes owned storage, so that a copy of such an
// array outlives what it referred to.
template <class A, class T>
class ArrayElements {
 public:
  bool is_allocated() const { return data_ != nullptr; }
  // Whether the elements are the array's own (false for none and for storage it refers to).
  bool owns_storage() const { return owned_; }
  bool empty() const { return self().size() == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data(); }
  T* end() { return data() + self().size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + self().size(); }
  std::span<T> span() { return {data(), static_cast<size_t>(self().size())}; }
  std::span<const T> span() const { return {data(), static_cast<size_t>(self().size())}; }
  void fill(const T& v) { std::fill(begin(), end(), v); }

 protected:
  ArrayElements() = default;
  ArrayElements(const ArrayElements& o) { copy_elements(o); }
  ArrayElements& operator=(const ArrayElements& o) {
    if (this != &o) copy_elements(o);
    return *this;
  }
  ArrayElements(ArrayElements&& o) noexcept : data_(o.data_), owned_(o.owned_) {
    o.data_ = nullptr;
    o.owned_ = false;
  }
  ArrayElements& operator=(ArrayElements&& o) noexcept {
    if (this != &o) {
      release_storage();
      data_ = o.data_;
      owned_ = o.owned_;
      o.data_ = nullptr;
      o.owned_ = false;
    }
    return *this;
  }
  ~ArrayElements() { release_storage(); }

  // n value-initialised elements of the array's own (none for n <= 0).
  void reset_storage(int64_t n) { install(n > 0 ? new T[static_cast<size_t>(n)]() : nullptr); }
  // The same without setting the elements: for storage that is written before it is read.
  void reset_storage_for_overwrite(int64_t n) {
    install(n > 0 ? new T[static_cast<size_t>(n)] : nullptr);
  }
  // The elements from `first` on, owned by someone else, who keeps them while the array refers
  // to them.
  void refer_storage(T* first) {
    release_storage();
    data_ = first;
    owned_ = false;
  }
  void release_storage() {
    if (owned_) delete[] data_;
    data_ = nullptr;
    owned_ = false;
  }

 private:
  const A& self() const { return static_cast<const A&>(*this); }
  void install(T* fresh) {
    release_storage();
    data_ = fresh;
    owned_ = fresh != nullptr;
  }
  void copy_elements(const ArrayElements& o) {
    const int64_t n = o.data_ != nullptr ? o.self().size() : 0;
    T* fresh = n > 0 ? new T[static_cast<size_t>(n)]() : nullptr;
    if (n > 0) std::copy(o.data_, o.data_ + n, fresh);
    install(fresh);
  }

  T* data_ = nullptr;
  bool owned_ = false;
};
}  // namespace detail

template <class T>
class Array1 : public detail::ArrayElements<Array1<T>, T> {
  using Elements = detail::ArrayElements<Array1<T>, T>;

 public:
  using value_type = T;
  Array1() = default;
  explicit Array1(int64_t n) { allocate(n); }
  explicit Array1(Range r) { allocate(r); }

  void allocate(int64_t n) { allocate(Range{1, n}); }
  void allocate(Range r) {
    set_shape(r);
    Elements::reset_storage(n_);
  }
  // n elements from 1 whose values are not set (indeterminate for plain types): for a list
  // that writes each element before it reads it.
  void allocate_for_overwrite(int64_t n) {
    set_shape(Range{1, std::max<int64_t>(n, 0)});
    Elements::reset_storage_for_overwrite(n_);
  }
  // The array becomes the n elements from `first` on (1..n), which something else owns and
  // keeps while the array refers to them: many small arrays in one buffer. Allocating,
  // deallocating or assigning to the array lets go of them; a copy of it has its own.
  void refer(T* first, int64_t n) { refer(first, Range{1, n}); }
  void refer(T* first, Range r) {
    set_shape(r);
    Elements::refer_storage(n_ > 0 ? first : nullptr);
  }
  void deallocate() {
    Elements::release_storage();
    n_ = 0;
    lo_ = 1;
  }

  T& operator()(int64_t i) {
    check(i);
    return Elements::data()[i - lo_];
  }
  const T& operator()(int64_t i) const {
    check(i);
    return Elements::data()[i - lo_];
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
  void set_shape(Range r) {
    // The lower bound is kept in 32 bits, beside the storage's ownership flag.
    if (r.lo < INT32_MIN || r.lo > INT32_MAX) {
      detail::array_bounds_failure("Array1 lower bound", r.lo, INT32_MIN, INT32_MAX);
    }
    lo_ = static_cast<int32_t>(r.lo);
    n_ = r.extent();
  }
  int32_t lo_ = 1;
  int64_t n_ = 0;
};

// The elements of a SmallArray1 one after another, `stride` apart in memory.
template <class T>
class StridedIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::random_access_iterator_tag;
  using value_type = std::remove_const_t<T>;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using reference = T&;

  StridedIterator() = default;
  StridedIterator(T* at, int64_t stride) : at_(at), stride_(stride) {}
  T& operator*() const { return *at_; }
  T* operator->() const { return at_; }
  T& operator[](difference_type k) const { return at_[k * stride_]; }
  StridedIterator& operator++() {
    at_ += stride_;
    return *this;
  }
  StridedIterator operator++(int) {
    StridedIterator before = *this;
    at_ += stride_;
    return before;
  }
  StridedIterator& operator--() {
    at_ -= stride_;
    return *this;
  }
  StridedIterator operator--(int) {
    StridedIterator before = *this;
    at_ -= stride_;
    return before;
  }
  StridedIterator& operator+=(difference_type k) {
    at_ += k * stride_;
    return *this;
  }
  StridedIterator& operator-=(difference_type k) {
    at_ -= k * stride_;
    return *this;
  }
  friend StridedIterator operator+(StridedIterator a, difference_type k) { return a += k; }
  friend StridedIterator operator+(difference_type k, StridedIterator a) { return a += k; }
  friend StridedIterator operator-(StridedIterator a, difference_type k) { return a -= k; }
  friend difference_type operator-(const StridedIterator& a, const StridedIterator& b) {
    return (a.at_ - b.at_) / a.stride_;
  }
  friend bool operator==(const StridedIterator& a, const StridedIterator& b) { return a.at_ == b.at_; }
  // (Strides are positive.)
  friend auto operator<=>(const StridedIterator& a, const StridedIterator& b) { return a.at_ <=> b.at_; }

 private:
  T* at_ = nullptr;
  int64_t stride_ = 1;
};

// A 1-based 1D array of at most INT32_MAX elements in 16 bytes where an Array1 takes 24: the
// value arrays that every node of a grid of millions carries. It owns its elements, one after
// another, or refers to elements that something else owns and keeps (refer), which may lie
// `stride` apart: the k-th value of every node of a block in one run, node after node. A copy
// always owns contiguous elements of its own; a move takes the elements as they are.
template <class T>
class SmallArray1 {
 public:
  using value_type = T;
  using iterator = StridedIterator<T>;
  using const_iterator = StridedIterator<const T>;

  SmallArray1() = default;
  explicit SmallArray1(int64_t n) { allocate(n); }
  SmallArray1(const SmallArray1& o) { copy_elements(o); }
  SmallArray1& operator=(const SmallArray1& o) {
    if (this != &o) copy_elements(o);
    return *this;
  }
  SmallArray1(SmallArray1&& o) noexcept : first_(o.first_), count_(o.count_), stride_(o.stride_) {
    o.forget();
  }
  SmallArray1& operator=(SmallArray1&& o) noexcept {
    if (this != &o) {
      release();
      first_ = o.first_;
      count_ = o.count_;
      stride_ = o.stride_;
      o.forget();
    }
    return *this;
  }
  ~SmallArray1() { release(); }
  // An owned copy of the elements of a 1-based array.
  SmallArray1& operator=(const Array1<T>& a) {
    if (a.lbound() != 1) detail::array_bounds_failure("SmallArray1 lower bound", a.lbound(), 1, 1);
    allocate(a.size());
    if (a.size() > 0) std::copy(a.data(), a.data() + a.size(), first_);
    return *this;
  }

  // n value-initialised elements of the array's own (none for n <= 0).
  void allocate(int64_t n) {
    const int32_t count = checked_size(n);
    release();
    if (count == 0) return;
    first_ = new T[static_cast<size_t>(count)]();
    count_ = -count;
  }
  // The n elements first[0], first[stride], ..., first[(n - 1) stride] (1..n), owned by
  // something else, which keeps them while the array refers to them.
  void refer(T* first, int64_t n, int64_t stride = 1) {
    const int32_t count = checked_size(n);
    if (stride < 1 || stride > INT32_MAX) {
      detail::array_bounds_failure("SmallArray1 stride", stride, 1, INT32_MAX);
    }
    release();
    if (count == 0) return;
    first_ = first;
    count_ = count;
    stride_ = static_cast<int32_t>(stride);
  }
  void deallocate() { release(); }

  T& operator()(int64_t i) {
    check(i);
    return first_[(i - 1) * stride_];
  }
  const T& operator()(int64_t i) const {
    check(i);
    return first_[(i - 1) * stride_];
  }

  int64_t size() const { return count_ < 0 ? -static_cast<int64_t>(count_) : count_; }
  int64_t lbound() const { return 1; }
  int64_t ubound() const { return size(); }
  // The distance in elements between two successive elements (1 for owned ones).
  int64_t stride() const { return stride_; }
  bool is_allocated() const { return first_ != nullptr; }
  // Whether the elements are the array's own (false for none and for elements it refers to).
  bool owns_storage() const { return count_ < 0; }
  bool empty() const { return count_ == 0; }
  iterator begin() { return {first_, stride_}; }
  iterator end() { return {first_ + size() * stride_, stride_}; }
  const_iterator begin() const { return {first_, stride_}; }
  const_iterator end() const { return {first_ + size() * stride_, stride_}; }
  void fill(const T& v) { std::fill(begin(), end(), v); }

 private:
  void check([[maybe_unused]] int64_t i) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (i < 1 || i > size()) detail::array_bounds_failure("SmallArray1", i, 1, size());
#endif
  }
  static int32_t checked_size(int64_t n) {
    if (n > INT32_MAX) detail::array_bounds_failure("SmallArray1 size", n, 0, INT32_MAX);
    return static_cast<int32_t>(std::max<int64_t>(n, 0));
  }
  void release() {
    if (count_ < 0) delete[] first_;
    forget();
  }
  void forget() {
    first_ = nullptr;
    count_ = 0;
    stride_ = 1;
  }
  void copy_elements(const SmallArray1& o) {
    const int64_t n = o.size();
    T* fresh = n > 0 ? new T[static_cast<size_t>(n)]() : nullptr;
    if (n > 0) std::copy(o.begin(), o.end(), fresh);
    release();
    first_ = fresh;
    count_ = -static_cast<int32_t>(n);
  }

  T* first_ = nullptr;
  // The number of elements, negated when they are the array's own (which lie one after
  // another): the flag takes no room of its own.
  int32_t count_ = 0;
  int32_t stride_ = 1;
};
static_assert(sizeof(SmallArray1<double>) == 16 && sizeof(SmallArray1<int32_t>) == 16);

template <class T>
class Array2 : public detail::ArrayElements<Array2<T>, T> {
  using Elements = detail::ArrayElements<Array2<T>, T>;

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
    Elements::reset_storage(n1_ * n2_);
  }
  void deallocate() {
    Elements::release_storage();
    n1_ = n2_ = 0;
    lo1_ = lo2_ = 1;
  }

  T& operator()(int64_t i, int64_t j) { return Elements::data()[offset(i, j)]; }
  const T& operator()(int64_t i, int64_t j) const { return Elements::data()[offset(i, j)]; }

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
  using Elements = detail::ArrayElements<Array3<T>, T>;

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
    Elements::reset_storage(n_[0] * n_[1] * n_[2]);
  }
  void deallocate() {
    Elements::release_storage();
    n_[0] = n_[1] = n_[2] = 0;
    lo_[0] = lo_[1] = lo_[2] = 1;
  }

  T& operator()(int64_t i, int64_t j, int64_t k) { return Elements::data()[offset(i, j, k)]; }
  const T& operator()(int64_t i, int64_t j, int64_t k) const {
    return Elements::data()[offset(i, j, k)];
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
