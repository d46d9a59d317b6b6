#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::records_of;

std::unique_ptr<VECTOR> polyline(std::initializer_list<std::pair<double, double>> points,
                                 bool closed = false) {
  return std::unique_ptr<VECTOR>(test::make_vector(points, closed));
}

TEST(SegmentGeometry, LengthNormalAndDirectionByTheStartDimension) {
  auto v = polyline({{0, 0}, {3, 4}});
  SEGMENT_PTR& s = *v->first_segment;
  s.compute_segment_length();
  EXPECT_EQ(s.length, 5.0);
  s.compute_segment_length(1);
  EXPECT_EQ(s.length, 3.0);
  v->first_segment->vertex->nb_coords = 1;  // one coordinate: |dx| even though the points carry y
  s.compute_segment_length();
  EXPECT_EQ(s.length, 3.0);
  EXPECT_EQ(s.get_segment_direction(), (std::array<double, 3>{0, 0, 0}));
  v->first_segment->vertex->nb_coords = 2;
  EXPECT_TRUE(
      test::all_close(s.get_segment_direction(), std::array<double, 3>{0.6, 0.8, 0}, 1e-15, 0));
  v->last_segment->compute_segment_length();  // no next record
  EXPECT_EQ(v->last_segment->length, 0.0);
  auto zero = polyline({{2, 2}, {2, 2}});
  EXPECT_EQ(zero->first_segment->get_segment_direction(), (std::array<double, 3>{0, 0, 0}));

  struct Case {
    double bx, by;
    std::array<double, 2> want;
  } cases[] = {{1, 0, {0, -1}}, {0, 2, {1, 0}}, {0, 0, {0, 0}}};
  for (const auto& c : cases) {
    auto w = polyline({{0, 0}, {c.bx, c.by}});
    EXPECT_EQ(w->first_segment->get_segment_normal(), c.want) << c.bx << " " << c.by;
  }
  auto spatial = std::make_unique<VECTOR>();
  spatial->add_point_to_vector(0, 0, 0);
  spatial->add_point_to_vector(0, 0, 2);
  EXPECT_EQ(spatial->first_segment->get_segment_normal(), (std::array<double, 2>{0, 0}));
  EXPECT_EQ(spatial->first_segment->get_segment_direction(), (std::array<double, 3>{0, 0, 1}));
}

TEST(VectorMeasures, AbscissasLengthsAndRelativeAbscissas) {
  auto v = polyline({{0, 0}, {3, 0}, {3, 4}});
  v->compute_vector_lengths();
  std::vector<double> s;
  for (const SEGMENT_PTR* r : records_of(*v)) s.push_back(r->sort_key);
  EXPECT_EQ(s, (std::vector<double>{0, 3, 7}));
  EXPECT_EQ(v->measure_vector_length(), 7.0);
  EXPECT_EQ(v->measure_vector_length(v->first_segment->next), 4.0);
  Array1<double> relative, xy;
  v->get_relative_abscissas(relative, xy);
  EXPECT_TRUE(test::all_close(relative.span(), std::vector<double>{0, 3.0 / 7.0, 1}, 1e-15, 0));
  EXPECT_EQ(xy.span().size(), 6u);
  EXPECT_EQ(xy(3), 3.0);
  EXPECT_EQ(xy(6), 4.0);

  // A closed triangle: abscissas stop at the last vertex, the length takes the closing side.
  auto t = polyline({{0, 0}, {3, 0}, {3, 4}}, true);
  t->compute_vector_lengths();
  s.clear();
  for (const SEGMENT_PTR* r : records_of(*t)) s.push_back(r->sort_key);
  EXPECT_EQ(s, (std::vector<double>{0, 3, 7}));
  EXPECT_EQ(t->measure_vector_length(), 12.0);

  // In plan view the elevations do not count.
  VECTOR z;
  z.add_point_to_vector(0, 0, 0);
  z.add_point_to_vector(3, 4, 12);
  EXPECT_EQ(z.measure_vector_length(), 13.0);
  EXPECT_EQ(z.measure_vector_length(nullptr, nullptr, true), 5.0);
  z.compute_segment_lengths(nullptr, nullptr, true);
  EXPECT_EQ(z.first_segment->length, 5.0);
}

