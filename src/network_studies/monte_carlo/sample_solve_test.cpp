// The per-sample body on networks whose heads are known: a reservoir at head H0 feeding a
// junction through a pipe of loss r q^2 gives the junction H0 - r q^2 at every hour, q the
// junction's drawn demand u Q.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::string run_folder(const std::string& name) { return test::mc_run_folder(test::temp_dir() / name); }

// Column 1 of every stored result of every list, in list then sample order.
std::vector<double> stored_values(Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& lists, int32_t n) {
  std::vector<double> v;
  for (DYNAMIC_LIST_OF_EXTRACTED_RESULT& list : lists) {
    const Array1<DOUBLE_ARRAY> r = read_swap_file_results(list.swap_filename, n, 24);
    for (int32_t s = 1; s <= n; ++s) {
      for (int32_t h = 1; h <= 24; ++h) v.push_back(r(s).values(h, 1));
    }
  }
  return v;
}

TEST(MonteCarloSampleSolve, JunctionHeadsFollowTheDrawnDemand) {
  const test::MC_CASE c = test::single_junction_case(0.04);
  test::MC_COPIES copies(c, 1);
  const int32_t n = 5;
  test::MC_RUN run(copies, n, run_folder("sample_solve"));
  ConsoleCapture quiet;
  run_monte_carlo_samples(run.context);
  EXPECT_EQ(run.solver, "ma57");
  const double h0 = copies.first().chamber(1).head(1);
  const Array1<DOUBLE_ARRAY> heads = read_swap_file_results(run.node_lists(2).swap_filename, n, 24);
  const Array1<DOUBLE_ARRAY> flows = read_swap_file_results(run.pipe_lists(1).swap_filename, n, 24);
  for (int32_t s = 1; s <= n; ++s) {
    const double q = 0.04 * run.context.uniform_draws.sample_values(s);
    for (int32_t h = 1; h <= 24; ++h) {
      EXPECT_TRUE(test::close(heads(s).values(h, 1), h0 - c.r(1) * q * q, 1e-6, 0.0))
          << "sample " << s << " hour " << h;
      EXPECT_TRUE(test::close(flows(s).values(h, 1), q, 1e-8, 0.0)) << "sample " << s;
    }
    EXPECT_EQ(run.context.days_per_sample(s), 1);
    // The results matrix: the pipe's mean discharge, then the junction's mean head.
    EXPECT_TRUE(test::close(run.context.results(1, s), q, 1e-8, 0.0));
    EXPECT_TRUE(test::close(run.context.results(2, s), h0 - c.r(1) * q * q, 1e-6, 0.0));
    EXPECT_TRUE(test::close(run.context.drawn_exchange_values.members(2).values(s),
                            run.context.uniform_draws.sample_values(s), 0.0, 0.0));
  }
  // The reservoir has no free position: no drawn value.
  EXPECT_EQ(run.context.drawn_exchange_values.members(1).count, 0);
  // After the region every copy's problem is listed at its copy number.
  EXPECT_EQ(problem_list().count, 1);
  EXPECT_EQ(listed_problem(1), copies.first().optimisation_problem.get());
}

// Seven samples on one and on four threads (the last cycle leaves one thread without sample),
// and twice on four: the same stored days to the bit.
TEST(MonteCarloSampleSolve, ThreadCountDoesNotChangeTheSamples) {
  const test::MC_CASE c = test::three_junction_case();
  const int32_t n = 7;
  std::vector<std::vector<double>> runs;
  for (int32_t threads : {1, 4, 4}) {
    test::MC_COPIES copies(c, threads);
    // The same seed for every run.
    set_minimal_standard_state(12345);
    test::MC_RUN run(copies, n, run_folder("threads_" + std::to_string(runs.size())));
    ConsoleCapture quiet;
    run_monte_carlo_samples(run.context);
    std::vector<double> v = stored_values(run.node_lists, n);
    const std::vector<double> p = stored_values(run.pipe_lists, n);
    v.insert(v.end(), p.begin(), p.end());
    runs.push_back(v);
    EXPECT_EQ(problem_list().count, threads);
    for (int32_t t = 1; t <= threads; ++t) {
      EXPECT_EQ(listed_problem(t), copies.networks(t)->optimisation_problem.get());
    }
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t k = 0; k < runs[0].size(); ++k) {
    ASSERT_EQ(runs[0][k], runs[1][k]) << "value " << k;
    ASSERT_EQ(runs[1][k], runs[2][k]) << "value " << k;
  }
  // The samples differ from one another: the draws reached the junctions (J1 is list 2).
  const auto day = [&](int32_t s) {
    const auto first = runs[0].begin() + 24 * (n + s - 1);
    return std::vector<double>(first, first + 24);
  };
  EXPECT_NE(day(1), day(2));
}

