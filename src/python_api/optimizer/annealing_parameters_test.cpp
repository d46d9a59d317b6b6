// The annealing settings of an optimiser directory: the template, the grouped and positional
// forms, their defaults and stops, and what the one annealing they drive leaves in the
// optimiser. The annealing itself is replaced by a recorder of the run it is given.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "python_api/optimizer/annealing.hpp"
#include "python_api/optimizer/optimizer.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string answer(const std::string& name) {
  return test::read_file(std::string(NOLT_OPTIMIZER_ANSWERS) + "/answers/" + name);
}

// An optimiser over `n` parameters whose annealing records its settings and, unless told
// otherwise, runs for real over a function with its maximum at 0.3 in every coordinate.
class RECORDING_OPTIMIZER : public OPTIMIZER {
 public:
  explicit RECORDING_OPTIMIZER(int8_t factor = factor_nash_sutcliffe) {
    directory = test::temp_dir().string();
    nb_comparison_factors = 1;
    factor_codes.allocate(1);
    factor_codes(1) = factor;
    max_nb_run = 7;
  }
  void run_simulated_annealing(SIMULATED_ANNEALING_RUN& run) override {
    seen = run;
    seen.x = run.x;
    seen.vm = run.vm;
    if (!replace) {
      OPTIMIZER::run_simulated_annealing(run);
      ier = run.ier;
    } else {
      run.best_x = run.x;
      run.best_f = 0.5;
      run.ier = 0;
    }
  }
  void evaluate_optimizer_objective(int32_t n, const double* x, double& objective) override {
    objective = 0.0;
    for (int32_t i = 0; i < n; ++i) objective -= (x[i] - 0.3) * (x[i] - 0.3);
    ++evaluations;
  }
  SIMULATED_ANNEALING_RUN seen;
  bool replace = true;
  int32_t evaluations = 0;
  int32_t ier = -1;  // the end status of a real run
};

std::string grouped(const std::string& settings, const std::string& initial = "",
                    int32_t n = 2) {
  std::string text = " Optimisation parameters :\n" + settings;
  for (const auto& [group, value] : std::vector<std::pair<std::string, std::string>>{
           {"Lowest values", "0.5"}, {"Highest values", "2.5"}, {"Steps", "3.0"}}) {
    text += " " + group + " :\n";
    for (int32_t i = 1; i <= n; ++i) text += "Parameter " + std::to_string(i) + "\t" + value + "\n";
  }
  return text + " Initial parameters :\n" + initial;
}

TEST(AnnealingParameterFile, TemplatesForTwoParametersAndForAny) {
  RECORDING_OPTIMIZER optimizer;
  optimizer.write_default_simulated_annealing_parameters("two ", 2);
  optimizer.write_default_simulated_annealing_parameters("any");
  EXPECT_EQ(test::read_file("two.param.default"), answer("sa_two.param.default"));
  EXPECT_EQ(test::read_file("any.param.default"), answer("sa_any.param.default"));
}

