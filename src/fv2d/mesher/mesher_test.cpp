#include "fv2d/mesher/mesher.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::read_file;
using test::temp_dir;
using test::write_file;

int32_t number_at(TEST_BLOCK& block, int32_t i, int32_t j) {
  return CELL_NUMBERS(block.node_numbers, block).get(i, j);
}

// A block in its own folder, mask from the rows.
void prepare(TEST_BLOCK& block, const std::string& name, const std::vector<std::string>& rows,
             double dx = 1.0, double dy = 1.0) {
  const std::string dir = (temp_dir() / name).string() + "/";
  std::filesystem::create_directories(dir);
  block.directory = dir;
  block.simulation_path = dir + "block";
  block.simulation_type = 6;  // pure water
  block.impose_model_parameters();
  set_block_mask(block, rows, dx, dy);
}

TEST(Mesher, OneCellBlockAndItsMeshFile) {
  TEST_BLOCK block;
  prepare(block, "mesher_one", {".....", ".....", "..1..", "....."}, 2.0, 1.0);
  block.origin.set_vertex(10.0, 20.0);
  block.mesher_2D_FV();
  EXPECT_EQ(number_at(block, 3, 2), 1);
  EXPECT_EQ(number_at(block, 2, 2), 0);
  EXPECT_EQ(block.interior_cell_count, 0);
  EXPECT_EQ(block.nb_inner_borders, 0);
  EXPECT_EQ(block.nb_boundary_borders, 4);
  EXPECT_EQ(block.nb_borders, 4);
  EXPECT_EQ(block.nb_cut_cells, 0);
  EXPECT_EQ(block.nb_inner_cut_cells, 0);
  EXPECT_EQ(read_file(block.simulation_path + ".mnap"),
            "  1\n"
            " 2 1\n"
            " 10 20\n"
            " 20 24\n"
            " 5 4\n"
            "0\t0\t0\t0\t0\t\n"
            "0\t0\t0\t0\t0\t\n"
            "0\t0\t1\t0\t0\t\n"
            "0\t0\t0\t0\t0\t\n"
            "0\n");
}

TEST(Mesher, CodesOutsideOneDigitKeepTheirActivity) {
  TEST_BLOCK block;
  prepare(block, "mesher_codes", {"....", ".-1.", "....", "...."});
  block.nap(3, 3) = 12;
  block.mesher_2D_FV();
  const std::string text = read_file(block.simulation_path + ".mnap");
  EXPECT_NE(text.find("0\t1\t9\t0\t\n"), std::string::npos) << text;
}

TEST(Mesher, EmptyMaskStillWritesItsRows) {
  TEST_BLOCK block;
  prepare(block, "mesher_empty", {"...", "..."});
  block.mesher_2D_FV();
  EXPECT_EQ(block.nb_borders, 0);
  EXPECT_EQ(read_file(block.simulation_path + ".mnap"),
            "  1\n 1 1\n 0 3\n 0 2\n 3 2\n0\t0\t0\t\n0\t0\t0\t\n0\n");
}

TEST(Mesher, TwoBoundaryCellsNumberedDownward) {
  TEST_BLOCK block;
  prepare(block, "mesher_pair", {"......", "......", "......", "..11..", "......", "......"});
  block.mesher_2D_FV();
  EXPECT_EQ(number_at(block, 4, 3), 1);  // B
  EXPECT_EQ(number_at(block, 3, 3), 2);  // A
  EXPECT_EQ(block.nb_inner_borders, 1);
  EXPECT_EQ(block.nb_boundary_borders, 6);
  EXPECT_EQ(block.nb_borders, 7);
}

TEST(Mesher, ActiveOuterCellStops) {
  TEST_BLOCK ring;
  prepare(ring, "mesher_ring", {"....", "....", "...1", "...."});
  try {
    ring.mesher_2D_FV();
    FAIL() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(std::string(e.what()).find("(4, 2)"), std::string::npos) << e.what();
  }
}

// Random masks with holes, their outer ring inactive: the numbers tile 1..nb_nodes with the
// inner cells first in scan order and the boundary cells after them in reverse scan order; the
// side counts agree with a count over the cells' own neighbours.
TEST(Mesher, RandomMasksTileTheNumbersAndCountTheSides) {
  std::mt19937 random(20261219);
  for (int round = 0; round < 20; ++round) {
    const int nx = 3 + static_cast<int>(random() % 30);
    const int ny = 3 + static_cast<int>(random() % 30);
    const double density = 0.2 + 0.75 * (random() % 100) / 100.0;
    std::vector<std::string> rows(ny, std::string(nx, '.'));
    for (int r = 1; r < ny - 1; ++r) {
      for (int c = 1; c < nx - 1; ++c) {
        if ((random() % 1000) < density * 1000) rows[r][c] = '1';
      }
    }
    TEST_BLOCK block;
    prepare(block, "mesher_random", rows);
    block.mesher_2D_FV();
    const int n = block.active_cell_count;
    std::set<int32_t> seen;
    int inner = 0, sides_inner = 0, sides_boundary = 0;
    int32_t last_inner = 0, last_boundary = n + 1;
    for (int i = 1; i <= nx; ++i) {
      for (int j = 1; j <= ny; ++j) {
        const int32_t k = number_at(block, i, j);
        const bool active = rows[ny - j][i - 1] != '.';
        if (!active) {
          EXPECT_EQ(k, 0);
          continue;
        }
        seen.insert(k);
        int open = 0;
        for (const auto& [di, dj] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
          open += rows[ny - (j + dj)][i + di - 1] != '.';
        }
        sides_inner += open;
        sides_boundary += 4 - open;
        if (open == 4) {
          ++inner;
          EXPECT_EQ(k, last_inner + 1);
          last_inner = k;
        } else {
          EXPECT_EQ(k, last_boundary - 1);
          last_boundary = k;
        }
      }
    }
    EXPECT_EQ(static_cast<int>(seen.size()), n);
    if (n > 0) {
      EXPECT_EQ(*seen.begin(), 1);
      EXPECT_EQ(*seen.rbegin(), n);
    }
    EXPECT_EQ(block.interior_cell_count, inner);
    EXPECT_EQ(block.nb_inner_borders, sides_inner / 2);
    EXPECT_EQ(block.nb_boundary_borders, sides_boundary);
  }
}

