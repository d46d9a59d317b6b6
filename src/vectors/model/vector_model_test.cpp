#include "vectors/model/vector_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::make_vector;
using test::ProbeVector;
using test::records_of;

TEST(VectorModel, NewObjectsStartFromTheirDefaults) {
  const SEGMENT_PTR r;
  EXPECT_TRUE(r.edge_valid);
  EXPECT_EQ(r.removed, 0);
  EXPECT_EQ(r.zone_number, 1);
  const VECTOR v;
  EXPECT_EQ(v.name, "vector");
  EXPECT_TRUE(v.used);
  EXPECT_EQ(v.area, -9999.0);
  EXPECT_EQ(v.level, -9999);
  EXPECT_EQ(v.style.width, 1);
  EXPECT_EQ(v.legend.legend_text, "...");
  EXPECT_EQ(v.legend.legend_code, 5);
  EXPECT_EQ(v.legend.font_name, "arial");
  EXPECT_EQ(v.legend.font_size, 10);
  const ZONE z;
  EXPECT_EQ(z.name, "zone");
  EXPECT_TRUE(z.in_use);
  EXPECT_EQ(z.vectors.increment, 100);
  const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES vertices;
  EXPECT_EQ(vertices.increment, 1024);
}

TEST(VectorModel, InitResetsAttributesAndKeepsIdentity) {
  std::unique_ptr<VECTOR> v(make_vector({{0, 0}, {1, 0}}));
  v->name = "kept";
  v->position = 4;
  v->closed = true;
  v->tag = 3;
  v->used = false;
  v->area = 2.0;
  v->aux_value = 9;
  v->rotation = 1;
  v->style.color.packed = 0x00ff00;
  v->style.color.unpack_rgb();
  v->style.width = 7;
  v->style.display_flag_4 = true;
  v->legend.legend_text = "x";
  v->legend.font_name = "courier";
  v->legend.legend_color.packed = 3;
  SEGMENT_PTR* first = v->first_segment;
  v->init_vector();
  EXPECT_EQ(v->nb_vertices, 0);
  EXPECT_EQ(v->nb_segments, 0);
  EXPECT_FALSE(v->closed);
  EXPECT_EQ(v->tag, 0);
  EXPECT_TRUE(v->used);
  EXPECT_EQ(v->area, -9999.0);
  EXPECT_EQ(v->aux_value, 0);
  EXPECT_EQ(v->rotation, 0);
  EXPECT_EQ(v->style.color.packed, 0);
  EXPECT_EQ(v->style.color.green, 0);
  EXPECT_EQ(v->style.width, 1);
  EXPECT_FALSE(v->style.display_flag_4);
  EXPECT_EQ(v->legend.legend_text, "...");
  EXPECT_EQ(v->legend.font_name, "arial");
  EXPECT_EQ(v->legend.legend_color.packed, 0);
  EXPECT_EQ(v->name, "kept");
  EXPECT_EQ(v->position, 4);
  EXPECT_EQ(v->first_segment, first);
  v->nb_vertices = 2;  // the records are still the vector's: let it free them
}

TEST(VectorModel, CopyAttributesSetsClosedWithoutARing) {
  std::unique_ptr<VECTOR> ring(make_vector({{0, 0}, {1, 0}, {1, 1}}, true));
  ring->tag = 5;
  ring->legend.legend_value_2 = 2.5;
  ring->name = "ring";
  ring->area = 3.0;
  std::unique_ptr<VECTOR> open(make_vector({{0, 0}, {1, 0}}));
  open->copy_vector_attributes(*ring);
  EXPECT_TRUE(open->closed);
  EXPECT_EQ(open->last_segment->next, nullptr);
  EXPECT_EQ(open->nb_segments, 1);
  EXPECT_EQ(open->tag, 5);
  EXPECT_EQ(open->legend.legend_value_2, 2.5);
  EXPECT_EQ(open->name, "vector");
  EXPECT_EQ(open->area, -9999.0);
}

