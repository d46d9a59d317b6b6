#include "geometry/delaunay/delaunay.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "core/console/console.hpp"
#include "core/console/progress_bar.hpp"
#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "geometry/triangles/triangles.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Corners of the enclosing triangle in normalised coordinates, counter-clockwise.
constexpr double enclosing_x[3] = {-100.0, 100.0, 0.0};
constexpr double enclosing_y[3] = {-100.0, -100.0, 100.0};

// A floating-point value with a bound on its distance to the exact value of the expression it
// was computed from: each operation adds the bounds it inherits and its own rounding, counted
// at twice the unit roundoff so that the roundings of the bound itself stay covered.
struct BOUNDED {
  double value = 0.0;
  double error = 0.0;
  BOUNDED() = default;
  explicit BOUNDED(double v) : value(v) {}
  BOUNDED(double v, double e) : value(v), error(e) {}
};

constexpr double rounding = 0x1p-52;

BOUNDED operator+(const BOUNDED& a, const BOUNDED& b) {
  const double s = a.value + b.value;
  return {s, a.error + b.error + rounding * std::fabs(s)};
}

BOUNDED operator-(const BOUNDED& a, const BOUNDED& b) {
  const double s = a.value - b.value;
  return {s, a.error + b.error + rounding * std::fabs(s)};
}

BOUNDED operator*(const BOUNDED& a, const BOUNDED& b) {
  const double p = a.value * b.value;
  return {p, std::fabs(a.value) * b.error + std::fabs(b.value) * a.error + a.error * b.error +
                 rounding * std::fabs(p)};
}

// One row of a determinant whose entries are polynomials in R, the distance factor of the
// enclosing vertices: parts[k] is the row's coefficient of R^degree[k].
template <int N, class NUMBER>
struct LIMIT_ROW {
  int nb_parts = 0;
  std::array<std::array<NUMBER, N>, 3> parts{};
  std::array<int, 3> degree{};
};

// What a row stands for: an enclosing vertex in the direction (x, y) of its normalised corner,
// or a point (x, y).
struct ROW_SOURCE {
  bool enclosing = false;
  double x = 0.0;
  double y = 0.0;
};

// The rows of the orientation (N = 2) or lifted in-circle (N = 3) determinant about p, an
// enclosing vertex standing at o + R d.
template <int N, class NUMBER>
std::array<LIMIT_ROW<N, NUMBER>, N> limit_rows(const std::array<ROW_SOURCE, N>& source,
                                               double xp, double yp, double xo, double yo) {
  std::array<LIMIT_ROW<N, NUMBER>, N> rows{};
  const NUMBER cx = NUMBER(xo) - NUMBER(xp), cy = NUMBER(yo) - NUMBER(yp);
  for (int r = 0; r < N; ++r) {
    auto& row = rows[r];
    const NUMBER sx(source[r].x), sy(source[r].y);
    if (!source[r].enclosing) {
      const NUMBER dx = sx - NUMBER(xp), dy = sy - NUMBER(yp);
      row.nb_parts = 1;
      if constexpr (N == 2) {
        row.parts[0] = {dx, dy};
      } else {
        row.parts[0] = {dx, dy, dx * dx + dy * dy};
      }
      continue;
    }
    if constexpr (N == 2) {
      // R d + c.
      row.nb_parts = 2;
      row.parts[0] = {sx, sy};
      row.degree[0] = 1;
      row.parts[1] = {cx, cy};
    } else {
      // R d + c lifts to R^2 |d|^2 + 2 R d.c + |c|^2.
      row.nb_parts = 3;
      row.parts[0] = {NUMBER(0.0), NUMBER(0.0), sx * sx + sy * sy};
      row.degree[0] = 2;
      row.parts[1] = {sx, sy, NUMBER(2.0) * (sx * cx + sy * cy)};
      row.degree[1] = 1;
      row.parts[2] = {cx, cy, cx * cx + cy * cy};
    }
  }
  return rows;
}

