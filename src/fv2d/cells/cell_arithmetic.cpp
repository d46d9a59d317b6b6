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

// The lanes of four cells each by manning_friction_factor's operations, in its order.
__attribute__((target("avx2"))) void manning_friction_factors_quads(
    const double* h, const double* qx, const double* qy, const double* k, double* f, int32_t n) {
  using namespace friction_detail;
  const __m256d wet_depth = _mm256_set1_pd(wet_epsilon);
  const __m256d infinity = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  const __m256i mantissa_bits = _mm256_set1_epi64x(0x000fffffffffffffLL);
  const __m256i exponent_of_one = _mm256_set1_epi64x(0x3ff0000000000000LL);
  const __m256d rounds_to_2_pow_minus_16 = _mm256_set1_pd(0x1.8p+36);
  const __m256d one = _mm256_set1_pd(1.0);
  int32_t i = 0;
  for (; i + 3 < n; i += 4) {
    const __m256d d = _mm256_loadu_pd(h + i);
    if (_mm256_movemask_pd(_mm256_cmp_pd(d, infinity, _CMP_EQ_OQ)) != 0) [[unlikely]] {
      manning_friction_factors(h + i, qx + i, qy + i, k + i, f + i, 4);
      continue;
    }
    // The lanes of depths that are not wet (not above wet_epsilon, or no number) take +0.0;
    // their other values are dropped.
    const __m256d wet = _mm256_cmp_pd(d, wet_depth, _CMP_GT_OQ);
    const __m256d x = _mm256_loadu_pd(qx + i);
    const __m256d y = _mm256_loadu_pd(qy + i);
    const __m256d norm = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)));
    // cube_root of a wet depth, a positive normal number: its biased exponent, below 2^11,
    // divided by 3 as (e 43691) >> 17, which is exact below 2^16.
    const __m256i bits = _mm256_castpd_si256(d);
    const __m256i exponent = _mm256_srli_epi64(bits, 52);
    const __m256i third =
        _mm256_srli_epi64(_mm256_mul_epu32(exponent, _mm256_set1_epi64x(43691)), 17);
    const __m256i remainder =
        _mm256_sub_epi64(exponent, _mm256_add_epi64(third, _mm256_slli_epi64(third, 1)));
    const __m256i mantissa = _mm256_and_si256(bits, mantissa_bits);
    const __m256d m = _mm256_castsi256_pd(_mm256_or_si256(mantissa, exponent_of_one));
    const __m256d a = _mm256_castsi256_pd(_mm256_or_si256(
        mantissa, _mm256_slli_epi64(_mm256_add_epi64(remainder, _mm256_set1_epi64x(0x3ff)), 52)));
    const __m256d inverse_a = _mm256_div_pd(one, a);
    const __m256d two_to_q = _mm256_castsi256_pd(
        _mm256_slli_epi64(_mm256_add_epi64(third, _mm256_set1_epi64x(682)), 52));
    const __m256d by_one =
        _mm256_castsi256_pd(_mm256_cmpeq_epi64(remainder, _mm256_set1_epi64x(1)));
    const __m256d by_two =
        _mm256_castsi256_pd(_mm256_cmpeq_epi64(remainder, _mm256_set1_epi64x(2)));
    const __m256d root_of_power_of_two =
        _mm256_blendv_pd(_mm256_blendv_pd(one, _mm256_set1_pd(1.2599210498948732), by_one),
                         _mm256_set1_pd(1.5874010519681994), by_two);
    __m256d poly = _mm256_sub_pd(_mm256_set1_pd(0.08307903547963541),
                                 _mm256_mul_pd(_mm256_set1_pd(0.010102212336338642), m));
    poly = _mm256_add_pd(_mm256_set1_pd(-0.2939541180848237), _mm256_mul_pd(poly, m));
    poly = _mm256_add_pd(_mm256_set1_pd(0.7117423866025924), _mm256_mul_pd(poly, m));
    poly = _mm256_add_pd(_mm256_set1_pd(0.5092481335492415), _mm256_mul_pd(poly, m));
    const __m256d guess = _mm256_mul_pd(poly, root_of_power_of_two);
    const __m256d y0 =
        _mm256_sub_pd(_mm256_add_pd(guess, rounds_to_2_pow_minus_16), rounds_to_2_pow_minus_16);
    const __m256d change =
        _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(y0, y0), y0), a), inverse_a);
    __m256d series = _mm256_sub_pd(_mm256_set1_pd(2.0 / 9.0),
                                   _mm256_mul_pd(change, _mm256_set1_pd(14.0 / 81.0)));
    series = _mm256_add_pd(_mm256_set1_pd(-1.0 / 3.0), _mm256_mul_pd(change, series));
    const __m256d root = _mm256_mul_pd(
        _mm256_add_pd(y0, _mm256_mul_pd(_mm256_mul_pd(y0, change), series)), two_to_q);
    const __m256d roughness = _mm256_loadu_pd(k + i);
    const __m256d factor =
        _mm256_div_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(roughness, roughness), norm),
                                    _mm256_mul_pd(_mm256_mul_pd(d, d), root)),
                      d);
    _mm256_storeu_pd(f + i, _mm256_and_pd(factor, wet));
  }
  manning_friction_factors(h + i, qx + i, qy + i, k + i, f + i, n - i);
}

}  // namespace nolt