// One reservoir drawing through F = 3 (then 4) free positions and no other chamber: a sample
// takes max(3 E, F) = F numbers, so four samples hold 4 F numbers and the third draw leaves
// fewer than five after it; the serial cursor then goes back to 1 and sample 4 reads what
// sample 1 read. One and four threads draw and store the same.
TEST(MonteCarloSampleSolve, DrawsFollowTheSerialCursorBackToTheFirstNumber) {
  const int32_t n = 4;
  for (int32_t f : {3, 4}) {
    SCOPED_TRACE(std::to_string(f) + " free positions");
    test::MC_CASE c;
    c.network.stores = {{0.0, 50.0, 1e4, 100.0, false}};
    c.network.periods = 24;
    c.network.time_step = 3600.0;
    c.store_demand_positions = f;
    const int32_t starts[n] = {1, 1 + f, 1 + 2 * f, 1};
    std::vector<std::vector<double>> runs;
    for (int32_t threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      test::MC_COPIES copies(c, threads);
      ASSERT_EQ(count_free_exchange_positions(copies.first()), f);
      set_minimal_standard_state(12345);
      test::MC_RUN run(copies, n,
                       run_folder("wrap_" + std::to_string(f) + "_" + std::to_string(threads)));
      const SAMPLE& u = run.context.uniform_draws;
      ASSERT_EQ(u.n_values, n * f);
      {
        ConsoleCapture quiet;
        run_monte_carlo_samples(run.context);
      }
      const DYNAMIC_LIST_OF_DOUBLE& drawn = run.context.drawn_exchange_values.members(1);
      ASSERT_EQ(drawn.count, n * f);
      for (int32_t s = 1; s <= n; ++s) {
        for (int32_t k = 1; k <= f; ++k) {
          EXPECT_EQ(drawn.values((s - 1) * f + k), u.sample_values(starts[s - 1] + k - 1))
              << "sample " << s << " position " << k;
        }
      }
      runs.push_back(stored_values(run.node_lists, n));
    }
    ASSERT_EQ(runs[0].size(), static_cast<size_t>(24 * n));
    EXPECT_EQ(runs[0], runs[1]);
  }
}

TEST(MonteCarloSampleSolve, NoSampleRunsNothingOnAnyThreadCount) {
  const test::MC_CASE c = test::single_junction_case();
  test::MC_COPIES copies(c, 3);
  test::MC_RUN run(copies, 0, run_folder("no_sample"));
  ConsoleCapture console;
  run_monte_carlo_samples(run.context);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(problem_list().count, 3);
}

TEST(MonteCarloSampleSolve, SamplesAfterTheHundredthPrintTheirNumber) {
  const test::MC_CASE c = test::single_junction_case();
  test::MC_COPIES copies(c, 1);
  test::MC_RUN run(copies, 3, run_folder("progress"));
  run.context.progress_threshold = 0;  // the threshold of 100 x 0 samples
  ConsoleCapture console;
  run_monte_carlo_samples(run.context);
  // The optimiser wrapper's one WARNING on the linear solver may come with the first solve.
  std::istringstream lines(console.text());
  std::string progress, line;
  while (std::getline(lines, line)) {
    if (line.rfind(" WARNING", 0) != 0) progress += line + "\n";
  }
  EXPECT_EQ(progress, " 1\n 2\n 3\n");
}

// The first sample's problem may do one iteration only: its solve fails and its status is
// kept; the next sample, on a fresh problem, solves. Only the solved sample's column goes to
// the tables.
TEST(MonteCarloSampleSolve, AFailedSolveIsKeptAsItsStatusAndLeftOutOfTheTables) {
  const test::MC_CASE c = test::single_junction_case(0.04);
  test::MC_COPIES copies(c, 1);
  test::MC_RUN run(copies, 2, run_folder("failed_solve"));
  run.context.solve_statuses.allocate(2);
  run.context.solve_statuses.fill(0);
  copies.first().optimisation_problem->max_iter = 1;
  ConsoleCapture quiet;
  run_monte_carlo_samples(run.context);
  EXPECT_FALSE(solve_succeeded(run.context.solve_statuses(1)));
  EXPECT_TRUE(solve_succeeded(run.context.solve_statuses(2)));
  Array2<double> solved;
  EXPECT_EQ(solved_sample_columns(run.context.results, run.context.solve_statuses, 2, solved), 1);
  ASSERT_EQ(solved.size(2), 1);
  EXPECT_EQ(solved(1, 1), run.context.results(1, 2));
  EXPECT_EQ(solved(2, 1), run.context.results(2, 2));
}

