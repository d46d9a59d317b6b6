#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "network/tools/value_lookup.hpp"
#include "network/tools/tree_layer_fixture.hpp"
#include "network/tools/value_tools.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {
namespace {

Array1<double> array_of(std::initializer_list<double> v) {
  Array1<double> a;
  a.allocate(static_cast<int64_t>(v.size()));
  int64_t i = 1;
  for (double x : v) a(i++) = x;
  return a;
}

// A layer of n points at (i, 10 i), each with the given columns (name, value text of point i).
struct PointLayer {
  PointLayer(int32_t n, const std::vector<std::string>& columns) {
    Array1<double> x, y;
    x.allocate(n);
    y.allocate(n);
    for (int32_t i = 1; i <= n; ++i) {
      x(i) = i;
      y(i) = 10.0 * i;
    }
    make_vertex_list_from_coordinates(list, x, y);
    for (int32_t i = 1; i <= n; ++i) {
      DYNAMIC_LIST_OF_PARAM& g = list.items(i)->values(1);
      for (const std::string& c : columns) {
        g.add_parameter(c + std::to_string(i), std::nullopt, std::nullopt, true);
        g.params(g.count).name = c;
      }
    }
  }
  ~PointLayer() { deallocate_vertices_with_values(list); }
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
};

TEST(NetworkValueLookup, PositionsByNameOnPointsPolylinesAndZones) {
  PointLayer layer(2, {"Diameter", "Length", "Diameter", "Name_Gr   "});
  const std::string long_name = std::string(255, 'x');
  struct Case {
    std::string name;
    int32_t expected;
  };
  for (const Case& c : std::vector<Case>{{"Diameter", 3},
                                         {"Length", 2},
                                         {"Length   ", 2},
                                         {" Length", -1},
                                         {"LENGTH", -1},
                                         {"Name_Gr", 4},
                                         {"Absent", -1}}) {
    EXPECT_EQ(find_element_by_name(c.name, layer.list), c.expected) << c.name;
  }
  // Names longer than 255 characters compare on their first 255.
  EXPECT_TRUE(network_names_match(long_name + "y", long_name));
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES empty;
  EXPECT_EQ(find_element_by_name("Diameter", empty), -1);

  // Zones: the first vector with values of the zone asked for (zone 1 by default).
  ZONES zones;
  zones.zones.init_zone_list();
  EXPECT_EQ(find_element_by_name_in_list("Diameter", zones), -1);
  for (const std::vector<std::string>& columns :
       {std::vector<std::string>{"Activ", "Diameter"}, std::vector<std::string>{"SubNet"}}) {
    auto* zone = new ZONE;
    auto* v = new VECTOR;
    v->add_point_to_vector(0.0, 0.0);
    v->add_point_to_vector(1.0, 0.0);
    auto* w = new VECTOR_WITH_VALUES;
    w->init_vector_with_values(v, true, true);
    for (const std::string& c : columns) {
      w->values(1).add_parameter("1", std::nullopt, std::nullopt, true);
      w->values(1).params(w->values(1).count).name = c;
    }
    zone->vectors_with_values.add_vector_with_values_to_list(w);
    zones.zones.add_zone_to_list(zone);
  }
  auto* bare = new ZONE;
  zones.zones.add_zone_to_list(bare);
  EXPECT_EQ(find_element_by_name_in_list("Diameter", zones), 2);
  EXPECT_EQ(find_element_by_name_in_list("Diameter", zones, 2), -1);
  EXPECT_EQ(find_element_by_name_in_list("SubNet", zones, 2), 1);
  EXPECT_EQ(find_element_by_name_in_list("SubNet", zones, 3), -1);
  EXPECT_EQ(find_element_by_name_in_list("SubNet", zones, 4), -1);
}

TEST(NetworkValueTools, VertexListsKeepTheEntriesBelowTheThreshold) {
  const Array1<double> x = array_of({1, 2, 3}), y = array_of({4, 5, 6}), z = array_of({7, 8, 9});
  const Array1<double> v = array_of({1, 5, 2});
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES kept;
  make_vertex_list_from_coordinates(kept, x, y, &z, 3.0, &v);
  ASSERT_EQ(kept.count, 2);
  EXPECT_EQ(kept.items(1)->vertex->x, 1.0);
  EXPECT_EQ(kept.items(2)->vertex->x, 3.0);
  EXPECT_EQ(kept.items(2)->vertex->z, 9.0);
  EXPECT_EQ(kept.items(1)->values.size(), 1);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES none;
  make_vertex_list_from_coordinates(none, x, y, nullptr, 1.0, &v);  // 1 is not below 1
  EXPECT_EQ(none.count, 0);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES copy;
  make_vertex_list_from_list(copy, kept);
  ASSERT_EQ(copy.count, 2);
  EXPECT_EQ(copy.items(2)->vertex->y, 6.0);
  EXPECT_EQ(copy.items(2)->values(1).count, 0);
  for (auto* l : {&kept, &none, &copy}) deallocate_vertices_with_values(*l);
}

// Arrays shorter than the coordinates are read only as far as they go: an entry without a
// value is not below the threshold and is left out, and a point without an elevation has
// elevation 0, as without an elevation array; no NaN value is below a threshold.
TEST(NetworkValueTools, ShortValueAndElevationArraysAreReadAsFarAsTheyGo) {
  const Array1<double> x = array_of({1, 2, 3, 4}), y = array_of({4, 5, 6, 7});
  const Array1<double> z = array_of({7, 8}), v = array_of({1, std::nan(""), 2});
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES kept;
  make_vertex_list_from_coordinates(kept, x, y, &z, 3.0, &v);
  ASSERT_EQ(kept.count, 2);
  EXPECT_EQ(kept.items(1)->vertex->x, 1.0);
  EXPECT_EQ(kept.items(1)->vertex->z, 7.0);
  EXPECT_EQ(kept.items(2)->vertex->x, 3.0);
  EXPECT_EQ(kept.items(2)->vertex->z, 0.0);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES all;
  make_vertex_list_from_coordinates(all, x, y, &z);
  ASSERT_EQ(all.count, 4);
  EXPECT_EQ(all.items(2)->vertex->z, 8.0);
  EXPECT_EQ(all.items(4)->vertex->z, 0.0);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES copy;
  make_vertex_list_from_list(copy, all, 3.0, &v);
  ASSERT_EQ(copy.count, 2);
  EXPECT_EQ(copy.items(2)->vertex->y, 6.0);
  for (auto* l : {&kept, &all, &copy}) deallocate_vertices_with_values(*l);
}

TEST(NetworkValueTools, NamedValuesAreCopiedAndAppended) {
  PointLayer source(3, {"Name", "Level"});
  const Array1<double> v = array_of({0, 9, 0});
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES target;
  copy_named_values_between_vertex_lists(target, source.list, {"Level", "Name"}, 1.0, &v);
  ASSERT_EQ(target.count, 2);
  EXPECT_EQ(target.items(2)->vertex->x, 3.0);
  const DYNAMIC_LIST_OF_PARAM& g = target.items(2)->values(1);
  ASSERT_EQ(g.count, 2);
  EXPECT_EQ(g.params(1).name, "Level");
  EXPECT_EQ(g.params(1).value, "Level3");
  EXPECT_EQ(g.params(2).value, "Name3");
  // A second copy appends again; the earlier values stay.
  copy_named_values_between_vertex_lists(target, source.list, {"Level"}, 1.0, &v);
  EXPECT_EQ(target.items(2)->values(1).count, 3);
  EXPECT_EQ(target.items(2)->values(1).params(1).value, "Level3");
  deallocate_vertices_with_values(target);
}

TEST(NetworkValueTools, ClassedValues) {
  const Array1<double> bounds = array_of({10, 20, 30});
  const Array1<double> single = array_of({10});
  struct Case {
    const Array1<double>* bounds;
    double value;
    const char* text;  // null: no value
  };
  const std::vector<Case> cases = {
      {&bounds, 5, "10"},  {&bounds, 10, "20"},   {&bounds, 19.9, "20"}, {&bounds, 29.99, "30"},
      {&bounds, 30, nullptr}, {&bounds, 31, nullptr}, {&single, 31, "10"}, {nullptr, 12.7, "12"},
      {nullptr, -3.5, "-3"},
  };
  for (const Case& c : cases) {
    PointLayer layer(1, {"Id"});
    add_classed_values_to_vertices(layer.list, array_of({c.value}), "Class", c.bounds);
    const DYNAMIC_LIST_OF_PARAM& g = layer.list.items(1)->values(1);
    if (c.text == nullptr) {
      EXPECT_EQ(g.count, 1) << c.value;
    } else {
      ASSERT_EQ(g.count, 2) << c.value;
      EXPECT_EQ(g.params(2).name, "Class");
      EXPECT_EQ(g.params(2).value, c.text) << c.value;
    }
  }
  // Values left out do not take a vertex: the next value goes to the next vertex in turn.
  PointLayer layer(2, {"Id"});
  add_classed_values_to_vertices(layer.list, array_of({35, 15, 25}), "Class", &bounds);
  EXPECT_EQ(layer.list.items(1)->values(1).params(2).value, "20");
  EXPECT_EQ(layer.list.items(2)->values(1).params(2).value, "30");
}

TEST(NetworkValueTools, EndElevationsAndTerrainClassFromTheGrid) {
  const float z[4] = {102.4f, 97.9f, 48.6f, 49.4f};
  NOLT_REAL_2D terrain;
  test::make_terrain_row(terrain, z);
  ZONES zones;
  zones.zones.init_zone_list();
  // Zone 1: two vectors, the first from cell 1 to cell 2; zone 2: cell 3 to cell 4.
  for (int32_t k = 0; k < 2; ++k) {
    auto* zone = new ZONE;
    for (int32_t n = 0; n < 2 - k; ++n) {
      auto* v = new VECTOR;
      v->add_point_to_vector(0.5 + 2 * k, 0.5);
      v->add_point_to_vector(1.5 + 2 * k, 0.5);
      auto* w = new VECTOR_WITH_VALUES;
      w->init_vector_with_values(v, true, true);
      zone->vectors_with_values.add_vector_with_values_to_list(w);
    }
    zones.zones.add_zone_to_list(zone);
  }
  set_vector_end_elevations_from_dem(zones, terrain, true);
  const ZONE& one = zones.zones.zone(1);
  const VECTOR& first = *one.vectors_with_values.vector_with_values(1).vector;
  EXPECT_EQ(first.first_segment->vertex->z, static_cast<double>(102.4f));
  EXPECT_EQ(first.last_segment->vertex->z, static_cast<double>(97.9f));
  EXPECT_EQ(one.vectors_with_values.vector_with_values(2).vector->first_segment->vertex->z, 0.0);
  for (int32_t k = 1; k <= 2; ++k) {
    const DYNAMIC_LIST_OF_PARAM& g = one.vectors_with_values.vector_with_values(k).values(1);
    ASSERT_EQ(g.count, 1);
    EXPECT_EQ(g.params(1).name, "MNT");
    EXPECT_EQ(g.params(1).value, "100");
  }
  EXPECT_EQ(zones.zones.zone(2).vectors_with_values.vector_with_values(1).values(1).params(1).value,
            "045");
  struct Case {
    double mean;
    const char* text;
  };
  for (const Case& c : {Case{47, "045"}, Case{-7, "0-5"}, Case{0, "00"}, Case{120, "120"},
                        Case{99.5, "100"}}) {
    EXPECT_EQ(terrain_class_text(c.mean), c.text) << c.mean;
  }
}

// Inputs that do not fit the layer never read or write beyond it: the values beyond the last
// vertex, a name that the source does not carry and an end outside the grid are left out.
TEST(NetworkValueTools, WhatDoesNotFitTheLayerIsLeftOut) {
  PointLayer layer(2, {"Id"});
  add_classed_values_to_vertices(layer.list, array_of({1, 2, 3, 4}), "Class", nullptr);
  EXPECT_EQ(layer.list.items(2)->values(1).params(2).value, "2");
  EXPECT_EQ(layer.list.items(2)->values(1).count, 2);
  PointLayer source(2, {"Name"});
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES target;
  copy_named_values_between_vertex_lists(target, source.list, {"Missing", "Name"});
  ASSERT_EQ(target.count, 2);
  ASSERT_EQ(target.items(1)->values(1).count, 1);
  EXPECT_EQ(target.items(1)->values(1).params(1).value, "Name1");
  deallocate_vertices_with_values(target);
  const float z[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  NOLT_REAL_2D terrain;
  test::make_terrain_row(terrain, z);
  ZONES zones;
  zones.zones.init_zone_list();
  auto* zone = new ZONE;
  auto* v = new VECTOR;
  v->add_point_to_vector(1.5, 0.5);
  v->add_point_to_vector(9.5, 0.5);
  v->last_segment->vertex->z = -7.0;
  auto* w = new VECTOR_WITH_VALUES;
  w->init_vector_with_values(v, true, true);
  zone->vectors_with_values.add_vector_with_values_to_list(w);
  zones.zones.add_zone_to_list(zone);
  set_vector_end_elevations_from_dem(zones, terrain, true);
  EXPECT_EQ(v->first_segment->vertex->z, 2.0);
  EXPECT_EQ(v->last_segment->vertex->z, -7.0);
}

// A cell marked missing (the grid's no-data value, or no number) gives no elevation: the end
// keeps the one it had, as an end outside the grid does, and the terrain class is taken from
// the elevations kept.
TEST(NetworkValueTools, NoDataCellsGiveNoEndElevation) {
  struct Case {
    float nodata;  // the grid's no-data value (0: the grid has none)
    float missing;  // the value of cell 2
    double z;  // the elevation of the end over cell 2 afterwards
    const char* text;  // terrain class of the mean of 51.0 and that elevation
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{-9999.0f, -9999.0f, 49.0, "050"},
                        Case{-99999.0f, -99999.0f, 49.0, "050"}, Case{0.0f, nan, 49.0, "050"},
                        Case{-9999.0f, nan, 49.0, "050"}, Case{nan, nan, 49.0, "050"},
                        // a cell of 0 where the grid names no no-data value is an elevation
                        Case{0.0f, 0.0f, 0.0, "025"}}) {
    const float z[4] = {51.0f, c.missing, 3.0f, 4.0f};
    NOLT_REAL_2D terrain;
    test::make_terrain_row(terrain, z);
    terrain.nullvalue = c.nodata;
    ZONES zones;
    zones.zones.init_zone_list();
    auto* zone = new ZONE;
    auto* v = new VECTOR;
    v->add_point_to_vector(0.5, 0.5);
    v->add_point_to_vector(1.5, 0.5);
    v->last_segment->vertex->z = 49.0;
    auto* w = new VECTOR_WITH_VALUES;
    w->init_vector_with_values(v, true, true);
    zone->vectors_with_values.add_vector_with_values_to_list(w);
    zones.zones.add_zone_to_list(zone);
    set_vector_end_elevations_from_dem(zones, terrain, true);
    EXPECT_EQ(v->first_segment->vertex->z, 51.0) << c.missing;
    EXPECT_EQ(v->last_segment->vertex->z, c.z) << c.missing;
    EXPECT_EQ(w->values(1).params(1).value, c.text) << c.missing;
  }
}

}  // namespace
}  // namespace nolt
