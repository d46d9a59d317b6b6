#pragma once
// The exchanges of one 2D finite-volume block with a coupled model or a launcher: the points
// the block offers for a geometry, the lists it builds on received points, and the values it
// hands out and takes in through a caller's buffer of n points by m values (column after
// column: value j of point k at k + (j - 1) n).
//
// Points lie on cells (location -1: one point per cell, its centre) or on borders (location -2:
// one point per border, its middle). A cell list moves, by exchange type, the cells' auxiliary
// values (5, 8), their Shields values (10, 11, 12, 14), one tabulated value (13, put writing the
// unknowns) or the current values of their unknowns (any other type); a border list of type 7
// moves the borders' boundary values, and a border list of any other type moves nothing.
//
// n and m come from outside: get and put stay within the list's points and within the value
// array of each cell or border; get leaves the other places of the buffer at 0 and put ignores
// them. A point on no cell (or a border point with a cell on neither side) is listed with
// index 0: it reads as zeros and put skips it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace nolt {

class BLOCK_CONTEXT;
class EXCHANGE_FILTER_COORDINATES;
class EXCHANGE_LIST;
class EXCHANGE_LIST_OF_VERTEX;

// The points offered for the location and the filter (a new list): on borders, the middles of
// the borders with a condition, or of the pieces of the filter's polyline cut at the grid
// lines; on cells, every cell centre, those inside the filter's polygon, or those of the
// filter's selection array (its cells above 0) that fall on a cell of the block.
std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> build_exchange_list_from_geometry_2d_fv(
    BLOCK_CONTEXT& block, int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr);

// A new exchange list of the block on the points, each located on its cell (location -1) or,
// for type 7, on its border (location -2); result = {the list's position, values per point}.
void make_exchange_list_2d_fv(BLOCK_CONTEXT& block, int32_t exchange_type, int32_t location_code,
                              const EXCHANGE_LIST_OF_VERTEX& points,
                              std::array<int32_t, 2>& result);

// Writes the WARNING for the points of a new exchange list whose target (`list.indices`) is
// no cell, border or zone of the block, as `on_nothing` tells; nothing when every point has one.
void warn_exchange_points_without_target(const EXCHANGE_LIST& list,
                                         const std::function<bool(int32_t)>& on_nothing);

// The values of list `position` into the buffer, and the buffer into them. A position that
// names no list of the block changes nothing.
void get_exchange_values_2d_fv(BLOCK_CONTEXT& block, double* values, int32_t n, int32_t m,
                               int32_t position);
void put_exchange_values_2d_fv(BLOCK_CONTEXT& block, const double* values, int32_t n, int32_t m,
                               int32_t position);

// The block's list at the position; null when the block has none there.
EXCHANGE_LIST* exchange_list_at(BLOCK_CONTEXT& block, int32_t position);
// The rows of an n-row buffer that name a point of the list: within its points and targets.
int32_t listed_exchange_rows(const EXCHANGE_LIST& list, int32_t n);

}  // namespace nolt
