#include <gtest/gtest.h>

#include <vector>

#include "network/model/network.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Plain chambers 1..plain, then junctions; pipes join the given slots.
void build(NETWORK_BERNOULLI& n, int32_t plain, int32_t pressurised, int32_t junctions,
           const std::vector<std::pair<int32_t, int32_t>>& links, int32_t steps = 1) {
  n.reset_network_lists();
  n.step_count = n.used_step_count = steps;
  n.allocate_network_elements(plain, pressurised, static_cast<int32_t>(links.size()), 0, 0, 0,
                              junctions);
  std::vector<int32_t> degree(static_cast<size_t>(n.chamber_count) + 1, 0);
  for (const auto& [a, b] : links) {
    ++degree[a];
    ++degree[b];
  }
  for (int32_t k = 1; k <= n.chamber_count; ++k) {
    n.chamber(k).initialise_chamber(degree[k] + 2, VERTEX{}, false, 0.0);
  }
  for (size_t j = 0; j < links.size(); ++j) {
    PIPE& p = n.pipes(static_cast<int32_t>(j) + 1);
    p.initialise_pipe(0.2, 100.0 + static_cast<double>(j), 1e-4, 0.0, 0.0, n.fluid, VERTEX{},
                      VERTEX{}, 2);
    p.connect_pipe_to_chambers(n.chamber(links[j].first), n.chamber(links[j].second));
  }
}

std::vector<int32_t> supply(const CHAMBER& c) {
  return std::vector<int32_t>(c.supply_chambers.values.begin(),
                              c.supply_chambers.values.begin() + c.supply_chambers.count);
}

TEST(SupplyAreas, EachJunctionListsTheChambersThatReachIt) {
  // Plain chambers 1 and 2, a closed chamber 3, junctions 4..9:
  //   1 - 4 - 5 - 6 - 2 ; 5 - 7 ; 7 - 8 - 7 closes no loop (8 - 4 does); 2 - 1 directly;
  //   3 - 9 (reached only through the closed chamber).
  NETWORK_BERNOULLI n;
  build(n, 2, 1, 6, {{1, 4}, {4, 5}, {5, 6}, {6, 2}, {5, 7}, {7, 8}, {8, 4}, {2, 1}, {3, 9}});
  n.partition_network();
  for (int32_t j : {4, 5, 6, 7, 8}) EXPECT_EQ(supply(n.chamber(j)), (std::vector<int32_t>{1, 2})) << j;
  EXPECT_EQ(supply(n.chamber(1)), std::vector<int32_t>{1});
  EXPECT_EQ(supply(n.chamber(2)), std::vector<int32_t>{2});
  EXPECT_TRUE(supply(n.chamber(3)).empty());
  EXPECT_TRUE(supply(n.chamber(9)).empty());
  EXPECT_EQ(n.chamber(1).supply_slots.size(), 1);
  // The last walk (from chamber 2): its links into the area are positive, the one into
  // chamber 1 negative.
  EXPECT_GT(n.pipes(4).unknown_number, 0);
  EXPECT_LT(n.pipes(8).unknown_number, 0);
  EXPECT_EQ(n.chamber(2).unknown_number, 1);
  // A second call adds nothing.
  n.partition_network();
  for (int32_t j : {4, 5, 6, 7, 8}) EXPECT_EQ(supply(n.chamber(j)).size(), 2u) << j;
}

TEST(SupplyAreas, WalksLevelByLevel) {
  // One plain chamber feeding a tree: numbers by level, chamber and links alike.
  NETWORK_BERNOULLI n;
  build(n, 1, 0, 4, {{1, 2}, {1, 3}, {2, 4}, {3, 5}});
  n.partition_network();
  EXPECT_EQ(n.chamber(1).unknown_number, 1);
  EXPECT_EQ(n.pipes(1).unknown_number, 2);
  EXPECT_EQ(n.pipes(2).unknown_number, 3);
  EXPECT_EQ(n.chamber(2).unknown_number, 4);
  EXPECT_EQ(n.chamber(3).unknown_number, 5);
  EXPECT_EQ(n.pipes(3).unknown_number, 6);
  EXPECT_EQ(n.pipes(4).unknown_number, 7);
  EXPECT_EQ(n.chamber(4).unknown_number, 8);
  EXPECT_EQ(n.chamber(5).unknown_number, 9);
}

