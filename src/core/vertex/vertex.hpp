#pragma once
// The point of the vector model and the growable list of references to points.
//
// A VERTEX is shared by reference between the segment records of one or several vectors,
// trees and lists; `use_count` counts the segment records that designate it. The vector
// subsystems add the geometric operations of the point and of the list around these.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/drawable/opengl_item.hpp"
#include "core/containers/array.hpp"

namespace nolt {

struct ROTATION_MATRIX;

struct VERTEX {
  double x = 0.0;
  double y = 0.0;             // 0 when undefined
  double z = 0.0;             // elevation, 0 when undefined
  int32_t id = 0;            // identifier used to order and match vertices
  int8_t nb_coords = 0;  // defined coordinates: 1, 2 or 3
  std::string name = "vertex";
  // Segment records that designate this vertex. Held wider than one byte so that a point
  // shared by more than 127 records never wraps.
  int32_t use_count = 0;
  int32_t mark = 0;   // work integer of the geometry operations
  int32_t group = 0;  // carried over by copy_vertex
  // Ownership of a heap vertex handed to segment records: when set, the vertex is freed by the
  // vector model as soon as no record designates it any more (use_count and nb_detached both 0).
  // Vertices made by the vector operations carry it; a caller's own vertices (arrays, stack
  // objects) do not, and stay the caller's.
  bool owned_by_records = false;
  // Records taken out of their chain without being freed that still designate this vertex; they
  // keep it alive without counting as users.
  int32_t nb_detached = 0;

  // Sets x, y and z (0 when absent). The coordinate count is 1, 2 when y is given and 3
  // whenever z is given (even without y); an explicit count overrides it. use_count and id
  // take the given values or 0; mark becomes 0; name and group are left unchanged.
  void set_vertex(double x, std::optional<double> y = std::nullopt,
                  std::optional<double> z = std::nullopt,
                  std::optional<int32_t> nb_coordinates = std::nullopt,
                  std::optional<int32_t> nb_users = std::nullopt,
                  std::optional<int32_t> key = std::nullopt);

  // Takes the source's x, y, z, coordinate count, name and group; id becomes 0. mark and
  // use_count stay this vertex's own: use_count counts the records that share this object,
  // which the copy does not change.
  void copy_vertex(const VERTEX& source);

  // True when every coordinate of this vertex's dimension (a count outside 1 to 3 counts as 3)
  // differs from the other's by at most the tolerance (absent or negative: 0).
  bool is_same_vertex(const VERTEX& other, std::optional<double> tolerance = std::nullopt) const;
  // x, y, z become origin + t direction (all three coordinates).
  void set_vertex_along_direction(const VERTEX& origin, const VERTEX& direction, double t);
  // This vertex becomes centre + M (this - centre) over x, y and z.
  void rotate_and_translate_vertex(const ROTATION_MATRIX& m, const VERTEX& centre);
  // Adds the shifts to x, y and z.
  void translate_vertex(double dx, double dy, double dz);
  // New points from this one: a copy of it (name, mark, group kept) with x, y, z replaced and
  // use_count and id 0; the dimension stays this vertex's.
  VERTEX vertex_divide_scalar(double k) const;  // no check of k
  VERTEX vertex_add(const VERTEX& other) const;
  VERTEX vertex_subtract(const VERTEX& other) const;
  VERTEX vertex_multiply_scalar(double k) const;
  // (x, 0, 0) for one coordinate, (x, y, 0) for two, (x, y, z) for three, (0, 0, 0) otherwise.
  std::array<double, 3> get_vertex_xyz() const;
  // The same three into the caller's array.
  void get_vertex_coordinates(std::array<double, 3>& xyz) const { xyz = get_vertex_xyz(); }
  // This vertex takes the coordinates the source defines as three coordinates (those it does
  // not define as 0); its other fields stay its own.
  void assign_vertex(const VERTEX& source);
  // set_vertex with the three coordinates: dimension 3, use_count, id and mark 0.
  void set_vertex_from_array(const std::array<double, 3>& xyz);
  // A new three-coordinate vertex from the defaults: the projections of this - origin on the
  // unit directions of u - origin and v - origin, z 0.
  VERTEX local_frame_coordinates(const VERTEX& origin, const VERTEX& u, const VERTEX& v) const;
  // Each of x, y, z becomes centre + (this - centre) k.
  void scale_vertex_about(const VERTEX& centre, double k);
  // Distance in this vertex's dimension: |dx| for 1, planar for 2, spatial otherwise.
  double distance_to_vertex(const VERTEX& other) const;
  // Divides x, y, z by their Euclidean norm when it is positive.
  void normalise_vertex();
  // A new three-coordinate vertex from the defaults: this x other, made unit when not zero.
  VERTEX vertex_cross_product(const VERTEX& other) const;

