// The steady-state stop of a block driven by hand: each iteration tests at its start, records
// at the end of its step with the time the step began, then the time advances, as the time
// loop and the step kernels do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/convergence/convergence_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using convergence_test::points_vector;
using convergence_test::rectangles_zone;
using convergence_test::WATCHED_BLOCK;
using test::read_file;

const std::vector<std::string> rows = {
    ".....",
    ".111.",
    ".111.",
    ".....",
};

// One iteration of the loop; true when the test ends it.
bool iterate(WATCHED_BLOCK& w, double dt) {
  if (w.b.check_steady_state_2d(w.b.stop_test)) return true;
  w.b.record_step_convergence();
  w.b.current_time += dt;
  return false;
}

// The time at which the test ends the loop, or -1 after `most` iterations.
double run(WATCHED_BLOCK& w, double dt, int32_t most) {
  for (int32_t k = 0; k < most; ++k)
    if (iterate(w, dt)) return w.b.current_time;
  return -1.0;
}

CONVERGENCE_NODES_GLOBAL_2D& make_global(WATCHED_BLOCK& w, double interval, double threshold) {
  w.b.global_convergence_nodes = std::make_unique<CONVERGENCE_NODES_GLOBAL_2D>();
  CONVERGENCE_NODES_GLOBAL_2D& g = *w.b.global_convergence_nodes;
  g.point_source = points_vector({{1.5, 1.5}, {3.5, 2.5}});
  g.initialise_nodes(interval, watched_water_level, threshold, w.b);
  w.b.stop_test = 3;
  return g;
}

TEST(SteadyStateTest, GlobalTestComparesTheRecordsOfOneIntervalApart) {
  WATCHED_BLOCK w(rows);
  w.set(2, 2, 2, 2.0);  // level 2
  w.set(4, 3, 2, 4.0);  // level 4
  CONVERGENCE_NODES_GLOBAL_2D& g = make_global(w, 10.0, 0.5);
  // Steps of 4 s: recorded at 12 (the first step starting after one interval), tested at 24
  // against the initial records (mean change (2 + 4) / 2), then at 36 with no change.
  EXPECT_EQ(run(w, 4.0, 100), 36.0);
  EXPECT_TRUE(g.converged);
  EXPECT_EQ(read_file("node_convergence_global"),
            "        0.00\t    0.000000\t\n"
            "       24.00\t    3.000000\t\n"
            "       36.00\t    0.000000\t\n");
  EXPECT_EQ(g.histories(1).count, 3);  // initial, 12 and 24: the stopped iteration records not
  EXPECT_EQ(g.next_record_time, 34.0);
}

TEST(SteadyStateTest, GlobalThresholdOfZeroNeverStops) {
  WATCHED_BLOCK w(rows);
  w.set(2, 2, 2, 1.0);
  CONVERGENCE_NODES_GLOBAL_2D& g = make_global(w, 1.0, 0.0);
  EXPECT_EQ(run(w, 0.5, 200), -1.0);
  EXPECT_FALSE(g.converged);
  EXPECT_GT(g.mean_change_history.count, 40);
}

// A watched depth that is no number never passes a threshold: by the global set, the local
// set alone and stop test 1, a block whose state went wrong runs on (to its end, where the
// time loop stops on the state) instead of stopping as steady.
TEST(SteadyStateTest, AChangeOfNoNumberNeverStops) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int32_t test : {1, 2, 3}) {
    WATCHED_BLOCK w(rows);
    w.compute_every_cell();
    w.set(2, 2, 2, nan);
    w.set_next(2, 2, 2, nan);
    w.set(4, 3, 2, 1.0);
    w.set_next(4, 3, 2, 1.0);
    if (test == 3) make_global(w, 1.0, 1e-3);
    if (test == 2) {
      w.b.local_convergence_nodes = std::make_unique<CONVERGENCE_NODES_LOCAL_2D>();
      w.b.local_convergence_nodes->point_source = points_vector({{1.5, 1.5}});
      const std::vector<int32_t> codes = {watched_water_level};
      const std::vector<double> limits = {1e-3};
      w.b.local_convergence_nodes->initialise_nodes(0.0, codes, limits, 1, w.b);
      w.b.stop_test = 2;
    }
    if (test == 1) {
      w.b.stop_test = 1;
      w.b.tested_unknown = 2;
      w.b.change_tolerance = 1e-3;
      w.b.measured_change = HUGE_VAL;  // as the time loop starts
    }
    int32_t k = 0;
    for (; k < 100; ++k) {
      if (test != 1 && iterate(w, 1.0)) break;
      if (test != 1) continue;
      // Stop test 1 as the time loop runs it: the mean change of the step before.
      if (w.b.change_tolerance > w.b.measured_change) break;
      w.b.record_step_convergence();
      w.b.current_time += 1.0;
    }
    EXPECT_EQ(k, 100) << "stop test " << test;
  }
}

