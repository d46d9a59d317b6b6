// The pipe-network study of the examples from end to end: run_network on a copy of
// examples/network_directory prints every period, and the heads it stores are those of the
// same directory imported and run here; the demands of every period are delivered; the pump
// lifts water from Tk3 into the network in every period on its curve, the pressures stay
// between 20 and 60 m, and the free tanks' levels move over the day (Tk3 falls, Tk1 and Tk2
// rise); the directory is left as it was; a pipe that ends on no node stops with the file,
// the element and the value.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "example_studies.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/run/network_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

int run_network(const std::vector<std::string>& arguments, std::string& output) {
  return test::run_study_program(NOLT_RUN_NETWORK, arguments, output);
}

std::string directory_copy(const std::string& name) { return test::example_copy(NOLT_NETWORK_EXAMPLE, name); }

TEST(Examples, NetworkDirectoryRuns) {
  const std::string directory = directory_copy("network_directory");
  const auto before = test::folder_contents(directory);
  const std::string run = (test::temp_dir() / "network_run").string();
  std::string output;
  ASSERT_EQ(run_network({directory, run}, output), 0) << output;
  EXPECT_EQ(test::folder_contents(directory), before) << "run_network wrote into the directory";
  EXPECT_NE(output.find("\n 3 tanks, 3 junctions, 5 pipes, 1 pump, 24 periods\n"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
  // The number after `key` in the period's lines from `at`.
  const auto value_after = [&](size_t at, const std::string& key) {
    const size_t k = output.find(key, at);
    EXPECT_NE(k, std::string::npos) << key;
    return k == std::string::npos ? 0.0 : std::strtod(output.c_str() + k + key.size(), nullptr);
  };
  std::map<std::string, double> first_levels, last_levels;
  for (int32_t s = 1; s <= 24; ++s) {
    const std::string period = "\n period " + std::to_string(s) + " of 24, t = " +
                               std::to_string(3600 * s) + ".0 s\n";
    const size_t at = output.find(period);
    ASSERT_NE(at, std::string::npos) << period << output;
    // A pump on its curve lifting about 12 l/s, never closed, never backwards.
    const double pumped = value_after(at, "   pump flows (m3/s) PU1 ");
    EXPECT_GT(pumped, 0.008) << s;
    EXPECT_LT(pumped, 0.016) << s;
    const size_t pressures = output.find("   pressure  lowest ", at);
    ASSERT_NE(pressures, std::string::npos);
    EXPECT_GE(value_after(pressures, "   pressure  lowest "), 20.0) << s;
    EXPECT_LE(value_after(pressures, ", highest "), 60.0) << s;
    for (const char* tank : {"Tk1", "Tk2", "Tk3"}) {
      const size_t levels = output.find("   tank levels (m)  ", at);
      ASSERT_NE(levels, std::string::npos);
      (s == 1 ? first_levels : last_levels)[tank] =
          value_after(levels, std::string(" ") + tank + " ");
    }
    // The period's demand balance: what the links bring equals what the clients draw.
    const size_t demands = output.find("   demands (m3)     drawn ", at);
    ASSERT_NE(demands, std::string::npos);
    const size_t difference = output.find(", difference ", demands);
    EXPECT_LT(std::abs(std::strtod(output.c_str() + difference + 13, nullptr)), 1e-9) << s;
  }
  EXPECT_NE(output.find("\n relative difference "), std::string::npos) << output;
  // The suction tank Tk3 is drawn down by the pump more than its inflow refills it; the
  // network's tanks fill with what the clients do not draw.
  EXPECT_LT(last_levels["Tk3"], first_levels["Tk3"] - 0.5);
  EXPECT_GT(last_levels["Tk1"], first_levels["Tk1"] + 0.3);
  EXPECT_GT(last_levels["Tk2"], first_levels["Tk2"] + 0.3);

  // The same directory imported and run here, as the network tests run it.
  install_network_run_operations();
  NETWORK_BERNOULLI n;
  std::string path = directory_copy("network_here") + "/";
  {
    ConsoleCapture console;
    import_pipe_network(n, path);
    run_network_simulation(n);
  }
  ASSERT_EQ(n.used_step_count, 24);
  std::istringstream heads(test::read_file(run + "/results/heads.txt"));
  std::string line;
  std::getline(heads, line);
  std::string names = line.substr(line.find(':') + 1);
  std::string expected_names;
  for (int32_t k = 1; k <= n.chamber_count; ++k) expected_names += " " + n.chamber(k).name;
  EXPECT_EQ(names, expected_names);
  int32_t periods = 0;
  for (; std::getline(heads, line); ++periods) {
    std::istringstream w(line);
    int32_t s = 0;
    double t = 0.0;
    w >> s >> t;
    ASSERT_EQ(s, periods + 1);
    for (int32_t k = 1; k <= n.chamber_count; ++k) {
      double h = 0.0;
      ASSERT_TRUE(w >> h) << line;
      EXPECT_EQ(h, n.chamber(k).head(s)) << n.chamber(k).name << " period " << s;
    }
  }
  EXPECT_EQ(periods, 24);

  for (const char* f : {"chamber_1.txt", "chamber_1.plt", "run.log", "tanks_and_pumps.gp"})
    EXPECT_TRUE(fs::exists(run + "/results/" + f)) << f;
  std::string format;
  ASSERT_EQ(run_command_capture("identify", {"-format", "%m", run + "/results/tanks_and_pumps.png"}, format),
            0);
  EXPECT_EQ(format, "PNG");
}

TEST(Examples, NetworkDirectoryWithAPipeOnNoNodeStops) {
  const std::string directory = directory_copy("bad_network");
  const std::string vectors = directory + "/Network_Vectors.vecz";
  std::string text = test::read_file(vectors);
  const size_t end = text.find("700 0 10", text.find("\nP2\n"));
  ASSERT_NE(end, std::string::npos);
  text.replace(end, 8, "750 0 10");
  test::write_file(vectors, text);
  const std::string run = (test::temp_dir() / "bad_network_run").string();
  std::string output;
  EXPECT_EQ(run_network({directory, run}, output), 1) << output;
  EXPECT_NE(output.find("the last end of pipe P2 at (750, 0) lies on no reservoir, junction or other "
                        "element; the nearest node, J2, is 50 m away (file " + run +
                        "/Network_Vectors.vecz)"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(run + "/results")) << output;
}

// Without its curve file the directory's pump has no characteristic: run_network names it.
// The pump adds no head: it is closed while the network's head at J3 is above Tk3's, and,
// once Tk3's source has filled it above that head, passes Tk3's water forward; never
// backwards.
TEST(Examples, NetworkDirectoryWithAPumpWithoutACurve) {
  const std::string directory = directory_copy("network_without_curve");
  fs::remove(directory + "/Network_Vectors/Pump_Curve.S");
  const std::string run = (test::temp_dir() / "network_without_curve_run").string();
  std::string output;
  ASSERT_EQ(run_network({directory, run}, output), 0) << output;
  EXPECT_NE(output.find("\n WARNING: the pump PU1 has no characteristic (no curve file, no "
                        "coefficients): it adds no head\n"),
            std::string::npos)
      << output;
  std::vector<double> flows;
  const std::string key = "   pump flows (m3/s) PU1 ";
  for (size_t at = 0; (at = output.find(key, at)) != std::string::npos; at += key.size()) {
    flows.push_back(std::strtod(output.c_str() + at + key.size(), nullptr));
  }
  ASSERT_EQ(flows.size(), 24u) << output;
  EXPECT_EQ(flows.front(), 0.0);
  EXPECT_GT(flows.back(), 1e-3);
  for (size_t s = 0; s < flows.size(); ++s) EXPECT_GE(flows[s], 0.0) << s + 1;
}

TEST(Examples, RunNetworkArguments) {
  test::expect_study_command_line(NOLT_RUN_NETWORK, "usage: run_network DIRECTORY [OUTPUT]",
                                  NOLT_NETWORK_EXAMPLE);
}

}  // namespace
}  // namespace nolt
