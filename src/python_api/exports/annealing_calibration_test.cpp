// The calibration by simulated annealing end to end through NoltDll's exports: the small
// basin's soil capacity recovered from the basin's own run, the report files of every
// evaluation, and the positional settings giving the run of the grouped ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology_models/launcher/hydrological_model_types.hpp"
#include "python_api/exports/calibration_folder_test_support.hpp"
#include "python_api/exports/nolt_dll_exports.hpp"
#include "python_api/optimizer/annealing.hpp"
#include "python_api/optimizer/optimizer.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr int32_t evaluations = 40;

// The study with the annealing as its method; the settings file is written by the caller.
test::CALIBRATION_FOLDER annealing_study(const fs::path& root) {
  test::CALIBRATION_FOLDER study = test::write_calibration_folder(root);
  test::write_file(root / "optimizer.param",
                   " Optimizer :\ndir\t.\nfname\tresult\ntuning_method\t2\nmax_nb_run\t10\n"
                   " Cases :\nnb\t1\npond_1\t1.0\ndir_1\t./case\nfname_1\tlauncher.param\n"
                   " Predefined parameters :\nfname\t./param.what\n"
                   " Comparison factors :\nnb\t1\nwhich_factor_1\t1\n");
  return study;
}

struct CALIBRATED {
  std::string report;
  std::string stream;
  double best_parameter = 0.0;
  double best_objective = 0.0;
};

CALIBRATED calibrate(const test::CALIBRATION_FOLDER& study, uint32_t seed) {
  fix_calibration_random_seed(seed);
  const std::string dir = study.root.string();
  const int32_t index = init_optimizer_py(dir.c_str(), "optimizer.param",
                                          static_cast<int32_t>(dir.size()), 15, nullptr);
  EXPECT_GE(index, 1);
  EXPECT_EQ(compute_optimizer_py(&index), 0);
  fix_calibration_random_seed(std::nullopt);
  const OPTIMIZER& optimizer = *optimizer_table().at(index);
  CALIBRATED result;
  result.report = test::read_file(study.root / "result.rpt");
  result.stream = test::read_file(study.root / "result.rpt.dat");
  result.best_parameter = optimizer.best_parameters(1);
  result.best_objective = *optimizer.best_objective;
  EXPECT_EQ(optimizer.attempted_objectives.count, evaluations);
  return result;
}

TEST(AnnealingCalibration, SoilCapacityOfTheSmallBasinFromItsOwnRun) {
  ConsoleCapture console;
  VariantScope dll(LibraryVariant::nolt_dll);
  register_hydrological_model_types();
  for (const uint32_t seed : {11U, 29U, 4242U}) {
    const test::CALIBRATION_FOLDER study =
        annealing_study(test::temp_dir() / ("study" + std::to_string(seed)));
    const double truth = study.reference_parameter;
    ASSERT_GT(truth, 0.0);
    test::write_file(study.root / "sa.param",
                     " Optimisation parameters :\neps\t1e-9\nns\t5\nnt\t2\nneps\t2\nrt\t0.5\n"
                     "Initial temperature\t0.05\nNombre iteration max\t" +
                         std::to_string(evaluations) + "\n Lowest values :\nParameter 1\t" +
                         std::to_string(truth / 3.0) + "\n Highest values :\nParameter 1\t" +
                         std::to_string(3.0 * truth) + "\n Steps :\nParameter 1\t2.0\n");
    const CALIBRATED run = calibrate(study, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_GT(run.best_objective, 0.99);
    EXPECT_TRUE(test::close(run.best_parameter, truth, 0.0, 0.10));
    // Every evaluation and the best row: 4 asterisk or header lines, the runs, the best line.
    EXPECT_EQ(static_cast<int32_t>(std::count(run.report.begin(), run.report.end(), '\n')),
              4 + evaluations + 1);
    EXPECT_NE(run.report.find("\nBest run :"), std::string::npos);
    ASSERT_EQ(run.stream.size(), 8U + static_cast<size_t>(evaluations + 1) * 2U * 8U);
    int32_t counts[2];
    std::memcpy(counts, run.stream.data(), sizeof counts);
    EXPECT_EQ(counts[0], evaluations + 1);
    EXPECT_EQ(counts[1], 2);
    double best[2];
    std::memcpy(best, run.stream.data() + run.stream.size() - sizeof best, sizeof best);
    EXPECT_EQ(best[0], run.best_parameter);
    EXPECT_EQ(best[1], run.best_objective);
  }
}

TEST(AnnealingCalibration, PositionalSettingsGiveTheRunOfTheGroupedOnes) {
  ConsoleCapture console;
  VariantScope dll(LibraryVariant::nolt_dll);
  register_hydrological_model_types();
  CALIBRATED runs[2];
  for (int k = 0; k < 2; ++k) {
    const test::CALIBRATION_FOLDER study =
        annealing_study(test::temp_dir() / ("form" + std::to_string(k)));
    const std::string lb = std::to_string(study.reference_parameter / 3.0);
    const std::string ub = std::to_string(3.0 * study.reference_parameter);
    if (k == 0) {
      test::write_file(study.root / "sa.param",
                       " Optimisation parameters :\neps\t1e-9\nrt\t0.5\nns\t5\nnt\t2\nneps\t2\n"
                       "Nombre iteration max\t" + std::to_string(evaluations) +
                           "\nInitial temperature\t0.05\n Lowest values :\nParameter 1\t" + lb +
                           "\n Highest values :\nParameter 1\t" + ub +
                           "\n Steps :\nParameter 1\t2.0\n");
    } else {
      test::write_file(study.root / "sa.txt", "1e-9\n0.5\n5\n2\n2\n" + std::to_string(evaluations) +
                                                  "\n" + lb + "\n" + ub + "\n2.0\n0.05\n");
    }
    runs[k] = calibrate(study, 77U);
  }
  EXPECT_EQ(runs[0].stream, runs[1].stream);
  EXPECT_EQ(runs[0].report, runs[1].report);
}

}  // namespace
}  // namespace nolt
