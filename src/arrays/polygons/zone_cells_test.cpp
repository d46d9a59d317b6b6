// The polygons of vector sets burnt into arrays, zone by zone.

#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "arrays/polygons/polygon_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::Ring;

Ring square(double x0, double x1, double y0, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// One zone per list of rings; with_values keeps the polygons as vectors with values only.
std::unique_ptr<ZONES> zones_of(const std::vector<std::vector<Ring>>& zones,
                                bool with_values = false) {
  auto set = std::make_unique<ZONES>();
  for (const std::vector<Ring>& rings : zones) {
    auto* zone = new ZONE;
    for (const Ring& ring : rings) {
      VECTOR* v = test::polygon_of({ring}).release();
      if (with_values) {
        auto* holder = new VECTOR_WITH_VALUES;
        holder->init_vector_with_values(v, true, true);
        zone->vectors_with_values.add_vector_with_values_to_list(holder);
      } else {
        zone->vectors.add_vector_to_list(v);
      }
    }
    set->zones.add_zone_to_list(zone);
  }
  return set;
}

HEADER_NOLT_ARRAY grid8() { return test::grid_header(8, 8, 1.0, 1.0, 0.0, 0.0); }

// Zone 1: a square over cells 1..7 with a hole over cells 3..5; zone 2: a triangle over the
// cells (5..8, 5..8) whose centres have i + j <= 13.
std::unique_ptr<ZONES> holes_and_triangle(bool with_values = false) {
  return zones_of({{square(0.2, 6.8, 0.2, 6.8), square(2.2, 4.8, 2.2, 4.8)},
                   {{{4.2, 4.2}, {7.9, 4.2}, {4.2, 7.9}}}},
                  with_values);
}

bool in_outer(int32_t i, int32_t j) { return i <= 7 && j <= 7; }
bool in_hole(int32_t i, int32_t j) { return i >= 3 && i <= 5 && j >= 3 && j <= 5; }
bool in_triangle_box(int32_t i, int32_t j) { return i >= 5 && j >= 5; }
bool in_triangle(int32_t i, int32_t j) { return in_triangle_box(i, j) && i + j <= 13; }

TEST(ZoneCells, ModesOfTheRealAndLogicalOperations) {
  using Rule = std::function<float(int32_t, int32_t)>;
  struct Case {
    int8_t mode;
    Rule real;
    Rule logical;  // 1 for true
  };
  const auto b = [](bool v) { return v ? 1.0f : 0.0f; };
  const Case cases[] = {
      {0, [&](int i, int j) { return b(in_outer(i, j)) + b(in_hole(i, j)) + b(in_triangle(i, j)); },
       [&](int i, int j) { return b(in_outer(i, j) || in_hole(i, j) || in_triangle(i, j)); }},
      {1,
       [&](int i, int j) {
         return std::max(b(in_outer(i, j)) - b(in_hole(i, j)), 0.0f) + b(in_triangle(i, j));
       },
       [&](int i, int j) { return b((in_outer(i, j) && !in_hole(i, j)) || in_triangle(i, j)); }},
      // The window cells outside each polygon gain the cell area.
      {2, [&](int i, int j) { return b(in_triangle_box(i, j) && !in_triangle(i, j)); },
       [](int, int) { return 0.0f; }},
      // Each zone's first polygon is not taken.
      {3, [](int, int) { return 0.0f; }, [](int, int) { return 0.0f; }},
      {4, [&](int i, int j) { return b(in_outer(i, j) || in_hole(i, j) || in_triangle(i, j)); },
       [](int, int) { return 0.0f; }},
      {5, [](int, int) { return 0.0f; }, [](int, int) { return 0.0f; }},
  };
  auto zones = holes_and_triangle();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    NOLT_REAL_2D real;
    real.init_from_header(grid8());
    real.find_cells_in_zone(*zones, 0.0, 0.0, std::nullopt, true, false, c.mode);
    NOLT_LOGICAL4_2D flags;
    flags.init_from_header(grid8());
    flags.find_cells_in_zone(*zones, 0.0, 0.0, std::nullopt, true, false, c.mode);
    for (int32_t j = 1; j <= 8; ++j) {
      for (int32_t i = 1; i <= 8; ++i) {
        EXPECT_EQ(real.values(i, j), c.real(i, j)) << i << " " << j;
        EXPECT_EQ(flags.values(i, j), c.logical(i, j) != 0.0f ? logical4_true : logical4_false)
            << i << " " << j;
      }
    }
  }
}

