#include "network/preparation/alternative_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/import/simplification_fixture.hpp"
#include "network/preparation/consumer_groups.hpp"
#include "network/tools/value_lookup.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ELEMENT_LAYOUT;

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

// The paths of a search as "name+" (walked from its first vertex) or "name-", by path.
std::vector<std::string> walked(const TREE_ZONES& set, const ALTERNATIVE_PATHS& s) {
  std::vector<std::string> out;
  for (const std::vector<int32_t>& path : s.paths) {
    std::string text;
    for (const int32_t e : path) {
      text += (text.empty() ? "" : " ") + set.get_tree(e).name + (e > 0 ? "+" : "-");
    }
    out.push_back(text);
  }
  return out;
}

DYNAMIC_LIST_OF_GROUP length_options(int32_t shared, int32_t stored, int32_t wrong) {
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group("Length options");
  p.add_integer_parameter(shared, "Number of pathes where volume is shared");
  p.add_integer_parameter(stored,
                          "Number of total pathes that are sotred before stopping identification");
  p.add_integer_parameter(wrong, "Number of wrong movements");
  return p;
}

// The search pass by pass from X's start node S: paths in order of creation with their
// statuses, and the found ones by ascending length. Every network has X from S (0, 0) to T and
// a lead pipe R from the source to S.
TEST(AlternativePaths, PassSearchAsWritten) {
  struct CASE {
    const char* name;
    std::vector<ELEMENT_LAYOUT> elements;
    int32_t shared, stored, wrong;
    std::vector<std::string> paths;
    std::vector<int32_t> status;
    std::vector<int32_t> found;  // path numbers by ascending length
    int32_t passes;
  };
  const ELEMENT_LAYOUT lead{"R", -1.0, 0.0, 0.0, 0.0, "0.3", 5.0};
  const std::vector<CASE> cases = {
      // Y leaves S as X does and ends at a vertex named as X's last: found at the first pass.
      {"parallel pipe",
       {lead, {"Y", 0, 0, 1, 0, "0.2", 7.0}, {"X", 0, 0, 1, 0, "0.2", 7.0}},
       3,
       1,
       500,
       {"R-", "Y+"},
       {path_dead_end, path_found},
       {2},
       1},
      // With no path to store the stop is still weighed after the first pass: Y is found.
      {"none stored",
       {lead, {"Y", 0, 0, 1, 0, "0.2", 7.0}, {"X", 0, 0, 1, 0, "0.2", 7.0}},
       3,
       0,
       500,
       {"R-", "Y+"},
       {path_dead_end, path_found},
       {2},
       1},
      // A node of three elements reached through A: B1 starts a new path, B2 extends A's. B1 is
      // the shorter of the two routes.
      {"node of three elements",
       {lead,
        {"A", 0, 0, 1, 1, "0.2", 10.0},
        {"B1", 1, 1, 2, 0, "0.2", 5.0},
        {"B2", 1, 1, 2, 0, "0.2", 8.0},
        {"X", 0, 0, 2, 0, "0.2", 7.0}},
       3,
       5,
       500,
       {"R-", "A+ B2+", "A+ B1+"},
       {path_dead_end, path_found, path_found},
       {3, 2},
       2},
      // A triangle N1 (1, 1), N2 (1, 2) beyond A: back at N1 by C, the path may take no element
      // it has walked, and ends there.
      {"no element twice",
       {lead,
        {"A", 0, 0, 1, 1, "0.2", 10.0},
        {"B", 1, 1, 1, 2, "0.2", 5.0},
        {"C", 1, 2, 1, 1, "0.2", 5.0},
        {"X", 0, 0, 2, 0, "0.2", 7.0}},
       3,
       5,
       500,
       {"R-", "A+ C- B-", "A+ B+ C+"},
       {path_dead_end, path_dead_end, path_dead_end},
       {},
       3},
      // Back at S by the loop L1, L2, the path may not take X, which is out of use: R's free
      // end is all it has.
      {"removed pipe not walked",
       {lead,
        {"L1", 0, 0, 0, 1, "0.2", 10.0},
        {"L2", 0, 1, 0, 0, "0.2", 10.0},
        {"X", 0, 0, 1, 0, "0.2", 7.0}},
       3,
       5,
       500,
       {"R-", "L1+ L2+ R-", "L2- L1- R-"},
       {path_dead_end, path_dead_end, path_dead_end},
       {},
       3},
      // The first step away from T is a wrong movement: with none allowed the path through
      // (0, 1) ends there, while Y reaches T before any distance is measured.
      {"no wrong movement allowed",
       {lead,
        {"A", 0, 0, 0, 1, "0.2", 10.0},
        {"B", 0, 1, 1, 0, "0.2", 5.0},
        {"Y", 0, 0, 1, 0, "0.2", 50.0},
        {"X", 0, 0, 1, 0, "0.2", 7.0}},
       3,
       5,
       0,
       {"R-", "A+", "Y+"},
       {path_dead_end, path_wrong_movements, path_found},
       {3},
       1},
      {"one wrong movement allowed",
       {lead,
        {"A", 0, 0, 0, 1, "0.2", 10.0},
        {"B", 0, 1, 1, 0, "0.2", 5.0},
        {"Y", 0, 0, 1, 0, "0.2", 50.0},
        {"X", 0, 0, 1, 0, "0.2", 7.0}},
       3,
       5,
       1,
       {"R-", "A+ B+", "Y+"},
       {path_dead_end, path_found, path_found},
       {2, 3},
       2},
      // Once two paths are found (B's of 90 m and A's of 100 m, at the third pass) a path
      // longer than the second of them shares nothing: C's route (200 m), 160 m long then,
      // ends.
      {"too long",
       {lead,
        {"A1", 0, 0, 0, 1, "0.2", 30.0},
        {"A2", 0, 1, 1, 1, "0.2", 40.0},
        {"A3", 1, 1, 1, 0, "0.2", 30.0},
        {"B1", 0, 0, 0, -1, "0.2", 50.0},
        {"B2", 0, -1, 1, -1, "0.2", 10.0},
        {"B3", 1, -1, 1, 0, "0.2", 30.0},
        {"C1", 0, 0, -1, 1, "0.2", 40.0},
        {"C2", -1, 1, -1, 2, "0.2", 40.0},
        {"C3", -1, 2, 2, 2, "0.2", 40.0},
        {"C4", 2, 2, 2, 0, "0.2", 40.0},
        {"C5", 2, 0, 1, 0, "0.2", 40.0},
        {"X", 0, 0, 1, 0, "0.2", 10.0}},
       2,
       5,
       500,
       {"R-", "A1+ A2+ A3+", "B1+ B2+ B3+", "C1+ C2+ C3+ C4+"},
       {path_dead_end, path_found, path_found, path_too_long},
       {3, 2},
       3},
  };
  for (const CASE& c : cases) {
    TREE_ZONES set;
    test::make_network_vectors(set, c.elements, {{-1.0, 0.0, "Src", true}});
    VECTOR& x = *test::element_named(set, "X").vector;
    x.used = false;
    DYNAMIC_LIST_OF_GROUP parameters = length_options(c.shared, c.stored, c.wrong);
    const LENGTH_OPTIONS o = read_length_options(parameters);
    const int32_t length_column = find_element_by_name_in_list("Length", set, 1);
    const ALTERNATIVE_PATHS s = search_alternative_paths(set, x, o, length_column);
    EXPECT_EQ(walked(set, s), c.paths) << c.name;
    EXPECT_EQ(s.status, c.status) << c.name;
    EXPECT_EQ(s.found, c.found) << c.name;
    EXPECT_EQ(s.passes, c.passes) << c.name;
    for (size_t k = 0; k < s.found.size(); ++k) {
      EXPECT_EQ(s.found_lengths[k],
                compute_path_length(set, s.paths[size_t(s.found[k] - 1)], 1, length_column))
          << c.name;
      if (k > 0) {
        EXPECT_LE(s.found_lengths[k - 1], s.found_lengths[k]) << c.name;
      }
    }
  }
}

