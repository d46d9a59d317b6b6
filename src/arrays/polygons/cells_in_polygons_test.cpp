// Cells inside a polygon: covered cells of a real array, flags of a logical array and mask
// selections, checked against the even-odd rule at every cell centre.

#include <gtest/gtest.h>

#include <algorithm>

#include "arrays/polygons/polygon_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::Ring;

HEADER_NOLT_ARRAY grid(int32_t nx, int32_t ny, double d, double ox, double oy) {
  return test::grid_header(nx, ny, d, d, ox, oy);
}

TEST(CellsInPolygon, RandomPolygonsAgreeWithTheEvenOddRuleAtEveryCentre) {
  struct Case {
    const char* what;
    uint32_t seed;
    bool clockwise;
    bool hole;
    double shift_x, shift_y;
    double radius;  // beyond the grid's half width: clamped onto its borders
  };
  const Case cases[] = {
      {"counter-clockwise", 1, false, false, 0.0, 0.0, 12.0},
      {"clockwise", 2, true, false, 0.0, 0.0, 12.0},
      {"hole, counter-clockwise outer ring", 3, false, true, 0.0, 0.0, 12.0},
      {"hole, clockwise outer ring", 4, true, true, 0.0, 0.0, 12.0},
      {"shifted grid", 5, false, true, 0.37, -1.21, 12.0},
      {"polygon beyond the grid", 6, true, false, 0.0, 0.0, 30.0},
  };
  const HEADER_NOLT_ARRAY g = grid(40, 30, 1.0, 10.0, 20.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Ring> rings{
        test::star_ring(c.seed, 60, 30.0, 35.0, c.radius / 3.0, c.radius, c.clockwise)};
    if (c.hole) {
      rings.push_back(test::star_ring(c.seed + 100, 25, 30.5, 34.5, 1.5, 3.5, !c.clockwise));
    }
    auto p = test::polygon_of(rings);
    NOLT_REAL_2D real;
    real.init_from_header(g);
    NOLT_LOGICAL4_2D flags;
    flags.init_from_header(g);
    NOLT_REAL_2D masked;
    masked.init_from_header(g);
    real.find_cells_in_vector_real_2d(*p, c.shift_x, c.shift_y);
    flags.find_cells_in_vector_logical4_2d(*p, c.shift_x, c.shift_y);
    masked.mask_cells_inside_vector(*p, c.shift_x, c.shift_y);
    int32_t inside = 0, checked = 0;
    for (int32_t j = 1; j <= g.nby; ++j) {
      for (int32_t i = 1; i <= g.nbx; ++i) {
        const double x = g.origx + c.shift_x + (i - 0.5) * g.dx;
        const double y = g.origy + c.shift_y + (j - 0.5) * g.dy;
        if (test::distance_to_rings(rings, x, y) < 1e-6) continue;
        ++checked;
        const bool expected = test::inside_rings(rings, x, y);
        inside += expected;
        EXPECT_EQ(real.values(i, j), expected ? 1.0f : 0.0f) << i << " " << j;
        EXPECT_EQ(flags.values(i, j), expected ? logical4_true : logical4_false) << i << " " << j;
        EXPECT_EQ(masked.mask(i, j, 1), expected ? mask_true : mask_false) << i << " " << j;
      }
    }
    EXPECT_GT(checked, 1190);
    EXPECT_GT(inside, 100);
    EXPECT_TRUE(
        std::all_of(masked.values.begin(), masked.values.end(), [](float v) { return v == 0.0f; }));
  }
}

TEST(CellsInPolygon, CentresOnTheOutline) {
  // Column 2's centre is x = 1.5 and column 3's x = 2.5: within 1e-8 of a side is inside.
  struct Case {
    double left, right;
    std::vector<int32_t> columns;
  };
  const Case cases[] = {
      {1.5, 2.5, {2, 3}},
      {1.5 + 2e-8, 2.5, {3}},
      {1.5 - 2e-8, 2.5 - 2e-8, {2}},
      {1.5 + 5e-9, 2.5 - 5e-9, {2, 3}},
      {1.6, 1.9, {}},
  };
  const HEADER_NOLT_ARRAY g = grid(4, 1, 1.0, 0.0, 0.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    auto p = test::polygon_of({{{c.left, 0.2}, {c.right, 0.2}, {c.right, 0.8}, {c.left, 0.8}}});
    NOLT_LOGICAL4_2D flags;
    flags.init_from_header(g);
    flags.find_cells_in_vector_logical4_2d(*p);
    std::vector<int32_t> got;
    for (int32_t i = 1; i <= 4; ++i) {
      if (flags.values(i, 1) == logical4_true) got.push_back(i);
    }
    EXPECT_EQ(got, c.columns);
  }
}

