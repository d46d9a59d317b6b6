#include "vectors/copies/zone_set_copies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::make_vector;

ZONE* add_zone(ZONES& set) {
  auto* z = new ZONE;
  z->parent = &set;
  set.zones.add_zone_to_list(z);
  return z;
}

void add_with_values(ZONE& zone, VECTOR* v) {
  auto* o = new VECTOR_WITH_VALUES;
  o->init_vector_with_values(v, true, true);
  zone.vectors_with_values.add_vector_with_values_to_list(o);
}

TEST(CopyZones, ExplodesEveryZoneIntoATreeSetWithoutTrees) {
  ZONES empty;
  EXPECT_EQ(copy_zones(empty)->zones.count, 0);

  ZONES set;
  add_zone(set)->vectors.add_vector_to_list(make_vector({{0, 0}, {1, 0}, {1, 1}}));
  add_zone(set);
  add_with_values(*add_zone(set), make_vector({{5, 5}, {6, 5}}));
  std::unique_ptr<TREE_ZONES> copy = copy_zones(set);
  ASSERT_EQ(copy->zones.count, 3);
  EXPECT_EQ(copy->nb_trees, 0);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(copy->zones.zone(i).parent, copy.get());
    EXPECT_EQ(copy->zones.zone(i).ref_count, 1);
  }
  EXPECT_EQ(copy->zones.zone(1).vectors.count, 2);  // one two-point piece per segment
  EXPECT_EQ(copy->zones.zone(3).vectors_with_values.count, 1);
  EXPECT_NE(copy->zones.zone(1).vectors.items(1), set.zones.zone(1).vectors.items(1));
}

TEST(CheckZoneVectorKinds, SaysWhichListTheSetUses) {
  struct Case {
    int plain, with_values;
    bool expected, reported;
  };
  for (const Case& c : std::vector<Case>{{0, 0, false, false},
                                         {2, 0, false, false},
                                         {0, 2, true, false},
                                         {3, 3, false, true},
                                         {2, 3, true, true}}) {
    SCOPED_TRACE(std::to_string(c.plain) + " plain, " + std::to_string(c.with_values));
    ZONES set;
    ZONE* z = add_zone(set);
    for (int k = 0; k < c.plain; ++k) z->vectors.add_vector_to_list(make_vector({{0, 0}}));
    ZONE* w = add_zone(set);
    for (int k = 0; k < c.with_values; ++k) add_with_values(*w, make_vector({{0, 0}}));
    ConsoleCapture capture;
    EXPECT_EQ(check_zone_vector_kinds(set), c.expected);
    EXPECT_EQ(
        capture.text(),
        c.reported ? " La zone contient a la fois des vector et des vector_with_values\n" : "");
  }
}

TEST(UnflagDuplicateVectors, OnlyTheLastOfAGroupKeepsItsFlag) {
  ZONES set;
  ZONE* a = add_zone(set);
  ZONE* b = add_zone(set);
  VECTOR* v1 = make_vector({{0, 0}, {1, 0}, {7, 7}});
  VECTOR* v2 = make_vector({{1, 0}, {0, 0}});  // reversed
  VECTOR* v3 = make_vector({{0, 0}, {1, 0}});
  VECTOR* v4 = make_vector({{0, 0}, {1 + 5e-9, 0}});  // same within 1e-8
  VECTOR* v5 = make_vector({{0, 0}, {1 + 2e-8, 0}});  // not the same
  VECTOR* v6 = make_vector({{3, 3}, {4, 4}});
  a->vectors.add_vector_to_list(v1);
  a->vectors.add_vector_to_list(v2);
  b->vectors.add_vector_to_list(v3);
  b->vectors.add_vector_to_list(v6);
  a->vectors.add_vector_to_list(v4);
  b->vectors.add_vector_to_list(v5);
  unflag_duplicate_vectors(set, false);
  // Zone order: v1, v2, v4 (zone 1), then v3, v6, v5: v3 is the last of the group.
  EXPECT_FALSE(v1->used);
  EXPECT_FALSE(v2->used);
  EXPECT_FALSE(v4->used);
  EXPECT_TRUE(v3->used);
  EXPECT_TRUE(v5->used);
  EXPECT_TRUE(v6->used);
}

TEST(UnflagDuplicateVectors, CoordinatesOfAnySizeAreCompared) {
  // First segments far from the origin are duplicates as near ones are; a NaN matches nothing.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ZONES set;
  ZONE* a = add_zone(set);
  VECTOR* far1 = make_vector({{4e13, 1}, {4e13 + 1, 1}});
  VECTOR* far2 = make_vector({{4e13 + 1, 1}, {4e13, 1}});
  VECTOR* odd1 = make_vector({{nan, 0}, {1, 0}});
  VECTOR* odd2 = make_vector({{nan, 0}, {1, 0}});
  for (VECTOR* v : {far1, far2, odd1, odd2}) a->vectors.add_vector_to_list(v);
  unflag_duplicate_vectors(set, false);
  EXPECT_FALSE(far1->used);
  EXPECT_TRUE(far2->used);
  EXPECT_TRUE(odd1->used);
  EXPECT_TRUE(odd2->used);
}

