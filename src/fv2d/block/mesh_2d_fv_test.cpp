#include "fv2d/block/mesh_2d_fv.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/keys.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/domain/domain_test_support.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/kernels/step_plan.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A cell whose speed is set by the test.
class SpeedCell : public NODE_2D_FV {
 public:
  void compute_node_wave_speed() override { set_wave_speed(speed); }
  void compute_node_diffusive_speed() override { set_diffusion_speed(2.0 * speed); }
  double speed = 0.0;
};

// A block whose step only counts, and which records the operations the loop calls.
class CountingBlock : public MESH_2D_FV {
 public:
  void iterate_onlyone_step_2d_fv() override { trace.push_back("step"); }
  void build_block_lists() override { rebuilds.push_back(iteration); }
  void initialise_firststep() override {
    trace.push_back("first step");
    first_step_ready = true;
  }
  void init_result_files_2d_fv() override { trace.push_back("result files"); }
  void write_results_2d_fv() override { written.push_back(iteration); }
  void write_risk_map() override { trace.push_back("risk map"); }
  void interactive_menu(int32_t code) override { menu.push_back(code); }
  bool check_steady_state_2d(int32_t mode) override {
    trace.push_back("steady " + std::to_string(mode));
    return steady;
  }
  int count(const std::string& what) const {
    return static_cast<int>(std::count(trace.begin(), trace.end(), what));
  }

  std::vector<std::string> trace;
  std::vector<int32_t> rebuilds;
  std::vector<int32_t> written;
  std::vector<int32_t> menu;
  bool steady = false;
};

// A block that runs with a fixed step, writing by iterations every 1000 steps.
void set_up_run(CountingBlock& b, double end, double dt, int32_t max_iterations) {
  b.end_time = end;
  b.time_step = dt;
  b.max_iteration = max_iterations;
  b.write_type = 1;
  b.write_frequency = 1000.0;
}

TEST(BlockLoop, EndsAtTheEndTimeWithinItsTolerance) {
  CountingBlock b;
  set_up_run(b, 1.0, 0.1, 1000);
  b.write_last_result = true;
  b.compute_model();
  EXPECT_EQ(b.iteration, 10);  // ten steps of 0.1 reach 1 within 1e-12
  EXPECT_NEAR(b.current_time, 1.0, 1e-12);
  EXPECT_EQ(b.count("step"), 10);
  EXPECT_EQ(b.count("first step"), 1);
  EXPECT_EQ(b.count("result files"), 1);
  EXPECT_EQ(b.written, (std::vector<int32_t>{0, 10}));  // due at iteration 0, then the last
  EXPECT_TRUE(b.results_written);
}

TEST(BlockLoop, AFixedStepThatDoesNotDivideTheRunEndsOnTheEndTime) {
  // The last step is the rest of the run; the fixed step itself is kept. Steps whose sum
  // drifts from the end by rounding (0.01 s over 6 min) end there too.
  const struct {
    double end, dt;
    int32_t steps;
  } cases[] = {{1.0, 0.3, 4}, {10.0, 1.0 / 3.0, 30}, {360.0, 0.01, 36000}, {1.0, 0.1, 10}};
  for (const auto& c : cases) {
    CountingBlock b;
    set_up_run(b, c.end, c.dt, 10000000);
    b.compute_model();
    EXPECT_NEAR(b.current_time, c.end, 1e-12) << c.dt;
    EXPECT_LE(std::abs(b.iteration - c.steps), 1) << c.dt;
    EXPECT_EQ(b.time_step, c.dt);
  }
}

TEST(BlockLoop, NoStepWithoutIterationsOrTimeButTheLastResultStill) {
  for (auto [end, max_it] : std::vector<std::pair<double, int32_t>>{{5.0, 0}, {1e-13, 10}}) {
    CountingBlock b;
    set_up_run(b, end, 0.1, max_it);
    b.write_last_result = true;
    b.compute_maxima = 1;
    b.prepare_time_loop();
    b.run_time_loop();
    EXPECT_EQ(b.count("step"), 0);
    EXPECT_EQ(b.written, (std::vector<int32_t>{0}));
    EXPECT_EQ(b.count("risk map"), 1);
  }
}

TEST(BlockLoop, ConsoleKeyXEndsTheLoopAfterThatStep) {
  CountingBlock b;
  set_up_run(b, 100.0, 1.0, 50);
  ConsoleCapture console;
  // Every pass but the last hands its code to the menu, 0 for a key with no command (q).
  ConsoleKeyFeed keys("wqcx");
  b.run_time_loop();
  EXPECT_EQ(b.iteration, 4);
  EXPECT_EQ(b.count("step"), 4);
  EXPECT_EQ(b.menu, (std::vector<int32_t>{2, 0, 3}));
  EXPECT_EQ(b.written, std::vector<int32_t>{0});  // due at iteration 0; no last result
  EXPECT_NE(console.text().find("end of time loop"), std::string::npos);
}

TEST(BlockLoop, RebuildsTheDomainEveryUpdateSteps) {
  CountingBlock b;
  set_up_run(b, 100.0, 1.0, 25);
  b.update_mesh = 1;
  b.update_every = 10;
  b.run_time_loop();
  EXPECT_EQ(b.rebuilds, (std::vector<int32_t>{10, 20}));

  CountingBlock never;
  set_up_run(never, 100.0, 1.0, 25);
  never.update_mesh = 1;
  never.update_every = 0;
  never.run_time_loop();
  EXPECT_TRUE(never.rebuilds.empty());
  // The outside drivers' one step rebuilds after every step.
  never.compute_one_time_step();
  never.compute_one_time_step();
  EXPECT_EQ(never.rebuilds, (std::vector<int32_t>{26, 27}));
  never.update_mesh = 0;
  never.compute_one_time_step();
  EXPECT_EQ(never.rebuilds.size(), 2u);
}

