// Structures, sources and flood waves of river networks against their laws.
//
// - Point sources: water brought into single nodes (a zone of the constant law q = c2) is
//   what the network gains, V(end) - V(start) = sum over stages of w dt Q_source less what
//   left through the outer borders, to 1e-10 of the volume given over 10^4 steps: into wet
//   and dry reaches, beside and away from a junction, on the plain and the wet-and-dry step.
// - Level-held outlets (the mobile dam, kind 127, and the plain level, kind 2) that follow a
//   level series rising above the reach and falling back: while the held level stands above
//   the water the outlet passes nothing inwards (the reach fills from its source alone), and
//   once it falls the reach drains to the through-flow; the volume balance holds over the
//   10^4 steps and the outflow settles on the inflow without an oscillation that grows.
// - A flood wave: a small hump on the uniform flow of a long wide rectangle travels, as a
//   kinematic wave, at c = dQ/dA, 5/3 of the mean velocity for a wide rectangle (Manning),
//   and its crest falls monotonically as it travels (the diffusion of the dynamic wave and
//   of the scheme; the kinematic wave alone would keep it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "balanced_reach.hpp"
#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using WETDRY_REACH = BALANCED_NETWORK<NETWORK_1D_FV_PW_WETANDDRY>;

std::string number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// The node of the network nearest to (x, y).
NODE_1D_FV* node_near(const NETWORK_1D_FV_PW& network, double x, double y) {
  NODE_1D_FV* best = nullptr;
  double d = 1e300;
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV* n = network.nodes(i).get();
    const double e = std::hypot(n->x - x, n->y - y);
    if (e < d) {
      d = e;
      best = n;
    }
  }
  return best;
}

struct Source {
  double x, y, q;
};

struct SourceCase {
  const char* name;
  std::vector<test::Reach> reaches;
  std::function<double(int32_t, int32_t, double, double)> depth;  // start depth by (reach, segment, x, y)
  std::vector<std::tuple<int32_t, int32_t, int32_t, double>> conditions;
  std::vector<Source> sources;
};

template <class NETWORK>
void expect_sources_balance(const SourceCase& c, int32_t steps) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / (std::string("sources_") + c.name);
  f.reaches = c.reaches;
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, steps));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", c.depth);
  f.write_uniform(".qini", 0.0);
  f.write_conditions(c.conditions);
  ConsoleCapture quiet;
  auto network = test::read_folder_network<NETWORK>(f);
  std::vector<std::pair<NODE_1D_FV*, double>> fed;
  for (const Source& s : c.sources) {
    fed.push_back({node_near(*network, s.x, s.y), s.q});
    network->inflow += s.q;
  }
  test::feed_nodes(*network, fed);
  // The zones take part in the computed lists as a description's zones do.
  network->find_computed_nodes_and_borders_1d();
  network->prepare_time_loop();
  const double start = network->volume();
  const double cleared_start = network->cleared_volume_1d();
  network->run_time_loop();
  EXPECT_EQ(network->iteration, steps);
  const double end = network->volume();
  const double given = network->volume_in;
  // The films the dry rule cleared at the fronts on the dry beds.
  const double cleared = network->cleared_volume_1d() - cleared_start;
  ASSERT_GT(given, 0.0);
  EXPECT_NEAR((end - start) - (network->volume_in - network->volume_out - cleared), 0.0, 1e-10 * given)
      << "start " << start << ", end " << end << ", in " << network->volume_in << ", out "
      << network->volume_out << ", cleared " << cleared;
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const double a = network->nodes(i)->unknowns(2).start_value;
    EXPECT_TRUE(std::isfinite(a) && a >= 0.0) << "node " << i << " area " << a;
  }
}

