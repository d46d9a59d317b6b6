#pragma once
// Small pure-water blocks with cut cells given directly, for the tests of multiple borders,
// merging, impervious sides and gutters: a block meshed from a mask drawn as text, then open
// areas, open lengths and codes set cell by cell and side by side.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/domain/domain_test_support.hpp"
#include "test_support.hpp"

namespace nolt {

// A block of dx x dy cells meshed from the rows (digits active, the top row first), model
// code `model`, its multiple-border list ready.
inline std::unique_ptr<BLOCKS_2D_FV_PW> cut_block(const std::string& name,
                                                  const std::vector<std::string>& rows,
                                                  double dx = 1.0, double dy = 1.0,
                                                  int32_t model = 6) {
  std::unique_ptr<BLOCKS_2D_FV_PW> block = meshed_block(name, rows, model, dx, dy);
  block->cutcell_mode = true;
  block->multiple_borders.init_list_of_multiple_borders(10);
  return block;
}

inline NODE_2D_PURE_WATER& cell_at(BLOCK_CONTEXT& block, int32_t i, int32_t j) {
  NODE_2D_PURE_WATER* c = node_at_cell(block, i, j);
  if (c == nullptr) ADD_FAILURE() << "no cell at " << i << ", " << j;
  return *c;
}

// Cell (i, j) cut: its open area, and the merging list when it is small (positive area below
// the minimum porosity); a cell without open area leaves the computation.
inline void cut_cell(BLOCK_CONTEXT& block, int32_t i, int32_t j, double open_area) {
  NODE_2D_PURE_WATER& c = cell_at(block, i, j);
  c.set_open_area(open_area);
  c.set_area(open_area);
  c.cut_cell = true;
  if (open_area < block.minimum_porosity * block.cell_measure) {
    c.used = false;
    if (open_area > 0.0) block.small_cutcell_nodes.add_node_to_list_2d_fv(c);
  }
}

// Every cell open over its whole area: the open-area column of a block with cut cells.
inline void open_all_cells(BLOCK_CONTEXT& block) {
  for (int32_t k = 1; k <= block.node_count; ++k) {
    block.block_nodes(k)->set_open_area(block.cell_measure);
    block.block_nodes(k)->set_area(block.cell_measure);
  }
}

// The side of cell (i, j) towards west (1), east (2), south (3) or north (4).
inline BORDER_FV_2D* side_of(BLOCK_CONTEXT& block, int32_t i, int32_t j, int32_t side) {
  NODE_2D_PURE_WATER& c = cell_at(block, i, j);
  return side == 1 ? c.left_border() : side == 2 ? c.right_border() : side == 3 ? c.down_border()
                                                                          : c.up_border();
}

// The border's open length, its own.
inline void set_open_length(BORDER_FV_2D& border, double length) {
  BORDER_VALUES_2D& v = border_values(border);
  v.own_side_links().own_length = length;
  v.set_length_to_own_length();
}

inline double length_of(const BORDER_FV_2D& border) {
  const double* l = border_values(border).length();
  return l ? *l : 0.0;
}

// The message of the stop that f ends with; "" when it ends normally.
inline std::string stop_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "";
}

}  // namespace nolt
