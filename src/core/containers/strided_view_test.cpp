#include "core/containers/strided_view.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nolt {
namespace {

// A 3 x 2 column-major grid holding 10 i + j at (i, j).
Array2<double> grid() {
  Array2<double> g(3, 2);
  for (int64_t j = 1; j <= 2; ++j) {
    for (int64_t i = 1; i <= 3; ++i) g(i, j) = static_cast<double>(10 * i + j);
  }
  return g;
}

TEST(StridedViewTest, RowsAndColumnsReadTheGridInPlace) {
  Array2<double> g = grid();
  const MatrixView<double> m(g);
  const VectorView<double> row2 = m.row(2);
  ASSERT_EQ(row2.size(), 2);
  EXPECT_EQ(row2.stride(), 3);
  EXPECT_EQ(row2(1), 21.0);
  EXPECT_EQ(row2(2), 22.0);
  const VectorView<const double> column2 = m.column(2);
  ASSERT_EQ(column2.size(), 3);
  EXPECT_EQ(column2(3), 32.0);
  row2(2) = -1.0;  // writes through to the grid
  EXPECT_EQ(g(2, 2), -1.0);
}

#ifdef NOLT_ARRAY_BOUNDS_CHECK
TEST(StridedViewDeathTest, VectorElementsAreBoundsChecked) {
  std::vector<int> v{1, 2, 3, 4, 5, 6};
  const VectorView<int> every_other(v.data(), 3, 2);
  EXPECT_EQ(every_other(3), 5);
  EXPECT_DEATH(every_other(0) = 0, "out of bounds");
  EXPECT_DEATH(every_other(4) = 0, "out of bounds");
  const VectorView<int> empty;
  EXPECT_DEATH(empty(1) = 0, "out of bounds");
}

TEST(StridedViewDeathTest, MatrixElementsAreBoundsCheckedOnBothAxes) {
  Array2<double> g = grid();
  const MatrixView<double> m(g);
  EXPECT_EQ(m(3, 2), 32.0);
  EXPECT_DEATH(m(0, 1) = 0, "out of bounds");
  EXPECT_DEATH(m(4, 1) = 0, "out of bounds");
  EXPECT_DEATH(m(1, 0) = 0, "out of bounds");
  EXPECT_DEATH(m(1, 3) = 0, "out of bounds");
}
#endif

}  // namespace
}  // namespace nolt