std::vector<SourceCase> source_cases() {
  using test::straight_reach;
  const auto still = [](double h) { return [h](int32_t, int32_t, double, double) { return h; }; };
  // Water on the lower half of a reach only.
  const auto lower_half = [](int32_t, int32_t, double x, double) { return x > 500.0 ? 0.5 : 0.0; };
  // Water in the reach below a confluence only.
  const auto lower_reach = [](int32_t reach, int32_t, double, double) { return reach == 3 ? 0.4 : 0.0; };
  return {
      {"wet_closed", {straight_reach(0, 0, 10.0, 1000, 0, 9.0, 20)}, still(0.8), {{1, 1, 99, 0.0}, {1, -1, 99, 0.0}},
       {{525, 0, 2.0}, {75, 0, 0.5}}},
      {"wet_outlet", {straight_reach(0, 0, 10.0, 1000, 0, 9.0, 20)}, still(0.8), {{1, 1, 99, 0.0}, {1, -1, 5, 0.0}},
       {{525, 0, 2.0}}},
      {"dry_upper_half", {straight_reach(0, 0, 10.0, 1000, 0, 9.0, 20)}, lower_half,
       {{1, 1, 99, 0.0}, {1, -1, 99, 0.0}}, {{125, 0, 1.0}}},
      {"dry_upper_half_small", {straight_reach(0, 0, 10.0, 1000, 0, 9.0, 20)}, lower_half,
       {{1, 1, 99, 0.0}, {1, -1, 99, 0.0}}, {{125, 0, 1e-4}, {25, 0, 1e-3}}},
      {"dry_upper_half_outlet", {straight_reach(0, 0, 10.0, 1000, 0, 9.0, 20)}, lower_half,
       {{1, 1, 99, 0.0}, {1, -1, 5, 0.0}}, {{25, 0, 0.5}}},
      // A confluence at (500, 0): two upper reaches into one lower reach.
      {"junction_wet",
       {straight_reach(0, 300, 11.0, 500, 0, 10.0, 10), straight_reach(0, -300, 11.0, 500, 0, 10.0, 10),
        straight_reach(500, 0, 10.0, 1000, 0, 9.5, 10)},
       still(0.7), {{1, 1, 99, 0.0}, {2, 1, 99, 0.0}, {3, -1, 99, 0.0}}, {{490, 6, 1.5}, {510, 0, 0.5}}},
      {"junction_dry",
       {straight_reach(0, 300, 11.0, 500, 0, 10.0, 10), straight_reach(0, -300, 11.0, 500, 0, 10.0, 10),
        straight_reach(500, 0, 10.0, 1000, 0, 9.5, 10)},
       lower_reach, {{1, 1, 99, 0.0}, {2, 1, 99, 0.0}, {3, -1, 5, 0.0}}, {{490, 6, 1.0}}},
      {"junction_dry_far",
       {straight_reach(0, 300, 11.0, 500, 0, 10.0, 10), straight_reach(0, -300, 11.0, 500, 0, 10.0, 10),
        straight_reach(500, 0, 10.0, 1000, 0, 9.5, 10)},
       lower_reach, {{1, 1, 99, 0.0}, {2, 1, 99, 0.0}, {3, -1, 99, 0.0}}, {{975, 0, 1e-3}}},
      {"junction_dry_upper",
       {straight_reach(0, 300, 11.0, 500, 0, 10.0, 10), straight_reach(0, -300, 11.0, 500, 0, 10.0, 10),
        straight_reach(500, 0, 10.0, 1000, 0, 9.5, 10)},
       lower_reach, {{1, 1, 99, 0.0}, {2, 1, 99, 0.0}, {3, -1, 99, 0.0}}, {{25, 285, 0.4}, {25, -285, 0.2}}},
  };
}

TEST(River1dStructures, PointSourcesGiveTheirVolumeOnThePlainStep) {
  // Into dry reaches too: the nodes the zones take in dry step on their lateral water alone in
  // their first step, as on the wet-and-dry step (they read the fluxes of borders never made).
  for (const SourceCase& c : source_cases()) {
    SCOPED_TRACE(c.name);
    test::RiverThreads t(2);
    expect_sources_balance<BALANCED_REACH>(c, 10000);
  }
}

TEST(River1dStructures, PointSourcesGiveTheirVolumeOnTheWetAndDryStep) {
  for (const SourceCase& c : source_cases()) {
    SCOPED_TRACE(c.name);
    test::RiverThreads t(2);
    expect_sources_balance<WETDRY_REACH>(c, 10000);
  }
}


// The outer border at the last vertex of the only reach, and its node.
BORDER_FV_1D* outlet_border(const NETWORK_1D_FV_PW& network) {
  for (int32_t b = 1; b <= network.borders.size(); ++b) {
    BORDER_FV_1D* border = network.borders(b).get();
    if (border != nullptr && border->control_code != 0 && border->first_node != nullptr &&
        border->first_node->second_border == border)
      return border;
  }
  return nullptr;
}

