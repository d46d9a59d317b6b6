// The C host and the Python host of NoltDll calibrate the small basin on its own run; this
// program prepares the study folder and runs each host on it (registered as NoltDllCHost and
// NoltDllPythonHost).

#include <gtest/gtest.h>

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

void run_host(const std::string& program, std::vector<std::string> arguments) {
  ConsoleCapture console;
  const test::CALIBRATION_FOLDER study = test::write_calibration_folder(test::temp_dir() / "study");
  arguments.push_back(NOLT_DLL_LIBRARY);
  arguments.push_back(study.root.string());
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
}

TEST(NoltDllHosts, CHost) { run_host(NOLT_DLL_C_HOST, {}); }

TEST(NoltDllHosts, PythonHost) {
  if (std::string(NOLT_PYTHON).empty()) GTEST_SKIP() << "no Python";
  run_host(NOLT_PYTHON, {NOLT_DLL_PYTHON_HOST});
}

}  // namespace
}  // namespace nolt
