#include "network/run/optimisation_stepping.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"

namespace nolt {
namespace {

// Two reservoirs and a junction over 24 stored positions.
struct STEPPING {
  test::NETWORK_HOLDER h;
  STEPPING() {
    test::NETWORK_CASE c;
    c.stores = {{0.0, 10.0, 100.0, 100.0, false}, {0.0, 8.0, 100.0, 100.0, false}};
    c.junctions = {{0.0, 0.001, 15.0}};
    c.links = {{1, 3}, {3, 2}};
    c.periods = 24;
    c.time_step = 300.0;
    test::build_case(h, c);
    h.net.step_count = 1;
    h.net.end_time = 7200.0;
  }
};

TEST(NetworkOptimisationStepping, TheTimeStepDoublesUpToItsBoundAfterSolvedSteps) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  net.maximum_time_step = 900.0;
  const double expected[] = {600.0, 900.0, 900.0};
  for (const double dt : expected) {
    int32_t q = 2, s = 0;
    prepare_next_optimisation_step(net, q, s);
    EXPECT_EQ(net.time_step, dt);
  }
  // A failed solve keeps the step.
  int32_t q = 2, s = 1;
  prepare_next_optimisation_step(net, q, s);
  EXPECT_EQ(net.time_step, 900.0);
  // No growth when the bound is not above the step.
  net.maximum_time_step = 900.0;
  q = 2, s = 0;
  prepare_next_optimisation_step(net, q, s);
  EXPECT_EQ(net.time_step, 900.0);
}

TEST(NetworkOptimisationStepping, TheSolvedStateGoesToItsPositionAndTheCounterTurns) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  CHAMBER& c = net.chamber(1);
  c.volume(1) = 987.0;
  net.pipes(1).discharge(1) = 0.042;
  net.chamber(3).head(1) = 33.0;
  int32_t q = 5, s = 0;
  prepare_next_optimisation_step(net, q, s);
  EXPECT_EQ(q, 5);
  EXPECT_EQ(c.volume(5), 987.0);
  EXPECT_EQ(c.volume_start(1), 987.0);
  EXPECT_NEAR(c.height(5), 9.87, 1e-12);
  EXPECT_EQ(net.pipes(1).discharge(5), 0.042);
  EXPECT_EQ(net.pipes(1).previous_discharge(5), 0.042);
  EXPECT_EQ(net.chamber(3).head(5), 33.0);
  // Past the stored positions the counter starts again at 1.
  q = 25;
  prepare_next_optimisation_step(net, q, s);
  EXPECT_EQ(q, 1);
}

// A run that keeps every solve's configuration reports each solve and moves no series.
TEST(NetworkOptimisationStepping, SavedConfigurationsReportTheSolveAndKeepTheSeries) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  net.saved_time_steps = true;
  CHAMBER& c = net.chamber(1);
  c.volume(1) = 987.0;
  const double kept = c.volume(5);
  int32_t q = 5, s = 0;
  ConsoleCapture capture;
  prepare_next_optimisation_step(net, q, s);
  EXPECT_NE(capture.text().find(" network at t = "), std::string::npos) << capture.text();
  EXPECT_EQ(c.volume(5), kept);
  EXPECT_EQ(q, 5);
}

// Solve 3 wrote row 3 (current time 3 dt): row 3, not row 1, starts solve 4.
TEST(NetworkOptimisationStepping, TheStateOfTheSolvedRowStartsTheNextSolve) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  CHAMBER& c = net.chamber(1);
  c.volume(1) = 990.0;
  c.volume(3) = 970.0;
  net.pipes(1).discharge(3) = 0.03;
  net.current_time = 900.0;
  int32_t q = 4, s = 0;
  prepare_next_optimisation_step(net, q, s);
  EXPECT_EQ(c.volume(4), 970.0);
  EXPECT_EQ(c.volume(1), 990.0);
  EXPECT_EQ(net.pipes(1).discharge(4), 0.03);
}

