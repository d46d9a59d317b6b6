#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/process/run_command.hpp"
#include "core/text/text.hpp"
#include "hydrology/basin/delays/delays_test_support.hpp"
#include "hydrology/stations/station_series.hpp"
#include "numerics/plotting/gnuplot.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using namespace test::valley;
using test::close;

constexpr int32_t dt = 600;

double discharge_1(int64_t hour) { return 6.0 + 2.0 * std::sin(hour / 5.0); }
double discharge_2(int64_t hour) { return 2.0 + std::cos(hour / 4.0); }

// The valley with two first-kind stations on its channel, (6, 4) downstream and (6, 8)
// upstream, their hourly files from a day before the date to an hour after it. Station 1
// misses the two hours 3 and 2 hours before the date (a gap that is filled) and the date
// itself; its delays and unit hydrographs are laid as the unit-hydrograph tests lay them.
struct Calibration : test::Valley {
  STATIONS source;
  DATE_TIME date;

  Calibration() {
    basin.unit_hydrograph_directory = folder.dir();
    source.station_count = 2;
    source.directory = folder.dir();
    source.stations = Array1<LIST_OF_STATIONS>(2);
    source.selected = Array1<bool>(2);
    const std::vector<std::tuple<int32_t, double, std::string>> list = {
        {102, 87.5, "Aval"}, {192, 187.5, "Pont \"Neuf\"; reset"}};
    for (int32_t s = 1; s <= 2; ++s) {
      const auto& [code, y, name] = list[static_cast<size_t>(s - 1)];
      source.stations(s).station = new STATION();
      source.stations(s).station->code = code;
      source.stations(s).station->x = 137.5;
      source.stations(s).station->y = y;
      source.stations(s).station->name = name;
      source.selected(s) = true;
    }
    sub.sort_stations_by_kind(source);
    sub.find_local_outlets();
    sub.determine_river_reaches();
    test::set_valley_delays(*this, dt);
    sub.build_unit_hydrographs(false, folder.dir());
    // A window of six hours.
    sub.max_useful_rain = 6 * 3600;
    sub.regularisation_type = 0;
    sub.results_prefix = folder.file("res");
    date.set_date_from_text("17/05/2026", "12:20");
    DATE_TIME hour(date);
    hour.minute = 0;
    hour.compute_seconds_of_date();
    for (int32_t s = 1; s <= 2; ++s) {
      HOURLY_VALUES h;
      const int64_t first = hour.seconds_since_1970 - 24 * 3600;
      h.initialise(folder.dir(), s, *source.stations(s).station, first,
                   hour.seconds_since_1970 + 2 * 3600);
      for (int32_t k = 1; k <= h.step_count; ++k) {
        const int64_t from_date = k - 25;  // hours after the date
        const bool gap = s == 1 && from_date >= -3 && from_date <= -2;
        const bool missing = gap || (s == 1 && from_date == 0);
        h.set_value_at_index_station_series(k, missing ? -99999.0 : s == 1 ? discharge_1(k) : discharge_2(k),
                                            missing ? station_missing_status : station_status_observed);
      }
      h.write_station_series_file();
    }
  }
  ~Calibration() { source.finalize_stations(); }
  NODE_2D_FD_BASIN& station_node(int32_t s) { return at(valley_c, s == 1 ? 4 : 8); }
};

