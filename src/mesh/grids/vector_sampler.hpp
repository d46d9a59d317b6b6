#pragma once
// VECTOR_SAMPLER_2D_FD: node values of a finite-difference grid read at the vertices of a set of
// polylines into a table, one row per vertex; and the finalisers of the finite-difference node
// lists.

#include <cstdint>
#include <optional>
#include <span>

#include "core/containers/array.hpp"
#include "mesh/grids/fd_grids.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class VECTOR_SAMPLER_2D_FD {
 public:
  DYNAMIC_LIST_OF_VECTOR polylines;  // sampled in list order
  int32_t point_capacity = 0;        // table rows reserved before sampling
  MESH_2D_FD* grid = nullptr;        // not owned
  int32_t value_count = 0;           // codes of the last sampling
  // Row k: x, y, distance along the polyline from its first vertex (m), then one value per
  // code.
  Array2<double> table;
};

// Fills the sampler's table: every vertex gets its position and its distance along its
// polyline; then, by the cell (i, j) that holds it and that cell's centre (xc, yc): within
// the tolerance of the centre, the node's values; within it of the centre's x only, the values
// interpolated in y towards the south (vertex below the centre) or north neighbour; otherwise
// interpolated in x towards the west (vertex left of the centre) or east neighbour. A vertex in
// a cell without a node, or next to a missing neighbour, or a code outside the node's values,
// stores NaN. The table grows past a point capacity that is too small, and ends with exactly
// one row per vertex.
void sample_grid_values_along_vectors_2d_fd(VECTOR_SAMPLER_2D_FD& sampler,
                                            std::span<const int8_t> codes,
                                            std::optional<double> tolerance = std::nullopt);

// The release of a node list's element array, when it has one; the nodes stay.
void finalize_list_of_nodes_2d_fd(DYNAMIC_LIST_OF_NODES_2D_FD& list);
void finalize_list_of_nodes_3d_fd(DYNAMIC_LIST_OF_NODES_3D_FD& list);

}  // namespace nolt
