#include "network/preparation/alternative_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/import/simplification_fixture.hpp"
#include "network/preparation/consumer_groups.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ELEMENT_LAYOUT;

TEST(NetworkSimplification, DijkstraTakesTheShortestPathAndBreaksTiesToTheLowerElement) {
  // A square 0-1-3 / 0-2-3 of unit edges and a long diagonal 0-3 of length 2.5: both sides of
  // the square are 2 long; the side that arrives through element 6 wins over element 9,
  // whatever order the edges are listed in.
  std::vector<std::vector<PATH_EDGE>> g(4);
  const auto edge = [&](int a, int b, int e, double l) {
    g[static_cast<size_t>(a)].push_back({b, e, l});
    g[static_cast<size_t>(b)].push_back({a, e, l});
  };
  edge(0, 2, 2, 1.0);
  edge(2, 3, 9, 1.0);
  edge(0, 1, 5, 1.0);
  edge(1, 3, 6, 1.0);
  edge(0, 3, 1, 2.5);
  std::mt19937 rng(5);
  for (int shuffle = 0; shuffle < 10; ++shuffle) {
    const SHORTEST_PATH p = dijkstra_shortest_path(g, 0, 3);
    ASSERT_TRUE(p.found);
    EXPECT_DOUBLE_EQ(p.length, 2.0);
    EXPECT_EQ(p.elements, (std::vector<int32_t>{5, 6}));
    for (auto& adjacent : g) std::shuffle(adjacent.begin(), adjacent.end(), rng);
  }
  // The three loopless paths in ascending length, then nothing more.
  const std::vector<SHORTEST_PATH> all = shortest_loopless_paths(g, 0, 3, 5);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].elements, (std::vector<int32_t>{2, 9}));
  EXPECT_EQ(all[2].elements, (std::vector<int32_t>{1}));
  // Excluded elements and unreachable targets.
  EXPECT_EQ(dijkstra_shortest_path(g, 0, 3, {5, 2}).elements, (std::vector<int32_t>{1}));
  EXPECT_FALSE(dijkstra_shortest_path(g, 0, 3, {5, 2, 1}).found);
}

// Pipe X from S (0, 0) to T (1, 0), and three routes from S to T: A and B of length 100,
// C of length 200. A lead pipe R brings the source to S.
std::vector<ELEMENT_LAYOUT> three_routes() {
  return {{"R", -1.0, -3.0, 0.0, -3.0, "0.3", 5.0},  {"R2", 0.0, -3.0, 0.0, -1.0, "0.3", 5.0},
          {"A1", 0.0, 0.0, 0.0, 1.0, "0.2", 30.0},   {"A2", 0.0, 1.0, 1.0, 1.0, "0.2", 40.0},
          {"A3", 1.0, 1.0, 1.0, 0.0, "0.2", 30.0},   {"B1", 0.0, 0.0, 0.0, -1.0, "0.2", 50.0},
          {"B2", 0.0, -1.0, 1.0, -1.0, "0.2", 20.0}, {"B3", 1.0, -1.0, 1.0, 0.0, "0.2", 30.0},
          {"C1", 0.0, 0.0, -1.0, 0.0, "0.2", 40.0},  {"C2", -1.0, 0.0, -1.0, 2.0, "0.2", 40.0},
          {"C3", -1.0, 2.0, 2.0, 2.0, "0.2", 40.0},  {"C4", 2.0, 2.0, 2.0, 0.0, "0.2", 40.0},
          {"C5", 2.0, 0.0, 1.0, 0.0, "0.2", 40.0},   {"X", 0.0, 0.0, 1.0, 0.0, "0.2", 10.0}};
}

void name_pipes(NETWORK_BERNOULLI& n, const std::vector<ELEMENT_LAYOUT>& pipes) {
  n.pipes.allocate(static_cast<int32_t>(pipes.size()));
  n.pipe_count = static_cast<int32_t>(pipes.size());
  for (size_t i = 0; i < pipes.size(); ++i)
    n.pipes(static_cast<int32_t>(i) + 1).name = pipes[i].name;
}

