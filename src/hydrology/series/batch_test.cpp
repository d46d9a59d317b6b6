#include <gtest/gtest.h>
#include <shapefil.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/series/histographs.hpp"
#include "hydrology/series/series_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::seconds_of;

std::string dir(const std::string& sub = "") { return (test::temp_dir() / sub).string() + "/"; }

// Three square zones whose fourth attribute names them.
void write_zones_shapefile(const std::string& base, int n) {
  SHPHandle shp = SHPCreate(base.c_str(), SHPT_POLYGON);
  DBFHandle dbf = DBFCreate(base.c_str());
  for (const char* field : {"id", "kind", "area", "name"}) DBFAddField(dbf, field, FTString, 16, 0);
  for (int i = 0; i < n; ++i) {
    const double x[5] = {1.0 * i, 1.0 * i, i + 1.0, i + 1.0, 1.0 * i};
    const double y[5] = {0, 1, 1, 0, 0};
    SHPObject* o = SHPCreateSimpleObject(SHPT_POLYGON, 5, x, y, nullptr);
    const int record = SHPWriteObject(shp, -1, o);
    SHPDestroyObject(o);
    DBFWriteStringAttribute(dbf, record, 0, std::to_string(i + 1).c_str());
    DBFWriteStringAttribute(dbf, record, 1, "k");
    DBFWriteStringAttribute(dbf, record, 2, "1");
    DBFWriteStringAttribute(dbf, record, 3, ("Z_" + std::string(1, static_cast<char>('a' + i))).c_str());
  }
  SHPClose(shp);
  DBFClose(dbf);
}

// Series 1 and 3 daily, series 2 at an irregular step; the list names the third with a '\'.
void write_inputs(const std::string& extension, int columns) {
  fs::create_directories(test::temp_dir() / "in");
  for (const char* out : {"out1", "out2"}) fs::create_directories(test::temp_dir() / out);
  for (int s = 1; s <= 3; ++s) {
    const int64_t step = s == 2 ? 7200 : 86400;
    test::write_file(test::temp_dir() / "in" / ("s" + std::to_string(s) + "." + extension),
                     test::series_text("S" + std::to_string(s) + " station", seconds_of(1, 1, 2001),
                                       step, 400, columns,
                                       [&](int i, int c) { return 1e-6 * (s + (i % 7) + c); }));
  }
  test::write_file(test::temp_dir() / "in" / "list.txt",
                   "3\n'" + dir("in") + "s1." + extension + "'\n'" + dir("in") + "s2." + extension +
                       "'\n'" + dir("") + "in\\s3." + extension + "'\n");
  test::write_file(test::temp_dir() / "in" / "Coordinates_stations.txt",
                   "'label'\n2\n3\n10 50.5\n11 51\n12 49\n");
  write_zones_shapefile((test::temp_dir() / "zones").string(), 3);
}

std::string control(int kind, const std::string& extra) {
  return "kind of series\n" + std::to_string(kind) + "\ninput folder\n'" + dir("in") +
         "'\nlist\nlist.txt\nfirst output\n'" + dir("out1") + "'\nsecond output\n'" + dir("out2") +
         "'\n" + extra;
}

std::vector<std::string> lists(const std::string& raw, const std::string& transformed) {
  std::vector<std::string> names;
  for (const char* a : {"daily", "monthly", "yearly", "season_daily", "season_monthly", "season_yearly"}) {
    for (const std::string& s : {raw, transformed}) names.push_back(std::string("list_of_") + a + s);
  }
  return names;
}