TEST(RainCalibration, FromTheStationFilesToTheResultsFile) {
  Calibration c;
  ConsoleCapture console;
  c.sub.calibrate_rain_from_date(c.date);
  SUB_BASIN& s = c.sub;
  // The window of six hours ends on the whole hour.
  EXPECT_EQ(s.current_date.minute, 0);
  EXPECT_EQ(s.nb_hours, 6);
  EXPECT_EQ(s.nb_steps, 31);
  EXPECT_EQ(s.window_end.seconds_since_1970, s.current_date.seconds_since_1970);
  EXPECT_EQ(s.current_date.seconds_since_1970 - s.window_start.seconds_since_1970, 310 * 60);
  EXPECT_EQ(s.reconstructed_rain.count, 31);
  // 2 x 6 + 1 hours of each station, on 600 s steps; the two-hour gap is filled linearly.
  ASSERT_EQ(s.measured_series.size(), 2);
  EXPECT_EQ(s.stations_by_kind[0].hourly_series(1).step_count, 13);
  EXPECT_EQ(s.count_present_values_of_variable(2), 31);
  EXPECT_EQ(s.count_present_values_of_variable(1), 30);
  DATE_TIME three_before(s.current_date);
  three_before.add_steps_to_date(-3, 3600);
  const double filled = discharge_1(21) + (discharge_1(24) - discharge_1(21)) / 3.0;
  EXPECT_TRUE(close(s.measured_series(1).value_at_date_discrete_variable(three_before), filled, 1e-5, 0));
  // Type 0 of the fit for all solves the first rows: those of the last station, whose
  // discharge at the date the convolution gives back.
  // (the files hold single reals)
  EXPECT_TRUE(close(c.station_node(2).reconstruction_value(), static_cast<float>(discharge_2(25)), 1e-9, 1e-9));
  // Station 1 adds the inflow measured upstream, two steps earlier.
  EXPECT_GT(c.station_node(1).reconstruction_value(), 0.0);
  const std::string text = console.text();
  EXPECT_NE(text.find(" Convolution du resultat\n"), std::string::npos);

  // The results: one line per node of each branch, its last node left out.
  const std::string name = c.folder.file("res_Q_20260517120000");
  ASSERT_TRUE(std::filesystem::exists(name));
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(s.reaches.size(), 1);
  const REACH& reach = s.reaches(1);
  ASSERT_EQ(lines.size(),
            static_cast<size_t>(reach.downstream_end->reach_rank() - reach.upstream_end->reach_rank()));
  int32_t k = 0;
  for (NODE_2D_FD_BASIN* n = reach.upstream_end; n != reach.downstream_end; n = n->downstream, ++k) {
    EXPECT_EQ(lines[static_cast<size_t>(k)], format_fixed(n->x(), 15, 6) + "\t" + format_fixed(n->y(), 15, 6) +
                                                 "\t" + format_fixed(n->reconstruction_value(), 15, 6));
  }
  // No plot was asked.
  EXPECT_FALSE(std::filesystem::exists("gnuplot_1.plt"));
}

// While it lives, gnuplot draws into "<script>.png" with its png terminal in place of a window.
struct PngGnuplot {
  PngGnuplot() {
    const auto program = std::filesystem::current_path() / "png_gnuplot.sh";
    std::ofstream(program) << "#!/bin/sh\n"
                              "for script; do :; done\n"
                              "sed 's|^set term wxt.*$|set term png size 640,480\\nset output \"'\"$script\"'.png\"|' "
                              "\"$script\" > \"$script.png.plt\"\n"
                              "exec gnuplot \"$script.png.plt\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    set_gnuplot_program(program.string());
  }
  ~PngGnuplot() { set_gnuplot_program("gnuplot"); }
};

