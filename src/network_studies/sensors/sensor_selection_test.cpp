// Sensor selection on spill files written here: daily series of sines whose correlations are
// known in closed form (r = |cos of the phase difference|).
#include "network_studies/sensors/sensor_selection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/sensors/daily_spill_test_support.hpp"
#include "network_studies/sensors/sensor_placement.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
constexpr double pi = std::numbers::pi;

// A node: phase, amplitude and level of its daily sine; configuration k scales the amplitude
// by 1 + (k - 1) / 2, which leaves every correlation as it is.
struct NODE {
  double phase, amplitude;
};

double sine(const NODE& n, int32_t j, int32_t k, int32_t h) {
  return 10.0 * j + n.amplitude * (1.0 + 0.5 * (k - 1)) * std::sin(2.0 * pi * h / 24.0 + n.phase);
}

// Two reservoirs (phases 0 and pi/2) and six candidates, threshold 0.9:
//  3: 0.3 from reservoir 1 (r = cos 0.3 = 0.955): group 1;
//  4: 0.2 from reservoir 2 (0.980), amplitude 1.5: group 2;
//  5: pi/4 (0.707 to both), amplitude 5: the first sensor, number 4 (the numbers go on from 3);
//  6: 0.25 from node 5 (0.969), 0.860 to reservoir 2: group 4;
//  7: 3 pi/4 (0.707 to both reservoirs, 0 to node 5), amplitude 4: the second sensor, number 5;
//  8: 0.3 from node 7 (0.955), 0.884 to reservoir 1: group 5.
const std::vector<NODE> nodes = {{0.0, 1.0},          {pi / 2, 1.0},          {0.3, 1.0},
                                 {pi / 2 - 0.2, 1.5}, {pi / 4, 5.0},          {pi / 4 + 0.25, 2.0},
                                 {3 * pi / 4, 4.0},   {3 * pi / 4 + 0.3, 3.0}};

struct SELECTION_CASE {
  DYNAMIC_LIST_OF_INTEGER chambers;
  std::vector<std::string> files;
  SENSOR_SELECTION s;

  explicit SELECTION_CASE(const std::vector<NODE>& net, int32_t used = 2) {
    chambers.init_list_of_integer(10);
    for (size_t j = 1; j <= net.size(); ++j) {
      chambers.add_to_list_of_integer(int32_t(j));
      files.push_back("Mem/swap_" + std::to_string(j) + ".bin");
      test::write_daily_spill(files.back(), used, [&, j](int32_t k, int32_t h) {
        return sine(net[j - 1], int32_t(j), k, h);
      });
    }
  }
  void select(int32_t k, double t, int32_t used = 2, int32_t m = 2, int32_t reservoirs = 2) {
    NODE_RESULT_FILES results(chambers, files, m);
    select_network_sensors(results, reservoirs, m, used, k, t, s);
  }
  std::vector<int32_t> groups() const { return {s.groups.begin(), s.groups.end()}; }
  std::vector<int32_t> sensors() const {
    return {s.sensor_chambers.values.begin() + 2,
            s.sensor_chambers.values.begin() + s.sensor_chambers.count};
  }
};