// Cut cells in use: the four classes of the renumbering of a given open-area grid.
TEST(Remesh, PlainAndCutClassesTileTheNumbers) {
  TEST_BLOCK block;
  prepare(block, "remesh_classes", {"......", ".1111.", ".1111.", ".1111.", "......"}, 2.0, 2.0);
  block.set_cutcell_options(0, 1);
  HEADER_NOLT_ARRAY h;
  h.nbx = 6;
  h.nby = 5;
  h.dx = h.dy = 2.0;
  NOLT_REAL_2D open;
  open.init_from_header_real_2d(h);
  open.values.fill(4.0f);
  open.values(2, 2) = no_open_area;  // plain
  open.values(3, 2) = 1.0f;          // cut boundary
  open.values(4, 3) = 2.5f;          // cut inner
  open.values(3, 3) = 8.0f;          // a whole multiple: plain inner
  open.values(5, 4) = 0.0f;          // plain
  open.values(2, 4) = -3.0f;         // cut boundary
  block.remesh_2d_fv(open);
  // Inner cells (3, 3) and (4, 3): one plain (1), one cut (2). Boundary: cut cells from
  // P + C = 1 + 3 = 4 down, in scan order (2, 4), (3, 2); plain ones from 12 down.
  EXPECT_EQ(number_at(block, 3, 3), 1);
  EXPECT_EQ(number_at(block, 4, 3), 2);
  EXPECT_EQ(number_at(block, 2, 4), 4);
  EXPECT_EQ(number_at(block, 3, 2), 3);
  EXPECT_EQ(number_at(block, 2, 2), 12);
  EXPECT_EQ(number_at(block, 2, 3), 11);
  EXPECT_EQ(number_at(block, 5, 4), 5);
  EXPECT_EQ(block.nb_cut_cells, 3);
  EXPECT_EQ(block.nb_inner_cut_cells, 1);
  EXPECT_EQ(block.interior_cell_count, 2);
}

// An open-area grid that does not cover the block's stops before the block is touched; without
// cut cells the grid is not read.
TEST(Remesh, AnOpenAreaGridSmallerThanTheBlocksStops) {
  struct Case {
    int32_t nbx, nby;
    bool stops;
  };
  for (const Case c : {Case{5, 5, true}, Case{6, 4, true}, Case{0, 0, true}, Case{7, 6, false}}) {
    TEST_BLOCK block;
    prepare(block, "remesh_short", {"......", ".1111.", ".1111.", ".1111.", "......"});
    block.set_cutcell_options(0, 1);
    NOLT_REAL_2D open;
    if (c.nbx > 0) {
      HEADER_NOLT_ARRAY h;
      h.nbx = c.nbx;
      h.nby = c.nby;
      h.dx = h.dy = 1.0;
      open.init_from_header_real_2d(h);
      open.values.fill(1.0f);
    }
    if (!c.stops) {
      EXPECT_NO_THROW(block.remesh_2d_fv(open));
      EXPECT_EQ(number_at(block, 2, 2), 12);
      continue;
    }
    try {
      block.remesh_2d_fv(open);
      ADD_FAILURE() << "no stop for " << c.nbx << " x " << c.nby;
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find(" holds " + std::to_string(c.nbx) + " x " +
                                           std::to_string(c.nby) +
                                           " cells: the block's grid has 6 x 5"),
                std::string::npos)
          << e.what();
    }
    // Without cut cells no open area is read.
    block.set_cutcell_options(0, 0);
    ASSERT_FALSE(block.cutcell_mode);
    EXPECT_NO_THROW(block.remesh_2d_fv(open));
  }
}

TEST(Remesh, CutTestInSingleAndDoublePrecision) {
  // 0.1 in single precision is no exact tenth: its double remainder by 0.1 is not 0.
  EXPECT_FALSE(is_cut_cell(0.1f, static_cast<double>(0.1f), false));
  EXPECT_TRUE(is_cut_cell(0.1f, 0.1, true));
  EXPECT_FALSE(is_cut_cell(no_open_area, 1.0, true));
  EXPECT_FALSE(is_cut_cell(-2.0f, 1.0, false));
  EXPECT_TRUE(is_cut_cell(-0.5f, 1.0, false));
}

}  // namespace
}  // namespace nolt