TEST(SupplyAreas, SubNetworksArePartitionedEachByItself) {
  NETWORK_BERNOULLI n;
  build(n, 1, 0, 1, {{1, 2}});
  n.subnetworks.allocate(1);
  n.subnetworks(1) = std::make_unique<NETWORK_BERNOULLI>();
  build(*n.subnetworks(1), 1, 0, 2, {{1, 2}, {2, 3}});
  n.subnetwork_count = 1;
  n.partition_network();
  EXPECT_TRUE(supply(n.chamber(2)).empty());
  EXPECT_EQ(supply(n.subnetworks(1)->chamber(3)), std::vector<int32_t>{1});
}

// A weir is walked like the other links a chamber holds: neither the mark of the walk before
// nor one left by the numbering keeps it closed to the next walk.
TEST(SupplyAreas, WeirsAreOpenToEveryWalk) {
  struct CASE {
    const char* what;
    int32_t plain, junctions;
    std::vector<std::pair<int32_t, int32_t>> pipes;
    std::pair<int32_t, int32_t> weir;
    int32_t weir_mark;  // the weir's number before the partition
    int32_t junction;
    std::vector<int32_t> expected;
  };
  const CASE cases[] = {
      {"the second chamber reaches the area through the weir",
       2,
       1,
       {{1, 3}},
       {3, 2},
       0,
       3,
       {1, 2}},
      {"a number left by the numbering", 1, 1, {}, {1, 2}, 7, 2, {1}},
  };
  for (const CASE& c : cases) {
    NETWORK_BERNOULLI n;
    build(n, c.plain, 0, c.junctions, c.pipes);
    n.weirs.allocate(1);
    n.weir_count = 1;
    DEVERSOIR& w = n.weirs(1);
    w.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, n.fluid, VERTEX{}, VERTEX{}, 2);
    w.connect_pipe_to_chambers(n.chamber(c.weir.first), n.chamber(c.weir.second));
    w.unknown_number = c.weir_mark;
    n.partition_network();
    EXPECT_EQ(supply(n.chamber(c.junction)), c.expected) << c.what;
  }
}

TEST(SupplyAreas, LongChainNeedsNoDeepStack) {
  const int32_t length = 100000;
  std::vector<std::pair<int32_t, int32_t>> links;
  for (int32_t k = 1; k < length; ++k) links.emplace_back(k, k + 1);
  NETWORK_BERNOULLI n;
  build(n, 1, 0, length - 1, links);
  n.partition_network();
  EXPECT_EQ(supply(n.chamber(length)), std::vector<int32_t>{1});
  EXPECT_EQ(n.chamber(length).unknown_number, 2 * length - 1);
}

TEST(StepValues, UniformStartValuesAndExchangeCopies) {
  NETWORK_BERNOULLI n;
  build(n, 1, 1, 1, {{1, 2}, {2, 3}}, 3);
  n.chamber(1).build_chamber_volume_relation(2.0, 10.0);
  n.initialise_step_values(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 55.0);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(n.chamber(2).head(k), 55.0);
    EXPECT_EQ(n.chamber(3).head(k), 55.0);
    EXPECT_EQ(n.chamber(1).volume(k), 0.0);
    EXPECT_EQ(n.pipes(1).discharge(k), 0.0);
  }
  n.initialise_step_values(8.0, 0.125);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(n.chamber(1).volume_start(k), 8.0);
    EXPECT_EQ(n.chamber(1).height(k), 4.0);
    EXPECT_EQ(n.pipes(2).previous_discharge(k), 0.125);
  }
  TABULAR_VALUES series;
  series.init_tabular_values();
  series.allocate_tabular_values(2, 2);
  series.values(2, 2) = 7.0;
  n.exchange_count = 1;
  n.exchange_series.allocate(1);
  n.exchange_series(1) = &series;
  for (int pass = 0; pass < 2; ++pass) n.update_time_dependent_inputs();
  ASSERT_EQ(n.exchange_series_copies.size(), 1);
  EXPECT_EQ(n.exchange_series_copies(1).values(2, 2), 7.0);
  series.values(2, 2) = 9.0;
  EXPECT_EQ(n.exchange_series_copies(1).values(2, 2), 7.0);
}

