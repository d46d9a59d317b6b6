#pragma once
// The exchanges of a pure-water block (and of the block types built on it) with a coupled
// model: the block answers itself for the quantities of its cells and of its variable
// infiltration zones, and leaves every other exchange to the 2D block's own
// (fv2d/exchange/block_exchange.hpp). Buffers hold n points by m values, column after column.
//
// Exchange types answered here:
//   1  unknowns of the first cells of the node table (as many as the mask's active cells);
//      get and put the previous values;
//   3  variable infiltration zones, one point per zone (the centre of its first cell); get
//      the zone's mean free-surface elevation, the sum of its latest records (as many as the
//      block's iterations) and its third law parameter times its area; put its first law
//      parameter;
//   4  points as type 1 (or those of the filter), everything else by the 2D block;
//   6  unknowns of the mask's active cells, columns outer and rows inner; put also sets the
//      estimations to the value and the next values to 0;
//   5, 8, 10 to 14 on cells and 7 on borders: located here, values moved by the 2D block;
//   any other type on cells: the 2D block's list of the cells' unknowns.
// A point that finds no cell, no border or no zone has target 0: it gets zeros and put passes
// it over; making a list that holds such points writes one WARNING with their count.

#include <array>
#include <cstdint>
#include <memory>

namespace nolt {

class BLOCK_CONTEXT;
class EXCHANGE_FILTER_COORDINATES;
class EXCHANGE_LIST_OF_VERTEX;

// The exchange points of the block for the type (a new list).
std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_blocks(
    BLOCK_CONTEXT& block, int32_t exchange_type, EXCHANGE_FILTER_COORDINATES* filter = nullptr);

// A new exchange list on the points, located on cells (mode -1) or, for type 7, on borders
// (mode -2); result = {the list's position, values per point}. A border list of another type,
// or a list of another mode, holds its points with no target and no value.
void add_exchange_list_blocks(BLOCK_CONTEXT& block, int32_t exchange_type, int32_t mode,
                              const EXCHANGE_LIST_OF_VERTEX& points,
                              std::array<int32_t, 2>& result);

// The values of list `position` into the buffer, and the buffer into them. A position that
// names no list of the block changes nothing.
void get_exchange_values_blocks(BLOCK_CONTEXT& block, double* values, int32_t n, int32_t m,
                                int32_t position);
void put_exchange_values_blocks(BLOCK_CONTEXT& block, const double* values, int32_t n, int32_t m,
                                int32_t position);

}  // namespace nolt