// A closed first reservoir whose air differs row by row: the row the next solve starts from
// holds the same start of step, cushion included, as the time loop's bookkeeping gives the
// step after step 3 (its air and the previous-step air and start mass of its mass balance).
TEST(NetworkOptimisationStepping, TheCarriedRowOfAClosedChamberStartsFromTheCarriedAir) {
  STEPPING newton, program;
  for (NETWORK_BERNOULLI* net : {&newton.h.net, &program.h.net}) {
    CHAMBER& c = net->chamber(1);
    c.build_chamber_volume_relation(100.0, 100.0, 0, true);
    c.initial_air_mass.allocate(24);
    for (int32_t r = 1; r <= 24; ++r) {
      c.volume(r) = 1000.0 - r;
      c.volume_start(r) = -1.0;
      c.air_mass(r) = r;
      c.air_volume(r) = 10.0 * r;
      c.air_pressure(r) = 100000.0 + 1000.0 * r;
      c.previous_air_mass(r) = c.previous_air_volume(r) = c.previous_air_pressure(r) = -1.0;
      c.initial_air_mass(r) = -1.0;
    }
  }
  // The time loop hands step 3 on to step 4 inside its horizon.
  newton.h.net.step_count = 24;
  store_time_step_states(newton.h.net, 3, true);
  // The optimiser's stepping carries solve 3 into row 4.
  program.h.net.current_time = 900.0;
  int32_t q = 4, s = 0;
  prepare_next_optimisation_step(program.h.net, q, s);
  const CHAMBER& a = newton.h.net.chamber(1);
  const CHAMBER& b = program.h.net.chamber(1);
  ASSERT_EQ(a.air_mass(4), 3.0);
  EXPECT_EQ(a.previous_air_mass(4), 3.0);
  const std::vector<std::pair<const char*, const Array1<double> CHAMBER::*>> rows = {
      {"volume", &CHAMBER::volume},
      {"volume_start", &CHAMBER::volume_start},
      {"air_mass", &CHAMBER::air_mass},
      {"air_volume", &CHAMBER::air_volume},
      {"air_pressure", &CHAMBER::air_pressure},
      {"previous_air_mass", &CHAMBER::previous_air_mass},
      {"previous_air_volume", &CHAMBER::previous_air_volume},
      {"previous_air_pressure", &CHAMBER::previous_air_pressure},
      {"initial_air_mass", &CHAMBER::initial_air_mass},
      {"level", &CHAMBER::level}};
  for (const auto& [name, m] : rows) EXPECT_EQ((b.*m)(4), (a.*m)(4)) << name;
}

// Three exchange tables of values 10 r at rows r (times 300 (r - 1) s), refreshed for the
// next solve at t = current time + time step = 1200 s: mode 1 interpolates (value 50), mode 0
// takes its window's mean of the steps, mode 2 brings the value of solve q = 4 to row 1 while
// its exchange is no unknown, and is left alone once it is one.
TEST(NetworkOptimisationStepping, TheExchangeTablesTakeTheValuesOfTheNextSolve) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  TABULAR_VALUES tables[3];
  net.exchange_count = 3;
  net.exchange_series.allocate(3);
  for (int32_t j = 1; j <= 3; ++j) {
    TABULAR_VALUES& t = tables[j - 1];
    t.init_tabular_values();
    t.allocate_tabular_values(24, 2);
    for (int32_t r = 1; r <= 24; ++r) t.values(r, 1) = 300.0 * (r - 1), t.values(r, 2) = 10.0 * r;
    t.select_tabular_abscissa_column(1);
    net.exchange_series(j) = &t;
  }
  tables[0].interpolation_mode = 1;
  tables[1].interpolation_mode = 0;
  tables[2].interpolation_mode = 2;
  net.exchange_unknowns.allocate(3);
  net.exchange_unknowns.fill(-1);
  net.current_time = 900.0;
  int32_t q = 4, s = 1;
  prepare_next_optimisation_step(net, q, s);
  EXPECT_DOUBLE_EQ(tables[0].row(2), 50.0);
  TABULAR_VALUES mean = tables[1];
  mean.average_tabular_values_over_window(1200.0);
  EXPECT_DOUBLE_EQ(tables[1].row(2), mean.row(2));
  EXPECT_EQ(tables[2].values(1, 2), 40.0);
  EXPECT_EQ(tables[2].values(4, 2), 10.0);
  // An exchange with an unknown keeps its rows.
  net.exchange_unknowns(3) = 7;
  prepare_next_optimisation_step(net, q, s);
  EXPECT_EQ(tables[2].values(1, 2), 40.0);
  EXPECT_EQ(tables[2].values(4, 2), 10.0);
}

