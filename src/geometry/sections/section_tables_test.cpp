// Relation tables against the closed forms of a trapezoid and a circle, their depth lists, and
// the tables interpolated between two sections.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Bottom `b`, side slopes 1:1, banks 10 above the bottom: A = (b + h) h, P = b + 2 sqrt(2) h,
// B = b + 2 h (h <= 10).
CROSS_SECTION* trapezoid(double b) {
  auto* s = new CROSS_SECTION;
  s->add_point_to_vector(0, 10);
  s->add_point_to_vector(10, 0);
  s->add_point_to_vector(10 + b, 0);
  s->add_point_to_vector(20 + b, 10);
  return s;
}

std::vector<double> column(const TABULAR_VALUES& t, int32_t c) {
  std::vector<double> out;
  for (int32_t i = 1; i <= t.row_count; ++i) out.push_back(t.values(i, c));
  return out;
}

void expect_trapezoid_rows(const TABULAR_VALUES& t, double b, int32_t rows) {
  for (int32_t i = 1; i <= rows; ++i) {
    const double h = t.values(i, 1);
    EXPECT_TRUE(test::close(t.values(i, 2), (b + h) * h, 1e-12, 1e-13)) << "h " << h;
    EXPECT_TRUE(test::close(t.values(i, 3), b + 2 * std::sqrt(2.0) * h, 1e-12, 1e-13));
    if (t.column_count == 4) {
      EXPECT_TRUE(test::close(t.values(i, 4), b + 2 * h, 1e-12, 1e-13));
    }
  }
}

TEST(RelationTableAnalytic, TrapezoidWithoutStepWithStepAndWithWalls) {
  std::unique_ptr<CROSS_SECTION> s(trapezoid(10));
  s->build_section_relation_table();
  ASSERT_EQ(s->relation_table.column_count, 4);
  EXPECT_EQ(column(s->relation_table, 1), (std::vector<double>{0, 10}));
  expect_trapezoid_rows(s->relation_table, 10, 2);
  EXPECT_EQ(s->profile_bounds[1], 0.0);

  s->build_section_relation_table(3, 0.5);
  ASSERT_EQ(s->relation_table.row_count, 21);
  EXPECT_EQ(s->relation_table.column_count, 3);
  for (int32_t i = 1; i <= 21; ++i) EXPECT_EQ(s->relation_table.values(i, 1), 0.5 * (i - 1));
  expect_trapezoid_rows(s->relation_table, 10, 21);

  s->build_section_relation_table(0, std::nullopt, 2.0);
  ASSERT_EQ(s->relation_table.row_count, 3);
  expect_trapezoid_rows(s->relation_table, 10, 2);
  // Walls of 2 on the top: area + 2 B, perimeter + 4, the width kept.
  EXPECT_EQ(s->relation_table.values(3, 1), 12.0);
  EXPECT_TRUE(test::close(s->relation_table.values(3, 2), 200 + 2 * 30, 1e-12, 1e-13));
  EXPECT_TRUE(test::close(s->relation_table.values(3, 3), 10 + 20 * std::sqrt(2.0) + 4, 1e-12,
                          1e-13));
  EXPECT_EQ(s->relation_table.values(3, 4), 30.0);
}

TEST(RelationTableAnalytic, CircleGivesTheSegmentAreaAndArc) {
  // A 720-gon of radius 2 round (2, 2), from its leftmost point down, round and back.
  const double r = 2.0;
  CROSS_SECTION s;
  for (int k = 0; k <= 720; ++k) {
    const double phi = std::numbers::pi + 2 * std::numbers::pi * k / 720;
    s.add_point_to_vector(2 + r * std::cos(phi), 2 + r * std::sin(phi));
  }
  s.build_section_relation_table(3);
  for (double h = 0.4; h <= 3.61; h += 0.4) {
    const double theta = 2 * std::acos((r - h) / r);
    double a = 0, p = 0, b = 0;
    s.compute_section_wetted_geometry(h, a, p, b);
    EXPECT_TRUE(test::close(a, r * r * (theta - std::sin(theta)) / 2, 0, 1e-4)) << "h " << h;
    EXPECT_TRUE(test::close(p, r * theta, 0, 1e-4)) << "h " << h;
  }
}

