#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/dispatch/network_study.hpp"
#include "network_studies/spill/chamber_spill.hpp"
#include "network_studies/robustness/robustness_fixture.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A study file of group "General" with the given lines ("key\tvalue").
std::string study_file(const std::string& name, const std::string& lines) {
  std::ofstream(name) << "General :\n" << lines;
  return name;
}

// The two-reservoir network (five pipes) as the folder of network type 6.
void copy_type_six_network() {
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", "DischEucl_Option_Steady",
           fs::copy_options::recursive);
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(StudyDispatch, CodesWithoutStudyStartNothingAndSaySo) {
  struct CASE {
    std::string lines, code;
  };
  const CASE cases[] = {{"Type of application\t7\n", "7"},
                        {"Type of application\t17\n", "17"},
                        {"Type of application\t99\n", "99"},
                        {"Type of application\t-1\n", "-1"},
                        {"Name exported network\tNet\n", "-1"}};
  for (const CASE& c : cases) {
    const std::string file = study_file("study.param", c.lines);
    ConsoleCapture console;
    run_network_study(file + "   ");
    EXPECT_EQ(console.text(), " WARNING: unknown study code " + c.code + " in study.param\n");
  }
  // Every code that names a study now reaches one: codes 0 and 10 are started by the
  // dispatcher itself, the others through the table.
  for (int32_t code : {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 18, 20, 21, 50, 97, 98}) {
    EXPECT_TRUE(known_network_study_code(code)) << code;
    EXPECT_TRUE(static_cast<bool>(network_study_of_code(code))) << code;
  }
  EXPECT_TRUE(known_network_study_code(0));
  EXPECT_TRUE(known_network_study_code(10));
}

TEST(StudyDispatch, FurtherCodes) {
  // Each code reaches its study: the study's own stop on a key it lacks, or, for code 20,
  // the entry network folder it writes.
  struct CASE {
    std::string lines, message;
  };
  const CASE cases[] = {
      {"Type of application\t15\n",
       "\"Type of network\" of group \"General\" is absent: the study needs a network (study "
       "file study.param)"},
      {"Type of application\t16\n",
       "\"Simpl param file\" of group \"General\" is absent: the pre-processing takes its "
       "options from that file (study file study.param)"},
      {"Type of application\t21\n", "\"Inlet node 1\" of group \"Ostmere\" is absent"},
      // The group "Ostmere" read from the file: its stop names the file too.
      {"Type of application\t21\nOstmere :\nInlet node 1\tJ9\n",
       "\"Inlet node 1\" of group \"Ostmere\" is J9: no chamber of the entry network bears that "
       "name (study file study.param)"},
      {"Type of application\t50\n",
       "\"Directory of network\" of group \"General\" is absent: the study reads the network "
       "with it (study file study.param)"},
  };
  for (const CASE& c : cases) {
    const std::string file = study_file("study.param", c.lines);
    ConsoleCapture console;
    try {
      run_network_study(file);
      ADD_FAILURE() << c.lines << console.text();
    } catch (const ProcessStop& stop) {
      EXPECT_NE(std::string(stop.what()).find(c.message), std::string::npos) << stop.what();
    }
  }
  const std::string file =
      study_file("entry.param", "Type of application\t20\nReference network\tBrindel\n");
  ConsoleCapture console;
  run_network_study(file);
  EXPECT_TRUE(fs::is_directory("Ostmere")) << console.text();
}

TEST(StudyDispatch, MissingFileStopsNamingIt) {
  ConsoleCapture console;
  EXPECT_THROW(run_network_study("absent.param "), ProcessStop);
  EXPECT_EQ(console.text(), " Missing file : absent.param\n");
}

