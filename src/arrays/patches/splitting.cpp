// An array too large to be written whole, split into tiles: the blocks of a multi-block real
// array, each at most a given number of columns and rows, together holding every cell of the
// source once, bit for bit.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "arrays/family/nolt_array.hpp"

namespace nolt {

namespace {
// Tiles of at most `largest` cells that cover `count` cells: 1 for a count within the limit.
int64_t tiles_for(int32_t count, int32_t largest) {
  if (count <= largest) return 1;
  return (int64_t{count} + largest - 1) / largest;
}
}  // namespace

void NOLT_REAL_MB_2D::split_into_blocks_real_mb_2d(const NOLT_ARRAY& source, int32_t nbx_max,
                                                   int32_t nby_max) {
  if (typeid(source) != typeid(NOLT_REAL_2D) || nbx_max < 1 || nby_max < 1) return;
  const auto& s = static_cast<const NOLT_REAL_2D&>(source);
  // Values that do not hold the header's cells cannot be tiled.
  if (s.nbx < 0 || s.nby < 0 || s.values.size(1) != s.nbx || s.values.size(2) != s.nby) return;
  const int64_t tx = tiles_for(s.nbx, nbx_max);
  const int64_t ty = tiles_for(s.nby, nby_max);
  // Block origins are offsets from the array's origin (as the multi-block files hold them):
  // the tiled array keeps the source's origin and translation, so that every tile lies where
  // its cells lay in the source.
  HEADER_NOLT_ARRAY h;
  h.reset_header();
  h.origx = s.origx;
  h.origy = s.origy;
  h.translx = s.translx;
  h.transly = s.transly;
  h.nb_blocks = static_cast<int32_t>(tx * ty);
  h.block_headers.allocate(h.nb_blocks);
  const auto width = [&](int64_t c) {
    return static_cast<int32_t>(c < tx ? nbx_max : s.nbx - (tx - 1) * nbx_max);
  };
  const auto height = [&](int64_t r) {
    return static_cast<int32_t>(r < ty ? nby_max : s.nby - (ty - 1) * nby_max);
  };
  for (int64_t r = 1; r <= ty; ++r) {
    for (int64_t c = 1; c <= tx; ++c) {
      HEADER_NOLT_GENERIC& b = h.block_headers((r - 1) * tx + c);
      b.nbx = width(c);
      b.nby = height(r);
      b.dx = s.dx;
      b.dy = s.dy;
      // The cell offset first, in integers, then times the cell size.
      b.origx = static_cast<double>((c - 1) * nbx_max) * s.dx;
      b.origy = static_cast<double>((r - 1) * nby_max) * s.dy;
    }
  }
  init_from_header_real_mb_2d(h);
  free_header_storage(h);
  for (int64_t r = 1; r <= ty; ++r) {
    for (int64_t c = 1; c <= tx; ++c) {
      NOLT_REAL_2D& block = real_blocks((r - 1) * tx + c);
      const int64_t i0 = (c - 1) * nbx_max;
      const int64_t j0 = (r - 1) * nby_max;
      if (block.nbx < 1) continue;
      for (int32_t j = 1; j <= block.nby; ++j) {
        // One row of the tile is a run of the source's row: copied as bytes, so that every
        // value, a no-data pattern included, arrives unchanged.
        std::memcpy(&block.values(1, j), &s.values(i0 + 1, j0 + j),
                    static_cast<size_t>(block.nbx) * sizeof(float));
      }
    }
  }
}

}  // namespace nolt
