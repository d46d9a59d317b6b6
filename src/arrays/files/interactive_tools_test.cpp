// The xyz import and resampling dialogues driven by scripts of answers: the prompts they show,
// the files they write, and the end of input at every question.

#include "arrays/files/interactive_tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

using TOOL = std::function<void(std::istream&)>;

std::string run(const TOOL& tool, const std::string& script) {
  std::istringstream input(script);
  ConsoleCapture cap;
  tool(input);
  return cap.text();
}

// Values of an array file, row by row from the south.
struct GRID {
  HEADER_NOLT_ARRAY header;
  std::vector<float> cells;
};

GRID read_grid(const std::string& name) {
  NOLT_REAL_2D a;
  a.read_array(name);
  GRID g;
  g.header = a.get_header();
  for (int32_t j = 1; j <= a.nby; ++j)
    for (int32_t i = 1; i <= a.nbx; ++i) g.cells.push_back(a.values(i, j));
  return g;
}

void expect_header(const HEADER_NOLT_ARRAY& h, int32_t nbx, int32_t nby, double dx, double dy,
                   double origx, double origy) {
  EXPECT_EQ(h.nbx, nbx);
  EXPECT_EQ(h.nby, nby);
  EXPECT_EQ(h.dx, dx);
  EXPECT_EQ(h.dy, dy);
  EXPECT_EQ(h.origx, origx);
  EXPECT_EQ(h.origy, origy);
  EXPECT_EQ(h.translx, 0.0);
  EXPECT_EQ(h.transly, 0.0);
}

std::vector<std::string> script_lines(const std::string& script) {
  std::vector<std::string> lines;
  std::istringstream in(script);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The script cut after each of its lines: what the tool shows is the start of what the whole
// script shows, and a file exists only once its task is complete: its "File : " line shown,
// or, for an output that no such line announces, never before the whole dialogue is done.
void expect_end_of_input_at_each_question(const TOOL& tool, const std::string& script,
                                          const std::vector<std::string>& outputs) {
  for (const std::string& o : outputs) fs::remove(o);
  const std::string full = run(tool, script);
  const std::vector<std::string> lines = script_lines(script);
  for (size_t k = 0; k < lines.size(); ++k) {
    for (const std::string& o : outputs) {
      fs::remove(o);
      fs::remove(o + ".txt");
    }
    std::string cut;
    for (size_t l = 0; l < k; ++l) cut += lines[l] + "\n";
    SCOPED_TRACE("input ends after " + std::to_string(k) + " lines");
    const std::string shown = run(tool, cut);
    EXPECT_EQ(full.compare(0, shown.size(), shown), 0) << shown;
    for (const std::string& o : outputs) {
      const bool announced = shown.find(" File : " + o + "\n") != std::string::npos;
      EXPECT_EQ(fs::exists(o), announced) << o;
    }
  }
}

// ---- xyz import --------------------------------------------------------------------------------

// The lattice of step 2 from (1, 1), 4 x 3 points, z = 10 j + i at lattice point (i, j); the
// point (1, 1) comes again last with z 21.
void write_lattice() {
  std::string text;
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 4; ++i)
      text += std::to_string(2 * i - 1) + " " + std::to_string(2 * j - 1) + " " +
              std::to_string(10 * j + i) + "\n";
  text += "1 1 21\n";
  test::write_file("pts.xyz", text);
}

const char* const lattice_report =
    " dx:  2\n dy:  2\n origx:  0\n origy:  0\n endx:  8\n endy:  6\n"
    " nbx:            4\n nby:            3\n\n";

const char* const operator_menu =
    " operator to apply? (default = last value in cell)\n"
    " last value =           20\n average =            1\n maximum =            4\n"
    " minimum =            3\n\n";

