#include "hydrology/stations/stations.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

const char* const description =
    "1, \"first\", 1002, \"La Meuse a Liege\", \"Meuse\", 5, 3, 2010, 100.5, 200.5, 55.0\n"
    "2, \"second\", 2041, \"Liege\", \"Meuse\", 1, 1, 2011, 10, 20, 12.5\n"
    "\n"
    "3, \"third\", 1002, \"Amay\", \"Meuse\", 1, 1, 2012, 1, 2, 0\n";

const char* const levels =
    "a 2041 b c 5 3 2010 12.25\n"
    "a 1002 b c 1 1 2011 1.5\n"
    "a 9999 b c 1 1 2011 7.0\n"
    "a 2041 b c 6 3 2010 12.5\n";

int64_t seconds(int day, int month, int year) {
  DATE_TIME d;
  d.day = static_cast<int8_t>(day);
  d.month = static_cast<int8_t>(month);
  d.year = static_cast<int16_t>(year);
  d.compute_seconds_of_date();
  return d.seconds_since_1970;
}

struct Collection {
  STATIONS set;
  ConsoleCapture cap;
  std::string dir = test::temp_dir().string();
  explicit Collection(const char* text = description, const char* refs = levels,
                      const std::string& name = "stations.txt") {
    test::write_file(test::temp_dir() / name, text);
    test::write_file(test::temp_dir() / STATIONS::reference_level_file_name(name), refs);
    set.read_stations_specifics(dir, name);
  }
};

TEST(StationDescription, ReadsEveryStationAndItsReferenceLevels) {
  Collection c;
  STATIONS& s = c.set;
  ASSERT_EQ(s.station_count, 3);
  const STATION& a = *s.stations(1).station;
  EXPECT_EQ(a.first_number, 1);
  EXPECT_EQ(a.first_text, "first");
  EXPECT_EQ(a.code, 1002);
  EXPECT_EQ(a.name, "La Meuse a Liege");
  EXPECT_EQ(a.river, "Meuse");
  EXPECT_EQ(a.first_day, 5);
  EXPECT_EQ(a.first_month, 3);
  EXPECT_EQ(a.first_year, 2010);
  EXPECT_EQ(a.x, 100.5);
  EXPECT_EQ(a.y, 200.5);
  EXPECT_EQ(a.reference_level, 55.0);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(s.selected(i));
  EXPECT_EQ(s.hourly_series(2).station_code, 2041);
  EXPECT_EQ(s.hourly_series(2).folder, c.dir);
  EXPECT_EQ(s.fivemin_series(2).folder, c.dir + "/5min");
  EXPECT_EQ(s.hourly_series(2).log, &s.log);

  // Levels in file order; the duplicate code 1002 takes them on its first station; the line
  // naming no station is dropped.
  const STATION& b = *s.stations(2).station;
  ASSERT_EQ(b.reference_levels.size(), 2);
  EXPECT_EQ(b.reference_levels(1).date, 1267747200);  // 2010-03-05 00:00:00
  EXPECT_EQ(b.reference_levels(1).level, 12.25);
  EXPECT_EQ(b.reference_levels(2).date, seconds(6, 3, 2010));
  ASSERT_EQ(a.reference_levels.size(), 1);
  EXPECT_EQ(a.reference_levels(1).level, 1.5);
  EXPECT_FALSE(s.stations(3).station->reference_levels.is_allocated());
  EXPECT_EQ(s.find_station_by_code(1002), 1);
  EXPECT_EQ(s.find_station_by_code(2041), 2);
  EXPECT_EQ(s.find_station_by_code(5), station_not_found);

  // A second reading changes nothing.
  c.cap.clear();
  s.read_stations_specifics(c.dir, "stations.txt");
  EXPECT_NE(c.cap.text().find(" Spécificités des stations déjà connues"), std::string::npos);
  EXPECT_EQ(s.station_count, 3);
}

TEST(StationDescription, NameLookupPrefersAnExactMatchAnywhere) {
  Collection c;
  const struct {
    const char* name;
    const char* river;
    int32_t position;
  } cases[] = {{"liege", "meuse", 2},           {"  'Liege' ", "\"MEUSE\"", 2},
               {"MEUSE A", "MEUSE", 1},         {"amay", "meuse", 3},
               {"Amay", "Ourthe", station_not_found}, {"Namur", "Meuse", station_not_found}};
  for (const auto& k : cases) {
    EXPECT_EQ(c.set.find_station_by_name_and_river(k.name, k.river), k.position) << k.name;
  }
}