TEST(NetworkOptimisationStepping, BlockDurationSetsTheBlocksAndResizesTheStepArrays) {
  struct CASE {
    double duration, time_step;
    int32_t steps_per_block;
  };
  // The nearest whole number of steps, halves away from zero, at least one.
  const CASE cases[] = {{3600.0, 900.0, 4}, {1350.0, 900.0, 2}, {100.0, 900.0, 1}};
  for (const CASE& c : cases) {
    STEPPING f;
    NETWORK_BERNOULLI& net = f.h.net;
    net.time_step = c.time_step;
    net.step_count = 9;
    TABULAR_VALUES table;
    table.init_tabular_values();
    table.allocate_tabular_values(5, 2);
    net.exchange_count = 2;
    net.exchange_series.allocate(2);
    net.exchange_series(1) = &table;
    net.exchange_series(2) = &table;
    const int32_t used = net.used_step_count;
    set_block_duration(net, c.duration);
    const int32_t m = c.steps_per_block;
    EXPECT_EQ(net.block_duration, c.duration);
    EXPECT_EQ(net.steps_per_block, m) << c.duration;
    EXPECT_EQ(net.block_count, 9 / m) << c.duration;
    EXPECT_EQ(net.used_step_count, used * m) << c.duration;
    for (const PIPE& p : net.pipes) {
      EXPECT_EQ(p.further_first.size(), used * m);
      EXPECT_EQ(p.further_second.size(), used * m);
    }
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      EXPECT_EQ(net.chamber(k).head_backup.size(), used * m);
      EXPECT_EQ(net.chamber(k).volume_backup.size(), used * m);
    }
    EXPECT_EQ(net.exchange_step_values.size(1), 5);
    EXPECT_EQ(net.exchange_step_values.size(2), 2);
  }
}

// Blocks whose steps multiply the 24 used steps past a 32-bit count stop before any field or
// array changes, naming the duration, the steps per block and the count they would give.
TEST(NetworkOptimisationStepping, BlocksBeyondA32BitStepCountStopAndLeaveTheNetwork) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  net.time_step = 1.0;
  net.step_count = 9;
  const int32_t used = net.used_step_count;
  ASSERT_EQ(used, 24);
  const int64_t sizes = net.chamber(1).head_backup.size();
  // 24 x 1e8 = 2.4e9 steps: above 2^31 - 1.
  try {
    set_block_duration(net, 1e8);
    FAIL() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_NE(s.message().find("1e+08"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("100000000 steps"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("2400000000"), std::string::npos) << s.message();
  }
  EXPECT_EQ(net.used_step_count, used);
  EXPECT_EQ(net.steps_per_block, 1);
  EXPECT_EQ(net.chamber(1).head_backup.size(), sizes);
  // 24 x 89478485 = 2147483640 still fits (a network of no element, whose arrays stay small).
  NETWORK_BERNOULLI bare;
  bare.time_step = 1.0;
  bare.step_count = 9;
  bare.used_step_count = 24;
  set_block_duration(bare, 89478485.0);
  EXPECT_EQ(bare.steps_per_block, 89478485);
  EXPECT_EQ(bare.used_step_count, 2147483640);
}

TEST(NetworkOptimisationStepping, SolverArraysTruncateThePeriodIntoWholeSteps) {
  struct CASE {
    double duration, time_step;
    int32_t steps_per_period, steps_per_block;
  };
  // The period counts whole steps (truncated) where the blocks take the nearest number; a
  // period shorter than a step, or no time step, still holds one step.
  const CASE cases[] = {{3600.0, 900.0, 4, 4},
                        {1350.0, 900.0, 1, 2},
                        {2600.0, 900.0, 2, 3},
                        {100.0, 900.0, 1, 1},
                        {3600.0, 0.0, 1, 1}};
  for (const CASE& c : cases) {
    STEPPING f;
    NETWORK_BERNOULLI& net = f.h.net;
    net.time_step = c.time_step;
    net.step_count = 9;
    const int32_t used = net.used_step_count;
    allocate_solver_arrays(net, c.duration);
    EXPECT_EQ(net.steps_per_period, c.steps_per_period) << c.duration << " " << c.time_step;
    EXPECT_EQ(net.steps_per_block, c.steps_per_block) << c.duration << " " << c.time_step;
    EXPECT_EQ(net.block_duration, c.duration);
    EXPECT_EQ(net.used_step_count, used * c.steps_per_block);
    EXPECT_EQ(net.chamber(1).head_backup.size(), used * c.steps_per_block);
  }
}

TEST(NetworkOptimisationStepping, ExchangeStructureEntriesJoinTheExchangeToItsChambers) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  net.exchange_count = 1;
  net.exchange_chambers.allocate(1);
  net.exchange_chambers(1).init_list_of_integer(2);
  net.exchange_chambers(1).add_to_list_of_integer(3);
  net.exchange_chambers(1).add_to_list_of_integer(1);
  net.exchange_unknowns.allocate(1);
  net.exchange_unknowns(1) = 6;
  net.chamber(1).constraint_number = 2;
  net.chamber(3).constraint_number = 5;
  net.current_step_index = 1;
  std::vector<int32_t> rows{9}, columns{9};
  int32_t count = 1;
  add_exchange_structure_entries(net, rows, columns, count, 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rows, (std::vector<int32_t>{9, 5, 2}));
  EXPECT_EQ(columns, (std::vector<int32_t>{9, 6, 6}));
  // An exchange the network does not have adds nothing.
  add_exchange_structure_entries(net, rows, columns, count, 2);
  EXPECT_EQ(count, 3);
}

