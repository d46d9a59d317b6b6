#include "network/aux_files/aux_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

Array1<int32_t> integers(const std::vector<int32_t>& v) {
  Array1<int32_t> a(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int32_t>(i) + 1) = v[i];
  return a;
}

std::vector<int32_t> as_vector(const Array1<int32_t>& a) { return {a.begin(), a.end()}; }

TEST(NetworkAuxFiles, IntegerListHoldsOnlyTheLastArrayOneValueALine) {
  const std::string f = (test::temp_dir() / "list.txt").string();
  EXPECT_EQ(write_integer_list_file(Array1<int32_t>(), f), 0);
  EXPECT_TRUE(std::filesystem::exists(f));
  EXPECT_EQ(test::read_file(f), "");
  EXPECT_EQ(write_integer_list_file(integers({4, -17, 123456}), f), 0);
  EXPECT_EQ(write_integer_list_file(integers({3, -1}), f + "   "), 0);
  EXPECT_EQ(test::read_file(f), "           3\n          -1\n");
}

// A file that is there and cannot be deleted, by anyone, root included: a file of the process
// file system, in a folder where no file can be made either.
TEST(NetworkAuxFiles, IntegerListReturnsTheDeletionStatusAndKeepsTheFile) {
  const std::string f = "/proc/self/status";
  ASSERT_TRUE(std::filesystem::is_regular_file(f));
  const int32_t status = write_integer_list_file(integers({1}), f);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(std::filesystem::exists(f));
  EXPECT_EQ(test::read_file(f).rfind("Name:", 0), 0u);
}

TEST(NetworkAuxFiles, FailedWritesLeaveThePreviousFilesWhole) {
  const std::string list = (test::temp_dir() / "kept_list.txt").string();
  const std::string triplets = (test::temp_dir() / "kept_triplets.txt").string();
  test::write_file(list, "old list\n");
  test::write_file(triplets, "old triplets\n");
  Array1<double> v(1);
  v(1) = 1.0;
  Array2<int32_t> p(1, 2);
  p.fill(1);
  redirect_whole_file_writes("/dev/full");
  EXPECT_THROW(write_integer_list_file(integers({1, 2, 3}), list), ProcessStop);
  EXPECT_THROW(write_triplet_file(v, p, triplets), ProcessStop);
  redirect_whole_file_writes("");
  EXPECT_EQ(test::read_file(list), "old list\n");
  EXPECT_EQ(test::read_file(triplets), "old triplets\n");
}

TEST(NetworkAuxFiles, TripletFileWritesTabSeparatedEntries) {
  const std::string f = (test::temp_dir() / "triplets.txt").string();
  EXPECT_EQ(write_triplet_file(Array1<double>(), Array2<int32_t>(), f), 1);
  EXPECT_EQ(test::read_file(f), "");
  Array1<double> v(2);
  v(1) = 1.5;
  v(2) = -2.0;
  Array2<int32_t> p(2, 2);
  p(1, 1) = 3, p(1, 2) = 7, p(2, 1) = 12, p(2, 2) = 1;
  test::write_file(f, "a much longer earlier content that must not survive\n");
  EXPECT_EQ(write_triplet_file(v, p, f), 1);
  EXPECT_EQ(test::read_file(f), "3\t7\t1.5000000000000000E+00\n12\t1\t-2.0000000000000000E+00\n");
}

TEST(NetworkAuxFiles, DuplicateMemberSetsAreFound) {
  struct CASE {
    std::vector<int32_t> keys, members;
    int32_t result;
    std::vector<int32_t> sorted_members;  // empty: not checked
  };
  const std::vector<CASE> cases = {
      {{1, 1, 2, 2, 3}, {7, 5, 5, 7, 9}, 42, {5, 7, 5, 7, 9}},
      {{1, 1, 2, 2, 3}, {7, 5, 5, 8, 9}, 0, {5, 7, 5, 8, 9}},
      // Unsorted keys, smallest key 4: the first group is {4, 4}, not cut after one member.
      {{5, 4, 5, 4}, {2, 1, 1, 2}, 42, {1, 2, 1, 2}},
      {{5, 4, 5, 4}, {2, 1, 1, 3}, 0, {}},
      // The duplicate is the group of the largest key.
      {{1, 2, 9}, {6, 8, 6}, 42, {}},
      {{3, 1, 3, 2, 2}, {9, 6, 6, 9, 6}, 42, {6, 6, 9, 6, 9}},
      // Same members but a different count.
      {{1, 1, 2}, {6, 6, 6}, 0, {}},
      {{1}, {6}, 0, {6}},
  };
  for (const CASE& c : cases) {
    Array1<int32_t> k = integers(c.keys), m = integers(c.members);
    EXPECT_EQ(find_duplicate_member_sets(k, m, k.size(), 42), c.result)
        << ::testing::PrintToString(c.keys) << ::testing::PrintToString(c.members);
    if (!c.sorted_members.empty()) {
      EXPECT_EQ(as_vector(m), c.sorted_members);
    }
  }
}

TEST(NetworkAuxFiles, TripletMatrixCodeIsThree) {
  EXPECT_EQ(triplet_matrix_code(Array1<double>(), Array2<int32_t>(), 0, 0, 0), 3);
  Array1<double> v(1);
  v(1) = 2.0;
  Array2<int32_t> p(1, 2);
  p.fill(1);
  EXPECT_EQ(triplet_matrix_code(v, p, 1, 1, 1), 3);
}

}  // namespace
}  // namespace nolt
