// The objective of a parameter vector and the screening, on cases of the launcher's analytic
// model whose references are given series; the efficiencies are computed here from the model's
// formula.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "python_api/optimizer/optimizer.hpp"
#include "python_api/optimizer/optimizer_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::analytic_outputs;
using test::nash_sutcliffe;

double evaluate(OPTIMIZER& optimizer, std::vector<double> x) {
  double objective = 0.0;
  optimizer.evaluate_optimizer_objective(static_cast<int32_t>(x.size()), x.data(), objective);
  return objective;
}

const std::vector<double> reference_a = {1.5, 2.5, 4.0};
const std::vector<double> reference_b = {0.5, 1.0, 1.5};

TEST(ObjectiveEvaluation, CaseWeightsAverageTheEfficiencies) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  test::OptimizerFolder folder;
  folder.write({{1.0, reference_a}, {3.0, reference_b}});
  auto optimizer = folder.initialise();
  const std::vector<double> x = {3.5, 0.5};
  const std::vector<double> s = analytic_outputs(3.5, 0.5);
  const double e1 = nash_sutcliffe(reference_a, s);
  const double e2 = nash_sutcliffe(reference_b, s);
  EXPECT_TRUE(test::close(evaluate(*optimizer, x), (1.0 * e1 + 3.0 * e2) / 4.0, 1e-12, 1e-12));
  // The vector is in value 1 of each case's zones; every evaluation is kept.
  EXPECT_EQ(optimizer->launchers(2)->parameter_zones.zones(2).values.values(1), 0.5);
  const std::vector<double> y = {1.0, 1.0};
  const std::vector<double> t = analytic_outputs(1.0, 1.0);
  const double second = evaluate(*optimizer, y);
  EXPECT_TRUE(test::close(
      second, (nash_sutcliffe(reference_a, t) + 3.0 * nash_sutcliffe(reference_b, t)) / 4.0,
      1e-12, 1e-12));
  EXPECT_EQ(optimizer->attempted_objectives.count, 2);
  EXPECT_EQ(optimizer->attempted_parameters.count, 4);
  EXPECT_EQ(optimizer->attempted_parameters.values(3), 1.0);
  EXPECT_EQ(optimizer->attempted_objectives.values(2), second);
  EXPECT_NE(console.text().find(" Model evaluation number           2\n"), std::string::npos);
}

// The reference of the model itself gives an efficiency of 1.
TEST(ObjectiveEvaluation, TheModelsOwnRunAsReferenceGivesOne) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  test::OptimizerFolder folder;
  folder.write({{2.0, analytic_outputs(2.0, 1.5)}});
  auto optimizer = folder.initialise();
  EXPECT_TRUE(test::close(evaluate(*optimizer, {2.0, 1.5}), 1.0, 1e-12, 0.0));
}

TEST(ObjectiveEvaluation, ComparisonsFeedTheirListedFactors) {
  VariantScope dll(LibraryVariant::nolt_dll);
  const std::vector<double> s = analytic_outputs(3.5, 0.5);
  const double e = nash_sutcliffe(reference_a, s);
  double mse = 0.0;
  for (size_t k = 0; k < 3; ++k) mse += (reference_a[k] - s[k]) * (reference_a[k] - s[k]) / 3.0;
  const struct {
    const char* what;
    std::vector<int32_t> codes;
    std::string compare_how;
    double objective;
    double factor_2;
  } cases[] = {
      {"factor 1 listed twice counts twice", {1}, "1\n1 1 1 2\n1 1\n", 2.0 * e, 0.0},
      {"a comparison of type 3 adds nothing", {1}, "1\n3 1 1 1\n1\n", 0.0, 0.0},
      {"a second factor of least squares", {1, 2}, "1\n1 1 1 2\n1 2\n", e, mse},
      {"a kind without criterion adds nothing", {7}, "1\n1 1 1 1\n1\n", 0.0, 0.0},
  };
  for (const auto& c : cases) {
    ConsoleCapture console;
    test::OptimizerFolder folder;
    folder.write({{2.0, reference_a}}, c.codes, c.compare_how);
    auto optimizer = folder.initialise();
    EXPECT_TRUE(test::close(evaluate(*optimizer, {3.5, 0.5}), c.objective, 1e-12, 1e-12)) << c.what;
    if (c.codes.size() > 1) {
      EXPECT_TRUE(test::close(optimizer->factor_values(2).values(1), c.factor_2, 1e-12, 1e-12))
          << c.what;
    }
  }
}

