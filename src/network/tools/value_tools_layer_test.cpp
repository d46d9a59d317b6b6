// The value tools on layers written by another tool: GeoJSON turned into shapefiles by ogr2ogr,
// read back by the toolkit's shapefile reader, and checked against ogrinfo's listing of the
// same files.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "core/text/text.hpp"
#include "network/tools/tree_layer_fixture.hpp"
#include "network/tools/value_tools.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {
namespace {

// ogrinfo's attribute values by feature (0, 1, ...) and field name.
std::vector<std::map<std::string, std::string>> ogrinfo_values(const std::string& file) {
  std::string out;
  std::vector<std::map<std::string, std::string>> features;
  if (run_command_capture("ogrinfo", {"-ro", "-al", "./" + file}, out) != 0) return features;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("OGRFeature(", 0) == 0) {
      features.emplace_back();
      continue;
    }
    const size_t open = line.find(" ("), equal = line.find(") = ");
    if (features.empty() || line.rfind("  ", 0) != 0 || open == std::string::npos ||
        equal == std::string::npos || open > equal) {
      continue;
    }
    features.back()[line.substr(2, open - 2)] = line.substr(equal + 4);
  }
  return features;
}

TEST(NetworkValueToolsOnLayers, PointsAndPolylinesAgreeWithOgrinfo) {
  const std::string points = R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"Name": "N1", "Depth": 5.0},
     "geometry": {"type": "Point", "coordinates": [0.5, 0.5]}},
    {"type": "Feature", "properties": {"Name": "N2", "Depth": 12.7},
     "geometry": {"type": "Point", "coordinates": [1.5, 0.5]}},
    {"type": "Feature", "properties": {"Name": "N3", "Depth": 29.99},
     "geometry": {"type": "Point", "coordinates": [2.5, 0.5]}},
    {"type": "Feature", "properties": {"Name": "N4", "Depth": 31.0},
     "geometry": {"type": "Point", "coordinates": [3.5, 0.5]}}]})";
  if (!test::ogr2ogr(points, "points")) GTEST_SKIP() << "ogr2ogr did not run";
  const auto listed = ogrinfo_values("points.shp");
  ASSERT_EQ(listed.size(), 4u);
  test::HELD_POINT_LIST list;
  read_vertices_with_values_from_shapefile(list, "points", true);
  ASSERT_EQ(list.count, 4);
  const int32_t name = find_element_by_name("Name", list);
  const int32_t depth = find_element_by_name("Depth", list);
  ASSERT_GT(name, 0);
  ASSERT_GT(depth, 0);
  Array1<double> depths(4);
  for (int32_t i = 1; i <= 4; ++i) {
    const DYNAMIC_LIST_OF_PARAM& g = list.items(i)->values(1);
    EXPECT_EQ(g.params(name).value, listed[i - 1].at("Name"));
    depths(i) = text_to_double(g.params(depth).value);
    EXPECT_EQ(depths(i), text_to_double(listed[i - 1].at("Depth"))) << i;
  }
  // Classes (10, 20, 30): 5 -> 10, 12.7 -> 20, 29.99 -> 30; 31 gets none, so vertex 4 none.
  const int32_t columns = list.items(1)->values(1).count;
  Array1<double> bounds(3);
  bounds(1) = 10, bounds(2) = 20, bounds(3) = 30;
  add_classed_values_to_vertices(list, depths, "Class", &bounds);
  const char* classes[3] = {"10", "20", "30"};
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(find_element_by_name("Class", list), columns + 1);
    EXPECT_EQ(list.items(i)->values(1).params(columns + 1).value, classes[i - 1]) << i;
  }
  EXPECT_EQ(list.items(4)->values(1).count, columns);
  // The names of the points shallower than 20 m, copied onto a new list of those points.
  test::HELD_POINT_LIST shallow;
  copy_named_values_between_vertex_lists(shallow, list, {"Name"}, 20.0, &depths);
  ASSERT_EQ(shallow.count, 2);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(shallow.items(i)->vertex->x, list.items(i)->vertex->x);
    EXPECT_EQ(shallow.items(i)->values(1).params(1).name, "Name");
    EXPECT_EQ(shallow.items(i)->values(1).params(1).value, listed[i - 1].at("Name"));
  }

  // Polylines over a grid of four cells: end elevations and the terrain class after the
  // layer's own columns, which keep ogrinfo's values.
  std::vector<test::LINE> lines{{{{0.5, 0.5}, {1.0, 0.8}, {1.5, 0.5}}, "250", "fonte"},
                                {{{2.5, 0.5}, {3.5, 0.5}}, "100", "PVC"}};
  ASSERT_TRUE(test::ogr2ogr(test::geojson_lines(lines), "lines"));
  const auto listed_lines = ogrinfo_values("lines.shp");
  ASSERT_EQ(listed_lines.size(), 2u);
  ZONES zones;
  read_zones_with_values_from_shapefile(zones, "lines", true, true);
  ASSERT_EQ(zones.zones.count, 2);
  const float z[4] = {102.4f, 97.9f, 48.6f, 49.4f};
  NOLT_REAL_2D terrain;
  test::make_terrain_row(terrain, z);
  // The columns by name on the polyline list of a zone, as on the zone set.
  const DYNAMIC_LIST_OF_VECTOR_WITH_VALUES& polylines = zones.zones.zone(2).vectors_with_values;
  struct Case {
    std::string name;
    int32_t position;
  };
  for (const Case& c : std::vector<Case>{{"Diameter", 1}, {"Material  ", 2}, {"material", -1},
                                         {" Diameter", -1}, {"MNT", -1}}) {
    EXPECT_EQ(find_element_by_name(c.name, polylines), c.position) << c.name;
    EXPECT_EQ(find_element_by_name_in_list(c.name, zones, 2), c.position) << c.name;
  }
  const int32_t mnt_before = find_element_by_name_in_list("MNT", zones);
  EXPECT_EQ(mnt_before, -1);
  set_vector_end_elevations_from_dem(zones, terrain, false);
  EXPECT_EQ(find_element_by_name_in_list("MNT", zones), -1);  // no class asked for
  set_vector_end_elevations_from_dem(zones, terrain, true);
  const int32_t mnt = find_element_by_name_in_list("MNT", zones);
  EXPECT_EQ(mnt, static_cast<int32_t>(listed_lines[0].size()) + 1);
  const char* texts[2] = {"100", "045"};
  for (int32_t k = 1; k <= 2; ++k) {
    const VECTOR_WITH_VALUES& w = zones.zones.zone(k).vectors_with_values.vector_with_values(1);
    EXPECT_EQ(w.vector->first_segment->vertex->z, static_cast<double>(z[2 * k - 2]));
    EXPECT_EQ(w.vector->last_segment->vertex->z, static_cast<double>(z[2 * k - 1]));
    EXPECT_EQ(w.values(1).params(mnt).value, texts[k - 1]) << k;
    for (const std::string column : {"Diameter", "Material"}) {
      const int32_t p = find_element_by_name_in_list(column, zones, k);
      ASSERT_GT(p, 0) << column;
      EXPECT_EQ(w.values(1).params(p).value, listed_lines[k - 1].at(column)) << column;
    }
  }
}

}  // namespace
}  // namespace nolt