TEST(NetworkOptimisationStepping, AFailedSolveWithATinyStepEndsTheRun) {
  const struct {
    double dt;
    bool ends;
  } cases[] = {{0.005, true}, {0.01, false}, {300.0, false}};
  for (const auto& k : cases) {
    STEPPING f;
    NETWORK_BERNOULLI& net = f.h.net;
    net.time_step = k.dt;
    net.current_time = 600.0;
    int32_t q = 2, s = 2;
    prepare_next_optimisation_step(net, q, s);
    EXPECT_EQ(net.current_time > net.end_time, k.ends) << k.dt;
  }
}

// The last solve (row 24) past the end: the counter goes round to 1, and every row, the first
// included, keeps the state of its own step.
TEST(NetworkOptimisationStepping, PastTheEndEveryStoredPositionKeepsItsOwnStep) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  for (int32_t k = 1; k <= 24; ++k) {
    net.pipes(2).discharge(k) = k;
    net.chamber(1).volume(k) = 900.0 - k;
  }
  net.current_time = net.end_time + 1.0;
  int32_t q = 25, s = 0;
  prepare_next_optimisation_step(net, q, s);
  EXPECT_EQ(q, 1);
  for (int32_t k = 1; k <= 24; ++k) {
    EXPECT_EQ(net.pipes(2).discharge(k), k) << k;
    EXPECT_EQ(net.chamber(1).volume(k), 900.0 - k) << k;
  }
}

// Period P = 3 S: at t = 2P, m = 3 and h = 7, so heads 5, 6, 7 are compared with 2, 3, 4.
TEST(NetworkOptimisationStepping, APeriodicStateEndsTheRun) {
  const struct {
    double time;
    int32_t changed;  // a head position moved by `by`
    double by;
    bool ends;
  } cases[] = {
      {1800.0, 0, 0.0, true},
      {1800.0, 5, 0.75, false},
      {1800.0, 4, 0.75, false},
      {1800.0, 5, 0.5, true},
      {1800.0, 8, 1.0, true},
      {900.0, 0, 0.0, false},
      {1800.0 + 5e-9, 0, 0.0, true},
      {1800.0 + 1e-7, 0, 0.0, false},
      // Past the 24 stored positions (h = 25): head 1 against head 22, then 23, 24 against
      // 20, 21; head 19 takes no part.
      {7200.0, 0, 0.0, true},
      {7200.0, 22, 0.75, false},
      {7200.0, 24, 0.75, false},
      {7200.0, 19, 0.75, true},
      // A head that is no number agrees with nothing.
      {1800.0, 5, std::nan(""), false},
      {7200.0, 22, std::nan(""), false},
  };
  for (const auto& k : cases) {
    STEPPING f;
    NETWORK_BERNOULLI& net = f.h.net;
    net.period_length = 900.0;
    net.save_interval = 300.0;
    net.periodic_tolerance = 0.5;
    net.end_time = 1e5;
    for (int32_t c = 1; c <= 2; ++c) {
      CHAMBER& ch = net.chamber(c);
      for (int32_t i = 1; i <= 24; ++i) ch.head(i) = 20.0 + c + (i + 1) % 3;
    }
    if (k.changed > 0) net.chamber(2).head(k.changed) += k.by;
    net.current_time = k.time;
    check_periodic_state(net);
    EXPECT_EQ(net.current_time > net.end_time, k.ends) << k.time << " " << k.changed;
  }
}

