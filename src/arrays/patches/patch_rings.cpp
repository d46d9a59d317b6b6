// Rings of cells around and inside one patch: growing a patch by rings of outside cells,
// shrinking it by rings of border cells, and listing either kind of ring without touching the
// patch. Neighbours are clamped onto the grid coordinate by coordinate, so a step over the
// edge lands on an edge cell and no cell outside the grid is ever visited.
//
// The list being grown is its own frontier: ring r covers the positions appended during ring
// r - 1. Membership is tested in byte grids of nbx x nby cells (i fastest), private to a call.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_support.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

using patch_detail::cell_of_number;
using patch_detail::listed_count;
using patch_detail::listed_patch;

// Offsets (di, dj) of the 4- or 8-neighbour stencil, in the stencil initialisers' order.
struct RING_STENCIL {
  std::array<int32_t, 8> di{};
  std::array<int32_t, 8> dj{};
  int32_t n = 0;
};

RING_STENCIL ring_stencil(bool eight) {
  FILTER_HEADER f;
  if (eight) {
    f.init_filter_8_neighbours();
  } else {
    f.init_filter_4_neighbours();
  }
  RING_STENCIL s;
  s.n = eight ? 8 : 4;
  for (int32_t k = 1; k <= s.n; ++k) {
    s.di[k - 1] = f.neighbours(1, k);
    s.dj[k - 1] = f.neighbours(2, k);
  }
  return s;
}

struct RING_GRID {
  int32_t nbx = 0;
  int32_t nby = 0;
  std::vector<uint8_t> flags;  // one byte per cell, position (j - 1) nbx + i - 1

  RING_GRID(const NOLT_ARRAY& a, uint8_t fill)
      : nbx(std::max(a.nbx, 0)),
        nby(std::max(a.nby, 0)),
        flags(static_cast<size_t>(nbx) * static_cast<size_t>(nby), fill) {}
  uint8_t& at(int32_t i, int32_t j) { return flags[size_t(j - 1) * size_t(nbx) + size_t(i - 1)]; }
  // Every listed cell that lies on the grid takes the flag.
  void mark(const DYNAMIC_LIST_OF_INTEGER& cells, uint8_t flag, int32_t from = 1) {
    for (int32_t p = from; p <= listed_count(cells); ++p) {
      int32_t i = 0, j = 0;
      if (cell_of_number(cells.values(p), nbx, nby, i, j)) at(i, j) = flag;
    }
  }
};

// The cells a use-mask call may take: the first mask layer, or every cell (also when the
// array has no mask).
RING_GRID eligible_cells(const NOLT_ARRAY& a, bool use_mask) {
  if (!use_mask || !a.has_mask()) return RING_GRID(a, 1);
  RING_GRID g(a, 0);
  const int32_t ni = static_cast<int32_t>(std::min<int64_t>(g.nbx, a.mask.size(1)));
  const int32_t nj = static_cast<int32_t>(std::min<int64_t>(g.nby, a.mask.size(2)));
  for (int32_t j = 1; j <= nj; ++j) {
    for (int32_t i = 1; i <= ni; ++i) g.at(i, j) = mask_flag(a.mask(i, j, 1)) ? 1 : 0;
  }
  return g;
}

// Rings of outside cells around `grown`: each taken cell is appended to `grown` (the frontier)
// and, when given, to `out`.
void add_outside_rings(const NOLT_ARRAY& a, DYNAMIC_LIST_OF_INTEGER& grown, int32_t rings,
                       bool use_mask, bool eight, DYNAMIC_LIST_OF_INTEGER* out) {
  if (rings <= 0 || a.nbx < 1 || a.nby < 1) return;
  RING_GRID reached(a, 1);
  reached.mark(grown, 0);
  RING_GRID eligible = eligible_cells(a, use_mask);
  const RING_STENCIL s = ring_stencil(eight);
  int32_t first = 1;
  int32_t last = listed_count(grown);
  for (int32_t r = 1; r <= rings; ++r) {
    for (int32_t p = first; p <= last; ++p) {
      int32_t i = 0, j = 0;
      if (!cell_of_number(grown.values(p), a.nbx, a.nby, i, j)) continue;
      for (int32_t k = 0; k < s.n; ++k) {
        const int32_t ni = std::clamp(i + s.di[k], 1, a.nbx);
        const int32_t nj = std::clamp(j + s.dj[k], 1, a.nby);
        if (reached.at(ni, nj) == 0) continue;
        reached.at(ni, nj) = 0;
        if (eligible.at(ni, nj) == 0) continue;
        const int32_t cell = linear_index_2d(ni, nj, a.nbx);
        add_cell_number(grown, cell);
        if (out != nullptr) add_cell_number(*out, cell);
      }
    }
    first = last + 1;
    last = listed_count(grown);
  }
}