TEST(StudyDispatch, MissingKeysOfCodesZeroAndTenStopNamingTheKey) {
  struct CASE {
    std::string lines, key;
  };
  const CASE cases[] = {{"Type of application\t0\n", "\"New param file\""},
                        {"Type of application\t10\nName exported network\tNet\n",
                         "\"Type of network\""}};
  for (const CASE& c : cases) {
    const std::string file = study_file("keys.param", c.lines);
    ConsoleCapture console;
    EXPECT_THROW(run_network_study(file), ProcessStop);
    EXPECT_NE(console.text().find(c.key), std::string::npos) << console.text();
    EXPECT_NE(console.text().find("keys.param"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find("\"General\""), std::string::npos) << console.text();
  }
}

// The lowest 32-bit code is a code like any other: it has no network folder, and the key
// that holds it is not absent.
TEST(StudyDispatch, TheLowestNetworkTypeIsACodeNotAnAbsentKey) {
  const std::string file =
      study_file("low.param", "Type of application\t10\nType of network\t-2147483648\n");
  ConsoleCapture console;
  EXPECT_THROW(run_network_study(file), ProcessStop);
  EXPECT_NE(console.text().find("The study file low.param gives the network type -2147483648, "
                                "which has no network folder"),
            std::string::npos)
      << console.text();
}

TEST(StudyDispatch, NetworkExportWritesOnePolylinePerPipeUnlessX) {
  copy_type_six_network();
  {
    const std::string file =
        study_file("x.param", "Type of application\t10\nType of network\t6\n");
    ConsoleCapture console;
    run_network_study(file);
    EXPECT_NE(console.text().find("Network import operation completed successfully"),
              std::string::npos)
        << console.text();
  }
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    EXPECT_NE(e.path().extension(), ".shp") << e.path();
  }
  {
    const std::string file = study_file(
        "net.param", "Type of application\t10\nType of network\t6\nName exported network\tPipes\n");
    ConsoleCapture console;
    run_network_study(file);
  }
  const std::string shp = "DischEucl_Option_Steady/Pipes.shp";
  ASSERT_TRUE(fs::exists(shp));
  const std::string out = test::ogrinfo(shp);
  if (out.empty()) GTEST_SKIP() << "ogrinfo not available";
  EXPECT_NE(out.find("Geometry: Line String"), std::string::npos) << out;
  EXPECT_EQ(count_of(out, "OGRFeature("), 5u) << out;
}

// The numbers of the lines after `header` in a report, one vector per line.
std::vector<std::vector<double>> lines_after(const std::string& text, const std::string& header,
                                             size_t count) {
  std::istringstream in(text.substr(text.find(header) + header.size() + 1));
  std::vector<std::vector<double>> lines;
  std::string line;
  while (lines.size() < count && std::getline(in, line)) {
    std::istringstream words(line);
    lines.emplace_back();
    for (double v; words >> v;) lines.back().push_back(v);
  }
  return lines;
}

using test::write_hourly_pattern_file;

std::vector<std::vector<double>> numbers_by_line(const std::string& text) {
  std::vector<std::vector<double>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<double>& row = out.emplace_back();
    for (double x; words >> x;) row.push_back(x);
  }
  return out;
}