TEST(BlockLoop, AStepAskedAtTheEndTimeStopsNamingTheEndTime) {
  // An outside driver that steps the block on once it stands at its "Maximum time": the
  // variable step is clipped to nothing there, which is no matter of "Round Time". With a
  // "Round Time" too long for the step the stop still names "Round Time".
  struct Case {
    double round, end;
    int32_t steps;  // steps that reach the end before the step asked past it
    const char* said;
    const char* not_said;
  };
  for (const Case& c : {Case{0.0, 2.5, 3, "\"Maximum time\"", "Round Time"},
                        Case{0.25, 2.0, 2, "\"Maximum time\"", "Round Time"},
                        Case{4.0, 9.0, 0, "\"Round Time\" 4 s", "\"Maximum time\""}}) {
    CountingBlock b;
    set_up_run(b, c.end, 0.0, 100);
    b.variable_time_step = true;
    b.round_time = c.round;
    for (int32_t k = 0; k < c.steps; ++k) b.compute_one_time_step();
    EXPECT_EQ(b.current_time, c.steps > 0 ? c.end : 0.0);
    try {
      b.compute_one_time_step();
      ADD_FAILURE() << "no stop at " << c.end;
    } catch (const ProcessStop& e) {
      const std::string m = e.message();
      EXPECT_NE(m.find(c.said), std::string::npos) << m;
      EXPECT_EQ(m.find(c.not_said), std::string::npos) << m;
    }
    EXPECT_EQ(b.count("step"), c.steps);
  }
}

TEST(BlockLoop, RestartKeepsCountersAndMakesNoFirstStepOrResultSet) {
  CountingBlock b;
  b.current_time = 50.0;
  b.iteration = 7;
  b.next_write_time = 60.0;
  b.results_written = true;
  b.prepare_time_loop();
  EXPECT_EQ(b.rebuilds, (std::vector<int32_t>{7}));
  EXPECT_EQ(b.iteration, 7);
  EXPECT_EQ(b.next_write_time, 60.0);
  EXPECT_EQ(b.count("first step"), 0);
  EXPECT_EQ(b.count("result files"), 0);
  EXPECT_FALSE(b.results_written);

  CountingBlock fresh;
  fresh.iteration = 7;
  fresh.next_write_time = 60.0;
  fresh.first_step_ready = true;
  fresh.prepare_time_loop();
  EXPECT_EQ(fresh.iteration, 0);
  EXPECT_EQ(fresh.next_write_time, 0.0);
  EXPECT_EQ(fresh.count("first step"), 0);  // already prepared
  EXPECT_EQ(fresh.count("result files"), 1);
  EXPECT_TRUE(fresh.rebuilds.empty());
}

// A simulation put at a "Start Time" other than 0 by prepare_simulation_start (each
// simulation of a launcher) begins there: its steps counted from 0, its first step prepared,
// its result set begun and its first results due at the start time; the loop then goes on
// from that time. Put back at its start, the next simulation begins there again, first step
// included.
TEST(BlockLoop, ASimulationPutAtALaterStartBeginsThere) {
  CountingBlock b;
  set_up_run(b, 80.0, 10.0, 100);
  b.write_type = 2;
  b.write_frequency = 20.0;
  b.current_time = 50.0;
  b.prepare_simulation_start();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    b.trace.clear();
    b.written.clear();
    b.rebuilds.clear();
    b.prepare_time_loop();
    EXPECT_EQ(b.iteration, 0);
    EXPECT_EQ(b.next_write_time, 50.0);
    EXPECT_EQ(b.count("first step"), 1);
    EXPECT_EQ(b.count("result files"), 1);
    EXPECT_EQ(b.rebuilds, (std::vector<int32_t>{0}));
    b.run_time_loop();
    EXPECT_EQ(b.iteration, 3);
    EXPECT_EQ(b.written, (std::vector<int32_t>{0, 2}));  // at 50 s and 70 s
    // A second loop on the same simulation goes on from where the first ended.
    b.end_time = 100.0;
    b.prepare_time_loop();
    EXPECT_EQ(b.iteration, 3);
    EXPECT_EQ(b.count("result files"), 1);
    b.end_time = 80.0;
    b.prepare_simulation_start();
    EXPECT_EQ(b.current_time, 50.0);
  }
}

TEST(BlockLoop, StopTestsRunAtTheHeadOfEachPass) {
  CountingBlock b;
  set_up_run(b, 100.0, 1.0, 10);
  b.stop_test = 1;
  b.change_tolerance = 1e-3;
  b.measured_change = 1e-4;  // already below: no step
  b.run_time_loop();
  EXPECT_EQ(b.count("step"), 0);

  CountingBlock steady;
  set_up_run(steady, 100.0, 1.0, 10);
  steady.stop_test = 3;
  steady.steady = true;
  steady.run_time_loop();
  EXPECT_EQ(steady.count("steady 3"), 1);
  EXPECT_EQ(steady.count("step"), 0);
}

// A run that begins has measured no change yet: stop test 1 waits for a step to measure one,
// whatever the block held before. A loop that goes on from where the last ended keeps the
// change that loop measured.
TEST(BlockLoop, StopTestOneWaitsForAMeasuredChangeAtTheStartOfARun) {
  CountingBlock b;
  set_up_run(b, 100.0, 1.0, 10);
  b.stop_test = 1;
  b.change_tolerance = 1e-3;
  ASSERT_EQ(b.measured_change, 0.0);  // the model's default, below any tolerance above 0
  b.compute_model();
  EXPECT_EQ(b.count("step"), 10);  // these steps measure nothing: the iteration limit ends it
  b.measured_change = 1e-4;        // as a measuring step would leave it
  b.max_iteration = 20;
  b.compute_model();
  EXPECT_EQ(b.count("step"), 10);  // already below: no further step
}

