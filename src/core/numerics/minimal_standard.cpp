#include "core/numerics/minimal_standard.hpp"

#include <cmath>
#include <mutex>

namespace nolt {

namespace {
struct GeneratorState {
  std::mutex mutex;
  int32_t x = 1;
};
GeneratorState& generator() {
  static GeneratorState g;
  return g;
}

// Schrage's form: no overflow in 32 bits.
inline int32_t advance(int32_t x) {
  int32_t t = 48271 * (x % 44488) - 3399 * (x / 44488);
  if (t <= 0) t += 2147483647;
  return t;
}
}  // namespace

int32_t minimal_standard_next() {
  GeneratorState& g = generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.x = advance(g.x);
  return g.x;
}

double minimal_standard_uniform() { return minimal_standard_next() * 0x1p-31; }

float minimal_standard_uniform_float() {
  const float u = static_cast<float>(minimal_standard_next()) * 0x1p-31f;
  return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
}

int32_t minimal_standard_state() {
  GeneratorState& g = generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.x;
}

void set_minimal_standard_state(int32_t state) {
  GeneratorState& g = generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  int64_t s = state % 2147483647;
  if (s <= 0) s += 2147483646;
  g.x = static_cast<int32_t>(s);
}

}  // namespace nolt
