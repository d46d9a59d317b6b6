#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using namespace patch_test;
using Points = std::vector<std::pair<double, double>>;

void add_points(VECTOR& v, const Points& points) {
  for (const auto& [x, y] : points) v.add_point_to_vector(x, y);
}

std::vector<double> z_of(const VECTOR& v) {
  std::vector<double> z;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 1; k <= v.nb_vertices; ++k, r = r->next) z.push_back(r->vertex->z);
  return z;
}

// On a 3 x 2 grid of unit cells from (0, 0): the cell edges, the origin's 1e-8 and the grid's
// right edge.
const Points edge_points{{0.0, 0.0},   {0.999, 0.5},  {1.0, 0.5}, {3.0, 0.5},
                         {-5e-9, 0.5}, {-0.001, 0.5}, {2.5, 1.5}};

TEST(VertexValues, EachVertexTakesTheValueOfTheCellUnderIt) {
  NOLT_REAL_2D r = real(3, 2, {11, 12, 13, 21, 22, 23});
  r.translx = 1000.0;  // not removed: vertices are read in the array's own frame
  select_only(r, {});  // selection plays no part
  VECTOR v;
  add_points(v, edge_points);
  r.set_vector_values(v);
  EXPECT_EQ(z_of(v), (std::vector<double>{11, 11, 12, 0, 11, 0, 23}));
  for (const SEGMENT_PTR* s = v.first_segment; s != nullptr; s = s->next) {
    EXPECT_EQ(s->vertex->nb_coords, 3);
  }

  struct Typed {
    const char* what;
    NOLT_ARRAY* array;
    std::vector<double> expected;
  };
  NOLT_DOUBLE_2D d = grid<NOLT_DOUBLE_2D>(3, 2, std::vector<double>{0.1, 2, 3, 4, 5, 6});
  NOLT_INTEGER_2D n = grid<NOLT_INTEGER_2D>(3, 2, std::vector<int32_t>{-7, 2, 3, 4, 5, 6});
  NOLT_INTEGER8_2D l =
      grid<NOLT_INTEGER8_2D>(3, 2, std::vector<int64_t>{int64_t{1} << 40, 2, 3, 4, 5, 6});
  NOLT_LOGICAL4_2D b = grid<NOLT_LOGICAL4_2D>(3, 2, std::vector<int32_t>{-1, 0, 0, 0, 0, 1});
  const Typed typed[] = {
      {"double", &d, {0.1, 0.1, 2, 0, 0.1, 0, 6}},
      {"integer", &n, {-7, -7, 2, 0, -7, 0, 6}},
      {"64-bit integer", &l, {1099511627776.0, 1099511627776.0, 2, 0, 1099511627776.0, 0, 6}},
      {"logical", &b, {1, 1, 0, 0, 1, 0, 1}},
  };
  for (const Typed& t : typed) {
    VECTOR w;
    add_points(w, edge_points);
    t.array->set_vector_values(w);
    EXPECT_EQ(z_of(w), t.expected) << t.what;
  }
}

TEST(VertexValues, ThreeDimensionalAndMultiBlockArraysLeaveTheVector) {
  NOLT_REAL_3D cube;
  cube.init_header_values(7, 2, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0, 2, 1.0);
  cube.allocate();
  NOLT_REAL_MB_2D blocks;
  NOLT_INTEGER_MB_2D integer_blocks;
  for (NOLT_ARRAY* a : std::vector<NOLT_ARRAY*>{&cube, &blocks, &integer_blocks}) {
    VECTOR v;
    v.add_point_to_vector(0.5, 0.5);
    a->set_vector_values(v);
    EXPECT_EQ(v.first_segment->vertex->nb_coords, 2);
  }
  VECTOR empty;
  NOLT_REAL_2D r = real(1, 1, {4});
  r.set_vector_values(empty);
  EXPECT_EQ(empty.nb_vertices, 0);
}

