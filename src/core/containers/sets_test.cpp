#include "core/containers/sets.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nolt {
namespace {

std::vector<int32_t> as_vector(const Array1<int32_t>& a) { return {a.begin(), a.end()}; }

TEST(Sets, FirstMemberOfANewSet) {
  DYNAMIC_SET_OF_INTEGERS s;
  s.init_set_of_integers();
  EXPECT_EQ(s.capacity, 0);
  s.add_list_to_set_of_integers();
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.capacity, 10);
  EXPECT_EQ(s.members(1).count, 0);
  EXPECT_EQ(s.members(1).capacity, 0);
  EXPECT_EQ(s.members(1).increment, 1000);

  s.add_list_to_set_of_integers(5);
  s.members(2).add_to_list_of_integer(4);
  EXPECT_EQ(s.members(2).capacity, 5);
}

TEST(Sets, GrowthKeepsMembersAndTheirValues) {
  DYNAMIC_SET_OF_DOUBLE s;
  s.init_set_of_double();
  for (int32_t m = 1; m <= 11; ++m) {
    s.add_list_to_set_of_double();
    for (int32_t k = 1; k <= m; ++k) s.members(m).add_to_list_of_double(m * 10.0 + k);
  }
  EXPECT_EQ(s.capacity, 20);
  EXPECT_EQ(s.count, 11);
  for (int32_t m = 1; m <= 11; ++m) {
    ASSERT_EQ(s.members(m).count, m);
    EXPECT_EQ(s.members(m).name, "X");
    for (int32_t k = 1; k <= m; ++k) EXPECT_EQ(s.members(m).values(k), m * 10.0 + k);
  }
}

TEST(Sets, InitOnAUsedSetKeepsMemberStorage) {
  DYNAMIC_SET_OF_INTEGERS_8 s;
  s.init_set_of_integers_8();
  for (int32_t m = 1; m <= 3; ++m) {
    s.add_list_to_set_of_integers_8(4);
    s.members(m).add_to_list_of_integer_8(m);
  }
  s.init_set_of_integers_8();
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.capacity, 10);
  s.add_list_to_set_of_integers_8();
  EXPECT_EQ(s.members(1).count, 0);
  EXPECT_EQ(s.members(1).capacity, 4);  // old storage handed out again
  EXPECT_EQ(s.members(1).values(1), 1);
  EXPECT_EQ(s.members(1).increment, 1000);
}

TEST(Sets, LargestMemberAndMembersBySize) {
  DYNAMIC_SET_OF_INTEGERS s;
  s.init_set_of_integers();
  EXPECT_EQ(s.max_list_size_in_set_of_integers(), -1);
  EXPECT_EQ(s.order_set_members_by_size().size(), 0);
  for (int32_t n : {3, 0, 7}) {
    s.add_list_to_set_of_integers();
    for (int32_t k = 0; k < n; ++k) s.members(s.count).add_to_list_of_integer(k);
  }
  EXPECT_EQ(s.max_list_size_in_set_of_integers(), 7);

  DYNAMIC_SET_OF_INTEGERS t;
  t.init_set_of_integers();
  for (int32_t n : {5, 1, 3}) {
    t.add_list_to_set_of_integers();
    t.members(t.count).increase_list_of_integer(n);
  }
  EXPECT_EQ(as_vector(t.order_set_members_by_size()), (std::vector<int32_t>{2, 3, 1}));

  DYNAMIC_SET_OF_INTEGERS empties;
  empties.init_set_of_integers();
  empties.add_list_to_set_of_integers();
  EXPECT_EQ(empties.max_list_size_in_set_of_integers(), 0);
}

TEST(Sets, CopyIsDeepWithTheSourceCapacity) {
  DYNAMIC_SET_OF_INTEGERS s;
  s.init_set_of_integers();
  for (int32_t m = 1; m <= 2; ++m) {
    s.add_list_to_set_of_integers();
    s.members(m).add_to_list_of_integer(m * 11);
  }
  s.members(2).name = "second";
  s.members(2).row_length = 7;
  DYNAMIC_SET_OF_INTEGERS c;
  c.copy_set_of_integers(s);
  // The name and row length that decode a member travel with the copy.
  EXPECT_EQ(c.members(2).name, "second");
  EXPECT_EQ(c.members(2).row_length, 7);
  EXPECT_EQ(c.capacity, 10);
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.members.size(), 10);
  EXPECT_EQ(c.members(1).values(1), 11);
  EXPECT_EQ(c.members(2).values(1), 22);
  EXPECT_EQ(c.members(2).capacity, 1000);
  for (int32_t m = 3; m <= 10; ++m) {
    EXPECT_EQ(c.members(m).count, 0);
    EXPECT_FALSE(c.members(m).values.is_allocated());
  }
  c.members(1).values(1) = 0;
  EXPECT_EQ(s.members(1).values(1), 11);

  DYNAMIC_SET_OF_DOUBLE d;
  d.init_set_of_double();
  d.add_list_to_set_of_double(3);
  d.members(1).add_to_list_of_double(2.5);
  d.members(1).name = "depths";
  DYNAMIC_SET_OF_DOUBLE e;
  e.copy_set_of_double(d);
  EXPECT_EQ(e.members(1).name, "depths");
  EXPECT_EQ(e.members(1).values.size(), d.members(1).values.size());
  EXPECT_EQ(e.members(1).values(1), 2.5);
}

