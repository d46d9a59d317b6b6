#pragma once
// Grid headers: the description of a regular grid (cell counts, cell sizes, origin of the
// lower-left corner of cell (1, 1) in the grid's own frame, translation to world coordinates),
// the header of a multi-block grid with one header per block, the index window that one grid
// covers in another, and the parameter record of cell selections and patch searches with its
// neighbour stencil.
//
// Cells are 1-based, i along x, j along y (k along z); cell (i, j) spans
// [origx + (i-1)dx, origx + i dx] x [origy + (j-1)dy, origy + j dy]. World coordinates add the
// translation. No conversion checks that an index lies inside the grid.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"

namespace nolt {

// Copies the twelve geometry fields (the three counts, cell sizes, origins and translations)
// between any two records that carry them under these names: headers and arrays alike.
template <class To, class From>
void copy_grid_geometry(To& to, const From& from) {
  to.nbx = from.nbx;
  to.nby = from.nby;
  to.nbz = from.nbz;
  to.dx = from.dx;
  to.dy = from.dy;
  to.dz = from.dz;
  to.origx = from.origx;
  to.origy = from.origy;
  to.origz = from.origz;
  to.translx = from.translx;
  to.transly = from.transly;
  to.translz = from.translz;
}

// The geometry and the block count: what a header says of a grid, block headers aside.
template <class To, class From>
void copy_grid_header(To& to, const From& from) {
  copy_grid_geometry(to, from);
  to.nb_blocks = from.nb_blocks;
}

// The rectangle that covers a set of grids, each of nbx x nby cells of dx x dy laid from its
// lower-left corner. It starts from the bounds its owner gives an empty set.
struct GridBounds {
  double left;
  double bottom;
  double right;
  double top;

  void cover(double x, double y, int32_t nbx, int32_t nby, double dx, double dy) {
    left = std::min(left, x);
    bottom = std::min(bottom, y);
    right = std::max(right, x + nbx * dx);
    top = std::max(top, y + nby * dy);
  }
};

// Index window of one grid under another: three ranges, first and last index of each; an
// empty range has first 0 and last -1.
struct INCLUDED_AREA {
  int32_t i_first = 0;
  int32_t i_last = -1;
  int32_t j_first = 0;
  int32_t j_last = -1;
  int32_t k_first = 0;
  int32_t k_last = -1;
};

// All three ranges empty.
void reset_included_area(INCLUDED_AREA& area);

class HEADER_NOLT_GENERIC {
 public:
  int32_t nbx = 0;
  int32_t nby = 0;
  int32_t nbz = 0;  // 0 or 1 for 2D grids
  double dx = 0.0;
  double dy = 0.0;
  double dz = 0.0;
  double origx = 0.0;
  double origy = 0.0;
  double origz = 0.0;
  double translx = 0.0;
  double transly = 0.0;
  double translz = 0.0;
  bool header_flag = false;  // copied and cleared with the header, given no meaning here
  int32_t nb_blocks = 0;     // 0 for a single-block grid

  virtual ~HEADER_NOLT_GENERIC() = default;

  // Every field of source (counts, the nine reals, header_flag, nb_blocks); never the block
  // headers of a HEADER_NOLT_ARRAY.
  virtual void copy_header(const HEADER_NOLT_GENERIC& source);
  // Cell of the point (x, y[, z]). With translate, the translation is first subtracted from the
  // caller's coordinates, in place. k (which needs z) is computed when asked for.
  virtual void get_indices_from_coordinates(double& x, double& y, double* z, int32_t& i, int32_t& j,
                                            int32_t* k, bool translate = false) const;
  // Centre of cell (i, j[, k]); z is computed when k is given and z asked for. With translate,
  // the translation is added.
  virtual void get_coordinates_from_indices(int32_t i, int32_t j, std::optional<int32_t> k,
                                            double& x, double& y, double* z,
                                            bool translate = false) const;
  // The cells of `other` that lie under this grid (world coordinates of both).
  virtual INCLUDED_AREA find_included_area(const HEADER_NOLT_GENERIC& other,
                                           bool adjust = true) const;
  // Four x then four y, counter-clockwise from the lower-left corner.
  virtual void get_header_corners(std::array<double, 8>& corners, bool translate) const;

  // Plane forms of the two conversions.
  void get_indices_from_coordinates(double& x, double& y, int32_t& i, int32_t& j,
                                    bool translate = false) const {
    get_indices_from_coordinates(x, y, nullptr, i, j, nullptr, translate);
  }
  void get_coordinates_from_indices(int32_t i, int32_t j, double& x, double& y,
                                    bool translate = false) const {
    get_coordinates_from_indices(i, j, std::nullopt, x, y, nullptr, translate);
  }
};

class HEADER_NOLT_ARRAY : public HEADER_NOLT_GENERIC {
 public:
  // One header per block, in block order; filled by get_header of a multi-block array. Owned
  // by the record: release with free_header_storage.
  Array1<HEADER_NOLT_GENERIC> block_headers;

  // Counts and nb_blocks 0, the nine reals 0, header_flag false; block_headers are kept.
  virtual void reset_header();
};

// Releases the block headers when they are allocated.
void free_header_storage(HEADER_NOLT_ARRAY& header);

// The rule of find_included_area: the cells of grid b under grid a, with a's corner cells given
// as world points (xa1, ya1) = centre of cell (1, 1) and (xa2, ya2) = centre of its last cell.
// `clip` limits the recomputed first and last indices to 1..count; `adjust` aligns the first
// index on a's cells when they are larger than b's. Shared by the headers and the arrays.
INCLUDED_AREA included_area_rule(const HEADER_NOLT_GENERIC& a, const HEADER_NOLT_GENERIC& b,
                                 double xa1, double ya1, double xa2, double ya2, bool clip,
                                 bool adjust);

// Parameter record of a cell selection (comparison code and one operand per element kind) or
// of a patch search (mode, threshold, value classes, start cells), with a neighbour stencil.
class FILTER_HEADER {
 public:
  int32_t filter_code = 0;    // comparison 1..6 of a selection, or the mode of a patch search
  int32_t int_value = 0;      // operand of 32-bit integer and 4-byte logical arrays
  float real_value = 0.0f;    // operand of real arrays; class width of a patch search
  double double_value = 0.0;  // operand of 64-bit real arrays
  int64_t int8_value = 0;     // operand of 64-bit integer arrays
  int32_t nb_classes = 0;     // value classes of a patch search (0: from the class width)
  float class_offset = 0.0f;
  Array2<int32_t> start_cells;  // 2 x n: (i, j) of each start cell
  int32_t nb_neighbours = 0;
  Array2<int32_t> neighbours;  // d x nb_neighbours offsets, d = 2 or 3
  // Mask growing: passes (> 0 grow, < 0 shrink), value and mode of the filling.
  int32_t grow_passes = 0;
  float fill_value = 0.0f;
  int32_t fill_mode = 0;
  int32_t statistic_code = 0;  // statistic of the patch statistics (1 = mean)

  virtual ~FILTER_HEADER() = default;

  virtual void init_filter_4_neighbours();
  virtual void init_filter_6_neighbours();
  virtual void init_filter_8_neighbours();
  virtual void init_filter_26_neighbours();
};

}  // namespace nolt
