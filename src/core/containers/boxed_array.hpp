#pragma once
// An array kept behind one pointer, for members that most objects of a class never allocate:
// it takes 8 bytes where an Array1 takes 24 and an Array2 48, and reads like the array it
// holds. Without an allocation it behaves as that array's empty state (size 0, no data); the
// array is made on the first allocate, and a copy copies the values.

#include <cstdint>
#include <memory>
#include <span>

#include "core/containers/array.hpp"

namespace nolt {

template <class A>
class BoxedArray {
 public:
  using value_type = typename A::value_type;
  using T = value_type;

  BoxedArray() = default;
  BoxedArray(const BoxedArray& o) : box_(o.box_ ? std::make_unique<A>(*o.box_) : nullptr) {}
  BoxedArray& operator=(const BoxedArray& o) {
    if (this != &o) box_ = o.box_ ? std::make_unique<A>(*o.box_) : nullptr;
    return *this;
  }
  BoxedArray(BoxedArray&&) noexcept = default;
  BoxedArray& operator=(BoxedArray&&) noexcept = default;

  template <class... R>
  void allocate(R... r) {
    held().allocate(r...);
  }
  void deallocate() { box_.reset(); }

  template <class... I>
  T& operator()(I... i) {
    return held()(i...);
  }
  template <class... I>
  const T& operator()(I... i) const {
    return view()(i...);
  }

  int64_t size() const { return view().size(); }
  template <class D>
  int64_t size(D dim) const {
    return view().size(dim);
  }
  template <class... D>
  int64_t lbound(D... dim) const {
    return view().lbound(dim...);
  }
  template <class... D>
  int64_t ubound(D... dim) const {
    return view().ubound(dim...);
  }
  bool is_allocated() const { return box_ && box_->is_allocated(); }
  bool empty() const { return size() == 0; }
  T* data() { return box_ ? box_->data() : nullptr; }
  const T* data() const { return box_ ? box_->data() : nullptr; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  std::span<T> span() { return {data(), static_cast<size_t>(size())}; }
  std::span<const T> span() const { return {data(), static_cast<size_t>(size())}; }
  void fill(const T& v) {
    if (box_) box_->fill(v);
  }

  // The array itself, for callers that take one; made (empty) when absent.
  A& array() { return held(); }
  const A& array() const { return view(); }

 private:
  A& held() {
    if (!box_) box_ = std::make_unique<A>();
    return *box_;
  }
  const A& view() const {
    static const A none;
    return box_ ? *box_ : none;
  }

  std::unique_ptr<A> box_;
};

template <class T>
using BoxedArray1 = BoxedArray<Array1<T>>;
template <class T>
using BoxedArray2 = BoxedArray<Array2<T>>;

}  // namespace nolt
