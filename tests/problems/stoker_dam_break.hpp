#pragma once
// The dam break on a wet bed: still water of depth hl for x < x0 and hr < hl for x > x0,
// horizontal frictionless bed, gate removed at t = 0 (g the gravity, c = sqrt(g h)).
//
// The exact solution is self-similar in xi = (x - x0) / t: a rarefaction travels upstream,
// a bore downstream, with a uniform middle state (hm, um) between them:
//
//   xi <= -cl                      h = hl,                  u = 0
//   -cl < xi <= um - cm            h = (2 cl - xi)^2 / 9g,  u = 2 (cl + xi) / 3
//   um - cm < xi < s               h = hm,                  u = um
//   xi >= s                        h = hr,                  u = 0
//
// The middle state joins the left state along the rarefaction, um = 2 (cl - cm), and the
// right state across the bore, whose mass and momentum balances give
//
//   um = (hm - hr) sqrt(g (hm + hr) / (2 hm hr)),    s = hm um / (hm - hr).
//
// Equating both expressions of um leaves one equation in hm, solved by Newton's method on
// (hr, hl), where its left side falls monotonically.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nolt::problems {

struct STOKER_DAM_BREAK {
  double hl = 1.0;
  double hr = 0.1;
  double g = 9.81;
  double x0 = 0.0;
  double hm = 0.0;           // middle depth
  double um = 0.0;           // middle velocity
  double shock_speed = 0.0;  // s

  // Rarefaction velocity minus bore velocity of the middle state; 0 at hm.
  double middle_state_residual(double h) const {
    return 2.0 * (std::sqrt(g * hl) - std::sqrt(g * h)) -
           (h - hr) * std::sqrt(g * (h + hr) / (2.0 * h * hr));
  }

  // Solves for the middle state; hl > hr > 0.
  void solve() {
    double low = hr, high = hl;
    double h = std::sqrt(hl * hr);
    for (int k = 0; k < 100; ++k) {
      const double f = middle_state_residual(h);
      if (f > 0.0)
        low = h;
      else
        high = h;
      const double q = std::sqrt(g * (h + hr) / (2.0 * h * hr));
      const double df = -std::sqrt(g / h) - q + (h - hr) * g / (4.0 * h * h * q);
      double next = h - f / df;
      // A Newton step leaving the bracket is replaced by its midpoint.
      if (!(next > low && next < high)) next = 0.5 * (low + high);
      const bool done = std::fabs(next - h) <= 1e-15 * h;
      h = next;
      if (done) break;
    }
    hm = h;
    um = 2.0 * (std::sqrt(g * hl) - std::sqrt(g * hm));
    shock_speed = hm * um / (hm - hr);
  }

  // Depth and velocity at x and t > 0.
  double depth(double x, double t) const {
    const double xi = (x - x0) / t;
    const double cl = std::sqrt(g * hl);
    if (xi <= -cl) return hl;
    if (xi <= um - std::sqrt(g * hm)) return (2.0 * cl - xi) * (2.0 * cl - xi) / (9.0 * g);
    if (xi < shock_speed) return hm;
    return hr;
  }
  double velocity(double x, double t) const {
    const double xi = (x - x0) / t;
    const double cl = std::sqrt(g * hl);
    if (xi <= -cl) return 0.0;
    if (xi <= um - std::sqrt(g * hm)) return 2.0 * (cl + xi) / 3.0;
    if (xi < shock_speed) return um;
    return 0.0;
  }
  // The depth h* at a wall that the bore meets: the reflected bore stops the middle state, and
  // its mass and momentum balances give um = (h* - hm) sqrt(g (h* + hm) / (2 h* hm)), whose
  // right side rises monotonically in h* > hm (solved by bisection).
  double reflected_depth() const {
    double low = hm, high = 10.0 * hl;
    for (int k = 0; k < 200; ++k) {
      const double h = 0.5 * (low + high);
      const double u = (h - hm) * std::sqrt(g * (h + hm) / (2.0 * h * hm));
      (u < um ? low : high) = h;
    }
    return 0.5 * (low + high);
  }
  // Mean depth over [a, b] at t, by the midpoint rule on n sub-intervals: the cell value the
  // finite volumes are compared with.
  double mean_depth(double a, double b, double t, int n = 64) const {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += depth(a + (k + 0.5) * (b - a) / n, t);
    return sum / n;
  }
};

inline STOKER_DAM_BREAK stoker_dam_break(double hl, double hr, double g = 9.81, double x0 = 0.0) {
  STOKER_DAM_BREAK s;
  s.hl = hl;
  s.hr = hr;
  s.g = g;
  s.x0 = x0;
  s.solve();
  return s;
}

// Sum over the nodes of a 1D network whose centre lies in [a, b] of |h - exact cell mean| dx,
// the mean taken over `samples` points of each cell.
template <class Network, class Exact>
double l1_error(const Network& network, double a, double b, const Exact& exact, int samples) {
  double e = 0.0;
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const auto& node = *network.nodes(i);
    if (node.x < a || node.x > b) continue;
    const double dx = node.length;
    double mean = 0.0;
    for (int k = 0; k < samples; ++k) mean += exact(node.x - 0.5 * dx + (k + 0.5) * dx / samples);
    e += std::fabs(*node.section_values(2) - mean / samples) * dx;
  }
  return e;
}

}  // namespace nolt::problems
