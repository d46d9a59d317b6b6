#include "network/preparation/spatial_simplification.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/import/simplification_fixture.hpp"
#include "network/preparation/activity_export.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ELEMENT_LAYOUT;

void add_chambers(NETWORK_BERNOULLI& n,
                  const std::vector<std::tuple<const char*, double, double>>& c,
                  int32_t reservoirs) {
  n.chamber_slots.allocate(static_cast<int32_t>(c.size()));
  for (size_t k = 0; k < c.size(); ++k) {
    auto chamber = std::make_unique<CHAMBER>();
    chamber->name = std::get<0>(c[k]);
    chamber->position.set_vertex(std::get<1>(c[k]), std::get<2>(c[k]));
    n.chamber_slots(static_cast<int32_t>(k) + 1) = std::move(chamber);
  }
  n.chamber_count = static_cast<int32_t>(c.size());
  n.plain_chamber_count = reservoirs;
}

// The full network: a reservoir R far to the left, chamber CA at x = 10 and CB at x = 14 kept;
// five removed junctions with 2, 3, 4, 5 and 6 meters.
std::vector<ELEMENT_LAYOUT> line_with_branch() {
  return {{"P0", 0.0, 0.0, 10.0, 0.0},  {"P1", 10.0, 0.0, 11.0, 0.0}, {"P2", 11.0, 0.0, 12.6, 0.0},
          {"P3", 12.6, 0.0, 14.0, 0.0}, {"P4", 14.0, 0.0, 15.0, 0.0}, {"P5", 15.0, 0.0, 17.0, 0.0},
          {"P6", 11.0, 0.0, 11.0, 3.0}};
}

// The network of line_with_branch with its reservoir and two chambers, the five removed
// junctions with their meters (J17_0 lies on P5 only).
void metered_line(TREE_ZONES& zones, TREE_ZONES& full) {
  const std::vector<test::NAMED_POINT> points{
      {0.0, 0.0, "R", true}, {10.0, 0.0, "CA"}, {14.0, 0.0, "CB"}};
  test::make_network_vectors(zones, line_with_branch(), points);
  test::make_network_vectors(full, line_with_branch(), points);
  const std::map<std::string, int> meters{
      {"J11_0", 2}, {"J13_0", 3}, {"J15_0", 4}, {"J17_0", 5}, {"J11_3", 6}};
  for (int32_t k = 1; k <= zones.zones.zone(1).vectors_with_values.count; ++k) {
    VECTOR& v = *zones.zones.zone(1).vectors_with_values.items(k)->vector;
    for (VERTEX* p : {v.first_segment->vertex, v.last_segment->vertex}) {
      const auto it = meters.find(p->name);
      if (it != meters.end()) p->mark = it->second;
    }
  }
}

TEST(NetworkSimplification, SpatialSimplificationHandsRemovedJunctionsToChambers) {
  // Nearest junction chamber (technique 1) and nearest distributed node along the pipes
  // (technique 2, length method) agree here: CA takes J11_0 (2 meters, 1 m away) and J11_3 (6,
  // hanging from J11_0), CB takes J13_0 (3; 1.4 m from CB, 1.6 m from J11_0 that CA holds), J15_0
  // (4) and J17_0 (5). Every node goes whole to one chamber, so its shares sum to its value.
  const std::map<std::string, std::map<std::string, double>> expected{
      {"CA", {{"J11_0", 2.0}, {"J11_3", 6.0}}},
      {"CB", {{"J13_0", 3.0}, {"J15_0", 4.0}, {"J17_0", 5.0}}}};
  for (const int32_t technique : {1, 2}) {
    TREE_ZONES zones, full;
    metered_line(zones, full);
    NETWORK_BERNOULLI network;
    add_chambers(network, {{"R", 0.0, 0.0}, {"CA", 10.0, 0.0}, {"CB", 14.0, 0.0}}, 1);
    COLLECTED_NODES nodes;
    ABSORBED_NODES absorbed;
    const std::string dir = test::temp_dir().string() + "/";
    simplify_network_spatially(zones, full, network, dir, false, nodes, absorbed, "X", 0,
                               technique);
    ASSERT_EQ(nodes.count(), 5);
    for (int32_t i = 1; i < nodes.count(); ++i) EXPECT_LE(nodes.x[i - 1], nodes.x[i]);
    simplify_network_spatially(zones, full, network, dir, true, nodes, absorbed, "X", 0, technique,
                               dir, 1, 1);
    std::map<std::string, std::map<std::string, double>> got;
    double total = 0.0;
    for (int32_t k = 1; k <= network.chamber_count; ++k) {
      for (size_t j = 0; j < absorbed.names[static_cast<size_t>(k)].size(); ++j) {
        got[network.chamber(k).name][absorbed.names[static_cast<size_t>(k)][j]] +=
            absorbed.shares[static_cast<size_t>(k)][j];
        total += absorbed.shares[static_cast<size_t>(k)][j];
      }
    }
    EXPECT_EQ(got, expected) << technique;
    EXPECT_DOUBLE_EQ(total, 20.0);
  }
}

