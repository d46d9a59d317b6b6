// The 1D river study of the examples from end to end: run_river on a copy of
// examples/river_reach ends in the steady backwater curve of the last inflow under the outlet
// level, computed here by a Runge-Kutta integration of dh/dx = (S0 - Sf) / (1 - Fr^2) on the
// exact trapezoid (10 m bottom, sides 2 to 1, Manning 0.03, slope 0.0005), with the steady
// discharge all along; its volumes close, whether the water comes through an infiltration zone
// or an upstream condition; its pictures hold the water lines, their envelope and the
// hydrographs at both ends; the study folder is left as it was; the progress is redrawn on a
// terminal; bad inputs stop with the file of the study folder, the record and the value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "example_studies.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

int run_river(const std::vector<std::string>& arguments, std::string& output) {
  return test::run_study_program(NOLT_RUN_RIVER, arguments, output);
}

std::string study_copy(const std::string& name) { return test::example_copy(NOLT_RIVER_REACH_FOLDER, name); }

// The value of summary line `name`.
double summary_value(const std::string& output, const std::string& name) {
  const size_t at = output.find("\n " + name + " ");
  EXPECT_NE(at, std::string::npos) << name << "\n" << output;
  return at == std::string::npos ? NAN : std::strtod(output.c_str() + at + 2 + name.size(), nullptr);
}

// The steady depth along the reach, from the outlet (x = 3000 m, h = 2.5 m) upstream in steps
// of 0.5 m, by x rounded to the metre.
std::map<long, double> backwater_curve(double q) {
  const double n = 0.03, g = 9.81, s0 = 0.0005;
  const auto area = [](double h) { return (10.0 + 2.0 * h) * h; };
  const auto perimeter = [](double h) { return 10.0 + 2.0 * h * std::sqrt(5.0); };
  const auto top = [](double h) { return 10.0 + 4.0 * h; };
  const auto slope = [&](double h) {
    const double a = area(h);
    const double sf = n * n * q * q * std::pow(perimeter(h), 4.0 / 3.0) / std::pow(a, 10.0 / 3.0);
    return (s0 - sf) / (1.0 - q * q * top(h) / (g * a * a * a));
  };
  std::map<long, double> curve;
  double h = 2.5;
  const double dx = -0.5;
  for (int k = 1; k <= 6000; ++k) {
    const double k1 = slope(h), k2 = slope(h + 0.5 * dx * k1), k3 = slope(h + 0.5 * dx * k2),
                 k4 = slope(h + dx * k3);
    h += dx * (k1 + 2 * k2 + 2 * k3 + k4) / 6.0;
    if (k % 2 == 0) curve[3000 - k / 2] = h;
  }
  return curve;
}

