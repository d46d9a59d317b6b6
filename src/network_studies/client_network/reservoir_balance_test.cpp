#include "network_studies/client_network/reservoir_balance.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/client_network/client_network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::hourly_table;

struct BALANCE_CASE {
  NETWORK_BERNOULLI network;
  TABULAR_VALUES supply_a, supply_b, own;
  Array1<TABULAR_VALUES> volumes{3};
  Array1<int32_t> clients{2};
  Array1<std::string> names{3};
  Array2<double> balance;
};

// Three reservoirs "R1", "R2", "R3" over `hours` hours, patterns "Brin_Reserv" and two client
// patterns; supplies zero unless a test sets them; 30 + 70 clients.
void make_case(BALANCE_CASE& c, int32_t hours) {
  test::build_client_network(c.network, {{"R1", "R2", "R3"}, {"J1", "J2"}, {"P1"}, 0, 0, hours});
  const std::vector<double> zeros(hours + 1, 0.0);
  c.supply_a = hourly_table("Orl_Reserv", zeros);
  c.supply_b = hourly_table("Brin_Reserv", zeros);
  c.own = hourly_table("Vossdal_Pattern", zeros);
  for (int32_t j = 1; j <= 3; ++j) {
    c.names(j) = "R" + std::to_string(j);
    c.volumes(j) = hourly_table("Reservoir_" + std::to_string(j), zeros);
  }
  c.clients(1) = 30;
  c.clients(2) = 70;
  c.network.pattern_tables.init_list_of_tabular(10);
  for (const std::string name : {"Brin_Reserv", "Client_A", "Client_B"}) {
    c.network.pattern_tables.add_to_list_of_tabular(hourly_table(name, std::vector<double>(hours + 1, 7.0)));
  }
}

void run(BALANCE_CASE& c) {
  derive_client_demand_from_reservoirs(c.network, c.balance, c.supply_a, c.supply_b, c.own,
                                       c.volumes, c.clients, c.names, "R1");
}

// Hour 0 balances b_j: each reservoir loses b_j from its own volume at step 1 (500 m3) to
// row 2 of its table, with no supply at all.
void set_first_hour_balances(BALANCE_CASE& c, const std::array<double, 3>& b) {
  for (int32_t j = 1; j <= 3; ++j) {
    c.network.chamber(j).volume(1) = 500.0;
    c.volumes(j).values(2, 2) = 500.0 - b[j - 1];
  }
}

TEST(ReservoirDemandBalance, DeficitsAreSpreadOverTheOtherReservoirsInOrder) {
  struct ROW {
    std::array<double, 3> in, out;
  };
  // Worked by hand: a deficit is shared by the reservoirs in credit (B of them), and moving
  // water between reservoirs leaves the hour's total as it was.
  const std::vector<ROW> rows{
      {{10, -4, 3}, {8, 0, 1}},    // -2 to each other reservoir
      {{10, -4, 1}, {7, 0, 0}},    // the third holds only 1 of its -2: the first gives the rest
      {{1, -4, 10}, {0, 0, 7}},    // the same with the short reservoir first
      {{10, -4, 2}, {8, 0, 0}},    // the third's credit is used up exactly
      {{20, -4, -6}, {10, 0, 0}},  // two deficits (B = 1), each taken once from the first
      {{-4, 20, -6}, {0, 10, 0}},
      {{10, 0, -4}, {6, 0, 0}},    // a reservoir at 0 is in credit and hands its part on
      {{5, 6, 7}, {5, 6, 7}},      // no deficit
  };
  for (const ROW& r : rows) {
    BALANCE_CASE c;
    make_case(c, 1);
    set_first_hour_balances(c, r.in);
    ConsoleCapture console;
    run(c);
    EXPECT_EQ(console.text(), "");
    double total = 0.0, given = 0.0;
    for (int32_t j = 1; j <= 3; ++j) {
      EXPECT_TRUE(test::close(c.balance(j, 1), r.out[j - 1], 1e-9, 0.0)) << j;
      total += r.out[j - 1];
      given += r.in[j - 1];
    }
    EXPECT_TRUE(test::close(total, given, 1e-9, 0.0));
    const double d = total / 100.0 / 3600.0;
    EXPECT_TRUE(test::close(c.network.pattern_tables.members(2).values(2, 2), -d, 1e-15, 1e-12));
    EXPECT_EQ(c.network.pattern_tables.members(3).values(1, 2), 0.0);
    // The supply pattern keeps its values.
    EXPECT_EQ(c.network.pattern_tables.members(1).values(1, 2), 7.0);
    EXPECT_EQ(c.network.pattern_tables.members(1).values(2, 2), 7.0);
  }
}

TEST(ReservoirDemandBalance, HoursWithoutEnoughWaterPrintTheMessageAndWriteNoDemand) {
  for (const std::array<double, 3> b : {std::array<double, 3>{-1, -2, -3},
                                         std::array<double, 3>{10, -6, -6}}) {
    BALANCE_CASE c;
    make_case(c, 1);
    set_first_hour_balances(c, b);
    ConsoleCapture console;
    run(c);
    EXPECT_EQ(console.text(), " " + std::string(not_enough_water_message) + "\n");
    for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(c.balance(j, 1), b[j - 1]);
    // No client becomes a source: the patterns keep what they held.
    for (int32_t i = 2; i <= 3; ++i) {
      EXPECT_EQ(c.network.pattern_tables.members(i).values(1, 2), 7.0);
      EXPECT_EQ(c.network.pattern_tables.members(i).values(2, 2), 7.0);
    }
  }
}

