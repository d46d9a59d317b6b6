#pragma once
// The arithmetic of a pure-water cell's stage, and the slow-flow damping of its borders, on
// plain values. The cell and border operations and the step's flat passes (which read the
// same values straight from the block storage) both compute through these functions, so that
// the two give the same results to the bit.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "numerics/friction/friction_factors.hpp"

namespace nolt {

// The gravity of the pure-water cells and borders, and the depth below which a pure-water cell
// is dry; the cell operations and the flat passes read both from here.
inline constexpr double pure_water_gravity = 9.81;
inline constexpr double pure_water_dry_depth = 1e-10;

namespace friction_detail {
// Depth thresholds of the wet tests of the friction laws: eps and eps^0.9.
inline constexpr double wet_epsilon = 1.0097249867610689e-92;
inline constexpr double wet_epsilon_09 = 1.5987582300404579e-83;

// The cube root of x, inline, for Manning's h^(7/3); within 0.52 units of the last place of
// the exact root. x = m 2^(3q + r) with m in [1, 2) and r in {0, 1, 2}, taken from the bits
// (the exponent's bias, 1023, is a multiple of 3), and a = m 2^r in [1, 8):
// - a first guess y0 of cbrt(a) in [1, 2]: cbrt(2^r) times a polynomial in m of degree 4,
//   fitted to cbrt(m) on [1, 2] at the Chebyshev points (relative error below 1.4e-5), rounded
//   to a multiple of 2^-16, so to 17 bits;
// - with 17 bits, y0^3 is exact (51 bits) and so is y0^3 - a (the two are within a factor 2),
//   so that d = y0^3 / a - 1 has only the rounding of the product by 1/a (|d| < 7e-5);
// - cbrt(a) = y0 (1 + d)^(-1/3) = y0 (1 - d/3 + 2d^2/9 - 14d^3/81 + ...), the series cut
//   after d^3 (the rest, below 4e-18 of y0, is a few hundredths of a unit of the last place):
//   the correction is small and accurate, so the only rounding of note is that of its addition;
// - times 2^q, exact since the root is a normal number.
// The quotient 1/a and the factor 2^q depend on x alone and run beside the polynomial. Values
// that are not positive normal numbers (0, subnormal, negative, infinite, NaN) go to std::cbrt.
// With or without fused multiply-adds, the bound holds (y0^3 - a stays exact).
inline double cube_root(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const uint64_t biased_exponent = bits >> 52;
  if (biased_exponent - 1 >= 0x7fe) [[unlikely]]
    return std::cbrt(x);
  const uint64_t third = biased_exponent / 3;
  const uint64_t remainder = biased_exponent - 3 * third;
  const uint64_t mantissa = bits & 0x000fffffffffffffULL;
  const double m = std::bit_cast<double>(mantissa | 0x3ff0000000000000ULL);
  const double a = std::bit_cast<double>(mantissa | ((0x3ffULL + remainder) << 52));
  const double inverse_a = 1.0 / a;
  const double two_to_q = std::bit_cast<double>((third + 682) << 52);  // 2^(third - 341)
  constexpr double root_of_power_of_two[3] = {1.0, 1.2599210498948732, 1.5874010519681994};
  const double guess =
      (0.5092481335492415 +
       (0.7117423866025924 +
        (-0.2939541180848237 + (0.08307903547963541 - 0.010102212336338642 * m) * m) * m) *
           m) *
      root_of_power_of_two[remainder];
  constexpr double rounds_to_2_pow_minus_16 = 0x1.8p+36;  // its unit of the last place: 2^-16
  const double y0 = (guess + rounds_to_2_pow_minus_16) - rounds_to_2_pow_minus_16;
  const double d = (y0 * y0 * y0 - a) * inverse_a;
  const double y = y0 + y0 * d * (-1.0 / 3.0 + d * (2.0 / 9.0 - d * (14.0 / 81.0)));
  return y * two_to_q;
}
}  // namespace friction_detail

// The norm of a cell's unit discharges (m2/s). A square root of the sum of squares: the
// discharges of a model are many orders of magnitude below the square root of the largest
// double, so the squares cannot overflow (what hypot guards against, at several times the cost).
inline double plain_discharge_norm(double qx, double qy) { return std::sqrt(qx * qx + qy * qy); }

// The factor of Manning's law ("Friction Law" 3) for the depth h, the discharge norm qm and the
// roughness k: 0 on a depth that is not wet. h^(7/3) as h h cbrt(h): one cube root in place of
// a power, the same value within a few units of the last bit.
inline double manning_friction_factor(double h, double qm, double k) {
  return h > friction_detail::wet_epsilon ? k * k * qm / (h * h * friction_detail::cube_root(h)) / h
                                          : 0.0;
}

// The factors of Manning's law of n cells, f[i] = manning_friction_factor(h[i],
// plain_discharge_norm(qx[i], qy[i]), k[i]), one cell after another.
inline void manning_friction_factors(const double* h, const double* qx, const double* qy,
                                     const double* k, double* f, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    f[i] = manning_friction_factor(h[i], plain_discharge_norm(qx[i], qy[i]), k[i]);
}

// The same four cells at a time (cell_arithmetic.cpp), for processors with AVX2: each lane by
// the same correctly rounded operations in the same order (no fused multiply-add), the cube
// root's exponent and mantissa taken from the lanes' bits as cube_root takes them, so the
// scalar rule's bits; four cells of which one has an infinite depth go by the scalar rule.
void manning_friction_factors_quads(const double* h, const double* qx, const double* qy,
                                    const double* k, double* f, int32_t n);

// The implicit friction factor of "Friction Law" 2 to 7 for the depth h, the discharge norm
// qm and the roughness k (law 7 divides by dy^(4/3), dy the block's cell size along y): the
// friction acceleration of a unit discharge is the factor times it. A law outside 2 to 7
// leaves the cell's factors as they are: false. Law 1 (Bazin) is the caller's stop.
inline bool friction_factor_by_law(int32_t law, double h, double qm, double k, double dy,
                                   double& f) {
  using namespace friction_detail;
  constexpr double gravity = pure_water_gravity;
  constexpr double kinematic_viscosity = 1e-6;
  auto reynolds = [&] { return (qm / h) * (4.0 * h) / kinematic_viscosity; };
  f = 0.0;
  switch (law) {
    case 2:
      if (h > wet_epsilon_09)
        f = friction_factor_colebrook(k / (4.0 * h), reynolds()) * qm / (8.0 * gravity * h * h * h);
      return true;
    case 3:
      f = manning_friction_factor(h, qm, k);
      return true;
    case 4:
      if (h > wet_epsilon_09)
        f = friction_factor_explicit(k / (4.0 * h), reynolds()) * qm / (8.0 * gravity * h * h * h);
      return true;
    case 5:
      if (h > 0.0 && qm > 0.0) {
        const double r = k / h;
        double lambda8;
        if (r < 0.2) {
          const double l = std::log10(std::pow(r / 14.8, 1.11) + 1.72 / reynolds());
          lambda8 = 0.2044 / (l * l);
        } else {
          lambda8 = 0.0156 * std::cbrt(r);
        }
        f = lambda8 * qm / (gravity * h * h * h);
      }
      return true;
    case 6:
      if (h > 0.0 && qm > 0.0) {
        const double l = std::log10(k / (12.0 * h) + 6.79 / std::pow(reynolds(), 0.9));
        f = 0.25 / (l * l) * qm / (8.0 * gravity * h * h * h);
      }
      return true;
    case 7:
      if (h > wet_epsilon) f = k * k * qm / std::pow(dy, 4.0 / 3.0);
      return true;
    default:
      return false;
  }
}

// Still water whose level is flat to the rounding of the sides' sums. The pressure of a
// direction, 0.5 D5 + P = H (D4 + D6), vanishes at rest: the sides' depth and bed terms
// cancel. A side of a cut cell sums them over its open parts and walls, each product and sum
// rounded, and a side of one border does not: at rest the two sides then leave D4 + D6, or
// D5 where D4 is 0, at a few roundings of the sums instead of 0 (2e-16 of 0.007 at a cut
// step of a channel at 30 degrees, 4.4e-16 in F5 of a wall of two parts against one border
// of a cell closed on both x sides), and the cell moves at 1e-16 m/s, a speed that friction
// does not damp and that drains a cell beyond it by a rounding of its depth a step. Within
// 8 roundings of the terms the pressure is taken as 0, P = -0.5 D5: a level difference of
// some 1e-14 of the level across a cell, below what the sums carry. Only still water takes
// this rule (`still`: no mass through any of the cell's four sides), so that water on the
// move keeps its pressure to the last bit.
[[gnu::always_inline]] inline void level_flat_to_rounding(double low4, double low5, double low6,
                                                          double high4, double high5, double high6,
                                                          double d5, double h, double& p) {
  constexpr double roundings = 8.0 * std::numeric_limits<double>::epsilon();
  const double terms =
      0.5 * (std::fabs(low5) + std::fabs(high5)) +
      std::fabs(h) * (std::fabs(low4) + std::fabs(high4) + std::fabs(low6) + std::fabs(high6));
  if (std::fabs(0.5 * d5 + p) <= roundings * terms) [[unlikely]]
    p = -0.5 * d5;
}

// The hydrostatic pair (H, P) of one direction from fluxes 4, 5 (and the difference of flux 6)
// of the cell's low and high sides: where flux 4 does not change, the mean depth of the two
// borders, which `mean_depth()` gives (asked for only then: the borders' depths are not read
// otherwise). H = D5 / (2 D4) is that mean where the two sides are one border each of one
// length; a side of a cut cell is made of open parts and walls whose depths differ, and D4
// then passes through 0 while D5 does not, so that H takes any value (-962 m beside sides
// 0.31 m deep in a triangle's cut cell, whose bed term ran it away at 27 m/s). An H below 0
// or above twice the deepest side (the mean depth F5 / F4 of either side) is no depth of the
// cell: it takes the mean depth as where D4 is 0. Within that range, which the rounding of
// D5 / D4 on sides of one length never leaves, H is kept as it is.
template <class MeanDepth>
[[gnu::always_inline]] inline void hydrostatic_pair(double low4, double low5, double low6,
                                                    double high4, double high5, double high6,
                                                    bool still, MeanDepth&& mean_depth, double& h,
                                                    double& p) {
  const double d4 = high4 - low4;
  const double d5 = high5 - low5;
  const double d6 = high6 - low6;
  if (std::fabs(d4) >= 1e-14) [[likely]] {
    h = 0.5 * d5 / d4;
    // H <= 2 F5 / F4 of a side, multiplied out (no division on the path every cell takes).
    const bool within = (low4 > 0.0 && h * low4 <= 2.0 * low5) || (high4 > 0.0 && h * high4 <= 2.0 * high5) ||
                        (!(low4 > 0.0) && !(high4 > 0.0) && h <= 0.0);
    if (h >= 0.0 && within) [[likely]] {
      p = 0.5 * d5 * d6 / d4;
      if (still) [[unlikely]]
        level_flat_to_rounding(low4, low5, low6, high4, high5, high6, d5, h, p);
      return;
    }
  }
  h = mean_depth();
  p = h * d6;
  if (still) [[unlikely]]
    level_flat_to_rounding(low4, low5, low6, high4, high5, high6, d5, h, p);
}

// The depth a wall of a cut cell's multiple side presses with when the cell's water runs into
// it. A wall takes its cell's state with the normal discharge closed, and its pressure h^2 / 2
// stops the water that runs into it only as the cell fills up. A cut cell whose water runs
// into the wall parts of its sides while it leaves through their open parts never fills up,
// and nothing stops its discharge into the walls (a corner cell of a triangle turned by 50
// degrees, 0.35 to 0.47 m deep, ran into its walls at 3 to 4 m2/s, 9.2 m/s). The water stopped
// at the wall stands higher by the linear wave's jump, h u / c = q / sqrt(g h) for the unit
// discharge q into the cut wall (along its normal, not the side's: water that runs along the
// cut wall runs into no wall part of the sides); water that leaves the wall presses with the
// cell's depth. Only the pressure takes it: the wall's mass flux stays 0 and its depth (flux 4)
// the cell's.
[[gnu::always_inline]] inline double cut_wall_depth(double h, double into) {
  if (!(into > 0.0) || !(h > 0.0)) return h;
  return h + into / std::sqrt(pure_water_gravity * h);
}

// Slow flow across a border. Discharge upstream and depth downstream damp the gravity waves
// across a border only in proportion to the flow speed: near rest (in a lake at rest, from
// its round-off on) they pass undamped, and explicit stages amplify undamped waves at every
// time step, one and two stages at every Courant number. A border whose sides are both wet
// and run at less than slow_border_froude of their wave speed sqrt(g h) therefore lowers its
// chosen depth by s (qn_r - qn_l) / (2 c), c = sqrt(g h) of the sides' mean depth and s the
// strength of the step's stage count (slow_border_strength): the depth the two linear waves
// leave at the border, which puts a viscosity s c dx / 2 on the normal discharge. It takes
// full effect at rest and fades linearly to none at that Froude number, above which the
// flow's own upwinding damps the waves of the default two stages at Courant 0.25. With equal
// discharges on both sides (at rest) the depth is left as it is.
inline constexpr double slow_border_froude = 0.1;

// The codes and choice methods the slow-flow damping goes with: every first-pass code but 44,
// whose cells hold velocities with wave speeds of their own, and the choice methods that give
// a stagnant border its values (1, 4, 5).
inline bool slow_border_rule(int32_t code, int32_t choice_method) {
  return code != 44 && (choice_method == 1 || choice_method == 4 || choice_method == 5);
}

// The strength of the slow-flow damping in a step of `stage_count` Runge-Kutta stages. With
// strength s, a wave of the damped choice on square cells away from walls stays bounded while
// its Courant number c dt / dx along each direction is at most s / 4 with one stage (forward
// Euler), and for s = 1 at most 0.62 with two stages and 0.89 with three. Strength 1 thus
// leaves a single stage at the default Courant number 0.25 on the edge, where the round-off of
// a lake at rest grows within a few thousand steps; strength 2 moves that edge to 0.5, the
// most one stage can have (above 2 the fastest damped waves overshoot: the edge falls back to
// 1 / s).
inline double slow_border_strength(int32_t stage_count) { return stage_count == 1 ? 2.0 : 1.0; }

// The chosen `depth` of a border with the slow-flow damping of `strength`, from its sides'
// depths and normal unit discharges.
inline double slow_border_depth(double depth, double h_l, double qn_l, double h_r, double qn_r,
                                double strength) {
  constexpr double g = pure_water_gravity;
  constexpr double k = slow_border_froude * slow_border_froude * g;
  if (!(h_l > 0.0 && h_r > 0.0 && qn_l * qn_l < k * (h_l * h_l * h_l) &&
        qn_r * qn_r < k * (h_r * h_r * h_r))) [[likely]]
    return depth;
  // The larger squared Froude number of the two sides.
  const double f2 =
      std::max(qn_l * qn_l / (g * (h_l * h_l * h_l)), qn_r * qn_r / (g * (h_r * h_r * h_r)));
  const double weight = strength * (1.0 - std::sqrt(f2) / slow_border_froude);
  return depth - weight * (qn_r - qn_l) / (2.0 * std::sqrt(g * (0.5 * (h_l + h_r))));
}

// The diffusive wave (node model 24) carries no momentum, so no upwinding of an advection
// damps its gravity waves at any speed: with one Runge-Kutta stage every wave along the flow
// grows, by up to sqrt(1 + (2 Cr)^2) a step at the Courant number Cr (a dam break of 1 m onto
// 0.5 m tripled its discharges within 50 steps, before any cell ran dry; onto a dry bed its
// water grew 9e8 times). Code 270 (first-pass code 103) weights its momentum fluxes by the
// transported scalar, B(5) / l^2: with no scalar in the water they carry no momentum either, its
// discharges follow the level's slope alone and its waves grew the same way (a dam break of
// 1 m onto 0.5 m reached 159 m2/s and 17.6 m within 1000 steps; over dry beds its water grew 33
// to 45 times). Such a border takes the slow-flow damping at full strength whatever its Froude
// number: the chosen depth less s (qn_r - qn_l) / (2 c) when both sides are wet.
inline bool damps_every_wave(int8_t node_model, int32_t state_code, int32_t stage_count) {
  return (node_model == 24 || state_code == 103) && stage_count == 1;
}
inline double wave_border_depth(double depth, double h_l, double qn_l, double h_r, double qn_r,
                                double strength) {
  if (!(h_l > 0.0 && h_r > 0.0)) return depth;
  const double damped = depth - strength * (qn_r - qn_l) /
                                    (2.0 * std::sqrt(pure_water_gravity * (0.5 * (h_l + h_r))));
  return std::clamp(damped, 0.0, h_l + h_r);
}

// The slow-flow damping in parts, for loops that read each cell's values in more than one
// border: the part of one side, a value of the side's depth and normal discharge alone
// (slow_side_froude, computed once per cell and direction), and the change of the border's
// depth (slow_border_change), which reads the sides alone and not the chosen depth. The
// border's depth less its change is slow_border_depth to the bit:
// - a side is slow when it is wet and qn^2 < k h^3 (k = slow_border_froude^2 g), the test of
//   slow_border_depth; its value is then its Froude number over slow_border_froude,
//   sqrt(qn^2 / (g h^3)) / slow_border_froude, finite (h > 0 and the quotient below about
//   slow_border_froude^2, or h^3 = 0, which fails the test), else +infinity. Both sides are
//   slow exactly when the larger value is finite;
// - slow_border_depth takes sqrt(max(f2_l, f2_r)) / slow_border_froude of the same squared
//   Froude numbers f2 (the same operations on the same values). The square root and the
//   division by a positive constant are correctly rounded, so monotone (never decreasing): the
//   root of the larger is the larger root, and likewise for the quotient. The values are
//   +0.0 or positive (qn^2 is never -0.0), so equal values have the same bits and
//   max(sqrt(f2_l) / fr, sqrt(f2_r) / fr) is the number slow_border_depth computes;
// - slow_border_depth returns depth - weight * (qn_r - qn_l) / (2 c), which is depth less
//   (weight * (qn_r - qn_l)) / (2 c): the change. A border whose sides are not both slow
//   changes by +0.0, and depth - (+0.0) is depth itself for every depth (-0.0 and NaN too).
inline double slow_side_froude(double h, double qn) {
  constexpr double g = pure_water_gravity;
  constexpr double k = slow_border_froude * slow_border_froude * g;
  const double h3 = h * h * h;
  const double q2 = qn * qn;
  if (h > 0.0 && q2 < k * h3) [[likely]]
    return std::sqrt(q2 / (g * h3)) / slow_border_froude;
  return std::numeric_limits<double>::infinity();
}
inline double slow_border_change(double h_l, double qn_l, double froude_l, double h_r,
                                 double qn_r, double froude_r, double strength) {
  constexpr double g = pure_water_gravity;
  const double froude = std::max(froude_l, froude_r);
  if (!(froude < std::numeric_limits<double>::infinity())) return 0.0;
  const double weight = strength * (1.0 - froude);
  return weight * (qn_r - qn_l) / (2.0 * std::sqrt(g * (0.5 * (h_l + h_r))));
}

// The flow speed of a plain cell from the depth and unit discharges of one level (none on a
// level without water), and its celerity: that speed plus the wave speed sqrt(g h).
inline double plain_cell_speed(double h, double qx, double qy) {
  return h != 0.0 ? plain_discharge_norm(qx, qy) / h : 0.0;
}
inline double plain_cell_celerity(double speed, double h) {
  return speed + std::sqrt(pure_water_gravity * h);
}

// The largest celerity (plain_cell_celerity of plain_cell_speed) of the rows begin to end - 1
// of doubles `width` apart from first_row (depth, then the two unit discharges), each row's
// stored at its place in `speeds`: two rows at a time, each lane by the scalar operations
// rounded as they round, and the largest kept as std::max(kept, speed) keeps it (a speed that
// is no number never replaces the one kept), so that speeds and maximum are the scalar rule's.
// 0 for no row.
inline double largest_plain_celerity_of_row_pairs(const double* first_row, int64_t width,
                                                  double* speeds, int32_t begin, int32_t end) {
  int32_t p = begin;
  double result = 0.0;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd();
  const __m128d gravity = _mm_set1_pd(pure_water_gravity);
  __m128d largest = zero;
  for (; p + 1 < end; p += 2) {
    const double* const a = first_row + int64_t{p} * width;
    const double* const b = a + width;
    const __m128d h = _mm_loadh_pd(_mm_load_sd(a), b);
    const __m128d qx = _mm_loadh_pd(_mm_load_sd(a + 1), b + 1);
    const __m128d qy = _mm_loadh_pd(_mm_load_sd(a + 2), b + 2);
    const __m128d norm = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(qx, qx), _mm_mul_pd(qy, qy)));
    // No flow speed on a level without water: the quotient's lanes there are dropped.
    const __m128d flow = _mm_and_pd(_mm_div_pd(norm, h), _mm_cmpneq_pd(h, zero));
    const __m128d speed = _mm_add_pd(flow, _mm_sqrt_pd(_mm_mul_pd(gravity, h)));
    _mm_storeu_pd(speeds + p, speed);
    // maxpd gives its second operand unless the first is larger (or either is no number).
    largest = _mm_max_pd(speed, largest);
  }
  double lanes[2];
  _mm_storeu_pd(lanes, largest);
  result = std::max(lanes[0], lanes[1]);
