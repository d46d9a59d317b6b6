#include "fv1d/convergence/convergence_1d.hpp"

#include <gtest/gtest.h>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// One reach of 3 segments, 1 m deep over a bed at 2, meshed and read.
void small_network(NETWORK_1D_FV_PW& network, const std::string& name) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  f.reaches = {test::straight_reach(0, 0, 2.0, 30, 0, 2.0, 3)};
  f.write_skeleton();
  f.write_uniform(".hini", 1.0);
  f.write_needed_defaults();
  network.set_simulation_paths(f.folder.string() + "/", f.name);
  ConsoleCapture quiet;
  network.read_skeleton_vecz_1d();
}

TEST(ConvergenceSets1d, NodeHistoriesKeepTheirFirstRecordAndTheFileLayout) {
  NETWORK_1D_FV_PW network;
  small_network(network, "nodes");
  const std::string file = (test::temp_dir() / "watched.cvgn").string();
  test::write_file(file, "2\n1 1 2 1\n1 1 3 2\n");
  CONVERGENCE_NODES_1D& set = network.convergence_nodes;
  set.read_convergence_nodes_1d(file, network);
  ASSERT_EQ(set.node_count, 2);
  EXPECT_TRUE(test::close(set.get_convergence_node_value_1d(1), 3.0, 1e-12, 0.0));
  EXPECT_EQ(set.get_convergence_node_value_1d(2), 0.0);  // code 2 watches nothing
  set.record_convergence_node_values_1d(10.0);
  *set.nodes(1)->section_values(2) = 1.25;
  set.record_convergence_node_values_1d(20.0);
  const std::string out = (test::temp_dir() / "watched.histn").string();
  set.write_convergence_nodes_1d(out);
  EXPECT_EQ(test::read_file(out),
            "        0.00\t    0.000000\t    0.000000\t\n"
            "       10.00\t    3.000000\t    0.000000\t\n"
            "       20.00\t    3.250000\t    0.000000\t\n");
  // A second read replaces the items with fresh histories; a count of 0 empties the set.
  test::write_file(file, "1\n1 1 1 1\n");
  set.read_convergence_nodes_1d(file, network);
  EXPECT_EQ(set.node_count, 1);
  EXPECT_EQ(set.histories(1).count, 1);
  test::write_file(file, "0\n");
  set.read_convergence_nodes_1d(file, network);
  EXPECT_EQ(set.node_count, 0);
  set.record_convergence_node_values_1d(30.0);
  set.free_convergence_nodes_1d();
}

// The histories of a run that starts at t0 are those of the run from 0 with the times moved by
// t0: the first recording, at the start, takes the place of the first record, and no line of a
// time before the start (0 at time 0) comes first, neither after the reading nor after a run
// restarts its records at its start time.
TEST(ConvergenceSets1d, HistoriesOfALaterStartAreThoseOfAStartAtZeroMoved) {
  for (const double start : {0.0, 3600.0, 86400.5, -500.0}) {
    SCOPED_TRACE(start);
    NETWORK_1D_FV_PW network;
    small_network(network, "moved");
    network.current_time = start;
    const int32_t zone[] = {1}, vector[] = {1}, position[] = {2};
    const int8_t code[] = {1};
    network.convergence_borders.set_convergence_borders_1d(1, zone, vector, position, network);
    network.convergence_nodes.set_convergence_nodes_1d(1, zone, vector, position, code, network);
    for (const bool restarted : {false, true}) {
      SCOPED_TRACE(restarted ? "restarted" : "as read");
      if (restarted) network.restart_run_records_1d();
      *network.convergence_nodes.nodes(1)->section_values(2) = 1.0;
      network.convergence_borders.record_convergence_border_values_1d(start);
      network.convergence_nodes.record_convergence_node_values_1d(start);
      *network.convergence_nodes.nodes(1)->section_values(2) = 1.25;
      network.convergence_borders.record_convergence_border_values_1d(start + 10.0);
      network.convergence_nodes.record_convergence_node_values_1d(start + 10.0);
      const Array2<double> table = network.collect_convergence_histories_1d();
      ASSERT_EQ(table.size(1), 2);
      ASSERT_EQ(table.size(2), 4);
      for (const int32_t column : {1, 3}) {
        EXPECT_EQ(table(1, column), start);
        EXPECT_EQ(table(2, column), start + 10.0);
      }
      // The watched node's level: its bed at 2 and the depth recorded at each time.
      EXPECT_TRUE(test::close(table(1, 4), 3.0, 1e-12, 0.0));
      EXPECT_TRUE(test::close(table(2, 4), 3.25, 1e-12, 0.0));
    }
  }
}

