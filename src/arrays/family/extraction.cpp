// Index window of a rectangle, new arrays cut on a window, and the extent of a multi-block
// array's blocks.

#include <algorithm>
#include <cmath>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header.hpp"
#include "core/console/console.hpp"
#include "core/numerics/grid_geometry.hpp"

namespace nolt {

namespace {
// Window tolerance: 1e-6 held as a 32-bit real, in coordinate units.
const double window_tolerance = static_cast<double>(1e-6f);
}  // namespace

void NOLT_ARRAY::extract_sub_array(const HEADER_NOLT_GENERIC& window,
                                   std::array<int32_t, 4>& indices) const {
  const double eps = window_tolerance;
  const double x0 = window.origx;
  const double y0 = window.origy;
  const double x1 = x0 + window.dx;
  const double y1 = y0 + window.dy;
  // Written as the window lying inside, so that a corner or size that is not a number is
  // rejected too instead of giving indices far outside the array.
  const bool inside = origx - eps <= x0 && origy - eps <= y0 && x1 <= nbx * dx + origx + eps &&
                      y1 <= nby * dy + origy + eps;
  if (!inside) {
    write_list() << "sous-matrice en dehors de la matrice";
    return;
  }
  int32_t i1 = coordinate_to_index(x0, origx, dx);
  int32_t j1 = coordinate_to_index(y0, origy, dy);
  int32_t i2 = coordinate_to_index(x1, origx, dx);
  int32_t j2 = coordinate_to_index(y1, origy, dy);
  // A cell that the window only touches along an edge is left out, on whichever side of the
  // edge rounding has put the coordinate.
  if (std::fabs(index_to_coordinate(i1, origx, dx) + dx / 2.0 - x0) < eps) ++i1;
  if (std::fabs(index_to_coordinate(j1, origy, dy) + dy / 2.0 - y0) < eps) ++j1;
  if (std::fabs(index_to_coordinate(i2, origx, dx) - dx / 2.0 - x1) < eps) --i2;
  if (std::fabs(index_to_coordinate(j2, origy, dy) - dy / 2.0 - y1) < eps) --j2;
  indices = {i1, i2, j1, j2};
}

void NOLT_ARRAY::compute_blocks_extent() {
  if (nb_blocks < 1) return;
  GridBounds box{1e30, 1e30, -1e30, -1e30};
  const int64_t n = std::min<int64_t>(nb_blocks, blocks.size());
  for (int64_t b = 1; b <= n; ++b) {
    const NOLT_ARRAY* block = blocks(b);
    if (block == nullptr) continue;
    box.cover(origx + block->origx, origy + block->origy, block->nbx, block->nby, block->dx,
              block->dy);
  }
  origx = box.left;
  origy = box.bottom;
  dx = box.right - box.left;
  dy = box.top - box.bottom;
  nbx = 1;
  nby = 1;
  nbz = 0;
  dz = 0.0;
  origz = 0.0;
  translz = 0.0;
}

namespace {

// Header of the window's cells (i1..i2, j1..j2) in the source's frame, then zero values and the
// source values there. A window that was rejected leaves the empty range (1, 0, 1, 0): the new
// array then has no cell. A window drawn right to left or top to bottom gives a last index below
// the first, an empty range too: its count is 0, not the negative difference, so that the new
// header never claims fewer than no cells.
template <class A>
std::array<int32_t, 4> cut_window(const A& source, A& cut, const HEADER_NOLT_GENERIC& window) {
  std::array<int32_t, 4> w{1, 0, 1, 0};
  source.extract_sub_array(window, w);
  const auto [i1, i2, j1, j2] = w;
  cut.nbx = std::max(0, i2 - i1 + 1);
  cut.nby = std::max(0, j2 - j1 + 1);
  cut.dx = source.dx;
  cut.dy = source.dy;
  cut.origx = source.origx + (i1 - 1) * source.dx;
  cut.origy = source.origy + (j1 - 1) * source.dy;
  cut.allocate();
  for (int32_t j = std::max(j1, 1); j <= j2 && j <= source.values.size(2); ++j) {
    for (int32_t i = std::max(i1, 1); i <= i2 && i <= source.values.size(1); ++i) {
      cut.values(i - i1 + 1, j - j1 + 1) = source.values(i, j);
    }
  }
  return w;
}

void copy_mask_window(const NOLT_ARRAY& source, NOLT_ARRAY& cut, const std::array<int32_t, 4>& w) {
  const auto [i1, i2, j1, j2] = w;
  for (int32_t j = std::max(j1, 1); j <= j2 && j <= source.mask.size(2); ++j) {
    for (int32_t i = std::max(i1, 1); i <= i2 && i <= source.mask.size(1); ++i) {
      cut.mask(i - i1 + 1, j - j1 + 1, 1) = source.mask(i, j, 1);
    }
  }
}

}  // namespace

std::unique_ptr<NOLT_REAL_2D> NOLT_REAL_2D::init_like_real_2d(const HEADER_NOLT_GENERIC& window) {
  auto cut = std::make_unique<NOLT_REAL_2D>();
  const std::array<int32_t, 4> w = cut_window(*this, *cut, window);
  cut->reset_mask();
  if (mask.is_allocated()) {
    copy_mask_window(*this, *cut, w);
  } else {
    // Without a mask of its own the source counts every cell as selected.
    for (int64_t j = 1; j <= cut->mask.size(2); ++j) {
      for (int64_t i = 1; i <= cut->mask.size(1); ++i) cut->mask(i, j, 1) = mask_true;
    }
  }
  return cut;
}

std::unique_ptr<NOLT_LOGICAL4_2D> NOLT_LOGICAL4_2D::init_like_logical4_2d(
    const HEADER_NOLT_GENERIC& window) {
  auto cut = std::make_unique<NOLT_LOGICAL4_2D>();
  const std::array<int32_t, 4> w = cut_window(*this, *cut, window);
  if (mask.is_allocated()) {
    cut->reset_mask();
    copy_mask_window(*this, *cut, w);
  }
  return cut;
}

}  // namespace nolt
