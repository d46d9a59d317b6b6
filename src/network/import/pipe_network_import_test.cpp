#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <map>
#include <string>

#include "core/console/console.hpp"
#include "network/export/network_setup.hpp"
#include "network/import/network_fixture.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/element_attributes.hpp"
#include "network/run/network_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A copy of a fixture directory in the test's folder (the import writes beside its files).
std::string copy_fixture(const std::string& name) {
  const fs::path to = test::temp_dir() / name;
  fs::remove_all(to);
  fs::copy(test::network_fixture_root + name, to, fs::copy_options::recursive);
  return to.string() + "/";
}

double total_reservoir_volume(const NETWORK_BERNOULLI& n, int32_t step) {
  double v = 0.0;
  for (int32_t k = 1; k <= n.plain_chamber_count; ++k) v += n.chamber_slots(k)->volume(step);
  return v;
}

// Two reservoirs (R1 bottom 20 m, R2 bottom 0 m) joined through three junctions by five
// pipes; its attribute folder "Network_Vectors" also holds the network's own files.
TEST(NetworkImport, TwoReservoirDirectoryImportsWithItsElementsAndAttributes) {
  std::string dir = copy_fixture("two_reservoirs");
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir);
    EXPECT_NE(capture.text().find("Network import operation completed successfully"),
              std::string::npos)
        << capture.text();
    // The network's own files of the attribute folder are not read as attributes.
    EXPECT_EQ(capture.text().find("not well chosen"), std::string::npos) << capture.text();
  }
  EXPECT_EQ(net.model_code, 402);
  ASSERT_EQ(net.chamber_count, 5);
  EXPECT_EQ(net.plain_chamber_count, 2);
  ASSERT_EQ(net.pipe_count, 5);
  EXPECT_EQ(net.pump_count + net.valve_count + net.weir_count, 0);
  // Chambers: reservoirs first, then the junctions; elevations from the node files.
  std::map<std::string, double> bottoms;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    bottoms[std::string(trim_trailing_blanks(net.chamber(k).name))] = net.chamber(k).position.z;
  }
  const std::map<std::string, double> expected_bottoms{
      {"R1", 20.0}, {"R2", 0.0}, {"J1", 5.0}, {"J2", 5.0}, {"J3", 5.0}};
  EXPECT_EQ(bottoms, expected_bottoms);
  for (int32_t k = 1; k <= 2; ++k) EXPECT_EQ(net.chamber(k).name[0], 'R');

  // Pipes: end chambers, plan length of the polyline, attributes.
  struct ROW {
    std::string from, to;
    double length, diameter, roughness;
    std::string material;
  };
  const std::map<std::string, ROW> table{
      {"A", {"R1", "J1", 100.0, 0.05, 1e-4, "PE"}},
      {"B", {"J1", "J2", 200.0, 0.04, 2e-4, "PE"}},
      {"C", {"J1", "J3", 100.0 * std::sqrt(2.0), 0.03, 3e-4, "FONTE"}},
      {"D", {"J3", "J2", 100.0 * std::sqrt(2.0), 0.03, 4e-4, "FONTE"}},
      {"E", {"J2", "R2", 100.0, 0.05, 5e-4, "PVC"}}};
  double length_sum = 0.0, expected_sum = 0.0;
  for (int32_t i = 1; i <= net.pipe_count; ++i) {
    const PIPE& p = net.pipes(i);
    const std::string name(trim_trailing_blanks(p.name));
    ASSERT_EQ(table.count(name), 1u) << name;
    const ROW& r = table.at(name);
    ASSERT_NE(p.upstream_chamber, nullptr);
    ASSERT_NE(p.downstream_chamber, nullptr);
    EXPECT_EQ(p.upstream_chamber->name, r.from) << name;
    EXPECT_EQ(p.downstream_chamber->name, r.to) << name;
    EXPECT_TRUE(test::close(p.diameter, r.diameter, 0.0, 1e-12)) << name;
    EXPECT_TRUE(test::close(p.roughness, r.roughness, 0.0, 1e-12)) << name;
    EXPECT_EQ(p.material, r.material) << name;
    EXPECT_TRUE(test::close(p.area, M_PI * r.diameter * r.diameter / 4.0, 0.0, 1e-12)) << name;
    length_sum += p.length;
    expected_sum += r.length;
  }
  EXPECT_TRUE(test::close(length_sum, expected_sum, 0.0, 1e-9));
  // First values of pipe A from "PIPE_FIRST_DIS.pidb" (one saved step).
  for (int32_t i = 1; i <= net.pipe_count; ++i) {
    if (trim_trailing_blanks(net.pipes(i).name) != "A") continue;
    ASSERT_GE(net.pipes(i).first_values.size(), 1);
    EXPECT_EQ(net.pipes(i).first_values(1), 0.02);
  }
}

// The imported network runs through the Newton time loop: 24 hourly steps, water flowing from
// R1 to R2, the total volume of the reservoirs kept at every step (no demand, no storage at
// the junctions).
TEST(NetworkImport, ImportedNetworkRunsAndKeepsItsReservoirVolume) {
  install_network_run_operations();
  std::string dir = copy_fixture("two_reservoirs");
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir);
  }
  ASSERT_EQ(net.chamber_count, 5);
  const double start = total_reservoir_volume(net, 1);
  const int32_t r1 = net.chamber(1).name == "R1" ? 1 : 2;
  const double r1_start = net.chamber(r1).volume(1);
  {
    ConsoleCapture capture;
    run_network_simulation(net);
  }
  for (int32_t s = 1; s <= net.used_step_count; ++s) {
    EXPECT_TRUE(test::close(total_reservoir_volume(net, s), start, 0.0, 1e-6)) << s;
  }
  const double r1_end = net.chamber(r1).volume(net.used_step_count);
  EXPECT_LT(r1_end, r1_start);
  EXPECT_GT(r1_end, 0.0);
}

TEST(NetworkImport, DirectoryWithoutVectorFileKeepsOnlyItsDirectory) {
  std::string dir = copy_fixture("two_reservoirs");
  fs::remove(dir + "Network_Vectors.vecz");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  import_pipe_network(net, dir);
  EXPECT_EQ(capture.text(), " " + std::string(missing_vector_file_message) + "\n");
  EXPECT_EQ(net.directory, dir);
  EXPECT_EQ(net.chamber_count, 0);
  EXPECT_EQ(net.pipe_count, 0);
}

}  // namespace
}  // namespace nolt