// A run started later counts its periods and its stored positions from its start, as its
// solves fill them, and records the configuration at which it found itself periodic (position p the state p steps after the start): started at 600 s, its
// second whole period ends at 2400 s and compares positions 5 to 7 with 2 to 4; at 1800 s
// (no whole period of the run) nothing is compared. Periods of 900 s, saves every 300 s.
TEST(NetworkOptimisationStepping, ARunStartedLaterComparesItsOwnPeriods) {
  const struct {
    double start, time;
    int32_t changed;  // a head position moved by 0.75, past the tolerance
    bool ends;
  } cases[] = {
      {600.0, 2400.0, 0, true},  {600.0, 2400.0, 5, false}, {600.0, 2400.0, 2, false},
      {600.0, 2400.0, 8, true},  {600.0, 1800.0, 0, false}, {600.0, 1500.0, 0, false},
      {300.0, 2100.0, 4, false}, {300.0, 2100.0, 1, true},
  };
  for (const auto& k : cases) {
    STEPPING f;
    NETWORK_BERNOULLI& net = f.h.net;
    net.period_length = 900.0;
    net.save_interval = 300.0;
    net.periodic_tolerance = 0.5;
    net.start_time = k.start;
    net.end_time = 1e5;
    for (int32_t c = 1; c <= 2; ++c) {
      CHAMBER& ch = net.chamber(c);
      for (int32_t i = 1; i <= 24; ++i) ch.head(i) = 20.0 + c + (i + 1) % 3;
    }
    if (k.changed > 0) net.chamber(2).head(k.changed) += 0.75;
    net.current_time = k.time;
    check_periodic_state(net);
    EXPECT_EQ(net.current_time > net.end_time, k.ends) << k.start << " " << k.time << " "
                                                        << k.changed;
    // The step found periodic is the run's own configuration number (its 7th at 2400 s when
    // started at 600 s): the Monte Carlo studies take their load day from it.
    EXPECT_EQ(net.periodic_state_step,
              k.ends ? static_cast<int32_t>((k.time - k.start) / 300.0) + 1 : 0)
        << k.start << " " << k.time;
  }
}

// A save interval so small that the configuration numbers pass 32 bits: every position the
// comparison reaches lies outside the stored heads and reads 0, so only heads of 0 agree.
TEST(NetworkOptimisationStepping, ATinySaveIntervalComparesOnlyAbsentHeads) {
  const struct {
    double save_interval;
    double time;
    double heads;
    bool ends;
  } cases[] = {
      {1e-300, 1800.0, 20.0, false},
      {1e-300, 1800.0, 0.0, true},
      // m = 9e8 still fits, h = 2.7e9 + 1 does not.
      {1e-6, 2700.0, 20.0, false},
      {1e-6, 2700.0, 0.0, true},
  };
  for (const auto& k : cases) {
    STEPPING f;
    NETWORK_BERNOULLI& net = f.h.net;
    net.period_length = 900.0;
    net.save_interval = k.save_interval;
    net.periodic_tolerance = 0.5;
    net.end_time = 1e5;
    for (int32_t c = 1; c <= 2; ++c) {
      CHAMBER& ch = net.chamber(c);
      for (int32_t i = 1; i <= 24; ++i) ch.head(i) = k.heads;
    }
    net.current_time = k.time;
    check_periodic_state(net);
    EXPECT_EQ(net.current_time > net.end_time, k.ends) << k.save_interval << " " << k.heads;
  }
}

