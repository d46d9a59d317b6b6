// Mask files, the growing and shrinking of selected cells by a neighbour stencil, and the
// distinct values of the selected cells.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// Passes of growing (passes > 0) or shrinking (passes < 0) of the set cells of an ni x nj
// grid; flag(i, j) reads a cell, each pass judges every cell on the flags as they stood at the
// pass's start and writes them back at its end. Neighbours are the stencil's offsets with each
// coordinate clamped onto the grid. grown(i, j, was_set) is told of each cell that a pass
// sets, was_set reading the flags at the pass's start; cleared(i, j) of each cell it clears.
template <class Flag, class Store, class Grown, class Cleared>
void grow_flags(int32_t ni, int32_t nj, const FILTER_HEADER& stencil, Flag flag, Store store,
                Grown grown, Cleared cleared) {
  const int32_t passes = stencil.grow_passes;
  const Array2<int32_t>& o = stencil.neighbours;
  if (passes == 0 || ni < 1 || nj < 1 || !o.is_allocated() || o.size(1) < 2) return;
  // The stencil's own count of neighbours, within the offsets it holds.
  const int64_t n = std::clamp<int64_t>(stencil.nb_neighbours, 0, o.size(2));
  const auto at = [ni](int32_t i, int32_t j) { return static_cast<size_t>(j - 1) * ni + (i - 1); };
  std::vector<uint8_t> start(static_cast<size_t>(ni) * nj);
  std::vector<uint8_t> work;
  const auto was_set = [&](int32_t i, int32_t j) { return start[at(i, j)] != 0; };
  const auto neighbour = [&](int32_t i, int32_t j, int64_t k, int32_t& mi, int32_t& mj) {
    mi = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{i} + o(o.lbound(1), o.lbound(2) + k), 1, ni));
    mj = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{j} + o(o.lbound(1) + 1, o.lbound(2) + k), 1, nj));
  };
  for (int32_t pass = 1; pass <= std::abs(static_cast<int64_t>(passes)); ++pass) {
    for (int32_t j = 1; j <= nj; ++j) {
      for (int32_t i = 1; i <= ni; ++i) start[at(i, j)] = flag(i, j) ? 1 : 0;
    }
    work = start;
    for (int32_t j = 1; j <= nj; ++j) {
      for (int32_t i = 1; i <= ni; ++i) {
        if (!was_set(i, j)) continue;
        for (int64_t k = 0; k < n; ++k) {
          int32_t mi = 0, mj = 0;
          neighbour(i, j, k, mi, mj);
          if (passes < 0) {
            if (!was_set(mi, mj)) {
              work[at(i, j)] = 0;
              cleared(i, j);
              break;
            }
          } else if (!was_set(mi, mj) && work[at(mi, mj)] == 0) {
            work[at(mi, mj)] = 1;
            grown(mi, mj, was_set, neighbour, n);
          }
        }
      }
    }
    for (int32_t j = 1; j <= nj; ++j) {
      for (int32_t i = 1; i <= ni; ++i) store(i, j, work[at(i, j)] != 0);
    }
  }
}

}  // namespace

void NOLT_ARRAY::write_mask_file(std::string_view name) {
  const std::string target = clean_text(name) + ".napbino";
  const bool multi_block = nb_blocks > 0;
  const int64_t n = multi_block ? std::min<int64_t>(nb_blocks, blocks.size()) : 0;
  // Nothing to write without a mask (of the first block, for a multi-block array).
  if (multi_block ? (n < 1 || blocks(1) == nullptr || !blocks(1)->has_mask()) : !has_mask()) {
    return;
  }
  WholeFile file;
  if (!file.open(target)) stop("Error opening file: " + target);
  if (!multi_block) {
    file.write(mask.data(), static_cast<size_t>(mask.size()));
  } else {
    for (int64_t b = 1; b <= n; ++b) {
      const NOLT_ARRAY* block = blocks(b);
      if (block != nullptr && block->has_mask()) {
        file.write(block->mask.data(), static_cast<size_t>(block->mask.size()));
        continue;
      }
      // A block without a mask takes the place of a mask of cleared flags, so that the blocks
      // after it stay where a reader looks for them.
      const int64_t bytes = block == nullptr
                                ? 0
                                : int64_t{std::max(block->nbx, 1)} * std::max(block->nby, 1) *
                                      std::max(block->nbz, 1);
      const std::vector<uint8_t> cleared(static_cast<size_t>(bytes), mask_false);
      file.write(cleared.data(), cleared.size());
    }
  }
  file.commit();
}

