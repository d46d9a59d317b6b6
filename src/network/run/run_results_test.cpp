// A time-stepping run that writes results: the files opened at its start, one line per
// result time and the last state at its end, the scripts beside them; every accepted step
// becomes the start of the next.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "network/output/network_results.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A tank draining through a pipe into a fixed reservoir, 60 s steps over 300 s.
test::NETWORK_CASE tank_case() {
  test::NETWORK_CASE c;
  c.stores = {{0.0, 5.0, 100.0, 100.0, false}, {0.0, 1.0, 1e4, 100.0, true}};
  c.links = {{1, 2, 0.3, 500.0, 120.0, 8, 0.05}};
  c.time_step = 60.0;
  return c;
}

TEST(NetworkRunResults, ARunWritesItsLinesAndScriptsAndStoresEveryStep) {
  install_network_run_operations();
  test::NETWORK_HOLDER h;
  test::build_case(h, tank_case());
  NETWORK_BERNOULLI& net = h.net;
  net.end_time = 300.0;
  net.write_results = true;
  net.result_interval = 120.0;
  net.output_path = (test::temp_dir() / "tank_").string();
  iterate_network_time_steps(net);
  // The start of the next step is the step just computed.
  EXPECT_EQ(net.chamber(1).volume_start(1), net.chamber(1).volume(1));
  EXPECT_EQ(net.pipes(1).previous_discharge(1), net.pipes(1).discharge(1));
  const int32_t n = net.chamber(1).unknown_number;
  std::ifstream in(test::temp_dir() / ("tank_chamber_" + std::to_string(n) + ".txt"));
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    rows.emplace_back();
    for (double v; s >> v;) rows.back().push_back(v);
  }
  // The opening at 0, the result times 120 and 240, the end state at the time of the last
  // step: the one that reaches the end time, and no step past it.
  ASSERT_EQ(rows.size(), 4u);
  const double times[] = {0.0, 120.0, 240.0, 300.0};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i][0], times[i]);
  EXPECT_EQ(net.current_time, 300.0);
  // The tank drains: its volume falls from line to line, the last one its end state.
  EXPECT_LT(rows[1][4], rows[0][4]);
  EXPECT_LT(rows[3][4], rows[2][4]);
  EXPECT_NEAR(rows[3][4], net.chamber(1).volume(1), 5e-5 * net.chamber(1).volume(1));
  const std::string p = std::to_string(net.pipes(1).unknown_number);
  for (const std::string& f :
       {"tank_chamber_" + std::to_string(n) + ".plt", "tank_pipe_" + p + ".plt",
        "tank_pipe_" + p + "_air.plt", "tank_pipe_" + p + "_air.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / f)) << f;
  }
}

// A driver that runs the network through the model operations closes its results with the
// results-closing operation: the last lines go in, the files close and the scripts are written.
TEST(NetworkRunResults, TheModelsResultsClosingWritesTheLastLinesAndTheScripts) {
  install_network_run_operations();
  test::NETWORK_HOLDER h;
  test::build_case(h, tank_case());
  NETWORK_BERNOULLI& net = h.net;
  net.output_path = (test::temp_dir() / "driven_").string();
  net.chamber(1).unknown_number = 1;
  net.chamber(2).unknown_number = 2;
  net.pipes(1).unknown_number = 3;
  net.current_time = 0.0;
  open_pipe_result_files(net);
  net.current_time = 60.0;
  write_network_step_results(net);
  MESH_GEN& model = net;
  model.close_results();
  for (const char* f : {"driven_chamber_1.plt", "driven_chamber_2.plt", "driven_pipe_3.plt",
                        "driven_pipe_3_air.plt"}) {
    EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / f)) << f;
  }
  // The opening, the step and the last state.
  std::ifstream in(test::temp_dir() / "driven_pipe_3.txt");
  int32_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, 3);
  // Once closed there is nothing more to close.
  EXPECT_NO_THROW(model.close_results());
}

// A lattice of 900 junctions writes some 4,500 result files under a limit of 64 open files a
// process: the files are made, each holds the opening, the step and the end state.
TEST(NetworkRunResults, ALargeNetworkWritesEveryFileUnderALowOpenFileLimit) {
  install_network_run_operations();
  test::NETWORK_HOLDER h;
  test::build_case(h, test::lattice_case(30, 30));
  NETWORK_BERNOULLI& net = h.net;
  net.use_sparse_solver = true;
  net.use_direct_sparse_solver = true;
  net.end_time = 0.5;
  net.write_results = true;
  net.output_path = (test::temp_dir() / "lattice_").string();
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit low{64, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  bool stopped = false;
  try {
    iterate_network_time_steps(net);
  } catch (const ProcessStop&) {
    stopped = true;
  }
  setrlimit(RLIMIT_NOFILE, &limit);
  ASSERT_FALSE(stopped);
  int32_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(test::temp_dir())) {
    if (e.path().extension() != ".txt") continue;
    ++files;
    std::ifstream in(e.path());
    int32_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, 3) << e.path();
  }
  EXPECT_EQ(files, net.chamber_count + 2 * net.pipe_count);
}

}  // namespace
}  // namespace nolt
