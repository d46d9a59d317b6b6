// Exchange of the x and y axes of a real array: values, mask and header.

#include <algorithm>
#include <utility>

#include "arrays/family/nolt_array.hpp"

namespace nolt {

void NOLT_REAL_2D::transpose_real_2d() {
  const int32_t old_nx = nbx;
  const int32_t old_ny = nby;
  const bool had_mask = mask.is_allocated();
  // Values and mask bytes move bit for bit.
  Array2<float> swapped;
  if (values.is_allocated()) {
    swapped.allocate(values.size(2), values.size(1));
    for (int64_t j = 1; j <= values.size(2); ++j) {
      for (int64_t i = 1; i <= values.size(1); ++i) swapped(j, i) = values(i, j);
    }
  }
  const int64_t mx = had_mask ? std::min<int64_t>(std::max(old_nx, 1), mask.size(1)) : 0;
  const int64_t my = had_mask ? std::min<int64_t>(std::max(old_ny, 1), mask.size(2)) : 0;
  Array2<uint8_t> swapped_mask;
  if (had_mask) {
    swapped_mask.allocate(my, mx);
    for (int64_t j = 1; j <= my; ++j) {
      for (int64_t i = 1; i <= mx; ++i) swapped_mask(j, i) = mask(i, j, 1);
    }
  }

  if (old_nx == old_ny) {
    if (values.is_allocated()) values = std::move(swapped);
    if (had_mask) {
      for (int64_t j = 1; j <= swapped_mask.size(2) && j <= mask.size(2); ++j) {
        for (int64_t i = 1; i <= swapped_mask.size(1) && i <= mask.size(1); ++i) {
          mask(i, j, 1) = swapped_mask(i, j);
        }
      }
    }
  } else {
    std::swap(nbx, nby);
    allocate_real_2d();
    for (int64_t j = 1; j <= swapped.size(2) && j <= values.size(2); ++j) {
      for (int64_t i = 1; i <= swapped.size(1) && i <= values.size(1); ++i) {
        values(i, j) = swapped(i, j);
      }
    }
    if (had_mask) {
      mask.deallocate();
      allocate_mask();  // new counts, every flag false
      for (int64_t j = 1; j <= swapped_mask.size(2) && j <= mask.size(2); ++j) {
        for (int64_t i = 1; i <= swapped_mask.size(1) && i <= mask.size(1); ++i) {
          mask(i, j, 1) = swapped_mask(i, j);
        }
      }
    }
  }
  std::swap(dx, dy);
  std::swap(origx, origy);
  std::swap(translx, transly);
}

}  // namespace nolt