TEST(VectorMeasures, DirectionCoordinatesAndIncreasingKeys) {
  auto v = polyline({{1, 1}, {5, 4}, {4, 1}});
  EXPECT_TRUE(test::all_close(v->get_vector_direction(), std::array<double, 3>{1, 0, 0}, 1e-15, 0));
  auto loop = polyline({{0, 0}, {1, 0}, {0, 0}});
  EXPECT_EQ(loop->get_vector_direction(), (std::array<double, 3>{0, 0, 0}));
  auto ring = polyline({{0, 0}, {1, 0}, {1, 1}}, true);
  EXPECT_EQ(ring->get_vector_direction(), (std::array<double, 3>{0, 0, 0}));

  Array2<double> table;
  v->get_vector_coordinates(table);
  EXPECT_EQ(table.size(1), 3);
  EXPECT_EQ(table(2, 1), 5.0);
  EXPECT_EQ(table(3, 2), 1.0);

  v->set_record_keys(1);  // 1, 5, 4
  EXPECT_TRUE(v->keys_increase_between(v->first_segment, v->first_segment->next));
  EXPECT_FALSE(v->keys_increase_between(v->first_segment));
  auto flat = polyline({{2, 0}, {2, 1}});
  flat->set_record_keys(1);
  EXPECT_FALSE(flat->keys_increase_between(flat->first_segment));  // equal keys do not increase
}

TEST(PointTests, DistanceToASegmentAndItsFoot) {
  struct Case {
    const char* what;
    double ax, ay, bx, by, px, py;
    int mode;
    double want_distance, want_fx, want_fy;
    bool want_within;
  } cases[] = {
      {"above the middle", 0, 0, 4, 0, 2, 3, 1, 3, 2, 0, true},
      {"beyond B, to the line", 0, 0, 4, 0, 7, 4, 1, 4, 7, 0, false},
      {"beyond B, clamped", 0, 0, 4, 0, 7, 4, 2, 5, 4, 0, true},
      {"behind A", 0, 0, 0, 4, -1, -2, 1, 1, 0, -2, false},
      {"oblique", 0, 0, 2, 2, 2, 0, 1, std::sqrt(2.0), 1, 1, true},
      // Vertical but for a rounding of its ends' x: the foot's y is the point's own.
      {"steep, x a rounding apart", 1.6 * std::cos(4.0 * M_PI / 3.0), -1.4,
       1.6 * std::cos(2.0 * M_PI / 3.0), 1.4, -1.05, 0.1, 1, 0.25, -0.8, 0.1, true},
  };
  for (const auto& c : cases) {
    auto v = polyline({{c.ax, c.ay}, {c.bx, c.by}});
    VERTEX p, foot;
    p.set_vertex(c.px, c.py);
    bool within = !c.want_within;
    const double d = distance_to_segment(p, *v->first_segment, &foot, c.mode, &within);
    EXPECT_TRUE(test::close(d, c.want_distance, 1e-14, 1e-14)) << c.what;
    EXPECT_TRUE(test::close(foot.x, c.want_fx, 1e-14, 0)) << c.what;
    EXPECT_TRUE(test::close(foot.y, c.want_fy, 1e-14, 0)) << c.what;
    EXPECT_EQ(foot.nb_coords, 3) << c.what;
    EXPECT_EQ(within, c.want_within) << c.what;
  }
}

