#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/gauge_files.hpp"
#include "hydrology/models/inputs/input_access.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::read_text;
using test::write_text;

// 2020-01-01 01:00:00.
constexpr int64_t t0 = 1577840400;

std::string i15(int64_t v) { return format_integer(v, 15); }
std::string i12(int64_t v) { return format_integer(v, 12); }
std::string i22(int64_t v) { return format_integer(v, 22); }

// Three gauges over six hourly records from 00:00; the window runs from 01:00 to 05:00.
// Present gauges per window step: 1 and 3 (id 10); none (0); all (14); none, with -999999.5
// (0); gauge 2 (4). Gauge 3 reports no rain at step 3, which counts as present.
const char* const three_gauges =
    "6\n3\n6526 7000 8000\n"
    "01-01-20 0 1 1 1\n"
    "01-01-20 1 3.6 -999999 7.2\n"
    "01-01-20 2 -999999 -999999 -999999\n"
    "01-01-20 3 3.6 1.8 0\n"
    "01-01-20 4 -999999.5 -999999 -999999\n"
    "01-01-20 5 -999999 1.2 -999999\n";

// A distributed model in "./" with the cropping window 0..100 m (cells of 10 m) and a first
// sub-basin over the same window; gauges 6526 (25, 25), 7000 (75, 25), 8000 (25, 75).
struct Gauges {
  explicit Gauges(LibraryVariant v = LibraryVariant::nolt_hydrology) : scope(v) {
    std::filesystem::create_directories("data");
    std::filesystem::create_directories("Whole_basin");
    d.directory = "./";
    d.atmospheric_time_step = 3600;
    d.start_date.seconds_since_1970 = t0;
    d.end_date.seconds_since_1970 = t0 + 4 * 3600;
    crop = test::grid_header(10, 10, 10.0, 10.0, 0.0, 0.0);
    d.basin_sub_basins.allocate(1);
    d.basin_sub_basins(1) = std::make_unique<SUB_BASIN>();
    SUB_BASIN& first = *d.basin_sub_basins(1);
    first.nx = first.ny = 10;
    first.dx = first.dy = 10.0;
    write_text("data/Pluviograph_code_coordinates.txt",
               "4\n8000 25 75\n6526 25 25\n7000 75 25\n9999 0 0\n");
  }
  void prepare(const std::string& balance = three_gauges, int32_t lag = 0) {
    write_text("data/Bilan_Phor.txt", balance);
    ConsoleCapture quiet;
    d.prepare_station_rain_inputs("data", "Whole_basin", crop, lag);
  }
  VariantScope scope;
  DISTRIBUTED_HYDRO_MODEL d;
  HEADER_NOLT_ARRAY crop;
};

