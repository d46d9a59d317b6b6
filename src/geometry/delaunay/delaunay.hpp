#pragma once
// Delaunay triangulation of scattered points into a triangulated surface.
//
// The points are sorted by x, then y, points within 1e-8 of their predecessor dropped, and the
// rest inserted one by one, in the order of a serpentine of bins, into a triangulation that
// starts as one large enclosing triangle; each insertion splits the triangle that holds the
// point and swaps diagonals until every edge passes the empty-circle test. The enclosing
// vertices stand for points at infinity in their three directions: every test that involves one
// is decided as the limit of the enclosing triangle grown without bound, so that the
// triangles left once they are removed are the Delaunay triangulation of the points alone and
// cover their convex hull. The bins and the enclosing triangle are laid out in coordinates
// normalised to the unit square; the tests themselves take differences of the points' own
// coordinates, so that points on one line (a lattice's rows, a hull side) stay exactly on it.

#include <cstdint>
#include <span>
#include <vector>

#include "core/containers/array.hpp"

namespace nolt {

class DYNAMIC_LIST_OF_VERTEX;
class SURFACE;
class VECTOR;

// Swap test of the triangulation: true when (xp, yp) lies strictly inside the circle through
// the three points (angle form, no tolerance).
inline bool needs_edge_swap(double xp, double yp, double x1, double y1, double x2, double y2,
                            double x3, double y3) {
  const double cos_a = (x1 - x3) * (x2 - x3) + (y1 - y3) * (y2 - y3);
  const double cos_b = (x2 - xp) * (x1 - xp) + (y1 - yp) * (y2 - yp);
  if (cos_a >= 0.0 && cos_b >= 0.0) return false;
  if (cos_a < 0.0 && cos_b < 0.0) return true;
  const double sin_a = (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
  const double sin_b = (x2 - xp) * (y1 - yp) - (x1 - xp) * (y2 - yp);
  return sin_a * cos_b + sin_b * cos_a < 0.0;
}

class DELAUNAY_TRIANGULATION {
 public:
  virtual ~DELAUNAY_TRIANGULATION() = default;

  // The listed vertices as points (dimension of the first one), then triangulate_points.
  virtual void init_delaunay(const DYNAMIC_LIST_OF_VERTEX& points, bool verbose, SURFACE& surface);
  // The vector's vertices in chain order, each once.
  virtual void init_delaunay_from_vector(const VECTOR& vector, bool verbose, SURFACE& surface);
  // Points of three coordinates from three arrays of the length of x.
  virtual void init_delaunay_from_arrays(std::span<const double> x, std::span<const double> y,
                                         std::span<const double> z, bool verbose, SURFACE& surface);
  // Sorts, removes the duplicates, triangulates and fills the (empty) surface: vertex k is the
  // k-th point in sorted order, numbered k; the work arrays are freed at the end.
  virtual void triangulate_points(SURFACE& surface);
  // Drops each sorted point within 1e-8 of its predecessor in x and y.
  virtual void remove_duplicate_points();
  // Normalises, orders the points by bins and triangulates them.
  virtual void compute_delaunay();
  // Bin of every point and the insertion order by bin.
  virtual void sort_points_into_bins();
  // Enclosing triangle, insertions with swaps, removal of the enclosing triangle.
  virtual void triangulate_normalised_points();
  // The triangle holding the point (xp, yp), in the points' own coordinates, walking from the
  // start triangle; a walk that turns in a circle ends in a search of every triangle.
  virtual int32_t locate_triangle_of_point(double xp, double yp, int32_t start) const;
  // k with neighbour k of r equal to l; 0 when none.
  virtual int32_t find_neighbour_position(int32_t r, int32_t l) const;
  // The stack of triangles to check, kept in `work`; it grows when full.
  virtual void push_triangle(int32_t triangle, int32_t& top);
  // The top triangle; an empty stack stops.
  virtual int32_t pop_triangle(int32_t& top);
  // Orders list(1..m) by ascending keys(list(i)) (keys 1-based by the list's values).
  virtual void sort_index_by_keys(int32_t m, int32_t* list, const int32_t* keys);

  Array1<double> x;
  Array1<double> y;
  Array1<double> z;             // only with dimension 3
  Array1<double> x_normalised;  // n + 3: the enclosing vertices last
  Array1<double> y_normalised;
  double nodata = 99999.0;
  double xmin = 0.0;
  double xmax = 0.0;
  double ymin = 0.0;
  double ymax = 0.0;
  Array1<int32_t> insertion_order;
  Array1<int32_t> work;                 // bin numbers, then the stack
  Array2<int32_t> triangle_vertices;    // 3 x (2n + 1), counter-clockwise
  Array2<int32_t> triangle_neighbours;  // neighbour k across the edge from vertex k to k + 1
  int32_t nb_points = 0;
  double scale = 0.0;
  int32_t nb_tri = 0;
  bool verbose = false;
  int8_t dimension = 2;

 private:
  // Whether vertex number v is one of the enclosing triangle's.
  bool is_enclosing(int32_t v) const { return v > nb_points; }
  // The walk's test: (xp, yp) lies strictly outside the edge from q1 to q2.
  bool is_outside_edge(int32_t q1, int32_t q2, double xp, double yp) const {
    if (is_enclosing(q1) || is_enclosing(q2)) return is_outside_enclosing_edge(q1, q2, xp, yp);
    return (py(q1) - yp) * (px(q2) - xp) > (px(q1) - xp) * (py(q2) - yp);
  }
  // The swap test of point p against the triangle (w1, w2, w3).
  bool needs_swap(int32_t p, int32_t w1, int32_t w2, int32_t w3) const {
    if (is_enclosing(w1) || is_enclosing(w2) || is_enclosing(w3)) {
      return needs_enclosing_swap(p, w1, w2, w3);
    }
    return needs_edge_swap(px(p), py(p), px(w1), py(w1), px(w2), py(w2), px(w3), py(w3));
  }
  // The same tests where an enclosing vertex takes part, decided as at infinity.
  bool is_outside_enclosing_edge(int32_t q1, int32_t q2, double xp, double yp) const;
  bool needs_enclosing_swap(int32_t p, int32_t w1, int32_t w2, int32_t w3) const;
  // Coordinates of the point inserted v-th.
  double px(int32_t v) const { return placed_[2 * static_cast<size_t>(v - 1)]; }
  double py(int32_t v) const { return placed_[2 * static_cast<size_t>(v - 1) + 1]; }

  std::vector<double> placed_;
};

}  // namespace nolt
