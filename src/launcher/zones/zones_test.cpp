#include "launcher/zones/zones.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "launcher/launcher/launcher_test_support.hpp"
#include "core/params/generic_parameters.hpp"
#include "launcher/zones/zone_geometry.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::analytic;
using test::LauncherFolder;

class LauncherZones : public LauncherFolder {
 protected:
  void SetUp() override {
    LauncherFolder::SetUp();
    test::give_analytic_instances(launcher, 2, folder());
    launcher.nb_simulations = 5;
  }
  LAUNCHER launcher;
};

TEST_F(LauncherZones, PointsFromTheFirstInstanceRegisteredOnEveryInstance) {
  PARAMETER_ZONE zone;
  zone.init_parameter_zone("", "", 0, 1, 13, launcher);
  EXPECT_EQ(zone.exchange_points.vertex_count, test::AnalyticModel::place_count);
  EXPECT_EQ(zone.exchange_points.vertices(3).id, 3);
  EXPECT_EQ(zone.exchange_points.vertices(3).y, 30.0);
  EXPECT_EQ(analytic(launcher, 1).coordinate_requests, 1);
  EXPECT_EQ(analytic(launcher, 2).coordinate_requests, 0);
  for (int32_t i : {1, 2}) {
    ASSERT_EQ(analytic(launcher, i).registered_kinds.size(), 1u);
    EXPECT_EQ(analytic(launcher, i).registered_kinds[0], std::make_pair(13, 1));
  }
  EXPECT_EQ(zone.exchange_handle.list_index, 1);
  EXPECT_EQ(zone.exchange_handle.nb_values_per_point, 16);
  // Exchange kind 4 registers nothing and keeps one infiltration reference per instance.
  PARAMETER_ZONE infiltration;
  write("zone.txt", "3\n");
  infiltration.init_parameter_zone(path("zone.txt"), "", 4, 4, 41, launcher);
  EXPECT_EQ(infiltration.exchange_points.vertex_count, 0);
  EXPECT_EQ(infiltration.infiltration_zones.size(), 2);
  EXPECT_EQ(analytic(launcher, 1).registered_kinds.size(), 1u);
}

TEST_F(LauncherZones, ValuesAddedAndReplaced) {
  PARAMETER_ZONE zone;
  zone.add_parameter_zone_values({});
  EXPECT_EQ(zone.values.count, 0);
  const double three[] = {1, 2, 3};
  const bool flags[] = {true, false, true};
  zone.add_parameter_zone_values(three, std::span<const bool>(flags));
  zone.add_parameter_zone_values(three);
  EXPECT_EQ(zone.values.count, 6);
  EXPECT_EQ(zone.value_flags.count, 3);
  EXPECT_EQ(zone.value_flags.values(2), 0);
  const double replacement[] = {7, 8, 9};
  zone.replace_parameter_zone_values(replacement, 4);
  ASSERT_EQ(zone.values.count, 12);
  EXPECT_EQ(zone.values.values(6), 3.0);
  EXPECT_EQ(zone.values.values(9), 0.0);
  EXPECT_EQ(zone.values.values(10), 7.0);
  EXPECT_EQ(zone.values.values(12), 9.0);
}

// A simulation whose positions fall before the list or past 32 bits stops instead of keeping
// the values stored before; the list is left as it was.
TEST_F(LauncherZones, ReplacingOutsideThePositionsOfTheListStops) {
  const double three[] = {7, 8, 9};
  for (const int32_t k : {0, -4, 715827883}) {
    PARAMETER_ZONE zone;
    zone.add_parameter_zone_values(three);
    ConsoleCapture console;
    EXPECT_THROW(zone.replace_parameter_zone_values(three, k), ProcessStop) << k;
    EXPECT_NE(console.text().find("Simulation " + std::to_string(k) + " cannot take 3 values"),
              std::string::npos)
        << console.text();
    EXPECT_EQ(zone.values.count, 3) << k;
  }
  // Simulation 1 of an empty list is written as before.
  PARAMETER_ZONE zone;
  EXPECT_NO_THROW(zone.replace_parameter_zone_values(three, 1));
  EXPECT_EQ(zone.values.values(3), 9.0);
}

