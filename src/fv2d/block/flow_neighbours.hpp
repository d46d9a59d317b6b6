#pragma once
// The flow neighbours of the cells of a 2D block: for each cell, the face neighbours that feed
// it (upstream) and those it feeds (downstream), by the sign of the flow through the shared
// border at the last rebuild. The block keeps the lists and the marks of the upstream
// collection by cell number, so that the cells carry none of it.
//
// The operations change the lists and marks of several cells: they run outside parallel
// regions.

#include <cstdint>
#include <vector>

#include "mesh/lists/mesh_lists.hpp"

namespace nolt {

class MESH_2D_FV;
class NODE_2D_PURE_WATER;

class FLOW_NEIGHBOURS_2D {
 public:
  // Lists and marks for the cells 1..n (more are kept).
  void size_for(int32_t n);
  // The lists of cell number k (1..the size).
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& upstream(int32_t k) {
    return upstream_[size_t(k - 1)];
  }
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& downstream(int32_t k) {
    return downstream_[size_t(k - 1)];
  }
  // The mark of the upstream collection of cell number k; the collection's caller clears the
  // marks before it and reads them after it.
  bool visited(int32_t k) const { return visited_[size_t(k - 1)] != 0; }
  void set_visited(int32_t k, bool v) { visited_[size_t(k - 1)] = v ? 1 : 0; }
  void clear_visited();
  int32_t size() const { return static_cast<int32_t>(visited_.size()); }

  // The cells that a downstream update made leave the computation.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT deactivated_nodes;

 private:
  std::vector<DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT> upstream_;
  std::vector<DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT> downstream_;
  std::vector<uint8_t> visited_;
};

// The flow neighbours of the cell's block, sized for its cells; null for a cell without block
// or number.
FLOW_NEIGHBOURS_2D* flow_neighbours_of(NODE_2D_PURE_WATER& cell);

// The list becomes the seed and every cell upstream of it, breadth-first, each once: the seed,
// then the upstream cells of each listed cell in list order that are not marked visited yet;
// every listed cell stays marked.
void collect_upstream_nodes_2d_fv(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list,
                                  NODE_2D_PURE_WATER& seed);
// Appends to `other` the downstream cells, not marked visited, of the cells listed in `list`
// on entry; a cell downstream of two listed cells is appended twice.
void append_downstream_neighbours_2d_fv(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list,
                                        DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& other);

}  // namespace nolt