// A 2 km reach of slope 1e-3 in 40 cells (10 m rectangle, Manning 0.03) fed with 5 m3/s at its
// head, its outlet holding a level that rises 1.5 m above the water, stays there and falls back
// below the normal depth: the mobile dam (kind 127) moved by its host between runs of steps,
// and the level series (kind 21). The reach keeps what came in less what went out over the
// run; while the level stands above the water the reach rises behind it, and after it falls
// the reach drains to the through-flow: every node's discharge 5 m3/s, the outflow's swing
// shrinking run after run.
TEST(River1dStructures, ALevelHeldOutletRisesAboveTheReachAndFallsBack) {
  constexpr double q = 5.0, slope = 1e-3, length = 2000.0, width = 10.0, manning = 0.03;
  const double hn = normal_depth(q, width, manning, slope);
  const double bed = 10.0 - slope * length;  // of the outlet vertex
  struct Case {
    int kind;
    const char* name;
  };
  for (const Case c : {Case{127, "mobile_dam"}, Case{21, "level_series"}}) {
    SCOPED_TRACE(c.name);
    test::RiverThreads t(2);
    test::RiverFolder f;
    f.folder = test::temp_dir() / (std::string("held_outlet_") + c.name);
    f.reaches = {test::straight_reach(0, 0, 10.0, length, 0, bed, 40)};
    f.write_skeleton();
    f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, 100000000));
    f.write_uniform(".width", width);
    f.write_uniform(".rough", manning);
    f.write_uniform(".hini", hn);
    f.write_uniform(".qini", q);
    // Levels: the normal depth, then 1.5 m above it from 2000 s, back below it from 8000 s.
    const double low = bed + 0.5 * hn, high = bed + hn + 1.5;
    f.write(".evolcl", "4\n0 " + number(bed + hn) + "\n2000 " + number(high) + "\n8000 " + number(high) +
                           "\n8001 " + number(low) + "\n");
    f.write_conditions({{1, 1, 3, q}, {1, -1, c.kind, c.kind == 127 ? bed + hn : 0.0}});
    ConsoleCapture quiet;
    auto network = test::read_folder_network<BALANCED_REACH>(f);
    network->prepare_time_loop();
    BORDER_FV_1D* outlet = outlet_border(*network);
    ASSERT_NE(outlet, nullptr);
    const double start = network->volume();
    // The runs: to 2000 s at the first level, the rise to 8000 s, then eight runs of 5000 s
    // below; the host moves the dam at their starts.
    std::vector<double> swing;  // the largest |outflow - q| of each run after the fall
    const auto run_to = [&](double end, double dam) {
      if (c.kind == 127) outlet->extra_values(1) = dam;
      network->end_time = end;
      double largest = 0.0;
      while (network->current_time < end - 1e-9) {
        network->max_iteration = network->iteration + 1;
        network->run_time_loop();
        largest = std::max(largest, std::fabs(outlet->work_values(1) - q));
      }
      return largest;
    };
    run_to(2000.0, bed + hn);
    // The rise: the series climbs over 6000 s; the dam stands at the high level at once.
    run_to(8000.0, high);
    EXPECT_GT(outlet->first_node->unknowns(1).start_value + *outlet->first_node->section_values(2), bed + hn + 0.5);
    for (int k = 1; k <= 8; ++k) swing.push_back(run_to(8000.0 + 5000.0 * k, low));
    const double end = network->volume();
    EXPECT_NEAR((end - start) - (network->volume_in - network->volume_out), 0.0, 1e-10 * network->volume_in)
        << "start " << start << ", end " << end << ", in " << network->volume_in << ", out " << network->volume_out;
    for (size_t k = 1; k < swing.size(); ++k) EXPECT_LE(swing[k], swing[k - 1] + 1e-12) << "run " << k;
    EXPECT_LT(swing.back(), 1e-6 * q);
    for (int32_t i = 1; i <= network->node_count; ++i)
      EXPECT_NEAR(network->nodes(i)->unknowns(3).start_value, q, 1e-6 * q) << "node " << i;
  }
}