TEST(NetworkOptimisationStepping, AdvancingTheTimeBringsTheNextStepsValuesToPositionOne) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  PIPE& p = net.pipes(1);
  p.measured_series.allocate(1);
  p.measured_series(1).values.allocate(3, 2);
  const double rows[3][2] = {{1, 10}, {2, 20}, {3, 30}};
  for (int i = 0; i < 3; ++i) {
    p.measured_series(1).values(i + 1, 1) = rows[i][0];
    p.measured_series(1).values(i + 1, 2) = rows[i][1];
  }
  // At t = 300 with a step of 300 the next step is 2.
  net.current_time = 300.0;
  advance_network_time(net);
  EXPECT_EQ(p.measured_series(1).values(1, 2), 20.0);
  EXPECT_EQ(p.measured_series(1).values(2, 2), 10.0);
  EXPECT_EQ(p.measured_series(1).values(3, 2), 30.0);
  // At t = 0 the next step is 1: nothing moves.
  net.current_time = 0.0;
  advance_network_time(net);
  EXPECT_EQ(p.measured_series(1).values(1, 2), 20.0);
}

// The steps of a run started later are its own, counted from the step of its start: after
// its first solve the next one is its step 2, whose row comes to row 1, whether the run
// starts at 0, at 3600 s or within a step (3750 s lies in step 12 of the 300 s steps).
TEST(NetworkOptimisationStepping, AdvancingTheTimeOfARunStartedLaterTakesItsOwnNextStep) {
  for (const double start : {0.0, 3600.0, 3750.0}) {
    STEPPING f;
    NETWORK_BERNOULLI& net = f.h.net;
    PIPE& p = net.pipes(1);
    p.measured_series.allocate(1);
    p.measured_series(1).values.allocate(3, 2);
    for (int32_t r = 1; r <= 3; ++r) {
      p.measured_series(1).values(r, 1) = r;
      p.measured_series(1).values(r, 2) = 10.0 * r;
    }
    net.start_time = start;
    net.current_time = start + net.time_step;  // the first solve's time
    advance_network_time(net);
    EXPECT_EQ(p.measured_series(1).values(1, 2), 20.0) << start;
    EXPECT_EQ(p.measured_series(1).values(2, 2), 10.0) << start;
    EXPECT_EQ(p.measured_series(1).values(3, 2), 30.0) << start;
  }
}

// A step column read from a file may hold no number or one past the 32-bit integers: such a
// row lists no step and keeps its value, and the row of the step still changes with row 1.
TEST(NetworkOptimisationStepping, AStepThatNoIntegerHoldsListsNoStep) {
  STEPPING f;
  NETWORK_BERNOULLI& net = f.h.net;
  PIPE& p = net.pipes(1);
  p.measured_series.allocate(1);
  const double rows[5][2] = {
      {1, 10}, {std::nan(""), 40}, {1e30, 50}, {-4294967294.0, 60}, {2.7, 20}};
  p.measured_series(1).values.allocate(5, 2);
  for (int i = 0; i < 5; ++i) {
    p.measured_series(1).values(i + 1, 1) = rows[i][0];
    p.measured_series(1).values(i + 1, 2) = rows[i][1];
  }
  net.current_time = 300.0;  // the next step is 2
  advance_network_time(net);
  const double after[5] = {20, 40, 50, 60, 10};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.measured_series(1).values(i + 1, 2), after[i]) << i;
}

