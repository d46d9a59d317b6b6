#include "core/containers/array.hpp"

#include <gtest/gtest.h>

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

#ifdef NOLT_ARRAY_BOUNDS_CHECK
TEST(ArrayDeathTest, BoundsAreChecked) {
  Array2<int> g(3, 2);
  EXPECT_DEATH(g(4, 1) = 0, "out of bounds");
  EXPECT_DEATH(g(1, 0) = 0, "out of bounds");
  Array1<int> a(2);
  EXPECT_DEATH(a(0) = 0, "out of bounds");
}
#endif

}  // namespace
}  // namespace nolt
