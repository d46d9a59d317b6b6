#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "network_studies/robustness/robustness.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A copy of `reservoirs` reservoirs and `junctions` junctions, `pipes` pipes and one exchange
// table per entry of `exchanges` (its column 2 the given values), every series 3 steps long.
struct HAND_COPY {
  NETWORK_BERNOULLI network;
  std::vector<std::unique_ptr<TABULAR_VALUES>> tables;

  HAND_COPY(int32_t reservoirs, int32_t junctions, int32_t pipes,
            const std::vector<std::vector<double>>& exchanges, const std::vector<int32_t>& unknowns) {
    network.reset_network_lists();
    network.used_step_count = 3;
    network.step_count = 3;
    network.allocate_network_elements(reservoirs, 0, pipes, 0, 0, 0, junctions);
    for (int32_t k = 1; k <= network.chamber_count; ++k) {
      CHAMBER& c = network.chamber(k);
      c.volume.allocate(3);
      c.head.allocate(3);
      for (int32_t i = 1; i <= 3; ++i) {
        c.volume(i) = 100.0 * k + i;
        c.head(i) = 10.0 * k + i;
      }
    }
    for (int32_t p = 1; p <= pipes; ++p) {
      network.pipes(p).discharge.allocate(3);
      for (int32_t i = 1; i <= 3; ++i) network.pipes(p).discharge(i) = 0.01 * p * i;
    }
    const auto n = static_cast<int32_t>(exchanges.size());
    network.exchange_count = n;
    network.exchange_series = Array1<TABULAR_VALUES*>(n);
    network.exchange_unknowns = Array1<int32_t>(n);
    for (int32_t e = 1; e <= n; ++e) {
      tables.push_back(std::make_unique<TABULAR_VALUES>());
      TABULAR_VALUES& t = *tables.back();
      t.allocate_tabular_values(3, 2);
      for (int32_t i = 1; i <= 3; ++i) {
        t.values(i, 1) = 3600.0 * (i - 1);
        t.values(i, 2) = exchanges[static_cast<size_t>(e - 1)][static_cast<size_t>(i - 1)];
      }
      t.name = "Other_" + std::to_string(e);
      network.exchange_series(e) = &t;
      network.exchange_unknowns(e) = unknowns[static_cast<size_t>(e - 1)];
    }
  }
};

Array2<double> reference_of(const std::vector<std::vector<double>>& columns) {
  Array2<double> r(3, static_cast<int32_t>(columns.size()));
  for (int32_t k = 1; k <= r.size(2); ++k) {
    for (int32_t i = 1; i <= 3; ++i) r(i, k) = columns[static_cast<size_t>(k - 1)][static_cast<size_t>(i - 1)];
  }
  return r;
}

// The compared elements are those with a positive variable number, the k-th against column k;
// the deviations worked by hand: element 1 |1 - 1.5| + 0 + |3 - 2| = 1.5, element 3
// |0 - 0.25| + |0 + 0.25| + 0 = 0.5.
TEST(RobustnessTest, MaximumDeviationRisesToTheKnownAmounts) {
  struct ROW {
    const char* what;
    std::vector<int32_t> unknowns;
    std::vector<std::vector<double>> reference;
    double objective, start_objective, start_deviation;
    double objective_after, deviation_after;
  };
  const std::vector<ROW> rows = {
      {"two compared elements", {2, -1, 5}, {{1.5, 2, 2}, {0.25, -0.25, 0}}, 7.5, 0.0, -1.0, 7.5,
       1.5},
      {"maxima already above stay", {2, -1, 5}, {{1.5, 2, 2}, {0.25, -0.25, 0}}, 3.0, 4.0, 2.0, 4.0,
       2.0},
      {"no positive variable number", {0, -1, -1}, {{1.5, 2, 2}}, 1.0, 0.0, -1.0, 1.0, -1.0},
      {"an element beyond the reference columns is not compared", {2, 3, 5}, {{1.5, 2, 2}}, 0.0,
       0.0, -1.0, 0.0, 1.5},
      {"the k-th compared element against column k", {-1, 1, 1}, {{50, 60, 70}, {0.25, -0.25, 0}},
       0.0, 0.0, -1.0, 0.0, 0.5},
  };
  for (const ROW& r : rows) {
    HAND_COPY copy(2, 1, 1, {{1, 2, 3}, {50, 60, 70}, {0, 0, 0}}, r.unknowns);
    IPOPT_PROBLEM problem;
    problem.objective = r.objective;
    double objective = r.start_objective, deviation = r.start_deviation;
    update_maximum_deviation(problem, objective, copy.network, reference_of(r.reference),
                             deviation);
    EXPECT_TRUE(test::close(objective, r.objective_after, 1e-12, 0.0)) << r.what;
    EXPECT_TRUE(test::close(deviation, r.deviation_after, 1e-12, 0.0)) << r.what;
  }
}

