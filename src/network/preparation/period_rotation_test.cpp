#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "network/preparation/network_graph_fixture.hpp"
#include "network/preparation/period_rotation.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Records what the solve of the list sees.
class RECORDING_PROBLEM : public IPOPT_PROBLEM {
 public:
  NETWORK_BERNOULLI* network = nullptr;
  int32_t warm_solves = 0, full_solves = 0;
  double end_seen = 0.0;
  int32_t print_seen = -1, evaluation_seen = -1;
  bool report_seen = true, saved_seen = false;
  void solve_optimisation_problem_stepwise() override {
    ++warm_solves;
    end_seen = network->end_time;
    print_seen = print_level;
    report_seen = print_report;
    evaluation_seen = network->step_count;
    saved_seen = network->saved_time_steps;
  }
  void solve_optimisation_problem() override { ++full_solves; }
};

// One reservoir and one junction joined by a pipe, a valve and a pump, with an exchange table;
// every series holds distinct values.
struct PERIOD {
  NETWORK_BERNOULLI net;
  RECORDING_PROBLEM* problem = nullptr;
  TABULAR_VALUES exchange;

  explicit PERIOD(int32_t steps) {
    test::build_graph_network(net, 2, {{'P', 1, 2, 10.0}, {'V', 1, 2, 1.0}, {'U', 2, 1, 0.0}},
                              steps, 1);
    auto p = std::make_unique<RECORDING_PROBLEM>();
    p->network = &net;
    problem = p.get();
    net.optimisation_problem = std::move(p);
    problem_list().append_problem_to_list(*problem);
    net.time_step = 3600.0;
    net.end_time = 5.0;
    net.step_count = 4;
    problem->print_level = 5;
    CHAMBER& r = net.chamber(1);
    for (int32_t t = 1; t <= steps; ++t) {
      r.volume(t) = 1.0 + t;
      r.air_pressure(t) = 100.0 + t;
      r.air_volume(t) = 200.0 + t;
      r.air_mass(t) = 300.0 + t;
      r.volume_start(t) = 400.0 + t;
      net.chamber(2).head(t) = 10.0 * t;
      net.pipes(1).discharge(t) = 0.1 * t;
      net.pipes(1).previous_discharge(t) = -0.1 * t;
      net.valves(1).discharge(t) = 0.2 * t;
      net.pumps(1).discharge(t) = 0.3 * t;
    }
    r.compute_chamber_level(1);
    exchange.allocate_tabular_values(steps, 2);
    for (int32_t t = 1; t <= steps; ++t) {
      exchange.values(t, 1) = 3600.0 * (t - 1);
      exchange.values(t, 2) = 7.0 * t;
    }
    net.exchange_count = 2;
    net.exchange_patterns.allocate(2);
    net.exchange_patterns(1) = &exchange;
    net.exchange_patterns(2) = nullptr;
    net.exchange_variables.allocate(2);
    net.exchange_variables(1) = 3;
    net.exchange_variables(2) = -1;
  }
};

// The expected series: entries 1..n shifted by one, the first one put at n, the rest kept.
std::vector<double> rotated(std::vector<double> v, int32_t n) {
  if (n >= 2) std::rotate(v.begin(), v.begin() + 1, v.begin() + n);
  return v;
}

std::vector<double> as_vector(const Array1<double>& a) { return {a.begin(), a.end()}; }