template <int N, class NUMBER>
NUMBER numeric_determinant(const std::array<const std::array<NUMBER, N>*, N>& rows) {
  const auto& a = *rows[0];
  const auto& b = *rows[1];
  if constexpr (N == 2) {
    return a[0] * b[1] - a[1] * b[0];
  } else {
    const auto& c = *rows[2];
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
}

// The determinant's coefficients of R^0 .. R^(2N), those of the degrees in `wanted` only.
template <int N, class NUMBER>
std::array<NUMBER, 2 * N + 1> limit_coefficients(const std::array<LIMIT_ROW<N, NUMBER>, N>& rows,
                                                 int wanted) {
  std::array<NUMBER, 2 * N + 1> coefficient{};
  std::array<int, N> choice{};
  for (;;) {
    std::array<const std::array<NUMBER, N>*, N> picked{};
    int degree = 0;
    for (int r = 0; r < N; ++r) {
      picked[r] = &rows[r].parts[choice[r]];
      degree += rows[r].degree[choice[r]];
    }
    if (wanted < 0 || degree == wanted) {
      coefficient[degree] = coefficient[degree] + numeric_determinant<N, NUMBER>(picked);
    }
    int r = 0;
    while (r < N && ++choice[r] == rows[r].nb_parts) choice[r++] = 0;
    if (r == N) break;
  }
  return coefficient;
}

// The sign (-1, 0, 1) that the determinant takes as R grows without bound: the sign of its
// coefficient of highest degree that is not zero. Each coefficient is computed in floating
// point, and again exactly when its bound does not exclude zero.
template <int N>
int limit_sign(const std::array<ROW_SOURCE, N>& source, double xp, double yp, double xo,
               double yo) {
  const auto rows = limit_rows<N, BOUNDED>(source, xp, yp, xo, yo);
  const auto coefficient = limit_coefficients<N, BOUNDED>(rows, -1);
  for (int d = 2 * N; d >= 0; --d) {
    const BOUNDED& c = coefficient[d];
    const double bound = c.error * (1.0 + 1e-10);
    if (c.value > bound) return 1;
    if (-c.value > bound) return -1;
    if (c.value == 0.0 && c.error == 0.0) continue;
    const auto exact = limit_rows<N, EXPANSION>(source, xp, yp, xo, yo);
    const int sign = limit_coefficients<N, EXPANSION>(exact, d)[d].sign();
    if (sign != 0) return sign;
  }
  return 0;
}

}  // namespace

// ---- input -------------------------------------------------------------------------------------

void DELAUNAY_TRIANGULATION::init_delaunay(const DYNAMIC_LIST_OF_VERTEX& points, bool verbose_flag,
                                           SURFACE& surface) {
  nodata = 99999.0;
  verbose = verbose_flag;
  nb_points = std::max(points.count, 0);
  dimension = nb_points >= 1 && points.vertex(1).nb_coords == 3 ? 3 : 2;
  x.allocate(nb_points);
  y.allocate(nb_points);
  if (dimension == 3) z.allocate(nb_points);
  for (int32_t k = 1; k <= nb_points; ++k) {
    const VERTEX& v = points.vertex(k);
    x(k) = v.x;
    y(k) = v.y;
    if (dimension == 3) z(k) = v.z;
  }
  triangulate_points(surface);
}

void DELAUNAY_TRIANGULATION::init_delaunay_from_vector(const VECTOR& vector, bool verbose_flag,
                                                       SURFACE& surface) {
  nodata = 99999.0;
  verbose = verbose_flag;
  nb_points = std::max(vector.nb_vertices, 0);
  dimension = vector.first_segment != nullptr && vector.first_segment->vertex->nb_coords == 3 ? 3 : 2;
  x.allocate(nb_points);
  y.allocate(nb_points);
  if (dimension == 3) z.allocate(nb_points);
  const SEGMENT_PTR* r = vector.first_segment;
  int32_t k = 0;
  for (; k < nb_points && r != nullptr; r = r->next) {
    ++k;
    x(k) = r->vertex->x;
    y(k) = r->vertex->y;
    if (dimension == 3) z(k) = r->vertex->z;
  }
  nb_points = k;
  triangulate_points(surface);
}

