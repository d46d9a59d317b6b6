#pragma once
// Exact dam breaks in a prismatic channel of any section, frictionless and horizontal, for a
// section whose surface width B(y) is linear between given depths (vertical walls above the
// last one): the wetted area A(y) = int_0^y B, the hydrostatic force over rho g,
// I1(y) = int_0^y A, the wave speed c = sqrt(g A / B) and the Riemann invariant's depth part
// phi(y) = int_0^y sqrt(g B / A) dy (2 sqrt(g y) for a rectangle).
//
// Still water of depth hl for x < x0 and hr < hl beyond, gate removed at t = 0. Self-similar in
// xi = (x - x0) / t: a rarefaction joins the left state, u + phi(h) = phi(hl), u - c(h) = xi; on a
// dry bed (hr = 0) it reaches the front xi = phi(hl). On a wet bed a bore joins the middle state
// (hm, um) to the right state; its mass and momentum balances give
//   um^2 = g (I1(hm) - I1(hr)) (A(hm) - A(hr)) / (A(hm) A(hr)),   s = um A(hm) / (A(hm) - A(hr)),
// and um = phi(hl) - phi(hm) closes it, solved by bisection. The rectangle gives Stoker's and
// Ritter's solutions.
#include <algorithm>
#include <cmath>
#include <vector>

namespace nolt::problems {

class PRISMATIC_RIEMANN {
 public:
  // Widths b at depths h (h[0] = 0, increasing), depths up to hl, gravity g.
  PRISMATIC_RIEMANN(std::vector<double> h, std::vector<double> b, double hl, double hr, double g)
      : h_(std::move(h)), b_(std::move(b)), hl_(hl), hr_(hr), g_(g) {
    // phi on a grid regular in s = sqrt(y), where its integrand 2 s sqrt(g B / A) stays bounded.
    const double s_max = std::sqrt(hl_ * 1.01);
    ds_ = s_max / kSteps;
    phi_.assign(kSteps + 1, 0.0);
    for (int k = 1; k <= kSteps; ++k) {
      double sum = 0.0;
      for (int q = 0; q < 4; ++q) {  // four-point Gauss-Legendre
        const double s = (k - 1 + kNodes[q]) * ds_;
        const double y = s * s;
        sum += kWeights[q] * 2.0 * s * std::sqrt(g_ * width(y) / area(y));
      }
      phi_[size_t(k)] = phi_[size_t(k - 1)] + sum * ds_;
    }
    if (hr_ > 0.0) solve_middle_state();
  }

  double width(double y) const {
    for (size_t k = 1; k < h_.size(); ++k)
      if (y <= h_[k]) return b_[k - 1] + (b_[k] - b_[k - 1]) * (y - h_[k - 1]) / (h_[k] - h_[k - 1]);
    return b_.back();
  }
  double area(double y) const {
    double a = 0.0;
    for (size_t k = 1; k < h_.size(); ++k) {
      const double top = std::min(y, h_[k]);
      if (top <= h_[k - 1]) return a;
      a += (top - h_[k - 1]) * 0.5 * (b_[k - 1] + width(top));
    }
    return a + b_.back() * std::max(0.0, y - h_.back());
  }
  // int_0^y A, exact for A quadratic between the given depths (Simpson on each piece).
  double force(double y) const {
    double f = 0.0;
    double lo = 0.0;
    std::vector<double> cuts(h_.begin() + 1, h_.end());
    cuts.push_back(y);
    for (double hi : cuts) {
      hi = std::min(hi, y);
      if (hi > lo) f += (hi - lo) / 6.0 * (area(lo) + 4.0 * area(0.5 * (lo + hi)) + area(hi));
      lo = std::max(lo, hi);
    }
    return f;
  }
  double celerity(double y) const { return y > 0.0 ? std::sqrt(g_ * area(y) / width(y)) : 0.0; }
  double phi(double y) const {
    const double s = std::sqrt(std::max(0.0, y)) / ds_;
    const int k = std::min(kSteps - 1, static_cast<int>(s));
    return phi_[size_t(k)] + (s - k) * (phi_[size_t(k + 1)] - phi_[size_t(k)]);
  }

  // Whether u - c falls with the depth along the rarefaction between lo and hi, without which
  // the fan above is no solution (a width that widens fast enough, a flood plain, turns part
  // of it into a bore).
  bool fan_is_simple(double lo, double hi) const {
    double last = 1e300;
    for (int k = 0; k <= 4000; ++k) {
      const double y = std::max(1e-6, lo + (hi - lo) * k / 4000.0);
      const double lambda = -phi(y) - celerity(y);
      if (lambda >= last) return false;
      last = lambda;
    }
    return true;
  }

  double middle_depth() const { return hm_; }
  double bore_speed() const { return s_; }

  // The exact depth at (x - x0) / t = xi.
  double depth(double xi) const {
    const double cl = celerity(hl_);
    if (xi <= -cl) return hl_;
    const double um = hr_ > 0.0 ? phi(hl_) - phi(hm_) : phi(hl_);
    if (hr_ > 0.0 && xi >= s_) return hr_;
    if (hr_ > 0.0 && xi >= um - celerity(hm_)) return hm_;
    if (hr_ <= 0.0 && xi >= um) return 0.0;
    // In the rarefaction phi(hl) - phi(y) - c(y) = xi falls with y.
    double lo = hr_, hi = hl_;
    for (int k = 0; k < 200 && hi - lo > 1e-15; ++k) {
      const double y = 0.5 * (lo + hi);
      (phi(hl_) - phi(y) - celerity(y) > xi ? lo : hi) = y;
    }
    return 0.5 * (lo + hi);
  }

 private:
  void solve_middle_state() {
    const double ar = area(hr_);
    const auto residual = [&](double y) {
      const double am = area(y);
      return phi(hl_) - phi(y) - std::sqrt(g_ * (force(y) - force(hr_)) * (am - ar) / (am * ar));
    };
    double lo = hr_, hi = hl_;  // the residual falls from phi(hl) - phi(hr) > 0 to < 0
    for (int k = 0; k < 200 && hi - lo > 1e-15; ++k) {
      const double y = 0.5 * (lo + hi);
      (residual(y) > 0.0 ? lo : hi) = y;
    }
    hm_ = 0.5 * (lo + hi);
    const double am = area(hm_);
    s_ = (phi(hl_) - phi(hm_)) * am / (am - ar);
  }

  static constexpr int kSteps = 200000;
  static constexpr double kNodes[4] = {0.5 - 0.4305681557970263, 0.5 - 0.1699905217924281,
                                       0.5 + 0.1699905217924281, 0.5 + 0.4305681557970263};
  static constexpr double kWeights[4] = {0.1739274225687269, 0.3260725774312731, 0.3260725774312731,
                                         0.1739274225687269};
  std::vector<double> h_, b_;
  double hl_, hr_, g_;
  double ds_ = 0.0;
  std::vector<double> phi_;
  double hm_ = 0.0, s_ = 0.0;
};

}  // namespace nolt::problems
