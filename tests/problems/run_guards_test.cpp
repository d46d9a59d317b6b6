// Runs that go wrong stop and say so: an input no model can use is refused with its file,
// record and value; a state that is no finite number stops the time loop with the place, the
// time and the iteration, and the last stored step is the last sound one, whole and finite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "results/set_1d/nolt_results_1d.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "simulation_folder.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A reach of five nodes, 1 m deep at rest behind a closed upstream end, its outlet held at
// 1 m; `width` gives the width of each segment, `floor` the time-step floor when given.
test::RiverFolder reach_folder(const std::string& tag, const std::function<double(int32_t)>& width,
                               std::optional<std::string> floor = std::nullopt) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / tag;
  f.reaches = {test::straight_reach(0, 0, 0.0, 500, 0, 0.0, 5)};
  f.write_skeleton();
  auto parameters = test::run_parameters(3600.0, 60.0, 2, 0.5);
  if (floor) parameters[2].second.emplace_back("Time step floor", *floor);
  f.write_parameters(parameters);
  f.write_values(".width", [&](int32_t, int32_t segment, double, double) { return width(segment); });
  f.write_uniform(".rough", 0.03);
  f.write_uniform(".hini", 1.0);
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 1, 1.0}});
  return f;
}

// A network whose node 3 takes a discharge that is no number at iteration 40, as a step that
// has gone wrong would leave it.
class FailingNetwork : public NETWORK_1D_FV_PW {
 public:
  void iterate_onlyone_step_mesh_1d_fv() override {
    NETWORK_1D_FV_PW::iterate_onlyone_step_mesh_1d_fv();
    if (iteration + 1 == 40) nodes(3)->unknowns(3).start_value = std::nan("");
  }
};

// The outcome of a guarded run: the stop's message (empty when the run went through) and the
// folder holding its results.
struct GuardedRun {
  std::string message;
  fs::path results;
};

struct GuardCase {
  const char* name;
  std::function<GuardedRun()> run;
  std::vector<std::string> said;  // pieces the message holds
  bool stored = false;            // a result set holds the steps up to the failure
  std::string last_iteration{};   // how the message names the last stored step
};

template <class NETWORK>
GuardedRun run_reach(const test::RiverFolder& f) {
  GuardedRun r;
  r.results = f.folder / "network1";
  ConsoleCapture capture;
  try {
    NETWORK network;
    run_network_simulation_1d(network, f.folder.string() + "/", f.name);
  } catch (const ProcessStop& s) {
    r.message = s.message();
  }
  return r;
}

// The last stored step of a 1D result set: its time, and whether every value is finite.
std::pair<double, bool> last_stored_1d(const fs::path& base) {
  NOLT_RESULTS_1D results;
  results.read_header_1d(base.string());
  if (results.nb_steps < 1) return {-1.0, false};
  double time = 0.0;
  Array1<double> a, q, h;
  results.read_time_step_1d(results.nb_steps, time, a, q, h);
  bool finite = a.size() == results.nb_nodes;
  for (int32_t i = 1; i <= a.size(); ++i)
    finite = finite && std::isfinite(a(i)) && std::isfinite(q(i)) && std::isfinite(h(i)) && a(i) > 0.0;
  return {time, finite};
}

// The walled dam break of the end-to-end folders, run by the folder run of a wet-and-dry block
// with the keys of `changed`; the depth of cell (4, 3) given by `start` in place of its own.
GuardedRun run_block(const std::string& tag, const std::vector<KEY>& changed,
                     std::optional<float> start = std::nullopt) {
  const std::string dir = (test::temp_dir() / tag).string() + "/";
  write_folder(dir, dam_break_bed,
               [&](int32_t i, int32_t j) { return i == 4 && j == 3 && start ? *start : dam_break_depth(i, j); },
               changed);
  GuardedRun r;
  r.results = fs::path(dir) / "bloc1";
  ConsoleCapture capture;
  try {
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  } catch (const ProcessStop& s) {
    r.message = s.message();
  }
  return r;
}

// The walled dam break run by the folder run of a pure-water block of model 6, whose
// coefficient 2 (1 by default) lies below the square of the flow the dam break makes (about
// 1.5 m/s): the depths and discharges grow until the volume no longer holds. 3000 iterations
// stored every 100.
GuardedRun run_model_6() {
  const std::string dir = (test::temp_dir() / "model6").string() + "/";
  write_folder(dir, dam_break_bed, dam_break_depth,
               {{"Time", "Maximum iteration", 3000, true}, {"Results", "Write frequency", 100, false}});
  GuardedRun r;
  r.results = fs::path(dir) / "bloc1";
  ConsoleCapture capture;
  try {
    run_simulation_folder(dir, "simul", block_type_pure_water, 6);
  } catch (const ProcessStop& s) {
    r.message = s.message();
  }
  return r;
}