void DELAUNAY_TRIANGULATION::init_delaunay_from_arrays(std::span<const double> xs,
                                                       std::span<const double> ys,
                                                       std::span<const double> zs,
                                                       bool verbose_flag, SURFACE& surface) {
  nodata = 99999.0;
  verbose = verbose_flag;
  // Arrays of unequal lengths give the points that all three hold.
  nb_points = static_cast<int32_t>(std::min({xs.size(), ys.size(), zs.size()}));
  dimension = 3;
  x.allocate(nb_points);
  y.allocate(nb_points);
  z.allocate(nb_points);
  std::copy_n(xs.begin(), nb_points, x.begin());
  std::copy_n(ys.begin(), nb_points, y.begin());
  std::copy_n(zs.begin(), nb_points, z.begin());
  triangulate_points(surface);
}

// ---- triangulation -----------------------------------------------------------------------------

void DELAUNAY_TRIANGULATION::triangulate_points(SURFACE& surface) {
  const int32_t n = nb_points;
  // A coordinate that is not a number, or infinite, has no place among the others: stop
  // before the sort would scatter it.
  for (int32_t k = 1; k <= n; ++k) {
    if (!std::isfinite(x(k)) || !std::isfinite(y(k))) {
      std::ostringstream m;
      m << "ERROR: point " << k << " of the points to triangulate has a coordinate that is not "
        << "a finite number: x = " << x(k) << ", y = " << y(k);
      stop(m.str());
    }
  }
  const double tolerance = duplicate_tolerance;
  if (verbose) write_list() << "tri des vertex par ordre croissant";
  if (dimension == 3) {
    quicksort_doubles_with_two_longs(1, n, x.data(), y.data(), z.data(), n, n, n);
  } else {
    quicksort_doubles_with_doubles(1, n, x.data(), y.data(), n, n);
  }
  // Runs of equal x (within the tolerance of the run's first) in ascending y.
  for (int32_t first = 1; first <= n;) {
    int32_t last = first;
    while (last < n && x(last + 1) - x(first) < tolerance) ++last;
    if (last > first) {
      if (dimension == 3) {
        quicksort_doubles_with_two_longs(first, last, y.data(), x.data(), z.data(), n, n, n);
      } else {
        quicksort_doubles_with_doubles(first, last, y.data(), x.data(), n, n);
      }
    }
    first = last + 1;
  }
  if (n >= 1) {
    xmin = x(1);
    xmax = x(n);
    ymin = *std::min_element(y.begin(), y.end());
    ymax = *std::max_element(y.begin(), y.end());
  } else {
    xmin = xmax = 0.0;
    ymin = std::numeric_limits<double>::max();
    ymax = -ymin;
  }
  if (verbose) write_list() << "supression des doublons";
  remove_duplicate_points();
  compute_delaunay();

  const int32_t m = nb_points;
  surface.vertices.init_vertex_list();
  surface.vertices.increment = std::max(m, 1);
  VERTEX* made = surface.make_surface_vertices(m);
  for (int32_t k = 1; k <= m; ++k) {
    VERTEX& v = made[k - 1];
    if (dimension == 3) {
      v.set_vertex(x(k), y(k), z(k), 3, 0, k);
    } else {
      v.set_vertex(x(k), y(k), std::nullopt, 2, 0, k);
    }
    surface.vertices.add_vertex_to_list(v);
  }
  init_list_of_triangles_default(surface.triangles);
  surface.triangles.increment = std::max(nb_tri, 1);
  for (int32_t t = 1; t <= nb_tri; ++t) {
    surface.triangles.append_new_triangle(surface.vertices.vertex(triangle_vertices(1, t)),
                                          surface.vertices.vertex(triangle_vertices(2, t)),
                                          surface.vertices.vertex(triangle_vertices(3, t)));
  }

  insertion_order.deallocate();
  work.deallocate();
  triangle_vertices.deallocate();
  triangle_neighbours.deallocate();
  x_normalised.deallocate();
  y_normalised.deallocate();
  x.deallocate();
  y.deallocate();
  z.deallocate();
}

