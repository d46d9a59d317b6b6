#pragma once
// The reference of the 2D block's benchmarks: a plain first-order HLL kernel on flat arrays,
// the least a first-order scheme of the shallow-water equations holds and computes per cell.
//
// Cells i + nx j (i fastest); x faces i + (nx + 1) j between cells i - 1 and i, y faces
// i + nx j between cells j - 1 and j. Walls mirror the cell with the normal discharge
// reversed. Bed slope by centred differences, Manning friction semi-implicit.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace nolt::bench {

// The heap in use, in bytes.
inline double heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// The reference's cells, roughness and gravity (the cases of its benchmarks share them).
inline constexpr double reference_cell_size = 1.0;
inline constexpr double reference_manning = 0.03;
inline constexpr double reference_gravity = 9.81;

// The state of one reference cell: bed, depth, unit discharges.
struct REFERENCE_CELL {
  double z = 0.0;
  double h = 0.0;
  double qx = 0.0;
  double qy = 0.0;
};

// Cells i + nx j (i fastest); x faces i + (nx + 1) j between cells i - 1 and i, y faces
// i + nx j between cells j - 1 and j. Walls mirror the cell with the normal discharge
// reversed. Bed slope by centred differences, Manning friction semi-implicit.
struct HLL_REFERENCE {
  static constexpr double cell_size = reference_cell_size;
  static constexpr double manning = reference_manning;
  static constexpr double g = reference_gravity;

  // nx x ny cells of reference_cell_size; state(x, y) gives the bed, depth and unit
  // discharges of the cell centred at (x, y), the lower-left corner at (0, 0).
  template <class STATE>
  HLL_REFERENCE(int nx_cells, int ny_cells, STATE&& state) : nx(nx_cells), ny(ny_cells) {
    const double before = heap_in_use();
    const size_t cells = size_t(nx) * ny;
    h.resize(cells);
    qx.resize(cells);
    qy.resize(cells);
    z.resize(cells);
    fx.resize(3 * size_t(nx + 1) * ny);
    fy.resize(3 * size_t(nx) * (ny + 1));
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double x = (i + 0.5) * cell_size, y = (j + 0.5) * cell_size;
        const size_t c = size_t(i) + size_t(nx) * j;
        const REFERENCE_CELL v = state(x, y);
        z[c] = v.z;
        h[c] = v.h;
        qx[c] = v.qx;
        qy[c] = v.qy;
      }
    bytes_per_cell = (heap_in_use() - before) / double(cells);
  }

  // HLL flux of the normal discharge qn, tangential qt across a face.
  static void hll(double hl, double ql, double tl, double hr, double qr, double tr, double* f) {
    const double ul = hl > 1e-10 ? ql / hl : 0.0, ur = hr > 1e-10 ? qr / hr : 0.0;
    const double cl = std::sqrt(g * hl), cr = std::sqrt(g * hr);
    const double sl = std::min(ul - cl, ur - cr), sr = std::max(ul + cl, ur + cr);
    const double fl[3] = {ql, ql * ul + 0.5 * g * hl * hl, tl * ul};
    const double fr[3] = {qr, qr * ur + 0.5 * g * hr * hr, tr * ur};
    if (sl >= 0.0) {
      for (int k = 0; k < 3; ++k) f[k] = fl[k];
    } else if (sr <= 0.0) {
      for (int k = 0; k < 3; ++k) f[k] = fr[k];
    } else {
      const double ul3[3] = {hl, ql, tl}, ur3[3] = {hr, qr, tr};
      const double d = 1.0 / (sr - sl);
      for (int k = 0; k < 3; ++k)
        f[k] = (sr * fl[k] - sl * fr[k] + sl * sr * (ur3[k] - ul3[k])) * d;
    }
  }

  void step(double dt) {
    const int nx_ = nx, ny_ = ny;
    double* const H = h.data();
    double* const QX = qx.data();
    double* const QY = qy.data();
    const double* const Z = z.data();
    double* const FX = fx.data();
    double* const FY = fy.data();
#pragma omp parallel default(none) shared(H, QX, QY, Z, FX, FY, nx_, ny_, dt)
    {
#pragma omp for schedule(static)
      for (int j = 0; j < ny_; ++j)
        for (int i = 0; i <= nx_; ++i) {
          const size_t l = size_t(i == 0 ? 0 : i - 1) + size_t(nx_) * j;
          const size_t r = size_t(i == nx_ ? nx_ - 1 : i) + size_t(nx_) * j;
          double* f = FX + 3 * (size_t(i) + size_t(nx_ + 1) * j);
          if (i == 0)
            hll(H[r], -QX[r], QY[r], H[r], QX[r], QY[r], f);
          else if (i == nx_)
            hll(H[l], QX[l], QY[l], H[l], -QX[l], QY[l], f);
          else
            hll(H[l], QX[l], QY[l], H[r], QX[r], QY[r], f);
        }
#pragma omp for schedule(static)
      for (int j = 0; j <= ny_; ++j)
        for (int i = 0; i < nx_; ++i) {
          const size_t d = size_t(i) + size_t(nx_) * (j == 0 ? 0 : j - 1);
          const size_t u = size_t(i) + size_t(nx_) * (j == ny_ ? ny_ - 1 : j);
          double* f = FY + 3 * (size_t(i) + size_t(nx_) * j);
          if (j == 0)
            hll(H[u], -QY[u], QX[u], H[u], QY[u], QX[u], f);
          else if (j == ny_)
            hll(H[d], QY[d], QX[d], H[d], -QY[d], QX[d], f);
          else
            hll(H[d], QY[d], QX[d], H[u], QY[u], QX[u], f);
        }
#pragma omp for schedule(static)
      for (int j = 0; j < ny_; ++j)
        for (int i = 0; i < nx_; ++i) {
          const size_t c = size_t(i) + size_t(nx_) * j;
          const double* w = FX + 3 * (size_t(i) + size_t(nx_ + 1) * j);
          const double* e = w + 3;
          const double* s = FY + 3 * c;
          const double* n = FY + 3 * (c + nx_);
          const double a = dt / cell_size;
          const size_t il = i == 0 ? c : c - 1, ir = i == nx_ - 1 ? c : c + 1;
          const size_t jd = j == 0 ? c : c - nx_, ju = j == ny_ - 1 ? c : c + nx_;
          const double hc = H[c];
          const double hn = hc - a * (e[0] - w[0] + n[0] - s[0]);
          double px = QX[c] - a * (e[1] - w[1] + n[2] - s[2]) -
                      dt * g * hc * (Z[ir] - Z[il]) / (2.0 * cell_size);
          double py = QY[c] - a * (e[2] - w[2] + n[1] - s[1]) -
                      dt * g * hc * (Z[ju] - Z[jd]) / (2.0 * cell_size);
          const double qm = std::hypot(QX[c], QY[c]);
          const double k = hn > 1e-10 ? manning * manning * qm / std::pow(hn, 7.0 / 3.0) / hn : 0.0;
          const double r = 1.0 / (1.0 + dt * g * k);
          H[c] = std::max(hn, 0.0);
          QX[c] = px * r;
          QY[c] = py * r;
        }
    }
  }

  int nx, ny;
  std::vector<double> h, qx, qy, z, fx, fy;
  double bytes_per_cell = 0.0;
};


}  // namespace nolt::bench
