// The C host and the Python host of NoltDll's export protocol (its refusals included) calibrate
// the small basin on its own run; this program prepares the study folder and runs each host on
// it (registered as NoltDllCHost and NoltDllPythonHost).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "python_api/exports/calibration_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A second study calibrated by annealing: the soil capacity in [1/3, 3] times the basin's own.
test::CALIBRATION_FOLDER write_annealing_study(const fs::path& root) {
  test::CALIBRATION_FOLDER study = test::write_calibration_folder(root);
  test::write_file(root / "optimizer.param",
                   " Optimizer :\ndir\t.\nfname\tresult\ntuning_method\t2\nmax_nb_run\t10\n"
                   " Cases :\nnb\t1\npond_1\t1.0\ndir_1\t./case\nfname_1\tlauncher.param\n"
                   " Predefined parameters :\nfname\t./param.what\n"
                   " Comparison factors :\nnb\t1\nwhich_factor_1\t1\n");
  test::write_file(root / "sa.param",
                   " Optimisation parameters :\nns\t5\nnt\t2\nneps\t2\nrt\t0.5\n"
                   "Initial temperature\t0.05\nNombre iteration max\t60\n"
                   " Lowest values :\nParameter 1\t" + std::to_string(study.reference_parameter / 3.0) +
                       "\n Highest values :\nParameter 1\t" +
                       std::to_string(3.0 * study.reference_parameter) +
                       "\n Steps :\nParameter 1\t2.0\n");
  return study;
}

void run_host(const std::string& program, std::vector<std::string> arguments,
              bool annealing = false) {
  ConsoleCapture console;
  const test::CALIBRATION_FOLDER study = test::write_calibration_folder(test::temp_dir() / "study");
  arguments.push_back(NOLT_DLL_LIBRARY);
  arguments.push_back(study.root.string());
  if (annealing) {
    const test::CALIBRATION_FOLDER second = write_annealing_study(test::temp_dir() / "annealing");
    arguments.push_back(second.root.string());
  }
  std::string output;
  const int status = run_command_capture(program, arguments, output);
  EXPECT_EQ(status, 0) << output;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty()) << output;
  EXPECT_EQ(lines.back(), "done") << output;
  // The efficiency was compared with the host's own, from the slice read in place.
  EXPECT_NE(output.find("host efficiency"), std::string::npos) << output;
  if (const char* dump = std::getenv("NOLT_HOST_OUTPUT")) test::write_file(dump, output);
  // Replacing optimiser 1 releases it first.
  const size_t replacing = output.find("replacing 1\n");
  ASSERT_NE(replacing, std::string::npos) << output;
  EXPECT_NE(output.find(" Destructing the optimizer object ...\n", replacing), std::string::npos);
  // The basin's run writes its sub-basin's results.
  bool written = false;
  for (const auto& entry : fs::directory_iterator(study.root / "basin" / "Subbasin_1")) {
    written = written || entry.path().extension() == ".dat";
  }
  EXPECT_TRUE(written);
  if (annealing) {
    // Every evaluation in the report, numbered from 1, then the best row. The host's annealing
    // seeds itself from the clock, so it may meet its stopping test before the limit of 60
    // evaluations: the rows are counted, not fixed.
    const std::string report = test::read_file(test::temp_dir() / "annealing" / "result.rpt");
    std::istringstream rows(report);
    int32_t evaluations = 0;
    int32_t lines_seen = 0;
    for (std::string line; std::getline(rows, line);) {
      ++lines_seen;
      if (line.size() < 2 || line[0] != '|') continue;
      std::istringstream fields(line.substr(1));
      int32_t id = 0;
      if (fields >> id) {
        EXPECT_EQ(id, evaluations + 1) << report;
        evaluations = id;
      }
    }
    EXPECT_GE(evaluations, 1) << report;
    EXPECT_LE(evaluations, 60) << report;
    EXPECT_EQ(lines_seen, 4 + evaluations + 1) << report;
    EXPECT_NE(report.find("Best run :"), std::string::npos) << report;
    EXPECT_NE(output.find("annealing best value"), std::string::npos) << output;
  }
}

TEST(NoltDllHosts, CHost) { run_host(NOLT_DLL_C_HOST, {}, true); }

TEST(NoltDllHosts, PythonHost) {
  if (std::string(NOLT_PYTHON).empty()) GTEST_SKIP() << "no Python";
  run_host(NOLT_PYTHON, {NOLT_DLL_PYTHON_HOST});
}

}  // namespace
}  // namespace nolt
