#include "results/previous/prev_simulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::write_file;

std::string folder() { return test::temp_dir().string() + "/"; }

// A ".par" file: each line its value and a comment, as the simulations' files are written.
struct ParFile {
  int32_t nbx = 10, nby = 6;
  double dx = 1.0, dy = 1.0, ox = 100.0, oy = 200.0;
  std::vector<std::vector<PREV_BOUNDARY_CONDITION>> lists{{}, {}, {}};
  std::vector<int32_t> block_codes;  // one block record per code
  std::string text() const {
    std::string s;
    const auto line = [&](const std::string& v) { s += v + "   value " + std::to_string(s.size()) + "\n"; };
    line("123456789012");  // a 64-bit integer
    line("0.5");
    line("1.5");
    for (int k = 4; k <= 7; ++k) line(std::to_string(k));
    line(std::to_string(dx));
    line(std::to_string(dy));
    line(std::to_string(nbx));
    line(std::to_string(nby));
    line(std::to_string(ox));
    line(std::to_string(oy));
    for (const auto& l : lists) line(std::to_string(l.size()));
    for (int k = 17; k <= 35; ++k) {
      const bool real = (k >= 18 && k <= 19) || (k >= 23 && k <= 26) || k == 30;
      line(real ? std::to_string(k) + ".25" : std::to_string(k));
    }
    line(std::to_string(block_codes.size()));
    for (size_t b = 0; b < block_codes.size(); ++b) {
      for (int k = 1; k <= 23; ++k) {
        const bool real = k == 10 || k == 15 || k == 17 || k == 20 || k == 22;
        if (k == 16) {
          line(std::to_string(block_codes[b]));
        } else {
          line(real ? std::to_string(k) + ".5" : std::to_string(100 * (b + 1) + k));
        }
      }
    }
    for (const auto& l : lists) {
      for (const PREV_BOUNDARY_CONDITION& c : l) {
        s += std::to_string(c.i) + " " + std::to_string(c.j) + " " + std::to_string(c.code) + " " +
             std::to_string(c.value) + " rest of the line\n";
      }
    }
    for (int k = 1; k <= 60; ++k) line(std::to_string(k) + ".0");
    for (size_t b = 0; b < block_codes.size(); ++b) {
      for (int k = 1; k <= 60; ++k) line(k == 8 ? "1.5E-6" : std::to_string(1000 * (b + 1) + k));
    }
    return s;
  }
};

// The previous simulation "run" on a fine grid of 10 x 6 cells of 1 m at (100, 200):
//  - block 1 owns x 100..105, block 2 x 105..108 and block 3 x 108..110 in the block map (each
//    with a ring of cells around what it owns), but block 1 leaves out the second row;
//  - the zone map holds 0 in the first row, then zone 1 over x 100..105, 2 over 105..108 and
//    3 over 108..110.
struct Simulation {
  ParFile par;
  std::string fil = "3\n0 1.0 2.0 3.0\n3600 1.5 2.5 3.5\n";
  std::function<int32_t(int32_t, int32_t)> zone = [](int32_t i, int32_t j) {
    if (j == 1) return 0;
    return i <= 5 ? 1 : (i <= 8 ? 2 : 3);
  };
  std::string base() const { return folder() + "run"; }

