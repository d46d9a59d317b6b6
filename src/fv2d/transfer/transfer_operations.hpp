#pragma once
// The places of the block's table that the transfers of gridded arrays run, each answered by
// the block's type: the transfer functions of this topic work on the block's context and call
// the block's operations through this record, and the block's operations of the same names
// (src/fv2d/block/transfer_operations.cpp) run them.

#include <cstdint>
#include <functional>

namespace nolt {

class NOLT_ARRAY;
class NOLT_REAL_2D;

// One transfer of an array onto the cells: `which` and `mode` name the receiving quantity.
using ARRAY_TRANSFER_2D = std::function<void(const NOLT_ARRAY&, int32_t which, int8_t mode)>;

struct TRANSFER_OPERATIONS_2D {
  ARRAY_TRANSFER_2D put_array_values_into_nodes;
  ARRAY_TRANSFER_2D put_values_threshold;
  ARRAY_TRANSFER_2D put_values_everywhere;
  ARRAY_TRANSFER_2D put_values_minor_bed;
  ARRAY_TRANSFER_2D put_values;
  ARRAY_TRANSFER_2D put_values_macro;
  std::function<void(const NOLT_REAL_2D&)> tabulate_macro_topography;
};

}  // namespace nolt