TEST(VectorModel, BoundsAndEndNodes) {
  VECTOR empty;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  empty.get_vector_bounds(x0, x1, y0, y1);
  EXPECT_EQ(x0, 1e300);
  EXPECT_EQ(y0, 1e300);
  EXPECT_EQ(x1, -1e300);
  EXPECT_EQ(y1, -1e300);
  std::unique_ptr<VECTOR> v(make_vector({{2, -1}, {-3, 4}, {1, 1}}, true));
  v->get_vector_bounds(x0, x1, y0, y1);
  EXPECT_EQ(x0, -3.0);
  EXPECT_EQ(x1, 2.0);
  EXPECT_EQ(y0, -1.0);
  EXPECT_EQ(y1, 4.0);

  TREE_NODE n1, n2, n3;
  // Two junctions of different trees may share their position in their own node lists.
  TREE_NODE other_tree_n1, other_tree_n2;
  n1.position = other_tree_n1.position = 1;
  n2.position = other_tree_n2.position = 2;
  struct Case {
    const char* what;
    TREE_NODE *a1, *a2, *b1, *b2;
    bool want;
  } cases[] = {
      {"same direction", &n1, &n2, &n1, &n2, true},
      {"opposite direction", &n1, &n2, &n2, &n1, true},
      {"one different node", &n1, &n2, &n1, &n3, false},
      {"one node unset", &n1, nullptr, &n1, nullptr, false},
      {"other unset", &n1, &n2, &n1, nullptr, false},
      {"nodes of another tree at the same positions", &n1, &n2, &other_tree_n1, &other_tree_n2,
       false},
  };
  for (const auto& c : cases) {
    VECTOR a, b;
    a.start_node = c.a1, a.end_node = c.a2, b.start_node = c.b1, b.end_node = c.b2;
    EXPECT_EQ(a.have_same_end_nodes(b), c.want) << c.what;
  }
}

TEST(VectorLists, GrowthCountsAndRenumbering) {
  DYNAMIC_LIST_OF_VECTOR list;
  list.init_vector_list();
  EXPECT_EQ(list.capacity, 0);
  list.grow_vector_list(0);
  EXPECT_EQ(list.count, 0);
  std::vector<VECTOR*> made;
  for (int k = 0; k < 101; ++k) {
    made.push_back(new VECTOR);
    made.back()->position = 50;
    list.add_vector_to_list(made.back());
  }
  EXPECT_EQ(list.count, 101);
  EXPECT_EQ(list.capacity, 200);
  list.renumber_vector_list();
  for (int k = 0; k < 101; ++k) {
    EXPECT_EQ(&list.vector(k + 1), made[static_cast<size_t>(k)]);
    EXPECT_EQ(made[static_cast<size_t>(k)]->position, k + 1);
    EXPECT_EQ(made[static_cast<size_t>(k)]->ref_count, 1);
  }
  list.grow_vector_list(300);
  EXPECT_EQ(list.capacity, 500);
  EXPECT_EQ(&list.vector(101), made.back());

  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES with_values;
  with_values.init_vector_with_values_list();
  auto* o = new VECTOR_WITH_VALUES;
  o->init_vector_with_values(new VECTOR, true, true);
  with_values.add_vector_with_values_to_list(o);
  with_values.renumber_vector_with_values_list();
  EXPECT_EQ(o->vector->position, 1);
  EXPECT_EQ(o->nb_holders, 1);
}

