#include <gtest/gtest.h>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

NOLT_REAL_2D real_grid(int32_t nx, int32_t ny, double d = 1.0, double ox = 0.0, double oy = 0.0) {
  NOLT_REAL_2D a;
  a.init_from_header(test::grid_header(nx, ny, d, d, ox, oy));
  return a;
}

int selected(const NOLT_ARRAY& a) {
  int n = 0;
  for (uint8_t f : a.mask) n += mask_flag(f) ? 1 : 0;
  return n;
}

TEST(Masks, AllocationExtentsAndClearing) {
  NOLT_REAL_2D a = real_grid(0, 3);
  a.allocate_mask();
  EXPECT_EQ(a.mask.size(1), 1);  // one flag along x even without cells
  EXPECT_EQ(a.mask.size(2), 3);
  EXPECT_EQ(a.mask.size(3), 1);

  NOLT_REAL_2D b = real_grid(3, 2);
  b.allocate_mask();
  b.mask(2, 2, 1) = mask_true;
  b.nbx = 5;  // an existing mask keeps its extents and is cleared
  b.allocate_mask();
  EXPECT_EQ(b.mask.size(1), 3);
  EXPECT_EQ(selected(b), 0);

  // reset_mask with a source copies its mask, or drops the mask when the source has none.
  NOLT_REAL_2D c = real_grid(3, 2);
  b.mask(1, 2, 1) = mask_true;
  c.reset_mask(&b);
  EXPECT_EQ(c.mask(1, 2, 1), mask_true);
  NOLT_REAL_2D none = real_grid(3, 2);
  c.reset_mask(&none);
  EXPECT_FALSE(c.has_mask());
  c.reset_mask();
  EXPECT_TRUE(c.has_mask());
  EXPECT_EQ(selected(c), 0);
}

TEST(Masks, ValuesFromTheMask) {
  NOLT_REAL_2D a = real_grid(3, 1);
  a.values(1, 1) = 5.0f;
  a.values(2, 1) = 6.0f;
  a.values(3, 1) = 7.0f;
  a.reset_mask();
  a.mask(2, 1, 1) = mask_true;
  NOLT_REAL_2D keep = a;
  keep.set_values_from_mask_real_2d(-99999.0f);
  EXPECT_TRUE(test::all_close(keep.values, std::vector<float>{0, 6, 0}, 0, 0));
  a.set_values_from_mask_real_2d();
  EXPECT_TRUE(test::all_close(a.values, std::vector<float>{0, 1, 0}, 0, 0));
  a.mask(1, 1, 1) = 1;  // a flag is read on its lowest bit
  a.set_values_from_mask_real_2d(2.5f);
  EXPECT_TRUE(test::all_close(a.values, std::vector<float>{2.5, 2.5, 0}, 0, 0));
}

TEST(Masks, PatchListAndPatchMasks) {
  NOLT_REAL_2D a = real_grid(10, 3);
  a.allocate_patch_list();
  ASSERT_TRUE(a.patches);
  EXPECT_EQ(a.patches->count, 0);
  a.add_patch(3, 2);
  EXPECT_EQ(a.current_patch, 1);
  ASSERT_EQ(a.patches->members(1).count, 1);
  EXPECT_EQ(a.patches->members(1).values(1), 13);
  EXPECT_EQ(a.patches->members(1).increment, 1000);
  a.add_cell_to_patch(4, 2);
  a.set_patch_name("  '" + std::string(60, 'n') + "'");
  EXPECT_EQ(a.patches->members(1).name, std::string(50, 'n'));
  a.add_patch(10, 3, 5);
  a.set_patch_name("second");
  EXPECT_EQ(a.patches->members(2).name, "second" + std::string(44, ' '));
  EXPECT_EQ(a.current_patch, 2);
  EXPECT_EQ(a.patches->members(2).values(1), 30);
  EXPECT_EQ(a.patches->members(2).row_length, 10);

  Array1<int32_t> first(1);
  first(1) = 1;
  a.mask_patches_real_2d(1, first, false);
  EXPECT_EQ(selected(a), 2);
  EXPECT_EQ(a.mask(3, 2, 1), mask_true);
  EXPECT_EQ(a.mask(4, 2, 1), mask_true);
  a.mask_patches_real_2d(1, first, true);
  EXPECT_EQ(selected(a), 28);
  EXPECT_EQ(a.mask(3, 2, 1), mask_false);
  a.mask_patches_real_2d(0, Array1<int32_t>{}, true);
  EXPECT_EQ(selected(a), 30);  // no patch, inverted: every cell
}

