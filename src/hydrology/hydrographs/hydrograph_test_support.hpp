#pragma once
// Helpers of the hydrograph tests: arrays from lists, regular times and stop messages.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/array.hpp"

namespace nolt::test {

template <class T>
Array1<T> array_of(const std::vector<T>& v) {
  Array1<T> a(static_cast<int64_t>(v.size()));
  for (size_t k = 0; k < v.size(); ++k) a(static_cast<int64_t>(k) + 1) = v[k];
  return a;
}

template <class T>
std::vector<T> all(const Array1<T>& a) {
  return {a.begin(), a.end()};
}

// n times from `first`, `step` apart.
inline std::vector<int64_t> steps(int64_t first, int64_t step, int n) {
  std::vector<int64_t> t;
  for (int i = 0; i < n; ++i) t.push_back(first + step * i);
  return t;
}

// The message of the stop that `f` ends with, "no stop" when it returns.
inline std::string stop_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "no stop";
}

}  // namespace nolt::test