// A flood wave: a hump of 5 % of the depth on the uniform flow of a 20 km reach of a 200 m
// wide rectangle (slope 1e-3, Manning 0.03), its discharge on the Manning curve, travels at
// the kinematic celerity dQ/dA of the uniform flow, about 5/3 of the mean velocity: the
// centroid of the excess area moves at that speed over 6000 s, and the crest falls as it goes.
TEST(River1dStructures, AFloodWaveTravelsAtTheKinematicCelerity) {
  constexpr double width = 200.0, manning = 0.03, slope = 1e-3, length = 20000.0, h0 = 1.0, cell = 50.0;
  const double q0 = manning_discharge(h0, width, manning, slope);
  const double v0 = q0 / (width * h0);
  const double dh = 1e-6;
  const double celerity =
      (manning_discharge(h0 + dh, width, manning, slope) - manning_discharge(h0 - dh, width, manning, slope)) /
      (2.0 * dh * width);
  // The wide rectangle's 5/3 of the velocity, within the width's share of the perimeter.
  EXPECT_NEAR(celerity / v0, 5.0 / 3.0, 0.02);
  test::RiverThreads t(2);
  // The reach with the hump and without it: the excess of the one over the other is the wave,
  // free of the outlet's layer and of the uniform flow's own small departures from h0.
  const auto reach = [&](const char* name, double hump) {
    test::RiverFolder f;
    f.folder = test::temp_dir() / name;
    const auto cells = static_cast<int32_t>(length / cell);
    f.reaches = {test::straight_reach(0, 0, 30.0, length, 0, 30.0 - slope * length, cells)};
    f.write_skeleton();
    f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, 100000000));
    f.write_uniform(".width", width);
    f.write_uniform(".rough", manning);
    const auto depth = [=](double x) { return h0 * (1.0 + hump * std::exp(-std::pow((x - 3000.0) / 600.0, 2))); };
    f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return depth(x); });
    f.write_values(".qini", [&](int32_t, int32_t, double x, double) {
      return manning_discharge(depth(x), width, manning, slope);
    });
    f.write_conditions({{1, 1, 3, q0}, {1, -1, 1, h0}});
    ConsoleCapture quiet;
    auto network = test::read_folder_network<BALANCED_REACH>(f);
    network->prepare_time_loop();
    return network;
  };
  auto wave = reach("flood_wave", 0.05);
  auto base = reach("flood_base", 0.0);
  const auto centroid_and_crest = [&]() {
    double m = 0.0, mx = 0.0, crest = 0.0;
    for (int32_t i = 1; i <= wave->node_count; ++i) {
      const NODE_1D_FV& n = *wave->nodes(i);
      const double e = n.unknowns(2).start_value - base->nodes(i)->unknowns(2).start_value;
      m += e * n.length;
      mx += e * n.length * n.x;
      crest = std::max(crest, e / width);
    }
    return std::pair<double, double>{mx / m, crest};
  };
  std::vector<double> times, centroids, crests;
  for (int k = 0; k <= 6; ++k) {
    if (k > 0) {
      ConsoleCapture quiet;
      for (auto* n : {wave.get(), base.get()}) {
        n->end_time = 1000.0 * k;
        n->run_time_loop();
      }
    }
    const auto [x, crest] = centroid_and_crest();
    times.push_back(wave->current_time);
    centroids.push_back(x);
    crests.push_back(crest);
  }
  // The speed over each 1000 s, and over the whole run, against the kinematic celerity.
  for (size_t k = 1; k < times.size(); ++k) {
    const double speed = (centroids[k] - centroids[k - 1]) / (times[k] - times[k - 1]);
    EXPECT_NEAR(speed / celerity, 1.0, 0.03) << "from " << times[k - 1] << " s: " << speed << " m/s";
    EXPECT_LT(crests[k], crests[k - 1]) << "at " << times[k] << " s";
  }
  const double mean = (centroids.back() - centroids.front()) / (times.back() - times.front());
  EXPECT_NEAR(mean / celerity, 1.0, 0.02) << mean << " m/s against " << celerity << " m/s, 5/3 V = " << 5.0 / 3.0 * v0;
}

