// The annealing's generator against the published test of the universal generator, and the
// minimiser on functions with known optima through an optimiser whose objective is the
// function itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "python_api/optimizer/annealing.hpp"
#include "python_api/optimizer/optimizer.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(AnnealingGenerator, PublishedSequenceOfSeeds1802And9373) {
  seed_annealing_generator(1802, 9373);
  for (int k = 0; k < 20000; ++k) {
    const float u = annealing_uniform_random();
    ASSERT_GE(u, 0.0F);
    ASSERT_LT(u, 1.0F);
  }
  const double expected[] = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
  for (const double e : expected) {
    EXPECT_EQ(static_cast<double>(annealing_uniform_random()) * 16777216.0, e);
  }
}

TEST(AnnealingGenerator, SeedRangesAndTheirLines) {
  ConsoleCapture console;
  for (const auto& [s1, s2] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {31328, 30081}}) {
    EXPECT_NO_THROW(seed_annealing_generator(s1, s2));
    EXPECT_EQ(console.text(), "");
  }
  const std::string first = " The first random number seed must have a value between 0 and 31328\n";
  const std::string second = " The second seed must have a value between 0 and 30081\n";
  struct Bad {
    int32_t s1, s2;
    std::string lines;
  };
  // Whichever seed is out of its range, both range lines are printed.
  for (const Bad& bad : {Bad{31329, 0, first + second}, Bad{-1, 5, first + second},
                         Bad{0, 30082, first + second}, Bad{0, -1, first + second},
                         Bad{-1, -1, first + second}}) {
    console.clear();
    EXPECT_THROW(seed_annealing_generator(bad.s1, bad.s2), ProcessStop);
    EXPECT_EQ(console.text(), bad.lines);
  }
}

TEST(AnnealingGenerator, BoundedExponential) {
  EXPECT_EQ(bounded_exponential(175.0), 3.69e75);
  EXPECT_EQ(bounded_exponential(-181.0), 0.0);
  EXPECT_EQ(bounded_exponential(0.0), 1.0);
  EXPECT_TRUE(test::close(bounded_exponential(-2.0), 0.1353352832366127, 0.0, 1e-15));
}

TEST(AnnealingGenerator, VectorLinesTenPerLine) {
  ConsoleCapture console;
  const std::vector<double> v(20, 1.5);
  const std::string cell = "  1.5000     ";  // 12.5 general layout, then one blank
  const std::string head = "\n" + std::string(25, ' ') + "T\n";
  std::string ten;
  for (int k = 0; k < 10; ++k) ten += cell;
  print_annealing_vector(v, 10, "T");
  EXPECT_EQ(console.text(), head + ten + "\n");
  console.clear();
  print_annealing_vector(v, 11, "T");
  EXPECT_EQ(console.text(), head + ten + "\n" + cell + "\n");
  console.clear();
  print_annealing_vector(v, 20, "T");
  EXPECT_EQ(console.text(), head + ten + "\n" + ten + "\n\n");
  console.clear();
  print_annealing_vector(v, 0, "T");
  EXPECT_EQ(console.text(), head + "\n");
}

TEST(AnnealingGenerator, GeneralRealLayout) {
  struct Case {
    double v;
    int w, d;
    const char* text;
  };
  for (const Case& c : {Case{1.5, 12, 5, "  1.5000    "}, Case{-0.25, 12, 5, "-0.25000    "},
                        Case{12345.6, 12, 5, "  12346.    "}, Case{123456.0, 12, 5, " 0.12346E+06"},
                        Case{0.01, 12, 5, " 0.10000E-01"}, Case{0.0, 12, 5, "  0.0000    "},
                        Case{0.397887, 25, 18, " 0.397886999999999991    "}}) {
    EXPECT_EQ(format_general(c.v, c.w, c.d), c.text) << c.v;
  }
}

// An optimiser whose objective is a function of the point.
class FUNCTION_OPTIMIZER : public OPTIMIZER {
 public:
  explicit FUNCTION_OPTIMIZER(std::function<double(const double*)> f) : f_(std::move(f)) {}
  void evaluate_optimizer_objective(int32_t n, const double* x, double& objective) override {
    objective = f_(x);
    trials.emplace_back(x, x + n);
  }
  std::vector<std::vector<double>> trials;

