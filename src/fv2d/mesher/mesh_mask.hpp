#pragma once
// The cell mask of a 2D block filled from the open-domain polygon of "cutcell.vec"; the mask
// file and gridded-array forms are those of every 2D mesh (mesh/regular/nap_masks.hpp).
//
// The mask keeps one signed byte per cell: 0 inactive, any other value active, stored as it
// comes (a negative code is an active cell that the mesher flags).

#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "mesh/regular/nap_masks.hpp"

namespace nolt {

class MESH_2D;
class VECTOR;

// The header of a grid lying on the mesh: its cell counts and sizes, origin and translation,
// every other field reset.
HEADER_NOLT_ARRAY mesh_grid_header(const MESH_2D& mesh);

// fill_nap_from_vectors: 1 in every cell that the polygon overlaps, 0 elsewhere. Without a
// polygon, the first vector of the first zone of "cutcell.vec" in the mesh's directory, read
// with the mesh's translation; a given polygon is taken in the mesh's own frame.
void fill_nap_mask_from_vectors(MESH_2D& mesh, VECTOR* polygon);

}  // namespace nolt
