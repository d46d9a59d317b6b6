// The block of a cell or border: a cell or border keeps its block's link number, never its
// address, so that several live blocks, blocks gone and numbers given again, and borders made
// outside the slot arrays must each still reach their own block and its storage.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {
namespace {

class ViewBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// A block of two cells and three borders whose cell sizes tell it apart (dx the given size).
std::unique_ptr<ViewBlock> small_block(double dx) {
  auto b = std::make_unique<ViewBlock>();
  b->node_model = 21;
  b->state_count = 4;
  b->aux_count = 4;
  b->residual_count = 3;
  b->node_work_count = 6;
  b->flux_count = 7;
  b->border_value_count = 3;
  b->dx = dx;
  b->dy = 1.0;
  b->reserve_block_storage(2, 3);
  for (int32_t n = 1; n <= 2; ++n) {
    NODE_2D_PURE_WATER* c = create_block_node(*b, n);
    c->allocate_node_unknowns_2d_fv();
    c->values().previous(unknown_depth) = dx + 0.1 * n;
  }
  for (int32_t n = 1; n <= 3; ++n) {
    auto* s = static_cast<BORDER_PURE_WATER*>(create_block_border(*b, 1, n));
    s->init_border_fv_2d('x', *b, n);
  }
  return b;
}

// Every cell and border of the block reads the block and the values of its own storage.
void expect_own_block(ViewBlock& b) {
  for (int32_t n = 1; n <= 2; ++n) {
    NODE_2D_PURE_WATER& c = *b.block_nodes(n);
    EXPECT_EQ(c.block.get(), &b) << n;
    EXPECT_EQ(c.border_model(), &b) << n;
    EXPECT_EQ(c.area(), b.dx * b.dy) << n;
    EXPECT_EQ(c.values().previous(unknown_depth), b.dx + 0.1 * n) << n;
    EXPECT_EQ(c.position_number(), n);
  }
  for (int32_t n = 1; n <= 3; ++n) {
    const BORDER_FV_2D& s = *b.block_borders(n);
    EXPECT_EQ(s.block.get(), &b) << n;
    EXPECT_EQ(border_values(s).owner(), &b) << n;
  }
}

TEST(CellViews, CellsAndBordersOfBlocksAliveTogetherReachTheirOwnBlock) {
  std::unique_ptr<ViewBlock> first = small_block(2.0);
  std::unique_ptr<ViewBlock> second = small_block(3.0);
  expect_own_block(*first);
  expect_own_block(*second);
  // A block gone frees its number; the block made next takes it, and the others keep theirs.
  const uint16_t freed = first->link_number();
  first.reset();
  std::unique_ptr<ViewBlock> third = small_block(5.0);
  EXPECT_EQ(third->link_number(), freed);
  expect_own_block(*second);
  expect_own_block(*third);
  // A block whose storage is made again, larger: its new cells and borders, at the new
  // slots too, link the block and read its new storage.
  third->reserve_block_storage(4, 6);
  EXPECT_EQ(third->block_nodes(1), nullptr);
  NODE_2D_PURE_WATER* late = create_block_node(*third, 4);
  late->allocate_node_unknowns_2d_fv();
  late->values().previous(unknown_depth) = 0.25;
  BORDER_FV_2D* late_border = create_block_border(*third, 1, 6);
  EXPECT_EQ(late->block.get(), third.get());
  EXPECT_EQ(third->storage.cell_unknowns(4).previous(unknown_depth), 0.25);
  EXPECT_EQ(border_values(*late_border).owner(), third.get());
  EXPECT_EQ(second->storage.node_capacity(), 2);
  std::unique_ptr<ViewBlock> fourth = small_block(7.0);
  expect_own_block(*second);
  expect_own_block(*fourth);
  EXPECT_EQ(late->block.get(), third.get());
}

TEST(CellViews, BordersMadeOutsideTheSlotArraysReachTheirBlock) {
  std::unique_ptr<ViewBlock> first = small_block(2.0);
  std::unique_ptr<ViewBlock> second = small_block(3.0);
  // A border appended after the mesher: apart from the slot arrays, its runs its own.
  BORDER_FV_2D* wall = make_cutcell_border(*second, 4);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(second->storage.border_objects().slot_of(wall), 0);
  EXPECT_EQ(wall->block.get(), second.get());
  EXPECT_EQ(border_values(*wall).owner(), second.get());
  BORDER_FV_2D* multiple = make_cutcell_border(*second, 8);
  ASSERT_NE(multiple, nullptr);
  EXPECT_TRUE(multiple->multiple);
  EXPECT_EQ(border_values(*multiple).owner(), second.get());
  // A border made again at a slot already taken goes to its class's pool, in the block's
  // table at its number, and still links its block.
  auto* again = static_cast<BORDER_PURE_WATER*>(create_block_border(*first, 1, 2));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(first->storage.border_objects().slot_of(again), 0);
  EXPECT_EQ(first->block_borders(2), again);
  EXPECT_EQ(again->owner(), first.get());
  // A border made on the heap reaches no block until given one.
  std::unique_ptr<BORDER_PURE_WATER> loose = new_border_of_code(3);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->owner(), nullptr);
  EXPECT_FALSE(loose->block);
  loose->set_owner(first.get());
  EXPECT_EQ(loose->block.get(), first.get());
  loose->set_owner(nullptr);
  EXPECT_EQ(loose->owner(), nullptr);
  expect_own_block(*first);
  expect_own_block(*second);
}

TEST(CellViews, ACellNumberedApartFromItsSlotKeepsItsNumber) {
  std::unique_ptr<ViewBlock> b = small_block(2.0);
  NODE_2D_PURE_WATER& c = *b->block_nodes(2);
  EXPECT_FALSE(c.has_side_values());
  c.set_position_number(7);
  EXPECT_EQ(c.position_number(), 7);
  c.set_position_number(2);
  EXPECT_EQ(c.position_number(), 2);
  c.set_position_number(0);
  EXPECT_EQ(c.position_number(), 0);
  EXPECT_EQ(b->block_nodes(1)->position_number(), 1);
}

}  // namespace
}  // namespace nolt
