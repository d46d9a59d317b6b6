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
    EXPECT_EQ(v.nb_coordinates, c.want_nb_coordinates) << c.what;
    EXPECT_EQ(v.mark, 0) << c.what;
    EXPECT_EQ(v.nb_users, 0) << c.what;
    EXPECT_EQ(v.key, 0) << c.what;
    EXPECT_EQ(v.name, "kept") << c.what;
    EXPECT_EQ(v.group, 4) << c.what;
  }
}

TEST(Vertex, SetVertexStoresUsersAndKey) {
  VERTEX v;
  v.key = 3;
  v.nb_users = 5;
  v.set_vertex(1.0, 2.0, std::nullopt, std::nullopt, 2, 17);
  EXPECT_EQ(v.nb_users, 2);
  EXPECT_EQ(v.key, 17);
  v.set_vertex(1.0);
  EXPECT_EQ(v.nb_users, 0);
  EXPECT_EQ(v.key, 0);
}

TEST(Vertex, DefaultsAreThoseOfANewPoint) {
  const VERTEX v;
  EXPECT_EQ(v.x, 0.0);
  EXPECT_EQ(v.y, 0.0);
  EXPECT_EQ(v.z, 0.0);
  EXPECT_EQ(v.key, 0);
  EXPECT_EQ(v.nb_coordinates, 0);
  EXPECT_EQ(v.name, "vertex");
  EXPECT_EQ(v.nb_users, 0);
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
  EXPECT_EQ(target.nb_coordinates, 3);
  EXPECT_EQ(target.name, "source");
  EXPECT_EQ(target.group, 12);
  EXPECT_EQ(target.key, 0);
  EXPECT_EQ(target.nb_users, 2);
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
    a.nb_coordinates = c.own;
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