void DELAUNAY_TRIANGULATION::remove_duplicate_points() {
  const int32_t n = nb_points;
  const double tolerance = duplicate_tolerance;
  const auto close = [tolerance](double d) { return std::fabs(d) < tolerance; };
  Array1<int32_t> duplicates(std::max(n, 1));
  int32_t f = 0;
  for (int32_t k = 1; k < n; ++k) {
    // Both differences in absolute value: across the end of a run of equal x, y may fall
    // while x still differs by less than the tolerance, and such a point is no duplicate.
    if (close(x(k + 1) - x(k)) && close(y(k + 1) - y(k))) duplicates(++f) = k + 1;
  }
  if (f == 0) return;
  {
    std::ostringstream m;
    m << "WARNING: " << f << (f == 1 ? " point" : " points")
      << " left out of the triangulation: each lies within " << std::setprecision(3) << tolerance
      << " in x and y of the point before it in sorted order";
    write_list() << m.str();
  }
  if (f == 0) return;
  // Every kept point moves down by the number of duplicates before it.
  int32_t kept = 0;
  for (int32_t k = 1, next = 1; k <= n; ++k) {
    if (next <= f && duplicates(next) == k) {
      ++next;
      continue;
    }
    ++kept;
    x(kept) = x(k);
    y(kept) = y(k);
    if (dimension == 3) z(kept) = z(k);
  }
  for (int32_t k = kept + 1; k <= n; ++k) {
    x(k) = nodata;
    y(k) = nodata;
    if (dimension == 3) z(k) = nodata;
  }
  nb_points = n - f;
}

void DELAUNAY_TRIANGULATION::compute_delaunay() {
  const int32_t n = nb_points;
  insertion_order.allocate(n);
  work.allocate(std::max(n, 16));
  triangle_vertices.allocate(3, 2 * static_cast<int64_t>(n) + 1);
  triangle_neighbours.allocate(3, 2 * static_cast<int64_t>(n) + 1);
  scale = std::max(xmax - xmin, ymax - ymin);
  // One point (or none) spans nothing: any scale keeps its normalised coordinates finite.
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
  x_normalised.allocate(n + 3);
  y_normalised.allocate(n + 3);
  for (int32_t k = 1; k <= n; ++k) {
    x_normalised(k) = (x(k) - xmin) / scale;
    y_normalised(k) = (y(k) - ymin) / scale;
  }
  for (int32_t k = 1; k <= n; ++k) insertion_order(k) = k;
  sort_points_into_bins();
  if (verbose) write_list() << "calcul de la triangulation de Delaunay";
  triangulate_normalised_points();
}

void DELAUNAY_TRIANGULATION::sort_points_into_bins() {
  const int32_t n = nb_points;
  // n / 100 bins a side, but never so many that a row of bins is much thinner than the
  // spacing of the points: successive points then stay a few triangles apart.
  const int32_t m = std::min<int32_t>(n / 100, static_cast<int32_t>(std::sqrt(double(n)) / 4));
  const double widening = static_cast<double>(1.01f);
  const double fx = m / ((xmax - xmin) * widening / scale);
  const double fy = m / ((ymax - ymin) * widening / scale);
  // A line of points (no x or no y range) has no bins across it: one bin holds them all.
  const bool binned = m > 0 && std::isfinite(fx) && std::isfinite(fy);
  for (int32_t k = 1; k <= n; ++k) {
    if (!binned) {
      work(k) = 1;
      continue;
    }
    const int32_t i = static_cast<int32_t>(fy * y_normalised(k));
    const int32_t j = static_cast<int32_t>(fx * x_normalised(k));
    work(k) = i % 2 == 0 ? i * m + j + 1 : (i + 1) * m - j;
  }
  if (verbose) write_list() << "Tri dans les sous-divisions de domaine";
  // Ascending bins by a counting sort, which keeps the points of a bin in their sorted order
  // (by x): along a row that runs left to right they stay so, along one that runs right to
  // left they are reversed, so that a dense line of points is walked along instead of jumped
  // over.
  const int32_t nb_bins = binned ? m * m : 1;
  std::vector<int32_t> bin_start(static_cast<size_t>(nb_bins) + 2, 0);
  for (int32_t k = 1; k <= n; ++k) ++bin_start[work(k) + 1];
  for (int32_t b = 1; b <= nb_bins + 1; ++b) bin_start[b] += bin_start[b - 1];
  {
    std::vector<int32_t> next(bin_start.begin(), bin_start.end());
    for (int32_t k = 1; k <= n; ++k) insertion_order(++next[work(k)]) = k;
  }
  if (binned) {
    for (int32_t b = 1; b <= nb_bins; ++b) {
      if (((b - 1) / m) % 2 == 1) {
        std::reverse(insertion_order.data() + bin_start[b],
                     insertion_order.data() + bin_start[b + 1]);
      }
    }
  }
  Array1<int32_t> bins(std::max(n, 1));
  // Rounds of a biased randomised order: point k draws its round from a fixed seed and its
  // number alone (round r, counted back from the last, with probability 2^-(r+1)); the rounds
  // come from the first to the last, each in the order of the bins. The early rounds spread a
  // coarse triangulation over the whole set, so that each later point lands among neighbours
  // and its swaps stay few even where the points lie on dense lines.
  constexpr int most_rounds = 40;
  const auto round_of = [](int32_t k) {
    uint64_t h = 0x9e3779b97f4a7c15ULL * (static_cast<uint64_t>(k) + 0x5deece66dULL);
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return std::countr_zero(h | (uint64_t{1} << (most_rounds - 1)));
  };
  // Bucket b holds round most_rounds - 1 - b: the counts, then where each bucket begins.
  std::array<int32_t, most_rounds> begin{};
  for (int32_t i = 1; i <= n; ++i) ++begin[most_rounds - 1 - round_of(insertion_order(i))];
  for (int32_t b = 0, total = 0; b < most_rounds; ++b) {
    const int32_t count = begin[b];
    begin[b] = total;
    total += count;
  }
  std::copy_n(insertion_order.begin(), n, bins.begin());
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t k = bins(i);
    insertion_order(++begin[most_rounds - 1 - round_of(k)]) = k;
  }
}