// A wet-and-dry block whose step leaks: after iteration 7 a tenth of a cubic metre leaves
// cell (4, 3) through no border.
class LeakingBlock : public BLOCKS_2D_FV_PW_WETANDDRY {
 public:
  void iterate_onlyone_step_2d_fv() override {
    BLOCKS_2D_FV_PW_WETANDDRY::iterate_onlyone_step_2d_fv();
    if (iteration + 1 != 7) return;
    for (int32_t k = 1; k <= node_count; ++k)
      if (block_nodes(k)->i == 4 && block_nodes(k)->j == 3) block_nodes(k)->values().previous(2) -= 0.1;
  }
};

// The walled dam break run through the model operations of the folder run on a leaking
// block; the console of the run.
std::string run_leaking_block() {
  const std::string dir = (test::temp_dir() / "leak").string() + "/";
  write_folder(dir, dam_break_bed, dam_break_depth);
  ConsoleCapture capture;
  LeakingBlock block;
  set_block_model_code(block, 20);
  block.set_simulation_paths(dir, "simul");
  block.open_simulation_log();
  block.initialise_model();
  block.impose_model_parameters();
  block.compute_model();
  block.close_results();
  block.close_simulation_logs();
  return capture.text();
}

// The walled dam break stepped as a host steps it, the depth of cell (4, 3) made no number
// after seven steps: the stored step due at iteration 10 finds it.
GuardedRun run_block_gone_wrong() {
  const std::string dir = (test::temp_dir() / "nan2d_run").string() + "/";
  write_folder(dir, dam_break_bed, dam_break_depth);
  GuardedRun r;
  r.results = fs::path(dir) / "bloc1";
  ConsoleCapture capture;
  try {
    std::unique_ptr<BLOCKS_2D_FV_PW> block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    block->prepare_time_loop();
    for (int32_t n = 1; n <= iterations; ++n) {
      if (n == 8) {
        for (int32_t k = 1; k <= block->node_count; ++k)
          if (block->block_nodes(k)->i == 4 && block->block_nodes(k)->j == 3)
            block->block_nodes(k)->values().previous(2) = std::nan("");
      }
      block->compute_one_time_step();
    }
  } catch (const ProcessStop& s) {
    r.message = s.message();
  }
  return r;
}

// The last stored step of a 2D result set: its number, and whether its depths are finite.
std::pair<int32_t, bool> last_stored_2d(const fs::path& base) {
  NOLT_RESULTS set;
  set.init_result_object(base.string(), 1);
  const int32_t n = set.count_result_steps();
  if (n < 1) return {0, false};
  set.read_result_step(n);
  NOLT_RESULT_BLOCK& b = set.current.blocks(1);
  b.read_csr_structure();
  set.read_code = 1;
  b.read_block_step_values();
  // Single or double precision, as the block's "Precision" stored them.
  bool finite = b.array_dbl_1.size() + b.array_sng_1.size() > 0;
  for (double h : b.array_dbl_1) finite = finite && std::isfinite(h);
  for (float h : b.array_sng_1) finite = finite && std::isfinite(h);
  return {n, finite};
}