  // The coordinate operations above under their other names.
  std::array<double, 3> get_coordinates() const { return get_vertex_xyz(); }
  std::array<double, 3> vertex_coordinates() const { return get_vertex_xyz(); }
  void set_coordinates(const std::array<double, 3>& xyz) { set_vertex_from_array(xyz); }
  VERTEX coordinates_in_frame(const VERTEX& origin, const VERTEX& u, const VERTEX& v) const {
    return local_frame_coordinates(origin, u, v);
  }
};

// Nine doubles, element (i, j) at position 3 (j - 1) + i, column by column.
struct ROTATION_MATRIX {
  std::array<double, 9> m{};

  double& operator()(int i, int j) { return m[static_cast<size_t>(3 * (j - 1) + i - 1)]; }
  double operator()(int i, int j) const { return m[static_cast<size_t>(3 * (j - 1) + i - 1)]; }

  // Rotation by the angle (degrees) about the x axis (code 1), y (2) or z (3); any other code
  // gives the identity.
  void set_rotation_about_coordinate_axis(int32_t axis, double angle_degrees);
  void set_axis_rotation(int32_t axis, double angle_degrees) {
    set_rotation_about_coordinate_axis(axis, angle_degrees);
  }
  // c I + (1 - c) n n' + s K(n): the right-handed rotation about n (taken as a unit vector, not
  // normalised); the angle is in degrees when unit is 1, in radians otherwise.
  void set_rotation_from_angle(const VERTEX& n, double angle, int8_t unit = 1);
};

// Distance in space whatever the dimensions.
double vertex_distance_3d(const VERTEX& a, const VERTEX& b);

// Exact equality of a and b in a's dimension (1: x; 2: x and y; otherwise x, y and z).
bool are_vertices_identical(const VERTEX& a, const VERTEX& b);

// Angle in degrees at p0 between p0->p1 and p0->p2 over x, y and z, 0 when p1 and p2 are
// within 1e-4 of each other (squared distance below 1e-8); in [0, 180]. The angle is signed
// (negative when p2 lies clockwise from p1) when `signed_angle` is given, whatever its value, or
// when `full_turn` is true; `full_turn` true brings a negative angle into [0, 360).
double angle_between_directions(const VERTEX& p0, const VERTEX& p1, const VERTEX& p2,
                                std::optional<bool> signed_angle = std::nullopt,
                                std::optional<bool> full_turn = std::nullopt);
// The same angle at a between a->b and a->c, under the name the segment code uses. Here both
// flags count by their value: a flag passed as false counts as absent.
inline double angle_between_segments(const VERTEX& a, const VERTEX& b, const VERTEX& c,
                                     std::optional<bool> signed_angle = std::nullopt,
                                     std::optional<bool> full_turn = std::nullopt) {
  const auto flag = [](std::optional<bool> f) {
    return f.value_or(false) ? std::optional<bool>(true) : std::nullopt;
  };
  return angle_between_directions(a, b, c, flag(signed_angle), flag(full_turn));
}

// Angle in degrees, in the plane of the unit directions of u - o and v - o, between the
// projections of p1 - o and p2 - o.
double angle_in_plane(const VERTEX& p1, const VERTEX& p2, const VERTEX& o, const VERTEX& u,
                      const VERTEX& v);

// With p = (b - a).(c - a): p / |c - a| (the projection of b - a on the direction of c - a) and
// p / |b - a|.
std::array<double, 2> normalised_projection(const VERTEX& a, const VERTEX& b, const VERTEX& c);

// Length of the projection of p2 - p1 on the unit directions of u - o and v - o.
double distance_in_plane(const VERTEX& p1, const VERTEX& p2, const VERTEX& o, const VERTEX& u,
                         const VERTEX& v);

// Intersection of the lines p1 + t d1 and p2 + u d2 in the plane, the mean of the two feet
// (two coordinates, z 0); false, and `crossing` untouched, when the directions are parallel.
// Whether the crossing lies within segments is not checked.
bool segment_intersection(const VERTEX& p1, const VERTEX& p2, const std::array<double, 2>& d1,
                          const std::array<double, 2>& d2, VERTEX& crossing);
// The same crossing of the line through p along u with the line through q along v.
inline bool intersect_lines(const VERTEX& p, const VERTEX& q, const std::array<double, 2>& u,
                            const std::array<double, 2>& v, VERTEX& crossing) {
  return segment_intersection(p, q, u, v, crossing);
}

// Distance between two vertices in the given number of coordinates, by default a's own:
// 1 gives |xa - xb|, 2 the distance in the plane, any other value the distance in space.
double vertex_distance(const VERTEX& a, const VERTEX& b,
                       std::optional<int32_t> nb_coordinates = std::nullopt);

// True when a and b lie in the same direction from p (b on the half-line from p through a):
// u = a - p and v = b - p, in the plane when p has two coordinates, in space otherwise. When
// |u| or |v| is 1e-8 or less the answer is true; otherwise it is |û·v̂ - 1| < 1e-8.
bool are_points_aligned(const VERTEX& p, const VERTEX& a, const VERTEX& b);
// The same test under the name the interpolation on a line knows it by: true when p lies on the
// half-line from a through b.
inline bool interpolate_between_vertices(const VERTEX& a, const VERTEX& b, const VERTEX& p) {
  return are_points_aligned(a, b, p);
}

// The holder of one list entry: a plain reference to the vertex.
using LIST_OF_VERTEX = VERTEX*;

// Growable list of references to vertices; it never owns them. A drawable item: it draws its
// vertices as points. The operations follow the three drawing ones in
// the order of the type's operation table (the vector subsystems insert theirs between
// init_vertex_list and deallocate_vertex_list); an append grows through the list's own grow.
class DYNAMIC_LIST_OF_VERTEX : public OPENGL_ITEM {
 public:
  void plot(const PLOT_OPTIONS& options) override { plot_vertices(options); }
  // Points of size 5 in the current colour; the options are not used.
  virtual void plot_vertices(const PLOT_OPTIONS& options);