// The weir overflow of a variable zone (law 2) over five nodes in the middle of a fed reach:
// at the steady state each node spills c2 sqrt(2 g (z + h - c1)^3) per metre, or 99 % of its
// discharge per metre where that is less, and the outlet passes what the head brought in less
// what the crest spilled; the crest above the water spills nothing.
TEST(River1dStructures, AWeirOverflowSpillsByItsLawAtTheSteadyState) {
  constexpr double q = 5.0, slope = 1e-3, length = 1000.0, width = 10.0, manning = 0.03;
  const double hn = normal_depth(q, width, manning, slope);
  struct Case {
    double crest;  // above the bed of each node, in normal depths
    double c2;
  };
  for (const Case c : {Case{0.8, 0.05}, Case{0.5, 0.02}, Case{0.2, 5.0}, Case{1.5, 0.05}}) {
    SCOPED_TRACE("crest " + number(c.crest) + " hn, c2 " + number(c.c2));
    test::RiverThreads t(2);
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("weir_" + number(c.crest) + "_" + number(c.c2));
    f.reaches = {test::straight_reach(0, 0, 10.0, length, 0, 10.0 - slope * length, 20)};
    f.write_skeleton();
    f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, 20000));
    f.write_uniform(".width", width);
    f.write_uniform(".rough", manning);
    f.write_uniform(".hini", hn);
    f.write_uniform(".qini", q);
    f.write_conditions({{1, 1, 3, q}, {1, -1, 5, 0.0}});
    ConsoleCapture quiet;
    auto network = test::read_folder_network<BALANCED_REACH>(f);
    // One zone of law 2 over the nodes from 400 m to 650 m, its crest c1 at a level above
    // the bed of the middle node.
    NETWORK_1D_FV_PW& n = *network;
    std::vector<NODE_1D_FV*> zone_nodes;
    for (int32_t i = 1; i <= n.node_count; ++i)
      if (n.nodes(i)->x > 400.0 && n.nodes(i)->x < 650.0) zone_nodes.push_back(n.nodes(i).get());
    ASSERT_EQ(zone_nodes.size(), 5u);
    const double crest = (10.0 - slope * 525.0) + c.crest * hn;
    n.variable_infiltration_zones.allocate(1);
    VARIABLE_INFILTRATION_ZONE_1D& zone = n.variable_infiltration_zones(1);
    zone.network = &n;
    zone.node_count = 5;
    zone.nodes.allocate(5);
    for (int32_t k = 1; k <= 5; ++k) zone.nodes(k) = zone_nodes[static_cast<size_t>(k - 1)];
    zone.law = 2;
    zone.coefficients.allocate(3);
    zone.coefficients(1) = crest;
    zone.coefficients(2) = c.c2;
    zone.coefficients(3) = 0.0;
    zone.init_zone_volumes_1d();
    n.nb_variable_infiltration_zones = 1;
    n.find_computed_nodes_and_borders_1d();
    network->prepare_time_loop();
    network->run_time_loop();
    BORDER_FV_1D* outlet = outlet_border(n);
    ASSERT_NE(outlet, nullptr);
    double spilled = 0.0;
    for (NODE_1D_FV* node : zone_nodes) {
      const double level = node->unknowns(1).start_value + *node->section_values(2);
      const double law = level > crest ? c.c2 * std::sqrt(2.0 * 9.81 * std::pow(level - crest, 3)) : 0.0;
      const double cap = std::fabs(node->unknowns(3).start_value / node->length);
      const double expected = law > cap ? 0.99 * cap : law;
      EXPECT_NEAR(-node->source_terms(3), expected, 1e-9 * q / node->length) << "node at " << node->x;
      spilled += -node->source_terms(3) * node->length;
    }
    if (c.crest > 1.2) {
      EXPECT_EQ(spilled, 0.0);
    } else {
      EXPECT_GT(spilled, 0.1 * q);
    }
    // Steady: every node downstream of the zone carries q less the spill, the outlet too.
    EXPECT_NEAR(outlet->work_values(1), q - spilled, 1e-6 * q);
    for (int32_t i = 1; i <= n.node_count; ++i) {
      const double x = n.nodes(i)->x;
      if (x < 400.0 || x > 650.0) {
        EXPECT_NEAR(n.nodes(i)->unknowns(3).start_value, x < 400.0 ? q : q - spilled, 1e-6 * q) << "node at " << x;
      }
    }
  }
}

}  // namespace
}  // namespace nolt
