#include "fv2d/domain/inner_boundaries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "fv2d/cells/cut_borders.hpp"
#include "fv2d/domain/border_activation.hpp"
#include "fv2d/domain/domain_test_support.hpp"

namespace nolt {
namespace {

const std::vector<std::string> channel = {".......", ".11111.", "......."};
const std::vector<std::string> column = {"...", ".1.", ".1.", "..."};

TEST(InnerBoundaries, MultipleReferencesDecode) {
  struct CASE {
    int32_t reference, place, multiple;
  };
  for (const CASE& c : std::vector<CASE>{{1, 1, 1}, {100, 100, 1}, {101, 1, 2}, {250, 50, 3}}) {
    const MULTIPLE_PLACE p = split_multiple_reference(c.reference);
    EXPECT_EQ(p.place, c.place) << c.reference;
    EXPECT_EQ(p.multiple, c.multiple) << c.reference;
  }
}

TEST(InnerBoundaries, ConversionTakesThePlaceAndRestoreGivesItBack) {
  auto block = meshed_block("inner_convert", channel);
  for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, k <= 2 ? 1.0 : 0.0);
  block->find_computed_nodes_and_borders();
  for (int32_t k = 1; k <= 5; ++k) cell(*block, k).wet = k <= 2;
  // An unlisted border: the lists stay as they are, the nodes designate the wall.
  BORDER_PURE_WATER& o = *border_between(*block, 4, 5);
  ASSERT_EQ(o.list_position, 0);
  const int32_t count = block->computed_borders.count;
  o.type_of_bc = 0;
  BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, 42);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(block->computed_borders.count, count);
  EXPECT_EQ(x->side_links().replaced_border, &o);
  EXPECT_EQ(x->status, 42);
  EXPECT_EQ(x->type_of_bc, 0);  // no cut cells: the copied kind stays
  EXPECT_EQ(x->average_position, 0);
  EXPECT_EQ(block->averaged_borders.count, 0);
  ASSERT_EQ(o.orientation, 1);
  EXPECT_EQ(o.first_node()->right_border(), x);
  restore_inner_border(*x);
  EXPECT_EQ(o.first_node()->right_border(), &o);
  EXPECT_EQ(o.second_node()->left_border(), &o);
  // A code that makes no border converts nothing.
  EXPECT_EQ(convert_to_inner_bc_border(o, 0), nullptr);
  EXPECT_EQ(o.first_node()->right_border(), &o);
  // A listed border: the wall stands at its place, both keep that position.
  BORDER_PURE_WATER& front = *border_between(*block, 1, 2);
  const int32_t k = front.list_position;
  ASSERT_GT(k, 0);
  BORDER_PURE_WATER* wall = convert_to_inner_bc_border(front, 4);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(&block->computed_borders.at(k), wall);
  EXPECT_EQ(wall->list_position, k);
  EXPECT_EQ(front.list_position, k);
  EXPECT_EQ(typeid(*wall), typeid(BORDER_IMPERVIOUS_INNER_BC_PURE_WATER));
}

// The computed lists of a meshed block hold the storage slots of its cells and borders; a
// wall made after meshing stands at its border's place by the address the list keeps apart,
// and the border takes its slot back there when the wall hands the place back.
TEST(InnerBoundaries, TheComputedListsHoldSlotsAndWallsMadeLaterApart) {
  auto block = meshed_block("inner_slots", channel);
  for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, 1.0);
  block->find_computed_nodes_and_borders();
  for (int32_t k = 1; k <= 5; ++k) cell(*block, k).wet = true;
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT& nodes = block->computed_nodes;
  const DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block->computed_borders;
  ASSERT_EQ(nodes.count, 5);
  ASSERT_GT(borders.count, 0);
  EXPECT_EQ(nodes.model(), block.get());
  EXPECT_EQ(borders.model(), block.get());
  for (int32_t p = 1; p <= nodes.count; ++p) {
    EXPECT_GT(nodes.entry_data()[p - 1], 0) << p;
    EXPECT_EQ(nodes.entry_data()[p - 1], block->fv_cell_slot(&nodes.at(p))) << p;
  }
  for (int32_t p = 1; p <= borders.count; ++p) {
    EXPECT_GT(borders.entry_data()[p - 1], 0) << p;
    EXPECT_EQ(borders.entry_data()[p - 1], block->fv_border_slot(&borders.at(p))) << p;
  }

  BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
  const int32_t k = o.list_position;
  ASSERT_GT(k, 0);
  const int32_t slot = borders.entry_data()[k - 1];
  BORDER_PURE_WATER* wall = convert_to_inner_bc_border(o, 4);
  ASSERT_NE(wall, nullptr);
  EXPECT_LT(borders.entry_data()[k - 1], 0);
  EXPECT_EQ(&borders.at(k), wall);
  EXPECT_EQ(block->fv_border_slot(wall), 0);
  wall->tested = true;
  EXPECT_TRUE(update_if_inner_border(*wall));
  EXPECT_EQ(&borders.at(o.list_position), &o);
  EXPECT_EQ(borders.entry_data()[o.list_position - 1], slot);
}

