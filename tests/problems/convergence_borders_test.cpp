// Discharge through control sections drawn over a stored simulation, asked of Nolt_tools by a
// C host (r2D_get_conv_border) and through a control file.
//
// A straight rectangular channel, 30 cells of 1 m long and 5 wide, of bed slope S = 1e-3 and
// Manning coefficient n = 0.03, is fed with Q = 5 m3/s on its west end and holds the normal
// depth hn = (n q / sqrt(S))^(3/5) (q = Q / 5 m) on its east end. Once the flow is steady,
// mass conservation makes the discharge through every section that crosses the channel Q,
// whatever its shape; a section along the flow carries nothing, and one outside the channel
// nothing either. A positive discharge crosses a section from the right of its direction of
// travel to the left: eastward flow across a section drawn southward.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/block/section_tables.hpp"
#include "fv2d/output/stored_sections_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "channel_folder.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

constexpr double inflow = 5.0;  // m3/s
const CHANNEL channel{30, 5, 1e-3, 0.03, inflow / 5, std::nullopt};

using stored_sections_test::POLYLINE;
using stored_sections_test::write_sections;

// The four sections: across the channel drawn southward, slanted across it, along the flow,
// outside the block.
const std::vector<POLYLINE> four_sections = {
    {{15.3, 6.6}, {15.3, 0.4}},
    {{20.2, 6.6}, {22.7, 0.4}},
    {{5.4, 3.5}, {25.4, 3.5}},
    {{100.0, 0.0}, {100.0, 10.0}},
};

// The channel run to a steady state and stored every 50 s up to 600 s, in the folder; its
// translation file beside it.
void run_channel(const std::string& dir) {
  write_channel_folder(dir, channel, 600.0, 50.0);
  test::write_file(dir + "simul.trl", "translation\n0.0\n0.0\n");
  ConsoleCapture quiet;
  const int32_t saved = block_step_thread_count();
  block_step_thread_count() = 1;
  run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  block_step_thread_count() = saved;
}

// The channel is run once for the tests of the suite, in a folder of the suite's own.
class ConvergenceBorders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string folder = (std::filesystem::temp_directory_path() / "nolt-sections-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    dir_ = folder + "/";
    run_channel(dir_);
  }
  static void TearDownTestSuite() {
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
  static std::string dir_;
};
std::string ConvergenceBorders::dir_;

struct HOST_RUN {
  std::vector<std::string> lines;
  int status = 0;
};

HOST_RUN host(const std::vector<std::string>& requests) {
  std::vector<std::string> arguments = {NOLT_TOOLS_LIBRARY};
  arguments.insert(arguments.end(), requests.begin(), requests.end());
  std::string output;
  HOST_RUN run;
  run.status = run_command_capture(NOLT_R2D_HOST, arguments, output);
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

// The table's rows: the time, then one value per section; every field ends with a tab.
std::vector<std::vector<double>> read_table(const std::string& file) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(test::read_file(file));
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(!line.empty() && line.back() == '\t') << line;
    std::istringstream fields(line);
    std::vector<double>& row = rows.emplace_back();
    for (double v; fields >> v;) row.push_back(v);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), std::ptrdiff_t(row.size())) << line;
  }
  return rows;
}

// The stored steps of a result set.
int32_t stored_steps(const std::string& name) {
  NOLT_RESULTS set;
  set.name = name;
  set.read_result_header();
  return set.count_result_steps();
}

