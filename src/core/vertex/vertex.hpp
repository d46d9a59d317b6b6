#pragma once
// The point of the vector model and the growable list of references to points.
//
// A VERTEX is shared by reference between the segment records of one or several vectors,
// trees and lists; `nb_users` counts the segment records that designate it. The vector
// subsystems add the geometric operations of the point and of the list around these.

#include <cstdint>
#include <optional>
#include <string>

#include "core/drawable/opengl_item.hpp"
#include "core/containers/array.hpp"

namespace nolt {

struct VERTEX {
  double x = 0.0;
  double y = 0.0;             // 0 when undefined
  double z = 0.0;             // elevation, 0 when undefined
  int32_t key = 0;            // identifier used to order and match vertices
  int8_t nb_coordinates = 0;  // defined coordinates: 1, 2 or 3
  std::string name = "vertex";
  // Segment records that designate this vertex. Held wider than one byte so that a point
  // shared by more than 127 records never wraps.
  int32_t nb_users = 0;
  int32_t mark = 0;   // work integer of the geometry operations
  int32_t group = 0;  // carried over by copy_vertex

  // Sets x, y and z (0 when absent). The coordinate count is 1, 2 when y is given and 3
  // whenever z is given (even without y); an explicit count overrides it. nb_users and key
  // take the given values or 0; mark becomes 0; name and group are left unchanged.
  void set_vertex(double x, std::optional<double> y = std::nullopt,
                  std::optional<double> z = std::nullopt,
                  std::optional<int32_t> nb_coordinates = std::nullopt,
                  std::optional<int32_t> nb_users = std::nullopt,
                  std::optional<int32_t> key = std::nullopt);

  // Takes the source's x, y, z, coordinate count, name and group; key becomes 0. mark and
  // nb_users stay this vertex's own: nb_users counts the records that share this object,
  // which the copy does not change.
  void copy_vertex(const VERTEX& source);
};

// Distance between two vertices in the given number of coordinates, by default a's own:
// 1 gives |xa - xb|, 2 the distance in the plane, any other value the distance in space.
double vertex_distance(const VERTEX& a, const VERTEX& b,
                       std::optional<int32_t> nb_coordinates = std::nullopt);

// True when a and b lie in the same direction from p (b on the half-line from p through a):
// u = a - p and v = b - p, in the plane when p has two coordinates, in space otherwise. When
// |u| or |v| is 1e-8 or less the answer is true; otherwise it is |û·v̂ - 1| < 1e-8.
bool are_points_aligned(const VERTEX& p, const VERTEX& a, const VERTEX& b);

// Growable list of references to vertices; it never owns them. A drawable item: the drawing
// of its vertices is the vector subsystem's. The operations follow the three drawing ones in
// the order of the type's operation table (the vector subsystems insert theirs between
// init_vertex_list and deallocate_vertex_list); an append grows through the list's own grow.
class DYNAMIC_LIST_OF_VERTEX : public OPENGL_ITEM {
 public:
  // Raises count by n; when capacity is then below count it grows by the larger of n and
  // increment and the references in use are kept in order. New slots hold no vertex.
  virtual void grow_vertex_list(int32_t n);
  // Grows by one and stores a reference to the vertex (not a copy) in slot count.
  virtual void add_vertex_to_list(VERTEX& vertex);
  // Increment as given or 1024; count and capacity 0; storage for one slot.
  virtual void init_vertex_list(std::optional<int32_t> increment = std::nullopt);
  // Releases the slots (not the vertices); count and capacity 0; the increment is kept.
  virtual void deallocate_vertex_list();

  // The vertex in slot i, 1..count.
  VERTEX& vertex(int32_t i) const { return *items(i); }

  Array1<VERTEX*> items;  // slots 1..capacity, 1..count in use
  int32_t increment = 1024;
  int32_t count = 0;
  int32_t capacity = 0;
};

}  // namespace nolt
