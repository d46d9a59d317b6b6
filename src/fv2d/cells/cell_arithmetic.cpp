#include "fv2d/cells/cell_arithmetic.hpp"

#include <immintrin.h>

namespace nolt {
namespace {
// The k-th values of four rows a, a + width, ... into the four lanes, in order.
__attribute__((target("avx2"))) inline __m256d lanes_of(const double* a, int64_t width, int32_t k) {
  const double* const b = a + width;
  const double* const c = b + width;
  const double* const d = c + width;
  const __m128d low = _mm_loadh_pd(_mm_load_sd(a + k), b + k);
  const __m128d high = _mm_loadh_pd(_mm_load_sd(c + k), d + k);
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1);
}
}  // namespace

// Four rows a lane each, then the pairs' form for what is left: the lanes' speeds are the
// scalar rule's (IEEE products, sums, quotients and roots, no fused multiply-add), and vmaxpd
// keeps the kept value when the speed is no number, as maxpd and std::max(kept, speed) do; the
// maximum of the lanes' maxima is then that of the rows in any order.
__attribute__((target("avx2"))) double largest_plain_celerity_of_row_quads(
    const double* first_row, int64_t width, double* speeds, int32_t begin, int32_t end) {
  int32_t p = begin;
  const __m256d zero = _mm256_setzero_pd();
  const __m256d gravity = _mm256_set1_pd(pure_water_gravity);
  __m256d largest = zero;
  for (; p + 3 < end; p += 4) {
    const double* const a = first_row + int64_t{p} * width;
    const __m256d h = lanes_of(a, width, 0);
    const __m256d qx = lanes_of(a, width, 1);
    const __m256d qy = lanes_of(a, width, 2);
    const __m256d norm =
        _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(qx, qx), _mm256_mul_pd(qy, qy)));
    // No flow speed on a level without water: the quotient's lanes there are dropped.
    const __m256d flow = _mm256_and_pd(_mm256_div_pd(norm, h), _mm256_cmp_pd(h, zero, _CMP_NEQ_UQ));
    const __m256d speed = _mm256_add_pd(flow, _mm256_sqrt_pd(_mm256_mul_pd(gravity, h)));
    _mm256_storeu_pd(speeds + p, speed);
    largest = _mm256_max_pd(speed, largest);
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, largest);
  double result = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  if (p < end)
    result =
        std::max(result, largest_plain_celerity_of_row_pairs(first_row, width, speeds, p, end));
  return result;
}

}  // namespace nolt
