#include <gtest/gtest.h>

#include "mesh/root/infiltration_zones.hpp"

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/transfer/data_files.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "fv2d/transfer/transfer_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using namespace transfer_test;

// A 3 x 2 block of unit cells at the origin, in a folder emptied of earlier cases, whose log
// is open: every array below lies on its grid, so each covered cell takes its array cell's
// value.
struct LoggedBlock : Block {
  explicit LoggedBlock(const std::string& name, int32_t coefficients = 4, int32_t unknowns = 6)
      : Block(name, 3, 2, 1.0, 1.0, 0.0, 0.0, coefficients, unknowns) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    b.output_path = b.simulation_path;
    b.open_simulation_log();
    b.verbose = false;
  }
  std::string file(const std::string& extension) const { return b.simulation_path + extension; }
  // A real array of nbx x nby unit cells at (ox, 0) written as the data file `name`.
  void write_real(const std::string& name, const std::function<float(int, int)>& f, int32_t nbx = 3,
                  int32_t nby = 2, double ox = 0.0) {
    real_array(grid(nbx, nby, 1.0, 1.0, ox, 0.0), f).write_array_within_size(name);
  }
  void write_integer(const std::string& name, const std::function<int32_t(int, int)>& f) {
    NOLT_INTEGER_2D a;
    a.init_from_header_integer_2d(grid(3, 2, 1.0, 1.0));
    for (int32_t j = 1; j <= 2; ++j)
      for (int32_t i = 1; i <= 3; ++i) a.values(i, j) = f(i, j);
    a.write_array_within_size(name);
  }
  void write_text(const std::string& name, const std::string& text) {
    test::write_file(name, text);
  }
  // The log's entries after its first line: (dated, message).
  std::vector<std::pair<bool, std::string>> log_entries() {
    b.close_simulation_logs();
    const std::string text = test::read_file(b.output_path + ".log");
    std::vector<std::pair<bool, std::string>> entries;
    size_t start = text.find('\n') + 1;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) {
        entries.emplace_back(false, line.substr(0, tab));
      } else {
        // date and time, seconds, message, two empty values
        const size_t a = line.find(',');
        const size_t m = line.find(',', a + 1) + 1;
        entries.emplace_back(true, line.substr(m, line.find(',', m) - m));
      }
    }
    return entries;
  }
  double coefficient(int32_t i, int32_t j, int32_t k) { return at(i, j).coefficients()(k); }
};

using Entries = std::vector<std::pair<bool, std::string>>;

void add_entry(Entries& e, const std::string& message) { e.emplace_back(true, message); }
void add_missing(Entries& e, const std::string& what) {
  e.emplace_back(false, ">>>> warning");
  e.emplace_back(false, "Missing file : " + what);
  e.emplace_back(false, "<<<< warning");
}

// The message of the stop that `run` ends with ("" when it does not stop).
std::string stop_message(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "";
}

// ---- the fixed sequence ----------------------------------------------------------------------

TEST(BlockDataFiles, WithoutAnyFileTheLogHoldsEveryStepInOrder) {
  for (const int8_t turbulence : {int8_t{0}, int8_t{4}}) {
    LoggedBlock k("no_files");
    k.b.turbulence_model = turbulence;
    k.b.verbose = turbulence == 4;  // the echo is checked once, with k-epsilon
    k.fill_unknown(1, 7.0);
    Entries expected;
    add_entry(expected, "Reading data from disk...");
    add_entry(expected, "Reading translation coordinates");
    add_missing(expected, ".trl");
    add_entry(expected, "Reading topography");
    add_missing(expected, "topography");
    add_entry(expected, "Reading initial waterdepth");
    add_missing(expected, "waterdepth");
    add_entry(expected, "Reading initial discharge X");
    add_missing(expected, "discharge X");
    add_entry(expected, "Reading initial discharge Y");
    add_missing(expected, "discharge Y");
    if (turbulence == 4) {
      add_entry(expected, "Reading initial k");
      add_missing(expected, "k");
      add_entry(expected, "Reading initial e");
      add_missing(expected, "e");
    }
    add_entry(expected, "Reading roughness coefficient");
    add_missing(expected, "roughness");
    add_entry(expected, "Reading infiltration index");
    add_missing(expected, "infiltration");
    add_entry(expected, "Reading infiltration index");  // the exfiltration step
    add_entry(expected, "Reading variable infilrtration");
    add_missing(expected, "variable infiltration");
    add_entry(expected, "Reading convergence borders");
    add_missing(expected, "convergence borders");
    add_entry(expected, "Reading convergence nodes");
    add_missing(expected, "convergence nodes");
    add_missing(expected, "concentration");
    add_entry(expected, "Reading diffusivity coefficient");
    add_missing(expected, "diffusivity");
    add_entry(expected, "Reading global granulometry");
    add_missing(expected, "global granulometry");
    add_entry(expected, "Reading global convergence");
    add_missing(expected, "global convergence");

    ConsoleCapture console;
    k.b.read_block_data_files();
    EXPECT_EQ(k.log_entries(), expected) << "turbulence model " << int(turbulence);
    std::string echo;
    if (k.b.verbose) {
      for (const auto& [dated, message] : expected) echo += " " + message + "\n";
    }
    EXPECT_EQ(console.text(), echo);
    EXPECT_EQ(k.all(1), std::vector<double>(6, 7.0));  // the cells keep their values
    EXPECT_FALSE(k.b.granulometry);
  }
}

