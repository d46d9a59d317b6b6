#pragma once
// What the whole-basin passes read of the nodes without going through each node's links: the
// basin node at a position, and the position of a linked node from its address.

#include <algorithm>
#include <cstdint>

#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {

class BASIN_NODE_ACCESS {
 public:
  explicit BASIN_NODE_ACCESS(const DRAINAGE_BASIN& basin) : basin_(basin) {
    auto* block = dynamic_cast<GRID_NODE_BLOCK_OF<NODE_2D_FD_BASIN>*>(basin.grid_node_block.get());
    if (block == nullptr || block->size() == 0) return;
    own_block_ = true;
    count_ = std::min<int64_t>(block->size(), basin.grid_nodes.size());
    first_ = reinterpret_cast<uintptr_t>(static_cast<const NODE_FD*>(block->nodes()));
    // Whether every holder still holds its block node, as create_nodes_2d_fd left them: then a
    // node's position needs no look at the holders.
    in_place_ = true;
    for (int64_t k = 0; k < count_ && in_place_; ++k) {
      in_place_ = basin.grid_nodes(k + 1).get() == block->nodes() + k;
    }
    // Every holder holding its block node, the node at a position is found without them.
    if (in_place_ && count_ == basin.grid_nodes.size()) nodes_ = block->nodes();
  }

  // The basin node at position p; null for a node of another type (or none).
  NODE_2D_FD_BASIN* at(int32_t p) const {
    if (nodes_ != nullptr) return nodes_ + (p - 1);
    NODE_2D_FD* g = basin_.grid_nodes(p).get();
    if (g == nullptr) return nullptr;
    // The nodes of the basin's own block are basin nodes: no type test.
    if (block_position(g) == p) return static_cast<NODE_2D_FD_BASIN*>(g);
    return dynamic_cast<NODE_2D_FD_BASIN*>(g);
  }
  // The position in the grid's node array of a node of the basin's block, from its address
  // (the block's nodes are of one type, so the place is a division by a constant); -1 for a
  // node the block does not hold at its position, 0 for none.
  int32_t block_position(const NODE_FD* m) const {
    if (m == nullptr) return 0;
    if (!own_block_) return -1;
    const uintptr_t at = reinterpret_cast<uintptr_t>(m);
    if (at < first_ || (at - first_) % sizeof(NODE_2D_FD_BASIN) != 0) return -1;
    const uintptr_t k = (at - first_) / sizeof(NODE_2D_FD_BASIN);
    if (k >= static_cast<uintptr_t>(count_)) return -1;
    const int32_t p = static_cast<int32_t>(k) + 1;
    return in_place_ || basin_.grid_nodes(p).get() == m ? p : -1;
  }
  // The position of a linked node in the grid's node array: from its address when the block
  // holds it, else its own number; 0 for none.
  int32_t position(const NODE_FD* m) const {
    const int32_t p = block_position(m);
    return p >= 0 ? p : m->number;
  }
  // The block's nodes when every holder holds the block node of its position (node p at
  // nodes_in_order()[p - 1]); null otherwise.
  NODE_2D_FD_BASIN* nodes_in_order() const { return nodes_; }

 private:
  const DRAINAGE_BASIN& basin_;
  bool own_block_ = false;
  bool in_place_ = false;
  int64_t count_ = 0;
  uintptr_t first_ = 0;
  NODE_2D_FD_BASIN* nodes_ = nullptr;  // the block's nodes, when they are the grid's nodes in order
};

}  // namespace nolt
