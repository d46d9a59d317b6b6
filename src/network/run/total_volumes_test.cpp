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

// The report leaves every chamber in the state it found it, not in one rebuilt from its
// height: a closed chamber keeps its cushion at 2 bar (not the atmosphere), an open tank in
// the middle of a step keeps its start-of-step volume and the extremes of its run.
TEST(NetworkVolumes, ChambersKeepTheirWholeStateAcrossTheReport) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.step_count = net.used_step_count = 1;
  net.allocate_network_elements(1, 1, 0, 0, 0, 0, 0);
  CHAMBER& tank = net.chamber(1);
  tank.initialise_chamber(2, VERTEX{0.0, 0.0, 100.0}, false, 0.0);
  tank.build_chamber_volume_relation(10.0, 5.0);
  tank.load_chamber_initial_state(2.0);
  tank.volume(1) = 33.0;  // the step has filled it from 20 m3
  tank.compute_chamber_level(1);
  CHAMBER& closed = net.chamber(2);
  closed.initialise_chamber(2, VERTEX{0.0, 0.0, 101.0}, false, 0.0);
  closed.build_chamber_volume_relation(4.0, 6.0, 4, true);
  closed.load_chamber_initial_state(3.0, 2e5);
  const CHAMBER tank_before = tank, closed_before = closed;
  net.simulation_path = (test::temp_dir() / "state").string();
  double chambers = 0.0, pipes = 0.0;
  ConsoleCapture capture;
  write_total_volumes(net, chambers, pipes, 0);
  EXPECT_EQ(chambers, 50.0 + 24.0);
  struct FIELD {
    const char* name;
    double CHAMBER::*scalar;
    Array1<double> CHAMBER::*series;
  };
  const FIELD fields[] = {{"volume", nullptr, &CHAMBER::volume},
                          {"volume_start", nullptr, &CHAMBER::volume_start},
                          {"height", nullptr, &CHAMBER::height},
                          {"head", nullptr, &CHAMBER::head},
                          {"air_mass", nullptr, &CHAMBER::air_mass},
                          {"air_pressure", nullptr, &CHAMBER::air_pressure},
                          {"air_volume", nullptr, &CHAMBER::air_volume},
                          {"head_extremes", nullptr, &CHAMBER::head_extremes},
                          {"start_height", &CHAMBER::start_height, nullptr},
                          {"reference_air_pressure", &CHAMBER::reference_air_pressure, nullptr}};
  for (const auto& [after, before] : {std::pair<const CHAMBER*, const CHAMBER*>{&tank, &tank_before},
                                      {&closed, &closed_before}}) {
    for (const FIELD& f : fields) {
      if (f.scalar) {
        EXPECT_EQ(after->*f.scalar, before->*f.scalar) << after->name << " " << f.name;
        continue;
      }
      const Array1<double>& a = after->*f.series;
      const Array1<double>& b = before->*f.series;
      ASSERT_EQ(a.size(), b.size()) << f.name;
      for (int32_t i = 1; i <= a.size(); ++i) {
        EXPECT_EQ(a(i), b(i)) << after->name << " " << f.name << "(" << i << ")";
      }
    }
  }
  EXPECT_EQ(closed.air_pressure(1), 2e5);
}

}  // namespace
}  // namespace nolt
