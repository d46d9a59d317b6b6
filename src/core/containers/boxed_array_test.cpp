#include "core/containers/boxed_array.hpp"

#include <gtest/gtest.h>

namespace nolt {
namespace {

// Until it is allocated a boxed array answers as an empty array does, so that callers that
// test is_allocated() or loop to size() behave as with a plain member array.
TEST(BoxedArray, UnallocatedReadsAsEmptyArray) {
  BoxedArray1<double> a;
  EXPECT_FALSE(a.is_allocated());
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.begin(), a.end());
  a.fill(3.0);  // nothing to fill
  EXPECT_FALSE(a.is_allocated());
  a.allocate(0);  // a zero count allocates nothing, as for Array1
  EXPECT_FALSE(a.is_allocated());
  EXPECT_EQ(a.lbound(), Array1<double>().lbound());
  EXPECT_EQ(a.ubound(), Array1<double>().ubound());
}

TEST(BoxedArray, HoldsValuesLikeTheArray) {
  BoxedArray1<int> a;
  a.allocate(Range{0, 3});
  EXPECT_EQ(a.lbound(), 0);
  EXPECT_EQ(a.ubound(), 3);
  for (int i = 0; i <= 3; ++i) a(i) = 10 * i;
  int sum = 0;
  for (int v : a) sum += v;
  EXPECT_EQ(sum, 60);
  BoxedArray2<double> g;
  g.allocate(3, 2);
  g(2, 2) = 7.0;
  EXPECT_EQ(g.data()[4], 7.0);  // column-major, as Array2
  EXPECT_EQ(g.size(2), 2);
  g.deallocate();
  EXPECT_FALSE(g.is_allocated());
  EXPECT_EQ(g.size(), 0);
}

TEST(BoxedArray, CopiesAreDeepAndMovesTransfer) {
  BoxedArray1<double> a;
  a.allocate(2);
  a.fill(1.0);
  BoxedArray1<double> b = a;
  b(1) = 5.0;
  EXPECT_EQ(a(1), 1.0);
  BoxedArray1<double> c = std::move(b);
  EXPECT_EQ(c(1), 5.0);
  BoxedArray1<double> empty;
  c = empty;
  EXPECT_FALSE(c.is_allocated());
  const BoxedArray1<double>& ca = a;
  EXPECT_EQ(ca.array().size(), 2);
}

}  // namespace
}  // namespace nolt
