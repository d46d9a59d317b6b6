// The report of the attempted parameters: the table and the stream of a small calibration
// against answer files laid out by hand from the report's column rules, the screening and
// empty cases, and the refused count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "python_api/optimizer/optimizer.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string answer(const std::string& name) {
  return test::read_file(std::string(NOLT_OPTIMIZER_ANSWERS) + "/answers/" + name);
}

// An optimiser of one case whose launcher has n parameter zones, with the factor kinds given.
std::unique_ptr<OPTIMIZER> report_optimizer(int32_t n, const std::vector<int8_t>& codes) {
  auto optimizer = std::make_unique<OPTIMIZER>();
  optimizer->nb_cases = 1;
  optimizer->launchers.allocate(1);
  optimizer->launchers(1) = std::make_unique<LAUNCHER>();
  PARAMETER_ZONES& zones = optimizer->launchers(1)->parameter_zones;
  zones.nb_zones = n;
  zones.zones.allocate(n);
  for (int32_t j = 1; j <= n; ++j) zones.zones(j).values.init_list_of_double();
  optimizer->nb_comparison_factors = static_cast<int32_t>(codes.size());
  optimizer->factor_codes.allocate(optimizer->nb_comparison_factors);
  optimizer->factor_values.allocate(optimizer->nb_comparison_factors);
  for (int32_t k = 1; k <= optimizer->nb_comparison_factors; ++k) {
    optimizer->factor_codes(k) = codes[static_cast<size_t>(k - 1)];
    optimizer->factor_values(k).init_list_of_double();
  }
  optimizer->attempted_parameters.init_list_of_double();
  optimizer->attempted_objectives.init_list_of_double();
  optimizer->generic_name = (test::temp_dir() / "calibration").string();
  return optimizer;
}

// Three evaluations and a best run, as an annealing leaves them.
void three_evaluations(OPTIMIZER& optimizer) {
  for (const double v : {0.5, 12.0, 1.25, -3.5e-5, 100.0, 0.0}) {
    optimizer.attempted_parameters.add_to_list_of_double(v);
  }
  for (const double v : {0.81, -0.125, 1.5e-101}) optimizer.attempted_objectives.add_to_list_of_double(v);
  optimizer.best_parameters.allocate(2);
  optimizer.best_parameters(1) = 1.25;
  optimizer.best_parameters(2) = -3.5e-5;
  optimizer.map_best_objective(nullptr);
  *optimizer.best_objective = 0.81;
}

TEST(AttemptedParameterReport, ThreeEvaluationsAndTheBestRun) {
  ConsoleCapture console;
  for (const auto& [codes, name] : std::vector<std::pair<std::vector<int8_t>, std::string>>{
           {{factor_nash_sutcliffe}, "report_three"},
           // With two factors the run's objective fills the first column, 0 the second.
           {{factor_nash_sutcliffe, factor_least_squares}, "report_two_factors"}}) {
    auto optimizer = report_optimizer(2, codes);
    three_evaluations(*optimizer);
    console.clear();
    optimizer->save_attempted_parameters();
    EXPECT_EQ(console.text(), " Saving all the attempted parameters ...\n");
    EXPECT_EQ(test::read_file("calibration.rpt"), answer(name + ".rpt")) << name;
    EXPECT_EQ(test::read_file("calibration.rpt.dat"), answer(name + ".rpt.dat")) << name;
  }
}

TEST(AttemptedParameterReport, StreamWrittenOverFromItsFirstByte) {
  ConsoleCapture console;
  auto optimizer = report_optimizer(2, {factor_nash_sutcliffe});
  const std::string old(360, 'x');
  test::write_file("calibration.rpt.dat", old);
  three_evaluations(*optimizer);
  optimizer->save_attempted_parameters();
  const std::string written = answer("report_three.rpt.dat");
  ASSERT_EQ(written.size(), 8U + 4U * 3U * 8U);
  EXPECT_EQ(test::read_file("calibration.rpt.dat"), written + old.substr(written.size()));
}

// A host reads the stream by its two counts: rows of n + F doubles. The best row is as wide as
// the others, its factors after the first at 0, so that the bytes of an earlier, longer stream
// are never taken for its values.
TEST(AttemptedParameterReport, StreamReadsBackByItsOwnCounts) {
  ConsoleCapture console;
  for (const std::vector<int8_t>& codes :
       {std::vector<int8_t>{factor_nash_sutcliffe},
        std::vector<int8_t>{factor_nash_sutcliffe, factor_least_squares},
        std::vector<int8_t>{factor_nash_sutcliffe, factor_least_squares, factor_agreement}}) {
    const size_t f = codes.size();
    auto optimizer = report_optimizer(2, codes);
    three_evaluations(*optimizer);
    test::write_file("calibration.rpt.dat", std::string(400, 'x'));
    optimizer->save_attempted_parameters();
    const std::string stream = test::read_file("calibration.rpt.dat");
    int32_t counts[2] = {0, 0};
    std::memcpy(counts, stream.data(), sizeof counts);
    ASSERT_EQ(counts[0], 4) << f;
    ASSERT_EQ(counts[1], static_cast<int32_t>(2 + f)) << f;
    std::vector<double> last(2 + f);
    std::memcpy(last.data(), stream.data() + 8 + 3 * (2 + f) * 8, last.size() * 8);
    std::vector<double> expected = {1.25, -3.5e-5, 0.81};
    expected.resize(2 + f, 0.0);
    EXPECT_EQ(last, expected) << f;
    // The earlier stream's tail stays behind the content the counts announce.
    EXPECT_EQ(stream.size(), 400U) << f;
    EXPECT_EQ(stream.substr(8 + 4 * (2 + f) * 8), std::string(400 - 8 - 4 * (2 + f) * 8, 'x')) << f;
  }
}

