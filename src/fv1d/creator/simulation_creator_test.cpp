#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv1d/creator/sections_file.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::read_file;

// The 19 help files of a generic name, in the creator's order.
std::vector<std::string> help_files(const std::string& generic) {
  std::vector<std::string> names;
  for (const char* e : {".vecz", ".cl", ".gtv", ".ptv", ".qini", ".hini", ".zini", ".aini", ".infil", ".inf",
                        ".rough", ".lengths", ".cvg", ".top", ".width", "", ".param", ".banks", ".diam"})
    names.push_back(generic + e + ".help");
  return names;
}

// A control file of the given lines in a working folder of the test; the creator run on it,
// its log returned.
struct Creation {
  fs::path work;
  std::string log;
};

Creation create(const std::string& tag, const std::string& control, bool write_control = true) {
  Creation c{test::temp_dir() / tag, {}};
  fs::create_directories(c.work);
  if (write_control) test::write_file(c.work / "create_simul.txt", control);
  NETWORK_1D_FV_PW network;
  ConsoleCapture quiet;
  network.create_simul_1d_fv(c.work.string());
  c.log = read_file(c.work / "create_simul.log");
  return c;
}

bool has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// A block of the log: its three entries, each ended by the two value fields (empty).
std::string block(const std::string& kind, const std::string& message) {
  return ">>>> " + kind + "\t\t\n" + message + "\t\t\n<<<< " + kind + "\t\t\n";
}

std::string control_of(const std::string& output, const std::string& generic,
                       const std::string& actions, const std::string& options = "",
                       const std::string& files = "") {
  return "Dirs:\noutput_directory\t" + output + "\nFiles:\ngeneric_file\t" + generic + "\n" + files +
         "Action:\n" + actions + "Options:\n" + options;
}

TEST(SimulationCreator, WithoutControlFileTheTemplateIsWrittenAndNothingElse) {
  const Creation c = create("first", "", false);
  EXPECT_EQ(read_file(c.work / "create_simul.txt"),
            read_file(fs::path(NOLT_HELP_FIXTURES) / "create_simul.template"));
  EXPECT_TRUE(has(c.log, block("stop", "Missing create_simul.txt --> fill in"))) << c.log;
  EXPECT_FALSE(fs::exists("relative_path_or_absolute_path"));
  EXPECT_EQ(std::distance(fs::directory_iterator(c.work), fs::directory_iterator()), 2);

  // The untouched template, run from the current directory: its folder, both paths missing,
  // the help files under the template's generic name.
  NETWORK_1D_FV_PW network;
  {
    ConsoleCapture quiet;
    network.create_simul_1d_fv(c.work.string());
  }
  const std::string log = read_file(c.work / "create_simul.log");
  EXPECT_TRUE(has(log, "Validation of output directory")) << log;
  EXPECT_TRUE(has(log, "Creation of the output_directory")) << log;
  EXPECT_TRUE(has(log, "Missing file relative_path_or_absolute_path to .vec file")) << log;
  EXPECT_TRUE(has(log, "Missing file relative_path_or_absolute_path to .sxy file")) << log;
  EXPECT_LT(log.find(".vec file"), log.find(".sxy file"));
  EXPECT_FALSE(has(log, "Computation of tabular values and vecz"));
  const fs::path help = fs::path("relative_path_or_absolute_path") / "helpme";
  for (const std::string& name : help_files("simul_1D_FV")) EXPECT_TRUE(fs::exists(help / name)) << name;
  EXPECT_TRUE(fs::exists(help / "simul_1D_FV.param.default"));
  EXPECT_EQ(std::distance(fs::directory_iterator(help), fs::directory_iterator()), 20);
}

TEST(SimulationCreator, CommentsOnlyReportEveryMissingPieceAndProduceNothing) {
  const Creation c = create("comments", "# a comment\n! another\n");
  const char* expected[] = {"Empty file create_simul.txt --> fill in", "Bad or missing output_directory",
                            "Validation of output directory", "Can not create output_directory"};
  size_t at = 0;
  for (const char* e : expected) {
    const size_t found = c.log.find(e, at);
    ASSERT_NE(found, std::string::npos) << e << "\n" << c.log;
    at = found;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(c.work), fs::directory_iterator()), 2);
}

