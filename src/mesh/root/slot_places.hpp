#pragma once
// The places of the objects a model makes at the slots of one array: the object of slot s
// (1-based) lies (s - 1) strides from the start. Whoever keeps a slot number instead of an
// address reaches the object here, wherever the array lies at the time: an array that moves
// as it grows keeps its slots.

#include <cstddef>
#include <cstdint>

namespace nolt {

class SLOT_PLACES {
 public:
  // The place of slot s, 1..capacity().
  void* place(int32_t s) const { return memory_ + stride_ * static_cast<size_t>(s - 1); }
  // The slot whose place is p; 0 for a place outside the array or between two places.
  int32_t slot_at_place(const void* p) const {
    const auto* b = static_cast<const std::byte*>(p);
    if (memory_ == nullptr || b < memory_ ||
        b >= memory_ + stride_ * static_cast<size_t>(capacity_))
      return 0;
    const auto offset = static_cast<size_t>(b - memory_);
    return offset % stride_ == 0 ? static_cast<int32_t>(offset / stride_) + 1 : 0;
  }
  int32_t capacity() const { return capacity_; }
  size_t stride() const { return stride_; }

 protected:
  explicit SLOT_PLACES(size_t stride) : stride_(stride) {}
  ~SLOT_PLACES() = default;

  size_t stride_;
  std::byte* memory_ = nullptr;
  int32_t capacity_ = 0;
};

}  // namespace nolt
