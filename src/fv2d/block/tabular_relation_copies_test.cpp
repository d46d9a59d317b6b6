#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/block/tabular_relation_copies.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"

namespace nolt {
namespace {

// Borders 1..n of the block outside its storage, each at counted-list position 1000 + its
// number with `slots` relation slots, slot k of border b holding source (b + k) mod 3.
struct SLOTTED_BORDERS {
  SLOTTED_BORDERS(MESH_2D_FV& block, int32_t n, int32_t slots) {
    sources[0].column_count = 3;
    sources[1].column_count = 0;
    sources[2].column_count = -2;
    for (int32_t b = 1; b <= n; ++b) {
      borders.push_back(new_border_of_code(1));
      BORDER_PURE_WATER& border = *borders.back();
      border.block = &block;
      border.set_position_number(b);
      border.list_position = 1000 + b;
      block.relation_slots.size_slots(b, slots);
      for (int32_t k = 1; k <= slots; ++k) block.relation_slots.slot(b, k).source = source(b, k);
    }
  }
  TABULAR_VALUES* source(int32_t b, int32_t k) { return &sources[size_t((b + k) % 3)]; }
  std::array<TABULAR_VALUES, 3> sources;
  std::vector<std::unique_ptr<BORDER_PURE_WATER>> borders;
};

TEST(TabularRelationCopies, EightThreadsAppendACopyForEverySlot) {
  test::ConditionBlock block({"#"}, 1.0, 1.0);
  constexpr int32_t n = 80, slots = 100, appends = n * slots;
  SLOTTED_BORDERS set(block, n, slots);
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE& list = block.tabular_relation_copies;
  list.deallocate_tabular_values_complexe_list();
  std::vector<BORDER_PURE_WATER*> borders;
  for (auto& b : set.borders) borders.push_back(b.get());
    // Static schedule: each of the 8 threads appends 1000 copies.
#pragma omp parallel for num_threads(8) default(none) shared(list, borders) schedule(static)
  for (int32_t t = 0; t < appends; ++t) {
    list.add_tabular_relation_to_list(*borders[size_t(t / slots)], t % slots + 1);
  }
  EXPECT_EQ(list.count, appends);
  std::set<const TABULAR_VALUES_COMPLEXE*> copies;
  for (int32_t e = 1; e <= list.count; ++e) copies.insert(&list.element(e));
  std::set<const TABULAR_VALUES_COMPLEXE*> referred;
  for (int32_t b = 1; b <= n; ++b) {
    for (int32_t k = 1; k <= slots; ++k) {
      const BORDER_RELATION_SLOT& slot = block.relation_slots.slot(b, k);
      ASSERT_NE(slot.copy, nullptr);
      referred.insert(slot.copy);
      EXPECT_EQ(slot.copy->source_relation, set.source(b, k));
      EXPECT_EQ(slot.copy->owner_position, 1000 + b);
      EXPECT_EQ(slot.copy->relation_slot, k);
      const int32_t columns = (b + k) % 3 == 0 ? 3 : 0;
      ASSERT_EQ(slot.copy->work_values.size(), columns);
      for (const double v : slot.copy->work_values) EXPECT_EQ(v, 0.0);
    }
  }
  // One copy of its own for every slot, and each copy is one of the list's.
  EXPECT_EQ(referred.size(), size_t(appends));
  EXPECT_EQ(referred, copies);
  list.finalize_list_of_tabular_values_complexe();
}

TEST(TabularRelationCopies, CopiesStayInPlaceWhileTheListGrows) {
  test::ConditionBlock block({"#"}, 1.0, 1.0);
  SLOTTED_BORDERS set(block, 3, 100);
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE& list = block.tabular_relation_copies;
  // A list never filled: the finaliser does nothing.
  list.finalize_list_of_tabular_values_complexe();
  list.deallocate_tabular_values_complexe_list();
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.increment, 100);
  list.add_tabular_relation_to_list(*set.borders[0], 1);
  const TABULAR_VALUES_COMPLEXE* first = &list.element(1);
  EXPECT_EQ(list.capacity, 100);
  // Appends 2 to 100 fill the first chunk; 101 and 201 add one each; the first copy and its
  // slot's reference stay.
  for (int32_t e = 2; e <= 201; ++e) {
    list.add_tabular_relation_to_list(*set.borders[size_t((e - 1) / 100)], (e - 1) % 100 + 1);
    if (e == 100) {
      EXPECT_EQ(list.capacity, 100);
    }
  }
  EXPECT_EQ(list.count, 201);
  EXPECT_EQ(list.capacity, 300);
  EXPECT_EQ(&list.element(1), first);
  EXPECT_EQ(block.relation_slots.slot(1, 1).copy, first);
  EXPECT_EQ(block.relation_slots.slot(3, 1).copy, &list.element(201));
  // Appending again for a slot gives it a new copy; the old one stays in the list.
  list.add_tabular_relation_to_list(*set.borders[0], 1);
  EXPECT_EQ(block.relation_slots.slot(1, 1).copy, &list.element(202));
  EXPECT_EQ(list.element(1).relation_slot, 1);
  list.deallocate_tabular_values_complexe_list();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
}

}  // namespace
}  // namespace nolt