// A wall kept apart from the border table has no storage slot: copied from a border whose
// open length lies at its slot, it takes that length as its own, whether it is the whole side
// or a part of it.
TEST(InnerBoundaries, AWallCopyKeepsTheOpenLengthOfItsSource) {
  auto block = meshed_block("inner_wall_copy", channel);
  BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
  ASSERT_GT(o.storage_slot, 0);
  for (const double open : {1.0, 0.35}) {
    SCOPED_TRACE(open);
    set_border_open_length(o, open);
    ASSERT_NE(o.measures & BORDER_LENGTH_OPEN, 0);
    auto* wall = static_cast<BORDER_PURE_WATER*>(make_cutcell_border(*block, 42));
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->storage_slot, 0);
    copy_border_pure_water(*wall, o);
    ASSERT_NE(wall->length(), nullptr);
    EXPECT_EQ(*wall->length(), open);
    EXPECT_EQ(wall->measures & BORDER_LENGTH_OPEN, 0);
  }
}

// A border made a copy of another during a step takes over the fluxes the other added up over
// the stages so far; a source that accumulates nothing leaves the copy without accumulator.
TEST(InnerBoundaries, ACopyCarriesTheAccumulatedFlux) {
  auto block = meshed_block("inner_copy_accumulation", channel);
  BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
  o.set_border_averaging_mode(2, 3, 3);
  BoxedArray1<double>& sums = o.own_arrays().flux_accumulator;
  ASSERT_EQ(sums.size(), 3);
  sums(1) = 0.75;
  sums(2) = -0.125;
  sums(3) = 2.5;
  auto* wall = static_cast<BORDER_PURE_WATER*>(make_cutcell_border(*block, 42));
  ASSERT_NE(wall, nullptr);
  copy_border_pure_water(*wall, o);
  const BoxedArray1<double>& copied = wall->arrays().flux_accumulator;
  ASSERT_EQ(copied.size(), 3);
  EXPECT_EQ(copied(1), 0.75);
  EXPECT_EQ(copied(2), -0.125);
  EXPECT_EQ(copied(3), 2.5);
  sums(1) = 9.0;
  EXPECT_EQ(copied(1), 0.75) << "the copy holds its own values";

  BORDER_PURE_WATER& plain = *border_between(*block, 1, 2);
  ASSERT_FALSE(plain.arrays().flux_accumulator.is_allocated());
  copy_border_pure_water(*wall, plain);
  EXPECT_FALSE(wall->arrays().flux_accumulator.is_allocated());
}

// The two sides of a mobile-dam or tunnel border are made ready for the values their
// structure imposes: each holds its condition values, all 0. Other complex borders'
// sides hold only what they copied.
TEST(InnerBoundaries, StructureBorderSidesHoldZeroConditionValues) {
  auto block = meshed_block("inner_structure_sides", channel);
  for (const int32_t code : {7, 71, 5}) {
    SCOPED_TRACE(code);
    BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
    ASSERT_FALSE(o.bc_values().is_allocated());
    BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, code);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->status, code);
    for (BORDER_PURE_WATER* side : x->side_links().auxiliary_borders) {
      ASSERT_NE(side, nullptr);
      if (code == 5) {
        EXPECT_FALSE(side->bc_values().is_allocated());
        continue;
      }
      ASSERT_TRUE(side->bc_values().is_allocated());
      ASSERT_GE(side->bc_values().size(), 1);
      for (int32_t k = 1; k <= side->bc_values().size(); ++k) EXPECT_EQ(side->bc_values()(k), 0.0);
    }
    restore_inner_border(*x);
  }
}

