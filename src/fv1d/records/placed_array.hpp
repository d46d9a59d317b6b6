#pragma once
// A 1-based array of a network node or border whose values either sit in storage of its own
// or have been placed by the network in one of its flat arrays: entry k of element e then sits
// k - 1 strides after the element's first entry, so that the step's loops read the entries of
// all elements as runs. A single value may be placed the same way (PlacedValue). An array reads and writes the same way wherever its values sit; only
// `place` moves them. Copies are always arrays of their own, and allocating a placed array
// again with its size clears it where it sits.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

#include "core/containers/array.hpp"
#include "core/containers/strided_view.hpp"

namespace nolt {

template <class T>
class PlacedArray1 {
 public:
  using value_type = T;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;
    iterator(T* p, int64_t stride) : p_(p), stride_(stride) {}
    T& operator*() const { return *p_; }
    T* operator->() const { return p_; }
    iterator& operator++() {
      p_ += stride_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      p_ += stride_;
      return old;
    }
    bool operator==(const iterator& o) const { return p_ == o.p_; }

   private:
    T* p_;
    int64_t stride_;
  };

  PlacedArray1() = default;
  PlacedArray1(const PlacedArray1& o) { copy_from(o); }
  PlacedArray1& operator=(const PlacedArray1& o) {
    if (this != &o) copy_from(o);
    return *this;
  }
  PlacedArray1(PlacedArray1&& o) { take(o); }
  PlacedArray1& operator=(PlacedArray1&& o) {
    if (this != &o) take(o);
    return *this;
  }

  // The values of an array of the toolkit, in storage of its own.
  PlacedArray1& operator=(const Array1<T>& a) {
    own(a.size());
    for (int64_t k = 0; k < n_; ++k) data_[k] = a.data()[k];
    return *this;
  }

  // n value-initialised entries: in place when the array is placed and keeps its size, in
  // storage of its own otherwise.
  void allocate(int64_t n) {
    if (placed() && n == n_) {
      fill(T{});
      return;
    }
    own(n);
  }
  void deallocate() { own(0); }

  T& operator()(int64_t i) { return view()(i); }
  const T& operator()(int64_t i) const { return view()(i); }

  int64_t size() const { return n_; }
  int64_t lbound() const { return 1; }
  int64_t ubound() const { return n_; }
  bool is_allocated() const { return data_ != nullptr; }
  bool empty() const { return n_ == 0; }
  // The values sit in a network's flat array.
  bool placed() const { return data_ != nullptr && !own_; }
  // The address of the first entry, and the distance between consecutive entries.
  T* first() { return data_; }
  const T* first() const { return data_; }
  int64_t stride() const { return stride_; }

  iterator begin() { return iterator(data_, stride_); }
  iterator end() { return iterator(data_ + n_ * stride_, stride_); }
  iterator begin() const { return iterator(data_, stride_); }
  iterator end() const { return iterator(data_ + n_ * stride_, stride_); }
  void fill(const T& v) {
    for (int64_t k = 0; k < n_; ++k) data_[k * stride_] = v;
  }

  // The values moved to where, where + stride, ...: copied there, the own storage released.
  void place(T* where, int64_t stride) {
    for (int64_t k = 0; k < n_; ++k) where[k * stride] = data_[k * stride_];
    own_.reset();
    data_ = where;
    stride_ = stride;
  }

 private:
  void own(int64_t n) {
    own_.reset(n > 0 ? new T[static_cast<size_t>(n)]() : nullptr);
    data_ = own_.get();
    n_ = n > 0 ? n : 0;
    stride_ = 1;
  }
  void copy_from(const PlacedArray1& o) {
    if (!(placed() && n_ == o.n_)) own(o.n_);
    for (int64_t k = 0; k < n_; ++k) data_[k * stride_] = o.data_[k * o.stride_];
  }
  void take(PlacedArray1& o) {
    if (o.placed()) {
      copy_from(o);
      return;
    }
    own_ = std::move(o.own_);
    data_ = o.data_;
    n_ = o.n_;
    stride_ = 1;
    o.data_ = nullptr;
    o.n_ = 0;
  }
  // The entries as a strided view (bounds-checked in the tests configuration).
  VectorView<T> view() const { return VectorView<T>(data_, n_, stride_); }

  std::unique_ptr<T[]> own_;
  T* data_ = nullptr;
  int64_t n_ = 0;
  int64_t stride_ = 1;
};

// One value of a node or border that the network may place in one of its flat arrays, read
// and written as the value itself wherever it sits.
template <class T>
class PlacedValue {
 public:
  PlacedValue() = default;
  PlacedValue(T v) : own_(v) {}  // NOLINT: reads as the value it holds
  PlacedValue(const PlacedValue& o) : own_(o.get()) {}
  PlacedValue& operator=(const PlacedValue& o) {
    set(o.get());
    return *this;
  }
  PlacedValue& operator=(T v) {
    set(v);
    return *this;
  }
  operator T() const { return get(); }  // NOLINT
  T get() const { return at_ != nullptr ? *at_ : own_; }
  PlacedValue& operator+=(T v) {
    set(get() + v);
    return *this;
  }
  PlacedValue& operator-=(T v) {
    set(get() - v);
    return *this;
  }
  PlacedValue& operator*=(T v) {
    set(get() * v);
    return *this;
  }
  PlacedValue& operator/=(T v) {
    set(get() / v);
    return *this;
  }
  // The value moved to where.
  void place(T* where) {
    *where = get();
    at_ = where;
  }
  bool placed() const { return at_ != nullptr; }
  const T* where() const { return at_; }

 private:
  void set(T v) {
    if (at_ != nullptr) {
      *at_ = v;
    } else {
      own_ = v;
    }
  }
  T own_{};
  T* at_ = nullptr;
};

}  // namespace nolt