// A vertex given twice in a row (a double click, or the ring's first point given again at its
// end) changes no cell: the covered areas, flags and mask are those of the ring without it, in
// either direction. The rings have vertices on the row centre lines, where the repeat counted
// a crossing twice and shifted the cells of the whole row.
TEST(CellsInPolygon, AVertexGivenTwiceChangesNoCell) {
  const Ring rings[] = {
      {{4.5, 0.5}, {7.5, 3.5}, {4.5, 6.5}, {1.5, 3.5}},
      {{1.5, 1.5}, {5.5, 1.5}, {5.5, 4.5}, {3.5, 4.5}, {3.5, 6.5}, {1.5, 6.5}},
      {{1.0, 2.5}, {4.0, 0.5}, {7.5, 2.5}, {6.0, 5.5}, {7.0, 7.5}, {2.0, 6.5}},
  };
  const HEADER_NOLT_ARRAY g = grid(8, 8, 1.0, 0.0, 0.0);
  struct Cells {
    std::vector<float> covered, filled;
    std::vector<int32_t> flags;
    std::vector<uint8_t> mask;
  };
  const auto cells_of = [&g](const Ring& ring) {
    auto p = test::polygon_of({ring});
    Cells c;
    NOLT_REAL_2D covered, filled, masked;
    NOLT_LOGICAL4_2D flags;
    covered.init_from_header(g);
    filled.init_from_header(g);
    masked.init_from_header(g);
    flags.init_from_header(g);
    covered.find_cells_in_vector_real_2d(*p, 0.0, 0.0, std::nullopt, true, true);
    filled.find_cells_in_vector_real_2d(*p);
    flags.find_cells_in_vector_logical4_2d(*p);
    masked.mask_cells_inside_vector(*p);
    c.covered.assign(covered.values.begin(), covered.values.end());
    c.filled.assign(filled.values.begin(), filled.values.end());
    c.flags.assign(flags.values.begin(), flags.values.end());
    c.mask.assign(masked.mask.begin(), masked.mask.end());
    return c;
  };
  for (const Ring& ring : rings) {
    const Cells want = cells_of(ring);
    for (const bool reversed : {false, true}) {
      for (size_t twice = 0; twice <= ring.size(); ++twice) {
        Ring listed = ring;
        if (reversed) std::reverse(listed.begin(), listed.end());
        // Past the last vertex: the first one given again at the end.
        listed.insert(listed.begin() + static_cast<std::ptrdiff_t>(twice),
                      listed[twice % listed.size()]);
        SCOPED_TRACE(std::to_string(ring.size()) + " vertices" + (reversed ? ", clockwise" : "") +
                     ", vertex " + std::to_string(twice) + " twice");
        const Cells got = cells_of(listed);
        ASSERT_EQ(got.covered.size(), want.covered.size());
        for (size_t k = 0; k < got.covered.size(); ++k) {
          EXPECT_TRUE(test::close(got.covered[k], want.covered[k], 1e-6, 0.0)) << k;
        }
        EXPECT_EQ(got.filled, want.filled);
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.mask, want.mask);
      }
    }
  }
}