TEST(StationSeriesBatch, RainAndTemperatureBatchesWriteListsStatisticsAndZones) {
  const struct {
    int kind;
    std::string extension;
    int columns;
    std::string extra;
    std::string raw;
    std::string transformed;
    std::string vec;
  } cases[] = {
      {3, "hyeto", 1, "zones folder\n'" + dir("") + "'\nzones name\nzones\n", "_raw_hyetographs.txt",
       "_cumulated_rains.txt", "hyeto_rain.vec"},
      {4, "temp", 2, "zones folder\n'" + dir("") + "'\nzones name\nzones\nmethod\n2\n",
       "_raw_temperatures.txt", "_ETp.txt", "temp_etp.vec"},
  };
  for (const auto& c : cases) {
    write_inputs(c.extension, c.columns);
    test::write_file(test::temp_dir() / "batch.txt", control(c.kind, c.extra));
    ConsoleCapture capture;
    process_stations_batch_file(dir() + "batch.txt");
    const std::string console = capture.text();
    EXPECT_NE(console.find(" Fichier en cours de traitement:            3\n"), std::string::npos);
    EXPECT_NE(console.find(" Zones and data have been associated with success!\n Writing of the .vec file...\n"),
              std::string::npos);
    for (const char* out : {"out1", "out2"}) {
      for (const std::string& name : lists(c.raw, c.transformed)) {
        EXPECT_TRUE(fs::exists(test::temp_dir() / out / name)) << out << "/" << name;
      }
    }
    for (const char* level : {"daily", "monthly", "yearly"}) {
      for (const std::string& s : {c.raw, c.transformed}) {
        EXPECT_TRUE(fs::exists(test::temp_dir() / "out1" / (std::string("ensemble_statistics_of_") + level + s)));
      }
    }
    // The irregular series is written but not listed.
    const std::string raw_file = c.kind == 3 ? "_daily_raw_hyetographs.hyeto" : "_daily_raw_temperatures.temp";
    EXPECT_EQ(test::read_file(test::temp_dir() / "out1" / ("list_of_daily" + c.raw)),
              "2\n'" + dir("out1") + "S1" + raw_file + "'\n'" + dir("out1") + "S3" + raw_file + "'\n");
    EXPECT_FALSE(fs::exists(test::temp_dir() / "out1" / ("S2" + raw_file)));  // no daily table
    ZONES zones;
    zones.read_zones_file(dir("out2") + c.vec);
    ASSERT_EQ(zones.zones.count, 2);
    EXPECT_EQ(zones.zones.zone(1).name, "Z_a");
    EXPECT_EQ(zones.zones.zone(2).name, "Z_c");
    fs::remove_all(test::temp_dir() / "out1");
    fs::remove_all(test::temp_dir() / "out2");
  }
}

TEST(StationSeriesBatch, DischargeAndGroundwaterBatches) {
  write_inputs("hyd", 1);
  test::write_file(test::temp_dir() / "batch.txt", control(1, "kSF\n10\nwSF\n0.3\n"));
  {
    ConsoleCapture quiet;
    process_stations_batch_file(dir() + "batch.txt");
  }
  EXPECT_TRUE(fs::exists(test::temp_dir() / "out1" / "list_of_season_yearly_base_discharges.txt"));
  EXPECT_TRUE(fs::exists(test::temp_dir() / "out2" / "S3_daily_base_discharges.q"));
  EXPECT_FALSE(fs::exists(test::temp_dir() / "out2" / "hyeto_rain.vec"));
  const std::string stats = test::read_file(test::temp_dir() / "out1" / "ensemble_statistics_of_yearly_base_discharges.txt");
  EXPECT_EQ(stats.substr(0, 5), "3\nS1\t");
  EXPECT_NE(stats.find("\nS2 \tno data\n"), std::string::npos);

  write_inputs("piezo", 1);
  test::write_file(test::temp_dir() / "batch.txt", control(2, ""));
  {
    ConsoleCapture quiet;
    process_stations_batch_file(dir() + "batch.txt");
  }
  // Every groundwater series is listed, the irregular one included.
  const std::string list = test::read_file(test::temp_dir() / "out2" / "list_of_daily_raw_piezometric_heads.txt");
  EXPECT_EQ(list.substr(0, 2), "3\n");
  EXPECT_TRUE(fs::exists(test::temp_dir() / "out1" / "ensemble_statistics_of_daily_raw_piezometric_heads.txt"));
  EXPECT_FALSE(fs::exists(test::temp_dir() / "out1" / "list_of_monthly_raw_piezometric_heads.txt"));
}

TEST(StationSeriesBatch, EmptyListsAndKindsThatDoNothing) {
  write_inputs("hyeto", 1);
  test::write_file(test::temp_dir() / "in" / "list.txt", "0\n");
  write_zones_shapefile((test::temp_dir() / "zones").string(), 0);
  test::write_file(test::temp_dir() / "batch.txt",
                   control(3, "zones folder\n'" + dir("") + "'\nzones name\nzones\n"));
  {
    ConsoleCapture quiet;
    process_stations_batch_file(dir() + "batch.txt");
  }
  EXPECT_EQ(test::read_file(test::temp_dir() / "out1" / "list_of_daily_raw_hyetographs.txt"), "0\n");
  EXPECT_EQ(test::read_file(test::temp_dir() / "out1" / "ensemble_statistics_of_daily_raw_hyetographs.txt"), "0\n");

  fs::remove_all(test::temp_dir() / "out1");
  fs::create_directories(test::temp_dir() / "out1");
  std::string blank_kind = control(3, "");
  blank_kind.replace(blank_kind.find("\n3\n"), 3, "\n 3\n");
  test::write_file(test::temp_dir() / "batch.txt", blank_kind);
  process_stations_batch_file(dir() + "batch.txt");
  EXPECT_TRUE(fs::is_empty(test::temp_dir() / "out1"));
}

