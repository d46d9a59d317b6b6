// The masks of a block file: the general polygon on the general grid, each block's outline on
// its own grid, overlaps settled in favour of the later block along cell edges of the coarser.

#include <algorithm>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "results/blocks/bloc_file.hpp"

namespace nolt {

namespace {

bool inside(const NOLT_ARRAY& a, int32_t i, int32_t j) {
  return i >= 1 && i <= a.nbx && j >= 1 && j <= a.nby;
}

bool selected(const NOLT_ARRAY& a, int32_t i, int32_t j) {
  return inside(a, i, j) && mask_flag(a.mask(i, j, 1));
}

void set_range(NOLT_ARRAY& a, int32_t i3, int32_t j3, int32_t i4, int32_t j4, uint8_t flag) {
  // Indices beyond the grid address no cell of it.
  for (int32_t i = std::max(i3, 1); i <= std::min(i4, a.nbx); ++i) {
    for (int32_t j = std::max(j3, 1); j <= std::min(j4, a.nby); ++j) a.mask(i, j, 1) = flag;
  }
}

// The cell of `grid` that holds (x, y).
void cell_of(const NOLT_ARRAY& grid, double x, double y, int32_t& i, int32_t& j) {
  grid.get_ij_from_xy(x, y, i, j);
}

enum class Rule { same, later_finer, earlier_finer, mixed };

Rule rule_of(double dxa, double dya, double dxb, double dyb) {
  if (dxa == dxb) {
    if (dya == dyb) return Rule::same;
    return dya < dyb ? Rule::later_finer : Rule::earlier_finer;
  }
  if (dya == dyb) return dxa < dxb ? Rule::later_finer : Rule::earlier_finer;
  if (dxa < dxb && dya < dyb) return Rule::later_finer;
  if (dxa > dxb && dya > dyb) return Rule::earlier_finer;
  return Rule::mixed;
}

// Block A (later, number na) takes from block B (earlier, number nb) what lies under its
// selected inner cells.
void resolve_pair(NOLT_REAL_2D& a, NOLT_REAL_2D& b, int32_t na, int32_t nb,
                  const std::string& file) {
  const Rule rule = rule_of(a.dx, a.dy, b.dx, b.dy);
  if (rule == Rule::mixed) {
    write_list() << "Maillage étonnant !! Veuillez vérifier et débugger le cas échéant !!";
    stop("The block file " + file + " gives block " + std::to_string(na) + " cells of" +
         list_directed_double(a.dx) + " by" + list_directed_double(a.dy) + " and block " +
         std::to_string(nb) + " cells of" + list_directed_double(b.dx) + " by" +
         list_directed_double(b.dy) + ": one is finer in x and the other in y");
  }
  for (int32_t i = 2; i <= a.nbx - 1; ++i) {
    for (int32_t j = 2; j <= a.nby - 1; ++j) {
      if (!mask_flag(a.mask(i, j, 1))) continue;
      double x = 0.0, y = 0.0;
      a.get_xy_from_ij(i, j, x, y);
      int32_t i2 = 0, j2 = 0, i3 = 0, j3 = 0, i4 = 0, j4 = 0;
      switch (rule) {
        case Rule::same:
          cell_of(b, x, y, i2, j2);
          if (inside(b, i2, j2)) b.mask(i2, j2, 1) = mask_false;
          break;
        case Rule::later_finer: {
          cell_of(b, x, y, i2, j2);
          if (!selected(b, i2, j2)) break;
          b.mask(i2, j2, 1) = mask_false;
          double xc = 0.0, yc = 0.0;
          b.get_xy_from_ij(i2, j2, xc, yc);
          cell_of(a, xc - b.dx / 2 + a.dx / 2, yc - b.dy / 2 + a.dy / 2, i3, j3);
          cell_of(a, xc + b.dx / 2 - a.dx / 2, yc + b.dy / 2 - a.dy / 2, i4, j4);
          set_range(a, i3, j3, i4, j4, mask_true);
          break;
        }
        case Rule::earlier_finer:
          cell_of(b, x - a.dx / 2 + b.dx / 2, y - a.dy / 2 + b.dy / 2, i3, j3);
          cell_of(b, x + a.dx / 2 - b.dx / 2, y + a.dy / 2 - b.dy / 2, i4, j4);
          set_range(b, i3, j3, i4, j4, mask_false);
          break;
        case Rule::mixed:
          break;
      }
    }
  }
}

}  // namespace

void BLOC_FILE::compute_bloc_masks() {
  const HEADER_NOLT_ARRAY g = get_bloc_file_header();
  general_mask.mask_cells_inside_vector(general_polygon);
  for (int32_t i = 1; i <= blocks.size() && i <= block_masks.real_blocks.size(); ++i) {
    block_masks.real_blocks(i).mask_cells_inside_vector(block(i).polygon, g.origx, g.origy);
  }
  resolve_bloc_overlaps();
  general_mask.set_values_from_mask_real_2d();
  for (int32_t i = 1; i <= blocks.size() && i <= block_masks.real_blocks.size(); ++i) {
    block_masks.real_blocks(i).set_values_from_mask_real_2d(static_cast<float>(i));
  }
}

void BLOC_FILE::resolve_bloc_overlaps() {
  const HEADER_NOLT_ARRAY g = get_bloc_file_header();
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(blocks.size(), block_masks.real_blocks.size()));
  for (int32_t a = 2; a <= n; ++a) {
    for (int32_t b = 1; b < a; ++b) {
      resolve_pair(block_masks.real_blocks(a), block_masks.real_blocks(b), a, b, file_name());
    }
  }
  // Every block keeps only what lies inside the general polygon: the selection of the polygon
  // and-ed into the block's own.
  for (int32_t k = 1; k <= n; ++k) {
    block_masks.real_blocks(k).mask_cells_inside_vector(general_polygon, g.origx, g.origy, true);
  }
}

}  // namespace nolt
