#pragma once
// Small builders and checks shared by the tests of the vector model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <initializer_list>
#include <utility>
#include <vector>

#include "vectors/model/vector_model.hpp"

namespace nolt::test {

using Ring = std::vector<std::pair<double, double>>;

// A simple star-shaped ring of n points round (cx, cy), radii in [r1, r2], counter-clockwise
// unless `clockwise`.
inline Ring star_ring(uint32_t seed, int n, double cx, double cy, double r1, double r2,
                      bool clockwise = false) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> angles(static_cast<size_t>(n));
  for (double& a : angles) a = 2.0 * std::numbers::pi * u(gen);
  std::sort(angles.begin(), angles.end());
  Ring ring;
  for (double a : angles) {
    const double r = r1 + (r2 - r1) * u(gen);
    ring.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  if (clockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

// A new heap vector of two-coordinate points, closed on request.
inline VECTOR* make_vector(std::initializer_list<std::pair<double, double>> points,
                           bool closed = false) {
  auto* v = new VECTOR;
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  if (closed) v->close_vector();
  return v;
}

// The records of the chain in walking order (nb_vertices of them).
inline std::vector<SEGMENT_PTR*> records_of(const VECTOR& v) {
  std::vector<SEGMENT_PTR*> out;
  SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k, r = r->next) out.push_back(r);
  return out;
}

// The x coordinates of the chain in walking order.
inline std::vector<double> xs_of(const VECTOR& v) {
  std::vector<double> out;
  for (const SEGMENT_PTR* r : records_of(v)) out.push_back(r->vertex->x);
  return out;
}

// The chain agrees with the counts: links both ways, open ends or a ring, `last` on the last
// record (open) or on the first (ring), nb_segments n - 1 (open) or n (closed).
inline ::testing::AssertionResult chain_is_sound(const VECTOR& v) {
  const int32_t n = v.nb_vertices;
  if (n == 0) {
    if (v.first_segment != nullptr || v.last_segment != nullptr || v.nb_segments != 0 || v.closed) {
      return ::testing::AssertionFailure() << "empty vector with ends, segments or closed";
    }
    return ::testing::AssertionSuccess();
  }
  if (v.first_segment == nullptr || v.last_segment == nullptr) {
    return ::testing::AssertionFailure() << "records counted but no ends";
  }
  std::vector<SEGMENT_PTR*> r = records_of(v);
  if (static_cast<int32_t>(r.size()) != n) {
    return ::testing::AssertionFailure() << "walk holds " << r.size() << " records, count " << n;
  }
  for (int32_t k = 0; k + 1 < n; ++k) {
    if (r[k + 1]->previous != r[k]) {
      return ::testing::AssertionFailure() << "record " << k + 2 << " has a wrong previous";
    }
  }
  if (v.closed) {
    if (r[n - 1]->next != r[0] || r[0]->previous != r[n - 1]) {
      return ::testing::AssertionFailure() << "closed vector without a ring";
    }
    if (v.last_segment != v.first_segment) return ::testing::AssertionFailure() << "ring's last is not its first";
    if (v.nb_segments != n) {
      return ::testing::AssertionFailure()
             << "closed: " << v.nb_segments << " segments, " << n << " vertices";
    }
  } else {
    if (r[n - 1]->next != nullptr || r[0]->previous != nullptr) {
      return ::testing::AssertionFailure() << "open vector with linked ends";
    }
    if (v.last_segment != r[n - 1]) return ::testing::AssertionFailure() << "last is not the last record";
    if (v.nb_segments != n - 1) {
      return ::testing::AssertionFailure()
             << "open: " << v.nb_segments << " segments, " << n << " vertices";
    }
  }
  return ::testing::AssertionSuccess();
}

// A vector that tells when it is freed.
struct ProbeVector : VECTOR {
  explicit ProbeVector(bool& freed) : freed_(freed) { freed_ = false; }
  ~ProbeVector() override { freed_ = true; }
  bool& freed_;
};

}  // namespace nolt::test
