#pragma once
// The entry of the transfers of gridded arrays onto the cells of a 2D block, and the
// transfers of macro-cell blocks. The block's operations of the same names run these on the
// block's context.

#include <cstdint>

#include "fv2d/transfer/transfer_operations.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class DRYING_MARKS;

// The cells' values change, so the drying marks are dropped. Macro cells: the topography
// tabulated, every other quantity by the macro transfer; an array on the block's grid: a
// copy; otherwise the member of "Method of Aggregation", each through the table.
void put_array_values_into_nodes(BLOCK_CONTEXT& block, DRYING_MARKS& drying_marks,
                                 const NOLT_ARRAY& array, int32_t which, int8_t mode,
                                 const TRANSFER_OPERATIONS_2D& table);
// Same cell sizes, and origins equal or a whole number of cells apart (within 1e-10): the
// array's cells are the block's cells and are copied; any other array is aggregated.
bool lies_on_block_grid(const BLOCK_CONTEXT& block, const NOLT_ARRAY& array);

// Macro-cell blocks: every transfer but the topography's.
void put_values_macro(BLOCK_CONTEXT& block, const NOLT_ARRAY& input, int32_t which, int8_t mode);

}  // namespace nolt
