#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/hyetograms/hyetograms.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

using test::read_text;
using test::write_text;

// A basin grid of 10 x 10 cells of 10 m from the origin.
struct Basin {
  Basin() {
    d.directory = "./";
    d.nbx = d.nby = 10;
    d.dx = d.dy = 10.0;
    std::filesystem::create_directories("Whole_basin");
  }
  ConsoleCapture quiet;
  DISTRIBUTED_HYDRO_MODEL d;
};

// Zones of rectangles, several per zone when given so.
void rectangles(ZONES& set, const std::vector<std::vector<std::array<double, 4>>>& zones) {
  test::add_rectangle_zones(set, zones);
}

DYNAMIC_LIST_OF_INTEGER one_to(int32_t n) {
  DYNAMIC_LIST_OF_INTEGER ids;
  ids.init_list_of_integer(4);
  for (int32_t i = 1; i <= n; ++i) ids.add_to_list_of_integer(i);
  return ids;
}

TEST(DesignRain, BasinGeometryKeepsTheZonesReachingTheGrid) {
  Basin b;
  // Zone 1 inside; 2 outside; 3 with two outlines reaching it; 4 touching the right edge.
  ZONES source;
  rectangles(source, {{{10, 10, 20, 20}},
                      {{200, 200, 300, 300}},
                      {{-50, -50, 5, 5}, {90, 90, 150, 150}},
                      {{100, 0, 120, 10}}});
  write_text("Whole_basin/3rain.hyeto", "0\n");
  write_text("Whole_basin/2rain.hyeto", "0\n");
  write_text("Whole_basin/3evap.hyeto", "0\n");
  std::unique_ptr<ZONES> basin;
  Array1<int32_t> ids;
  b.d.write_basin_input_geometry(source, "Whole_basin", basin, ids, one_to(4), 10, true);
  EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{1, 3, 3, 4}));
  EXPECT_EQ(basin->zones.zone(2).name, "3");
  ZONES written;
  written.read_zones_file("Whole_basin/Rain_basin_geom.vec");
  EXPECT_EQ(written.zones.count, 4);
  // The kept zones' rain files go; the others' and the evaporation files stay.
  EXPECT_FALSE(std::filesystem::exists("Whole_basin/3rain.hyeto"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/2rain.hyeto"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/3evap.hyeto"));
  // Kind 20: the evaporation geometry and files; kind 2: the rain geometry, nothing deleted.
  b.d.write_basin_input_geometry(source, "Whole_basin", basin, ids, one_to(4), 20, true);
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/Evap_basin_geom.vec"));
  EXPECT_FALSE(std::filesystem::exists("Whole_basin/3evap.hyeto"));
  write_text("Whole_basin/1rain.hyeto", "0\n");
  std::filesystem::remove("Whole_basin/Rain_basin_geom.vec");
  b.d.write_basin_input_geometry(source, "Whole_basin", basin, ids, one_to(4), 2, true);
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/Rain_basin_geom.vec"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/1rain.hyeto"));
  // No kind code: the rain geometry, nothing deleted either.
  std::filesystem::remove("Whole_basin/Rain_basin_geom.vec");
  b.d.write_basin_input_geometry(source, "Whole_basin", basin, ids, one_to(4), std::nullopt, true);
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/Rain_basin_geom.vec"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/1rain.hyeto"));
  // No zone reaching the basin: an empty geometry and no id.
  ZONES far;
  rectangles(far, {{{500, 500, 600, 600}}});
  b.d.write_basin_input_geometry(far, "Whole_basin", basin, ids, one_to(1));
  EXPECT_EQ(ids.size(), 0);
  EXPECT_EQ(basin->zones.count, 0);
}

// Two municipalities (codes 101 and 102, return periods 10 and 100) and the shapefile of the
// municipality outlines, which all reach the basin but a far one in second place with three.
void write_municipalities(bool three = false) {
  std::filesystem::create_directories("qdf");
  write_text("qdf/pluvio.ini", "\"qdf table.txt\"  data table\n4\n8 columns\n\n2\n3\n10\n100\n");
  write_text("qdf/qdf table.txt",
             "101 600 10 1 2 0 0 0\n101 3600 30 3 4 0 0 0\n"
             "102 600 12 1 1 15 2 2\n102 3600 36 5 5 45 6 6\n");
  ZONES shapes;
  if (three) {
    rectangles(shapes, {{{0, 0, 50, 50}}, {{500, 500, 600, 600}}, {{50, 0, 100, 50}}});
  } else {
    rectangles(shapes, {{{0, 0, 50, 50}}, {{50, 0, 100, 50}}});
  }
  export_zones_to_shapefile(shapes, "qdf/PDS__COMMUNES");
  write_text("qdf/matching.txt", "102\n101\n");
}

