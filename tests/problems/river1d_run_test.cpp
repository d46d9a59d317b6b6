// A river folder run from its files to its results: the stored steps of "network1" read back
// through the result set's reader and through the layout itself (".HEAD": node count, x y z per
// node, then an iteration and a time per stored step; ".RA", ".RH", ".RQ": one block of node
// values per step; ".RB" the bed levels; all 32-bit, little-endian), and the watched borders'
// histories of ".hist".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "results/set_1d/nolt_results_1d.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// What a network held each time it stored a step.
struct StoredStep {
  int32_t iteration = 0;
  double time = 0.0;
  std::vector<float> area, depth, discharge;
  std::vector<double> watched;
};

class RecordingNetwork : public NETWORK_1D_FV_PW {
 public:
  void write_step_results_and_convergence_1d() override {
    StoredStep s;
    s.iteration = iteration;
    s.time = current_time;
    for (int32_t i = 1; i <= node_count; ++i) {
      s.area.push_back(static_cast<float>(nodes(i)->unknowns(2).start_value));
      s.depth.push_back(static_cast<float>(*nodes(i)->section_values(2)));
      s.discharge.push_back(static_cast<float>(nodes(i)->unknowns(3).start_value));
    }
    for (int32_t k = 1; k <= convergence_borders.border_count; ++k)
      s.watched.push_back(convergence_borders.get_convergence_border_value_1d(k));
    steps.push_back(s);
    NETWORK_1D_FV_PW::write_step_results_and_convergence_1d();
  }
  std::vector<StoredStep> steps;
};

constexpr int32_t cells = 10;

double bed(double x) { return 5.0 - 0.002 * x; }

test::RiverFolder channel(const std::string& name) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  f.reaches = {test::straight_reach(0, 0, 0.0, 1000, 0, 0.0, cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(500.0, 100.0, 2, 0.8));
  f.write_conditions({{1, 1, 3, 2.0}, {1, -1, 1, 1.0}});
  f.write_uniform(".width", 4.0);
  f.write_values(".top", [](int32_t, int32_t, double x, double) { return bed(x); });
  f.write_uniform(".rough", 0.03);
  f.write_uniform(".hini", 1.0);
  f.write_uniform(".qini", 0.0);
  // Borders at the first and the sixth vertex are watched.
  f.write(".cvg", "2\n1 1 1\n1 1 6\n");
  return f;
}

std::vector<char> bytes_of(const fs::path& path) {
  const std::string s = test::read_file(path);
  return {s.begin(), s.end()};
}