TEST(PointTests, VertexOnVector) {
  auto v = polyline({{0, 0}, {4, 0}, {4, 4}});
  struct Case {
    const char* what;
    double x, y;
    bool want;
  } cases[] = {
      {"inside the first segment", 2, 0, true},
      {"inside the second segment", 4, 1, true},
      {"on the first vertex", 0, 0, true},
      {"on the last vertex", 4, 4, true},
      {"beyond the end", 4, 5, false},
      {"mirror image behind the start", -2, 0, false},
      {"mirror image across the x axis", 4, -1, false},
      {"off the line", 2, 0.01, false},
  };
  for (const auto& c : cases) {
    VERTEX p;
    p.set_vertex(c.x, c.y);
    EXPECT_EQ(is_vertex_on_vector(p, *v), c.want) << c.what;
  }
}

TEST(PointTests, LinesThroughTwoSegments) {
  auto s = polyline({{0, 0}, {2, 0}});
  struct Case {
    const char* what;
    double cx, cy, dx, dy;
    bool want_line, want_segment;
  } cases[] = {
      {"crossing inside", 1, -1, 1, 1, true, true}, {"at t's start", 1, 0, 1, 1, true, false},
      {"at t's end", 1, -1, 1, 0, true, true},      {"beyond t's end", 1, -2, 1, -1, true, false},
      {"parallel", 0, 1, 2, 1, false, false},
  };
  for (const auto& c : cases) {
    auto t = polyline({{c.cx, c.cy}, {c.dx, c.dy}});
    VERTEX x;
    EXPECT_EQ(line_intersection(*s->first_segment, *t->first_segment, x), c.want_line) << c.what;
    if (c.want_line) {
      EXPECT_EQ(x.x, 1.0) << c.what;
      EXPECT_EQ(x.y, 0.0) << c.what;
      EXPECT_EQ(x.nb_coords, 2) << c.what;
    }
    VERTEX y;
    y.x = -7.0;
    EXPECT_EQ(line_crosses_segment(*s->first_segment, *t->first_segment, y), c.want_segment) << c.what;
    if (!c.want_segment) {
      EXPECT_EQ(y.x, -7.0) << c.what;  // no point made
    }
  }
  // The crossing is the mean of A + t r and C + u s, each point made first: summing the four
  // terms in a row gives 2.4193922651933706 here.
  auto s2 = polyline({{4.8, 5.2}, {2.15, 4.0}});
  auto t2 = polyline({{3.3, 2.85}, {2.4, 4.15}});
  for (const bool on_segment : {false, true}) {
    VERTEX x;
    EXPECT_TRUE(on_segment ? line_crosses_segment(*s2->first_segment, *t2->first_segment, x)
                           : line_intersection(*s2->first_segment, *t2->first_segment, x));
    EXPECT_EQ(x.x, 2.41939226519337) << on_segment;
    EXPECT_EQ(x.y, 4.1219889502762435) << on_segment;
  }
}

TEST(CrossingLists, BorderCrossingsKeepOneOrTwoAtEachEnd) {
  struct Case {
    int at_start, at_end;
    std::vector<int> want_start_kept;  // positions (1-based) of the kept crossings at x0
    int want_kept_at_end;
  } cases[] = {{1, 1, {1}, 1}, {2, 2, {1, 2}, 2}, {3, 3, {3}, 1}, {4, 4, {1, 4}, 2}, {0, 0, {}, 0}};
  for (const auto& c : cases) {
    VECTOR row;
    for (int k = 1; k <= c.at_start; ++k) {
      row.add_point_to_vector(0.0, 0.0);
      row.last_segment->position = k;
    }
    row.add_point_to_vector(1.5, 0.0);
    for (int k = 1; k <= c.at_end; ++k) row.add_point_to_vector(3.0, 0.0);
    EXPECT_EQ(row.trim_border_crossings(0.0, 3, 1.0), c.at_end);
    ASSERT_TRUE(test::chain_is_sound(row));
    std::vector<int> kept;
    int at_end = 0;
    for (const SEGMENT_PTR* r : records_of(row)) {
      if (r->vertex->x == 0.0) kept.push_back(r->position);
      if (r->vertex->x == 3.0) ++at_end;
    }
    EXPECT_EQ(kept, c.want_start_kept) << c.at_start;
    EXPECT_EQ(at_end, c.want_kept_at_end) << c.at_end;
  }
}

