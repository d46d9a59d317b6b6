#pragma once
// The cells of a finite-difference grid that carry a node, listed column by column for the
// result files (compressed sparse columns): one node list per column, then the row indices,
// the column starts and one value per listed node.

#include <cstdint>

#include "core/containers/array.hpp"
#include "mesh/grids/fd_grids.hpp"
#include "mesh/lists/mesh_lists.hpp"

namespace nolt {

class CSC_LIST_2D_FD {
 public:
  // Released with its grid: the finaliser.
  virtual ~CSC_LIST_2D_FD() { finalize_csc_list_2d_fd(); }
  // `columns` empty column lists (none for 0 or less), each initialised with its default
  // step and then growing 100 at a time, for the nodes of `grid` (not owned).
  virtual void init_csc_list_2d_fd(int32_t columns, MESH_2D_FD& grid);
  // The cells (i, j) of 1..nbx x 1..nby whose node number is positive, by column j and, in a
  // column, by increasing i: their row indices and the nby + 1 column starts; n their count.
  // A node number beyond the grid's nodes stops naming the cell.
  virtual void build_csc_list_2d_fd(int32_t& n);
  // Unknown u of every listed node, in list order; an unknown that a node does not hold stops.
  virtual void fill_csc_list_values_2d_fd(int32_t u);
  // Frees the column lists, then the row indices, the column starts and the values, each when
  // it is allocated; the grid stays linked.
  void finalize_csc_list_2d_fd();

  Array1<DYNAMIC_LIST_OF_NODES_2D_FD> column_lists;
  MESH_2D_FD* grid = nullptr;
  Array1<int32_t> row_indices;
  Array1<int32_t> column_starts;
  Array1<double> values;
};

}  // namespace nolt