TEST(XyzImportTool, ImportAllAsksForANameAndAListedOperator) {
  write_lattice();
  const TOOL tool = [](std::istream& in) { import_xyz_file_interactive(std::nullopt, in); };
  // "2" is no operator and the empty line is skipped: the average is chosen by "1".
  const std::string script = "'pts.xyz'\n1\n2\n\n1\n";
  const std::string shown = run(tool, script);
  EXPECT_EQ(shown, std::string(" Filename with full or relative path\n"
                               " example : ..\\myfile.xyz or p:\\contrats\\test.xyz\n"
                               "\n Searching data properties...\n\n") +
                       lattice_report + " Import all? (1=yes - 0 = no)\n" + operator_menu +
                       " Which one?\n Which one?\n  import -- Waiting please...\n");
  const GRID g = read_grid("pts.xyz.bin");
  expect_header(g.header, 4, 3, 2, 2, 0, 0);
  EXPECT_EQ(g.cells, (std::vector<float>{16, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}));
  expect_end_of_input_at_each_question(tool, script, {"pts.xyz.bin"});
}

TEST(XyzImportTool, TasksCutWindowsWithOrWithoutAnIntermediateArray) {
  write_lattice();
  const TOOL tool = [](std::istream& in) { import_xyz_file_interactive("pts.xyz", in); };
  const std::string script =
      "0\n"
      // Task 1: the data cells; an end of x before the origin is refused, "y" is no "1".
      "2\n2\n0\n0\n0\n-1\n8\n3\ny\n"
      "2\n2\n0\n0\n4\n3\n1\n"
      "20\n1\n1\n"
      // Task 2: cells of 4 through the intermediate array of cells of 2 (means of the last
      // values of each 2 x 2 block).
      "4\n4\n0\n0\n2\n1\n1\n20\n1\n1\n"
      // Task 3: the same cells without it (the last point of each cell of 4).
      "4\n4\n0\n0\n2\n1\n1\n20\n0\n0\n";
  const std::string shown = run(tool, script);
  const std::string window_1 =
      "\n dx?\n dy?\n origx?\n origy?\n nbx? (0 if you prefer endx)\n endx?\n Try again...\n"
      " endx?\n nby? (0 if you prefer endy)\n\n" +
      std::string(lattice_report) + " OK? (1=yes - 0 = no)\n";
  EXPECT_EQ(shown.find(window_1), shown.find(lattice_report) + std::string(lattice_report).size() +
                                      std::string(" Import all? (1=yes - 0 = no)\n").size());
  const std::string task_end =
      " Compute intermediate array? (1=yes - 0=no) - Choose NO if unstructured data\n"
      "  import -- Waiting please...\n File : pts.xyz_3.bin\n\n New task? (1=yes - 0 = no)\n";
  EXPECT_EQ(shown.substr(shown.size() - task_end.size()), task_end);

  const GRID t1 = read_grid("pts.xyz_1.bin");
  expect_header(t1.header, 4, 3, 2, 2, 0, 0);
  EXPECT_EQ(t1.cells, (std::vector<float>{21, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}));
  const GRID t2 = read_grid("pts.xyz_2.bin");
  expect_header(t2.header, 2, 1, 4, 4, 0, 0);
  EXPECT_EQ(t2.cells, (std::vector<float>{19, 18.5}));
  const GRID t3 = read_grid("pts.xyz_3.bin");
  expect_header(t3.header, 2, 1, 4, 4, 0, 0);
  EXPECT_EQ(t3.cells, (std::vector<float>{21, 24}));
  EXPECT_FALSE(fs::exists("pts.xyz.bin"));

  expect_end_of_input_at_each_question(tool, script,
                                       {"pts.xyz_1.bin", "pts.xyz_2.bin", "pts.xyz_3.bin"});
}

