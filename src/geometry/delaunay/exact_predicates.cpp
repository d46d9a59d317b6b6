#include "geometry/delaunay/exact_predicates.hpp"

#include <algorithm>
#include <array>

namespace nolt {

namespace {

// ---- error-free transformations: a + b = s + e and a * b = p + e exactly -------------------------

inline void two_sum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bv = s - a;
  const double av = s - bv;
  e = (a - av) + (b - bv);
}

inline void two_diff(double a, double b, double& s, double& e) {
  s = a - b;
  const double bv = a - s;
  const double av = s + bv;
  e = (a - av) + (bv - b);
}

inline void two_product(double a, double b, double& p, double& e) {
  p = a * b;
#if defined(__FMA__)
  e = std::fma(a, b, -p);
#else
  // Veltkamp's split of each factor into two halves of 26 bits, whose products are exact.
  constexpr double splitter = 134217729.0;  // 2^27 + 1
  double c = splitter * a;
  const double ahi = c - (c - a);
  const double alo = a - ahi;
  c = splitter * b;
  const double bhi = c - (c - b);
  const double blo = b - bhi;
  e = alo * blo - (((p - ahi * bhi) - alo * bhi) - ahi * blo);
#endif
}

// ---- expansions: h receives the result, its length returned; zeros are left out ---------------

// h = e + f. The parts of both, merged by magnitude, are summed from the smallest with exact
// sums; each rounding error is a part of the result.
int expansion_sum(int elen, const double* e, int flen, const double* f, double* h) {
  int i = 0, j = 0, n = 0;
  const auto next = [&]() {
    if (j >= flen || (i < elen && std::fabs(e[i]) < std::fabs(f[j]))) return e[i++];
    return f[j++];
  };
  if (elen + flen == 0) return 0;
  double q = next();
  while (i < elen || j < flen) {
    double s, err;
    two_sum(q, next(), s, err);
    if (err != 0.0) h[n++] = err;
    q = s;
  }
  if (q != 0.0 || n == 0) h[n++] = q;
  if (n == 1 && h[0] == 0.0) return 0;
  return n;
}

// h = e * b, at most 2 elen parts.
int scale_expansion(int elen, const double* e, double b, double* h) {
  if (elen == 0 || b == 0.0) return 0;
  int n = 0;
  double q, hh;
  two_product(e[0], b, q, hh);
  if (hh != 0.0) h[n++] = hh;
  for (int i = 1; i < elen; ++i) {
    double p1, p0, sum;
    two_product(e[i], b, p1, p0);
    two_sum(q, p0, sum, hh);
    if (hh != 0.0) h[n++] = hh;
    two_sum(p1, sum, q, hh);
    if (hh != 0.0) h[n++] = hh;
  }
  if (q != 0.0 || n == 0) h[n++] = q;
  if (n == 1 && h[0] == 0.0) return 0;
  return n;
}

// A fixed-capacity expansion on the stack, for the determinants of known size.
template <int N>
struct FIXED {
  std::array<double, N> part;
  int n = 0;
  int sign() const { return n == 0 ? 0 : part[n - 1] > 0.0 ? 1 : -1; }
};

template <int N>
FIXED<N> difference(double a, double b) {
  static_assert(N >= 2);
  FIXED<N> r;
  double s, e;
  two_diff(a, b, s, e);
  if (e != 0.0) r.part[r.n++] = e;
  if (s != 0.0) r.part[r.n++] = s;
  return r;
}

template <int N, int A, int B>
FIXED<N> sum(const FIXED<A>& a, const FIXED<B>& b) {
  static_assert(N >= A + B);
  FIXED<N> r;
  r.n = expansion_sum(a.n, a.part.data(), b.n, b.part.data(), r.part.data());
  return r;
}

template <int N, int A>
FIXED<N> negated(const FIXED<A>& a) {
  static_assert(N >= A);
  FIXED<N> r;
  r.n = a.n;
  for (int i = 0; i < a.n; ++i) r.part[i] = -a.part[i];
  return r;
}

// a * b, at most 2 A B parts: the scaled copies of a by each part of b, summed.
template <int N, int A, int B>
FIXED<N> product(const FIXED<A>& a, const FIXED<B>& b) {
  static_assert(N >= 2 * A * B);
  FIXED<N> r[2];
  int now = 0;
  std::array<double, 2 * A> scaled;
  for (int k = 0; k < b.n; ++k) {
    const int m = scale_expansion(a.n, a.part.data(), b.part[k], scaled.data());
    r[1 - now].n = expansion_sum(r[now].n, r[now].part.data(), m, scaled.data(),
                                 r[1 - now].part.data());
    now = 1 - now;
  }
  return r[now];
}

}  // namespace

