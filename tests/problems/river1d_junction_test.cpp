// A confluence: two reaches of 1 km join a third at one junction (a Y network), each reach
// 20 cells of 50 m, 10 m wide.
//
// Closed at its three free ends and started from uneven still levels, the network exchanges
// water through the junction only: its volume sum(A_i dx_i) is invariant, since the
// junction's mass balance makes the discharges leaving the three reach ends sum to zero at
// every stage; its waves spent, it rests at the mean level. With inflows Q1 and Q2 at the two
// upstream ends and a level at the outlet, the steady state carries Q1 + Q2 through the outlet
// reach (mass), and the junction's borders share one water level (its level condition).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "backwater_answers.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

test::RiverFolder y_network(const std::string& name, double slope) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  const double zj = 10.0;  // bed at the junction
  f.reaches = {test::straight_reach(0, 0, zj + 1000 * slope, 1000, 0, zj, 20),
               test::straight_reach(1000, 1000, zj + 1000 * slope, 1000, 0, zj, 20),
               test::straight_reach(1000, 0, zj, 2000, 0, zj - 1000 * slope, 20)};
  f.write_skeleton();
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_uniform(".qini", 0.0);
  return f;
}

double volume(const NETWORK_1D_FV_PW& network) {
  double v = 0.0;
  for (int32_t i = 1; i <= network.node_count; ++i)
    v += network.nodes(i)->unknowns(2).start_value * network.nodes(i)->length;
  return v;
}

// The closed network after 10^4 steps on `threads` threads: its initial volume and its nodes'
// final areas and discharges.
struct ClosedRun {
  double initial_volume = 0.0;
  double final_volume = 0.0;
  std::vector<double> state;
};

ClosedRun run_closed(int threads) {
  test::RiverThreads t(threads);
  test::RiverFolder f = y_network("closed" + std::to_string(threads), 0.0);
  // Levels 2 m, 1.5 m and 1 m above a flat bed.
  f.write_values(".hini", [](int32_t reach, int32_t, double, double) {
    return reach == 1 ? 2.0 : (reach == 2 ? 1.5 : 1.0);
  });
  f.write_parameters(test::run_parameters(1e9, 1e12, 2, 0.8, 10000));
  f.write_conditions({{1, 1, 99, 0.0}, {2, 1, 99, 0.0}, {3, -1, 99, 0.0}});
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(f.folder.string() + "/", f.name);
  network.read_skeleton_vecz_1d();
  ClosedRun run;
  run.initial_volume = volume(network);
  network.compute_model_1d_fv();
  EXPECT_EQ(network.iteration, 10000);
  run.final_volume = volume(network);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    run.state.push_back(network.nodes(i)->unknowns(2).start_value);
    run.state.push_back(network.nodes(i)->unknowns(3).start_value);
  }
  return run;
}