TEST(AnnealingParameterFile, DefaultsAndTheEvaluationLimit) {
  ConsoleCapture console;
  RECORDING_OPTIMIZER optimizer;
  test::write_file("sa.param", grouped("Nombre iteration max\t50\n"));
  optimizer.read_simulated_annealing_parameters(2);
  const SIMULATED_ANNEALING_RUN& run = optimizer.seen;
  EXPECT_EQ(run.eps, 0.001);
  EXPECT_EQ(run.rt, 0.1);
  EXPECT_EQ(run.ns, 10);
  EXPECT_EQ(run.nt, 10);
  EXPECT_EQ(run.neps, 3);
  EXPECT_EQ(run.t, 20.0);
  EXPECT_EQ(run.maxevl, 50);
  EXPECT_EQ(optimizer.max_nb_run, 50);
  EXPECT_EQ(run.trace_level, 1);
  EXPECT_TRUE(run.maximise);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(run.lb(i), 0.5);
    EXPECT_EQ(run.ub(i), 2.5);
    EXPECT_EQ(run.step_factors(i), 3.0);
    EXPECT_EQ(run.vm(i), 1.0);
    // Drawn inside the box.
    EXPECT_GE(run.x(i), 0.5);
    EXPECT_LT(run.x(i), 2.5);
  }
  EXPECT_GE(run.seed1, 0);
  EXPECT_LE(run.seed1, 31327);
  EXPECT_GE(run.seed2, 0);
  EXPECT_LE(run.seed2, 30080);
  EXPECT_EQ(run.last_values.size(), 3);
  EXPECT_EQ(run.trial_x, optimizer.parameter_vector);
  // The template is rewritten for the n of the call.
  EXPECT_EQ(test::read_file("sa.param.default"), answer("sa_two.param.default"));
  // Without the key the optimiser's own limit stays.
  test::write_file("sa.param", grouped("eps\t0.5\nrt\t0.2\nns\t3\nnt\t4\nneps\t2\n"
                                       "Initial temperature\t6.5\n"));
  optimizer.max_nb_run = 9;
  optimizer.read_simulated_annealing_parameters(2);
  EXPECT_EQ(optimizer.seen.maxevl, 9);
  EXPECT_EQ(optimizer.seen.eps, 0.5);
  EXPECT_EQ(optimizer.seen.rt, 0.2);
  EXPECT_EQ(optimizer.seen.ns, 3);
  EXPECT_EQ(optimizer.seen.nt, 4);
  EXPECT_EQ(optimizer.seen.neps, 2);
  EXPECT_EQ(optimizer.seen.t, 6.5);
}

TEST(AnnealingParameterFile, GroupedBeforePositionalAndThePositionalForm) {
  ConsoleCapture console;
  RECORDING_OPTIMIZER optimizer;
  // Values split over lines and separated by commas; a record ignores the rest of its line.
  test::write_file("sa.txt", "0.01\n0.5\n4\n5\n2 extra\n77\n0.0, 1.0\n2.0\n3.0 4.0\n0.25 0.5\n9.0\n");
  optimizer.read_simulated_annealing_parameters(2);
  const SIMULATED_ANNEALING_RUN& run = optimizer.seen;
  EXPECT_EQ(run.eps, 0.01);
  EXPECT_EQ(run.rt, 0.5);
  EXPECT_EQ(run.ns, 4);
  EXPECT_EQ(run.nt, 5);
  EXPECT_EQ(run.neps, 2);
  EXPECT_EQ(optimizer.max_nb_run, 77);
  EXPECT_EQ(run.lb(2), 1.0);
  EXPECT_EQ(run.ub(1), 2.0);
  EXPECT_EQ(run.ub(2), 3.0);
  EXPECT_EQ(run.step_factors(1), 0.25);
  EXPECT_EQ(run.t, 9.0);
  EXPECT_GE(run.x(2), 1.0);
  EXPECT_LT(run.x(2), 3.0);
  // With both present "sa.txt" (here unreadable) is not read.
  test::write_file("sa.txt", "not a number\n");
  test::write_file("sa.param", grouped("Nombre iteration max\t5\n"));
  EXPECT_NO_THROW(optimizer.read_simulated_annealing_parameters(2));
  EXPECT_EQ(optimizer.max_nb_run, 5);
  std::filesystem::remove("sa.param");
  EXPECT_THROW(optimizer.read_simulated_annealing_parameters(2), ProcessStop);
  std::filesystem::remove("sa.txt");
  console.clear();
  EXPECT_THROW(optimizer.read_simulated_annealing_parameters(2), ProcessStop);
  EXPECT_EQ(console.text(), " ERROR: no expected SA parameters file is detected!\n");
}

