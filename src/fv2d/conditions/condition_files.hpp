#pragma once
// The records of the boundary-condition files of a 2D block, named after its base name:
//   ".cl"   weak conditions, one per border: n, then n records "i j d code value";
//   ".clf"  strong conditions, one per cell: n, then n records "i j type value";
//   ".par"  the previous-layout parameter file, whose second and third condition lists carry
//           weak conditions on borders of direction 1 and 2.
// The files are read list-directed: items separated by blanks or commas, each record on a new
// line, a record that runs short going on over the next lines, the rest of its last line
// ignored. A record that does not hold its numbers stops, naming the file and the record.

#include <cstdint>
#include <string_view>
#include <vector>

namespace nolt {

// One record of a ".cl" file: the border of cell (i, j) on its low-x side (d = 1) or its
// low-y side (any other d), the weak code and its value.
struct WeakCondition {
  int32_t i = 0;
  int32_t j = 0;
  int8_t d = 0;
  int8_t code = 0;
  double value = 0.0;
};

// One record of a ".clf" file: the strong-condition type and value of cell (i, j).
struct StrongCondition {
  int32_t i = 0;
  int32_t j = 0;
  int8_t type = 0;
  double value = 0.0;
};

// One entry of a previous-layout condition list: cell, previous code (1 depth, 2 normal unit
// discharge, 3 unit discharge along the border) and value.
struct PreviousCondition {
  int32_t i = 0;
  int32_t j = 0;
  int32_t code = 0;
  double value = 0.0;
};

// The records of a ".cl" or ".clf" file (which must exist and open). A count of 0 gives no
// record; a count below 0 stops, naming the file and the count.
std::vector<WeakCondition> read_weak_condition_file(std::string_view path);
std::vector<StrongCondition> read_strong_condition_file(std::string_view path);

}  // namespace nolt