TEST(ObjectiveEvaluation, NotANumberAndTheBorderOfTheLargeValues) {
  VariantScope dll(LibraryVariant::nolt_dll);
  {
    // All weights 0: 0 / 0 is stored, returned and reported.
    ConsoleCapture console;
    test::OptimizerFolder folder;
    folder.write({{0.0, reference_a}});
    auto optimizer = folder.initialise();
    const double objective = evaluate(*optimizer, {3.5, 0.5});
    EXPECT_TRUE(std::isnan(objective));
    EXPECT_TRUE(std::isnan(optimizer->attempted_objectives.values(1)));
    EXPECT_NE(console.text().find(" a NAN number here!"), std::string::npos);
    EXPECT_NE(console.text().find(" param = "), std::string::npos);
  }
  // Least squares of a model output far from its reference: the mean squared difference is
  // the objective; 1e8 itself is not reported, the next double above it is.
  const double border = 1.0e8;
  const double above = std::nextafter(border, 2.0 * border);
  for (const double target : {border, above}) {
    ConsoleCapture console;
    // References r = s + d with sum d^2 / 3 = target.
    const std::vector<double> s = analytic_outputs(3.0, 0.0);
    const double d = std::sqrt(target);
    test::OptimizerFolder folder;
    folder.write({{1.0, {s[0] + d, s[1] + d, s[2] + d}}}, {2});
    auto optimizer = folder.initialise();
    const double objective = evaluate(*optimizer, {3.0, 0.0});
    const bool reported = console.text().find(" a Infinity number here!") != std::string::npos;
    EXPECT_EQ(reported, objective > border) << objective;
  }
}