TEST(VectorLists, RenumberingOfEveryListKindAndItsSecondName) {
  // Vertices with values: each held vertex takes its slot number as id.
  VERTEX p1, p2, p3;
  VERTEX_WITH_VALUES w1, w2, w3;
  w1.init_vertex_with_values(&p1, true);
  w2.init_vertex_with_values(&p2, true);
  w3.init_vertex_with_values(&p3, true);
  for (bool second_name : {false, true}) {
    p1.id = p2.id = p3.id = 40;
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES points;
    points.init_vertex_with_values_list();
    points.add_vertex_with_values_to_list(&w3);
    points.add_vertex_with_values_to_list(&w1);
    points.add_vertex_with_values_to_list(&w2);
    if (second_name) {
      points.reverse_vertex_with_values_list();
    } else {
      points.renumber_vertex_with_values_list();
    }
    EXPECT_EQ((std::vector<int32_t>{p3.id, p1.id, p2.id}), (std::vector<int32_t>{1, 2, 3}))
        << second_name;
  }
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES none;
  none.renumber_vertex_with_values_list();  // empty: nothing
  EXPECT_EQ(none.count, 0);

  // Plain vertices, vectors and vectors with values, renumbered under either name.
  for (bool second_name : {false, true}) {
    VERTEX a, b;
    a.id = b.id = 9;
    DYNAMIC_LIST_OF_VERTEX vertices;
    vertices.init_vertex_list();
    vertices.add_vertex_to_list(b);
    vertices.add_vertex_to_list(a);
    DYNAMIC_LIST_OF_VECTOR vectors;
    vectors.init_vector_list();
    auto* v = new VECTOR;
    v->position = 7;
    vectors.add_vector_to_list(new VECTOR);
    vectors.add_vector_to_list(v);
    DYNAMIC_LIST_OF_VECTOR_WITH_VALUES with_values;
    with_values.init_vector_with_values_list();
    auto* o = new VECTOR_WITH_VALUES;
    o->init_vector_with_values(new VECTOR, true, true);
    o->vector->position = 7;
    with_values.add_vector_with_values_to_list(o);
    if (second_name) {
      vertices.reverse_vertex_list();
      vectors.reverse_vector_list();
      with_values.reverse_vector_with_values_list();
    } else {
      vertices.renumber_vertex_list();
      vectors.renumber_vector_list();
      with_values.renumber_vector_with_values_list();
    }
    EXPECT_EQ(b.id, 1) << second_name;
    EXPECT_EQ(a.id, 2) << second_name;
    EXPECT_EQ(v->position, 2) << second_name;
    EXPECT_EQ(o->vector->position, 1) << second_name;
    vertices.deallocate_vertex_list();
  }
}

TEST(VectorLists, TheLastHolderFreesAVector) {
  bool freed = false;
  auto* v = new ProbeVector(freed);
  {
    DYNAMIC_LIST_OF_VECTOR a;
    {
      DYNAMIC_LIST_OF_VECTOR b;
      a.add_vector_to_list(v);
      b.add_vector_to_list(v);
      EXPECT_EQ(v->ref_count, 2);
    }
    EXPECT_FALSE(freed);
    EXPECT_EQ(v->ref_count, 1);
  }
  EXPECT_TRUE(freed);
}

// A zone of one plain vector, and a second zone.
struct ZoneFixture : ::testing::Test {
  bool freed = false;
};

TEST_F(ZoneFixture, AZoneHeldByTwoSetsOutlivesTheFirst) {
  auto* zone = new ZONE;
  zone->vectors.add_vector_to_list(new ProbeVector(freed));
  auto first = std::make_unique<ZONES>();
  auto second = std::make_unique<ZONES>();
  first->zones.add_zone_to_list(zone);
  second->zones.add_zone_to_list(zone);
  EXPECT_EQ(zone->ref_count, 2);
  first.reset();
  EXPECT_FALSE(freed);
  EXPECT_EQ(zone->ref_count, 1);
  EXPECT_EQ(zone->vectors.count, 1);
  second.reset();
  EXPECT_TRUE(freed);  // the plain vector went with its last zone
}

TEST_F(ZoneFixture, AVectorWithValuesHeldElsewhereSurvivesItsZone) {
  bool other_freed = false;
  auto* kept = new VECTOR_WITH_VALUES;
  kept->init_vector_with_values(new ProbeVector(freed), true);
  auto* dropped = new VECTOR_WITH_VALUES;
  dropped->init_vector_with_values(new ProbeVector(other_freed), true);
  TREE_NODE node;
  dropped->vector->start_node = &node;
  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES elsewhere;
  elsewhere.add_vector_with_values_to_list(kept);
  {
    ZONES set;
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    zone->vectors_with_values.add_vector_with_values_to_list(kept);
    zone->vectors_with_values.add_vector_with_values_to_list(dropped);
    zone->finalize_zone();
    EXPECT_EQ(zone->vectors_with_values.count, 0);
    EXPECT_EQ(zone->parent, nullptr);
  }
  EXPECT_TRUE(other_freed);
  EXPECT_FALSE(freed);
  EXPECT_EQ(kept->nb_holders, 1);
  EXPECT_NE(kept->vector, nullptr);
}