// A copy of a border with a condition holds the condition values of its source, whether it
// stands in the border table or is kept apart (a wall); a source without condition, or
// without values, gives none. The sides of a mobile-dam border start from 0 all the same.
TEST(InnerBoundaries, ACopyOfABorderWithAConditionKeepsItsConditionValues) {
  struct CASE {
    const char* name;
    int32_t code;     // 0: a wall kept apart, copied directly; else the conversion's code
    int32_t kind;     // the source's type of bc
    bool with_values; // the source holds condition values
    bool copied;      // the copy holds the source's values
  };
  const CASE cases[] = {
      {"wall, condition", 0, 3, true, true},
      {"wall, no condition", 0, 0, true, false},
      {"wall, condition without values", 0, 3, false, false},
      {"impervious conversion, condition", 4, 3, true, true},
      {"mobile dam conversion, condition", 7, 3, true, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = meshed_block("inner_copy_conditions", channel);
    BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
    o.type_of_bc = static_cast<uint8_t>(c.kind);
    if (c.with_values) {
      o.allocate_border_bc_values();
      for (int32_t k = 1; k <= o.bc_values().size(); ++k) o.bc_values()(k) = k + 0.5;
    }
    BORDER_PURE_WATER* x = nullptr;
    if (c.code == 0) {
      x = static_cast<BORDER_PURE_WATER*>(make_cutcell_border(*block, 42));
      ASSERT_NE(x, nullptr);
      ASSERT_EQ(x->storage_slot, 0);
      copy_border_pure_water(*x, o);
    } else {
      x = convert_to_inner_bc_border(o, c.code);
      ASSERT_NE(x, nullptr);
    }
    ASSERT_EQ(x->bc_values().is_allocated(), c.copied);
    if (c.copied) {
      ASSERT_EQ(x->bc_values().size(), o.bc_values().size());
      for (int32_t k = 1; k <= o.bc_values().size(); ++k) EXPECT_EQ(x->bc_values()(k), k + 0.5) << k;
    }
    if (c.code == 7) {
      for (BORDER_PURE_WATER* side : x->side_links().auxiliary_borders) {
        ASSERT_NE(side, nullptr);
        ASSERT_TRUE(side->bc_values().is_allocated());
        for (int32_t k = 1; k <= side->bc_values().size(); ++k) EXPECT_EQ(side->bc_values()(k), 0.0);
      }
    }
    if (c.code != 0) restore_inner_border(*x);
  }
}

// A complex border's two sides are made of the border codes its status names (model 6:
// status 5 an impervious side then a free one, 51 two outer walls, 7 and 71 two outer
// borders), each a copy of the border replaced (its cells then linked by the side's own
// kind) and held by the complex border.
TEST(InnerBoundaries, ComplexBorderSidesTakeTheCodesOfTheirStatus) {
  struct CASE {
    int32_t code;
    int32_t first_status, second_status;
  };
  auto block = meshed_block("inner_complex_side_codes", channel);
  for (const CASE& c : std::vector<CASE>{{5, 4, 3}, {51, 42, 42}, {7, 6, 6}, {71, 6, 6}}) {
    SCOPED_TRACE(c.code);
    BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
    BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, c.code);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->status, c.code);
    const auto& sides = x->side_links().auxiliary_borders;
    ASSERT_NE(sides[0], nullptr);
    ASSERT_NE(sides[1], nullptr);
    EXPECT_EQ(sides[0]->status, c.first_status);
    EXPECT_EQ(sides[1]->status, c.second_status);
    if (c.code == 5) {
      EXPECT_EQ(typeid(*sides[0]), typeid(BORDER_IMPERVIOUS_INNER_BC_PURE_WATER));
      EXPECT_EQ(typeid(*sides[1]), typeid(BORDER_FREE_BC_PURE_WATER));
    }
    for (const BORDER_PURE_WATER* side : sides) {
      EXPECT_EQ(side->side_links().replaced_border, &o);
      EXPECT_EQ(side->side_links().container, x);
      EXPECT_EQ(side->list_position, o.list_position);
      EXPECT_EQ(side->orientation, o.orientation);
    }
    restore_inner_border(*x);
  }
}

