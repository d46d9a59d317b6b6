#pragma once
// Weak boundary conditions on the borders of a 2D block: a condition kind and up to four values
// stored on one border, which its flux computation reads.
//
// A condition names its border by a cell (i, j) and a direction, or follows a polyline drawn
// on the block; in a block with cut cells it lands on the first border that a multiple border
// links, with the full cell size as length. The codes:
//   1 depth, 2 free-surface elevation, 4 Froude number, 12 total head   kind = code, value 1
//   3 and 31 normal unit discharge, 32 unit discharge along the border  kind 3, value 2 or 3
//   5 kind without value; 7 and 71 value 4
//   61, 62, 63 one combined kind: values 2, 3 and 1
// Any other code leaves the border's kind and values as they were.

#include <cstdint>
#include <string>
#include <string_view>

namespace nolt {

class BLOCK_CONTEXT;
class BORDER_FV_2D;
class BORDER_PURE_WATER;
class MULTIPLE_BORDER_2D_FV;
class NODE_2D_PURE_WATER;
class TABULAR_VALUES;
class VECTOR;

// A dated entry of the block's log, echoed on the console when the block is verbose.
void write_condition_log_entry(BLOCK_CONTEXT& block, std::string_view message);

// Stops, with the file, the record's number and its cell, when record `record` of a condition
// file names a side outside the block's grid: the low-x sides (side 1) of cells 1 to nbx + 1,
// the low-y sides (any other side) of rows 1 to nby + 1. A strong condition (`side` 0) names a
// cell, which must lie within 1 to nbx and 1 to nby.
void require_condition_in_block(BLOCK_CONTEXT& block, std::string_view file, size_t record,
                                int32_t i, int32_t j, int32_t side);

// Stops, with the file, the record's number, its side, code and value, when record `record`
// of a ".cl" file names a side on which no condition can act: a side between two computed
// cells (unless the mesher made it a wall of the block), between two cells out of the mask, or
// between two cells of a block with cut cells that have no open area (inside a building).
// Every side between a computed cell and one out of the mask passes. The side must lie within
// the grid (require_condition_in_block).
void require_condition_on_a_boundary(BLOCK_CONTEXT& block, std::string_view file, size_t record,
                                     int32_t i, int32_t j, int8_t d, int32_t code, double value);

// Whether an end can take the value as its imposed Froude number: the end's depth is the one
// at which the flow leaving it has that Froude number, so the value is a number above 0 (at 0
// the depth would be infinite). The 1D network's ends take the same test.
bool is_imposable_froude_number(double value);

// Why a series (times in column 1, values in column 2) cannot feed a time-varying condition
// of a 2D cell or a 1D reach end: it needs one row at least, times that are finite and rise
// from row to row (the value is interpolated between two times) and finite values, for a
// depth not below 0. Empty when it can, else the fault naming the row, with its record in the
// series file when `file_rows` (row i is record i + 1, after the count).
std::string condition_series_fault(const TABULAR_VALUES& series, bool depth, bool file_rows);

// Whether `code` is in the table of weak codes (1, 2, 3, 31, 32, 4, 5, 7, 71, 12, 61, 62, 63):
// any other code leaves its border as it was.
bool is_weak_condition_code(int32_t code);

// Why a weak condition of code `code` cannot take the value, block aside: "which is no finite
// number" for a code that stores its value (every weak code but 5 and the codes outside the
// table), "a water depth below 0" for code 1, "a Froude number, which must be above 0" for
// code 4; empty when it can.
std::string weak_condition_value_fault(int32_t code, double value);

// The same for a strong condition of type `type`: a finite value for the types that impose an
// unknown (1, 11, 2, 21, 3, 4, 5), of 0 or more for a water depth (1, 11).
std::string strong_condition_value_fault(int32_t type, double value);

// Stops, with the file, the record's number, the code and the value, when record `record` of a
// ".cl" file gives a code that stores its value (every weak code but 5 and the codes outside
// the table) with a value that is no finite number or, for a water depth (code 1), a negative
// one, or for a Froude number (code 4) one that is not imposable; and when it gives a
// concentration (codes 7 and 71) to a block whose cells carry no fifth unknown.
void require_weak_condition_value(BLOCK_CONTEXT& block, std::string_view file, size_t record,
                                  int32_t code, double value);

// The same for record `record` of a ".clf" file: the types that impose an unknown (1, 11, 2,
// 21, 3, 4, 5) take a finite value, a water depth (1, 11) one of 0 or more, and types 3 and 4
// (the fifth unknown) and 5 (the sixth) a block whose cells carry it.
void require_strong_condition_value(BLOCK_CONTEXT& block, std::string_view file, size_t record,
                                    int32_t type, double value);

// Cell number n of the block; null for 0 and any number outside the cell table.
NODE_2D_PURE_WATER* node_by_number(BLOCK_CONTEXT& block, int32_t n);

// The cell at (i, j) through the block's node numbering; null where no computed cell lies.
NODE_2D_PURE_WATER* node_at_cell(BLOCK_CONTEXT& block, int32_t i, int32_t j);

// The border of (i, j) on its low-x side (d = 1) or its low-y side (any other d): the side of
// cell (i, j) when it has a node, else the opposite side of the cell below it in x (or y);
// null when neither cell has a node.
BORDER_FV_2D* find_condition_border(BLOCK_CONTEXT& block, int32_t i, int32_t j, int8_t d);

// The same object as a multiple border when it is one (or an extension), else null.
MULTIPLE_BORDER_2D_FV* is_multiple_border(BORDER_FV_2D* border);

// The border that receives a condition on (i, j, d): the border found, in a block with cut
// cells adjusted (a multiple border replaced by the first border it links, the length made the
// block's cell size across it: dy for direction 1, dx otherwise). Null, with a WARNING entry of
// the log that names the side and the cell, when there is none or it cannot hold a condition
// (a multiple border of a block without cut cells).
BORDER_PURE_WATER* condition_border(BLOCK_CONTEXT& block, int32_t i, int32_t j, int8_t d);

// The code and its value on the border, the border's condition values prepared first for every
// code that stores a value.
void apply_weak_code(BORDER_PURE_WATER& border, int8_t code, double value);

// One condition on the border of (i, j, d); the WARNING entry of condition_border in the log
// when there is none.
void impose_border_condition(BLOCK_CONTEXT& block, int32_t i, int32_t j, int8_t d, int8_t code,
                             double value);

// One condition on every border under the polyline brought onto the block's grid within its
// admissible cells. A positive unit discharge crosses the polyline from its right to its left.
// For code 3 the value is a total discharge: it is spread evenly over the borders found and
// the per-border unit discharge is written back into `value` (unchanged when none is found).
void select_borders_by_geometry(BLOCK_CONTEXT& block, VECTOR& polyline, int8_t code, double& value);

// The borders that select_borders_by_geometry finds under the polyline (0 when it follows none).
int32_t count_borders_by_geometry(BLOCK_CONTEXT& block, VECTOR& polyline);

// Whether select_borders_by_geometry puts code `code` on the borders of a polyline (1, 2, 3,
// 31, 32, 4, 5, 7, 71, 12): the combined kinds and the codes outside the table change nothing.
bool is_polyline_condition_code(int32_t code);

// Joins each small cut cell of the block's list to its neighbours, in list order.
void merge_small_cutcells_2d_fv(BLOCK_CONTEXT& block);

}  // namespace nolt
