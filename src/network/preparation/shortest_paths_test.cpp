#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "network/preparation/network_graph_fixture.hpp"
#include "network/preparation/shortest_paths.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::GRAPH_LINK;

// Every chamber starts with `code` at each step, so that the unreached ones show.
void preset_codes(NETWORK_BERNOULLI& net, int32_t code) {
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    net.chamber(k).supply_source.allocate(std::max(net.used_step_count, 1));
    net.chamber(k).supply_source.fill(code);
  }
}

struct GRAPH_CASE {
  int32_t number = 0, chambers = 0, offset = 0;
  std::vector<int32_t> sources, expected;
  std::vector<GRAPH_LINK> links;
};

std::vector<GRAPH_CASE> read_cases(const std::string& path) {
  std::ifstream in(path);
  std::vector<GRAPH_CASE> cases;
  std::string word;
  while (in >> word) {
    GRAPH_CASE c;
    in >> c.number >> c.chambers >> c.offset >> word;
    for (int32_t k = 0, s = 0; k < 3 && in >> s; ++k) c.sources.push_back(s);
    int32_t n = 0;
    in >> word >> n;
    for (int32_t k = 0; k < n; ++k) {
      GRAPH_LINK l;
      in >> l.kind >> l.upstream >> l.downstream >> l.length;
      c.links.push_back(l);
    }
    in >> word;
    for (int32_t k = 0, e = 0; k < c.chambers && in >> e; ++k) c.expected.push_back(e);
    cases.push_back(c);
  }
  return cases;
}

// Nearest-source codes equal to networkx's Dijkstra lengths on the graph without the other
// sources (pumps 0.5, ties to the earlier source, unreached chambers keeping 99), over a
// fixed looped lattice with an offset of 12 and 100 random looped networks of 40 chambers.
TEST(NetworkShortestPaths, NearestSourcesMatchNetworkxOnLoopedNetworks) {
  const std::vector<GRAPH_CASE> cases = read_cases(NOLT_SHORTEST_PATH_CASES);
  ASSERT_EQ(cases.size(), 101u);
  for (const GRAPH_CASE& c : cases) {
    NETWORK_BERNOULLI net;
    test::build_graph_network(net, c.chambers, c.links, 2);
    preset_codes(net, 99);
    compute_shortest_paths(net, test::integer_list(c.sources), 1, c.offset);
    std::vector<int32_t> got, second_step;
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      got.push_back(net.chamber(k).supply_source(1));
      second_step.push_back(net.chamber(k).supply_source(2));
    }
    EXPECT_EQ(got, c.expected) << "case " << c.number;
    EXPECT_EQ(second_step, c.expected) << "case " << c.number;
  }
}

// 1 -(100)- 2 -(50)- 3 -pump- 4, and a valve 4 -(7)- 5.
std::vector<GRAPH_LINK> chain_links() {
  return {{'P', 1, 2, 100.0}, {'P', 2, 3, 50.0}, {'U', 3, 4, 0.0}, {'V', 4, 5, 7.0}};
}

TEST(NetworkShortestPaths, PathWeightsByOption) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 5, chain_links());
  net.pipes(1).path_weight = 3.0;
  net.pipes(2).path_weight = 4.0;
  net.valves(1).path_weight = 5.0;
  // Entries: pipes 1, 2; the pump as -1; the valve as pipe count + 1 = 3.
  const DYNAMIC_LIST_OF_INTEGER path = test::integer_list({1, 2, -1, 3});
  struct CASE {
    int32_t option;
    double weight;
  };
  for (const CASE& k : {CASE{1, 157.5}, CASE{2, 12.5}, CASE{3, 0.5}}) {
    EXPECT_EQ(compute_path_weight(net, path, k.option), k.weight) << k.option;
  }
  EXPECT_EQ(compute_path_weight(net, test::integer_list({1, 2, -1}), 1), 150.5);
}

