#pragma once
// Grids for the fast-marching tests.

#include <functional>
#include <memory>

#include "arrays/family/nolt_array.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"

namespace nolt::test {

// A nbx x nby array of cell size h at the origin, code(i, j) in each cell.
inline NOLT_REAL_2D code_array(int32_t nbx, int32_t nby, double h,
                               const std::function<int(int32_t, int32_t)>& code,
                               double ox = 0.0, double oy = 0.0) {
  NOLT_REAL_2D a;
  HEADER_NOLT_ARRAY header;
  header.nbx = nbx;
  header.nby = nby;
  header.dx = h;
  header.dy = h;
  header.origx = ox;
  header.origy = oy;
  a.init_from_header_real_2d(header);
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = static_cast<float>(code(i, j));
  }
  return a;
}

// An initialised and linked grid over the codes.
inline std::unique_ptr<FAST_MARCHING> linked_grid(
    int32_t nbx, int32_t nby, double h, const std::function<int(int32_t, int32_t)>& code,
    std::optional<bool> with_extension = std::nullopt,
    std::optional<bool> with_threshold = std::nullopt) {
  auto grid = std::make_unique<FAST_MARCHING>();
  grid->initialise_fast_marching(code_array(nbx, nby, h, code), with_extension, with_threshold);
  grid->create_links();
  return grid;
}

// The node of cell (i, j); null for a cell without one.
inline FMM_NODE* node_at(FAST_MARCHING& grid, int32_t i, int32_t j) {
  const int32_t m = grid.node_numbers.get_value_at_ij_nodes_mb_2d(i, j);
  return m > 0 ? grid.nodes_by_code(1)(m) : nullptr;
}

}  // namespace nolt::test