TEST(ZoneCells, FractionalHolesFromEitherKindOfZone) {
  const Ring outer = square(0.3, 6.6, 0.45, 6.2);
  const Ring hole = square(2.4, 4.7, 2.1, 4.35);
  for (bool with_values : {false, true}) {
    SCOPED_TRACE(with_values);
    auto zones = zones_of({{outer, hole}}, with_values);
    NOLT_REAL_2D a;
    a.init_from_header(grid8());
    if (with_values) {
      a.find_cells_in_zone_with_values_real_2d(*zones, 0.0, 0.0, std::nullopt, true, true);
    } else {
      a.find_cells_in_zone(*zones, 0.0, 0.0, std::nullopt, true, true);
    }
    for (int32_t j = 1; j <= 8; ++j) {
      for (int32_t i = 1; i <= 8; ++i) {
        const double expected = std::max(0.0, test::clipped_area(outer, i - 1, i, j - 1, j) -
                                                  test::clipped_area(hole, i - 1, i, j - 1, j));
        EXPECT_TRUE(test::close(a.values(i, j), expected, 2e-6, 0.0)) << i << " " << j;
      }
    }
    // The other operation finds no polygon of its kind.
    NOLT_REAL_2D other;
    other.init_from_header(grid8());
    if (with_values) {
      other.find_cells_in_zone(*zones);
    } else {
      other.find_cells_in_zone_with_values_real_2d(*zones);
    }
    EXPECT_TRUE(
        std::all_of(other.values.begin(), other.values.end(), [](float v) { return v == 0.0f; }));
  }
}