TEST(BlockLoop, CountsCellEvaluationsWithTheTimeCounter) {
  CountingBlock b;
  set_up_run(b, 100.0, 1.0, 4);
  b.set_simulation_paths(test::temp_dir().string(), "run");
  b.use_time_counter = true;
  b.nb_computed_nodes = 1000;
  b.rk_stage_count = 2;
  ConsoleCapture console;
  b.prepare_time_loop();
  b.run_time_loop();
  EXPECT_EQ(b.node_evaluations, 8000);
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "run.count"));

  // The 32-bit count of the interval between two writings stays at its largest value; the
  // run's own count goes on.
  b.end_time = 200.0;
  b.result_timer.work_count = std::numeric_limits<int32_t>::max() - 100;
  b.compute_one_time_step_2d_fv();
  EXPECT_EQ(b.result_timer.work_count, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(b.node_evaluations, 10000);
}

TEST(BlockResults, IterationModeWritesEveryIntegerPartOfTheFrequency) {
  struct Case {
    double frequency;
    std::vector<int32_t> written;
  };
  const std::vector<Case> cases = {
      {10.0, {0, 10, 20}},
      {2.9, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
      {0.5, {}},  // integer part below 1: every iteration (filled below)
      // A frequency beyond every iteration count: iteration 0 only, not every iteration.
      {1e20, {0}},
      {3e9, {0}},
  };
  for (Case c : cases) {
    if (c.written.empty()) {
      for (int32_t k = 0; k <= 20; ++k) c.written.push_back(k);
    }
    CountingBlock b;
    b.write_type = 1;
    b.write_frequency = c.frequency;
    for (int32_t k = 0; k <= 20; ++k) {
      b.iteration = k;
      b.write_time_step_results();
    }
    EXPECT_EQ(b.written, c.written) << c.frequency;
  }
}

TEST(BlockResults, TimeModeCatchesUpOneIntervalPerIteration) {
  CountingBlock b;
  b.write_type = 2;
  b.write_frequency = 1.0;
  std::vector<double> written_at;
  for (double t : {0.0, 0.9, 3.5, 3.6, 3.7, 3.8}) {
    b.current_time = t;
    const size_t before = b.written.size();
    b.write_time_step_results();
    if (b.written.size() > before) written_at.push_back(t);
  }
  // 0 (next 1), 3.5 (next 2), 3.6 (next 3), 3.7 (next 4); 3.8 < 4.
  EXPECT_EQ(written_at, (std::vector<double>{0.0, 3.5, 3.6, 3.7}));
  EXPECT_EQ(b.next_write_time, 4.0);

  // An interval that is no number stores the first call only: the writing time it leaves is
  // no number, and a time that is no number is never due.
  CountingBlock n;
  n.write_type = 2;
  n.write_frequency = std::nan("");
  for (double t : {0.0, 1.0, 2.0, 3.0}) {
    n.current_time = t;
    n.write_time_step_results();
  }
  EXPECT_EQ(n.written.size(), 1u);
}

// The block's own names of entries 26 and 27 reach the same writing: due at iteration 0 and 3,
// not at 1, and the closing writes once more after the last one.
TEST(BlockResults, TheBlockEntriesWriteWhenDueAndOnClosing) {
  CountingBlock b;
  b.write_type = 1;
  b.write_frequency = 3.0;
  for (int32_t k : {0, 1, 3}) {
    b.iteration = k;
    b.write_time_step_results_2d_fv();
  }
  EXPECT_EQ(b.written, (std::vector<int32_t>{0, 3}));
  EXPECT_TRUE(b.results_written);
  b.current_time = 1.5;
  b.close_results_2d_fv();
  EXPECT_EQ(b.written.size(), 3u);
}

TEST(BlockResults, LogEntriesReportAndEcho) {
  CountingBlock b;
  b.set_simulation_paths(test::temp_dir().string(), "res");
  b.open_simulation_log();
  b.time_step = 0.5;
  b.write_type = 1;
  b.write_frequency = 1.0;
  b.verbose = true;
  ConsoleCapture console;
  b.write_time_step_results();
  b.write_type = 2;
  b.write_time_step_results();
  b.close_simulation_logs();
  const std::string log = test::read_file(test::temp_dir() / "res.log");
  size_t timesteps = 0;
  for (size_t at = log.find("Current Timestep"); at != std::string::npos;
       at = log.find("Current Timestep", at + 1)) {
    ++timesteps;
  }
  EXPECT_EQ(timesteps, 3u);  // twice in iteration mode, once in time mode
  EXPECT_EQ(console.text(), " Time step :  0.5\n Time step :  0.5\n");
  b.close_results();
  EXPECT_EQ(b.written.size(), 3u);  // close_results writes again
}

// A block of n wet cells with given speeds for the time-step rule.
struct SpeedBlock {
  CountingBlock block;
  std::vector<SpeedCell> cells;
  explicit SpeedBlock(const std::vector<double>& speeds) : cells(speeds.size()) {
    block.computed_nodes.init_list_of_nodes_2d_fv();
    for (size_t k = 0; k < speeds.size(); ++k) {
      cells[k].speed = speeds[k];
      block.computed_nodes.add_node_to_list_2d_fv(cells[k]);
    }
    block.nb_computed_nodes = block.nb_wet_nodes = static_cast<int32_t>(speeds.size());
    block.dx = 2.0;
    block.dy = 4.0;
    block.courant_number = 0.5;
    block.end_time = 1000.0;
  }
};

TEST(TimeStepRule, CourantStepFromTheLargestWetSpeed) {
  SpeedBlock s({1.0, 4.0, 2.0});
  s.block.time_step = 7.0;
  s.block.evaluate_time_step();
  EXPECT_EQ(s.block.previous_time_step, 7.0);
  EXPECT_EQ(s.block.time_step, 0.25);  // min(2, 4) 0.5 / 4
  EXPECT_EQ(s.block.max_speed, 4.0);
  s.block.simulation_type = 4;  // diffusive speeds: twice the wave speeds here
  s.block.evaluate_time_step_2d_fv();
  EXPECT_EQ(s.block.time_step, 0.125);

  SpeedBlock dry({1.0});
  dry.block.nb_wet_nodes = 0;
  dry.block.evaluate_time_step();
  EXPECT_EQ(dry.block.time_step, 1.0);
  EXPECT_EQ(dry.block.max_speed, 0.0);

  SpeedBlock still({0.0, 0.0});
  still.block.current_time = 990.0;
  still.block.evaluate_time_step();
  EXPECT_EQ(still.block.time_step, 10.0);  // unbounded, then clipped at the end time
}

TEST(TimeStepRule, RoundingClippingAndCutCells) {
  SpeedBlock s({4.0});  // Courant step 0.25
  s.block.round_time = 0.1;
  s.block.evaluate_time_step();
  EXPECT_NEAR(s.block.time_step, 0.2, 1e-15);
  s.block.round_time = 0.3;  // below the rounding time: 0
  s.block.evaluate_time_step();
  EXPECT_EQ(s.block.time_step, 0.0);
  s.block.round_time = -1.0;
  s.block.evaluate_time_step();
  EXPECT_EQ(s.block.time_step, 0.25);
  s.block.current_time = 999.9;
  s.block.evaluate_time_step();
  EXPECT_EQ(s.block.current_time + s.block.time_step, 1000.0);

  SpeedBlock cut({4.0});
  std::vector<SpeedCell> cut_cells(2);
  cut_cells[0].set_wave_speed(1.0);
  cut_cells[0].own_arrays().cutcell_length = 2.0;
  cut_cells[0].set_open_area(0.5);  // ratio 4
  cut_cells[1].set_wave_speed(3.0);
  cut_cells[1].own_arrays().cutcell_length = 0.0;
  cut_cells[1].set_open_area(1.0);
  cut.block.cutcell_nodes.init_list_of_nodes_2d_fv();
  for (SpeedCell& c : cut_cells) cut.block.cutcell_nodes.add_node_to_list_2d_fv(c);
  cut.block.nb_cutcell_nodes = 2;
  cut.block.evaluate_time_step();
  EXPECT_EQ(cut.block.time_step, 0.125);  // min(0.25, 0.5 / 4)
  EXPECT_EQ(cut.block.max_speed, 4.0);    // the cut-cell maximum
  cut_cells[0].set_wave_speed(0.0);  // a zero ratio leaves the Courant step
  cut.block.evaluate_time_step();
  EXPECT_EQ(cut.block.time_step, 0.25);
  EXPECT_EQ(cut.block.max_speed, 0.0);
}

TEST(TimeStepRule, ParallelMaximumEqualsASerialOne) {
  const int n = 1000000;
  std::vector<double> speeds(n);
  for (int k = 0; k < n; ++k) speeds[static_cast<size_t>(k)] = std::fmod(k * 0.618033988749, 7.0);
  speeds[777777] = 9.5;
  SpeedBlock s(speeds);
  s.block.nb_wet_nodes = n - 10;  // only the wet cells count
  speeds.resize(static_cast<size_t>(n - 10));
  const double serial = *std::max_element(speeds.begin(), speeds.end());
  EXPECT_EQ(s.block.compute_maximum_dt_2d_fv(), serial);
  EXPECT_EQ(serial, 9.5);
}

TEST(TimeStepRule, SpeedOfSimulationTypeSix) {
  NODE_2D_FV c;
  c.own_arrays().unknowns.allocate(3, 4);
  c.own_arrays().unknowns.fill(0.0);
  c.own_arrays().unknowns(3, 3) = 3.0;
  c.own_arrays().unknowns(3, 4) = 4.0;
  c.own_arrays().auxiliary_values.allocate(2);
  c.own_arrays().auxiliary_values(2) = 11.0;
  EXPECT_EQ(c.compute_node_speed_scheme_6(), 5.0 + 2.0 * 6.0);
  EXPECT_EQ(c.wave_speed(), 17.0);
  double norm = -1.0, depth = -1.0;
  c.get_node_discharge_norm(9, norm, depth);
  EXPECT_EQ(norm, 0.0);
  EXPECT_EQ(depth, -1.0);
  c.own_arrays().unknowns(1, 2) = 0.75;
  c.get_node_discharge_norm(3, norm, depth);
  EXPECT_EQ(depth, 0.75);
}

// Cells made by the block for its node model update their own speeds from their estimated
// depth and discharges; only the wet cells count, and cells past them keep their speeds.
TEST(TimeStepRule, CellsOfTheBlockModelUpdateTheirOwnSpeeds) {
  const double g = 9.81;
  struct Case {
    int8_t node_model;
    int32_t simulation_type;
    double (*speed)(double h, double q, double g);  // q the norm of the unit discharge
  };
  const Case cases[] = {
      {21, 1, [](double h, double q, double g) { return q / h + std::sqrt(g * h); }},
      {24, 1, [](double h, double, double g) { return std::sqrt(g * h); }},
      {23, 1, [](double h, double q, double) { return q / h; }},
      {25, 1, [](double h, double q, double g) { return q / h + std::sqrt(g * h); }},
      // Diffusive: twice the diffusion coefficient 0.75 over min(dx, dy) = 1, plus |q| / h.
      {21, 4, [](double h, double q, double) { return 1.5 + q / h; }},
  };
  // More cells than the loop looks ahead, so that its ends are reached from both sides.
  const int32_t count = 101, wet = 97;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.node_model) + " type " + std::to_string(k.simulation_type));
    CountingBlock b;
    b.node_model = k.node_model;
    b.simulation_type = k.simulation_type;
    b.state_count = 4;
    b.aux_count = 4;
    b.dx = 2.0;
    b.dy = 1.0;
    b.reserve_block_storage(count, 0);
    b.computed_nodes.init_list_of_nodes_2d_fv();
    std::vector<NODE_2D_PURE_WATER*> cells;
    for (int32_t n = 1; n <= count; ++n) {
      NODE_2D_PURE_WATER* c = create_block_node(b, n);
      c->allocate_node_unknowns_2d_fv();
      c->allocate_node_work_arrays_2d_fv();
      c->values().estimation(2) = 0.5 + 0.01 * ((n * 37) % count);  // the deepest is not last
      c->values().estimation(3) = 0.3;
      c->values().estimation(4) = -0.4;  // |q| = 0.5
      c->values().previous(2) = 100.0;   // the estimation counts, not the previous level
      c->coefficients()(4) = 0.75;
      b.computed_nodes.add_node_to_list_2d_fv(*c);
      cells.push_back(c);
    }
    b.nb_computed_nodes = count;
    b.nb_wet_nodes = wet;
    double largest = 0.0;
    std::vector<double> expected;
    for (int32_t n = 1; n <= wet; ++n) {
      expected.push_back(k.speed(cells[n - 1]->values().estimation(2), 0.5, g));
      largest = std::max(largest, expected.back());
    }
    EXPECT_TRUE(test::close(b.compute_maximum_dt_2d_fv(), largest, 0.0, 1e-14));
    for (int32_t n = 1; n <= count; ++n) {
      const NODE_2D_PURE_WATER& c = *cells[n - 1];
      const double got = k.simulation_type == 4 ? c.diffusion_speed() : c.wave_speed();
      EXPECT_TRUE(test::close(got, n <= wet ? expected[n - 1] : 0.0, 0.0, 1e-14)) << n;
    }
  }
}

