#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_test_support.hpp"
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
  const SEGMENT_PTR* r = v.first;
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
  for (const SEGMENT_PTR* s = v.first; s != nullptr; s = s->next) {
    EXPECT_EQ(s->vertex->nb_coordinates, 3);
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
    EXPECT_EQ(v.first->vertex->nb_coordinates, 2);
  }
  VECTOR empty;
  NOLT_REAL_2D r = real(1, 1, {4});
  r.set_vector_values(empty);
  EXPECT_EQ(empty.nb_vertices, 0);
}

}  // namespace
}  // namespace nolt