  void write() const {
    write_file(base() + ".par", par.text());
    write_file(base() + ".fil", fil);
    write_file(base() + ".trl", "run\n0\n0\n");
    write_file(base() + ".bloc",
               "1 0\n4\n100 200\n110 200\n110 206\n100 206\n4\n100 200\n110 200\n110 206\n100 206\n"
               "100 110\n200 206\n1 1\n");
    // Blocks of 1 m, each owning columns [x0, x1) of the fine grid (rows 2..7 of its own grid).
    std::string mnap = "3\n";
    const auto block = [&](double x0, double x1, bool skip_second_row) {
      const int32_t nx = int32_t(x1 - x0) + 2;
      mnap += "1 1\n" + std::to_string(x0 - 1) + " " + std::to_string(x1 + 1) + "\n199 207\n" +
              std::to_string(nx) + " 8\n";
      for (int32_t j = 8; j >= 1; --j) {
        for (int32_t i = 1; i <= nx; ++i) {
          const bool owned = i >= 2 && i <= nx - 1 && j >= 2 && j <= 7 && !(skip_second_row && j == 3);
          mnap += owned ? "1 " : "0 ";
        }
        mnap += "\n";
      }
      mnap += "0\n";
    };
    block(100, 105, true);
    block(105, 108, false);
    block(108, 110, false);
    write_file(base() + ".mnap", mnap);
    std::string inf(4 * 60, '\0');
    for (int32_t j = 1; j <= 6; ++j) {
      for (int32_t i = 1; i <= 10; ++i) {
        const int32_t v = zone(i, j);
        std::memcpy(inf.data() + 4 * ((j - 1) * 10 + i - 1), &v, 4);
      }
    }
    write_file(base() + ".inf", inf);
  }
};