TEST(VertexValues, AHeaderWithoutValuesSamplesZero) {
  // A header set but no values allocated: every vertex, on the grid or off it, samples 0.
  NOLT_REAL_2D r;
  r.init_header_values(1, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  NOLT_INTEGER_2D n;
  n.init_header_values(6, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  for (NOLT_ARRAY* a : std::vector<NOLT_ARRAY*>{&r, &n}) {
    VECTOR v;
    add_points(v, edge_points);
    a->set_vector_values(v);
    EXPECT_EQ(z_of(v), std::vector<double>(edge_points.size(), 0.0));
    EXPECT_EQ(v.first_segment->vertex->nb_coords, 3);
  }
}

// ---- statistic inside a polygon -----------------------------------------------------------------

// A closed rectangle from (x0, y0) to (x1, y1).
void rectangle(VECTOR& v, double x0, double y0, double x1, double y1) {
  add_points(v, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  v.close_vector();
}

TEST(StatisticInVector, AreaWeightedMeanAndExtremesOfTheSelectedCells) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  struct Case {
    const char* what;
    std::array<double, 4> box;  // x0, y0, x1, y1
    bool usable;
    std::vector<int32_t> selected;  // empty: every cell
    double shift_x;
    std::array<float, 3> expected;  // codes 1, 3, 4
  };
  // Cells of 1 x 1 from (0, 0) holding 2, 6 and 10 along x.
  const Case cases[] = {
      {"weights 0.75 and 0.25", {0.25, -1, 1.25, 2}, true, {}, 0.0, {3, 2, 6}},
      {"the whole grid: the plain mean", {-1, -1, 4, 2}, true, {}, 0.0, {6, 2, 10}},
      {"one cell, whatever its weight", {2.5, -1, 2.75, 2}, true, {}, 0.0, {10, 10, 10}},
      {"unselected cells take no part", {-1, -1, 4, 2}, true, {2}, 0.0, {6, 6, 6}},
      {"outside the grid", {5, 5, 6, 6}, true, {}, 0.0, {nan, big, -big}},
      {"a vector out of use covers every cell", {0.25, -1, 1.25, 2}, false, {}, 0.0, {6, 2, 10}},
      // The grid's origin moves by +1: the polygon over cell 2 now lies over cell 1.
      {"shifted by one cell", {1.25, -1, 1.75, 2}, true, {}, 1.0, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    for (int32_t k = 0; k < 3; ++k) {
      NOLT_REAL_2D a = real(3, 1, {2, 6, 10});
      if (!c.selected.empty()) select_only(a, c.selected);
      VECTOR v;
      rectangle(v, c.box[0], c.box[1], c.box[2], c.box[3]);
      v.used = c.usable;
      const float got = a.get_statistic_in_vector_real_2d(v, c.shift_x, 0.0, k == 0 ? 1 : k + 2);
      EXPECT_TRUE(test::close(got, c.expected[k], 1e-6, 1e-6)) << c.what << " code " << k;
    }
  }
}

TEST(StatisticInVector, DefaultsOtherCodesAndTheMaskLeftBehind) {
  NOLT_REAL_2D a = real(2, 2, {1, 2, 3, 4}, 2.0, 2.0);
  VECTOR open;
  add_points(open, {{-1, -1}, {5, -1}, {5, 5}});  // not closed: every cell, weight dx dy
  EXPECT_EQ(a.get_statistic_in_vector_real_2d(open), 2.5f);
  ASSERT_TRUE(a.has_mask());
  EXPECT_TRUE(mask_flag(a.mask(2, 2, 1)));
  EXPECT_EQ(a.get_statistic_in_vector_real_2d(open, 0.0, 0.0, 2), 0.0f);
  // A kept mask is not touched.
  select_only(a, {4});
  EXPECT_EQ(a.get_statistic_in_vector_real_2d(open, std::nullopt, std::nullopt, 3), 4.0f);
  EXPECT_FALSE(mask_flag(a.mask(1, 1, 1)));
}

}  // namespace
}  // namespace nolt
