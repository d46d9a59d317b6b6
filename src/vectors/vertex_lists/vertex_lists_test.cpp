#include "vectors/vertex_lists/vertex_lists.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace nolt {
namespace {

// A heap vertex with values at (x, y, z) owning its vertex, with one value "id".
VERTEX_WITH_VALUES* point(double x, double y, double z, const std::string& id) {
  auto* v = new VERTEX;
  v->set_vertex(x, y, z);
  auto* o = new VERTEX_WITH_VALUES;
  o->init_vertex_with_values(v, true, true);
  o->values(1).add_parameter(id, "id");
  return o;
}

std::string id_of(const VERTEX_WITH_VALUES& o) { return o.values(1).params(1).value; }

TEST(VerticesWithValues, BoundsSortAndRelease) {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
  list.add_vertex_with_values_to_list(point(1, 5, -2, "a"));
  list.add_vertex_with_values_to_list(point(0, 2, 7, "b"));
  list.add_vertex_with_values_to_list(point(1, 3, 1, "c"));
  list.items(3)->values(1).add_parameter("extra", "more");  // value sets of other sizes move whole
  double b[6];
  get_vertex_with_values_list_bounds(list, b[0], b[1], b[2], b[3], b[4], b[5]);
  EXPECT_EQ(std::vector<double>(b, b + 6), std::vector<double>({0, 1, 2, 5, -2, 7}));

  std::vector<VERTEX_WITH_VALUES*> objects{list.items(1), list.items(2), list.items(3)};
  std::vector<VERTEX*> vertices{objects[0]->vertex, objects[1]->vertex, objects[2]->vertex};
  vertices[0]->use_count = 4;  // shared with records elsewhere
  sort_vertices_with_values(list);
  const std::vector<std::pair<double, double>> xy{{0, 2}, {1, 3}, {1, 5}};
  const std::vector<std::string> ids{"b", "c", "a"};
  for (int32_t k = 1; k <= 3; ++k) {
    const VERTEX_WITH_VALUES& o = list.vertex_with_values(k);
    EXPECT_EQ(&o, objects[k - 1]);  // the references stay, the content moves
    EXPECT_EQ(o.vertex, vertices[k - 1]);
    EXPECT_EQ(o.vertex->x, xy[k - 1].first);
    EXPECT_EQ(o.vertex->y, xy[k - 1].second);
    EXPECT_EQ(id_of(o), ids[k - 1]);
  }
  EXPECT_EQ(list.items(2)->values(1).count, 2);
  EXPECT_EQ(list.items(1)->vertex->z, 7.0);
  EXPECT_EQ(vertices[0]->use_count, 4);
  vertices[0]->use_count = 0;

  // A vertex with values another list still holds survives the release.
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES other;
  other.add_vertex_with_values_to_list(list.items(1));
  ++list.items(1)->nb_holders;
  deallocate_vertices_with_values(list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(id_of(other.vertex_with_values(1)), "b");
  deallocate_vertices_with_values(other);
}

TEST(VerticesWithValues, BoundsPassOverCoordinatesThatAreNoNumber) {
  // A NaN coordinate widens no extent, wherever it stands in the list, the first vertex too.
  const double nan = std::nan("");
  struct Case {
    std::vector<std::array<double, 3>> points;
    std::array<double, 6> bounds;  // x min, x max, y min, y max, z min, z max
  };
  const Case cases[] = {
      {{{nan, 5, -2}, {0, 2, 7}, {1, nan, 1}}, {0, 1, 2, 5, -2, 7}},
      {{{0, 2, 7}, {nan, 5, -2}, {1, nan, 1}}, {0, 1, 2, 5, -2, 7}},
      {{{nan, nan, nan}, {3, 4, 5}}, {3, 3, 4, 4, 5, 5}},
      {{{2, 3, 4}}, {2, 2, 3, 3, 4, 4}},
  };
  for (const Case& c : cases) {
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
    for (const auto& p : c.points) list.add_vertex_with_values_to_list(point(p[0], p[1], p[2], "p"));
    double b[6];
    get_vertex_with_values_list_bounds(list, b[0], b[1], b[2], b[3], b[4], b[5]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(b[k], c.bounds[k]) << "bound " << k;
    deallocate_vertices_with_values(list);
  }
}

TEST(VertexLists, SortByIntegerParts) {
  std::vector<VERTEX> v(4);
  v[0].set_vertex(2.2, 3.0, 1.0);
  v[0].name = "p";
  v[1].set_vertex(2.7, 1.0, 2.0);
  v[1].name = "q";
  v[2].set_vertex(-0.5, 9.0);
  v[3].set_vertex(1.9, -4.0);
  for (auto& x : v) {
    x.id = 9;
    x.use_count = 2;
    x.mark = 5;
  }
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  for (auto& x : v) list.add_vertex_to_list(x);
  sort_vertex_list(list);
  // -0.5 truncates to 0, below 1.9 (1) and the two of integer x 2 ordered by integer y.
  const std::vector<double> xs{-0.5, 1.9, 2.7, 2.2};
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(list.vertex(k).x, xs[k - 1]) << k;
    EXPECT_EQ(list.vertex(k).id, 0);
    EXPECT_EQ(list.vertex(k).use_count, 2);
    EXPECT_EQ(list.vertex(k).mark, 5);
    EXPECT_EQ(&list.vertex(k), &v[k - 1]);
  }
  EXPECT_EQ(list.vertex(3).name, "q");
  EXPECT_EQ(list.vertex(3).z, 2.0);
  EXPECT_EQ(list.vertex(1).nb_coords, 2);

  // Integer parts beyond 32 bits keep their side of the range instead of wrapping.
  std::vector<VERTEX> far(3);
  far[0].set_vertex(3e9, 0.0);
  far[1].set_vertex(1.0, 0.0);
  far[2].set_vertex(-3e9, 0.0);
  DYNAMIC_LIST_OF_VERTEX far_list;
  far_list.init_vertex_list();
  for (auto& x : far) far_list.add_vertex_to_list(x);
  sort_vertex_list(far_list);
  EXPECT_EQ(far_list.vertex(1).x, -3e9);
  EXPECT_EQ(far_list.vertex(2).x, 1.0);
  EXPECT_EQ(far_list.vertex(3).x, 3e9);
}

TEST(ListSets, GrowthInitialisationAndCopies) {
  VERTEX a, b;
  DYNAMIC_SET_OF_VERTEX set;
  set.init_vertex_list_set();
  set.grow_vertex_list_set(3);
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(set.capacity, 10);
  set.init_vertex_list_set();
  EXPECT_EQ(set.count, 0);
  set.add_vertex_list_to_set();
  EXPECT_EQ(set.count, 1);
  EXPECT_EQ(set.members(1).increment, 1024);
  EXPECT_EQ(set.members(1).count, 0);
  for (int32_t k = 2; k <= 10; ++k) set.add_vertex_list_to_set();
  set.members(1).add_vertex_to_list(a);
  set.members(10).add_vertex_to_list(b);
  set.count = 10;
  set.grow_vertex_list_set(15);
  EXPECT_EQ(set.capacity, 25);
  EXPECT_EQ(set.count, 25);
  EXPECT_EQ(&set.members(1).vertex(1), &a);
  EXPECT_EQ(&set.members(10).vertex(1), &b);
  EXPECT_EQ(set.members(11).count, 0);
  EXPECT_EQ(set.members(25).items.size(), 0);
  set.free_vertex_list_set();
  EXPECT_EQ(set.members.size(), 0);
  set.free_vertex_list_set();  // nothing left to release
  {
    // Freeing keeps the count and the capacity; a member added within that capacity gets
    // storage again instead of landing beyond the released array.
    DYNAMIC_SET_OF_VERTEX freed;
    freed.init_vertex_list_set();
    freed.grow_vertex_list_set(3);
    freed.free_vertex_list_set();
    EXPECT_EQ(freed.count, 3);
    EXPECT_EQ(freed.capacity, 10);
    freed.add_vertex_list_to_set();
    EXPECT_EQ(freed.count, 4);
    EXPECT_EQ(freed.capacity, 10);
    ASSERT_EQ(freed.members.size(), 10);
    EXPECT_EQ(freed.members(4).increment, 1024);
    EXPECT_EQ(freed.members(4).count, 0);
  }

  DYNAMIC_SET_OF_VERTEX_WITH_VALUES s;
  s.init_vertex_with_values_list_set();
  s.grow_vertex_with_values_list_set(3);
  EXPECT_EQ(s.capacity, 10);
  s.init_vertex_with_values_list_set();
  s.init_vertex_with_values_list_set();
  EXPECT_EQ(s.count, 0);
  s.add_vertex_with_values_list_to_set();
  EXPECT_EQ(s.members(1).increment, 1024);
  EXPECT_EQ(s.members(2).increment, 0);  // default member: no storage, increment 0
  s.members(1).add_vertex_with_values_to_list(point(1, 2, 3, "x"));
  {
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES copy;
    copy.assign_vertex_with_values_list_set(s);
    EXPECT_EQ(copy.count, 1);
    EXPECT_EQ(copy.capacity, s.capacity);
    EXPECT_EQ(copy.members(1).items(1), s.members(1).items(1));  // shared, not duplicated
  }  // the copy's release leaves the shared point to s
  EXPECT_EQ(id_of(s.members(1).vertex_with_values(1)), "x");
  {
    // A set freed and grown again allocates its members anew.
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES again;
    again.init_vertex_with_values_list_set();
    again.add_vertex_with_values_list_to_set();
    again.free_vertex_with_values_list_set();
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(again.capacity, 0);
    again.add_vertex_with_values_list_to_set();
    ASSERT_EQ(again.count, 1);
    EXPECT_EQ(again.members(1).increment, 1024);
  }
}

}  // namespace
}  // namespace nolt