TEST_F(LauncherZones, GeometryKinds) {
  write("segments.txt", "2\n2 0\n0 0\n5 1 1 1 extra\n");
  write("empty.txt", "0\n");
  const struct {
    int8_t kind;
    std::string file;
    std::vector<int32_t> keys;
  } cases[] = {
      {0, "", {1, 2, 3, 4, 5, 6}},
      {1, "segments.txt", {2, 5}},
      {1, "empty.txt", {}},
      {7, "segments.txt", {}},
      // Without a file name no geometry is read: a vector kind then has no vector to ask about.
      {3, "", {}},
  };
  for (const auto& c : cases) {
    PARAMETER_ZONE zone;
    zone.init_parameter_zone(c.file.empty() ? "" : path(c.file), "", c.kind, 1, 7, launcher);
    ASSERT_EQ(zone.exchange_points.vertex_count, static_cast<int32_t>(c.keys.size())) << c.file;
    for (size_t p = 0; p < c.keys.size(); ++p) {
      EXPECT_EQ(zone.exchange_points.vertices(static_cast<int64_t>(p) + 1).id, c.keys[p]);
    }
  }
}

TEST_F(LauncherZones, VectorsShiftedByTheHeaderTranslationInFileOrder) {
  // Two zones of two one-point vectors at x = 101, 102 and 106, 104: places 1, 2, 6, 4 once
  // the model's translation (100, 200) is taken off.
  const std::string attributes =
      "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
      "#FALSE#\n\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
      "\"arial\",          10,           0,#FALSE#\n#TRUE#\n";
  std::string file = "       0.000000       0.000000\n       2\n";
  int32_t v = 0;
  for (const auto& zone : {std::vector<int>{101, 102}, std::vector<int>{106, 104}}) {
    file += "zone\n       2\n";
    for (const int x : zone) {
      file += "v" + std::to_string(++v) + "\n       1\n" + std::to_string(x) + ".0 200.0\n" +
              attributes;
    }
  }
  write("v.vec", file);
  PARAMETER_ZONE zone;
  zone.init_parameter_zone(path("v.vec"), "", 3, 1, 7, launcher);
  ASSERT_EQ(zone.exchange_points.vertex_count, 4);
  const int32_t keys[] = {1, 2, 6, 4};
  for (int32_t p = 1; p <= 4; ++p) EXPECT_EQ(zone.exchange_points.vertices(p).id, keys[p - 1]);
  EXPECT_EQ(analytic(launcher, 1).coordinate_requests, 4);
}

TEST_F(LauncherZones, AGriddedArrayOfRealsTakesTheNearestIntegers) {
  HEADER_NOLT_ARRAY header;
  header.nbx = 6;
  header.nby = 1;
  header.dx = 1.0;
  header.dy = 1.0;
  NOLT_REAL_2D reals;
  reals.init_from_header_real_2d(header);
  const float cells[] = {2.5f, -2.5f, 2.4f, 0.0f, 0.4f, 1.0f};
  for (int32_t i = 1; i <= 6; ++i) reals.values(i, 1) = cells[i - 1];
  reals.write_array_within_size(path("reals.bin"));
  GEOMETRY_PARAMETER_ZONE geometry;
  geometry.type_of_geom = 2;
  geometry.geom_filename = path("reals.bin");
  geometry.read_zone_geometry();
  ASSERT_TRUE(geometry.mask);
  const int32_t rounded[] = {3, -3, 2, 0, 0, 1};
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(geometry.mask->values(i, 1), rounded[i - 1]);
  // Through a zone: the places of the non-zero cells.
  PARAMETER_ZONE zone;
  zone.init_parameter_zone(path("reals.bin"), "", 2, 1, 7, launcher);
  ASSERT_EQ(zone.exchange_points.vertex_count, 4);
  EXPECT_EQ(zone.exchange_points.vertices(4).id, 6);
}

