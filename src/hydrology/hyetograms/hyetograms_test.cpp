#include "hydrology/hyetograms/hyetograms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Two municipalities, return periods 10 and 100, three values per period; 101 has no depth
// for 100 years.
void write_dataset(const fs::path& folder) {
  fs::create_directories(folder);
  test::write_file(folder / "pluvio.ini",
                   "\"qdf table.txt\"  data table\n4\n8 columns\n\n2\n3\n10\n100\n");
  test::write_file(folder / "qdf table.txt",
                   "101 600 10 1 2 0 0 0\n"
                   "101 3600 30 3 4 0 0 0\n"
                   "102 600 12 1 1\n  15 2 2\n"  // a row may go on over several lines
                   "102, 3600, 36, 5, 5, 45, 6, 6  ignored\n");
}

std::vector<double> column(const TABULAR_VALUES& t, int32_t c) {
  std::vector<double> v;
  for (int32_t r = 1; r <= t.row_count; ++r) v.push_back(t.values(r, c));
  return v;
}

std::vector<int32_t> list(const DYNAMIC_LIST_OF_INTEGER& l) {
  return {l.values.begin(), l.values.begin() + l.count};
}

TEST(DesignHyetogram, DatasetKeepsThePeriodsWithDepthsPerMunicipality) {
  write_dataset(test::temp_dir() / "data");
  QDF_DATASET_OBJECT q;
  q.read_qdf_dataset((test::temp_dir() / "data" / "pluvio.ini").string());
  EXPECT_EQ(q.nb_municipalities, 2);
  EXPECT_EQ(q.nb_return_periods, 2);
  EXPECT_EQ(q.nb_values_per_period, 3);
  EXPECT_EQ(list(q.municipality_codes), (std::vector<int32_t>{101, 102}));
  EXPECT_EQ(list(q.return_periods), (std::vector<int32_t>{10, 100}));
  EXPECT_EQ(list(q.municipalities(1).available_periods), (std::vector<int32_t>{10}));
  EXPECT_EQ(q.municipalities(1).nb_available_periods, 1);
  EXPECT_EQ(list(q.municipalities(2).available_periods), (std::vector<int32_t>{10, 100}));

  const QDF_ONLYONE_RETURN_PERIOD t = q.get_qdf_table(102, 100);
  EXPECT_EQ(t.row_count, 2);
  EXPECT_EQ(t.column_count, 4);
  EXPECT_EQ(column(t, 1), (std::vector<double>{600, 3600}));
  EXPECT_EQ(column(t, 2), (std::vector<double>{15, 45}));
  EXPECT_EQ(column(t, 3), (std::vector<double>{2, 6}));
  EXPECT_EQ(column(t, 4), (std::vector<double>{2, 6}));
  EXPECT_EQ(column(q.get_qdf_table(101, 10), 4), (std::vector<double>{2, 4}));

  ConsoleCapture capture;
  const QDF_ONLYONE_RETURN_PERIOD none = q.get_qdf_table(101, 100);
  EXPECT_EQ(none.row_count, 0);
  EXPECT_EQ(capture.text(), " Commune ou periode de retour non disponible\n");
}

TEST(DesignHyetogram, OnePeriodOfThreeValuesGivesTablesOfFourColumns) {
  test::write_file(test::temp_dir() / "pluvio.ini", "t.txt\n4\n5\n1\n3\n10\n");
  test::write_file(test::temp_dir() / "t.txt",
                   "101 600 5 1 1\n101 1200 8 1 1\n102 600 6 1 1\n102 1200 9 2 2\n");
  QDF_DATASET_OBJECT q;
  q.read_qdf_dataset();  // "pluvio.ini" of the current folder, its table beside it
  EXPECT_EQ(list(q.municipality_codes), (std::vector<int32_t>{101, 102}));
  for (const int32_t code : {101, 102}) {
    const QDF_ONLYONE_RETURN_PERIOD t = q.get_qdf_table(code, 10);
    EXPECT_EQ(t.row_count, 2);
    EXPECT_EQ(t.column_count, 4);
  }
  EXPECT_EQ(column(q.get_qdf_table(102, 10), 2), (std::vector<double>{6, 9}));

  // A table of the current folder is taken before one of the same name beside the control file.
  fs::create_directories(test::temp_dir() / "sub");
  test::write_file(test::temp_dir() / "sub" / "pluvio.ini", "t.txt\n1\n5\n1\n3\n10\n");
  test::write_file(test::temp_dir() / "sub" / "t.txt", "555 600 5 1 1\n");
  QDF_DATASET_OBJECT here;
  here.read_qdf_dataset((test::temp_dir() / "sub" / "pluvio.ini").string());
  EXPECT_EQ(list(here.municipality_codes), (std::vector<int32_t>{101}));
}

