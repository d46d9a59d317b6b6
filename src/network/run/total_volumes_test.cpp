#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

// Two cylinders (10 m2 from 100 m to 105 m, 20 m2 from 102 m to 110 m), a last chamber
// that is left out by default (50 m2 from 90 m to 200 m) and a pipe of 0.5 m by 100 m.
NETWORK_CASE volume_case() {
  NETWORK_CASE c;
  c.stores = {{100.0, 1.0, 10.0, 5.0, false},
              {102.0, 3.0, 20.0, 8.0, false},
              {90.0, 2.0, 50.0, 110.0, false}};
  c.links = {{1, 2, 0.5, 100.0, 120.0, 8, 0.0}};
  return c;
}

double held_at(double z) {
  const auto clip = [](double h, double top) { return std::max(0.0, std::min(h, top)); };
  return 10.0 * clip(z - 100.0, 5.0) + 20.0 * clip(z - 102.0, 8.0);
}

// The rows (level, volume) of a level-volume table; each row must hold its tab.
std::vector<std::pair<double, double>> read_table(const std::filesystem::path& file) {
  std::istringstream table(test::read_file(file));
  std::vector<std::pair<double, double>> rows;
  std::string line;
  while (std::getline(table, line)) {
    const size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    if (tab == std::string::npos) break;
    rows.emplace_back(std::stod(line.substr(0, tab)), std::stod(line.substr(tab + 1)));
  }
  return rows;
}

TEST(NetworkVolumes, TotalsAndLevelVolumeTable) {
  NETWORK_HOLDER h;
  test::build_case(h, volume_case());
  h.net.simulation_path = (test::temp_dir() / "net").string();
  double chambers = 0.0, pipes = 0.0;
  ConsoleCapture capture;
  write_total_volumes(h.net, chambers, pipes);
  EXPECT_DOUBLE_EQ(chambers, 50.0 + 160.0);
  EXPECT_DOUBLE_EQ(pipes, M_PI * 0.25 / 4.0 * 100.0);
  EXPECT_EQ(capture.text(), " Volumes :\n ---------\n\n Chambers : 210 m3\n Pipes : " +
                                list_directed_double(pipes).substr(1) + " m3\n Total : " +
                                list_directed_double(210.0 + pipes).substr(1) + " m3\n");
  const auto rows = read_table(test::temp_dir() / "net_TV.txt");
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto [z, v] = rows[i];
    EXPECT_TRUE(test::close(z, 100.0 + 0.1 * double(i), 1e-12, 0.0)) << i;
    EXPECT_TRUE(test::close(v, held_at(z), 1e-9, 0.0)) << i;
  }
  EXPECT_EQ(rows.size(), 100u);
  // The chambers hold their water again.
  EXPECT_DOUBLE_EQ(h.net.chamber(1).volume(1), 10.0);
  EXPECT_DOUBLE_EQ(h.net.chamber(2).level(1), 105.0);
}

TEST(NetworkVolumes, ArgumentZeroTakesTheLastChamberToo) {
  NETWORK_HOLDER h;
  test::build_case(h, volume_case());
  h.net.simulation_path = (test::temp_dir() / "all").string();
  double chambers = 0.0, pipes = 0.0;
  ConsoleCapture capture;
  write_total_volumes(h.net, chambers, pipes, 0);
  EXPECT_DOUBLE_EQ(chambers, 210.0 + 50.0 * 110.0);
  std::istringstream table(test::read_file(test::temp_dir() / "all_TV.txt"));
  std::string first;
  std::getline(table, first);
  EXPECT_EQ(first, " 90\t 0");
  // An odd argument leaves the last chamber out again.
  write_total_volumes(h.net, chambers, pipes, 3);
  EXPECT_DOUBLE_EQ(chambers, 210.0);
}

// A network of one chamber takes none by default: the levels run down from 1e20 and every
// volume is 0.
TEST(NetworkVolumes, NoChamberTakenGivesEmptyLevelsFromTheTop) {
  NETWORK_HOLDER h;
  NETWORK_CASE c = volume_case();
  c.stores.resize(1);
  c.links.clear();
  test::build_case(h, c);
  h.net.simulation_path = (test::temp_dir() / "none").string();
  double chambers = 1.0, pipes = 1.0;
  ConsoleCapture capture;
  write_total_volumes(h.net, chambers, pipes);
  EXPECT_EQ(chambers, 0.0);
  EXPECT_EQ(pipes, 0.0);
  const auto rows = read_table(test::temp_dir() / "none_TV.txt");
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(test::close(rows[i].first, 1e20 - double(i) * 1e18, 1e-12, 0.0)) << i;
    EXPECT_EQ(rows[i].second, 0.0) << i;
  }
  EXPECT_EQ(rows.size(), 100u);
  EXPECT_DOUBLE_EQ(h.net.chamber(1).volume(1), 10.0);
}

}  // namespace
}  // namespace nolt
