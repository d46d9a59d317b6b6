#include <algorithm>
#include <string>
#include <typeinfo>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/setup_threads.hpp"
#include "fv2d/mesher/mesher.hpp"

namespace nolt {

// ---- creation by code ----

NODE_2D_PURE_WATER* create_node_by_code(BLOCK_CONTEXT& block, int32_t number) {
  if (block.node_model < 21 || block.node_model > 25) {
    stop("Node code " + integer_to_text(block.node_model) +
         " selects no cell class: the codes are 21 to 25 (the model code " +
         integer_to_text(block.model_code) + " of the block sets none)");
  }
  NODE_2D_PURE_WATER* node = create_block_node(block, number);
  node->allocate_node_unknowns_2d_fv();
  node->reset_node_status_pure_water();
  return node;
}

void create_block_nodes(BLOCK_CONTEXT& block) {
  block.cell_measure = block.dx * block.dy;  // each cell's reset copies it
  const int32_t n = std::max(block.active_cell_count, 0);
  const int32_t threads = block_setup_threads(block, n);
  // The first cell is made whole: it gives the places of all, and it makes the arrays its runs
  // ask for. Their pages and those of the values every cell writes at its making are taken at
  // once, on the set-up's threads.
  if (n >= 1) create_node_by_code(block, 1);
  block.storage.take_cell_pages(threads);
  // The others are made one after another (they enter the block's table), then each takes
  // and zeroes its runs and has its status reset as create_node_by_code does, the cells shared
  // among the set-up's threads.
  for (int32_t k = 2; k <= n; ++k) create_block_node(block, k);
  for_each_setup_item(2, n, threads, [&](int32_t k) {
    NODE_2D_PURE_WATER* node = block.block_nodes(k);
    node->allocate_node_unknowns_2d_fv();
    node->reset_node_status_pure_water();
  });
}

namespace {

// The border objects of the table, one per side: borders 1..nb_inner_borders of the inner
// border code, the following ones of the boundary code.
void create_table_borders(BLOCK_CONTEXT& block) {
  const int32_t n = std::max(block.nb_borders, 0);
  for (int32_t k = 1; k <= n; ++k) {
    create_block_border(
        block,
        k <= block.nb_inner_borders ? block.border_class_codes[0] : block.border_class_codes[1], k);
    // The first border gives the places of all: their pages, and those of the values their
    // linking writes, are taken at once on the set-up's threads.
    if (k == 1) block.storage.take_border_pages(block_setup_threads(block, n));
  }
}

}  // namespace

void create_block_borders(BLOCK_CONTEXT& block) {
  block.block_borders.allocate(std::max(block.nb_borders, 0));
  // The macro borders list their complex relations afresh when they are linked.
  if (block.macro_cells) block.complex_relations.init_tabular_values_complexe_list();
  create_table_borders(block);
  if (block.cutcell_mode) {
    // With polygons the merging may make up to one multiple border for every other side;
    // without them the list grows by the multiple borders the block already counts.
    const bool polygons = file_exists(join_path(block.directory, "cutcell.vec"));
    block.multiple_borders.init_list_of_multiple_borders(polygons ? block.nb_borders / 2
                                                                  : block.nb_multiple_borders);
  }
}

void link_block_borders_2d_fv(BLOCK_CONTEXT& block) {
  const int32_t n =
      std::min<int32_t>(block.nb_borders, static_cast<int32_t>(block.block_borders.size()));
  for (int32_t b = 1; b <= n; ++b) {
    BORDER_FV_2D* const p = block.block_borders(b);
    if (p == nullptr) continue;
    // A plain pure-water border (no macro border) controls values only with a complex code.
    if (typeid(*p) == typeid(BORDER_PURE_WATER)) {
      auto& border = static_cast<BORDER_PURE_WATER&>(*p);
      const bool complex = border.status == 5 || border.status == 7 || border.status == 51 ||
                           border.status == 71;
      if (complex) update_controlled_border_values(border);
    } else if (auto* border = dynamic_cast<BORDER_PURE_WATER*>(p)) {
      update_controlled_border_values(*border);
    }
  }
}

void remove_node_from_block_2d_fv(BLOCK_CONTEXT& block, int32_t k) {
  if (k < 1 || k > block.active_cell_count) {
    stop("No cell " + integer_to_text(k) + " to remove: the block has " +
         integer_to_text(block.active_cell_count) + " cells");
  }
  CELL_NUMBERS numbers(block.node_numbers, block);
  const NODE_2D_PURE_WATER* removed = block.block_nodes(k);
  numbers.set(removed->i, removed->j, 0);
  // The cells after k move down one place; the table keeps exactly nb_nodes entries.
  Array1<NODE_2D_PURE_WATER*> kept;
  kept.allocate(std::max(block.active_cell_count - 1, 0));
  for (int32_t n = 1; n < k; ++n) kept(n) = block.block_nodes(n);
  for (int32_t n = k + 1; n <= block.active_cell_count; ++n) kept(n - 1) = block.block_nodes(n);
  // The walks over the block's cells (transfers, copies into arrays) run to node_count: a block
  // whose node table held exactly its cells keeps it so, or they would read past the table.
  if (block.node_count == block.active_cell_count) block.node_count -= 1;
  block.active_cell_count -= 1;
  block.block_nodes = std::move(kept);
  // The numbers above k come down by one wherever the grid holds them: a grid of several
  // blocks (a mask file of several blocks) holds cells in each of them.
  NOLT_NODES_MB_2D& grid = block.node_numbers;
  const int32_t blocks =
      grid.integer_blocks.is_allocated()
          ? static_cast<int32_t>(std::min<int64_t>(grid.nb_blocks, grid.integer_blocks.size()))
          : 0;
  for (int32_t b = 1; b <= blocks; ++b) {
    NOLT_INTEGER_2D& part = grid.integer_blocks(b);
    if (!part.values.is_allocated()) continue;
    const int32_t ni = std::min<int32_t>(part.nbx, static_cast<int32_t>(part.values.size(1)));
    const int32_t nj = std::min<int32_t>(part.nby, static_cast<int32_t>(part.values.size(2)));
    for (int32_t i = 1; i <= ni; ++i) {
      for (int32_t j = 1; j <= nj; ++j) {
        if (part.values(i, j) > k) part.values(i, j) -= 1;
      }
    }
  }
}

}  // namespace nolt