// A run that starts before time 0 (or lies past the 32-bit step numbers) has no next step of
// its own: series that list step 0 or a negative step keep every row.
TEST(NetworkOptimisationStepping, ATimeBeforeTheFirstStepMovesNothing) {
  test::NETWORK_HOLDER h;
  test::NETWORK_CASE c;
  c.stores = {{0.0, 10.0, 100.0, 100.0, false}, {0.0, 8.0, 100.0, 100.0, false}};
  c.junctions = {{0.0, 0.0, 15.0}};
  c.links = {{1, 3}};
  c.periods = 4;
  c.time_step = 300.0;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  net.step_count = 1;
  net.exchange_count = 1;
  net.exchange_unknowns.allocate(1);
  net.exchange_unknowns.fill(5);
  net.exchange_chambers.allocate(1);
  net.exchange_chambers(1).init_list_of_integer();
  net.exchange_chambers(1).add_to_list_of_integer(3);
  CHAMBER& junction = net.chamber(3);
  junction.has_exported_series = true;
  junction.exported_series_count = 1;
  junction.exported_series.allocate(1);
  TABULAR_VALUES& t = junction.exported_series(1);
  t.init_tabular_values();
  t.allocate_tabular_values(3, 2);
  t.user_code = 1;
  PIPE& p = net.pipes(1);
  p.measured_series.allocate(1);
  p.measured_series(1).values.allocate(3, 2);
  const double steps[3] = {0, -1, -2147483648.0};
  for (const double time : {-300.0, -600.0, 300.0 * 3e9}) {
    for (int32_t r = 1; r <= 3; ++r) {
      t.values(r, 1) = p.measured_series(1).values(r, 1) = steps[r - 1];
      t.values(r, 2) = p.measured_series(1).values(r, 2) = 10.0 * r;
    }
    net.current_time = time;
    advance_network_time(net);
    for (int32_t r = 1; r <= 3; ++r) {
      EXPECT_EQ(t.values(r, 2), 10.0 * r) << time << " row " << r;
      EXPECT_EQ(p.measured_series(1).values(r, 2), 10.0 * r) << time << " row " << r;
    }
  }
}

// Exchange 1 has an unknown and feeds the junction: of its exported series, the one of kind 1
// that lists the next step c = 2 (in its third row) turns rows c and 1, not its own row; a
// series of another exchange, or one that lists no step c, keeps its rows. A pump's opening
// factor moves while it is a per-step unknown, and stays when fixed or single.
TEST(NetworkOptimisationStepping, AdvancingTheTimeMovesExchangeSeriesAndPumpOpenings) {
  test::NETWORK_HOLDER h;
  test::NETWORK_CASE c;
  c.stores = {{0.0, 10.0, 100.0, 100.0, false}, {0.0, 8.0, 100.0, 100.0, false}};
  c.junctions = {{0.0, 0.0, 15.0}};
  c.links = {{1, 3}};
  c.pumps = {{3, 2}, {3, 2}, {3, 2}};
  c.periods = 4;
  c.time_step = 300.0;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  net.step_count = 1;
  net.current_time = 300.0;  // the next step is c = 2
  net.exchange_count = 2;
  net.exchange_unknowns.allocate(2);
  net.exchange_unknowns.fill(5);
  net.exchange_chambers.allocate(2);
  for (int32_t j = 1; j <= 2; ++j) {
    net.exchange_chambers(j).init_list_of_integer();
    net.exchange_chambers(j).add_to_list_of_integer(3);
  }
  CHAMBER& junction = net.chamber(3);
  junction.has_exported_series = true;
  junction.exported_series_count = 3;
  junction.exported_series.allocate(3);
  const struct {
    int32_t kind;
    double steps[3];
    double moved[3];  // values of rows 1..3 afterwards (before: 10, 20, 30)
  } series[] = {
      {1, {7, 8, 2}, {20, 10, 30}},
      {2, {7, 8, 2}, {10, 20, 30}},
      {1, {7, 8, 9}, {10, 20, 30}},
  };
  for (int32_t e = 1; e <= 3; ++e) {
    TABULAR_VALUES& t = junction.exported_series(e);
    t.init_tabular_values();
    t.allocate_tabular_values(3, 2);
    t.user_code = series[e - 1].kind;
    for (int32_t r = 1; r <= 3; ++r) {
      t.values(r, 1) = series[e - 1].steps[r - 1];
      t.values(r, 2) = 10.0 * r;
    }
  }
  net.exchange_unknowns(2) = 0;  // exchange 2 has no unknown
  const struct {
    int32_t unknown;
    bool single;
    double first;  // opening_factor(1) afterwards (before: 1, 2, 3, 4)
  } pumps[] = {{4, false, 2.0}, {0, false, 1.0}, {4, true, 1.0}};
  for (int32_t u = 1; u <= 3; ++u) {
    PUMP_LINEAR& p = net.pumps(u);
    p.opening_factor.allocate(4);
    for (int32_t i = 1; i <= 4; ++i) p.opening_factor(i) = i;
    p.opening_unknown = pumps[u - 1].unknown;
    p.single_opening_factor = pumps[u - 1].single;
  }
  advance_network_time(net);
  for (int32_t e = 1; e <= 3; ++e) {
    for (int32_t r = 1; r <= 3; ++r) {
      EXPECT_EQ(junction.exported_series(e).values(r, 2), series[e - 1].moved[r - 1])
          << "series " << e << " row " << r;
    }
  }
  for (int32_t u = 1; u <= 3; ++u) {
    EXPECT_EQ(net.pumps(u).opening_factor(1), pumps[u - 1].first) << "pump " << u;
    EXPECT_EQ(net.pumps(u).opening_factor(2), 3.0 - pumps[u - 1].first) << "pump " << u;
  }
}