TEST(SimulationCreator, OnlyAOneSwitchesAnActionOn) {
  const std::pair<const char*, bool> cases[] = {{"1", true},   {"'1'", true}, {"\"1\"", true},
                                                {"01", false}, {"yes", false}, {"", false}};
  int k = 0;
  for (const auto& [value, on] : cases) {
    SCOPED_TRACE(value);
    const std::string out = "switch_out" + std::to_string(++k);
    const Creation c = create("switch" + std::to_string(k),
                              control_of(out, "g", std::string("generate_tabular_values\t") + value +
                                                       "\nexample_files\t" + value + "\n"));
    EXPECT_EQ(has(c.log, "Error in computation of tabular values and vecz"), on) << c.log;
    EXPECT_EQ(fs::exists(fs::path(out) / "helpme" / "g.cl.help"), on);
  }
}

TEST(SimulationCreator, StepSizeMustBePositiveWithBothPathsGiven) {
  const char* cases[] = {"", "curvi_Stepsize\t0\n", "curvi_Stepsize\t-3.\n", "curvi_Stepsize\t\n"};
  int k = 0;
  for (const char* option : cases) {
    SCOPED_TRACE(option);
    const Creation c = create("step" + std::to_string(++k),
                              control_of("step_out", "g", "generate_tabular_values\t1\n", option,
                                         "skeleton\taxis.vec\ncross_sections\tsections.sxy\n"));
    EXPECT_TRUE(has(c.log, block("warning", "Error in computation of tabular values and vecz"))) << c.log;
    EXPECT_TRUE(has(c.log, "Bad or missing step size in Options:"));
    EXPECT_FALSE(has(c.log, "Missing skeleton in Files:"));
    EXPECT_FALSE(has(c.log, "Missing cross_sections in Files:"));
    EXPECT_FALSE(has(c.log, "Missing file "));
  }
  // Neither path: both reported, the step size too when absent.
  const Creation c = create("no_paths", control_of("step_out", "g", "generate_tabular_values\t1\n"));
  EXPECT_LT(c.log.find("Missing skeleton in Files:"), c.log.find("Missing cross_sections in Files:"));
  EXPECT_LT(c.log.find("Missing cross_sections in Files:"), c.log.find("Bad or missing step size in Options:"));
}

// The arguments the geometry step received, in the creator's order.
std::vector<std::string>& sections_file_calls() {
  static std::vector<std::string> calls;
  return calls;
}
void record_sections_file(std::string_view output, std::string_view generic,
                          std::string_view sections, std::string_view skeleton, double& step,
                          double& delta, int32_t& relations, double& dz_min, double& walls) {
  std::ostringstream s;
  s << output << "|" << generic << "|" << sections << "|" << skeleton << "|" << step << "|"
    << delta << "|" << relations << "|" << dz_min << "|" << walls;
  sections_file_calls().push_back(s.str());
}

// With both files there and a usable output directory, the geometry step gets the output
// directory, the generic name, the section file, the skeleton and the five options in that
// order; without an installed cross-section set it is reported in a stop block. The help
// files come either way.
TEST(SimulationCreator, BothInputFilesPresentReachTheGeometryStepAndTheHelpStillComes) {
  test::write_file("axis.vec", "0\n");
  test::write_file("sections.sxy", "0\n");
  const std::string control =
      control_of("geometry_out", "river", "generate_tabular_values\t1\nexample_files\t1\n",
                 "curvi_Stepsize\t50.\ncurvi_delta\t2.5\nnb_rel_tv\t3\ndz_min\t0.1d0\n"
                 "vertical_walls\t4.d0\n",
                 "skeleton\taxis.vec\ncross_sections\tsections.sxy\n");
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed);
    sections_file_calls().clear();
    install_creator_sections_file(installed ? &record_sections_file : nullptr);
    const Creation c = create("geometry", control);
    install_creator_sections_file(nullptr);
    EXPECT_TRUE(has(c.log, "Computation of tabular values and vecz")) << c.log;
    const std::string missing = block(
        "stop", "The cross sections of the model geometry are not installed in this library");
    EXPECT_EQ(has(c.log, missing), !installed) << c.log;
    const std::vector<std::string> expected =
        installed ? std::vector<std::string>{"geometry_out|river|sections.sxy|axis.vec|50|2.5|3|"
                                             "0.1|4"}
                  : std::vector<std::string>{};
    EXPECT_EQ(sections_file_calls(), expected);
    EXPECT_TRUE(fs::exists("geometry_out/helpme/river.help"));
  }
  // A missing file or an unusable output directory never reaches it.
  sections_file_calls().clear();
  install_creator_sections_file(&record_sections_file);
  fs::remove("sections.sxy");
  const Creation c = create("geometry_missing", control);
  install_creator_sections_file(nullptr);
  EXPECT_TRUE(has(c.log, block("stop", "Missing file sections.sxy"))) << c.log;
  EXPECT_TRUE(sections_file_calls().empty());
}

