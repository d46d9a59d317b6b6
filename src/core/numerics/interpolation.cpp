#include "core/numerics/interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {

void print_unlimited_slope_notice() {
  write_list() << "En l absence de limiteur et pour un eclt selon une direction "
                  "preferentielle, le code Nolt00 ne retrombe pas sur l ancien code";
  write_list() << "car l ancien code impose une pente nulle aux noeuds voisins des bords CL "
                  "et pas le nouveau code.";
  write_list() << "Si limitation, ne pose pas de soucis car la limitation revient justement "
                  "a imposer une pente nulle dans ce cas.";
}

namespace {

// Rings shorter than this run their loops on the calling thread: forking the threads costs
// more than the few products of a small polygon.
constexpr int32_t kParallelVertices = 2048;

// Length of an edge, measured as the distances from the point to the vertices are: a point
// on an edge then splits it by the same rounding (the midpoint of any edge gets exactly half of
// the weight at each end), which hypot, rounded otherwise, would not give.
inline double edge_length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Frees the result and gives it n zeros (none when n is not positive).
void reset_result(Array1<double>& result, int64_t n) {
  result.deallocate();
  result.allocate(std::max<int64_t>(n, 0));
  result.fill(0.0);
}

void check_second_values(std::span<const double> values_a, std::span<const double> values_b) {
  if (values_b.size() < values_a.size()) {
    stop("Linear interpolation: " + std::to_string(values_b.size()) +
         " values at the second point for " + std::to_string(values_a.size()) +
         " at the first");
  }
}

}  // namespace

void interpolate_on_line(Array1<double>& result, const VERTEX& a, const VERTEX& b, const VERTEX& p,
                         std::span<const double> values_a, std::span<const double> values_b) {
  const int64_t n = static_cast<int64_t>(values_a.size());
  reset_result(result, n);
  if (!are_points_aligned(a, b, p)) {
    write_list() << "Interpolation lineaire impossible: points non alignes";
    return;
  }
  const double d_ap = vertex_distance(a, p);
  const double d_ab = vertex_distance(a, b);
  if (d_ab != 0.0) {
    check_second_values(values_a, values_b);
    // The difference times |AP|, then divided by |AB|, as for the abscissa form: a ratio
    // |AP| / |AB| taken first rounds differently.
    for (int64_t k = 1; k <= n; ++k) {
      result(k) = values_a[k - 1] + (values_b[k - 1] - values_a[k - 1]) * d_ap / d_ab;
    }
  } else {
    for (int64_t k = 1; k <= n; ++k) result(k) = values_a[k - 1];
  }
}

void interpolate_at_abscissa(Array1<double>& result, double xa, double xb, double x,
                             std::span<const double> values_a, std::span<const double> values_b) {
  const int64_t n = static_cast<int64_t>(values_a.size());
  reset_result(result, n);
  if (xb - xa != 0.0) {
    check_second_values(values_a, values_b);
    for (int64_t k = 1; k <= n; ++k) {
      result(k) = values_a[k - 1] + (values_b[k - 1] - values_a[k - 1]) * (x - xa) / (xb - xa);
    }
  } else {
    write_list() << "Interpolation lineaire impossible: points de base egaux";
  }
}

