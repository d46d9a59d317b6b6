#pragma once
// The cell mask of a 2D mesh read from its mask file (".nap") or taken from a gridded array
// (MESH_2D::read_nap_mask, MESH_2D::fill_nap_from_array) or from a polygon
// (MESH_2D::fill_nap_from_vectors), with the border codes and counts
// that follow from it; and the geometry that a mesh's node-number grid takes from the mask
// file.
//
// The mask keeps one signed byte per cell: 0 inactive, any other value active, stored as it
// comes (a negative code is an active cell that the mesher flags).

#include <cstdint>
#include <memory>
#include <string_view>

namespace nolt {

class MESH_2D;
class HEADER_NOLT_ARRAY;
class NOLT_ARRAY;
class NOLT_NODES_MB_2D;
class VECTOR;

// Steps of read_nap_mask common to every 2D mesh: the header of the file (multi-block when its
// storage type is 3, single-block otherwise) gives the geometry; the mask then comes from the
// polygon of "cutcell.vec" when that file exists and the cut-cell node mode is neither 0 nor -1,
// else from the file's values. The read array is handed back, its values read or not, so that
// the mesh can take its geometry for its node grid.
std::unique_ptr<NOLT_ARRAY> read_nap_mask_file(MESH_2D& mesh, std::string_view file_name);

// The node grid takes the header and blocks of the mask array; a single-block array gives one
// block of its counts, cell sizes and translation with origin (0, 0). Values allocated, all 0.
void copy_node_grid_geometry(NOLT_NODES_MB_2D& node_numbers, const NOLT_ARRAY& source);
// The same from a header: without block headers it stands for a single-block grid.
void copy_node_grid_geometry(NOLT_NODES_MB_2D& node_numbers, HEADER_NOLT_ARRAY header);

// The node number a numbering holds at point (x, y): the blocks are tried in order and the
// last whose extent holds the point gives it; 0 when none does.
int32_t node_number_at_point(const NOLT_NODES_MB_2D& numbering, double x, double y);
// The node number a numbering holds at the grid cell (i, j), found through the cell's centre;
// 0 or less when the cell has no node.
int32_t node_number_at_indices(const NOLT_NODES_MB_2D& numbering, int32_t i, int32_t j);
// The same two look-ups under the names the zone, result and grid code use, and the store of
// a number at cell (i, j), into every block whose extent holds the cell's centre.
int32_t get_node_number_at_cell(const NOLT_NODES_MB_2D& numbering, int32_t i, int32_t j);
int32_t get_node_number_at_point(const NOLT_NODES_MB_2D& numbering, double x, double y);
void set_node_number_at_cell(NOLT_NODES_MB_2D& numbering, int32_t i, int32_t j, int32_t value);

// Counts 0 and a fresh mask and border-code storage of the mesh's size, all inactive.
void clear_nap_mask(MESH_2D& mesh);

// The cell code of a mask value: the low 8 bits of its truncation toward zero, as a signed
// byte; NaN and infinities give 0.
int8_t mask_code_of_value(double value);
int8_t mask_code_of_value(int32_t value);
// The code of an active cell from a non-zero real value: mask_code_of_value, or 1 when that
// gives 0 (a value that truncates to 0, a NaN).
int8_t active_mask_code_of_value(double value);

// The header of a grid lying on the mesh: its cell counts and sizes, origin and translation,
// every other field reset.
HEADER_NOLT_ARRAY mesh_grid_header(const MESH_2D& mesh);

// fill_nap_from_vectors: 1 in every cell that the polygon overlaps, 0 elsewhere. Without a
// polygon, the first vector of the first zone of "cutcell.vec" in the mesh's directory, read
// with the mesh's translation; a given polygon is taken in the mesh's own frame.
void fill_nap_mask_from_vectors(MESH_2D& mesh, VECTOR* polygon);

}  // namespace nolt
