#include "core/vertex/vertex.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

struct SetVertexCase {
  const char* what;
  std::optional<double> y, z;
  std::optional<int32_t> nb_coordinates;
  double want_y, want_z;
  int want_nb_coordinates;
};

TEST(Vertex, SetVertexCountsTheGivenCoordinates) {
  const SetVertexCase cases[] = {
      {"x alone", std::nullopt, std::nullopt, std::nullopt, 0.0, 0.0, 1},
      {"x and y", 2.0, std::nullopt, std::nullopt, 2.0, 0.0, 2},
      {"x, y and z", 2.0, 3.0, std::nullopt, 2.0, 3.0, 3},
      {"x and z without y", std::nullopt, 3.0, std::nullopt, 0.0, 3.0, 3},
      {"explicit count wins", 2.0, 3.0, 2, 2.0, 3.0, 2},
  };
  for (const auto& c : cases) {
    VERTEX v;
    v.y = 9.0;
    v.z = 9.0;
    v.mark = 7;
    v.name = "kept";
    v.group = 4;
    v.set_vertex(1.5, c.y, c.z, c.nb_coordinates);
    EXPECT_EQ(v.x, 1.5) << c.what;
    EXPECT_EQ(v.y, c.want_y) << c.what;
    EXPECT_EQ(v.z, c.want_z) << c.what;
    EXPECT_EQ(v.nb_coords, c.want_nb_coordinates) << c.what;
    EXPECT_EQ(v.mark, 0) << c.what;
    EXPECT_EQ(v.use_count, 0) << c.what;
    EXPECT_EQ(v.id, 0) << c.what;
    EXPECT_EQ(v.name, "kept") << c.what;
    EXPECT_EQ(v.group, 4) << c.what;
  }
}

TEST(Vertex, SetVertexStoresUsersAndKey) {
  VERTEX v;
  v.id = 3;
  v.use_count = 5;
  v.set_vertex(1.0, 2.0, std::nullopt, std::nullopt, 2, 17);
  EXPECT_EQ(v.use_count, 2);
  EXPECT_EQ(v.id, 17);
  v.set_vertex(1.0);
  EXPECT_EQ(v.use_count, 0);
  EXPECT_EQ(v.id, 0);
}

TEST(Vertex, DefaultsAreThoseOfANewPoint) {
  const VERTEX v;
  EXPECT_EQ(v.x, 0.0);
  EXPECT_EQ(v.y, 0.0);
  EXPECT_EQ(v.z, 0.0);
  EXPECT_EQ(v.id, 0);
  EXPECT_EQ(v.nb_coords, 0);
  EXPECT_EQ(v.name, "vertex");
  EXPECT_EQ(v.use_count, 0);
  EXPECT_EQ(v.mark, 0);
  EXPECT_EQ(v.group, 0);
}

TEST(Vertex, CopyVertexKeepsTheTargetsUsersAndMark) {
  VERTEX source;
  source.set_vertex(1.0, 2.0, 3.0, std::nullopt, 4, 99);
  source.name = "source";
  source.group = 12;
  source.mark = 5;
  VERTEX target;
  target.set_vertex(-1.0, -2.0, std::nullopt, std::nullopt, 2, 7);  // held by two records
  target.mark = 8;
  target.copy_vertex(source);
  EXPECT_EQ(target.x, 1.0);
  EXPECT_EQ(target.y, 2.0);
  EXPECT_EQ(target.z, 3.0);
  EXPECT_EQ(target.nb_coords, 3);
  EXPECT_EQ(target.name, "source");
  EXPECT_EQ(target.group, 12);
  EXPECT_EQ(target.id, 0);
  EXPECT_EQ(target.use_count, 2);
  EXPECT_EQ(target.mark, 8);
}