TEST_F(ConvergenceBorders, SectionDischargeEqualsTheInflow) {
  ASSERT_NEAR(channel.normal_depth(), 0.9689, 1e-4);  // (0.03 x 1 / sqrt(0.001))^0.6
  const std::string dir = dir_;
  const std::string sections = dir + "sections.vec";
  write_sections(sections, four_sections);
  const std::string table = dir + "table.txt";
  const HOST_RUN run = host({"conv", dir + "simul", sections, "1", table});
  ASSERT_EQ(run.status, 0);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), "done");
  EXPECT_TRUE(std::filesystem::exists(sections + "_discr.vec"));

  const auto rows = read_table(table);
  const int32_t steps = stored_steps(dir + "bloc1");
  ASSERT_GE(steps, 10);
  ASSERT_EQ(rows.size(), size_t(steps));
  for (size_t r = 0; r < rows.size(); ++r) ASSERT_EQ(rows[r].size(), 5u) << "row " << r;
  // Times rise with the steps; the last steps are steady.
  for (size_t r = 1; r < rows.size(); ++r) EXPECT_GT(rows[r][0], rows[r - 1][0]);
  for (size_t r = rows.size() - 3; r < rows.size(); ++r) {
    SCOPED_TRACE("step " + std::to_string(r + 1));
    EXPECT_TRUE(test::close(rows[r][1], inflow, 0.0, 5e-3)) << rows[r][1];
    EXPECT_TRUE(test::close(rows[r][2], inflow, 0.0, 2e-2)) << rows[r][2];
    EXPECT_LT(std::fabs(rows[r][3]), 1e-6 * inflow);
    EXPECT_EQ(rows[r][4], 0.0);
  }

  // A second call replaces the table with the same one; the four lengths are not used, so
  // lengths beyond the 255 characters of the fields, shorter than the names or 0 change
  // nothing.
  const std::string first = test::read_file(table);
  for (const char* length : {"300", "5", "0"}) {
    ASSERT_EQ(host({"conv", dir + "simul", sections, "1", table, length}).status, 0) << length;
    EXPECT_EQ(test::read_file(table), first) << length;
  }

  // The cross-section drawn northward counts the same flow negative, step by step.
  const std::string reversed = dir + "reversed.vec";
  write_sections(reversed, {{{15.3, 0.4}, {15.3, 6.6}}});
  const std::string reversed_table = dir + "reversed.txt";
  ASSERT_EQ(host({"conv", dir + "simul", reversed, "1", reversed_table}).status, 0);
  const auto back = read_table(reversed_table);
  ASSERT_EQ(back.size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(back[r][0], rows[r][0]);
    EXPECT_TRUE(test::close(back[r][1], -rows[r][1], 1e-6, 1e-6)) << "row " << r;
  }

  // Mode 0 reads the set named by the simulation itself: here a copy of the first three
  // stored steps under "simul".
  NOLT_RESULTS set;
  set.name = dir + "bloc1";
  set.read_result_header();
  for (const char* extension : {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH", ".topini"}) {
    std::filesystem::copy_file(dir + "bloc1" + extension, dir + "simul" + extension,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::resize_file(dir + "simul.HEAD",
                               int64_t{4} * (set.header.header_words + 3 * set.header.step_stride));
  const std::string mode0 = dir + "mode0.txt";
  ASSERT_EQ(host({"conv", dir + "simul", sections, "0", mode0}).status, 0);
  const auto first_three = read_table(mode0);
  ASSERT_EQ(first_three.size(), 3u);
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(first_three[r], rows[r]) << "row " << r;
}

// The message of the stop a control file leads to, "" when it runs through.
std::string control_file_stop(const std::string& file) {
  ConsoleCapture quiet;
  try {
    write_convergence_borders_from_file(file);
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "";
}

TEST_F(ConvergenceBorders, ControlFileGivesTheExportsTable) {
  const std::string dir = dir_;
  write_sections(dir + "control_sections.vec", four_sections);
  const std::string exported = dir + "exported.txt";
  ASSERT_EQ(host({"conv", dir + "simul", dir + "control_sections.vec", "1", exported}).status, 0);

  // Quoted paths hold their slashes; blank lines are passed over and text after a value is
  // ignored; lines 9 and 10 are not read with option 1.
  const std::string control = dir + "control.txt";
  test::write_file(control, "simulation\n'" + dir +
                                "simul' the simulation\n\nmode\n1 bloc1\nsections\n\"" + dir +
                                "control_sections.vec\"\noutput\n'" + dir +
                                "from_file.txt' a comment\ncut cells\n'nowhere'\n");
  EXPECT_EQ(control_file_stop(control), "");
  EXPECT_EQ(test::read_file(dir + "from_file.txt"), test::read_file(exported));
  EXPECT_FALSE(test::read_file(exported).empty());

  const struct {
    const char* name;
    std::string text;
    std::string named;  // in the stop's message
  } stops[] = {
      // Option 2 needs lines 9 and 10.
      {"option 2 ending at line 8",
       "s\n'" + dir + "simul'\nm\n2\nv\n'" + dir + "control_sections.vec'\no\n'" + dir + "x.txt'\n",
       "line 9"},
      {"an option that is not an integer", "s\n'" + dir + "simul'\nm\none\n", "line 4"},
      // Without quotes a path keeps its slashes: "sub/simul" names "sub/simul".
      {"an unquoted path with a slash",
       "s\nsub/simul\nm\n1\nv\n'" + dir + "control_sections.vec'\no\n'" + dir + "y.txt'\n",
       "sub/simul.mnap"},
      {"no control file", "", "missing_control.txt"},
  };
  for (const auto& c : stops) {
    SCOPED_TRACE(c.name);
    const std::string file = c.text.empty() ? dir + "missing_control.txt" : dir + "control_bad.txt";
    if (!c.text.empty()) test::write_file(file, c.text);
    const std::string message = control_file_stop(file);
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "y.txt"));
}

TEST_F(ConvergenceBorders, BadInputFromTheHostWritesNoTable) {
  const std::string source = dir_;
  const struct {
    const char* name;
    const char* removed;  // from a copy of the stored channel
    const char* named;    // in the host's output
  } cases[] = {
      {"no block map", "simul.mnap", "simul.mnap"},
      {"no translation", "simul.trl", "simul.trl"},
      {"no section file", "sections.vec", "sections.vec"},
      {"no result set", "bloc1.HEAD", "bloc1.HEAD"},
      {"no initial bed", "bloc1.topini", "bloc1.TOPINI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = (test::temp_dir() / c.removed).string() + "/";
    std::filesystem::create_directories(dir);
    for (const char* file : {"simul.mnap", "simul.trl", "bloc1.HEAD", "bloc1.RCSR", "bloc1.RH",
                             "bloc1.RUH", "bloc1.RVH", "bloc1.topini"}) {
      std::filesystem::copy_file(source + file, dir + file);
    }
    write_sections(dir + "sections.vec", four_sections);
    std::filesystem::remove(dir + c.removed);
    // The host goes on after the call: its next request still answers.
    const HOST_RUN run = host({"conv", dir + "simul", dir + "sections.vec", "1", dir + "table.txt",
                               "init", dir + "bloc1", "nbresults"});
    EXPECT_EQ(run.status, 0);
    ASSERT_GE(run.lines.size(), 3u);
    EXPECT_EQ(run.lines.back(), "done");
    bool named = false;
    for (const std::string& line : run.lines)
      named = named || line.find(c.named) != std::string::npos;
    EXPECT_TRUE(named) << run.lines.front();
    EXPECT_FALSE(std::filesystem::exists(dir + "table.txt"));
  }
}

}  // namespace
}  // namespace nolt::problems