TEST(River1dProblems, JunctionMassConservation) {
  const ClosedRun one = run_closed(1);
  EXPECT_TRUE(test::close(one.initial_volume, 10.0 * 1000.0 * (2.0 + 1.5 + 1.0), 1e-9, 0.0));
  EXPECT_TRUE(test::close(one.final_volume, one.initial_volume, 0.0, 1e-12))
      << one.final_volume - one.initial_volume;
  // The water moved: the run is no still lake. The three levels (2, 1.5 and 1 m over equal
  // reaches) end on their mean, 1.5 m, the first reach 0.5 m lower and the third 0.5 m
  // higher, its waves spent by friction and the borders' damping of slow flow.
  for (size_t k = 0; k < one.state.size(); k += 2)
    EXPECT_TRUE(test::close(one.state[k], 15.0, 1e-3, 0.0)) << k / 2 + 1 << " " << one.state[k];
  const ClosedRun four = run_closed(4);
  ASSERT_EQ(one.state.size(), four.state.size());
  for (size_t k = 0; k < one.state.size(); ++k) EXPECT_EQ(one.state[k], four.state[k]) << k;

  // Inflows of 5 and 3 m3/s, the outlet level 1.2 m above the outlet bed.
  test::RiverThreads t(2);
  const double slope = 0.001;
  test::RiverFolder f = y_network("steady", slope);
  f.write_uniform(".hini", 1.0);
  f.write_parameters(test::run_parameters(200000.0, 1e12, 2, 0.8));
  f.write_conditions({{1, 1, 3, 5.0}, {2, 1, 3, 3.0}, {3, -1, 2, 10.0 - 1000 * slope + 1.2}});
  NETWORK_1D_FV_PW network;
  run_network_simulation_1d(network, f.folder.string() + "/", f.name);
  ASSERT_EQ(network.nb_junctions, 1);
  ASSERT_EQ(network.nb_reaches, 3);
  // The outlet reach: the one whose end border holds the level condition.
  const REACH_1D_FV* outlet = nullptr;
  for (const REACH_1D_FV& r : network.reaches)
    if (r.last_node->second_border->control_code == 2) outlet = &r;
  ASSERT_NE(outlet, nullptr);
  EXPECT_TRUE(test::close(outlet->last_node->unknowns(3).start_value, 8.0, 0.0, 1e-8))
      << outlet->last_node->unknowns(3).start_value;
  EXPECT_TRUE(test::close(outlet->first_node->unknowns(3).start_value, 8.0, 0.0, 1e-8));
  const JUNCTION_1D_FV& junction = *network.junctions(1);
  ASSERT_EQ(junction.nb_connected_borders, 3);
  const auto level = [&](int32_t k) {
    const BORDER_FV_1D& b = *junction.connected_borders(k);
    return b.states(1).value + b.section_states(2).value;
  };
  for (int32_t k = 2; k <= 3; ++k)
    EXPECT_TRUE(test::close(level(k), level(1), 1e-8, 0.0)) << level(k) - level(1);
}