TEST(RunGuards, EveryBadRunStopsNamingPlaceAndTime) {
  test::RiverThreads threads(2);
  const std::vector<GuardCase> cases = {
      {"1D width -8",
       [] { return run_reach<NETWORK_1D_FV_PW>(reach_folder("w8", [](int32_t s) { return s == 3 ? -8.0 : 4.0; })); },
       {"w8/river.width", "record 4", "segment 3", "width -8 must be above 0"}},
      {"1D width 0",
       [] { return run_reach<NETWORK_1D_FV_PW>(reach_folder("w0", [](int32_t s) { return s == 5 ? 0.0 : 4.0; })); },
       {"w0/river.width", "record 6", "segment 5", "width 0 must be above 0"}},
      {"1D state no number",
       [] { return run_reach<FailingNetwork>(reach_folder("nan1d", [](int32_t) { return 4.0; })); },
       {"1D network", "no finite number", "node 3", "x 350, y 0", "discharge nan", "iteration 40"},
       true,
       "s, iteration 39) is the last stored step"},
      // A floor above the first step: the second step lies below it.
      {"1D step below its floor",
       [] { return run_reach<NETWORK_1D_FV_PW>(reach_folder("floor1d", [](int32_t) { return 4.0; }, "2")); },
       {"1D network", "fell below its floor", "(2 of the first step", "iteration 1;"},
       true,
       "s, iteration 1) is the last stored step"},
      {"2D step below its floor",
       [] { return run_block("floor2d", {{"Temporal scheme", "Time step floor", 2.0, false}}); },
       {"2D block", "fell below its floor", "(2 of the first step", "iteration 1;",
        "the last stored step (time 0 s, iteration 0) is the last sound one"},
       true},
      {"2D state no number", run_block_gone_wrong,
       {"2D block", "no finite number at cell", "nan,", "iteration 10;",
        "the last stored step (time ", "iteration 5) is the last sound one"},
       true},
      {"2D model 6 growing", run_model_6,
       {"2D block", "the volume changed by", "at stored step", "model 6 grows; coefficient 2 must exceed the square of the fastest flow",
        "coefficient 2 1)", "is the last sound one"},
       true},
      {"2D Courant 5.0", [] { return run_block("courant5", {{"Temporal scheme", "Courant Number", 5.0, false}}); },
       {"\"Courant Number\"", "simul.param is 5;", "not above 1"}},
      {"2D start depth no number", [] { return run_block("nan2d", {}, std::nanf("")); },
       {"simul.hbin", "cell (4, 3)", "value nan, which is no finite number"}},
      // Steps of no length: the run repeated its start time until the last iteration.
      {"2D Round Time above the step",
       [] { return run_block("round2d", {{"Time", "Round Time", 100.0, false}}); },
       {"2D block", "truncated to a multiple of \"Round Time\" 100 s is 0 s", "iteration 0;"}},
      {"2D fixed step of no length",
       [] { return run_block("fixed2d", {{"Time", "Variable time step", 0, true}}); },
       {"2D block", "the fixed time step (\"Variable time step\" 0) is 0 s", "iteration 0;"}},
      // A Froude limit of 0 held every velocity at 0; one below 0 gave depths of no number.
      {"2D Maximum Froude 0",
       [] { return run_block("froude0", {{"Limitations", "Maximum Froude", 0.0, false}}); },
       {"\"Maximum Froude\"", "simul.param is 0;", "must be above 0"}},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GuardedRun r = c.run();
    ASSERT_FALSE(r.message.empty());
    for (const std::string& piece : c.said) EXPECT_NE(r.message.find(piece), std::string::npos) << piece << "\n" << r.message;
    if (!c.stored) continue;
    if (r.results.filename() == "bloc1") {
      const auto [steps, finite] = last_stored_2d(r.results);
      // The stored steps are those before the one that found the fault.
      const size_t at = r.message.find("at stored step ");
      const int32_t expected = at != std::string::npos ? std::stoi(r.message.substr(at + 15)) - 1
                               : r.message.find("iteration 5)") != std::string::npos ? 2 : 1;
      EXPECT_EQ(steps, expected);
      EXPECT_TRUE(finite);
      continue;
    }
    const auto [time, finite] = last_stored_1d(r.results);
    EXPECT_TRUE(finite);
    // The stored time is single precision.
    const std::string sound = "the last sound state (time ";
    const size_t at = r.message.find(sound);
    ASSERT_NE(at, std::string::npos) << r.message;
    EXPECT_EQ(time, static_cast<float>(std::stod(r.message.substr(at + sound.size()))));
    EXPECT_NE(r.message.find(c.last_iteration), std::string::npos) << r.message;
  }
}

// A block that loses water through no border says so at each stored step after the loss,
// naming the step, and runs on; the balance of the sound steps before it holds.
TEST(RunGuards, WaterLostBeyondTheBoundariesIsAWarningNamingTheStep) {
  test::RiverThreads threads(2);
  const std::string console = run_leaking_block();
  // Stored at iterations 0, 5, 10, 15: the leak of 0.1 m3 out of 60 comes after iteration 7.
  EXPECT_EQ(console.find("at stored step 2 "), std::string::npos) << console;
  for (const char* step : {"at stored step 3 (time ", "at stored step 4 (time "}) {
    const size_t at = console.find(step);
    ASSERT_NE(at, std::string::npos) << step << "\n" << console;
    const size_t line = console.rfind('\n', at) + 1;
    const std::string text = console.substr(line, console.find('\n', at) - line);
    EXPECT_EQ(text.rfind(" WARNING : the volume of the 2D block changed by -0.00166666", 0), 0u) << text;
    EXPECT_NE(text.find("boundaries in 0 out 0, sources in 0 out 0, now 59.9"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace nolt
