#include "mesh/grids/csc_list_2d_fd.hpp"

#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "mesh/regular/nap_masks.hpp"

namespace nolt {

namespace {

constexpr int32_t column_growth = 100;

}  // namespace

void CSC_LIST_2D_FD::init_csc_list_2d_fd(int32_t columns, MESH_2D_FD& owner) {
  grid = &owner;
  column_lists.allocate(std::max(columns, 0));
  for (DYNAMIC_LIST_OF_NODES_2D_FD& list : column_lists) {
    list.init_list_of_nodes_2d_fd();
    list.increment = column_growth;
  }
}

void CSC_LIST_2D_FD::build_csc_list_2d_fd(int32_t& n) {
  const int32_t nby = static_cast<int32_t>(std::min<int64_t>(grid->nby, column_lists.size()));
  for (DYNAMIC_LIST_OF_NODES_2D_FD& list : column_lists) list.count = 0;
  n = 0;
  for (int32_t i = 1; i <= grid->nbx; ++i) {
    for (int32_t j = 1; j <= nby; ++j) {
      // The node-number grid's value at the cell's centre, placed by that grid's own header.
      const int32_t k = get_node_number_at_cell(grid->node_numbers, i, j);
      if (k <= 0) continue;
      if (k > grid->grid_nodes.size() || !grid->grid_nodes(k)) {
        stop("Cell (" + std::to_string(i) + ", " + std::to_string(j) + ") of the grid of " +
             grid->output_path + " names node " + std::to_string(k) + ", which the grid does not have");
      }
      ++n;
      column_lists(j).add_node_to_list_2d_fd(*grid->grid_nodes(k));
    }
  }
  row_indices.allocate(n);
  values.allocate(n);
  column_starts.allocate(int64_t(nby) + 1);
  column_starts(1) = 1;
  int32_t p = 1;
  for (int32_t j = 1; j <= nby; ++j) {
    const DYNAMIC_LIST_OF_NODES_2D_FD& list = column_lists(j);
    for (int32_t m = 1; m <= list.count; ++m) row_indices(p++) = list.at(m).i;
    column_starts(j + 1) = column_starts(j) + list.count;
  }
}

void CSC_LIST_2D_FD::fill_csc_list_values_2d_fd(int32_t u) {
  int32_t p = 1;
  for (const DYNAMIC_LIST_OF_NODES_2D_FD& list : column_lists) {
    for (int32_t m = 1; m <= list.count && p <= values.size(); ++m) {
      const NODE_2D_FD& node = list.at(m);
      if (u < 1 || u > node.values.size()) {
        stop("Unknown " + std::to_string(u) + " is not one of the " +
             std::to_string(node.values.size()) + " unknowns of the node of cell (" +
             std::to_string(node.i) + ", " + std::to_string(node.j) + ")");
      }
      values(p++) = node.values(u);
    }
  }
}

void CSC_LIST_2D_FD::finalize_csc_list_2d_fd() {
  if (column_lists.is_allocated()) column_lists.deallocate();
  if (row_indices.is_allocated()) row_indices.deallocate();
  if (column_starts.is_allocated()) column_starts.deallocate();
  if (values.is_allocated()) values.deallocate();
}

}  // namespace nolt
