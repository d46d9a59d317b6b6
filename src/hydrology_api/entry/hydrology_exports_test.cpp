// The entry points of NoltHydrology called as a host calls them: the path rules of the
// simulation names, the default files, and the initialisation's closing line.

#include "hydrology_api/entry/hydrology_exports.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "small_basin.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

struct PATHS {
  std::string directory, base, output_directory, output_base;
  bool operator==(const PATHS&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PATHS& p) {
  return os << "[" << p.directory << "|" << p.base << "|" << p.output_directory << "|"
            << p.output_base << "]";
}

PATHS named(const char* d, int32_t nd, const char* g, int32_t ng, const char* od, int32_t nod,
            const char* on, int32_t non) {
  set_directory_filename(d, g, od, on, nd, ng, nod, non);
  const DISTRIBUTED_HYDRO_MODEL& m = library_model();
  return {m.directory, m.simulation_path, m.output_directory, m.output_path};
}

TEST(HydrologyLibraryExports, SimulationNamesFollowThePathRules) {
  struct CASE {
    const char* what;
    const char *d, *g, *od, *on;
    int32_t nd, ng, nod, non;
    PATHS expected;
  };
  const std::string padded = "/run/a     ";
  const CASE cases[] = {
      {"all lengths 0, no texts", nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0,
       {"", "simul_tmp", "", "simul_tmp"}},
      {"negative lengths read nothing", "/x", "y", "/z", "w", -1, -5, -2, -9,
       {"", "simul_tmp", "", "simul_tmp"}},
      {"a directory gets its separator", "/run/a", "case", "/out", "res", 6, 4, 4, 3,
       {"/run/a/", "/run/a/case", "/out/", "/out/res"}},
      {"a blank output pair: the generic name alone", "/run/a/", "case", "", "", 7, 4, 0, 0,
       {"/run/a/", "/run/a/case", "", "case"}},
      {"an output directory without a name takes the generic name", "/run/a", "case", "/out",
       "  ", 6, 4, 4, 2, {"/run/a/", "/run/a/case", "/out/", "/out/case"}},
      {"a padded buffer is the bare text", padded.c_str(), "case  ", "", "", 11, 6, 0, 0,
       {"/run/a/", "/run/a/case", "", "case"}},
      {"texts not ended by a zero are read to their length", "/run/abcdef", "casexyz", "/outq",
       "resq", 6, 4, 4, 3, {"/run/a/", "/run/a/case", "/out/", "/out/res"}},
      {"a counted terminating zero ends the text", "/run/a", "case", "/out", "res", 7, 5, 5, 4,
       {"/run/a/", "/run/a/case", "/out/", "/out/res"}},
      // The cleaning runs once: a quote that a tab hid is kept in the base path as in the
      // directory, so that both name the same folder.
      {"each text is cleaned once", "\t'/run/a", "\t\"case", "\t'/out", "\t\"res", 8, 6, 6, 5,
       {"'/run/a/", "'/run/a/\"case", "'/out/", "'/out/\"res"}},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(named(c.d, c.nd, c.g, c.ng, c.od, c.nod, c.on, c.non), c.expected) << c.what;
  }
}

TEST(HydrologyLibraryExports, LongTextsAreCutAndASecondCallChangesThePathsOnly) {
  const std::string long_directory = "/" + std::string(299, 'd');
  set_directory_filename(long_directory.c_str(), "case", "", "", 300, 4, 0, 0);
  DISTRIBUTED_HYDRO_MODEL& m = library_model();
  EXPECT_EQ(m.directory, long_directory.substr(0, 255));
  EXPECT_EQ(m.simulation_path.size(), 255u);
  // A name is cleaned before the cut: leading blanks or quotes do not shorten it.
  const std::string blank_led = std::string(40, ' ') + std::string(250, 'g');
  const std::string quoted = "\"" + std::string(255, 'q') + "\"";
  set_directory_filename("", blank_led.c_str(), "", quoted.c_str(), 0, 290, 0, 257);
  EXPECT_EQ(m.simulation_path, std::string(250, 'g'));
  EXPECT_EQ(m.output_path, std::string(255, 'q'));
  // A cut that ends on a blank keeps no trailing blank: the base path is not "name " + suffix.
  const std::string blank_at_cut = "/" + std::string(253, 'd') + " x";
  set_directory_filename(blank_at_cut.c_str(), "case", blank_at_cut.c_str(), "res", 256, 4, 256,
                         3);
  EXPECT_EQ(m.directory, "/" + std::string(253, 'd'));
  EXPECT_EQ(m.simulation_path, "/" + std::string(253, 'd'));
  EXPECT_EQ(m.output_directory, "/" + std::string(253, 'd'));
  EXPECT_EQ(m.output_path, "/" + std::string(253, 'd'));
  m.space_step = 7.0;
  m.hydrological_model_type = 4;
  set_directory_filename("/b", "other", "/o", "x", 2, 5, 2, 1);
  EXPECT_EQ(m.directory, "/b/");
  EXPECT_EQ(m.simulation_path, "/b/other");
  EXPECT_EQ(m.output_path, "/o/x");
  EXPECT_EQ(m.space_step, 7.0);
  EXPECT_EQ(m.hydrological_model_type, 4);
}

TEST(HydrologyLibraryExports, DefaultFilesLieInTheNamedDirectory) {
  const LibraryVariant saved = library_variant();
  set_library_variant(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  const std::string dir = test::temp_dir().string();
  set_directory_filename(dir.c_str(), "case", "", "", static_cast<int32_t>(dir.size()), 4, 0, 0);
  write_default_parameters();
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "Main_model.param.default"));
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "Characteristic_maps" /
                                      "Drainage_basin.param.default"));
  EXPECT_EQ(library_model().space_step, 250.0);
  set_library_variant(saved);
}

// The small basin of the hydrology tests, initialised through the export up to its
// preprocessing ("Quit immediatly after" 1): the closing line ends the output, once.
TEST(HydrologyLibraryExports, TheInitialisationEndsWithItsClosingLineOnce) {
  const LibraryVariant saved = library_variant();
  set_library_variant(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  const std::filesystem::path dir = test::temp_dir() / "model";
  test::small_basin::write_model_folder(
      dir, " Preprocessing :\nQuit immediatly after\t1\nDelimiting subbasin\t1\nCropping topo\t0\n");
  const std::string name = dir.string() + "/";
  set_directory_filename(name.c_str(), "case", "", "", static_cast<int32_t>(name.size()), 4, 0, 0);
  init_hydrological_model();
  const std::string text = console.text();
  const std::string line = " We are outside the hydrological model initialization subroutine.\n";
  ASSERT_GE(text.size(), line.size());
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
  EXPECT_EQ(text.find(line), text.size() - line.size());
  set_library_variant(saved);
}

}  // namespace
}  // namespace nolt