TEST(RelationTableAnalytic, DepthListsOfThePartsCases) {
  struct CASE {
    const char* what;
    std::vector<std::pair<double, double>> profile;
    std::optional<double> dz;
    std::vector<double> depths;
  };
  const std::vector<CASE> cases = {
      {"one vertex", {{0, 3}}, std::nullopt, {0}},
      {"no vertex", {}, std::nullopt, {0}},
      // The small gap is dropped, the next one measured from the level just above it.
      {"levels within 1e-8", {{0, 1}, {1, 0}, {2, 5e-9}, {3, 1}}, std::nullopt, {0, 1 - 5e-9}},
      {"gap 1.2 by 0.5", {{0, 1.2}, {1, 0}, {2, 1.2}}, 0.5, {0, 0.5, 1.0, 1.2}},
      {"gap 1.0 by 0.5", {{0, 1.0}, {1, 0}, {2, 1.0}}, 0.5, {0, 0.5, 1.0}},
      {"two levels by 0.5", {{0, 2}, {1, 0}, {2, 0.3}, {3, 2}}, 0.5, {0, 0.3, 0.8, 1.3, 1.8, 2.0}},
      // A gap beyond the step by less than the level tolerance takes one step of dz.
      {"gap 0.5 + 5e-9 by 0.5", {{0, 0.5 + 5e-9}, {1, 0}, {2, 0.5 + 5e-9}}, 0.5, {0, 0.5}},
  };
  for (const CASE& c : cases) {
    CROSS_SECTION s;
    for (const auto& [x, y] : c.profile) s.add_point_to_vector(x, y);
    s.build_section_relation_table(std::nullopt, c.dz);
    EXPECT_TRUE(test::all_close(column(s.relation_table, 1), c.depths, 1e-12, 0)) << c.what;
    if (c.profile.size() <= 1) {
      EXPECT_EQ(column(s.relation_table, 2), (std::vector<double>{0}));
      EXPECT_EQ(column(s.relation_table, 3), (std::vector<double>{0}));
    }
  }
}

TEST(RelationTableAnalytic, FlatBottomIsWetAtDepthZeroAndAVeeIsNot) {
  std::unique_ptr<CROSS_SECTION> flat(trapezoid(10));
  flat->build_section_relation_table();
  EXPECT_EQ(flat->relation_table.values(1, 3), 10.0);
  EXPECT_EQ(flat->relation_table.values(1, 4), 10.0);
  CROSS_SECTION vee;
  vee.add_point_to_vector(0, 4);
  vee.add_point_to_vector(4, 0);
  vee.add_point_to_vector(8, 4);
  vee.build_section_relation_table();
  EXPECT_EQ(vee.relation_table.values(1, 3), 0.0);
  EXPECT_EQ(vee.relation_table.values(1, 4), 0.0);
}