 private:
  std::function<double(const double*)> f_;
};

double branin(const double* x) {
  const double pi = std::numbers::pi;
  const double a = x[1] - 5.1 / (4.0 * pi * pi) * x[0] * x[0] + 5.0 / pi * x[0] - 6.0;
  return a * a + 10.0 * (1.0 - 1.0 / (8.0 * pi)) * std::cos(x[0]) + 10.0;
}

double goldstein_price(const double* x) {
  const double a = x[0] + x[1] + 1.0;
  const double b = 2.0 * x[0] - 3.0 * x[1];
  return (1.0 + a * a * (19.0 - 14.0 * x[0] + 3.0 * x[0] * x[0] - 14.0 * x[1] +
                         6.0 * x[0] * x[1] + 3.0 * x[1] * x[1])) *
         (30.0 + b * b * (18.0 - 32.0 * x[0] + 12.0 * x[0] * x[0] + 48.0 * x[1] -
                          36.0 * x[0] * x[1] + 27.0 * x[1] * x[1]));
}

SIMULATED_ANNEALING_RUN box_run(std::vector<double> lb, std::vector<double> ub,
                                std::vector<double> x, double* trial) {
  SIMULATED_ANNEALING_RUN run;
  run.n = static_cast<int32_t>(lb.size());
  run.x.allocate(run.n);
  run.lb.allocate(run.n);
  run.ub.allocate(run.n);
  run.vm.allocate(run.n);
  run.step_factors.allocate(run.n);
  for (int32_t i = 1; i <= run.n; ++i) {
    run.lb(i) = lb[static_cast<size_t>(i - 1)];
    run.ub(i) = ub[static_cast<size_t>(i - 1)];
    run.x(i) = x[static_cast<size_t>(i - 1)];
    run.vm(i) = (run.ub(i) - run.lb(i)) * 0.5;
    run.step_factors(i) = 2.0;
  }
  run.last_values.allocate(run.neps);
  run.trial_x = trial;
  run.trace_level = 0;
  return run;
}

void set_schedule(SIMULATED_ANNEALING_RUN& run) {
  run.rt = 0.85;
  run.eps = 1e-7;
  run.ns = 20;
  run.nt = 5;
  run.neps = 4;
  run.maxevl = 20000;
  run.t = 10.0;
  run.last_values.allocate(run.neps);
}

struct KNOWN_OPTIMUM {
  const char* name;
  double (*f)(const double*);
  std::vector<double> lb, ub, start;
  double optimum;
  double t;  // a first temperature of the order of the function's range
  std::vector<std::vector<double>> minimisers;
};

TEST(SimulatedAnnealing, PublishedOptimaMinimisedAndNegatedMaximised) {
  ConsoleCapture console;
  const std::vector<KNOWN_OPTIMUM> functions = {
      {"Branin", branin, {-5.0, 0.0}, {10.0, 15.0}, {0.0, 0.0}, 0.397887357729739, 10.0,
       {{-std::numbers::pi, 12.275}, {std::numbers::pi, 2.275}, {9.42478, 2.475}}},
      {"Goldstein-Price", goldstein_price, {-2.0, -2.0}, {2.0, 2.0}, {1.0, 1.0}, 3.0, 1.0e5, {{0.0, -1.0}}}};
  for (const KNOWN_OPTIMUM& k : functions) {
    for (int32_t s = 0; s < 10; ++s) {
      for (const bool maximise : {false, true}) {
        const double sign = maximise ? -1.0 : 1.0;
        FUNCTION_OPTIMIZER optimizer([&](const double* x) { return sign * k.f(x); });
        double trial[2] = {0.0, 0.0};
        SIMULATED_ANNEALING_RUN run = box_run(k.lb, k.ub, k.start, trial);
        set_schedule(run);
        run.maximise = maximise;
        run.t = k.t;
        run.seed1 = 1000 + 2017 * s;
        run.seed2 = 77 + 1931 * s;
        optimizer.run_simulated_annealing(run);
        SCOPED_TRACE(std::string(k.name) + " seed " + std::to_string(s) +
                     (maximise ? " maximised" : " minimised"));
        EXPECT_LE(run.nb_evaluations, 20000);
        EXPECT_TRUE(test::close(sign * run.best_f, k.optimum, 1e-4, 0.0));
        EXPECT_TRUE(test::close(k.f(run.best_x.data()), k.optimum, 1e-4, 0.0));
        EXPECT_EQ(run.nb_evaluations, static_cast<int32_t>(optimizer.trials.size()));
        // The best point lies at one of the function's minimisers.
        double nearest = 1.0e300;
        for (const std::vector<double>& m : k.minimisers) {
          nearest = std::min(nearest, std::hypot(run.best_x(1) - m[0], run.best_x(2) - m[1]));
        }
        EXPECT_LT(nearest, 0.01);
      }
    }
  }
}