// A step size that is not finite and a relation count other than 3 or 4 (0, an absent key,
// stands for 4) never reach the geometry step: the warning block, and a line naming the key,
// the value and the control file.
TEST(SimulationCreator, OptionsTheGeometryCannotTakeNeverReachIt) {
  test::write_file("axis.vec", "0\n");
  test::write_file("sections.sxy", "0\n");
  const std::pair<std::string, std::string> cases[] = {
      {"curvi_Stepsize\tinf\nnb_rel_tv\t4\n", "Bad or missing step size in Options:"},
      {"curvi_Stepsize\t50.\nnb_rel_tv\t2\n", "Bad nb_rel_tv in Options: 2 in "},
      {"curvi_Stepsize\t50.\nnb_rel_tv\t-1\n", "Bad nb_rel_tv in Options: -1 in "},
      {"curvi_Stepsize\t50.\nnb_rel_tv\t5\n", "Bad nb_rel_tv in Options: 5 in "},
  };
  int k = 0;
  install_creator_sections_file(&record_sections_file);
  for (const auto& [options, said] : cases) {
    SCOPED_TRACE(options);
    sections_file_calls().clear();
    const Creation c = create("options" + std::to_string(++k),
                              control_of("options_out", "g", "generate_tabular_values\t1\n", options,
                                         "skeleton\taxis.vec\ncross_sections\tsections.sxy\n"));
    EXPECT_TRUE(has(c.log, block("warning", "Error in computation of tabular values and vecz"))) << c.log;
    EXPECT_TRUE(has(c.log, said)) << c.log;
    if (said.rfind("Bad nb_rel_tv", 0) == 0) {
      EXPECT_TRUE(has(c.log, said + (c.work / "create_simul.txt").string() +
                                 ", where 3 (h-s-p) or 4 (h-s-p-w) relations are tabulated"))
          << c.log;
    }
    EXPECT_TRUE(sections_file_calls().empty());
  }
  sections_file_calls().clear();
  create("options_absent", control_of("options_out", "g", "generate_tabular_values\t1\n", "curvi_Stepsize\t50.\n",
                                      "skeleton\taxis.vec\ncross_sections\tsections.sxy\n"));
  install_creator_sections_file(nullptr);
  EXPECT_EQ(sections_file_calls().size(), 1u);
}

TEST(SimulationCreator, ExistingNestedAndUnnamedOutputs) {
  // Nested parents made; then the same folder again: it exists and is written over.
  const std::string control = control_of("deep/er/out", "", "example_files\t1\n");
  Creation c = create("nested", control);
  EXPECT_TRUE(has(c.log, "Creation of the output_directory")) << c.log;
  // An empty generic name: the files are named after the extension alone.
  for (const std::string& name : help_files("")) EXPECT_TRUE(fs::exists(fs::path("deep/er/out/helpme") / name)) << name;
  test::write_file("deep/er/out/helpme/.cl.help", "old");
  c = create("nested", control);
  EXPECT_TRUE(has(c.log, "The output_directory already exists")) << c.log;
  EXPECT_NE(read_file("deep/er/out/helpme/.cl.help"), "old");
}

}  // namespace
}  // namespace nolt
