// Multiple borders of the pure-water model, merging of small cut cells and the walls of cut
// sides, on small blocks whose cut cells, open lengths and codes are set directly.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/cutcell_merging.hpp"
#include "fv2d/block/cutcell_test_support.hpp"
#include "fv2d/domain/inner_boundaries.hpp"

namespace nolt {

namespace {

MULTIPLE_BORDER_PURE_WATER& new_multiple(BLOCK_CONTEXT& b) {
  auto* m = static_cast<MULTIPLE_BORDER_PURE_WATER*>(make_cutcell_border(b, 8));
  b.multiple_borders.add_multiple_border_to_list(*m);
  return *m;
}

BORDER_PURE_WATER& new_border(BLOCK_CONTEXT& b, int32_t code = 1) {
  return static_cast<BORDER_PURE_WATER&>(*make_cutcell_border(b, code));
}

// The wrapped side (i, j, orientation) of the block's mesher; its initial border.
BORDER_PURE_WATER& wrap_side(MESH_2D_FV& b, int32_t i, int32_t j, int32_t orientation) {
  BORDER_FV_2D* initial = nullptr;
  double size = 0.0;
  b.build_multiple_border_of_side_2d_fv(i, j, orientation, initial, size);
  return static_cast<BORDER_PURE_WATER&>(*initial);
}

MULTIPLE_BORDER_PURE_WATER& as_multiple(BORDER_FV_2D* b) {
  EXPECT_TRUE(b != nullptr && b->multiple);
  return static_cast<MULTIPLE_BORDER_PURE_WATER&>(*b);
}

}  // namespace

TEST(MultipleBorders, TheFluxOfTheCodeIsTheSumOfTheListedSubBorders) {
  // The five flux components of model 6 and the six of model 20, whose code 6 ends with the
  // bed term.
  struct Case {
    int32_t model;
    int32_t code;
    std::vector<double> flux;  // 7 where the code clears and sums nothing
  };
  const std::vector<Case> cases = {
      {6, 4, {11, 22, 33, 44, 55}},     {6, 103, {11, 22, 33, 44, 55}},
      {6, 5, {11, 7, 7, 7, 7}},         {6, 6, {7, 22, 33, 44, 55}},
      {6, 113, {7, 22, 33, 44, 55}},    {6, 13, {7, 7, 7, 7, 7}},
      {6, 43, {7, 7, 7, 7, 7}},         {20, 4, {11, 22, 33, 44, 55, 66}},
      {20, 5, {11, 7, 7, 7, 7, 7}},     {20, 6, {7, 22, 33, 44, 55, 66}},
      {20, 11, {7, 22, 33, 44, 55, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model) + ", code " + std::to_string(c.code));
    auto b = cut_block("multiple_fluxes", {"....", ".11.", "...."}, 1.0, 1.0, c.model);
    MULTIPLE_BORDER_PURE_WATER& m = new_multiple(*b);
    const std::array<double, 3> lengths{0.4, 0.6, 5.0};
    for (int32_t k = 0; k < 3; ++k) {
      BORDER_PURE_WATER& s = new_border(*b);
      m.append_sub_border(s);
      set_open_length(s, lengths[k]);
      s.list_position = k < 2 ? k + 1 : 0;  // the third is not computed
      const double scale = k == 0 ? 1.0 : k == 1 ? 10.0 : 100.0;
      for (int32_t i = 1; i <= s.flux_values().size(); ++i) s.flux_values()(i) = scale * i;
    }
    const int32_t n = static_cast<int32_t>(c.flux.size());
    ASSERT_EQ(m.flux_values().size(), n);
    m.flux_values().fill(7.0);
    m.compute_multiple_border_flux_components(c.code);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(m.flux_values()(i), c.flux[i - 1]) << "F" << i;
    EXPECT_EQ(length_of(m), 1.0);
  }
}

TEST(MultipleBorders, TheStatesAndDerivativesComeFromTheFirstSubBorder) {
  auto b = cut_block("multiple_states", {"....", ".11.", "...."});
  MULTIPLE_BORDER_PURE_WATER& m = new_multiple(*b);
  BORDER_PURE_WATER& first = new_border(*b);
  BORDER_PURE_WATER& second = new_border(*b);
  m.append_sub_border(first);
  m.append_sub_border(second);
  for (int32_t k = 1; k <= first.unknown_count(); ++k) {
    first.state(k).value = 1.5 * k;
    second.state(k).value = -1.0;
  }
  first.coefficients().fill(2.5);
  m.gather_states_multiple_border();
  ASSERT_GE(m.unknown_count(), 4);
  for (int32_t k = 1; k <= m.unknown_count(); ++k) EXPECT_EQ(double(m.state(k).value), 1.5 * k);
  for (double v : m.coefficients()) EXPECT_EQ(v, 2.5);
}

namespace {

// A border whose outflow limitation answers as told.
class ANSWERING_BORDER : public BORDER_PURE_WATER {
 public:
  bool answer = true;
  bool limit_border_outflow_by_code(int32_t, double, double) override { return answer; }
};

}  // namespace

// A limited sub-border changes the multiple border's mass flux also when another sub-border
// (a closed or an incoming part of the side) is not limited: a sum kept from before would let
// the cell behind take water the limited sub-border no longer passes.
TEST(MultipleBorders, TheOutflowLimitationResumsTheMassFluxWhenASubBorderLimited) {
  struct Case {
    bool wet_and_dry;
    std::array<bool, 2> answers;
    double sign;
    bool result;
    double mass_flux;  // F1 of the multiple border after
    int32_t revisited;
  };
  const std::vector<Case> cases = {
      {true, {true, true}, -1.0, false, 3.0, 2},
      {true, {true, true}, 1.0, false, 3.0, 2},
      {true, {true, false}, -1.0, false, 3.0, 1},  // one refused: F1 summed again
      {true, {false, false}, -1.0, false, 9.0, 0},  // none limited: F1 kept
      {false, {true, true}, -1.0, true, 9.0, 0},   // not a wet-and-dry block: nothing done
  };
  for (const Case& c : cases) {
    auto b = cut_block("multiple_limit", {".....", ".111.", "....."});
    b->wet_and_dry = c.wet_and_dry;
    MULTIPLE_BORDER_PURE_WATER& m = new_multiple(*b);
    std::vector<std::unique_ptr<ANSWERING_BORDER>> subs;
    std::vector<double> fluxes(2, 0.0);
    for (int32_t k = 0; k < 2; ++k) {
      subs.push_back(std::make_unique<ANSWERING_BORDER>());
      ANSWERING_BORDER& s = *subs.back();
      s.block = b.get();
      s.answer = c.answers[k];
      s.list_position = k + 1;
      fluxes[k] = 1.0 + k;
      s.own_side_links().flux_values = VALUE_RUN(&fluxes[k], 1);
      s.set_first_node(&cell_at(*b, 2 + k, 2));
      s.set_second_node(&cell_at(*b, 3 + k, 2));
      m.append_sub_border(s);
    }
    m.flux_values()(1) = 9.0;
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT revisit;
    revisit.init_list_of_nodes_2d_fv();
    EXPECT_EQ(m.limit_multiple_border_outflow(5, 0.5, c.sign, revisit), c.result);
    EXPECT_EQ(m.flux_values()(1), c.mass_flux);
    ASSERT_EQ(revisit.count, c.revisited);
    if (c.revisited >= 1) {
      // The cell behind the border on the side of the sign.
      EXPECT_EQ(&revisit.at(1), c.sign < 0 ? subs[0]->first_node() : subs[0]->second_node());
    }
  }
}

// The side of a plain cell that a merged cell holds among its sub-borders, limited through
// the plain cell: the multiple borders it belongs to on either side sum their mass flux again.
TEST(MultipleBorders, APlainSideLimitedAloneResumsTheMultipleBordersHoldingIt) {
  auto b = cut_block("multiple_resum", {".....", ".111.", "....."});
  MULTIPLE_BORDER_PURE_WATER& west = new_multiple(*b);
  MULTIPLE_BORDER_PURE_WATER& east = new_multiple(*b);
  BORDER_PURE_WATER& shared = new_border(*b);
  BORDER_PURE_WATER& other = new_border(*b);
  shared.set_position_number(101);
  other.set_position_number(102);
  shared.list_position = 1;
  other.list_position = 2;
  west.build_multiple_border_from_borders(shared, &cell_at(*b, 2, 2), nullptr);
  east.build_multiple_border_from_borders(shared, nullptr, &cell_at(*b, 3, 2));
  east.build_multiple_border_from_borders(other, nullptr, &cell_at(*b, 3, 2));
  ASSERT_EQ(west.component_count, 1);
  ASSERT_EQ(east.component_count, 2);
  shared.flux_values()(1) = 0.25;
  other.flux_values()(1) = -2.0;
  west.flux_values()(1) = east.flux_values()(1) = 9.0;
  resum_multiple_borders_of(shared);
  EXPECT_EQ(west.flux_values()(1), 0.25);
  EXPECT_EQ(east.flux_values()(1), -1.75);
  // A border in no multiple border changes none.
  west.flux_values()(1) = 9.0;
  resum_multiple_borders_of(new_border(*b));
  EXPECT_EQ(west.flux_values()(1), 9.0);
}

// The outflow that the wet-and-dry ratio limits: a multiple side counts each sub-border that
// lets water out, even when an inflow through another one makes its net flux an inflow.
TEST(MultipleBorders, TheOutflowRatioCountsEveryOutgoingSubBorder) {
  auto b = cut_block("multiple_outflow", {"...", ".1.", "..."}, 1.0, 1.0, 20);
  b->time_step = 1.0;
  NODE_2D_PURE_WATER& c = cell_at(*b, 2, 2);
  c.set_area(1.0);
  MULTIPLE_BORDER_PURE_WATER& up = new_multiple(*b);
  BORDER_PURE_WATER& in = new_border(*b);
  BORDER_PURE_WATER& out = new_border(*b);
  in.list_position = 1;
  out.list_position = 2;
  up.append_sub_border(in);
  up.append_sub_border(out);
  BORDER_PURE_WATER& off = new_border(*b);  // not computed: counts nothing
  off.list_position = 0;
  up.append_sub_border(off);
  in.flux_values()(1) = -1.0;  // into the cell from above
  out.flux_values()(1) = 0.5;  // out of it upwards
  off.flux_values()(1) = 4.0;
  up.flux_values()(1) = -0.5;
  c.set_up_border(&up);
  for (BORDER_FV_2D* s : {c.left_border(), c.right_border(), c.down_border()}) {
    border_values(*s).flux_values()(1) = 0.0;
  }
  border_values(*c.down_border()).flux_values()(1) = -1.5;  // out downwards
  // Outflow 1.5 + 0.5 = 2 over a step of 1 s and 1 m2: a depth of -0.5 leaves 3/4 of it.
  c.values().estimation(2) = -0.5;
  double ratio = 0.0;
  EXPECT_TRUE(c.compute_outflow_limiter_ratio(ratio, false));
  EXPECT_DOUBLE_EQ(ratio, 0.75);
}

TEST(MultipleBorders, ThePlaceOfTheHundredthSubBorderOfTheThirdIs300) {
  auto b = cut_block("multiple_places", {"....", ".11.", "...."});
  new_multiple(*b);
  new_multiple(*b);
  MULTIPLE_BORDER_PURE_WATER& third = new_multiple(*b);
  NODE_2D_PURE_WATER& left = cell_at(*b, 2, 2);
  BORDER_PURE_WATER* last = nullptr;
  for (int32_t k = 1; k <= 100; ++k) {
    BORDER_PURE_WATER& s = new_border(*b);
    s.set_position_number(1000 + k);
    third.build_multiple_border_from_borders(s, &left, nullptr);
    last = &s;
  }
  EXPECT_EQ(third.component_count, 100);
  EXPECT_EQ(last->side_links().multiple_position[0], 300);
  EXPECT_EQ(last->side_links().multiple_position[1], 0);  // no right cell given
  const MULTIPLE_PLACE p = split_multiple_reference(300);
  EXPECT_EQ(p.place, 100);
  EXPECT_EQ(p.multiple, 3);
  // A border already there by its number is found again, not appended.
  third.build_multiple_border_from_borders(*last, nullptr, &left);
  EXPECT_EQ(third.component_count, 100);
  EXPECT_EQ(last->side_links().multiple_position[1], 300);
}

TEST(MultipleBorders, UnsupportedOperationsSaySoAndAnswerFalse) {
  auto b = cut_block("multiple_unsupported", {"....", ".11.", "...."});
  MULTIPLE_BORDER_PURE_WATER& m = new_multiple(*b);
  ConsoleCapture console;
  EXPECT_FALSE(m.test_if_open_multiple_border());
  EXPECT_FALSE(m.update_if_inner_border_multiple_border());
  m.convert_to_inner_bc_border_multiple_border();
  m.restore_inner_border_multiple_border();
  m.copy_to_multiple_border_pure_water(m, nullptr, nullptr);
  EXPECT_EQ(console.text(),
            "Bords multiples test_if_open_multiple_border\n"
            "Bords multiples update_if_inner_border_multiple_border\n"
            "Bords multiples convert_to_inner_bc_border_multiple_border\n"
            "Bords multiples restore_inner_border_multiple_border\n"
            "copy_to_multiple_border_pure_water : bord multiple ne devrait pas etre dans cette "
            "routine\n");
  EXPECT_EQ(m.component_count, 0);
}

// ---- merging of small cut cells ------------------------------------------------------------

namespace {

// 6 x 6 unit cells, the inner 4 x 4 computed; the small cell S at (3, 3).
std::unique_ptr<BLOCKS_2D_FV_PW> merging_block(const std::string& name) {
  auto b = cut_block(name, {"......", ".1111.", ".1111.", ".1111.", ".1111.", "......"});
  b->minimum_porosity = 0.5;
  b->cutcell_merging = 1;
  open_all_cells(*b);
  return b;
}

}  // namespace

TEST(CutCellMerging, TheSmallCellSharesItsAreaAmongTheNeighboursItMergesInto) {
  struct Case {
    std::array<double, 4> open;  // left, right, lower, upper sides; < 0 closed
    std::array<double, 4> gain;  // added to each neighbour's area
  };
  const std::vector<Case> cases = {
      {{0.5, -1, -1, 0.5}, {0.15, 0, 0, 0.15}},  // a tie: half each
      {{0.5, -1, 0.2, 0.3}, {0.3, 0, 0, 0}},     // the longest open side
      {{-1, -1, -1, -1}, {0, 0, 0, 0}},          // no flag: nothing given
  };
  const std::array<std::array<int32_t, 2>, 4> neighbours{{{2, 3}, {4, 3}, {3, 2}, {3, 4}}};
  for (const Case& c : cases) {
    auto b = merging_block("merging_area");
    cut_cell(*b, 3, 3, 0.3);
    for (int32_t s = 0; s < 4; ++s) {
      BORDER_FV_2D& side = *side_of(*b, 3, 3, s + 1);
      if (c.open[s] < 0.0) {
        border_values(side).status = 14;
      } else {
        set_open_length(side, c.open[s]);
      }
    }
    b->merge_cutcell_borders_2d_fv();
    EXPECT_EQ(cell_at(*b, 3, 3).area(), 0.3);
    for (int32_t s = 0; s < 4; ++s) {
      EXPECT_TRUE(test::close(cell_at(*b, neighbours[s][0], neighbours[s][1]).area(), 1.0 + c.gain[s],
                              1e-15, 0.0))
          << "side " << s;
    }
  }
}

TEST(CutCellMerging, ABorderJoinsTheNeighboursSideInOneMultipleBorder) {
  auto b = merging_block("merging_sides");
  NODE_2D_PURE_WATER& n = cell_at(*b, 2, 3);  // the neighbour, left of S = (3, 3)
  BORDER_FV_2D* own = n.up_border();
  BORDER_PURE_WATER& first = static_cast<BORDER_PURE_WATER&>(*cell_at(*b, 3, 3).up_border());
  merging_to_neighbouring_border_pw(first, n, 2);
  MULTIPLE_BORDER_PURE_WATER& m = as_multiple(n.up_border());
  EXPECT_EQ(b->multiple_borders.count, 1);
  ASSERT_EQ(m.component_count, 2);
  EXPECT_EQ(m.components(1), own);
  EXPECT_EQ(m.components(2), &first);
  // The neighbour takes the small cell's place below the border; the cell above stays.
  EXPECT_EQ(first.first_node(), &n);
  EXPECT_EQ(first.second_node(), &cell_at(*b, 3, 4));
  EXPECT_EQ(own->first_node(), &n);
  EXPECT_EQ(first.side_links().multiple_position[0], 2);
  // A second border on the same side: a third sub-border, no new multiple border.
  BORDER_PURE_WATER& second = static_cast<BORDER_PURE_WATER&>(*cell_at(*b, 4, 3).up_border());
  merging_to_neighbouring_border_pw(second, n, 2);
  EXPECT_EQ(n.up_border(), &m);
  EXPECT_EQ(m.component_count, 3);
  EXPECT_EQ(b->multiple_borders.count, 1);
  // An unexpected status is reported once and left out.
  BORDER_PURE_WATER& odd = static_cast<BORDER_PURE_WATER&>(*cell_at(*b, 5, 3).up_border());
  odd.status = 3;
  ConsoleCapture console;
  merging_to_neighbouring_border_pw(odd, n, 2);
  EXPECT_EQ(console.text(), "status non prevu dans merging_to_neighbouring_border_pw\n");
  EXPECT_EQ(m.component_count, 3);
}

TEST(CutCellMerging, AnUnexpectedStatusStillInstallsTheNewMultipleBorder) {
  auto b = merging_block("merging_odd");
  NODE_2D_PURE_WATER& n = cell_at(*b, 2, 3);
  BORDER_FV_2D* own = n.down_border();
  BORDER_PURE_WATER& odd = static_cast<BORDER_PURE_WATER&>(*cell_at(*b, 3, 3).down_border());
  odd.status = 3;
  ConsoleCapture console;
  merging_to_neighbouring_border_pw(odd, n, 1);
  EXPECT_EQ(console.text(), "status non prevu dans merging_to_neighbouring_border_pw\n");
  MULTIPLE_BORDER_PURE_WATER& m = as_multiple(n.down_border());
  ASSERT_EQ(m.component_count, 1);
  EXPECT_EQ(m.components(1), own);
}

TEST(CutCellMerging, ASideIsMergedOnlyTowardsAnotherCellWithArea) {
  // S = (3, 3) merges into its left neighbour (open side 0.8); its lower and upper sides are
  // multiple borders open 0.2. With the cell below S of area 0 only the upper side joins.
  for (const double below : {0.0, 1.0}) {
    auto b = merging_block("merging_tests");
    cut_cell(*b, 3, 3, 0.3);
    set_open_length(*side_of(*b, 3, 3, 1), 0.8);
    border_values(*side_of(*b, 3, 3, 2)).status = 14;
    set_open_length(wrap_side(*b, 3, 3, 2), 0.2);
    set_open_length(wrap_side(*b, 3, 4, 2), 0.2);
    cell_at(*b, 3, 2).set_area(below);
    NODE_2D_PURE_WATER& n = cell_at(*b, 2, 3);
    BORDER_FV_2D* own_down = n.down_border();
    b->merge_cutcell_borders_2d_fv();
    EXPECT_EQ(n.up_border()->multiple, true) << below;
    EXPECT_EQ(as_multiple(n.up_border()).component_count, 2);
    if (below == 0.0) {
      // S's lower side stays out; the neighbour's lower side only gets the wall that makes it
      // as long as its upper side (1 + 0.2), the merged cell's outline closed.
      ASSERT_TRUE(n.down_border()->multiple);
      const MULTIPLE_BORDER_PURE_WATER& down = as_multiple(n.down_border());
      ASSERT_EQ(down.component_count, 2);
      EXPECT_EQ(down.components(1), own_down);
      const BORDER_VALUES_2D& wall = border_values(*down.components(2));
      EXPECT_EQ(wall.status, 42);
      EXPECT_EQ(wall.type_of_bc, 99);
      EXPECT_NEAR(*wall.length(), 0.2, 1e-12);
    } else {
      ASSERT_TRUE(n.down_border()->multiple);
      EXPECT_EQ(as_multiple(n.down_border()).component_count, 2);
    }
  }
}

TEST(CutCellMerging, WithoutMergingALeftOutCellHandsItsConditionToAComputedNeighbour) {
  // S = (2, 3), 0.3 of a cell, on the block's west edge, an inflow of 1.2 m2/s across its west
  // side open 0.4; merging off, S stays out of the computation. Its condition goes to the
  // neighbour it would merge into (east: its side open 0.8, the others closed), or, with every
  // side towards computed cells closed, to the first computed cell beside it; that cell's
  // west side then carries it, both its cells that cell, and its east side a wall of 0.4.
  // Without a computed cell beside S the condition stays, with a WARNING line.
  struct Case {
    const char* label;
    bool east_open;
    bool neighbours_used;
  };
  for (const Case& c : {Case{"merge neighbour", true, true}, Case{"all closed", false, true},
                        Case{"no computed cell", false, false}}) {
    SCOPED_TRACE(c.label);
    auto b = merging_block("left_out_condition");
    b->cutcell_merging = 0;
    cut_cell(*b, 2, 3, 0.3);
    ConsoleCapture console;
    impose_border_condition(*b, 2, 3, 1, 31, 1.2);
    BORDER_PURE_WATER& inflow = static_cast<BORDER_PURE_WATER&>(*side_of(*b, 2, 3, 1));
    ASSERT_EQ(inflow.status, 6);
    set_open_length(inflow, 0.4);
    if (c.east_open) {
      set_open_length(*side_of(*b, 2, 3, 2), 0.8);
    } else {
      border_values(*side_of(*b, 2, 3, 2)).status = 14;
    }
    border_values(*side_of(*b, 2, 3, 3)).status = 14;
    border_values(*side_of(*b, 2, 3, 4)).status = 14;
    for (const auto& [i, j] : {std::array<int32_t, 2>{3, 3}, {2, 2}, {2, 4}})
      cell_at(*b, i, j).used = c.neighbours_used;
    NODE_2D_PURE_WATER& east = cell_at(*b, 3, 3);
    BORDER_FV_2D* own_west = east.left_border();
    BORDER_FV_2D* own_east = east.right_border();
    hand_over_left_out_conditions(*b);
    if (!c.neighbours_used) {
      EXPECT_EQ(console.text(),
                "WARNING: the cut cell (2, 3) is left out of the computation and no computed "
                "cell beside it takes the boundary condition of its side: it is not imposed\n");
      EXPECT_EQ(inflow.first_node(), &cell_at(*b, 2, 3));
      EXPECT_EQ(east.left_border(), own_west);
      EXPECT_EQ(b->multiple_borders.count, 0);
      continue;
    }
    EXPECT_EQ(console.text(), "");
    const MULTIPLE_BORDER_PURE_WATER& west = as_multiple(east.left_border());
    ASSERT_EQ(west.component_count, 2);
    EXPECT_EQ(west.components(1), own_west);
    EXPECT_EQ(west.components(2), &inflow);
    EXPECT_EQ(inflow.first_node(), &east);
    EXPECT_EQ(inflow.second_node(), &east);
    EXPECT_EQ(inflow.type_of_bc, 3);
    EXPECT_EQ(inflow.bc_values()(2), 1.2);
    const MULTIPLE_BORDER_PURE_WATER& wall_side = as_multiple(east.right_border());
    ASSERT_EQ(wall_side.component_count, 2);
    EXPECT_EQ(wall_side.components(1), own_east);
    const BORDER_VALUES_2D& wall = border_values(*wall_side.components(2));
    EXPECT_EQ(wall.status, 42);
    EXPECT_EQ(wall.type_of_bc, 99);
    EXPECT_NEAR(*wall.length(), 0.4, 1e-15);
    // The cells beside S that it does not hand to keep their sides.
    EXPECT_FALSE(cell_at(*b, 2, 2).up_border()->multiple);
    EXPECT_FALSE(cell_at(*b, 2, 4).down_border()->multiple);
  }
}

// ---- walls of cut sides --------------------------------------------------------------------

TEST(ImperviousSides, EveryOpenSubBorderGetsAWallOnEachOfItsCells) {
  // dx = 1, dy = 2: the side between (2, 2) and (2, 3) (orientation 2) open 0.3, the side between
  // (2, 2) and (3, 2) open 1.5, and a boundary side of (3, 2) with its one cell on both sides.
  auto b = cut_block("impervious", {"....", ".1..", ".11.", "...."}, 1.0, 2.0);
  BORDER_PURE_WATER& south = wrap_side(*b, 2, 3, 2);
  set_open_length(south, 0.3);
  BORDER_PURE_WATER& west = wrap_side(*b, 3, 2, 1);
  set_open_length(west, 1.5);
  BORDER_PURE_WATER& outer = wrap_side(*b, 4, 2, 1);
  outer.set_first_node(&cell_at(*b, 3, 2));
  outer.set_second_node(&cell_at(*b, 3, 2));
  BORDER_PURE_WATER& elsewhere = new_border(*b);
  south.own_side_links().replaced_border = &elsewhere;
  ConsoleCapture console;
  b->add_impervious_border_to_cutcell_borders();
  EXPECT_EQ(console.text(), "");
  // Three multiple borders, two of them between two cells: five.
  EXPECT_EQ(b->multiple_borders.count, 5);
  EXPECT_EQ(b->nb_multiple_borders, 5);
  struct Expected {
    int32_t multiple;
    BORDER_PURE_WATER* open;
    NODE_2D_PURE_WATER* cell;
    double wall;
  };
  const std::vector<Expected> expected = {
      {1, &south, &cell_at(*b, 2, 2), 0.7}, {4, &south, &cell_at(*b, 2, 3), 0.7},
      {2, &west, &cell_at(*b, 2, 2), 0.5},  {5, &west, &cell_at(*b, 3, 2), 0.5},
      {3, &outer, &cell_at(*b, 3, 2), 2.0 - 2.0}};
  for (const Expected& e : expected) {
    auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(*b->multiple_borders.items(e.multiple));
    ASSERT_EQ(m.component_count, 2) << e.multiple;
    EXPECT_EQ(m.components(1), e.open);
    BORDER_PURE_WATER& w = m.sub_border(2);
    EXPECT_EQ(w.status, 42);
    EXPECT_EQ(w.type_of_bc, 99);
    EXPECT_EQ(w.side_links().replaced_border, nullptr);
    EXPECT_EQ(w.position_number(), 0);
    EXPECT_EQ(w.first_node(), e.cell);
    EXPECT_EQ(w.second_node(), e.cell);
    EXPECT_TRUE(test::close(length_of(w), e.wall, 1e-15, 0.0)) << e.multiple;
    EXPECT_EQ(w.state(1).left, &e.cell->values().estimation(1));
  }
  // The second cells designate their new multiple borders, which the open borders know.
  EXPECT_EQ(cell_at(*b, 2, 3).down_border(), b->multiple_borders.items(4));
  EXPECT_EQ(cell_at(*b, 3, 2).left_border(), b->multiple_borders.items(5));
  EXPECT_EQ(south.side_links().multiple_position[1], 301);
  EXPECT_EQ(west.side_links().multiple_position[1], 401);
  // The open lengths and the cell sizes are left as they were.
  EXPECT_EQ(length_of(south), 0.3);
  EXPECT_EQ(b->dx, 1.0);
  EXPECT_EQ(b->dy, 2.0);
}

TEST(ImperviousSides, AMultipleBorderOfSeveralSubBordersIsReported) {
  auto b = cut_block("impervious_several", {"....", ".11.", "...."});
  BORDER_PURE_WATER& open = wrap_side(*b, 3, 2, 1);
  auto& m = as_multiple(side_of(*b, 3, 2, 1));
  m.append_sub_border(new_border(*b));
  ConsoleCapture console;
  b->add_impervious_border_to_cutcell_borders();
  EXPECT_EQ(console.text(),
            "Plus d un bord dans un bord multiple de add_impervious_border_to_cutcell_borders\n");
  ASSERT_EQ(m.component_count, 3);
  EXPECT_EQ(m.components(1), &open);
  EXPECT_EQ(m.sub_border(3).status, 42);
}

}  // namespace nolt