// The final procedures release the members in use and those kept for re-use beyond count,
// then the member array; the set is then initialised again.
TEST(Sets, FinalProceduresReleaseEveryAllocatedMember) {
  DYNAMIC_SET_OF_INTEGERS a;
  DYNAMIC_SET_OF_INTEGERS_8 b;
  DYNAMIC_SET_OF_DOUBLE c;
  a.init_set_of_integers();
  b.init_set_of_integers_8();
  c.init_set_of_double();
  for (int32_t m = 1; m <= 3; ++m) {
    a.add_list_to_set_of_integers();
    a.members(m).add_to_list_of_integer(m);
    b.add_list_to_set_of_integers_8();
    b.members(m).add_to_list_of_integer_8(m);
    c.add_list_to_set_of_double();
    c.members(m).add_to_list_of_double(m);
  }
  a.init_set_of_integers();  // members 1..3 keep their storage beyond count 0
  free_array_of_integer_lists(a);
  free_array_of_integer_8_lists(b);
  free_array_of_double_lists(c);
  EXPECT_FALSE(a.members.is_allocated());
  EXPECT_FALSE(b.members.is_allocated());
  EXPECT_FALSE(c.members.is_allocated());
  EXPECT_EQ(a.count + a.capacity + b.count + b.capacity + c.count + c.capacity, 0);
  a.init_set_of_integers();
  a.add_list_to_set_of_integers();
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a.capacity, 10);
  EXPECT_EQ(a.members(1).count, 0);
}

TEST(DependencyArray, RowQueryListsNonZeroCodes) {
  DEPENDENCY_ARRAY d;
  d.init_dependency_array(4);
  d.set_dependency(2, 2, 3);
  d.set_dependency(2, 4, 1);
  d.set_dependency(3, 1, 7);
  Array1<int32_t> cols;
  Array1<int8_t> codes;
  d.get_dependencies_of(2, cols, codes);
  EXPECT_EQ(as_vector(cols), (std::vector<int32_t>{2, 4}));
  ASSERT_EQ(codes.size(), 2);
  EXPECT_EQ(codes(1), 3);
  EXPECT_EQ(codes(2), 1);
  d.get_dependencies_of(1, cols, codes);
  EXPECT_EQ(cols.size(), 0);
  EXPECT_EQ(codes.size(), 0);
  d.get_dependencies_of(9, cols, codes);  // no such row
  EXPECT_EQ(cols.size(), 0);

  d.init_dependency_array(0);  // ignored
  EXPECT_EQ(d.size, 4);
  d.get_dependencies_of(3, cols, codes);
  EXPECT_EQ(as_vector(cols), (std::vector<int32_t>{1}));
  d.init_dependency_array(2);  // replaced by zeros
  d.get_dependencies_of(1, cols, codes);
  EXPECT_EQ(cols.size(), 0);
  EXPECT_EQ(d.size, 2);
}

TEST(PositionsByValue, GroupsPositionsInIncreasingOrder) {
  POSITIONS_BY_VALUE r;
  const int32_t a[] = {2, 1, 2, 3};
  group_positions_by_value(r, a, 4);
  EXPECT_EQ(r.max_value, 3);
  EXPECT_EQ(as_vector(r.first), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(as_vector(r.positions), (std::vector<int32_t>{2, 1, 3, 4}));

  // every second element, with value 2 absent: its group is empty
  const int32_t b[] = {3, 0, 1, 0, 3, 0};
  group_positions_by_value(r, b, 3, 2);
  EXPECT_EQ(as_vector(r.first), (std::vector<int32_t>{1, 2, 2, 4}));
  EXPECT_EQ(as_vector(r.positions), (std::vector<int32_t>{2, 1, 3}));
}

}  // namespace
}  // namespace nolt
