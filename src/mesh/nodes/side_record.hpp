#pragma once
// A record of values that few cells or borders carry, held beside the element behind one
// pointer: nothing but that pointer until the first of them is set, and read empty until then.

#include <memory>

namespace nolt {

template <class T>
class SIDE_RECORD {
 public:
  const T& get() const { return record_ ? *record_ : none(); }
  // The record to be set: made at the first request, then kept (its address never changes).
  T& own() {
    if (!record_) record_ = std::make_unique<T>();
    return *record_;
  }
  bool has() const { return record_ != nullptr; }

 private:
  static const T& none() {
    static const T empty;
    return empty;
  }
  std::unique_ptr<T> record_;
};

}  // namespace nolt