TEST(AnnealingParameterFile, StartingPointDirectionAndEqualBounds) {
  ConsoleCapture console;
  // Read starting point, kept unchanged even outside the box.
  {
    RECORDING_OPTIMIZER optimizer(factor_least_squares);
    test::write_file("sa.param", grouped("", "Read initial parameters?\t1\nParameter 1\t7.0\n"
                                             "Parameter 2\t1.5\n"));
    optimizer.read_simulated_annealing_parameters(2);
    EXPECT_EQ(optimizer.seen.x(1), 7.0);
    EXPECT_EQ(optimizer.seen.x(2), 1.5);
    EXPECT_FALSE(optimizer.seen.maximise);
  }
  for (const int8_t code : {factor_nash_sutcliffe, factor_rise_time_lag, factor_determination,
                            factor_agreement}) {
    RECORDING_OPTIMIZER optimizer(code);
    optimizer.read_simulated_annealing_parameters(2);
    EXPECT_TRUE(optimizer.seen.maximise) << static_cast<int>(code);
  }
  // lb = ub: no step, the drawn point on the bound.
  {
    RECORDING_OPTIMIZER optimizer;
    test::write_file("sa.param", " Lowest values :\nParameter 1\t4.0\n Highest values :\n"
                                 "Parameter 1\t4.0\n Steps :\nParameter 1\t1.0\n");
    optimizer.read_simulated_annealing_parameters(1);
    EXPECT_EQ(optimizer.seen.vm(1), 0.0);
    EXPECT_EQ(optimizer.seen.x(1), 4.0);
  }
}

TEST(AnnealingParameterFile, RefusedFiles) {
  ConsoleCapture console;
  struct Case {
    std::string file;
    std::string message;
  };
  const std::string file = (test::temp_dir() / "sa.param").string();
  for (const Case& c :
       {Case{grouped("", "Read initial parameters?\t2\n"),
             "\"Read initial parameters?\" of " + file + " must be 0 or 1; it is 2"},
        Case{grouped("", "Read initial parameters?\t1\nParameter 1\t0.7\n"),
             "\"Parameter 2\" is missing from the group \"Initial parameters\" of " + file},
        Case{grouped("", "", 1), "\"Parameter 2\" is missing from the group \"Lowest values\""},
        Case{grouped("neps\t0\n"), "\"neps\" of " + file + " must be at least 1; it is 0"},
        Case{grouped("ns\t0\n"), "\"ns\" of " + file + " must be at least 1; it is 0"},
        // No trial per temperature, or a tolerance never met: an annealing that never ends.
        Case{grouped("nt\t0\n"), "The key \"nt\" in the group \"Optimisation parameters\" of " +
                                     file + " must be at least 1; it is 0"},
        Case{grouped("nt\t-3\n"), "The key \"nt\" in the group \"Optimisation parameters\" of " +
                                      file + " must be at least 1; it is -3"},
        Case{grouped("eps\t-0.5\n"), "The key \"eps\" in the group \"Optimisation parameters\" of " +
                                         file + " must be a number at or above 0; it is" +
                                         list_directed_double(-0.5)},
        Case{grouped("eps\tnan\n"), "The key \"eps\" in the group \"Optimisation parameters\" of " +
                                        file + " must be a number at or above 0; it is" +
                                        list_directed_double(std::nan(""))},
        Case{" Lowest values :\nParameter 1\t0\nParameter 2\t3\n Highest values :\n"
             "Parameter 1\t1\nParameter 2\t2\n Steps :\nParameter 1\t1\nParameter 2\t1\n",
             "The lowest value 3 of \"Parameter 2\" in " + file +
                 " is not at or below its highest value 2"},
        // Bounds, steps and starting values that are no finite number give no point to
        // evaluate: an infinite bound draws an infinite start.
        Case{" Lowest values :\nParameter 1\t0\nParameter 2\t0\n Highest values :\n"
             "Parameter 1\t1\nParameter 2\t1e400\n Steps :\nParameter 1\t1\nParameter 2\t1\n",
             "The highest value" + list_directed_double(HUGE_VAL) + " of \"Parameter 2\" in " +
                 file + " is not a finite number"},
        Case{" Lowest values :\nParameter 1\t-inf\nParameter 2\t0\n Highest values :\n"
             "Parameter 1\t1\nParameter 2\t1\n Steps :\nParameter 1\t1\nParameter 2\t1\n",
             "The lowest value" + list_directed_double(-HUGE_VAL) + " of \"Parameter 1\" in " +
                 file + " is not a finite number"},
        Case{" Lowest values :\nParameter 1\t0\nParameter 2\t0\n Highest values :\n"
             "Parameter 1\t1\nParameter 2\t1\n Steps :\nParameter 1\tnan\nParameter 2\t1\n",
             "The step factor" + list_directed_double(std::nan("")) + " of \"Parameter 1\" in " +
                 file + " is not a finite number"},
        Case{grouped("", "Read initial parameters?\t1\nParameter 1\t0.7\nParameter 2\tnan\n"),
             "The starting value" + list_directed_double(std::nan("")) +
                 " of \"Parameter 2\" in the group \"Initial parameters\" of " + file +
                 " is not a finite number"}}) {
    RECORDING_OPTIMIZER optimizer;
    test::write_file("sa.param", c.file);
    try {
      optimizer.read_simulated_annealing_parameters(2);
      ADD_FAILURE() << c.message;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
    }
  }
}