// Code 4 reads its keys, imports the network of type 6 (here the two-reservoir network whose
// junctions take their clients from the meter files of its folder: J1 30 of "Brin_Reserv", J2
// 50 of "Residential buildings_1", J3 20 of "Orl_Reserv" and 10 of "Residential
// buildings_1"), builds its building classes and client groups from the hourly pattern file,
// solves four configurations and writes, for options code 5, the progressive STD and mean
// files, the sensitivity file and a surrogate model per reservoir. The reservoirs' heads move
// over the day, so the deviations are not 0; the STD file's deviations and convergence count
// and the mean file's running means are those computed here from the four results of the
// chamber spill files (save strategy 1), analysis points every configuration, threshold 0.
TEST(StudyDispatch, Code4RunsTheProgressiveStudy) {
  install_network_run_operations();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  const std::string name = "DischEucl_Option_Steady";
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs_demands", name,
           fs::copy_options::recursive);
  fs::create_directories(name + "/Extra_data_Junctions");
  std::ofstream(name + "/Extra_data_Junctions/ConsMeters.I")
      << "4\nJ1,30.0\nJ2,50.0\nJ3,20.0\nJ3,10.0\n";
  std::ofstream(name + "/Extra_data_Junctions/BC_Water_Exchanges.S")
      << "4\nJ1,Brin_Reserv.prrn\nJ2,Residential buildings_1.prrn\nJ3,Orl_Reserv.prrn\n"
         "J3,Residential buildings_1.prrn\n";
  fs::create_directories(name + "Mem_Dir_Prev_Chmbrs");
  write_hourly_pattern_file();
  const std::string file = study_file(
      "progressive.param",
      "Type of application\t4\nOptions to test after original simulations\t5\n"
      "Number of MC configs\t4\nRaw method to define samples\t3\nSave strategy\t1\n"
      "Number of threads(optimization)\t1\n"
      "Number of steps between each analyzed configuration\t1\n"
      "Threshold to accept simulation\t0\nSimulation linear solver\tmumps\n");
  {
    ConsoleCapture console;
    run_network_study(file);
  }
  constexpr int32_t n = 4, reservoirs = 2;
  Array2<double> x;
  {
    ConsoleCapture quiet;
    read_chamber_spill_files(name, reservoirs, x, 3, n);
  }
  // Running means, progressive deviations and the convergence count of one thread.
  double r[reservoirs][n], dev[reservoirs][n];
  int32_t mark = -1;
  for (int32_t k = 0; k < reservoirs; ++k) {
    double sum = 0.0;
    for (int32_t m = 0; m < n; ++m) {
      sum += x(k + 1, m + 1);
      r[k][m] = sum / (m + 1);
    }
  }
  for (int32_t j = 1; j <= n; ++j) {
    if (mark == 0) mark = j;
    bool over = false;
    for (int32_t k = 0; k < reservoirs; ++k) {
      double a = 0.0;
      for (int32_t m = 0; m < j; ++m) a += (r[k][m] - x(k + 1, m + 1)) * (r[k][m] - x(k + 1, m + 1)) / j;
      dev[k][j - 1] = std::sqrt(a);
      over = over || 1.96 * dev[k][j - 1] / std::sqrt(static_cast<double>(j)) > 0.0;
    }
    if (over) mark = 0;
  }
  const auto deviations = numbers_by_line(test::read_file(name + "STD_Prog_Export_3_4.txt"));
  ASSERT_EQ(deviations.size(), static_cast<size_t>(n + 1));
  ASSERT_EQ(deviations[0].size(), 1u);
  EXPECT_EQ(deviations[0][0], mark);
  EXPECT_NE(deviations[0][0], -1.0);
  double largest = 0.0;
  for (int32_t j = 1; j <= n; ++j) {
    ASSERT_EQ(deviations[static_cast<size_t>(j)].size(), static_cast<size_t>(reservoirs)) << j;
    for (int32_t k = 0; k < reservoirs; ++k) {
      EXPECT_TRUE(test::close(deviations[static_cast<size_t>(j)][static_cast<size_t>(k)],
                              dev[k][j - 1], 1e-12, 1e-9))
          << j << " " << k;
      largest = std::max(largest, dev[k][j - 1]);
    }
  }
  EXPECT_GT(largest, 0.0);
  for (int32_t k = 1; k <= reservoirs; ++k) {
    for (int32_t m = 1; m <= n; ++m) EXPECT_GT(x(k, m), 0.0) << k << " " << m;
  }
  const auto means = numbers_by_line(test::read_file(name + "Mean_Prog_Export_3_4.txt"));
  ASSERT_EQ(means.size(), static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = 0; k < reservoirs; ++k) {
      EXPECT_TRUE(test::close(means[static_cast<size_t>(i)][static_cast<size_t>(k)], r[k][i],
                              1e-12, 1e-9));
    }
  }
  EXPECT_FALSE(test::read_file(name + "Sensitivity_4_3.txt").empty());
  for (int q = 1; q <= 2; ++q) {
    EXPECT_TRUE(fs::exists(name + "Surr_Model_2_3_" + std::to_string(q) + "_0.txt")) << q;
  }
  fs::remove_all(name);
  fs::remove_all(name + "Mem_Dir_Prev_Chmbrs");
  fs::remove("Patterns_NewApproach2.txt");
  problem_list().init_list_of_problems();
}