TEST(DesignRain, EachMunicipalityZoneGetsItsStormFromTheSimulationStart) {
  Basin b;
  write_municipalities();
  b.d.start_date.seconds_since_1970 = 1000000;
  std::unique_ptr<ZONES> basin;
  Array1<int32_t> ids;
  DYNAMIC_LIST_OF_INTEGER sources;
  // 3599 s centred: the blocks end at 1499.5, 1799.5, 2099.5 and 3599 s.
  b.d.prepare_design_rain_inputs("qdf", "pluvio.ini", "Whole_basin", "matching.txt", 3599.0, 0.5, 1,
                                 10, basin, ids, sources);
  ASSERT_EQ(ids.size(), 2);
  EXPECT_EQ(ids(1), 1);
  EXPECT_EQ(ids(2), 2);
  EXPECT_EQ(sources.count, 2);
  QDF_DATASET_OBJECT q;
  q.read_qdf_dataset("qdf/pluvio.ini");
  const HYETOGRAM_OBJECT storm = q.build_design_hyetogram(102, 10, 0.5f, 1, 3599.0);
  ASSERT_EQ(storm.hyetogram.row_count, 4);
  std::string expected = format_integer(4, 12) + "\n";
  const int64_t rounded[] = {1500, 1800, 2100, 3599};
  for (int32_t j = 1; j <= 4; ++j) {
    expected += format_integer(1000000 + rounded[j - 1], 23) +
                format_fixed(storm.hyetogram.values(j, 2), 25, 20) + "\n";
  }
  EXPECT_EQ(read_text("Whole_basin/1rain.hyeto"), expected);
  EXPECT_EQ(read_text("Whole_basin/1evap.hyeto"), format_integer(0, 12) + "\n");
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/2rain.hyeto"));
}

TEST(DesignRain, MunicipalitiesWithoutCodeOrStormStop) {
  Basin b;
  write_municipalities(true);
  std::unique_ptr<ZONES> basin;
  Array1<int32_t> ids;
  DYNAMIC_LIST_OF_INTEGER sources;
  // Two codes for three outlines: the third has none.
  EXPECT_NE(test::stop_text([&] {
              b.d.prepare_design_rain_inputs("qdf", "pluvio.ini", "Whole_basin", "matching.txt",
                                             3600.0, 0.5, 1, 10, basin, ids, sources);
            }).find("municipality 3 of qdf/PDS__COMMUNES has no code in qdf/matching.txt"),
            std::string::npos);
  // A third municipality in the dataset, but a code it does not hold.
  write_text("qdf/pluvio.ini", "\"qdf table.txt\"\n6\n8\n\n2\n3\n10\n100\n");
  write_text("qdf/qdf table.txt",
             "101 600 10 1 2 0 0 0\n101 3600 30 3 4 0 0 0\n"
             "102 600 12 1 1 15 2 2\n102 3600 36 5 5 45 6 6\n"
             "103 600 12 1 1 15 2 2\n103 3600 36 5 5 45 6 6\n");
  write_text("qdf/matching.txt", "102\n101\n999\n");
  EXPECT_NE(test::stop_text([&] {
              b.d.prepare_design_rain_inputs("qdf", "pluvio.ini", "Whole_basin", "matching.txt",
                                             3600.0, 0.5, 1, 10, basin, ids, sources);
            }).find("no design storm of return period 10 for the municipality 999"),
            std::string::npos)
      << b.quiet.text();
}

