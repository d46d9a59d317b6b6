// Our foreign files checked with the real GDAL readers, and files that gdal_translate made from
// our data read back.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"

extern char** environ;

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Standard output of a program run with an argument vector (no shell).
std::string output_of(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (started == 0) {
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  return out;
}

// The line of gdalinfo's report that begins with `key`.
std::string info_line(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return line;
  }
  return "(no line " + key + ")";
}

double value_at(const std::string& file, int column, int line) {
  const std::string v = output_of("gdallocationinfo",
                                  {"-valonly", file, std::to_string(column), std::to_string(line)});
  return v.empty() ? -1e30 : std::stod(v);
}

// 4 x 3 cells of 2.5 at (100, 200) (translation (1000, 2000)); cell (i, j) holds 10 j + i + 0.25.
NOLT_REAL_2D sample_grid() {
  NOLT_REAL_2D a;
  a.init_header_values(1, 4, 3, 2.5, 2.5, 100.0, 200.0, 1000.0, 2000.0);
  a.allocate();
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t i = 1; i <= 4; ++i) a.values(i, j) = static_cast<float>(10 * j + i) + 0.25f;
  return a;
}

class GdalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!program_available("gdal_translate") || !program_available("gdalinfo")) {
      GTEST_SKIP() << "GDAL programs not installed";
    }
  }
};

