#pragma once
// Sets of simulations of the large synthetic network test: random blocks of distinct
// simulation numbers, from which the set studies pick the samples they compare with all of
// them.

#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

// index_table becomes draw_count (M) rows by last_column columns; columns first_column to
// last_column are filled with numbers 1..value_count in consecutive blocks of block_sizes(j)
// distinct numbers (the others stay as allocated). Every column scans the same pool of M
// uniform draws from its start; a pass over the pool that finds no new number doubles
// draw_count and redraws the pool. value_count below 1, or a block size outside
// 1..value_count, stops with a message.
void draw_distinct_index_blocks(Array2<int32_t>& index_table, int32_t first_column,
                                int32_t last_column, int32_t value_count,
                                const Array1<int32_t>& block_sizes, int32_t& draw_count);

}  // namespace nolt
