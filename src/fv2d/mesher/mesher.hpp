#pragma once
// The block mesher: every active cell of a block's mask becomes a numbered cell, every cell
// side touching an active cell a numbered border, and the mask is written as the block's
// ".mnap" mesh file.
//
// Cell numbers: inner cells (no inactive neighbour) first, numbered upward in scan order
// (columns outer, rows inner), plain before cut cells; then the boundary cells numbered downward
// from the top, cut boundary cells below the plain ones. Borders: the sides between two active
// cells first, in the order of the cells' numbers, then the sides toward inactive cells. Every
// later walk over a block's cells and borders follows these numbers.

#include <cstdint>
#include <string_view>

namespace nolt {

class BLOCK_CONTEXT;
class NODE_2D_PURE_WATER;
class NOLT_REAL_2D;

// The value of the open-area grid that marks a cell without a value.
inline constexpr float no_open_area = -999999.0f;

// A cell is cut when its open area has a value and is no whole multiple of the cell area. The
// mesher takes the remainder in single precision, the renumbering of a given grid in double.
bool is_cut_cell(float open_area, double cell_area, bool double_precision);

// Numbers the active cells of the block into its node-number grid (0 elsewhere) and stores the
// inner, inner-cut and cut counts. With an open-area grid (cut cells in use) cut cells are told
// from plain ones by is_cut_cell. A difference between the cut cells counted and numbered gives
// the console line the mesher has always written for it.
void number_block_cells(BLOCK_CONTEXT& block, const NOLT_REAL_2D* open_area, bool double_precision);

// Stops, naming the cell (and the mask's file when given), when an active cell lies on the
// outer rows or columns of the mask: its outer sides would have no border and the kernels
// would follow a missing link.
void check_mask_outer_ring(const BLOCK_CONTEXT& block, std::string_view file = {});

// The block's ".mnap" file: one block, its cell sizes, x and y extents, counts, the mask rows
// from the top down as one digit and a tab per cell, and no outline. Codes below 0 are written
// as 1 and codes above 9 as 9, so that a reader counts the same active cells.
void write_block_mesh_file(const BLOCK_CONTEXT& block);

// Cell `number` of the block's node code (21 to 25; any other code stops), its values
// allocated and its flags reset; the cell area is the block's.
NODE_2D_PURE_WATER* create_node_by_code(BLOCK_CONTEXT& block, int32_t number);

// Number, indices, centre and flag of every cell; with cut cells in use (open_area given), its
// open area, cut flag, whether it stays in the mesh ("used") and the cut-cell list it joins
// (the small cut cells too when `list_negative_small`, else only those of some open area).
void place_block_nodes(BLOCK_CONTEXT& block, const NOLT_REAL_2D* open_area, bool double_precision,
                       bool list_negative_small);

// The cut cells' bound of the time step: every cell of the block's cut-cell list takes as its
// cutcell_length its open perimeter (the parts of its sides that join it to another computed
// cell) scaled so that a whole cell gives max(dx, dy), and the list's count becomes the count
// of cells that bound the step. Over the cell's open area it is then the
// inverse of the cell's width, which a whole cell has as min(dx, dy): a sliver a tenth of a
// cell wide but open over a whole side is held to a step some three times shorter, without
// which its depth overshoots and the water it makes or loses spreads; a cell as wide as a whole
// one keeps the step of the plain cells. A cell without open sides takes 0, which bounds
// nothing.
void set_cutcell_lengths(BLOCK_CONTEXT& block);

// Every boundary border of a block with cut cells takes a length of its own: "Impervious
// treatment" times the cell size along it. The inner borders keep the block's dx or dy.
void give_boundary_borders_own_lengths(BLOCK_CONTEXT& block);

// The bodies of the block's mesher operations (src/fv2d/block/mesher_operations.cpp):
// the inner and boundary sides of the mask, their sum the border count;
void count_mask_borders(BLOCK_CONTEXT& block);
// the listed mark (the locked byte) of every cell cleared;
void clear_node_listed_flags_2d_fv(BLOCK_CONTEXT& block);
// every side of every cell linked to its border of the table, in border-number order;
void assign_borders_2d_fv(BLOCK_CONTEXT& block);
// the cells 1..active cells of the block's node code, their values allocated and reset;
void create_block_nodes(BLOCK_CONTEXT& block);
// the border table made anew with nb_borders entries, the macro blocks' complex relations
// emptied, the borders 1..nb_borders made (the inner sides' of the inner code, then the
// boundary sides'), and in cut-cell mode the multiple-border list emptied with a growth step
// of half the border count when "cutcell.vec" exists, else of the multiple borders counted;
void create_block_borders(BLOCK_CONTEXT& block);
// every border linked to the values it reads;
void link_block_borders_2d_fv(BLOCK_CONTEXT& block);
// cell k out of the node table and the node grid, the numbers above it moved down.
void remove_node_from_block_2d_fv(BLOCK_CONTEXT& block, int32_t k);

}  // namespace nolt