void NOLT_REAL_2D::grow_mask_real_2d(const FILTER_HEADER& stencil) {
  if (!has_mask()) return;
  const int32_t ni = static_cast<int32_t>(std::min<int64_t>(std::max(nbx, 0), mask.size(1)));
  const int32_t nj = static_cast<int32_t>(std::min<int64_t>(std::max(nby, 0), mask.size(2)));
  const bool has_values = values.size(1) >= ni && values.size(2) >= nj;
  const int32_t mode = stencil.fill_mode;
  const float fill = stencil.fill_value;
  grow_flags(
      ni, nj, stencil, [this](int32_t i, int32_t j) { return mask_flag(mask(i, j, 1)); },
      [this](int32_t i, int32_t j, bool set) { mask(i, j, 1) = set ? mask_true : mask_false; },
      [&](int32_t i, int32_t j, const auto& was_set, const auto& neighbour, int64_t n) {
        if (!has_values) return;
        if (mode == 18) values(i, j) = fill;
        if (mode != 1) return;
        // The mean of the values of the cell's own neighbours selected at the pass's start,
        // every stencil entry counted.
        double sum = 0.0;
        int64_t count = 0;
        for (int64_t k = 0; k < n; ++k) {
          int32_t mi = 0, mj = 0;
          neighbour(i, j, k, mi, mj);
          if (!was_set(mi, mj)) continue;
          sum += values(mi, mj);
          ++count;
        }
        if (count > 0) values(i, j) = static_cast<float>(sum / static_cast<double>(count));
      },
      [&](int32_t i, int32_t j) {
        if (has_values && mode == 17) values(i, j) = fill;
      });
}

void NOLT_LOGICAL4_2D::grow_cells_logical4_2d(const FILTER_HEADER& stencil) {
  const int32_t ni = static_cast<int32_t>(std::min<int64_t>(std::max(nbx, 0), values.size(1)));
  const int32_t nj = static_cast<int32_t>(std::min<int64_t>(std::max(nby, 0), values.size(2)));
  grow_flags(
      ni, nj, stencil, [this](int32_t i, int32_t j) { return (values(i, j) & 1) != 0; },
      [this](int32_t i, int32_t j, bool set) {
        values(i, j) = set ? logical4_true : logical4_false;
      },
      [](int32_t, int32_t, const auto&, const auto&, int64_t) {}, [](int32_t, int32_t) {});
}

void NOLT_REAL_2D::get_distinct_values_real_2d(SORTED_LIST_OF_DOUBLE& list) {
  const int64_t cells = int64_t{std::max(nbx, 0)} * std::max(nby, 0);
  list.init_list_of_double(static_cast<int32_t>(std::max<int64_t>(100, cells / 1000)));
  const int32_t ni = static_cast<int32_t>(std::min<int64_t>(std::max(nbx, 0), values.size(1)));
  const int32_t nj = static_cast<int32_t>(std::min<int64_t>(std::max(nby, 0), values.size(2)));
  const bool masked = has_mask();
  std::vector<double> taken;
  bool nan = false;
  // Columns outer, rows inner: of values that compare equal (0 and -0) the list keeps the
  // first met in this order.
  for (int32_t i = 1; i <= ni; ++i) {
    for (int32_t j = 1; j <= nj; ++j) {
      if (masked && (i > mask.size(1) || j > mask.size(2) || !mask_flag(mask(i, j, 1)))) continue;
      const double v = values(i, j);
      if (std::isnan(v)) {
        nan = true;
      } else {
        taken.push_back(v);
      }
    }
  }
  // One sort for all the cells; equal values are kept once (0 and -0 are one value, the first
  // met), and the list grows one value at a time as an insertion per value would grow it.
  std::stable_sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  if (nan) taken.push_back(std::nan(""));  // a NaN sorts after every number, once
  for (const double v : taken) {
    list.increase_list_of_double(1);
    list.values(list.count) = v;
  }
}

}  // namespace nolt