double rosenbrock(const double* x) {
  const double a = 1.0 - x[0], b = x[1] - x[0] * x[0];
  return a * a + 100.0 * b * b;
}

TEST(Annealing, NanAtStart) {
  // The Rosenbrock function, not a number at the classic start (-1.2, 1) only: the run leaves
  // the start and reaches the valley's minimum (1, 1) as the same run from a finite start does.
  for (const bool maximise : {false, true}) {
    const double sign = maximise ? -1.0 : 1.0;
    double best[2] = {0.0, 0.0};
    for (const bool nan_at_start : {false, true}) {
      SCOPED_TRACE(std::string(maximise ? "maximised" : "minimised") +
                   (nan_at_start ? ", not a number at the start" : ", finite start"));
      FUNCTION_OPTIMIZER optimizer([&](const double* x) {
        if (nan_at_start && x[0] == -1.2 && x[1] == 1.0) {
          return std::numeric_limits<double>::quiet_NaN();
        }
        return sign * rosenbrock(x);
      });
      double trial[2] = {0.0, 0.0};
      SIMULATED_ANNEALING_RUN run = box_run({-2.0, -2.0}, {2.0, 2.0}, {-1.2, 1.0}, trial);
      set_schedule(run);
      run.maximise = maximise;
      run.maxevl = 100000;
      run.seed1 = 1802;
      run.seed2 = 9373;
      ConsoleCapture console;
      optimizer.run_simulated_annealing(run);
      EXPECT_EQ(run.ier, 0);
      EXPECT_LT(std::hypot(run.best_x(1) - 1.0, run.best_x(2) - 1.0), 0.05);
      EXPECT_LT(sign * run.best_f, 1e-3);
      best[nan_at_start] = sign * run.best_f;
      const std::string warning =
          " WARNING: the objective is not a number at some points; the annealing counts such "
          "points as worse than any other\n";
      const std::string text = console.text();
      EXPECT_EQ(text.find(warning) != std::string::npos, nan_at_start);
      EXPECT_EQ(text.find(warning), text.rfind(warning));
    }
    EXPECT_LT(best[1], 10.0 * best[0] + 1e-6);
  }
}

TEST(Annealing, NoBestValueWhenNoPointGivesANumber) {
  // Objectives that are never a number (a reference without spread, a model that always fails):
  // the best value is not a number either, not the infinity that stands for it in the walk.
  struct Case {
    const char* name;
    std::function<double(const double*)> f;
    double best;  // NaN when none
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"never a number", [nan](const double*) { return nan; }, nan},
      {"a number away from the start", [nan](const double* x) { return x[0] > 0.5 ? nan : 2.0; },
       2.0},
  };
  for (const Case& c : cases) {
    for (const bool maximise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (maximise ? ", maximised" : ", minimised"));
      ConsoleCapture console;
      FUNCTION_OPTIMIZER optimizer(c.f);
      double trial[1] = {0.0};
      SIMULATED_ANNEALING_RUN run = box_run({0.0}, {1.0}, {0.7}, trial);
      run.maximise = maximise;
      run.maxevl = 200;
      optimizer.run_simulated_annealing(run);
      EXPECT_EQ(run.ier, 1);
      if (std::isnan(c.best)) {
        EXPECT_TRUE(std::isnan(run.best_f)) << run.best_f;
        EXPECT_EQ(run.best_x(1), 0.7);
      } else {
        EXPECT_EQ(run.best_f, c.best);
        EXPECT_LE(run.best_x(1), 0.5);
      }
    }
  }
}