TEST(MonteCarloSampleSolve, TablesTakeTheColumnsOfTheSolvedSamplesOnly) {
  struct CASE {
    const char* what;
    std::vector<int32_t> statuses;
    int32_t samples;
    std::vector<int32_t> kept;  // sample numbers, in order
  };
  const CASE cases[] = {
      {"solved, acceptable, small search direction", {0, 1, 3}, 3, {1, 2, 3}},
      {"iteration limit, infeasible, restoration failed", {-1, 0, 2, -2}, 4, {2}},
      {"no sample solved", {-1, -1, 4}, 3, {}},
      {"no sample", {}, 0, {}},
      {"no statuses kept: every sample", {}, 3, {1, 2, 3}},
  };
  for (const CASE& k : cases) {
    Array2<double> results(2, k.samples);
    for (int32_t s = 1; s <= k.samples; ++s) {
      results(1, s) = 10.0 * s;
      results(2, s) = -1.0 * s;
    }
    Array1<int32_t> statuses(static_cast<int64_t>(k.statuses.size()));
    for (size_t i = 0; i < k.statuses.size(); ++i) statuses(int64_t(i) + 1) = k.statuses[i];
    Array2<double> solved;
    const int32_t n = solved_sample_columns(results, statuses, k.samples, solved);
    ASSERT_EQ(n, static_cast<int32_t>(k.kept.size())) << k.what;
    ASSERT_EQ(solved.size(1), 2) << k.what;
    ASSERT_EQ(solved.size(2), n) << k.what;
    for (int32_t j = 1; j <= n; ++j) {
      EXPECT_EQ(solved(1, j), 10.0 * k.kept[size_t(j - 1)]) << k.what;
      EXPECT_EQ(solved(2, j), -1.0 * k.kept[size_t(j - 1)]) << k.what;
    }
  }
}

// Drawn demand factors at the ends of their range (no demand, the full demand) and between,
// on one pipe and on two parallel pipes from the reservoir. Parallel pipes of losses r1 q1^2
// and r2 q2^2 share q as q1 / q2 = sqrt(r2 / r1) and lose r q^2 with
// r = 1 / (1 / sqrt(r1) + 1 / sqrt(r2))^2.
TEST(MonteCarloSampleSolve, DemandsAtTheEndsOfTheirRangeOnOneAndOnTwoParallelPipes) {
  const double ends[] = {0.0, 1e-12, 1.0, 0.5, 0.0, 1.0};
  const int32_t n = 6;
  for (bool parallel : {false, true}) {
    test::MC_CASE c = test::single_junction_case(0.08);
    if (parallel) c.network.links.push_back({1, 2, 0.2, 100.0, 1e12, 8, 0.01});
    test::MC_COPIES copies(c, 1);
    test::MC_RUN run(copies, n, run_folder(parallel ? "ends_parallel" : "ends_single"));
    run.context.solve_statuses.allocate(n);
    // Sample s takes entry s of the drawn numbers for its one junction.
    SAMPLE& draws = run.context.uniform_draws;
    for (int64_t k = 1; k <= draws.sample_values.size(); ++k) draws.sample_values(k) = ends[(k - 1) % n];
    ConsoleCapture quiet;
    run_monte_carlo_samples(run.context);
    const double h0 = copies.first().chamber(1).head(1);
    const double r = parallel ? 1.0 / std::pow(1.0 / std::sqrt(c.r(1)) + 1.0 / std::sqrt(c.r(2)), 2)
                              : c.r(1);
    const int32_t pipes = parallel ? 2 : 1;
    for (int32_t s = 1; s <= n; ++s) {
      const double q = 0.08 * ends[s - 1];
      SCOPED_TRACE(std::string(parallel ? "parallel" : "single") + " sample " + std::to_string(s));
      EXPECT_TRUE(solve_succeeded(run.context.solve_statuses(s)));
      EXPECT_TRUE(test::close(run.context.results(pipes + 1, s), h0 - r * q * q, 1e-6, 0.0));
      double total = 0.0;
      for (int32_t p = 1; p <= pipes; ++p) total += run.context.results(p, s);
      EXPECT_TRUE(test::close(total, q, 1e-8, 0.0));
      if (parallel && q > 1e-3) {
        EXPECT_TRUE(test::close(run.context.results(1, s) / run.context.results(2, s),
                                std::sqrt(c.r(2) / c.r(1)), 0.0, 1e-6));
      }
    }
  }
}