template <class T>
T at(const std::vector<char>& bytes, size_t offset) {
  T v{};
  std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

TEST(River1dRun, FolderEndToEnd) {
  test::RiverThreads threads(2);
  const test::RiverFolder recorded_folder = channel("recorded");
  RecordingNetwork recorder;
  run_network_simulation_1d(recorder, recorded_folder.folder.string() + "/", recorded_folder.name);
  const std::vector<StoredStep>& steps = recorder.steps;
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(steps.front().iteration, 0);
  EXPECT_EQ(steps.back().time, 500.0);

  const test::RiverFolder f = channel("run");
  run_network_folder(f.folder.string() + "/", f.name, network_kind_pure_water);
  for (const char* extension : {".HEAD", ".RA", ".RH", ".RQ", ".RS", ".RB"})
    EXPECT_EQ(test::read_file(f.folder / (std::string("network1") + extension)),
              test::read_file(recorded_folder.folder / (std::string("network1") + extension)))
        << extension;

  // Through the reader.
  NOLT_RESULTS_1D results;
  results.read_header_1d((f.folder / "network1").string());
  ASSERT_EQ(results.nb_nodes, cells);
  ASSERT_EQ(results.nb_steps, static_cast<int32_t>(steps.size()));
  for (int32_t k = 1; k <= results.nb_steps; ++k) {
    const StoredStep& s = steps[static_cast<size_t>(k - 1)];
    double time = 0.0;
    Array1<double> a, q, h;
    results.read_time_step_1d(k, time, a, q, h);
    EXPECT_EQ(time, static_cast<double>(static_cast<float>(s.time))) << k;
    for (int32_t i = 1; i <= cells; ++i) {
      EXPECT_EQ(a(i), s.area[i - 1]) << k << " " << i;
      EXPECT_EQ(q(i), s.discharge[i - 1]) << k << " " << i;
      EXPECT_EQ(h(i), s.depth[i - 1]) << k << " " << i;
    }
  }

  // Through the layout.
  const std::vector<char> head = bytes_of(f.folder / "network1.HEAD");
  ASSERT_EQ(head.size(), 4 + 12 * size_t{cells} + 8 * steps.size());
  EXPECT_EQ(at<int32_t>(head, 0), cells);
  const std::vector<char> ra = bytes_of(f.folder / "network1.RA");
  const std::vector<char> rq = bytes_of(f.folder / "network1.RQ");
  ASSERT_EQ(ra.size(), 4 * size_t{cells} * steps.size());
  for (size_t k = 0; k < steps.size(); ++k) {
    const size_t record = 4 + 12 * size_t{cells} + 8 * k;
    EXPECT_EQ(at<int32_t>(head, record), steps[k].iteration) << k;
    EXPECT_EQ(at<float>(head, record + 4), static_cast<float>(steps[k].time)) << k;
    for (size_t i = 0; i < size_t{cells}; ++i) {
      EXPECT_EQ(at<float>(ra, 4 * (k * cells + i)), steps[k].area[i]);
      EXPECT_EQ(at<float>(rq, 4 * (k * cells + i)), steps[k].discharge[i]);
    }
  }
  // Node midpoints at 50, 150, ... m (in the mesher's numbering); bed levels from ".top".
  const std::vector<char> rb = bytes_of(f.folder / "network1.RB");
  ASSERT_EQ(rb.size(), 4 * size_t{cells});
  std::vector<float> xs;
  for (size_t i = 0; i < size_t{cells}; ++i) {
    const float x = at<float>(head, 4 + 12 * i);
    xs.push_back(x);
    EXPECT_EQ(at<float>(rb, 4 * i), static_cast<float>(bed(x))) << i;
  }
  std::sort(xs.begin(), xs.end());
  for (size_t i = 0; i < size_t{cells}; ++i) EXPECT_EQ(xs[i], static_cast<float>(50.0 + 100.0 * i));

  // The watched discharges: one line per stored step (two steps at one time share a line),
  // the upstream border carrying its imposed 2 m3/s.
  std::string expected;
  char field[64];
  // The histories are written when the computation ends, before the closing step is stored.
  for (size_t k = 0; k + 1 < steps.size(); ++k) {
    if (k + 2 < steps.size() && steps[k + 1].time == steps[k].time) continue;
    std::snprintf(field, sizeof field, "%12.2f\t", steps[k].time);
    expected += field;
    for (double v : steps[k].watched) {
      std::snprintf(field, sizeof field, "%12.6f\t", v);
      expected += field;
    }
    expected += '\n';
  }
  EXPECT_EQ(test::read_file(f.folder / "river.hist"), expected);
  EXPECT_TRUE(test::close(steps.back().watched[0], 2.0, 1e-12, 0.0));
  EXPECT_FALSE(fs::exists(f.folder / "river.histn"));
}

// Beside its skeleton alone a folder stops at the first file the model needs, naming it. With
// those files written at the values the nodes took without them (1 m wide, no roughness, no
// water, no discharge, no condition), the optional ones give their warnings in order, the
// network meshes on its mesher's defaults, and, dry and fed by nothing, stops before its first
// step instead of stepping on nothing to its iteration limit.
TEST(River1dRun, AnEmptyFolderBesideItsSkeletonWarnsAndRuns) {
  test::RiverThreads threads(2);
  test::RiverFolder f;
  f.folder = test::temp_dir() / "empty";
  f.reaches = {test::straight_reach(0, 0, 1.0, 100, 0, 0.0, 4)};
  f.write_skeleton();
  const std::string bare = test::reading_stop(f);
  EXPECT_EQ(bare.rfind("Missing file : " + f.stem() + ".width, the width of every segment", 0), 0u) << bare;
  f.write_needed_defaults();
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(f.folder.string() + "/", f.name);
  ConsoleCapture capture;
  network.read_skeleton_vecz_1d();
  network.close_simulation_logs();
  const std::string log = test::read_file(f.folder / "river.log");
  const char* warnings[] = {
      "Missing file : modified lengths --> node lengths evaluate from .vecz file", "Missing file : diameter",
      "Missing file : topography", "Missing file : initial area cross-section",
      "Missing file : initial waterlevel", "Missing file : infiltration",
      "Missing file : convergence borders", "Missing file : convergence nodes"};
  size_t from = 0;
  for (const char* w : warnings) {
    const size_t found = log.find(">>>> warning", from);
    ASSERT_NE(found, std::string::npos) << w << "\n" << log;
    const size_t message = log.find(w, found);
    EXPECT_NE(message, std::string::npos) << w;
    from = message == std::string::npos ? found + 1 : message;
  }
  EXPECT_EQ(network.node_count, 4);
  EXPECT_TRUE(test::close(network.nodes(1)->length, 25.0, 1e-12, 0.0));
  // The nodes are dry: every list is empty, and the run stops before its first step.
  EXPECT_EQ(network.computed_nodes.count, 0);
  EXPECT_EQ(network.computed_borders.count, 0);
  try {
    network.compute_model_1d_fv();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("the network holds no water and takes none in"), std::string::npos) << e.message();
  }
  EXPECT_EQ(network.iteration, 0);
  EXPECT_EQ(network.computed_nodes.count, 0);
  network.check_network_consistency_1d(4);
}