// The volume V of the removed pipe X over the found paths: (1 - L_k / sum L) V on the pipes of
// each of the Nshare shortest, X raised by 100000, the ranks sorted again.
TEST(AlternativePaths, VolumeSharesOfTheFoundPaths) {
  struct CASE {
    const char* name;
    std::vector<ELEMENT_LAYOUT> elements;  // X last
    int32_t shared;
    std::map<std::string, double> added;
  };
  const ELEMENT_LAYOUT lead{"R", -1.0, 0.0, 0.0, 0.0, "0.3", 5.0};
  const std::vector<CASE> cases = {
      // K lies on both routes, 20 m and 30 m long: 0.6 V and 0.4 V.
      {"a pipe on two paths",
       {lead,
        {"K", 0, 0, 1, 1, "0.2", 10.0},
        {"P", 1, 1, 2, 0, "0.2", 10.0},
        {"Q1", 1, 1, 2, 1, "0.2", 10.0},
        {"Q2", 2, 1, 2, 0, "0.2", 10.0},
        {"X", 0, 0, 2, 0, "0.2", 7.0}},
       3,
       {{"K", 40.0}, {"P", 24.0}, {"Q1", 16.0}, {"Q2", 16.0}}},
      // One path found: its weight is 0.
      {"one path", {lead, {"Y", 0, 0, 1, 0, "0.2", 7.0}, {"X", 0, 0, 1, 0, "0.2", 7.0}}, 3, {}},
      // No path: nothing shared.
      {"no path",
       {lead,
        {"A", 0, 0, 0, 1, "0.2", 7.0},
        {"X", 0, 0, 1, 0, "0.2", 7.0},
        {"E", 1, 0, 2, 0, "0.2", 7.0}},
       3,
       {}},
      // Two paths of 20 m and 30 m with one sharing: Nshare 1 gives the shorter weight 0.
      {"one sharing path",
       {lead,
        {"K", 0, 0, 1, 1, "0.2", 10.0},
        {"P", 1, 1, 2, 0, "0.2", 10.0},
        {"Q1", 1, 1, 2, 1, "0.2", 10.0},
        {"Q2", 2, 1, 2, 0, "0.2", 10.0},
        {"X", 0, 0, 2, 0, "0.2", 7.0}},
       1,
       {}},
  };
  for (const CASE& c : cases) {
    TREE_ZONES set;
    test::make_network_vectors(set, c.elements, {{-1.0, 0.0, "Src", true}});
    NETWORK_BERNOULLI network;
    name_pipes(network, c.elements);
    const int32_t n = network.pipe_count;  // X is pipe n
    Array1<double> volumes(n);
    Array1<int32_t> order(n);
    // Volumes n - i + 1 at rank i except X's 40, so that the ranks have to be sorted.
    for (int32_t i = 1; i <= n; ++i) {
      order(i) = n - i + 1;
      volumes(i) = order(i) == n ? 40.0 : static_cast<double>(i);
    }
    std::vector<double> before(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) before[size_t(order(i))] = volumes(i);
    DYNAMIC_LIST_OF_GROUP parameters = length_options(c.shared, 5, 500);
    JUNCTION_EXTRA_DATA data;
    remove_element_for_simplification(parameters, set, network, data, removed("X"), volumes, order,
                                      n);
    std::vector<double> by_pipe(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) by_pipe[size_t(order(i))] = volumes(i);
    for (int32_t p = 1; p <= n; ++p) {
      const std::string& name = c.elements[size_t(p - 1)].name;
      const auto it = c.added.find(name);
      const double expected = before[size_t(p)] + (p == n                ? 100000.0
                                                   : it == c.added.end() ? 0.0
                                                                         : it->second);
      EXPECT_NEAR(by_pipe[size_t(p)], expected, 1e-12) << c.name << " " << name;
    }
    for (int32_t i = 2; i <= n; ++i) EXPECT_LE(volumes(i - 1), volumes(i)) << c.name;
  }
}