void DELAUNAY_TRIANGULATION::sort_index_by_keys(int32_t m, int32_t* list, const int32_t* keys) {
  const auto key = [&](int32_t position) { return keys[list[position - 1] - 1]; };
  // Segments still to sort; the smaller part is always sorted first, so that 64 suffice.
  std::array<std::array<int32_t, 2>, 64> stack{};
  int32_t top = 0;
  int32_t l = 1, r = m;
  for (;;) {
    while (l < r) {
      const int32_t middle = static_cast<int32_t>((static_cast<int64_t>(l) + r + 1) / 2);
      const int32_t pivot = key(middle);
      int32_t i = l, j = r;
      while (i <= j) {
        while (key(i) < pivot) ++i;
        while (pivot < key(j)) --j;
        if (i <= j) {
          std::swap(list[i - 1], list[j - 1]);
          ++i;
          --j;
        }
      }
      if (j < middle) {
        if (i < r) stack[top++] = {i, r};
        r = j;
      } else {
        if (l < j) stack[top++] = {l, j};
        l = i;
      }
    }
    if (top == 0) return;
    --top;
    l = stack[top][0];
    r = stack[top][1];
  }
}

bool DELAUNAY_TRIANGULATION::is_outside_enclosing_edge(int32_t q1, int32_t q2, double xp,
                                                       double yp) const {
  // Outside when the orientation of (q1, q2, p) is negative; taken about p, so that points
  // on one line give exact zeros.
  std::array<ROW_SOURCE, 2> source{};
  const int32_t v[2] = {q1, q2};
  for (int r = 0; r < 2; ++r) {
    source[r] = is_enclosing(v[r]) ? ROW_SOURCE{true, x_normalised(v[r]), y_normalised(v[r])}
                                   : ROW_SOURCE{false, px(v[r]), py(v[r])};
  }
  return limit_sign<2>(source, xp, yp, xmin, ymin) < 0;
}

bool DELAUNAY_TRIANGULATION::needs_enclosing_swap(int32_t p, int32_t w1, int32_t w2,
                                                  int32_t w3) const {
  // p strictly inside the circle through the counter-clockwise (w1, w2, w3): the lifted
  // determinant about p is positive. An enclosing vertex o + R d, o the lower left corner of
  // the points, lies at R d + c from p (c = o - p) and lifts to R^2 |d|^2 + 2 R d.c + |c|^2.
  std::array<ROW_SOURCE, 3> source{};
  const int32_t v[3] = {w1, w2, w3};
  for (int r = 0; r < 3; ++r) {
    source[r] = is_enclosing(v[r]) ? ROW_SOURCE{true, x_normalised(v[r]), y_normalised(v[r])}
                                   : ROW_SOURCE{false, px(v[r]), py(v[r])};
  }
  return limit_sign<3>(source, px(p), py(p), xmin, ymin) > 0;
}