// A case whose model run fails (its status kept by the launcher) scores no value: the
// evaluation goes on and its objective is not a number, whether the run before it failed or
// succeeded (whose series must not stand for the failed run's), and the run after it scores
// its own series again.
TEST(ObjectiveEvaluation, AFailedModelRunScoresNoValue) {
  VariantScope dll(LibraryVariant::nolt_dll);
  const std::vector<double> x = {3.5, 0.5};
  const std::vector<double> s = analytic_outputs(3.5, 0.5);
  const double good = (nash_sutcliffe(reference_a, s) + 3.0 * nash_sutcliffe(reference_b, s)) / 4.0;
  const struct {
    const char* what;
    std::vector<int32_t> statuses;  // of case 2, evaluation by evaluation
  } cases[] = {
      {"fails first", {3, 0, 3, 0}},
      {"fails after a success", {0, 3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleCapture console;
    test::OptimizerFolder folder;
    folder.write({{1.0, reference_a}, {3.0, reference_b}});
    auto optimizer = folder.initialise();
    for (size_t e = 0; e < c.statuses.size(); ++e) {
      SCOPED_TRACE(e + 1);
      test::analytic(*optimizer->launchers(2), 1).next_status = c.statuses[e];
      const double objective = evaluate(*optimizer, x);
      if (c.statuses[e] == 0) {
        EXPECT_TRUE(test::close(objective, good, 1e-12, 1e-12)) << objective;
      } else {
        EXPECT_TRUE(std::isnan(objective)) << objective;
      }
    }
    EXPECT_NE(console.text().find(" WARNING: the run 1 of case 2 failed (status 3); its "
                                  "comparison 1 scores no value\n"),
              std::string::npos);
    EXPECT_NE(console.text().find(" a NAN number here!"), std::string::npos);
  }
}

// A reference that no gauge measured wherever the run is compared (every row a no-data marker
// or no number, or measured only past the simulated times 0 to 2, a value interpolated between
// two markers being no measure either) leaves no criterion anything to judge: the evaluation
// stops with the file, the case, the columns and a value, whatever factor it scores, rather
// than score a fit of no number or a rise lag from no rise.
TEST(ObjectiveEvaluation, AReferenceMeasuredNowhereStops) {
  VariantScope dll(LibraryVariant::nolt_dll);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* block;
    double value;  // the first row in the span, as the message shows it
  } cases[] = {
      {"3 2\n0 -9999\n1 -9999\n2 -9999\n", -9999.0},
      {"3 2\n0 -99999\n1 -99999\n2 -99999\n", -99999.0},
      {"3 2\n0 nan\n1 nan\n2 nan\n", nan},
      {"3 2\n0 -9999\n2 -9999\n4 5.0\n", -9999.0},
  };
  for (const int32_t factor : {1, 2, 3, 4, 5}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.block) + " factor " + std::to_string(factor));
      ConsoleCapture console;
      test::OptimizerFolder folder;
      folder.write({{1.0, reference_a}}, {factor});
      test::write_file(folder.root / "compare.txt", c.block);
      auto optimizer = folder.initialise();
      try {
        const double objective = evaluate(*optimizer, {3.5, 0.5});
        ADD_FAILURE() << "no stop; the objective is " << objective;
      } catch (const ProcessStop& s) {
        EXPECT_EQ(s.message().find("The reference series of comparison 1 (columns 1 and 2) of "
                                   "case 1 in "),
                  0u)
            << s.message();
        EXPECT_NE(s.message().find("compare.txt holds no measured value over the simulated "
                                   "times 0 to 2; row 1 is" +
                                   list_directed_double(c.value)),
                  std::string::npos)
            << s.message();
      }
    }
  }
  // One measured row in the span is enough to be judged.
  ConsoleCapture console;
  test::OptimizerFolder folder;
  folder.write({{1.0, reference_a}}, {2});
  test::write_file(folder.root / "compare.txt", "3 2\n0 -9999\n1 nan\n2 4.0\n");
  auto optimizer = folder.initialise();
  const double last = analytic_outputs(3.5, 0.5)[2];
  EXPECT_TRUE(test::close(evaluate(*optimizer, {3.5, 0.5}), (4.0 - last) * (4.0 - last), 1e-12,
                          1e-12));
}

// A reference block written from its last time to its first, or with its rows out of order,
// is the same series: every factor scores it bit for bit as the block in time order (and not
// as a series extrapolated from its wrong ends).
TEST(ObjectiveEvaluation, ReferenceRowsInAnyOrderScoreAsInTimeOrder) {
  VariantScope dll(LibraryVariant::nolt_dll);
  const char* in_order = "3 2\n0 1.5\n1 2.5\n2 4.0\n";
  const char* other_orders[] = {
      "3 2\n2 4.0\n1 2.5\n0 1.5\n",
      "3 2\n1 2.5\n2 4.0\n0 1.5\n",
  };
  for (const int32_t factor : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(factor);
    ConsoleCapture console;
    test::OptimizerFolder folder;
    folder.write({{1.0, reference_a}}, {factor});
    test::write_file(folder.root / "compare.txt", in_order);
    const double expected = evaluate(*folder.initialise(), {3.5, 0.5});
    ASSERT_TRUE(std::isfinite(expected));
    for (const char* block : other_orders) {
      SCOPED_TRACE(block);
      test::write_file(folder.root / "compare.txt", block);
      const double objective = evaluate(*folder.initialise(), {3.5, 0.5});
      EXPECT_EQ(objective, expected);
    }
  }
}