TEST_F(ZoneFixture, FinalizeDoesNothingWhileTheZoneIsShared) {
  ZONES a, b;
  auto* zone = new ZONE;
  zone->vectors.add_vector_to_list(new ProbeVector(freed));
  a.zones.add_zone_to_list(zone);
  b.zones.add_zone_to_list(zone);
  zone->finalize_zone();
  EXPECT_EQ(zone->vectors.count, 1);
  EXPECT_FALSE(freed);
}

TEST_F(ZoneFixture, MirroredVectorsAreFreedOnce) {
  bool second_freed = false;
  {
    ZONE zone;
    for (bool* flag : {&freed, &second_freed}) {
      auto* o = new VECTOR_WITH_VALUES;
      o->init_vector_with_values(new ProbeVector(*flag), true);
      zone.vectors_with_values.add_vector_with_values_to_list(o);
    }
    zone.mirror_values_vectors();
    EXPECT_EQ(zone.vectors.count, 2);
    EXPECT_EQ(&zone.vectors.vector(2), zone.vectors_with_values.vector_with_values(2).vector);
    EXPECT_EQ(zone.vectors.vector(1).ref_count, 1);
    zone.mirror_values_vectors();  // again: the previous references are dropped, not freed
    EXPECT_EQ(zone.vectors.count, 2);
    EXPECT_FALSE(freed);
  }
  EXPECT_TRUE(freed);
  EXPECT_TRUE(second_freed);
}

TEST(Zones, CopyHeaderAndSwap) {
  ZONE source;
  source.name = "source";
  source.position = 3;
  source.in_use = false;
  source.vectors.add_vector_to_list(new VECTOR);
  ZONE zone;
  zone.vectors.add_vector_to_list(new VECTOR);
  zone.ref_count = 4;
  zone.copy_zone_header(source);
  EXPECT_EQ(zone.vectors.count, 0);
  EXPECT_EQ(zone.vectors.increment, 100);
  EXPECT_EQ(zone.name, "source");
  EXPECT_EQ(zone.position, 3);
  EXPECT_FALSE(zone.in_use);
  EXPECT_EQ(zone.ref_count, 0);

  ZONE z;
  VECTOR* v[3];
  for (auto& p : v) z.vectors.add_vector_to_list(p = new VECTOR);
  z.swap_zone_vectors(1, 3);
  EXPECT_EQ(&z.vectors.vector(1), v[2]);
  EXPECT_EQ(&z.vectors.vector(3), v[0]);
  EXPECT_EQ(v[2]->position, 1);
  EXPECT_EQ(v[0]->position, 3);
  z.swap_zone_vectors(1, 9);  // outside the list: nothing
  EXPECT_EQ(&z.vectors.vector(1), v[2]);

  // Without plain vectors the vectors with values are swapped by default.
  ZONE w;
  VECTOR_WITH_VALUES* o[2];
  for (auto& p : o) {
    p = new VECTOR_WITH_VALUES;
    p->init_vector_with_values(new VECTOR, true, true);
    w.vectors_with_values.add_vector_with_values_to_list(p);
  }
  w.swap_zone_vectors(1, 2);
  EXPECT_EQ(&w.vectors_with_values.vector_with_values(1), o[1]);
  EXPECT_EQ(o[1]->vector->position, 1);
  EXPECT_EQ(o[0]->vector->position, 2);
}