TEST(StationSeriesBatch, ZonesPairedWithTheStationsByPosition) {
  // Shapes and series are paired by position; the file is written only when every shape has
  // its series and the kept zones are exactly the counted daily series.
  const struct {
    int8_t kind;
    int shapes;
    std::vector<int8_t> daily;  // daily_status of each series
    int32_t nb_daily;
    std::string vec;            // empty: nothing written, nothing printed
    std::vector<std::string> names;
  } cases[] = {
      {3, 3, {1, 1, 1}, 3, "hyeto_rain.vec", {"Z_a", "Z_b", "Z_c"}},
      {4, 3, {0, 1, 1}, 2, "temp_etp.vec", {"Z_b", "Z_c"}},
      {3, 4, {1, 1, 1}, 3, "", {}},      // one shape more than stations
      {3, 2, {1, 1, 1}, 3, "", {}},      // one shape fewer
      {4, 3, {1, 1, 1}, -9999, "", {}},  // series never counted
      {3, 3, {1, 0, 1}, 3, "", {}},      // count that is not the kept zones'
  };
  for (const auto& c : cases) {
    fs::remove_all(test::temp_dir() / "zones_out");
    fs::create_directories(test::temp_dir() / "zones_out");
    write_zones_shapefile((test::temp_dir() / "zones").string(), c.shapes);
    HISTOGRAPHS batch;
    batch.kind = c.kind;
    batch.init_list_of_histographs();
    std::vector<std::unique_ptr<HISTOGRAPH>> series;
    for (const int8_t status : c.daily) {
      series.push_back(new_histograph_of_kind(c.kind));
      series.back()->daily_status = status;
      batch.append_histograph(*series.back());
    }
    batch.nb_daily_series = c.nb_daily;
    ConsoleCapture capture;
    associate_zones_with_stations(batch, dir() + "   ", "zones  ", dir("zones_out") + " ", 4);
    const std::string console = capture.text();
    if (c.vec.empty()) {
      EXPECT_EQ(console, "") << c.shapes << " " << c.nb_daily;
      EXPECT_TRUE(fs::is_empty(test::temp_dir() / "zones_out")) << c.shapes << " " << c.nb_daily;
      continue;
    }
    EXPECT_EQ(console, " Zones and data have been associated with success!\n Writing of the .vec file...\n");
    ZONES zones;
    zones.read_zones_file(dir("zones_out") + c.vec);
    ASSERT_EQ(zones.zones.count, static_cast<int32_t>(c.names.size())) << c.vec;
    for (size_t z = 0; z < c.names.size(); ++z) {
      EXPECT_EQ(zones.zones.zone(static_cast<int32_t>(z) + 1).name, c.names[z]) << c.vec << " " << z;
    }
  }
}

TEST(StationSeriesBatch, CoordinatesOfTheStations) {
  write_inputs("temp", 2);
  HISTOGRAPHS set;
  set.read_station_coordinates_histographs(dir("in"), "list.txt", 4, "Coordinates_stations.txt");
  ASSERT_EQ(set.count, 3);
  EXPECT_EQ(set.nb_histographs(), 3);
  EXPECT_EQ(set.cells(2).histograph->y, 51.0);
  EXPECT_EQ(set.cells(3).histograph->x, 12.0);
  EXPECT_EQ(set.cells(1).histograph->coordinate_label, "label");
  EXPECT_EQ(set.cells(3).histograph->directory, dir("") + "in\\");
  const struct {
    std::string file;
    std::string console;
  } cases[] = {
      {"'l'\n2\n2\n1 2\n3 4\n",
       " The number of coordinates does not correspond to the number of histographs!\n pass through...\n"},
      {"'l'\n1\n3\n1\n2\n3\n", " Coordinates are missing in the present vertex!\n"},
  };
  for (const auto& c : cases) {
    test::write_file(test::temp_dir() / "in" / "Coordinates_stations.txt", c.file);
    HISTOGRAPHS other;
    ConsoleCapture capture;
    other.read_station_coordinates_histographs(dir("in"), "list.txt", 4, "Coordinates_stations.txt");
    EXPECT_EQ(capture.text(), c.console);
    EXPECT_EQ(other.cells(1).histograph->x, 0.0);
  }
  // The label is a text of 20 characters, held without trailing blanks.
  const struct {
    std::string written;
    std::string label;
  } labels[] = {
      {"'a label longer than twenty characters'", "a label longer than"},
      {"'lab   '", "lab"},
      {"'  two words  here'", "  two words  here"},
  };
  for (const auto& l : labels) {
    test::write_file(test::temp_dir() / "in" / "Coordinates_stations.txt",
                     l.written + "\n3\n3\n1 2 3\n4 5 6\n7 8 9\n");
    HISTOGRAPHS other;
    other.read_station_coordinates_histographs(dir("in"), "list.txt", 4, "Coordinates_stations.txt");
    EXPECT_EQ(other.cells(3).histograph->coordinate_label, l.label) << l.written;
    EXPECT_EQ(other.cells(3).histograph->z, 9.0) << l.written;
  }
}

}  // namespace
}  // namespace nolt