// The reference times are truncated toward zero: 0.9, 1.7 and 2.2 are the times 0, 1 and 2 of
// the model's outputs.
TEST(ObjectiveEvaluation, ReferenceTimesAreTruncated) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  test::OptimizerFolder folder;
  folder.write({{1.0, reference_a}});
  test::write_file(folder.root / "compare.txt", "3 2\n0.9 1.5\n1.7 2.5\n2.2 4.0\n");
  auto optimizer = folder.initialise();
  const double e = nash_sutcliffe(reference_a, analytic_outputs(3.5, 0.5));
  EXPECT_TRUE(test::close(evaluate(*optimizer, {3.5, 0.5}), e, 1e-12, 1e-12));
  // A time that 64-bit seconds cannot hold stops with its row, case, column and file.
  for (const std::string time : {"1e30", "-9.3e18"}) {
    test::write_file(folder.root / "compare.txt", "3 2\n0.9 1.5\n" + time + " 2.5\n2.2 4.0\n");
    auto refused = folder.initialise();
    try {
      evaluate(*refused, {3.5, 0.5});
      ADD_FAILURE() << "no stop for " << time;
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.message().find("The reference time of row 2 of case 1 (column 1) in "), 0u)
          << s.message();
      EXPECT_NE(s.message().find("compare.txt is no time in seconds :"), std::string::npos)
          << s.message();
    }
  }
}

// Three sets over two cases: each set's run of each case, weighted, at the set's position, not
// divided by the weights.
TEST(ObjectiveEvaluation, ScreeningStoresEachSetsWeightedEfficiency) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  test::OptimizerFolder folder;
  const std::string sets = "3 2\n1.0 0.5\n2.0, 1.0\n4.0 0.0\n";
  folder.write({{1.0, reference_a}, {2.0, reference_b}}, {1}, "1\n1 1 1 1\n1\n", sets);
  auto optimizer = folder.initialise();
  optimizer->compute_optimizer();
  const double x[3][2] = {{1.0, 0.5}, {2.0, 1.0}, {4.0, 0.0}};
  ASSERT_GE(optimizer->factor_values(1).count, 3);
  for (int32_t k = 0; k < 3; ++k) {
    const std::vector<double> s = analytic_outputs(x[k][0], x[k][1]);
    const double expected = nash_sutcliffe(reference_a, s) + 2.0 * nash_sutcliffe(reference_b, s);
    EXPECT_TRUE(test::close(optimizer->factor_values(1).values(k + 1), expected, 1e-12, 1e-12))
        << k;
  }
  const std::string text = console.text();
  EXPECT_NE(text.find(" Tuning method :            1\n"), std::string::npos);
  const std::string start = " Comparison of the results ongoing:\n";
  ASSERT_NE(text.find(start), std::string::npos);
  EXPECT_EQ(text.find(start), text.rfind(start));
  size_t progress = 0;
  for (size_t p = text.find("           1/           3"); p != std::string::npos;
       p = text.find("           1/           3", p + 1)) {
    ++progress;
  }
  EXPECT_EQ(progress, 2u);  // once per case and comparison
}

// A tuning method other than screening and annealing runs nothing and still writes the
// counter's lines.
TEST(ObjectiveEvaluation, OtherTuningMethodsRunNothingButTheCounterLine) {
  VariantScope dll(LibraryVariant::nolt_dll);
  for (const int8_t method : {int8_t{0}, int8_t{3}, int8_t{-1}}) {
    ConsoleCapture console;
    test::OptimizerFolder folder;
    folder.write({{1.0, reference_a}});
    auto optimizer = folder.initialise();
    optimizer->tuning_method = method;
    console.clear();
    optimizer->compute_optimizer();
    const std::string text = console.text();
    EXPECT_EQ(text.find(" Tuning method : " + format_integer(method, 12) + "\n"), 0u) << text;
    EXPECT_NE(text.find("cpu time : "), std::string::npos) << text;
    EXPECT_NE(text.find("real time : "), std::string::npos) << text;
    EXPECT_EQ(text.find("Comparison of the results ongoing:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Model evaluation number"), std::string::npos) << text;
    EXPECT_EQ(optimizer->attempted_objectives.count, 0);
  }
}

}  // namespace
}  // namespace nolt
