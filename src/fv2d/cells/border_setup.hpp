#pragma once
// Setting up the borders of a block after the mesher made them: owning block, orientation and
// value links (update_border_links), the one or two cells a border joins by its type code
// (link_border_to_nodes_by_type), the copy of bed values between the two inner borders of a
// complex border and their source, and the gathering of sub-borders in a multiple border.
//
// Sides of a cell: a border with orientation 1 is the east side (border_right) of its first
// cell and the west side (border_left) of its second; with orientation 2 the north side
// (up_border) of the first and the south side (down_border) of the second.

#include <cstdint>
#include <optional>

namespace nolt {

class BORDER_FV_2D;
class BORDER_PURE_WATER;
class BLOCK_CONTEXT;
class MULTIPLE_BORDER_2D_FV;
class NODE_2D_PURE_WATER;

// Block, orientation and number (when given), bookkeeping cleared and no multiple place; the
// value links unset (with macro cells, the bed value owned on both sides); the relation
// tables and value references of the block's border sizes; the border's own arrays; then the
// normal, tangential, length and spacing references of its orientation.
void update_border_links(BORDER_PURE_WATER& border, int8_t orientation, BLOCK_CONTEXT& block,
                         std::optional<int32_t> number = std::nullopt);
// The value-link part of that set-up, on a border that has its block: the links unset (with
// macro cells the bed value owned on both sides), the border's values 0, the relation tables
// and value references, the border's own arrays.
void init_border_values(BORDER_PURE_WATER& border);

// The cells of a border by the plain kind its type code gave it (`status`): which of
// first_node and second_node it keeps, which side it computes (inner_node) and which cell
// side links point at it; then its value links to the cells of the sides in use. Complex borders
// link their two inner borders instead (both to both cells for status 5, each to its own side's
// cell otherwise).
void link_border_to_nodes_by_type(BORDER_PURE_WATER& border, NODE_2D_PURE_WATER* first,
                                  NODE_2D_PURE_WATER* second);

// The bed values of source copied into the border, on the sides it computes. A free border
// computing neither or both sides in an unexpected way says so and copies nothing.
void transfer_topo_from_FV_2D(BORDER_PURE_WATER& border, const BORDER_PURE_WATER& source);

// Appends the border to the multiple border's gathered borders and points the cells' side
// links at the multiple border. Stops at a 101st sub-border: its place would be the first of
// the next multiple border.
void add_border_to_multiple_border(MULTIPLE_BORDER_2D_FV& multiple, BORDER_PURE_WATER& border);
// The same under the name the copy of a border into a new multiple border gives it.
inline void add_component_to_multiple_border(MULTIPLE_BORDER_2D_FV& multiple,
                                             BORDER_PURE_WATER& border) {
  add_border_to_multiple_border(multiple, border);
}

// The linking of a border to the values it reads: a complex border (status 5, 7, 51, 71)
// links its inner borders, each through the same operation; other borders read nothing.
void update_controlled_border_values(BORDER_PURE_WATER& border);

}  // namespace nolt
