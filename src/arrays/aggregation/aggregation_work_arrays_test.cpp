// The aggregation is called once per cell side and border of a mesh, often from several
// threads on one topography: the single-value codes must not allocate once their scratch is
// warm, and parallel callers on one array must get what serial calls get.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/aggregation/aggregation_test_support.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/tables/tabular_values.hpp"

namespace {
// Allocations made by the current thread, counted by the replaced global operator new.
thread_local int64_t allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace nolt {
namespace {

// 40 x 30 cells of 0.5 by 0.25 with varied values and a few unselected cells.
void fill_topography(NOLT_REAL_2D& a) {
  test::fill_real_grid(a, 40, 30, 0.5, 0.25, 3.0, -2.0, [](int32_t i, int32_t j) {
    return static_cast<float>((i * 7 + j * 13) % 11) * 0.25f + 0.01f * j;
  });
  a.allocate_mask();
  a.mask.fill(mask_true);
  for (int32_t j = 1; j <= a.nby; ++j) {
    for (int32_t i = 1; i <= a.nbx; ++i) {
      if ((i + 3 * j) % 17 == 0) a.mask(i, j, 1) = mask_false;
    }
  }
}

struct CALL {
  int32_t code;
  std::optional<int8_t> orientation;
  double width, height;  // of the target
};

// Codes with and without orientation, under the coarse and the fine rule.
const std::vector<CALL>& calls() {
  static const std::vector<CALL> c = {
      {1, std::nullopt, 2.0, 1.0}, {3, std::nullopt, 2.0, 1.0},  {4, std::nullopt, 2.0, 1.0},
      {6, std::nullopt, 2.0, 1.0}, {11, std::nullopt, 2.0, 1.0}, {16, int8_t{1}, 1.0, 2.0},
      {16, int8_t{3}, 2.0, 0.5},   {19, int8_t{2}, 1.0, 2.0},    {19, int8_t{4}, 2.0, 0.5},
      {1, std::nullopt, 0.3, 0.1}, {11, std::nullopt, 0.3, 2.0}, {4, std::nullopt, 0.3, 0.1},
  };
  return c;
}

HEADER_NOLT_ARRAY target_at(const CALL& c, int32_t k) {
  return test::target_box(3.0 + 0.37 * (k % 41), -2.0 + 0.29 * (k % 23), c.width, c.height);
}

// Call k of a run over every kind of call, 400 targets each.
constexpr int32_t calls_per_kind = 400;
const CALL& call_of(int32_t k) { return calls()[k / calls_per_kind]; }

float call_once(NOLT_REAL_2D& a, const CALL& c, const HEADER_NOLT_ARRAY& target) {
  float r = 0.0f;
  a.tabulate_border_real_2d(target, std::array<int32_t, 2>{c.code, 3}, &r, nullptr, c.orientation);
  return r;
}

TEST(AggregationScratch, SingleValueCodesDoNotAllocatePerCall) {
  NOLT_REAL_2D a;
  fill_topography(a);
  for (const CALL& c : calls()) {
    std::vector<HEADER_NOLT_ARRAY> targets;
    for (int32_t k = 0; k < 200; ++k) targets.push_back(target_at(c, k));
    for (const auto& t : targets) call_once(a, c, t);  // warms the scratch
    const int64_t before = allocations;
    float sink = 0.0f;
    for (const auto& t : targets) sink += call_once(a, c, t);
    EXPECT_EQ(allocations - before, 0) << "code " << c.code << " (" << sink << ")";
  }
}

TEST(AggregationScratch, ParallelCallersOnOneArrayAgreeWithSerialCalls) {
  NOLT_REAL_2D a;
  fill_topography(a);
  const NOLT_REAL_2D before = a;
  const int32_t n = static_cast<int32_t>(calls().size()) * calls_per_kind;
  std::vector<float> serial(n), parallel(n);
  for (int32_t k = 0; k < n; ++k) serial[k] = call_once(a, call_of(k), target_at(call_of(k), k));
#pragma omp parallel for default(none) shared(a, parallel, n) schedule(dynamic, 7) num_threads(4)
  for (int32_t k = 0; k < n; ++k) parallel[k] = call_once(a, call_of(k), target_at(call_of(k), k));
  for (int32_t k = 0; k < n; ++k) {
    ASSERT_EQ(parallel[k], serial[k]) << "call " << k << ", code " << call_of(k).code;
  }
  // The array itself is only read.
  EXPECT_EQ(a.nbx, before.nbx);
  EXPECT_EQ(a.dx, before.dx);
  EXPECT_EQ(a.origx, before.origx);
  for (int64_t k = 0; k < a.values.size(); ++k) {
    ASSERT_EQ(a.values.data()[k], before.values.data()[k]);
    ASSERT_EQ(a.mask.data()[k], before.mask.data()[k]);
  }
}

}  // namespace
}  // namespace nolt