TEST(CrossingLists, ProcessMergesRepeatedCrossingsOfEveryList) {
  std::vector<VECTOR> rows(2), columns(1);
  for (double x : {1.0, 1.0, 2.0}) rows[0].add_point_to_vector(x, 0.0);
  rows[1].add_point_to_vector(5.0, 0.0);  // no segment: left alone
  for (double y : {3.0, 3.0}) columns[0].add_point_to_vector(0.0, y);
  VECTOR().process_crossing_lists(2, 1, rows, columns);
  EXPECT_EQ(rows[0].nb_vertices, 2);
  EXPECT_EQ(rows[1].nb_vertices, 1);
  EXPECT_EQ(columns[0].nb_vertices, 1);
}

TEST(VectorOperationNames, GiveTheResultsOfTheOperationsTheyStandFor) {
  // Each case runs one operation on a fresh fixture, under its other name (true) or its own
  // (false), and returns what the operation leaves: both runs must agree to the bit.
  const auto figures = [](const VECTOR& v) {
    std::vector<double> f{static_cast<double>(v.nb_vertices)};
    for (const SEGMENT_PTR* r : records_of(v)) {
      f.push_back(r->vertex->x);
      f.push_back(r->vertex->y);
    }
    return f;
  };
  struct Case {
    const char* what;
    std::function<std::vector<double>(bool)> run;
  };
  const Case cases[] = {
      {"compute_vector_area",
       [](bool named) {
         auto v = polyline({{0, 0}, {0, 2}, {3, 2}, {3, 0}}, true);
         named ? v->compute_vector_area() : v->compute_area_and_orientation();
         return std::vector<double>{v->area, static_cast<double>(v->rotation)};
       }},
      {"remove_coincident_vertices",
       [&](bool named) {
         auto v = polyline({{0, 0}, {1, 0}, {1, 0}, {2, 1}, {2, 1.5}});
         named ? v->remove_coincident_vertices(nullptr, nullptr, 0.6)
               : v->merge_coincident_vertices(nullptr, nullptr, 0.6);
         return figures(*v);
       }},
      {"first_crossing_with_segment",
       [](bool named) {
         auto v = polyline({{3, -1}, {3, 1}, {1, 1}, {1, -1}});
         v->compute_vector_lengths();
         auto segment = polyline({{0, 0}, {4, 0}});
         VERTEX p;
         double position = -1.0;
         const bool found =
             named ? v->first_crossing_with_segment(*segment->first_segment, p, &position)
                   : v->find_crossing_with_segment(*segment->first_segment, p, &position);
         return std::vector<double>{double(found), p.x, p.y, position,
                                    double(segment->first_segment->partner == v->first_segment)};
       }},
      {"segment_crosses_vector",
       [](bool named) {
         auto square = polyline({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
         auto segment = polyline({{3, 0.5}, {-1, 1.5}});
         VERTEX a, b;
         const bool twice =
             named ? square->segment_crosses_vector(*segment->first_segment, a, b)
                   : square->find_double_crossing_with_segment(*segment->first_segment, a, b);
         return std::vector<double>{double(twice), a.x, a.y, b.x, b.y};
       }},
      {"trim_limit_crossings",
       [&](bool named) {
         auto row = polyline({{0, 0}, {0, 0}, {0, 0}, {1.5, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}});
         const int32_t at_end = named ? row->trim_limit_crossings(0.0, 3, 1.0)
                                      : row->trim_border_crossings(0.0, 3, 1.0);
         std::vector<double> f = figures(*row);
         f.push_back(at_end);
         return f;
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(true), c.run(false)) << c.what;
}

}  // namespace
}  // namespace nolt
