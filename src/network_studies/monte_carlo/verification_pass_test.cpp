// The verification pass over samples solved by the per-sample body: exact samples stay
// unmarked, a sample whose solve fails is marked and goes to the systematic tests.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

struct VERIFIED_RUN {
  test::MC_COPIES copies;
  test::MC_RUN run;
  Array1<int32_t> table_marks, marks;
  Array1<std::string> names;
  Array1<double> weights;
  VERIFICATION_INPUTS inputs;

  VERIFIED_RUN(const test::MC_CASE& c, int32_t threads, int32_t samples, const std::string& name)
      : copies(c, threads), run(copies, samples, folder(name)) {
    ConsoleCapture quiet;
    run_monte_carlo_samples(run.context);
    marks.allocate(samples);
    marks.fill(0);
    inputs.pipe_result_lists = &run.pipe_lists;
    inputs.node_result_lists = &run.node_lists;
    inputs.reservoir_start_volumes = &run.context.reservoir_start_volumes;
    inputs.exchange_values = &run.context.exchange_values;
    inputs.table_marks = &table_marks;
    inputs.weighted_names = &names;
    inputs.name_weights = &weights;
    inputs.linear_solver = run.solver;
    inputs.drawn_exchange_values = &run.context.drawn_exchange_values;
  }
  static std::string folder(const std::string& name) {
    return test::mc_run_folder(test::temp_dir() / name);
  }
  bool verify() {
    ConsoleCapture quiet;
    return verify_monte_carlo_samples(copies.first(), run.context.sample_count, inputs, marks);
  }
};

TEST(MonteCarloVerificationPass, ExactSamplesAreNotMarked) {
  VERIFIED_RUN v(test::three_junction_case(), 2, 3, "verify_exact");
  EXPECT_FALSE(v.verify());
  for (int32_t s = 1; s <= 3; ++s) EXPECT_EQ(v.marks(s), 0) << s;
  // The pass leaves copy 1's last problem alone in the list, and a one-day horizon.
  EXPECT_EQ(problem_list().count, 1);
  EXPECT_EQ(listed_problem(1), v.copies.first().optimisation_problem.get());
  EXPECT_EQ(v.copies.first().used_step_count, 24);
}

TEST(MonteCarloVerificationPass, NoSampleDoesNothing) {
  VERIFIED_RUN v(test::single_junction_case(), 1, 0, "verify_none");
  IPOPT_PROBLEM* before = v.copies.first().optimisation_problem.get();
  EXPECT_FALSE(v.verify());
  EXPECT_EQ(v.copies.first().optimisation_problem.get(), before);
}

// The problem that the first sample finds may do one iteration only, and the sample starts
// away from its solution (J2's stored demand is halved): its solve fails, the sample is
// marked; the next sample, on a fresh problem, is not.
TEST(MonteCarloVerificationPass, AFailedSolveMarksItsSampleForTheSystematicTests) {
  VERIFIED_RUN v(test::three_junction_case(), 1, 2, "verify_failed");
  v.copies.first().optimisation_problem->max_iter = 1;
  v.run.context.drawn_exchange_values.members(3).values(1) *= 0.5;
  EXPECT_TRUE(v.verify());
  EXPECT_EQ(v.marks(1), 1);
  EXPECT_EQ(v.marks(2), 0);
}