TEST(Vertex, DistanceInTheRequestedCoordinates) {
  VERTEX a, b;
  a.set_vertex(1.0, 2.0, 3.0);
  b.set_vertex(4.0, 6.0, 15.0);  // dx 3, dy 4, dz 12: planar 5, spatial 13
  struct Case {
    int8_t own;
    std::optional<int32_t> asked;
    double want;
  } cases[] = {
      {1, std::nullopt, 3.0},
      {2, std::nullopt, 5.0},
      {3, std::nullopt, 13.0},
      {0, std::nullopt, 13.0},
      {3, 1, 3.0},
      {3, 2, 5.0},
      {1, 3, 13.0},
      {2, 7, 13.0},
  };
  for (const auto& c : cases) {
    a.nb_coords = c.own;
    EXPECT_TRUE(test::close(vertex_distance(a, b, c.asked), c.want, 1e-14, 1e-14))
        << "own " << int(c.own) << " asked " << c.asked.value_or(-1);
  }
}

TEST(Vertex, AlignmentIsTheHalfLineFromThePoint) {
  struct Case {
    const char* what;
    double p[3];
    double a[3];
    double b[3];
    int nb_coordinates;
    bool want;
  } cases[] = {
      {"b beyond a", {0, 0, 0}, {1, 1, 0}, {3, 3, 0}, 2, true},
      {"b between p and a", {0, 0, 0}, {4, 2, 0}, {2, 1, 0}, 2, true},
      {"b on the other side", {0, 0, 0}, {1, 0, 0}, {-2, 0, 0}, 2, false},
      {"b off the line", {0, 0, 0}, {1, 0, 0}, {1, 0.001, 0}, 2, false},
      {"a at p", {1, 1, 0}, {1, 1, 0}, {-5, 3, 0}, 2, true},
      {"b within 1e-8 of p", {1, 1, 0}, {2, 5, 0}, {1 + 5e-9, 1, 0}, 2, true},
      {"plane ignores z", {0, 0, 0}, {1, 0, 5}, {2, 0, -3}, 2, true},
      {"space uses z", {0, 0, 0}, {1, 0, 5}, {2, 0, -3}, 3, false},
      {"space along z", {0, 0, 1}, {0, 0, 2}, {0, 0, 7}, 3, true},
      {"one coordinate counts as space", {0, 0, 0}, {1, 0, 5}, {2, 0, -3}, 1, false},
  };
  for (const auto& c : cases) {
    VERTEX p, a, b;
    p.set_vertex(c.p[0], c.p[1], c.p[2], c.nb_coordinates);
    a.set_vertex(c.a[0], c.a[1], c.a[2], c.nb_coordinates);
    b.set_vertex(c.b[0], c.b[1], c.b[2], c.nb_coordinates);
    EXPECT_EQ(are_points_aligned(p, a, b), c.want) << c.what;
    EXPECT_EQ(interpolate_between_vertices(p, a, b), c.want) << c.what;
  }
}

TEST(VertexList, InitialisedListHasOneSlotAndNoCapacity) {
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  EXPECT_EQ(list.increment, 1024);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.items.size(), 1);
  list.init_vertex_list(7);
  EXPECT_EQ(list.increment, 7);
}

TEST(VertexList, GrowsByTheLargerOfRequestAndIncrement) {
  std::vector<VERTEX> points(1025);
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  list.add_vertex_to_list(points[0]);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.capacity, 1024);
  for (int k = 1; k < 1024; ++k) list.add_vertex_to_list(points[k]);
  EXPECT_EQ(list.capacity, 1024);
  list.add_vertex_to_list(points[1024]);
  EXPECT_EQ(list.count, 1025);
  EXPECT_EQ(list.capacity, 2048);
  list.grow_vertex_list(0);
  EXPECT_EQ(list.count, 1025);
  EXPECT_EQ(list.capacity, 2048);
  list.grow_vertex_list(3000);
  EXPECT_EQ(list.count, 4025);
  EXPECT_EQ(list.capacity, 5048);
  EXPECT_EQ(list.items.size(), 5048);
  // The references in use survive every growth, in order, and are not copies.
  for (int k = 0; k < 1025; ++k) ASSERT_EQ(&list.vertex(k + 1), &points[k]) << k;
  points[3].x = 42.0;
  EXPECT_EQ(list.vertex(4).x, 42.0);
}