TEST(UnflagDuplicateVectors, AgreesWithTheTestOfEachVectorInTurn) {
  // Many short segments on a small lattice, some with a third coordinate or one coordinate.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> at(0, 3), dim(1, 3);
  for (const bool with_values : {false, true}) {
    ZONES set, reference;
    for (int zone = 0; zone < 4; ++zone) {
      ZONE* z = add_zone(set);
      ZONE* r = add_zone(reference);
      for (int k = 0; k < 30; ++k) {
        const double x0 = at(rng), y0 = at(rng), x1 = at(rng), y1 = at(rng), z0 = at(rng);
        const int d = dim(rng);
        auto make = [&] {
          auto* v = new VECTOR;
          v->add_point_to_vector(x0, y0, z0);
          v->add_point_to_vector(x1, y1, z0);
          v->first_segment->vertex->nb_coords = static_cast<int8_t>(d);
          return v;
        };
        if (with_values) {
          add_with_values(*z, make());
          add_with_values(*r, make());
        } else {
          z->vectors.add_vector_to_list(make());
          r->vectors.add_vector_to_list(make());
        }
      }
    }
    unflag_duplicate_vectors(set, with_values);
    int kept = 0;
    for (int32_t i = 1; i <= 4; ++i) {
      for (int32_t j = 1; j <= 30; ++j) {
        auto vector = [&](ZONES& s) -> VECTOR& {
          return with_values ? *s.zones.zone(i).vectors_with_values.vector_with_values(j).vector
                             : s.zones.zone(i).vectors.vector(j);
        };
        VECTOR& r = vector(reference);
        r.used = is_vector_first_segment_unique(reference, i, j, with_values);
        EXPECT_EQ(vector(set).used, r.used) << i << " " << j;
        kept += r.used;
      }
    }
    EXPECT_GT(kept, 5);
    EXPECT_LT(kept, 100);
  }
}

TEST(NearestVertex, FirstMetWinsTiesAndPlainVectorsComeFirst) {
  std::unique_ptr<VECTOR> v(make_vector({{0, 0}, {2, 0}, {4, 0}}));
  double d = 0.0;
  EXPECT_EQ(nearest_vertex_of_vector(*v, 1.0, 0.0, nullptr, nullptr, &d), v->first_segment->vertex);
  EXPECT_DOUBLE_EQ(d, 1.0);
  // From the second record on, and with x only.
  EXPECT_EQ(nearest_vertex_of_vector(*v, 3.0, std::nullopt, v->first_segment->next),
            v->first_segment->next->vertex);
  EXPECT_EQ(nearest_vertex_of_vector(*v, 3.9, 100.0), v->last_segment->vertex);
  // Every vertex of a ring is a candidate, the last one before the first included.
  std::unique_ptr<VECTOR> ring(make_vector({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true));
  const VERTEX* last_of_ring = ring->first_segment->previous->vertex;
  EXPECT_EQ(nearest_vertex_of_vector(*ring, 4.1, 4.2, nullptr, nullptr, &d),
            ring->first_segment->next->next->vertex);
  EXPECT_NEAR(d, std::hypot(0.1, 0.2), 1e-12);
  EXPECT_EQ(nearest_vertex_of_vector(*ring, -0.5, 3.0), last_of_ring);
  EXPECT_EQ(nearest_vertex_of_vector(*ring, 0.1, -0.1), ring->first_segment->vertex);

  ZONES set;
  EXPECT_EQ(find_nearest_vertex_in_zones(set, 0.0, 0.0), nullptr);
  ZONE* both = add_zone(set);
  VECTOR* plain = make_vector({{10, 0}, {20, 0}});
  both->vectors.add_vector_to_list(plain);
  add_with_values(*both, make_vector({{0, 0}, {1, 0}}));
  ZONE* values_only = add_zone(set);
  VECTOR* far = make_vector({{5, 5}, {6, 6}});
  add_with_values(*values_only, far);
  // (0, 0) lies on a vector with values of zone 1, which only its plain vector answers for.
  EXPECT_EQ(find_nearest_vertex_in_zones(set, 0.0, 0.0), far->first_segment->vertex);
  EXPECT_EQ(find_nearest_vertex_in_zones(set, 11.0), plain->first_segment->vertex);
}

}  // namespace
}  // namespace nolt
