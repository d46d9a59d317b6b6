#pragma once
// The storage a grid may be given. A grid's counts come from outside (a file header, a window's
// extent, a cell size that divides an extent): each fits 32 bits, but their product may still
// ask for storage that no machine here holds. Such storage is refused with a stop before it is
// allocated, so that it never ends in an allocation failure.
//
// The limit: at most 2^31 - 1 cells in all, the most that the toolkit's 32-bit cell numbers
// reach (the linear cell indices of patches, zone cells and masks), and at most the machine's
// physical memory for their bytes. A grid past either could never be numbered or filled; every
// grid below both is made as asked.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace nolt {

inline constexpr int64_t max_grid_cells = std::numeric_limits<int32_t>::max();

// Bytes that the cells of the given counts take at `size` bytes each (negative counts as
// zero); -1 past 64 bits. The product is checked, so that no count from a file wraps it.
int64_t storage_bytes(std::initializer_list<int64_t> counts, int64_t size);

// Whether cells of these counts at `size` bytes each may be stored: each count and their
// product at most max_grid_cells, their bytes within the machine's memory. A count may be any
// number (one worked out from an extent is checked before it becomes an integer): a negative
// one counts as zero, one that is not finite never fits.
bool grid_storage_fits(std::initializer_list<double> counts, int64_t size);

// Stops, before anything is allocated, when grid_storage_fits refuses the counts. `what` names
// the grid: the file and the key with its value ("The array dem.bin (nbx = 100000, nby =
// 100000)"); the message adds the cells and why they are refused.
void require_grid_storage(std::string_view what, std::initializer_list<double> counts,
                          int64_t size);

}  // namespace nolt