TEST(Annealing, TracesShowAnObjectiveWithoutANumberAsSuch) {
  // The walk ranks a point without a number below every other, but the traces show what the
  // objective gave: each such trial's resulting value, the start's and the best value while no
  // point has given a number, never the infinity that stands for them.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string nan_field = std::string(22, ' ') + "NaN";
  struct Case {
    const char* name;
    double start;
    std::function<double(const double*)> f;
  };
  const std::vector<Case> cases = {
      {"a number below 0.5, start at a number", 0.2,
       [nan](const double* x) { return x[0] > 0.5 ? nan : x[0]; }},
      {"a number below 0.5, start without", 0.7,
       [nan](const double* x) { return x[0] > 0.5 ? nan : x[0]; }},
      {"never a number", 0.7, [nan](const double*) { return nan; }},
  };
  for (const Case& c : cases) {
    for (const bool maximise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (maximise ? ", maximised" : ", minimised"));
      ConsoleCapture console;
      FUNCTION_OPTIMIZER optimizer(c.f);
      double trial[1] = {0.0};
      SIMULATED_ANNEALING_RUN run = box_run({0.0}, {1.0}, {c.start}, trial);
      run.maximise = maximise;
      run.ns = 4;
      run.nt = 2;
      run.maxevl = 40;
      run.trace_level = 3;
      optimizer.run_simulated_annealing(run);
      const std::string text = console.text();
      EXPECT_EQ(text.find("Infinity"), std::string::npos);
      int32_t trials_without_number = 0;
      for (size_t k = 1; k < optimizer.trials.size(); ++k) {
        trials_without_number += std::isnan(c.f(optimizer.trials[k].data())) ? 1 : 0;
      }
      ASSERT_GT(trials_without_number, 0);
      int32_t shown = 0;
      for (size_t at = text.find("  RESULTING F: " + nan_field + "\n"); at != std::string::npos;
           at = text.find("  RESULTING F: " + nan_field + "\n", at + 1)) {
        ++shown;
      }
      EXPECT_EQ(shown, trials_without_number);
      const bool start_without_number = std::isnan(c.f(&c.start));
      EXPECT_EQ(text.find("  INITIAL F: \n" + nan_field + "\n") != std::string::npos,
                start_without_number);
      const std::string best_line = std::string(maximise ? "  MAX" : "  MIN") +
                                    " FUNCTION VALUE SO FAR:  " + nan_field + "\n";
      EXPECT_EQ(text.find(best_line) != std::string::npos, std::string(c.name) == "never a number");
    }
  }
}

