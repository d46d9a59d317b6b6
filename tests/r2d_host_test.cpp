// A C host loads Nolt_tools and reads result sets written by the toolkit's own writer through
// the nine entry points; requests the set cannot answer give zeros and the host goes on.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "results/set_2d/result_set_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::path;
// The host's output lines for the requests; the host must end normally.
std::vector<std::string> host(const std::vector<std::string>& requests) {
  std::vector<std::string> arguments = {NOLT_TOOLS_LIBRARY};
  arguments.insert(arguments.end(), requests.begin(), requests.end());
  std::string output;
  const int status = run_command_capture(NOLT_R2D_HOST, arguments, output);
  EXPECT_EQ(status, 0) << output;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_FALSE(lines.empty() || lines.back() != "done") << output;
  return lines;
}

// A 3 x 2 block (cells 0.1 x 0.25 from (10, 20), translated by (1000, 2000)) with three stored
// steps; step s has depth s + 0.5 in cell (2, 1) and 2s in cell (3, 2).
void write_three_steps(const std::string& name, int32_t turbulence = 0) {
  test::SetLayout layout;
  layout.grids = {{3, 2, 0.1f, 0.25f, 10.0f, 20.0f}};
  layout.translation = {1000.0, 2000.0};
  layout.turbulence = turbulence;
  std::vector<test::StoredStep> steps;
  for (int32_t s = 1; s <= 3; ++s) {
    steps.push_back({100 * s,
                     1.5 * s,
                     {{{2, 1, s + 0.5, 0.25 * s, -0.5 * s, 4.0 * s, 8.0 * s},
                       {3, 2, 2.0 * s, 1.0, 2.0, 16.0, 32.0}}}});
  }
  NOLT_RESULTS set;
  test::write_result_set(set, name, layout, steps);
}

TEST(ResultHost, InitResolvesTheSetFromWhatThePathNames) {
  std::filesystem::create_directories(path("run"));
  std::filesystem::create_directories(path("other"));
  write_three_steps(path("run/bloc1"));
  test::SetLayout layout;
  layout.grids = {{1, 1}};
  NOLT_RESULTS simul;
  test::write_result_set(simul, path("other/simul"), layout, {{1, 1.0, {{}}}, {2, 2.0, {{}}}});
  // The first 255 characters name the folder (blank-padded), the rest is beyond the length.
  std::string long_path = path("run");
  long_path.resize(255, ' ');
  long_path += "/beyond";
  const auto lines = host({"init",        path("nowhere/at/all"),
                           "nbresults",   "nbblocks",
                           "times",       "2",
                           "init",        path("run"),
                           "nbresults",   "nbblocks",
                           "init",        path("run/simulation.param"),
                           "nbresults",   "init",
                           path("other"), "nbresults",
                           "init",        long_path,
                           "300",         "nbresults",
                           "init",        path("run/bloc1"),
                           "nbresults"});
  const std::vector<std::string> expected = {
      "init",        "nbresults 0", "nbblocks 0", "times 0 0",   "steps -7 -7", "init",
      "nbresults 3", "nbblocks 1",  "init",       "nbresults 3", "init",        "nbresults 2",
      "init",        "nbresults 3", "init",       "nbresults 3", "done"};
  EXPECT_EQ(lines, expected);
}

TEST(ResultHost, StepsTimesAndValuesReadBack) {
  write_three_steps(path("bloc1"));
  const auto lines =
      host({"init", path("."), "header", "1", "sizes", "1", "times", "3", "results", "-1", "3", "2",
            "1",    "results", "2",      "3", "2",     "1", "turb",  "2", "3",       "2",  "1"});
  const std::vector<std::string> expected = {
      "init",
      // Sizes widened from single precision as stored, without rounding.
      "header 3 2 0.10000000149011612 0.25 10 20 1000 2000", "sizes 3 2", "times 1.5 3 4.5",
      "steps 100 200 300", "h 0 3.5 0 0 0 6", "qx 0 0.75 0 0 0 1", "qy 0 -1.5 0 0 0 2",
      "h 0 2.5 0 0 0 4", "qx 0 0.5 0 0 0 1", "qy 0 -1 0 0 0 2",
      // No turbulence files: zeros.
      "k 0 0 0 0 0 0", "epsilon 0 0 0 0 0 0", "done"};
  EXPECT_EQ(lines, expected);
}