TEST(StationDescription, EmptyDescriptionGivesNoStation) {
  Collection c("", "");
  EXPECT_EQ(c.set.station_count, 0);
  EXPECT_EQ(c.set.find_station_by_code(1002), station_not_found);
  EXPECT_EQ(c.set.find_station_by_name_and_river("a", "b"), station_not_found);
  c.cap.clear();
  c.set.read_stations_series();
  EXPECT_NE(c.cap.text().find(" Lecture des données des stations"), std::string::npos);
  EXPECT_EQ(c.cap.text().find("Lecture de la station"), std::string::npos);
}

TEST(StationDescription, AnEmptySeriesFileIsLoggedAndLeavesTheSeriesWithoutValues) {
  // A station whose series file is there but holds nothing is read as one whose file is
  // missing: "fichier vide " and its name in the log, no value, and the reading goes on.
  Collection c;
  const std::filesystem::path empty = test::temp_dir() / "1002.bin";
  test::write_file(empty, "");
  c.cap.clear();
  c.set.read_stations_series();
  const HOURLY_VALUES& series = c.set.hourly_series(1);
  EXPECT_NE(c.cap.text().find("fichier vide " + series.station_series_file_name()),
            std::string::npos)
      << c.cap.text();
  for (int32_t k = 1; k <= series.step_count; ++k)
    EXPECT_EQ(series.statuses(k), station_missing_status) << k;
  std::filesystem::remove(empty);
}

TEST(StationDescription, ReferenceLevelFileNames) {
  EXPECT_EQ(STATIONS::reference_level_file_name("stations.txt"), "stations_refZ.txt");
  EXPECT_EQ(STATIONS::reference_level_file_name("stations"), "stations_refZ");
  EXPECT_EQ(STATIONS::reference_level_file_name("a.b.dat  "), "a.b_refZ.dat");
  Collection c(description, levels, "list");
  EXPECT_EQ(c.set.stations(2).station->reference_levels.size(), 2);
}

TEST(StationDescription, MissingFilesAndBadLinesStop) {
  ConsoleCapture cap;
  {
    STATIONS s;
    try {
      s.read_stations_specifics(test::temp_dir().string(), "none.txt");
      FAIL();
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find("Missing file : "), std::string::npos);
    }
  }
  test::write_file(test::temp_dir() / "good.txt", description);
  {
    STATIONS s;
    EXPECT_THROW(s.read_stations_specifics(test::temp_dir().string(), "good.txt"), ProcessStop);
  }
  test::write_file(test::temp_dir() / "bad.txt", "1, \"x\", 1002, \"n\", \"r\", 5, 3\n");
  test::write_file(test::temp_dir() / "bad_refZ.txt", "");
  STATIONS s;
  try {
    s.read_stations_specifics(test::temp_dir().string(), "bad.txt");
    FAIL();
  } catch (const ProcessStop& e) {
    EXPECT_EQ(std::string(e.what()),
              "ERROR in the file " + test::temp_dir().string() +
                  "/bad.txt at line 1 : value 8 (year) is missing in \"1, \"x\", 1002, \"n\", "
                  "\"r\", 5, 3\"");
  }
  // A value that is absent, empty or not of its type stops naming its place, its name and the
  // line that holds it: a coordinate left out is never read as 0.
  struct ValueCase {
    std::string description;
    std::string levels;
    std::string message;
  };
  const std::string ok_line = "1, \"x\", 1002, \"n\", \"r\", 5, 3, 2010, 1, 2, 0\n";
  const ValueCase values[] = {
      {"1, \"x\", 1002, \"n\", \"r\", 5, 3, 2010,, 2, 0\n", "",
       "values.txt at line 1 : value 9 (x) is empty in \"1, \"x\", 1002, \"n\", \"r\", 5, 3, "
       "2010,, 2, 0\""},
      {"\n1 x 1002 n r 5 3 2010 1 abc 0\n", "",
       "values.txt at line 2 : value 10 (y) is not a number in \"1 x 1002 n r 5 3 2010 1 abc 0\""},
      {"1 x 10.5 n r 5 3 2010 1 2 0\n", "",
       "values.txt at line 1 : value 3 (station code) is not an integer in \"1 x 10.5 n r 5 3 "
       "2010 1 2 0\""},
      {ok_line, "a 1002 b c 1 1 2011\n",
       "values_refZ.txt at line 1 : value 8 (level) is missing in \"a 1002 b c 1 1 2011\""},
  };
  for (const ValueCase& c : values) {
    test::write_file(test::temp_dir() / "values.txt", c.description);
    test::write_file(test::temp_dir() / "values_refZ.txt", c.levels);
    STATIONS d;
    try {
      d.read_stations_specifics(test::temp_dir().string(), "values.txt");
      ADD_FAILURE() << c.message;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(std::string(e.what()), "ERROR in the file " + test::temp_dir().string() + "/" +
                                           c.message);
    }
  }
  // A day, month or year past the width it is stored on would be kept as another date: it
  // stops with the file, the line and the value, in the description and in the levels.
  struct DateCase {
    std::string description;
    std::string levels;
    std::string message;
  };
  const std::string good_line = "1, \"x\", 1002, \"n\", \"r\", 5, 3, 2010, 1, 2, 0\n";
  const DateCase cases[] = {
      {"1, \"x\", 1002, \"n\", \"r\", 300, 3, 2010, 1, 2, 0\n", "",
       "dates.txt at line 1 : the day 300"},
      {good_line + "2, \"y\", 1015, \"m\", \"r\", 5, -200, 2010, 1, 2, 0\n", "",
       "dates.txt at line 2 : the month -200"},
      {"1, \"x\", 1002, \"n\", \"r\", 5, 3, 40000, 1, 2, 0\n", "",
       "dates.txt at line 1 : the year 40000"},
      {good_line, "a 1002 b c 1 1 2011 1.5\na 1002 b c 1 1 70000 1.5\n",
       "dates_refZ.txt at line 2 : the year 70000"},
  };
  for (const DateCase& c : cases) {
    test::write_file(test::temp_dir() / "dates.txt", c.description);
    test::write_file(test::temp_dir() / "dates_refZ.txt", c.levels);
    STATIONS d;
    try {
      d.read_stations_specifics(test::temp_dir().string(), "dates.txt");
      ADD_FAILURE() << c.message;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(std::string(e.what()), "ERROR in the file " + test::temp_dir().string() + "/" +
                                           c.message + " does not fit the date of a station");
    }
  }
}