// The restore reads one stored list per pipe and per chamber entry: fewer lists stop the pass
// before any sample is touched.
TEST(MonteCarloVerificationPass, FewerResultListsThanElementsStop) {
  VERIFIED_RUN v(test::three_junction_case(), 1, 1, "verify_short");
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> none;
  const std::string pipes = std::to_string(v.copies.first().pipe_count);
  const std::string chambers = std::to_string(v.copies.first().chamber_count);
  struct CASE {
    bool pipe_lists;
    std::string message;
  };
  const CASE cases[] = {
      {true, "verify_monte_carlo_samples: the pipe result lists holds 0 where " + pipes +
                 " are needed"},
      {false, "verify_monte_carlo_samples: the chamber result lists holds 0 where " + chambers +
                  " are needed"},
  };
  for (const CASE& c : cases) {
    (c.pipe_lists ? v.inputs.pipe_result_lists : v.inputs.node_result_lists) = &none;
    std::string message;
    try {
      v.verify();
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(v.marks(1), 0);
    v.inputs.pipe_result_lists = &v.run.pipe_lists;
    v.inputs.node_result_lists = &v.run.node_lists;
  }
}

TEST(MonteCarloVerificationPass, MarksFollowTheStrictThresholdAndTheSolveStatuses) {
  struct CASE {
    double ev, ed;
    int32_t first, estimation;
    bool marked;
  };
  const CASE cases[] = {
      {1e-6, 0.0, 0, 0, false},        {0.0, 1e-6, 1, 3, false},
      {1.0000001e-6, 0.0, 0, 0, true}, {0.0, 2e-6, 0, 0, true},
      {0.0, 0.0, -1, 0, true},         {0.0, 0.0, 0, 2, true},
      {0.0, 0.0, 3, -2, true},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(verification_marks(c.ev, c.ed, c.first, c.estimation), c.marked)
        << c.ev << " " << c.ed << " " << c.first << " " << c.estimation;
  }
}

// The demand error of one estimated table: every weighted name equal to the table's name adds
// the day's sum of dt w 1000 e^2 to the sample's running total, and the total after each such
// name enters the error. The sum of the day is formed before it joins the running total, so
// the error is exact to the last bit against that order.
TEST(MonteCarloVerificationPass, DemandErrorAddsTheDaySumThenTheRunningTotal) {
  TABULAR_VALUES table;
  table.init_tabular_values();
  table.allocate_tabular_values(24, 2);
  table.name = "Brindel_2";
  Array3<double> exchange(2, 24, 1);
  for (int32_t h = 1; h <= 24; ++h) {
    table.values(h, 1) = h;
    table.values(h, 2) = 0.013 * h;
    exchange(1, h, 1) = 0.5;
    exchange(2, h, 1) = 0.011 * h + 1e-4 * h * h;
  }
  // Names 1 and 3 match (trailing blanks do not count), name 2 does not; name 4 lies beyond
  // the count.
  Array1<std::string> names(4);
  names(1) = "Brindel_2";
  names(2) = "Brindel_1";
  names(3) = "Brindel_2   ";
  names(4) = "Brindel_2";
  Array1<double> weights(4);
  weights(1) = 0.37;
  weights(2) = 5.0;
  weights(3) = 1.9;
  weights(4) = 7.0;
  VERIFICATION_INPUTS in;
  in.exchange_values = &exchange;
  in.weighted_names = &names;
  in.name_weights = &weights;
  const double dt = 3600.0;
  double accumulator = 12.345;  // what earlier tables of the sample left
  const double error = add_estimated_table_demand_error(table, 2, 1, dt, in, 3, accumulator);
  double expected_total = 12.345, expected_error = 0.0;
  for (const double w : {0.37, 1.9}) {
    double day = 0.0;
    for (int32_t h = 1; h <= 24; ++h) {
      const double e = exchange(2, h, 1) - 0.013 * h;
      day += dt * w * 1000.0 * (e * e);
    }
    expected_total += day;
    expected_error += expected_total;
  }
  EXPECT_EQ(accumulator, expected_total);
  EXPECT_EQ(error, expected_error);
  // A table no name matches adds nothing and leaves the total.
  table.name = "Vossdal_1";
  double untouched = 3.0;
  EXPECT_EQ(add_estimated_table_demand_error(table, 2, 1, dt, in, 4, untouched), 0.0);
  EXPECT_EQ(untouched, 3.0);
}

}  // namespace
}  // namespace nolt
