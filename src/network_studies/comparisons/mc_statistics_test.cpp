#include "network_studies/comparisons/mc_statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "network_studies/comparisons/comparison_fixture.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::group_of;

void write_values(const std::string& file, const std::vector<double>& values) {
  std::string text;
  for (const double v : values) text += list_directed_double(v) + "\n";
  test::write_file(file, text);
}

std::vector<double> alternating(size_t n) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = i % 2 == 0 ? 0.0 : 2.0;
  return v;
}

TEST(McStatistics, BlocksOfTwentyFour) {
  write_values("a.txt", alternating(24));
  MC_DAILY_STATISTICS s = read_mc_saved_results("a.txt", 1);
  EXPECT_EQ(s.complete_blocks, 1);
  EXPECT_EQ(s.mean_of_means, 1.0);
  EXPECT_EQ(s.mean_of_deviations, 1.0);

  write_values("equal.txt", std::vector<double>(24, 7.25));
  s = read_mc_saved_results("equal.txt", 1);
  EXPECT_EQ(s.mean_of_deviations, 0.0);

  write_values("two.txt", alternating(48));
  EXPECT_EQ(read_mc_saved_results("two.txt", 2).complete_blocks, 2);
  // The last 23 values make no block.
  write_values("short.txt", alternating(47));
  EXPECT_EQ(read_mc_saved_results("short.txt", 1).complete_blocks, 1);
  ConsoleCapture quiet;
  EXPECT_EQ(test::stop_message([] { read_mc_saved_results("short.txt", 2); }),
            "The saved results file short.txt holds 1 complete blocks of 24 values for 2 "
            "configurations");
  // Blocks beyond K are counted but left out of the averages.
  std::vector<double> three(72, 1.0);
  for (size_t i = 48; i < 72; ++i) three[i] = 100.0 + static_cast<double>(i % 2);
  write_values("three.txt", three);
  s = read_mc_saved_results("three.txt", 2);
  EXPECT_EQ(s.complete_blocks, 3);
  EXPECT_EQ(s.mean_of_means, 1.0);
  EXPECT_EQ(s.mean_of_deviations, 0.0);
}

TEST(McStatistics, UnreadableFilesStop) {
  test::write_file("bad.txt", "1.0\n2.0 ignored\nabc\n");
  ConsoleCapture quiet;
  EXPECT_EQ(test::stop_message([] { read_mc_saved_results("bad.txt", 1); }),
            "Error reading the file bad.txt: line 3 does not begin with a number");
  EXPECT_EQ(test::stop_message([] { read_mc_saved_results("none.txt", 1); }),
            "Error opening the file none.txt");
}

TEST(McStatistics, LabelsByStrategy) {
  struct CASE {
    bool pipes;
    int32_t strategy;
    std::string label;
  };
  const CASE cases[] = {{false, 1, "Head_Value"},   {false, 4, "Head_Var"},
                        {false, 2, "Head_Compare"}, {true, 1, "Disch_Main_Value"},
                        {true, 4, "Disch_Var"},     {true, 2, "Head_Compare"},
                        {true, 3, "Head_Compare"},  {false, 0, "Head_Compare"}};
  for (const CASE& c : cases) EXPECT_EQ(mc_statistics_label(c.pipes, c.strategy), c.label);
}

// 240 values (ten days) against numpy's mean and std(ddof=0) of each block of 24.
TEST(McStatistics, AveragesAgainstNumpy) {
  std::vector<double> values(240);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = 50.0 + 10.0 * std::sin(0.37 * static_cast<double>(i)) +
                0.01 * static_cast<double>(i * i % 97);
  }
  write_values("days.txt", values);
  const std::string script =
      "import sys, numpy as np\n"
      "v = np.loadtxt(sys.argv[1]).reshape(10, 24)\n"
      "print(repr(float(np.mean(v.mean(axis=1)))), repr(float(np.mean(v.std(axis=1, ddof=0)))))\n";
  std::string out;
  bool ran = false;
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    out.clear();
    if (run_command_capture(python, {"-c", script, "days.txt"}, out) == 0) {
      ran = true;
      break;
    }
  }
  if (!ran) GTEST_SKIP() << "no python3 imports numpy";
  std::istringstream in(out);
  double mean = 0.0, deviation = 0.0;
  in >> mean >> deviation;
  const MC_DAILY_STATISTICS s = read_mc_saved_results("days.txt", 10);
  EXPECT_TRUE(test::close(s.mean_of_means, mean, 0.0, 1e-12));
  EXPECT_TRUE(test::close(s.mean_of_deviations, deviation, 0.0, 1e-12));
}