// The plain and vertical cells' speeds computed by the rule itself equal, to the bit, those
// of each cell's own operation through the table (node model 0), on 1 and 4 threads; dry and
// still cells included.
TEST(TimeStepRule, PlainCellsGiveTheSpeedsOfTheirOwnOperation) {
  const int32_t count = 5003;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::array<double, 3>> states(count);
  for (int32_t n = 0; n < count; ++n) {
    const double h = n % 17 == 0 ? 0.0 : 2.0 * std::fabs(u(random));
    states[n] = {h, n % 13 == 0 ? 0.0 : u(random), u(random)};
  }
  auto run = [&](int8_t made_as, int8_t node_model, int threads, std::vector<double>& speeds) {
    const int saved = omp_get_max_threads();
    const int32_t saved_step = block_step_thread_count();
    omp_set_num_threads(threads);
    block_step_thread_count() = threads;  // the rule runs on the step's threads
    CountingBlock b;
    b.node_model = made_as;
    b.simulation_type = 1;
    b.state_count = 4;
    b.aux_count = 4;
    b.reserve_block_storage(count, 0);
    b.computed_nodes.init_list_of_nodes_2d_fv();
    for (int32_t n = 1; n <= count; ++n) {
      NODE_2D_PURE_WATER* c = create_block_node(b, n);
      c->allocate_node_unknowns_2d_fv();
      c->allocate_node_work_arrays_2d_fv();
      for (int32_t k = 0; k < 3; ++k) c->values().estimation(2 + k) = states[n - 1][k];
      b.computed_nodes.add_node_to_list_2d_fv(*c);
    }
    b.nb_computed_nodes = b.nb_wet_nodes = count;
    b.node_model = node_model;
    const double largest = b.compute_maximum_dt_2d_fv();
    speeds.clear();
    for (int32_t p = 1; p <= count; ++p) speeds.push_back(b.computed_nodes.at(p).wave_speed());
    omp_set_num_threads(saved);
    block_step_thread_count() = saved_step;
    return largest;
  };
  for (int8_t model : {21, 25}) {
    std::vector<double> table_speeds;
    const double by_table = run(model, 0, 1, table_speeds);
    for (int threads : {1, 4}) {
      std::vector<double> speeds;
      EXPECT_EQ(run(model, model, threads, speeds), by_table) << int(model) << " " << threads;
      EXPECT_EQ(speeds, table_speeds) << int(model) << " " << threads;
    }
  }
}

