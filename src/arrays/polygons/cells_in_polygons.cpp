// The cells of a gridded array inside a polygon: covered areas of a real array, flags of a
// 4-byte logical array and selections in any array's mask. One inclusion rule serves them all:
// a cell is inside when its centre lies within 1e-8 of a stretch of its row's centre line that
// lies inside the polygon; the stretches come from one scan of the rows' crossings, so the cost
// grows with the rows plus the crossings, never the cells times the vertices.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "arrays/polygons/polygon_cells.hpp"
#include "vectors/grid/vectors_on_grids.hpp"

namespace nolt {

namespace {

// The array's grid with its origin moved by the shift: the grid moves, not the polygon.
HEADER_NOLT_ARRAY working_header(const NOLT_ARRAY& array, double shift_x, double shift_y) {
  HEADER_NOLT_ARRAY h = array.get_header();
  HEADER_NOLT_ARRAY w;
  w.copy_header(h);
  free_header_storage(h);
  w.origx += shift_x;
  w.origy += shift_y;
  return w;
}

bool polygon_usable(const VECTOR& polygon) { return polygon.used && polygon.closed; }

// A run of n cells set to v, a block of them at a time: the plain loop of one value a cell is
// not vectorised at the optimisation level of the build, and runs are the fill's whole work.
template <class T>
void fill_run(T* p, int64_t n, T v) {
  constexpr int64_t block = 32 / sizeof(T);
  T values[block];
  std::fill_n(values, block, v);
  for (; n >= block; n -= block, p += block) std::memcpy(p, values, sizeof values);
  std::fill_n(p, n, v);
}

}  // namespace

void NOLT_REAL_2D::find_cells_in_vector_real_2d(VECTOR& polygon, double shift_x, double shift_y,
                                                std::optional<float> value, bool fill_inside,
                                                bool fractional, bool reset) {
  if (!polygon_usable(polygon)) return;
  const HEADER_NOLT_ARRAY grid = working_header(*this, shift_x, shift_y);
  const float w = static_cast<float>(dx * dy);
  if (!values.is_allocated() || nbx < 1 || nby < 1) return;
  if (reset) std::fill(values.begin(), values.end(), 0.0f);
  if (fill_inside) {
    scan_cells_inside_vector(polygon, grid, [&](int32_t j, int32_t first, int32_t last) {
      if (first > last) return;
      // Column-major storage: the run is contiguous.
      fill_run(&values(first, j), int64_t{last} - first + 1, w);
    });
  }
  if (fractional) add_covered_areas(*this, polygon, grid, w);
  if (!value) return;
  if (fractional) {
    const float factor = *value / w;
    for (float& v : values) v *= factor;
  } else {
    for (float& v : values) {
      if (v == w) v = *value;
    }
  }
}

void NOLT_LOGICAL4_2D::find_cells_in_vector_logical4_2d(VECTOR& polygon, double shift_x,
                                                        double shift_y) {
  if (!polygon_usable(polygon)) return;
  const HEADER_NOLT_ARRAY grid = working_header(*this, shift_x, shift_y);
  if (!values.is_allocated() || nbx < 1 || nby < 1) return;
  std::fill(values.begin(), values.end(), logical4_false);
  scan_cells_inside_vector(polygon, grid, [&](int32_t j, int32_t first, int32_t last) {
    if (first > last) return;
    fill_run(&values(first, j), int64_t{last} - first + 1, logical4_true);
  });
}

void NOLT_ARRAY::mask_cells_inside_vector(VECTOR& polygon, double shift_x, double shift_y,
                                          bool keep) {
  if (nb_blocks != 0) {
    // Each block's origin is an offset from this array's: shifted by it, the block's grid
    // lies in the polygon's frame.
    for (int32_t b = 1; b <= nb_blocks && b <= blocks.size(); ++b) {
      if (blocks(b) != nullptr) blocks(b)->mask_cells_inside_vector(polygon, origx, origy, keep);
    }
    return;
  }
  const HEADER_NOLT_ARRAY grid = working_header(*this, shift_x, shift_y);
  const bool intersect = keep && has_mask();
  if (!intersect) reset_mask();
  if (!has_mask() || nbx < 1 || nby < 1) return;
  if (!intersect) {
    scan_cells_inside_vector(polygon, grid, [&](int32_t j, int32_t first, int32_t last) {
      if (first <= last) std::fill(&mask(first, j, 1), &mask(last, j, 1) + 1, mask_true);
    });
    return;
  }
  // The selection made afresh on the first layer, then and-ed into every layer of the mask.
  Array2<uint8_t> inside(nbx, nby);
  std::fill(inside.begin(), inside.end(), mask_false);
  scan_cells_inside_vector(polygon, grid, [&](int32_t j, int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; ++i) inside(i, j) = mask_true;
  });
  for (int64_t k = 1; k <= mask.size(3); ++k) {
    for (int32_t j = 1; j <= nby && j <= mask.size(2); ++j) {
      for (int32_t i = 1; i <= nbx && i <= mask.size(1); ++i) {
        const bool both = mask_flag(mask(i, j, k)) && k == 1 && mask_flag(inside(i, j));
        mask(i, j, k) = both ? mask_true : mask_false;
      }
    }
  }
}

}  // namespace nolt