// A name held in two zones: the first element of that name in each zone goes out of use, a
// second one of the same zone stays.
TEST(AlternativePaths, FirstElementOfTheNameInEachZone) {
  TREE_ZONES set;
  ELEMENT_LAYOUT in_zone_2{"D", 3.0, 0.0, 3.0, 1.0, "0.2", 5.0};
  in_zone_2.zone = 2;
  test::make_network_vectors(
      set,
      {{"S", 0.0, 0.0, 1.0, 0.0}, {"D", 1.0, 0.0, 1.0, 1.0}, {"D", 1.0, 0.0, 2.0, 0.0}, in_zone_2},
      {{0.0, 0.0, "Src", true}});
  NETWORK_BERNOULLI network;
  DYNAMIC_LIST_OF_GROUP parameters;
  parameters.init_parameter_groups();
  JUNCTION_EXTRA_DATA data;
  Array1<double> volumes;
  Array1<int32_t> order;
  remove_element_for_simplification(parameters, set, network, data, removed("D"), volumes, order,
                                    1);
  const ZONE& first = set.zones.zone(1);
  ASSERT_EQ(first.vectors_with_values.count, 3);
  EXPECT_TRUE(first.vectors_with_values.items(1)->vector->used);
  EXPECT_FALSE(first.vectors_with_values.items(2)->vector->used);
  EXPECT_TRUE(first.vectors_with_values.items(3)->vector->used);
  ASSERT_EQ(set.zones.zone(2).vectors_with_values.count, 1);
  EXPECT_FALSE(set.zones.zone(2).vectors_with_values.items(1)->vector->used);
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
  EXPECT_FALSE(test::element_named(set, "X").vector->used);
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
  d.last_segment->vertex->mark = 1;
  d.first_segment->vertex->mark = 2;
  VECTOR& i = *test::element_named(set, "I").vector;
  i.first_segment->vertex->mark = 3;
  i.last_segment->vertex->mark = 4;
  NETWORK_BERNOULLI network;
  DYNAMIC_LIST_OF_GROUP parameters;
  parameters.init_parameter_groups();
  Array1<double> volumes;
  Array1<int32_t> order;
  remove_element_for_simplification(parameters, set, network, data, removed("D"), volumes, order,
                                    1);
  EXPECT_FALSE(d.used);
  EXPECT_DOUBLE_EQ(consumer_group_demand(data, 2), 3.5);
  EXPECT_DOUBLE_EQ(consumer_group_demand(data, 1), 0.0);
  remove_element_for_simplification(parameters, set, network, data, removed("I"), volumes, order,
                                    1);
  EXPECT_DOUBLE_EQ(consumer_group_demand(data, 3) + consumer_group_demand(data, 4), 5.0);
  // A name that no element has changes nothing.
  remove_element_for_simplification(parameters, set, network, data, removed("nothing"), volumes,
                                    order, 1);
  EXPECT_TRUE(test::element_named(set, "E").vector->used);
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
      for (VERTEX* p : {v.first_segment->vertex, v.last_segment->vertex}) {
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
      if (x.start_node != nullptr && x.end_node != nullptr) {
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