TEST(VertexList, AppendGrowsThroughTheListsOwnGrow) {
  // An extension that replaces the grow operation sees every append, as the operation table
  // dispatches on the list's own type.
  struct CountingList : DYNAMIC_LIST_OF_VERTEX {
    int grows = 0;
    void grow_vertex_list(int32_t n) override {
      ++grows;
      DYNAMIC_LIST_OF_VERTEX::grow_vertex_list(n);
    }
  };
  std::vector<VERTEX> points(3);
  CountingList list;
  DYNAMIC_LIST_OF_VERTEX& base = list;
  base.init_vertex_list(2);
  for (VERTEX& p : points) base.add_vertex_to_list(p);
  EXPECT_EQ(list.grows, 3);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.capacity, 4);
  EXPECT_EQ(&list.vertex(3), &points[2]);
}

TEST(VertexList, IncrementOneGrowsOneSlotAtATime) {
  VERTEX a, b, c;
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list(1);
  list.add_vertex_to_list(a);
  list.add_vertex_to_list(b);
  list.add_vertex_to_list(c);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.capacity, 3);
  EXPECT_EQ(&list.vertex(1), &a);
  EXPECT_EQ(&list.vertex(3), &c);
}

TEST(VertexList, DeallocateKeepsTheIncrementOnly) {
  VERTEX a;
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list(5);
  list.add_vertex_to_list(a);
  list.deallocate_vertex_list();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.increment, 5);
  EXPECT_FALSE(list.items.is_allocated());
  list.add_vertex_to_list(a);  // usable again without a new initialisation
  EXPECT_EQ(list.capacity, 5);
  EXPECT_EQ(&list.vertex(1), &a);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

VERTEX point(double x, double y, double z = 0.0, int8_t n = 3) {
  VERTEX p;
  p.set_vertex(x, y, z, n);
  return p;
}