namespace exact_detail {

int exact_orientation_sign(double ax, double ay, double bx, double by, double cx, double cy) {
  const auto acx = difference<2>(ax, cx), acy = difference<2>(ay, cy);
  const auto bcx = difference<2>(bx, cx), bcy = difference<2>(by, cy);
  const auto left = product<8>(acx, bcy);
  const auto right = product<8>(acy, bcx);
  return sum<16>(left, negated<8>(right)).sign();
}

int exact_in_circle_sign(double ax, double ay, double bx, double by, double cx, double cy,
                         double dx, double dy) {
  const auto adx = difference<2>(ax, dx), ady = difference<2>(ay, dy);
  const auto bdx = difference<2>(bx, dx), bdy = difference<2>(by, dy);
  const auto cdx = difference<2>(cx, dx), cdy = difference<2>(cy, dy);
  const auto minor = [](const FIXED<2>& px, const FIXED<2>& py, const FIXED<2>& qx,
                        const FIXED<2>& qy) {
    return sum<16>(product<8>(px, qy), negated<8>(product<8>(qx, py)));
  };
  const auto lift = [](const FIXED<2>& px, const FIXED<2>& py) {
    return sum<16>(product<8>(px, px), product<8>(py, py));
  };
  const auto a = product<512>(lift(adx, ady), minor(bdx, bdy, cdx, cdy));
  const auto b = product<512>(lift(bdx, bdy), minor(cdx, cdy, adx, ady));
  const auto c = product<512>(lift(cdx, cdy), minor(adx, ady, bdx, bdy));
  return sum<1536>(sum<1024>(a, b), c).sign();
}

}  // namespace exact_detail

// ---- EXPANSION ---------------------------------------------------------------------------------

EXPANSION operator+(const EXPANSION& a, const EXPANSION& b) {
  EXPANSION r;
  r.parts_.resize(a.parts_.size() + b.parts_.size());
  const int n = expansion_sum(static_cast<int>(a.parts_.size()), a.parts_.data(),
                              static_cast<int>(b.parts_.size()), b.parts_.data(), r.parts_.data());
  r.parts_.resize(n);
  return r;
}

EXPANSION EXPANSION::operator-() const {
  EXPANSION r = *this;
  for (double& p : r.parts_) p = -p;
  return r;
}

EXPANSION operator-(const EXPANSION& a, const EXPANSION& b) { return a + (-b); }

EXPANSION operator*(const EXPANSION& a, const EXPANSION& b) {
  EXPANSION r;
  std::vector<double> scaled(2 * a.parts_.size());
  for (const double part : b.parts_) {
    const int m = scale_expansion(static_cast<int>(a.parts_.size()), a.parts_.data(), part,
                                  scaled.data());
    EXPANSION t;
    t.parts_.resize(r.parts_.size() + m);
    t.parts_.resize(expansion_sum(static_cast<int>(r.parts_.size()), r.parts_.data(), m,
                                  scaled.data(), t.parts_.data()));
    r = std::move(t);
  }
  return r;
}

double EXPANSION::estimate() const {
  double s = 0.0;
  for (const double p : parts_) s += p;
  return s;
}

}  // namespace nolt