// Code 1 reads the time-step study's keys from the same group and runs the robustness test on
// network type 6: of the two cases of 12 steps, the length of 1e30 s fails (the full solve runs
// to the optimiser's iteration limit) and 3600 s holds.
TEST(StudyDispatch, Code1) {
  test::prepare_type_six_study_folder();
  const std::string file = study_file(
      "time_step.param",
      "Type of application\t1\nNumber of cases of delta time\t2\nDelta 1\t1e30\n"
      "Delta 2\t3600\nNb time step 1\t12\nSimulation linear solver\tmumps\n"
      "Optimization linear solver\tmumps\n");
  {
    ConsoleCapture console;
    run_network_study(file);
  }
  const std::string name = "DischEucl_Option_Steady";
  EXPECT_EQ(test::read_file(name + "Robust_1.txt"),
            "          12 1e+30 X\n          12 3600 OK\n");
  EXPECT_EQ(count_of(test::read_file(name + "Time_Tesult_1.txt"), "\n"), 2u);
  fs::remove_all(name);
  fs::remove("Patterns_NewApproach2.txt");
  problem_list().init_list_of_problems();
}

TEST(StudyDispatch, Code97FitsTheKnownQuadratic) {
  // All keys absent: the six points (1, 2), ..., (11, 12) with the values 25, 71, 141, 235,
  // 353 and 495. They lie on the line x2 = x1 + 1, where six coefficients are not determined
  // by six values: the model reproduces every value. Random points in the unit square
  // determine them: 1, 2, 0, 3, 4, 5 (x1^2, x2^2, x1 x2, x1, x2, 1).
  {
    const std::string file = study_file("fit.param", "Type of application\t97\n");
    ConsoleCapture console;
    run_network_study(file);
  }
  const std::string report = test::read_file("Surr_Model_2_2_1_0.txt");
  const auto verification = lines_after(report, " Verification function:", 6);
  const std::vector<double> values{25, 71, 141, 235, 353, 495};
  ASSERT_EQ(verification.size(), 6u) << report;
  for (size_t j = 0; j < 6; ++j) {
    ASSERT_EQ(verification[j].size(), 2u);
    EXPECT_EQ(verification[j][1], values[j]);
    EXPECT_TRUE(test::close(verification[j][0], values[j], 0.0, 1e-6)) << j;
  }
  {
    const std::string file = study_file(
        "random.param", "Type of application\t97\nRandom Option\t1\nNumber of MC configs\t12\n");
    ConsoleCapture console;
    run_network_study(file);
  }
  const auto coefficients =
      lines_after(" x\n" + test::read_file("Coeff_Leg_2_2_1_0.txt"), " x", 6);
  std::vector<double> c;
  for (const auto& line : coefficients) c.push_back(line.at(0));
  EXPECT_TRUE(test::all_close(c, std::vector<double>{1, 2, 0, 3, 4, 5}, 1e-6, 0.0));
}

TEST(StudyDispatch, CodeZeroHandsItsTestFileToTheSyntheticNetworkTests) {
  test::temp_dir();
  study_file("tests.param", "Type of simulation\t2\nNumber of water demand groups\t4\n"
                            "Number of used threads\t1\n");
  // The phased study starts on variant 6 and stops at the pattern file this folder lacks.
  {
    const std::string file =
        study_file("zero.param", "Type of application\t0\nNew param file\ttests.param\n");
    ConsoleCapture console;
    EXPECT_THROW(run_network_study(file), ProcessStop);
    EXPECT_NE(console.text().find("Patterns_NewApproach2.txt"), std::string::npos)
        << console.text();
  }
  const std::string file =
      study_file("zero.param", "Type of application\t0\nNew param file\tnone.param\n");
  ConsoleCapture console;
  EXPECT_THROW(run_network_study(file), ProcessStop);
  EXPECT_EQ(console.text(), " Missing file : none.param\n");
}

}  // namespace
}  // namespace nolt