TEST(NetworkShortestPaths, TiesSourcesAndLinkNumbers) {
  // Chamber 3 lies at 10 from both sources 1 and 5: it stays with the first listed source.
  // Source 5 is reached through chamber 4 from source 1 but keeps its own code, and the search
  // does not go through it to chamber 6.
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 7,
                            {{'P', 1, 2, 4.0}, {'P', 2, 3, 6.0}, {'P', 3, 4, 6.0},
                             {'P', 4, 5, 4.0}, {'P', 5, 6, 1.0}, {'V', 7, 7, 1.0}});
  preset_codes(net, 99);
  net.pipes(3).link_number = 42;
  net.valves(1).link_number = 42;
  net.weirs.allocate(1);
  net.weirs(1).link_number = 42;
  compute_shortest_paths(net, test::integer_list({1, 5}), 1, 0);
  std::vector<int32_t> got;
  for (int32_t k = 1; k <= 7; ++k) got.push_back(net.chamber(k).supply_source(1));
  EXPECT_EQ(got, (std::vector<int32_t>{-1, 1, 1, 2, -2, 2, 99}));
  EXPECT_EQ(net.pipes(3).link_number, 3);
  EXPECT_EQ(net.valves(1).link_number, 1);
  EXPECT_EQ(net.weirs(1).link_number, 42);  // not a link of the search
  // The marks are those of the last search: source 5 reaches 6 and 4 and, through 4, chamber 3,
  // which it does not take over (10 is not below 10); links 3, 4 and 5 were taken.
  std::vector<int32_t> marks;
  for (int32_t k = 1; k <= 7; ++k) marks.push_back(net.chamber(k).search_mark);
  EXPECT_EQ(marks, (std::vector<int32_t>{-1, -1, 0, 0, 0, 0, -1}));
  marks.clear();
  for (int32_t i = 1; i <= 5; ++i) marks.push_back(net.pipes(i).search_mark);
  marks.push_back(net.valves(1).search_mark);
  EXPECT_EQ(marks, (std::vector<int32_t>{-1, -1, 0, 0, 0, -1}));

  // Under an option that weighs pipes nothing, the first source takes its whole pump-free part.
  preset_codes(net, 99);
  compute_shortest_paths(net, test::integer_list({1, 6}), 7, 0);
  got.clear();
  for (int32_t k = 1; k <= 7; ++k) got.push_back(net.chamber(k).supply_source(1));
  EXPECT_EQ(got, (std::vector<int32_t>{-1, 1, 1, 1, 1, -2, 99}));

  // An empty source list changes no code; the links are numbered all the same.
  preset_codes(net, 5);
  net.pipes(2).link_number = 42;
  net.valves(1).link_number = 42;
  compute_shortest_paths(net, test::integer_list({}), 1, 0);
  for (int32_t k = 1; k <= 7; ++k) EXPECT_EQ(net.chamber(k).supply_source(1), 5);
  EXPECT_EQ(net.pipes(2).link_number, 2);
  EXPECT_EQ(net.valves(1).link_number, 1);

  // A source that is no chamber stops and leaves every code as it was.
  for (const int32_t bad : {0, 8, -3}) {
    EXPECT_THROW(compute_shortest_paths(net, test::integer_list({1, bad}), 1, 0), ProcessStop)
        << bad;
    for (int32_t k = 1; k <= 7; ++k) EXPECT_EQ(net.chamber(k).supply_source(1), 5) << bad;
  }
}

