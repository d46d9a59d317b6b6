#include "fv2d/conditions/boundary_border_sets.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

// The 5 x 4 block of 10 x 5 cells from (100, 200).
test::ConditionBlock five_by_four() {
  return test::ConditionBlock({"#####", "#####", "#####", "#####"}, 10.0, 5.0);
}

VECTOR* segment(double x0, double y0, double x1, double y1) {
  auto* v = new VECTOR;
  v->add_point_to_vector(x0, y0);
  v->add_point_to_vector(x1, y1);
  return v;
}

// Zone 1: the east side of rows 1 and 2, the north side of columns 4 and 5; zone 2: the south
// side of columns 1 and 2.
void two_zones(ZONES& set) {
  auto* first = new ZONE;
  first->vectors.add_vector_to_list(segment(150.0, 200.0, 150.0, 210.0));
  first->vectors.add_vector_to_list(segment(130.0, 220.0, 150.0, 220.0));
  auto* second = new ZONE;
  second->vectors.add_vector_to_list(segment(100.0, 200.0, 120.0, 200.0));
  set.zones.add_zone_to_list(first);
  set.zones.add_zone_to_list(second);
}

// Kind and first value of a border.
std::pair<int, double> condition(BORDER_FV_2D* border) {
  const auto& b = static_cast<const BORDER_PURE_WATER&>(*border);
  return {b.type_of_bc, b.bc_values().is_allocated() ? b.bc_values()(1) : -1.0};
}

