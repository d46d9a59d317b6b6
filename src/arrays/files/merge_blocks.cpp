// Assembly of a multi-block real array from single-block real arrays and the blocks of other
// multi-block real arrays: every block is a copy, nothing is resampled, blocks may overlap.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header.hpp"

namespace nolt {

void NOLT_REAL_MB_2D::merge_blocks_real_mb_2d(const std::vector<NOLT_REAL_2D>* arrays,
                                              DYNAMIC_LIST_OF_NOLT_ARRAY* list) {
  // Arrays to copy, in the block order of the result; references only (the inputs stay).
  std::vector<const NOLT_REAL_2D*> collected;
  if (arrays != nullptr) {
    for (const NOLT_REAL_2D& a : *arrays) collected.push_back(&a);
  }
  if (list != nullptr) {
    for (int32_t e = 1; e <= list->count; ++e) {
      const NOLT_ARRAY_PTR& entry = list->entries(e);
      if (!entry.active || entry.array == nullptr) continue;
      if (const auto* single = dynamic_cast<const NOLT_REAL_2D*>(entry.array)) {
        collected.push_back(single);
      } else if (const auto* multi = dynamic_cast<const NOLT_REAL_MB_2D*>(entry.array)) {
        const int64_t n = std::min<int64_t>(multi->nb_blocks, multi->real_blocks.size());
        for (int64_t b = 1; b <= n; ++b) collected.push_back(&multi->real_blocks(b));
      }
      // Entries of other element types take no part.
    }
  }
  const auto n = static_cast<int32_t>(collected.size());

  // Blocks of this very array given as input are copied aside first: the new block list takes
  // their place.
  Array1<NOLT_REAL_2D> own_blocks;
  const NOLT_REAL_2D* own_first = real_blocks.data();
  const NOLT_REAL_2D* own_end = own_first + real_blocks.size();
  for (const NOLT_REAL_2D*& a : collected) {
    if (own_first == nullptr || a < own_first || a >= own_end) continue;
    if (!own_blocks.is_allocated()) own_blocks = real_blocks;
    a = own_blocks.data() + (a - own_first);
  }

  // World extents of the collected arrays.
  const double largest = std::numeric_limits<double>::max();
  const double infinity = std::numeric_limits<double>::infinity();
  GridBounds box{largest, largest, -infinity, -infinity};
  for (const NOLT_REAL_2D* a : collected) {
    box.cover(a->origx + a->translx, a->origy + a->transly, a->nbx, a->nby, a->dx, a->dy);
  }

  // One cell over the bounding box. Without any array: origin at the largest finite real and
  // cell sizes of minus infinity (minus infinity less the largest real).
  origx = box.left;
  origy = box.bottom;
  origz = 0.0;
  dx = box.right - box.left;
  dy = box.top - box.bottom;
  dz = 0.0;
  nbx = 1;
  nby = 1;
  nbz = 0;
  translx = 0.0;
  transly = 0.0;
  translz = 0.0;
  nb_blocks = n;
  // The origin moves into the translation: origin (0, 0), translation the lower-left corner.
  set_translation(origx, origy);
  storage_type = 3;
  allocate_blocks();

  for (int32_t b = 1; b <= n; ++b) {
    const NOLT_REAL_2D& a = *collected[static_cast<size_t>(b - 1)];
    NOLT_REAL_2D& block = real_blocks(b);
    block.copy_header_from(a);
    // The block's origin becomes the world origin of the array it copies ...
    block.set_translation(0.0, 0.0);
    block.storage_type = 1;
    // ... then its offset from this array's world origin.
    block.origx = block.origx - origx - translx;
    block.origy = block.origy - origy - transly;
    block.allocate_real_2d();
    if (a.values.is_allocated()) {
      block.values = a.values;
    } else {
      block.values.deallocate();
    }
  }
}

}  // namespace nolt