TEST(PreviousLayout, ReadsParFilAndArrays) {
  Simulation s;
  s.par.block_codes = {-2, 256};
  s.par.lists = {{{1, 1, 1, 0.5}}, {{3, 7, 2, 0.15}, {4, 2, 1, 1.25}}, {{5, 6, 3, -0.5}}};
  s.write();
  PREV_SIMULATION p;
  p.read_previous_blocks(s.base());
  const PREV_PARAMETERS_SIMUL& q = p.parameters;
  EXPECT_EQ(q.integer_1, 123456789012);
  EXPECT_EQ(q.reals_2_3[1], 1.5);
  EXPECT_EQ(q.nbx, 10);
  EXPECT_EQ(q.origin_y, 200.0);
  EXPECT_EQ(q.reals_23_to_26[3], 26.25);
  EXPECT_EQ(q.integers_31_to_35[4], 35);
  ASSERT_EQ(q.nb_blocks, 2);
  ASSERT_EQ(q.block_parameters.size(), 2);
  // Block records come before the lists, block tables after the simulation's table.
  EXPECT_EQ(q.block_parameters(2).integers_1_to_9[0], 201);
  EXPECT_EQ(q.block_parameters(2).real_22, 22.5);
  EXPECT_EQ(q.block_parameters(2).integer_23, 223);
  EXPECT_EQ(q.block_parameters(1).infiltration_code, -2);
  EXPECT_EQ(q.table(60), 60.0);
  EXPECT_EQ(q.block_parameters(1).table(8), 1.5e-6);
  EXPECT_EQ(q.block_parameters(2).table(60), 2060.0);
  ASSERT_EQ(q.boundary_conditions_2.conditions.size(), 2);
  const PREV_BOUNDARY_CONDITION& c = q.boundary_conditions_2.conditions(1);
  EXPECT_EQ(std::vector<double>({double(c.i), double(c.j), double(c.code), c.value}),
            std::vector<double>({3, 7, 2, 0.15}));
  EXPECT_EQ(q.boundary_conditions_3.conditions(1).value, -0.5);
  EXPECT_EQ(q.boundary_conditions_1.conditions.size(), 1);
  EXPECT_EQ(p.block_map.nb_blocks, 3);
  EXPECT_EQ(p.bloc_file.nb_blocks, 1);

  // ".fil": 3 zones, two rows.
  const PREV_INFILTRATION& f = p.infiltration;
  EXPECT_EQ(f.nb_zones, 3);
  ASSERT_EQ(f.nb_rows, 2);
  EXPECT_EQ(f.zone_values(2, 0), 3600.0);
  EXPECT_EQ(f.zone_values(2, 2), 2.5);

  // The zones take the codes of their blocks: zone 1 (its first cells in no block) block 1,
  // code -2: the 8th table value; zone 2 block 2, code 256 stored as 0: zeros; zone 3 lies in a
  // block the parameter file does not have: a warning, its series kept.
  ConsoleCapture console;
  p.convert_previous_simulation();
  EXPECT_EQ(p.nb_infiltration_blocks, 2);
  EXPECT_EQ(p.block_infiltration_codes(1), -2);
  EXPECT_EQ(p.block_infiltration_codes(2), 0);
  EXPECT_EQ(std::vector<int32_t>(f.zone_block.begin(), f.zone_block.end()),
            (std::vector<int32_t>{1, 2, 3}));
  for (int32_t r = 1; r <= 2; ++r) {
    EXPECT_EQ(f.zone_values(r, 1), 1.5e-6);
    EXPECT_EQ(f.zone_values(r, 2), 0.0);
  }
  EXPECT_EQ(f.zone_values(1, 3), 3.0);
  EXPECT_EQ(f.zone_values(2, 3), 3.5);
  EXPECT_EQ(f.zone_values(2, 0), 3600.0);
  const std::string warning = console.text();
  EXPECT_EQ(warning.rfind(" WARNING", 0), 0u) << warning;
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);

  // An array masked by ".napbin": low byte 1 or 255 keeps the value, 2 (and 0) gives 0.
  std::string top(4 * 60, '\0'), nap(2 * 60, '\0');
  for (int32_t k = 0; k < 60; ++k) {
    const float v = 1.0f + k;
    const uint16_t flag = k % 4 == 0 ? 1 : (k % 4 == 1 ? 0x01FF : (k % 4 == 2 ? 2 : 0x0100));
    std::memcpy(top.data() + 4 * k, &v, 4);
    std::memcpy(nap.data() + 2 * k, &flag, 2);
  }
  write_file(s.base() + ".top", top);
  write_file(s.base() + ".napbin", nap);
  NOLT_REAL_2D a;
  p.read_previous_simulation(".top", a);
  EXPECT_EQ(a.nbx, 10);
  EXPECT_EQ(a.origx, 100.0);
  EXPECT_EQ(a.values(1, 1), 1.0f);
  EXPECT_EQ(a.values(2, 1), 2.0f);
  EXPECT_EQ(a.values(3, 1), 0.0f);
  EXPECT_EQ(a.values(4, 1), 0.0f);
  EXPECT_EQ(a.values(5, 1), 5.0f);
  write_file(s.base() + ".napbin", std::string(2 * 60, '\0'));
  NOLT_REAL_2D none;
  p.read_previous_simulation(".top", none);
  EXPECT_EQ(std::count(none.values.begin(), none.values.end(), 0.0f), 60);
  // A mask file shorter than the grid stops naming it.
  write_file(s.base() + ".napbin", std::string(2 * 59, '\0'));
  NOLT_REAL_2D short_mask;
  try {
    p.read_previous_simulation(".top", short_mask);
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find(".napbin"), std::string::npos) << e.message();
  }
}