TEST(DesignHyetogram, BlocksAlternateAroundThePeakAndEndAtTheTotalDuration) {
  write_dataset(test::temp_dir());
  QDF_DATASET_OBJECT q;
  q.read_qdf_dataset((test::temp_dir() / "pluvio.ini").string());
  const double i1 = 10.0 / 600 / 1000;
  const double i2 = (30.0 - 10) / 3000 / 1000;
  const struct {
    float s;
    int32_t mode;
    double total;
    std::vector<double> times;
    std::vector<double> intensities;
  } cases[] = {
      {0.5f, 1, 3600, {1500, 1800, 2100, 3600}, {i2, i1, i1, i2}},
      {0.5f, 1, 3000, {1200, 1500, 1800, 3000}, {i2, i1, i1, i2}},
      {1.0f, 1, 3600, {600, 3600}, {i1, i2}},
      {0.0f, 1, 3600, {3000, 3600, 3600}, {i2, i1, 0}},
      {0.0f, 1, 3000, {2400, 3000, 3000}, {i2, i1, 0}},
      {0.5f, 2, 3600, {3600}, {0}},
      {0.5f, 1, 0, {0}, {0}},
      {0.5f, 1, 7200, {3300, 3600, 3900, 7200}, {i2, i1, i1, i2}},  // beyond the longest duration
  };
  for (const auto& c : cases) {
    const HYETOGRAM_OBJECT h = q.build_design_hyetogram(101, 10, c.s, c.mode, c.total);
    EXPECT_EQ(h.municipality_code, 101);
    EXPECT_EQ(h.return_period, 10);
    EXPECT_EQ(h.post_peak_fraction, c.s);
    EXPECT_FALSE(h.hyetogram.regular_step);
    EXPECT_TRUE(test::all_close(column(h.hyetogram, 1), c.times, 1e-9, 0)) << c.s << " " << c.total;
    EXPECT_TRUE(test::all_close(column(h.hyetogram, 2), c.intensities, 1e-18, 1e-14))
        << c.s << " " << c.total;
  }
  HYETOGRAM_OBJECT copy;
  copy.assign_hyetogram(q.build_design_hyetogram(102, 100, 0.25f, 1, 3600));
  EXPECT_EQ(copy.municipality_code, 102);
  EXPECT_EQ(copy.post_peak_fraction, 0.25f);
  EXPECT_EQ(copy.hyetogram.row_count, 4);
}

// Depth in millimetres of a step hyetogram over [from, to].
double depth_between(const TABULAR_VALUES& h, double from, double to) {
  double depth = 0.0;
  double start = 0.0;
  for (int32_t r = 1; r <= h.row_count; ++r) {
    const double end = h.values(r, 1);
    depth += std::max(0.0, std::min(end, to) - std::max(start, from)) * h.values(r, 2);
    start = end;
  }
  return depth * 1000.0;
}

TEST(DesignHyetogram, CentredWindowOfEachDurationHoldsItsDepth) {
  test::write_file(test::temp_dir() / "pluvio.ini", "depths.txt\n6\n3\n1\n1\n25\n");
  test::write_file(test::temp_dir() / "depths.txt",
                   "7 300 6.5\n7 600 10\n7 1800 20\n7 3600 28\n7 7200 35\n7 14400 41\n");
  QDF_DATASET_OBJECT q;
  q.read_qdf_dataset();
  const std::vector<double> durations = {300, 600, 1800, 3600, 7200, 14400};
  const std::vector<double> depths = {6.5, 10, 20, 28, 35, 41};
  for (const double total : {3600.0, 14400.0}) {
    const HYETOGRAM_OBJECT h = q.build_design_hyetogram(7, 25, 0.5f, 1, total);
    EXPECT_DOUBLE_EQ(h.hyetogram.values(h.hyetogram.row_count, 1), total);
    for (size_t k = 0; k < durations.size() && durations[k] <= total; ++k) {
      const double centre = total / 2;
      EXPECT_TRUE(test::close(depth_between(h.hyetogram, centre - durations[k] / 2, centre + durations[k] / 2),
                              depths[k], 1e-9, 0))
          << total << " " << durations[k];
    }
  }
}