// Level 5 everywhere watched; a global set (interval 10 s, tolerance 1e-3) and a local set of
// one cell (every second recording) on the block from its current time, stop test 2.
std::pair<CONVERGENCE_NODES_GLOBAL_2D&, CONVERGENCE_NODES_LOCAL_2D&> watch_local_then_global(
    WATCHED_BLOCK& w) {
  w.set(3, 2, 1, 1.0);
  w.set(3, 2, 2, 4.0);
  w.set(2, 2, 2, 5.0);
  w.set(4, 3, 2, 5.0);
  CONVERGENCE_NODES_GLOBAL_2D& g = make_global(w, 10.0, 1e-3);
  w.b.local_convergence_nodes = std::make_unique<CONVERGENCE_NODES_LOCAL_2D>();
  CONVERGENCE_NODES_LOCAL_2D& l = *w.b.local_convergence_nodes;
  l.point_source = points_vector({{2.5, 1.5}});
  const std::vector<int32_t> codes = {watched_water_level};
  const std::vector<double> limits = {1e-3};
  l.initialise_nodes(0.0, codes, limits, 2, w.b);
  w.b.stop_test = 2;
  return {g, l};
}

TEST(SteadyStateTest, LocalPhaseThenGlobalPhase) {
  WATCHED_BLOCK w(rows);
  auto [g, l] = watch_local_then_global(w);

  // Local phase, steps of 1 s: recorded from t = 1 on, tested every second recording (t = 3,
  // then t = 5, where the cell converges: its mean history holds the initial record and two
  // equal means). The global phase starts one interval later: recorded at 16 and 27, tested
  // at 16 (nothing recorded yet), 27 (against the initial records) and 38.
  EXPECT_EQ(run(w, 1.0, 100), 38.0);
  EXPECT_TRUE(l.converged);
  EXPECT_TRUE(l.node_converged(1));
  EXPECT_EQ(read_file("node_convergence_local"),
            "        0.00\t    0.000000\t\n"
            "        3.00\t    5.000000\t\n"
            "        5.00\t    5.000000\t\n");
  EXPECT_EQ(read_file("node_convergence_global"),
            "        0.00\t    0.000000\t\n"
            "       27.00\t    5.000000\t\n"
            "       38.00\t    0.000000\t\n");
  // The local set is no longer recorded in the global phase.
  EXPECT_EQ(l.histories(1).count, 5);
  EXPECT_EQ(l.histories(1).top->time, 4.0);
  EXPECT_EQ(g.histories(1).top->time, 27.0);
}

// A block whose run starts at t0 (its time when the sets are made) records and tests its sets
// at the same times after t0 as a block from 0, and stops as many seconds after its start:
// the global set 36 s after it, the local then global sets 38 s after it. Counted from time 0,
// a start past one interval recorded at once and stopped the global set 24 s after its start.
TEST(SteadyStateTest, ALaterStartRecordsAndStopsAtTheTimesOfAStartAtZero) {
  for (const double start : {0.0, 3600.0, 86400.5, -500.0}) {
    SCOPED_TRACE(start);
    {
      WATCHED_BLOCK w(rows);
      w.set(2, 2, 2, 2.0);
      w.set(4, 3, 2, 4.0);
      w.b.current_time = start;
      CONVERGENCE_NODES_GLOBAL_2D& g = make_global(w, 10.0, 0.5);
      EXPECT_EQ(run(w, 4.0, 100) - start, 36.0);
      EXPECT_EQ(g.histories(1).count, 3);
      EXPECT_EQ(g.next_record_time - start, 34.0);
      EXPECT_EQ(g.mean_change_history.count, 3);
      EXPECT_EQ(g.mean_change_history.top->time - start, 36.0);
    }
    {
      WATCHED_BLOCK w(rows);
      w.b.current_time = start;
      auto [g, l] = watch_local_then_global(w);
      EXPECT_EQ(run(w, 1.0, 100) - start, 38.0);
      EXPECT_EQ(l.histories(1).count, 5);
      EXPECT_EQ(l.histories(1).top->time - start, 4.0);
      EXPECT_EQ(g.histories(1).top->time - start, 27.0);
    }
  }
}