TEST(StationDescription, HydrologyLibrariesReadNoReferenceLevels) {
  for (const LibraryVariant v : {LibraryVariant::nolt_hydrology, LibraryVariant::nolt_dll}) {
    set_library_variant(v);
    std::filesystem::remove(test::temp_dir() / "plain_refZ.txt");
    test::write_file(test::temp_dir() / "plain.txt", description);
    ConsoleCapture cap;
    {
      STATIONS s;
      s.read_stations_specifics(test::temp_dir().string(), "plain.txt");
      EXPECT_EQ(s.station_count, 3);
      EXPECT_FALSE(s.stations(2).station->reference_levels.is_allocated());
    }
    // Only the hydrology library releases silently.
    EXPECT_EQ(cap.text().find("Destrucing stations !") == std::string::npos,
              v == LibraryVariant::nolt_hydrology);
  }
  set_library_variant(LibraryVariant::unset);
}

TEST(StationDescription, SeriesSpanTheFirstDateTo2060AndSavesFollowTheMode) {
  Collection c;
  STATIONS& s = c.set;
  std::filesystem::create_directory(test::temp_dir() / "5min");
  const int64_t t0 = seconds(5, 3, 2010), t1 = seconds(1, 1, 2060);
  s.read_stations_series();
  EXPECT_EQ(s.hourly_series(1).start, t0);
  EXPECT_EQ(s.hourly_series(1).step_count, (t1 - t0) / 3600);
  EXPECT_EQ(s.fivemin_series(1).step_count, (t1 - t0) / 300);
  EXPECT_EQ(s.hourly_series(2).ordinal, 2);

  // Short series over given dates once files exist.
  DATE_TIME a, b;
  a.day = 1, a.month = 1, a.year = 2015;
  b.day = 2, b.month = 1, b.year = 2015;
  s.save_stations_series();  // every series of both kinds (files of the full span)
  s.read_stations_series(&a, &b);
  ASSERT_EQ(s.hourly_series(3).step_count, 24);
  ASSERT_EQ(s.fivemin_series(3).step_count, 288);

  // Writing clears a series' flag; series 2 is left unmodified and never written.
  const struct {
    int32_t mode;
    bool hourly, fivemin;
  } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}};
  for (const auto& k : cases) {
    for (int32_t i = 1; i <= 3; ++i) {
      s.hourly_series(i).set_value_at_index_station_series(1, 1.0, 0);
      s.fivemin_series(i).set_value_at_index_station_series(1, 1.0, 0);
    }
    s.hourly_series(2).modified = false;
    const int64_t unwritten = s.hourly_series(2).write_count;
    s.save_stations_series(k.mode);
    for (int32_t i : {1, 3}) {
      EXPECT_EQ(s.hourly_series(i).modified, !k.hourly) << k.mode;
      EXPECT_EQ(s.fivemin_series(i).modified, !k.fivemin) << k.mode;
    }
    EXPECT_EQ(s.hourly_series(2).write_count, unwritten) << k.mode;
  }
}

}  // namespace
}  // namespace nolt
