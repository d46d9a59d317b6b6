#include "fv2d/block/flow_neighbours.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"

namespace nolt {
namespace {

using CELLS = std::vector<std::pair<int32_t, int32_t>>;

// The 3 x 3 block of 1 x 1 cells; no border carries a flow.
test::ConditionBlock three_by_three() {
  return test::ConditionBlock({"###", "###", "###"}, 1.0, 1.0, 0.0, 0.0);
}

void set_flow(BORDER_FV_2D* border, double s) { border_values(*border).flux_values()(1) = s; }

CELLS cells_of(const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
  CELLS c;
  for (int32_t p = 1; p <= list.count; ++p) c.emplace_back(list.at(p).i, list.at(p).j);
  return c;
}

TEST(FlowNeighbours, EachSideSortsItsNeighbourByTheFlowSign) {
  struct CASE {
    int side;  // 1 left, 2 right, 3 down, 4 up
    double s;
    bool upstream;
    std::pair<int32_t, int32_t> neighbour;
  };
  const CASE cases[] = {{1, 1.0, true, {1, 2}},  {1, -1.0, false, {1, 2}}, {2, 1.0, false, {3, 2}},
                        {2, -1.0, true, {3, 2}}, {3, 1.0, true, {2, 1}},   {3, -1.0, false, {2, 1}},
                        {4, 1.0, false, {2, 3}}, {4, -1.0, true, {2, 3}}};
  for (const CASE& c : cases) {
    test::ConditionBlock block = three_by_three();
    NODE_2D_PURE_WATER& centre = *block.at(2, 2);
    BORDER_FV_2D* sides[] = {centre.left_border(), centre.right_border(), centre.down_border(),
                             centre.up_border()};
    set_flow(sides[c.side - 1], c.s);
    centre.get_node_neighbour_list_2d_fv();
    FLOW_NEIGHBOURS_2D& lists = block.flow_neighbour_lists();
    const CELLS one{c.neighbour};
    EXPECT_EQ(cells_of(lists.upstream(5)), c.upstream ? one : CELLS{}) << c.side << " " << c.s;
    EXPECT_EQ(cells_of(lists.downstream(5)), c.upstream ? CELLS{} : one) << c.side << " " << c.s;
  }
  // Flow in from both x sides: two upstream neighbours; after all flows are back to 0 the
  // rebuild leaves both lists empty.
  test::ConditionBlock block = three_by_three();
  NODE_2D_PURE_WATER& centre = *block.at(2, 2);
  set_flow(centre.left_border(), 1.0);
  set_flow(centre.right_border(), -1.0);
  centre.get_node_neighbour_list_2d_fv();
  EXPECT_EQ(cells_of(block.flow_neighbour_lists().upstream(5)), (CELLS{{1, 2}, {3, 2}}));
  EXPECT_EQ(block.flow_neighbour_lists().downstream(5).count, 0);
  set_flow(centre.left_border(), 0.0);
  set_flow(centre.right_border(), 0.0);
  centre.get_node_neighbour_list_2d_fv();
  EXPECT_EQ(block.flow_neighbour_lists().upstream(5).count, 0);
  EXPECT_EQ(block.flow_neighbour_lists().downstream(5).count, 0);
}

TEST(FlowNeighbours, AFlowWithoutSignSortsNoNeighbour) {
  // Zero, negative zero and a flow that is no number give no direction on any side, while the
  // other sides of the same cell are still sorted.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double s : {0.0, -0.0, nan}) {
    for (int side = 1; side <= 4; ++side) {
      test::ConditionBlock block = three_by_three();
      NODE_2D_PURE_WATER& centre = *block.at(2, 2);
      BORDER_FV_2D* sides[] = {centre.left_border(), centre.right_border(),
                               centre.down_border(), centre.up_border()};
      for (BORDER_FV_2D* b : sides) set_flow(b, 1.0);
      set_flow(sides[side - 1], s);
      centre.get_node_neighbour_list_2d_fv();
      FLOW_NEIGHBOURS_2D& lists = block.flow_neighbour_lists();
      // With +1 elsewhere: left and down feed the cell, right and up are fed by it.
      CELLS up, down;
      if (side != 1) up.emplace_back(1, 2);
      if (side != 3) up.emplace_back(2, 1);
      if (side != 2) down.emplace_back(3, 2);
      if (side != 4) down.emplace_back(2, 3);
      EXPECT_EQ(cells_of(lists.upstream(5)), up) << s << " on side " << side;
      EXPECT_EQ(cells_of(lists.downstream(5)), down) << s << " on side " << side;
    }
  }
}

// Every inner border carries its flow towards -x and -y, so that all water drains to (1, 1).
void drain_to_corner(test::ConditionBlock& block) {
  for (int32_t i = 1; i <= 3; ++i) {
    for (int32_t j = 1; j <= 3; ++j) {
      if (i < 3) set_flow(block.at(i, j)->right_border(), -1.0);
      if (j < 3) set_flow(block.at(i, j)->up_border(), -1.0);
    }
  }
  for (int32_t k = 1; k <= 9; ++k) block.block_nodes(k)->get_node_neighbour_list_2d_fv();
}

TEST(FlowNeighbours, TheUpstreamCollectionIsBreadthFirstAndListsEachCellOnce) {
  test::ConditionBlock block = three_by_three();
  drain_to_corner(block);
  FLOW_NEIGHBOURS_2D& lists = block.flow_neighbour_lists();
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT collected;
  init_node_list_2d_fv_with_step(collected, 4);
  // (2, 2) is upstream of both (2, 1) and (1, 2): listed once.
  collect_upstream_nodes_2d_fv(collected, *block.at(1, 1));
  EXPECT_EQ(cells_of(collected),
            (CELLS{{1, 1}, {2, 1}, {1, 2}, {3, 1}, {2, 2}, {1, 3}, {3, 2}, {2, 3}, {3, 3}}));
  for (int32_t k = 1; k <= 9; ++k) EXPECT_TRUE(lists.visited(k));
  // A seed without upstream cells; a seed already marked: the seed alone, once.
  lists.clear_visited();
  collect_upstream_nodes_2d_fv(collected, *block.at(3, 3));
  EXPECT_EQ(cells_of(collected), (CELLS{{3, 3}}));
  lists.clear_visited();
  lists.set_visited(9, true);
  collect_upstream_nodes_2d_fv(collected, *block.at(3, 3));
  EXPECT_EQ(cells_of(collected), (CELLS{{3, 3}}));
  lists.set_visited(6, true);
  collect_upstream_nodes_2d_fv(collected, *block.at(2, 3));
  EXPECT_EQ(cells_of(collected), (CELLS{{2, 3}}));  // (3, 3) was marked by the caller
}

TEST(FlowNeighbours, TheDownstreamFringeSkipsMarkedCellsAndRepeatsSharedOnes) {
  test::ConditionBlock block = three_by_three();
  drain_to_corner(block);
  FLOW_NEIGHBOURS_2D& lists = block.flow_neighbour_lists();
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT listed;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT fringe;
  init_node_list_2d_fv_with_step(listed, 4);
  init_node_list_2d_fv_with_step(fringe, 4);
  listed.add_node_to_list_2d_fv(*block.at(2, 1));
  listed.add_node_to_list_2d_fv(*block.at(1, 2));
  append_downstream_neighbours_2d_fv(listed, fringe);
  EXPECT_EQ(cells_of(fringe), (CELLS{{1, 1}, {1, 1}}));
  lists.set_visited(1, true);
  fringe.count = 0;
  append_downstream_neighbours_2d_fv(listed, fringe);
  EXPECT_EQ(fringe.count, 0);
}

// A cell that counts its updates and, when told to, leaves the computation in its update.
class COUNTED_CELL : public NODE_2D_PURE_WATER {
 public:
  void update_node_unknowns_pure_water(int32_t code) override {
    codes.push_back(code);
    if (dries) to_compute = false;
  }
  std::vector<int32_t> codes;
  bool dries = false;
};

TEST(FlowNeighbours, OnlyComputedDownstreamCellsAreUpdatedAndTheDriedOnesHandedToTheBlock) {
  test::ConditionBlock block = three_by_three();
  block.node_residual_code = 37;
  COUNTED_CELL inactive, drying, staying;
  drying.to_compute = staying.to_compute = true;
  drying.dries = true;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& down = block.flow_neighbour_lists().downstream(5);
  for (COUNTED_CELL* c : {&inactive, &drying, &staying}) down.add_node_to_list_2d_fv(*c);
  block.at(2, 2)->update_downstream_neighbours_2d_fv();
  EXPECT_TRUE(inactive.codes.empty());
  EXPECT_EQ(drying.codes, std::vector<int32_t>{37});
  EXPECT_EQ(staying.codes, std::vector<int32_t>{37});
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& gone =
      block.flow_neighbour_lists().deactivated_nodes;
  ASSERT_EQ(gone.count, 1);
  EXPECT_EQ(&gone.at(1), &drying);
}

TEST(FlowNeighbours, AnOuterBorderGivesNoNeighbourWhicheverWayItsFlowGoes) {
  // An outer border refers to its one cell on both sides: the water it lets in or out comes
  // from or goes to no cell, so the cell is never listed as its own neighbour, nor updated
  // again by its own downstream update.
  struct CASE {
    int side;  // 1 left, 2 right, 3 down, 4 up
    int32_t i, j;
  };
  const CASE cases[] = {{1, 1, 2}, {2, 3, 2}, {3, 2, 1}, {4, 2, 3}};
  for (const CASE& c : cases) {
    for (double s : {1.0, -1.0}) {
      test::ConditionBlock block = three_by_three();
      NODE_2D_PURE_WATER& edge = *block.at(c.i, c.j);
      BORDER_FV_2D* sides[] = {edge.left_border(), edge.right_border(), edge.down_border(),
                               edge.up_border()};
      ASSERT_EQ(sides[c.side - 1]->first_node(), sides[c.side - 1]->second_node());
      set_flow(sides[c.side - 1], s);
      edge.get_node_neighbour_list_2d_fv();
      FLOW_NEIGHBOURS_2D& lists = block.flow_neighbour_lists();
      const int32_t k = edge.position_number();
      EXPECT_EQ(lists.upstream(k).count, 0) << c.side << " " << s;
      EXPECT_EQ(lists.downstream(k).count, 0) << c.side << " " << s;
      DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT listed, fringe;
      init_node_list_2d_fv_with_step(listed, 4);
      init_node_list_2d_fv_with_step(fringe, 4);
      listed.add_node_to_list_2d_fv(edge);
      append_downstream_neighbours_2d_fv(listed, fringe);
      EXPECT_EQ(fringe.count, 0) << c.side << " " << s;
    }
  }
}

}  // namespace
}  // namespace nolt
