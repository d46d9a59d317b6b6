#pragma once
// Delaunay triangulation of scattered points into a triangulated surface.
//
// A coordinate that is not a finite number stops the triangulation with the point's position.
// The points are sorted by x, then y, and points within the duplicate tolerance (1e-8 in x and
// in y, whatever the extent of the set) of their predecessor are dropped, with one WARNING
// line that counts them. The rest are inserted one by one into a triangulation that starts as
// one large enclosing triangle; each insertion splits the triangle that holds the point and swaps
// diagonals until every edge passes the empty-circle test. The insertion order is a biased
// randomised one: each point draws a round from a fixed seed (half of the points fall in the
// last round, a quarter in the one before, ...), the rounds come in turn, and each round runs
// through a serpentine of bins, so that a set of dense lines (scan lines) is not inserted line
// after line. The enclosing vertices stand for points at infinity in their three directions:
// every test that involves one is decided as the limit of the enclosing triangle grown without
// bound, so that the triangles left once they are removed are the Delaunay triangulation of the
// points alone and cover their convex hull. The orientation and in-circle tests are exact in
// sign (exact_predicates.hpp, and the limits computed exactly where floating point cannot
// decide them); four points on one circle are decided by a symbolic perturbation of the points'
// heights on the lifting paraboloid in their sorted order, so that every set gives one valid
// triangulation, counter-clockwise, without flat or overlapping triangles. The bins and the
// enclosing triangle are laid out in coordinates normalised to the unit square; the tests take
// the points' own coordinates.

#include <cstdint>
#include <span>
#include <vector>

#include "core/containers/array.hpp"
#include "geometry/delaunay/exact_predicates.hpp"

namespace nolt {

class DYNAMIC_LIST_OF_VERTEX;
class SURFACE;
class VECTOR;

// Swap test of the triangulation: true when (xp, yp) lies strictly inside the circle through
// the three points, exact in sign.
inline bool needs_edge_swap(double xp, double yp, double x1, double y1, double x2, double y2,
                            double x3, double y3) {
  return in_circle_sign(x1, y1, x2, y2, x3, y3, xp, yp) *
             orientation_sign(x1, y1, x2, y2, x3, y3) >
         0;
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
  // k-th point in sorted order, numbered k; the work arrays are freed at the end. A point with
  // a coordinate that is not finite stops, with its position in the input.
  virtual void triangulate_points(SURFACE& surface);
  // Drops each sorted point within the duplicate tolerance of its predecessor in x and y, and
  // counts them in one WARNING line.
  virtual void remove_duplicate_points();
  // Normalises, orders the points by bins and triangulates them.
  virtual void compute_delaunay();
  // Bin of every point, and the insertion order: by round, then by bin.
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
  // Points closer than this in x and in y are one point, whatever the set's extent: the
  // orientation and circle tests are exact, so points further apart need no merging.
  static constexpr double duplicate_tolerance = 1e-8;

 private:
  // Whether vertex number v is one of the enclosing triangle's.
  bool is_enclosing(int32_t v) const { return v > nb_points; }
  // The walk's test: (xp, yp) lies strictly outside the edge from q1 to q2.
  bool is_outside_edge(int32_t q1, int32_t q2, double xp, double yp) const {
    if (is_enclosing(q1) || is_enclosing(q2)) return is_outside_enclosing_edge(q1, q2, xp, yp);
    return orientation_sign(px(q1), py(q1), px(q2), py(q2), xp, yp) < 0;
  }
  // The swap test of point p against the counter-clockwise triangle (w1, w2, w3).
  bool needs_swap(int32_t p, int32_t w1, int32_t w2, int32_t w3) const {
    if (is_enclosing(w1) || is_enclosing(w2) || is_enclosing(w3)) {
      return needs_enclosing_swap(p, w1, w2, w3);
    }
    const int sign =
        in_circle_sign(px(w1), py(w1), px(w2), py(w2), px(w3), py(w3), px(p), py(p));
    if (sign != 0) return sign > 0;
    return needs_perturbed_swap(p, w1, w2, w3);
  }
  // The swap test of p on the circle through (w1, w2, w3), with the points' heights on the
  // lifting paraboloid raised by infinitesimals that shrink along the sorted order.
  bool needs_perturbed_swap(int32_t p, int32_t w1, int32_t w2, int32_t w3) const;
  // The same tests where an enclosing vertex takes part, decided as at infinity.
  bool is_outside_enclosing_edge(int32_t q1, int32_t q2, double xp, double yp) const;
  bool needs_enclosing_swap(int32_t p, int32_t w1, int32_t w2, int32_t w3) const;
  // Coordinates of the point inserted v-th.
  double px(int32_t v) const { return placed_[2 * static_cast<size_t>(v - 1)]; }
  double py(int32_t v) const { return placed_[2 * static_cast<size_t>(v - 1) + 1]; }

  std::vector<double> placed_;
};

}  // namespace nolt