std::string stop_message(const std::function<void()>& run) {
  ConsoleCapture quiet;
  try {
    run();
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "";
}

TEST(BoundaryBorderSets, AnIndexSetImposesEachEntryOnItsBorder) {
  test::ConditionBlock block = five_by_four();
  INDEX_BORDERS set;
  set.allocate_index_borders(2);
  set.first_indices(1) = 6;  // no cell at (6, 2): the east side of (5, 2)
  set.second_indices(1) = 2;
  set.sides(1) = 1;
  set.first_indices(2) = 3;  // the south side of (3, 1)
  set.second_indices(2) = 1;
  set.sides(2) = 2;
  const std::array<int8_t, 2> types{1, 2};
  const std::array<double, 2> values{0.5, 3.5};
  for (int pass = 1; pass <= 2; ++pass) {  // twice: the same conditions
    set.impose_index_borders(types, values, block);
    EXPECT_EQ(condition(block.at(5, 2)->right_border()), std::make_pair(1, 0.5));
    EXPECT_EQ(condition(block.at(3, 1)->down_border()), std::make_pair(2, 3.5));
  }
  EXPECT_EQ(condition(block.at(5, 1)->right_border()).first, 0);

  // Arrays shorter than the set stop; a set of count 0 reads neither array.
  EXPECT_NE(stop_message([&] {
              set.impose_index_borders(std::span(types).first(1), values, block);
            }).find("2 borders to impose, but 1 condition codes and 2 values"),
            std::string::npos);
  INDEX_BORDERS empty;
  empty.impose_index_borders({}, {}, block);
  // Allocating again with fewer entries leaves exactly that many; freeing leaves none.
  set.allocate_index_borders(1);
  EXPECT_EQ(set.count, 1);
  EXPECT_EQ(set.first_indices.size(), 1);
  EXPECT_EQ(set.second_indices.size(), 1);
  EXPECT_EQ(set.sides.size(), 1);
  set.free_index_borders();
  EXPECT_EQ(set.count, 0);
  EXPECT_FALSE(set.sides.is_allocated());
}

TEST(BoundaryBorderSets, AGeometrySetImposesEachPolylineOnTheBordersItFollows) {
  ZONES zones;
  two_zones(zones);
  GEOMETRY_BORDERS set;
  set.set_geometry_borders_from_zones(&zones);
  EXPECT_EQ(set.count, 3);
  const std::array<int8_t, 3> types{1, 4, 2};
  std::array<double, 3> values{0.8, 0.3, 3.0};

  // Without an index table the polylines are the first zone's, which holds two.
  test::ConditionBlock plain = five_by_four();
  EXPECT_EQ(stop_message([&] { set.impose_geometry_borders(types, values, plain); }),
            "Geometry borders: 3 polylines, but the first zone holds 2 vectors");
  set.count = 2;
  set.impose_geometry_borders(types, values, plain);
  for (const int32_t j : {1, 2}) {
    EXPECT_EQ(condition(plain.at(5, j)->right_border()), std::make_pair(1, 0.8));
  }
  EXPECT_EQ(condition(plain.at(5, 3)->right_border()).first, 0);
  for (const int32_t i : {4, 5})
    EXPECT_EQ(condition(plain.at(i, 4)->up_border()), std::make_pair(4, 0.3));
  EXPECT_EQ(condition(plain.at(1, 1)->down_border()).first, 0);

  // With an index table: (zone, vector) of each row, here all three polylines.
  set.count = 3;
  set.index_table.allocate(3, 2);
  const int32_t rows[3][2] = {{1, 1}, {1, 2}, {2, 1}};
  for (int32_t r = 1; r <= 3; ++r) {
    set.index_table(r, 1) = rows[r - 1][0];
    set.index_table(r, 2) = rows[r - 1][1];
  }
  test::ConditionBlock indexed = five_by_four();
  set.impose_geometry_borders(types, values, indexed);
  EXPECT_EQ(condition(indexed.at(5, 2)->right_border()), std::make_pair(1, 0.8));
  EXPECT_EQ(condition(indexed.at(4, 4)->up_border()), std::make_pair(4, 0.3));
  for (const int32_t i : {1, 2})
    EXPECT_EQ(condition(indexed.at(i, 1)->down_border()), std::make_pair(2, 3.0));
  // A row naming a vector the zones do not hold stops.
  set.index_table(3, 2) = 2;
  EXPECT_EQ(stop_message([&] { set.impose_geometry_borders(types, values, indexed); }),
            "Geometry borders: polyline 3 is vector 2 of zone 2, which the 2 zones do not hold");

  // No zones: count 0, nothing imposed.
  set.set_geometry_borders_from_zones(nullptr);
  EXPECT_EQ(set.count, 0);
  set.impose_geometry_borders({}, {}, indexed);
}

// A value that no border can take stops, naming the set, the entry, the code and the value,
// before any border of the set changes: an imposed Froude number of 0 gave the outflow side an
// infinite depth at the first step.
TEST(BoundaryBorderSets, ValuesNoBorderCanTakeStopBeforeAnyBorderChanges) {
  struct CASE {
    int8_t code;
    double value;
    const char* why;
  };
  const CASE cases[] = {
      {4, 0.0, "with the value 0, a Froude number, which must be above 0"},
      {4, -1.0, "with the value -1, a Froude number, which must be above 0"},
      {1, -0.5, "with the value -0.5, a water depth below 0"},
      {2, std::nan(""), "with the value nan, which is no finite number"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.value));
    test::ConditionBlock block = five_by_four();
    INDEX_BORDERS index;
    index.allocate_index_borders(2);
    index.first_indices(1) = 6;  // the east side of (5, 2)
    index.second_indices(1) = 2;
    index.sides(1) = 1;
    index.first_indices(2) = 3;  // the south side of (3, 1)
    index.second_indices(2) = 1;
    index.sides(2) = 2;
    const std::array<int8_t, 2> types{1, c.code};
    const std::array<double, 2> values{0.5, c.value};
    EXPECT_EQ(stop_message([&] { index.impose_index_borders(types, values, block); }),
              "The boundary condition 2 of the index borders of the simulation description gives "
              "the code " +
                  std::to_string(c.code) + " " + c.why);
    EXPECT_EQ(condition(block.at(5, 2)->right_border()).first, 0);

    ZONES zones;
    two_zones(zones);
    GEOMETRY_BORDERS geometry;
    geometry.set_geometry_borders_from_zones(&zones);
    geometry.count = 2;
    EXPECT_EQ(stop_message([&] { geometry.impose_geometry_borders(types, values, block); }),
              "The boundary condition 2 of the geometry borders of the simulation description "
              "gives the code " +
                  std::to_string(c.code) + " " + c.why);
    EXPECT_EQ(condition(block.at(5, 1)->right_border()).first, 0);
  }
}

// An index entry takes the checks of a ".cl" record: a side beyond the block, or between two
// computed cells (where no flux reads a condition), would act on nothing; it stops naming the
// entry, its side and cell, before any border changes. Side 0 is the low-y side.
TEST(BoundaryBorderSets, IndexEntriesThatActOnNothingStopBeforeAnyBorderChanges) {
  const std::string entry =
      "The boundary condition 2 of the index borders of the simulation description ";
  struct CASE {
    int32_t i, j;
    int8_t side;
    std::string message;
  };
  for (const CASE& c :
       {CASE{3, 2, 1,
             entry + "names side 1 of cell (3, 2) with the code 2 and the value 3.5, a side "
                     "between the computed cells (2, 2) and (3, 2), inside the domain, where the "
                     "condition acts on nothing: a condition goes on a side between a computed "
                     "cell and one out of the mask"},
        CASE{3, 2, 0,
             entry + "names side 0 of cell (3, 2) with the code 2 and the value 3.5, a side "
                     "between the computed cells (3, 1) and (3, 2), inside the domain, where the "
                     "condition acts on nothing: a condition goes on a side between a computed "
                     "cell and one out of the mask"},
        CASE{8, 2, 1, entry + "names side 1 of cell (8, 2), outside the block of 5 x 4 cells"},
        CASE{3, 6, 2, entry + "names side 2 of cell (3, 6), outside the block of 5 x 4 cells"}}) {
    SCOPED_TRACE(c.message);
    test::ConditionBlock block = five_by_four();
    INDEX_BORDERS index;
    index.allocate_index_borders(2);
    index.first_indices(1) = 6;  // the east side of (5, 2)
    index.second_indices(1) = 2;
    index.sides(1) = 1;
    index.first_indices(2) = c.i;
    index.second_indices(2) = c.j;
    index.sides(2) = c.side;
    const std::array<int8_t, 2> types{1, 2};
    const std::array<double, 2> values{0.5, 3.5};
    EXPECT_EQ(stop_message([&] { index.impose_index_borders(types, values, block); }), c.message);
    EXPECT_EQ(condition(block.at(5, 2)->right_border()).first, 0);
  }
}