// Cells of 1 over a lattice of step 2: the intermediate array at the data spacing covers the
// whole window, so the window's last column and row take the data cells under them instead of
// zeros (3 x 1/2 cells of 2 are two of them, not one).
TEST(XyzImportTool, IntermediateArrayCoversTheWholeWindow) {
  write_lattice();
  const TOOL tool = [](std::istream& in) { import_xyz_file_interactive("pts.xyz", in); };
  run(tool, "0\n1\n1\n0\n0\n3\n3\n1\n20\n1\n0\n");
  const GRID g = read_grid("pts.xyz_1.bin");
  expect_header(g.header, 3, 3, 1, 1, 0, 0);
  EXPECT_EQ(g.cells, (std::vector<float>{21, 21, 12, 21, 21, 12, 21, 21, 22}));
}

TEST(XyzImport, AsksBeforeHugeGrids) {
  // Three scattered points 300 m x 200 m apart, one of them 1 cm from another: the lattice
  // step taken is 0.01 m, a grid of 30001 x 20001 cells (2.4 GB).
  test::write_file("scattered.xyz", "0 0 1\n300 200 2\n0.01 0.01 3\n");
  const TOOL tool = [](std::istream& in) { import_xyz_file_interactive("scattered.xyz", in); };
  const std::string question =
      " The grid has 30001 x 20001 cells (2289 MB) -- dx 0.01, dy 0.01\n"
      " Write it anyway? (1=yes - 0 = no)\n";
  struct Case {
    const char* what;
    std::string script;
  };
  const Case refused[] = {
      {"import all, answered no", "1\n20\n0\n"},
      {"import all, any answer but 1", "1\n20\ny\n"},
      {"import all, end of input at the question", "1\n20\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const std::string shown = run(tool, c.script);
    EXPECT_NE(shown.find(question), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Waiting please"), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists("scattered.xyz.bin"));
  }
  {
    SCOPED_TRACE("a task window of more than 10^8 cells asks too");
    const std::string shown = run(tool, "0\n0.01\n0.01\n0\n0\n30001\n20001\n1\n20\n0\n0\n");
    EXPECT_NE(shown.find(question), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists("scattered.xyz_1.bin"));
  }
  {
    SCOPED_TRACE("a grid of 10^8 cells or fewer is not asked about");
    write_lattice();
    const std::string shown = run([](std::istream& in) { import_xyz_file_interactive("pts.xyz", in); },
                                  "1\n20\n");
    EXPECT_EQ(shown.find("Write it anyway?"), std::string::npos);
    EXPECT_TRUE(fs::exists("pts.xyz.bin"));
  }
}

TEST(InteractiveTools, AMissingFileEndsTheToolWithoutAWord) {
  EXPECT_EQ(run([](std::istream& in) { import_xyz_file_interactive("none.xyz", in); }, "1\n20\n"),
            "");
  EXPECT_EQ(run([](std::istream& in) { import_xyz_file_interactive("", in); }, "1\n20\n"), "");
  EXPECT_EQ(run([](std::istream& in) { resize_array_file_interactive("none.bin", in); }, "1\n"),
            "");
  EXPECT_TRUE(fs::is_empty(test::temp_dir()));
}

// ---- resampling
// ----------------------------------------------------------------------------------

// 100 x 50 cells of 1 at (0, 0), translation (1000, 2000); cell (i, j) holds i + 1000 j.
void write_dem() {
  NOLT_REAL_2D a;
  a.init_header_values(1, 100, 50, 1.0, 1.0, 0.0, 0.0, 1000.0, 2000.0);
  a.allocate();
  for (int32_t j = 1; j <= 50; ++j)
    for (int32_t i = 1; i <= 100; ++i) a.values(i, j) = static_cast<float>(i + 1000 * j);
  a.write_array_within_size("dem.bin");
}

float dem(double i, double j) { return static_cast<float>(i + 1000 * j); }

TEST(ResizeTool, WholeArrayAtNewCellSizesInWorldCoordinates) {
  write_dem();
  const TOOL tool = [](std::istream& in) { resize_array_file_interactive("dem.bin", in); };
  struct Case {
    const char* size;
    int32_t nbx, nby;
    // Value of new cell (i, j): the mean of the old cells under it, or the old cell above it.
    std::function<float(int32_t, int32_t)> value;
  };
  const Case cases[] = {
      {"2", 50, 25, [](int32_t i, int32_t j) { return dem(2 * i - 0.5, 2 * j - 0.5); }},
      {"0.5", 200, 100, [](int32_t i, int32_t j) { return dem((i + 1) / 2, (j + 1) / 2); }},
      // Whole cells only: 100 / 3 and 50 / 3 truncated. (Where the groups of cells of 3 begin
      // follows the alignment of the included area on world multiples of the cell size, which
      // a translation of 1000 does not meet: only the grid is checked here.)
      {"3", 33, 16, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    run(tool, std::string("1\n1\n") + c.size + "\n" + c.size + "\n1\n");
    const GRID g = read_grid("dem.bin_resize.bin");
    const double d = std::stod(c.size);
    expect_header(g.header, c.nbx, c.nby, d, d, 1000, 2000);
    if (!c.value) continue;
    std::vector<float> expected;
    for (int32_t j = 1; j <= c.nby; ++j)
      for (int32_t i = 1; i <= c.nbx; ++i) expected.push_back(c.value(i, j));
    EXPECT_EQ(g.cells, expected);
  }
}

// New cells so small that the array's extent holds more of them along x or y than a signed
// 32-bit count stop, naming the file, the cell sizes and the counts, and write nothing.
TEST(ResizeTool, CellsBeyondA32BitCountStop) {
  write_dem();
  const TOOL tool = [](std::istream& in) { resize_array_file_interactive("dem.bin", in); };
  for (const char* sizes : {"1e-9\n1e-9\n", "3-15\n3-15\n", "1\n1e-12\n"}) {
    SCOPED_TRACE(sizes);
    try {
      run(tool, std::string("1\n1\n") + sizes + "1\n");
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find("Resampling dem.bin onto cells of "), std::string::npos)
          << s.message();
      EXPECT_NE(s.message().find("beyond a signed 32-bit count"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists("dem.bin_resize.bin"));
  }
}

// Cell sizes or windows whose counts each fit 32 bits but make more cells than a grid may have
// (more than 2^31 - 1, or more bytes than the machine holds) stop before any storage is made
// for them, naming the file and the counts or the cell sizes, and write nothing.
TEST(ResizeTool, GridsOfMoreCellsThanAGridMayHaveStop) {
  write_dem();
  const TOOL tool = [](std::istream& in) { resize_array_file_interactive("dem.bin", in); };
  struct Case {
    const char* what;
    std::string script;
    const char* message;
    const char* output;
  };
  const Case cases[] = {
      {"whole array at cells of 1 mm (10^5 x 5 10^4)", "1\n1\n0.001\n0.001\n1\n",
       "Resampling dem.bin onto cells of 1.0000000000000000E-03 x 1.0000000000000000E-03: its "
       "extent 1.0000000000000000E+02 x 5.0000000000000000E+01: its 100000 x 50000 cells",
       "dem.bin_resize.bin"},
      {"whole array at cells of 2 mm x 1 mm", "1\n1\n0.002\n0.001\n1\n",
       "its 50000 x 50000 cells", "dem.bin_resize.bin"},
      {"task window of the file's cells, 2^31 - 1 x 2", "0\n1\n1\n0\n0\n2147483647\n2\n1\n",
       "The values of the array dem.bin (nbx = 2147483647, nby = 2)", "dem.bin_1.bin"},
      {"task window of the file's cells, 65536 x 65536", "0\n1\n1\n0\n0\n65536\n65536\n1\n",
       "The values of the array dem.bin (nbx = 65536, nby = 65536)", "dem.bin_1.bin"},
      {"task window of cells of 2 read through 200000 x 200000 cells of 1",
       "0\n2\n2\n0\n0\n100000\n100000\n1\n",
       "read through cells of 1.0000000000000000E+00 x 1.0000000000000000E+00: its 200000 x "
       "200000 cells",
       "dem.bin_1.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      run(tool, c.script);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
      EXPECT_NE(s.message().find(": nothing is allocated"), std::string::npos) << s.message();
    }
    EXPECT_FALSE(fs::exists(c.output));
  }
}

TEST(ResizeTool, CellSizesAreAskedUntilAcceptedAndNothingToDoGoesOn) {
  write_dem();
  const TOOL tool = [](std::istream& in) { resize_array_file_interactive("  ", in); };
  const std::string script = "dem.bin\n1\n0\n-1\n2\n2\n\n2\n3\n3\n1\n";
  const std::string shown = run(tool, script);
  EXPECT_EQ(shown,
            " Filename with full or relative path\n"
            " example : ..\\myfile.bin or p:\\contrats\\test.flt\n"
            "\n Searching data properties...\n\n"
            " dx:  1\n dy:  1\n origx:  0\n origy:  0\n endx:  100\n endy:  50\n"
            " nbx:          100\n nby:           50\n\n"
            " Import all? (1=yes - 0 = no)\n"
            " change spatial resolution ? (1=yes - 0 = no)\n"
            " Nothing to do -- Retry!\n"
            " New dx? \n Try again...\n New dx? \n New dy? \n\n dx:  2\n dy:  2\n"
            " ok? (1=yes - 0 = no)\n"
            " New dx? \n New dy? \n\n dx:  3\n dy:  3\n ok? (1=yes - 0 = no)\n"
            "  import -- Waiting please...\n");
  EXPECT_EQ(read_grid("dem.bin_resize.bin").header.nbx, 33);
  expect_end_of_input_at_each_question(tool, script, {"dem.bin_resize.bin"});
}

TEST(ResizeTool, TasksCutTheFileOrResampleAWindowOfIt) {
  write_dem();
  const TOOL tool = [](std::istream& in) { resize_array_file_interactive("dem.bin", in); };
  const std::string script =
      "0\n"
      // The file's own cells, reaching past its last column and row.
      "1\n1\n95\n46\n10\n6\n1\n1\n"
      // Cells of 2: 20 x 4 cells of the file read at (10, 6), 10 x 2 means written.
      "2\n2\n10\n6\n10\n2\n1\n0\n";
  const std::string shown = run(tool, script);
  EXPECT_NE(shown.find(" File : dem.bin_1.bin\n\n New task? (1=yes - 0 = no)\n"),
            std::string::npos);
  EXPECT_EQ(shown.find("Compute intermediate"), std::string::npos);
  EXPECT_EQ(shown.find("operator"), std::string::npos);

  const GRID t1 = read_grid("dem.bin_1.bin");
  expect_header(t1.header, 10, 6, 1, 1, 95, 46);
  std::vector<float> expected;
  for (int32_t j = 47; j <= 52; ++j)
    for (int32_t i = 96; i <= 105; ++i) expected.push_back(i <= 100 && j <= 50 ? dem(i, j) : 0);
  EXPECT_EQ(t1.cells, expected);

  const GRID t2 = read_grid("dem.bin_2.bin");
  expect_header(t2.header, 10, 2, 2, 2, 10, 6);
  expected.clear();
  for (int32_t j = 1; j <= 2; ++j)
    for (int32_t i = 1; i <= 10; ++i) expected.push_back(dem(10 + 2 * i - 0.5, 6 + 2 * j - 0.5));
  EXPECT_EQ(t2.cells, expected);

  expect_end_of_input_at_each_question(tool, script, {"dem.bin_1.bin", "dem.bin_2.bin"});
}

TEST(ResizeTool, AWindowOfCellsSmallerThanTheFileCellsTakesTheCellsUnderIt) {
  // Cells of 0.5 from (10.2, 6.2), off the file's cell edges: the file's cells of 1 read for
  // them cover the whole window, also where it is narrower than one of them.
  write_dem();
  const TOOL tool = [](std::istream& in) { resize_array_file_interactive("dem.bin", in); };
  struct Case {
    const char* window;  // nbx, nby
    int32_t nbx, nby;
    std::vector<float> cells;
  };
  const Case cases[] = {
      {"1\n1\n", 1, 1, {dem(11, 7)}},
      // The third cell lies in file cell 12, beyond the first whole cell of the file read.
      {"3\n1\n", 3, 1, {dem(11, 7), dem(11, 7), dem(12, 7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    fs::remove("dem.bin_1.bin");
    run(tool, std::string("0\n0.5\n0.5\n10.2\n6.2\n") + c.window + "1\n0\n");
    const GRID t = read_grid("dem.bin_1.bin");
    expect_header(t.header, c.nbx, c.nby, 0.5, 0.5, 10.2, 6.2);
    EXPECT_EQ(t.cells, c.cells);
  }
}

TEST(ResizeTool, OutputsOfAnEhdrFileKeepItsExtensionInTheirNames) {
  // 4 x 4 cells of 1 at (0, 0) in the ".flt" form (rows north first); cell (i, j) = 10 j + i.
  NOLT_REAL_2D a;
  a.init_header_values(1, 4, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a.allocate();
  for (int32_t j = 1; j <= 4; ++j)
    for (int32_t i = 1; i <= 4; ++i) a.values(i, j) = static_cast<float>(10 * j + i);
  a.write_array_within_size("test.flt");
  const TOOL tool = [](std::istream& in) { resize_array_file_interactive("test.flt", in); };

  const std::string shown = run(tool, "0\n1\n1\n0\n0\n2\n2\n1\n1\n1\n1\n2\n2\n2\n2\n1\n0\n");
  EXPECT_NE(shown.find(" File : test.flt_2.bin\n"), std::string::npos);
  EXPECT_EQ(read_grid("test.flt_1.bin").cells, (std::vector<float>{11, 12, 21, 22}));
  EXPECT_EQ(read_grid("test.flt_2.bin").cells, (std::vector<float>{33, 34, 43, 44}));

  run(tool, "1\n1\n2\n2\n1\n");
  const GRID r = read_grid("test.flt_resize.bin");
  expect_header(r.header, 2, 2, 2, 2, 0, 0);
  EXPECT_EQ(r.cells, (std::vector<float>{16.5, 18.5, 36.5, 38.5}));
}

TEST(ResizeTool, HolesOfTheFileStayHolesInBothRoads) {
  // The same 4 x 4 ".flt" with the no-data value -9999 over its south-west 2 x 2 cells: at
  // cells of 2, the cell over them is no-data whether a window or the whole file is resampled,
  // and the ".bin" written carries the value, so that it reads back as no-data.
  NOLT_REAL_2D a;
  a.init_header_values(1, 4, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a.allocate();
  for (int32_t j = 1; j <= 4; ++j)
    for (int32_t i = 1; i <= 4; ++i) a.values(i, j) = static_cast<float>(10 * j + i);
  a.nullvalue = -9999.0f;
  for (int32_t j = 1; j <= 2; ++j)
    for (int32_t i = 1; i <= 2; ++i) a.values(i, j) = -9999.0f;
  a.write_array_within_size("holes.flt");
  const TOOL tool = [](std::istream& in) { resize_array_file_interactive("holes.flt", in); };
  struct Case {
    const char* road;
    const char* script;
    const char* output;
  };
  const Case cases[] = {{"a window at cells of 2", "0\n2\n2\n0\n0\n2\n2\n1\n0\n", "holes.flt_1.bin"},
                        {"the whole file at cells of 2", "1\n1\n2\n2\n1\n", "holes.flt_resize.bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    run(tool, c.script);
    NOLT_REAL_2D r;
    r.read_array(c.output);
    EXPECT_EQ(r.nullvalue, -9999.0f);
    EXPECT_EQ(read_grid(c.output).cells, (std::vector<float>{-9999, 18.5, 36.5, 38.5}));
    EXPECT_TRUE(test::read_file(std::string(c.output) + ".txt").ends_with("\nNullValue : -9999\n"));
  }
}

}  // namespace
}  // namespace nolt