// Rings of border cells taken out of `shrunk`: a cell is a border cell when a clamped
// neighbour lies outside the patch as it stood at the start of the ring. The cells of one ring
// go to `out` (when given) in decreasing list position; the others keep their order.
void remove_border_rings(const NOLT_ARRAY& a, DYNAMIC_LIST_OF_INTEGER& shrunk, int32_t rings,
                         bool eight, DYNAMIC_LIST_OF_INTEGER* out) {
  if (rings <= 0 || a.nbx < 1 || a.nby < 1) return;
  RING_GRID inside(a, 0);
  inside.mark(shrunk, 1);
  const RING_STENCIL s = ring_stencil(eight);
  std::vector<int32_t> removed;
  std::vector<uint8_t> is_border;
  for (int32_t r = 1; r <= rings; ++r) {
    const int32_t n = listed_count(shrunk);
    is_border.assign(static_cast<size_t>(n) + 1, 0);
    removed.clear();
    for (int32_t p = n; p >= 1; --p) {
      int32_t i = 0, j = 0;
      if (!cell_of_number(shrunk.values(p), a.nbx, a.nby, i, j)) continue;
      bool border = false;
      for (int32_t k = 0; k < s.n && !border; ++k) {
        border =
            inside.at(std::clamp(i + s.di[k], 1, a.nbx), std::clamp(j + s.dj[k], 1, a.nby)) == 0;
      }
      if (!border) continue;
      is_border[static_cast<size_t>(p)] = 1;
      removed.push_back(shrunk.values(p));
    }
    // One pass keeps the remaining cells in order: the same list as removing each border
    // position in turn, at a cost linear in the patch.
    int32_t kept = 0;
    for (int32_t p = 1; p <= n; ++p) {
      if (is_border[static_cast<size_t>(p)] == 0) shrunk.values(++kept) = shrunk.values(p);
    }
    shrunk.count = kept;
    for (int32_t cell : removed) {
      int32_t i = 0, j = 0;
      if (cell_of_number(cell, a.nbx, a.nby, i, j)) inside.at(i, j) = 0;
      if (out != nullptr) add_cell_number(*out, cell);
    }
  }
}

// The caller's list, or a new one handed back (increment: the patch's cell count).
DYNAMIC_LIST_OF_INTEGER& ring_output(std::unique_ptr<DYNAMIC_LIST_OF_INTEGER>& cells,
                                     const DYNAMIC_LIST_OF_INTEGER& patch) {
  if (!cells) {
    cells = std::make_unique<DYNAMIC_LIST_OF_INTEGER>();
    cells->init_list_of_integer(patch.count);
  }
  return *cells;
}

}  // namespace

void NOLT_ARRAY::grow_patch(int32_t patch, int32_t rings, bool use_mask) {
  add_outside_rings(*this, listed_patch(*this, patch), rings, use_mask, false, nullptr);
}

void NOLT_ARRAY::shrink_patch(int32_t patch, int32_t rings) {
  remove_border_rings(*this, listed_patch(*this, patch), rings, false, nullptr);
}

void NOLT_ARRAY::extract_patch_border(int32_t patch, int32_t rings, int32_t stencil,
                                      std::unique_ptr<DYNAMIC_LIST_OF_INTEGER>& cells) {
  const DYNAMIC_LIST_OF_INTEGER& p = listed_patch(*this, patch);
  DYNAMIC_LIST_OF_INTEGER& out = ring_output(cells, p);
  DYNAMIC_LIST_OF_INTEGER copy;
  copy.copy_list_of_integer(p);
  remove_border_rings(*this, copy, rings, stencil != 4, &out);
}

void NOLT_ARRAY::extract_patch_surroundings(int32_t patch, int32_t rings, bool use_mask,
                                            int32_t stencil,
                                            std::unique_ptr<DYNAMIC_LIST_OF_INTEGER>& cells) {
  const DYNAMIC_LIST_OF_INTEGER& p = listed_patch(*this, patch);
  DYNAMIC_LIST_OF_INTEGER& out = ring_output(cells, p);
  DYNAMIC_LIST_OF_INTEGER copy;
  copy.copy_list_of_integer(p);
  add_outside_rings(*this, copy, rings, use_mask, stencil != 4, &out);
}

}  // namespace nolt