  // Raises count by n; when capacity is then below count it grows by the larger of n and
  // increment and the references in use are kept in order. New slots hold no vertex.
  virtual void grow_vertex_list(int32_t n);
  // Grows by one and stores a reference to the vertex (not a copy) in slot count.
  virtual void add_vertex_to_list(VERTEX& vertex);
  // Increment as given or 1024; count and capacity 0; storage for one slot.
  virtual void init_vertex_list(std::optional<int32_t> increment = std::nullopt);
  // Each listed vertex takes its slot number as id.
  virtual void renumber_vertex_list();
  // The renumbering under its second name.
  void reverse_vertex_list() { renumber_vertex_list(); }
  void number_vertices_in_list() { renumber_vertex_list(); }
  // Smallest and largest x and y over the listed vertices, from the first one's (the list must
  // not be empty: an empty list leaves the four values as they are).
  virtual void get_vertex_list_bounds(double& xmin, double& xmax, double& ymin, double& ymax) const;
  // Releases the slots (not the vertices); count and capacity 0; the increment is kept.
  virtual void deallocate_vertex_list();

  // The vertex in slot i, 1..count.
  VERTEX& vertex(int32_t i) const { return *items(i); }

  Array1<LIST_OF_VERTEX> items;  // slots 1..capacity, 1..count in use
  int32_t increment = 1024;
  int32_t count = 0;
  int32_t capacity = 0;
};

}  // namespace nolt