TEST(RelationTableAnalytic, TablesBetweenTwoSections) {
  CROSS_SECTIONS set;
  std::unique_ptr<CROSS_SECTION> a(trapezoid(10)), b(trapezoid(20));
  a->build_section_relation_table(4);
  b->build_section_relation_table(4, 2.5);
  // Halfway the bottom is 15: A = 15 h + h^2 at every depth of the cumulative lookup.
  std::unique_ptr<TABULAR_VALUES> t = set.interpolate_cross_section(*a, *b, 0.5);
  EXPECT_EQ(column(*t, 1), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
  for (double h : {0.0, 1.0, 2.5, 3.3, 6.0, 10.0}) {
    t->interpolate_tabular_values_cumulative(h);
    EXPECT_TRUE(test::close(t->row(2), 15 * h + h * h, 1e-12, 1e-13)) << "h " << h;
    EXPECT_TRUE(test::close(t->row(4), 15 + 2 * h, 1e-12, 1e-13)) << "h " << h;
  }
  // A section with itself: its own table; weights 0 and 1 the ends on the merged depths.
  std::unique_ptr<TABULAR_VALUES> self = set.interpolate_cross_section(*b, *b, 0.3);
  EXPECT_TRUE(test::all_close(self->values, b->relation_table.values, 1e-12, 1e-14));
  std::unique_ptr<TABULAR_VALUES> at1 = set.interpolate_cross_section(*a, *b, 1.0);
  EXPECT_TRUE(test::all_close(at1->values, b->relation_table.values, 1e-12, 1e-14));
  std::unique_ptr<TABULAR_VALUES> at0 = set.interpolate_cross_section(*a, *b, 0.0);
  EXPECT_TRUE(test::all_close(column(*at0, 2), std::vector<double>{0, 31.25, 75, 131.25, 200},
                              1e-12, 1e-13));
}

TEST(RelationTableAnalytic, MixedColumnCountsRebuildTheWidthOfTheThreeColumnTable) {
  CROSS_SECTIONS set;
  std::unique_ptr<CROSS_SECTION> a(trapezoid(10)), b(trapezoid(10));
  a->build_section_relation_table(3);
  b->build_section_relation_table(4, 5.0);
  std::unique_ptr<TABULAR_VALUES> t = set.interpolate_cross_section(*a, *b, 0.5);
  ASSERT_EQ(t->column_count, 4);
  EXPECT_EQ(column(*t, 1), (std::vector<double>{0, 5, 10}));
  // Depth 0: the rebuilt width is the first wetted perimeter, 10. Depth 5: a's linear area
  // 100 gives the width 2 * 100 / 5 - 10 = 30, b's width is 20. Depth 10: both 30.
  EXPECT_TRUE(test::all_close(column(*t, 4), std::vector<double>{10, 25, 30}, 1e-12, 1e-13));
  EXPECT_TRUE(test::all_close(column(*t, 2), std::vector<double>{0, 87.5, 200}, 1e-12, 1e-13));
  // The other way round the same blend.
  std::unique_ptr<TABULAR_VALUES> u = set.interpolate_cross_section(*b, *a, 0.5);
  EXPECT_TRUE(test::all_close(column(*u, 4), std::vector<double>{10, 25, 30}, 1e-12, 1e-13));
}

TEST(RelationTableAnalytic, BySectionNumberAndRefusedTables) {
  CROSS_SECTIONS set;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  CROSS_SECTION* a = trapezoid(10);
  CROSS_SECTION* b = trapezoid(20);
  zone->vectors.add_vector_to_list(a);
  zone->vectors.add_vector_to_list(b);
  zone->vectors.add_vector_to_list(new VECTOR);
  a->build_section_relation_table(4);
  b->build_section_relation_table(4);
  std::unique_ptr<TABULAR_VALUES> t = set.interpolate_sections_by_number(1, 2, 0.5);
  EXPECT_TRUE(test::all_close(column(*t, 2), std::vector<double>{0, 250}, 1e-12, 1e-13));
  EXPECT_THROW(set.interpolate_sections_by_number(1, 3, 0.5), ProcessStop);
  a->build_section_relation_table(5);
  b->build_section_relation_table(5);
  EXPECT_THROW(set.interpolate_cross_section(*a, *b, 0.5), ProcessStop);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

struct SHALLOW_CASE {
  const char* what;
  std::vector<std::pair<double, double>> profile;
  double h;
  double area;         // exact, of the profile as drawn
  double bottom_width; // top width at depth 0
};

TEST(SectionTables, ShallowDepths) {
  // Bottoms whose levels differ by less than the level merge (a tilt of 1e-12, or the rounding
  // of elevations in map coordinates) are one flat bottom: wet at depth 0, so that the area
  // looked up between the first two rows is the trapezoid of their widths.
  const double z = 1523.7, tilt = 2.3e-13;
  const std::vector<SHALLOW_CASE> cases = {
      {"bottom tilted by 1e-12", {{0, 10}, {10, 0}, {20, 1e-12}, {30, 10}}, 0.25,
       0.25 * 0.25 + 10 * 0.25, 10},
      {"trapezoid in map coordinates",
       {{0, z + 10}, {10, z}, {14, z + tilt}, {24, z + 10}}, 0.3, (4 + 0.3) * 0.3, 4},
      {"trapezoid from right to left",
       {{24, z + 10}, {14, z + tilt}, {10, z}, {0, z + 10}}, 0.3, (4 + 0.3) * 0.3, 4},
      {"tilted bottom from right to left", {{30, 10}, {20, 1e-12}, {10, 0}, {0, 10}}, 0.25,
       0.25 * 0.25 + 10 * 0.25, 10},
  };
  for (const SHALLOW_CASE& c : cases) {
    SCOPED_TRACE(c.what);
    CROSS_SECTION s;
    for (const auto& [x, y] : c.profile) s.add_point_to_vector(x, y);
    s.build_section_relation_table(4, 0.5);
    EXPECT_TRUE(test::close(s.relation_table.values(1, 4), c.bottom_width, 1e-9, 0));
    s.relation_table.interpolate_tabular_values_cumulative(c.h);
    EXPECT_TRUE(test::close(s.relation_table.row(2), c.area, 1e-9, 0)) << s.relation_table.row(2);
    // Every row: area and width positive whichever way the profile runs.
    for (int32_t i = 2; i <= s.relation_table.row_count; ++i) {
      EXPECT_GT(s.relation_table.values(i, 2), 0.0);
      EXPECT_GT(s.relation_table.values(i, 4), 0.0);
    }
  }
}

TEST(SectionTables, BedPointsThatAreNotNumbersStop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<std::vector<std::pair<double, double>>, std::string>> cases = {
      {{{0, 5}, {5, nan}, {10, 5}},
       "ERROR: point 2 of the profile of the section P1 is not a pair of finite numbers: "
       "x = 5, y = nan"},
  };
  for (const auto& [profile, message] : cases) {
    CROSS_SECTION s;
    s.name = "P1";
    for (const auto& [x, y] : profile) s.add_point_to_vector(x, y);
    try {
      s.build_section_relation_table();
      ADD_FAILURE() << "no stop: " << message;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

// A depth step so small for the height of the profile that its table would number more rows
// than a signed 32-bit count (the wall row kept aside) stops before any row is made.
TEST(SectionTables, DepthStepsBeyondTheRowCountStop) {
  struct CASE {
    std::vector<std::pair<double, double>> profile;
    double dz;
    std::string message;
  };
  const std::vector<CASE> cases = {
      {{{0, 10}, {5, 0}, {10, 10}}, 1e-300,
       "ERROR: the depth step 1e-300 gives the profile of the section P1, 10 high, more relation "
       "table rows than 2147483646"},
      {{{0, 10}, {5, 0}, {10, 10}}, 4e-9,
       "ERROR: the depth step 4e-09 gives the profile of the section P1, 10 high"},
      {{{0, 1e308}, {5, -1e308}, {10, 1e308}}, 1.0,
       "ERROR: the depth step 1 gives the profile of the section P1, inf high"},
  };
  for (const CASE& c : cases) {
    CROSS_SECTION s;
    s.name = "P1";
    for (const auto& [x, y] : c.profile) s.add_point_to_vector(x, y);
    try {
      s.build_section_relation_table(4, c.dz, 1.0);
      ADD_FAILURE() << "no stop: " << c.message;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message().rfind(c.message, 0), 0u) << e.message();
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Depth, area and perimeter are written into every table, the top width only into a table of
// 4 columns; fewer than 3 columns have no room for them and stop.
TEST(SectionTables, ColumnCountsOfTheTable) {
  struct CASE {
    int32_t columns;
    std::vector<double> fourth;  // column 4, empty when the table has none
    std::string message;         // the stop, empty when the table is built
  };
  const std::vector<CASE> cases = {
      {3, {}, ""},
      {4, {0, 8}, ""},
      {5, {0, 0}, ""},
      {2, {}, "ERROR: a relation table of 2 columns for the section V: it needs at least 3 "
              "(depth, area, perimeter)"},
      {-1, {}, "ERROR: a relation table of -1 columns for the section V: it needs at least 3 "
               "(depth, area, perimeter)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.columns);
    CROSS_SECTION s;
    s.name = "V";
    s.add_point_to_vector(0, 4);
    s.add_point_to_vector(4, 0);
    s.add_point_to_vector(8, 4);
    if (!c.message.empty()) {
      try {
        s.build_section_relation_table(c.columns);
        ADD_FAILURE() << "no stop";
      } catch (const ProcessStop& e) {
        EXPECT_EQ(e.message(), c.message);
      }
      continue;
    }
    s.build_section_relation_table(c.columns);
    ASSERT_EQ(s.relation_table.column_count, c.columns);
    EXPECT_EQ(column(s.relation_table, 2), (std::vector<double>{0, 16}));
    if (!c.fourth.empty()) { EXPECT_EQ(column(s.relation_table, 4), c.fourth); }
  }
}

}  // namespace
}  // namespace nolt