TEST(DesignHyetogram, AbsentDataGiveEmptyResults) {
  QDF_DATASET_OBJECT missing;
  {
    ConsoleCapture capture;
    missing.read_qdf_dataset("nowhere.ini");
    EXPECT_EQ(capture.text(), " Missing file : nowhere.ini\n");
  }
  EXPECT_EQ(missing.nb_municipalities, 0);
  {
    ConsoleCapture capture;
    const HYETOGRAM_OBJECT h = missing.build_design_hyetogram(101, 10, 0.5f, 1, 3600);
    EXPECT_EQ(h.hyetogram.row_count, 0);
    EXPECT_EQ(capture.text(), " Commune ou periode de retour non disponible\n");
  }
  test::write_file(test::temp_dir() / "pluvio.ini", "absent.txt\n1\n3\n1\n1\n10\n");
  QDF_DATASET_OBJECT no_table;
  ConsoleCapture capture;
  no_table.read_qdf_dataset();
  EXPECT_EQ(capture.text(), " Missing file : absent.txt\n");
  EXPECT_EQ(no_table.nb_municipalities, 0);
  EXPECT_EQ(list(no_table.return_periods), (std::vector<int32_t>{10}));
}

std::string stop_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "no stop";
}

TEST(DesignHyetogram, ShortOrUnreadableFilesStopNamingTheRecord) {
  const fs::path ini = test::temp_dir() / "pluvio.ini";
  const fs::path table = test::temp_dir() / "t.txt";  // in the current folder: named as it is
  const struct {
    std::string ini;
    std::string table;
    std::string message;
  } cases[] = {
      {"t.txt\n2\n3\n", "",
       "Error reading " + ini.string() +
           ": the file ends at line 4 (the number of return periods)"},
      {"t.txt\n2\nthree\n1\n1\n10\n", "",
       "Error reading " + ini.string() +
           ": a value cannot be read at line 3 (the number of columns)"},
      {"t.txt\n2\n3\n1\n1\n10\n", "1 600 5\n", "Error reading t.txt: the file ends at row 2"},
      {"t.txt\n2\n3\n1\n1\n10\n", "1 600 5\n1 x 5\n",
       "Error reading t.txt: a value cannot be read at row 2"},
      {"t.txt\n2\n4\n1\n3\n10\n", "",
       "Error reading " + ini.string() +
           ": the data table of 4 columns cannot hold 1 return periods of 3 values"},
      {"t.txt\n2\n4\n1\n0\n10\n", "",
       "Error reading " + ini.string() +
           ": the data table of 4 columns cannot hold 1 return periods of 0 values"},
      {"t.txt\n2\n3\n1\n1\n10\n", "1 600 5\n1 -60 5\n",
       "Error reading t.txt: the duration of row 2 (column 2) is -6.0000000000000000E+01 s, not a "
       "positive time"},
      {"t.txt\n2\n3\n1\n1\n10\n", "1 NaN 5\n1 600 5\n",
       "Error reading t.txt: the duration of row 1 (column 2) is NaN s, not a positive time"},
      {"t.txt\n2\n3\n1\n1\n10\n", "1 600 5\n1 600 8\n",
       "Error reading t.txt: the duration of row 2 (column 2) is 6.0000000000000000E+02 s, not "
       "longer than the 6.0000000000000000E+02 s of the row before"},
      {"t.txt\n2\n3\n1\n1\n10\n", "1 900 5\n1 600 8\n",
       "Error reading t.txt: the duration of row 2 (column 2) is 6.0000000000000000E+02 s, not "
       "longer than the 9.0000000000000000E+02 s of the row before"},
      // A code that is no whole number would split its rows into municipalities of one row.
      {"t.txt\n2\n3\n1\n1\n10\n", "101.5 600 5\n101.5 1200 8\n",
       "Error reading t.txt: the municipality code of row 1 (column 1) is 1.0150000000000000E+02, "
       "not a whole number"},
      {"t.txt\n2\n3\n1\n1\n10\n", "101 600 5\nNaN 1200 8\n",
       "Error reading t.txt: the municipality code of row 2 (column 1) is NaN, not a whole number"},
      {"t.txt\n2\n3\n1\n1\n10\n", "3e9 600 5\n3e9 1200 8\n",
       "Error reading t.txt: the municipality code of row 1 (column 1) is 3.0000000000000000E+09, "
       "not a whole number"},
  };
  for (const auto& c : cases) {
    test::write_file(ini, c.ini);
    test::write_file(table, c.table);
    QDF_DATASET_OBJECT q;
    EXPECT_EQ(stop_of([&] { q.read_qdf_dataset(ini.string()); }), c.message);
  }
}

}  // namespace
}  // namespace nolt
