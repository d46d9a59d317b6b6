// A C host loads Nolt_tools and reads result sets written by the toolkit's own writer through
// the nine entry points; requests the set cannot answer give zeros and the host goes on. A
// damaged set gives an error status and its message to the C host and an exception to the
// Python host, and neither process ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "results/set_2d/result_set_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::path;
namespace fs = std::filesystem;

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

// What a damaged set gives: its stored steps, and the message of a stop when a read of stored
// step 3 meets the damage (empty: step 3 reads whole).
struct DAMAGE {
  const char* name;
  std::function<void(const std::string& base)> apply;
  int32_t stored_steps;
  const char* message;
};

const std::vector<DAMAGE>& damages() {
  static const std::vector<DAMAGE> cases = {
      {"truncated discharges", [](const std::string& b) { fs::resize_file(b + ".RUH", 4); }, 3,
       ".RUH does not hold"},
      {"missing depths", [](const std::string& b) { fs::remove(b + ".RH"); }, 3, ".RH"},
      // The header names three steps, the depth file holds the records of the first one.
      {"header beyond the value files",
       [](const std::string& b) { fs::resize_file(b + ".RH", result_record_length); }, 3,
       ".RH does not hold"},
      // A fourth step stopped after its depths, before its block record: the writer's order.
      {"stopped mid-step",
       [](const std::string& b) {
         NOLT_RESULTS set;
         set.init_result_object(b, 1);
         set.allocate_result_blocks(result_record_length, result_record_length);
         set.current.steps_written = 3;
         set.current.next_structure_record = 7;
         set.current.next_value_record = 4;
         NOLT_RESULT_BLOCK& block = set.current.blocks(1);
         block.set_block_result_geometry(3, 2, 0.1f, 0.25f, 10.0f, 20.0f);
         set.current.write_step_header_record(400, 6.0);
         block.write_csr_structure(std::vector<int32_t>{2, 1}, std::vector<int32_t>{1, 2, 2, 3},
                                   2, 4);
         block.write_block_step_values(std::vector<double>{9.0, 9.0}, 2, result_code_depth,
                                       false);
       },
       3, ""},
      // The header file cut inside the block record of the third step.
      {"header cut in its last step",
       [](const std::string& b) {
         fs::resize_file(b + ".HEAD", fs::file_size(b + ".HEAD") - 8);
       },
       2, ""},
  };
  return cases;
}

TEST(ResultReaderErrors, CHostGetsTheStatusAndTheMessageAndGoesOn) {
  for (const DAMAGE& d : damages()) {
    SCOPED_TRACE(d.name);
    const std::string dir = path(std::string("c_") + std::to_string(&d - &damages()[0]));
    fs::create_directories(dir);
    write_three_steps(dir + "/bloc1");
    d.apply(dir + "/bloc1");
    const auto lines = host({"init", dir, "nbresults", "times", "3", "results", "3", "3", "2",
                             "1", "results", "1", "3", "2", "1", "nbblocks"});
    const std::string stored = std::to_string(d.stored_steps);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[1], "nbresults " + stored);
    std::vector<std::string> errors;
    for (const std::string& l : lines) {
      if (l.rfind("error ", 0) == 0) errors.push_back(l);
    }
    if (*d.message == '\0') {
      EXPECT_TRUE(errors.empty()) << lines[4];
      // The last whole step is stored step 3 or 2: its own depths, nothing of the cut step.
      if (d.stored_steps == 3) {
        EXPECT_EQ(lines[4], "h 0 3.5 0 0 0 6");
      }
      continue;
    }
    // Step 3 fails: zeros and the error line; the host goes on to step 1 and the block count.
    const auto at = std::find(lines.begin(), lines.end(), "h 0 0 0 0 0 0");
    ASSERT_NE(at, lines.end());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].rfind("error -1: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(dir + "/bloc1" + d.message), std::string::npos) << errors[0];
    // A file that holds the first step's values still gives them.
    const bool first_whole = std::string(d.name) == "header beyond the value files";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "h 0 1.5 0 0 0 2"), first_whole ? 1 : 0);
    EXPECT_EQ(lines.back(), "done");
    EXPECT_EQ(lines[lines.size() - 2], "nbblocks 1");
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// A Python interpreter cannot load a library built with the address sanitizer unless the
// sanitizer's runtime is preloaded into it; the sanitizer build checks the C host only.
TEST(ResultReaderErrors, PythonHostRaisesWithTheMessageAndGoesOn) {
  const std::string script =
      "import sys\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import read_results\n"
      "s = read_results.ResultSet(sys.argv[2], library=sys.argv[3])\n"
      "print('steps', len(s.steps()))\n"
      "try:\n"
      "    s.values(3)\n"
      "    print('read')\n"
      "except read_results.ResultError as e:\n"
      "    print('raised', e)\n"
      "except ValueError:\n"
      "    print('not stored')\n"
      "print('blocks', len(s.blocks()))\n";
  for (const DAMAGE& d : damages()) {
    SCOPED_TRACE(d.name);
    const std::string dir = path(std::string("py_") + std::to_string(&d - &damages()[0]));
    fs::create_directories(dir);
    write_three_steps(dir + "/bloc1");
    d.apply(dir + "/bloc1");
    std::string output;
    ASSERT_EQ(run_command_capture(NOLT_PYTHON, {"-c", script, NOLT_EXAMPLES_FOLDER, dir,
                                                NOLT_TOOLS_LIBRARY},
                                  output),
              0)
        << output;
    EXPECT_NE(output.find("steps " + std::to_string(d.stored_steps) + "\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("blocks 1\n"), std::string::npos) << output;
    if (*d.message == '\0') {
      EXPECT_NE(output.find(d.stored_steps == 3 ? "read\n" : "not stored\n"), std::string::npos)
          << output;
    } else {
      EXPECT_NE(output.find("raised "), std::string::npos) << output;
      EXPECT_NE(output.find(dir + "/bloc1" + d.message), std::string::npos) << output;
    }
  }
}
#endif

}  // namespace
}  // namespace nolt
