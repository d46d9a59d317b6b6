// The block types: the cut-cell options, the imposed values of the strong-condition cells,
// the zones and the reconstruction of the initial state.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(BlockCutcellOptions, OnlyTheSumSwitchesCutCellsOn) {
  struct Case {
    std::optional<int32_t> border, node;
    int32_t border_mode, node_mode;
    bool in_use;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0, 0, false},
      {0, 1, 0, 1, true},
      {1, -1, 1, -1, false},
      {2, std::nullopt, 2, 0, true},
  };
  for (const Case& c : cases) {
    // The same options also given with the node code first (set_block_step_options).
    for (const bool node_first : {false, true}) {
      SCOPED_TRACE(node_first ? "node code first" : "border code first");
      BLOCKS_2D_FV_PW block;
      block.cutcell_mode = !c.in_use;
      if (node_first) {
        block.set_block_step_options(c.node, c.border);
      } else {
        block.set_cutcell_options(c.border, c.node);
      }
      EXPECT_EQ(block.cutcell_border_mode, c.border_mode);
      EXPECT_EQ(block.cutcell_node_mode, c.node_mode);
      EXPECT_EQ(block.cutcell_mode, c.in_use) << c.border_mode << " " << c.node_mode;
    }
  }
}

// A block of one row of cells with five unknowns each (or `unknowns`), every cell a
// strong-condition cell.
struct StrongBlock {
  explicit StrongBlock(int32_t n, int8_t unknowns = 5) {
    b.node_model = 21;
    b.state_count = unknowns;
    b.aux_count = 8;
    b.reserve_block_storage(n, 0);
    b.strong_bc_nodes.init_list_of_nodes_2d_fv();
    for (int32_t k = 1; k <= n; ++k) {
      NODE_2D_PURE_WATER* c = create_block_node(b, k);
      c->allocate_node_unknowns_2d_fv();
      b.strong_bc_nodes.add_node_to_list_2d_fv(*c);
      cells.push_back(c);
    }
  }
  BLOCKS_2D_FV_PW b;
  std::vector<NODE_2D_PURE_WATER*> cells;
};

TEST(BlockStrongConditions, ImposedValueByConditionType) {
  struct Case {
    uint8_t type;
    double depth, fifth;  // current depth and unknown 5 after the call
  };
  // Bed 7.5, depth 1, unknown 5 0.3, imposed value 10.
  const Case cases[] = {
      {1, 10.0, 0.3}, {11, 10.0, 0.3}, {2, 2.5, 0.3}, {21, 2.5, 0.3},
      {3, 1.0, 10.0}, {4, 1.0, 0.3},   {0, 1.0, 0.3},
  };
  StrongBlock s(static_cast<int32_t>(std::size(cases)));
  for (size_t k = 0; k < std::size(cases); ++k) {
    NODE_2D_PURE_WATER& c = *s.cells[k];
    c.strong_bc_type = cases[k].type;
    c.own_side_values().strong_bc_value = 10.0;
    c.values().previous(1) = 7.5;
    c.values().previous(2) = 1.0;
    c.values().previous(5) = 0.3;
  }
  s.b.apply_strong_bc_nodes();
  for (size_t k = 0; k < std::size(cases); ++k) {
    const NODE_2D_PURE_WATER& c = *s.cells[k];
    EXPECT_TRUE(test::close(c.values().previous(2), cases[k].depth, 1e-14, 0.0))
        << int(cases[k].type);
    EXPECT_EQ(c.values().previous(5), cases[k].fifth) << int(cases[k].type);
    EXPECT_EQ(c.values().previous(1), 7.5);
    // The other levels stay.
    EXPECT_EQ(c.values().next(2), 0.0);
    EXPECT_EQ(c.values().estimation(2), 0.0);
  }
}

// A condition on an unknown the cells do not carry stops the set-up, and nothing is written
// in its place (the storage there holds the other levels and cells).
TEST(BlockStrongConditions, AnUnknownTheCellsDoNotCarryStops) {
  struct Case {
    uint8_t type;
    int32_t unknowns;
    const char* message;
  };
  const Case cases[] = {
      {3, 4,
       "The strong boundary condition of cell (3, 2), of type 3 and value 10, imposes "
       "unknown 5, which the cells of this block (4 unknowns) do not carry"},
      {4, 4,
       "The strong boundary condition of cell (3, 2), of type 4 and value 10, imposes "
       "unknown 5, which the cells of this block (4 unknowns) do not carry"},
      {5, 5,
       "The strong boundary condition of cell (3, 2), of type 5 and value 10, imposes "
       "unknown 6, which the cells of this block (5 unknowns) do not carry"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.type));
    StrongBlock s(2, k.unknowns);
    for (NODE_2D_PURE_WATER* c : s.cells) {
      c->strong_bc_type = k.type;
      c->own_side_values().strong_bc_value = 10.0;
    }
    s.cells[0]->i = 3;
    s.cells[0]->j = 2;
    std::string message;
    try {
      s.b.apply_strong_bc_nodes();
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    EXPECT_EQ(message, k.message);
    for (NODE_2D_PURE_WATER* c : s.cells) {
      for (int32_t u = 1; u <= k.unknowns; ++u) {
        for (int32_t slot = 1; slot <= 3; ++slot) EXPECT_EQ(c->values()(slot, u), 0.0) << u;
      }
    }
  }
}