// The shipped study, whose inflow is a hydrograph brought by an infiltration zone, and a copy
// fed by a condition of 10 m3/s at its upstream end instead: both end on the same curve, and
// what comes in through the zone or the condition is counted.
void expect_backwater_run(const std::string& name,
                          const std::function<void(const std::string&)>& change, double in) {
  SCOPED_TRACE(name);
  const std::string study = study_copy(name);
  change(study);
  const auto before = test::folder_contents(study);
  const std::string run = (test::temp_dir() / (name + "_run")).string();
  std::string output;
  ASSERT_EQ(run_river({study, run}, output), 0) << output;
  EXPECT_EQ(test::folder_contents(study), before) << "run_river wrote into the study folder";

  // One progress line per stored step (every 1800 s of 8 hours, and the start).
  size_t progress = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("|", 0) == 0) ++progress;
  EXPECT_EQ(progress, 17u) << output;
  EXPECT_EQ(output.find('\r'), std::string::npos);
  EXPECT_EQ(summary_value(output, "segments"), 60.0);
  EXPECT_EQ(summary_value(output, "simulated time"), 28800.0);

  // The zone's series is read at the stages' times: around its corners at 1800, 3600 and
  // 7200 s the steps bring in up to 0.012 m3 more than the series' integral.
  EXPECT_TRUE(test::close(summary_value(output, "volume in"), in, 0.02, 1e-9)) << output;
  const double balance = summary_value(output, "volume at end") -
                         summary_value(output, "volume at start") - summary_value(output, "volume in") +
                         summary_value(output, "volume out");
  EXPECT_LT(std::abs(balance), 1e-6 * in + 0.005) << output;  // the summary's 3 decimals
  EXPECT_LT(std::abs(summary_value(output, "relative imbalance")), 1e-6) << output;

  // The last stored water line against the backwater curve of 10 m3/s; the highest level of
  // every node at or above each drawn line, and above the last one where the flood passed (the
  // peak of 20 m3/s stood higher than the steady 10 m3/s all along).
  const std::map<long, double> curve = backwater_curve(10.0);
  std::istringstream data(test::read_file(run + "/out/water_line.dat"));
  int32_t nodes = 0;
  for (std::string line; std::getline(data, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    std::vector<double> v;
    for (double x; w >> x;) v.push_back(x);
    ASSERT_EQ(v.size(), 6u) << line;
    const double depth = v[4] - v[1];
    EXPECT_TRUE(test::close(depth, curve.at(std::lround(v[0])), 0.0, 0.01)) << "x = " << v[0];
    for (size_t k = 2; k <= 4; ++k) EXPECT_GE(v[5], v[k]) << "x = " << v[0];
    if (v[0] < 2500.0) EXPECT_GT(v[5], v[4] + 0.01) << "x = " << v[0];
    ++nodes;
  }
  EXPECT_EQ(nodes, 60);
  // The hydrographs: a row per step (the start included), the time then the level and the
  // discharge at the upstream end (1 1 1) and at the outlet (1 1 -1). The outlet holds its
  // level; the upstream discharge follows the zone's hydrograph to its peak of 20 m3/s at
  // 3600 s, and both ends carry the steady 10 m3/s at the end.
  std::istringstream ends(test::read_file(run + "/out/hydrographs.dat"));
  std::string header;
  std::getline(ends, header);
  EXPECT_NE(header.find(" 1 1 1 1 1 -1"), std::string::npos) << header;
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(ends, line);) {
    std::istringstream w(line);
    std::vector<double> v;
    for (double x; w >> x;) v.push_back(x);
    ASSERT_EQ(v.size(), 5u) << line;
    rows.push_back(v);
  }
  ASSERT_EQ(rows.size(), static_cast<size_t>(summary_value(output, "steps")) + 1);
  EXPECT_EQ(rows.front()[0], 0.0);
  EXPECT_TRUE(test::close(rows.back()[0], 28800.0, 1e-9, 0.0));
  double peak = 0.0;
  for (const std::vector<double>& r : rows) {
    EXPECT_TRUE(test::close(r[3], 102.5, 0.01, 0.0)) << "t = " << r[0];
    peak = std::max(peak, r[2]);
  }
  if (name == "river_reach") EXPECT_TRUE(test::close(peak, 20.0, 0.5, 0.0)) << peak;
  EXPECT_TRUE(test::close(rows.back()[2], 10.0, 0.01, 0.0));
  EXPECT_TRUE(test::close(rows.back()[4], 10.0, 0.01, 0.0));
  for (const char* picture : {"/out/water_line.png", "/out/hydrographs.png"}) {
    std::string format;
    ASSERT_EQ(run_command_capture("identify", {"-format", "%m", run + picture}, format), 0) << picture;
    EXPECT_EQ(format, "PNG") << picture;
  }
  // Its key names the drawn times in whole seconds, without a trailing point.
  const std::string script = test::read_file(run + "/out/water_line.gp");
  EXPECT_NE(script.find("title 't = 0 s'"), std::string::npos) << script;
  EXPECT_EQ(script.find(". s'"), std::string::npos) << script;
  for (const char* f : {"network1.HEAD", "network1.RA", "network1.RH", "network1.RQ"})
    EXPECT_TRUE(fs::exists(run + "/" + f)) << f;
  // The discharges of the last stored step (its block of 60 single reals at the end of ".RQ"):
  // the steady 10 m3/s all along.
  const std::string rq = test::read_file(run + "/network1.RQ");
  ASSERT_EQ(rq.size() % (60 * sizeof(float)), 0u);
  ASSERT_GE(rq.size(), 60 * sizeof(float));
  std::vector<float> q(60);
  std::memcpy(q.data(), rq.data() + rq.size() - 60 * sizeof(float), 60 * sizeof(float));
  for (size_t k = 0; k < q.size(); ++k) EXPECT_TRUE(test::close(q[k], 10.0, 0.0, 0.01)) << k;
}

