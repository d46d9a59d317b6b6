#pragma once
// The plain kernel of the 2D block's step benchmarks in its wet-and-dry form: the work a
// wet-and-dry finite-volume step of the shallow-water equations holds and computes per cell,
// written flat over plain arrays, with the block's stage and reconstruction choices so that each
// ratio compares like with like.
//
// Cells i + nx j (i fastest), walls all round (a wall mirrors its cell with the normal discharge
// reversed). One stage (forward Euler) or two (each stage from the step's start, weights 1/2 and
// 1/2). First order, or linear reconstruction of bed, depth and unit discharges: the slope of a
// cell is the smaller of the centred slope and the slope of the limiter (the block's default,
// Venkatakrishnan without tolerance), a dry cell keeps its bed slope alone, and a reconstructed
// side without depth is dry. HLL fluxes over the hydrostatic reconstruction of the bed at each
// face (depths that stay positive over a dry front, a lake at rest kept at rest), Manning
// friction semi-implicit, depths clipped at 0 and dry cells at rest.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fv2d_hll_reference.hpp"

namespace nolt::bench {

struct WETDRY_PLAIN_KERNEL {
  static constexpr double g = reference_gravity;
  static constexpr double dry = 1e-10;  // m: a cell below this depth is at rest

  // nx x ny cells of side dx, Manning coefficient `manning`, order 1 or 2, 1 or 2 stages;
  // state(x, y) gives the bed, depth and unit discharges of the cell centred at (x, y).
  template <class STATE>
  WETDRY_PLAIN_KERNEL(int nx_cells, int ny_cells, double cell, double manning, int order_of,
                      int stage_count, STATE&& state)
      : nx(nx_cells), ny(ny_cells), dx(cell), n2(manning * manning), order(order_of),
        stages(stage_count) {
    const double before = heap_in_use();
    const size_t cells = size_t(nx) * ny;
    for (auto* v : {&z, &h, &qx, &qy}) v->resize(cells);
    if (stages == 2)
      for (auto* v : {&h0, &qx0, &qy0}) v->resize(cells);
    if (order == 2) {
      sx.resize(4 * cells);
      sy.resize(4 * cells);
    }
    fx.resize(face_width * size_t(nx + 1) * ny);
    fy.resize(face_width * size_t(nx) * (ny + 1));
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const REFERENCE_CELL v = state((i + 0.5) * dx, (j + 0.5) * dx);
        const size_t c = size_t(i) + size_t(nx) * j;
        z[c] = v.z;
        h[c] = v.h;
        qx[c] = v.qx;
        qy[c] = v.qy;
      }
    bytes_per_cell = (heap_in_use() - before) / double(cells);
  }

  // The slope kept by the block's limiter: the centred slope, or the limited slope when that is
  // smaller in magnitude (Venkatakrishnan's factor without tolerance, of the difference across
  // the cell over one cell size).
  static double limited_slope(double ul, double uc, double ur, double d) {
    const double s = (ur - ul) / d;
    if (std::fabs(s) <= 1e-100) return 0.0;
    const double above = std::max({ul, uc, ur}) - uc;
    const double below = uc - std::min({ul, uc, ur});
    const double half = std::fabs(d * s / 2.0);
    auto q = [&](double a) { return (a * a + 2.0 * a * half) / (a * a + a * half + 2.0 * half * half); };
    const double limited = std::max(std::min(q(below), q(above)), 0.0) * s;
    const double mean = 0.5 * ((uc - ul) / d + (ur - uc) / d);
    return std::fabs(mean) > std::fabs(limited) ? limited : mean;
  }

  // HLL flux of the normal discharge qn, tangential qt across a face.
  [[gnu::always_inline]] static void hll(double hl, double ql, double tl, double hr, double qr,
                                         double tr, double* f) {
    const double ul = hl > dry ? ql / hl : 0.0, ur = hr > dry ? qr / hr : 0.0;
    const double cl = std::sqrt(g * hl), cr = std::sqrt(g * hr);
    const double sl = std::min(ul - cl, ur - cr), sr = std::max(ul + cl, ur + cr);
    const double fl[3] = {ql, ql * ul + 0.5 * g * hl * hl, tl * ul};
    const double fr[3] = {qr, qr * ur + 0.5 * g * hr * hr, tr * ur};
    if (sl >= 0.0) {
      for (int k = 0; k < 3; ++k) f[k] = fl[k];
    } else if (sr <= 0.0) {
      for (int k = 0; k < 3; ++k) f[k] = fr[k];
    } else if (sr - sl > 0.0) {
      const double ul3[3] = {hl, ql, tl}, ur3[3] = {hr, qr, tr};
      const double d = 1.0 / (sr - sl);
      for (int k = 0; k < 3; ++k) f[k] = (sr * fl[k] - sl * fr[k] + sl * sr * (ur3[k] - ul3[k])) * d;
    } else {
      for (int k = 0; k < 3; ++k) f[k] = 0.0;  // both sides dry
    }
  }

