#pragma once
// Operations on lists of vertices and of vertices with values, and the growable sets of such
// lists: extent, sorts by position and release.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "core/vertex/vertex.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// The six extremes of x, y and z over the listed vertices, from the first one's (a coordinate
// that is no number widens nothing and gives way to a later number); an empty list
// leaves them as they are.
void get_vertex_with_values_list_bounds(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                        double& xmin, double& xmax, double& ymin, double& ymax,
                                        double& zmin, double& zmax);
// The same extent under the name of the list's table entry.
inline void get_values_bounds(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list, double& xmin,
                              double& xmax, double& ymin, double& ymax, double& zmin,
                              double& zmax) {
  get_vertex_with_values_list_bounds(list, xmin, xmax, ymin, ymax, zmin, zmax);
}
// Orders the content of the list by x, then y (equal points in no defined order). The list's
// references and the objects stay where they are; what moves from object to object is the
// content: the vertex's coordinates, dimension, name, group and key, `one_set` and the whole
// value set. Each vertex object keeps its nb_users, and each object its ownership and holders.
void sort_vertices_with_values(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list);
// Releases each listed vertex with values (one still held by another list, nb_holders above 0,
// only loses that hold), then the storage; count and capacity 0.
void deallocate_vertices_with_values(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list);
// Orders the content of a vertex list by the integer parts of x, then of y: each slot's vertex
// takes x, y, z, dimension and name of the vertex that was there; key becomes 0; nb_users and
// mark stay those of the vertex object (records that share it still count).
void sort_vertex_list(DYNAMIC_LIST_OF_VERTEX& list);

// A growable set of lists of vertices with values.
class DYNAMIC_SET_OF_VERTEX_WITH_VALUES {
 public:
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES() = default;
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES(const DYNAMIC_SET_OF_VERTEX_WITH_VALUES&) = delete;
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES& operator=(const DYNAMIC_SET_OF_VERTEX_WITH_VALUES&) = delete;
  virtual ~DYNAMIC_SET_OF_VERTEX_WITH_VALUES() { free_vertex_with_values_list_set(); }

  Array1<DYNAMIC_LIST_OF_VERTEX_WITH_VALUES> members;  // 1..capacity, 1..count in use
  int32_t increment = 10;
  int32_t count = 0;
  int32_t capacity = 0;

  // Empties the set (members keep their storage), or allocates one member on first use.
  virtual void init_vertex_with_values_list_set(std::optional<int32_t> increment = std::nullopt);
  // count + n; when short, the capacity grows by the larger of n and the increment.
  virtual void grow_vertex_with_values_list_set(int32_t n);
  // One more member: increment 1024, count and capacity 0, storage for one reference.
  virtual void add_vertex_with_values_list_to_set();
  // This set becomes a copy of the other; the vertices with values are shared, each member
  // list counting one more holder of them.
  virtual void assign_vertex_with_values_list_set(const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& other);
  // Releases every member list (up to the capacity) with its vertices with values, then the
  // storage.
  void free_vertex_with_values_list_set();
};

// A growable set of vertex lists. It owns the members' storage, never the vertices.
class DYNAMIC_SET_OF_VERTEX {
 public:
  DYNAMIC_SET_OF_VERTEX() = default;
  DYNAMIC_SET_OF_VERTEX(const DYNAMIC_SET_OF_VERTEX&) = delete;
  DYNAMIC_SET_OF_VERTEX& operator=(const DYNAMIC_SET_OF_VERTEX&) = delete;
  virtual ~DYNAMIC_SET_OF_VERTEX() = default;

  Array1<DYNAMIC_LIST_OF_VERTEX> members;  // 1..capacity, 1..count in use
  int32_t increment = 10;
  int32_t count = 0;
  int32_t capacity = 0;

  virtual void init_vertex_list_set(std::optional<int32_t> increment = std::nullopt);
  virtual void grow_vertex_list_set(int32_t n);
  virtual void add_vertex_list_to_set();
  virtual void free_vertex_list_set();
};

}  // namespace nolt