TEST(ResultHost, RequestsTheSetCannotAnswerGiveZeros) {
  write_three_steps(path("bloc1"));
  const std::string zeros = " 0 0 0 0 0 0";
  const std::vector<std::vector<std::string>> requests = {
      {"results", "4", "3", "2", "1"},   // beyond the stored steps
      {"results", "0", "3", "2", "1"},   // no step 0
      {"results", "-2", "3", "2", "1"},  // only -1 means the last one
      {"results", "1", "3", "2", "2"},   // one block only
      {"results", "1", "3", "2", "0"},  {"results", "1", "2", "3", "1"},  // not the block's sizes
      {"turb", "9", "3", "2", "1"},
  };
  for (const auto& r : requests) {
    std::vector<std::string> args = {"init", path("bloc1")};
    args.insert(args.end(), r.begin(), r.end());
    args.insert(args.end(), {"header", "2", "sizes", "0", "times", "4", "nbresults"});
    const auto lines = host(args);
    ASSERT_EQ(lines.size(), r[0] == "results" ? 10u : 9u) << r[0] << " " << r[1];
    const size_t outputs = r[0] == "results" ? 3 : 2;
    for (size_t k = 1; k <= outputs; ++k) {
      EXPECT_EQ(lines[k].substr(lines[k].find(' ')), zeros) << r[1] << " " << r[4];
    }
    EXPECT_EQ(lines[outputs + 1], "header 0 0 0 0 0 0 0 0");
    EXPECT_EQ(lines[outputs + 2], "sizes 0 0");
    EXPECT_EQ(lines[outputs + 3], "times 1.5 3 4.5 0");
    EXPECT_EQ(lines[outputs + 4], "steps 100 200 300 -7");
    EXPECT_EQ(lines[outputs + 5], "nbresults 3");
  }
}

// A set that stores one quantity per cell (residence times, code 5) into ".RH" alone, its
// discharge files made but left empty.
void write_one_quantity(const std::string& name) {
  NOLT_RESULTS set;
  set.init_result_object(name, 1);
  set.allocate_result_blocks(result_record_length, result_record_length);
  NOLT_RESULT_BLOCK& block = set.current.blocks(1);
  block.set_block_result_geometry(2, 2, 1.0f, 1.0f, 0.0f, 0.0f);
  set.write_result_header();
  set.create_result_files_2d();
  const std::vector<int32_t> rows = {2, 1}, starts = {1, 2, 3};
  for (int32_t s = 1; s <= 2; ++s) {
    set.current.write_step_header_record(s, 60.0 * s);
    block.write_csr_structure(rows, starts, 2, 3);
    block.write_block_step_values(std::vector<double>{10.0 * s, 20.0 * s}, 2, result_code_residence,
                                  true);
    block.write_block_header_record();
  }
}

TEST(ResultHost, OneQuantitySetsGiveTheirValuesAsDepths) {
  write_one_quantity(path("bloc1"));
  const auto lines =
      host({"init", path("bloc1"), "nbresults", "results", "-1", "2", "2", "1", "times", "2"});
  const std::vector<std::string> expected = {"init",       "nbresults 2", "h 0 20 40 0",
                                             "qx 0 0 0 0", "qy 0 0 0 0",  "times 60 120",
                                             "steps 1 2",  "done"};
  EXPECT_EQ(lines, expected);
}

TEST(ResultHost, MissingOrEmptyValueFilesLeaveTheirArraysAtZero) {
  std::filesystem::create_directories(path("a"));
  std::filesystem::create_directories(path("b"));
  std::filesystem::create_directories(path("c"));
  write_three_steps(path("a/bloc1"), 1);
  write_three_steps(path("b/bloc1"), 1);
  write_three_steps(path("c/bloc1"));
  std::filesystem::remove(path("a/bloc1.RUH"));
  test::write_file(path("a/bloc1.RTE"), "");
  std::filesystem::resize_file(path("b/bloc1.RVH"), 0);
  std::filesystem::remove(path("b/bloc1.RTK"));
  std::filesystem::remove(path("c/bloc1.RCSR"));
  const auto lines =
      host({"init", path("a"), "results", "1",       "3",     "2", "1",   "turb", "1",    "3", "2",
            "1",    "init",    path("b"), "results", "1",     "3", "2",   "1",    "turb", "1", "3",
            "2",    "1",       "init",    path("c"), "times", "2"});
  const std::vector<std::string> expected = {
      "init", "h 0 1.5 0 0 0 2", "qx 0 0 0 0 0 0", "qy 0 0 0 0 0 0", "k 0 4 0 0 0 16",
      "epsilon 0 0 0 0 0 0", "init", "h 0 1.5 0 0 0 2", "qx 0 0 0 0 0 0", "qy 0 0 0 0 0 0",
      "k 0 0 0 0 0 0", "epsilon 0 8 0 0 0 32",
      // No structure file: zero times, the host's step numbers as they were.
      "init", "times 0 0", "steps -7 -7", "done"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace nolt