// In a cut-cell block a wall made in a border's place is a wall whatever kind it took from
// the border, the sides of an outer-wall border are walls, and under models 27 and 270 the
// walls take as length the impervious share of the cell side; elsewhere lengths and kinds stay.
TEST(InnerBoundaries, CutCellWallsTakeTheirKindAndTheImperviousLength) {
  struct CASE {
    const char* name;
    bool cut;
    int32_t model, code, kind_before, kind_after;
    bool shortened;  // the replacement's length the impervious share (else the side's 0.5)
    int32_t side_kind;  // the kind of the two side borders of code 51 (-1: none checked)
    bool sides_shortened;
  };
  const CASE cases[] = {
      {"no cut cells", false, 27, 42, 0, 0, false, -1, false},
      {"wall, model 6", true, 6, 42, 0, 99, false, -1, false},
      {"wall, model 27", true, 27, 42, 0, 99, true, -1, false},
      {"wall keeping a level, model 27", true, 27, 42, 1, 1, false, -1, false},
      {"outer wall, model 270", true, 270, 6, 99, 99, true, -1, false},
      {"outer border, model 27", true, 27, 6, 0, 0, false, -1, false},
      {"outer-wall complex, model 27", true, 27, 51, 0, 0, true, 99, true},
      {"outer-wall complex, model 6", true, 6, 51, 0, 0, false, 99, false},
  };
  constexpr double side = 0.5;                      // dy: the borders lie across x
  constexpr double impervious = 0.25;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = meshed_block(std::string("inner_cut_kind_") + std::to_string(&c - cases),
                              channel, 6, 2.0, side);
    block->cutcell_mode = c.cut;
    block->model_code = c.model;
    block->impervious_treatment = impervious;
    BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
    ASSERT_EQ(o.orientation, 1);
    o.type_of_bc = static_cast<uint8_t>(c.kind_before);
    BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, c.code);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->type_of_bc, c.kind_after);
    ASSERT_NE(x->length(), nullptr);
    EXPECT_DOUBLE_EQ(*x->length(), c.shortened ? impervious * side : side);
    if (c.side_kind < 0) continue;
    for (BORDER_PURE_WATER* s : x->side_links().auxiliary_borders) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->type_of_bc, c.side_kind);
      ASSERT_NE(s->length(), nullptr);
      EXPECT_DOUBLE_EQ(*s->length(), c.sides_shortened ? impervious * side : side);
    }
  }
}

TEST(InnerBoundaries, RestoreAlongY) {
  auto block = meshed_block("inner_column", column);
  for (int32_t k = 1; k <= 2; ++k) set_cell(*block, k, 0.0, 1.0);
  BORDER_PURE_WATER& o = *border_between(*block, 1, 2);
  ASSERT_EQ(o.orientation, 2);
  BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, 3);
  ASSERT_NE(x, nullptr);
  cell(*block, 1).set_up_border(nullptr);
  cell(*block, 2).set_down_border(nullptr);
  restore_inner_border(*x);
  EXPECT_EQ(o.first_node()->up_border(), &o);
  EXPECT_EQ(o.second_node()->down_border(), &o);
}

TEST(InnerBoundaries, InternalWhenBothCellsAreWet) {
  auto block = meshed_block("inner_update", channel);
  for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, 0.0);
  block->prepare_step_lists_2d_fv();
  for (int32_t k = 1; k <= 5; ++k) cell(*block, k).wet = k <= 2;
  BORDER_PURE_WATER& b = *border_between(*block, 1, 2);
  ASSERT_EQ(b.list_position, 0);
  b.status = 3;
  EXPECT_TRUE(update_if_inner_border(b));
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.list_position, 1);
  EXPECT_FALSE(update_if_inner_border(*border_between(*block, 2, 3)));
  // A wall between wet cells hands its place back and waits to be freed.
  BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
  cell(*block, 3).wet = true;
  BORDER_PURE_WATER* wall = convert_to_inner_bc_border(o, 4);
  ASSERT_NE(wall, nullptr);
  wall->tested = true;
  EXPECT_TRUE(update_if_inner_border(*wall));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(&block->computed_borders.at(o.list_position), &o);
  EXPECT_EQ(o.first_node()->right_border(), &o);
  ASSERT_EQ(block->released_borders.count, 1);
  EXPECT_EQ(block->released_borders.items(1), wall);
}

TEST(InnerBoundaries, OpeningNeedsTheWaterAboveTheNextBed) {
  auto block = meshed_block("inner_open", channel);
  set_cell(*block, 1, 0.0, 0.5);
  BORDER_PURE_WATER& b = *border_between(*block, 1, 2);
  for (const auto& [bed, open] : std::vector<std::pair<double, bool>>{
           {0.5 - 1e-10, false}, {0.49, true}, {0.6, false}, {-1.0, true}}) {
    set_cell(*block, 2, bed, 0.0);
    EXPECT_EQ(test_if_open(b, cell(*block, 1), cell(*block, 2)), open) << bed;
    EXPECT_EQ(is_neighbour_bed_submerged(b, cell(*block, 1), cell(*block, 2)), open) << bed;
  }
}