#endif
  // The last row of an odd count (every row without the processor's pairs).
  for (; p < end; ++p) {
    const double* const e = first_row + int64_t{p} * width;
    const double speed = plain_cell_celerity(plain_cell_speed(e[0], e[1], e[2]), e[0]);
    speeds[p] = speed;
    result = std::max(result, speed);
  }
  return result;
}

// True when the processor runs AVX2, read once.
inline bool processor_runs_avx2() {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
}

// The same rows four at a time (cell_arithmetic.cpp), for processors with AVX2: each lane by
// the same correctly rounded operations, the largest kept as above.
double largest_plain_celerity_of_row_quads(const double* first_row, int64_t width, double* speeds,
                                           int32_t begin, int32_t end);

// The rows' largest celerity by the widest of the two forms the processor runs.
inline double largest_plain_celerity_of_rows(const double* first_row, int64_t width, double* speeds,
                                             int32_t begin, int32_t end) {
  if (processor_runs_avx2())
    return largest_plain_celerity_of_row_quads(first_row, width, speeds, begin, end);
  return largest_plain_celerity_of_row_pairs(first_row, width, speeds, begin, end);
}

// Whether a cell's limited slopes would make one of its four sides run faster than the fastest
// wave about it: the largest celerity (flow speed plus sqrt(g h)) of the cell and of the four
// neighbours its limiter reads. Each unknown is limited alone, so that a nearly dry cell
// between wetter ones keeps its depth's slope at 0 (its depth a minimum) while its
// discharges, lying between the neighbours', keep theirs: a side then holds the cell's trace
// of water with a neighbour's discharge, its speed q/h is thousands of metres a second, and
// the momentum a border takes from it runs the cells beside it away. Such a cell keeps only
// its bed slope, as a dry one does; no wet flow whose reconstruction stays within the speeds
// about it is touched. The arrays hold bed, depth and the two unit discharges, of the cell
// (`own`) and of its neighbours towards i - 1, i + 1, j - 1 and j + 1 (the cell's own values
// where it has none), and the cell's slopes of the same unknowns along x and y; a side is the
// cell's value plus or minus its slope times half a cell, as the borders extrapolate it. The
// squared speeds are compared, and the neighbours read only when a side outruns the cell's
// own celerity (a flow within it, nearly every cell, costs two roots).
inline bool reconstruction_outruns_waves(const double* own, const double* west, const double* east,
                                         const double* south, const double* north,
                                         const double* sx, const double* sy, double dx,
                                         double dy) {
  const auto celerity = [](const double* v) {
    return v[1] > 0.0 ? plain_cell_celerity(plain_cell_speed(v[1], v[2], v[3]), v[1]) : 0.0;
  };
  // Whether a side with water runs faster than a celerity c, its speeds squared and multiplied
  // out (q^2 > c^2 h^2: no division on the path nearly every cell takes).
  const double hx = 0.5 * dx;
  const double hy = 0.5 * dy;
  const auto outruns = [&](double c) {
    const double c2 = c * c;
    const auto side = [&](const double* slope, double half) {
      const double h = own[1] + slope[1] * half;
      const double qx = own[2] + slope[2] * half;
      const double qy = own[3] + slope[3] * half;
      return h > 0.0 && qx * qx + qy * qy > c2 * (h * h);
    };
    return side(sx, hx) || side(sx, -hx) || side(sy, hy) || side(sy, -hy);
  };
  // No side outruns the square root of u^2 + g h either (below the cell's celerity): then
  // none outruns the cell, which is found without a root or a division (nearly every cell).
  {
    const double h = own[1];
    const double q2 = own[2] * own[2] + own[3] * own[3];
    const double bound = 0.5 * (q2 + pure_water_gravity * h * h * h);
    const auto side = [&](const double* slope, double half) {
      const double hs = own[1] + slope[1] * half;
      const double qx = own[2] + slope[2] * half;
      const double qy = own[3] + slope[3] * half;
      return hs > 0.0 && (qx * qx + qy * qy) * (h * h) > bound * (hs * hs);
    };
    if (h > 0.0 && !(side(sx, hx) || side(sx, -hx) || side(sy, hy) || side(sy, -hy))) return false;
  }
  const double c = celerity(own);
  if (!outruns(c)) return false;
  return outruns(std::max({c, celerity(west), celerity(east), celerity(south), celerity(north)}));
}

}  // namespace nolt