TEST(RobustnessTest, SaveChangeRestoreGivesTheSavedSeries) {
  HAND_COPY copy(2, 2, 3, {{1, 2, 3}, {4, 5, 6}}, {-1, -1});
  NETWORK_BERNOULLI& n = copy.network;
  Array2<double> nodes(3, 4), pipes(3, 3), exchanges(3, 2);
  save_or_restore_network_state(n, nodes, pipes, exchanges, 1);
  // Reservoirs give their volumes, the other nodes their heads.
  EXPECT_EQ(nodes(2, 1), 102.0);
  EXPECT_EQ(nodes(3, 2), 203.0);
  EXPECT_EQ(nodes(1, 3), 31.0);
  EXPECT_EQ(nodes(2, 4), 42.0);
  EXPECT_EQ(pipes(3, 2), 0.06);
  EXPECT_EQ(exchanges(2, 2), 5.0);
  const auto snapshot = [&] {
    std::vector<double> v;
    for (int32_t k = 1; k <= n.chamber_count; ++k) {
      for (int32_t i = 1; i <= 3; ++i) {
        v.push_back(n.chamber(k).volume(i));
        v.push_back(n.chamber(k).head(i));
      }
    }
    for (int32_t p = 1; p <= n.pipe_count; ++p) {
      for (int32_t i = 1; i <= 3; ++i) v.push_back(n.pipes(p).discharge(i));
    }
    for (const auto& t : copy.tables) {
      for (int32_t i = 1; i <= 3; ++i) v.push_back(t->values(i, 2));
    }
    return v;
  };
  const std::vector<double> saved = snapshot();
  for (int32_t k = 1; k <= n.chamber_count; ++k) {
    n.chamber(k).head.fill(k <= 2 ? n.chamber(k).head(1) : -7.0);
    if (k <= 2) n.chamber(k).volume.fill(-1.0);
  }
  for (int32_t p = 1; p <= n.pipe_count; ++p) n.pipes(p).discharge.fill(9.0);
  for (const auto& t : copy.tables) t->values(2, 2) = 99.0;
  save_or_restore_network_state(n, nodes, pipes, exchanges, 2);
  // The reservoirs' heads are not saved: put back their own values before comparing.
  for (int32_t k = 1; k <= 2; ++k) {
    for (int32_t i = 1; i <= 3; ++i) n.chamber(k).head(i) = 10.0 * k + i;
  }
  EXPECT_EQ(snapshot(), saved);

  // A restore writes the copy's time steps only.
  n.used_step_count = 2;
  n.pipes(1).discharge.fill(5.0);
  save_or_restore_network_state(n, nodes, pipes, exchanges, 0);
  EXPECT_EQ(n.pipes(1).discharge(2), 0.02);
  EXPECT_EQ(n.pipes(1).discharge(3), 5.0);
}

TEST(RobustnessTest, SensorListOfPassedOverEntriesLeavesTheSums) {
  HAND_COPY copy(2, 1, 1, {{1, 2, 3}}, {1});
  Array2<double> nodes(3, 3), pipes(3, 1), exchanges(3, 1), reference(3, 1);
  reference.fill(0.0);
  DYNAMIC_LIST_OF_INTEGER sensors;
  sensors.init_list_of_integer(4);
  for (int32_t v : {-1, -2, -3, 0}) sensors.add_to_list_of_integer(v);
  Array1<double> objective_sums(4), deviation_sums(4);
  objective_sums.fill(0.0);
  deviation_sums.fill(0.0);
  save_or_restore_network_state(copy.network, nodes, pipes, exchanges, 1);
  copy.network.pipes(1).discharge.fill(8.0);
  analyse_sensor_perturbations(copy.network, nodes, pipes, exchanges, reference, sensors, "mumps",
                               objective_sums, deviation_sums);
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(objective_sums(k), 0.0);
    EXPECT_EQ(deviation_sums(k), 0.0);
  }
  // Nothing was analysed, so nothing was restored either.
  EXPECT_EQ(copy.network.pipes(1).discharge(1), 8.0);
  EXPECT_FALSE(copy.network.optimisation_problem);
}

