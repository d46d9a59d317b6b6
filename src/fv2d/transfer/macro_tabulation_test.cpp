// The topography of a macro-cell block tabulated from a finer grid: cell relations, the two
// sides of every border, the outer sides, and cells without data.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A macro-cell block (simulation type 21) of unit cells meshed from the rows.
void mesh_macro_block(TEST_BLOCK& block, const std::string& name,
                      const std::vector<std::string>& rows) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::create_directories(dir);
  block.directory = dir;
  block.simulation_path = dir + "block";
  block.simulation_type = 21;
  block.impose_model_parameters();
  set_block_mask(block, rows);
  block.mesher_2D_FV();
}

// A fine grid of nbx x nby cells of dx x dy from (ox, oy), value z(i, j).
NOLT_REAL_2D fine_grid(int32_t nbx, int32_t nby, double dx, double dy, double ox, double oy,
                       const std::function<float(int32_t, int32_t)>& z) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = dx;
  h.dy = dy;
  h.origx = ox;
  h.origy = oy;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = z(i, j);
  return a;
}

NODE_2D_PURE_WATER& cell_at(TEST_BLOCK& block, int32_t i, int32_t j) {
  return *block.block_nodes(CELL_NUMBERS(block.node_numbers, block).get(i, j));
}

const TABULAR_VALUES& side(const BORDER_FV_2D* border, int32_t entry, bool first) {
  const BORDER_RELATION_PAIR& p = border->arrays().relations(entry);
  return first ? *p.first : *p.second;
}

std::vector<double> levels(const TABULAR_VALUES& t) {
  std::vector<double> v;
  for (int32_t r = 1; r <= t.row_count; ++r) v.push_back(t.values(r, 1));
  return v;
}

// The beds a strip follows, then one metre above the highest (the section table's levels).
std::vector<double> section_levels(const std::vector<double>& beds) {
  std::vector<double> v = beds;
  v.push_back(beds.back() + 1.0);
  return v;
}

// The beds of fine column `i` over rows j1..j2, or of fine row `j` over columns i1..i2, for
// the topography z = i + 10 j (steps above the level tables' tolerance).
std::vector<double> column_beds(int32_t i, int32_t j1, int32_t j2) {
  std::vector<double> v;
  for (int32_t j = j1; j <= j2; ++j) v.push_back(i + 10.0 * j);
  return v;
}
std::vector<double> row_beds(int32_t j, int32_t i1, int32_t i2) {
  std::vector<double> v;
  for (int32_t i = i1; i <= i2; ++i) v.push_back(i + 10.0 * j);
  return v;
}

// Both sides of both relations of a border hold the same levels as the given strip beds.
void expect_border(const BORDER_FV_2D* border, const std::vector<double>& first_beds,
                   const std::vector<double>& second_beds, const char* what) {
  ASSERT_NE(border, nullptr) << what;
  ASSERT_EQ(border->arrays().relations.size(), 2) << what;
  EXPECT_EQ(levels(side(border, 1, true)), section_levels(first_beds)) << what;
  EXPECT_EQ(levels(side(border, 1, false)), section_levels(second_beds)) << what;
  // The pressure tables follow the same strips: from the lowest bed to two metres above the
  // highest.
  for (const auto& [first, beds] : {std::pair{true, first_beds}, std::pair{false, second_beds}}) {
    const std::vector<double> p = levels(side(border, 2, first));
    ASSERT_FALSE(p.empty()) << what;
    EXPECT_EQ(p.front(), beds.front()) << what;
    EXPECT_EQ(p.back(), beds.back() + 2.0) << what;
  }
}