TEST(BlockDataFiles, EachFileReachesItsQuantityInOrder) {
  struct Case {
    int8_t turbulence;
    bool with_roughness_file;  // else the roughness set before is scaled
  };
  for (const Case c : {Case{0, true}, Case{4, false}}) {
    LoggedBlock k("fixed_sequence");
    k.b.turbulence_model = c.turbulence;
    k.fill_unknown(5, -1.0);
    k.fill_unknown(6, -1.0);
    for (int32_t n = 1; n <= 6; ++n) k.b.block_nodes(n)->coefficients()(1) = 0.04;
    k.b.node_friction_code = 1;
    k.b.node_residual_code = 13;
    // A label, a blank line, then x and y each with more on its line.
    k.write_text(k.file(".trl"), "'world frame' ignored\n\n  250.5, 1.0\n-12.25 y\n");
    k.write_real(k.file(".top"), [](int i, int j) { return float(10 * i + j); });
    k.write_real(k.file(".hbin"), [](int i, int) { return 0.5f * float(i); });
    k.write_real(k.file(".qxbin"), [](int, int j) { return float(j); });
    k.write_real(k.file(".qybin"), [](int, int) { return -2.0f; });
    k.write_real(k.file(".kbin"), [](int, int) { return 0.01f; });
    k.write_real(k.file(".epsbin"), [](int, int) { return 0.002f; });
    if (c.with_roughness_file) k.write_real(k.file(".frot"), [](int, int) { return 0.03f; });
    // Factors on columns 2 and 3 only.
    k.write_real(
        k.file(".frot_surfmod"), [](int, int) { return 2.0f; }, 2, 2, 1.0);
    // The concentration covers column 1 only, the diffusivity column 3 only.
    k.write_real(
        k.file(".conc"), [](int, int) { return 9.0f; }, 1, 2, 0.0);
    k.write_real(k.file(".drag"), [](int, int) { return 1.5f; });
    k.write_real(
        k.file(".diff"), [](int, int) { return 0.25f; }, 1, 2, 2.0);
    k.write_text(k.file(".granulo"), "2\n0.001 0.1\n0.01 0.9\n");

    k.b.read_block_data_files();

    EXPECT_EQ(k.b.translation.x, 250.5);
    EXPECT_EQ(k.b.translation.y, -12.25);
    EXPECT_EQ(k.all(1), (std::vector<double>{11, 21, 31, 12, 22, 32}));
    EXPECT_EQ(k.all(2), (std::vector<double>{0.5, 1.0, 1.5, 0.5, 1.0, 1.5}));
    EXPECT_EQ(k.all(3), (std::vector<double>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(k.all(4), std::vector<double>(6, -2.0));
    // k and epsilon only with the k-epsilon model; the concentration comes after k.
    const double k5 = c.turbulence == 4 ? double(0.01f) : -1.0;
    EXPECT_EQ(k.all(5), (std::vector<double>{9, k5, k5, 9, k5, k5}));
    EXPECT_EQ(k.all(6), std::vector<double>(6, c.turbulence == 4 ? double(0.002f) : -1.0));
    const double r = c.with_roughness_file ? double(0.03f) : 0.04;
    for (int32_t j = 1; j <= 2; ++j) {
      EXPECT_DOUBLE_EQ(k.coefficient(1, j, 1), r);
      EXPECT_DOUBLE_EQ(k.coefficient(2, j, 1), 2.0 * r);
      EXPECT_DOUBLE_EQ(k.coefficient(3, j, 1), 2.0 * r);
      // The diffusivity overwrites the drag where it covers the cells.
      EXPECT_EQ(k.coefficient(1, j, 4), 1.5);
      EXPECT_EQ(k.coefficient(3, j, 4), 0.25);
    }
    // The drag file selects the drag friction and the momentum balance with two slopes.
    EXPECT_EQ(k.b.node_friction_code, 2);
    EXPECT_EQ(k.b.node_residual_code, 37);
    ASSERT_TRUE(k.b.granulometry);
    EXPECT_EQ(k.b.granulometry->row_count, 2);
    EXPECT_EQ(k.b.granulometry->column_count, 2);
    EXPECT_EQ(k.b.granulometry->values(2, 2), 0.9);

    const Entries log = k.log_entries();
    const auto has = [&](const std::string& m) {
      for (const auto& e : log)
        if (e.second == m) return true;
      return false;
    };
    EXPECT_TRUE(has("Reading modified roughness coefficient (surface)"));
    EXPECT_FALSE(has("Missing file : topography"));
    EXPECT_EQ(has("Missing file : roughness"), !c.with_roughness_file);
    EXPECT_FALSE(has("Missing file : concentration"));
  }
}

TEST(BlockDataFiles, TranslationFileShortOfAValueStops) {
  for (const std::string text : {"'frame'\n100.0\n", "'frame'\n100.0\nnot a number\n", ""}) {
    LoggedBlock k("translation_short");
    k.write_text(k.file(".trl"), text);
    EXPECT_EQ(stop_message([&] { k.b.read_block_data_files(); }),
              "Error reading the translation file " + k.file(".trl"))
        << text;
  }
}

// The global granulometry is a relation the cells look up by their friction factor: a table no
// lookup can use (abscissas that go back, two rows of one abscissa, a number that is none, a
// negative row count, fewer rows than its count) stops with the file, the row and the value,
// in the stop block of the block's log too; before, such a table was taken as it stood and gave
// the cells NaN or a value of the wrong interval. A step inside, one row or none are read.
TEST(BlockDataFiles, GranulometryNoLookupCanUseStopsNamingTheFileTheRowAndTheValue) {
  struct Case {
    const char* text;
    const char* message;  // "": read
  };
  for (const Case& c : {
           Case{"3\n0.001 0.1\n0.01 0.5\n0.005 0.9\n",
                "gives in row 3 the abscissa 0.005, below the abscissa 0.01 of the row before"},
           Case{"2\n0.001 0.1\n0.001 0.9\n", "gives both its rows the abscissa 0.001"},
           Case{"2\n0.001 nan\n0.01 0.9\n",
                "gives in row 1, column 2 the value nan, which is no finite number"},
           Case{"2\n0.001 0.1\n-inf 0.9\n",
                "gives in row 2, column 1 the value -inf, which is no finite number"},
           Case{"-2\n0.001 0.1\n", "gives the row count -2"},
           Case{"3\n0.001 0.1\n0.01\n", "1 of 3 rows read"},
           Case{"", "End of file while reading the table file"},
           Case{"4\n0.001 0.1\n0.01 0.1\n0.01 0.9\n0.1 0.9\n", ""},
           Case{"1\n0.01 0.5\n", ""},
           Case{"0\n", ""},
       }) {
    SCOPED_TRACE(c.text);
    LoggedBlock k("granulometry_rows");
    const std::string name = k.file(".granulo");
    k.write_text(name, c.text);
    ConsoleCapture console;
    const std::string message = stop_message([&] { k.b.read_block_data_files(); });
    if (*c.message == '\0') {
      EXPECT_EQ(message, "");
      ASSERT_TRUE(k.b.granulometry);
      EXPECT_EQ(k.b.granulometry->column_count, 2);
      continue;
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find(name), std::string::npos) << message;
    EXPECT_NE(message.find("Reading global granulometry : " + name), std::string::npos)
        << message;
    const Entries log = k.log_entries();
    bool logged = false;
    for (const auto& e : log) logged = logged || e.second.find(c.message) != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

// Files that place no cell, or give the cells a value no run can use, stop the reading with
// the file, the key and the value; before the checks the topography of a header of no cell
// size was dropped without a word and an initial depth of such a header filled the cells with
// the aggregation's no-data value.
TEST(BlockDataFiles, FilesNoCellCanTakeStopNamingFileKeyAndValue) {
  struct Case {
    const char* extension;  // the file written
    const char* key;        // a header line replaced ("" for none)
    const char* value;
    const char* message;  // "@" stands for the file's name
  };
  const Case cases[] = {
      {".top", "dX :", "0", "The header of @ gives dX = 0: a cell size must be a finite number above 0"},
      {".hbin", "dY :", "-1", "The header of @ gives dY = -1: a cell size must be a finite number above 0"},
      // A value that is no number stops already where its header is read.
      {".hbin", "dX :", "nan", "The header of @.txt gives dX = \"nan\": it is no finite number, no cell can be placed by it"},
      {".qxbin", "OrigX :", "inf", "The header of @.txt gives OrigX = \"inf\": it is no finite number, no cell can be placed by it"},
      {".frot", "TranslY :", "nan", "The header of @.txt gives TranslY = \"nan\": it is no finite number, no cell can be placed by it"},
      {".trl", "", "'frame'\nnan\n0\n",
       "The translation file @ gives x = nan, y = 0: both must be finite numbers"},
      {".trl", "", "'frame'\n1\n-inf\n",
       "The translation file @ gives x = 1, y = -inf: both must be finite numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " " + c.key + " " + c.value);
    LoggedBlock k("unusable_files");
    const std::string name = k.file(c.extension);
    if (std::string(c.extension) == ".trl") {
      k.write_text(name, c.value);
    } else {
      k.write_real(name, [](int, int) { return 1.0f; });
      std::string header = test::read_file(name + ".txt");
      const size_t line = header.find(c.key);
      ASSERT_NE(line, std::string::npos);
      header.replace(line, header.find('\n', line) - line, std::string(c.key) + " " + c.value);
      k.write_text(name + ".txt", header);
    }
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, name);
    const std::string message = stop_message([&] { k.b.read_block_data_files(); });
    EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
  }
  // A coefficient file beyond the cells' coefficients: the drag of a block of three.
  LoggedBlock three("coefficient_beyond", 3);
  three.write_real(three.file(".drag"), [](int, int) { return 1.5f; });
  three.b.model_code = 20;
  EXPECT_EQ(stop_message([&] { three.b.read_block_data_files(); }),
            "The drag file " + three.file(".drag") +
                " gives cell coefficient 4, which the cells of this block (model code 20, 3 "
                "coefficients) do not carry");
  // A variable-infiltration grid on cells of two coefficients (model code 7), stored as
  // integers or reals: its zone numbers go to coefficient 3, which they do not carry.
  for (const bool integers : {true, false}) {
    SCOPED_TRACE(integers ? "integer grid" : "real grid");
    LoggedBlock two(integers ? "varinf_integers_on_two" : "varinf_reals_on_two", 2);
    if (integers) {
      two.write_integer(two.file(".varinf"), [](int, int) { return 1; });
    } else {
      two.write_real(two.file(".varinf"), [](int, int) { return 1.0f; });
    }
    two.b.model_code = 7;
    EXPECT_EQ(stop_message([&] { two.b.read_block_data_files(); }),
              "The variable infiltration file " + two.file(".varinf") +
                  " gives cell coefficient 3, which the cells of this block (model code 7, 2 "
                  "coefficients) do not carry");
  }
  // The k-epsilon model on cells of four unknowns: its k and epsilon would go past them.
  LoggedBlock four("k_epsilon_on_four", 4, 4);
  four.b.turbulence_model = 4;
  four.b.model_code = 20;
  EXPECT_EQ(stop_message([&] { four.b.read_block_data_files(); }),
            "Error in the parameters : the key \"Turbulence model\" of the group \"Turbulence "
            "Model\" in " +
                four.file(".param") +
                " is 4, the k-epsilon model, whose k and epsilon the cells of model code 20 (4 "
                "unknowns) do not carry");
}

// A topography on other cells than the mask's is averaged over each cell ("Average" of
// "Aggregation Filter"): the bed z = 1 + x / 2 + y / 4, given at the centres of finer, coarser
// or shifted cells, gives each cell of the 3 x 2 unit block the area-weighted mean of the
// fine cells it covers. A grid that leaves a computed cell without a value stops.
TEST(BlockDataFiles, GridsOnOtherCellsGiveEachCellItsMeanOrStop) {
  const auto bed = [](double x, double y) { return 1.0 + x / 2.0 + y / 4.0; };
  struct Case {
    const char* name;
    int32_t nbx, nby;
    double cell, ox, oy;
    std::vector<double> x, y;  // where each column and row of the block takes the bed
  };
  const std::vector<double> centres_x = {0.5, 1.5, 2.5};
  const std::vector<double> centres_y = {0.5, 1.5};
  const Case cases[] = {
      {"half cells", 6, 4, 0.5, 0.0, 0.0, centres_x, centres_y},
      {"quarter cells", 12, 8, 0.25, 0.0, 0.0, centres_x, centres_y},
      {"fifth cells shifted", 16, 11, 0.2, -0.1, -0.1, centres_x, centres_y},
      {"block cells shifted by half a cell", 4, 3, 1.0, -0.5, -0.5, centres_x, centres_y},
      // Cells of 1.5: a block cell takes the fine cells' centres by their overlaps.
      {"cells of 1.5", 2, 2, 1.5, 0.0, 0.0, {0.75, 1.5, 2.25}, {0.75, 1.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedBlock k("other_cells");
    k.b.aggregation_method = 3;
    k.b.aggregation_filter = 1;
    real_array(grid(c.nbx, c.nby, c.cell, c.cell, c.ox, c.oy), [&](int i, int j) {
      return float(bed(c.ox + (i - 0.5) * c.cell, c.oy + (j - 0.5) * c.cell));
    }).write_array_within_size(k.file(".top"));
    k.b.read_block_data_files();
    for (int32_t j = 1; j <= 2; ++j) {
      for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_NEAR(k.unknown(i, j, 1), bed(c.x[i - 1], c.y[j - 1]), 1e-6) << i << ", " << j;
      }
    }
  }
  struct Short {
    const char* name;
    const char* extension;
    HEADER_NOLT_ARRAY g;
  };
  const Short shorts[] = {
      {"half the rows", ".top", grid(6, 2, 0.5, 0.5)},
      {"shifted by a quarter cell", ".hbin", grid(6, 4, 0.5, 0.5, 0.25, 0.0)},
      {"beside the block", ".frot", grid(6, 4, 0.5, 0.5, 10.0, 0.0)},
      {"half a cell short", ".top", grid(3, 2, 1.0, 1.0, 0.5, 0.0)},
  };
  for (const Short& c : shorts) {
    SCOPED_TRACE(c.name);
    LoggedBlock k("other_cells_short");
    k.b.aggregation_method = 3;
    k.b.aggregation_filter = 1;
    real_array(c.g, [](int, int) { return 1.0f; }).write_array_within_size(k.file(c.extension));
    const std::string message = stop_message([&] { k.b.read_block_data_files(); });
    const std::string expected =
        "The grid of " + k.file(c.extension) + " (" +
        grid_shape(c.g.nbx, c.g.nby, c.g.dx, c.g.dy, c.g.origx, c.g.origy) +
        ") gives no value over cell (";
    EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    EXPECT_NE(message.find("of the mask (3 x 2 cells of 1 x 1 from (0, 0)): a grid on other "
                           "cells must cover every computed cell"),
              std::string::npos)
        << message;
  }
}

TEST(BlockDataFiles, VariableInfiltrationArrayIsReadByItsStorageType) {
  // Integers and reals both give coefficient 3, from which the zones of ".varinfil" take their
  // cells.
  for (const bool integers : {true, false}) {
    LoggedBlock k("variable_infiltration");
    if (integers) {
      k.write_integer(k.file(".varinf"), [](int i, int j) { return 10 * i + j; });
    } else {
      k.write_real(k.file(".varinf"), [](int i, int j) { return float(10 * i + j); });
    }
    // Zone 21 holds cell (2, 1), zone 32 cell (3, 2); zones 13 to 20 hold none.
    std::string zones = "32\n";
    for (int32_t z = 1; z <= 32; ++z) zones += "4\n75\n";
    k.write_text(k.file(".varinfil"), zones);
    EXPECT_EQ(stop_message([&] { k.b.read_block_data_files(); }), "");
    ASSERT_TRUE(k.b.structures);
    ASSERT_EQ(k.b.structures->variable_zone_count, 32);
    EXPECT_EQ(k.b.structures->variable_zones(21).node_count, 1);
    EXPECT_EQ(k.b.structures->variable_zones(11).node_count, 1);
    EXPECT_EQ(k.b.structures->variable_zones(32).node_count, 1);
    EXPECT_EQ(k.b.structures->variable_zones(20).node_count, 0);
    for (int32_t j = 1; j <= 2; ++j)
      for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(k.coefficient(i, j, 3), 10 * i + j) << integers;
    // The file was there: no warning says it is missing (one did).
    for (const auto& [dated, message] : k.log_entries()) {
      EXPECT_EQ(message.find("variable infiltration"), std::string::npos) << message;
    }
    // Zones above the law file's count stop, naming the grid, the cell and the number: the
    // first such cell in the block's order, whatever its number.
    LoggedBlock above("variable_infiltration_above");
    if (integers) {
      above.write_integer(above.file(".varinf"), [](int i, int j) { return 10 * i + j; });
    } else {
      above.write_real(above.file(".varinf"), [](int i, int j) { return float(10 * i + j); });
    }
    above.write_text(above.file(".varinfil"), "21\n" + zones.substr(3, 21 * 5));
    const std::string message = stop_message([&] { above.b.read_block_data_files(); });
    EXPECT_EQ(message.find("The variable infiltration grid " + above.file(".varinf") +
                           " gives cell ("),
              0u)
        << message;
    EXPECT_NE(message.find(", above the 21 zones of " + above.file(".varinfil")),
              std::string::npos)
        << message;
  }
}

TEST(BlockDataFiles, ZoneFilesNeedTheirPairs) {
  struct Case {
    std::vector<std::string> present;
    int32_t roof_rain;
    std::string stop;  // "" when the sequence runs to its end
  };
  const std::vector<Case> cases = {
      {{".inf", ".inf.vec"}, 0, ""},  // no series: missing
      {{".exf"}, 0, ""},
      {{}, 3, ""},  // roof rain on: the gutter factors are written and the reading goes on
      {{}, 2, ""},
  };
  for (const Case& c : cases) {
    LoggedBlock k("zone_files");
    k.b.roof_rain = c.roof_rain;
    for (const std::string& e : c.present) k.write_text(k.file(e), "");
    std::string expected;
    if (!c.stop.empty()) {
      expected = "The " + c.stop;
      for (size_t p; (p = expected.find('@')) != std::string::npos;) {
        expected.replace(p, 1, k.b.simulation_path);
      }
    }
    EXPECT_EQ(stop_message([&] { k.b.read_block_data_files(); }), expected)
        << c.present.size() << " files, roof rain " << c.roof_rain;
  }
}

// The zone files are read when both files of a pair exist: the zone-number array before the
// polygons, ".infc" weighing the shares; the exfiltration's laws and grid.
TEST(BlockDataFiles, ZoneFilesAreReadWhenBothFilesOfAPairExist) {
  LoggedBlock k("zone_pairs");
  k.write_text(k.file(".infil"), "1\n'" + k.file("_rain.txt") + "'\n");
  k.write_text(k.file("_rain.txt"), "2\n0 6\n3600 6\n");
  k.write_integer(k.file(".inf"), [](int i, int) { return i == 2 ? 1 : 0; });
  k.write_real(k.file(".infc"), [](int, int j) { return float(j); });
  k.write_text(k.file(".exfil"), "1\n3\n2\n0.5\n0.1\n");
  k.write_integer(k.file(".exf"), [](int i, int j) { return i == 3 && j == 1 ? 1 : 0; });
  // A source cell listed before: the zones' cells replace it.
  k.b.source_nodes.add_node_to_list_2d_fv(k.at(1, 2));
  k.b.read_block_data_files();
  ASSERT_EQ(k.b.infiltration_zones.nb_zones, 1);
  const INFILTRATION_ZONE& rain = k.b.infiltration_zones.zones(1);
  ASSERT_EQ(rain.nb_cells, 2);
  EXPECT_EQ(rain.cell_values(1), &k.at(2, 1).source()(1));
  EXPECT_EQ(rain.cell_values(2), &k.at(2, 2).source()(1));
  EXPECT_EQ(k.b.get_infiltration_zone(1), &rain);
  EXPECT_EQ(k.b.get_infiltration_zone(2), nullptr);
  EXPECT_EQ(k.b.get_infiltration_zone(0), nullptr);
  // Cells (2, 1) and (2, 2), weighted 1 and 2 by ".infc", a total over 2 cells of 1 m2.
  EXPECT_DOUBLE_EQ(rain.cell_weights(1), 1.0 / 2.0);
  EXPECT_DOUBLE_EQ(rain.cell_weights(2), 2.0 / 2.0);
  ASSERT_EQ(k.b.exfiltration_zones.nb_zones, 1);
  const EXFILTRATION_ZONE& drain = k.b.exfiltration_zones.zones(1);
  EXPECT_EQ(drain.law_type, 3);
  ASSERT_EQ(drain.nb_cells, 1);
  EXPECT_NE(drain.cell_values(1), nullptr);
  EXPECT_NE(drain.cell_depths(1), nullptr);
  // The fed cells stay within reach of the domain builders, and only they.
  ASSERT_EQ(k.b.source_nodes.count, 3);
  for (int32_t p = 1; p <= 3; ++p) EXPECT_NE(&k.b.source_nodes.at(p), &k.at(1, 2)) << p;
}

// An exfiltration zone grid one cell right of the block: its cells beyond the block belong to
// no zone. A zone left with no cell of the block withdraws nothing, and the log says so, naming
// the zone and both files.
TEST(BlockDataFiles, AnExfiltrationZoneThatNoCellTakesIsTold) {
  LoggedBlock k("exfiltration_off_block");
  const std::string law = "3\n2\n0.5\n0.1\n";
  k.write_text(k.file(".exfil"), "3\n" + law + law + law);
  // Grid cell (1, 1) is the block's (2, 1); grid cell (3, 2) would be (4, 2), beyond it.
  k.write_real(k.file(".exf"),
               [](int i, int j) { return i == 1 && j == 1 ? 1.0f : i == 3 && j == 2 ? 2.0f : 0.0f; },
               3, 2, 1.0);
  k.b.read_block_data_files();
  ASSERT_EQ(k.b.exfiltration_zones.nb_zones, 3);
  const EXFILTRATION_ZONE& one = k.b.exfiltration_zones.zones(1);
  ASSERT_EQ(one.nb_cells, 1);
  EXPECT_EQ(one.cell_values(1), &k.at(2, 1).source()(1));
  EXPECT_EQ(one.zone_area, 1.0);
  std::vector<std::string> told;
  for (int32_t z = 2; z <= 3; ++z) {
    const EXFILTRATION_ZONE& zone = k.b.exfiltration_zones.zones(z);
    EXPECT_EQ(zone.nb_cells, 0) << z;
    EXPECT_EQ(zone.zone_area, 0.0) << z;
    EXPECT_EQ(zone.cell_values.size(), 0) << z;
    told.push_back("WARNING: no computed cell of the block takes the exfiltration zone " +
                   std::to_string(z) + " of " + k.file(".exfil") + " in the zone grid " +
                   k.file(".exf") + ": the zone withdraws no water");
  }
  std::vector<std::string> warnings;
  for (const auto& [dated, message] : k.log_entries()) {
    if (message.find("exfiltration zone") != std::string::npos) warnings.push_back(message);
  }
  EXPECT_EQ(warnings, told);
}

// A zone of the series list that no cell of the zone grid takes would bring its discharge into
// no cell: the reading stops naming the grid, the zone and the list, as the river network's
// does. A zone that brings no water (a series of zeros) may lie off the grid.
TEST(BlockDataFiles, AZoneOfDischargeThatNoCellTakesStops) {
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "a zone of no discharge" : "a zone of discharge");
    LoggedBlock k(dry ? "zone_off_grid_dry" : "zone_off_grid");
    k.write_text(k.file(".infil"),
                 "2\n'" + k.file("_one.txt") + "'\n'" + k.file("_two.txt") + "'\n");
    k.write_text(k.file("_one.txt"), "2\n0 6\n3600 6\n");
    k.write_text(k.file("_two.txt"), dry ? "2\n0 0\n3600 0\n" : "2\n0 0\n3600 2.5\n");
    k.write_integer(k.file(".inf"), [](int i, int) { return i == 2 ? 1 : 0; });
    const std::string message = stop_message([&] { k.b.read_block_data_files(); });
    if (dry) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(k.b.infiltration_zones.zones(2).nb_cells, 0);
    } else {
      EXPECT_EQ(message, "Error in the file " + k.file(".inf") +
                             " : no cell of the model takes the infiltration zone 2 of " +
                             k.file(".infil") + ", whose discharge would enter no cell");
    }
  }
}

// ---- the data list -----------------------------------------------------------------------------

TEST(BlockDataList, ListedArraysReplaceTheSequenceAndApplyInFileOrder) {
  LoggedBlock k("data_list");
  k.fill_unknown(2, 3.0);
  // Files of the fixed sequence are not read once a list exists.
  k.write_text(k.file(".trl"), "'frame'\n100.0\n200.0\n");
  k.write_real(k.file(".frot"), [](int, int) { return 0.5f; });
  const std::string first = k.dir + "first bed.bin";
  const std::string second = k.dir + "second.bin";
  const std::string zones = k.dir + "zones.bin";
  const std::string roughness = k.dir + "n.bin";
  k.write_real(first, [](int i, int j) { return float(10 * i + j); });
  k.write_real(
      second, [](int, int) { return -5.0f; }, 1, 2, 2.0);  // column 3 only
  k.write_integer(zones, [](int i, int) { return i; });
  k.write_real(roughness, [](int, int) { return 0.02f; });
  k.write_text(k.file(".lst"), "topographie\n1\n'" + first +
                                   "'\n"
                                   "  h  \n0\n"
                                   "\n"
                                   "topographie, the second\n1\n\"" +
                                   second +
                                   "\" and more\n"
                                   "infiltration\n1\n'" +
                                   zones +
                                   "'\n"
                                   "frottement\n 1 \n'" +
                                   roughness + "'\n");
  k.b.read_block_data_files();
  EXPECT_EQ(k.all(1), (std::vector<double>{11, 21, -5, 12, 22, -5}));
  EXPECT_EQ(k.all(2), std::vector<double>(6, 3.0));  // count 0: no depth
  for (int32_t j = 1; j <= 2; ++j) {
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(k.coefficient(i, j, 2), i);
      EXPECT_DOUBLE_EQ(k.coefficient(i, j, 1), double(0.02f));
    }
  }
  EXPECT_EQ(k.b.translation.x, 0.0);
  Entries expected;
  add_entry(expected, "Reading data from disk...");
  add_entry(expected, "Reading data from (.lst) file");
  EXPECT_EQ(k.log_entries(), expected);
}

TEST(BlockDataList, EmptyListReadsNothing) {
  LoggedBlock k("data_list_empty");
  k.fill_unknown(1, 7.0);
  k.write_text(k.file(".lst"), "\n\n");
  k.write_real(k.file(".top"), [](int, int) { return 1.0f; });
  k.write_text(k.file(".cvg"), "");  // would stop if the sequence ran
  k.b.read_block_data_files();
  EXPECT_EQ(k.all(1), std::vector<double>(6, 7.0));
  EXPECT_EQ(k.log_entries().size(), 2u);
}

TEST(BlockDataList, BadListsStopNamingWhatIsWrong) {
  // In each list % stands for the block's folder, which holds a.bin; @ in the message for
  // the list file.
  struct Case {
    std::string list;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"Topographie\n1\n'%a.bin'\n",
       "Unknown array category in the data list file @ : Topographie"},
      {"h\nmany\n", "Error reading the count of \"h\" in the data list file @"},
      {"qx\n", "Error reading the count of \"qx\" in the data list file @"},
      {"frottement\n2.5\n", "Error reading the count of \"frottement\" in the data list file @"},
      {"qy\n2\n'%a.bin'\n", "Error reading file 2 of \"qy\" in the data list file @"},
  };
  for (const Case& c : cases) {
    LoggedBlock k("data_list_bad");
    k.write_real(k.dir + "a.bin", [](int, int) { return 1.0f; });
    std::string list = c.list;
    const size_t p = list.find('%');
    if (p != std::string::npos) list.replace(p, 1, k.dir);
    k.write_text(k.file(".lst"), list);
    std::string expected = c.stop;
    expected.replace(expected.find('@'), 1, k.file(".lst"));
    EXPECT_EQ(stop_message([&] { k.b.read_block_data_files(); }), expected) << c.list;
  }
  // A listed array is checked as the file of its quantity in the fixed sequence: a state of no
  // number, a negative roughness and a header that places no cell stop naming the array.
  struct Listed {
    std::string category;
    float value;  // of cell (2, 1); the others hold 1
    bool no_cell_size;
    std::string said;  // @ the array's file
  };
  const std::vector<Listed> listed = {
      {"h", std::nanf(""), false,
       "Error in the file @ : the cell (2, 1) at x 1.5, y 0.5 takes the value nan, which is no "
       "finite number"},
      {"topographie", INFINITY, false, "the cell (2, 1) at x 1.5, y 0.5 takes the value inf"},
      {"frottement", -0.5f, false, "The roughness coefficient of cell (2, 1) in @ is -5"},
      {"qx", 1.0f, true, "The header of @ gives dX = 0: a cell size must be a finite number above 0"},
  };
  for (const Listed& c : listed) {
    SCOPED_TRACE(c.category);
    LoggedBlock k("data_list_values");
    const std::string array = k.dir + "a.bin";
    k.write_real(array, [&](int i, int j) { return i == 2 && j == 1 ? c.value : 1.0f; });
    if (c.no_cell_size) {
      std::string header = test::read_file(array + ".txt");
      const size_t at = header.find("dX :");
      header.replace(at, header.find('\n', at) - at, "dX : 0");
      k.write_text(array + ".txt", header);
    }
    k.write_text(k.file(".lst"), c.category + "\n1\n'" + array + "'\n");
    std::string said = c.said;
    if (const size_t at = said.find('@'); at != std::string::npos) said.replace(at, 1, array);
    const std::string message = stop_message([&] { k.b.read_block_data_files(); });
    EXPECT_NE(message.find(said), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace nolt
