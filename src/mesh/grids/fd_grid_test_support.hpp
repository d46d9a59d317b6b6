#pragma once
// Finite-difference grids for the tests: from a mask given cell by cell or from a polygon, and
// links laid by hand.

#include <bit>
#include <cstdint>
#include <functional>

#include "core/grid/grid_header_test_support.hpp"
#include "mesh/grids/fd_grids.hpp"

namespace nolt::test {

// The grid of the header with mask value mask(i, j) at each cell, its nodes made and listed
// in all_nodes (no border node).
inline void mask_grid(MESH_2D_FD& grid, const HEADER_NOLT_ARRAY& header,
                      const std::function<float(int32_t, int32_t)>& mask) {
  NOLT_REAL_2D values;
  values.init_from_header_real_2d(header);
  for (int32_t j = 1; j <= header.nby; ++j) {
    for (int32_t i = 1; i <= header.nbx; ++i) values.values(i, j) = mask(i, j);
  }
  grid.set_mesh_from_header(header);
  grid.fill_nap_from_array(values);
  grid.init_node_numbering_2d_fd();
  grid.create_nodes_2d_fd();
  grid.all_nodes.init_list_of_nodes_2d_fd();
  for (int64_t e = 1; e <= grid.grid_nodes.size(); ++e) {
    grid.all_nodes.add_node_to_list_2d_fd(*grid.grid_nodes(e));
  }
  grid.all_node_total = grid.all_nodes.count;
}

// The grid of the header whose domain is the polygon: mask from its crossings, cell nodes,
// border nodes.
inline void polygon_grid(MESH_2D_FD& grid, const HEADER_NOLT_ARRAY& header, const VECTOR& polygon) {
  grid.set_mesh_from_header(header);
  grid.crossing_outline = polygon.intersect_vectors(grid.get_mesh_header(), grid.row_crossings,
                                                    grid.column_crossings);
  grid.fill_nap_mask();
  grid.init_node_numbering_2d_fd();
  grid.create_nodes_2d_fd();
  grid.build_node_lists_2d_fd();
}

inline void link_x(NODE_FD& w, NODE_FD& e) {
  w.east = &e;
  e.west = &w;
}
inline void link_y(NODE_FD& s, NODE_FD& n) {
  s.north = &n;
  n.south = &s;
}

// A digest of the place (its bits and count) and the cell of node n, folded into h; a list's
// digest folds its nodes in list order.
inline uint64_t place_digest(uint64_t h, const NODE_FD& n) {
  const NODE_POSITION p = n.place();
  for (const uint64_t v : {std::bit_cast<uint64_t>(p.x), std::bit_cast<uint64_t>(p.y),
                           std::bit_cast<uint64_t>(p.z), uint64_t(uint8_t(p.nb_coordinates)),
                           uint64_t(uint32_t(n.i)), uint64_t(uint32_t(n.j))}) {
    h = (h ^ v) * 0x100000001b3ULL;
  }
  return h;
}

}  // namespace nolt::test