TEST(Masks, CellsAtVertices) {
  NOLT_REAL_2D a = real_grid(4, 4, 1.0, 10.0, 10.0);
  a.translx = 1000.0;  // the vertices are in the array's frame
  a.reset_mask();
  a.mask(4, 4, 1) = mask_true;
  VERTEX v1, v2, v3, outside;
  v1.set_vertex(11.2, 12.5);
  v2.set_vertex(11.8, 12.1);  // the same cell
  v3.set_vertex(10.0, 10.0);
  outside.set_vertex(50.0, 10.0);
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  list.add_vertex_to_list(v1);
  list.add_vertex_to_list(v2);
  list.add_vertex_to_list(v3);
  list.add_vertex_to_list(outside);
  a.mask_cells_at_vertices_real_2d(list);
  EXPECT_EQ(selected(a), 3);
  EXPECT_EQ(a.mask(2, 3, 1), mask_true);
  EXPECT_EQ(a.mask(1, 1, 1), mask_true);
  EXPECT_EQ(a.mask(4, 4, 1), mask_true);  // earlier selections stay
}

TEST(Masks, WindowCopyBetweenPoints) {
  NOLT_REAL_2D a = real_grid(4, 3, 2.0, 100.0, 200.0);
  for (int32_t j = 1; j <= 3; ++j) {
    for (int32_t i = 1; i <= 4; ++i) a.values(i, j) = static_cast<float>(10 * i + j);
  }
  NOLT_REAL_2D t;
  // Points beyond every edge: the whole grid, corner moved onto the grid's lower-left corner.
  double x1 = 50.0, x2 = 500.0, y1 = 0.0, y2 = 900.0;
  a.copy_values_between_points_real_2d(t, x1, x2, y1, y2, 2.0, 2.0);
  EXPECT_EQ(x1, 100.0);
  EXPECT_EQ(y1, 200.0);
  EXPECT_EQ(x2, 107.0);  // centre of the last cell
  EXPECT_EQ(y2, 205.0);
  EXPECT_EQ(t.nbx, 4);
  EXPECT_EQ(t.nby, 3);
  EXPECT_EQ(t.storage_type, 1);
  EXPECT_TRUE(test::all_close(t.values, a.values, 0, 0));

  x1 = 103.0;
  x2 = 105.5;
  y1 = 203.0;
  y2 = 203.5;
  a.copy_values_between_points_real_2d(t, x1, x2, y1, y2, 2.0, 2.0);
  EXPECT_EQ(t.nbx, 2);
  EXPECT_EQ(t.nby, 1);
  EXPECT_EQ(t.origx, 102.0);
  EXPECT_EQ(t.origy, 202.0);
  EXPECT_EQ(t.values(1, 1), 22.0f);
  EXPECT_EQ(t.values(2, 1), 32.0f);
  EXPECT_FALSE(t.has_mask());

  double u1 = 0, u2 = 1, v1 = 0, v2 = 1;
  a.copy_values_between_points_real_2d(t, u1, u2, v1, v2, 1.0, 2.0);  // other cell size
  EXPECT_EQ(t.nbx, 2);
  EXPECT_EQ(u1, 0.0);
}

TEST(Masks, WindowCopyOffTheGridOrReversedHoldsNoCell) {
  NOLT_REAL_2D a = real_grid(4, 3, 2.0, 100.0, 200.0);
  for (int32_t j = 1; j <= 3; ++j) {
    for (int32_t i = 1; i <= 4; ++i) a.values(i, j) = static_cast<float>(10 * i + j);
  }
  struct Case {
    double x1, x2, y1, y2;  // the points as given
    int32_t nbx, nby;       // cells of the window
  };
  const Case cases[] = {
      {103.0, 105.5, 203.0, 203.5, 2, 1},   // on the grid
      {200.0, 300.0, 203.0, 203.5, 0, 1},   // wholly right of the grid
      {103.0, 105.5, 10.0, 20.0, 2, 0},     // wholly below it
      {-50.0, -10.0, -50.0, -10.0, 0, 0},   // below and left of it
      {107.0, 101.0, 205.0, 201.0, 0, 0},   // second corner before the first
      {1e10, -1e10, 1e10, -1e10, 0, 0},     // the extent of an empty patch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << " " << c.x2 << " " << c.y1 << " " << c.y2);
    NOLT_REAL_2D t;
    double x1 = c.x1, x2 = c.x2, y1 = c.y1, y2 = c.y2;
    a.copy_values_between_points_real_2d(t, x1, x2, y1, y2, 2.0, 2.0);
    EXPECT_EQ(t.nbx, c.nbx);
    EXPECT_EQ(t.nby, c.nby);
    EXPECT_EQ(t.values.size(), int64_t{c.nbx} * c.nby);
  }
}

}  // namespace
}  // namespace nolt