TEST(SteadyStateTest, LocalSetAloneStopsOnItsOwnTestAndComparesItsCounterForEquality) {
  {
    // No cell: converged at the first test, which ends the loop.
    WATCHED_BLOCK w(rows);
    w.b.local_convergence_nodes = std::make_unique<CONVERGENCE_NODES_LOCAL_2D>();
    CONVERGENCE_NODES_LOCAL_2D& l = *w.b.local_convergence_nodes;
    l.zone_source = rectangles_zone({{1.6, 1.6, 1.9, 1.9}});
    l.initialise_nodes(0.0, {}, {}, 1, w.b);
    ASSERT_EQ(l.node_count, 0);
    w.b.stop_test = 2;
    EXPECT_EQ(run(w, 1.0, 10), 2.0);
    EXPECT_EQ(read_file("node_convergence_local"), "");
  }
  {
    // A changing cell under test every third recording: after k tests the history of the
    // means holds k + 1 lines; a counter past the period never tests again.
    WATCHED_BLOCK w(rows);
    w.b.local_convergence_nodes = std::make_unique<CONVERGENCE_NODES_LOCAL_2D>();
    CONVERGENCE_NODES_LOCAL_2D& l = *w.b.local_convergence_nodes;
    l.point_source = points_vector({{1.5, 1.5}, {3.5, 2.5}});
    const std::vector<int32_t> codes = {watched_water_level, watched_discharge_norm};
    const std::vector<double> limits = {1e-3, 1e-3};
    l.initialise_nodes(0.0, codes, limits, 3, w.b);
    w.b.stop_test = 2;
    for (int32_t k = 0; k < 20; ++k) {
      w.set(2, 2, 2, 1.0 + k);
      ASSERT_FALSE(iterate(w, 1.0));
    }
    // Recordings at 1 to 19, tests at 4, 7, ..., 19: six tests.
    const std::string history = read_file("node_convergence_local");
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 7);
    EXPECT_EQ(l.mean_histories(1).count, 7);
    // The mean of the last three recordings (levels 17, 18, 19 at times 17 to 19).
    EXPECT_DOUBLE_EQ(l.mean_histories(1).top->value, 18.0);
    EXPECT_FALSE(l.converged);
    EXPECT_TRUE(l.node_converged(2));  // its discharge norm stays 0
    l.records_since_test = 4;
    for (int32_t k = 0; k < 10; ++k) ASSERT_FALSE(iterate(w, 1.0));
    EXPECT_EQ(l.mean_histories(1).count, 7);
  }
}

TEST(SteadyStateTest, WithoutSetsTheTestSaysSoOnceAndTheLoopGoesOn) {
  WATCHED_BLOCK w(rows);
  w.b.stop_test = 2;
  ConsoleCapture console;
  for (int32_t k = 0; k < 3; ++k) EXPECT_FALSE(w.b.check_steady_state_2d(2));
  EXPECT_EQ(console.text(), " WARNING: stop test 2 has no convergence set to test; the run goes on\n");
}