TEST(SimulatedAnnealing, OptimaOnABoundAndAlongLongValleys) {
  // A bowl whose centre lies outside the box has its optimum at the box's corner, which the
  // redraws inside the box approach without leaving it; Rosenbrock's valleys in 2 and 4
  // dimensions lead to (1, ..., 1). Both senses run the same walk.
  struct Case {
    const char* name;
    std::function<double(const double*)> f;
    std::vector<double> lb, ub, start, optimum_x;
    double optimum, tolerance_x;
  };
  const auto rosenbrock_n = [](int n) {
    return [n](const double* x) {
      double s = 0.0;
      for (int i = 0; i + 1 < n; ++i) {
        const double a = 1.0 - x[i], b = x[i + 1] - x[i] * x[i];
        s += a * a + 100.0 * b * b;
      }
      return s;
    };
  };
  // A linear reservoir, Q_t = Q_(t-1) e^(-1/k) + c I_t (1 - e^(-1/k)), whose recession constant
  // k = 5 steps and runoff coefficient c = 0.6 made the observed series: the mean squared
  // difference is 0 there alone. The same reservoir gives no number for c above 0.9 (a model that
  // fails in part of its box), which the walk must leave aside.
  const auto reservoir = [](double k, double c) {
    std::vector<double> q(100, 0.0);
    double previous = 0.0;
    for (size_t t = 0; t < q.size(); ++t) {
      const double inflow = (t % 17 < 3) ? 10.0 : (t % 7 == 0 ? 2.0 : 0.0);
      q[t] = previous * std::exp(-1.0 / k) + c * inflow * (1.0 - std::exp(-1.0 / k));
      previous = q[t];
    }
    return q;
  };
  const std::vector<double> observed = reservoir(5.0, 0.6);
  const auto calibration = [reservoir, observed](bool fails) {
    return [=](const double* x) {
      if (fails && x[1] > 0.9) return std::numeric_limits<double>::quiet_NaN();
      const std::vector<double> q = reservoir(x[0], x[1]);
      double s = 0.0;
      for (size_t t = 0; t < q.size(); ++t) s += (q[t] - observed[t]) * (q[t] - observed[t]);
      return s / static_cast<double>(q.size());
    };
  };
  const std::vector<Case> cases = {
      {"linear reservoir", calibration(false), {1.0, 0.0}, {20.0, 1.0}, {15.0, 0.95}, {5.0, 0.6},
       0.0, 1e-4},
      {"linear reservoir failing above c = 0.9", calibration(true), {1.0, 0.0}, {20.0, 1.0},
       {15.0, 0.5}, {5.0, 0.6}, 0.0, 1e-4},
      {"bowl centred outside the box",
       [](const double* x) { return (x[0] - 3.0) * (x[0] - 3.0) + (x[1] + 5.0) * (x[1] + 5.0); },
       {-1.0, -1.0}, {1.0, 1.0}, {0.0, 0.0}, {1.0, -1.0}, 20.0, 1e-6},
      {"Rosenbrock 2", rosenbrock_n(2), {-2.0, -2.0}, {2.0, 2.0}, {-1.2, 1.0}, {1.0, 1.0}, 0.0, 1e-3},
      {"Rosenbrock 4", rosenbrock_n(4), {-2.0, -2.0, -2.0, -2.0}, {2.0, 2.0, 2.0, 2.0},
       {-1.2, 1.0, -1.2, 1.0}, {1.0, 1.0, 1.0, 1.0}, 0.0, 1e-3},
  };
  ConsoleCapture console;
  for (const Case& c : cases) {
    std::vector<std::vector<double>> walks[2];
    for (const bool maximise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (maximise ? " maximised" : " minimised"));
      const double sign = maximise ? -1.0 : 1.0;
      FUNCTION_OPTIMIZER optimizer([&](const double* x) { return sign * c.f(x); });
      std::vector<double> trial(c.lb.size());
      SIMULATED_ANNEALING_RUN run = box_run(c.lb, c.ub, c.start, trial.data());
      set_schedule(run);
      run.maximise = maximise;
      run.t = 5.0;
      run.nt = 10 * run.n;
      run.maxevl = 400000;
      run.seed1 = 11;
      run.seed2 = 7;
      optimizer.run_simulated_annealing(run);
      EXPECT_EQ(run.ier, 0);
      EXPECT_NEAR(sign * run.best_f, c.optimum, 1e-7);
      for (int32_t i = 1; i <= run.n; ++i) {
        EXPECT_NEAR(run.best_x(i), c.optimum_x[static_cast<size_t>(i - 1)], c.tolerance_x);
        EXPECT_GE(run.best_x(i), run.lb(i));
        EXPECT_LE(run.best_x(i), run.ub(i));
      }
      walks[maximise] = optimizer.trials;
    }
    EXPECT_EQ(walks[0], walks[1]) << c.name;
  }
}

TEST(SimulatedAnnealing, SameSeedsSameTrialSequence) {
  ConsoleCapture console;
  std::vector<std::vector<double>> sequences[2];
  for (int k = 0; k < 2; ++k) {
    FUNCTION_OPTIMIZER optimizer(branin);
    double trial[2] = {0.0, 0.0};
    SIMULATED_ANNEALING_RUN run = box_run({-5.0, 0.0}, {10.0, 15.0}, {1.0, 1.0}, trial);
    set_schedule(run);
    run.maximise = false;
    run.maxevl = 600;
    run.seed1 = 12;
    run.seed2 = 34;
    optimizer.run_simulated_annealing(run);
    sequences[k] = optimizer.trials;
  }
  EXPECT_EQ(sequences[0].size(), 600U);
  EXPECT_EQ(sequences[0], sequences[1]);
}

