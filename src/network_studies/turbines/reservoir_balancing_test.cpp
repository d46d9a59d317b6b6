// The balancing patterns of a network close its water balance.
//
// Over steps t = 1..S of dt seconds, the storage chambers' volumes V rise by dV(t) while the
// other patterns bring in Q(t) (m3/s, a supply positive, a demand negative). The balancing
// patterns' N clients then draw X(t) = max(Q(t) - dV(t) / dt, 0) between them, so that
// sum_t dt (Q(t) - N b(t)) = sum_t dV(t) whenever no X is clipped.

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "network_studies/sample_routines/sample_routines_fixture.hpp"
#include "network_studies/turbines/turbine_study.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;

constexpr int32_t steps = 4;
constexpr double dt = 3600.0;

// Two storage chambers whose imposed volumes (rows 1 to S + 1) have R1 rising by 0.01 m3/s
// and R2 constant, and two junctions; the patterns "Supply" and "Town" and the balancing
// patterns "Bal_A", "Bal_B" and "Bal_C". The chambers' own step volumes, as a solve that did
// not follow the imposed volumes left them, fall instead: the balance reads the imposed ones.
struct BALANCE_NETWORK : test::TableNetwork {
  std::deque<TABULAR_VALUES> imposed;  // stable addresses
  explicit BALANCE_NETWORK(double town = -0.02) : TableNetwork(2, 2, 0, steps) {
    network.time_step = dt;
    for (int32_t k = 1; k <= 2; ++k) {
      CHAMBER& c = network.chamber(k);
      c.volume.allocate(steps);
      c.volume_start.allocate(steps);
      c.volume_start.fill(800.0);
      for (int32_t t = 1; t <= steps; ++t) c.volume(t) = 800.0 - 50.0 * t;
      TABULAR_VALUES& v = imposed.emplace_back();
      v.init_tabular_values();
      v.allocate_tabular_values(steps + 1, 2);
      for (int32_t r = 1; r <= steps + 1; ++r) {
        v.values(r, 1) = (r - 1) * dt;
        v.values(r, 2) = k == 1 ? 1000.0 + 36.0 * (r - 1) : 500.0;
      }
      c.imposed_series = &v;
      c.imposed_head = true;
    }
    TABULAR_VALUES& supply = add_table("Supply", steps, 2);
    TABULAR_VALUES& demand = add_table("Town", steps, 2);
    for (int32_t t = 1; t <= steps; ++t) {
      supply.values(t, 2) = 0.05 + 0.01 * t;
      demand.values(t, 2) = town;
    }
    for (const char* name : {"Bal_A", "Bal_B", "Bal_C"}) add_table(name, steps, 2, 0.0, 0);
    link(3, "Bal_A", 10.0);
    link(3, "Bal_B", 5.0);
    link(4, "Bal_C", 7.5);
    link(4, "Bal_A", 0.0);  // no client: adds nothing
    link(4, "Town", 40.0);
  }
  TABULAR_VALUES& table(int32_t p) { return *network.exchange_series(p); }
};

TEST(ReservoirBalancing, KeepsEachReservoirsDailyBalance) {
  BALANCE_NETWORK f;
  balance_reservoir_patterns(f.network);
  const int32_t clients = 22;  // 10 + 5, then 15 + 7.5 truncated
  double inflow = 0.0, stored = 0.0;
  for (int32_t t = 1; t <= steps; ++t) {
    const double x = (0.05 + 0.01 * t) - 0.02 - 0.01;
    for (int32_t p = 3; p <= 5; ++p) {
      EXPECT_TRUE(close(f.table(p).values(t, 2), -x / clients, 1e-17, 1e-14)) << p << " " << t;
    }
    inflow += dt * (f.table(1).values(t, 2) + f.table(2).values(t, 2) +
                    clients * f.table(3).values(t, 2));
  }
  for (int32_t k = 1; k <= 2; ++k) {
    const Array2<double>& v = f.imposed[size_t(k - 1)].values;
    stored += v(steps + 1, 2) - v(1, 2);
  }
  EXPECT_TRUE(close(inflow, stored, 1e-9, 0.0));
  // The marks and the imposed volumes are back; the other patterns are untouched.
  for (int32_t p = 3; p <= 5; ++p) EXPECT_EQ(f.network.exchange_unknowns(p), 0);
  EXPECT_EQ(f.network.exchange_unknowns(1), -1);
  EXPECT_TRUE(f.network.chamber(1).imposed_head && f.network.chamber(2).imposed_head);
  EXPECT_EQ(f.table(2).values(1, 2), -0.02);
}