TEST(Examples, RiverReachRuns) {
  // The hydrograph: 5 m3/s to 1800 s, 20 m3/s at 3600 s, 10 m3/s from 7200 s on.
  expect_backwater_run("river_reach", [](const std::string&) {},
                       5.0 * 1800 + 12.5 * 1800 + 15.0 * 3600 + 10.0 * (28800 - 7200));
  expect_backwater_run("river_reach_discharge",
                       [](const std::string& d) {
                         fs::remove(d + "/river.infil");
                         fs::remove(d + "/river.inf");
                         test::write_file(d + "/river.cl", "2\n1 1 1 3 10\n1 1 -1 2 102.5\n");
                       },
                       10.0 * 28800);
}

// On a terminal the progress line is redrawn in place, and the summary starts on a line of
// its own.
TEST(Examples, RiverProgressRedrawnOnATerminal) {
  std::string output;
  if (run_command_capture("script", {"--version"}, output) != 0) {
    GTEST_SKIP() << "no script(1) to give the run a terminal";
  }
  const std::string study = study_copy("river_terminal");
  const std::string run = (test::temp_dir() / "river_terminal_run").string();
  ASSERT_EQ(run_command_capture("script", {"-qec", std::string(NOLT_RUN_RIVER) + " " + study + " " + run,
                                           "/dev/null"},
                                output),
            0)
      << output;
  size_t redraws = 0;
  for (size_t at = output.find("\r|"); at != std::string::npos; at = output.find("\r|", at + 1)) ++redraws;
  EXPECT_EQ(redraws, 17u) << output;
  EXPECT_EQ(output.find("\n|"), std::string::npos) << output;
  EXPECT_NE(output.find("\n segments "), std::string::npos) << output;
}