bool DELAUNAY_TRIANGULATION::needs_perturbed_swap(int32_t p, int32_t w1, int32_t w2,
                                                  int32_t w3) const {
  // Raising the height of a point by a positive infinitesimal moves the determinant by that
  // amount times its cofactor, the orientation of the three others (signed as below); the
  // point of the largest infinitesimal, the first in sorted order, decides unless its three
  // others lie on one line. The three corners never do, so some point decides.
  const auto orientation = [&](int32_t a, int32_t b, int32_t c) {
    return orientation_sign(px(a), py(a), px(b), py(b), px(c), py(c));
  };
  std::array<int32_t, 4> order = {0, 1, 2, 3};
  const int32_t v[4] = {w1, w2, w3, p};
  std::sort(order.begin(), order.end(),
            [&](int32_t i, int32_t j) { return insertion_order(v[i]) < insertion_order(v[j]); });
  for (const int32_t i : order) {
    int sign = 0;
    switch (i) {
      case 0: sign = orientation(p, w2, w3); break;
      case 1: sign = orientation(w1, p, w3); break;
      case 2: sign = orientation(w1, w2, p); break;
      default: sign = -orientation(w1, w2, w3); break;
    }
    if (sign != 0) return sign > 0;
  }
  return false;
}

int32_t DELAUNAY_TRIANGULATION::locate_triangle_of_point(double xp, double yp,
                                                         int32_t start) const {
  const auto outside_of = [&](int32_t t, int32_t k) {
    return is_outside_edge(triangle_vertices(k, t), triangle_vertices(k % 3 + 1, t), xp, yp);
  };
  // The walk is bounded: near-degenerate triangles decided in floating point can make it turn
  // in a circle, and then every triangle is searched.
  const int64_t most_moves = 3 * static_cast<int64_t>(nb_points) + 64;
  int64_t moves = 0;
  int32_t t = start;
  for (bool moved = true; moved && moves <= most_moves;) {
    moved = false;
    for (int32_t k = 1; k <= 3; ++k) {
      if (outside_of(t, k)) {
        const int32_t next = triangle_neighbours(k, t);
        if (next == 0) break;
        t = next;
        moved = true;
        ++moves;
      }
    }
  }
  if (moves <= most_moves) return t;
  for (int32_t u = 1; u <= triangle_vertices.size(2); ++u) {
    if (triangle_vertices(1, u) == 0) continue;
    if (!outside_of(u, 1) && !outside_of(u, 2) && !outside_of(u, 3)) return u;
  }
  return t;
}

int32_t DELAUNAY_TRIANGULATION::find_neighbour_position(int32_t r, int32_t l) const {
  for (int32_t k = 1; k <= 3; ++k) {
    if (triangle_neighbours(k, r) == l) return k;
  }
  return 0;
}

void DELAUNAY_TRIANGULATION::push_triangle(int32_t triangle, int32_t& top) {
  if (top >= work.size()) {
    // Few points can have more pending edges around one of them than there are points.
    Array1<int32_t> wider(2 * std::max<int64_t>(work.size(), 8));
    std::copy(work.begin(), work.end(), wider.begin());
    work = std::move(wider);
  }
  work(++top) = triangle;
}

int32_t DELAUNAY_TRIANGULATION::pop_triangle(int32_t& top) {
  if (top <= 0) stop("ERROR: empty stack of triangles in the Delaunay triangulation");
  return work(top--);
}

