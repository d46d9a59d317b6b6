#pragma once
// The weak conditions of a block's ".cl" file imposed straight on the borders they name, with
// a fixed table of kinds (the block set-up reads the file through
// read_boundary_conditions_2d_fv instead, which knows more kinds and more ways of finding a
// border). Every border that receives a condition has its condition values prepared and its
// status set to 6, the status of the outer-boundary borders; its class stays. The kinds:
//   1, 2, 4      type of bc = kind, value 1
//   3, 31        type of bc 3, value 2
//   32           type of bc 3, value 3
//   127          type of bc 127, value 1 set to 0 (the value read is not used)
// Any other kind leaves the type of bc and the values as they were.

namespace nolt {

class BLOCK_CONTEXT;

// The block's ".cl" file (its base name followed by ".cl") on its borders. A missing file, or
// a record that does not hold its numbers, stops naming the file and the record; a condition
// whose position has no border, or only a multiple border (which keeps no condition values of
// its own), writes "Une condition limite est sans bord" on the console and is passed over.
void read_boundary_conditions_file(BLOCK_CONTEXT& block);

}  // namespace nolt
