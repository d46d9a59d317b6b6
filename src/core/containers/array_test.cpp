#include "core/containers/array.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nolt {
namespace {

TEST(Array, OneBasedAndLowerBounds) {
  Array1<int> a(5);
  EXPECT_EQ(a.lbound(), 1);
  EXPECT_EQ(a.ubound(), 5);
  for (int i = 1; i <= 5; ++i) a(i) = i * i;
  EXPECT_EQ(a.data()[0], 1);
  EXPECT_EQ(a.data()[4], 25);
  Array1<double> b(Range{0, 3});
  EXPECT_EQ(b.size(), 4);
  b(0) = 2.0;
  EXPECT_EQ(b.data()[0], 2.0);
  Array1<int> e(Range{3, 2});
  EXPECT_TRUE(e.empty());
}

TEST(Array, ColumnMajorLayout) {
  Array2<int> g(3, 2);
  int k = 0;
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 3; ++i) g(i, j) = k++;
  for (int n = 0; n < 6; ++n) EXPECT_EQ(g.data()[n], n);
  Array3<int> v(Range{0, 1}, Range{1, 2}, Range{-1, 0});
  v(1, 2, 0) = 7;
  EXPECT_EQ(v.data()[7], 7);
  EXPECT_EQ(v.size(3), 2);
  EXPECT_EQ(v.lbound(3), -1);
}

TEST(Array, DeepCopyAndMove) {
  Array2<double> a(2, 2);
  a.fill(1.0);
  Array2<double> b = a;
  b(1, 1) = 5.0;
  EXPECT_EQ(a(1, 1), 1.0);
  Array2<double> c = std::move(b);
  EXPECT_EQ(c(1, 1), 5.0);
  EXPECT_FALSE(b.is_allocated());
}

// An array that refers to elements of a buffer reads and writes them in place; its copies,
// and an array that is given new elements, own theirs and leave the buffer alone.
TEST(Array, ReferringToOuterStorage) {
  std::vector<double> buffer{1, 2, 3, 4, 5, 6};
  Array1<double> part;
  part.refer(buffer.data() + 2, 3);
  EXPECT_FALSE(part.owns_storage());
  EXPECT_EQ(part.size(), 3);
  EXPECT_EQ(part(1), 3.0);
  part(3) = 50.0;
  EXPECT_EQ(buffer[4], 50.0);

  Array1<double> copy = part;
  EXPECT_TRUE(copy.owns_storage());
  copy(1) = -1.0;
  EXPECT_EQ(buffer[2], 3.0);
  EXPECT_EQ(std::vector<double>(copy.begin(), copy.end()), (std::vector<double>{-1, 4, 50}));

  Array1<double> moved = std::move(part);
  EXPECT_FALSE(moved.owns_storage());
  EXPECT_EQ(moved.data(), buffer.data() + 2);

  // Assigning or allocating lets go of the buffer.
  moved = copy;
  EXPECT_TRUE(moved.owns_storage());
  moved(2) = 0.0;
  EXPECT_EQ(buffer[3], 4.0);
  Array1<double> other;
  other.refer(buffer.data(), Range{0, 1});
  EXPECT_EQ(other(0), 1.0);
  EXPECT_EQ(other(1), 2.0);
  other.allocate(2);
  EXPECT_TRUE(other.owns_storage());
  EXPECT_EQ(other(1), 0.0);
  EXPECT_EQ(buffer[0], 1.0);
  Array1<double> none;
  none.refer(buffer.data(), 0);
  EXPECT_FALSE(none.is_allocated());
}

#ifdef NOLT_ARRAY_BOUNDS_CHECK
TEST(ArrayDeathTest, BoundsAreChecked) {
  Array2<int> g(3, 2);
  EXPECT_DEATH(g(4, 1) = 0, "out of bounds");
  EXPECT_DEATH(g(1, 0) = 0, "out of bounds");
  Array1<int> a(2);
  EXPECT_DEATH(a(0) = 0, "out of bounds");
  std::vector<int> buffer(6);
  Array1<int> part;
  part.refer(buffer.data() + 2, 2);
  EXPECT_DEATH(part(3) = 0, "out of bounds");
}
#endif

}  // namespace
}  // namespace nolt
