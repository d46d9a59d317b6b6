#pragma once
// Locked cells: cells of a block kept out of the computation. The list builders skip a locked
// cell when they look for wet cells, and the wet front never opens a border onto one, so a dry
// locked cell stays dry and holds back the water around it.

#include <optional>
#include <string_view>

namespace nolt {

class BLOCK_CONTEXT;
class NOLT_REAL_2D;
class ZONES;

// Where the cells to lock come from; only the first source given is used, in this order.
struct LOCKED_CELL_SOURCES {
  std::optional<std::string_view> vector_file;   // cells whose centre lies in a closed polygon
  std::optional<std::string_view> logical_file;  // true cells of a gridded logical file
  std::optional<std::string_view> array_file;    // cells above 0 of a gridded real file
  ZONES* zones = nullptr;                        // as the vector file, already read, as it is
  const NOLT_REAL_2D* array = nullptr;           // cells above 0
};

// Locks the node of every selected cell of the block's grid (cells without node are passed
// over) and marks wet those whose current depth is not dry; then prints the count of locked
// nodes and of the wet ones among them. A file or array whose counts differ from the block's
// grid locks nothing and prints the mismatch line instead. Nothing is unlocked here, so calls
// add up. Without source nothing happens.
void lock_cells_from_vectors(BLOCK_CONTEXT& block, const LOCKED_CELL_SOURCES& sources);

}  // namespace nolt