TEST(NetworkSimplification, FlowDistributionsFollowTheFirstDischarges) {
  // Junction X at (1, 0) is fed by P1 from CA (inflow 3) and P2 from CB (inflow 1) and feeds P3
  // towards the free end F. Proportional: X and F go 0.75 to CA and 0.25 to CB; largest inflow:
  // all to CA. Inflows of 1e-7 or less do not count: with both that small the node stays empty.
  struct Case {
    int32_t method;
    double q1, q2;
    std::map<int32_t, double> x;
  } cases[] = {
      {2, 3.0, 1.0, {{1, 0.75}, {2, 0.25}}},
      {1, 3.0, 1.0, {{1, 1.0}}},
      {2, 1e-7, 1e-8, {}},
  };
  for (const Case& c : cases) {
    TREE_ZONES full;
    test::make_network_vectors(
        full, {{"P1", 0.0, 0.0, 1.0, 0.0}, {"P2", 1.0, 1.0, 1.0, 0.0}, {"P3", 1.0, 0.0, 2.0, 0.0}},
        {{0.0, 0.0, "CA", true}});
    NETWORK_BERNOULLI network;
    add_chambers(network, {{"CA", 0.0, 0.0}, {"CB", 1.0, 1.0}}, 0);
    Array1<DYNAMIC_LIST_OF_DOUBLE> first(4);
    for (int32_t z = 1; z <= 4; ++z) first(z).init_list_of_double(3);
    for (const double q : {c.q1, c.q2, 5.0}) first(1).add_to_list_of_double(q);
    NODE_DISTRIBUTIONS d;
    build_node_distributions(full, d, network, "", first, c.method, 0);
    COLLECTED_NODES nodes;
    for (const double x : {1.0, 2.0}) {
      nodes.values.push_back(1.0);
      nodes.x.push_back(x);
      nodes.y.push_back(0.0);
      nodes.names.push_back("n");
      nodes.exchange_names.push_back("n");
    }
    for (int32_t u = 1; u <= 2; ++u) {
      std::vector<int32_t> chambers;
      std::vector<double> weights;
      find_node_distribution(full, d, chambers, weights, nodes, u);
      std::map<int32_t, double> got;
      double sum = 0.0;
      for (size_t i = 0; i < chambers.size(); ++i) {
        got[chambers[i]] += weights[i];
        sum += weights[i];
      }
      EXPECT_EQ(got, c.x) << c.method << " node " << u;
      if (!got.empty()) {
        EXPECT_NEAR(sum, 1.0, 1e-12);
      }
    }
  }
}

// Flat (key, value) pairs per node, nodes 1..n.
DYNAMIC_SET_OF_DOUBLE pair_set(const std::vector<std::vector<std::pair<double, double>>>& nodes) {
  DYNAMIC_SET_OF_DOUBLE set;
  set.init_set_of_double(static_cast<int32_t>(nodes.size()));
  for (const auto& pairs : nodes) {
    set.add_list_to_set_of_double(4);
    for (const auto& [k, v] : pairs) {
      set.members(set.count).add_to_list_of_double(k);
      set.members(set.count).add_to_list_of_double(v);
    }
  }
  return set;
}

std::map<int32_t, double> chambers_of(const DYNAMIC_SET_OF_DOUBLE& set, int32_t j) {
  std::map<int32_t, double> got;
  const DYNAMIC_LIST_OF_DOUBLE& d = set.members(j);
  for (int32_t i = 1; i + 1 <= d.count; i += 2) got[static_cast<int32_t>(d.values(i))] += d.values(i + 1);
  return got;
}

