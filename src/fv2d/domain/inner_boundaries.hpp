#pragma once
// Inner-boundary borders. A border inside a block can act as a boundary (a wall between a wet
// and a dry cell, a free or complex boundary where the computed domain ends). The block never
// changes the class of a border in place: a new border of the wanted class takes its place in
// the nodes, the computed-border list, the averaged-border list and the multiple borders, and
// keeps the border it stands for as `replaced_border` until it gives the place back.
//
// The replacements are made while the computed domain moves, many per step on a wide front, so
// they live outside the block storage (whose pools keep every object to the end): each is a
// heap object owned by the block's REPLACEMENT_BORDERS and freed by
// `release_replaced_inner_borders` once it has handed its place back. A replacement of one
// border (no side borders) standing for a border whose coefficients, fluxes and chosen state
// values lie at its slot of the block storage takes those three runs at that slot, the border
// it stands for being out of the computed lists meanwhile: the cells beside it then read its
// fluxes and depth where they read those of every border of the storage. Its state links and
// other runs are its own.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "fv2d/cells/borders_pure_water.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class NODE_2D_PURE_WATER;

class REPLACEMENT_BORDERS {
 public:
  REPLACEMENT_BORDERS() = default;
  REPLACEMENT_BORDERS(const REPLACEMENT_BORDERS&) = delete;
  REPLACEMENT_BORDERS& operator=(const REPLACEMENT_BORDERS&) = delete;
  ~REPLACEMENT_BORDERS();

  // A new border of the type code for the block, with value arrays of the sizes of `like`'s
  // (zero), no node and no list position; null for a code that makes no pure-water border.
  // With `at_slot`, a border of one part (not a complex one) takes like's coefficients,
  // fluxes and chosen state values where like keeps them, when that is like's slot of the
  // block storage (with like's values).
  BORDER_PURE_WATER* create(BLOCK_CONTEXT& block, int32_t code, const BORDER_PURE_WATER& like,
                            bool at_slot = false);
  // Frees a border made here, its side borders first; false (and nothing freed) for a border
  // that was not made here.
  bool release(BORDER_FV_2D* border);
  bool owns(const BORDER_FV_2D* border) const { return records_.count(border) != 0; }
  int64_t size() const { return static_cast<int64_t>(records_.size()); }
  // Every border made here, side borders included, in no particular order.
  std::vector<BORDER_FV_2D*> borders() const {
    std::vector<BORDER_FV_2D*> all;
    all.reserve(records_.size());
    for (const auto& [border, record] : records_) all.push_back(record.border.get());
    return all;
  }

 private:
  struct RECORD {
    std::unique_ptr<BORDER_PURE_WATER> border;
    std::vector<uint8_t> state_links;  // the link bytes of its states
    std::vector<double> state_values;  // the places of the states' chosen values
    std::vector<double> values;
  };
  std::unordered_map<const BORDER_FV_2D*, RECORD> records_;
};

// The place of a border inside a multiple border, from its multiple reference
// (m - 1) x 100 + i: i (1 to 100) and m (the multiple border's number in the block).
struct MULTIPLE_PLACE {
  int32_t place = 0;
  int32_t multiple = 0;
};
MULTIPLE_PLACE split_multiple_reference(int32_t reference);

// Copies o into x (geometry, values, links, type_of_bc, multiple references, computed
// position); o becomes x's replaced border; x gets a length of its own when o's differs from
// the cell size along it; a complex x (status 5, 7, 51, 71) gets its two side borders, copies of
// o held by x (status 5: the impervious and the free code, 7 and 71 the outer code twice, 51
// the outer-wall code twice).
void copy_border_pure_water(BORDER_PURE_WATER& x, BORDER_PURE_WATER& o);

// A border of the code takes o's place: in o's nodes (as the code links them), in the
// computed-border list at o's position (none when it is 0 or beyond count + 1), in the
// averaged-border list and in the multiple borders that hold o. Converting a mobile-dam border
// (status 7 or 71) writes a stop block to the log and converts it all the same. A code that
// makes no border leaves o in place; the result is the new border, or null.
BORDER_PURE_WATER* convert_to_inner_bc_border(BORDER_PURE_WATER& o, int32_t code);
// The same under the name the structures and the border table give it.
inline BORDER_PURE_WATER* convert_border_to_inner_bc(BORDER_PURE_WATER& border, int32_t code) {
  return convert_to_inner_bc_border(border, code);
}

// The nodes and multiple borders that designate x designate x's replaced border again.
void restore_inner_border(BORDER_PURE_WATER& x);

// A tunnel line meets a border that stands for another (a wall of the wet and dry front, a
// boundary of the computed domain): the cells take back the border it stands for, which is
// returned (null for a border that stands for none, left as it is).
BORDER_PURE_WATER* apply_mobile_dam_to_border(BORDER_PURE_WATER& x);

// True when the border (or, through the chain of replaced borders, the border it stands for)
// has become an internal border between two wet cells, neither of them locked; that border is then listed after the
// computed-border list's count with status 1, and a replacement that stood for it moves to
// the block's released borders (a mobile-dam or complex-wall replacement stays).
bool update_if_inner_border(BORDER_PURE_WATER& b);
// The same update by its name in the border operation table.
inline bool update_mobile_dam_border(BORDER_PURE_WATER& b) { return update_if_inner_border(b); }

// True when water of the wet cell w can flow over the border into cell d: d's bed lies below
// w's water surface by more than 1e-10, at the previous level. Across a macro border (whose
// cells store volumes, not depths) the sill of the border's strips lies below w's level.
bool test_if_open(const BORDER_PURE_WATER& b, const NODE_2D_PURE_WATER& w,
                  const NODE_2D_PURE_WATER& d);
// The test of the plain classes: bed(d) - bed(w) < depth(w) - 1e-10 at the previous level
// (the border itself is not read).
bool is_neighbour_bed_submerged(const BORDER_PURE_WATER& b, const NODE_2D_PURE_WATER& w,
                                const NODE_2D_PURE_WATER& d);

// The border that stands in the lists for a border a cell designates: the complex border
// that holds it as a side border, else the border itself.
inline BORDER_FV_2D& listed_border_of(BORDER_FV_2D& b) {
  if (b.multiple) return b;
  BORDER_PURE_WATER* holder = border_values(b).side_links().container;
  return holder != nullptr ? *holder : b;
}

// Brings the border (or the replacement standing for it there) to place count + 1 of the
// computed-border list, the place the next append writes, by exchange with what lies there:
// only when the list holds it at the border's position and its storage holds place count + 1.
void bring_border_after_count(DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& list, BORDER_FV_2D& b);

}  // namespace nolt
