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

}  // namespace
}  // namespace nolt