// A PNG file, waited for while a detached gnuplot draws it.
bool png_drawn(const std::string& name) {
  for (int32_t k = 0; k < 300; ++k) {
    std::ifstream in(name, std::ios::binary);
    char magic[4] = {};
    if (in.read(magic, 4) && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(RainCalibration, AnEmptyStationFileCalibratesAsAMissingOne) {
  // An empty station file is logged and read as no value, as a missing file is: both give
  // the same calibration.
  std::string with_empty;
  std::string with_missing;
  std::vector<double> rain[2];
  for (const bool missing : {false, true}) {
    Calibration c;
    if (missing) {
      std::filesystem::remove(c.folder.file("192.bin"));
    } else {
      std::ofstream(c.folder.file("192.bin"), std::ios::trunc).close();
    }
    ConsoleCapture console;
    const std::string message = test::stop_message([&] { c.sub.calibrate_rain_from_date(c.date); });
    (missing ? with_missing : with_empty) = message;
    for (int32_t k = 1; k <= c.sub.reconstructed_rain.count; ++k)
      rain[missing].push_back(c.sub.reconstructed_rain.values(k));
    if (!missing) {
      EXPECT_NE(console.text().find("fichier vide " + c.folder.file("192.bin")), std::string::npos);
    }
  }
  EXPECT_EQ(with_empty, "no stop");
  EXPECT_EQ(with_empty, with_missing);
  EXPECT_FALSE(rain[0].empty());
  EXPECT_EQ(rain[0], rain[1]);
}

TEST(RainCalibration, ADischargeOfNoNumberStopsWithItsFileStepAndValue) {
  // Hour -1 of station 2 (code 192) rewritten: a NaN under a missing status is no value and
  // calibrates as the value -99999 does; measured, it would turn every rain of the window
  // into NaN, and stops with the file, the step and the value.
  struct Case {
    float value;
    int8_t status;
    std::string expected;  // empty: no stop
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {-99999.0f, station_missing_status, ""},
      {nan, station_missing_status, ""},
      {nan, station_status_observed, "NaN"},
      {std::numeric_limits<float>::infinity(), station_status_observed, "inf"}};
  std::vector<double> missing_rain;
  for (const Case& k : cases) {
    Calibration c;
    HOURLY_VALUES h;
    DATE_TIME hour(c.date);
    hour.minute = 0;
    hour.compute_seconds_of_date();
    h.initialise(c.folder.dir(), 2, *c.source.stations(2).station, hour.seconds_since_1970 - 24 * 3600,
                 hour.seconds_since_1970 + 2 * 3600);
    h.read_station_series_file();
    h.values(24) = k.value;
    h.statuses(24) = k.status;
    h.write_station_series_file();
    ConsoleCapture console;
    const std::string message = test::stop_message([&] { c.sub.calibrate_rain_from_date(c.date); });
    if (k.expected.empty()) {
      EXPECT_EQ(message, "no stop");
      std::vector<double> rain;
      for (int32_t j = 1; j <= c.sub.reconstructed_rain.count; ++j) {
        rain.push_back(c.sub.reconstructed_rain.values(j));
        EXPECT_TRUE(std::isfinite(rain.back())) << j;
      }
      if (missing_rain.empty()) missing_rain = rain;
      EXPECT_EQ(rain, missing_rain);
    } else {
      EXPECT_NE(message.find(c.folder.file("192.bin")), std::string::npos) << message;
      EXPECT_NE(message.find("17-5-2026_11-0-0 (step 24 of the file) : " + k.expected),
                std::string::npos)
          << message;
    }
  }
}

TEST(RainCalibration, PlotsOfTheDeconvolutionAndOfTheResults) {
  if (run_command("gnuplot", {"--version"}) != 0) GTEST_SKIP() << "gnuplot is not installed";
  PngGnuplot png;
  Calibration c;
  c.sub.plot_results = true;
  ConsoleCapture console;
  c.sub.calibrate_rain_from_date(c.date);
  // The deconvolution's figure, then the results' figure.
  const std::string deconvolution = test::read_text("gnuplot_1.plt");
  EXPECT_NE(deconvolution.find("set title \"fit for all\"\n"), std::string::npos) << deconvolution;
  EXPECT_NE(deconvolution.find("title \"membre droite avant resolution\"  axes x1y1"), std::string::npos);
  EXPECT_NE(deconvolution.find("title \"pluie\" axes x1y2"), std::string::npos);
  EXPECT_TRUE(png_drawn("./gnuplot_1.plt.png"));
  const std::string results = test::read_text("gnuplot_2.plt");
  EXPECT_NE(results.find("set format x \"%.0f\"\n"), std::string::npos) << results;
  EXPECT_NE(results.find("set title  \"Débits en date du 17-5-2026_12-0-0\"\n"), std::string::npos);
  EXPECT_NE(results.find("title \"bras né 1\""), std::string::npos);
  EXPECT_NE(results.find("with points pointtype 5"), std::string::npos);
  // Station 1 has no value at the date: its label is marked and shows the simulated value.
  NODE_2D_FD_BASIN& first = c.station_node(1);
  const std::string x1(trim_trailing_blanks(double_to_text(first.river_distance())));
  const std::string y1(trim_trailing_blanks(double_to_text(first.reconstruction_value() + 0.3)));
  EXPECT_NE(results.find("set label \"c Aval\" at " + x1 + "," + y1 + " center\n"), std::string::npos);
  // Station 2's name stays one label: its quotes escaped, its semicolon no script line.
  EXPECT_NE(results.find("set label \"Pont \\\"Neuf\\\"  reset\" at "), std::string::npos) << results;
  EXPECT_TRUE(png_drawn("./gnuplot_2.plt.png"));
}

// The lines of the last inline data block of a script (the station series), without its "e".
std::vector<std::string> last_data_block(const std::string& script) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < script.size();) {
    const size_t next = script.find('\n', at);
    lines.push_back(script.substr(at, next - at));
    at = next == std::string::npos ? script.size() : next + 1;
  }
  std::vector<size_t> ends;
  for (size_t k = 0; k < lines.size(); ++k)
    if (lines[k] == "e") ends.push_back(k);
  if (ends.size() < 2) return {"(no two data blocks)"};
  return {lines.begin() + static_cast<std::ptrdiff_t>(ends[ends.size() - 2] + 1),
          lines.begin() + static_cast<std::ptrdiff_t>(ends.back())};
}

TEST(RainCalibration, StationsWithoutAFiniteDischargeStayOffThePlot) {
  Calibration c;
  set_gnuplot_program("true");
  {
    // Before any calibration the stations have no series: no point at (0, 0), no label.
    c.sub.current_date = c.date;
    c.sub.plot_results = true;
    ConsoleCapture console;
    c.sub.write_results_and_plots();
    const std::string script = test::read_text("gnuplot_1.plt");
    EXPECT_EQ(last_data_block(script), std::vector<std::string>{}) << script;
    EXPECT_EQ(script.find("set label"), std::string::npos) << script;
  }
  {
    // Station 1 has no value at the date and shows the simulated discharge: an infinite one
    // leaves it out, and station 2 keeps its measured point and label.
    c.sub.plot_results = false;
    ConsoleCapture console;
    c.sub.calibrate_rain_from_date(c.date);
    c.station_node(1).reconstruction_value() = std::numeric_limits<double>::infinity();
    c.sub.plot_results = true;
    c.sub.write_results_and_plots();
    const std::string script = test::read_text("gnuplot_2.plt");
    EXPECT_EQ(last_data_block(script).size(), 1u) << script;
    EXPECT_EQ(script.find(",Infinity center"), std::string::npos) << script;
    EXPECT_EQ(script.find("set label \"c Aval\""), std::string::npos) << script;
    EXPECT_NE(script.find("set label \"Pont "), std::string::npos) << script;
  }
  set_gnuplot_program("gnuplot");
}

TEST(RainCalibration, ResultsOfAShortBranchWithoutStations) {
  test::Valley v;
  v.sub.find_local_outlets();
  v.sub.determine_river_reaches();
  // One branch of two adjacent nodes.
  v.sub.reaches = Array1<REACH>(1);
  v.sub.reaches(1).upstream_end = &v.at(valley_c, 4);
  v.sub.reaches(1).downstream_end = &v.at(valley_c, 3);
  ASSERT_EQ(v.at(valley_c, 3).reach_rank() - v.at(valley_c, 4).reach_rank(), 1);
  v.at(valley_c, 4).reconstruction_value() = 3.25;
  v.at(valley_c, 3).reconstruction_value() = 4.5;
  v.sub.results_prefix = v.folder.file("short");
  v.sub.current_date.set_date_from_text("02/03/2026", "04:05:06");
  v.sub.plot_results = true;
  set_gnuplot_program("true");
  v.sub.write_results_and_plots();
  set_gnuplot_program("gnuplot");
  // The file stops before the branch's last node.
  EXPECT_EQ(test::read_text(v.folder.file("short_Q_20260302040506")),
            "     137.500000\t      87.500000\t       3.250000\n");
  // The plot: the branch's two points, then the empty series of the stations.
  const std::string script = test::read_text("gnuplot_1.plt");
  EXPECT_NE(script.find("set title  \"Débits en date du 2-3-2026_4-5-6\"\n"), std::string::npos) << script;
  const size_t data = script.find("\n", script.find("plot ")) + 1;
  size_t points = 0, ends = 0;
  for (size_t at = data; at < script.size();) {
    const size_t next = script.find('\n', at);
    const std::string line = script.substr(at, next - at);
    if (line == "e") {
      ++ends;
    } else if (line != "q" && line.find("E+") != std::string::npos) {
      ++points;
    }
    at = next + 1;
  }
  EXPECT_EQ(points, 2u) << script;
  EXPECT_EQ(ends, 2u);
  EXPECT_EQ(script.find("set label"), std::string::npos);
}

}  // namespace
}  // namespace nolt
