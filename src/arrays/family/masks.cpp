// Values from the mask, selections from patches and vertices, and the window copy between two
// real arrays.

#include <algorithm>

#include "arrays/family/nolt_array.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {
// Extent of the cells that both the values and the first mask layer hold.
int32_t common(int64_t a, int64_t b) { return static_cast<int32_t>(std::min(a, b)); }
}  // namespace

void NOLT_REAL_2D::set_values_from_mask_real_2d(std::optional<float> value) {
  if (!values.is_allocated() || !mask.is_allocated()) return;
  const float v = value.value_or(1.0f);
  // -99999 keeps the selected values; any other value, NaN included, replaces them.
  const bool keep_selected = v == -99999.0f;
  const int32_t ni = common(std::min<int64_t>(nbx, values.size(1)), mask.size(1));
  const int32_t nj = common(std::min<int64_t>(nby, values.size(2)), mask.size(2));
  for (int32_t j = 1; j <= nj; ++j) {
    for (int32_t i = 1; i <= ni; ++i) {
      const bool selected = mask_flag(mask(i, j, 1));
      if (!selected) {
        values(i, j) = 0.0f;
      } else if (!keep_selected) {
        values(i, j) = v;
      }
    }
  }
}

void NOLT_REAL_2D::mask_patches_real_2d(int32_t count, const Array1<int32_t>& patch_numbers,
                                        bool invert) {
  if (!mask.is_allocated()) reset_mask();
  if (!mask.is_allocated()) return;
  const int32_t mi = static_cast<int32_t>(mask.size(1));
  const int32_t mj = static_cast<int32_t>(mask.size(2));
  for (int32_t j = 1; j <= mj; ++j) {
    for (int32_t i = 1; i <= mi; ++i) mask(i, j, 1) = mask_false;
  }
  const int64_t last = std::min<int64_t>(count, patch_numbers.ubound());
  for (int64_t k = patch_numbers.lbound(); k <= last; ++k) {
    const int32_t p = patch_numbers(k);
    if (!patches || p < 1 || p > patches->count) continue;
    const DYNAMIC_LIST_OF_INTEGER& patch = patches->members(p);
    int32_t w = patch.row_length;
    if (w < 1) w = nbx;
    if (w < 1) continue;
    for (int32_t n = 1; n <= patch.count; ++n) {
      int32_t i = 0, j = 0;
      split_linear_index_2d(patch.values(n), w, i, j);
      if (i >= 1 && i <= mi && j >= 1 && j <= mj) mask(i, j, 1) = mask_true;
    }
  }
  if (invert) {
    for (uint8_t& flag : mask) flag = mask_flag(flag) ? mask_false : mask_true;
  }
}

void NOLT_REAL_2D::mask_cells_at_vertices_real_2d(const DYNAMIC_LIST_OF_VERTEX& vertices) {
  if (!mask.is_allocated()) reset_mask();
  if (!mask.is_allocated()) return;
  for (int32_t n = 1; n <= vertices.count; ++n) {
    const VERTEX* vertex = vertices.items(n);
    if (vertex == nullptr) continue;
    double x = vertex->x;
    double y = vertex->y;
    int32_t i = 0, j = 0;
    get_ij_from_xy(x, y, i, j);
    // A vertex off the grid selects nothing.
    if (i >= 1 && i <= mask.size(1) && j >= 1 && j <= mask.size(2)) mask(i, j, 1) = mask_true;
  }
}

void NOLT_REAL_2D::copy_values_between_points_real_2d(NOLT_REAL_2D& target, double& x1, double& x2,
                                                      double& y1, double& y2, double window_dx,
                                                      double window_dy) {
  if (window_dx != dx || window_dy != dy) return;
  int32_t i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  double px = x1, py = y1;
  get_ij_from_xy(px, py, i1, j1);
  px = x2;
  py = y2;
  get_ij_from_xy(px, py, i2, j2);
  i1 = std::max(1, i1);
  j1 = std::max(1, j1);
  i2 = std::min(nbx, i2);
  j2 = std::min(nby, j2);
  get_xy_from_ij(i1, j1, x1, y1);
  get_xy_from_ij(i2, j2, x2, y2);
  x1 -= dx / 2.0;
  y1 -= dy / 2.0;

  HEADER_NOLT_ARRAY h;
  h.reset_header();
  // A window wholly off the grid, or one whose second corner lies before its first (the extent
  // of an empty patch, whose indices lie at the ends of the integer range), holds no cell: not
  // a negative or wrapped count.
  h.nbx = static_cast<int32_t>(std::max<int64_t>(0, int64_t{i2} - i1 + 1));
  h.nby = static_cast<int32_t>(std::max<int64_t>(0, int64_t{j2} - j1 + 1));
  h.dx = dx;
  h.dy = dy;
  h.origx = x1;
  h.origy = y1;
  target.init_from_header_real_2d(h);
  for (int32_t j = j1; j <= j2; ++j) {
    if (j > values.size(2)) break;
    for (int32_t i = i1; i <= i2; ++i) {
      if (i > values.size(1)) break;
      target.values(i - i1 + 1, j - j1 + 1) = values(i, j);
    }
  }
  free_header_storage(h);
}

}  // namespace nolt