TEST(SimulatedAnnealing, EarlyEnds) {
  ConsoleCapture console;
  double trial[1] = {-7.0};
  const auto constant = [](const double*) { return 1.0; };
  for (const double t : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    // A temperature that is not positive: nothing evaluated, the point left alone.
    console.clear();
    FUNCTION_OPTIMIZER optimizer(constant);
    SIMULATED_ANNEALING_RUN run = box_run({0.0}, {1.0}, {0.5}, trial);
    run.t = t;
    optimizer.run_simulated_annealing(run);
    EXPECT_EQ(run.ier, 3) << t;
    EXPECT_TRUE(optimizer.trials.empty()) << t;
    EXPECT_EQ(run.x(1), 0.5) << t;
    EXPECT_EQ(console.text(),
              "\n  THE INITIAL TEMPERATURE IS NOT POSITIVE. \n  RESET THE VARIABLE "
              "T. \n\n")
        << t;
  }
  console.clear();
  {
    FUNCTION_OPTIMIZER optimizer(constant);
    SIMULATED_ANNEALING_RUN run = box_run({0.0}, {1.0}, {1.5}, trial);
    optimizer.run_simulated_annealing(run);
    EXPECT_EQ(run.ier, 2);
    EXPECT_EQ(run.best_x(1), 1.5);
    EXPECT_TRUE(optimizer.trials.empty());
    EXPECT_NE(console.text().find("  THE STARTING VALUE (X) IS OUTSIDE THE BOUNDS \n"),
              std::string::npos);
  }
  console.clear();
  for (const int32_t limit : {1, 2}) {
    // The start on a bound is inside the box; the first trial reaches the limit.
    FUNCTION_OPTIMIZER optimizer([](const double* x) { return x[0]; });
    SIMULATED_ANNEALING_RUN run = box_run({0.0}, {1.0}, {1.0}, trial);
    run.maxevl = limit;
    run.maximise = false;
    optimizer.run_simulated_annealing(run);
    EXPECT_EQ(run.ier, 1);
    EXPECT_EQ(run.nb_evaluations, 2);
    EXPECT_EQ(run.best_f, 1.0);  // the trial just evaluated is not compared with the best
    EXPECT_EQ(run.best_x(1), 1.0);
  }
  EXPECT_NE(console.text().find("\n  TOO MANY FUNCTION EVALUATIONS; CONSIDER \n"),
            std::string::npos);
}

// A walk that makes no trial at a temperature leaves its value unchanged: it converges when a
// zero difference meets the tolerance, and otherwise ends at once at its start, where it
// would cool for ever without reaching the evaluation limit.
TEST(SimulatedAnnealing, RunsWithoutTrialsEitherConvergeOrEndAtTheirStart) {
  ConsoleCapture console;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    int32_t nt, ns, n;
    double eps;
    double start_value;
    int32_t ier;
  } cases[] = {
      {0, 20, 1, -1.0, 2.0, 1},  {-4, 20, 1, nan, 2.0, 1}, {5, 0, 1, -1e-9, 2.0, 1},
      {5, 20, 0, nan, 2.0, 1},   {0, 20, 1, 0.0, nan, 1},  {0, 20, 1, 1e-3, HUGE_VAL, 1},
      {0, 20, 1, 0.0, 2.0, 0},   {5, 20, 0, 1e-3, 2.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nt " << c.nt << " ns " << c.ns << " n " << c.n
                                      << " eps " << c.eps << " start " << c.start_value);
    console.clear();
    FUNCTION_OPTIMIZER optimizer([&](const double*) { return c.start_value; });
    double trial[1] = {0.0};
    SIMULATED_ANNEALING_RUN run = box_run({0.0}, {1.0}, {0.25}, trial);
    run.n = c.n;
    run.nt = c.nt;
    run.ns = c.ns;
    run.eps = c.eps;
    run.maximise = false;
    optimizer.run_simulated_annealing(run);
    EXPECT_EQ(run.ier, c.ier);
    EXPECT_EQ(optimizer.trials.size(), 1U);
    EXPECT_EQ(run.nb_evaluations, 1);
    EXPECT_EQ(run.best_x(1), 0.25);
    EXPECT_EQ(run.x(1), 0.25);
    if (std::isnan(c.start_value)) {
      EXPECT_TRUE(std::isnan(run.best_f));
    } else {
      EXPECT_EQ(run.best_f, c.start_value);
    }
    const bool told = console.text().find("WARNING: the annealing makes no trial") !=
                      std::string::npos;
    EXPECT_EQ(told, c.ier == 1);
  }
}

