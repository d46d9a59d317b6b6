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

// A small array that refers to every stride-th element of a buffer (the k-th value of each
// node of a block, laid out by value) reads, iterates and fills those elements only; a copy
// owns its elements one after another, a move keeps referring, and an array given new
// elements lets go of the buffer. The array stays 16 bytes, as the nodes count on.
TEST(Array, SmallArrayReferringWithAStride) {
  EXPECT_EQ(sizeof(SmallArray1<double>), 16u);
  EXPECT_EQ(sizeof(SmallArray1<int32_t>), 16u);
  struct Case {
    int64_t offset, n, stride;
  };
  for (const Case c : {Case{0, 4, 3}, Case{2, 3, 4}, Case{5, 1, 7}, Case{1, 5, 1}, Case{0, 2, 11}}) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.n << " " << c.stride);
    std::vector<double> buffer(12);
    for (size_t e = 0; e < buffer.size(); ++e) buffer[e] = static_cast<double>(e);
    const auto at = [&](int64_t k) { return static_cast<size_t>(c.offset + (k - 1) * c.stride); };
    SmallArray1<double> part;
    part.refer(buffer.data() + c.offset, c.n, c.stride);
    EXPECT_FALSE(part.owns_storage());
    ASSERT_EQ(part.size(), c.n);
    EXPECT_EQ(part.ubound(), c.n);
    EXPECT_EQ(part.stride(), c.stride);
    std::vector<double> expected;
    for (int64_t k = 1; k <= c.n; ++k) {
      EXPECT_EQ(&part(k), &buffer[at(k)]);
      expected.push_back(static_cast<double>(at(k)));
    }
    EXPECT_EQ(std::vector<double>(part.begin(), part.end()), expected);
    EXPECT_EQ(part.end() - part.begin(), c.n);

    SmallArray1<double> copy = part;
    EXPECT_TRUE(copy.owns_storage());
    EXPECT_EQ(copy.stride(), 1);
    EXPECT_EQ(std::vector<double>(copy.begin(), copy.end()), expected);
    if (c.n > 1) {
      EXPECT_EQ(&copy(2), &copy(1) + 1);
    }
    copy.fill(-1.0);

    // Filling writes the referred elements and no other.
    part.fill(-2.0);
    for (size_t e = 0; e < buffer.size(); ++e) {
      const bool referred = e >= static_cast<size_t>(c.offset) && (e - c.offset) % c.stride == 0 &&
                            (e - c.offset) / c.stride < static_cast<size_t>(c.n);
      EXPECT_EQ(buffer[e], referred ? -2.0 : static_cast<double>(e)) << e;
    }
    EXPECT_EQ(std::vector<double>(copy.begin(), copy.end()), std::vector<double>(c.n, -1.0));

    SmallArray1<double> moved = std::move(part);
    EXPECT_FALSE(part.is_allocated());
    EXPECT_EQ(part.size(), 0);
    EXPECT_FALSE(moved.owns_storage());
    EXPECT_EQ(moved.stride(), c.stride);
    EXPECT_EQ(&moved(c.n), &buffer[at(c.n)]);

    // A copy assigned over a referring array, an Array1 assigned to it or an allocation
    // give it elements of its own.
    SmallArray1<double> assigned;
    assigned.refer(buffer.data(), 2, 5);
    assigned = moved;
    EXPECT_TRUE(assigned.owns_storage());
    EXPECT_EQ(assigned.stride(), 1);
    assigned(1) = 99.0;
    EXPECT_EQ(buffer[at(1)], -2.0);
    Array1<double> source(3);
    source(3) = 7.0;
    moved = source;
    EXPECT_TRUE(moved.owns_storage());
    EXPECT_EQ(moved.stride(), 1);
    EXPECT_EQ(std::vector<double>(moved.begin(), moved.end()), (std::vector<double>{0, 0, 7}));
    moved.refer(buffer.data() + c.offset, c.n, c.stride);
    moved.allocate(2);
    EXPECT_TRUE(moved.owns_storage());
    EXPECT_EQ(moved(2), 0.0);
    EXPECT_EQ(buffer[at(1)], -2.0);
    moved.deallocate();
    EXPECT_FALSE(moved.is_allocated());
    EXPECT_TRUE(moved.empty());
  }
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
  // A strided part ends at its own size, though the buffer goes on.
  SmallArray1<int> every_other;
  every_other.refer(buffer.data(), 2, 2);
  EXPECT_DEATH(every_other(3) = 0, "out of bounds");
  EXPECT_DEATH(every_other(0) = 0, "out of bounds");
}
#endif

}  // namespace
}  // namespace nolt