TEST(DemandBalance, ListedChambersAbsorbTheOtherVolumes) {
  // Four plain chambers with one exchange each; chambers 2 and 4 balance the others.
  NETWORK_BERNOULLI n;
  build(n, 4, 0, 0, {}, 3);
  n.time_step = 60.0;
  std::vector<TABULAR_VALUES> tables(4);
  const double rates[4][3] = {{0.2, -0.1, 0.05}, {-0.3, -0.2, 1e-12}, {0.07, 0.0, 0.4}, {-0.1, -0.5, -0.25}};
  n.exchange_count = 4;
  n.exchange_series.allocate(4);
  for (int32_t c = 1; c <= 4; ++c) {
    TABULAR_VALUES& t = tables[static_cast<size_t>(c - 1)];
    t.init_tabular_values();
    t.allocate_tabular_values(3, 2);
    for (int32_t i = 1; i <= 3; ++i) t.values(i, 2) = rates[c - 1][i - 1];
    t.name = "demand" + std::to_string(c);
    n.exchange_series(c) = &t;
    CHAMBER& ch = n.chamber(c);
    ch.exchange_names.allocate(1);
    ch.exchange_names(1) = t.name;
    ch.exchange_name_count = 1;
    ch.exchange_factor.allocate(1);
    ch.exchange_factor(1) = 1.0;
    ch.exchange_base.fill(1.0);
  }
  n.demand_balance_chambers.add_to_list_of_integer(2);
  n.demand_balance_chambers.add_to_list_of_integer(4);
  n.balance_exchange_demands(2);  // any mode but 1 changes nothing
  EXPECT_EQ(n.chamber(2).demand_multipliers(1, 1), 0.0);
  n.balance_exchange_demands(1);
  // With the multipliers the volumes of all chambers sum to zero at every step.
  for (int32_t j = 1; j <= 3; ++j) {
    double total = 0.0, scale = 0.0;
    for (int32_t c = 1; c <= 4; ++c) {
      Array1<double> v(3);
      v.fill(0.0);
      n.accumulate_chamber_exchange_volumes(c, v);
      total += v(j);
      scale += std::fabs(rates[c - 1][j - 1]) * 60.0;
    }
    EXPECT_TRUE(test::close(total, 0.0, 1e-12 * scale, 0.0)) << j;
  }
  // Chamber 2 is negligible at step 3: multiplier 0 there, its share taken by chamber 4.
  EXPECT_EQ(n.chamber(2).demand_multipliers(1, 3), 0.0);
  EXPECT_NE(n.chamber(4).demand_multipliers(1, 3), 0.0);
}

// The leakage exchange takes an exchange position too: a demand named after it reads the
// next position's base and multipliers (position 2 here, not 1).
TEST(DemandBalance, TheLeakageExchangeTakesItsPosition) {
  NETWORK_BERNOULLI n;
  build(n, 1, 0, 0, {}, 2);
  n.time_step = 10.0;
  TABULAR_VALUES leak, demand;
  for (TABULAR_VALUES* t : {&leak, &demand}) {
    t->init_tabular_values();
    t->allocate_tabular_values(2, 2);
  }
  leak.name = "Fuite";
  demand.name = "Conso  ";
  demand.values(1, 2) = 0.01;
  demand.values(2, 2) = 0.02;
  n.exchange_count = 2;
  n.exchange_series.allocate(2);
  n.exchange_series(1) = &leak;
  n.exchange_series(2) = &demand;
  CHAMBER& c = n.chamber(1);
  c.exchange_names.allocate(2);
  c.exchange_names(1) = "Fuite";
  c.exchange_names(2) = "Conso";  // trailing blanks do not count
  c.exchange_name_count = 2;
  c.special_exchange = 1;
  c.leakage_coefficient = 0.0;
  c.exchange_factor.allocate(2);
  c.exchange_factor.fill(1.0);
  c.exchange_base.fill(1.0);
  c.exchange_base(2) = 3.0;
  c.demand_multipliers.fill(0.0);
  c.demand_multipliers(2, 2) = 0.5;
  Array1<double> v(2);
  v.fill(0.0);
  n.accumulate_chamber_exchange_volumes(1, v);
  EXPECT_TRUE(test::close(v(1), 0.01 * 3.0 * 10.0, 1e-15, 1e-14));
  EXPECT_TRUE(test::close(v(2), 0.02 * 3.0 * 10.0 * 1.5, 1e-15, 1e-14));
}

}  // namespace
}  // namespace nolt
