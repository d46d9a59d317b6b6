#pragma once
// Working pieces of the transfers of gridded arrays onto a block's cells: the window of a
// cell in an array's coordinates, the reduction of an array under it, the receiving quantity
// of a cell, the working copy of an array and the block's own data files read beside it.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header.hpp"
#include "core/tables/tabular_values.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class NODE_2D_PURE_WATER;

namespace transfer_detail {

// Missing value of a reduction, and the bed elevation of a cell left without topography.
inline constexpr float no_data = -999999.0f;
inline constexpr double no_topography = 999999.0;

// True when the array is exactly of that class (not of a class derived from it).
bool is_real_array(const NOLT_ARRAY& array);
bool is_integer_array(const NOLT_ARRAY& array);

// The numbers of the block's cells (those that exist) in the order in which their windows read
// an array: strips of window_strip grid columns, each strip row by row from the bottom, left
// to right within a row. Cells that follow one another then read the same few array rows,
// close together, where cells taken by number (a grid column after another) would each read
// rows a whole array row apart from the last cell's.
inline constexpr int32_t window_strip = 16;
std::vector<int32_t> cells_in_window_order(const BLOCK_CONTEXT& block);

// The window of block cell (i, j): its lower-left corner moved by (shift_x, shift_y), the
// block's cell sizes as width and height.
HEADER_NOLT_ARRAY cell_window(const BLOCK_CONTEXT& block, int32_t i, int32_t j,
                              double shift_x = 0.0, double shift_y = 0.0);

// The array cells under a window lying wholly inside the array (first and last column, first
// and last row); false for a window reaching outside it, which holds no data.
bool window_cells(const NOLT_REAL_2D& array, const HEADER_NOLT_ARRAY& window,
                  std::array<int32_t, 4>& cells);

// Reduction `code` of the array under the window (`lowest_count` values kept by code 6); the
// missing value for a window holding no selected cell, and for a window reaching outside the
// array unless `clipped`, which reduces the part inside it.
float reduce_window(const NOLT_REAL_2D& array, const HEADER_NOLT_ARRAY& window, int32_t code,
                    int32_t lowest_count = 0, bool clipped = false);

// Selected cells and all cells under the window; both 0 for a window outside the array.
std::array<int32_t, 2> count_window(const NOLT_REAL_2D& array, const HEADER_NOLT_ARRAY& window);
// The same for the cells (i1, i2, j1, j2) of a window, kept to the array.
std::array<int32_t, 2> count_cells(const NOLT_REAL_2D& array, const std::array<int32_t, 4>& cells);

// The reductions of one real array under the windows of a block's cells (cell_window moved by
// the shift), with the same values as reduce_window and count_window on those windows. The
// array cells under each column of windows and under each row of windows are found once, since
// a window's columns depend on its x extent alone and its rows on its y extent alone; each
// cell's reduction then reads only the cells of its own window.
class CellWindows {
 public:
  CellWindows(const BLOCK_CONTEXT& block, const NOLT_REAL_2D& array, double shift_x = 0.0,
              double shift_y = 0.0, bool clipped = false);
  // reduce_window on the window of block cell (i, j).
  float reduce(int32_t i, int32_t j, int32_t code, int32_t lowest_count = 0);
  // count_window on it.
  std::array<int32_t, 2> count(int32_t i, int32_t j) const;
  // Whether that window lies wholly inside the array (window_cells finds its cells).
  bool inside(int32_t i, int32_t j) const;

 private:
  // What one column (or row) of windows covers: its lower edge, whether it lies within the
  // array's extent, the cells under its part inside the array (reductions) and under the
  // whole of it (counts).
  struct Strip {
    double lower = 0.0;
    bool inside = false;
    std::array<int32_t, 2> reduced{0, -1};
    std::array<int32_t, 2> counted{0, -1};
  };
  static std::vector<Strip> strips(const NOLT_REAL_2D& array, const REAL_GRID_VIEW& view, bool rows,
                                   int32_t n, double origin, double step, double shift);
  bool on_grid(int32_t i, int32_t j) const {
    return i >= 1 && j >= 1 && i <= static_cast<int32_t>(columns_.size()) &&
           j <= static_cast<int32_t>(rows_.size());
  }

  const BLOCK_CONTEXT& block_;
  const NOLT_REAL_2D& array_;
  double shift_x_;
  double shift_y_;
  bool clipped_;
  REAL_GRID_VIEW view_;
  std::vector<Strip> columns_;
  std::vector<Strip> rows_;
  TABULAR_VALUES unused_;  // the single-value codes build no level table
};

// The receiving quantity of a cell: mode 1 the previous level of unknown `which`, mode 2
// coefficient `which`; null for any other mode.
double* receiving_value(NODE_2D_PURE_WATER& cell, int32_t which, int8_t mode);

// A new array with the array's grid and values, every cell selected where the array has no
// mask and as the array selects them otherwise.
std::unique_ptr<NOLT_REAL_2D> working_copy(const NOLT_REAL_2D& array);

// The block's data file of that suffix (".top", ".hbin"), read to be used with the indices of
// `input`: a file that does not cover the input's grid stops naming both files.
std::unique_ptr<NOLT_REAL_2D> read_block_file_on_grid_of(const BLOCK_CONTEXT& block,
                                                         std::string_view suffix,
                                                         const NOLT_REAL_2D& input);

// "L aggregation des matrices d infiltration n est pas geree", then the stop.
[[noreturn]] void stop_on_infiltration_aggregation();

}  // namespace transfer_detail
}  // namespace nolt