// One record per element in network order: its name and the two averages (1e-14 relative).
template <class Expected>
void expect_table(const std::string& file, NETWORK_BERNOULLI& network, bool pipes,
                  Expected expected) {
  std::istringstream in(test::read_file(file));
  const int32_t n = pipes ? network.pipe_count : network.chamber_count;
  ASSERT_EQ(n, 5);
  std::string line;
  for (int32_t e = 1; e <= n; ++e) {
    ASSERT_TRUE(std::getline(in, line)) << file;
    std::istringstream words(line);
    std::string name;
    double a = 0.0, b = 0.0;
    words >> name >> a >> b;
    EXPECT_EQ(line[0], ' ');
    EXPECT_EQ(name, pipes ? network.pipes(e).name : network.chamber(e).name);
    const auto [ea, eb] = expected(e);
    EXPECT_TRUE(test::close(a, ea, 1e-14, 1e-14)) << line;
    EXPECT_TRUE(test::close(b, eb, 1e-14, 1e-14)) << line;
  }
  EXPECT_FALSE(std::getline(in, line)) << line;
}

// The chamber results of network type 7; once the pipe folder exists, the pipe results.
TEST(McStatistics, StudyWritesOneLinePerElement) {
  test::copy_fixture_network("DischHigh_Option_Steady");
  fs::create_directories("DischHigh_Option_SteadyMemory_Directory");
  for (int e = 1; e <= 5; ++e) {
    std::vector<double> v = alternating(72);
    // Chamber 1 alternates 0 and 2 / 3: its averages need more than 15 digits.
    for (double& x : v) x *= e == 1 ? 1.0 / 3.0 : e;
    write_values("DischHigh_Option_SteadyMemory_Directory/Save_Res_" + std::to_string(e) + ".txt",
                 v);
  }
  DYNAMIC_LIST_OF_GROUP p = test::general_group_of({{"Type of network", "7"},
                                                    {"Number of MC configs", "2"},
                                                    {"Strategy to export results", "4"}});
  {
    ConsoleCapture console;
    export_mc_daily_statistics(p);
    EXPECT_EQ(test::count_of(console.text(), "WARNING"), 1u) << console.text();
  }
  NETWORK_BERNOULLI network;
  test::import_fixture_network(network, "DischHigh_Option_Steady");
  // Chamber e alternates 0 and 2e: mean e, deviation e (1 / 3 for chamber 1).
  expect_table("DischHigh_Option_Steady/Head_Var_7_1_2_4.txt", network, false, [](int32_t e) {
    const double m = e == 1 ? 1.0 / 3.0 : double(e);
    return std::make_pair(m, m);
  });
  // The averages in the general form of 15 significant digits.
  const std::string chambers = test::read_file("DischHigh_Option_Steady/Head_Var_7_1_2_4.txt");
  EXPECT_EQ(chambers.substr(0, chambers.find('\n')),
            " " + network.chamber(1).name + " 0.333333333333333 0.333333333333333");

  fs::create_directories("DischHigh_Option_SteadyMemory_Directory_Pipe");
  for (int e = 1; e <= 5; ++e) {
    write_values(
        "DischHigh_Option_SteadyMemory_Directory_Pipe/Save_Res_" + std::to_string(e) + ".txt",
        std::vector<double>(48, 0.5 * e));
  }
  fs::create_directories("out");
  DYNAMIC_LIST_OF_GROUP q = test::general_group_of({{"Type of network", "7"},
                                                    {"Number of MC configs", "2"},
                                                    {"Export boundary directory", "out\\"}});
  {
    ConsoleCapture console;
    export_mc_daily_statistics(q);
    EXPECT_EQ(test::count_of(console.text(), "WARNING"), 0u) << console.text();
  }
  expect_table("out/Disch_Main_Value_7_1_2_1.txt", network, true,
               [](int32_t e) { return std::make_pair(0.5 * e, 0.0); });
}

TEST(McStatistics, StudyStopsNamingKeyAndValue) {
  test::copy_fixture_network("DischHigh_Option_Steady");
  test::expect_stops(
      "General",
      {{{{"Number of MC configs", "2"}},
        "The key \"Type of network\" of group \"General\" is absent"},
       {{{"Type of network", "7"}},
        "The key \"Number of MC configs\" of group \"General\" is absent"},
       {{{"Type of network", "4"}, {"Number of MC configs", "2"}},
        "The network type 4 of \"Type of network\" has no network folder"},
       // The lowest 32-bit values are values like any other, not absent keys.
       {{{"Type of network", "-2147483648"}, {"Number of MC configs", "2"}},
        "The network type -2147483648 of \"Type of network\" has no network folder"},
       {{{"Type of network", "7"}, {"Number of MC configs", "-2147483648"}},
        "The key \"Number of MC configs\" is -2147483648; the averages need at least one "
        "configuration"},
       {{{"Type of network", "7"}, {"Number of MC configs", "0"}},
        "The key \"Number of MC configs\" is 0; the averages need at least one configuration"},
       {{{"Type of network", "7"}, {"Number of MC configs", "2"}},
        "The network DischHigh_Option_Steady of \"Type of network\" 7 has neither of the results "
        "folders DischHigh_Option_SteadyMemory_Directory\\ and "
        "DischHigh_Option_SteadyMemory_Directory_Pipe\\"}},
      [](DYNAMIC_LIST_OF_GROUP& p) { export_mc_daily_statistics(p); });
}

}  // namespace
}  // namespace nolt