TEST(MonteCarloSampleSolve, AHorizonShorterThanADayStops) {
  test::MC_CASE c = test::single_junction_case();
  c.network.periods = 12;
  test::MC_COPIES copies(c, 1);
  test::MC_RUN run(copies, 2, run_folder("short_day"));
  run.context.day_count = 1;
  ConsoleCapture quiet;
  EXPECT_THROW(run_monte_carlo_samples(run.context), ProcessStop);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Two simulated days whose demands differ, solved cold (no carry-over turns the histories
// between the solve and the fold): hours 25 to 48 of the solve become the stored day and are
// copied back to hours 25 to 48, and the pipe's start discharge becomes its discharge at hour
// 24 of the solve. The junction draws 0.04 u (1 + 0.01 t) at hour t.
TEST(MonteCarloSampleSolve, TwoDaysFoldOntoTheLastDay) {
  test::MC_CASE c = test::single_junction_case(0.04);
  c.network.periods = 48;
  c.amplitudes = {0.0};
  test::MC_COPIES copies(c, 1);
  std::deque<double>& hourly = copies.holders.front()->hourly;
  ASSERT_EQ(hourly.size(), 48u);
  for (int32_t t = 1; t <= 48; ++t) hourly[size_t(t - 1)] = 0.04 * (1.0 + 0.01 * t);
  const int32_t n = 2;
  test::MC_RUN run(copies, n, run_folder("two_days"));
  run.context.warm_start = false;
  ASSERT_EQ(run.context.day_count, 2);
  ConsoleCapture quiet;
  run_monte_carlo_samples(run.context);
  const Array1<DOUBLE_ARRAY> flows = read_swap_file_results(run.pipe_lists(1).swap_filename, n, 24);
  for (int32_t s = 1; s <= n; ++s) {
    const double q = 0.04 * run.context.uniform_draws.sample_values(s);
    for (int32_t h = 1; h <= 24; ++h) {
      EXPECT_TRUE(test::close(flows(s).values(h, 1), q * (1.0 + 0.01 * (24 + h)), 1e-8, 0.0))
          << "sample " << s << " hour " << h;
    }
    EXPECT_EQ(run.context.days_per_sample(s), 2);
  }
  // The copy holds the folded state of its last sample.
  const PIPE& pipe = copies.first().pipes(1);
  const double q = 0.04 * run.context.uniform_draws.sample_values(n);
  for (int32_t h = 1; h <= 24; ++h) EXPECT_EQ(pipe.discharge(24 + h), pipe.discharge(h)) << h;
  ASSERT_GE(pipe.previous_discharge.size(), 1);
  EXPECT_TRUE(test::close(pipe.previous_discharge(1), q * 1.24, 1e-8, 0.0));
  const CHAMBER& junction = copies.first().chamber(2);
  for (int32_t h = 1; h <= 24; ++h) EXPECT_EQ(junction.head(24 + h), junction.head(h)) << h;
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// One list for all pipes and one for all chamber entries: every sample writes entry p of the
// pipe list with its own sample number and entry j of the chamber list with j, then spills
// both; the swap files hold one record per element and sample, the last sample's day in
// memory.
TEST(MonteCarloSampleSolve, OneListPerElementKindRecordsSampleAndElementNumbers) {
  const test::MC_CASE c = test::single_junction_case(0.04);
  test::MC_COPIES copies(c, 1);
  const int32_t n = 3;
  const std::string folder = run_folder("one_list_per_kind");
  test::MC_RUN run(copies, n, folder);
  DYNAMIC_LIST_OF_EXTRACTED_RESULT pipes, nodes;
  pipes.init_extracted_result_list(std::nullopt, 10, 1, folder + "pipes");
  nodes.init_extracted_result_list(std::nullopt, 10, 1, folder + "nodes");
  const double zeros[48] = {};
  pipes.set_extracted_result_entry(1, 1);
  pipes.set_extracted_result_values(24, zeros);
  for (int32_t j = 1; j <= 2; ++j) {
    nodes.set_extracted_result_entry(1, 1);
    nodes.set_extracted_result_values(24, zeros);
  }
  run.context.result_storage_mode = 1;
  run.context.pipe_results = &pipes;
  run.context.node_results = &nodes;
  ConsoleCapture quiet;
  run_monte_carlo_samples(run.context);
  EXPECT_EQ(pipes.results(1).identifier, n);
  EXPECT_EQ(nodes.results(1).identifier, 1);
  EXPECT_EQ(nodes.results(2).identifier, 2);
  const double q = 0.04 * run.context.uniform_draws.sample_values(n);
  EXPECT_TRUE(test::close(pipes.results(1).values(5, 1), q, 1e-8, 0.0));
  // Three samples of one pipe, and of two chamber entries.
  EXPECT_EQ(read_swap_file_results(pipes.swap_filename, n, 24).size(), n);
  EXPECT_EQ(read_swap_file_results(nodes.swap_filename, 2 * n, 24).size(), 2 * n);
  EXPECT_EQ(run.pipe_lists(1).nb, 0);  // the per-element lists are left alone
}

}  // namespace
}  // namespace nolt
