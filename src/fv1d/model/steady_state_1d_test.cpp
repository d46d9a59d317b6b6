#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A folder of one straight reach of 20 cells over 1000 m, 10 m wide, Manning 0.03, its bed
// falling from `z_up` to `z_down`, drawn that way or (reversed) from its lower end up; the run
// is brought to a steady state ("Steady_state" 1) before its 600 s window.
test::RiverFolder steady_state_reach(const std::string& name, bool reversed, double z_up,
                                     double z_down) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  f.reaches = {reversed ? test::straight_reach(1000, 0, z_down, 0, 0, z_up, 20)
                        : test::straight_reach(0, 0, z_up, 1000, 0, z_down, 20)};
  f.write_skeleton();
  auto parameters = test::run_parameters(600.0, 1e9, 2, 0.4);
  parameters.push_back({"Initialisation", {{"Steady_state", "1"}}});
  f.write_parameters(parameters);
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  return f;
}

// A reach closed (or left open) upstream under an outlet depth of 2 m holds a lake at rest:
// its steady state is level with the outlet, 2 m above the bed of the last cell (9.025 m on a
// bed falling from 10 m to 9 m over 20 cells), and carries no water. The driver ends it as
// settled (status 0) whichever way the reach is drawn and whatever the start: below, above or
// at that level. The window's last two nodes used to stay open pass after pass (the upper one
// set again from its neighbour each time, the tolerance never tightened) and the call ended as
// stagnating (status 1), the level a few micrometres off.
TEST(SteadyState1d, AReachClosedUpstreamSettlesLevelWithTheOutlet) {
  test::RiverThreads threads(1);
  struct Case {
    const char* what;
    bool reversed;   // drawn from the outlet upstream
    bool closed;     // kind 99 upstream, else no condition there
    double depth;    // start depth; below 0: the start level 11.025 everywhere
  };
  const Case cases[] = {
      {"closed, start 1 m deep", false, true, 1.0},
      {"closed, start 3 m deep", false, true, 3.0},
      {"closed, start at rest", false, true, -1.0},
      {"closed, drawn the other way, start 1 m deep", true, true, 1.0},
      {"closed, drawn the other way, start at rest", true, true, -1.0},
      {"open upstream, start 1 m deep", false, false, 1.0},
  };
  int32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::RiverFolder f =
        steady_state_reach("lake" + std::to_string(++index), c.reversed, 10.0, 9.0);
    if (c.depth >= 0.0) {
      f.write_uniform(".hini", c.depth);
    } else {
      f.write_uniform(".zini", 11.025);
    }
    f.write_uniform(".qini", 0.0);
    const int32_t up = c.reversed ? -1 : 1;
    if (c.closed) {
      f.write_conditions({{1, up, 99, 0.0}, {1, -up, 1, 2.0}});
    } else {
      f.write_conditions({{1, -up, 1, 2.0}});
    }
    NETWORK_1D_FV_PW network;
    network.set_simulation_paths(f.folder.string() + "/", f.name);
    {
      ConsoleCapture quiet;
      network.read_skeleton_vecz_1d();
    }
    EXPECT_EQ(network.steady_state_status, 0);
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      EXPECT_NEAR(*node.section_values(2) + node.unknowns(1).start_value, 11.025, 1e-8) << "node " << i;
      EXPECT_EQ(node.unknowns(3).start_value, 0.0) << "node " << i;
    }
    network.close_simulation_logs();
  }
}