// A node watched with a code other than 1 (its water level) records 0 at every step: the
// reading says so, naming the file, the node and the code.
TEST(ConvergenceSets1d, ACodeThatWatchesNothingIsTold) {
  NETWORK_1D_FV_PW network;
  small_network(network, "node_codes");
  const std::string file = (test::temp_dir() / "codes.cvgn").string();
  test::write_file(file, "2\n1 1 2 1\n1 1 3 2\n");
  ConsoleCapture console;
  network.convergence_nodes.read_convergence_nodes_1d(file, network);
  EXPECT_EQ(console.text(), " WARNING: the watched node 2 of " + file +
                                " has the code 2, which watches nothing on a river node (1, its "
                                "water level): it records 0\n");
  // The same for nodes given by arrays.
  console.clear();
  const int32_t zones[] = {1, 1}, vectors[] = {1, 1}, positions[] = {2, 3};
  const int8_t codes[] = {1, 0};
  network.convergence_nodes.set_convergence_nodes_1d(2, zones, vectors, positions, codes, network);
  EXPECT_EQ(console.text(),
            " WARNING: entry 2 of set_convergence_nodes_1d has the code 0, which "
            "watches nothing on a river node (1, its water level): it records "
            "0\n");
}

TEST(ConvergenceSets1d, WatchedBordersJoinTheAveragedBordersOnceAndBadPlacesStop) {
  NETWORK_1D_FV_PW network;
  small_network(network, "borders");
  const std::string file = (test::temp_dir() / "watched.cvg").string();
  test::write_file(file, "2\n1 1 2\n1 1 2\n");
  network.convergence_borders.read_convergence_borders_1d(file, network);
  ASSERT_EQ(network.convergence_borders.border_count, 2);
  EXPECT_EQ(network.convergence_borders.borders(1), network.convergence_borders.borders(2));
  EXPECT_EQ(network.averaged_borders.count, 1);
  EXPECT_EQ(network.convergence_borders.borders(1)->averaging_mode, 3);
  for (const char* bad : {"1\n1 1 9\n", "1\n2 1 1\n", "1\n1 0 1\n", "1\n1 1\n"}) {
    test::write_file(file, bad);
    ConsoleCapture quiet;
    EXPECT_THROW(network.convergence_borders.read_convergence_borders_1d(file, network), ProcessStop) << bad;
  }
}

// A watched node or border past the file's count is not watched: a WARNING names the file and
// the first record not read, and the sets hold the counted ones.
TEST(ConvergenceSets1d, RecordsBeyondTheCountAreSaid) {
  NETWORK_1D_FV_PW network;
  small_network(network, "beyond");
  const std::string nodes_file = (test::temp_dir() / "beyond.cvgn").string();
  const std::string borders_file = (test::temp_dir() / "beyond.cvg").string();
  test::write_file(nodes_file, "1\n1 1 2 1\n1 1 3 1\n");
  test::write_file(borders_file, "1\n1 1 2\n1 1 3\n");
  ConsoleCapture console;
  network.convergence_nodes.read_convergence_nodes_1d(nodes_file, network);
  network.convergence_borders.read_convergence_borders_1d(borders_file, network);
  EXPECT_EQ(network.convergence_nodes.node_count, 1);
  EXPECT_EQ(network.convergence_borders.border_count, 1);
  for (const std::string& file : {nodes_file, borders_file})
    EXPECT_NE(console.text().find("WARNING: the file " + file +
                                  " holds records beyond its count 1, which are not read (record 3 on)"),
              std::string::npos)
        << file << "\n" << console.text();
}

// A count far beyond the records the file holds stops at the file's end, naming it, and the
// sets keep nothing of it (the count no longer sizes storage before the records are read).
TEST(ConvergenceSets1d, ACountTheFileDoesNotHoldStopsAtItsEnd) {
  NETWORK_1D_FV_PW network;
  small_network(network, "counts");
  const std::string nodes_file = (test::temp_dir() / "counts.cvgn").string();
  const std::string borders_file = (test::temp_dir() / "counts.cvg").string();
  test::write_file(nodes_file, "2000000000\n1 1 2 1\n");
  test::write_file(borders_file, "2000000000\n1 1 2\n");
  ConsoleCapture quiet;
  EXPECT_THROW(network.convergence_nodes.read_convergence_nodes_1d(nodes_file, network), ProcessStop);
  EXPECT_THROW(network.convergence_borders.read_convergence_borders_1d(borders_file, network),
               ProcessStop);
  EXPECT_EQ(network.convergence_nodes.node_count, 0);
  EXPECT_EQ(network.convergence_borders.border_count, 0);
}

}  // namespace
}  // namespace nolt