DYNAMIC_LIST_OF_CHARACTER removed(const char* name) {
  DYNAMIC_LIST_OF_CHARACTER t;
  const int32_t widths[] = {255};
  t.init_list_of_character(widths);
  t.add_text_to_list_of_character("earlier");
  t.add_text_to_list_of_character(name);
  return t;
}

TEST(NetworkSimplification, RemovedPipeVolumeGoesOverTheShortestAlternativePaths) {
  // V = 40 over the paths of lengths 100, 100 and 200: shares 30, 30 and 20. X itself is
  // raised by 100000; the ranks come out in ascending volume.
  const std::vector<ELEMENT_LAYOUT> pipes = three_routes();
  TREE_ZONES set;
  test::make_network_vectors(set, pipes, {{-1.0, -3.0, "Src", true}});
  NETWORK_BERNOULLI network;
  name_pipes(network, pipes);
  const int32_t n = network.pipe_count;  // X is pipe n
  Array1<double> volumes(n);
  Array1<int32_t> order(n);
  for (int32_t i = 1; i <= n; ++i) {
    volumes(i) = i < n ? i : 40.0;
    order(i) = i;
  }
  DYNAMIC_LIST_OF_GROUP parameters;
  parameters.init_parameter_groups();
  JUNCTION_EXTRA_DATA data;
  remove_element_for_simplification(parameters, set, network, data, removed("X"), volumes, order,
                                    n);
  EXPECT_FALSE(test::element_named(set, "X").vector->in_use);
  std::vector<double> by_pipe(static_cast<size_t>(n) + 1);
  for (int32_t i = 1; i <= n; ++i) by_pipe[static_cast<size_t>(order(i))] = volumes(i);
  for (int32_t p = 1; p <= n; ++p) {
    const std::string& name = pipes[static_cast<size_t>(p - 1)].name;
    const double added = name[0] == 'A' || name[0] == 'B' ? 30.0 : name[0] == 'C' ? 20.0 : 0.0;
    const double expected = p == n ? 100040.0 : p + added;
    EXPECT_NEAR(by_pipe[static_cast<size_t>(p)], expected, 1e-12) << name;
  }
  for (int32_t i = 2; i <= n; ++i) EXPECT_LE(volumes(i - 1), volumes(i));
  EXPECT_EQ(order(n), n);
}

TEST(NetworkSimplification, FreeEndsHandTheirConsumersToTheOtherEnd) {
  // A dead end D at J1_1 with meters (A 2, B 1) hangs from the junction J1_0 holding (B 0.5):
  // J1_0 ends with (B 1.5, A 2). An isolated pipe I keeps every litre once at one of its ends.
  TREE_ZONES set;
  test::make_network_vectors(set,
                             {{"S", 0.0, 0.0, 1.0, 0.0},
                              {"E", 1.0, 0.0, 2.0, 0.0},
                              {"D", 1.0, 0.0, 1.0, 1.0},
                              {"I", 5.0, 5.0, 6.0, 5.0}},
                             {{0.0, 0.0, "Src", true}});
  JUNCTION_EXTRA_DATA data;
  for (int g = 1; g <= 4; ++g) add_consumer_group(data);
  const auto meter = [&](int g, const char* e, double c) {
    data.meter_consumptions.members(g).add_to_list_of_double(c);
    data.meter_exchanges.members(g).add_text_to_list_of_character(e);
  };
  meter(1, "A", 2.0);
  meter(1, "B", 1.0);
  meter(2, "B", 0.5);
  meter(3, "C", 4.0);
  meter(4, "C", 1.0);
  VECTOR& d = *test::element_named(set, "D").vector;
  d.last->vertex->mark = 1;
  d.first->vertex->mark = 2;
  VECTOR& i = *test::element_named(set, "I").vector;
  i.first->vertex->mark = 3;
  i.last->vertex->mark = 4;
  NETWORK_BERNOULLI network;
  DYNAMIC_LIST_OF_GROUP parameters;
  parameters.init_parameter_groups();
  Array1<double> volumes;
  Array1<int32_t> order;
  remove_element_for_simplification(parameters, set, network, data, removed("D"), volumes, order,
                                    1);
  EXPECT_FALSE(d.in_use);
  EXPECT_DOUBLE_EQ(consumer_group_demand(data, 2), 3.5);
  EXPECT_DOUBLE_EQ(consumer_group_demand(data, 1), 0.0);
  remove_element_for_simplification(parameters, set, network, data, removed("I"), volumes, order,
                                    1);
  EXPECT_DOUBLE_EQ(consumer_group_demand(data, 3) + consumer_group_demand(data, 4), 5.0);
  // A name that no element has changes nothing.
  remove_element_for_simplification(parameters, set, network, data, removed("nothing"), volumes,
                                    order, 1);
  EXPECT_TRUE(test::element_named(set, "E").vector->in_use);
}

