#pragma once
// A walled basin of 12 x 10 cells of 1 m around two buildings narrower than its cells. The
// buildings cut eight cell sides, which become multiple borders with walls for their closed
// part; one cut cell is too small to be computed and is merged into its neighbours. The cut
// cells, open lengths and the small cell are given directly, as the cut-cell mesher leaves
// them:
//   - the building [4.3, 5.6] x [3.4, 4.7] covers parts of four cells around the node (5, 4);
//   - the building [7.1, 8.05] x [6.1, 7.05] covers 0.81 of cell (8, 7), below the minimum
//     porosity 0.3, and slivers of its east and north neighbours.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {

struct CUT_AREA {
  int32_t i, j;  // active cell
  double open;
};
struct CUT_SIDE {
  int32_t i, j, orientation;  // the west (1) or south (2) side of active cell (i, j)
  double open;
};

inline const CUT_AREA cut_areas[] = {{5, 4, 0.58}, {6, 4, 0.64},  {5, 5, 0.51},  {6, 5, 0.58},
                                     {8, 7, 0.19}, {9, 7, 0.955}, {8, 8, 0.955}, {9, 8, 0.9975}};
inline const CUT_SIDE cut_sides[] = {{6, 4, 1, 0.4}, {6, 5, 1, 0.3}, {5, 5, 2, 0.3},
                                     {6, 5, 2, 0.4}, {9, 7, 1, 0.1}, {9, 8, 1, 0.95},
                                     {8, 8, 2, 0.1}, {9, 8, 2, 0.95}};

// The cut cells of the two buildings, as the block's inputs: open areas, the small cell listed,
// the cut sides' open lengths in multiple borders, their walls, then the merging.
inline void cut_around_buildings(BLOCKS_2D_FV_PW& b) {
  b.cutcell_mode = true;
  b.cutcell_merging = 1;
  b.minimum_porosity = 0.3;
  b.multiple_borders.init_list_of_multiple_borders(16);
  const CELL_NUMBERS numbers(b.node_numbers, b);
  auto cell = [&](int32_t i, int32_t j) -> NODE_2D_PURE_WATER& {
    return *b.block_nodes(numbers.get(i + 1, j + 1));
  };
  for (int32_t k = 1; k <= b.node_count; ++k) {
    b.block_nodes(k)->set_open_area(b.cell_measure);
    b.block_nodes(k)->set_area(b.cell_measure);
  }
  for (const CUT_AREA& c : cut_areas) {
    NODE_2D_PURE_WATER& n = cell(c.i, c.j);
    n.set_open_area(c.open);
    n.set_area(c.open);
    n.cut_cell = true;
    if (c.open < b.minimum_porosity * b.cell_measure) {
      n.used = false;
      b.small_cutcell_nodes.add_node_to_list_2d_fv(n);
    } else {
      b.cutcell_nodes.add_node_to_list_2d_fv(n);
    }
  }
  for (const CUT_SIDE& s : cut_sides) {
    BORDER_FV_2D* initial = nullptr;
    double size = 0.0;
    b.build_multiple_border_of_side_2d_fv(s.i + 1, s.j + 1, s.orientation, initial, size);
    ASSERT_NE(initial, nullptr);
    BORDER_VALUES_2D& v = border_values(*initial);
    v.own_side_links().own_length = s.open;
    v.set_length_to_own_length();
  }
  b.add_impervious_border_to_cutcell_borders();
  b.merge_cutcell_borders_2d_fv();
}

inline PROBLEM_SETUP around_buildings(const std::string& name, int32_t model, bool wet_and_dry) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / name).string();
  s.nbx = 12;
  s.nby = 10;
  s.model_code = model;
  s.wet_and_dry = wet_and_dry;
  s.stages = 2;
  s.inputs = cut_around_buildings;
  return s;
}

}  // namespace nolt::problems