TEST(GaugeInputs, BalanceFileGivesTheScenarioTables) {
  Gauges g;
  g.prepare();
  EXPECT_EQ(read_text("Whole_basin/unique.txt"),
            i15(4) + "\n" + i22(0) + "\n" + i22(4) + "\n" + i22(10) + "\n" + i22(14) + "\n");
  EXPECT_EQ(read_text("Whole_basin/nb_ind_unique.txt"),
            i15(4) + "\n" + i12(2) + "\n" + i12(1) + "\n" + i12(1) + "\n" + i12(1) + "\n");
  std::string ind = i15(4) + "\n" + i15(5) + "\n" + i12(2) + i12(5) + i12(1) + i12(3) + "\n" +
                    i12(4) + i12(0) + i12(0) + i12(0) + "\n";
  for (int k = 3; k <= 5; ++k) ind += i12(0) + i12(0) + i12(0) + i12(0) + "\n";
  EXPECT_EQ(read_text("Whole_basin/ind_unique.txt"), ind);
  EXPECT_EQ(read_text("Whole_basin/input_data_gap.txt"),
            i15(2) + "\n" + i12(2) + "\n" + i12(4) + "\n");
  std::string scenarios = i15(5) + "\n";
  const int32_t numbers[] = {3, 1, 4, 1, 2};
  for (int k = 0; k < 5; ++k) scenarios += i22(t0 + k * 3600) + i12(numbers[k]) + "\n";
  EXPECT_EQ(read_text("Whole_basin/scenarios.txt"), scenarios);
  // Gauge 6526: every window step, missing values converted like the others.
  std::string series = i15(5) + "\n";
  const double mm[] = {3.6, -999999, 3.6, -999999.5, -999999};
  for (int k = 0; k < 5; ++k) {
    series += list_directed_double(static_cast<double>(t0 + k * 3600)) +
              list_directed_double(mm[k] / 3600000.0) + "\n";
  }
  EXPECT_EQ(read_text("Whole_basin/6526rain.hyeto"), series);
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/7000rain.hyeto"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/8000rain.hyeto"));
  // Zone files: none for id 0, one for one and two gauges, two for three.
  EXPECT_FALSE(std::filesystem::exists("Whole_basin/Rain_basin_geom_0.vec"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/Rain_basin_geom_4.vec"));
  EXPECT_FALSE(std::filesystem::exists("Whole_basin/Rain_basin_geom_10_all_zones.vec"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/Rain_basin_geom_14_all_zones.vec"));
}

// Gauges 6526 and 7000 present at every record, 8000 at none: one scenario (id 6) over a
// window of one record or of three, whose steps are 1 to N; the silent gauge gets no series.
TEST(GaugeInputs, OneScenarioOverTheWindowAndNoSeriesForASilentGauge) {
  const char* const balance =
      "4\n3\n6526 7000 8000\n"
      "01-01-20 0 1 1 -999999\n"
      "01-01-20 1 1 2 -999999\n"
      "01-01-20 2 3 4 -999999\n"
      "01-01-20 3 5 6 -999999\n";
  for (const int32_t n : {1, 3}) {
    Gauges g;
    g.d.end_date.seconds_since_1970 = t0 + (n - 1) * 3600;
    g.prepare(balance);
    EXPECT_EQ(read_text("Whole_basin/unique.txt"), i15(1) + "\n" + i22(6) + "\n") << n;
    EXPECT_EQ(read_text("Whole_basin/nb_ind_unique.txt"), i15(1) + "\n" + i12(n) + "\n") << n;
    std::string ind = i15(1) + "\n" + i15(n) + "\n";
    std::string scenarios = i15(n) + "\n";
    std::string series = i15(n) + "\n";
    for (int32_t k = 1; k <= n; ++k) {
      ind += i12(k) + "\n";
      scenarios += i22(t0 + (k - 1) * 3600) + i12(1) + "\n";
      series += list_directed_double(static_cast<double>(t0 + (k - 1) * 3600)) +
                list_directed_double((k == 1 ? 1.0 : k == 2 ? 3.0 : 5.0) / 3600000.0) + "\n";
    }
    EXPECT_EQ(read_text("Whole_basin/ind_unique.txt"), ind) << n;
    EXPECT_EQ(read_text("Whole_basin/scenarios.txt"), scenarios) << n;
    EXPECT_EQ(read_text("Whole_basin/6526rain.hyeto"), series) << n;
    EXPECT_TRUE(std::filesystem::exists("Whole_basin/7000rain.hyeto")) << n;
    EXPECT_FALSE(std::filesystem::exists("Whole_basin/8000rain.hyeto")) << n;
    EXPECT_FALSE(std::filesystem::exists("Whole_basin/input_data_gap.txt")) << n;
  }
}

// A second preparation in the same folder, with a later start past the steps without any
// gauge: its gap list must not be the one the first run left.
TEST(GaugeInputs, ARerunWithoutGapStepsLeavesNoGapList) {
  Gauges g;
  g.prepare();
  ASSERT_TRUE(std::filesystem::exists("Whole_basin/input_data_gap.txt"));
  g.d.start_date.seconds_since_1970 = t0 + 4 * 3600;
  g.prepare();
  EXPECT_FALSE(std::filesystem::exists("Whole_basin/input_data_gap.txt"));
  EXPECT_EQ(read_text("Whole_basin/unique.txt"), i15(1) + "\n" + i22(4) + "\n");
  EXPECT_EQ(read_text("Whole_basin/scenarios.txt"),
            i15(1) + "\n" + i22(t0 + 4 * 3600) + i12(1) + "\n");
}

TEST(GaugeInputs, LagShiftsTheTimesByLibrary) {
  // The balance file's clock is one hour ahead of the model's.
  for (const LibraryVariant v : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    Gauges g(v);
    if (v == LibraryVariant::nolt_tools) {
      // Nolt_tools finds the window on the file's clock and shifts the series only.
      g.prepare(three_gauges, 3600);
      EXPECT_EQ(read_text("Whole_basin/scenarios.txt").substr(16, 22), i22(t0));
      EXPECT_EQ(read_text("Whole_basin/6526rain.hyeto").substr(16, 11),
                list_directed_double(static_cast<double>(t0 - 3600)));
    } else {
      // The hydrology libraries shift the records first: the window starts a record later.
      g.d.start_date.seconds_since_1970 = t0 - 3600 + 3600;
      g.d.end_date.seconds_since_1970 = t0 + 3 * 3600;
      g.prepare(three_gauges, 3600);
      const std::string s = read_text("Whole_basin/scenarios.txt");
      EXPECT_EQ(s.substr(0, 16), i15(4) + "\n");
      // Record 03:00 of the file is 02:00 of the model: the first step is the file's 02:00.
      EXPECT_EQ(s.substr(16, 22), i22(t0));
      EXPECT_EQ(s.substr(38, 12), i12(1));
    }
  }
}

TEST(GaugeInputs, BalanceRecordForms) {
  // Hour-only records from 3600 s; hour, minute and second below; years 30 and 31.
  write_text("b1.txt", "2\n1\n5\n01-01-30 0 1.0\n01-01-30 1 2.0\n");
  GAUGE_BALANCE b = read_gauge_balance_file("b1.txt", 3600, 1893456000, 1893459600);
  EXPECT_EQ(b.times[0], 1893456000);  // 2030-01-01
  EXPECT_EQ(b.first, 1);
  EXPECT_EQ(b.last, 2);
  write_text("b2.txt", "1\n1\n5\n01-01-31 0 0 30 1.0\n");
  b = read_gauge_balance_file("b2.txt", 3599, 0, 0);
  EXPECT_EQ(b.times[0], -1230768000 + 30);  // 1931-01-01 00:00:30
  EXPECT_EQ(b.first, 0);
  // More than 63 gauges do not fit the scenario id.
  write_text("b3.txt", "1\n64\n");
  EXPECT_NE(test::stop_text([] { read_gauge_balance_file("b3.txt", 3600, 0, 0); }).find("63"),
            std::string::npos);
  // A value is missing from -999999 down: -999998.9 is present (and, in the run's window, a
  // negative rain that stops).
  write_text("b5.txt", "1\n2\n5 6\n01-01-20 0 -999999 -999998.9\n");
  b = read_gauge_balance_file("b5.txt", 3600, 1577836800, 1577836800);
  EXPECT_EQ(gauge_scenario_id(b, 1), 4);
  EXPECT_NE(test::stop_text([&] { require_gauge_window(b, "b5.txt", 3600); })
                .find("the rain -999998.9 mm/h of gauge 6"),
            std::string::npos);
  // Gauge 63 sets the sign bit.
  std::string text = "1\n63\n";
  for (int j = 1; j <= 63; ++j) text += std::to_string(j) + " ";
  text += "\n01-01-20 0";
  for (int j = 1; j <= 63; ++j) text += j == 63 ? " 1" : " -999999";
  write_text("b4.txt", text + "\n");
  b = read_gauge_balance_file("b4.txt", 3600, 0, 0);
  EXPECT_LT(gauge_scenario_id(b, 1), 0);
  // An hour, minute or second past the date's single bytes would name another time (300
  // hours read as 44): the record stops, named.
  write_text("b6.txt", "1\n1\n5\n01-01-20 300 1.0\n");
  EXPECT_NE(test::stop_text([] {
              read_gauge_balance_file("b6.txt", 3600, 0, 0);
            }).find("gives the hour 300 in data record 1 (line 4)"),
            std::string::npos);
  write_text("b7.txt", "1\n1\n5\n01-01-20 0 0 200 1.0\n");
  EXPECT_NE(test::stop_text([] {
              read_gauge_balance_file("b7.txt", 60, 0, 0);
            }).find("gives the second 200"),
            std::string::npos);
}

// A blank value (two commas in a row) is missing: it never takes the rain of the record
// before, nor 0. An infinite rain is none a model can take.
TEST(GaugeInputs, BlankValuesAreMissingAndInfiniteRainStops) {
  const struct {
    const char* records;
    int64_t ids[2];
    double gauge_6[2];  // mm/h as read
  } cases[] = {
      {"01-01-20 0 3 4\n01-01-20 1 7,,\n", {6, 2}, {4.0, missing_gauge_value}},
      {"01-01-20 0,,4\n01-01-20 1 7 8\n", {4, 6}, {4.0, 8.0}},
      {"01-01-20 0 3,,\n01-01-20 1,,,\n", {2, 0}, {missing_gauge_value, missing_gauge_value}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    write_text("blank.txt", std::string("2\n2\n5 6\n") + c.records);
    const GAUGE_BALANCE b = read_gauge_balance_file("blank.txt", 3600, 1577836800, 1577840400);
    require_gauge_window(b, "blank.txt", 3600);
    for (int32_t r = 1; r <= 2; ++r) {
      EXPECT_EQ(gauge_scenario_id(b, r), c.ids[r - 1]) << r;
      EXPECT_EQ(b.values(r, 2), c.gauge_6[r - 1]) << r;
    }
  }
  write_text("inf.txt", "2\n1\n5\n01-01-20 0 inf\n01-01-20 1 1\n");
  const GAUGE_BALANCE b = read_gauge_balance_file("inf.txt", 3600, 1577836800, 1577840400);
  EXPECT_NE(test::stop_text([&] { require_gauge_window(b, "inf.txt", 3600); })
                .find("gives at data record 1 (line 4) the rain "),
            std::string::npos);
}

// With 63 gauges the id of gauge 63 alone is the smallest (its sign bit): the steps where no
// gauge reports are listed as gaps all the same.
TEST(GaugeInputs, GapStepsAreListedWhenGauge63SetsTheSignBit) {
  std::string balance = "3\n63\n";
  std::string coordinates = "63\n";
  for (int j = 1; j <= 63; ++j) {
    balance += std::to_string(100 + j) + " ";
    coordinates += std::to_string(100 + j) + " " + std::to_string(j) + " 50\n";
  }
  balance += "\n";
  // Step 1: gauge 63 only; step 2: none; step 3: gauge 1 only.
  for (int r = 1; r <= 3; ++r) {
    balance += "01-01-20 " + std::to_string(r);
    for (int j = 1; j <= 63; ++j) {
      const bool present = (r == 1 && j == 63) || (r == 3 && j == 1);
      balance += present ? " 2" : " -999999";
    }
    balance += "\n";
  }
  Gauges g;
  g.d.end_date.seconds_since_1970 = t0 + 2 * 3600;
  write_text("data/Pluviograph_code_coordinates.txt", coordinates);
  g.prepare(balance);
  EXPECT_EQ(read_text("Whole_basin/unique.txt"), i15(3) + "\n" + i22(INT64_MIN) + "\n" + i22(0) +
                                                     "\n" + i22(2) + "\n");
  EXPECT_EQ(read_text("Whole_basin/input_data_gap.txt"), i15(1) + "\n" + i12(2) + "\n");
}

TEST(GaugeInputs, OpenCasesStopWithTheFileNamed) {
  Gauges g;
  g.d.end_date.seconds_since_1970 = t0 + 100;  // no record there
  EXPECT_NE(test::stop_text([&] { g.prepare(); }).find("Bilan_Phor.txt holds no record at the end"),
            std::string::npos);
  Gauges h;
  write_text("data/Pluviograph_code_coordinates.txt", "1\n6526 25 25\n");
  EXPECT_NE(test::stop_text([&] { h.prepare(); }).find("no coordinates for the gauge 7000"),
            std::string::npos);
  // Two gauges of a scenario at one place have no bisector.
  Gauges same;
  write_text("data/Pluviograph_code_coordinates.txt", "3\n6526 25 25\n7000 75 25\n8000 25 25\n");
  EXPECT_NE(test::stop_text([&] { same.prepare(); }).find("the gauges 6526 and 8000"),
            std::string::npos);
}

// A gauge's coordinates place it and size the selection box: a coordinate that is no finite
// number, or gauges so far apart that the box's cells pass a 32-bit count, stop naming the
// coordinates file, where the box's cell count was left undefined.
TEST(GaugeInputs, GaugesWithoutAPlaceOrTooFarApartStop) {
  const struct {
    const char* coordinates;
    const char* message;
  } cases[] = {
      {"3\n6526 25 25\n7000 nan 25\n8000 25 75\n",
       "Pluviograph_code_coordinates.txt gives the gauge 7000 the coordinates nan, 25: a gauge "
       "needs finite coordinates"},
      {"3\n6526 25 25\n7000 75 inf\n8000 25 75\n", "gives the gauge 7000 the coordinates 75, "},
      {"3\n6526 25 25\n7000 1e12 25\n8000 25 75\n",
       "Pluviograph_code_coordinates.txt lie so far apart that the selection box around the "
       "basin (radius "},
      {"3\n6526 25 25\n7000 1e300 25\n8000 25 75\n", "than a 32-bit count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coordinates);
    Gauges g;
    write_text("data/Pluviograph_code_coordinates.txt", c.coordinates);
    const std::string message = test::stop_text([&] { g.prepare(); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

// The records of the window are the run's steps: one out of order, given twice or missing, or
// an end before the start, stops naming the file and the record, where the rain of a record
// went to another step (the series carried the file's times out of order, or one step twice)
// and an end before the start gave a run without rain.
TEST(GaugeInputs, WindowRecordsOutOfStepStopNamingTheRecord) {
  const std::string head = "6\n3\n6526 7000 8000\n01-01-20 0 1 1 1\n";
  struct Case {
    const char* what;
    std::string records;
    int64_t end_shift;  // hours after t0
    std::string message;
  };
  const std::vector<Case> cases = {
      {"out of order",
       "01-01-20 1 1 1 1\n01-01-20 3 1 1 1\n01-01-20 2 1 1 1\n01-01-20 4 1 1 1\n"
       "01-01-20 5 1 1 1\n",
       4, "gives record 3 at " + std::to_string(t0 + 2 * 3600) + " s since 1970, not one time "
          "step (3600 s) after record 2 at " + std::to_string(t0) + " s"},
      {"given twice",
       "01-01-20 1 1 1 1\n01-01-20 2 1 1 1\n01-01-20 2 5 5 5\n01-01-20 3 1 1 1\n"
       "01-01-20 4 1 1 1\n",
       3, "gives record 4 at " + std::to_string(t0 + 3600) + " s since 1970, not one time step"},
      {"missing",
       "01-01-20 1 1 1 1\n01-01-20 2 1 1 1\n01-01-20 4 1 1 1\n01-01-20 5 1 1 1\n"
       "01-01-20 6 1 1 1\n",
       4, "gives record 4 at " + std::to_string(t0 + 3 * 3600) + " s since 1970"},
      {"end before start",
       "01-01-20 4 1 1 1\n01-01-20 3 1 1 1\n01-01-20 2 1 1 1\n01-01-20 1 1 1 1\n"
       "01-01-20 5 1 1 1\n",
       3, "gives the end of the simulation at record 2, before its start at record 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gauges g;
    g.d.end_date.seconds_since_1970 = t0 + c.end_shift * 3600;
    const std::string text = test::stop_text([&] { g.prepare(head + c.records); });
    EXPECT_NE(text.find("Bilan_Phor.txt " + c.message), std::string::npos) << text;
  }
}

double shoelace(const VECTOR& v) {
  std::vector<std::array<double, 2>> p;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k, r = r->next) {
    p.push_back({r->vertex->x, r->vertex->y});
  }
  double a = 0.0;
  for (size_t k = 0; k < p.size(); ++k) {
    const auto& q = p[(k + 1) % p.size()];
    a += p[k][0] * q[1] - q[0] * p[k][1];
  }
  return std::abs(a) / 2.0;
}

TEST(GaugeInputs, OneAndTwoGaugesShareTheWidenedWindow) {
  Gauges g;
  g.prepare();
  // Gauge 7000 alone: the window widened by one cell.
  ZONES one;
  one.read_zones_file("Whole_basin/Rain_basin_geom_4.vec");
  ASSERT_EQ(one.zones.count, 1);
  EXPECT_EQ(one.zones.zone(1).name, "7000");
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  one.zones.zone(1).vectors.vector(1).get_vector_bounds(x0, x1, y0, y1);
  EXPECT_EQ((std::array<double, 4>{x0, x1, y0, y1}), (std::array<double, 4>{-10, 110, -10, 110}));
  // Gauges 6526 (25, 25) and 8000 (25, 75): the bisector y = 50 splits it in halves; zone A,
  // first, is the upper part and takes 8000.
  ZONES two;
  two.read_zones_file("Whole_basin/Rain_basin_geom_10.vec");
  ASSERT_EQ(two.zones.count, 2);
  EXPECT_EQ(two.zones.zone(1).name, "8000");
  EXPECT_EQ(two.zones.zone(2).name, "6526");
  for (int32_t z = 1; z <= 2; ++z) {
    EXPECT_TRUE(test::close(shoelace(two.zones.zone(z).vectors.vector(1)), 7200.0, 1e-9, 0.0));
  }
  VERTEX upper;
  upper.set_vertex(25.0, 75.0);
  EXPECT_TRUE(is_vertex_in_zone(upper, two.zones.zone(1)));
}

TEST(GaugeInputs, TwoGaugesOnAHorizontalLineInEitherOrder) {
  for (const bool swapped : {false, true}) {
    Gauges g;
    write_text("data/Pluviograph_code_coordinates.txt",
               swapped ? "2\n1 70 40\n2 30 40\n" : "2\n1 30 40\n2 70 40\n");
    g.d.end_date.seconds_since_1970 = t0;
    g.prepare("1\n2\n1 2\n01-01-20 1 1 1\n");
    ZONES two;
    two.read_zones_file("Whole_basin/Rain_basin_geom_6.vec");
    ASSERT_EQ(two.zones.count, 2);
    // Zone A is the right part and takes the gauge that lies there.
    EXPECT_EQ(two.zones.zone(1).name, swapped ? "1" : "2");
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    two.zones.zone(1).vectors.vector(1).get_vector_bounds(x0, x1, y0, y1);
    EXPECT_EQ(x0, 50.0);
    EXPECT_EQ(x1, 110.0);
  }
}

// The bisector meets the widened window (-10..110) where the first crossing of each half-line
// with the outline lies in perimeter order from corner 1: a corner belongs to the side that
// ends there, so the lower-left corner is on the left side. Gauges a fraction of a metre apart
// still split the whole window.
TEST(GaugeInputs, TwoGaugesSplitTheWindowAlongTheirBisector) {
  struct Case {
    const char* what;
    std::array<std::array<double, 2>, 2> at;  // gauges 1 and 2
    const char* first_zone;                   // the gauge code of zone A, written first
  };
  const Case cases[] = {
      // Bisector y = x through corners 1 and 3: corner 1 on side 4, corner 3 on side 2 or 3,
      // so the crossing towards corner 3 comes first and zone A is the upper-left half.
      {"through corners 1 and 3", {{{25, 75}, {75, 25}}}, "1"},
      {"through corners 1 and 3, gauges swapped", {{{75, 25}, {25, 75}}}, "2"},
      {"gauges 0.2 m apart", {{{50, 49.9}, {50, 50.1}}}, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gauges g;
    write_text("data/Pluviograph_code_coordinates.txt",
               "2\n1 " + list_directed_double(c.at[0][0]) + " " + list_directed_double(c.at[0][1]) +
                   "\n2 " + list_directed_double(c.at[1][0]) + " " +
                   list_directed_double(c.at[1][1]) + "\n");
    g.d.end_date.seconds_since_1970 = t0;
    g.prepare("1\n2\n1 2\n01-01-20 1 1 1\n");
    ZONES two;
    two.read_zones_file("Whole_basin/Rain_basin_geom_6.vec");
    ASSERT_EQ(two.zones.count, 2);
    EXPECT_EQ(two.zones.zone(1).name, c.first_zone);
    for (int32_t z = 1; z <= 2; ++z) {
      ZONE& zone = two.zones.zone(z);
      const double area = shoelace(zone.vectors.vector(1));
      EXPECT_TRUE(test::close(area, 120.0 * 120.0 / 2.0, 1e-6, 1e-9)) << area;
      // Each gauge lies in the zone named after it.
      const auto& p = c.at[zone.name == "1" ? 0 : 1];
      VERTEX v;
      v.set_vertex(p[0], p[1]);
      EXPECT_TRUE(is_vertex_in_zone(v, zone)) << zone.name;
    }
  }
}

TEST(GaugeInputs, ThreeGaugesGiveEveryCellItsNearestGauge) {
  Gauges g;
  g.prepare();
  ZONES cells;
  cells.read_zones_file("Whole_basin/Rain_basin_geom_14.vec");
  ASSERT_EQ(cells.zones.count, 3);
  const std::array<std::array<double, 3>, 3> gauges{
      {{6526, 25, 25}, {7000, 75, 25}, {8000, 25, 75}}};
  int32_t checked = 0;
  for (int32_t j = 1; j <= 10; ++j) {
    for (int32_t i = 1; i <= 10; ++i) {
      const double x = (i - 0.5) * 10.0;
      const double y = (j - 0.5) * 10.0;
      std::array<double, 3> dist{};
      for (int k = 0; k < 3; ++k) dist[k] = std::hypot(x - gauges[k][1], y - gauges[k][2]);
      const int nearest =
          static_cast<int>(std::min_element(dist.begin(), dist.end()) - dist.begin());
      std::array<double, 3> sorted = dist;
      std::sort(sorted.begin(), sorted.end());
      if (sorted[1] - sorted[0] < 1e-9) continue;  // on a cell boundary
      VERTEX centre;
      centre.set_vertex(x, y);
      for (int32_t z = 1; z <= 3; ++z) {
        if (!is_vertex_in_zone(centre, cells.zones.zone(z))) continue;
        EXPECT_EQ(cells.zones.zone(z).name, std::to_string(static_cast<int>(gauges[nearest][0])))
            << x << " " << y;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 80);
}

TEST(GaugeInputs, GaugesAtOnePlace) {
  // Among three or more gauges, two at one place share one cell named by the later of them.
  Gauges g;
  write_text("data/Pluviograph_code_coordinates.txt",
             "4\n1 25 25\n2 75 25\n3 25 75\n4 25 75\n");
  g.d.end_date.seconds_since_1970 = t0;
  g.prepare("1\n4\n1 2 3 4\n01-01-20 1 1 1 1 1\n");
  ZONES cells;
  cells.read_zones_file("Whole_basin/Rain_basin_geom_30.vec");
  ASSERT_EQ(cells.zones.count, 3);
  VERTEX upper;
  upper.set_vertex(25.0, 75.0);
  int32_t found = 0;
  for (int32_t z = 1; z <= 3; ++z) {
    if (!is_vertex_in_zone(upper, cells.zones.zone(z))) continue;
    EXPECT_EQ(cells.zones.zone(z).name, "4");
    ++found;
  }
  EXPECT_EQ(found, 1);
  for (int32_t z = 1; z <= 3; ++z) EXPECT_NE(cells.zones.zone(z).name, "3");
}

TEST(GaugeInputs, SubBasinAccessListsTheScenarioZonesTouchingEachSubBasin) {
  Gauges g;
  g.prepare();
  g.d.nb_subbasins = 1;
  g.d.subbasin_models.allocate(1);
  g.d.subbasin_models(1) = std::make_unique<HYDRO_MODEL>();
  HYDRO_MODEL& m = *g.d.subbasin_models(1);
  // A sub-basin over the lower-left quarter: it touches 6526 in scenario 10 and the cells of
  // 6526 and 8000 and 7000 (boxes overlap) in scenario 14.
  test::make_input_sub_basin(m, 1, 5, 5, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  g.d.prepare_sub_basin_rain_access("data", "Whole_basin");
  EXPECT_FALSE(std::filesystem::exists("Subbasin_1/simul_rain_access_0.infil"));
  EXPECT_EQ(read_text("Subbasin_1/simul_rain_access_4.infil"),
            "       1\n\"Whole_basin/7000rain.hyeto\"\n");
  // The bisector's upper part starts at y = 50, the sub-basin's box ends there: touching counts.
  EXPECT_EQ(read_text("Subbasin_1/simul_rain_access_10.infil"),
            "       2\n\"Whole_basin/8000rain.hyeto\"\n\"Whole_basin/6526rain.hyeto\"\n");
  ZONES geometry;
  geometry.read_zones_file("Subbasin_1/simul_rain_geom_10.vec");
  ASSERT_EQ(geometry.zones.count, 2);
  // Named by their positions in the scenario set.
  EXPECT_EQ(geometry.zones.zone(1).name, "1");
}

TEST(GaugeInputs, ActiveGaugesOutsideTheSelectionBoxAreLeftOutWithTheirCodes) {
  Gauges g;
  // Gauge 8000 at x = -5: the selection box starts at 0.
  write_text("data/Pluviograph_code_coordinates.txt", "3\n6526 25 25\n7000 75 25\n8000 -5 75\n");
  write_text("data/Bilan_Phor.txt", three_gauges);
  ConsoleCapture capture;
  g.d.prepare_station_rain_inputs("data", "Whole_basin", g.crop);
  EXPECT_EQ(capture.text(),
            " WARNING : the gauge         8000 lies outside the selection box of the basin: left "
            "out of the zones\n");
  ZONES zones;
  zones.read_zones_file("Whole_basin/Rain_basin_geom_10.vec");
  ASSERT_EQ(zones.zones.count, 1);
  EXPECT_EQ(zones.zones.zone(1).name, "6526");
}

TEST(DistributedRun, TravelTimeUpdateNeedsItsSwitchExactlyOn) {
  DISTRIBUTED_HYDRO_MODEL d;
  d.nb_subbasins = 1;
  d.subbasin_models.allocate(1);
  d.subbasin_models(1) = std::make_unique<HYDRO_MODEL>();
  double column[2] = {3.0, 0.5};
  d.update_subbasin_travel_times(2, 1, column);
  EXPECT_EQ(column[1], 0.5);
  // On: cleared, and the column goes back to the sub-basin, whose parameters must be listed.
  column[1] = 1.0;
  EXPECT_NE(
      test::stop_text([&] { d.update_subbasin_travel_times(2, 1, column); }).find("must be listed"),
      std::string::npos);
  EXPECT_EQ(column[1], 0.0);
}

TEST(SubbasinInputAccess, FixedZoneSetAccessNamesSeriesByIdAndGeometryBySource) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  DISTRIBUTED_HYDRO_MODEL d;
  d.nb_subbasins = 2;
  d.subbasin_models.allocate(2);
  for (int32_t s = 1; s <= 2; ++s) d.subbasin_models(s) = std::make_unique<HYDRO_MODEL>();
  // Sub-basin 1 over 0..50 m; sub-basin 2 far away, reached by no zone.
  test::make_input_sub_basin(*d.subbasin_model(1), 1, 5, 5, 10.0, 0.0, 0.0,
                             [](int32_t, int32_t) { return 1.0f; });
  test::make_input_sub_basin(*d.subbasin_model(2), 2, 5, 5, 10.0, 1000.0, 1000.0,
                             [](int32_t, int32_t) { return 2.0f; });
  // Zone 1 touches the extent's corner; zone 2 has two outlines over it; zone 3 is elsewhere.
  ZONES input;
  test::add_rectangle_zones(
      input, {{{50, 50, 60, 60}}, {{10, 10, 20, 20}, {30, 30, 40, 40}}, {{500, 500, 600, 600}}});
  const int32_t ids[] = {1234, 55, 66};
  for (int32_t i = 1; i <= 3; ++i) set_zone_id(input.zones.zone(i), ids[i - 1]);
  DYNAMIC_LIST_OF_INTEGER labels;
  labels.init_list_of_integer(4);
  for (const int32_t l : {7, 8, 9}) labels.add_to_list_of_integer(l);
  // Source type 2: one geometry for both; rain then evaporation files.
  d.source_type = 2;
  d.prepare_sub_basin_rain_and_evaporation_access("/W", input, labels, 2);
  EXPECT_EQ(read_text("Subbasin_1/simul_rain_access.infil"),
            "       3\n\"/W/1234rain.hyeto\"\n\"/W/55rain.hyeto\"\n\"/W/55rain.hyeto\"\n");
  EXPECT_EQ(read_text("Subbasin_1/simul_evap_access.infil"),
            "       3\n\"/W/1234evap.hyeto\"\n\"/W/55evap.hyeto\"\n\"/W/55evap.hyeto\"\n");
  EXPECT_EQ(read_text("Subbasin_2/simul_rain_access.infil"), "       0\n");
  EXPECT_FALSE(std::filesystem::exists("Subbasin_1/simul_rain_geom.vec"));
  ZONES geometry;
  geometry.read_zones_file("Subbasin_1/simul_geom.vec");
  ASSERT_EQ(geometry.zones.count, 3);
  EXPECT_EQ(geometry.zones.zone(1).name, "7");  // the label, not the id
  // The input set keeps its zones and their new names.
  EXPECT_EQ(input.zones.zone(1).name, "7");
  EXPECT_EQ(input.zones.zone(1).parent, &input);
  // Custom rain (source type 0) without a kind code: rain files and their own geometry.
  std::filesystem::remove("Subbasin_1/simul_evap_access.infil");
  d.source_type = 0;
  d.prepare_sub_basin_rain_and_evaporation_access("/W", input, labels);
  EXPECT_TRUE(std::filesystem::exists("Subbasin_1/simul_rain_geom.vec"));
  EXPECT_FALSE(std::filesystem::exists("Subbasin_1/simul_evap_access.infil"));
  d.prepare_sub_basin_rain_and_evaporation_access("/W", input, labels, 20);
  EXPECT_TRUE(std::filesystem::exists("Subbasin_1/simul_evap_geom.vec"));
  // A netCDF source writes the geometry its reader takes.
  d.source_type = 1;
  std::filesystem::remove("Subbasin_1/simul_geom.vec");
  d.prepare_sub_basin_rain_and_evaporation_access("/W", input, labels, 1);
  EXPECT_TRUE(std::filesystem::exists("Subbasin_1/simul_geom.vec"));
}

TEST(SubbasinInputAccess, AssociationBindsSubBasinsOnly) {
  HYDRO_MODEL m;
  DISTRIBUTED_HYDRO_MODEL d;
  HYDRO_MODEL* target = nullptr;
  associate_hydro_model_pointer(&m, target);
  EXPECT_EQ(target, &m);
  EXPECT_EQ(test::stop_text([&] { associate_hydro_model_pointer(&d, target); }),
            "ERROR: cannot associate this pointer with a hydro_model pointer!");
}

}  // namespace
}  // namespace nolt