// The plain cells' rule reads the estimations at the cells' slots through the step plan where
// the plan holds the listed cell, through the cell otherwise: without a plan, with the plan of
// the lists, after the lists changed (entries swapped, a cell the plan never saw, a shorter
// list), and with the flat kernels off. Every case gives each cell the speed of a plain
// reference written here, bit for bit, and their largest.
TEST(TimeStepRule, PlainCellsThroughTheStepPlanAndThroughTheirObjects) {
  const int32_t count = 3001;
  std::mt19937 random(47);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const auto reference = [](const NODE_2D_PURE_WATER& c) {
    const double h = c.values().estimation(2);
    const double qx = c.values().estimation(3);
    const double qy = c.values().estimation(4);
    const double speed = h != 0.0 ? std::sqrt(qx * qx + qy * qy) / h : 0.0;
    return speed + std::sqrt(9.81 * h);
  };
  enum Case { no_plan, planned, swapped, unseen_cell, shorter_list, flat_off };
  for (Case k : {no_plan, planned, swapped, unseen_cell, shorter_list, flat_off}) {
    for (int32_t threads : {1, 4}) {
      const int32_t saved_step = block_step_thread_count();
      block_step_thread_count() = threads;
      CountingBlock b;
      b.node_model = 21;
      b.simulation_type = 1;
      b.state_count = 4;
      b.aux_count = 4;
      b.reserve_block_storage(count + 1, 0);
      b.computed_nodes.init_list_of_nodes_2d_fv();
      std::vector<NODE_2D_PURE_WATER*> cells;
      for (int32_t n = 1; n <= count + 1; ++n) {
        NODE_2D_PURE_WATER* c = create_block_node(b, n);
        c->allocate_node_unknowns_2d_fv();
        c->allocate_node_work_arrays_2d_fv();
        const double h = n % 17 == 0 ? 0.0 : 2.0 * std::fabs(u(random));
        c->values().estimation(2) = h;
        c->values().estimation(3) = n % 13 == 0 ? 0.0 : u(random);
        c->values().estimation(4) = u(random);
        cells.push_back(c);
        if (n <= count) b.computed_nodes.add_node_to_list_2d_fv(*c);
      }
      int32_t listed = count;
      if (k != no_plan) refresh_step_plan(b, threads);
      // The values change after the plan, as a step changes them.
      for (NODE_2D_PURE_WATER* c : cells) c->values().estimation(4) *= 1.5;
      if (k == swapped) {
        NODE_2D_FV* const second = b.computed_nodes.items(2);
        b.computed_nodes.set_item(2, b.computed_nodes.items(count - 1));
        b.computed_nodes.set_item(count - 1, second);
      }
      if (k == unseen_cell) b.computed_nodes.set_item(7, cells.back());
      if (k == shorter_list) listed = count / 2;
      b.nb_computed_nodes = b.nb_wet_nodes = listed;
      if (k == flat_off) flat_step_kernels() = false;
      const double largest = b.compute_maximum_dt_2d_fv();
      flat_step_kernels() = true;
      double want = 0.0;
      for (int32_t p = 1; p <= listed; ++p) {
        const auto& c = static_cast<const NODE_2D_PURE_WATER&>(b.computed_nodes.at(p));
        EXPECT_EQ(c.wave_speed(), reference(c)) << "case " << k << ", position " << p;
        // The speed lies at the cell's slot of the block storage, whichever way it was stored.
        EXPECT_EQ(b.storage.wave_speed_data()[c.storage_slot - 1], reference(c)) << k << " " << p;
        want = std::max(want, reference(c));
      }
      EXPECT_EQ(largest, want) << "case " << k << ", " << threads << " threads";
      block_step_thread_count() = saved_step;
    }
  }
}