// The threads of a case finish their configurations in any order. What the case gathers is
// that of a serial pass, bit for bit: the maxima, and the sensor sums added in configuration
// order over the configurations analysed once the deviation maximum of configurations 1 .. k
// is over 0.001, up to the first configuration that fails. The sums of the four
// configurations are 1e16, 1, -1e16 and 1 (entry 1), whose total depends on the order of the
// additions (1 in configuration order, 2 with the third added second).
TEST(RobustnessTest, CaseLedgerGathersASerialPassWhateverTheOrder) {
  struct CONFIGURATION {
    bool accepted;
    double objective, deviation, sum;
  };
  struct CASE {
    const char* what;
    std::vector<CONFIGURATION> configurations;
    double objective, deviation, sum;  // gathered, worked out by hand
    std::vector<int32_t> analysed;     // in the serial order
  } cases[] = {
      // Configuration 1 is under the threshold: not analysed; 2 raises the maximum over it.
      {"all accepted",
       {{true, 3.0, 0.0005, 5.0}, {true, 1.0, 0.002, 1e16}, {true, 7.0, 0.0001, 1.0},
        {true, 2.0, 0.0, -1e16}},
       7.0, 0.002, 0.0, {2, 3, 4}},
      {"sums whose order counts",
       {{true, 1.0, 0.01, 1e16}, {true, 1.0, 0.0, 1.0}, {true, 1.0, 0.0, -1e16},
        {true, 1.0, 0.0, 1.0}},
       1.0, 0.01, 1.0, {1, 2, 3, 4}},
      // The serial pass stops at configuration 2: what 3 and 4 leave is not gathered.
      {"second fails",
       {{true, 3.0, 0.01, 2.0}, {false, 0.0, 0.0, 0.0}, {true, 9.0, 5.0, 4.0},
        {true, 8.0, 6.0, 8.0}},
       3.0, 0.01, 2.0, {1}},
  };
  const std::vector<std::vector<int32_t>> orders{{1, 2, 3, 4}, {4, 3, 2, 1}, {3, 1, 4, 2},
                                                 {2, 4, 1, 3}};
  const double none = -std::numeric_limits<double>::infinity();
  for (const CASE& c : cases) {
    for (const std::vector<int32_t>& order : orders) {
      SCOPED_TRACE(testing::Message() << c.what << ", first " << order[0] << order[1]);
      ROBUSTNESS_CASE_LEDGER ledger(4, -1.0);
      std::vector<int32_t> analysed;
      for (const int32_t k : order) {
        if (!ledger.takes(k)) continue;
        const CONFIGURATION& x = c.configurations[static_cast<size_t>(k - 1)];
        ledger.finish(k, x.accepted, x.accepted ? x.objective : none,
                      x.accepted ? x.deviation : none);
        if (!x.accepted || !ledger.may_analyse(k)) continue;
        Array1<double> sums(1), deviations(1);
        sums(1) = x.sum;
        deviations(1) = 2.0 * x.sum;
        ledger.analysed(k, sums, deviations);
        analysed.push_back(k);
      }
      if (order == orders[0]) {
        EXPECT_EQ(analysed, c.analysed);
      }
      double objective = 0.0, deviation = -1.0;
      Array1<double> sums(1), deviations(1);
      sums.fill(0.0);
      deviations.fill(0.0);
      ledger.gather(objective, deviation, sums, deviations);
      EXPECT_EQ(objective, c.objective);
      EXPECT_EQ(deviation, c.deviation);
      EXPECT_EQ(sums(1), c.sum);
      EXPECT_EQ(deviations(1), 2.0 * c.sum);
      EXPECT_EQ(ledger.failed(), !c.configurations[1].accepted);
    }
  }
}

// A serial pass takes a configuration while none before it failed, and goes on after an
// accepted one only while none before it failed.
TEST(RobustnessTest, CaseLedgerTakesConfigurationsBeforeTheFirstFailure) {
  ROBUSTNESS_CASE_LEDGER ledger(5, -1.0);
  ledger.finish(4, true, 0.0, 0.0);
  ledger.finish(3, false, 0.0, 0.0);
  for (int32_t k = 1; k <= 5; ++k) EXPECT_EQ(ledger.takes(k), k <= 3) << k;
  EXPECT_FALSE(ledger.continues_after(4));
  EXPECT_FALSE(ledger.continues_after(3));
  ledger.finish(1, true, 0.0, 0.0);
  EXPECT_TRUE(ledger.continues_after(1));
  EXPECT_FALSE(ledger.may_analyse(4));
}

TEST(RobustnessTest, ExchangeColumnsAndFileNames) {
  const std::pair<int32_t, int32_t> q[] = {{1, 14}, {2, 14}, {3, 14}, {4, 15}, {5, 16}, {9, 20}};
  for (const auto& [n, columns] : q) EXPECT_EQ(robustness_exchange_columns(n), columns) << n;
  const Array1<std::string> names = robustness_group_names(3);
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names(1), "Other_1");
  EXPECT_EQ(names(3), "Other_3");
  EXPECT_EQ(robustness_file_name("DischEucl_Option_Steady  ", 2), "DischEucl_Option_SteadyRobust_2.txt");
  EXPECT_EQ(robustness_time_file_name("Net", 11), "NetTime_Tesult_11.txt");
}

}  // namespace
}  // namespace nolt
