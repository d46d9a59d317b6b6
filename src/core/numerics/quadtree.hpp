#pragma once
// Point quadtree over a set of vertices: a square covering the points' bounding box is split
// recursively into four quadrants down to a finest size; every vertex is filed in the finest
// quadrant (leaf) that contains it, and a query returns the vertices filed in the leaf of any
// point. Callers then keep the nearest candidate within their own search radius.
//
// The tree owns its nodes and frees them with itself. Leaves hold references to the caller's
// vertices, so the vertex array a tree was built from must outlive it. Only x and y count.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/containers/array.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class QUADTREE;

// Child position of (x, y) in a node of lower-left corner (cx, cy) whose children have side
// `half_side`: 1 lower-left, 2 lower-right, 3 upper-right, 4 upper-left, -1 outside the node.
// A point on the line between two children belongs to the upper or right one.
int32_t quadrant_of_point(double x, double y, double cx, double cy, double half_side);

class QUADTREE_NODE {
 public:
  QUADTREE_NODE() = default;
  QUADTREE_NODE(const QUADTREE_NODE&) = delete;
  QUADTREE_NODE& operator=(const QUADTREE_NODE&) = delete;
  virtual ~QUADTREE_NODE() = default;

  // Clears `marked` in this node and its whole subtree (children in the order 2, 1, 3, 4).
  virtual void clear_quadtree_node_marks();
  // Sets the level, the parent (none at level 1), the position in the parent and the tree.
  virtual void init_quadtree_node(int8_t level, QUADTREE_NODE* parent, int8_t position,
                                  QUADTREE* tree);
  // Lower-left corner of the node, as a vertex with two coordinates.
  virtual VERTEX get_quadtree_node_corner() const;
  // Files a reference to the vertex in the leaf of this node's subtree that contains it,
  // creating the nodes on the way. A vertex outside the node is not filed.
  virtual void insert_vertex_in_quadtree_node(VERTEX& vertex);
  // Descends from this node (the root) to the leaf of `point`. On reaching it, `result` holds a
  // copy of each vertex filed there, in filing order and with its number (key), and `corner`
  // the leaf's corner. A point outside the square, or in a quadrant where nothing was filed,
  // prints a message; `result` then holds one vertex at (0, 0, 0) with number 0 and `corner`
  // the corner of the last node visited.
  virtual void find_points_in_quadrant(const VERTEX& point, VERTEX& corner,
                                       Array1<VERTEX>& result) const;

  int8_t child_index = 0;  // 1 lower-left, 2 lower-right, 3 upper-right, 4 upper-left; 0 root
  int8_t level = 0;        // 1 for the root
  QUADTREE_NODE* parent = nullptr;
  std::array<std::unique_ptr<QUADTREE_NODE>, 4> children;  // positions 1..4 at [0..3]
  QUADTREE* tree = nullptr;
  std::unique_ptr<DYNAMIC_LIST_OF_VERTEX> vertices;  // leaves only, from the first vertex on
  bool marked = false;  // for users of the tree; the tree only clears it

 protected:
  // A new node of this node's own dynamic type, for its children.
  virtual std::unique_ptr<QUADTREE_NODE> new_quadtree_node() const;

 private:
  int32_t child_position(double x, double y) const;
};

class QUADTREE {
 public:
  QUADTREE() = default;
  QUADTREE(const QUADTREE&) = delete;
  QUADTREE& operator=(const QUADTREE&) = delete;
  virtual ~QUADTREE() = default;

  // Bounding box of vertices 1..n (start values 1e100 and -1e100, passed on unchanged when
  // n <= 0), then init_quadtree over it with the tree's own finest_size.
  virtual void init_quadtree_from_points(const Array1<VERTEX>& points, int32_t n);
  // origin at (xmin, ymin); level_count from the larger extent so that the root square of side
  // 2^(level_count - 1) * finest size exceeds both extents.
  virtual void init_quadtree(double xmin, double xmax, double ymin, double ymax,
                             double finest_size);
  // Creates the root (freeing any former one) and files vertices 1..n. With the numbering code
  // 1 (also when absent) vertex j first gets number (key) j; with any other code the numbers
  // are left as they are.
  virtual void build_quadtree(Array1<VERTEX>& points, int32_t n,
                              std::optional<int32_t> numbering = std::nullopt);
  // Calls the first operation of the root (clear_quadtree_node_marks) on the root.
  virtual void call_quadtree_node_procedure();

  VERTEX origin;             // lower-left corner of the root square: smallest x and y of the points
  int8_t level_count = 0;    // the root is level 1, the leaves level level_count
  double finest_size = 0.0;  // side of the leaves; set by the user before initialisation
  double side = 0.0;         // side of the root square
  std::unique_ptr<QUADTREE_NODE> root;
};

}  // namespace nolt