TEST(InnerBoundaries, ReleasedBordersAreFreedWhateverTheirClass) {
  auto block = meshed_block("inner_release", channel);
  for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, k <= 2 ? 1.0 : 0.0);
  block->find_computed_nodes_and_borders();
  const int64_t standing = block->replacement_borders ? block->replacement_borders->size() : 0;
  int64_t made = 0;
  for (int32_t code : {3, 4, 5, 42, 51}) {
    BORDER_PURE_WATER& o = *border_between(*block, 4, 5);
    BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, code);
    ASSERT_NE(x, nullptr) << code;
    made += (code == 5 || code == 51) ? 3 : 1;  // complex borders hold two side borders
    restore_inner_border(*x);
    block->released_borders.add_border_to_list(*x);
  }
  EXPECT_EQ(block->replacement_borders->size(), standing + made);
  block->release_replaced_inner_borders();
  EXPECT_EQ(block->replacement_borders->size(), standing);
  EXPECT_EQ(block->released_borders.count, 0);
}

// A complex border at the front of a model-26 block (a wall on the wet cell's side, a free
// border on the dry one's) gives its cells, through both side borders, no squared velocity:
// they once kept the flux of the border they stand for, copied when the complex border was
// made, whatever the flow did after. By the first-pass code and its follow-up.
TEST(InnerBoundaries, ComplexBorderSidesCarryNoSquaredVelocity) {
  for (const int32_t code : {8, 9}) {
    SCOPED_TRACE(code);
    auto block = meshed_block("inner_velocity_" + std::to_string(code), channel, 26);
    ASSERT_EQ(block->border_flux_code, 8);
    for (int32_t k = 1; k <= 5; ++k) {
      set_cell(*block, k, 0.0, k <= 2 ? 1.0 : 0.0);
      cell(*block, k).values().previous(unknown_qx) = k <= 2 ? 0.5 : 0.0;
    }
    block->find_computed_nodes_and_borders();
    for (int32_t k = 1; k <= 5; ++k) cell(*block, k).reset_node_stage_values();
    // The border between the wet and the dry cell, with the squared velocity of a flow.
    BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
    cell(*block, 3).values().estimation(unknown_depth) = 1.0;
    cell(*block, 3).values().estimation(unknown_qx) = 0.5;
    o.compute_border_flux_by_code(8, block->choice_method);
    o.reconstruct_border_by_code(8);
    ASSERT_GT(o.flux_values()(7), 0.0);
    cell(*block, 3).reset_node_stage_values();
    BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, 5);
    ASSERT_NE(x, nullptr);
    x->compute_border_flux_by_code(8, block->choice_method);
    x->reconstruct_border_by_code(code);
    for (const BORDER_PURE_WATER* side : x->side_links().auxiliary_borders) {
      ASSERT_NE(side, nullptr);
      EXPECT_EQ(side->flux_values()(7), 0.0) << typeid(*side).name();
    }
    EXPECT_EQ(border_values(*cell(*block, 2).right_border()).flux_values()(7), 0.0);
    EXPECT_EQ(border_values(*cell(*block, 3).left_border()).flux_values()(7), 0.0);
  }
}

