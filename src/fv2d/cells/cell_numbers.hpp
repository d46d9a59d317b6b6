#pragma once
// Reading and writing the node number of mesh cell (i, j) in a block's node-number grid. The
// grid normally has one block lying exactly on the mesh (a single-block mask file): its values
// are then reached directly; a grid of several blocks is reached through the cells' centres,
// as its own accessors do.

#include <cstdint>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"

namespace nolt {

class MESH_2D;

class CELL_NUMBERS {
 public:
  // A grid without values is first given the mesh's geometry.
  CELL_NUMBERS(NOLT_NODES_MB_2D& grid, MESH_2D& mesh);

  int32_t get(int32_t i, int32_t j) const {
    if (direct_ != nullptr) return (*direct_)(i, j);
    return grid_->get_value_at_ij_nodes_mb_2d(i, j);
  }
  void set(int32_t i, int32_t j, int32_t value) {
    if (direct_ != nullptr) {
      (*direct_)(i, j) = value;
    } else {
      grid_->set_value_at_ij_nodes_mb_2d(i, j, value);
    }
  }
  // Every cell of every block set to 0.
  void clear();

 private:
  NOLT_NODES_MB_2D* grid_;
  Array2<int32_t>* direct_ = nullptr;
};

}  // namespace nolt