TEST(ReservoirDemandBalance, TablesOfTheExchangeSlotsReceiveTheDemandOnce) {
  BALANCE_CASE c;
  make_case(c, 1);
  set_first_hour_balances(c, {10, 20, 30});
  // A client table held by two slots and by none of the pattern list, and a supply table.
  TABULAR_VALUES client = hourly_table("Res", {7, 7});
  TABULAR_VALUES supply = hourly_table("Orl_Reserv", {7, 7});
  c.network.exchange_count = 3;
  c.network.exchange_series.allocate(3);
  c.network.exchange_series(1) = &client;
  c.network.exchange_series(2) = &supply;
  c.network.exchange_series(3) = &client;
  run(c);
  const double d = 60.0 / 100.0 / 3600.0;
  EXPECT_EQ(client.values(1, 2), 0.0);
  EXPECT_TRUE(test::close(client.values(2, 2), -d, 1e-15, 1e-12));
  EXPECT_EQ(supply.values(2, 2), 7.0);
}

TEST(ReservoirDemandBalance, HourlyBalancesJoinSharedAndOwnSuppliesAndTableVolumeChanges) {
  BALANCE_CASE c;
  const int32_t hours = 3;
  make_case(c, hours);
  // Supplies in m3/s by hour (row t + 2 is hour t + 1), reservoir volumes in m3 by hour start.
  const std::vector<double> a{0, 0.3, 0.6, 0.9}, b{0, 0.03, 0.06, 0.09}, own{0, 0.01, 0.02, 0.0};
  const std::array<std::vector<double>, 3> v{std::vector<double>{1e6, 900, 950, 800},
                                             std::vector<double>{1e6, 400, 420, 430},
                                             std::vector<double>{1e6, 200, 180, 170}};
  const std::array<double, 3> start{1000, 410, 190};
  c.supply_a = hourly_table("a", a);
  c.supply_b = hourly_table("b", b);
  c.own = hourly_table("own", own);
  for (int32_t j = 1; j <= 3; ++j) {
    c.volumes(j) = hourly_table("v", v[j - 1]);
    c.network.chamber(j).volume(1) = start[j - 1];
  }
  ConsoleCapture console;
  run(c);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(c.network.time_step, 3600.0);
  for (int32_t t = 0; t < hours; ++t) {
    double total = 0.0;
    for (int32_t j = 1; j <= 3; ++j) {
      const std::vector<double>& vol = v[j - 1];
      const double lost = t == 0 ? start[j - 1] - vol[1] : vol[t] - vol[t + 1];
      const double x = (a[t + 1] + b[t + 1]) * 3600.0 / 3.0 + lost +
                       (j == 1 ? own[t + 1] * 3600.0 : 0.0);
      ASSERT_GT(x, 0.0);
      EXPECT_TRUE(test::close(c.balance(j, t + 1), x, 1e-9, 1e-12)) << t << " " << j;
      total += x;
    }
    for (const int32_t p : {2, 3}) {
      EXPECT_TRUE(test::close(c.network.pattern_tables.members(p).values(t + 2, 2),
                              -total / 100.0 / 3600.0, 0.0, 1e-12));
    }
  }
}

TEST(ReservoirDemandBalance, LimitsStopBeforeAnythingChanges) {
  {
    BALANCE_CASE c;
    make_case(c, 2);
    c.volumes(2) = hourly_table("short", {1, 2});
    EXPECT_THROW(run(c), ProcessStop);
    EXPECT_EQ(c.network.pattern_tables.members(2).values(1, 2), 7.0);
  }
  {
    BALANCE_CASE c;
    make_case(c, 1);
    c.clients.fill(0);
    EXPECT_THROW(run(c), ProcessStop);
  }
}

TEST(ReservoirDemandBalance, AStepStateIsExtendedToEveryStep) {
  NETWORK_BERNOULLI n;
  const int32_t steps = 721;
  test::build_client_network(n, {{"R1"}, {"J1", "J2"}, {"P1", "P2"}, 1, 1, steps});
  for (int32_t k = 1; k <= steps; ++k) {
    for (int32_t c = 1; c <= 3; ++c) {
      n.chamber(c).volume(k) = 100.0 * c + k;
      n.chamber(c).head(k) = 10.0 * c + k;
    }
    n.pipes(1).discharge(k) = k;
    n.pipes(2).discharge(k) = -k;
    n.valves(1).discharge(k) = 2.0 * k;
    n.pumps(1).discharge(k) = 3.0 * k;
  }
  extend_step_state_to_all_steps(n, 25);
  for (const int32_t k : {1, 24, 25, 26, 721}) {
    EXPECT_EQ(n.chamber(1).volume(k), 125.0);
    EXPECT_EQ(n.chamber(1).head(k), 10.0 + k);  // a reservoir's head is not a state here
    EXPECT_EQ(n.chamber(2).head(k), 45.0);
    EXPECT_EQ(n.chamber(3).head(k), 55.0);
    EXPECT_EQ(n.chamber(3).volume(k), 300.0 + k);
    EXPECT_EQ(n.pipes(1).discharge(k), 25.0);
    EXPECT_EQ(n.pipes(2).discharge(k), -25.0);
    EXPECT_EQ(n.valves(1).discharge(k), 50.0);
    EXPECT_EQ(n.pumps(1).discharge(k), 75.0);
  }
  EXPECT_THROW(extend_step_state_to_all_steps(n, 722), ProcessStop);
  // A pump series too short for the run: nothing is extended, the pipes included.
  n.pipes(1).discharge(7) = 1.0;
  n.pumps(1).discharge.allocate(10);
  EXPECT_THROW(extend_step_state_to_all_steps(n, 7), ProcessStop);
  EXPECT_EQ(n.pipes(1).discharge(8), 25.0);
}

}  // namespace
}  // namespace nolt