TEST(MacroTabulation, TopographyTenTimesFinerFillsCellsAndBothSidesOfEveryBorder) {
  // Cells A (2, 2) and B (3, 2) of a 4 x 3 grid of unit cells; every other cell inactive, so
  // A has outer sides west, south and north, B east, south and north.
  TEST_BLOCK block;
  mesh_macro_block(block, "macro_finer", {"....", ".11.", "...."});
  // Fine cells of 0.1: A covers fine columns 11 to 20 and rows 11 to 20, B columns 21 to 30.
  const NOLT_REAL_2D fine =
      fine_grid(40, 30, 0.1, 0.1, 0.0, 0.0, [](int32_t i, int32_t j) { return float(i + 10 * j); });
  block.put_array_values_into_nodes(fine, 1, 1);

  NODE_2D_PURE_WATER& a = cell_at(block, 2, 2);
  NODE_2D_PURE_WATER& b = cell_at(block, 3, 2);
  for (const auto& [cell, lowest] : {std::pair{&a, 121.0}, std::pair{&b, 131.0}}) {
    ASSERT_NE(cell->arrays().relation, nullptr);
    ASSERT_GT(cell->arrays().relation->row_count, 1);
    EXPECT_EQ(cell->arrays().relation->column_count, 3);
    EXPECT_EQ(cell->arrays().relation->values(1, 1), lowest);
    EXPECT_EQ(cell->values()(slot_previous, unknown_bed), lowest);
  }
  // Volume of A at the second level, 122: one fine cell of 0.01 m2 one metre under it.
  EXPECT_TRUE(test::close(a.arrays().relation->values(2, 1), 122.0, 0.0, 0.0));
  EXPECT_TRUE(test::close(a.arrays().relation->values(2, 2), 0.01, 1e-12, 1e-9));

  // Vertical strips are half a fine cell wide (one fine column), horizontal ones one block
  // cell wide and half a fine cell high (one fine row).
  ASSERT_EQ(a.right_border(), b.left_border());
  expect_border(a.right_border(), column_beds(20, 11, 20), column_beds(21, 11, 20), "A-B");
  // Outer sides take the cell's side.
  expect_border(a.left_border(), column_beds(11, 11, 20), column_beds(11, 11, 20), "A west");
  expect_border(a.down_border(), row_beds(11, 11, 20), row_beds(11, 11, 20), "A south");
  expect_border(a.up_border(), row_beds(20, 11, 20), row_beds(20, 11, 20), "A north");
  expect_border(b.right_border(), column_beds(30, 11, 20), column_beds(30, 11, 20), "B east");
  expect_border(b.up_border(), row_beds(20, 21, 30), row_beds(20, 21, 30), "B north");
  // Section of A's west strip at its second level, 131: the fine cell of bed 121, 0.1 long
  // along the side, 10 m under it.
  EXPECT_TRUE(test::close(side(a.left_border(), 1, false).values(2, 2), 1.0, 1e-9, 1e-9));
  // The outer copy is a copy, not a shared table.
  EXPECT_NE(&side(a.left_border(), 1, true), &side(a.left_border(), 1, false));

  // The stored volume read later by the depth transfer makes the volume the abscissa.
  const NOLT_REAL_2D depth =
      fine_grid(40, 30, 0.1, 0.1, 0.0, 0.0, [](int32_t, int32_t) { return 0.5f; });
  block.put_array_values_into_nodes(depth, 2, 1);
  EXPECT_EQ(a.arrays().relation->abscissa_column, 2);

  // An integer topography changes nothing on a macro-cell block.
  NOLT_INTEGER_2D integers = mask_from_rows({"9999", "9999", "9999"});
  block.put_array_values_into_nodes(integers, 1, 1);
  EXPECT_EQ(a.values()(slot_previous, unknown_bed), 121.0);
  EXPECT_EQ(a.arrays().relation->values(1, 1), 121.0);
}

TEST(MacroTabulation, CellsWithoutDataGetTheLargestBed) {
  const double largest = 1.7976931348623157e308;
  ASSERT_EQ(largest, std::numeric_limits<double>::max());
  {
    // Every fine cell under B unselected: its relation has no rows.
    TEST_BLOCK block;
    mesh_macro_block(block, "macro_masked", {"....", ".11.", "...."});
    NOLT_REAL_2D fine = fine_grid(40, 30, 0.1, 0.1, 0.0, 0.0,
                                  [](int32_t i, int32_t j) { return float(i + 10 * j); });
    fine.reset_mask();
    fine.allocate_mask();
    fine.mask.fill(mask_true);
    for (int32_t j = 11; j <= 20; ++j)
      for (int32_t i = 21; i <= 30; ++i) fine.mask(i, j, 1) = mask_false;
    block.put_array_values_into_nodes(fine, 1, 1);
    EXPECT_EQ(cell_at(block, 3, 2).values()(slot_previous, unknown_bed), largest);
    EXPECT_EQ(cell_at(block, 2, 2).values()(slot_previous, unknown_bed), 121.0);
  }
  {
    // A fine grid under A only: B's windows lie outside it, which the extraction reports.
    TEST_BLOCK block;
    mesh_macro_block(block, "macro_outside", {"....", ".11.", "...."});
    const NOLT_REAL_2D fine = fine_grid(10, 10, 0.1, 0.1, 1.0, 1.0,
                                        [](int32_t i, int32_t j) { return float(i + 10 * j); });
    ConsoleCapture cap;
    block.put_array_values_into_nodes(fine, 1, 1);
    EXPECT_NE(cap.text().find(" sous-matrice en dehors de la matrice\n"), std::string::npos);
    EXPECT_EQ(cell_at(block, 3, 2).values()(slot_previous, unknown_bed), largest);
    EXPECT_EQ(cell_at(block, 2, 2).values()(slot_previous, unknown_bed), 11.0);
    // The border between them: A's side tabulated, B's side without rows.
    const BORDER_FV_2D* shared = cell_at(block, 2, 2).right_border();
    EXPECT_EQ(levels(side(shared, 1, true)), section_levels(column_beds(10, 1, 10)));
    EXPECT_EQ(side(shared, 1, false).column_count, -1);
  }
}

