#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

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
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("lake" + std::to_string(++index));
    f.reaches = {c.reversed ? test::straight_reach(1000, 0, 9.0, 0, 0, 10.0, 20)
                            : test::straight_reach(0, 0, 10.0, 1000, 0, 9.0, 20)};
    f.write_skeleton();
    auto parameters = test::run_parameters(600.0, 1e9, 2, 0.4);
    parameters.push_back({"Initialisation", {{"Steady_state", "1"}}});
    f.write_parameters(parameters);
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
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

}  // namespace
}  // namespace nolt