TEST(ZoneCells, WallsThinnerThanACellTakeOnlyTheirOwnArea) {
  // The open area of a domain with a wall (the zone's second polygon) a ten-millionth to a
  // billionth of a cell wide: each cell the wall crosses keeps its area less the wall's part.
  struct Case {
    double x, y, angle, length, width;
  };
  const Case cases[] = {{1.9, 3.7, 1.35, 1.9, 1e-7},
                        {6.6, 2.7, 1.11, 5.1, 1e-8},
                        {6.3, 5.8, 2.2, 4.0, 1e-9},
                        {5.7, 2.7, 5.54, 2.8, 1e-8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const double ux = std::cos(c.angle), uy = std::sin(c.angle);
    const Ring wall{{c.x, c.y},
                    {c.x - c.width * uy, c.y + c.width * ux},
                    {c.x + c.length * ux - c.width * uy, c.y + c.length * uy + c.width * ux},
                    {c.x + c.length * ux, c.y + c.length * uy}};
    auto zones = zones_of({{square(0.0, 8.0, 0.0, 8.0), wall}});
    NOLT_REAL_2D a;
    a.init_from_header(grid8());
    a.find_cells_in_zone(*zones, 0.0, 0.0, std::nullopt, true, true);
    for (int32_t j = 1; j <= 8; ++j) {
      for (int32_t i = 1; i <= 8; ++i) {
        const double expected = 1.0 - test::clipped_area(wall, i - 1, i, j - 1, j);
        EXPECT_TRUE(test::close(a.values(i, j), expected, 2e-6, 0.0)) << i << " " << j;
      }
    }
  }
}

TEST(ZoneCells, FlagsValuesShiftsAndTheArraysBorders) {
  // A zone whose first polygon is not in use: its second one still clears (logical) or
  // subtracts (real); a zone not in use is skipped by the real operation only.
  {
    auto zones = zones_of({{square(0.2, 7.8, 0.2, 7.8), square(2.2, 4.8, 2.2, 4.8)}});
    zones->zones.zone(1).vectors.vector(1).used = false;
    NOLT_LOGICAL4_2D flags;
    flags.init_from_header(grid8());
    flags.values.fill(logical4_true);
    flags.find_cells_in_zone(*zones);
    EXPECT_EQ(flags.values(4, 4), logical4_false);
    EXPECT_EQ(flags.values(1, 1), logical4_true);
    zones->zones.zone(1).vectors.vector(1).used = true;
    zones->zones.zone(1).in_use = false;
    NOLT_REAL_2D real;
    real.init_from_header(grid8());
    real.find_cells_in_zone(*zones);
    EXPECT_TRUE(
        std::all_of(real.values.begin(), real.values.end(), [](float v) { return v == 0.0f; }));
    flags.values.fill(logical4_false);
    flags.find_cells_in_zone(*zones);
    EXPECT_EQ(flags.values(1, 1), logical4_true);
    EXPECT_EQ(flags.values(4, 4), logical4_false);
  }
  // Each polygon's own value; a polygon beyond the array reaches its last column and row.
  {
    auto zones = zones_of({{square(5.2, 12.0, 5.2, 12.0)}, {square(0.2, 1.8, 0.2, 1.8)}});
    zones->zones.zone(1).vectors.vector(1).aux_value = std::bit_cast<int64_t>(2.5);
    zones->zones.zone(2).vectors.vector(1).aux_value = std::bit_cast<int64_t>(-4.0);
    NOLT_REAL_2D real;
    real.init_from_header(grid8());
    real.find_cells_in_zone(*zones, 0.0, 0.0, std::nullopt, true, false, 1, true);
    EXPECT_EQ(real.values(8, 8), 2.5f);
    EXPECT_EQ(real.values(6, 6), 2.5f);
    EXPECT_EQ(real.values(5, 5), 0.0f);
    EXPECT_EQ(real.values(2, 2), -4.0f);
  }
  // The grid moved by one cell to the right: the cells are those of the polygon moved left,
  // the first column included.
  {
    auto zones = zones_of({{square(1.2, 3.8, 2.2, 4.8)}});
    NOLT_LOGICAL4_2D flags;
    flags.init_from_header(grid8());
    flags.find_cells_in_zone(*zones, 1.0, 0.0, std::nullopt, true, false, 0);
    for (int32_t j = 1; j <= 8; ++j) {
      for (int32_t i = 1; i <= 8; ++i) {
        const bool inside = i <= 3 && j >= 3 && j <= 5;
        EXPECT_EQ(flags.values(i, j), inside ? logical4_true : logical4_false) << i << " " << j;
      }
    }
  }
}

TEST(ZoneCells, ShiftedGridTakesTheCoveredAreasOfTheWholeMovedPolygon) {
  // The grid moved by (1, 0.5): the covered areas are those of the polygon moved by (-1, -0.5),
  // over (0.2..2.8) x (1.7..4.3), whose first column and bottom row lie outside the polygon's
  // unmoved box, from either kind of zone.
  const auto cover = [](double lo, double hi, int32_t k) {
    return std::max(0.0, std::min(hi, double(k)) - std::max(lo, double(k - 1)));
  };
  for (const bool with_values : {false, true}) {
    SCOPED_TRACE(with_values);
    auto zones = zones_of({{square(1.2, 3.8, 2.2, 4.8)}}, with_values);
    NOLT_REAL_2D a;
    a.init_from_header(grid8());
    if (with_values) {
      a.find_cells_in_zone_with_values_real_2d(*zones, 1.0, 0.5, std::nullopt, true, true);
    } else {
      a.find_cells_in_zone(*zones, 1.0, 0.5, std::nullopt, true, true);
    }
    for (int32_t j = 1; j <= 8; ++j) {
      for (int32_t i = 1; i <= 8; ++i) {
        const double expected = cover(0.2, 2.8, i) * cover(1.7, 4.3, j);
        EXPECT_TRUE(test::close(a.values(i, j), expected, 2e-6, 0.0)) << i << " " << j;
      }
    }
  }
}

TEST(ZoneCells, AHeaderWithoutValuesIsNotWritten) {
  // Both kinds of zone and both element types on a header whose values were never made:
  // nothing is written, and nothing outside the values is touched.
  for (const bool with_values : {false, true}) {
    auto zones = holes_and_triangle(with_values);
    NOLT_REAL_2D real;
    real.init_header_values(1, 8, 8, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    if (with_values) {
      real.find_cells_in_zone_with_values_real_2d(*zones, 0.0, 0.0, std::nullopt, true, true);
    } else {
      real.find_cells_in_zone(*zones, 0.0, 0.0, std::nullopt, true, true, 0);
    }
    EXPECT_EQ(real.values.size(), 0);
  }
  auto zones = holes_and_triangle();
  NOLT_LOGICAL4_2D flags;
  flags.init_header_values(4, 8, 8, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  flags.find_cells_in_zone(*zones);
  EXPECT_EQ(flags.values.size(), 0);
}

TEST(ZoneCells, IntegerArraysMakeNoVectors) {
  NOLT_INTEGER_2D a;
  a.init_from_header(grid8());
  a.values.fill(3);
  a.integer_2d_to_vectors();
  EXPECT_TRUE(std::all_of(a.values.begin(), a.values.end(), [](int32_t v) { return v == 3; }));
}

}  // namespace
}  // namespace nolt