TEST(MacroTabulation, HorizontalStripsAreHalfTheFineCellWidthHigh) {
  // Fine cells 0.2 wide and 0.05 high: the strips are 0.1 thick both ways, so the south strip
  // of cell (2, 2) covers fine rows 21 and 22 and follows the narrower (higher) row 22, while
  // the west strip covers half of fine column 6.
  TEST_BLOCK block;
  mesh_macro_block(block, "macro_unequal", {"...", ".1.", "..."});
  const NOLT_REAL_2D fine = fine_grid(15, 60, 0.2, 0.05, 0.0, 0.0,
                                      [](int32_t i, int32_t j) { return float(i + 10 * j); });
  block.put_array_values_into_nodes(fine, 1, 1);
  NODE_2D_PURE_WATER& c = cell_at(block, 2, 2);
  EXPECT_EQ(levels(side(c.down_border(), 1, false)), section_levels(row_beds(22, 6, 10)));
  EXPECT_EQ(levels(side(c.left_border(), 1, false)), section_levels(column_beds(6, 21, 40)));
  EXPECT_EQ(levels(side(c.up_border(), 1, true)), section_levels(row_beds(40, 6, 10)));
  // Section of the west strip at its second level: one fine cell 0.05 long, 10 m deep.
  EXPECT_TRUE(test::close(side(c.left_border(), 1, false).values(2, 2), 0.5, 1e-9, 1e-9));
}

// The table the tabulation's own road gives: the rectangle cut out of the fine grid, then reduced.
TABULAR_VALUES cut_and_reduce(NOLT_REAL_2D& fine, double x, double y, double w, double h,
                              int32_t code, std::optional<int8_t> side) {
  HEADER_NOLT_ARRAY r;
  r.nbx = 1;
  r.nby = 1;
  r.origx = x;
  r.origy = y;
  r.dx = w;
  r.dy = h;
  TABULAR_VALUES t;
  fine.init_like_real_2d(r)->tabulate_border_real_2d(r, std::array<int32_t, 2>{code, 0}, nullptr,
                                                     &t, side);
  return t;
}

void expect_same_table(const TABULAR_VALUES& got, const TABULAR_VALUES& want, const char* what) {
  ASSERT_EQ(got.row_count, want.row_count) << what;
  ASSERT_EQ(got.column_count, want.column_count) << what;
  for (int32_t c = 1; c <= want.column_count; ++c)
    for (int32_t r = 1; r <= want.row_count; ++r)
      EXPECT_EQ(got.values(r, c), want.values(r, c)) << what << " row " << r << " column " << c;
}

TEST(MacroTabulation, SameTablesAsCuttingEachWindowOut) {
  // A fine grid that does not line up with the block: cells of 0.13 from (-0.05, -0.02),
  // uneven beds; a 5 x 4 block of unit cells with two rows of three active cells.
  TEST_BLOCK block;
  mesh_macro_block(block, "macro_cut", {".....", ".111.", ".111.", "....."});
  NOLT_REAL_2D fine = fine_grid(40, 32, 0.13, 0.13, -0.05, -0.02, [](int32_t i, int32_t j) {
    return float(std::round(100.0 * std::sin(0.7 * i) * std::cos(0.3 * j)) / 10.0);
  });
  block.put_array_values_into_nodes(fine, 1, 1);
  const double h = fine.dx / 2.0;
  for (int32_t j = 2; j <= 3; ++j) {
    for (int32_t i = 2; i <= 4; ++i) {
      const NODE_2D_PURE_WATER& c = cell_at(block, i, j);
      const double x0 = i - 1.0;
      const double y0 = j - 1.0;
      expect_same_table(*c.arrays().relation, cut_and_reduce(fine, x0, y0, 1.0, 1.0, 7, std::nullopt),
                        "cell");
      // The sides of the cell's own strips (an outer side may hold the copy of the other).
      struct Strip {
        const BORDER_FV_2D* border;
        double x, y, w, hh;
        int8_t side;
        bool first;
      };
      for (const Strip& s : {Strip{c.left_border(), x0, y0, h, 1.0, 1, false},
                             Strip{c.right_border(), x0 + 1.0 - h, y0, h, 1.0, 2, true},
                             Strip{c.down_border(), x0, y0, 1.0, h, 3, false},
                             Strip{c.up_border(), x0, y0 + 1.0 - h, 1.0, h, 4, true}}) {
        expect_same_table(side(s.border, 1, s.first),
                          cut_and_reduce(fine, s.x, s.y, s.w, s.hh, 8, s.side), "section");
        expect_same_table(side(s.border, 2, s.first),
                          cut_and_reduce(fine, s.x, s.y, s.w, s.hh, 9, s.side), "pressure");
      }
    }
  }
}

