// The list of references to doubles: its growth rule, the places of the references it keeps,
// re-initialisation and clearing, which never touch the doubles.

#include "core/containers/double_pointer_list.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nolt {
namespace {

TEST(DoublePointerList, GrowsByItsIncrementAndKeepsTheReferencesInPlace) {
  std::vector<double> values(11);
  DYNAMIC_LIST_OF_DOUBLE_POINTERS list;
  list.init_dynamic_list_of_double_pointers(10);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.storage.size(), 1);
  list.add_to_list_of_double_pointers(&values[0]);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.capacity, 10);
  for (int k = 1; k < 11; ++k) list.add_to_list_of_double_pointers(&values[k]);
  EXPECT_EQ(list.count, 11);
  EXPECT_EQ(list.capacity, 20);
  for (int k = 0; k < 11; ++k) EXPECT_EQ(list.at(k + 1), &values[k]) << "place " << k + 1;
  // The places beyond the count hold no reference.
  for (int32_t k = 12; k <= list.capacity; ++k) EXPECT_EQ(list.storage(k).pointer, nullptr);
  EXPECT_EQ(list.at(12), nullptr);
  EXPECT_EQ(list.at(0), nullptr);
}

TEST(DoublePointerList, ExtendingBeyondTheIncrementGrowsByTheRequest) {
  DYNAMIC_LIST_OF_DOUBLE_POINTERS list;
  list.init_dynamic_list_of_double_pointers(10);
  list.extend_dynamic_list_of_double_pointers(25);
  EXPECT_EQ(list.count, 25);
  EXPECT_EQ(list.capacity, 25);
  DYNAMIC_LIST_OF_DOUBLE_POINTERS defaulted;
  defaulted.init_dynamic_list_of_double_pointers();
  EXPECT_EQ(defaulted.increment, 1000);
  defaulted.add_to_list_of_double_pointers(nullptr);
  EXPECT_EQ(defaulted.capacity, 1000);
}

TEST(DoublePointerList, InitialisingAgainEmptiesTheListAndKeepsItsCapacity) {
  double a = 1.0;
  double b = 2.0;
  DYNAMIC_LIST_OF_DOUBLE_POINTERS list;
  list.init_dynamic_list_of_double_pointers(10);
  list.add_to_list_of_double_pointers(&a);
  list.add_to_list_of_double_pointers(&a);
  list.init_dynamic_list_of_double_pointers(10);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 10);
  list.add_to_list_of_double_pointers(&b);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.at(1), &b);
  EXPECT_EQ(list.storage(2).pointer, &a);  // the old reference stays beyond the count
}

TEST(DoublePointerList, ClearingReleasesTheStorageAndLeavesTheDoubles) {
  double a = 3.5;
  DYNAMIC_LIST_OF_DOUBLE_POINTERS never_allocated;
  never_allocated.clear_dynamic_list_of_double_pointers();
  EXPECT_FALSE(never_allocated.storage.is_allocated());
  EXPECT_EQ(never_allocated.capacity, 0);

  DYNAMIC_LIST_OF_DOUBLE_POINTERS list;
  list.init_dynamic_list_of_double_pointers(4);
  list.add_to_list_of_double_pointers(&a);
  list.clear_dynamic_list_of_double_pointers();
  EXPECT_FALSE(list.storage.is_allocated());
  EXPECT_EQ(list.count, 1);  // count and capacity stand until the next initialisation
  EXPECT_EQ(list.capacity, 4);
  EXPECT_EQ(list.at(1), nullptr);
  EXPECT_EQ(a, 3.5);
  list.init_dynamic_list_of_double_pointers(4);
  list.add_to_list_of_double_pointers(&a);
  EXPECT_EQ(list.capacity, 4);
  EXPECT_EQ(list.at(1), &a);
}

}  // namespace
}  // namespace nolt
