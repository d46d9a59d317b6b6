// Lists the sweeps of a nonlinear diffusion fixed point, plain or through the accelerator,
// for the independent Anderson reference of nka_anderson_reference.py.
//
// The map: -(k(u) u')' = 10 on n cells of (0, 1) with u = 0 at both ends and k(u) = 1 + u^2,
// the flux between two cells taken at their mean; one sweep adds
// f(i) = 0.3 (h^2 / 2) (the cell's balance), from u = 0. Arguments: n, m (0: plain), drop
// tolerance, largest sweep count, stop (the sweeps end once the largest |f| before acceleration
// is at most this), listing (1: one line per sweep: the largest |f| before and after
// acceleration, then the cells; 0: only the number of sweeps made).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "numerics/nka/nka.hpp"

namespace {

double conductivity(double u) { return 1.0 + u * u; }

void sweep_correction(const std::vector<double>& u, std::vector<double>& f) {
  const size_t n = u.size();
  const double h = 1.0 / static_cast<double>(n + 1);
  const auto at = [&](size_t i, int offset) {
    const auto j = static_cast<std::ptrdiff_t>(i) + offset;
    return j < 0 || j >= static_cast<std::ptrdiff_t>(n) ? 0.0 : u[static_cast<size_t>(j)];
  };
  for (size_t i = 0; i < n; ++i) {
    const double left = at(i, -1), right = at(i, 1), here = u[i];
    const double flux_right = conductivity(0.5 * (here + right)) * (right - here) / h;
    const double flux_left = conductivity(0.5 * (left + here)) * (here - left) / h;
    const double balance = (flux_right - flux_left) / h + 10.0;
    f[i] = 0.3 * (h * h / 2.0) * balance;
  }
}

double largest(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::fmax(m, std::fabs(x));
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s n m tolerance sweeps stop listing\n", argv[0]);
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const int m = std::atoi(argv[2]);
  const double tolerance = std::atof(argv[3]);
  const int sweeps = std::atoi(argv[4]);
  const double stop = std::atof(argv[5]);
  const bool listing = std::atoi(argv[6]) == 1;
  if (n < 1 || m < 0 || sweeps < 1) return 2;
  nolt::NKA nka;
  if (m > 0) {
    nka.init_nka_accelerator(n, m);
    nka.set_nka_tolerance(tolerance);
  }
  std::vector<double> u(static_cast<size_t>(n), 0.0), f(static_cast<size_t>(n));
  int made = 0;
  for (int s = 1; s <= sweeps; ++s) {
    sweep_correction(u, f);
    const double raw = largest(f);
    if (raw <= stop) break;
    if (m > 0) nka.accelerate_correction_nka(f);
    if (listing) std::printf("%.17g %.17g", raw, largest(f));
    for (size_t i = 0; i < u.size(); ++i) {
      u[i] += f[i];
      if (listing) std::printf(" %.17g", u[i]);
    }
    if (listing) std::printf("\n");
    made = s;
  }
  if (!listing) std::printf("%d\n", made);
  return 0;
}