TEST(MacroTabulation, SameTablesAsCuttingOutOnShiftedAndUnevenGrids) {
  // Blocks away from the origin, cells longer than high, fine grids that do not line up with
  // them: every table is the one of its rectangle cut out, to the last bit.
  struct Case {
    const char* name;
    double ox, oy, dx, dy;        // block grid
    double fox, foy, fdx, fdy;    // fine grid
    int32_t fnx, fny;
  };
  const Case cases[] = {
      {"shifted", 100.1, -37.3, 0.7, 0.45, 99.93, -37.61, 0.07, 0.13, 52, 22},
      {"far", 2500.5, 1200.25, 2.5, 3.0, 2499.8, 1199.9, 0.25, 0.125, 64, 104},
      {"thin fine", 13.7, 8.9, 0.3, 0.3, 13.55, 8.71, 0.11, 0.04, 18, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string dir = (test::temp_dir() / (std::string("macro_shift_") + k.name)).string() + "/";
    std::filesystem::create_directories(dir);
    TEST_BLOCK block;
    block.directory = dir;
    block.simulation_path = dir + "block";
    block.simulation_type = 21;
    block.impose_model_parameters();
    NOLT_INTEGER_2D mask = mask_from_rows({".....", ".111.", ".11..", "....."}, k.dx, k.dy);
    mask.origx = k.ox;
    mask.origy = k.oy;
    set_block_grid(block, mask.nbx, mask.nby, k.dx, k.dy, k.ox, k.oy);
    block.fill_nap_from_array(mask);
    block.mesher_2D_FV();
    NOLT_REAL_2D fine = fine_grid(k.fnx, k.fny, k.fdx, k.fdy, k.fox, k.foy, [](int32_t i, int32_t j) {
      return float(5.0 + 3.0 * std::sin(0.37 * i) * std::cos(0.21 * j) + 0.01 * i * j);
    });
    block.put_array_values_into_nodes(fine, 1, 1);
    const double h = fine.dx / 2.0;
    int32_t cells = 0;
    for (int32_t j = 2; j <= 3; ++j) {
      for (int32_t i = 2; i <= 4; ++i) {
        if (mask.values(i, j) == 0) continue;
        ++cells;
        const NODE_2D_PURE_WATER& c = cell_at(block, i, j);
        const double x0 = index_to_coordinate(i, k.ox, k.dx) - k.dx / 2.0;
        const double y0 = index_to_coordinate(j, k.oy, k.dy) - k.dy / 2.0;
        const TABULAR_VALUES whole = cut_and_reduce(fine, x0, y0, k.dx, k.dy, 7, std::nullopt);
        expect_same_table(*c.arrays().relation, whole, "cell");
        EXPECT_EQ(c.values()(slot_previous, unknown_bed), whole.values(1, 1));
        struct Strip {
          const BORDER_FV_2D* border;
          double x, y, w, hh;
          int8_t side;
          bool first;
        };
        for (const Strip& s : {Strip{c.left_border(), x0, y0, h, k.dy, 1, false},
                               Strip{c.right_border(), x0 + k.dx - h, y0, h, k.dy, 2, true},
                               Strip{c.down_border(), x0, y0, k.dx, h, 3, false},
                               Strip{c.up_border(), x0, y0 + k.dy - h, k.dx, h, 4, true}}) {
          expect_same_table(side(s.border, 1, s.first),
                            cut_and_reduce(fine, s.x, s.y, s.w, s.hh, 8, s.side), "section");
          expect_same_table(side(s.border, 2, s.first),
                            cut_and_reduce(fine, s.x, s.y, s.w, s.hh, 9, s.side), "pressure");
        }
      }
    }
    EXPECT_EQ(cells, 5);
  }
}

}  // namespace
}  // namespace nolt