TEST(Zones, TranslateMovesEachDistinctVertexOnce) {
  ZONES set;
  set.translx = 10.0;
  set.transly = 20.0;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  VECTOR* a = make_vector({{1, 1}, {2, 2}});
  auto* b = new VECTOR;
  b->add_vertex_to_vector(*a->last_segment->vertex);  // shared with a
  b->add_point_to_vector(3.0, 3.0);
  zone->vectors.add_vector_to_list(a);
  zone->vectors.add_vector_to_list(b);
  zone->vectors.add_vector_to_list(b);  // the same vector twice
  auto* second = new ZONE;
  set.zones.add_zone_to_list(second);
  auto* o = new VECTOR_WITH_VALUES;
  o->init_vector_with_values(make_vector({{5, 5}}), true, true);
  second->vectors_with_values.add_vector_with_values_to_list(o);

  set.translate_zones(10.0, 20.0);  // the current translation: nothing moves
  EXPECT_EQ(a->first_segment->vertex->x, 1.0);
  set.translate_zones(9.0, 18.0, 1.0);
  EXPECT_EQ(set.translx, 9.0);
  EXPECT_EQ(set.translz, 1.0);
  EXPECT_EQ(a->first_segment->vertex->x, 2.0);
  EXPECT_EQ(a->first_segment->vertex->y, 3.0);
  EXPECT_EQ(a->first_segment->vertex->z, -1.0);
  EXPECT_EQ(a->last_segment->vertex->x, 3.0);  // shared: moved once
  EXPECT_EQ(b->last_segment->vertex->x, 4.0);
  EXPECT_EQ(o->vector->first_segment->vertex->x, 6.0);  // vectors with values move as well
}

TEST(ValuesObjects, InitAssignAndCopy) {
  auto* geometry = make_vector({{0, 0}, {1, 0}, {2, 0}});
  geometry->tag = 6;
  VECTOR_WITH_VALUES source;
  source.init_vector_with_values(geometry, false, true);
  ASSERT_EQ(source.values.size(), 3);
  EXPECT_EQ(source.values(2).increment, 10);
  source.values(1).add_parameter("4.5", "depth");
  source.values(3).add_parameter("b", "kind");

  VECTOR_WITH_VALUES assigned;
  assigned.init_vector_with_values(new VECTOR, true, true);
  assigned.assign_vector_with_values(source);
  EXPECT_EQ(assigned.vector->tag, 6);
  EXPECT_FALSE(assigned.one_set);
  ASSERT_EQ(assigned.values.size(), 3);
  EXPECT_EQ(assigned.values(3).get_text_by_name("kind"), "b");

  {
    // A copy designates the source's vector and its first value set; freeing it leaves the
    // source's vector alone.
    VECTOR_WITH_VALUES copy;
    copy.values.allocate(1);
    copy.copy_vector_with_values(source);
    EXPECT_EQ(copy.vector, geometry);
    EXPECT_TRUE(copy.owns_vector);
    ASSERT_EQ(copy.values.size(), 3);
    EXPECT_EQ(copy.values(1).get_text_by_name("depth"), "4.5");
    EXPECT_EQ(copy.values(3).count, 0);
  }
  EXPECT_EQ(source.vector->nb_vertices, 3);

  VERTEX_WITH_VALUES point;
  point.init_vertex_with_values(new VERTEX, false, true);
  EXPECT_EQ(point.values.size(), 1);
  EXPECT_EQ(point.values(1).increment, 10);

  // A vertex that its owner releases while a record still holds it goes with that record.
  auto held = std::make_unique<VECTOR>();
  {
    VERTEX_WITH_VALUES owner;
    owner.init_vertex_with_values(new VERTEX, true, true);
    held->add_vertex_to_vector(*owner.vertex);
  }
  EXPECT_TRUE(held->first_segment->vertex->owned_by_records);
  double x0, x1, y0, y1;
  VECTOR_WITH_VALUES bounded;
  bounded.init_vector_with_values(make_vector({{1, 2}, {3, -4}}), true, true);
  bounded.get_vector_with_values_bounds(x0, x1, y0, y1);
  EXPECT_EQ((std::array<double, 4>{x0, x1, y0, y1}), (std::array<double, 4>{1, 3, -4, 2}));
}

}  // namespace
}  // namespace nolt