TEST(NetworkPeriodRotation, SeriesShiftByOneStepCyclically) {
  struct CASE {
    int32_t steps, stored, rotation;
  };
  for (const CASE& c : {CASE{4, 4, 4}, CASE{6, 3, 3}, CASE{4, 0, 1}}) {
    PERIOD p(c.steps);
    p.net.stored_step_count = c.stored;
    CHAMBER& r = p.net.chamber(1);
    std::vector<double> levels;
    for (int32_t t = 1; t <= c.steps; ++t) {
      r.compute_chamber_level(t);
      levels.push_back(r.level(t));
    }
    const auto volume = as_vector(r.volume), pressure = as_vector(r.air_pressure);
    const auto air_volume = as_vector(r.air_volume), mass = as_vector(r.air_mass);
    const auto start = as_vector(r.volume_start), head = as_vector(p.net.chamber(2).head);
    const auto pipe = as_vector(p.net.pipes(1).discharge);
    const auto previous = as_vector(p.net.pipes(1).previous_discharge);
    const auto valve = as_vector(p.net.valves(1).discharge);
    const auto pump = as_vector(p.net.pumps(1).discharge);
    std::vector<double> exchange;
    for (int32_t t = 1; t <= c.steps; ++t) exchange.push_back(p.exchange.values(t, 2));

    solve_and_rotate_period(p.net);

    const int32_t n = c.rotation;
    EXPECT_EQ(as_vector(r.volume), rotated(volume, n));
    EXPECT_EQ(as_vector(r.air_pressure), rotated(pressure, n));
    EXPECT_EQ(as_vector(r.air_volume), rotated(air_volume, n));
    EXPECT_EQ(as_vector(r.air_mass), rotated(mass, n));
    // Levels follow the rotated volumes; the steps beyond the rotation keep theirs.
    std::vector<double> got_levels;
    for (int32_t t = 1; t <= c.steps; ++t) got_levels.push_back(r.level(t));
    EXPECT_EQ(got_levels, rotated(levels, n));
    // The start-of-step copies move on by one step, whatever the rotation.
    std::vector<double> moved = start;
    moved[0] = moved[1];
    EXPECT_EQ(as_vector(r.volume_start), moved);
    std::vector<double> moved_previous = previous;
    moved_previous[0] = moved_previous[1];
    EXPECT_EQ(as_vector(p.net.pipes(1).previous_discharge), moved_previous);
    EXPECT_EQ(as_vector(p.net.chamber(2).head), rotated(head, n));
    EXPECT_EQ(as_vector(p.net.pipes(1).discharge), rotated(pipe, n));
    EXPECT_EQ(as_vector(p.net.valves(1).discharge), rotated(valve, n));
    EXPECT_EQ(as_vector(p.net.pumps(1).discharge), rotated(pump, n));
    std::vector<double> got_exchange;
    for (int32_t t = 1; t <= c.steps; ++t) got_exchange.push_back(p.exchange.values(t, 2));
    EXPECT_EQ(got_exchange, rotated(exchange, std::min(n + 1, c.steps)));
    EXPECT_EQ(p.exchange.values(2, 1), 3600.0);  // the time column stays
    EXPECT_EQ(p.net.exchange_variables(1), 0);
    EXPECT_EQ(p.net.exchange_variables(2), -1);

    // One quiet warm-started solve with the period's settings; all settings back afterwards.
    EXPECT_EQ(p.problem->warm_solves, 1);
    EXPECT_EQ(p.problem->full_solves, 0);
    EXPECT_EQ(p.problem->end_seen, c.steps * 3600.0 - 1.0);
    EXPECT_EQ(p.problem->print_seen, 0);
    EXPECT_FALSE(p.problem->report_seen);
    EXPECT_EQ(p.problem->evaluation_seen, 1);
    EXPECT_TRUE(p.problem->saved_seen);
    EXPECT_EQ(p.net.end_time, 5.0);
    EXPECT_EQ(p.net.step_count, 4);
    EXPECT_FALSE(p.net.saved_time_steps);
    EXPECT_EQ(p.problem->print_level, 5);
    EXPECT_EQ(p.problem->solve_mode, 0);
    EXPECT_TRUE(p.problem->print_report);
  }
}

TEST(NetworkPeriodRotation, OneStepPeriodOnlySolvesAndRotationsWalkTheCycle) {
  PERIOD one(1);
  one.net.stored_step_count = 1;
  const double v = one.net.chamber(1).volume(1);
  solve_and_rotate_period(one.net);
  EXPECT_EQ(one.problem->warm_solves, 1);
  EXPECT_EQ(one.net.chamber(1).volume(1), v);
  EXPECT_EQ(one.net.exchange_variables(1), 0);

  // Four rotations of a four-step period bring every series back.
  PERIOD four(4);
  four.net.stored_step_count = 4;
  const auto pipe = as_vector(four.net.pipes(1).discharge);
  for (int32_t k = 0; k < 4; ++k) solve_and_rotate_period(four.net);
  EXPECT_EQ(as_vector(four.net.pipes(1).discharge), pipe);
  EXPECT_EQ(four.problem->warm_solves, 4);

  NETWORK_BERNOULLI bare;
  EXPECT_THROW(solve_and_rotate_period(bare), ProcessStop);
}

// The solve reads an exchange's table through the network's exchange list: where the list
// holds another table than the pattern (a client table), that one turns with the states too,
// and a table that two slots hold (the pattern of slot 1 listed again at slot 2) turns once.
TEST(NetworkPeriodRotation, EveryExchangeTableTheSolveReadsTurnsOnce) {
  PERIOD p(4);
  p.net.stored_step_count = 4;
  TABULAR_VALUES client;
  client.allocate_tabular_values(4, 2);
  for (int32_t t = 1; t <= 4; ++t) {
    client.values(t, 1) = 3600.0 * (t - 1);
    client.values(t, 2) = -1.0 * t;
  }
  p.net.exchange_series = Array1<TABULAR_VALUES*>(2);
  p.net.exchange_series(1) = &client;
  p.net.exchange_series(2) = &p.exchange;
  solve_and_rotate_period(p.net);
  std::vector<double> pattern, listed;
  for (int32_t t = 1; t <= 4; ++t) {
    pattern.push_back(p.exchange.values(t, 2));
    listed.push_back(client.values(t, 2));
  }
  EXPECT_EQ(pattern, (std::vector<double>{14.0, 21.0, 28.0, 7.0}));
  EXPECT_EQ(listed, (std::vector<double>{-2.0, -3.0, -4.0, -1.0}));
  p.net.exchange_series = Array1<TABULAR_VALUES*>();
}

TEST(NetworkPeriodRotation, RotateSeries) {
  Array1<double> a(5);
  for (int32_t i = 1; i <= 5; ++i) a(i) = i;
  rotate_series(a, 3);
  EXPECT_EQ(as_vector(a), (std::vector<double>{2, 3, 1, 4, 5}));
  rotate_series(a, 1);
  EXPECT_EQ(as_vector(a), (std::vector<double>{2, 3, 1, 4, 5}));
  rotate_series(a, 9);  // no further than the series
  EXPECT_EQ(as_vector(a), (std::vector<double>{3, 1, 4, 5, 2}));
}

}  // namespace
}  // namespace nolt
