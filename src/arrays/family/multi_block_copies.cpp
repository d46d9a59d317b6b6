// Block-by-block copies between multi-block arrays: the masks of a real array's blocks, and
// the geometry that a node numbering takes from any array.

#include <algorithm>
#include <cstdint>

#include "arrays/family/nolt_array.hpp"

namespace nolt {

void NOLT_REAL_MB_2D::copy_masks_real_mb_2d(const NOLT_REAL_MB_2D& other) {
  if (nb_blocks != other.nb_blocks || nb_blocks <= 0) return;
  const int64_t n = std::min<int64_t>({nb_blocks, real_blocks.size(), other.real_blocks.size()});
  for (int64_t b = 1; b <= n; ++b) {
    const NOLT_REAL_2D& from = other.real_blocks(b);
    NOLT_REAL_2D& to = real_blocks(b);
    if (from.has_mask()) {
      to.mask = from.mask;
    } else {
      to.mask = Array3<uint8_t>{};
    }
  }
}

void NOLT_NODES_MB_2D::init_from_array_nodes_mb_2d(const NOLT_ARRAY& source) {
  // Blocks of an earlier geometry would keep their number and headers through the block
  // allocation, which leaves an existing list alone: the node array starts from none.
  integer_blocks.deallocate();
  blocks = Array1<NOLT_ARRAY*>{};
  copy_header_from(source);
  if (source.nb_blocks < 1) {
    nb_blocks = 1;
    allocate_blocks_integer_mb_2d();
    NOLT_INTEGER_2D& block = integer_blocks(1);
    block.nbx = source.nbx;
    block.nby = source.nby;
    block.nbz = source.nbz;
    block.dx = source.dx;
    block.dy = source.dy;
    block.dz = source.dz;
    block.origx = 0.0;
    block.origy = 0.0;
    block.origz = source.origz;
    block.translx = source.translx;
    block.transly = source.transly;
    block.translz = source.translz;
    block.nb_blocks = source.nb_blocks;
  }
  allocate_integer_mb_2d();
}

}  // namespace nolt