// A cell that no 32-bit integer holds (no number, or one past the range) stops naming the
// grid, the cell and the value, where the rounding gave an undefined or wrapped mark.
TEST_F(LauncherZones, AGriddedArrayCellBeyondTheIntegersStops) {
  HEADER_NOLT_ARRAY header;
  header.nbx = 2;
  header.nby = 1;
  header.dx = 1.0;
  header.dy = 1.0;
  const struct {
    float value;
    const char* text;
  } cases[] = {{std::nanf(""), "NaN"},
               {3e9f, "3e+09"},
               {-2147483648.0f, "-2.1474836e+09"},
               {HUGE_VALF, "Infinity"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NOLT_REAL_2D reals;
    reals.init_from_header_real_2d(header);
    reals.values(1, 1) = 1.0f;
    reals.values(2, 1) = c.value;
    reals.write_array_within_size(path("far.bin"));
    GEOMETRY_PARAMETER_ZONE geometry;
    geometry.type_of_geom = 2;
    geometry.geom_filename = path("far.bin");
    ConsoleCapture console;
    EXPECT_THROW(geometry.read_zone_geometry(), ProcessStop);
    EXPECT_NE(
        console.text().find("The zone grid " + path("far.bin") + " gives cell (2, 1) the value "),
        std::string::npos)
        << console.text();
    EXPECT_NE(console.text().find(": a cell of the grid must hold a finite number within the "
                                  "32-bit integers"),
              std::string::npos);
  }
}

TEST_F(LauncherZones, ASegmentTableWithABadRecordStopsNamingIt) {
  write("bad.txt", "2\n1 2 3 4\n1 x\n");
  PARAMETER_ZONE zone;
  ConsoleCapture console;
  EXPECT_THROW(zone.init_parameter_zone(path("bad.txt"), "", 1, 1, 7, launcher), ProcessStop);
  EXPECT_NE(console.text().find("bad.txt at record 3"), std::string::npos);
}

TEST_F(LauncherZones, AShorterVertexListKeepsTheLargerArray) {
  EXCHANGE_ZONE zone;
  zone.set_nb_exchange_points(5);
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  VERTEX a, b;
  a.set_vertex(1.5, 2.5);
  a.id = 8;
  b.set_vertex(3, 4);
  list.add_vertex_to_list(a);
  list.add_vertex_to_list(b);
  zone.set_exchange_points_from_vertices(list);
  EXPECT_EQ(zone.exchange_points.vertex_count, 2);
  EXPECT_EQ(zone.exchange_points.vertices.size(), 5);
  EXPECT_EQ(zone.exchange_points.vertices(1).id, 8);
  EXPECT_EQ(zone.exchange_points.vertices(1).y, 2.5);
  list.deallocate_vertex_list();
}

TEST_F(LauncherZones, ExtractionListsAndSortedPointValues) {
  EXTRACT_ZONE zone;
  write("segments.txt", "3\n1 0 0 0\n2 0 0 0\n3 0 0 0\n");
  zone.init_extract_zone(path("segments.txt"), "ignored", 1, 1, 7, launcher);
  ASSERT_EQ(zone.nb_extracted_points, 3);
  test::AnalyticModel& model = analytic(launcher, 1);
  for (int32_t k : {5, 2}) {
    // The model's values at the three points: 10 k + p in column 1.
    for (int64_t p = 1; p <= 3; ++p) model.lists[0](p, 1) = 10.0 * k + p;
    zone.record_extract_zone_values(model, k);
  }
  EXPECT_EQ(zone.extracted_values(1).count, 2);
  EXPECT_EQ(zone.extracted_simulations.values(1), 5);
  EXPECT_EQ(zone.extracted_simulations.values(2), 2);
  Array1<double> sorted;
  zone.get_sorted_point_values(sorted, 2, 3);
  EXPECT_EQ(sorted(1), 23.0);
  EXPECT_EQ(sorted(2), 53.0);
  // An extraction zone without point has no list.
  EXTRACT_ZONE none;
  none.init_extract_zone("", "", 9, 1, 7, launcher);
  EXPECT_EQ(none.nb_extracted_points, 0);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

namespace fs = std::filesystem;

class LauncherZoneFiles : public test::LauncherFolder {
 protected:
  void SetUp() override {
    LauncherFolder::SetUp();
    test::give_analytic_instances(launcher, 1, folder());
    write("segments.txt", "2\n2 0 0 0\n4 0 0 0\n");
    write("data.txt", "3\n1.5 9\n2.5\n3.5\n");
    launcher.params = std::make_unique<DYNAMIC_LIST_OF_GROUP>();
  }
  void group(const std::string& name, const std::vector<std::pair<std::string, std::string>>& keys) {
    launcher.params->add_group(name);
    for (const auto& [k, v] : keys) launcher.params->add_parameter_to_group(v, k);
  }
  LAUNCHER launcher;
};

TEST_F(LauncherZoneFiles, LauncherFileGroupsAndAZoneListGiveTheSameZones) {
  group("Paramètres à varier", {{"Nombre de paramètres à varier", "2"}});
  group("param_1", {{"geom_filename", "segments.txt"}, {"type_of_geom", "1"},
                    {"type_of_exchange", "1"}, {"type_of_data", "7"},
                    {"filename_data", "data.txt"}});
  group("param_2", {{"geom_filename", "segments.txt"}, {"type_of_data", "8"}});
  PARAMETER_ZONES from_groups;
  from_groups.read_parameter_zones("   ", launcher);
  // The zone list gives the data name before the data kind.
  write("zones.txt", "2\nsegments.txt\n1\n1\ndata.txt\n7\nsegments.txt\n1\n-2\n\n8\n");
  PARAMETER_ZONES from_list;
  from_list.read_parameter_zones(" '" + path("zones.txt") + "' ", launcher);
  for (const PARAMETER_ZONES* zones : {&from_groups, &from_list}) {
    ASSERT_EQ(zones->nb_zones, 2);
    const PARAMETER_ZONE& first = zones->zones(1);
    const PARAMETER_ZONE& second = zones->zones(2);
    EXPECT_EQ(first.exchange_points.vertex_count, 2);
    EXPECT_EQ(first.exchange_points.vertices(2).id, 4);
    EXPECT_EQ(first.type_of_data, 7);
    ASSERT_EQ(first.values.count, 3);
    EXPECT_EQ(first.values.values(1), 1.5);
    EXPECT_EQ(first.values.values(2), 2.5);
    EXPECT_EQ(first.values.values(3), 3.5);
    EXPECT_EQ(second.type_of_exchange, -2);
    EXPECT_EQ(second.exchange_points.vertex_count, 2);
    EXPECT_EQ(second.values.count, 0);
  }
}

// On an infiltration zone (exchange kind 4) only the discharge (data kind 41) takes the
// zone's values: a zone of another data kind there is read, and a WARNING names it and its kind.
TEST_F(LauncherZoneFiles, AnInfiltrationZoneOfAnotherDataKindIsTold) {
  write("zone.txt", "1\n");
  group("Paramètres à varier", {{"Nombre de paramètres à varier", "2"}});
  group("param_1", {{"geom_filename", "zone.txt"},
                    {"type_of_geom", "4"},
                    {"type_of_exchange", "4"},
                    {"type_of_data", "41"}});
  group("param_2", {{"geom_filename", "zone.txt"},
                    {"type_of_geom", "4"},
                    {"type_of_exchange", "4"},
                    {"type_of_data", "13"}});
  const std::string warning =
      " WARNING: the parameter zone param_2 has the data kind 13 on an "
      "infiltration zone, where only the data kind 41 (its discharge) "
      "takes a value: its values are ignored\n";
  {
    PARAMETER_ZONES zones;
    ConsoleCapture console;
    zones.read_parameter_zones("", launcher);
    ASSERT_EQ(zones.nb_zones, 2);
    EXPECT_EQ(console.text(), warning);
  }
  write("zones.txt", "1\nzone.txt\n4\n4\n\n7\n");
  PARAMETER_ZONES zones;
  ConsoleCapture console;
  zones.read_parameter_zones(path("zones.txt"), launcher);
  EXPECT_EQ(console.text(), " WARNING: the parameter zone 1 of " + path("zones.txt") +
                                " has the data kind 7 on an infiltration zone, where only the "
                                "data kind 41 (its discharge) takes a value: its values are "
                                "ignored\n");
}

TEST_F(LauncherZoneFiles, NoZoneAndMissingKeys) {
  group("Paramètres à varier", {{"Nombre de paramètres à varier", "0"}});
  PARAMETER_ZONES zones;
  zones.read_parameter_zones("", launcher);
  EXPECT_EQ(zones.nb_zones, 0);
  EXPECT_EQ(zones.zones.size(), 0);
  launcher.params->set_integer_value("Nombre de paramètres à varier", "Paramètres à varier", 1);
  group("param_1", {{"geom_filename", "segments.txt"}});
  EXPECT_THROW(zones.read_parameter_zones("", launcher), ProcessStop);
  write("short.txt", "1\nsegments.txt\n1\n");
  ConsoleCapture console;
  EXPECT_THROW(zones.read_parameter_zones(path("short.txt"), launcher), ProcessStop);
  EXPECT_NE(console.text().find("short.txt at record 1"), std::string::npos);
}

TEST_F(LauncherZoneFiles, DataFilesRelativeToTheFolderOrAbsolute) {
  fs::create_directories(path("elsewhere"));
  write("elsewhere/d.txt", "2\n7\n8\n");
  PARAMETER_ZONE zone;
  zone.launcher = &launcher;
  zone.read_parameter_zone_data("data.txt");
  zone.read_parameter_zone_data(path("elsewhere/d.txt"));
  ASSERT_EQ(zone.values.count, 5);
  EXPECT_EQ(zone.values.values(4), 7.0);
  write("zero.txt", "0\n");
  zone.read_parameter_zone_data("zero.txt");
  EXPECT_EQ(zone.values.count, 5);
  write("bad.txt", "2\n1.0\nx\n");
  EXPECT_THROW(zone.read_parameter_zone_data("bad.txt"), ProcessStop);
}

// A zone's data file is found once under the launcher folder, also when that folder is given
// relative to the current directory, and a data file named by an absolute path is read there.
TEST_F(LauncherZoneFiles, ZoneDataFilesAreJoinedToTheFolderOnce) {
  write("run/segments.txt", "2\n2 0 0 0\n4 0 0 0\n");
  write("run/data.txt", "2\n4.5\n5.5\n");
  write("elsewhere/d.txt", "1\n7\n");
  struct Case {
    std::string directory;
    std::string data_file;
    std::vector<double> values;
  };
  for (const Case& c :
       {Case{"run", "data.txt", {4.5, 5.5}}, Case{path("run"), "data.txt", {4.5, 5.5}},
        Case{path("run"), path("elsewhere/d.txt"), {7.0}}}) {
    launcher.directory = c.directory;
    launcher.params = std::make_unique<DYNAMIC_LIST_OF_GROUP>();
    group("Paramètres à varier", {{"Nombre de paramètres à varier", "1"}});
    group(
        "param_1",
        {{"geom_filename", "segments.txt"}, {"type_of_data", "7"}, {"filename_data", c.data_file}});
    PARAMETER_ZONES zones;
    zones.read_parameter_zones("", launcher);
    ASSERT_EQ(zones.nb_zones, 1);
    const PARAMETER_ZONE& zone = zones.zones(1);
    ASSERT_EQ(zone.values.count, static_cast<int32_t>(c.values.size())) << c.directory;
    for (int32_t k = 1; k <= zone.values.count; ++k) {
      EXPECT_EQ(zone.values.values(k), c.values[static_cast<size_t>(k - 1)]) << c.directory;
    }
    // The zone list reads its data file name the same way.
    write("list.txt", "1\nsegments.txt\n1\n-2\n" + c.data_file + "\n7\n");
    PARAMETER_ZONES listed;
    listed.read_parameter_zones(path("list.txt"), launcher);
    ASSERT_EQ(listed.zones(1).values.count, static_cast<int32_t>(c.values.size())) << c.directory;
  }
}

TEST_F(LauncherZoneFiles, RecordsHoldingNoValueArePassedOver) {
  // A value is read list-directed: blank records before it are passed over, not read as bad.
  write("spaced.txt", "\n3\n\n1.5 9\n   \n2.5\n3.5\n");
  PARAMETER_ZONE zone;
  zone.launcher = &launcher;
  zone.read_parameter_zone_data("spaced.txt");
  ASSERT_EQ(zone.values.count, 3);
  EXPECT_EQ(zone.values.values(1), 1.5);
  EXPECT_EQ(zone.values.values(2), 2.5);
  EXPECT_EQ(zone.values.values(3), 3.5);
  write("list.txt", "\n1\nsegments.txt\n1\n-2\n\n7\n");
  PARAMETER_ZONES zones;
  zones.read_parameter_zones(path("list.txt"), launcher);
  ASSERT_EQ(zones.nb_zones, 1);
  EXPECT_EQ(zones.zones(1).exchange_points.vertex_count, 2);
  EXPECT_EQ(zones.zones(1).type_of_data, 7);
}

// The zone groups of the launcher's parameters narrow their codes as the zone list does: a
// code outside one byte stops naming the group and the key, and is never wrapped (300 made 44).
TEST_F(LauncherZoneFiles, AZoneGroupCodeOutsideOneByteStops) {
  const auto zone_group = [&](const char* geom, const char* exchange, const char* data) {
    launcher.params = std::make_unique<DYNAMIC_LIST_OF_GROUP>();
    group("Paramètres à varier", {{"Nombre de paramètres à varier", "1"}});
    group("param_1", {{"geom_filename", "segments.txt"},
                      {"type_of_geom", geom},
                      {"type_of_exchange", exchange},
                      {"type_of_data", data}});
  };
  const struct {
    const char* geom;
    const char* exchange;
    const char* data;
    const char* message;
  } cases[] = {{"300", "1", "7", "type_of_geom = 300"},
               {"1", "-129", "7", "type_of_exchange = -129"},
               {"1", "1", "128", "type_of_data = 128"}};
  for (const auto& c : cases) {
    zone_group(c.geom, c.exchange, c.data);
    PARAMETER_ZONES zones;
    ConsoleCapture console;
    EXPECT_THROW(zones.read_parameter_zones("", launcher), ProcessStop) << c.message;
    EXPECT_EQ(console.text(), std::string(" The group \"param_1\" of the launcher's parameters "
                                          "gives ") +
                                  c.message +
                                  ": a zone code is a one-byte integer, from -128 to 127\n");
  }
  zone_group("1", "-128", "127");
  PARAMETER_ZONES zones;
  zones.read_parameter_zones("", launcher);
  EXPECT_EQ(zones.zones(1).type_of_exchange, -128);
  EXPECT_EQ(zones.zones(1).type_of_data, 127);
}

TEST_F(LauncherZoneFiles, AZoneListCodeOutsideOneByteIsABadRecord) {
  // The zone list reads its codes into one-byte integers: 200 does not become -56.
  struct Case {
    const char* list;
    const char* record;
  };
  for (const Case c : {Case{"1\nsegments.txt\n200\n1\n\n7\n", "at record 3"},
                       Case{"1\nsegments.txt\n1\n-129\n\n7\n", "at record 4"},
                       Case{"1\nsegments.txt\n1\n1\n\n128\n", "at record 6"}}) {
    write("codes.txt", c.list);
    PARAMETER_ZONES zones;
    ConsoleCapture console;
    EXPECT_THROW(zones.read_parameter_zones(path("codes.txt"), launcher), ProcessStop) << c.list;
    EXPECT_NE(console.text().find(std::string("codes.txt ") + c.record), std::string::npos)
        << console.text();
  }
  write("codes.txt", "1\nsegments.txt\n1\n-128\n\n127\n");
  PARAMETER_ZONES zones;
  zones.read_parameter_zones(path("codes.txt"), launcher);
  EXPECT_EQ(zones.zones(1).type_of_exchange, -128);
  EXPECT_EQ(zones.zones(1).type_of_data, 127);
}

}  // namespace
}  // namespace nolt