// The configuration fields of a block, to compare before and after.
std::vector<double> configuration_of(const MESH_2D_FV& b) {
  std::vector<double> v = {
      double(b.node_model),         double(b.state_count),        double(b.aux_count),
      double(b.extra_slope_count),  double(b.border_value_count), double(b.derivative_count),
      double(b.residual_count),     double(b.flux_count),         double(b.node_work_count),
      double(b.border_work_count),  double(b.maxima_count),       double(b.border_size_a),
      double(b.border_size_b),      double(b.border_setting_a),   double(b.border_setting_b),
      double(b.border_setting_c),   double(b.turbulence_setting), double(b.node_residual_code),
      double(b.node_friction_code), double(b.border_flux_code),   double(b.node_auxiliary_code),
      double(b.node_pass_code),     double(b.source_node_code),   double(b.border_second_code),
      double(b.border_pass_code),   double(b.macro_cells),        b.macro_coefficient,
      double(b.update_mesh),        double(b.update_every)};
  for (int8_t c : b.border_class_codes) v.push_back(c);
  for (int32_t c : b.turbulence_codes) v.push_back(c);
  return v;
}

TEST(SimulationTypes, ConfigurationOfEachListedType) {
  struct Case {
    int32_t type;
    int8_t turbulence;
    bool age;
    // node model, state, aux, flux, derivatives, residual code, flux code, friction code,
    // update mesh, first border class
    std::array<int32_t, 10> expected;
  };
  const std::vector<Case> cases = {
      {4, 0, false, {21, 5, 4, 2, 5, 70, 120, 6, 0, 1}},
      {5, 0, true, {21, 5, 5, 2, 6, 70, 121, 6, 0, 1}},
      {6, 0, false, {25, 4, 3, 5, 4, 13, 44, 1, 1, 1}},
      {7, 0, false, {25, 4, 2, 5, 4, 13, 44, 1, 1, 1}},
      {20, 0, false, {21, 4, 3, 6, 4, 1, 4, 1, 1, 1}},
      {27, 0, false, {21, 4, 4, 5, 4, 11, 10, 1, 1, 1}},
      {270, 0, false, {21, 5, 4, 5, 4, 11, 103, 1, 1, 1}},
      {201, 0, false, {21, 4, 3, 6, 6, 1, 4, 1, 1, 1}},
      {201, 1, false, {21, 4, 3, 6, 6, 101, 4, 1, 1, 1}},
      {201, 2, false, {21, 4, 8, 8, 6, 102, 41, 1, 1, 1}},
      {201, 3, false, {21, 4, 8, 8, 6, 103, 42, 1, 1, 1}},
      {21, 0, false, {22, 4, 4, 6, 4, 1, 13, 1, 1, 11}},
      {22, 0, false, {24, 4, 3, 6, -7, 1, 4, 1, 1, 21}},
      // The convection codes' borders run the scheme codes 4 and 6, which write fluxes 1 to 6.
      {23, 0, false, {23, 5, 2, 6, -7, 1, 4, -7, 1, 31}},
      {28, 0, false, {23, 5, 3, 6, -7, 1, 4, -7, 1, 31}},
      {26, 0, false, {21, 4, 3, 7, 4, 12, 8, 1, 1, 1}},
      {202, 0, false, {21, 6, 9, 10, 10, 104, 43, 4, 1, 1}},
  };
  for (const Case& c : cases) {
    CountingBlock b;
    b.derivative_count = -7;  // -7: a field the type leaves as it was
    b.node_friction_code = -7;
    b.update_every = 33;
    b.simulation_type = c.type;
    b.turbulence_model = c.turbulence;
    b.age_computation = c.age;
    b.impose_model_parameters();
    const std::array<int32_t, 10> got = {
        b.node_model,       b.state_count,          b.aux_count,        b.flux_count,
        b.derivative_count, b.node_residual_code,   b.border_flux_code, b.node_friction_code,
        b.update_mesh,      b.border_class_codes[0]};
    EXPECT_EQ(got, c.expected) << c.type << " / " << int(c.turbulence);
    EXPECT_EQ(b.update_every, c.type == 4 || c.type == 5 ? 33 : 1) << c.type;
  }
  // Codes of 255 read as a signed byte are -1.
  CountingBlock four;
  four.simulation_type = 4;
  four.impose_model_parameters();
  EXPECT_EQ(four.node_auxiliary_code, -1);
  EXPECT_EQ(four.source_node_code, -1);
  EXPECT_EQ(four.turbulence_codes, (std::array<int32_t, 3>{1, 1, 2}));
  // Macro cells and the border sizes of type 21.
  CountingBlock macro;
  macro.simulation_type = 21;
  macro.border_class_codes[2] = 99;
  macro.impose_model_parameters();
  EXPECT_TRUE(macro.macro_cells);
  EXPECT_EQ(macro.macro_coefficient, 0.5);
  EXPECT_EQ(macro.border_size_a, 5);
  EXPECT_EQ(macro.border_size_b, 2);
  ASSERT_EQ(macro.border_size_list.size(), 2);
  EXPECT_EQ(macro.border_size_list(1), 2);
  EXPECT_EQ(macro.border_class_codes[2], 99);  // a dash keeps the code
  EXPECT_EQ(macro.border_class_codes[4], 41);
  // The turbulence setting of type 201 with a two-equation model.
  CountingBlock turbulent;
  turbulent.simulation_type = 201;
  turbulent.turbulence_model = 2;
  turbulent.impose_model_parameters();
  EXPECT_EQ(turbulent.turbulence_setting, 7);
  EXPECT_EQ(turbulent.extra_slope_count, 2);
}

