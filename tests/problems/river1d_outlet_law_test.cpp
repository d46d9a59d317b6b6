// Outlets whose depth follows the discharge: a rating law h0 + (Q/a)^(1/b) and an imposed
// Froude number. A reach fed at its upstream end drains through such an outlet to the steady
// state of the law (outflow = inflow, the border depth that of the law at that discharge),
// keeping its water on the way, however steeply the law's depth follows the discharge.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "balanced_reach.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The balanced network with its outlet.
class BALANCED_NETWORK : public BALANCED_REACH {
 public:
  const BORDER_FV_1D* outlet = nullptr;
};

constexpr int32_t cells = 20;
constexpr double reach_length = 1000.0;
constexpr double inflow = 10.0;

// A 10 m wide channel of 20 cells over 1 km, bed slope 5e-4, Manning 0.03, 2 m deep at rest;
// closed upstream, fed there with 10 m3/s, and the outlet condition of `outlet_lines` (its
// record and the records that follow it) downstream; run for `end_time`.
std::unique_ptr<BALANCED_NETWORK> fed_channel(const std::string& name, const std::string& outlet_lines,
                                              double end_time) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / ("outlet_law_" + name);
  f.reaches = {test::straight_reach(0, 0, 10.0, reach_length, 0, 10.0 - 5e-4 * reach_length, cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(end_time, 1e9, 2, 0.5));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_uniform(".hini", 3.0);
  f.write_uniform(".qini", inflow);
  f.write(".cl", "2\n1 1 1 99 0\n1 1 -1 " + outlet_lines + "\n");
  auto network = std::make_unique<BALANCED_NETWORK>();
  network->set_simulation_paths(f.folder.string() + "/", f.name);
  network->read_skeleton_vecz_1d();
  network->results_enabled = false;
  test::feed_first_node(*network, inflow);
  network->inflow = inflow;
  for (int32_t b = 1; b <= network->borders.size(); ++b)
    if (network->borders(b) && network->borders(b)->control_code != 0 && network->borders(b)->control_code != 99 &&
        network->borders(b)->x > 0.5 * reach_length)
      network->outlet = network->borders(b).get();
  return network;
}

// Steep and gentle rating laws, and low Froude numbers: the steep ones (depth changing by
// 0.1 m or more per m3/s at the outlet) swung the outlet node dry, and its clipped negative
// area came back as water made from nothing.
TEST(River1dOutletLaws, AReachDrainsToTheSteadyStateOfItsOutletLawAndKeepsItsWater) {
  test::RiverThreads threads(1);
  for (const auto& [name, lines, law_depth] : {
           std::tuple{"rating 5 0 1", "51 0\n5 0 1", 10.0 / 5.0},
           std::tuple{"rating 2 0.5 1.5", "51 0\n2 0.5 1.5", 0.5 + std::pow(5.0, 1.0 / 1.5)},
           std::tuple{"rating 2 0.5 2", "51 0\n2 0.5 2", 0.5 + std::sqrt(5.0)},
           std::tuple{"rating 5 -1 1", "51 0\n5 -1 1", -1.0 + 10.0 / 5.0},
           std::tuple{"rating 20 0 1.5", "51 0\n20 0 1.5", std::pow(0.5, 1.0 / 1.5)},
           std::tuple{"Froude 0.1", "4 0.1", -1.0},
           std::tuple{"Froude 0.05", "4 0.05", -1.0},
       }) {
    SCOPED_TRACE(name);
    auto network = fed_channel(std::string(name).replace(std::string(name).find(' '), 1, "_"), lines, 4e4);
    ASSERT_NE(network->outlet, nullptr);
    ConsoleCapture quiet;
    network->prepare_time_loop();
    const double start = network->volume();
    network->run_time_loop();
    ASSERT_DOUBLE_EQ(network->current_time, 4e4);
    // Nothing made or lost: what is stored changed by what came in less what went out.
    const double end = network->volume();
    EXPECT_NEAR(end - start, network->volume_in - network->volume_out, 1e-10 * network->volume_in);
    // Steady: every node carries the inflow, and so does the outlet.
    for (int32_t i = 1; i <= network->node_count; ++i)
      EXPECT_NEAR(network->nodes(i)->unknowns(3).start_value, inflow, 1e-6 * inflow) << i;
    EXPECT_NEAR(network->outlet->work_values(1), inflow, 1e-6 * inflow);
    const double depth = network->outlet->section_states(2).value;
    if (law_depth > 0.0) {
      EXPECT_NEAR(depth, law_depth, 1e-6) << "the depth of the law at the inflow";
    } else {
      // F = Q / (A sqrt(g A / B)) on the rectangle: A = (Q sqrt(B) / (F sqrt(g)))^(2/3).
      const double froude = std::stod(std::string(lines).substr(2));
      const double area = std::pow(inflow * std::sqrt(10.0) / (froude * std::sqrt(9.81)), 2.0 / 3.0);
      EXPECT_NEAR(depth, area / 10.0, 1e-4 * area / 10.0);
    }
  }
}

// A law whose depth follows the discharge so steeply that the explicit step would fall below
// a hundredth of the Courant step stops, naming the border's type and the steps, instead of
// crawling or swinging the outlet node dry.
TEST(River1dOutletLaws, ALawTooSteepForTheExplicitStepStops) {
  for (const auto& [name, lines, type] : {std::tuple{"froude_1e-3", "4 0.001", "type 4"},
                                          std::tuple{"rating_a_1e-3", "51 0\n0.001 0 1", "type 51"}}) {
    SCOPED_TRACE(name);
    auto network = fed_channel(name, lines, 4e4);
    ConsoleCapture console;
    network->prepare_time_loop();
    try {
      network->run_time_loop();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop&) {
    }
    EXPECT_NE(console.text().find(std::string("the outer border of ") + type), std::string::npos) << console.text();
    EXPECT_NE(console.text().find("below 1/100 of the Courant step"), std::string::npos) << console.text();
  }
}

}  // namespace
}  // namespace nolt