TEST(NetworkSimplificationProperties, ElementRemovalKeepsConsumersAndRanks) {
  // Random trees and looped networks with a consumer group at every vertex; pipes removed one by
  // one in volume order: the consumption over the groups stays the same, the removed pipe gains
  // exactly 100000 and the ranks stay in ascending volume.
  std::mt19937 rng(42);
  for (int32_t run = 0; run < 200; ++run) {
    std::vector<test::NAMED_POINT> sources;
    const std::vector<ELEMENT_LAYOUT> pipes =
        test::random_network(rng, 10 + run % 15, run % 2 == 1 ? 2 + run % 4 : 0, sources);
    TREE_ZONES set;
    test::make_network_vectors(set, pipes, sources);
    NETWORK_BERNOULLI network;
    name_pipes(network, pipes);
    JUNCTION_EXTRA_DATA data;
    std::uniform_real_distribution<double> pick(0.0, 10.0);
    double total = 0.0;
    for (int32_t k = 1; k <= set.zones.zone(1).vectors_with_values.count; ++k) {
      VECTOR& v = *set.zones.zone(1).vectors_with_values.items(k)->vector;
      for (VERTEX* p : {v.first->vertex, v.last->vertex}) {
        const int32_t g = add_consumer_group(data);
        const double c = pick(rng);
        data.meter_consumptions.members(g).add_to_list_of_double(c);
        data.meter_exchanges.members(g).add_text_to_list_of_character("EX");
        p->mark = g;
        total += c;
      }
    }
    const int32_t n = network.pipe_count;
    Array1<double> volumes(n);
    Array1<int32_t> order(n);
    for (int32_t i = 1; i <= n; ++i) {
      volumes(i) = i;
      order(i) = i;
    }
    DYNAMIC_LIST_OF_GROUP parameters;
    parameters.init_parameter_groups();
    ConsoleCapture quiet;
    for (int32_t step = 0; step < 3; ++step) {
      const int32_t r = order(1);
      std::vector<double> before(static_cast<size_t>(n) + 1);
      for (int32_t i = 1; i <= n; ++i) before[static_cast<size_t>(order(i))] = volumes(i);
      remove_element_for_simplification(parameters, set, network, data,
                                        removed(pipes[static_cast<size_t>(r - 1)].name.c_str()),
                                        volumes, order, r);
      double demand = 0.0;
      for (int32_t g = 1; g <= data.meter_consumptions.count; ++g) {
        demand += consumer_group_demand(data, g);
      }
      EXPECT_NEAR(demand, total, 1e-9 * total) << "run " << run << " step " << step;
      for (int32_t i = 2; i <= n; ++i) EXPECT_LE(volumes(i - 1), volumes(i)) << run;
      const VECTOR& x = *test::element_named(set, pipes[static_cast<size_t>(r - 1)].name).vector;
      if (x.first_node != nullptr && x.last_node != nullptr) {
        for (int32_t i = 1; i <= n; ++i) {
          if (order(i) == r) {
            EXPECT_NEAR(volumes(i), before[static_cast<size_t>(r)] + 100000.0, 1e-6) << run;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace nolt
