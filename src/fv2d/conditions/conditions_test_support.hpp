#pragma once
// A small 2D block built cell by cell for the boundary-condition tests: every active cell of a
// pattern numbered in scan order (columns outer, rows inner), every side of an active cell one
// border (type 1 between two active cells, type 6 towards an inactive cell or the grid's edge,
// whose first cell is its one cell), the borders of the x sides first, all linked both ways.

#include <memory>
#include <string>
#include <vector>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt::test {

// The pattern's rows from the top (highest j) down, one character per cell: '#' active, built
// into a block of any 2D type.
inline void build_pattern_block(MESH_2D_FV& block, const std::vector<std::string>& rows,
                                double cell_dx, double cell_dy, double ox = 100.0,
                                double oy = 200.0) {
  const int32_t nby = block.nby = static_cast<int32_t>(rows.size());
  const int32_t nbx = block.nbx = static_cast<int32_t>(rows.front().size());
  const double dx = block.dx = cell_dx;
  const double dy = block.dy = cell_dy;
  block.cell_measure = dx * dy;
  block.origin.set_vertex(ox, oy);
  block.simulation_type = 20;
  block.impose_model_parameters();
  block.allocate_mask_storages();
  const auto active = [&](int32_t i, int32_t j) {
    return i >= 1 && i <= nbx && j >= 1 && j <= nby &&
           rows[static_cast<size_t>(nby - j)][static_cast<size_t>(i - 1)] == '#';
  };
  NOLT_NODES_MB_2D& numbers = block.node_numbers;
  numbers.init_header_values(6, nbx, nby, dx, dy, ox, oy, 0.0, 0.0, 1);
  numbers.allocate_blocks();
  numbers.blocks(1)->init_header_values(6, nbx, nby, dx, dy, 0.0, 0.0, 0.0, 0.0);
  numbers.allocate();
  int32_t cells = 0;
  int32_t sides = 0;
  for (int32_t i = 1; i <= nbx; ++i) {
    for (int32_t j = 1; j <= nby; ++j) {
      if (!active(i, j)) continue;
      block.nap(i, j) = 1;
      numbers.integer_blocks(1).values(i, j) = ++cells;
      if (!active(i - 1, j)) ++sides;  // own low-x side
      ++sides;                         // high-x side
      if (!active(i, j - 1)) ++sides;  // own low-y side
      ++sides;                         // high-y side
    }
  }
  block.reserve_block_storage(cells, sides);
  for (int32_t i = 1; i <= nbx; ++i) {
    for (int32_t j = 1; j <= nby; ++j) {
      if (!active(i, j)) continue;
      NODE_2D_PURE_WATER* c = create_block_node(block, numbers.integer_blocks(1).values(i, j));
      c->i = i;
      c->j = j;
      c->used = true;
      c->allocate_node_unknowns_2d_fv();
    }
  }
  int32_t number = 0;
  const auto cell = [&](int32_t i, int32_t j) {
    return active(i, j) ? block.block_nodes(numbers.integer_blocks(1).values(i, j)) : nullptr;
  };
  const auto side = [&](char direction, NODE_2D_PURE_WATER* low, NODE_2D_PURE_WATER* high, double x,
                        double y) {
    auto* b = static_cast<BORDER_PURE_WATER*>(
        create_block_border(block, low != nullptr && high != nullptr ? 1 : 6, ++number));
    b->init_border_fv_2d(direction, block, number);
    b->set_centre(x, y);
    // An outer border's first cell is its one cell, whichever side it lies on.
    if (low == nullptr) {
      b->link_border_to_nodes(high, nullptr);
    } else {
      b->link_border_to_nodes(low, high);
    }
    b->set_border_orientation_pointers();
    if (direction == 'x') {
      if (low != nullptr) low->set_right_border(b);
      if (high != nullptr) high->set_left_border(b);
    } else {
      if (low != nullptr) low->set_up_border(b);
      if (high != nullptr) high->set_down_border(b);
    }
  };
  for (const char direction : {'x', 'y'}) {
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = 1; j <= nby; ++j) {
        if (!active(i, j)) continue;
        const double xc = ox + (i - 0.5) * dx;
        const double yc = oy + (j - 0.5) * dy;
        if (direction == 'x') {
          if (!active(i - 1, j)) side('x', nullptr, cell(i, j), xc - dx / 2, yc);
          side('x', cell(i, j), cell(i + 1, j), xc + dx / 2, yc);
        } else {
          if (!active(i, j - 1)) side('y', nullptr, cell(i, j), xc, yc - dy / 2);
          side('y', cell(i, j), cell(i, j + 1), xc, yc + dy / 2);
        }
      }
    }
  }
}

class ConditionBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}

  ConditionBlock(const std::vector<std::string>& rows, double cell_dx, double cell_dy,
                 double ox = 100.0, double oy = 200.0) {
    build_pattern_block(*this, rows, cell_dx, cell_dy, ox, oy);
  }

  NODE_2D_PURE_WATER* at(int32_t i, int32_t j) {
    const int32_t n = node_numbers.get_value_at_ij_nodes_mb_2d(i, j);
    return n >= 1 ? block_nodes(n) : nullptr;
  }
  // The border on the low-x (d = 1) or low-y side of cell (i, j), or on the high side of the
  // cell below it when (i, j) is no cell.
  BORDER_PURE_WATER* side(int32_t i, int32_t j, int d) {
    if (NODE_2D_PURE_WATER* c = at(i, j)) {
      return static_cast<BORDER_PURE_WATER*>(d == 1 ? c->left_border() : c->down_border());
    }
    NODE_2D_PURE_WATER* c = d == 1 ? at(i - 1, j) : at(i, j - 1);
    return static_cast<BORDER_PURE_WATER*>(d == 1 ? c->right_border() : c->up_border());
  }
};

}  // namespace nolt::test
