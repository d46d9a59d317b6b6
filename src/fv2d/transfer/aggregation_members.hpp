#pragma once
// The aggregation members of the transfer ("Method of Aggregation" 1 to 5) for an array off
// the block's grid. The block's operations of the same names run these on the block's
// context.

#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class NOLT_ARRAY;

// Methods 4 and 5: the mean over the cells below or above "Aggregation 2 Threshold 1".
void put_values_threshold(BLOCK_CONTEXT& block, const NOLT_ARRAY& input, int32_t which,
                          int8_t mode);
// Method 3: the reduction of "Aggregation Filter".
void put_values_everywhere(BLOCK_CONTEXT& block, const NOLT_ARRAY& input, int32_t which,
                           int8_t mode);
// Method 2: the mean over the minor bed.
void put_values_minor_bed(BLOCK_CONTEXT& block, const NOLT_ARRAY& input, int32_t which,
                          int8_t mode);
// Method 1: riverbed, bank and floodplain rules; `riverbed` (per cell number, sized for the
// cells on first use) keeps the riverbed cells of the last topography transfer.
void put_values(BLOCK_CONTEXT& block, Array1<uint8_t>& riverbed, const NOLT_ARRAY& input,
                int32_t which, int8_t mode);

}  // namespace nolt
