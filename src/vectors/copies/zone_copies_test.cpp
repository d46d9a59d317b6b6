#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/containers/sets.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::make_vector;

TEST(ZoneCopies, ExtentsOfZonesAndChosenZones) {
  ZONES set;
  for (int i = 0; i < 3; ++i) set.zones.add_zone_to_list(new ZONE);
  set.zones.zone(1).vectors.add_vector_to_list(make_vector({{0, 0}, {1, 2}}));
  set.zones.zone(1).vectors.add_vector_to_list(make_vector({{-3, 5}, {-1, 4}}));
  set.zones.zone(3).vectors.add_vector_to_list(make_vector({{10, -7}, {11, -6}}));
  std::array<double, 4> e{9, 9, 9, 9};
  set.zones.zone(1).get_zone_extent(e[0], e[1], e[2], e[3]);
  EXPECT_EQ(e, (std::array<double, 4>{-3, 1, 0, 5}));
  e = {9, 9, 9, 9};
  set.zones.zone(1).get_zone_extent(e[0], e[1], e[2], e[3], true);  // no vector with values
  EXPECT_EQ(e, (std::array<double, 4>{9, 9, 9, 9}));
  const int32_t chosen[] = {3, 2, 1};  // zone 2 has no vector: skipped
  set.get_selected_zones_extent(e[0], e[1], e[2], e[3], false, chosen);
  EXPECT_EQ(e, (std::array<double, 4>{-3, 11, -7, 5}));
  // An empty choice leaves the outputs as they were; no choice takes every zone.
  e = {9, 9, 9, 9};
  set.get_selected_zones_extent(e[0], e[1], e[2], e[3], false, std::span<const int32_t>{});
  EXPECT_EQ(e, (std::array<double, 4>{9, 9, 9, 9}));
  set.get_selected_zones_extent(e[0], e[1], e[2], e[3]);
  EXPECT_EQ(e, (std::array<double, 4>{-3, 11, -7, 5}));
}

// A vector with values that holds no vector has no point: it gives the box of an empty vector,
// and a zone extent over it is that of the zone's other vectors with values.
TEST(ZoneCopies, ExtentOverAVectorWithValuesWithoutVector) {
  VECTOR_WITH_VALUES bare;
  std::array<double, 4> e{7, 7, 7, 7};
  bare.get_vector_with_values_bounds(e[0], e[1], e[2], e[3]);
  EXPECT_EQ(e, (std::array<double, 4>{1e300, -1e300, 1e300, -1e300}));

  ZONE zone;
  zone.vectors_with_values.add_vector_with_values_to_list(new VECTOR_WITH_VALUES);
  auto* o = new VECTOR_WITH_VALUES;
  o->init_vector_with_values(make_vector({{100, 200}, {110, 190}}), false, true);
  zone.vectors_with_values.add_vector_with_values_to_list(o);
  e = {7, 7, 7, 7};
  zone.get_zone_extent(e[0], e[1], e[2], e[3], true);
  EXPECT_EQ(e, (std::array<double, 4>{100, 110, 190, 200}));
}

TEST(ZoneCopies, CopiesShareTheirObjects) {
  ZONE source;
  source.name = "source";
  source.position = 4;
  for (int k = 0; k < 3; ++k) source.vectors.add_vector_to_list(make_vector({{1.0 * k, 0}}));
  auto* o = new VECTOR_WITH_VALUES;
  o->init_vector_with_values(make_vector({{0, 0}, {10, 0}}), false, true);
  o->values(1).add_parameter("1", "q");
  o->values(2).add_parameter("3", "q");
  source.vectors_with_values.add_vector_with_values_to_list(o);
  {
    ZONE target;
    target.vectors.add_vector_to_list(make_vector({{7, 7}}));  // dropped, and freed with it
    target.ref_count = 5;
    target.copy_zone(source);
    EXPECT_EQ(target.vectors.count, 3);
    EXPECT_EQ(target.vectors_with_values.count, 1);
    EXPECT_EQ(target.name, "source");
    EXPECT_EQ(target.position, 4);
    EXPECT_EQ(target.ref_count, 5);  // its own count
    EXPECT_EQ(source.vectors.vector(2).ref_count, 2);
    source.vectors.vector(2).first_segment->vertex->x = 42.0;
    EXPECT_EQ(target.vectors.vector(2).first_segment->vertex->x, 42.0);
    ZONE chosen;
    const int32_t numbers[] = {3, 1};
    chosen.copy_zone_selection(source, numbers);
    EXPECT_EQ(&chosen.vectors.vector(1), &source.vectors.vector(3));
    EXPECT_EQ(chosen.vectors_with_values.count, 1);
    // Empty lists of numbers choose nothing, where absent lists choose everything.
    ZONE none;
    none.copy_zone_selection(source, std::span<const int32_t>{}, std::span<const int32_t>{});
    EXPECT_EQ(none.vectors.count, 0);
    EXPECT_EQ(none.vectors_with_values.count, 0);
    ZONE all;
    all.copy_zone_selection(source);
    EXPECT_EQ(all.vectors.count, 3);
    EXPECT_EQ(all.vectors_with_values.count, 1);
  }
  EXPECT_EQ(source.vectors.vector(2).ref_count, 1);  // the copies' holds are gone
  EXPECT_EQ(o->nb_holders, 1);
  EXPECT_EQ(o->integrate_vector_values(1), 20.0);

  ZONES a, b;
  a.translx = 3.0;
  a.with_z = true;
  a.zones.add_zone_to_list(new ZONE);
  b.zones.add_zone_to_list(new ZONE);  // dropped, and freed with it
  b.assign_zones(a);
  EXPECT_EQ(&b.zones.zone(1), &a.zones.zone(1));
  EXPECT_EQ(a.zones.zone(1).ref_count, 2);
  EXPECT_EQ(b.translx, 3.0);
  EXPECT_TRUE(b.with_z);
}