TEST(SimulationTypes, UnlistedTypesChangeNothingButWriteTheLogEntry) {
  for (int32_t type : {0, 8, 19, 24, 25, 1000, -4}) {
    CountingBlock b;
    b.simulation_type = type;
    b.flux_count = 3;
    b.update_mesh = 1;
    const std::vector<double> before = configuration_of(b);
    ConsoleCapture console;
    b.verbose = true;
    // The block's own operation under its name.
    b.impose_model_parameters_2d_fv();
    EXPECT_EQ(configuration_of(b), before) << type;
    EXPECT_NE(console.text().find("Impose model parameters"), std::string::npos);
  }
}

TEST(BlockMeasures, VolumeRangeAndCounts) {
  CountingBlock empty;
  EXPECT_EQ(empty.compute_block_water_volume(), 0.0);
  for (int32_t mode : {2, -1}) {
    EXPECT_EQ(empty.compute_block_unknown_range(mode, 0.0),
              (std::array<double, 2>{99999.0, -99999.0}));
  }
  CountingBlock b;
  b.cell_measure = 4.0;
  const std::vector<std::pair<double, double>> bed_depth = {{10.0, 0.5}, {11.0, 0.0}, {9.0, 2.0}};
  b.node_model = 21;
  b.state_count = 2;
  b.reserve_block_storage(3, 0);
  for (size_t k = 0; k < bed_depth.size(); ++k) {
    NODE_2D_PURE_WATER* c = create_block_node(b, static_cast<int32_t>(k + 1));
    c->allocate_node_unknowns_2d_fv();
    c->values().previous(1) = bed_depth[k].first;
    c->values().previous(2) = bed_depth[k].second;
    c->values().estimation(2) = 100.0;  // only the previous values count
  }
  b.node_count = 3;
  EXPECT_EQ(b.compute_block_water_volume(), 10.0);
  EXPECT_EQ(b.compute_block_unknown_range(2, 0.1), (std::array<double, 2>{0.5, 2.0}));
  EXPECT_EQ(b.compute_block_unknown_range(-1, 0.1), (std::array<double, 2>{10.5, 11.0}));
  EXPECT_EQ(b.compute_block_unknown_range(2, 5.0), (std::array<double, 2>{99999.0, -99999.0}));
  EXPECT_EQ(b.compute_block_unknown_range(3, 0.0), (std::array<double, 2>{99999.0, -99999.0}));
  b.nb_computed_nodes = 12;
  EXPECT_EQ(b.get_count_by_code(1), 12);
  EXPECT_EQ(b.get_count_by_code(2), 0);
  EXPECT_EQ(b.get_block_integer_by_code(1), 12);
  EXPECT_EQ(b.get_block_integer_by_code(2), 0);
}

// With cut cells the volume is each computed cell's depth over its own open area: a merged
// small cell (not computed) holds none of its own, and whole cells would count water that is
// not there.
TEST(BlockMeasures, CutCellVolumeTakesEachCellsOwnArea) {
  CountingBlock b;
  b.dx = 2.0;
  b.dy = 2.0;
  b.cell_measure = 4.0;
  b.cutcell_mode = true;
  b.node_model = 21;
  b.state_count = 2;
  b.reserve_block_storage(3, 0);
  struct CELL {
    double area, depth;
    bool used;
  };
  const CELL cells[] = {{1.5, 2.0, true}, {4.0, 0.5, true}, {4.0, 1.0, false}};
  for (size_t k = 0; k < std::size(cells); ++k) {
    NODE_2D_PURE_WATER* c = create_block_node(b, static_cast<int32_t>(k + 1));
    c->allocate_node_unknowns_2d_fv();
    c->set_area(cells[k].area);
    c->values().previous(2) = cells[k].depth;
    c->used = cells[k].used;
  }
  b.node_count = 3;
  EXPECT_EQ(b.compute_block_water_volume(), 1.5 * 2.0 + 4.0 * 0.5);
}

