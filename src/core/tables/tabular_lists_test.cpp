#include "core/tables/tabular_lists.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nolt {
namespace {

TABULAR_VALUES small_table(double v) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(2, 2);
  t.values(1, 2) = v;
  t.values(2, 1) = 1.0;
  t.name = "series";
  t.file_name = "series.txt";
  return t;
}

TEST(ListOfTabular, AppendsIndependentCopies) {
  DYNAMIC_LIST_OF_TABULAR l;
  l.init_list_of_tabular();
  EXPECT_EQ(l.capacity, 0);
  EXPECT_EQ(l.members.size(), 1);
  TABULAR_VALUES t = small_table(5.0);
  for (int k = 0; k < 3; ++k) l.add_to_list_of_tabular(t);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l.capacity, 1000);
  t.values(1, 2) = 9.0;
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(l.members(i).values(1, 2), 5.0);
    EXPECT_EQ(l.members(i).name, "series");
    EXPECT_EQ(l.members(i).file_name, "");  // not copied: the new member's default
  }
  l.members(1).values(1, 2) = 1.0;
  EXPECT_EQ(l.members(2).values(1, 2), 5.0);
}

TEST(ListOfTabular, GrowthByTheIncrementKeepsMembers) {
  DYNAMIC_LIST_OF_TABULAR l;
  l.init_list_of_tabular(2);
  std::vector<int32_t> capacities;
  for (int k = 1; k <= 3; ++k) {
    l.add_to_list_of_tabular(small_table(k));
    capacities.push_back(l.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{2, 2, 4}));
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(l.members(i).values(1, 2), i);
  // a member of the list appended to the same list
  l.add_to_list_of_tabular(l.members(1));
  l.add_to_list_of_tabular(l.members(2));
  EXPECT_EQ(l.count, 5);
  EXPECT_EQ(l.members(5).values(1, 2), 2.0);
  // members made by growth keep the declared defaults
  EXPECT_EQ(l.members(6).column_count, 0);
  EXPECT_EQ(l.members(6).current_row, 1);
  l.init_list_of_tabular();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.capacity, 6);
  free_array_of_tabular_lists(l);
  EXPECT_FALSE(l.members.is_allocated());
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.capacity, 0);
  // A released list takes tables again.
  l.add_to_list_of_tabular(small_table(7.0));
  ASSERT_EQ(l.count, 1);
  EXPECT_EQ(l.members(1).values(1, 2), 7.0);
}

TEST(ListOfTabular, UnallocatedTablesStayUnallocated) {
  DYNAMIC_LIST_OF_TABULAR l;
  l.init_list_of_tabular();
  TABULAR_VALUES bare;
  bare.init_tabular_values();
  l.add_to_list_of_tabular(bare);
  EXPECT_FALSE(l.members(1).values.is_allocated());
  EXPECT_EQ(l.members(1).column_count, -1);
}

TEST(ListOfNamedRecords, ReferencesWithDefaultNamesAndIdentifiers) {
  DYNAMIC_LIST_OF_NAMED_RECORDS l;
  l.init_list_of_named_records();
  EXPECT_EQ(l.increment, 1000);
  EXPECT_EQ(l.capacity, 0);
  int a = 1;
  double b = 2;
  l.add_reference_to_list_of_named_records(&a);
  l.add_reference_to_list_of_named_records(&b);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.capacity, 1000);
  EXPECT_EQ(l.members(1).record_name, "");
  EXPECT_EQ(l.members(2).record_identifier, -1);
  EXPECT_EQ(l.members(1).record_reference, &a);
  EXPECT_EQ(l.members(2).record_reference, &b);
}

}  // namespace
}  // namespace nolt
