#include "network_studies/client_tools/building_meters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_tools/client_tools_fixture.hpp"
#include "network_studies/client_tools/zone_centres.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {
namespace {

// Far from the origin, as survey coordinates are.
constexpr double x0 = 150000.0, y0 = 120000.0;

struct BUILDING {
  const char* type;
  std::vector<std::pair<double, double>> ring;  // without the closing point
};

// B1 a 20 m square, B2 a concave L (its notch at x 110..140, y 10..40), B3 a 25 m2 shed
// standing in the notch (too small to receive meters), B4 a 30 x 20 block.
const std::vector<BUILDING>& buildings() {
  static const std::vector<BUILDING> b{
      {"Residential", {{0, 0}, {20, 0}, {20, 20}, {0, 20}}},
      {"Office", {{100, 0}, {140, 0}, {140, 10}, {110, 10}, {110, 40}, {100, 40}}},
      {"Shed", {{130, 30}, {135, 30}, {135, 35}, {130, 35}}},
      {"Residential", {{200, 0}, {230, 0}, {230, 20}, {200, 20}}}};
  return b;
}

struct METER {
  double x, y;
  int32_t by_centre, by_outline;  // building each distance method gives it (0: none)
  double outline_distance;        // distance to the outline of that building (0 inside)
};

// Worked by hand: M4 lies in the L's notch, outside it, 15 m from both inner edges; M5 lies
// inside the shed, which is too small, so it goes to the L 22 m away; M9 is nearer B1's centre
// but B2's outline; M7 lies beyond every quadtree cell around the buildings.
const std::vector<METER>& meters() {
  static const std::vector<METER> m{{10, 10, 1, 1, 0.0},  {5, 25, 1, 1, 5.0},
                                    {105, 35, 2, 2, 0.0}, {125, 25, 2, 2, 15.0},
                                    {132, 32, 2, 2, 22.0}, {215, 10, 4, 4, 0.0},
                                    {5000, 5000, 0, 0, -1.0}, {12, 12, 1, 1, 0.0},
                                    {61, 10, 1, 2, 39.0}};
  return m;
}

std::string number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// The buildings and the meters as the other tool gives them: shapefiles that ogr2ogr writes
// from GeoJSON.
void write_inputs() {
  std::string b = R"({"type":"FeatureCollection","features":[)";
  for (size_t i = 0; i < buildings().size(); ++i) {
    const BUILDING& g = buildings()[i];
    b += std::string(i ? "," : "") + R"({"type":"Feature","properties":{"Name_Gr":")" + g.type +
         R"(","Id":)" + std::to_string(i + 1) + R"(},"geometry":{"type":"Polygon","coordinates":[[)";
    for (size_t k = 0; k <= g.ring.size(); ++k) {
      const auto& p = g.ring[k % g.ring.size()];
      b += std::string(k ? "," : "") + "[" + number(x0 + p.first) + "," + number(y0 + p.second) + "]";
    }
    b += "]]}}";
  }
  b += "]}";
  std::string m = R"({"type":"FeatureCollection","features":[)";
  for (size_t i = 0; i < meters().size(); ++i) {
    m += std::string(i ? "," : "") + R"({"type":"Feature","properties":{"Meter":)" +
         std::to_string(i + 1) + R"(},"geometry":{"type":"Point","coordinates":[)" +
         number(x0 + meters()[i].x) + "," + number(y0 + meters()[i].y) + "]}}";
  }
  m += "]}";
  test::write_file("buildings.geojson", b);
  test::write_file("meters.geojson", m);
  std::string out;
  for (const char* name : {"buildings", "meters"}) {
    ASSERT_EQ(run_command_capture("ogr2ogr", {"-f", "ESRI Shapefile", std::string(name) + ".shp",
                                              std::string(name) + ".geojson"},
                                  out),
              0)
        << out;
  }
}

TEST(ClientMetersPerBuilding, CentresAndAreasEqualThoseOfSpatialite) {
  write_inputs();
  ZONES zones;
  read_zones_with_values_from_shapefile(zones, "buildings", true);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES centres;
  DYNAMIC_LIST_OF_DOUBLE areas;
  areas.init_list_of_double();
  compute_zone_centres_and_areas(centres, areas, zones, false);
  std::string out;
  ASSERT_EQ(run_command_capture("ogrinfo", {"-ro", "-q", "buildings.shp", "-dialect", "SQLite", "-sql",
                                            "SELECT ST_Area(geometry) AS a, ST_X(ST_Centroid(geometry)) "
                                            "AS cx, ST_Y(ST_Centroid(geometry)) AS cy FROM buildings"},
                                out),
            0)
      << out;
  std::map<std::string, std::vector<double>> columns;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    for (const char* c : {"a", "cx", "cy"}) {
      const std::string head = std::string("  ") + c + " (Real) = ";
      if (line.rfind(head, 0) == 0) columns[c].push_back(std::stod(line.substr(head.size())));
    }
  }
  ASSERT_EQ(centres.count, 4);
  ASSERT_EQ(columns["a"].size(), 4u) << out;
  std::vector<double> a, cx, cy;
  for (int32_t j = 1; j <= 4; ++j) {
    a.push_back(areas.values(j));
    cx.push_back(centres.vertex_with_values(j).vertex->x);
    cy.push_back(centres.vertex_with_values(j).vertex->y);
    EXPECT_EQ(centres.vertex_with_values(j).vertex->group, j);
    // The outline's attributes come along.
    EXPECT_EQ(centres.vertex_with_values(j).values(1).params(1).name, "Name_Gr");
  }
  EXPECT_TRUE(test::all_close(a, columns["a"], 0.0, 1e-9));
  EXPECT_TRUE(test::all_close(cx, columns["cx"], 0.0, 1e-9));
  EXPECT_TRUE(test::all_close(cy, columns["cy"], 0.0, 1e-9));
  // The L's own figures: 700 m2, centroid (113 + 4/7, 13 + 4/7) from its corner.
  EXPECT_TRUE(test::close(a[1], 700.0, 0.0, 1e-12));
  EXPECT_TRUE(test::close(cx[1], x0 + 100.0 + 95.0 / 7.0, 0.0, 1e-14));
  EXPECT_TRUE(test::close(cy[1], y0 + 95.0 / 7.0, 0.0, 1e-14));
  deallocate_vertices_with_values(centres);
  // With the first-vertex option the centres are the outlines' first vertices, without areas.
  compute_zone_centres_and_areas(centres, areas, zones, true);
  ASSERT_EQ(centres.count, 4);
  EXPECT_EQ(areas.count, 4);
  const VECTOR& l_shape = *zones.zones.zone(2).vectors_with_values.vector_with_values(1).vector;
  EXPECT_EQ(centres.vertex_with_values(2).vertex->x, l_shape.first_segment->vertex->x);
  EXPECT_EQ(centres.vertex_with_values(2).vertex->y, l_shape.first_segment->vertex->y);
  deallocate_vertices_with_values(centres);
}