// A dry confluence wetted from one reach: the closed Y network with water (1 m) in the first
// reach only, on one stage. Borders join the computed list as the water reaches them, some of
// them taken off it before; the water is only moved, never made or lost.
TEST(River1dProblems, DryBranchesWettedThroughTheJunctionOnOneStage) {
  test::RiverThreads t(1);
  for (const int32_t kind : {network_kind_pure_water, network_kind_wet_and_dry}) {
    SCOPED_TRACE(kind);
    test::RiverFolder f = y_network("wetted" + std::to_string(kind), 0.0);
    f.write_values(".hini", [](int32_t reach, int32_t, double, double) {
      return reach == 1 ? 1.0 : 0.0;
    });
    f.write_parameters(test::run_parameters(1e9, 1e12, 1, 0.5, 3000));
    f.write_conditions({{1, 1, 99, 0.0}, {2, 1, 99, 0.0}, {3, -1, 99, 0.0}});
    const std::unique_ptr<NETWORK_1D_FV_PW> made = create_network_by_kind_1d(kind);
    NETWORK_1D_FV_PW& network = *made;
    network.set_simulation_paths(f.folder.string() + "/", f.name);
    network.read_skeleton_vecz_1d();
    const double initial = volume(network);
    EXPECT_TRUE(test::close(initial, 10.0 * 1000.0 * 1.0, 1e-9, 0.0));
    network.compute_model_1d_fv();
    EXPECT_EQ(network.iteration, 3000);
    EXPECT_TRUE(test::close(volume(network), initial, 0.0, 1e-9)) << volume(network) - initial;
    // The water went down both other reaches.
    EXPECT_GT(network.reaches(2).last_node->unknowns(2).start_value, 0.0);
    EXPECT_GT(network.reaches(3).first_node->unknowns(2).start_value, 0.0);
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A dead-end tributary: the Y network with 5 m3/s into the first reach, the second reach
// closed at its upstream end and no inflow, the outlet level held, and a lateral inflow of
// 2 m3/s on the node just below the junction. Fed only by backwater from the confluence, the
// tributary comes to rest with zero discharge, and the outlet carries 7 m3/s. The junction's
// mass balance takes the discharge of the face between the confluence and that node; the
// node's own discharge carries its lateral inflow too, an imbalance the balance would take
// from the three connections in equal shares, so the tributary would be drained at every
// stage and swing by several m3/s without end.
TEST(River1dProblems, DeadEndTributaryComesToRest) {
  test::RiverThreads t(2);
  ConsoleCapture quiet;
  const double slope = 0.001;
  test::RiverFolder f = y_network("dead_end", slope);
  f.write_uniform(".hini", 1.0);
  f.write_parameters(test::run_parameters(1e5, 1e12, 2, 0.8));
  f.write_conditions({{1, 1, 3, 5.0}, {2, 1, 99, 0.0}, {3, -1, 2, 10.0 - 1000 * slope + 1.2}});
  f.write(".infil", "1\nzone.txt\n");
  test::write_file(f.folder / "zone.txt", "2\n0 2.0\n1e8 2.0\n");
  f.write(".inf", "1\n1 3 1 1\n");
  NETWORK_1D_FV_PW network;
  run_network_simulation_1d(network, f.folder.string() + "/", f.name);
  EXPECT_TRUE(test::close(network.current_time, 1e5, 1e-6, 0.0));
  ASSERT_EQ(network.nb_reaches, 3);
  // The tributary: the reach closed at its first node; the outlet reach ends at the level.
  const REACH_1D_FV* closed = nullptr;
  const REACH_1D_FV* outlet_reach = nullptr;
  for (const REACH_1D_FV& r : network.reaches) {
    if (r.first_node->first_border->control_code == 99) closed = &r;
    if (r.last_node->second_border->control_code == 2) outlet_reach = &r;
  }
  ASSERT_NE(closed, nullptr);
  ASSERT_NE(outlet_reach, nullptr);
  const REACH_1D_FV& tributary = *closed;
  // The tributary's nodes, from its closed end down to the junction.
  std::vector<const NODE_1D_FV*> dead_end;
  for (const NODE_1D_FV* node = tributary.first_node; node != nullptr;
       node = node == tributary.last_node ? nullptr : node->second_border->second_node)
    dead_end.push_back(node);
  ASSERT_EQ(dead_end.size(), 20u);
  for (const NODE_1D_FV* node : dead_end)
    EXPECT_LE(std::fabs(node->unknowns(3).start_value), 1e-6)
        << node->y << " " << node->unknowns(3).start_value;
  const NODE_1D_FV& outlet = *outlet_reach->last_node;
  EXPECT_TRUE(test::close(outlet.unknowns(3).start_value, 7.0, 0.0, 1e-6))
      << outlet.unknowns(3).start_value;
  // At rest: 1000 steps more change no discharge.
  std::vector<double> before;
  for (int32_t i = 1; i <= network.node_count; ++i)
    before.push_back(network.nodes(i)->unknowns(3).start_value);
  for (int k = 0; k < 1000; ++k) network.iterate_onlyone_step_1d_pw();
  for (int32_t i = 1; i <= network.node_count; ++i)
    EXPECT_LE(
        std::fabs(network.nodes(i)->unknowns(3).start_value - before[static_cast<size_t>(i - 1)]),
        1e-6)
        << i;
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The dead-end case without its lateral inflow: 5 m3/s down the main stem of the Y network
// (its first and third reaches, x from 0 to 2000 m at y = 0), the tributary closed, the outlet
// level 1.2 m above the outlet bed; and the main stem alone, one reach of 40 cells. The steady
// state is an M1 curve: from 1.2 m at the outlet the depth falls to the normal depth
// (0.6725 m) upstream, continuous in level through the confluence, the tributary at rest at
// the confluence's level; backwater_m1.py integrates it (case "confluence"). The first-order
// scheme on its 50 m cells stays within 0.0007 x dx of it, as on the channel of the
// backwater test (the one reach: 0.0071 m at most), but for the node just below the
// confluence: the confluence gives its reach ends the mean of their levels, which draws that
// node 0.035 m below the curve (and the node above it 0.015 m above).
//
// That state is stable under the two explicit stages at a Courant number of 0.6 and unstable
// at 0.8: a standing wave of two cells' length (discharges and depths alternating from node
// to node), of a period of four time steps, grows from round-off on the last ten cells above
// the outlet to a swing of several m3/s, with or without the confluence. Those cells run at
// Froude numbers of 0.12 to 0.2, above the 0.1 below which the borders damp slow flow, and
// their own upwinding is too weak to damp the wave: a property of the scheme, not of the
// confluence or of the level condition.
struct OutletWaveCase {
  const char* name;
  bool confluence;
  double depth_bound;  // the largest depth error on the main stem (m)
};

class OutletWave : public ::testing::TestWithParam<OutletWaveCase> {};

TEST_P(OutletWave, SettlesOnTheBackwaterCurveAndSwingsAtHigherCourant) {
  test::RiverThreads t(2);
  ConsoleCapture quiet;
  const double slope = 0.001, discharge = 5.0;
  const auto answers = test::read_backwater_answers(RIVER1D_CONFLUENCE_ANSWERS);
  ASSERT_EQ(answers.size(), 1u);
  const std::map<double, double>& exact = answers.at(40);
  test::RiverFolder f = y_network(GetParam().name, slope);
  if (!GetParam().confluence) {
    f.reaches = {test::straight_reach(0, 0, 10.0 + 1000 * slope, 2000, 0, 10.0 - 1000 * slope, 40)};
    f.write_skeleton();
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    f.write_uniform(".qini", 0.0);
  }
  f.write_uniform(".hini", 1.0);
  f.write_parameters(test::run_parameters(2e5, 1e12, 2, 0.6));
  const double outlet_level = 10.0 - 1000 * slope + 1.2;
  if (GetParam().confluence) {
    f.write_conditions({{1, 1, 3, discharge}, {2, 1, 99, 0.0}, {3, -1, 2, outlet_level}});
  } else {
    f.write_conditions({{1, 1, 3, discharge}, {1, -1, 2, outlet_level}});
  }
  NETWORK_1D_FV_PW network;
  run_network_simulation_1d(network, f.folder.string() + "/", f.name);
  EXPECT_TRUE(test::close(network.current_time, 2e5, 1e-6, 0.0));
  // The main stem's nodes from upstream to the outlet.
  std::vector<NODE_1D_FV*> stem;
  for (int32_t i = 1; i <= network.node_count; ++i)
    if (network.nodes(i)->y == 0.0) stem.push_back(network.nodes(i).get());
  std::sort(stem.begin(), stem.end(),
            [](const NODE_1D_FV* a, const NODE_1D_FV* b) { return a->x < b->x; });
  ASSERT_EQ(stem.size(), 40u);
  double worst = 0.0;
  for (const NODE_1D_FV* node : stem) {
    const auto at = exact.lower_bound(node->x - 1e-6);
    ASSERT_NE(at, exact.end());
    ASSERT_NEAR(at->first, node->x, 1e-6);
    worst = std::max(worst, std::fabs(*node->section_values(2) - at->second));
    EXPECT_TRUE(test::close(node->unknowns(3).start_value, discharge, 1e-6, 0.0))
        << node->x << " " << node->unknowns(3).start_value;
  }
  EXPECT_LT(worst, GetParam().depth_bound);
  // Every node of the tributary at rest.
  for (int32_t i = 1; i <= network.node_count; ++i) {
    if (network.nodes(i)->y == 0.0) continue;
    EXPECT_LE(std::fabs(network.nodes(i)->unknowns(3).start_value), 1e-6) << network.nodes(i)->y;
  }
  // The last ten cells run above the damping's Froude number of 0.1, and below 0.2.
  for (size_t k = 30; k < 40; ++k) {
    const NODE_1D_FV& node = *stem[k];
    const double froude = node.unknowns(3).start_value / node.unknowns(2).start_value /
                          std::sqrt(9.81 * *node.section_values(2));
    EXPECT_GT(froude, 0.1) << node.x;
    EXPECT_LT(froude, 0.2) << node.x;
  }

  // At a Courant number of 0.8 the same state departs from its round-off on.
  network.courant_number = 0.8;
  network.end_time = 1e12;
  std::vector<double> outlet;  // the last node's discharge after every step
  while (network.current_time < 2.4e5) {
    network.evaluate_time_step();
    network.compute_one_time_step();
    outlet.push_back(stem.back()->unknowns(3).start_value);
  }
  ASSERT_GT(outlet.size(), 1000u);
  // Over the last 400 steps: a swing of several m3/s about the inflow, whose deviations
  // change sign every second step and come back every fourth.
  const std::vector<double> last(outlet.end() - 400, outlet.end());
  const auto [low, high] = std::minmax_element(last.begin(), last.end());
  EXPECT_LT(*low, discharge - 1.5);
  EXPECT_GT(*high, discharge + 1.5);
  double lag2 = 0.0, lag4 = 0.0, power = 0.0;
  for (size_t k = 0; k + 4 < last.size(); ++k) {
    const double d = last[k] - discharge;
    power += d * d;
    lag2 += d * (last[k + 2] - discharge);
    lag4 += d * (last[k + 4] - discharge);
  }
  EXPECT_LT(lag2, -0.5 * power);
  EXPECT_GT(lag4, 0.5 * power);
  // A wave of two cells' length on the cells above the outlet; the upper half of the stem
  // keeps its steady discharge.
  for (size_t k = 33; k + 1 < 39; ++k)
    EXPECT_LT((stem[k]->unknowns(3).start_value - discharge) *
                  (stem[k + 1]->unknowns(3).start_value - discharge),
              0.0)
        << stem[k]->x;
  for (size_t k = 0; k < 20; ++k)
    EXPECT_TRUE(test::close(stem[k]->unknowns(3).start_value, discharge, 1e-3, 0.0)) << stem[k]->x;
}

INSTANTIATE_TEST_SUITE_P(River1dProblems, OutletWave,
                         ::testing::Values(OutletWaveCase{"y_outlet_wave", true, 0.04},
                                           OutletWaveCase{"stem_outlet_wave", false,
                                                          0.0007 * 50.0}),
                         [](const auto& info) {
                           return std::string(info.param.confluence ? "Confluence" : "OneReach");
                         });

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Two reaches meeting at (40, 0), 2 m wide: the main reach between (100, 0) and (40, 0) in 6
// cells, its bed 0 m at (100, 0) and 0.3 m at the junction, and the tributary between
// (40, 30) and (40, 0) in 3 cells on a bed of 0.3 m; 1 m of water on the main reach's three
// cells beyond x = 70, the rest dry, both free ends closed. Each reach may be drawn either
// way: the network is the same, and so must be its run.
test::RiverFolder two_reach_network(const std::string& name, bool main_from_junction,
                                    bool tributary_from_junction, int32_t stages) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  f.reaches = {main_from_junction ? test::straight_reach(40, 0, 0.3, 100, 0, 0.0, 6)
                                  : test::straight_reach(100, 0, 0.0, 40, 0, 0.3, 6),
               tributary_from_junction ? test::straight_reach(40, 0, 0.3, 40, 30, 0.3, 3)
                                       : test::straight_reach(40, 30, 0.3, 40, 0, 0.3, 3)};
  f.write_skeleton();
  f.write_uniform(".width", 2.0);
  f.write_uniform(".rough", 0.02);
  f.write_uniform(".qini", 0.0);
  f.write_values(".hini", [](int32_t reach, int32_t, double x, double) {
    return reach == 1 && x > 70.0 ? 1.0 : 0.0;
  });
  f.write_parameters(test::run_parameters(1e9, 1e12, stages, 0.5, 10000));
  // Both free ends closed, at the first or the last vertex as the reach is drawn.
  f.write_conditions({{1, main_from_junction ? -1 : 1, 99, 0.0}, {2, tributary_from_junction ? -1 : 1, 99, 0.0}});
  return f;
}

// The dry tributary is wetted through the junction a few steps into the run: its end node
// joins the computed nodes and the border into its reach, never listed before, enters the
// computed borders and becomes a wall. That border had no flux components, nor had the wall
// copied from it, and the first stage that wrote its mass flux read outside them.
TEST(River1dProblems, TwoReachNetworkRunsWhicheverWayItsReachesAreDrawn) {
  test::RiverThreads t(1);
  ConsoleCapture quiet;
  for (const int32_t kind : {network_kind_pure_water, network_kind_wet_and_dry})
    for (const int32_t stages : {1, 2}) {
      // The depths at the end of each drawing, by the place of their node (in mm).
      using Place = std::pair<long, long>;
      std::vector<std::map<Place, double>> ends;
      for (const bool main_from_junction : {false, true})
        for (const bool tributary_from_junction : {false, true}) {
          SCOPED_TRACE(testing::Message() << "kind " << kind << " stages " << stages << " main from junction "
                                          << main_from_junction << " tributary from junction "
                                          << tributary_from_junction);
          test::RiverFolder f = two_reach_network("drawn" + std::to_string(kind) + std::to_string(stages) +
                                                      std::to_string(main_from_junction) +
                                                      std::to_string(tributary_from_junction),
                                                  main_from_junction, tributary_from_junction, stages);
          const std::unique_ptr<NETWORK_1D_FV_PW> made = create_network_by_kind_1d(kind);
          NETWORK_1D_FV_PW& network = *made;
          network.set_simulation_paths(f.folder.string() + "/", f.name);
          try {
            network.read_skeleton_vecz_1d();
            ASSERT_EQ(network.nb_junctions, 1);
            const double initial = volume(network);
            EXPECT_TRUE(test::close(initial, 2.0 * 30.0 * 1.0, 1e-12, 0.0)) << initial;
            network.compute_model_1d_fv();
            EXPECT_EQ(network.iteration, 10000);
            // Closed at both free ends: the water is only moved.
            EXPECT_TRUE(test::close(volume(network), initial, 0.0, 1e-12)) << volume(network) - initial;
          } catch (const ProcessStop& e) {
            ADD_FAILURE() << e.message();
          }
          network.close_simulation_logs();
          std::map<Place, double> depths;
          for (int32_t i = 1; i <= network.node_count; ++i)
            depths[{std::lround(1e3 * network.nodes(i)->x), std::lround(1e3 * network.nodes(i)->y)}] =
                *network.nodes(i)->section_values(2);
          ends.push_back(depths);
        }
      SCOPED_TRACE(testing::Message() << "kind " << kind << " stages " << stages);
      ASSERT_EQ(ends.size(), 4u);
      ASSERT_EQ(ends[0].size(), 9u);
      // The water reached the tributary through the junction.
      EXPECT_GT(ends[0].at({40000, 25000}), 0.0);
      for (size_t d = 1; d < ends.size(); ++d) {
        ASSERT_EQ(ends[d].size(), ends[0].size()) << d;
        for (const auto& [place, depth] : ends[0]) {
          ASSERT_EQ(ends[d].count(place), 1u) << d << " " << place.first << " " << place.second;
          EXPECT_TRUE(test::close(ends[d].at(place), depth, 1e-12, 1e-10))
              << d << " at " << place.first << " " << place.second << ": " << ends[d].at(place) << " " << depth;
        }
      }
    }
}

}  // namespace
}  // namespace nolt