// One temperature of five cycles over one parameter whose objective gives `accepted` rises
// and then values so low that the Metropolis test refuses them.
double step_after(int accepted, double step_factor, double vm) {
  ConsoleCapture console;
  int calls = 0;
  FUNCTION_OPTIMIZER optimizer([&](const double*) {
    const int k = calls++;
    return k == 0 ? 0.0 : (k <= accepted ? static_cast<double>(k) : -1.0e6);
  });
  double trial[1] = {0.0};
  SIMULATED_ANNEALING_RUN run = box_run({0.0}, {10.0}, {5.0}, trial);
  run.ns = 5;
  run.nt = 1;
  run.neps = 1;
  run.last_values.allocate(1);
  run.vm(1) = vm;
  run.step_factors(1) = step_factor;
  optimizer.run_simulated_annealing(run);
  EXPECT_EQ(run.ier, 0);
  EXPECT_EQ(run.nb_accepted, accepted);
  return run.vm(1);
}

TEST(SimulatedAnnealing, StepLengthAdjustment) {
  // 2 of 5 lies just below the single-precision 0.4: a slight shrink.
  const double lo = static_cast<double>(0.4F);
  EXPECT_EQ(step_after(2, 2.0, 1.0), 1.0 / ((lo - 0.4) / lo * 2.0 + 1.0));
  EXPECT_LT(step_after(2, 2.0, 1.0), 1.0);
  EXPECT_GT(step_after(2, 2.0, 1.0), 1.0 - 1e-7);
  // 3 of 5 lies just below the single-precision 0.6: kept.
  EXPECT_EQ(step_after(3, 2.0, 1.0), 1.0);
  // 1 of 5: divided by ((0.4 - 0.2) / 0.4 * 2 + 1) = 2, up to the float thresholds.
  EXPECT_TRUE(test::close(step_after(1, 2.0, 1.0), 0.5, 0.0, 1e-7));
  // 5 of 5 with a large factor: grown past the box and cut to its width.
  EXPECT_EQ(step_after(5, 100.0, 1.0), 10.0);
}

TEST(SimulatedAnnealing, RejectedMoveShowsTheCurrentPointInTheTrialBuffer) {
  ConsoleCapture console;
  int calls = 0;
  FUNCTION_OPTIMIZER optimizer([&](const double*) { return calls++ == 0 ? 0.0 : -1.0e6; });
  double host[1] = {-1.0};
  SIMULATED_ANNEALING_RUN run = box_run({0.0}, {1.0}, {0.25}, host);
  run.maxevl = 4;
  optimizer.run_simulated_annealing(run);
  EXPECT_EQ(run.ier, 1);
  // Trials 2 and 3 were rejected; the buffer shows trial 4, the last evaluated.
  EXPECT_EQ(optimizer.trials.size(), 4U);
  EXPECT_EQ(host[0], optimizer.trials[3][0]);
  EXPECT_EQ(optimizer.trials[0][0], 0.25);
}

TEST(SimulatedAnnealing, TracesOfEachLevel) {
  for (const int32_t level : {1, 2, 3}) {
    ConsoleCapture console;
    FUNCTION_OPTIMIZER optimizer([](const double* x) { return (x[0] - 0.3) * (x[0] - 0.3); });
    double trial[2] = {0.0, 0.0};
    SIMULATED_ANNEALING_RUN run = box_run({0.0, 0.0}, {1.0, 1.0}, {0.5, 0.5}, trial);
    run.ns = 2;
    run.nt = 1;
    run.neps = 1;
    run.last_values.allocate(1);
    run.maxevl = 7;
    run.maximise = false;
    run.seed1 = 1;
    run.seed2 = 2;
    run.trace_level = level;
    optimizer.run_simulated_annealing(run);
    const std::string answer =
        test::read_file(std::string(NOLT_OPTIMIZER_ANSWERS) + "/answers/annealing_trace_" +
                        std::to_string(level) + ".txt");
    EXPECT_EQ(console.text(), answer) << "level " << level;
  }
}

}  // namespace
}  // namespace nolt