TEST(PreviousLayout, EmptyParAndFreeFormLines) {
  // No block, no condition: 36 + 60 lines; values followed by comments, blank lines between.
  std::string par;
  for (int k = 1; k <= 36; ++k) par += (k == 8 ? "12.5 cell size" : (k == 36 || (k >= 14 && k <= 16) ? "0" : "1")) +
           std::string("\n\n");
  for (int k = 1; k <= 60; ++k) par += "0.25\n";
  write_file(folder() + "e.par", par);
  PREV_SIMULATION p;
  p.path = folder() + "e";
  p.parameters.parent = &p;
  p.parameters.read_previous_parameters();
  EXPECT_EQ(p.parameters.dx, 12.5);
  EXPECT_EQ(p.parameters.block_parameters.size(), 0);
  EXPECT_EQ(p.parameters.boundary_conditions_2.conditions.size(), 0);
  EXPECT_EQ(p.parameters.table(60), 0.25);
  // Read twice, or cut short: a stop naming the file.
  EXPECT_THROW(p.parameters.read_previous_parameters(), ProcessStop);
  write_file(folder() + "cut.par", par.substr(0, par.size() - 10));
  PREV_SIMULATION cut;
  cut.path = folder() + "cut";
  cut.parameters.parent = &cut;
  try {
    cut.parameters.read_previous_parameters();
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "Error reading the file " + folder() + "cut.par at record 95, line 131");
  }
  // Negative counts give empty lists.
  Simulation s;
  s.par.lists = {{}, {}, {}};
  std::string negative = s.par.text();
  const size_t at = negative.find("\n0   value", negative.find("200.000000")) + 1;
  negative.replace(at, 1, "-4");
  write_file(folder() + "neg.par", negative);
  PREV_SIMULATION n;
  n.path = folder() + "neg";
  n.parameters.parent = &n;
  n.parameters.read_previous_parameters();
  EXPECT_EQ(n.parameters.condition_counts[0], -4);
  EXPECT_EQ(n.parameters.boundary_conditions_1.conditions.size(), 0);
  EXPECT_EQ(n.parameters.table(1), 1.0);
}

TEST(PreviousLayout, InfiltrationSeriesAndZoneCounts) {
  struct Case {
    std::string fil;
    int32_t top_zone;  // zone numbers 1..top_zone in the map (and 0 in its first row)
    int32_t zones, rows;
    std::vector<double> last_row;
  };
  const std::vector<Case> cases = {
      {"3\n0 1 2 3\n60 4 5 6\n", 2, 2, 2, {60, 4, 5}},
      {"3\n0 1 2 3\n60 4 5 6\n", 4, 4, 2, {60, 4, 5, 6, 0}},
      {"3\n", 3, 3, 1, {0, 0, 0, 0}},
      {"2\n0 1 2\n\n7 8 9\n", 2, 2, 2, {7, 8, 9}},  // a blank line between rows
  };
  for (const Case& c : cases) {
    Simulation s;
    s.fil = c.fil;
    s.zone = [&c](int32_t i, int32_t j) { return j == 1 ? 0 : 1 + (i - 1) % c.top_zone; };
    s.write();
    PREV_SIMULATION p;
    p.read_previous_blocks(s.base());
    p.infiltration.read_previous_infiltration_data();
    const PREV_INFILTRATION& f = p.infiltration;
    EXPECT_EQ(f.nb_zones, c.zones) << c.fil;
    ASSERT_EQ(f.nb_rows, c.rows) << c.fil;
    std::vector<double> last;
    for (int32_t k = 0; k <= f.nb_zones; ++k) last.push_back(f.zone_values(f.nb_rows, k));
    EXPECT_EQ(last, c.last_row) << c.fil;
    EXPECT_EQ(f.zone_block.size(), c.zones);
  }
  // A map numbering more zones than it has cells stops naming it.
  Simulation wide;
  wide.zone = [](int32_t i, int32_t j) { return i == 1 && j == 2 ? 117440514 : 0; };
  wide.write();
  PREV_SIMULATION w;
  w.read_previous_blocks(wide.base());
  try {
    w.infiltration.read_previous_infiltration_data();
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "The zone map " + wide.base() +
                               ".inf numbers zones from 0 to 117440514, more zones than its 60 cells");
  }
  // The first line only: no row, no series.
  write_file(folder() + "one.fil", "4\n");
  PREV_SIMULATION p;
  p.path = folder() + "one";
  p.infiltration.parent = &p;
  p.infiltration.read_previous_infiltration();
  EXPECT_EQ(p.infiltration.nb_zones, 4);
  EXPECT_EQ(p.infiltration.nb_rows, 0);
  EXPECT_FALSE(p.infiltration.zone_values.is_allocated());
  // A zone count below 0 counts no columns: it stops with the file and the count.
  write_file(folder() + "none.fil", "-3\n5\n");
  PREV_SIMULATION none;
  none.path = folder() + "none";
  none.infiltration.parent = &none;
  try {
    none.infiltration.read_previous_infiltration();
    ADD_FAILURE() << "a zone count of -3 was taken";
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("none.fil gives -3 zones"), std::string::npos) << e.message();
  }
  // Bad files stop naming the file: among them 200000 one-value lines under 100000 zones,
  // rows of more values than the file holds, which would ask for a series of 160 GB.
  std::string many_rows = "100000\n";
  for (int32_t r = 0; r < 200000; ++r) many_rows += "0\n";
  for (const std::string& text :
       {std::string(), std::string("x\n"), std::string("2\n0 1\n"), std::string("2\n0 1 x\n"),
        std::string("2000000000\n0\n"), many_rows}) {
    write_file(folder() + "bad.fil", text);
    PREV_SIMULATION b;
    b.path = folder() + "bad";
    b.infiltration.parent = &b;
    try {
      b.infiltration.read_previous_infiltration();
      ADD_FAILURE() << text;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("bad.fil"), std::string::npos) << e.message();
    }
  }
}