TEST(BorderActivation, AfterListingByCellStates) {
  struct CASE {
    const char* what;
    bool wet1, wet2, compute1, compute2, used2;
    bool keeps;
    int32_t status;  // of the border listed for the first cell's side afterwards
  };
  const std::vector<CASE> cases = {
      {"wet beside strip", true, false, true, true, true, true, 5},
      {"wet beside dry", true, false, true, false, true, true, 4},
      {"wet beside unused", true, false, true, false, false, true, 42},
      {"strip beside dry", false, false, true, false, true, true, 3},
      {"both dry", false, false, false, false, true, false, 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    auto block = meshed_block("activation_after", channel);
    block->prepare_step_lists_2d_fv();
    BORDER_PURE_WATER& b = *border_between(*block, 2, 3);
    NODE_2D_PURE_WATER& a = *static_cast<NODE_2D_PURE_WATER*>(b.first_node());
    NODE_2D_PURE_WATER& d = *static_cast<NODE_2D_PURE_WATER*>(b.second_node());
    a.wet = c.wet1;
    d.wet = c.wet2;
    a.to_compute = c.compute1;
    d.to_compute = c.compute2;
    d.used = c.used2;
    b.tested = true;
    EXPECT_EQ(after_listing_pw(b), c.keeps);
    EXPECT_FALSE(b.tested);
    // A complex border leaves its side borders in the cells; it is listed for them.
    EXPECT_EQ(border_values(listed_border_of(*a.right_border())).status, c.status);
  }
}

template <class LIST>
bool holds(const LIST& list, const BORDER_FV_2D* b) {
  for (int32_t k = 1; k <= list.count; ++k)
    if (list.items(k) == b) return true;
  return false;
}

// The procedures of the inner boundaries that stand for a border: free and complex boundaries
// (codes 3 and 5, the cells their own) and walls (code 4, the cells of the border they stand
// for). An activation test opens the boundary when the water of its wet cell stands above the
// other cell's bed: the border it stands for takes its place, listed after the count as an open
// border, the dry cell joins the computed cells as a strip cell, its unlisted borders become
// candidates and the boundary waits to be freed. After listing, a boundary beside water gives
// its place back and the border it stands for becomes the boundary its cells call for (free
// and complex boundaries), a wall gives its place back once no cell beside it is wet (free
// where a cell is computed) or both are computed (complex).
TEST(BorderActivation, FreeComplexAndImperviousProcedures) {
  struct OPENING {
    const char* what;
    int32_t code;
    double dry_bed;  // of the dry cell; the wet one lies at 0 under 1 m of water
    bool wet;        // the first cell wet (else both dry)
    bool opens;
  };
  const std::vector<OPENING> openings = {
      {"free, water above the bed", 3, 0.5, true, true},
      {"complex, water above the bed", 5, 0.5, true, true},
      {"wall, water above the bed", 4, 0.5, true, true},
      {"free, bed above the water", 3, 1.5, true, false},
      {"wall, bed above the water", 4, 1.5, true, false},
      {"wall between dry cells", 4, 0.5, false, false},
  };
  for (const OPENING& c : openings) {
    SCOPED_TRACE(c.what);
    auto block = meshed_block("activation_inner", channel);
    block->prepare_step_lists_2d_fv();
    BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
    ASSERT_EQ(o.orientation, 1);
    NODE_2D_PURE_WATER& a = *static_cast<NODE_2D_PURE_WATER*>(o.first_node());
    NODE_2D_PURE_WATER& d = *static_cast<NODE_2D_PURE_WATER*>(o.second_node());
    a.values().previous(unknown_bed) = 0.0;
    a.values().previous(unknown_depth) = c.wet ? 1.0 : 0.0;
    d.values().previous(unknown_bed) = c.dry_bed;
    d.values().previous(unknown_depth) = 0.0;
    a.wet = c.wet;
    BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, c.code);
    ASSERT_NE(x, nullptr);
    const int32_t borders = block->computed_borders.count, cells = block->computed_nodes.count;
    const int32_t queued = block->borders_to_test.count;
    BORDER_FV_2D* const sides[2] = {a.right_border(), d.left_border()};
    x->tested = false;
    activation_test(*x);
    if (!c.opens) {
      EXPECT_EQ(block->borders_to_test.count, queued + 1);
      EXPECT_TRUE(x->tested);
      EXPECT_EQ(block->computed_borders.count, borders);
      EXPECT_EQ(block->computed_nodes.count, cells);
      EXPECT_EQ(d.list_position, 0);
      EXPECT_EQ(a.right_border(), sides[0]);
      EXPECT_EQ(d.left_border(), sides[1]);
      EXPECT_EQ(block->released_borders.count, 0);
      continue;
    }
    EXPECT_FALSE(x->tested);
    EXPECT_EQ(block->computed_borders.count, borders + 1);
    EXPECT_EQ(block->computed_borders.items(borders + 1), &o);
    EXPECT_EQ(o.list_position, borders + 1);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(block->computed_nodes.count, cells + 1);
    EXPECT_EQ(block->computed_nodes.items(cells + 1), &d);
    EXPECT_TRUE(d.in_strip);
    EXPECT_TRUE(d.to_compute);
    EXPECT_EQ(d.left_border(), &o);
    EXPECT_EQ(a.right_border(), &o);
    EXPECT_TRUE(holds(block->released_borders, x));
    // The dry cell's unlisted border onwards is a candidate of the strip.
    ASSERT_NE(border_values(*d.right_border()).status, 6);
    EXPECT_TRUE(holds(block->strip_border_candidates, d.right_border()));
  }

  struct LISTING {
    const char* what;
    int32_t code;
    bool wet1, compute1, compute2, used2;
    bool keeps;
    int32_t status;  // of the border the first cell's side holds afterwards
    bool released;   // the boundary gave its place back
  };
  const std::vector<LISTING> listings = {
      {"free beside water, both computed", 3, true, true, true, true, true, 5, true},
      {"free beside water, one computed", 3, true, true, false, true, true, 4, true},
      {"complex beside water, other cell unused", 5, true, true, false, false, true, 42, true},
      {"free, dry, neither computed", 3, false, false, false, true, false, 1, true},
      {"free, dry, one computed", 3, false, true, false, true, true, 3, false},
      {"wall, dry, neither computed", 4, false, false, false, true, false, 1, true},
      {"wall, dry, one computed", 4, false, true, false, true, true, 3, true},
      {"wall beside water, both computed", 4, true, true, true, true, true, 5, true},
      {"wall beside water, one computed", 4, true, true, false, true, true, 4, false},
  };
  for (const LISTING& c : listings) {
    SCOPED_TRACE(c.what);
    auto block = meshed_block("activation_inner_listing", channel);
    block->prepare_step_lists_2d_fv();
    BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
    NODE_2D_PURE_WATER& a = *static_cast<NODE_2D_PURE_WATER*>(o.first_node());
    NODE_2D_PURE_WATER& d = *static_cast<NODE_2D_PURE_WATER*>(o.second_node());
    a.wet = c.wet1;
    d.wet = false;
    a.to_compute = c.compute1;
    d.to_compute = c.compute2;
    d.used = c.used2;
    // Made for cells in these states: a wall belongs to its wet cell.
    BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, c.code);
    ASSERT_NE(x, nullptr);
    x->tested = true;
    EXPECT_EQ(after_listing(*x), c.keeps);
    EXPECT_FALSE(x->tested);
    EXPECT_EQ(holds(block->released_borders, x), c.released);
    const BORDER_FV_2D& side = listed_border_of(*a.right_border());
    EXPECT_EQ(border_values(side).status, c.status);
    // A boundary that gave its place back leaves the border it stood for or that border's new
    // boundary at the side; one that kept it is still there.
    if (c.released)
      EXPECT_NE(&side, x);
    else
      EXPECT_EQ(&side, x);
  }
}