TEST(VertexGeometry, SameVertexWithinTheToleranceOfItsDimension) {
  struct Case {
    const char* what;
    VERTEX p, q;
    std::optional<double> tolerance;
    bool want;
  } cases[] = {
      {"1e-9 apart, no tolerance", point(0, 0, 0, 2), point(1e-9, 0, 0, 2), std::nullopt, false},
      {"1e-9 apart, 1e-8", point(0, 0, 0, 2), point(1e-9, 0, 0, 2), 1e-8, true},
      {"negative counts as 0", point(0, 0, 0, 2), point(1e-9, 0, 0, 2), -1.0, false},
      {"two coordinates ignore z", point(1, 2, 3, 2), point(1, 2, 9, 2), std::nullopt, true},
      {"three coordinates use z", point(1, 2, 3, 3), point(1, 2, 9, 3), std::nullopt, false},
      {"one coordinate ignores y", point(1, 2, 3, 1), point(1, 7, 9, 3), std::nullopt, true},
      // A count outside 1 to 3 compares x, y and z.
      {"no count compares y", point(1, 2, 3, 0), point(1, 7, 3, 0), std::nullopt, false},
      {"no count compares z", point(1, 2, 3, 0), point(1, 2, 9, 0), std::nullopt, false},
      {"count 4 compares z", point(1, 2, 3, 4), point(1, 2, 9, 4), std::nullopt, false},
      {"no count, same point", point(1, 2, 3, 0), point(1, 2, 3, 0), std::nullopt, true},
      {"NaN is the same as nothing", point(std::nan(""), 0, 0, 2), point(std::nan(""), 0, 0, 2),
       1e-8, false},
      {"NaN y of two coordinates", point(0, std::nan(""), 0, 2), point(0, 0, 0, 2), 1.0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.p.is_same_vertex(c.q, c.tolerance), c.want) << c.what;

  struct Identical {
    VERTEX a, b;
    bool want;
  } exact[] = {{point(1, 2, 3, 1), point(1, 5, 5, 3), true},
               {point(1, 2, 3, 2), point(1, 2, 5, 3), true},
               {point(1, 2, 3, 3), point(1, 2, 5, 3), false},
               {point(1, 2, 3, 0), point(1, 2, 3, 3), true},
               {point(1, 2, 0, 2), point(1 + 1e-15, 2, 0, 2), false}};
  for (const auto& c : exact) EXPECT_EQ(are_vertices_identical(c.a, c.b), c.want);
}

TEST(VertexGeometry, DistancesAndCoordinatesByDimension) {
  EXPECT_EQ(point(0, 0, 0, 1).distance_to_vertex(point(3, 4, 12)), 3.0);
  EXPECT_EQ(point(0, 0, 0, 2).distance_to_vertex(point(3, 4, 12)), 5.0);
  EXPECT_EQ(point(0, 0, 0, 3).distance_to_vertex(point(3, 4, 12)), 13.0);
  EXPECT_EQ(vertex_distance_3d(point(0, 0, 0, 1), point(3, 4, 12)), 13.0);
  struct Case {
    int8_t n;
    std::array<double, 3> want;
  } cases[] = {{1, {1, 0, 0}}, {2, {1, 2, 0}}, {3, {1, 2, 3}}, {0, {0, 0, 0}}, {4, {0, 0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(point(1, 2, 3, c.n).get_vertex_xyz(), c.want) << int(c.n);
  VERTEX v = point(9, 9, 9, 1);
  v.use_count = 3;
  v.mark = 2;
  v.set_vertex_from_array({1, 2, 3});
  EXPECT_EQ(v.get_vertex_xyz(), (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(v.use_count, 0);
  EXPECT_EQ(v.mark, 0);
}

TEST(VertexGeometry, AssignTakesTheDefinedCoordinatesAsThree) {
  struct Case {
    int8_t n;
    std::array<double, 3> want;
  } cases[] = {{1, {1, 0, 0}}, {2, {1, 2, 0}}, {3, {1, 2, 3}}, {0, {0, 0, 0}}};
  for (const auto& c : cases) {
    VERTEX target = point(7, 8, 9, 3);
    target.id = 5;
    target.use_count = 2;
    target.mark = 4;
    target.name = "kept";
    target.assign_vertex(point(1, 2, 3, c.n));
    EXPECT_EQ(target.nb_coords, 3) << int(c.n);
    EXPECT_EQ((std::array<double, 3>{target.x, target.y, target.z}), c.want) << int(c.n);
    EXPECT_EQ(target.id, 5);
    EXPECT_EQ(target.use_count, 2);
    EXPECT_EQ(target.mark, 4);
    EXPECT_EQ(target.name, "kept");
  }
}

TEST(VertexGeometry, ArithmeticMakesNewPointsFromThisOne) {
  VERTEX p = point(2, 4, 6, 2);
  p.name = "p";
  p.mark = 5;
  p.group = 8;
  p.id = 3;
  p.use_count = 2;
  const VERTEX q = point(1, 1, 1);
  struct Case {
    VERTEX r;
    std::array<double, 3> want;
  } cases[] = {{p.vertex_add(q), {3, 5, 7}},
               {p.vertex_subtract(q), {1, 3, 5}},
               {p.vertex_multiply_scalar(0.5), {1, 2, 3}},
               {p.vertex_divide_scalar(2), {1, 2, 3}}};
  for (const auto& c : cases) {
    EXPECT_EQ((std::array<double, 3>{c.r.x, c.r.y, c.r.z}), c.want);
    EXPECT_EQ(c.r.nb_coords, 2);
    EXPECT_EQ(c.r.name, "p");
    EXPECT_EQ(c.r.mark, 5);
    EXPECT_EQ(c.r.group, 8);
    EXPECT_EQ(c.r.id, 0);
    EXPECT_EQ(c.r.use_count, 0);
  }
  const VERTEX cross = point(2, 0, 0).vertex_cross_product(point(0, 3, 0));
  EXPECT_EQ((std::array<double, 3>{cross.x, cross.y, cross.z}), (std::array<double, 3>{0, 0, 1}));
  EXPECT_EQ(cross.name, "vertex");
  EXPECT_EQ(cross.nb_coords, 3);
  const VERTEX parallel = point(1, 1, 0).vertex_cross_product(point(2, 2, 0));
  EXPECT_EQ(parallel.x + parallel.y + parallel.z, 0.0);

  VERTEX zero = point(0, 0, 0);
  zero.normalise_vertex();
  EXPECT_EQ(zero.x, 0.0);
  VERTEX n = point(3, 0, 4);
  n.normalise_vertex();
  EXPECT_TRUE(test::close(n.x, 0.6, 1e-15, 0));
  EXPECT_TRUE(test::close(n.z, 0.8, 1e-15, 0));

  VERTEX s = point(3, 5, 7);
  s.scale_vertex_about(point(1, 1, 1), 2);
  EXPECT_EQ(s.get_vertex_xyz(), (std::array<double, 3>{5, 9, 13}));
  s.set_vertex_along_direction(point(1, 1, 1, 1), point(1, 0, 2, 1), 3);
  EXPECT_EQ(s.get_vertex_xyz(), (std::array<double, 3>{4, 1, 7}));
  s.translate_vertex(1, -1, 0.5);
  EXPECT_EQ(s.get_vertex_xyz(), (std::array<double, 3>{5, 0, 7.5}));
}

TEST(VertexGeometry, RotationsAboutAxesAndDirections) {
  const auto rotated = [](const ROTATION_MATRIX& m, VERTEX p, const VERTEX& centre) {
    p.rotate_and_translate_vertex(m, centre);
    return std::vector<double>{p.x, p.y, p.z};
  };
  const VERTEX origin = point(0, 0, 0);
  ROTATION_MATRIX z90;
  z90.set_rotation_about_coordinate_axis(3, 90);
  EXPECT_TRUE(test::all_close(rotated(z90, point(1, 0, 0), origin), std::vector<double>{0, 1, 0},
                              1e-15, 0));
  ROTATION_MATRIX x90, y90;
  x90.set_rotation_about_coordinate_axis(1, 90);
  y90.set_rotation_about_coordinate_axis(2, 90);
  EXPECT_TRUE(test::all_close(rotated(x90, point(0, 1, 0), origin), std::vector<double>{0, 0, 1},
                              1e-15, 0));
  EXPECT_TRUE(test::all_close(rotated(y90, point(0, 0, 1), origin), std::vector<double>{1, 0, 0},
                              1e-15, 0));
  ROTATION_MATRIX identity;
  identity.set_rotation_about_coordinate_axis(4, 90);
  EXPECT_EQ(rotated(identity, point(1, 2, 3), origin), (std::vector<double>{1, 2, 3}));
  // About the z axis by an angle in degrees, or in radians with the flag 0.
  ROTATION_MATRIX degrees, radians;
  degrees.set_rotation_from_angle(point(0, 0, 1), 90);
  radians.set_rotation_from_angle(point(0, 0, 1), 3.14159265358979323846 / 2, 0);
  EXPECT_TRUE(test::all_close(degrees.m, z90.m, 1e-15, 0));
  EXPECT_TRUE(test::all_close(radians.m, z90.m, 1e-15, 0));
  // The centre stays where it is.
  const VERTEX centre = point(5, -2, 1);
  EXPECT_TRUE(test::all_close(rotated(z90, centre, centre), std::vector<double>{5, -2, 1}, 0, 0));
  EXPECT_TRUE(test::all_close(rotated(z90, point(6, -2, 1), centre), std::vector<double>{5, -1, 1},
                              1e-14, 0));
}

TEST(VertexGeometry, AnglesBetweenDirections) {
  const VERTEX o = point(0, 0, 0), east = point(1, 0, 0), north = point(0, 1, 0),
               south = point(0, -1, 0);
  struct Case {
    const char* what;
    VERTEX p1, p2;
    std::optional<bool> signed_angle, full_turn;
    double want;
    // angle_between_segments takes its flags by value: a signed flag of false gives no sign.
    double want_segments;
  } cases[] = {
      {"unsigned", east, south, std::nullopt, std::nullopt, 90, 90},
      {"signed clockwise", east, south, false, std::nullopt, -90, 90},
      {"full turn", east, south, std::nullopt, true, 270, 270},
      {"signed counter-clockwise", east, north, true, std::nullopt, 90, 90},
      {"coincident arms", east, point(1 + 1e-5, 0, 0), true, std::nullopt, 0, 0},
      {"opposite arms", east, point(-1, 0, 0), std::nullopt, std::nullopt, 180, 180},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(test::close(angle_between_directions(o, c.p1, c.p2, c.signed_angle, c.full_turn),
                            c.want, 1e-12, 0))
        << c.what;
    EXPECT_TRUE(test::close(angle_between_segments(o, c.p1, c.p2, c.signed_angle, c.full_turn),
                            c.want_segments, 1e-12, 0))
        << c.what;
  }
  // In the plane x = z (tilted), the right angle between its two axes.
  EXPECT_TRUE(
      test::close(angle_in_plane(point(1, 0, 1), point(0, 1, 0), o, point(1, 0, 1), point(0, 1, 0)),
                  90, 1e-12, 0));
}

// The segment angle signs only for a flag that is true: every pairing of absent, false and true
// flags, for the clockwise right angle from east to south around the origin.
TEST(VertexGeometry, SegmentAngleFlagsCountByValue) {
  const VERTEX a = point(0, 0, 0), b = point(1, 0, 0), c = point(0, -1, 0);
  const std::optional<bool> absent, no = false, yes = true;
  struct Case {
    std::optional<bool> signed_angle, full_turn;
    double want;
  } cases[] = {
      {absent, absent, 90}, {no, absent, 90},  {yes, absent, -90},
      {absent, no, 90},     {no, no, 90},      {yes, no, -90},
      {absent, yes, 270},   {no, yes, 270},    {yes, yes, 270},
  };
  for (const auto& k : cases) {
    EXPECT_TRUE(test::close(angle_between_segments(a, b, c, k.signed_angle, k.full_turn), k.want,
                            1e-12, 0))
        << "signed " << (k.signed_angle ? int(*k.signed_angle) : -1) << ", full turn "
        << (k.full_turn ? int(*k.full_turn) : -1);
  }
}

TEST(VertexGeometry, ProjectionsAndFrames) {
  const VERTEX o = point(0, 0, 0);
  const auto proj = normalised_projection(o, point(3, 4, 0), point(2, 0, 0));
  EXPECT_TRUE(test::all_close(proj, std::array<double, 2>{3, 6.0 / 5.0}, 1e-15, 0));
  EXPECT_TRUE(test::close(
      distance_in_plane(point(1, 1, 5), point(4, 5, -2), o, point(2, 0, 0), point(0, 7, 0)), 5,
      1e-15, 0));
  const VERTEX f =
      point(3, 4, 9).local_frame_coordinates(point(1, 1, 0), point(2, 1, 0), point(1, 3, 0));
  EXPECT_EQ((std::array<double, 3>{f.x, f.y, f.z}), (std::array<double, 3>{2, 3, 0}));
  EXPECT_EQ(f.nb_coords, 3);
  EXPECT_EQ(f.name, "vertex");

  VERTEX crossing;
  EXPECT_TRUE(segment_intersection(point(0, 0), point(2, -1), {1, 1}, {0, 1}, crossing));
  EXPECT_EQ(crossing.x, 2.0);
  EXPECT_EQ(crossing.y, 2.0);
  EXPECT_EQ(crossing.nb_coords, 2);
  // The crossing is the mean of P1 + t D1 and P2 + u D2, each point made first: summing the
  // four terms in a row gives 2.4193922651933706 here.
  EXPECT_TRUE(segment_intersection(point(4.8, 5.2), point(3.3, 2.85), {2.15 - 4.8, 4.0 - 5.2},
                                   {2.4 - 3.3, 4.15 - 2.85}, crossing));
  EXPECT_EQ(crossing.x, 2.41939226519337);
  EXPECT_EQ(crossing.y, 4.1219889502762435);
  crossing.x = 7;
  EXPECT_FALSE(segment_intersection(point(0, 0), point(2, -1), {1, 1}, {2, 2}, crossing));
  EXPECT_EQ(crossing.x, 7.0);
}

TEST(VertexList, RenumberAndBounds) {
  VERTEX a = point(1, 5), b = point(-2, 7), c = point(4, -3);
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  list.renumber_vertex_list();  // empty: nothing
  double x0 = 9, x1 = 9, y0 = 9, y1 = 9;
  list.get_vertex_list_bounds(x0, x1, y0, y1);
  EXPECT_EQ(x0 + x1 + y0 + y1, 36.0);
  list.add_vertex_to_list(a);
  list.get_vertex_list_bounds(x0, x1, y0, y1);
  EXPECT_EQ((std::array<double, 4>{x0, x1, y0, y1}), (std::array<double, 4>{1, 1, 5, 5}));
  list.add_vertex_to_list(b);
  list.add_vertex_to_list(c);
  list.renumber_vertex_list();
  EXPECT_EQ(c.id, 3);
  list.get_vertex_list_bounds(x0, x1, y0, y1);
  EXPECT_EQ((std::array<double, 4>{x0, x1, y0, y1}), (std::array<double, 4>{-2, 4, -3, 7}));
}

TEST(VertexList, SlotsGrownButNotFilledArePassedOver) {
  // grow(2) leaves two slots without a vertex; only the filled slots take part.
  VERTEX a = point(1, 5), c = point(4, -3);
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  list.grow_vertex_list(2);
  double x0 = 9, x1 = 9, y0 = 9, y1 = 9;
  list.get_vertex_list_bounds(x0, x1, y0, y1);  // no vertex: no bounds
  EXPECT_EQ((std::array<double, 4>{x0, x1, y0, y1}), (std::array<double, 4>{9, 9, 9, 9}));
  list.items(2) = &a;
  list.add_vertex_to_list(c);
  list.renumber_vertex_list();
  EXPECT_EQ(a.id, 2);
  EXPECT_EQ(c.id, 3);
  list.get_vertex_list_bounds(x0, x1, y0, y1);
  EXPECT_EQ((std::array<double, 4>{x0, x1, y0, y1}), (std::array<double, 4>{1, 4, -3, 5}));
}

// The second names of the geometry services answer as the operations they stand for.
TEST(VertexGeometry, SecondNamesAnswerAsTheirOperations) {
  VERTEX a, b;
  ASSERT_TRUE(intersect_lines(point(0, 0), point(2, -1), {1, 1}, {0, 1}, a));
  ASSERT_TRUE(segment_intersection(point(0, 0), point(2, -1), {1, 1}, {0, 1}, b));
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.x, 2.0);
  std::array<double, 3> xyz{9, 9, 9};
  point(3, 4).get_vertex_coordinates(xyz);
  EXPECT_EQ(xyz, (std::array<double, 3>{3, 4, 0}));
  ROTATION_MATRIX r1, r2;
  r1.set_axis_rotation(2, 30.0);
  r2.set_rotation_about_coordinate_axis(2, 30.0);
  EXPECT_EQ(r1.m, r2.m);
  VERTEX c = point(1, 1), d = point(2, 2);
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  list.add_vertex_to_list(c);
  list.add_vertex_to_list(d);
  list.number_vertices_in_list();
  EXPECT_EQ(d.id, 2);
}

}  // namespace
}  // namespace nolt
