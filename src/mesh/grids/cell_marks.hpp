#pragma once
// CELL_MARKS_2D: byte marks on cells indexed relative to a reference cell, growing by fixed
// margins on whichever side a mark falls outside, with the bounding box of the marked cells.
// It can paint the region of finite-difference nodes linked to a node, wrap the mask of a 2D
// mesh, and export its marks as an integer gridded array.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/containers/strided_view.hpp"
#include "core/vertex/vertex.hpp"
#include "mesh/nodes/nodes.hpp"
#include "mesh/regular/regular_meshes.hpp"

namespace nolt {

class CELL_MARKS_2D {
 public:
  virtual ~CELL_MARKS_2D() = default;

  // 1. Stores value at absolute cell (i, j), first growing the grid (slot 2) on every side it
  // lies on or beyond, until the cell is strictly inside; widens the bounding box.
  virtual void set_cell_mark(int32_t i, int32_t j, int8_t value);
  // 2. Each flagged extent grows by its margin; the marks keep their relative positions.
  virtual void extend_cell_marks(bool west, bool east, bool south, bool north);
  // 3. Slot 4 on each linked node (west, east, north, south).
  virtual void mark_node_neighbours(NODE_FD& node);
  // 4. When the node's cell (i, j) is unmarked (a cell outside the extents is): marked 1, then
  // slot 3 on it. The walk keeps its own stack, so that no depth of links exhausts the call
  // stack; every node reachable through unmarked cells ends marked.
  virtual void mark_node_region(NODE_FD& node);

  // Marks over the extents, all 0 but the reference cell (1); default_extent gives the margins
  // and every extent not given; cell sizes default to 1.
  void init_cell_marks(int32_t i0, int32_t j0, std::optional<int32_t> west = std::nullopt,
                       std::optional<int32_t> east = std::nullopt,
                       std::optional<int32_t> south = std::nullopt,
                       std::optional<int32_t> north = std::nullopt,
                       std::optional<int32_t> default_extent = std::nullopt,
                       std::optional<double> cell_dx = std::nullopt,
                       std::optional<double> cell_dy = std::nullopt);
  // mark_count = the number of cells marked above 0.
  void count_cell_marks();
  // The marks freed unless borrowed, and detached.
  void release_cell_marks();
  // The marks become the mesh's mask (cells 1..nbx, 1..nby, borrowed), reference cell (0, 0),
  // extents 0..nbx and 0..nby; row and column 0, outside the mask, are never read or counted.
  void init_cell_marks_from_mesh(MESH_2D& mesh);
  // A new one-block integer array of the marks over the extents (row and column 0 of a
  // borrowed mask give 0).
  std::unique_ptr<NOLT_INTEGER_MB_2D> cell_marks_to_integer_array() const;

  // The mark at relative cell (a, b); 0 outside the extents or outside a borrowed mask.
  int8_t mark(int32_t a, int32_t b) const;

  int32_t imin = 0;
  int32_t imax = 0;
  int32_t jmin = 0;
  int32_t jmax = 0;
  int32_t i0 = 0;
  int32_t j0 = 0;
  int32_t mark_count = 0;
  double dx = 1.0;
  double dy = 1.0;
  VERTEX origin;
  VERTEX translation;
  std::array<int32_t, 4> margins{50, 50, 50, 50};  // west, east, south, north
  int32_t west_extent = 0;
  int32_t east_extent = 0;
  int32_t south_extent = 0;
  int32_t north_extent = 0;
  Array2<int8_t> marks;               // relative (-west..east, -south..north), when owned
  MatrixView<int8_t> borrowed_marks;  // a mesh's mask (cells 1..nbx, 1..nby), when borrowed
  bool borrowed = false;

 private:
  bool inside(int32_t a, int32_t b) const;
  int8_t* mark_slot(int32_t a, int32_t b);

  std::vector<NODE_FD*> pending_;  // nodes marked whose neighbours wait to be visited
  bool walking_ = false;
};

}  // namespace nolt