TEST_F(GdalFiles, GdalinfoReadsOurAsciiAndEhdrFiles) {
  NOLT_REAL_2D a = sample_grid();
  struct Case {
    const char* name;
    const char* driver;
    double origin_x;  // upper-left corner as GDAL reports it
    double origin_y;
  };
  // ESRI ASCII holds the local origin; the EHdr header written with the translation holds
  // world corners.
  const Case cases[] = {{"g.asc", "Driver: AAIGrid/", 100.0, 207.5},
                        {"g.flt", "Driver: EHdr/", 1100.0, 2207.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a.write_array_within_size(c.name, std::nullopt, std::nullopt, std::nullopt, true);
    const std::string info = output_of("gdalinfo", {c.name});
    EXPECT_EQ(info_line(info, "Driver:").rfind(c.driver, 0), 0u) << info;
    EXPECT_EQ(info_line(info, "Size is"), "Size is 4, 3");
    std::ostringstream origin;
    origin.precision(15);
    origin << std::fixed << "Origin = (" << c.origin_x << "," << c.origin_y << ")";
    EXPECT_EQ(info_line(info, "Origin ="), origin.str());
    EXPECT_EQ(info_line(info, "Pixel Size ="),
              "Pixel Size = (2.500000000000000,-2.500000000000000)");
    // gdallocationinfo counts pixels from the upper-left corner, from 0: line 0 is row j = 3.
    EXPECT_TRUE(test::close(value_at(c.name, 0, 0), 31.25, 0.0, 0.0));
    EXPECT_TRUE(test::close(value_at(c.name, 3, 0), 34.25, 0.0, 0.0));
    EXPECT_TRUE(test::close(value_at(c.name, 1, 2), 12.25, 0.0, 0.0));
  }
}

TEST_F(GdalFiles, FilesMadeByGdalTranslateFromOurDataReadBack) {
  NOLT_REAL_2D a = sample_grid();
  a.write_array_within_size("ours.flt");
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  // Distinct stems: an EHdr pair beside a ".tif" would be read before the GeoTIFF.
  const Case cases[] = {{"from_a.asc", {"-of", "AAIGrid"}},
                        {"from_b.flt", {"-of", "EHdr"}},
                        {"from_c.tif", {"-of", "GTiff"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    args.push_back("ours.flt");
    args.push_back(c.name);
    ASSERT_EQ(run_command("gdal_translate", args), 0);
    NOLT_REAL_2D b;
    b.read_array(c.name);
    EXPECT_EQ(b.nbx, 4);
    EXPECT_EQ(b.nby, 3);
    EXPECT_TRUE(test::close(b.origx, 100.0, 1e-9, 0.0));
    EXPECT_TRUE(test::close(b.origy, 200.0, 1e-9, 0.0));
    EXPECT_TRUE(test::close(b.dx, 2.5, 1e-12, 0.0));
    EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
  }
  // The GeoTIFF was read through its converted EHdr pair, which stays on disk.
  EXPECT_TRUE(fs::exists("from_c.tif_tmp.flt"));
}

TEST_F(GdalFiles, GeoTiffExportLeavesOnlyTheTiffAndReadsBack) {
  NOLT_REAL_2D a = sample_grid();
  a.nullvalue = -99.0f;
  // A user's EHdr pair and projection beside the GeoTIFF stay as they were.
  for (const char* own : {"x.flt", "x.hdr", "x.prj"}) test::write_file(own, own);
  a.write_array_within_size("x.tif");
  EXPECT_TRUE(fs::exists("x.tif"));
  for (const char* own : {"x.flt", "x.hdr", "x.prj"}) EXPECT_EQ(test::read_file(own), own);
  for (const char* gone : {"x.tif_tmp.flt", "x.tif_tmp.hdr", "x.tif_tmp.prj"})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  const std::string info = output_of("gdalinfo", {"x.tif"});
  EXPECT_EQ(info_line(info, "Driver:").rfind("Driver: GTiff/", 0), 0u) << info;
  EXPECT_EQ(info_line(info, "Size is"), "Size is 4, 3");
  EXPECT_EQ(info_line(info, "Origin ="), "Origin = (100.000000000000000,207.500000000000000)");
  EXPECT_NE(info.find("NoData Value=-99"), std::string::npos) << info;
  EXPECT_NE(info.find("31370"), std::string::npos) << info;
  EXPECT_NE(info.find("COMPRESSION=LZW"), std::string::npos) << info;
  // An EHdr pair beside a ".tif" is read before the GeoTIFF itself.
  for (const char* own : {"x.flt", "x.hdr", "x.prj"}) fs::remove(own);
  NOLT_REAL_2D b;
  b.read_array("x.tif");
  EXPECT_EQ(b.file_name, "x.tif_tmp.flt");
  EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
}

TEST_F(GdalFiles, NamesThatAShellOrAnOptionParserWouldMisreadPassUnchanged) {
  // Quotes, blanks and a leading dash reach gdal_translate as plain file names.
  NOLT_REAL_2D a = sample_grid();
  for (const char* name : {"-of GTiff.tif", "it's a \"quoted\" name.tif"}) {
    SCOPED_TRACE(name);
    a.write_array_within_size(name);
    ASSERT_TRUE(fs::exists(name));
    NOLT_REAL_2D b;
    b.read_array(name);
    EXPECT_EQ(b.file_name, std::string(name) + "_tmp.flt");
    EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
  }
}

TEST_F(GdalFiles, FailedConversionsStop) {
  // Without the converter on the search path neither direction can succeed.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  sample_grid().write_array_within_size("keep.flt");
  fs::copy_file("keep.flt", "y.tif_tmp.flt");  // an older converted pair must not be taken
  fs::copy_file("keep.hdr", "y.tif_tmp.hdr");
  test::write_file("y.tif", "not a tiff");
  setenv("PATH", "/nonexistent", 1);
  ConsoleCapture cap;
  NOLT_REAL_2D a = sample_grid();
  EXPECT_THROW(a.write_array_within_size("z.tif"), ProcessStop);
  NOLT_REAL_2D b;
  EXPECT_THROW(b.read_array("y.tif"), ProcessStop);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(cap.text(),
            " gdal_translate could not write the GeoTIFF file z.tif\n"
            " File not found -- Retry!\n");
  EXPECT_FALSE(fs::exists("z.flt"));
  EXPECT_FALSE(fs::exists("z.tif"));
}

}  // namespace
}  // namespace nolt
