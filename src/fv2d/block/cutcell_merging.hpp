#pragma once
// Merging of the small cut cells into their neighbours: a small cell gives its area to the
// neighbour it merges into, and the borders on its other sides join the neighbour's borders on
// those sides in multiple borders, so that the merged cell exchanges with every cell along its
// enlarged sides. The merging pass (merge_small_cutcells_2d_fv) runs once, on one thread,
// during the block's initialisation. Every condition on a side of the small cell (an inflow, a
// level) goes with its side to the cell that takes the small cell, the sides across the merge
// direction and the side opposite the neighbour alike, so that no computed cell loses it.
//
// Side code: 1 or 2, passed with a border. For a border of orientation 1 it designates the
// neighbour's left (1) or right (2) border, for any other orientation its down (1) or up (2)
// border.

#include <array>
#include <cstdint>

namespace nolt {

// The steps to the neighbours (i - 1, j), (i + 1, j), (i, j - 1), (i, j + 1) of a cell, in the
// order of its merging flags (choose_merge_neighbour), and how many of the flags are set.
inline constexpr std::array<std::array<int32_t, 2>, 4> merge_neighbour_steps{
    {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
inline int32_t count_merge_flags(const std::array<bool, 4>& flags) {
  int32_t n = 0;
  for (bool f : flags) n += f ? 1 : 0;
  return n;
}

class BLOCK_CONTEXT;
class BORDER_FV_2D;
class NODE_2D_PURE_WATER;

// Without merging, a cut cell below the minimum porosity stays out of the computation with its
// sides, and a condition on one of them (an inflow, a level) would bring nothing; with merging,
// so does a small cell that merges into no neighbour (its sides towards the computed cells all
// closed), the merged ones having handed their conditions over as they merged. Its boundary
// sides that carry a condition go, as with merging, to the computed neighbour it would merge
// into (a corner cell closed towards every computed cell: the first computed cell beside it),
// that neighbour on both sides of them, and the neighbour's opposite side gets a wall of the
// length handed over; the cell keeps its area out of the computation. A cell without a
// computed cell beside it keeps its conditions, with a WARNING line. Nothing in a
// block without cut cells.
void hand_over_left_out_conditions(BLOCK_CONTEXT& block);

// Acts only on a multiple border, for model codes 6 and 20: its sub-borders of status 1 or 42
// join the neighbour's side of the side code; then, when `other` is not a multiple border, it
// joins the neighbour's opposite side, first replaced in the small cell by a wall copy of it
// (code 42, kind 99, no linked border nor number) when its status is 1. Model codes 27 and 270:
// the sub-borders of status 1 only. For all four codes, the boundary sub-borders that carry a
// condition (status 6, a kind other than 0 and 99) join as well, the neighbour on both sides.
// Other codes, and a border that is not multiple: nothing.
void merge_border_with_neighbours(BORDER_FV_2D& border, NODE_2D_PURE_WATER& neighbour,
                                  BORDER_FV_2D* other, int32_t side, int32_t model_code);

// The border joins the neighbour's border on the side code's side: added to it when that is a
// multiple border of more than one sub-border; otherwise a new multiple border of the block's
// multiple code takes that side, holding the neighbour's border (or the first sub-border of
// the multiple border it held) and this border. Status 1 takes the neighbour in place of its
// own cell on that side, status 4 and 42 on both sides; any other status is reported and left
// out. Nothing for a multiple border.
void merging_to_neighbouring_border_pw(BORDER_FV_2D& border, NODE_2D_PURE_WATER& neighbour,
                                       int32_t side);

}  // namespace nolt