// A junction whose demand is read by time from its exchange table, fed by a reservoir and
// solved step by step as a program over three steps of 10 s: every solve, the first one
// included, passes the demand of its step's end (start + 10, 20 and 30 s), as the Newton
// loop's steps take it, whether the table is read by lookup (mode 1) or by its window mean
// (mode 0), and whether the run starts at 0 or at 600 s. The first solve took the value the
// table held before any lookup.
TEST(NetworkOptimisationStepping, EverySolveTakesTheExchangeValueAtItsStepsEnd) {
  install_network_run_operations();
  install_network_nlp();
  install_network_optimisation_stepping();
  for (const auto& [mode, start] : {std::pair{1, 0.0}, std::pair{0, 0.0}, std::pair{1, 600.0},
                                    std::pair{0, 600.0}}) {
    const auto demand = [mode = mode] {
      TABULAR_VALUES t;
      t.init_tabular_values();
      t.allocate_tabular_values(3, 2);
      for (const auto& [time, q] :
           {std::pair{0.0, 0.01}, std::pair{40.0, 0.02}, std::pair{1000.0, 0.05}}) {
        t.append_value_to_tabular_column(time, 1);
        t.append_value_to_tabular_column(q, 2);
      }
      t.select_tabular_abscissa_column(1);
      t.interpolation_mode = mode;
      return t;
    };
    test::NETWORK_CASE c;
    c.stores = {{0.0, 20.0}};
    c.junctions = {{0.0, 1.0, 10.0}};
    c.links = {{1, 2, 0.3, 200.0, 120.0, 8, 0.01}};
    c.time_step = 10.0;
    c.periods = 4;
    test::NETWORK_HOLDER h;
    test::build_case(h, c);
    NETWORK_BERNOULLI& net = h.net;
    TABULAR_VALUES table = demand();
    test::give_network_one_exchange(net, table);
    CHAMBER& j = net.chamber(2);
    for (int32_t t = 1; t <= j.link_values.size(2); ++t) {
      j.link_values(j.link_count, t) = &table.row(2);
    }
    IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
    net.start_time = net.current_time = start;
    net.end_time = start + 20.0;
    std::vector<double> solved;
    auto& preparer = network_step_preparer();
    const auto installed = preparer;
    preparer = [&](NETWORK_BERNOULLI& n, int32_t step, int32_t status) {
      EXPECT_EQ(status, 0);
      solved.push_back(std::abs(n.pipes(1).discharge(time_step_index(n, 1))));
      installed(n, step, status);
    };
    p.solve_optimisation_problem_stepwise();
    preparer = installed;
    ASSERT_EQ(solved.size(), 3u) << mode << " " << start;
    for (int32_t k = 1; k <= 3; ++k) {
      TABULAR_VALUES at_end = demand();
      if (mode == 0) {
        at_end.average_tabular_values_over_window(start + 10.0 * k);
      } else {
        at_end.interpolate_tabular_values(start + 10.0 * k, true, true);
      }
      EXPECT_NEAR(solved[k - 1], at_end.row(2), 1e-9)
          << "mode " << mode << ", start " << start << ", solve " << k;
    }
  }
}

}  // namespace
}  // namespace nolt