// A roughness or a zone discharge in the settings that is no finite number stops, naming the
// group, the key and the value, before anything of the network changes. Taken as it stood, the
// roughness went into every node's friction as no number and stayed there after the call.
TEST(SteadyState1d, ARoughnessOrADischargeThatIsNoNumberStopsLeavingTheNetworkAsItWas) {
  test::RiverThreads threads(1);
  struct Case {
    const char* group;
    const char* key;
    double value;
    const char* shown;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{"roughness", "value", std::nan(""), "nan"},
                        {"roughness", "value", inf, "inf"},
                        {"infil_1", "Q", std::nan(""), "nan"},
                        {"infil_1", "Q", -inf, "-inf"}};
  int32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.shown);
    auto network = test::initialised_channel<NETWORK_1D_FV_PW>(
        "no_number" + std::to_string(++index), 12, 120.0, 0.001, [](double) { return 1.0; }, 1, 1.0);
    std::vector<double> friction, areas;
    for (int32_t i = 1; i <= network->node_count; ++i) {
      friction.push_back(network->nodes(i)->data_values(1));
      areas.push_back(network->nodes(i)->unknowns(2).start_value);
    }
    DYNAMIC_LIST_OF_GROUP settings;
    settings.init_parameter_groups();
    settings.add_group("infil_zones");
    settings.add_integer_parameter(1, "nb");
    settings.add_group(c.group);
    settings.add_double_parameter(c.value, c.key);
    std::string message;
    try {
      ConsoleCapture quiet;
      network->iterate_till_converged(settings);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    EXPECT_EQ(message, "The value of \"" + std::string(c.key) + "\" in the group \"" + c.group + "\" is " +
                           c.shown + (std::string(c.key) == "Q" ? ": no discharge" : ": no roughness"));
    for (int32_t i = 1; i <= network->node_count; ++i) {
      EXPECT_EQ(network->nodes(i)->data_values(1), friction[i - 1]) << "node " << i;
      EXPECT_EQ(network->nodes(i)->unknowns(2).start_value, areas[i - 1]) << "node " << i;
    }
    EXPECT_EQ(network->window_last_node, -1);
    network->close_simulation_logs();
  }
}

// A tolerance of 9999 or more asks for no step in a pass. Once the evolving window (without a
// minimum length) covers the whole network, nothing moves it or the tolerance any more: the
// call ends as stagnating (status 1) with its settings put back. It used to pass for ever.
TEST(SteadyState1d, PassesThatAskForNoStepOverTheWholeNetworkEndAsStagnating) {
  test::RiverThreads threads(1);
  struct Case {
    const char* what;
    int32_t evol_domain;
    const char* key;
  };
  int32_t index = 0;
  for (const Case& c : {Case{"evolving window, prec partial 1e4", 1, "prec partial"},
                        Case{"evolving window, both tolerances 1e4", 1, "prec final"}}) {
    SCOPED_TRACE(c.what);
    auto network = test::initialised_channel<NETWORK_1D_FV_PW>(
        "no_step" + std::to_string(++index), 10, 100.0, 0.001, [](double) { return 1.0; }, 1, 1.0);
    const auto codes = network->step_kinds;
    DYNAMIC_LIST_OF_GROUP settings;
    settings.init_parameter_groups();
    settings.add_group("infil_zones");
    settings.add_integer_parameter(0, "nb");
    settings.add_group("precision");
    settings.add_double_parameter(1e4, c.key);
    if (std::string(c.key) == "prec final") settings.add_double_parameter(1e4, "prec partial");
    settings.add_group("optim_methods");
    settings.add_integer_parameter(c.evol_domain, "evol_domain");
    int32_t status = -1;
    {
      ConsoleCapture quiet;
      network->iterate_till_converged(settings, &status);
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(network->window_last_node, -1);
    EXPECT_EQ(network->step_kinds, codes);
    network->close_simulation_logs();
  }
}

// The normal depth of a rectangular channel (width b, Manning n, bed slope s0) under the
// discharge q: q = (1 / n) A R^(2/3) sqrt(s0), A = b h, R = A / (b + 2 h), by bisection.
double manning_normal_depth(double q, double b, double n, double s0) {
  double low = 1e-6, high = 100.0;
  for (int i = 0; i < 200; ++i) {
    const double h = 0.5 * (low + high), a = b * h, r = a / (b + 2.0 * h);
    (a * std::pow(r, 2.0 / 3.0) * std::sqrt(s0) / n > q ? high : low) = h;
  }
  return 0.5 * (low + high);
}

// A uniform reach (1 km, 20 cells, 10 m wide, Manning 0.03) fed with a discharge at its upper
// end and running out through a free outlet comes, with "Steady_state" 1, to the normal depth
// of that discharge all along, whichever way the reach is drawn, and the time loop keeps it.
// Nothing held the reach's level in the pseudo-time steps: the call ended at depths of 1.5e7 m
// reported as settled, or with nodes emptied and wetted areas of 1e32 (status 2), nothing said.
TEST(SteadyState1d, AFreeOutletComesToTheNormalDepthOfAUniformReach) {
  test::RiverThreads threads(1);
  struct Case {
    const char* what;
    bool reversed;  // drawn from the outlet upstream
    double discharge, slope, start_depth;
  };
  const Case cases[] = {
      {"20 m3/s on a slope of 1e-3, start 1 m deep", false, 20.0, 1e-3, 1.0},
      {"20 m3/s on a slope of 1e-3, drawn the other way", true, 20.0, 1e-3, 1.0},
      {"2 m3/s on a slope of 1e-3, start 2 m deep", false, 2.0, 1e-3, 2.0},
      {"2 m3/s on a slope of 1e-3, start 2 m deep, drawn the other way", true, 2.0, 1e-3, 2.0},
      {"100 m3/s on a slope of 1e-4, start 2 m deep", false, 100.0, 1e-4, 2.0},
  };
  int32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double drop = c.slope * 1000.0;
    const test::RiverFolder f = steady_state_reach("free_outlet" + std::to_string(++index),
                                                   c.reversed, 10.0, 10.0 - drop);
    f.write_uniform(".hini", c.start_depth);
    f.write_uniform(".qini", 0.0);
    // The discharge counts in the nodes' order: into a right end it is negative.
    const int32_t up = c.reversed ? -1 : 1;
    f.write_conditions({{1, up, 3, c.reversed ? -c.discharge : c.discharge}, {1, -up, 5, 0.0}});
    NETWORK_1D_FV_PW network;
    network.set_simulation_paths(f.folder.string() + "/", f.name);
    std::string console;
    {
      ConsoleCapture capture;
      network.read_skeleton_vecz_1d();
      console = capture.text();
    }
    EXPECT_EQ(network.steady_state_status, 0);
    EXPECT_EQ(console.find("WARNING"), std::string::npos) << console;
    const double normal = manning_normal_depth(c.discharge, 10.0, 0.03, c.slope);
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      EXPECT_NEAR(*node.section_values(2), normal, 1e-6) << "node " << i;
      EXPECT_NEAR(std::fabs(node.unknowns(3).start_value), c.discharge, 1e-9 * c.discharge)
          << "node " << i;
    }
    // The state reached is the rest of the time loop: its 600 s keep it.
    {
      ConsoleCapture quiet;
      network.results_enabled = false;
      network.compute_model_1d_fv();
    }
    for (int32_t i = 1; i <= network.node_count; ++i)
      EXPECT_NEAR(*network.nodes(i)->section_values(2), normal, 1e-6)
          << "node " << i << " after the run";
    network.close_simulation_logs();
  }
}