// A run whose step cannot advance stops at its first step, naming why and the node whose own
// step is the shortest, instead of spending its iterations at its start time (or failing on
// the borders of a node fed while dry): a "Round Time" above the stable step rounds it down to
// 0, and a dry reach fed by an infiltration zone has a computed node but no stable step.
TEST(River1dRun, AStepThatCannotAdvanceStops) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> time;
    double depth;
    std::string message;
  };
  for (const Case& c : {
           Case{"rounded", {{"Round Time", "1000"}}, 1.0,
                "the time step 0 s does not advance the run (the stable step rounded down to a multiple of the key "
                "\"Round Time\" 1000 s of the parameter file)"},
           // The zone's node (numbered 4 by the mesher, on segment 1), dry, forces the step of 0 s.
           Case{"dry", {}, 0.0,
                "the time step 0 s does not advance the run (no node holds water), forced at node 4 (zone 1, "
                "vector 1, segment 1, x 12.5, y 0): wetted area 0, depth 0, discharge 0;"},
       }) {
    SCOPED_TRACE(c.name);
    test::RiverThreads threads(2);
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("no_step_" + c.name);
    f.reaches = {test::straight_reach(0, 0, 1.0, 100, 0, 0.0, 4)};
    f.write_channel(1000.0, 0.5, 10.0, 0.03, c.depth);
    std::vector<std::pair<std::string, std::string>> time = {{"Maximum iteration", "1000"}, {"Maximum time", "1000"}};
    time.insert(time.end(), c.time.begin(), c.time.end());
    f.write_parameters({{"Time", time}, {"Temporal scheme", {{"Courant Number", "0.5"}}}});
    f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 1, c.depth}});
    f.write(".infil", "1\ninflow.txt\n");
    f.write(".inf", "1\n1 1 1 1\n");
    test::write_file(f.folder / "inflow.txt", "2\n0 1\n1000 1\n");
    NETWORK_1D_FV_PW network;
    network.set_simulation_paths(f.folder.string() + "/", f.name);
    ConsoleCapture quiet;
    network.read_skeleton_vecz_1d();
    network.results_enabled = false;
    try {
      network.compute_model_1d_fv();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
    }
    EXPECT_EQ(network.iteration, 0);
  }
}

// The linear reconstruction is supplied by no node of the river networks: a run asking for it
// stops before its first step, naming the parameter file, the key and the value, instead of
// running on borders that carry nothing.
TEST(River1dRun, TheLinearReconstructionStops) {
  test::RiverThreads threads(2);
  test::RiverFolder f;
  f.folder = test::temp_dir() / "linear";
  f.reaches = {test::straight_reach(0, 0, 1.0, 100, 0, 0.0, 4)};
  f.write_channel(100.0, 0.5, 10.0, 0.03, 1.0);
  f.write_parameters({{"Time", {{"Maximum iteration", "100"}, {"Maximum time", "100"}}},
                      {"Spatial scheme", {{"Reconstruction", "2"}}}});
  f.write_conditions({{1, 1, 3, 1.0}, {1, -1, 1, 1.0}});
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(f.folder.string() + "/", f.name);
  ConsoleCapture quiet;
  network.read_skeleton_vecz_1d();
  network.results_enabled = false;
  try {
    network.compute_model_1d_fv();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "Error in the file " + f.stem() +
                               ".param : \"Reconstruction\" of group \"Spatial scheme\" is 2, the linear "
                               "reconstruction, which the pure-water nodes of the network do not supply (1: constant)");
  }
  EXPECT_EQ(network.iteration, 0);
}

// An outlet level below the bed of the reach end gives the end no depth: the reach drains as
// through a dry end (a depth of 0), bit for bit, for a level just below the bed, far below it
// and for the fixed level 0 of a mobile dam, instead of taking the section of a negative depth
// and making water there.
TEST(River1dRun, AnOutletLevelBelowTheBedDrainsAsADryEnd) {
  test::RiverThreads threads(2);
  const auto run = [](const std::string& name, int32_t kind, double value) {
    auto network = test::channel_in_folder<NETWORK_1D_FV_PW>(test::temp_dir() / ("below_bed_" + name), 20, 200.0,
                                                             0.001, [](double) { return 0.5; }, kind, value);
    network->max_iteration = 200;
    ConsoleCapture quiet;
    network->compute_model_1d_fv();
    std::vector<double> state;
    double volume = 0.0;
    for (int32_t i = 1; i <= network->node_count; ++i) {
      state.push_back(network->nodes(i)->unknowns(2).start_value);
      state.push_back(network->nodes(i)->unknowns(3).start_value);
      volume += network->nodes(i)->unknowns(2).start_value * network->nodes(i)->length;
    }
    return std::pair{state, volume};
  };
  const auto [dry, dry_volume] = run("depth", 1, 0.0);
  EXPECT_LT(dry_volume, 0.5 * 10.0 * 200.0);  // it drains
  const double outlet_bed = 10.0 - 0.001 * 200.0;
  for (const auto& [name, kind, value] : {std::tuple{"just below", 2, outlet_bed - 0.01},
                                          std::tuple{"far below", 2, outlet_bed - 50.0},
                                          std::tuple{"mobile dam", 127, 0.0}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run(name, kind, value).first, dry);
  }
}

}  // namespace
}  // namespace nolt