TEST(EndPoints, SortedByXThenY) {
  ZONES set;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  zone->vectors.add_vector_to_list(make_vector({{0, 0}, {1, 1}}));
  zone->vectors.add_vector_to_list(make_vector({{1, 1}, {2, 0}}));
  auto* second = new ZONE;
  set.zones.add_zone_to_list(second);
  second->vectors.add_vector_to_list(make_vector({{1, -3}}));  // one vertex: twice
  DYNAMIC_SET_OF_DOUBLE out;
  for (int call = 0; call < 2; ++call) {
    set.sort_vector_end_points(out);
    ASSERT_EQ(out.count, 4);
    ASSERT_EQ(out.members(1).count, 6);
    const auto list = [&](int m) {
      std::vector<double> v;
      for (int32_t i = 1; i <= out.members(m).count; ++i) v.push_back(out.members(m).values(i));
      return v;
    };
    EXPECT_EQ(list(1), (std::vector<double>{0, 1, 1, 1, 1, 2}));
    EXPECT_EQ(list(2), (std::vector<double>{0, -3, -3, 1, 1, 0}));
    EXPECT_EQ(list(3), (std::vector<double>{1, 2, 2, 1, 1, 1}));
    const std::vector<double> j = list(4);
    EXPECT_EQ(j[0], 1);
    EXPECT_EQ(j[5], -2);
    EXPECT_EQ(j[3] + j[4], 1);  // -1 and +2 at (1, 1), in some order
  }
}

// The vectors with values follow the plain vectors of their zone and number from 1 again; x
// values that differ by 1e-12 are no run, so their y order is left as x gives it; an empty set
// gives four empty lists.
TEST(EndPoints, VectorsWithValuesAndExactRuns) {
  struct Case {
    const char* what;
    std::vector<std::array<double, 4>> plain, with_values;  // x1, y1, x2, y2 each
    std::vector<std::vector<double>> want;                  // x, y, zone, signed vector number
  } cases[] = {
      {"with values numbered from 1 after the plain ones",
       {{5, 0, 6, 0}},
       {{3, 1, 4, 1}, {7, 2, 8, 2}},
       {{3, 4, 5, 6, 7, 8}, {1, 1, 0, 0, 2, 2}, {1, 1, 1, 1, 1, 1}, {1, -1, 1, -1, 2, -2}}},
      {"x apart by 1e-12 is no run",
       {{1.0 + 1e-12, 0, 9, 0}, {1.0, 5, 9, 1}},
       {},
       {{1.0, 1.0 + 1e-12, 9, 9}, {5, 0, 0, 1}, {1, 1, 1, 1}, {2, 1, -1, -2}}},
      {"empty set", {}, {}, {{}, {}, {}, {}}},
  };
  for (const auto& c : cases) {
    ZONES set;
    if (!c.plain.empty() || !c.with_values.empty()) {
      auto* zone = new ZONE;
      set.zones.add_zone_to_list(zone);
      for (const auto& v : c.plain)
        zone->vectors.add_vector_to_list(make_vector({{v[0], v[1]}, {v[2], v[3]}}));
      for (const auto& v : c.with_values) {
        auto* o = new VECTOR_WITH_VALUES;
        o->init_vector_with_values(make_vector({{v[0], v[1]}, {v[2], v[3]}}), false, true);
        zone->vectors_with_values.add_vector_with_values_to_list(o);
      }
    }
    DYNAMIC_SET_OF_DOUBLE out;
    set.sort_vector_end_points(out);
    ASSERT_EQ(out.count, 4) << c.what;
    EXPECT_EQ(out.members(1).name, "X") << c.what;
    for (int32_t m = 1; m <= 4; ++m) {
      std::vector<double> got;
      for (int32_t i = 1; i <= out.members(m).count; ++i) got.push_back(out.members(m).values(i));
      EXPECT_EQ(got, c.want[static_cast<size_t>(m - 1)]) << c.what << ", list " << m;
    }
  }
}

}  // namespace
}  // namespace nolt
