#include "network_studies/client_network/client_tables.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/console/stop.hpp"
#include "network_studies/client_network/client_network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(ClientTables, TablesAreReadFromTheirFilesAndTakeTheirFixedOrCollectedNames) {
  const auto dir = test::temp_dir();
  test::write_file(dir / "orl.txt", "2\n0 1\n3600 2\n");
  test::write_file(dir / "brin.txt", "3\n0 5\n3600 6\n7200 7\n");
  test::write_file(dir / "voss.txt", "2\n0 -1\n3600 -2\n");
  test::write_file(dir / "client.txt", "4\n0 0\n3600 1\n7200 2\n10800 3\n");
  Array1<TABULAR_VALUES> clients(3);
  // A table read before: its old rows go.
  clients(1) = test::make_table("old", {0, 1, 2, 3, 4, 5}, {9, 9, 9, 9, 9, 9});
  TABULAR_VALUES voss, brin, orl;
  Array1<std::string> names(2);
  names(1) = "Residential";
  names(2) = "Industry   ";
  load_client_tables(clients, voss, brin, orl, (dir / "orl.txt").string(),
                     (dir / "brin.txt").string() + "   ", (dir / "voss.txt").string(),
                     (dir / "client.txt").string(), {"Brin_Reserv", "Orl_Reserv"},
                     "Vossdal_Pattern", names);
  EXPECT_EQ(orl.name, "Orl_Reserv");
  EXPECT_EQ(orl.row_count, 2);
  EXPECT_EQ(orl.values(2, 2), 2.0);
  EXPECT_EQ(brin.name, "Brin_Reserv");
  EXPECT_EQ(brin.row_count, 3);
  EXPECT_EQ(brin.values(3, 2), 7.0);
  EXPECT_EQ(voss.name, "Vossdal_Pattern");
  EXPECT_EQ(voss.values(2, 2), -2.0);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(clients(i).row_count, 4);
    EXPECT_EQ(clients(i).values(4, 2), 3.0);
  }
  EXPECT_EQ(clients(1).name, "Residential");
  EXPECT_EQ(clients(2).name, "Industry");
  // The third table is not collected: untouched.
  EXPECT_EQ(clients(3).row_count, 0);
  Array1<std::string> too_many(4);
  EXPECT_THROW(load_client_tables(clients, voss, brin, orl, "", "", "", "", {"a", "b"}, "p",
                                  too_many),
               ProcessStop);
}

// One reservoir of 2 m2, one junction, one pipe, one valve and one pump over `steps` steps;
// step k holds values k (reservoir volume 2k, so its height is k).
void make_histories(NETWORK_BERNOULLI& n, int32_t steps) {
  test::build_client_network(n, {{"R"}, {"J"}, {"P"}, 1, 1, steps});
  CHAMBER& r = n.chamber(1);
  r.area = 2.0;
  r.relation_kind = 0;
  r.roof_height = 100.0;
  for (Array1<double>* s : {&r.air_volume, &r.air_mass}) {
    s->allocate(steps);
    s->fill(0.0);
  }
  for (int32_t k = 1; k <= steps; ++k) {
    r.volume(k) = 2.0 * k;
    r.air_volume(k) = 10.0 + k;
    n.chamber(2).head(k) = 100.0 + k;
    n.pipes(1).discharge(k) = 0.1 * k;
    n.valves(1).discharge(k) = 0.2 * k;
    n.pumps(1).discharge(k) = 0.3 * k;
  }
}

TEST(ClientTables, FirstStepStateIsReplicatedOverTheRunAndMarkedTables) {
  NETWORK_BERNOULLI n;
  const int32_t steps = 4;
  make_histories(n, steps);
  TABULAR_VALUES kept = test::hourly_table("kept", {1, 2, 3, 4, 5});
  TABULAR_VALUES held = test::hourly_table("held", {7, 8, 9, 10, 11});
  n.exchange_count = 3;
  n.exchange_series.allocate(3);
  n.exchange_series(1) = &kept;
  n.exchange_series(2) = &held;
  n.exchange_series(3) = nullptr;  // an empty slot
  n.exchange_unknowns.allocate(3);
  n.exchange_unknowns(1) = -1;  // out of the per-step treatments
  n.exchange_unknowns(2) = 0;
  n.exchange_unknowns(3) = 0;
  replicate_first_step_state(n);
  for (int32_t k = 1; k <= steps; ++k) {
    EXPECT_EQ(n.chamber(1).volume(k), 2.0);
    EXPECT_EQ(n.chamber(1).air_volume(k), 11.0);
    EXPECT_EQ(n.chamber(2).head(k), 101.0);
    EXPECT_EQ(n.pipes(1).discharge(k), 0.1);
    EXPECT_EQ(n.valves(1).discharge(k), 0.2);
    EXPECT_EQ(n.pumps(1).discharge(k), 0.3);
    EXPECT_EQ(kept.values(k, 2), static_cast<double>(k));
    EXPECT_EQ(held.values(k, 2), 7.0);
  }
  // The reservoir's level follows its volume at every replicated step: height 1 m.
  for (int32_t k = 2; k <= steps; ++k) {
    EXPECT_TRUE(test::close(n.chamber(1).height(k), 1.0, 1e-12, 0.0)) << k;
  }
  EXPECT_EQ(held.values(5, 2), 11.0);  // n rows, not n + 1
}

TEST(ClientTables, SingleStepRunsAreLeftAsTheyAreAndShortHistoriesStop) {
  NETWORK_BERNOULLI one;
  make_histories(one, 1);
  one.chamber(2).head(1) = 5.0;
  replicate_first_step_state(one);
  EXPECT_EQ(one.chamber(2).head(1), 5.0);
  NETWORK_BERNOULLI n;
  make_histories(n, 3);
  n.pipes(1).discharge.allocate(2);
  EXPECT_THROW(replicate_first_step_state(n), ProcessStop);
  EXPECT_EQ(n.chamber(2).head(3), 103.0);  // nothing changed before the stop
}

}  // namespace
}  // namespace nolt