  // A side of a face: bed, depth, normal and tangential unit discharges.
  struct SIDE {
    double z, h, qn, qt;
  };

  // The flux across a face from its two sides, over the hydrostatic reconstruction of the bed:
  // f[0..2] the fluxes of mass and of the normal and tangential discharges, f[3] and f[4] the
  // pressure terms the face adds on its left and on its right cell.
  [[gnu::always_inline]] static void face_flux(const SIDE& l, const SIDE& r, double* f) {
    const double zf = std::max(l.z, r.z);
    const double hl = std::max(0.0, l.h + l.z - zf);
    const double hr = std::max(0.0, r.h + r.z - zf);
    const double al = l.h > dry ? hl / l.h : 0.0;
    const double ar = r.h > dry ? hr / r.h : 0.0;
    hll(hl, l.qn * al, l.qt * al, hr, r.qn * ar, r.qt * ar, f);
    f[3] = 0.5 * g * (l.h * l.h - hl * hl);
    f[4] = 0.5 * g * (r.h * r.h - hr * hr);
  }

  // One step of dt.
  void step(double dt) {
    for (int stage = 1; stage <= stages; ++stage) {
      if (order == 2)
        run_stage<true>(dt, stage);
      else
        run_stage<false>(dt, stage);
    }
  }