// A blank value of the infiltration series (two commas in a row, a leading comma, a null
// "1*") is no number: it stops with the file, the record and the field, and never takes the
// value of the row before.
TEST(PreviousLayout, BlankInfiltrationValuesStopNamingTheRecordAndTheField) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"2\n0 1 2\n60 3,,\n", "at record 3, line 3 (the value of zone 2 is blank)"},
      {"2\n0 1 2\n60,,4\n", "at record 3, line 3 (the value of zone 1 is blank)"},
      {"2\n0 1 2\n,3 4\n", "at record 3, line 3 (the time is blank)"},
      {"2\n0 1,,\n60 3 4\n", "at record 2, line 2 (the value of zone 2 is blank)"},
      {"2\n0 1 2\n60 2*\n", "at record 3, line 3 (the value of zone 1 is blank)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(folder() + "blank.fil", c.text);
    PREV_SIMULATION b;
    b.path = folder() + "blank";
    b.infiltration.parent = &b;
    try {
      b.infiltration.read_previous_infiltration();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("Error reading the file " + folder() + "blank.fil " + c.message),
                std::string::npos)
          << e.message();
    }
  }
}

TEST(PreviousLayout, FolderSearch) {
  const std::string dir = folder() + "sim/";
  fs::create_directories(dir + "sub");
  for (const char* f : {"run.par", "run", "run.bloc"}) write_file(dir + f, "");
  PREV_SIMULATION p;
  p.path = "kept";
  p.find_previous_simulation_path(dir);
  EXPECT_EQ(p.path, dir + "run");
  fs::remove(dir + "run");
  p.path = "kept";
  p.find_previous_simulation_path(dir);
  EXPECT_EQ(p.path, "kept");
  p.find_previous_simulation_path(folder() + "no_such_folder/");
  EXPECT_EQ(p.path, "");

  // The simulation found is read without a path.
  Simulation s;
  s.write();
  write_file(folder() + "run", "");
  PREV_SIMULATION found;
  found.find_previous_simulation_path(folder());
  EXPECT_EQ(found.path, folder() + "run");
  found.read_previous_blocks();
  EXPECT_EQ(found.parameters.nbx, 10);
  const HEADER_NOLT_ARRAY h = found.get_previous_multiblock_header();
  EXPECT_EQ(h.nbx, 10);
  EXPECT_EQ(h.origy, 200.0);
  ASSERT_EQ(h.block_headers.size(), 3);
  EXPECT_EQ(h.block_headers(2).nbx, 5);
  EXPECT_FALSE(found.get_previous_header().block_headers.is_allocated());
}

}  // namespace
}  // namespace nolt