TEST(ClientMetersPerBuilding, MetersGoToTheBuildingThatHoldsThemOrTheNearestLargeEnough) {
  write_inputs();
  for (int32_t method : {1, 7}) {
    SCOPED_TRACE(method);
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES meter_list;
    ZONES building_set;
    {
      ConsoleCapture quiet;
      assign_meters_to_buildings(meter_list, building_set, "meters", "buildings", method);
    }
    EXPECT_EQ(building_set.zones.count, 0);  // released
    const std::string n = std::to_string(method);
    std::vector<int32_t> expected_count(5, 0);
    std::map<std::string, int32_t> per_type;
    const std::vector<std::string> surface = test::lines_of("Surface_Building_" + n + ".txt");
    const std::vector<std::string> distance = test::lines_of("Smallest_Distance_" + n + ".txt");
    ASSERT_EQ(surface.size(), meters().size());
    ASSERT_EQ(distance.size(), meters().size());
    const double area[5] = {0.0, 400.0, 700.0, 25.0, 600.0};
    const auto features = test::ogrinfo_features("Meters_Type_Build3_" + n + ".shp");
    ASSERT_EQ(features.size(), meters().size());
    for (size_t i = 0; i < meters().size(); ++i) {
      const METER& m = meters()[i];
      const int32_t b = method == 1 ? m.by_centre : m.by_outline;
      ++expected_count[size_t(b)];
      const std::string type = b > 0 ? buildings()[size_t(b - 1)].type : "X";
      if (b > 0) ++per_type[type];
      EXPECT_EQ(surface[i].substr(0, surface[i].find(',')), type) << i;
      EXPECT_TRUE(test::close(text_to_double(surface[i].substr(surface[i].find(',') + 1)), area[b],
                              0.0, 1e-9))
          << i;
      EXPECT_EQ(trim_blanks(features[i].at("Meter")), std::to_string(i + 1));
      EXPECT_EQ(features[i].at("Name_Gr"), type) << i;
      EXPECT_EQ(features[i].at("Zone_Nb"), std::to_string(b)) << i;
      double d = m.outline_distance;
      if (method == 1 && b > 0) {
        const double cx[5] = {0, 10.0, 100.0 + 95.0 / 7.0, 132.5, 215.0};
        const double cy[5] = {0, 10.0, 95.0 / 7.0, 32.5, 10.0};
        d = std::hypot(m.x - cx[b], m.y - cy[b]);
      }
      EXPECT_TRUE(test::close(text_to_double(distance[i]), d, 1e-9, 1e-9)) << i;
    }
    const auto zones = test::ogrinfo_features("New_Buildings3_" + n + ".shp");
    ASSERT_EQ(zones.size(), 4u);
    for (size_t b = 0; b < 4; ++b) {
      EXPECT_EQ(zones[b].at("Nb_Cmtr"), std::to_string(expected_count[b + 1])) << b;
      EXPECT_EQ(zones[b].at("Name_Gr"), buildings()[b].type);
    }
    // One line per type, in order of first appearance; the shed's meter went elsewhere.
    EXPECT_EQ(test::lines_of("Nb_buildings_" + n + ".txt"),
              (std::vector<std::string>{"Residential," + std::to_string(per_type["Residential"]),
                                        "Office," + std::to_string(per_type["Office"]),
                                        "Shed,0"}));
    deallocate_vertices_with_values(meter_list);
  }
}

