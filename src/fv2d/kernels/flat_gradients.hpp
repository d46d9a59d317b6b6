#pragma once
// The limited slopes of the flat cells of a plan of linear sides, the first pass of a stage
// that reconstructs its borders' sides linearly: each flat cell (RECONSTRUCTION_CELLS::flat)
// on the storage as reconstruct_node_gradients computes them for the plain reconstruction
// kind, the others through their objects.
//
// The loop is built twice: in the default build, and for processors with AVX2
// (flat_gradients_avx2.cpp), where Venkatakrishnan's limiter keeps the slopes of a cell's four
// unknowns along one direction at once, one in each lane of a quad (kept_slopes_of_four), with
// the same operations in each lane as the default build's pairs: the same bits. The loop reads
// the plan through the raw runs of FLAT_GRADIENT_RUNS and calls out of line only functions of
// the default build, so that the AVX2 copy instantiates nothing the default build makes too.

#include <immintrin.h>
#include <omp.h>

#include <cstdint>
#include <type_traits>

#include "fv2d/kernels/flat_cells.hpp"
#include "fv2d/kernels/step_plan.hpp"

namespace nolt {

struct STEP_VIEW;

// flat_cells.cpp: reconstruction_outruns_waves, out of line.
bool flat_reconstruction_outruns_waves(const double* own, const double* west, const double* east,
                                       const double* south, const double* north, const double* sx,
                                       const double* sy, double dx, double dy);

// What the gradient loop reads and writes, taken from the plan and its reconstruction table.
struct FLAT_GRADIENT_RUNS {
  int32_t n = 0;      // the computed cells
  int32_t chunk = 1;  // the minimum chunk of the guided loop
  int32_t last = 0;   // the positions the table has (flat beyond them: none)
  const uint8_t* flat = nullptr;
  const RECONSTRUCTION_CELL* cells = nullptr;
  const PLAN_CELL* sides = nullptr;
  const int32_t* slots = nullptr;  // by position; null: cell p at first_slot + p - 1
  int32_t first_slot = 0;
  const double* estimations = nullptr;  // the cells' estimations, `width` per slot
  int64_t width = 0;
  double* slopes_x = nullptr;
  double* slopes_y = nullptr;
  int64_t slope_width = 0;
  const double* derivatives = nullptr;  // the borders' derivative values
  int64_t derivative_width = 0;
  double dx = 0.0;
  double dy = 0.0;
  double inverse_x = 0.0;  // FLAT_SLOPE_LIMITER::exact_power_of_two_inverse of dx, dy
  double inverse_y = 0.0;
  const FLAT_SLOPE_LIMITER* x = nullptr;
  const FLAT_SLOPE_LIMITER* y = nullptr;
  int8_t limiter = 0;
  double tolerance = 0.0;
  // The slopes of a cell the table leaves to its object, under the step's fault guard.
  void (*object)(const STEP_VIEW& v, int32_t p, int8_t limiter, double tolerance) = nullptr;
  const STEP_VIEW* view = nullptr;
};

// True when the AVX2 loop takes limiters x and y (of the gradient limiter `limiter`): none, or
// Venkatakrishnan's along both directions.
inline bool flat_gradients_four_at_once(int8_t limiter, const FLAT_SLOPE_LIMITER& x,
                                        const FLAT_SLOPE_LIMITER& y) {
  return limiter == 0 || (x.keeps_four_at_once() && y.keeps_four_at_once());
}

// The limited slopes of positions 1 to n, an orphaned worksharing loop (guided) ending with a
// barrier. With OwnDerivatives a flat cell makes the derivatives of its flat borders from its
// neighbours' estimations as flat_border_derivatives makes them (the same values to the bit)
// instead of reading them; only the derivatives of its sides without a cell beyond are read.
// Build void is the default build; another type (flat_gradients_avx2.cpp) keeps the four
// unknowns' slopes of a direction at once, for the limiters flat_gradients_four_at_once takes.
template <bool OwnDerivatives, class Build = void>
void flat_gradient_loop(const FLAT_GRADIENT_RUNS& g) {
  constexpr bool four_at_once = !std::is_void_v<Build>;
  const int32_t n = g.n;
  const int32_t last = g.last;
  const uint8_t* const flat = g.flat;
  const RECONSTRUCTION_CELL* const cells = g.cells;
  const PLAN_CELL* const sides = g.sides;
  const int32_t* const slots = g.slots;
  const int32_t first_slot = g.first_slot;
  const double* const estimations = g.estimations;
  const int64_t width = g.width;
  double* const slopes_x = g.slopes_x;
  double* const slopes_y = g.slopes_y;
  const int64_t slope_width = g.slope_width;
  const double* const derivatives = g.derivatives;
  const int64_t derivative_width = g.derivative_width;
  const double dx = g.dx;
  const double dy = g.dy;
  const double inverse_x = g.inverse_x;
  const double inverse_y = g.inverse_y;
  const FLAT_SLOPE_LIMITER& limited_x = *g.x;
  const FLAT_SLOPE_LIMITER& limited_y = *g.y;
  const int8_t limiter = g.limiter;
  constexpr int32_t u = unknown_qy;  // the unknowns of a plan of linear sides
  // The AVX2 build's quads of doubles (no function here takes or returns one: the default
  // build compiles the loop too).
  using quad = double __attribute__((vector_size(32)));
  using bits = int64_t __attribute__((vector_size(32)));
  // Nothing reads the slopes in this loop but the cell that makes them: on several threads,
  // whose passes share the memory's bandwidth, the AVX2 build works a flat cell's slopes on the
  // stack and writes them out once, whole, past the caches (the lines are not read in first),
  // where each cell's slopes fill half a line at a 16-byte boundary. One thread alone finds
  // more of them in its caches in the next pass when they are stored as usual.
  const bool streamed = four_at_once && omp_get_num_threads() > 1 && slope_width == u &&
                        reinterpret_cast<uintptr_t>(slopes_x) % 16 == 0 &&
                        reinterpret_cast<uintptr_t>(slopes_y) % 16 == 0;
#pragma omp for schedule(guided, g.chunk) nowait
  for (int32_t p = 1; p <= n; ++p) {
    if (p > last || !flat[p - 1]) {
      g.object(*g.view, p, limiter, g.tolerance);
      continue;
    }
    const int32_t s = slots ? slots[p - 1] : first_slot + p - 1;
    const double* const own = estimations + int64_t{s - 1} * width;
    const RECONSTRUCTION_CELL& c = cells[p - 1];
    const int32_t* const b = sides[p - 1].border_slot;
    auto derivative = [&](int32_t d) { return derivatives + int64_t{b[d] - 1} * derivative_width; };
    auto neighbour = [&](int32_t d) {
      return estimations + int64_t{c.neighbour_slot[d] - 1} * width;
    };
    const double* const west = neighbour(plan_left);
    const double* const east = neighbour(plan_right);
    const double* const south = neighbour(plan_down);
    const double* const north = neighbour(plan_up);
    double* const to_x = slopes_x + int64_t{s - 1} * slope_width;
    double* const to_y = slopes_y + int64_t{s - 1} * slope_width;
    alignas(32) double kept_x[u];
    alignas(32) double kept_y[u];
    double* const sx = streamed ? kept_x : to_x;
    double* const sy = streamed ? kept_y : to_y;
    // The border means, then the limited slope where it is the smaller.
    if constexpr (OwnDerivatives) {
      // The change from the first cell of a border to its second over the size across it.
      constexpr auto across = FLAT_SLOPE_LIMITER::per_size;
      const bool walls = c.neighbour_slot[plan_left] == s || c.neighbour_slot[plan_right] == s ||
                         c.neighbour_slot[plan_down] == s || c.neighbour_slot[plan_up] == s;
      if (!walls) [[likely]] {
        if constexpr (four_at_once) {
          // The same means with the four unknowns in the lanes of a quad, each stored whole:
          // the limiter then loads the quads as they were stored.
          quad o, w, e, south_of, north_of;
          __builtin_memcpy(&o, own, sizeof o);
          __builtin_memcpy(&w, west, sizeof w);
          __builtin_memcpy(&e, east, sizeof e);
          __builtin_memcpy(&south_of, south, sizeof south_of);
          __builtin_memcpy(&north_of, north, sizeof north_of);
          const quad mx = inverse_x != 0.0 ? 0.5 * ((o - w) * inverse_x + (e - o) * inverse_x)
                                           : 0.5 * ((o - w) / dx + (e - o) / dx);
          const quad my = inverse_y != 0.0
                              ? 0.5 * ((north_of - o) * inverse_y + (o - south_of) * inverse_y)
                              : 0.5 * ((north_of - o) / dy + (o - south_of) / dy);
          __builtin_memcpy(sx, &mx, sizeof mx);
          __builtin_memcpy(sy, &my, sizeof my);
        } else {
          for (int32_t k = 0; k < u; ++k) {
            sx[k] = 0.5 * (across(own[k] - west[k], inverse_x, dx) +
                           across(east[k] - own[k], inverse_x, dx));
            sy[k] = 0.5 * (across(north[k] - own[k], inverse_y, dy) +
                           across(own[k] - south[k], inverse_y, dy));
          }
        }
      } else {
        const double* const dl = derivative(plan_left);
        const double* const dr = derivative(plan_right);
        const double* const dd = derivative(plan_down);
        const double* const du = derivative(plan_up);
        // A side without a cell beyond (its neighbour the cell itself) reads its derivatives.
        const int32_t* const beyond = c.neighbour_slot;
        double l[u], r[u], d[u], t[u];
        for (int32_t k = 0; k < u; ++k) {
          l[k] = beyond[plan_left] == s ? dl[k] : across(own[k] - west[k], inverse_x, dx);
          r[k] = beyond[plan_right] == s ? dr[k] : across(east[k] - own[k], inverse_x, dx);
          d[k] = beyond[plan_down] == s ? dd[k] : across(own[k] - south[k], inverse_y, dy);
          t[k] = beyond[plan_up] == s ? du[k] : across(north[k] - own[k], inverse_y, dy);
        }
        for (int32_t k = 0; k < u; ++k) {
          sx[k] = 0.5 * (l[k] + r[k]);
          sy[k] = 0.5 * (t[k] + d[k]);
        }
      }
    } else {
      const double* const dl = derivative(plan_left);
      const double* const dr = derivative(plan_right);
      const double* const dd = derivative(plan_down);
      const double* const du = derivative(plan_up);
      if constexpr (four_at_once) {
        quad l, r, d, t;
        __builtin_memcpy(&l, dl, sizeof l);
        __builtin_memcpy(&r, dr, sizeof r);
        __builtin_memcpy(&d, dd, sizeof d);
        __builtin_memcpy(&t, du, sizeof t);
        const quad mx = 0.5 * (l + r);
        const quad my = 0.5 * (t + d);
        __builtin_memcpy(sx, &mx, sizeof mx);
        __builtin_memcpy(sy, &my, sizeof my);
      } else {
        for (int32_t k = 0; k < u; ++k) {
          sx[k] = 0.5 * (dl[k] + dr[k]);
          sy[k] = 0.5 * (du[k] + dd[k]);
        }
      }
    }
    // A dry cell keeps only its bed slope, and so does one whose sides would outrun the waves
    // about it.
    const bool dry = own[unknown_depth - 1] == 0.0;
    if constexpr (four_at_once) {
      // Every unknown's slopes at once; a dry cell's discharges and depth then take 0 whatever
      // they kept, and only its bed's slopes are limited further.
      if (limiter != 0) {
        uint32_t along_x = limited_x.kept_slopes_of_four(sx, west, own, east);
        uint32_t along_y = limited_y.kept_slopes_of_four(sy, south, own, north);
        if (dry) {
          along_x &= 1u;
          along_y &= 1u;
        }
        if ((along_x | along_y) != 0) [[unlikely]] {
          if (along_x != 0)
            FLAT_SLOPE_LIMITER::limited_where_smaller_of_four(limited_x, along_x, sx, west, own,
                                                              east);
          if (along_y != 0)
            FLAT_SLOPE_LIMITER::limited_where_smaller_of_four(limited_y, along_y, sy, south, own,
                                                              north);
        }
      }
    } else {
      auto limit = [&](int32_t k) __attribute__((always_inline)) {
        if (limiter == 0) return;
        FLAT_SLOPE_LIMITER::kept_slopes(limited_x, limited_y, sx[k], sy[k], west[k], own[k],
                                        east[k], south[k], north[k]);
      };
      limit(0);
      if (!dry)
        for (int32_t k = 1; k < u; ++k) limit(k);
    }
    bool outruns = dry;
    if (!dry) {
      if constexpr (four_at_once) {
        // The first test of reconstruction_outruns_waves, its four sides in the lanes of a quad
        // with its operations: a wet cell none of whose sides outruns the bound there is
        // settled without the call.
        const double h = own[unknown_depth - 1];
        const double q2 = own[2] * own[2] + own[3] * own[3];
        const double bound = 0.5 * (q2 + pure_water_gravity * h * h * h);
        const double hx = 0.5 * dx;
        const double hy = 0.5 * dy;
        const quad half = {hx, -hx, hy, -hy};
        const quad depth_slope = {sx[1], sx[1], sy[1], sy[1]};
        const quad qx_slope = {sx[2], sx[2], sy[2], sy[2]};
        const quad qy_slope = {sx[3], sx[3], sy[3], sy[3]};
        const quad hs = own[1] + depth_slope * half;
        const quad qx = own[2] + qx_slope * half;
        const quad qy = own[3] + qy_slope * half;
        const bits side = (hs > 0.0) & ((qx * qx + qy * qy) * (h * h) > bound * (hs * hs));
        if (!(h > 0.0) || (side[0] | side[1] | side[2] | side[3]) != 0) [[unlikely]]
          outruns =
              flat_reconstruction_outruns_waves(own, west, east, south, north, sx, sy, dx, dy);
      } else {
        outruns = flat_reconstruction_outruns_waves(own, west, east, south, north, sx, sy, dx, dy);
      }
    }
    if (outruns)
      for (int32_t k = 1; k < u; ++k) sx[k] = sy[k] = 0.0;
    if (streamed) {
      _mm_stream_pd(to_x, _mm_load_pd(kept_x));
      _mm_stream_pd(to_x + 2, _mm_load_pd(kept_x + 2));
      _mm_stream_pd(to_y, _mm_load_pd(kept_y));
      _mm_stream_pd(to_y + 2, _mm_load_pd(kept_y + 2));
    }
  }
  // The streamed stores reach memory before the barrier lets the next pass read them.
  if (streamed) _mm_sfence();
#pragma omp barrier
}

// flat_gradient_loop of the AVX2 build (flat_gradients_avx2.cpp), for the limiters
// flat_gradients_four_at_once takes; the same bits as the default build's.
void flat_gradient_loop_avx2(const FLAT_GRADIENT_RUNS& g, bool own_derivatives);

}  // namespace nolt