TEST(BlockMeasures, MaximaKeepTheLargestDepth) {
  CountingBlock b;
  b.node_model = 21;
  b.state_count = 2;
  b.compute_maxima = 1;
  b.maxima_count = 1;
  b.reserve_block_storage(2, 0);
  b.computed_nodes.init_list_of_nodes_2d_fv();
  for (int32_t k = 1; k <= 2; ++k) {
    NODE_2D_PURE_WATER* c = create_block_node(b, k);
    c->allocate_node_unknowns_2d_fv();
    c->risk_values()(1) = 1.0;
    b.computed_nodes.add_node_to_list_2d_fv(*c);
  }
  b.nb_computed_nodes = 2;
  b.block_nodes(1)->values().previous(2) = 3.0;
  b.block_nodes(2)->values().previous(2) = 0.5;
  b.update_node_maxima_2d_fv();
  EXPECT_EQ(b.block_nodes(1)->risk_values()(1), 3.0);
  EXPECT_EQ(b.block_nodes(2)->risk_values()(1), 1.0);
}

// Records the release levels of a block.
class ReleaseTrace : public CountingBlock {
 public:
  void deallocate_mesh() override {
    levels += "root ";
    CountingBlock::deallocate_mesh();
  }
  void deallocate_mesh_1d() override {
    levels += "1d ";
    CountingBlock::deallocate_mesh_1d();
  }
  void deallocate_mesh_2d() override {
    levels += "2d ";
    CountingBlock::deallocate_mesh_2d();
  }
  std::string levels;
};

// A cell counting its destructions.
class CountedCell : public NODE_2D_PURE_WATER {
 public:
  explicit CountedCell(int* destroyed) : destroyed_(destroyed) {}
  ~CountedCell() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(BlockRelease, PassesTheMeshLevelsOnceInOrderAndFreesCellsAndBorders) {
  int destroyed = 0;
  ReleaseTrace b;
  b.reserve_block_storage(2, 1);
  b.block_nodes.set(1, b.storage.create<CountedCell>(&destroyed));
  b.block_nodes.set(2, b.storage.create<CountedCell>(&destroyed));
  b.block_borders.set(1, b.storage.create<BORDER_FV_2D>());
  b.deallocate_mesh_2d_fv();
  EXPECT_EQ(b.levels, "2d 1d root ");
  EXPECT_EQ(destroyed, 2);
  EXPECT_FALSE(b.block_nodes.is_allocated());
  EXPECT_FALSE(b.block_borders.is_allocated());
  EXPECT_EQ(b.storage.object_count(), 0);
  b.levels.clear();
  b.deallocate_mesh_2d_fv();  // again: nothing left to free
  EXPECT_EQ(b.levels, "2d 1d root ");
  EXPECT_EQ(destroyed, 2);
}

// The age integral of each computed cell: with c the concentration (unknown 5 over the depth)
// at the accumulation level and at the current level, (t + dt / 2) dt (c1 - c2) / dt added to
// its fifth auxiliary value, t the time at the start of the step. Cells outside the computed
// list, and a cell without water at either level, keep theirs.
TEST(BlockLoop, AgeIntegralOfTheComputedCells) {
  // The cells of a convection model computing ages hold a fifth coefficient.
  auto block = meshed_block("age_integral", {".....", ".111.", "....."}, 4, 1.0, 1.0,
                            [](DOMAIN_BLOCK& b) { b.age_computation = true; });
  struct CASE {
    double h1, c1, h2, c2;  // depth and concentration at levels 1 and 2
    double added;           // to the starting 0.25
  };
  // t = 100 s, dt = 2 s: (101 s) (c1 - c2); the third cell is dry at level 1.
  const std::vector<CASE> cases = {
      {0.5, 0.8, 0.25, 0.2, 101.0 * 0.6}, {2.0, 0.1, 1.0, 0.3, 101.0 * -0.2}, {0.0, 0.0, 0.3, 1.0, 0.0}};
  for (int32_t k = 1; k <= 3; ++k) {
    const CASE& e = cases[size_t(k - 1)];
    NODE_2D_PURE_WATER& c = cell(*block, k);
    c.values().next(2) = e.h1;
    c.values().next(5) = e.h1 * e.c1;
    c.values().previous(2) = e.h2;
    c.values().previous(5) = e.h2 * e.c2;
    c.coefficients()(5) = 0.25;
    block->computed_nodes.add_node_to_counted_list_2d_fv(c);
  }
  block->nb_computed_nodes = 3;
  block->current_time = 100.0;
  block->time_step = 2.0;
  block->accumulate_node_time_integral_2d_fv();
  for (int32_t k = 1; k <= 3; ++k)
    EXPECT_TRUE(test::close(cell(*block, k).coefficients()(5), 0.25 + cases[size_t(k - 1)].added, 0.0, 1e-14)) << k;
  // A cell beyond the computed count adds nothing.
  block->nb_computed_nodes = 1;
  block->accumulate_node_time_integral_2d_fv();
  EXPECT_TRUE(test::close(cell(*block, 2).coefficients()(5), 0.25 + cases[1].added, 0.0, 1e-14));
}

}  // namespace
}  // namespace nolt
