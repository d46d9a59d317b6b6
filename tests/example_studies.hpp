#pragma once
// What the tests of the study programs of the examples share: a program run with its error
// stream merged into its output, a fresh copy of an example folder, the files of a folder, and
// the command-line cases every study program answers alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "test_support.hpp"

namespace nolt::test {

inline int run_study_program(const std::string& program, const std::vector<std::string>& arguments,
                             std::string& output) {
  std::vector<std::string> a = {"-c", "exec \"$0\" \"$@\" 2>&1", program};
  a.insert(a.end(), arguments.begin(), arguments.end());
  return run_command_capture("bash", a, output);
}

// A copy of `example` under the test's temporary folder, made afresh.
inline std::string example_copy(const std::string& example, const std::string& name) {
  const std::string dir = (temp_dir() / name).string();
  std::filesystem::remove_all(dir);
  std::filesystem::copy(example, dir, std::filesystem::copy_options::recursive);
  return dir;
}

// Every file under `dir` with its contents, by its path relative to `dir`.
inline std::map<std::string, std::string> folder_contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) {
      files[std::filesystem::relative(e.path(), dir).string()] = read_file(e.path());
    }
  }
  return files;
}

// -h and --help print the usage with status 0; no argument, an unknown option and three
// arguments print it with status 2; none of them writes anything into the working folder. An
// output folder inside the study is refused with status 2, the study left as it was.
inline void expect_study_command_line(const std::string& program, const std::string& usage,
                                      const std::string& example) {
  struct CASE {
    std::vector<std::string> arguments;
    int status;
  };
  const std::string name = std::filesystem::path(program).filename().string();
  for (const CASE& c : {CASE{{"--help"}, 0}, CASE{{"-h"}, 0}, CASE{{}, 2}, CASE{{"--fast"}, 2},
                        CASE{{"a", "b", "c"}, 2}}) {
    SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments[0]);
    WORKING_FOLDER work(name + "_arguments_" + std::to_string(c.status) +
                        std::to_string(c.arguments.size()));
    std::string output;
    EXPECT_EQ(run_study_program(program, c.arguments, output), c.status) << output;
    EXPECT_NE(output.find(usage), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path())) << output;
  }
  const std::string study = example_copy(example, name + "_study");
  const auto before = folder_contents(study);
  for (const std::string& inside : {study, study + "/run"}) {
    std::string output;
    EXPECT_EQ(run_study_program(program, {study, inside}, output), 2) << output;
    EXPECT_NE(output.find(" lies in the study folder "), std::string::npos) << output;
  }
  EXPECT_EQ(folder_contents(study), before);
}

}  // namespace nolt::test