// A storm whose block ends are no time of a series (a total duration far past any date) stops, naming the dataset, the municipality and the
// block end, before a series is written with a date cast from it.
TEST(DesignRain, StormsWithoutATimeStop) {
  struct Case {
    const char* what;
    const char* table;
    double total;
  };
  const char* good = "101 600 10 1 2 0 0 0\n101 3600 30 3 4 0 0 0\n"
                     "102 600 12 1 1 15 2 2\n102 3600 36 5 5 45 6 6\n";
  for (const Case& c : {
           Case{"total duration 1e300", good, 1e300},
           Case{"total duration 1e19", good, 1e19},
       }) {
    Basin b;
    std::filesystem::remove("Whole_basin/1rain.hyeto");
    write_municipalities();
    write_text("qdf/qdf table.txt", c.table);
    std::unique_ptr<ZONES> basin;
    Array1<int32_t> ids;
    DYNAMIC_LIST_OF_INTEGER sources;
    const std::string message = test::stop_text([&] {
      b.d.prepare_design_rain_inputs("qdf", "pluvio.ini", "Whole_basin", "matching.txt", c.total,
                                     0.5, 1, 10, basin, ids, sources);
    });
    EXPECT_NE(message.find("qdf/pluvio.ini: the design storm of return period 10 for the "
                           "municipality 102"),
              std::string::npos)
        << c.what << ": " << message;
    EXPECT_NE(message.find("\"Max time\""), std::string::npos) << c.what;
    EXPECT_FALSE(std::filesystem::exists("Whole_basin/1rain.hyeto")) << c.what;
  }
}

// Only the mean of the table gives a storm: the bounds of the confidence interval (and any other
// value code) would give one block of no rain over the whole duration, a storm that runs as if
// it had rained nothing. They stop naming the file, the key and the value, before any series.
TEST(DesignRain, ValuesOtherThanTheMeanStopBeforeAStormWithoutRain) {
  for (const int32_t value : {2, 3, 0}) {
    Basin b;
    write_municipalities();
    std::filesystem::remove("Whole_basin/1rain.hyeto");
    std::unique_ptr<ZONES> basin;
    Array1<int32_t> ids;
    DYNAMIC_LIST_OF_INTEGER sources;
    const std::string message = test::stop_text([&] {
      b.d.prepare_design_rain_inputs("qdf", "pluvio.ini", "Whole_basin", "matching.txt", 3600.0,
                                     0.5, value, 10, basin, ids, sources);
    });
    EXPECT_EQ(message, "ERROR: ./Main_model.param: the QDF value (key \"Value\" of group "
                       "\"Municipality QDF\") is " + std::to_string(value) +
                           ": only the mean (1) gives a design storm")
        << value;
    EXPECT_FALSE(std::filesystem::exists("Whole_basin/1rain.hyeto")) << value;
  }
}

// A duration that is no time of a storm, in the table (no number, before its start, none at
// all) or as the total duration, stops naming the file, the record or key and the value
// before any series is written.
TEST(DesignRain, DurationsThatAreNoTimeStopNamingTheirRecord) {
  const std::string table_stop = "Error reading qdf/qdf table.txt: the duration of row 3 (column 2) is ";
  const std::string total_stop = "ERROR: ./Main_model.param: the total duration of the design storm "
                                 "(key \"Max time\" of group \"Municipality QDF\") is ";
  const char* good = "101 600 10 1 2 0 0 0\n101 3600 30 3 4 0 0 0\n"
                     "102 600 12 1 1 15 2 2\n102 3600 36 5 5 45 6 6\n";
  const struct {
    std::string row3;  // duration of the third row, the first of municipality 102
    double total;
    std::string message;
  } cases[] = {
      {"nan", 3600.0, table_stop + "NaN s, not a positive time"},
      {"-600", 3600.0, table_stop + "-6.0000000000000000E+02 s, not a positive time"},
      {"0", 3600.0, table_stop + "0.0000000000000000E+00 s, not a positive time"},
      {"inf", 3600.0, table_stop + "Infinity s, not a positive time"},
      {"600", std::nan(""), total_stop + "NaN s, not a time of a storm"},
      {"600", -3600.0, total_stop + "-3.6000000000000000E+03 s, not a time of a storm"},
      {"600", HUGE_VAL, total_stop + "Infinity s, not a time of a storm"},
  };
  for (const auto& c : cases) {
    Basin b;
    std::filesystem::remove("Whole_basin/1rain.hyeto");
    write_municipalities();
    std::string table = good;
    table.replace(table.find("102 600") + 4, 3, c.row3);
    write_text("qdf/qdf table.txt", table);
    std::unique_ptr<ZONES> basin;
    Array1<int32_t> ids;
    DYNAMIC_LIST_OF_INTEGER sources;
    EXPECT_EQ(test::stop_text([&] {
                b.d.prepare_design_rain_inputs("qdf", "pluvio.ini", "Whole_basin", "matching.txt",
                                               c.total, 0.5, 1, 10, basin, ids, sources);
              }),
              c.message)
        << c.row3 << " " << c.total;
    EXPECT_FALSE(std::filesystem::exists("Whole_basin/1rain.hyeto")) << c.row3 << " " << c.total;
  }
}

}  // namespace
}  // namespace nolt