  // One stage, with Linear the slopes first.
  template <bool Linear>
  void run_stage(double dt, int stage) {
    const int nx_ = nx, ny_ = ny;
    const size_t n = size_t(nx) * ny;
    double* const H = h.data();
    double* const QX = qx.data();
    double* const QY = qy.data();
    const double* const Z = z.data();
    double* const H0 = h0.data();
    double* const QX0 = qx0.data();
    double* const QY0 = qy0.data();
    double* const SX = sx.data();
    double* const SY = sy.data();
    double* const FX = fx.data();
    double* const FY = fy.data();
    constexpr bool linear = Linear;
    const int stage_count = stages;
    const double d = dx;
    const double half = 0.5 * dx;
    const double a = dt / dx;
    const double friction = dt * g * n2;
#pragma omp parallel default(none)                                                          \
    shared(H, QX, QY, Z, H0, QX0, QY0, SX, SY, FX, FY, nx_, ny_, n, stage_count, d, half, a, \
           friction, dt, stage)
    {
      // The values of variable v (0 bed, 1 depth, 2 and 3 discharges) of cell c.
      const double* const U[4] = {Z, H, QX, QY};
      if constexpr (linear) {
#pragma omp for schedule(static)
        for (int j = 0; j < ny_; ++j)
          for (int i = 0; i < nx_; ++i) {
            const size_t c = size_t(i) + size_t(nx_) * j;
            const size_t w = i > 0 ? c - 1 : c, e = i < nx_ - 1 ? c + 1 : c;
            const size_t s = j > 0 ? c - nx_ : c, nn = j < ny_ - 1 ? c + nx_ : c;
            const int last = H[c] == 0.0 ? 1 : 4;
            for (int v = 0; v < 4; ++v) {
              const double* u = U[v];
              SX[v * n + c] = v < last ? limited_slope(u[w], u[c], u[e], d) : 0.0;
              SY[v * n + c] = v < last ? limited_slope(u[s], u[c], u[nn], d) : 0.0;
            }
          }
      }
      // The value of variable v of cell c on its side towards +1 (sign 1) or -1 (sign -1)
      // along x (slopes SX) or y (SY), a side without depth dry.
      auto side_x = [&](size_t c, double sign, bool normal_x) {
        SIDE r{Z[c], H[c], normal_x ? QX[c] : QY[c], normal_x ? QY[c] : QX[c]};
        if constexpr (linear) {
          const double* S = normal_x ? SX : SY;
          const double k = sign * half;
          r.z += S[c] * k;
          r.h += S[n + c] * k;
          const double sn = S[(normal_x ? 2 : 3) * n + c], st = S[(normal_x ? 3 : 2) * n + c];
          r.qn += sn * k;
          r.qt += st * k;
          if (!(r.h > 0.0)) r.h = r.qn = r.qt = 0.0;
        }
        return r;
      };
      auto mirror = [](SIDE s) {
        s.qn = -s.qn;
        return s;
      };
#pragma omp for schedule(static)
      for (int j = 0; j < ny_; ++j)
        for (int i = 0; i <= nx_; ++i) {
          double* f = FX + face_width * (size_t(i) + size_t(nx_ + 1) * j);
          const size_t row = size_t(nx_) * j;
          if (i == 0) {
            const SIDE r = side_x(row, -1.0, true);
            face_flux(mirror(r), r, f);
          } else if (i == nx_) {
            const SIDE l = side_x(row + nx_ - 1, 1.0, true);
            face_flux(l, mirror(l), f);
          } else {
            face_flux(side_x(row + i - 1, 1.0, true), side_x(row + i, -1.0, true), f);
          }
        }
#pragma omp for schedule(static)
      for (int j = 0; j <= ny_; ++j)
        for (int i = 0; i < nx_; ++i) {
          double* f = FY + face_width * (size_t(i) + size_t(nx_) * j);
          if (j == 0) {
            const SIDE u = side_x(size_t(i), -1.0, false);
            face_flux(mirror(u), u, f);
          } else if (j == ny_) {
            const SIDE l = side_x(size_t(i) + size_t(nx_) * (ny_ - 1), 1.0, false);
            face_flux(l, mirror(l), f);
          } else {
            face_flux(side_x(size_t(i) + size_t(nx_) * (j - 1), 1.0, false),
                      side_x(size_t(i) + size_t(nx_) * j, -1.0, false), f);
          }
        }
#pragma omp for schedule(static)
      for (int j = 0; j < ny_; ++j)
        for (int i = 0; i < nx_; ++i) {
          const size_t c = size_t(i) + size_t(nx_) * j;
          const double* w = FX + face_width * (size_t(i) + size_t(nx_ + 1) * j);
          const double* e = w + face_width;
          const double* s = FY + face_width * c;
          const double* nf = FY + face_width * (c + nx_);
          const double hc = H[c], qxc = QX[c], qyc = QY[c];
          // The step's start: the cell's own values at the first stage, kept for the second.
          double hs = hc, qxs = qxc, qys = qyc;
          if (stage_count == 2) {
            if (stage == 1) {
              H0[c] = hc;
              QX0[c] = qxc;
              QY0[c] = qyc;
            } else {
              hs = H0[c];
              qxs = QX0[c];
              qys = QY0[c];
            }
          }
          double hn = hs - a * (e[0] - w[0] + nf[0] - s[0]);
          double px = qxs - a * ((e[1] + e[3]) - (w[1] + w[4]) + nf[2] - s[2]);
          double py = qys - a * ((nf[1] + nf[3]) - (s[1] + s[4]) + e[2] - w[2]);
          if constexpr (linear) {
            // The bed's slope across the cell under its mean depth.
            px -= dt * g * hc * SX[c];
            py -= dt * g * hc * SY[c];
          }
          hn = std::max(hn, 0.0);
          const double qm = std::sqrt(qxc * qxc + qyc * qyc);
          const double k = hn > dry ? friction * qm / (hn * hn * std::cbrt(hn)) : 0.0;
          const double r = hn > dry ? 1.0 / (1.0 + k) : 0.0;
          px *= r;
          py *= r;
          if (stage_count == 2 && stage == 2) {
            hn = 0.5 * (hc + hn);
            px = 0.5 * (qxc + px);
            py = 0.5 * (qyc + py);
          }
          H[c] = hn;
          QX[c] = px;
          QY[c] = py;
        }
    }
  }

  // The Courant step of number `courant` from the largest celerity of the wet cells.
  double courant_step(double courant = 0.25) const {
    const double* const H = h.data();
    const double* const QX = qx.data();
    const double* const QY = qy.data();
    const int64_t n = static_cast<int64_t>(h.size());
    double largest = 0.0;
#pragma omp parallel for default(none) shared(H, QX, QY, n) reduction(max : largest) \
    schedule(static)
    for (int64_t c = 0; c < n; ++c) {
      const double d = H[c];
      if (d > dry)
        largest = std::max(largest, std::sqrt(QX[c] * QX[c] + QY[c] * QY[c]) / d + std::sqrt(g * d));
    }
    return largest > 0.0 ? courant * dx / largest : 0.01;
  }

  // The water held (m3), for a check that the kernel keeps it.
  double volume() const {
    double v = 0.0;
    for (const double x : h) v += x;
    return v * dx * dx;
  }

  static constexpr int face_width = 5;
  int nx, ny;
  double dx;
  double n2;
  int order;
  int stages;
  std::vector<double> z, h, qx, qy, h0, qx0, qy0, sx, sy, fx, fy;
  double bytes_per_cell = 0.0;
};

}  // namespace nolt::bench
