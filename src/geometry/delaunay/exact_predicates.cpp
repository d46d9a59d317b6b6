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

// h = -e.
int negated(int elen, const double* e, double* h) {
  for (int i = 0; i < elen; ++i) h[i] = -e[i];
  return elen;
}

// a - b as an expansion of at most 2 parts.
int difference(double a, double b, double* h) {
  double s, e;
  two_diff(a, b, s, e);
  int n = 0;
  if (e != 0.0) h[n++] = e;
  if (s != 0.0) h[n++] = s;
  return n;
}

// h = e * f, at most 2 elen flen parts: the scaled copies of e by each part of f, summed.
// `scratch` holds as many parts as h, and 2 elen more.
int product(int elen, const double* e, int flen, const double* f, double* h, double* scratch) {
  double* scaled = scratch;
  double* partial[2] = {h, scratch + 2 * elen};
  int n = 0, now = 0;
  for (int k = 0; k < flen; ++k) {
    const int m = scale_expansion(elen, e, f[k], scaled);
    n = expansion_sum(n, partial[now], m, scaled, partial[1 - now]);
    now = 1 - now;
  }
  if (partial[now] != h) std::copy_n(partial[now], n, h);
  return n;
}

// px qy - qx py for two points given by their coordinate expansions (at most 2 parts each):
// at most 16 parts.
int minor(const double* px, int pxn, const double* py, int pyn, const double* qx, int qxn,
          const double* qy, int qyn, double* h) {
  double a[8], b[8], c[8], scratch[16];
  const int an = product(pxn, px, qyn, qy, a, scratch);
  const int bn = product(qxn, qx, pyn, py, b, scratch);
  return expansion_sum(an, a, negated(bn, b, c), c, h);
}

// px^2 + py^2: at most 16 parts.
int lift(const double* px, int pxn, const double* py, int pyn, double* h) {
  double a[8], b[8], scratch[16];
  const int an = product(pxn, px, pxn, px, a, scratch);
  const int bn = product(pyn, py, pyn, py, b, scratch);
  return expansion_sum(an, a, bn, b, h);
}

}  // namespace

namespace exact_detail {

int exact_orientation_sign(double ax, double ay, double bx, double by, double cx, double cy) {
  double acx[2], acy[2], bcx[2], bcy[2], det[16];
  const int acxn = difference(ax, cx, acx), acyn = difference(ay, cy, acy);
  const int bcxn = difference(bx, cx, bcx), bcyn = difference(by, cy, bcy);
  const int n = minor(acx, acxn, acy, acyn, bcx, bcxn, bcy, bcyn, det);
  return n == 0 ? 0 : det[n - 1] > 0.0 ? 1 : -1;
}

int exact_in_circle_sign(double ax, double ay, double bx, double by, double cx, double cy,
                         double dx, double dy) {
  double adx[2], ady[2], bdx[2], bdy[2], cdx[2], cdy[2];
  const int adxn = difference(ax, dx, adx), adyn = difference(ay, dy, ady);
  const int bdxn = difference(bx, dx, bdx), bdyn = difference(by, dy, bdy);
  const int cdxn = difference(cx, dx, cdx), cdyn = difference(cy, dy, cdy);
  double l[16], m[16], scratch[512 + 32];
  double terms[3][512];
  int termn[3];
  const double* px[3] = {adx, bdx, cdx};
  const double* py[3] = {ady, bdy, cdy};
  const int pxn[3] = {adxn, bdxn, cdxn}, pyn[3] = {adyn, bdyn, cdyn};
  for (int k = 0; k < 3; ++k) {
    // |p_k - d|^2 times the minor of the two others, in cyclic order.
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    const int ln = lift(px[k], pxn[k], py[k], pyn[k], l);
    const int mn = minor(px[i], pxn[i], py[i], pyn[i], px[j], pxn[j], py[j], pyn[j], m);
    termn[k] = product(ln, l, mn, m, terms[k], scratch);
  }
  double two[1024], all[1536];
  const int twon = expansion_sum(termn[0], terms[0], termn[1], terms[1], two);
  const int n = expansion_sum(twon, two, termn[2], terms[2], all);
  return n == 0 ? 0 : all[n - 1] > 0.0 ? 1 : -1;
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