// The borders of mobile dams (7) and tunnels (71) keep their kind after listing, whatever the
// cells beside them: a wall or a complex border there would silently stop the structure.
TEST(BorderActivation, DamAndTunnelBordersKeepTheirKindAfterListing) {
  for (const int32_t code : {7, 71}) {
    for (const bool wet : {true, false}) {
      SCOPED_TRACE(std::to_string(code) + (wet ? " beside a wet cell" : " between dry cells"));
      auto block = meshed_block("activation_dam", channel);
      block->prepare_step_lists_2d_fv();
      BORDER_PURE_WATER* x = convert_to_inner_bc_border(*border_between(*block, 2, 3), code);
      ASSERT_NE(x, nullptr);
      auto& a = *static_cast<NODE_2D_PURE_WATER*>(x->first_node());
      auto& d = *static_cast<NODE_2D_PURE_WATER*>(x->second_node());
      a.wet = wet;
      d.wet = false;
      a.to_compute = wet;
      d.to_compute = wet;
      x->tested = true;
      EXPECT_EQ(after_listing_pw(*x), wet);
      EXPECT_FALSE(x->tested);
      // The cell's side still holds the structure's border, not a wall or complex border.
      EXPECT_EQ(&listed_border_of(*a.right_border()), x);
      EXPECT_EQ(x->type_code, code);
    }
  }
}

TEST(BorderActivation, OpeningListsTheDryCellOnce) {
  auto block = meshed_block("activation_open", channel);
  for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, k <= 2 ? 1.0 : 0.0);
  block->find_computed_nodes_and_borders();
  ASSERT_EQ(block->nb_strip_nodes, 1);
  NODE_2D_PURE_WATER& strip = cell(*block, 3);
  EXPECT_TRUE(strip.in_strip);
  // Opening a border towards a listed cell leaves the cell as it was.
  strip.in_strip = false;
  const int32_t cells = block->computed_nodes.count;
  BORDER_PURE_WATER& b = *border_between(*block, 2, 3);
  b.status = 3;
  activation_test_pw(b);
  EXPECT_EQ(block->computed_nodes.count, cells);
  EXPECT_FALSE(strip.in_strip);
  // Locked or unused cells send the border back to the test list, changing nothing else.
  const int32_t queued = block->borders_to_test.count;
  strip.locked = true;
  activation_test_pw(b);
  EXPECT_EQ(block->borders_to_test.count, queued + 1);
  EXPECT_EQ(b.status, 2);
}

