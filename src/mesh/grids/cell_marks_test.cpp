#include "mesh/grids/cell_marks.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mesh/grids/fd_grid_test_support.hpp"

namespace nolt {
namespace {

TEST(CellMarks, GrowsOnTheSideAMarkFallsOutsideKeepingMarksAndTheBox) {
  CELL_MARKS_2D m;
  m.init_cell_marks(10, 20);
  EXPECT_EQ(m.west_extent, 50);
  EXPECT_EQ(m.mark(0, 0), 1);
  EXPECT_EQ((std::array<int32_t, 4>{m.imin, m.imax, m.jmin, m.jmax}),
            (std::array<int32_t, 4>{10, 10, 20, 20}));
  m.set_cell_mark(15, 22, 7);
  m.set_cell_mark(60, 20, 1);  // on the east extent: one growth of 50
  EXPECT_EQ(m.east_extent, 100);
  EXPECT_EQ(m.west_extent, 50);
  EXPECT_EQ(m.north_extent, 50);
  EXPECT_EQ((std::array<int32_t, 4>{m.imin, m.imax, m.jmin, m.jmax}),
            (std::array<int32_t, 4>{10, 60, 20, 22}));
  EXPECT_EQ(m.mark(5, 2), 7);  // kept at its place
  EXPECT_EQ(m.mark(0, 0), 1);
  m.set_cell_mark(10 + 100 + 120, 20, 3);  // 120 beyond the east edge: three growths
  EXPECT_EQ(m.east_extent, 250);
  EXPECT_EQ(m.mark(220, 0), 3);
  m.set_cell_mark(10 - 51, 20 - 75, 2);  // west and south at once, south twice
  EXPECT_EQ(m.west_extent, 100);
  EXPECT_EQ(m.south_extent, 100);
  EXPECT_EQ(m.mark(-51, -75), 2);
  EXPECT_EQ(m.mark(5, 2), 7);
  m.count_cell_marks();
  EXPECT_EQ(m.mark_count, 5);
  EXPECT_EQ((std::array<int32_t, 4>{m.imin, m.imax, m.jmin, m.jmax}),
            (std::array<int32_t, 4>{-41, 230, -55, 22}));
  m.release_cell_marks();
  EXPECT_FALSE(m.marks.is_allocated());
  EXPECT_EQ(m.mark(0, 0), 0);
}

TEST(CellMarks, NodeRegionsAreMarkedOnceWhateverTheirLength) {
  std::vector<std::unique_ptr<NODE_2D_FD>> nodes;
  const auto chain = [&](int32_t n, int32_t i, int32_t j) {
    for (int32_t k = 0; k < n; ++k) {
      nodes.push_back(std::make_unique<NODE_2D_FD>());
      nodes.back()->i = i + k;
      nodes.back()->j = j;
      if (k > 0) {
        NODE_2D_FD& w = *nodes[nodes.size() - 2];
        w.east = nodes.back().get();
        nodes.back()->west = &w;
      }
    }
    return nodes[nodes.size() - static_cast<size_t>(n)].get();
  };
  CELL_MARKS_2D m;
  m.init_cell_marks(0, 0, 5, 5, 5, 5, 10);
  NODE_2D_FD* three = chain(3, 2, 3);
  m.mark_node_region(*nodes[nodes.size() - 2]);  // from the middle
  m.count_cell_marks();
  EXPECT_EQ(m.mark_count, 1 + 3);
  EXPECT_EQ(m.mark(2, 3) + m.mark(3, 3) + m.mark(4, 3), 3);
  m.mark_node_region(*three);
  m.count_cell_marks();
  EXPECT_EQ(m.mark_count, 4);

  // A line of 200 000 linked nodes: deeper than any call stack would go.
  CELL_MARKS_2D wide;
  wide.init_cell_marks(0, 0, 100001, 100001, 2, 2);
  NODE_2D_FD* line = chain(200000, -100000, 1);
  wide.mark_node_region(*line);
  wide.count_cell_marks();
  EXPECT_EQ(wide.mark_count, 200000 + 1);
  EXPECT_EQ(wide.imin, -100000);
  EXPECT_EQ(wide.imax, 99999);
  // Beyond the first extents, through growth.
  NODE_2D_FD* far = chain(300, 4, -2);
  m.mark_node_region(*far);
  m.count_cell_marks();
  EXPECT_EQ(m.mark_count, 4 + 300);
  EXPECT_EQ(m.east_extent, 305);
}

TEST(CellMarks, AMeshMaskIsBorrowedAndExported) {
  MESH_2D_FD mesh;
  test::mask_grid(mesh, test::grid_header(4, 3, 2.0, 5.0, 100.0, 200.0), [](int32_t i, int32_t j) {
    if (i == 3 && j == 3) return 2.0f;
    return (j == 2 && (i == 2 || i == 3)) ? 1.0f : 0.0f;
  });
  CELL_MARKS_2D m;
  m.init_cell_marks_from_mesh(mesh);
  EXPECT_TRUE(m.borrowed);
  EXPECT_EQ(m.mark_count, mesh.node_count);
  EXPECT_EQ((std::array<int32_t, 4>{m.imin, m.imax, m.jmin, m.jmax}),
            (std::array<int32_t, 4>{2, 3, 2, 3}));
  EXPECT_EQ((std::array<int32_t, 4>{m.west_extent, m.east_extent, m.south_extent, m.north_extent}),
            (std::array<int32_t, 4>{0, 4, 0, 3}));
  m.count_cell_marks();  // row and column 0 lie outside the mask: skipped
  EXPECT_EQ(m.mark_count, 3);
  m.set_cell_mark(1, 1, 5);  // writes into the mesh's mask
  EXPECT_EQ(mesh.MESH_2D::nap(1, 1), 5);

  const std::unique_ptr<NOLT_INTEGER_MB_2D> a = m.cell_marks_to_integer_array();
  EXPECT_EQ(a->storage_type, 9);
  EXPECT_EQ(a->nbx, 5);
  EXPECT_EQ(a->nby, 4);
  EXPECT_DOUBLE_EQ(a->origx, 100.0 - 0.5 * 2.0);
  EXPECT_DOUBLE_EQ(a->origy, 200.0 - 0.5 * 5.0);
  const NOLT_INTEGER_2D& block = a->integer_blocks(1);
  EXPECT_EQ(block.storage_type, 6);
  EXPECT_EQ(block.values(1, 1), 0);  // relative (0, 0): outside the mask
  EXPECT_EQ(block.values(2, 2), 5);
  EXPECT_EQ(block.values(3, 3), 1);
  EXPECT_EQ(block.values(4, 4), 2);

  m.release_cell_marks();
  EXPECT_FALSE(m.borrowed);
  EXPECT_EQ(mesh.MESH_2D::nap(3, 3), 2);  // the mesh keeps its mask
  EXPECT_EQ(mesh.MESH_2D::nap(2, 2), 1);

  // Growing a borrowed grid copies the marks; the mesh's mask stays as it was.
  CELL_MARKS_2D g;
  g.init_cell_marks_from_mesh(mesh);
  g.set_cell_mark(4, 3, 9);  // on the east and north extents
  EXPECT_FALSE(g.borrowed);
  EXPECT_EQ(g.east_extent, 54);
  EXPECT_EQ(g.mark(4, 3), 9);
  EXPECT_EQ(g.mark(3, 3), 2);
  EXPECT_EQ(mesh.MESH_2D::nap(4, 3), 0);
}

TEST(CellMarks, ExportOfASingleCell) {
  CELL_MARKS_2D m;
  m.init_cell_marks(3, 4, 0, 0, 0, 0, std::nullopt, 2.0, 3.0);
  m.origin.set_vertex(10.0, 20.0);
  m.translation.set_vertex(1000.0, 2000.0);
  const std::unique_ptr<NOLT_INTEGER_MB_2D> a = m.cell_marks_to_integer_array();
  EXPECT_EQ(a->nbx, 1);
  EXPECT_EQ(a->nby, 1);
  EXPECT_DOUBLE_EQ(a->origx, 9.0);
  EXPECT_DOUBLE_EQ(a->origy, 18.5);
  EXPECT_DOUBLE_EQ(a->translx, 1000.0);
  ASSERT_EQ(a->integer_blocks(1).values.size(), 1);
  EXPECT_EQ(a->integer_blocks(1).values(1, 1), 1);
  EXPECT_DOUBLE_EQ(a->integer_blocks(1).translx, 1000.0);
  EXPECT_DOUBLE_EQ(a->integer_blocks(1).origx, 0.0);
  // A grid that cannot grow keeps a mark outside it out.
  CELL_MARKS_2D fixed;
  fixed.init_cell_marks(0, 0, 1, 1, 1, 1, 0);
  fixed.set_cell_mark(5, 0, 1);
  EXPECT_EQ(fixed.east_extent, 1);
  EXPECT_EQ(fixed.imax, 0);
  // A mark on the edge of such a grid has its cell there and is kept; the sides that can grow
  // still grow for it.
  fixed.set_cell_mark(-1, 1, 4);
  EXPECT_EQ(fixed.mark(-1, 1), 4);
  EXPECT_EQ((std::array<int32_t, 4>{fixed.imin, fixed.imax, fixed.jmin, fixed.jmax}),
            (std::array<int32_t, 4>{-1, 0, 0, 1}));
  fixed.margins = {0, 50, 0, 0};
  fixed.set_cell_mark(3, 1, 8);  // beyond the east side, on the north edge
  EXPECT_EQ(fixed.east_extent, 51);
  EXPECT_EQ(fixed.north_extent, 1);
  EXPECT_EQ(fixed.mark(3, 1), 8);
  EXPECT_EQ(fixed.mark(-1, 1), 4);
}

}  // namespace
}  // namespace nolt