TEST(ClientMetersPerBuilding, GivenListsAreUsedAndTheFilesNotRead) {
  write_inputs();
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES meter_list;
  read_vertices_with_values_from_shapefile(meter_list, "meters", true);
  ZONES building_set;
  read_zones_with_values_from_shapefile(building_set, "buildings", true);
  {
    ConsoleCapture quiet;
    assign_meters_to_buildings(meter_list, building_set, "no_such_meters", "no_such_buildings", 7);
  }
  EXPECT_EQ(test::lines_of("Nb_buildings_7.txt").size(), 3u);
  deallocate_vertices_with_values(meter_list);
}

// A building with a courtyard is a record of two rings; it is one outline, its courtyard left
// out of its area, and the building after it keeps its own.
TEST(ClientMetersPerBuilding, BuildingWithACourtyardIsOneOutlineOfItsTrueArea) {
  const auto ring = [](double a, double b, double c, double d) {
    return "[[" + number(x0 + a) + "," + number(y0 + b) + "],[" + number(x0 + c) + "," +
           number(y0 + b) + "],[" + number(x0 + c) + "," + number(y0 + d) + "],[" +
           number(x0 + a) + "," + number(y0 + d) + "],[" + number(x0 + a) + "," +
           number(y0 + b) + "]]";
  };
  const std::string b =
      R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"Name_Gr":"Court"},)"
      R"("geometry":{"type":"Polygon","coordinates":[)" + ring(0, 0, 30, 30) + "," +
      ring(10, 10, 15, 15) +
      R"(]}},{"type":"Feature","properties":{"Name_Gr":"Block"},"geometry":{"type":"Polygon",)"
      R"("coordinates":[)" + ring(100, 0, 120, 20) + "]}}]}";
  const std::string m =
      R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"Meter":1},)"
      R"("geometry":{"type":"Point","coordinates":[)" + number(x0 + 110) + "," + number(y0 + 10) +
      R"(]}},{"type":"Feature","properties":{"Meter":2},"geometry":{"type":"Point","coordinates":[)" +
      number(x0 + 12) + "," + number(y0 + 12) + "]}}]}";
  test::write_file("court_buildings.geojson", b);
  test::write_file("court_meters.geojson", m);
  std::string out;
  for (const char* name : {"court_buildings", "court_meters"}) {
    ASSERT_EQ(run_command_capture("ogr2ogr", {"-f", "ESRI Shapefile", std::string(name) + ".shp",
                                              std::string(name) + ".geojson"},
                                  out),
              0)
        << out;
  }
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES meter_list;
  ZONES building_set;
  {
    ConsoleCapture quiet;
    assign_meters_to_buildings(meter_list, building_set, "court_meters", "court_buildings", 7);
  }
  const std::vector<std::string> surface = test::lines_of("Surface_Building_7.txt");
  ASSERT_EQ(surface.size(), 2u);
  // The meter in the courtyard belongs to the building around it, whose floor leaves the
  // courtyard out: 30 x 30 less 5 x 5.
  const std::string types[2] = {"Block", "Court"};
  const double areas[2] = {400.0, 875.0};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(surface[i].substr(0, surface[i].find(',')), types[i]);
    EXPECT_TRUE(test::close(text_to_double(surface[i].substr(surface[i].find(',') + 1)),
                            areas[i], 0.0, 1e-9))
        << surface[i];
  }
  const auto zones = test::ogrinfo_features("New_Buildings3_7.shp");
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0].at("Nb_Cmtr"), "1");
  EXPECT_EQ(zones[1].at("Nb_Cmtr"), "1");
  EXPECT_EQ(test::lines_of("Nb_buildings_7.txt"), (std::vector<std::string>{"Court,1", "Block,1"}));
  deallocate_vertices_with_values(meter_list);
}

TEST(ClientMetersPerBuilding, NothingToAssignSaysSoAndStopsBeforeWriting) {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES meter_list;
  ZONES building_set;
  ConsoleCapture console;
  EXPECT_THROW(assign_meters_to_buildings(meter_list, building_set, std::nullopt, std::nullopt, 1),
               ProcessStop);
  EXPECT_NE(console.text().find(" Pas de données valides pour fichier surfaces"), std::string::npos);
  EXPECT_NE(console.text().find(" Pas de données valides pour fichier noeuds"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("Nb_buildings_1.txt"));
}

}  // namespace
}  // namespace nolt