TEST(AttemptedParameterReport, ScreeningAndEmptyCalibrations) {
  ConsoleCapture console;
  {
    // A screening: the runs are the launcher's values; no best row in the stream.
    auto optimizer = report_optimizer(1, {factor_least_squares});
    optimizer->launchers(1)->parameter_zones.zones(1).values.add_to_list_of_double(2.0);
    optimizer->launchers(1)->parameter_zones.zones(1).values.add_to_list_of_double(3.0);
    optimizer->factor_values(1).add_to_list_of_double(0.5);
    optimizer->save_attempted_parameters();
    const std::string stars(64, '*');
    const std::string header = "|" + std::string(14, ' ') + "run ID| parameter  1" +
                               std::string(7, ' ') + "| factor :   2" + std::string(7, ' ') + "|";
    const std::string row1 = "|" + std::string(19, ' ') + "1| 2.0000E+00" + std::string(9, ' ') +
                             "| 5.0000E-01" + std::string(9, ' ') + "|";
    // The second run has no factor value stored yet: 0.
    const std::string row2 = "|" + std::string(19, ' ') + "2| 3.0000E+00" + std::string(9, ' ') +
                             "| 0.0000E+00" + std::string(9, ' ') + "|";
    EXPECT_EQ(test::read_file("calibration.rpt"),
              stars + "\n" + header + "\n" + stars + "\n" + row1 + "\n" + row2 + "\n" + stars + "\n");
    const int32_t counts[2] = {0, 2};
    EXPECT_EQ(test::read_file("calibration.rpt.dat"),
              std::string(reinterpret_cast<const char*>(counts), sizeof counts));
  }
  {
    // No evaluation and a first zone without values: no run line; the best line and the
    // stream's best row only once an annealing has left a best run.
    for (const bool annealed : {false, true}) {
      auto optimizer = report_optimizer(1, {factor_nash_sutcliffe});
      if (annealed) {
        optimizer->best_parameters.allocate(1);
        optimizer->best_parameters(1) = 2.5;
        optimizer->map_best_objective(nullptr);
        *optimizer->best_objective = 0.75;
      }
      optimizer->save_attempted_parameters();
      const std::string stars(64, '*');
      const std::string header = "|" + std::string(14, ' ') + "run ID| parameter  1" +
                                 std::string(7, ' ') + "| factor :   1" + std::string(7, ' ') + "|";
      const std::string best = "Best run :" + std::string(12, ' ') + " 2.5000E+00" +
                               std::string(10, ' ') + " 7.5000E-01" + std::string(10, ' ');
      EXPECT_EQ(test::read_file("calibration.rpt"),
                stars + "\n" + header + "\n" + stars + "\n" + stars + "\n" +
                    (annealed ? best + "\n" : std::string()))
          << annealed;
      std::string stream;
      const int32_t counts[2] = {annealed ? 1 : 0, 2};
      stream.append(reinterpret_cast<const char*>(counts), sizeof counts);
      if (annealed) {
        for (const double v : {2.5, 0.75}) {
          stream.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
      }
      EXPECT_EQ(test::read_file("calibration.rpt.dat"), stream) << annealed;
    }
  }
  {
    // No parameter zone: the header and no row.
    auto optimizer = report_optimizer(0, {factor_nash_sutcliffe});
    optimizer->attempted_parameters.add_to_list_of_double(1.0);
    optimizer->save_attempted_parameters();
    const std::string stars(43, '*');
    EXPECT_EQ(test::read_file("calibration.rpt"),
              stars + "\n|" + std::string(14, ' ') + "run ID| factor :   1" + std::string(7, ' ') +
                  "|\n" + stars + "\n" + stars + "\n");
  }
}

TEST(AttemptedParameterReport, HeaderNumbersThatDoNotFit) {
  ConsoleCapture console;
  auto optimizer = report_optimizer(100, {factor_nash_sutcliffe});
  optimizer->save_attempted_parameters();
  const std::string table = test::read_file("calibration.rpt");
  EXPECT_NE(table.find("| parameter 12       |"), std::string::npos);
  EXPECT_NE(table.find("| parameter **       | factor :   1"), std::string::npos);
}

TEST(AttemptedParameterReport, CountThatIsNotAMultipleOfTheParameters) {
  ConsoleCapture console;
  auto optimizer = report_optimizer(2, {factor_nash_sutcliffe});
  for (const double v : {1.0, 2.0, 3.0}) optimizer->attempted_parameters.add_to_list_of_double(v);
  // The stop leaves the report of an earlier call whole, and makes none where there was none.
  for (const bool earlier : {false, true}) {
    if (earlier) {
      test::write_file("calibration.rpt", "earlier table\n");
      test::write_file("calibration.rpt.dat", "earlier stream");
    }
    EXPECT_THROW(optimizer->save_attempted_parameters(), ProcessStop);
    EXPECT_NE(console.text().find(" ERROR: the number of run is not an integer!\n"),
              std::string::npos);
    EXPECT_EQ(std::filesystem::exists("calibration.rpt"), earlier);
    EXPECT_EQ(std::filesystem::exists("calibration.rpt.dat"), earlier);
    if (earlier) {
      EXPECT_EQ(test::read_file("calibration.rpt"), "earlier table\n");
      EXPECT_EQ(test::read_file("calibration.rpt.dat"), "earlier stream");
    }
  }
}

}  // namespace
}  // namespace nolt