TEST(SteadyStateTest, StepEndRecording) {
  WATCHED_BLOCK w(rows);
  w.compute_every_cell();
  w.b.stop_test = 1;
  w.b.tested_unknown = 2;
  // Without sets: the mean over the computed cells of |next - current| depth.
  w.set(2, 2, 2, 1.0);
  w.set_next(2, 2, 2, 1.6);
  w.set(4, 3, 2, 2.0);
  w.set_next(4, 3, 2, 1.4);
  w.b.record_step_convergence();
  EXPECT_TRUE(test::close(w.b.measured_change, 1.2 / 6.0, 0.0, 1e-14));
  w.b.computed_nodes.init_list_of_nodes_2d_fv();
  w.b.nb_computed_nodes = 0;
  EXPECT_TRUE(std::isnan(w.b.compute_mean_unknown_change(2)));

  // A step starting exactly at the next record time records nothing; a later one records and
  // moves the time on by one interval from its own time.
  CONVERGENCE_NODES_GLOBAL_2D& g = make_global(w, 10.0, 1e-3);
  w.b.measured_change = 7.0;
  w.b.current_time = 10.0;
  w.b.record_step_convergence();
  EXPECT_EQ(g.histories(1).count, 1);
  EXPECT_EQ(w.b.measured_change, 7.0);  // the sets replace the mean change
  w.b.current_time = 10.5;
  w.b.record_step_convergence();
  EXPECT_EQ(g.histories(1).count, 2);
  EXPECT_EQ(g.next_record_time, 20.5);

  // With both sets only the local one is recorded until it converges, with an interval of 0
  // at every step that starts after the last recording.
  w.b.local_convergence_nodes = std::make_unique<CONVERGENCE_NODES_LOCAL_2D>();
  CONVERGENCE_NODES_LOCAL_2D& l = *w.b.local_convergence_nodes;
  l.point_source = points_vector({{1.5, 1.5}});
  const std::vector<int32_t> codes = {watched_water_level};
  const std::vector<double> limits = {1e-3};
  l.initialise_nodes(0.0, codes, limits, 5, w.b);
  for (double t : {30.0, 30.0, 31.0}) {
    w.b.current_time = t;
    w.b.record_step_convergence();
  }
  EXPECT_EQ(l.histories(1).count, 3);
  EXPECT_EQ(l.records_since_test, 2);
  EXPECT_EQ(g.histories(1).count, 2);
  EXPECT_EQ(g.next_record_time, 20.5);
  l.converged = true;
  w.b.current_time = 32.0;
  w.b.record_step_convergence();
  EXPECT_EQ(l.histories(1).count, 3);
  EXPECT_EQ(g.histories(1).count, 3);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// One end-of-step record for each arrangement of the sets: which set records, where the next
// record time of each set goes, and whether the mean change is overwritten.
TEST(StepConvergence, RecordsTheChosenSet) {
  enum Sets { none, local_only, global_only, both };
  enum Chosen { nothing, local_set, global_set };
  struct Case {
    const char* name;
    Sets sets;
    bool local_converged;
    double interval;
    double next_time;  // of every set held
    double time;
    Chosen recorded;
  };
  const Case cases[] = {
      {"no set: the mean change only", none, false, 10.0, 0.0, 50.0, nothing},
      {"local alone, past its time", local_only, false, 10.0, 40.0, 50.0, local_set},
      {"local alone, converged, still local", local_only, true, 10.0, 40.0, 50.0, local_set},
      {"global alone, past its time", global_only, false, 10.0, 40.0, 50.0, global_set},
      {"both, local not converged", both, false, 10.0, 40.0, 50.0, local_set},
      {"both, local converged", both, true, 10.0, 40.0, 50.0, global_set},
      {"exactly at the next time", both, false, 10.0, 50.0, 50.0, nothing},
      {"before the next time", global_only, false, 10.0, 60.0, 50.0, nothing},
      {"interval 0", local_only, false, 0.0, 49.5, 50.0, local_set},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WATCHED_BLOCK w(rows);
    w.compute_every_cell();
    w.b.tested_unknown = 2;
    w.set(2, 2, 2, 1.0);
    w.set_next(2, 2, 2, 1.6);  // a change of 0.6 over the 6 computed cells
    CONVERGENCE_NODES_LOCAL_2D* l = nullptr;
    CONVERGENCE_NODES_GLOBAL_2D* g = nullptr;
    if (c.sets == local_only || c.sets == both) {
      w.b.local_convergence_nodes = std::make_unique<CONVERGENCE_NODES_LOCAL_2D>();
      l = w.b.local_convergence_nodes.get();
      l->point_source = points_vector({{1.5, 1.5}});
      const std::vector<int32_t> codes = {watched_water_level};
      const std::vector<double> limits = {1e-3};
      l->initialise_nodes(c.interval, codes, limits, 5, w.b);
      l->next_record_time = c.next_time;
      l->converged = c.local_converged;
    }
    if (c.sets == global_only || c.sets == both) {
      g = &make_global(w, c.interval, 1e-3);
      g->next_record_time = c.next_time;
    }
    w.b.measured_change = 7.0;
    w.b.current_time = c.time;
    w.b.record_step_convergence();

    EXPECT_TRUE(test::close(w.b.measured_change, c.sets == none ? 0.6 / 6.0 : 7.0, 0.0, 1e-14));
    if (l != nullptr) {
      const bool chosen = c.recorded == local_set;
      EXPECT_EQ(l->histories(1).count, chosen ? 2 : 1);
      EXPECT_EQ(l->next_record_time, chosen ? c.time + c.interval : c.next_time);
      if (chosen) {
        EXPECT_EQ(l->histories(1).top->time, c.time);
      }
    }
    if (g != nullptr) {
      const bool chosen = c.recorded == global_set;
      EXPECT_EQ(g->histories(1).count, chosen ? 2 : 1);
      EXPECT_EQ(g->next_record_time, chosen ? c.time + c.interval : c.next_time);
    }
  }

  // No computed cell: a mean change that is not a number, which no tolerance ever passes.
  WATCHED_BLOCK w(rows);
  w.b.computed_nodes.init_list_of_nodes_2d_fv();
  w.b.nb_computed_nodes = 0;
  w.b.measured_change = 7.0;
  w.b.record_step_convergence();
  EXPECT_TRUE(std::isnan(w.b.measured_change));
}

}  // namespace
}  // namespace nolt