void barycentric_coordinates(double x, double y, const Array2<double>& vertices,
                             Array1<double>& weights, int32_t n, int32_t ring_count,
                             const Array1<int32_t>& ring_starts, int32_t method, double* weight_sum,
                             double distance_tolerance, double area_tolerance) {
  // The polygon must fit the arrays it is read from and written to.
  if (n < 1 || vertices.size(1) < n || vertices.size(2) < 2 || weights.size() < n ||
      ring_count < 0 || ring_starts.size() < static_cast<int64_t>(ring_count) + 1) {
    stop("barycentric_coordinates: polygon of " + std::to_string(n) + " vertices and " +
         std::to_string(ring_count) + " rings does not fit its arrays");
  }
  const int64_t rb = ring_starts.lbound();
  for (int32_t k = 1; k <= ring_count; ++k) {
    const int32_t first = ring_starts(rb + k - 1);
    const int32_t next = ring_starts(rb + k);
    if (first < 1 || next < first || next > n + 1) {
      stop("barycentric_coordinates: ring " + std::to_string(k) + " runs from vertex " +
           std::to_string(first) + " to " + std::to_string(next - 1) + " of " + std::to_string(n));
    }
  }
  const int64_t v1 = vertices.lbound(1), v2 = vertices.lbound(2);
  const int64_t wb = weights.lbound();
  Array1<double> vx(n), vy(n);
  for (int32_t i = 1; i <= n; ++i) {
    vx(i) = vertices(v1 + i - 1, v2);
    vy(i) = vertices(v1 + i - 1, v2 + 1);
  }
  Array1<double> w(n);  // unnormalised weights, 0 for vertices in no ring
  auto finish_exact = [&](int32_t i, double wi, int32_t j, double wj) {
    for (int32_t v = 1; v <= n; ++v) weights(wb + v - 1) = 0.0;
    weights(wb + i - 1) = wi;
    if (j > 0) weights(wb + j - 1) = wj;
    if (weight_sum) *weight_sum = 1.0;
  };

  // Offsets of the vertices from the point, and their distances.
  Array1<double> sx(n), sy(n), r(n);
#pragma omp parallel for if (n >= kParallelVertices) default(none) \
    shared(n, x, y, vx, vy, sx, sy, r) schedule(static)
  for (int32_t i = 1; i <= n; ++i) {
    sx(i) = vx(i) - x;
    sy(i) = vy(i) - y;
    r(i) = std::sqrt(sx(i) * sx(i) + sy(i) * sy(i));
  }
  int32_t nearest = 1;
  for (int32_t i = 2; i <= n; ++i) {
    if (r(i) < r(nearest)) nearest = i;
  }
  if (r(nearest) < distance_tolerance) {
    finish_exact(nearest, 1.0, 0, 0.0);
    return;
  }

  // Signed areas of the triangles (point, i, i + 1), positive for a clockwise ring around the
  // point.
  Array1<double> area(n);
  for (int32_t k = 1; k <= ring_count; ++k) {
    const int32_t f = ring_starts(rb + k - 1), l = ring_starts(rb + k) - 1;
    if (l < f) continue;
#pragma omp parallel for if (l - f >= kParallelVertices) default(none) shared(f, l, sx, sy, area) \
    schedule(static)
    for (int32_t i = f; i <= l - 1; ++i) {
      area(i) = (sx(i + 1) * sy(i) - sx(i) * sy(i + 1)) / 2.0;
    }
    area(l) = (sx(f) * sy(l) - sx(l) * sy(f)) / 2.0;
  }

  if (method == 2) {
    // Wachspress: w_i = C_i times the areas of every edge of the ring but the two meeting at
    // i, so that no area (which may be 0) is divided by. The factors are multiplied in one after
    // the other in ring order, at a cost of the ring's length per vertex: partial products
    // shared between vertices would round the weights otherwise.
    for (int32_t k = 1; k <= ring_count; ++k) {
      const int32_t f = ring_starts(rb + k - 1), l = ring_starts(rb + k) - 1;
      if (l < f) continue;
      auto corner = [&](int32_t i, int32_t prev, int32_t next) {
        return ((vy(i) - vy(prev)) * (vx(next) - vx(i)) - (vx(i) - vx(prev)) * (vy(next) - vy(i))) /
               2.0;
      };
      auto weight = [&](int32_t i, int32_t prev, int32_t next) {
        double p = corner(i, prev, next);
        for (int32_t j = f; j <= l; ++j) {
          if (j != prev && j != i) p *= area(j);
        }
        return p;
      };
#pragma omp parallel for if (l - f >= kParallelVertices) default(none) shared(f, l, w, weight) \
    schedule(static)
      for (int32_t i = f + 1; i <= l - 1; ++i) w(i) = weight(i, i - 1, i + 1);
      // The two end vertices, whose neighbours wrap round the ring.
      w(f) = weight(f, l, f == l ? f : f + 1);
      if (l > f) w(l) = weight(l, l - 1, f);
    }
  } else if (method == 3) {
    // Mean value weights.
    Array1<double> length(n);
    for (int32_t k = 1; k <= ring_count; ++k) {
      const int32_t f = ring_starts(rb + k - 1), l = ring_starts(rb + k) - 1;
      if (l < f) continue;
#pragma omp parallel for if (l - f >= kParallelVertices) default(none) \
    shared(f, l, vx, vy, length) schedule(static)
      for (int32_t i = f; i <= l - 1; ++i) {
        length(i) = edge_length(vx(i + 1) - vx(i), vy(i + 1) - vy(i));
      }
      length(l) = edge_length(vx(f) - vx(l), vy(f) - vy(l));
      auto next_of = [f, l](int32_t i) { return i == l ? f : i + 1; };
      auto prev_of = [f, l](int32_t i) { return i == f ? l : i - 1; };
      // True when the point lies on the edge from i to its successor.
      auto on_edge = [&](int32_t i) {
        const int32_t j = next_of(i);
        const double dot = sx(i) * sx(j) + sy(i) * sy(j);
        return std::fabs(area(i)) <= area_tolerance && dot < 0.0 &&
               std::fabs(r(i) + r(j) - length(i)) < distance_tolerance;
      };
      auto weight = [&](int32_t i) {
        const int32_t a = prev_of(i), b = next_of(i);
        double wi = 0.0;
        if (std::fabs(area(a)) > area_tolerance) {
          wi += (r(a) - (sx(a) * sx(i) + sy(a) * sy(i)) / r(i)) / area(a);
        }
        if (std::fabs(area(i)) > area_tolerance) {
          wi += (r(b) - (sx(i) * sx(b) + sy(i) * sy(b)) / r(i)) / area(i);
        }
        return wi;
      };
      // The two end vertices first, then the inner ones; the first vertex in that order whose
      // edge holds the point decides.
      auto visit_end = [&](int32_t i) {
        if (!on_edge(i)) {
          w(i) = weight(i);
          return false;
        }
        const int32_t j = next_of(i);
        const double lambda = r(j) / length(i);
        finish_exact(i, lambda, j, 1.0 - lambda);
        return true;
      };
      if (visit_end(f)) return;
      if (l > f && visit_end(l)) return;
      int32_t first_on_edge = l + 1;
#pragma omp parallel for if (l - f >= kParallelVertices) default(none) \
    shared(f, l, w, on_edge, weight) reduction(min                     \
                                               : first_on_edge) schedule(static)
      for (int32_t i = f + 1; i <= l - 1; ++i) {
        if (on_edge(i)) {
          first_on_edge = std::min(first_on_edge, i);
        } else {
          w(i) = weight(i);
        }
      }
      if (first_on_edge <= l - 1) {
        const int32_t i = first_on_edge, j = i + 1;
        const double lambda = r(j) / length(i);
        finish_exact(i, lambda, j, 1.0 - lambda);
        return;
      }
    }
  } else {
    // No other construction exists: no weights.
    for (int32_t v = 1; v <= n; ++v) weights(wb + v - 1) = 0.0;
    if (weight_sum) *weight_sum = 0.0;
    return;
  }

  double sum = 0.0;
  for (int32_t i = 1; i <= n; ++i) sum += w(i);
  for (int32_t i = 1; i <= n; ++i) weights(wb + i - 1) = w(i) / sum;
  if (weight_sum) *weight_sum = sum;
}

}  // namespace nolt