// A steady state that ends in failure says so, on the console and in the network's log, with
// its status, also to a caller that reads no status (or reads the 0 of the small-area exit):
// the network keeps the state it reached and a run may start from it. Such calls ended without
// a word.
TEST(SteadyState1d, ASteadyStateThatEndsInFailureSaysSo) {
  test::RiverThreads threads(1);
  struct Case {
    const char* what;
    double inflow;         // brought to the upstream node (below 0: taken out)
    double prec;           // both tolerances
    const char* expected;  // the end of the warning
  };
  const Case cases[] = {
      {"a reach emptied by its abstraction", -20.0, 1e-8,
       " ended with status 2 (a wetted area fell below 1e-4); the network keeps the state it "
       "reached"},
      {"passes that ask for no step", 0.0, 1e4,
       " ended with status 1 (the window stopped progressing); the network keeps the state it "
       "reached"},
  };
  int32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = "failure" + std::to_string(++index);
    auto network = test::initialised_channel<NETWORK_1D_FV_PW>(
        tag, 10, 500.0, 0.001, [](double) { return 1.0; }, 1, 1.0);
    if (c.inflow != 0.0) test::feed_first_node(*network, c.inflow);
    DYNAMIC_LIST_OF_GROUP settings = test::driver_settings(1, 0, 1, c.prec, c.prec);
    std::string console;
    {
      ConsoleCapture capture;
      network->iterate_till_converged(settings);
      console = capture.text();
    }
    const std::string message =
        "WARNING: the steady state of " + network->simulation_path + c.expected;
    EXPECT_NE(console.find(" " + message + "\n"), std::string::npos) << console;
    network->close_simulation_logs();
    std::string logged;
    for (const auto& entry : std::filesystem::directory_iterator(test::temp_dir() / tag))
      if (std::string text;
          entry.path().extension() == ".log" && read_whole_file(entry.path().string(), text))
        logged += text;
    EXPECT_NE(logged.find(message), std::string::npos) << logged;
  }
}

}  // namespace
}  // namespace nolt