void DELAUNAY_TRIANGULATION::triangulate_normalised_points() {
  const int32_t n = nb_points;
  auto& tv = triangle_vertices;
  auto& tn = triangle_neighbours;
  for (int k = 0; k < 3; ++k) {
    x_normalised(n + 1 + k) = enclosing_x[k];
    y_normalised(n + 1 + k) = enclosing_y[k];
    tv(k + 1, 1) = n + 1 + k;
    tn(k + 1, 1) = 0;
  }
  int32_t nt = 1;
  int32_t s = 0;
  // The points in insertion order, x and y side by side: the triangles being made refer to
  // points inserted shortly before, which then lie close in memory. The tables number the
  // points by insertion until the end.
  placed_.resize(2 * static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) {
    placed_[2 * (i - 1)] = x(insertion_order(i));
    placed_[2 * (i - 1) + 1] = y(insertion_order(i));
  }
  // The neighbour of triangle `of` that was `was` becomes `now`.
  const auto relink = [&](int32_t of, int32_t was, int32_t now) {
    const int32_t k = find_neighbour_position(of, was);
    if (k != 0) tn(k, of) = now;
  };

  PROGRESS_BAR bar;
  if (verbose) bar.init_progress_bar(1, n, 0.001, '=');
  for (int32_t i = 1; i <= n; ++i) {
    if (verbose) bar.draw_progress_bar(i);
    const int32_t p = i;
    const double xp = px(p), yp = py(p);
    const int32_t t = locate_triangle_of_point(xp, yp, nt);
    const int32_t q1 = tv(1, t), q2 = tv(2, t), q3 = tv(3, t);
    const int32_t a = tn(1, t), b = tn(2, t), d = tn(3, t);
    tv(1, t) = p, tv(2, t) = q1, tv(3, t) = q2;
    tn(1, t) = nt + 2, tn(2, t) = a, tn(3, t) = nt + 1;
    tv(1, nt + 1) = p, tv(2, nt + 1) = q2, tv(3, nt + 1) = q3;
    tn(1, nt + 1) = t, tn(2, nt + 1) = b, tn(3, nt + 1) = nt + 2;
    tv(1, nt + 2) = p, tv(2, nt + 2) = q3, tv(3, nt + 2) = q1;
    tn(1, nt + 2) = nt + 1, tn(2, nt + 2) = d, tn(3, nt + 2) = t;
    nt += 2;
    if (a != 0) push_triangle(t, s);
    if (b != 0) {
      relink(b, t, nt - 1);
      push_triangle(nt - 1, s);
    }
    if (d != 0) {
      relink(d, t, nt);
      push_triangle(nt, s);
    }

    while (s > 0) {
      const int32_t l = pop_triangle(s);
      const int32_t r = tn(2, l);
      const int32_t e = find_neighbour_position(r, l);
      const int32_t e1 = e % 3 + 1, e2 = e1 % 3 + 1;
      const int32_t w1 = tv(e, r), w2 = tv(e1, r), w3 = tv(e2, r);
      if (!needs_swap(p, w1, w2, w3)) continue;
      const int32_t ra = tn(e1, r), rb = tn(e2, r), ld = tn(3, l);
      tv(3, l) = w3;
      tn(2, l) = ra;
      tn(3, l) = r;
      tv(1, r) = p, tv(2, r) = w3, tv(3, r) = w1;
      tn(1, r) = l, tn(2, r) = rb, tn(3, r) = ld;
      if (ra != 0) {
        relink(ra, r, l);
        push_triangle(l, s);
      }
      if (rb != 0) push_triangle(r, s);
      if (ld != 0) relink(ld, l, r);
    }
  }

  // The triangles with an enclosing vertex go; the others close up in order.
  const auto has_enclosing_vertex = [&](int32_t u) {
    return tv(1, u) > n || tv(2, u) > n || tv(3, u) > n;
  };
  const auto unlink = [&](int32_t u) {
    for (int32_t k = 1; k <= 3; ++k) {
      const int32_t a = tn(k, u);
      if (a != 0) relink(a, u, 0);
    }
  };
  int32_t t = 1;
  while (t <= nt && !has_enclosing_vertex(t)) ++t;
  if (t <= nt) unlink(t);
  int32_t k = t - 1;
  for (int32_t u = t + 1; u <= nt; ++u) {
    if (has_enclosing_vertex(u)) {
      unlink(u);
      continue;
    }
    ++k;
    for (int32_t c = 1; c <= 3; ++c) {
      tv(c, k) = tv(c, u);
      tn(c, k) = tn(c, u);
    }
    for (int32_t c = 1; c <= 3; ++c) {
      const int32_t a = tn(c, k);
      if (a != 0) relink(a, u, k);
    }
  }
  nb_tri = std::min(k, nt);
  for (int32_t u = 1; u <= nb_tri; ++u) {
    for (int32_t c = 1; c <= 3; ++c) tv(c, u) = insertion_order(tv(c, u));
  }
  placed_.clear();
  placed_.shrink_to_fit();
}

}  // namespace nolt