// A plain border that opens enters the computed borders right after their count: one never
// listed is appended, one listed before beyond the count first trades places with what stands
// after the count. The dry cell's unlisted sides become strip candidates, but not its sides on
// the block's outline (status 6), and a listed side beyond the opened border is tested again.
TEST(BorderActivation, OpeningPlacesTheBorderAfterTheCountAndQueuesTheDryCellsSides) {
  for (const bool listed_before : {false, true}) {
    SCOPED_TRACE(listed_before);
    auto block = meshed_block("activation_place", channel);
    block->prepare_step_lists_2d_fv();
    BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
    NODE_2D_PURE_WATER& a = *static_cast<NODE_2D_PURE_WATER*>(o.first_node());
    NODE_2D_PURE_WATER& d = *static_cast<NODE_2D_PURE_WATER*>(o.second_node());
    ASSERT_EQ(d.left_border(), &o);
    BORDER_FV_2D& beyond = *d.right_border();
    a.values().previous(unknown_bed) = 0.0;
    a.values().previous(unknown_depth) = 1.0;
    a.wet = true;
    d.values().previous(unknown_bed) = 0.5;
    d.values().previous(unknown_depth) = 0.0;
    DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& list = block->computed_borders;
    const int32_t count = list.count;
    // Listed before and inactive now: `beyond` at count + 1, `o` after it.
    if (listed_before) {
      list.add_border_to_counted_list_2d_fv(beyond);
      list.add_border_to_counted_list_2d_fv(o);
      list.count = count;
      ASSERT_EQ(o.list_position, count + 2);
    }
    const int32_t candidates = block->strip_border_candidates.count;
    const int32_t queued = block->borders_to_test.count;
    activation_test_pw(o);

    EXPECT_EQ(list.count, count + 1);
    EXPECT_EQ(list.items(count + 1), &o);
    EXPECT_EQ(o.list_position, count + 1);
    EXPECT_EQ(o.status, 2);
    if (listed_before) {
      EXPECT_EQ(list.items(count + 2), &beyond);
      EXPECT_EQ(beyond.list_position, count + 2);
    }
    EXPECT_EQ(d.list_position, block->computed_nodes.count);
    EXPECT_TRUE(d.in_strip);
    // The sides of d in order left, right, down, up: o is listed and not beyond itself; the
    // right side is a candidate when unlisted and tested again when listed beyond o; the
    // outline sides are neither.
    ASSERT_NE(d.down_border(), nullptr);
    ASSERT_NE(d.up_border(), nullptr);
    EXPECT_EQ(border_values(*d.down_border()).status, 6);
    EXPECT_EQ(border_values(*d.up_border()).status, 6);
    for (const BORDER_FV_2D* side : {d.down_border(), d.up_border()}) {
      EXPECT_FALSE(holds(block->strip_border_candidates, side));
      EXPECT_FALSE(holds(block->borders_to_test, side));
    }
    if (listed_before) {
      EXPECT_EQ(block->strip_border_candidates.count, candidates);
      EXPECT_EQ(block->borders_to_test.count, queued + 1);
      EXPECT_EQ(block->borders_to_test.items(queued + 1), &beyond);
    } else {
      EXPECT_EQ(block->strip_border_candidates.count, candidates + 1);
      EXPECT_EQ(block->strip_border_candidates.items(candidates + 1), &beyond);
      EXPECT_EQ(block->borders_to_test.count, queued);
    }
  }
}

// An inner boundary made for a border the list keeps beyond its count (listed before, inactive
// now) has no place of its own there: the list still holds the border it stands for. When it
// opens, that border comes after the count once, and the border that stood after the count
// moves to its place instead of being overwritten. Free and complex boundaries and walls alike.
TEST(BorderActivation, OpeningABoundaryOfABorderListedBeyondTheCountMovesItOnce) {
  for (const int32_t code : {3, 5, 4}) {
    SCOPED_TRACE(code);
    auto block = meshed_block("activation_beyond", channel);
    block->prepare_step_lists_2d_fv();
    BORDER_PURE_WATER& o = *border_between(*block, 2, 3);
    BORDER_PURE_WATER& other = *border_between(*block, 4, 5);
    NODE_2D_PURE_WATER& a = *static_cast<NODE_2D_PURE_WATER*>(o.first_node());
    NODE_2D_PURE_WATER& d = *static_cast<NODE_2D_PURE_WATER*>(o.second_node());
    a.values().previous(unknown_bed) = 0.0;
    a.values().previous(unknown_depth) = 1.0;
    a.wet = true;
    d.values().previous(unknown_bed) = 0.5;
    d.values().previous(unknown_depth) = 0.0;
    DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& list = block->computed_borders;
    const int32_t count = list.count;
    list.add_border_to_counted_list_2d_fv(other);
    list.add_border_to_counted_list_2d_fv(o);
    list.count = count;
    BORDER_PURE_WATER* x = convert_to_inner_bc_border(o, code);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(list.items(count + 2), &o);
    activation_test(*x);
    ASSERT_EQ(list.count, count + 1);
    EXPECT_EQ(list.items(count + 1), &o);
    EXPECT_EQ(o.list_position, count + 1);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(list.items(count + 2), &other);
    EXPECT_EQ(other.list_position, count + 2);
    EXPECT_TRUE(holds(block->released_borders, x));
  }
}

}  // namespace
}  // namespace nolt
