#include "mesh/grids/csc_list_2d_fd.hpp"

#include <gtest/gtest.h>

namespace nolt {
namespace {

TEST(IntegratedSections, CompressedColumnsOfAGridStartEmpty) {
  MESH_2D_FD grid;
  CSC_LIST_2D_FD list;
  list.init_csc_list_2d_fd(3, grid);
  EXPECT_EQ(list.grid, &grid);
  ASSERT_EQ(list.column_lists.size(), 3);
  for (const DYNAMIC_LIST_OF_NODES_2D_FD& column : list.column_lists) {
    EXPECT_EQ(column.count, 0);
    EXPECT_EQ(column.increment, 100);
  }
  CSC_LIST_2D_FD none;
  none.init_csc_list_2d_fd(-2, grid);
  EXPECT_EQ(none.column_lists.size(), 0);
}

TEST(IntegratedSections, FinaliserFreesTheColumnsAndTheArrays) {
  MESH_2D_FD grid;
  CSC_LIST_2D_FD list;
  list.init_csc_list_2d_fd(2, grid);
  list.row_indices.allocate(3);
  list.column_starts.allocate(3);
  list.values.allocate(3);
  list.finalize_csc_list_2d_fd();
  EXPECT_FALSE(list.column_lists.is_allocated());
  EXPECT_FALSE(list.row_indices.is_allocated());
  EXPECT_FALSE(list.column_starts.is_allocated());
  EXPECT_FALSE(list.values.is_allocated());
  EXPECT_EQ(list.grid, &grid);
  // Nothing allocated: nothing to free, and the list can be set up again.
  list.finalize_csc_list_2d_fd();
  list.init_csc_list_2d_fd(1, grid);
  EXPECT_EQ(list.column_lists.size(), 1);
}

}  // namespace
}  // namespace nolt
