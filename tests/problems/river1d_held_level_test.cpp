// Still water below a level that a node holds: the node's imposed area lets water into the
// reach until the reach stands at the held level, and the reach then rests there.
//
// A reach closed at both ends, started at rest at a level below the one its end node holds
// (the lower part of its bed wet only, in some rows), fills: at the end every node stands at
// the held level and the water is at rest, the level moves no more over the last fifth of the
// run, the volume is that of the held level over the bed and the volume the reach gained is
// what the held node passed to its neighbour and kept, over runs of 10^4 to 10^5 steps, on
// the plain and the wet-and-dry step, across reach lengths, slopes, rises and either end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "balanced_reach.hpp"
#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

struct HeldCase {
  double length;
  int32_t cells;
  double slope;  // of the bed, falling from 10 m towards the reach's last vertex
  double lake;   // the start level
  double held;   // the level the end node holds
  bool first;    // the held node at the reach's first vertex, else at its last
  int32_t steps;
};

template <class NETWORK>
void expect_filled_and_at_rest(const HeldCase& c) {
  std::ostringstream tag;
  tag << "held_" << c.length << "_" << c.slope << "_" << c.lake << "_" << c.held
      << (c.first ? "_first" : "_last");
  SCOPED_TRACE(tag.str());
  test::RiverFolder f;
  f.folder = test::temp_dir() / tag.str();
  f.reaches = {test::straight_reach(0, 0, 10.0, c.length, 0, 10.0 - c.slope * c.length, c.cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.5, c.steps));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", [&](int32_t, int32_t, double x, double) {
    return std::max(0.0, c.lake - (10.0 - c.slope * x));
  });
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
  ConsoleCapture quiet;
  auto network = test::read_folder_network<NETWORK>(f);
  NODE_1D_FV* held = &network->node_of_segment(1, 1, c.first ? 1 : c.cells);
  // The held node's relation of the 10 m rectangle.
  held->boundary_kind = 2;
  held->imposed_value = c.held;
  held->relation = std::make_unique<TABULAR_VALUES>();
  held->relation->allocate_tabular_values(2, 3);
  held->relation->values(2, 1) = 20.0;
  held->relation->values(2, 2) = 200.0;
  held->relation->values(1, 3) = held->relation->values(2, 3) = 10.0;
  held->relation->select_tabular_abscissa_column(1);
  network->boundary_value_nodes.append_node_1d_fv(held);
  network->prepare_time_loop();
  const double start = network->volume();
  const double held_start = held->unknowns(2).start_value * held->length;
  double full = 0.0;  // the volume at the held level
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const NODE_1D_FV& n = *network->nodes(i);
    full += std::max(0.0, c.held - n.unknowns(1).start_value) * 10.0 * n.length;
  }
  double late = 0.0;
  int32_t settled = 0;
  const int32_t chunk = c.steps / 50;
  for (int32_t k = 1; k <= 50; ++k) {
    network->max_iteration = k * chunk;
    network->run_time_loop();
    double off = 0.0;
    for (int32_t i = 1; i <= network->node_count; ++i) {
      const NODE_1D_FV& n = *network->nodes(i);
      off = std::max(off, std::fabs(n.unknowns(1).start_value + *n.section_values(2) - c.held));
    }
    if (k > 40) late = std::max(late, off);
    if (off > 1e-12) settled = k * chunk;
  }
  ASSERT_EQ(network->iteration, c.steps);
  EXPECT_LT(late, 1e-12) << "the level moves over the run's last fifth (settled at step " << settled
                         << ")";
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const NODE_1D_FV& n = *network->nodes(i);
    EXPECT_LT(std::fabs(n.unknowns(3).start_value / n.unknowns(2).start_value), 1e-12)
        << "node at x " << n.x;
  }
  const double end = network->volume();
  EXPECT_TRUE(test::close(end, full, 0.0, 1e-10)) << end - full;
  const double given = network->passed + held->unknowns(2).start_value * held->length - held_start;
  EXPECT_TRUE(test::close(end - start, given, 0.0, 1e-10)) << (end - start) - given;
  std::printf("%s: settled by step %d of %d\n", tag.str().c_str(), settled, c.steps);
}

std::vector<HeldCase> held_cases() {
  std::vector<HeldCase> cases;
  for (const auto& [length, cells] : {std::pair{500.0, 10}, std::pair{2000.0, 40}})
    for (double slope : {0.0, 1e-3})
      for (double rise : {0.3, 1.0})
        for (bool first : {false, true})
          // The longer reach's swell dies out over more steps.
          cases.push_back(
              {length, cells, slope, 11.0, 11.0 + rise, first, length > 1000.0 ? 40000 : 10000});
  // The upper part of the bed dry at the start, the held level above all of it.
  for (bool first : {false, true}) cases.push_back({1000.0, 20, 2e-3, 9.0, 10.5, first, 10000});
  // The long runs.
  cases.push_back({1000.0, 20, 5e-4, 11.0, 11.5, false, 100000});
  cases.push_back({1000.0, 20, 2e-3, 9.0, 10.5, true, 100000});
  return cases;
}

TEST(River1dHeldLevel, AReachFillsToTheLevelItsNodeHoldsAndRestsThereOnThePlainStep) {
  test::RiverThreads threads(1);
  for (const HeldCase& c : held_cases())
    expect_filled_and_at_rest<HELD_NETWORK<NETWORK_1D_FV_PW>>(c);
}

TEST(River1dHeldLevel, AReachFillsToTheLevelItsNodeHoldsAndRestsThereOnTheWetAndDryStep) {
  test::RiverThreads threads(1);
  for (const HeldCase& c : held_cases())
    expect_filled_and_at_rest<HELD_NETWORK<NETWORK_1D_FV_PW_WETANDDRY>>(c);
}

}  // namespace
}  // namespace nolt
