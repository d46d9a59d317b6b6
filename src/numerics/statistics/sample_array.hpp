#pragma once
// The value and mask arrays of a sample: either a view of the caller's elements (first
// element and stride, never freed by the sample) or an owned contiguous copy. Both are read
// 1-based.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/containers/strided_view.hpp"

namespace nolt {

// View or owned copy, as the sample holds its values and mask. Copying a sample array
// copies owned elements and keeps a view a view of the same caller's elements.
template <class T>
class SampleArray {
 public:
  SampleArray() = default;
  SampleArray(const SampleArray& o) { *this = o; }
  SampleArray& operator=(const SampleArray& o) {
    if (this == &o) return *this;
    storage_ = o.storage_;
    attached_ = o.attached_;
    owned_ = o.owned_;
    view_ = o.owned_ ? VectorView<T>(storage_.data(), storage_.size()) : o.view_;
    return *this;
  }
  SampleArray(SampleArray&& o) noexcept { *this = std::move(o); }
  SampleArray& operator=(SampleArray&& o) noexcept {
    storage_ = std::move(o.storage_);
    attached_ = o.attached_;
    owned_ = o.owned_;
    view_ = o.owned_ ? VectorView<T>(storage_.data(), storage_.size()) : o.view_;
    o.release();
    return *this;
  }

  // Attaches the caller's elements; the sample never frees them.
  void attach_view(VectorView<T> v) {
    release();
    view_ = v;
    attached_ = true;
  }
  // Attaches n owned, value-initialised elements.
  void allocate(int64_t n) {
    release();
    storage_.allocate(n);
    view_ = VectorView<T>(storage_.data(), storage_.size());
    attached_ = true;
    owned_ = true;
  }
  // Detaches; owned elements are freed, a view is left to its owner.
  void release() {
    storage_.deallocate();
    view_ = VectorView<T>();
    attached_ = false;
    owned_ = false;
  }

  bool is_attached() const { return attached_; }
  bool is_owned() const { return owned_; }
  int64_t size() const { return view_.size(); }
  T& operator()(int64_t i) { return view_(i); }
  const T& operator()(int64_t i) const { return view_(i); }
  // The elements as a view (of the owned copy or of the caller's array).
  VectorView<T> view() const { return view_; }

 private:
  Array1<T> storage_;
  VectorView<T> view_;
  bool attached_ = false;
  bool owned_ = false;
};

}  // namespace nolt