// Study keys no selection can follow stop before the network is imported, naming the study
// file, the key and the value; the threshold the study cannot do without is asked for.
TEST(SensorPlacement, KeysNoSelectionCanFollowStop) {
  struct CASE {
    std::string lines, message;
  };
  const std::string threshold = "Covariance threshold to identify connected chambers\t0.9\n";
  const CASE cases[] = {
      {"Number of MC configs\t4\n", "needs the key \"Covariance threshold"},
      {threshold + "Number of used MC configs\t0\n",
       "\"Number of used MC configs\" of the group \"General\" no number of configurations of "
       "1 or more : 0"},
      {threshold + "Number of used MC configs\t-2\n", "configurations of 1 or more : -2"},
      {"Covariance threshold to identify connected chambers\tnan\n", "no finite number : nan"},
      {"Covariance threshold to identify connected chambers\t-inf\n", "no finite number : -inf"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.lines);
    test::write_file("bad_sensors.param", "General :\n" + c.lines);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("bad_sensors.param");
    ConsoleCapture console;
    EXPECT_THROW(read_sensor_placement_study(p), ProcessStop);
    if (c.message.rfind("needs", 0) != 0) {
      EXPECT_NE(console.text().find("bad_sensors.param"), std::string::npos) << console.text();
    }
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
}

TEST(SensorSelection, ReservoirsAndGreedySensorsCoverTheCorrelatedChambers) {
  SELECTION_CASE c(nodes);
  c.select(10, 0.9);
  EXPECT_EQ(c.groups(), (std::vector<int32_t>{1, 2, 1, 2, 4, 4, 5, 5}));
  EXPECT_EQ(c.sensors(), (std::vector<int32_t>{5, 7}));  // every node covered before K
  EXPECT_EQ(c.s.sensor_numbers.values(3), 4);
  EXPECT_EQ(c.s.sensor_numbers.values(4), 5);
  // S: the mean over the two configurations of A (1 + (k - 1) / 2) / sqrt 2.
  EXPECT_TRUE(test::close(c.s.sensor_values.values(3), 5.0 * 1.25 / std::sqrt(2.0), 0.0, 1e-12));
  EXPECT_TRUE(test::close(c.s.sensor_values.values(4), 4.0 * 1.25 / std::sqrt(2.0), 0.0, 1e-12));
  // The closed-form correlations of the sources.
  const double expected[] = {std::cos(0.3),           std::sin(0.2),    std::cos(pi / 4),
                             std::cos(pi / 4 + 0.25), std::cos(pi / 4), std::cos(pi / 4 - 0.3)};
  for (int32_t j = 3; j <= 8; ++j) {
    EXPECT_TRUE(test::close(c.s.correlations.members(1).values(j - 2), std::abs(expected[j - 3]),
                            1e-12, 0.0))
        << j;
  }
  EXPECT_TRUE(test::close(c.s.correlations.members(5).values(4), std::cos(0.25), 1e-12, 0.0));
  EXPECT_TRUE(test::close(c.s.correlations.members(5).values(5), 0.0, 1e-12, 0.0));

  // The largest K bounds nothing: the same two sensors.
  c.select(INT32_MAX, 0.9);
  EXPECT_EQ(c.groups(), (std::vector<int32_t>{1, 2, 1, 2, 4, 4, 5, 5}));
  EXPECT_EQ(c.sensors(), (std::vector<int32_t>{5, 7}));

  // K = 1: only the first sensor; nodes 7 and 8 stay uncovered. K = 0 or less: none.
  c.select(1, 0.9);
  EXPECT_EQ(c.groups(), (std::vector<int32_t>{1, 2, 1, 2, 4, 4, 0, 0}));
  for (const int32_t none : {0, -1}) {
    c.select(none, 0.9);
    EXPECT_EQ(c.groups(), (std::vector<int32_t>{1, 2, 1, 2, 0, 0, 0, 0})) << none;
    EXPECT_EQ(c.s.sensor_chambers.count, 2) << none;
  }
  // A lower threshold lets reservoir 2 cover node 6 and reservoir 1 node 8 (the last reservoir
  // that covers a node keeps it).
  c.select(10, 0.85);
  EXPECT_EQ(c.groups(), (std::vector<int32_t>{1, 2, 1, 2, 4, 2, 5, 1}));
  // With four reservoirs the sensors are numbered after them, so that no sensor shares a
  // reservoir's group.
  c.select(10, 0.9, 2, 2, 4);
  ASSERT_EQ(c.s.sensor_chambers.count, 6);
  EXPECT_EQ(c.s.sensor_chambers.values(5), 5);
  EXPECT_EQ(c.s.sensor_chambers.values(6), 7);
  EXPECT_EQ(c.s.sensor_numbers.values(5), 5);
  EXPECT_EQ(c.s.sensor_numbers.values(6), 6);
  EXPECT_EQ(c.groups(), (std::vector<int32_t>{1, 2, 3, 4, 5, 4, 6, 6}));
}

// A candidate whose correlation with a reservoir is exactly the threshold is not covered.
TEST(SensorSelection, CorrelationAtTheThresholdDoesNotCover) {
  SELECTION_CASE c(nodes);
  c.select(0, 0.9);
  const double at = c.s.correlations.members(1).values(1);  // node 3 against reservoir 1
  c.select(0, at);
  EXPECT_EQ(c.s.groups(3), 0);
  c.select(0, std::nextafter(at, 0.0));
  EXPECT_EQ(c.s.groups(3), 1);
}

// Constant series give correlations that are not a number: they cover nothing and are counted.
TEST(SensorSelection, ZeroDeviationNeverCovers) {
  std::vector<NODE> flat = nodes;
  flat[2].amplitude = 0.0;  // node 3 constant
  SELECTION_CASE c(flat);
  ConsoleCapture console;
  c.select(0, 0.5);
  EXPECT_EQ(c.s.groups(3), 0);
  // One line for each source node (the two reservoirs), node 3 being their one candidate
  // without deviation.
  for (const char* chamber : {"1", "2"}) {
    const std::string line = std::string(" WARNING: 1 correlations of chamber ") + chamber +
                             " are not a number (a daily standard deviation of zero): they "
                             "cover nothing\n";
    EXPECT_NE(console.text().find(line), std::string::npos) << console.text();
  }
  size_t warnings = 0;
  for (size_t at = console.text().find("WARNING"); at != std::string::npos;
       at = console.text().find("WARNING", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 2u) << console.text();
}

TEST(SensorSelection, ShortSpillFilesStopNamingTheChamber) {
  struct CASE {
    int32_t tables, rows;
    std::string expected;
  };
  const CASE cases[] = {{1, 24, "chamber 4 holds 1 configurations, 2 are used"},
                        {2, 23, "chamber 4 holds 23 rows in configuration 1, a day needs 24"},
                        {2, 0, "chamber 4 holds 1 rows in configuration 1"}};
  for (const CASE& k : cases) {
    SELECTION_CASE c(nodes);
    test::write_daily_spill(
        c.files[3], k.tables, [](int32_t, int32_t h) { return double(h); }, k.rows);
    const std::string message = test::stop_message([&] { c.select(3, 0.9); });
    EXPECT_NE(message.find("Mem/swap_4.bin of chamber 4"), std::string::npos) << message;
    EXPECT_NE(message.find(k.expected), std::string::npos) << message;
  }
  SELECTION_CASE c(nodes);
  fs::remove(c.files[6]);
  EXPECT_NE(test::stop_message([&] { c.select(3, 0.9); }).find("Mem/swap_7.bin"),
            std::string::npos);
}

// A hand-made network of two reservoirs and eight junctions, the last of which is not on the
// correspondence list: the list file and the shapefile.
TEST(SensorSelection, ListFileAndShapefileOfTheSensors) {
  NETWORK_BERNOULLI network;
  network.reset_network_lists();
  network.allocate_network_elements(2, 0, 0, 0, 0, 0, 8);
  for (int32_t q = 1; q <= network.chamber_count; ++q) {
    network.chamber(q).name = "N" + std::to_string(q);
    network.chamber(q).position.x = 100.0 * q;
    network.chamber(q).position.y = 50.0;
  }
  ASSERT_EQ(network.chamber_count, 10);
  std::vector<NODE> more = nodes;
  more.push_back({1.9, 0.5});  // chamber 9: no correlation above 0.99 with any other
  SELECTION_CASE c(more);
  Array1<std::string> names(10);
  names.fill("X");
  names(5) = "Client five";
  names(7) = "K7";
  DYNAMIC_LIST_OF_CHARACTER special;
  const int32_t widths[] = {255};
  special.init_list_of_character(widths);
  for (const int32_t k : {0, 10}) {
    c.select(k, 0.99);
    write_sensor_outputs(network, "Net", k, c.chambers, names, c.s, special);
  }
  EXPECT_EQ(test::read_file("NetList_Sensors_0.txt"), "");
  const std::string list = test::read_file("NetList_Sensors_10.txt");
  std::istringstream in(list);
  std::vector<std::string> chambers;
  double previous = 1e300;
  for (std::string line; std::getline(in, line);) {
    ASSERT_EQ(line.substr(0, 2), " N") << line;
    std::istringstream words(line);
    std::string chamber, client;
    double value = 0.0;
    words >> chamber >> value;
    std::getline(words, client);
    chambers.push_back(chamber + "|" + client);
    EXPECT_LE(value, previous) << list;  // never increasing
    previous = value;
  }
  // At 0.99 every candidate is its own sensor, in the order of the amplitudes.
  EXPECT_EQ(chambers, (std::vector<std::string>{"N5| Client five", "N7| K7", "N8| X", "N6| X",
                                                "N4| X", "N3| X", "N9| X"}))
      << list;
  const std::string out = test::ogrinfo("NetList_SensorsID_10.shp");
  if (out.empty()) GTEST_SKIP() << "ogrinfo not available";
  for (const char* column : {"Canc_Stag: ", "Name: ", "Sensor: ", "CLIENTID: "}) {
    EXPECT_NE(out.find(column), std::string::npos) << column << out;
  }
  EXPECT_NE(out.find("Feature Count: 8"), std::string::npos) << out;
  // The chamber off the list: group -1, no sensor, no corresponding name.
  const size_t n10 = out.find("Name (String) = N10");
  ASSERT_NE(n10, std::string::npos) << out;
  const std::string feature = out.substr(out.rfind("OGRFeature(", n10));
  const std::string fields = feature.substr(0, feature.find("POINT"));
  EXPECT_NE(fields.find("Canc_Stag (String) = -1"), std::string::npos) << fields;
  EXPECT_NE(fields.find("Sensor (String) = -1"), std::string::npos) << fields;
  EXPECT_NE(fields.find("CLIENTID (String) = X"), std::string::npos) << fields;
  EXPECT_NE(out.find("CLIENTID (String) = Client five"), std::string::npos) << out;
  const std::string none = test::ogrinfo("NetList_SensorsID_0.shp");
  EXPECT_EQ(none.find("Sensor (String) = 3"), std::string::npos);
  EXPECT_NE(none.find("Sensor (String) = -1"), std::string::npos) << none;
}

// The daily means and deviations of irregular series, for numpy's mean and std(ddof=0).
TEST(SensorSelection, NumpyCaseIsWritten) {
  std::vector<NODE> net(3, {0.0, 1.0});
  SELECTION_CASE c(net, 3);
  const auto x = [](int32_t j, int32_t k, int32_t h) {
    return 50.0 + j * std::sin(h * h * 0.37 + k) + std::cos(3.1 * h * j) * k;
  };
  for (int32_t j = 1; j <= 3; ++j) {
    test::write_daily_spill(c.files[size_t(j - 1)], 3,
                            [&](int32_t k, int32_t h) { return x(j, k, h); });
  }
  c.select(0, 0.5, 3, 3);
  const char* path = std::getenv("NOLT_SENSOR_NUMPY_FILE");
  if (path == nullptr) GTEST_SKIP() << "NOLT_SENSOR_NUMPY_FILE not set";
  std::ofstream out(path);
  out.precision(17);
  for (int32_t j = 1; j <= 3; ++j) {
    for (int32_t k = 1; k <= 3; ++k) {
      for (int32_t h = 1; h <= 24; ++h) out << x(j, k, h) << ' ';
      out << c.s.means(j, k) << ' ' << c.s.deviations(j, k) << '\n';
    }
  }
}

}  // namespace
}  // namespace nolt