// A code no border (or no polyline) takes, and a polyline that follows no border of the block,
// would act on nothing: each stops naming its entry, before any border changes.
TEST(BoundaryBorderSets, EntriesOfNoConditionStopBeforeAnyBorderChanges) {
  {
    test::ConditionBlock block = five_by_four();
    INDEX_BORDERS index;
    index.allocate_index_borders(2);
    for (int32_t k = 1; k <= 2; ++k) {
      index.first_indices(k) = 6;  // the east side of (5, k)
      index.second_indices(k) = k;
      index.sides(k) = 1;
    }
    const std::array<int8_t, 2> types{1, 17};
    const std::array<double, 2> values{0.5, 3.5};
    EXPECT_EQ(stop_message([&] { index.impose_index_borders(types, values, block); }),
              "The boundary condition 2 of the index borders of the simulation description gives "
              "the code 17, which no border takes: it would act on nothing");
    EXPECT_EQ(condition(block.at(5, 1)->right_border()).first, 0);
  }
  struct CASE {
    int8_t code;
    double x;  // of the second polyline, drawn from y 200 to 210
    std::string message;
  };
  for (const CASE& c :
       {CASE{1, 300.0,
             "Geometry borders: polyline 2 (code 1, value 3.5) follows no border of the block: "
             "its condition would act on nothing"},
        CASE{61, 150.0,
             "Geometry borders: polyline 2 (code 61, value 3.5) gives a code that no polyline "
             "puts on its borders: it would act on nothing"},
        CASE{17, 150.0,
             "Geometry borders: polyline 2 (code 17, value 3.5) gives a code that no polyline "
             "puts on its borders: it would act on nothing"}}) {
    SCOPED_TRACE(c.message);
    test::ConditionBlock block = five_by_four();
    ZONES zones;
    auto* zone = new ZONE;
    zone->vectors.add_vector_to_list(segment(100.0, 200.0, 100.0, 210.0));  // west of rows 1, 2
    zone->vectors.add_vector_to_list(segment(c.x, 200.0, c.x, 210.0));
    zones.zones.add_zone_to_list(zone);
    GEOMETRY_BORDERS geometry;
    geometry.set_geometry_borders_from_zones(&zones);
    const std::array<int8_t, 2> types{1, c.code};
    const std::array<double, 2> values{0.5, 3.5};
    EXPECT_EQ(stop_message([&] { geometry.impose_geometry_borders(types, values, block); }),
              c.message);
    EXPECT_EQ(condition(block.at(1, 1)->left_border()).first, 0);
  }
}

TEST(BoundaryBorderSets, ATotalDischargeImposedTwiceGivesTheSameUnitDischarges) {
  // Code 3: a total discharge spread over the borders the polyline follows. The caller's value
  // is the total each time: the set hands the same arguments to every imposition.
  ZONES zones;
  auto* zone = new ZONE;
  zone->vectors.add_vector_to_list(segment(150.0, 200.0, 150.0, 210.0));  // east of rows 1, 2
  zones.zones.add_zone_to_list(zone);
  GEOMETRY_BORDERS set;
  set.set_geometry_borders_from_zones(&zones);
  ASSERT_EQ(set.count, 1);
  const std::array<int8_t, 1> types{3};
  const std::array<double, 1> values{10.0};
  test::ConditionBlock block = five_by_four();
  const auto unit_discharge = [&](int32_t j) {
    const auto& b = static_cast<const BORDER_PURE_WATER&>(*block.at(5, j)->right_border());
    EXPECT_EQ(b.type_of_bc, 3);
    return b.bc_values()(2);
  };
  for (int pass = 1; pass <= 2; ++pass) {
    set.impose_geometry_borders(types, values, block);
    // 10 m3/s over two borders of 5 m (the cells are 10 m by 5): 1 m2/s on each.
    for (const int32_t j : {1, 2}) EXPECT_EQ(std::fabs(unit_discharge(j)), 1.0) << pass;
    EXPECT_EQ(values[0], 10.0) << pass;
  }
}

}  // namespace
}  // namespace nolt