// Head-loss weights: every link is evaluated at the mean absolute discharge over all pipes,
// valves and steps.
TEST(NetworkShortestPaths, HeadLossWeightsUseTheNetworkMeanDischarge) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 3, {{'P', 1, 2, 100.0}, {'P', 2, 3, 300.0}, {'V', 3, 1, 2.0}},
                            2);
  const double q[3][2] = {{0.01, -0.03}, {0.02, 0.02}, {-0.03, 0.01}};
  for (int32_t t = 1; t <= 2; ++t) {
    net.pipes(1).discharge(t) = q[0][t - 1];
    net.pipes(2).discharge(t) = q[1][t - 1];
    net.valves(1).discharge(t) = q[2][t - 1];
  }
  // The graph leaves the valve's section unset: give it that of its diameter, or its weight
  // would be infinite whatever the formula.
  net.valves(1).area = 0.25 * 3.141592653589793 * net.valves(1).diameter * net.valves(1).diameter;
  ASSERT_GT(net.valves(1).area, 0.0);
  // (0.06 / 3 + 0.06 / 3) / 2
  const double mean = compute_head_loss_weights(net);
  EXPECT_TRUE(test::close(mean, 0.02, 1e-15, 1e-12));
  const double lambda = net.pipes(1).compute_pipe_friction_coefficient(0.02);
  EXPECT_GT(lambda, 0.0);
  EXPECT_TRUE(test::close(net.pipes(1).path_weight, lambda * 100.0 / std::pow(0.2, 5), 0, 1e-12));
  // The fifth power is an integer power, d (d^2)^2, which for 0.2 differs from pow(0.2, 5) in
  // its last bit: equal weights of two sources must stay equal to the bit.
  ASSERT_EQ(net.pipes(1).diameter, 0.2);
  EXPECT_EQ(net.pipes(1).path_weight, lambda * 100.0 / (0.2 * ((0.2 * 0.2) * (0.2 * 0.2))));
  // Same diameter and roughness: the weights stand as the lengths.
  EXPECT_TRUE(test::close(net.pipes(2).path_weight, 3.0 * net.pipes(1).path_weight, 0, 1e-12));
  VALVE& v = net.valves(1);
  const double lv = v.compute_pipe_friction_coefficient(0.02);
  EXPECT_TRUE(test::close(v.path_weight, lv * 2.0 / v.diameter * 0.02 * 0.02 / (v.area * v.area),
                          0, 1e-12));
  EXPECT_TRUE(std::isfinite(v.path_weight));
  // Option 2 then gives chamber 2 to source 3 only when its weight is strictly lower.
  preset_codes(net, 99);
  compute_shortest_paths(net, test::integer_list({1, 3}), 2, 0);
  const int32_t nearer = net.pipes(1).path_weight < net.pipes(2).path_weight ? 1 : 2;
  EXPECT_EQ(net.chamber(2).supply_source(1), nearer);
}

// A source writes -(offset + k) whatever that number is: with the offset -1 the first source's
// code is 0, which replaces the code the chamber held, and the second's is -1.
TEST(NetworkShortestPaths, SourceCodeOfZeroIsWritten) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 4, {{'P', 1, 2, 1.0}, {'P', 3, 4, 1.0}});
  preset_codes(net, 99);
  compute_shortest_paths(net, test::integer_list({1, 3}), 1, -1);
  std::vector<int32_t> got;
  for (int32_t k = 1; k <= 4; ++k) got.push_back(net.chamber(k).supply_source(1));
  EXPECT_EQ(got, (std::vector<int32_t>{0, 1, -1, 2}));
}

// The valve weight squares the mean discharge before it multiplies: lambda L / D Q^2 / A^2 with
// Q^2 = Q Q, so that equal valves of two sources keep equal weights to the bit.
TEST(NetworkShortestPaths, ValveHeadLossWeightSquaresTheMeanFirst) {
  for (const double q : {0.0114, 0.0142, 0.0149, 0.0233, 0.0371}) {
    NETWORK_BERNOULLI net;
    test::build_graph_network(net, 2, {{'V', 1, 2, 2.0}}, 1);
    net.valves(1).discharge(1) = q;
    net.valves(1).area = 0.0314159;
    const double mean = compute_head_loss_weights(net);
    ASSERT_EQ(mean, q);
    VALVE& v = net.valves(1);
    const double lv = v.compute_pipe_friction_coefficient(mean);
    EXPECT_EQ(v.path_weight, lv * 2.0 / v.diameter * (mean * mean) / (v.area * v.area)) << q;
  }
}

}  // namespace
}  // namespace nolt