TEST(Examples, RiverReachBadInputsStop) {
  struct CASE {
    const char* name;
    std::function<void(const std::string&)> damage;
    std::string said;  // DIR stands for the study folder
  };
  const auto replace_line = [](const std::string& file, int32_t line, const std::string& text) {
    std::istringstream in(test::read_file(file));
    std::string out;
    int32_t k = 0;
    for (std::string l; std::getline(in, l);) out += (++k == line ? text : l) + "\n";
    test::write_file(file, out);
  };
  const std::vector<CASE> cases = {
      {"a condition on a vector that does not exist",
       [&](const std::string& d) { replace_line(d + "/river.cl", 3, "1 7 -1 2 102.5"); },
       "Error in the file DIR/river.cl : condition 2 names the reach 1, 7, which is not in the skeleton"},
      {"a negative width",
       [](const std::string& d) {
         std::string w = "60\n";
         for (int k = 1; k <= 60; ++k) w += "1 1 " + std::to_string(k) + (k == 12 ? " -4\n" : " 10\n");
         test::write_file(d + "/river.width", w);
       },
       "Error in the file DIR/river.width : record 13 (zone 1, vector 1, segment 12), the width -4 "
       "must be above 0"},
      {"a discharge with a letter",
       [&](const std::string& d) { replace_line(d + "/river.qini", 7, "1 1 6 5a"); },
       "Error in the file DIR/river.qini : record 7 (zone 1, vector 1, segment 6), the value "
       "\"5a\" is not a number"},
      {"a roughness on a segment beyond the reach",
       [&](const std::string& d) { replace_line(d + "/river.rough", 61, "1 1 61 0.03"); },
       "Error in the file DIR/river.rough : record 61 (zone 1, vector 1, segment 61) lies beyond the "
       "last segment 60 of its vector"},
      {"an outlet level series going back in time",
       [&](const std::string& d) {
         replace_line(d + "/river.cl", 3, "1 1 -1 21 0");
         test::write_file(d + "/river.evolcl", "3\n0 102.5\n20000 102.6\n10000 102.5\n");
       },
       "Error in the file DIR/river.evolcl : row 3 (record 4), the time 10000 must exceed the time "
       "20000 of the row before"},
      {"a section table whose depth does not rise",
       [&](const std::string& d) { replace_line(d + "/trapezoid.txt", 13, "0.50 6.105000 12.459675 12.400000"); },
       "Error in the file DIR/trapezoid.txt (table 1 of DIR/river.gtv) : row 12 (record 13), depth 0.5 must "
       "exceed the depth 0.5 of the row before"},
      {"a segment fed by an infiltration zone that is not listed",
       [&](const std::string& d) { replace_line(d + "/river.inf", 2, "1 1 1 2"); },
       "Problem in infiltration zones : max index > nb zones: record 2 of the cell table DIR/river.inf gives "
       "cell (1, 1, 1) the zone number 2, above the 1 zones declared"},
      {"infiltration positions of a count below 0",
       [&](const std::string& d) { replace_line(d + "/river.inf", 1, "-1"); },
       "Error reading the file DIR/river.inf: its record count -1 is below 0"},
      {"two vertices of the reach on one point",
       [&](const std::string& d) { replace_line(d + "/river.vecz", 12, "200 0 101.4"); },
       "Error in the file DIR/river.vecz : segment 5 of vector 1 of zone 1 has the length 0, where a node needs a "
       "finite length above 0"},
      {"an outlet Froude number below 0",
       [&](const std::string& d) { replace_line(d + "/river.cl", 3, "1 1 -1 4 -0.5"); },
       "Error in the file DIR/river.cl : condition 2 has the Froude number -0.5, which must be above 0"},
      {"a rating law of a negative coefficient",
       [&](const std::string& d) { test::write_file(d + "/river.cl", "2\n1 1 1 99 0\n1 1 -1 51 0\n-2 0.5 1.5\n"); },
       "Error in the file DIR/river.cl : condition 2 has the rating coefficient 1 -2, which must be above 0"},
      {"an end time before the start",
       [&](const std::string& d) { replace_line(d + "/river.param", 3, "Maximum time\t-3600"); },
       "Error in the file DIR/river.param : \"Maximum time\" of group \"Time\" is -3600, before the start "
       "time 0 of the run"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string study = study_copy("bad_river");
    c.damage(study);
    const std::string run = (test::temp_dir() / "bad_river_run").string();
    fs::remove_all(run);
    std::string output;
    EXPECT_EQ(run_river({study, run}, output), 1) << output;
    // The message names the files the user wrote, once.
    std::string said = c.said;
    for (size_t at = said.find("DIR"); at != std::string::npos; at = said.find("DIR", at + study.size()))
      said.replace(at, 3, study);
    const size_t at = output.find(said);
    EXPECT_NE(at, std::string::npos) << said << "\n" << output;
    if (at != std::string::npos) EXPECT_EQ(output.find(said, at + 1), std::string::npos) << output;
    for (const char* copy : {"/river.", "/trapezoid.txt"}) EXPECT_EQ(output.find(run + copy), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(run + "/out")) << output;
  }
}

TEST(Examples, RunRiverArguments) {
  test::expect_study_command_line(NOLT_RUN_RIVER, "usage: run_river FOLDER [OUTPUT]",
                                  NOLT_RIVER_REACH_FOLDER);
}

}  // namespace
}  // namespace nolt