TEST(CellsInPolygon, FillOptionsAndPolygonsThatCannotBeScanned) {
  const HEADER_NOLT_ARRAY g = grid(4, 4, 2.0, 0.0, 0.0);  // w = 4
  // Cells (2..3, 2..3) enclosed, sides on grid lines.
  const auto square = [] { return test::polygon_of({{{2, 2}, {6, 2}, {6, 6}, {2, 6}}}); };
  const auto inner = [](int32_t i, int32_t j) { return i >= 2 && i <= 3 && j >= 2 && j <= 3; };
  struct Case {
    const char* what;
    std::optional<float> value;
    bool reset;
    float before;  // every cell's value before the call
    float in, out;
  };
  const Case cases[] = {
      {"areas", std::nullopt, true, 7.0f, 4.0f, 0.0f},
      {"0/1 field", 1.0f, true, 7.0f, 1.0f, 0.0f},
      {"outside kept", std::nullopt, false, 7.0f, 4.0f, 7.0f},
      {"an earlier w is converted too", 9.0f, false, 4.0f, 9.0f, 9.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NOLT_REAL_2D a;
    a.init_from_header(g);
    a.values.fill(c.before);
    auto p = square();
    a.find_cells_in_vector_real_2d(*p, 0.0, 0.0, c.value, true, false, c.reset);
    for (int32_t j = 1; j <= 4; ++j) {
      for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(a.values(i, j), inner(i, j) ? c.in : c.out);
    }
  }
  // Not in use, or open: nothing changes, not even the reset.
  for (bool open : {false, true}) {
    NOLT_REAL_2D a;
    a.init_from_header(g);
    a.values.fill(3.0f);
    auto p = square();
    if (open) {
      p->closed = false;
    } else {
      p->used = false;
    }
    a.find_cells_in_vector_real_2d(*p);
    EXPECT_TRUE(std::all_of(a.values.begin(), a.values.end(), [](float v) { return v == 3.0f; }));
  }
  // A closed polygon without points: all 0, in both modes; a logical array all false.
  VECTOR empty;
  empty.closed = true;
  for (bool fractional : {false, true}) {
    NOLT_REAL_2D a;
    a.init_from_header(g);
    a.values.fill(3.0f);
    a.find_cells_in_vector_real_2d(empty, 0.0, 0.0, std::nullopt, true, fractional);
    EXPECT_TRUE(std::all_of(a.values.begin(), a.values.end(), [](float v) { return v == 0.0f; }));
  }
  NOLT_LOGICAL4_2D flags;
  flags.init_from_header(g);
  flags.values.fill(logical4_true);
  flags.find_cells_in_vector_logical4_2d(empty);
  EXPECT_TRUE(std::all_of(flags.values.begin(), flags.values.end(),
                          [](int32_t v) { return v == logical4_false; }));
}

TEST(CellsInPolygon, PolygonsReachingBeyondTheLeftSideAndShifts) {
  const HEADER_NOLT_ARRAY g = grid(5, 3, 1.0, 0.0, 0.0);
  const auto columns_of_row = [](const NOLT_LOGICAL4_2D& a, int32_t j) {
    std::vector<int32_t> got;
    for (int32_t i = 1; i <= a.nbx; ++i) {
      if (a.values(i, j) == logical4_true) got.push_back(i);
    }
    return got;
  };
  struct Case {
    const char* what;
    Ring ring;
    double shift_x;
    std::vector<int32_t> row2;
  };
  const Case cases[] = {
      {"wholly left of the grid", {{-9, 0.2}, {-3, 0.2}, {-3, 2.8}, {-9, 2.8}}, 0.0, {}},
      {"from the left into the grid", {{-9, 0.2}, {2.2, 0.2}, {2.2, 2.8}, {-9, 2.8}}, 0.0, {1, 2}},
      {"a polygon over columns 3..4",
       {{2.2, 0.2}, {4.2, 0.2}, {4.2, 2.8}, {2.2, 2.8}},
       0.0,
       {3, 4}},
      // The grid moved by dx to the right: as the polygon moved by dx to the left.
      {"shift by dx", {{2.2, 0.2}, {4.2, 0.2}, {4.2, 2.8}, {2.2, 2.8}}, 1.0, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NOLT_LOGICAL4_2D a;
    a.init_from_header(g);
    auto p = test::polygon_of({c.ring});
    a.find_cells_in_vector_logical4_2d(*p, c.shift_x, 0.0);
    for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(columns_of_row(a, j), c.row2);
  }
}

TEST(CellsInPolygon, MaskSelectionAfreshIntersectedAndBlockByBlock) {
  const HEADER_NOLT_ARRAY g = grid(4, 1, 1.0, 0.0, 0.0);
  auto p = test::polygon_of({{{1.2, 0.2}, {3.8, 0.2}, {3.8, 0.8}, {1.2, 0.8}}});  // cells 2, 3
  NOLT_REAL_2D a;
  a.init_from_header(g);
  a.reset_mask();
  a.mask(1, 1, 1) = mask_true;
  a.mask(3, 1, 1) = mask_true;
  a.mask_cells_inside_vector(*p, 0.0, 0.0, true);
  EXPECT_EQ(a.mask(1, 1, 1), mask_false);
  EXPECT_EQ(a.mask(2, 1, 1), mask_false);
  EXPECT_EQ(a.mask(3, 1, 1), mask_true);
  EXPECT_EQ(a.mask(4, 1, 1), mask_false);
  a.mask_cells_inside_vector(*p);
  EXPECT_EQ(a.mask(2, 1, 1), mask_true);
  EXPECT_EQ(a.mask(3, 1, 1), mask_true);
  EXPECT_EQ(a.mask(1, 1, 1), mask_false);
  // `keep` without a mask yet selects afresh.
  NOLT_REAL_2D b;
  b.init_from_header(g);
  b.mask_cells_inside_vector(*p, 0.0, 0.0, true);
  ASSERT_TRUE(b.has_mask());
  EXPECT_EQ(b.mask(2, 1, 1), mask_true);
  EXPECT_EQ(b.mask(1, 1, 1), mask_false);

  // A multi-block array selects in each block the cells inside the polygon, in the frame of
  // the whole array: block origins are offsets from its origin.
  NOLT_REAL_MB_2D blocks;
  blocks.init_header_values(3, 0, 0, 1.0, 1.0, 100.0, 50.0, 0.0, 0.0);
  blocks.nb_blocks = 2;
  blocks.allocate_blocks();
  blocks.blocks(1)->init_header_values(1, 4, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  blocks.blocks(2)->init_header_values(1, 2, 1, 2.0, 2.0, 4.0, 0.0, 0.0, 0.0);
  blocks.allocate();
  auto frame = test::polygon_of({{{101.2, 50.2}, {105.5, 50.2}, {105.5, 51.5}, {101.2, 51.5}}});
  blocks.mask_cells_inside_vector(*frame, 7.0, 7.0);  // the caller's shift is not used
  EXPECT_FALSE(blocks.has_mask());
  const std::vector<uint8_t> first{mask_false, mask_true, mask_true, mask_true};
  for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(blocks.blocks(1)->mask(i, 1, 1), first[i - 1]);
  EXPECT_EQ(blocks.blocks(2)->mask(1, 1, 1), mask_true);
  EXPECT_EQ(blocks.blocks(2)->mask(2, 1, 1), mask_false);
}

}  // namespace
}  // namespace nolt