// An evaluation limit below the default neps of 3 is a run like any other: it ends at its
// first trial with ier 1, the start its best point, whatever neps asks.
TEST(AnnealingParameterFile, AnEvaluationLimitBelowNepsEndsAtTheFirstTrial) {
  ConsoleCapture console;
  fix_calibration_random_seed(20270103U);
  for (const std::string& settings : {std::string("Nombre iteration max\t1\n"),
                                      std::string("Nombre iteration max\t2\n"),
                                      std::string("neps\t50\nNombre iteration max\t2\n")}) {
    SCOPED_TRACE(settings);
    RECORDING_OPTIMIZER optimizer;
    optimizer.replace = false;
    test::write_file("sa.param", grouped(settings));
    ASSERT_NO_THROW(optimizer.read_simulated_annealing_parameters(2));
    EXPECT_EQ(optimizer.ier, 1);
    EXPECT_EQ(optimizer.evaluations, 2);
    ASSERT_EQ(optimizer.best_parameters.size(), 2);
    EXPECT_EQ(optimizer.best_parameters(1), optimizer.seen.x(1));
    EXPECT_EQ(optimizer.best_parameters(2), optimizer.seen.x(2));
    const double a = optimizer.seen.x(1) - 0.3;
    const double b = optimizer.seen.x(2) - 0.3;
    EXPECT_EQ(*optimizer.best_objective, -a * a - b * b);
  }
  fix_calibration_random_seed(std::nullopt);
}

TEST(AnnealingParameterFile, BestPointStoredAndRepeatableWithAFixedSeed) {
  ConsoleCapture console;
  fix_calibration_random_seed(20261228U);
  std::vector<double> best[2];
  for (int k = 0; k < 2; ++k) {
    RECORDING_OPTIMIZER optimizer;
    optimizer.replace = false;
    test::write_file("sa.param", grouped("Nombre iteration max\t400\n"));
    optimizer.read_simulated_annealing_parameters(2);
    ASSERT_EQ(optimizer.best_parameters.size(), 2);
    ASSERT_NE(optimizer.best_objective, nullptr);
    best[k] = {optimizer.best_parameters(1), optimizer.best_parameters(2), *optimizer.best_objective};
    EXPECT_EQ(optimizer.evaluations, 400);
    // The stored value is the objective at the stored point, inside the box.
    const double a = best[k][0] - 0.3;
    const double b = best[k][1] - 0.3;
    EXPECT_EQ(*optimizer.best_objective, -a * a - b * b);
    EXPECT_GE(best[k][0], 0.5);
    EXPECT_LE(best[k][1], 2.5);
  }
  EXPECT_EQ(best[0], best[1]);
  // A start outside the box: the start is kept and the value unknown.
  RECORDING_OPTIMIZER optimizer;
  optimizer.replace = false;
  test::write_file("sa.param", grouped("", "Read initial parameters?\t1\nParameter 1\t9.0\n"
                                           "Parameter 2\t1.0\n"));
  optimizer.read_simulated_annealing_parameters(2);
  EXPECT_EQ(optimizer.best_parameters(1), 9.0);
  EXPECT_TRUE(std::isnan(*optimizer.best_objective));
  EXPECT_EQ(optimizer.evaluations, 0);
  fix_calibration_random_seed(std::nullopt);
}

}  // namespace
}  // namespace nolt