TEST(ReservoirBalancing, AnEntryWithoutAClientNumberAddsNoClients) {
  BALANCE_NETWORK f;
  // J4's entries "Bal_C" 7.5, "Bal_A" 0 and "Town" 40 lose their client numbers after the first.
  CHAMBER& j4 = f.network.chamber(4);
  Array1<double> first(1);
  first(1) = j4.exchange_factor(1);
  j4.exchange_factor = std::move(first);
  f.link(3, "Bal_C", 30.0);
  balance_reservoir_patterns(f.network);
  const int32_t clients = 52;  // 10 + 5 + 30, then 45 + 7.5 truncated
  const double x = (0.05 + 0.01) - 0.02 - 0.01;
  EXPECT_TRUE(close(f.table(3).values(1, 2), -x / clients, 1e-17, 1e-14));
}

TEST(ReservoirBalancing, StorageRisingFasterThanTheSupplyGivesZeros) {
  BALANCE_NETWORK f(-1.0);
  balance_reservoir_patterns(f.network);
  for (int32_t p = 3; p <= 5; ++p) {
    for (int32_t t = 1; t <= steps; ++t) EXPECT_EQ(f.table(p).values(t, 2), 0.0);
  }
}

TEST(ReservoirBalancing, MissingBalancingPatternsOrClientsStopBeforeAnyChange) {
  {
    BALANCE_NETWORK f;
    f.network.exchange_unknowns(5) = -1;
    EXPECT_THROW(balance_reservoir_patterns(f.network), ProcessStop);
    EXPECT_EQ(f.network.exchange_unknowns(3), 0);
  }
  {
    BALANCE_NETWORK f;
    for (int32_t c = 3; c <= 4; ++c) f.network.chamber(c).exchange_factor.fill(0.0);
    EXPECT_THROW(balance_reservoir_patterns(f.network), ProcessStop);
    EXPECT_EQ(f.network.exchange_unknowns(3), 0);
    EXPECT_TRUE(f.network.chamber(1).imposed_head);
    EXPECT_EQ(f.table(3).values(1, 2), 1.0);
  }
  // A storage chamber without its imposed volumes, or with one row short of S + 1.
  for (const bool none : {true, false}) {
    BALANCE_NETWORK f;
    if (none) {
      f.network.chamber(2).imposed_series = nullptr;
    } else {
      f.imposed[1].allocate_tabular_values(steps, 2);
    }
    try {
      balance_reservoir_patterns(f.network);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& stop) {
      EXPECT_NE(std::string(stop.what()).find("imposed-volume series of 5 rows of two columns for "
                                              "the storage chamber R2"),
                std::string::npos)
          << stop.what();
    }
    EXPECT_EQ(f.network.exchange_unknowns(3), 0);
    EXPECT_TRUE(f.network.chamber(1).imposed_head);
  }
  // A volume or a pattern value that is no number stops before anything is changed: it would
  // otherwise pass the clipping at 0 into every client's demand.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct CASE {
    bool volume;
    int32_t row;
    double value;
    const char* text;
  };
  for (const CASE& c : {CASE{true, 5, nan, "storage chamber R2 at row 5 is "},
                        CASE{true, 1, -inf, "storage chamber R2 at row 1 is "},
                        CASE{false, 3, nan, "pattern 2 'Town' at row 3 is "}}) {
    BALANCE_NETWORK f;
    if (c.volume) {
      f.imposed[1].values(c.row, 2) = c.value;
    } else {
      f.table(2).values(c.row, 2) = c.value;
    }
    try {
      balance_reservoir_patterns(f.network);
      ADD_FAILURE() << "no stop for " << c.text;
    } catch (const ProcessStop& stop) {
      EXPECT_NE(std::string(stop.what()).find(c.text), std::string::npos) << stop.what();
    }
    EXPECT_EQ(f.network.exchange_unknowns(3), 0);
    EXPECT_TRUE(f.network.chamber(1).imposed_head);
    EXPECT_EQ(f.table(3).values(1, 2), 1.0);
  }
}

}  // namespace
}  // namespace nolt