TEST(BlockStrongConditions, SeriesAtTheCurrentTimeBecomesTheImposedValue) {
  StrongBlock s(2);
  s.b.current_time = 15.0;
  for (NODE_2D_PURE_WATER* c : s.cells) {
    c->own_side_values().strong_bc_series = std::make_unique<TABULAR_VALUES>();
    TABULAR_VALUES& t = *c->side_values().strong_bc_series;
    t.init_tabular_values();
    t.allocate_tabular_values(2, 2);
    t.values(1, 1) = 10.0;
    t.values(1, 2) = 8.0;
    t.values(2, 1) = 20.0;
    t.values(2, 2) = 9.0;
    t.min_abscissa = 10.0;
    t.max_abscissa = 20.0;
    c->own_side_values().strong_bc_value = -1.0;
    c->values().previous(1) = 7.5;
  }
  s.cells[0]->strong_bc_type = 21;  // a water level: 8.5 - 7.5
  s.cells[1]->strong_bc_type = 4;   // no effect, the series is left alone
  s.b.apply_strong_bc_nodes();
  EXPECT_TRUE(test::close(s.cells[0]->values().previous(2), 1.0, 1e-14, 0.0));
  EXPECT_TRUE(test::close(s.cells[0]->side_values().strong_bc_value, 8.5, 1e-14, 0.0));
  EXPECT_EQ(s.cells[1]->side_values().strong_bc_value, -1.0);
  EXPECT_EQ(s.cells[1]->values().previous(2), 0.0);
}

// A series at its ends, on a bed of 7.5: one record is held before and after its time (the
// lookup has no interval there and left the value 0, a depth of -7.5); a falling series carried
// on past its last record, and a level below the bed, give no water rather than a depth below 0.
TEST(BlockStrongConditions, SeriesAtItsEndsImposesADepthNotBelowZero) {
  struct Case {
    uint8_t type;
    std::vector<std::vector<double>> rows;
    double time, value, depth;
  };
  for (const Case& k : {
           Case{21, {{10.0, 8.0}}, 0.0, 8.0, 0.5},
           Case{21, {{10.0, 8.0}}, 10.0, 8.0, 0.5},
           Case{21, {{10.0, 8.0}}, 3600.0, 8.0, 0.5},
           Case{1, {{0.0, 1.0}, {3600.0, 0.5}}, 5400.0, 0.25, 0.25},  // extrapolated
           Case{1, {{0.0, 1.0}, {3600.0, 0.5}}, 10800.0, -0.5, 0.0},
           Case{2, {{0.0, 8.5}, {3600.0, 7.5}}, 7200.0, 6.5, 0.0},
       }) {
    SCOPED_TRACE(k.time);
    StrongBlock s(1);
    s.b.current_time = k.time;
    NODE_2D_PURE_WATER* c = s.cells[0];
    c->own_side_values().strong_bc_series = std::make_unique<TABULAR_VALUES>();
    TABULAR_VALUES& t = *c->side_values().strong_bc_series;
    t.init_tabular_values();
    t.allocate_tabular_values(static_cast<int32_t>(k.rows.size()), 2);
    for (size_t r = 0; r < k.rows.size(); ++r) {
      t.values(static_cast<int32_t>(r) + 1, 1) = k.rows[r][0];
      t.values(static_cast<int32_t>(r) + 1, 2) = k.rows[r][1];
    }
    t.sort_tabular_values();
    c->values().previous(1) = 7.5;
    c->strong_bc_type = k.type;
    s.b.apply_strong_bc_nodes();
    EXPECT_TRUE(test::close(c->side_values().strong_bc_value, k.value, 1e-14, 0.0));
    EXPECT_TRUE(test::close(c->values().previous(2), k.depth, 1e-14, 0.0));
  }
}

}  // namespace
}  // namespace nolt