// The two propagations on hand-made dependencies. Flow (shares): node 1 waits for node 3,
// filled later in the first pass; node 5 depends on a node nothing reaches and stays empty.
// Length: node 3 is 5 from chamber 1's node but 1 + 2 from chamber 2's through node 4; the
// search stops at its bound.
TEST(NetworkSimplification, DistributionsPropagateByShareOrByNearestNodeAlongThePipes) {
  const std::vector<std::pair<double, double>> none;
  {
    DYNAMIC_SET_OF_DOUBLE dist = pair_set({none, {{1, 1.0}}, none, {{2, 1.0}}, none, none});
    const DYNAMIC_SET_OF_DOUBLE dep =
        pair_set({{{3, 1.0}}, none, {{2, 0.75}, {4, 0.25}}, none, {{6, 1.0}}, none});
    propagate_flow_distributions(dist, dep, 6);
    const std::map<int32_t, double> shared{{1, 0.75}, {2, 0.25}};
    EXPECT_EQ(chambers_of(dist, 3), shared);
    EXPECT_EQ(chambers_of(dist, 1), shared);
    EXPECT_TRUE(chambers_of(dist, 5).empty());
  }
  DYNAMIC_SET_OF_DOUBLE dist = pair_set({{{1, 1.0}}, {{2, 1.0}}, none, none, none, none});
  const DYNAMIC_SET_OF_DOUBLE dep = pair_set(
      {none, none, {{4, 1.0}, {1, 5.0}}, {{3, 1.0}, {2, 2.0}}, {{6, 1.0}}, none});
  const struct {
    int32_t origin, excluded;
    double bound, so_far;
    int32_t result;  // 9: left as it was
    double distance;
  } searches[] = {{3, 3, 1e14, 0.0, 2, 3.0}, {4, 3, 10.0, 1.0, 2, 3.0},
                  {4, 3, 2.5, 1.0, 9, 2.5},  {5, 5, 1e14, 0.0, 9, 1e14},
                  {2, 9, 1e14, 0.0, 2, 0.0}, {2, 2, 1e14, 0.0, 9, 1e14}};
  for (const auto& c : searches) {
    SCOPED_TRACE(c.origin * 10 + c.excluded);
    double best = c.bound;
    int32_t result = 9;
    search_nearest_distributed_node(dep, dist, c.origin, c.excluded, best, c.so_far, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(best, c.distance);
  }
  propagate_nearest_distributions(dist, dep, 6);
  for (const int32_t j : {3, 4}) EXPECT_EQ(chambers_of(dist, j), (std::map<int32_t, double>{{2, 1.0}})) << j;
  EXPECT_TRUE(chambers_of(dist, 5).empty());
}

// The nearest-node propagation takes no pipe of 1e7 m or more; a chain of shorter pipes carries
// a distribution as far as it goes, pass after pass.
TEST(NetworkSimplification, NearestDistributionsTakeNoPipeOfTenThousandKilometres) {
  const std::vector<std::pair<double, double>> none;
  const struct {
    std::vector<std::vector<std::pair<double, double>>> depends;
    std::vector<int32_t> filled, empty;
  } cases[] = {
      {{none, {{1, 9.9e6}}, none}, {2}, {3}},
      {{none, {{1, 1e7}}, none}, {}, {2, 3}},
      {{none, {{1, 2e7}}, none}, {}, {2, 3}},
      {{none, {{3, 6e6}}, {{2, 6e6}, {1, 6e6}}}, {2, 3}, {}},
      {{none, {{3, 6e6}}, {{2, 6e6}, {1, 1.5e7}}}, {}, {2, 3}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    DYNAMIC_SET_OF_DOUBLE dist = pair_set({{{7, 1.0}}, none, none});
    const DYNAMIC_SET_OF_DOUBLE dep = pair_set(cases[i].depends);
    propagate_nearest_distributions(dist, dep, 3);
    for (const int32_t j : cases[i].filled) {
      EXPECT_EQ(chambers_of(dist, j), (std::map<int32_t, double>{{7, 1.0}})) << j;
    }
    for (const int32_t j : cases[i].empty) EXPECT_TRUE(chambers_of(dist, j).empty()) << j;
  }
}

// Of equally near distributed nodes the nearest-node propagation keeps the first of the node's
// pipes, shortest first: a junction midway between two chambers goes to the chamber of its first
// pipe, and a path through a removed neighbour replaces a direct neighbour only when shorter.
TEST(NetworkSimplification, NearestDistributionsKeepTheFirstOfEquallyNearNodes) {
  const std::vector<std::pair<double, double>> none;
  const std::vector<std::pair<double, double>> c2{{2, 1.0}}, c3{{3, 1.0}};
  const struct {
    std::vector<std::vector<std::pair<double, double>>> depends;
    int32_t chamber;  // of node 1
  } cases[] = {
      // Two direct neighbours 5 away, listed 3 before 2.
      {{{{3, 5.0}, {2, 5.0}}, none, none}, 3},
      {{{{2, 5.0}, {3, 5.0}}, none, none}, 2},
      // Node 3 directly at 5; node 2 at 2 + 3 through the removed node 4: a tie.
      {{{{4, 2.0}, {3, 5.0}}, none, none, {{1, 2.0}, {2, 3.0}}}, 3},
      // Through node 4 node 2 is nearer (2 + 2.5).
      {{{{4, 2.0}, {3, 5.0}}, none, none, {{1, 2.0}, {2, 2.5}}}, 2},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::vector<std::pair<double, double>>> seeds{none, c2, c3};
    seeds.resize(cases[i].depends.size(), none);
    DYNAMIC_SET_OF_DOUBLE dist = pair_set(seeds);
    const DYNAMIC_SET_OF_DOUBLE dep = pair_set(cases[i].depends);
    propagate_nearest_distributions(dist, dep, static_cast<int32_t>(cases[i].depends.size()));
    EXPECT_EQ(chambers_of(dist, 1), (std::map<int32_t, double>{{cases[i].chamber, 1.0}}));
  }
}

// The junction tables of a network folder: J13_0 (3 meters) and J15_0 (4) on one exchange EX1.
void write_shared_exchange(const std::string& dir) {
  std::filesystem::create_directories(dir + "Extra_data_Junctions");
  std::ofstream(dir + "Extra_data_Junctions/BC_Water_Exchanges.S")
      << "2\nJ13_0,EX1.txt\nJ15_0,EX1.txt\n";
  std::ofstream(dir + "Extra_data_Junctions/ConsMeters.I") << "2\nJ13_0,3\nJ15_0,4\n";
}

TEST(NetworkSimplification, SpatialSimplificationKeepsTheMetersOfJunctionsOnSwitchedOffPipesOnly) {
  // P5 is switched off: J17_0 and its 5 meters lie on it alone. It is collected with a WARNING
  // and handed to CB, its nearest junction chamber: all 20 meters stay.
  TREE_ZONES zones, full;
  metered_line(zones, full);
  VECTOR_WITH_VALUES& p5 = test::element_named(zones, "P5");
  p5.vector->used = false;
  set_element_attribute(p5, "Activ", "0");
  NETWORK_BERNOULLI network;
  add_chambers(network, {{"R", 0.0, 0.0}, {"CA", 10.0, 0.0}, {"CB", 14.0, 0.0}}, 1);
  COLLECTED_NODES nodes;
  ABSORBED_NODES absorbed;
  const std::string dir = test::temp_dir().string() + "/";
  ConsoleCapture console;
  simplify_network_spatially(zones, full, network, dir, false, nodes, absorbed, "X", 0, 1);
  EXPECT_NE(console.text().find("WARNING: the metered junction J17_0 lies on switched-off "
                                "elements only; its meters go to a chamber"),
            std::string::npos)
      << console.text();
  ASSERT_EQ(nodes.count(), 5);
  simplify_network_spatially(zones, full, network, dir, true, nodes, absorbed, "X", 0, 1);
  double total = 0.0, on_cb = 0.0;
  for (size_t k = 1; k < absorbed.shares.size(); ++k) {
    for (size_t j = 0; j < absorbed.shares[k].size(); ++j) {
      total += absorbed.shares[k][j];
      if (network.chamber(static_cast<int32_t>(k)).name == "CB" &&
          absorbed.names[k][j] == "J17_0") {
        on_cb += absorbed.shares[k][j];
      }
    }
  }
  EXPECT_NEAR(total, 20.0, 1e-12);
  EXPECT_NEAR(on_cb, 5.0, 1e-12);
}

TEST(NetworkSimplification, SpatialGatheringCountsEachExchangeOnceAtTheNearestRemovedVertex) {
  // P5 stays in use with "Activ" 0: the removed part is P5, whose only vertex that no kept
  // element reaches is J17_0. Every collected junction's exchange is counted there once: five
  // junctions, five exchanges; with J13_0 and J15_0 on one exchange EX1, four. No other end
  // record counts anything.
  struct Case {
    bool shared_exchange;
    int32_t count;
  } cases[] = {{false, 5}, {true, 4}};
  for (const Case& c : cases) {
    TREE_ZONES zones, full;
    metered_line(zones, full);
    VECTOR_WITH_VALUES& p5 = test::element_named(zones, "P5");
    set_element_attribute(p5, "Activ", "0");
    NETWORK_BERNOULLI network;
    add_chambers(network, {{"R", 0.0, 0.0}, {"CA", 10.0, 0.0}, {"CB", 14.0, 0.0}}, 1);
    const std::string dir = test::temp_dir().string() + "/";
    if (c.shared_exchange) {
      write_shared_exchange(dir);
    }
    COLLECTED_NODES nodes;
    ABSORBED_NODES absorbed;
    ConsoleCapture quiet;
    simplify_network_spatially(zones, full, network, dir, false, nodes, absorbed, "X", 0, 1);
    ASSERT_EQ(nodes.count(), 5);
    EXPECT_EQ(nodes.assignment_count(p5.vector->last_segment), c.count) << c.shared_exchange;
    int32_t sum = 0;
    for (const auto& [record, n] : nodes.assignment_counts) sum += n;
    EXPECT_EQ(sum, c.count);
    EXPECT_TRUE(nodes.third_names.empty());
  }
}

// The exchange rows put their exchange names, without extension, on the collected junctions of
// the same name, row by row with the meter rows: a row of 0 meters, or one that the meter file
// does not hold (no meter file, a shorter one), is passed over without a word; a junction with
// meters that was not collected is told, and so is the second exchange of a junction, whose
// node keeps the first.
TEST(NetworkSimplification, SpatialGatheringNamesTheExchangesOfTheMeteredJunctions) {
  struct Case {
    const char* what;
    const char* exchanges;  // nullptr: no file
    const char* meters;     // nullptr: no file
    std::map<std::string, std::string> exchange_of;  // collected junction -> its exchange name
    bool problem;
  } cases[] = {
      {"both rows", "2\nJ13_0,EX1.txt\nJ15_0,EX2\n", "2\nJ13_0,3\nJ15_0,4\n",
       {{"J13_0", "EX1"}, {"J15_0", "EX2"}}, false},
      {"a row of 0 meters", "2\nJ13_0,EX1.txt\nJ15_0,EX2\n", "2\nJ13_0,3\nJ15_0,0\n",
       {{"J13_0", "EX1"}, {"J15_0", "J15_0"}}, false},
      {"no meter file", "2\nJ13_0,EX1.txt\nJ15_0,EX2\n", nullptr,
       {{"J13_0", "J13_0"}, {"J15_0", "J15_0"}}, false},
      {"a shorter meter file", "2\nJ13_0,EX1.txt\nJ15_0,EX2\n", "1\nJ13_0,3\n",
       {{"J13_0", "EX1"}, {"J15_0", "J15_0"}}, false},
      {"no exchange file", nullptr, "1\nJ13_0,3\n", {{"J13_0", "J13_0"}}, false},
      {"a junction not collected", "1\nJ99,EX9\n", "1\nJ99,2\n", {{"J13_0", "J13_0"}}, true},
      {"a junction not collected whose own meter row gives 0", "2\nJ13_0,EX1\nJ99,EX9\n",
       "2\nJ99,0\nJ13_0,3\n", {{"J13_0", "J13_0"}}, false},
      {"a junction not collected and not in the meter table", "1\nJ99,EX9\n", "1\nJ98,2\n",
       {{"J13_0", "J13_0"}}, false},
      {"two exchanges of one junction", "2\nJ13_0,EX1.txt\nJ13_0,EX2\n", "2\nJ13_0,3\nJ13_0,4\n",
       {{"J13_0", "EX1"}}, true},
      // A row whose meter count is marked unknown (or negative) serves no meter, as a row of 0
      // does: its exchange does not take the junction's meters from the row that has them.
      {"a row marked -9999 meters", "2\nJ13_0,EXU\nJ13_0,EX1\n", "2\nJ13_0,-9999\nJ13_0,3\n",
       {{"J13_0", "EX1"}}, false},
      {"a row marked -99999.0 meters", "2\nJ13_0,EXU\nJ13_0,EX1\n",
       "2\nJ13_0,-99999.0\nJ13_0,3\n", {{"J13_0", "EX1"}}, false},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    TREE_ZONES zones, full;
    metered_line(zones, full);
    NETWORK_BERNOULLI network;
    add_chambers(network, {{"R", 0.0, 0.0}, {"CA", 10.0, 0.0}, {"CB", 14.0, 0.0}}, 1);
    const std::string dir = test::temp_dir().string() + "/case" + std::to_string(++n) + "/";
    std::filesystem::create_directories(dir + "Extra_data_Junctions");
    if (c.exchanges != nullptr) {
      std::ofstream(dir + "Extra_data_Junctions/BC_Water_Exchanges.S") << c.exchanges;
    }
    if (c.meters != nullptr) std::ofstream(dir + "Extra_data_Junctions/ConsMeters.I") << c.meters;
    COLLECTED_NODES nodes;
    ABSORBED_NODES absorbed;
    ConsoleCapture console;
    ASSERT_NO_THROW(
        simplify_network_spatially(zones, full, network, dir, false, nodes, absorbed, "X", 0, 1))
        << c.what;
    ASSERT_EQ(nodes.count(), 5) << c.what;
    std::map<std::string, std::string> exchange_of;
    for (size_t i = 0; i < nodes.names.size(); ++i) {
      if (c.exchange_of.count(nodes.names[i])) exchange_of[nodes.names[i]] = nodes.exchange_names[i];
    }
    EXPECT_EQ(exchange_of, c.exchange_of) << c.what;
    EXPECT_EQ(console.text().find("Probleme dans la simplification spatiale du reseau") !=
                  std::string::npos,
              c.problem)
        << c.what << console.text();
  }
}

TEST(NetworkSimplification, SpatialAssignmentLinksTheNetworkExchangeOfAJunctionToItsChamber) {
  // J13_0 (3 meters) and J15_0 (4) carry the exchange EX1, a network exchange that no chamber
  // has: CB, their nearest junction chamber, is linked to it and its multiplier is the share
  // of the first junction, then grows by the second: 7. Without a network exchange of that
  // name no multiplier is appended and the shares stay with the absorbed nodes.
  for (const bool with_record : {true, false}) {
    TREE_ZONES zones, full;
    metered_line(zones, full);
    NETWORK_BERNOULLI network;
    add_chambers(network, {{"R", 0.0, 0.0}, {"CA", 10.0, 0.0}, {"CB", 14.0, 0.0}}, 1);
    for (int32_t k = 1; k <= 3; ++k) {
      CHAMBER& ch = network.chamber(k);
      ch.chamber_number = k;
      ch.initialise_chamber(4, ch.position, false, 0.0, std::nullopt, std::nullopt, std::nullopt,
                            ch.name);
    }
    TABULAR_VALUES ex1;
    ex1.init_tabular_values();
    ex1.allocate_tabular_values(2, 2);
    ex1.row_count = 2;
    ex1.name = "EX1";
    ex1.tag = 1;
    if (with_record) {
      network.exchange_count = 1;
      network.exchange_series.allocate(1);
      network.exchange_series(1) = &ex1;
      network.exchange_chambers.allocate(1);
    }
    const std::string dir = test::temp_dir().string() + "/";
    write_shared_exchange(dir);
    COLLECTED_NODES nodes;
    ABSORBED_NODES absorbed;
    ConsoleCapture quiet;
    simplify_network_spatially(zones, full, network, dir, false, nodes, absorbed, "X", 0, 1);
    simplify_network_spatially(zones, full, network, dir, true, nodes, absorbed, "X", 0, 1);
    const CHAMBER& cb = network.chamber(3);
    std::map<std::string, double> on_cb;
    for (size_t j = 0; j < absorbed.names[3].size(); ++j) {
      on_cb[absorbed.names[3][j]] += absorbed.shares[3][j];
    }
    // The absorbed records name every junction CB took over.
    EXPECT_EQ(on_cb, (std::map<std::string, double>{{"J13_0", 3.0}, {"J15_0", 4.0}, {"J17_0", 5.0}}))
        << with_record;
    if (with_record) {
      ASSERT_EQ(cb.exchange_name_count, 1);
      EXPECT_EQ(cb.exchange_names(1), "EX1");
      ASSERT_GE(cb.exchange_factor.size(), 1);
      EXPECT_NEAR(cb.exchange_factor(1), 7.0, 1e-12);
      EXPECT_EQ(network.exchange_chambers(1).find_in_list_of_integer(3), 1);
    } else {
      EXPECT_EQ(cb.exchange_name_count, 0);
      EXPECT_EQ(cb.exchange_factor.size(), 0);
    }
  }
}

TEST(NetworkSimplificationProperties, SpatialSimplificationPreservesDemand) {
  // Random networks, chambers at random points, meters at random points, some pipes switched
  // off: every meter is collected and ends with a chamber (absorbed, or on the chamber's own
  // point) under each technique and method; the flow method without first-value files falls
  // back to the nearest junction chamber.
  std::mt19937 rng(44);
  for (int32_t run = 0; run < 200; ++run) {
    std::vector<test::NAMED_POINT> sources;
    const std::vector<ELEMENT_LAYOUT> pipes =
        test::random_network(rng, 10 + run % 20, run % 2 == 1 ? 1 + run % 4 : 0, sources);
    TREE_ZONES zones, full;
    test::make_network_vectors(zones, pipes, sources);
    test::make_network_vectors(full, pipes, sources);
    std::vector<std::tuple<const char*, double, double>> chambers{
        {"Vossdal", sources[0].x, sources[0].y}};
    std::vector<std::string> names;
    std::uniform_int_distribution<int> coin(0, 2), meters(1, 9);
    names.reserve(pipes.size());
    for (const ELEMENT_LAYOUT& e : pipes) {
      if (coin(rng) == 0) {
        names.push_back(test::point_name(e.x2, e.y2));
        chambers.emplace_back(names.back().c_str(), e.x2, e.y2);
      }
    }
    if (chambers.size() < 2) {
      names.push_back(test::point_name(pipes[0].x2, pipes[0].y2));
      chambers.emplace_back(names.back().c_str(), pipes[0].x2, pipes[0].y2);
    }
    // Meters at the far ends (one count per junction, on each of its metered vertices), one
    // pipe in five switched off ("Activ" 0).
    double placed = 0.0;
    std::map<std::pair<double, double>, int32_t> metered;
    for (int32_t k = 1; k <= zones.zones.zone(1).vectors_with_values.count; ++k) {
      VECTOR_WITH_VALUES& w = *zones.zones.zone(1).vectors_with_values.items(k);
      VECTOR& v = *w.vector;
      if (coin(rng) != 0) {
        const auto [at, added] =
            metered.emplace(std::pair{v.last_segment->vertex->x, v.last_segment->vertex->y}, meters(rng));
        v.last_segment->vertex->mark = at->second;
        if (added) placed += at->second;
      }
      if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) {
        v.used = false;
        set_element_attribute(w, "Activ", "0");
      }
    }
    for (const auto& [technique, method] : {std::pair{1, 0}, std::pair{2, 1}, std::pair{2, 0}}) {
      NETWORK_BERNOULLI network;
      add_chambers(network, chambers, 1);
      COLLECTED_NODES nodes;
      ABSORBED_NODES absorbed;
      const std::string dir = test::temp_dir().string() + "/";
      ConsoleCapture quiet;
      simplify_network_spatially(zones, full, network, dir, false, nodes, absorbed, "X", 0,
                                 technique);
      simplify_network_spatially(zones, full, network, dir, true, nodes, absorbed, "X", 0,
                                 technique, dir, 2, method);
      // The demand of the reduced network: every chamber's exchange values and absorbed shares
      // (these chambers have no exchange, so even a chamber's own junction is absorbed).
      double total = 0.0, handed = 0.0;
      for (int32_t u = 1; u <= nodes.count(); ++u) total += nodes.values[static_cast<size_t>(u - 1)];
      EXPECT_EQ(total, placed) << "run " << run;
      for (int32_t k = 1; k <= network.chamber_count; ++k) {
        const CHAMBER& c = network.chamber(k);
        for (int32_t j = 1; j <= c.exchange_factor.size(); ++j) handed += c.exchange_factor(j);
      }
      for (const auto& shares : absorbed.shares) {
        for (const double s : shares) handed += s;
      }
      EXPECT_NEAR(handed, total, 1e-9 * std::max(total, 1.0))
          << "run " << run << " technique " << technique << " method " << method;
    }
  }
}

}  // namespace
}  // namespace nolt
