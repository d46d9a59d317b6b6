// A scenario restarted from a previous simulation written by a real 2D run: a small dam break
// over a bumpy bed, run from its folder and stored at three steps; its last stored step (depth
// and unit discharges), its stored bed and its mask are written in the previous layout (block
// file, parameters with the fine grid and three condition lists, translation, block map,
// infiltration series, activity of the cells, one binary file per array). The restart must
// hand back exactly what the run stored, and convert the previous condition lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d/scenario/scenario.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "simulation_folder.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

struct VariantScope {
  explicit VariantScope(LibraryVariant v) : saved(library_variant()) { set_library_variant(v); }
  ~VariantScope() { set_library_variant(saved); }
  LibraryVariant saved;
};

// What the run stored, on its grid of nbx x nby cells, column-major.
struct STORED {
  int32_t steps = 0;
  std::vector<float> mask, bed, h, qx, qy;
};

// The dam break run once for the suite; its last stored step read back from its result set.
const STORED& stored_run() {
  static const STORED run = [] {
    const std::string dir = (test::temp_dir() / "restart_run").string() + "/";
    fs::remove_all(dir);
    write_folder(dir, lake_bed, dam_break_depth,
                 {{"Time", "Maximum iteration", 10, true}, {"Results", "Write last result", 0, true}});
    {
      ConsoleCapture quiet;
      run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    }
    STORED s;
    const std::vector<STORED_STEP> steps = stored_steps_of(dir);
    s.steps = static_cast<int32_t>(steps.size());
    if (!steps.empty()) {
      s.h = steps.back().h;
      s.qx = steps.back().qx;
      s.qy = steps.back().qy;
    }
    // The stored initial bed, one value a cell of the block's grid.
    const std::string topini = test::read_file(dir + "bloc1.topini");
    s.bed.resize(size_t(nbx) * nby);
    EXPECT_EQ(topini.size(), s.bed.size() * 4);
    if (topini.size() == s.bed.size() * 4) std::memcpy(s.bed.data(), topini.data(), topini.size());
    for (int32_t j = 1; j <= nby; ++j)
      for (int32_t i = 1; i <= nbx; ++i) s.mask.push_back(inner(i, j) ? 1.0f : 0.0f);
    return s;
  }();
  return run;
}

std::string raw(const std::vector<float>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}

// One condition of a previous list: the border's cell, its kind and value.
struct CONDITION {
  int32_t i, j, kind;
  double value;
};

// A block of the block map: its cell sizes, lower-left corner, counts and map value a cell.
struct MAP_BLOCK {
  double dx, dy, x0, y0;
  int32_t nx, ny;
  std::function<int32_t(int32_t, int32_t)> value;
};

// The previous simulation "old" in `dir`: the fine grid of the run (nbx x nby cells of 1 m at
// the origin), the blocks of the map, the condition lists of both border orientations, the
// run's last stored step and bed, and k and epsilon when asked.
struct PREVIOUS {
  std::string dir;
  std::vector<MAP_BLOCK> blocks;
  std::vector<CONDITION> direction_1, direction_2;
  bool turbulence = false;
  bool par = true;

  std::string base() const { return dir + "old"; }

  void write() const {
    const STORED& run = stored_run();
    fs::remove_all(dir);
    fs::create_directories(dir);
    test::write_file(base(), "");
    // The general polygon and one outline a block, extents and cell sizes.
    std::string bloc = std::to_string(blocks.size()) + " 0\n4\n0 0\n12 0\n12 6\n0 6\n";
    for (const MAP_BLOCK& b : blocks) {
      const double x1 = b.x0 + b.nx * b.dx, y1 = b.y0 + b.ny * b.dy;
      bloc += "4\n" + num(b.x0) + " " + num(b.y0) + "\n" + num(x1) + " " + num(b.y0) + "\n" +
              num(x1) + " " + num(y1) + "\n" + num(b.x0) + " " + num(y1) + "\n" + num(b.x0) +
              " " + num(x1) + "\n" + num(b.y0) + " " + num(y1) + "\n";
    }
    for (const MAP_BLOCK& b : blocks) bloc += num(b.dx) + " " + num(b.dy) + "\n";
    test::write_file(base() + ".bloc", bloc);
    if (par) test::write_file(base() + ".par", par_text());
    test::write_file(base() + ".trl", "old\n0.0\n0.0\n");
    test::write_file(base() + ".fil", "0\n");
    std::string mnap = std::to_string(blocks.size()) + "\n";
    for (const MAP_BLOCK& b : blocks) {
      mnap += num(b.dx) + " " + num(b.dy) + "\n" + num(b.x0) + " " + num(b.x0 + b.nx * b.dx) +
              "\n" + num(b.y0) + " " + num(b.y0 + b.ny * b.dy) + "\n" + std::to_string(b.nx) +
              " " + std::to_string(b.ny) + "\n";
      for (int32_t j = b.ny; j >= 1; --j) {
        for (int32_t i = 1; i <= b.nx; ++i) mnap += std::to_string(b.value(i, j)) + "\t";
        mnap += "\n";
      }
      mnap += "0\n";
    }
    test::write_file(base() + ".mnap", mnap);
    std::vector<uint16_t> activity;
    for (float m : run.mask) activity.push_back(m != 0.0f ? 1 : 0);
    test::write_file(base() + ".napbin",
                     std::string(reinterpret_cast<const char*>(activity.data()), activity.size() * 2));
    test::write_file(base() + ".top", raw(run.bed));
    test::write_file(base() + ".hbinb", raw(run.h));
    test::write_file(base() + ".qxbinb", raw(run.qx));
    test::write_file(base() + ".qybinb", raw(run.qy));
    if (turbulence) {
      test::write_file(base() + ".kbinb", raw(k_values()));
      test::write_file(base() + ".epsbinb", raw(epsilon_values()));
    }
  }

  static std::vector<float> k_values() {
    std::vector<float> v;
    for (float h : stored_run().h) v.push_back(0.01f * h);
    return v;
  }
  static std::vector<float> epsilon_values() {
    std::vector<float> v;
    for (float h : stored_run().h) v.push_back(0.001f * h * h);
    return v;
  }
  static std::string num(double v) { return std::to_string(v); }

  // The 36 general values (the fine grid at 8 to 13, the list counts at 14 to 16, the block
  // count at 36), a record of 23 values a block, the three lists, the 60 values of the
  // simulation's table and 60 a block.
  std::string par_text() const {
    std::string s;
    const auto line = [&](const std::string& v) { s += v + "\n"; };
    line("1");
    line("0.0");
    line("0.0");
    for (int k = 4; k <= 7; ++k) line("0");
    line("1.0");
    line("1.0");
    line(std::to_string(nbx));
    line(std::to_string(nby));
    line("0.0");
    line("0.0");
    line("0");
    line(std::to_string(direction_1.size()));
    line(std::to_string(direction_2.size()));
    for (int k = 17; k <= 35; ++k) {
      const bool real = (k >= 18 && k <= 19) || (k >= 23 && k <= 26) || k == 30;
      line(real ? "0.0" : "0");
    }
    line(std::to_string(blocks.size()));
    for (size_t b = 0; b < blocks.size(); ++b) {
      for (int k = 1; k <= 23; ++k) {
        const bool real = k == 10 || k == 15 || k == 17 || k == 20 || k == 22;
        line(real ? "0.0" : "0");
      }
    }
    for (const auto* list : {&direction_1, &direction_2}) {
      for (const CONDITION& c : *list) {
        s += std::to_string(c.i) + " " + std::to_string(c.j) + " " + std::to_string(c.kind) + " " +
             std::to_string(c.value) + "\n";
      }
    }
    for (size_t t = 0; t <= blocks.size(); ++t)
      for (int k = 1; k <= 60; ++k) line("0.0");
    return s;
  }
};

// One block over the run's whole grid, its map the run's mask.
MAP_BLOCK run_block() {
  return {1.0, 1.0, 0.0, 0.0, nbx, nby, [](int32_t i, int32_t j) { return inner(i, j) ? 1 : 0; }};
}

std::vector<float> dense(const NOLT_REAL_2D& a) {
  std::vector<float> v;
  if (a.nbx != nbx || a.nby != nby) return v;
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) v.push_back(a.values(i, j));
  return v;
}

// The values of the active cells only (the others are the previous layout's to fill).
std::vector<float> active(const std::vector<float>& v) {
  std::vector<float> out;
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i)
      if (inner(i, j) && !v.empty()) out.push_back(v[size_t(j - 1) * nbx + size_t(i - 1)]);
  return out;
}

// Equal to the bit: the same bytes.
void expect_same_bits(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0) << what;
}

// The scenario restarted through its own operation from `previous` (directory and file name).
struct RESTARTED {
  SCENARIO_FV s;
  std::string console;
  std::string stop;
};

void restart(RESTARTED& r, const PREVIOUS& previous) {
  const std::string dir = previous.dir, file = "old";
  ConsoleCapture capture;
  try {
    r.s.read_initial_conditions_from_previous_simulation(&dir, &file);
  } catch (const ProcessStop& e) {
    r.stop = e.message();
  }
  r.console = capture.text();
}

void expect_stored_state(const SCENARIO_FV& s) {
  const STORED& run = stored_run();
  ASSERT_NE(s.array_2d, nullptr);
  ASSERT_NE(s.topography_array, nullptr);
  ASSERT_NE(s.initial_depth_array, nullptr);
  ASSERT_NE(s.initial_qx_array, nullptr);
  ASSERT_NE(s.initial_qy_array, nullptr);
  EXPECT_EQ(s.initial_condition_type, 2);
  EXPECT_TRUE(s.restart_from_previous);
  expect_same_bits(dense(*s.array_2d), run.mask, "mask");
  expect_same_bits(active(dense(*s.topography_array)), active(run.bed), "topography");
  expect_same_bits(active(dense(*s.initial_depth_array)), active(run.h), "depth");
  expect_same_bits(active(dense(*s.initial_qx_array)), active(run.qx), "qx");
  expect_same_bits(active(dense(*s.initial_qy_array)), active(run.qy), "qy");
}

TEST(ScenarioRestart, TheStateIsTheLastStoredStepOfTheRun) {
  const STORED& run = stored_run();
  ASSERT_EQ(run.steps, 3);
  // The dam has broken: water moves and the depths differ from the start's 2 and 1.
  float moved = 0.0f;
  for (float q : run.qx) moved = std::max(moved, std::fabs(q));
  ASSERT_GT(moved, 0.1f);
  for (const bool turbulence : {false, true}) {
    SCOPED_TRACE(turbulence ? "with .kbinb" : "without .kbinb");
    PREVIOUS p{(test::temp_dir() / "restart_plain").string() + "/", {run_block()}, {}, {}};
    p.turbulence = turbulence;
    p.write();
    RESTARTED r;
    restart(r, p);
    ASSERT_EQ(r.stop, "");
    expect_stored_state(r.s);
    EXPECT_EQ(r.s.previous_directory, p.dir);
    EXPECT_EQ(r.s.previous_file_name, "old");
    if (turbulence) {
      ASSERT_NE(r.s.initial_k_array, nullptr);
      ASSERT_NE(r.s.initial_epsilon_array, nullptr);
      expect_same_bits(active(dense(*r.s.initial_k_array)), active(PREVIOUS::k_values()), "k");
      expect_same_bits(active(dense(*r.s.initial_epsilon_array)),
                       active(PREVIOUS::epsilon_values()), "epsilon");
    } else {
      EXPECT_EQ(r.s.initial_k_array, nullptr);
      EXPECT_EQ(r.s.initial_epsilon_array, nullptr);
    }
    EXPECT_EQ(r.console, "");
  }
}

TEST(ScenarioRestart, ConditionKindsBecomeCodesByBorderOrientation) {
  PREVIOUS p{(test::temp_dir() / "restart_conditions").string() + "/", {run_block()}, {}, {}};
  p.direction_1 = {{2, 3, 1, 1.5}, {2, 4, 2, 0.25}, {12, 3, 3, -0.5}};
  p.direction_2 = {{4, 2, 2, 0.75}, {5, 6, 3, 2.0}};
  p.write();
  RESTARTED r;
  restart(r, p);
  ASSERT_EQ(r.stop, "");
  const SCENARIO_FV& s = r.s;
  ASSERT_EQ(s.bc_count, 3);
  ASSERT_EQ(s.bc_code.size(), 3);
  const struct {
    int32_t i, j;
    int8_t direction, code;
    double value;
  } expected[] = {{2, 3, 1, 1, 1.5}, {2, 4, 1, 3, 0.25}, {5, 6, 2, 3, 2.0}};
  for (int32_t k = 1; k <= 3; ++k) {
    const auto& e = expected[k - 1];
    EXPECT_EQ(s.bc_i(k), e.i) << k;
    EXPECT_EQ(s.bc_j(k), e.j) << k;
    EXPECT_EQ(s.bc_direction(k), e.direction) << k;
    EXPECT_EQ(s.bc_code(k), e.code) << k;
    EXPECT_EQ(s.bc_value(k), e.value) << k;
  }
  // Kind 8 gives code 4; a kind the table does not name is kept without a code.
  p.direction_1 = {{3, 3, 8, 1.0}};
  p.direction_2 = {{3, 4, 5, 2.0}};
  p.write();
  RESTARTED other;
  restart(other, p);
  ASSERT_EQ(other.s.bc_count, 2);
  EXPECT_EQ(other.s.bc_code(1), 4);
  EXPECT_EQ(other.s.bc_code(2), 0);
  EXPECT_EQ(other.s.bc_direction(2), 2);
}

TEST(ScenarioRestart, MissingSimulationOrParametersAndMismatchedMask) {
  {
    // No simulation at the path: the message, and an error a host gets back.
    RESTARTED r;
    PREVIOUS p{(test::temp_dir() / "restart_none").string() + "/", {run_block()}, {}, {}};
    fs::remove_all(p.dir);
    restart(r, p);
    EXPECT_EQ(r.stop, "Simulation does not exist -- Verify and retry ! (the previous simulation " +
                          p.base() + ": no file " + p.base() + " of the older layout, and no "
                          "result set " + p.dir + "bloc1.HEAD)");
    EXPECT_EQ(r.s.array_2d, nullptr);
    EXPECT_TRUE(r.s.restart_from_previous);
  }
  {
    // No ".par": no grid, no blocks and no conditions to restart from; the stop names it,
    // where a line without the file let the run go on from nothing.
    PREVIOUS p{(test::temp_dir() / "restart_no_par").string() + "/", {run_block()}, {}, {}};
    p.par = false;
    p.write();
    RESTARTED r;
    restart(r, p);
    const std::string stop = "The previous simulation " + p.base() + " has no parameter file " +
                             p.base() + ".par, which gives its grid, its blocks and its boundary "
                             "conditions: it cannot be restarted from";
    EXPECT_EQ(r.stop, stop);
    EXPECT_EQ(r.console, " " + stop + "\n");
    EXPECT_EQ(r.s.bc_count, 0);
    EXPECT_FALSE(r.s.bc_code.is_allocated());
  }
  {
    // A block map of another size than the fine grid the arrays lie on stops naming both.
    MAP_BLOCK narrow = run_block();
    narrow.nx = nbx - 2;
    PREVIOUS p{(test::temp_dir() / "restart_narrow").string() + "/", {narrow}, {}, {}};
    p.write();
    RESTARTED r;
    restart(r, p);
    EXPECT_NE(r.stop.find("has a block of 10 x 6 cells in " + p.base() + ".mnap and a fine grid "
                          "of 12 x 6 cells in " + p.base() + ".par"),
              std::string::npos)
        << r.stop;
  }
  {
    // With one text absent the scenario's own names are kept.
    PREVIOUS p{(test::temp_dir() / "restart_own_names").string() + "/", {run_block()}, {}, {}};
    p.write();
    SCENARIO_FV s;
    s.previous_directory = p.dir;
    s.previous_file_name = "old";
    const std::string other = "elsewhere";
    ConsoleCapture quiet;
    s.read_initial_conditions_from_previous_simulation(&other, nullptr);
    EXPECT_EQ(s.previous_directory, p.dir);
    expect_stored_state(s);
  }
}

TEST(ScenarioRestart, TwoBlocksAreTakenAsOneOnTheFineGrid) {
  // Block 1 of 1 m cells over x 0..6, its map 1 on the run's inner cells there; block 2 of 2 m
  // cells over x 6..12, its map 1 on its cells (2, 2) and (3, 2) only.
  const MAP_BLOCK fine{1.0, 1.0, 0.0, 0.0, 6, 6,
                       [](int32_t i, int32_t j) { return inner(i, j) ? 1 : 0; }};
  const MAP_BLOCK coarse{2.0, 2.0, 6.0, 0.0, 3, 3,
                         [](int32_t i, int32_t j) { return j == 2 && i >= 2 ? 1 : 0; }};
  PREVIOUS p{(test::temp_dir() / "restart_two_blocks").string() + "/", {fine, coarse}, {}, {}};
  p.write();
  RESTARTED r;
  restart(r, p);
  ASSERT_EQ(r.stop, "");
  EXPECT_EQ(r.console,
            " Using multiblocks simul as one single block on the fine grid -> be sure IC are "
            "extracted on the fine grid !\n");
  ASSERT_NE(r.s.array_2d, nullptr);
  const std::vector<float> mask = dense(*r.s.array_2d);
  ASSERT_EQ(mask.size(), size_t(nbx) * nby);
  // Each coarse cell covers 2 x 2 fine cells: its cell (2, 2) the fine cells x 9..10, y 3..4.
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) {
      const float expected = i <= 6 ? (inner(i, j) ? 1.0f : 0.0f)
                                    : (j >= 3 && j <= 4 && i >= 9 ? 1.0f : 0.0f);
      EXPECT_EQ(mask[size_t(j - 1) * nbx + size_t(i - 1)], expected) << i << ", " << j;
    }
  }
  // The arrays are those of the fine grid.
  expect_same_bits(active(dense(*r.s.initial_depth_array)), active(stored_run().h), "depth");
}

TEST(ScenarioRestart, EachLibraryRestartsOnItsOwnPath) {
  PREVIOUS p{(test::temp_dir() / "restart_libraries").string() + "/", {run_block()}, {}, {}};
  p.write();
  const std::string folder = (test::temp_dir() / "restart_scenario").string() + "/";
  fs::create_directories(folder);
  const auto read = [&](SCENARIO_FV& s, std::string& stop) {
    s.directory = folder;
    s.generic_name = "case";
    s.rk_stage_count = 2;
    ConsoleCapture quiet;
    try {
      read_scenario_2d_fv(s);
    } catch (const ProcessStop& e) {
      stop = e.message();
    }
  };
  {
    // Nolt_tools: the scenario file asks for the restart, and the third operation restarts from
    // the directory and file name it gave.
    VariantScope v(LibraryVariant::nolt_tools);
    test::write_file(folder + "case.scen",
                     " Initialisation from simul :\nInitialisation from prev simul\t.true.\n"
                     "Simul filename\told\nSimul directory\t" + p.dir + "\n");
    SCENARIO_FV s;
    std::string stop;
    read(s, stop);
    EXPECT_EQ(stop, "");
    expect_stored_state(s);
  }
  fs::remove(folder + "case.scen");
  for (const LibraryVariant variant : {LibraryVariant::nolt_dll, LibraryVariant::nolt_hydrology}) {
    // The other two: the restart flag set beforehand restarts at entry from the directory text
    // alone, the previous simulation's base path.
    VariantScope v(variant);
    SCENARIO_FV s;
    s.restart_from_previous = true;
    s.previous_directory = p.base();
    std::string stop;
    read(s, stop);
    EXPECT_EQ(stop, "");
    expect_stored_state(s);
  }
  {
    // There a previous simulation of two blocks, or one without ".par", stops.
    VariantScope v(LibraryVariant::nolt_dll);
    PREVIOUS two{(test::temp_dir() / "restart_libraries_two").string() + "/",
                 {run_block(), run_block()}, {}, {}};
    two.write();
    SCENARIO_FV s;
    s.restart_from_previous = true;
    s.previous_directory = two.base();
    std::string stop;
    read(s, stop);
    EXPECT_EQ(stop, "Initialisation d un scenario sur base d une simulation multibloc");
    fs::remove(two.base() + ".par");
    SCENARIO_FV t;
    t.restart_from_previous = true;
    t.previous_directory = two.base();
    stop.clear();
    read(t, stop);
    EXPECT_EQ(stop, "The previous simulation " + two.base() + " has no parameter file " +
                        two.base() + ".par, which gives its grid, its blocks and its boundary "
                        "conditions: it cannot be restarted from");
  }
}

// ---- folder runs that restart ----

// A smooth hump of water 0.2 m over 1 m of still water, centred in the box.
float hump_depth(int32_t i, int32_t j) {
  if (!inner(i, j)) return 0.0f;
  const double x = i - 6.5, y = j - 3.5;
  return float(1.0 + 0.2 * std::exp(-(x * x + y * y) / 4.0));
}

// The scenario file of a folder that restarts from the simulation `file` of `directory`.
void write_restart_scenario(const std::string& dir, const std::string& directory,
                            const std::string& file) {
  test::write_file(dir + "simul.scen",
                   " Initialisation from simul :\nInitialisation from prev simul\t.true.\n"
                   "Simul filename\t" + file + "\nSimul directory\t" + directory + "\n");
}

// Every stored depth of the folder's result set, column-major, one vector a stored step.
std::vector<std::vector<float>> stored_depths(const std::string& dir) {
  std::vector<std::vector<float>> steps;
  for (const STORED_STEP& s : stored_steps_of(dir)) steps.push_back(s.h);
  return steps;
}

// A hump of water spreading over still water to T = 4 s, then restarted from its own result
// folder at T to 2T, against one run to 2T. The restarted run starts from the stored state,
// rounded to single precision, and steps from T on where the whole run stepped across T: it
// follows the whole run within the run's own sensitivity to its steps (a Courant number of
// 0.2499 for 0.25 moves the depths at 2T by 5e-4 m): 1.5e-3 m. The folder run restarts
// from the older layout the same way; a previous simulation that is not there stops naming it.
TEST(ScenarioRestart, FromItsOwnResults) {
  const std::string root = (test::temp_dir() / "own_results").string() + "/";
  fs::remove_all(root);
  constexpr double T = 4.0;
  const auto keys = [](double start, double end) {
    return std::vector<KEY>{{"Time", "Maximum iteration", 1e8, true},
                            {"Time", "Start Time", start, false},
                            {"Time", "Maximum time", end, false},
                            {"Results", "Write type", 2, true},
                            {"Results", "Write frequency", 1.0, false},
                            {"Results", "Write last result", 1, true}};
  };
  const auto run = [](const std::string& dir) {
    ConsoleCapture quiet;
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  };
  const std::string first = root + "first/", whole = root + "whole/", resumed = root + "resumed/";
  write_folder(first, dam_break_bed, hump_depth, keys(0.0, T));
  write_folder(whole, dam_break_bed, hump_depth, keys(0.0, 2.0 * T));
  // The folder's own depth file stays: the restart takes the place of its state.
  write_folder(resumed, dam_break_bed, hump_depth, keys(T, 2.0 * T));
  write_restart_scenario(resumed, first, "simul");
  run(first);
  run(whole);
  run(resumed);
  const auto at_t = stored_depths(first), at_2t = stored_depths(whole), again = stored_depths(resumed);
  ASSERT_GE(at_t.size(), 2u);
  ASSERT_GE(again.size(), 2u);
  ASSERT_FALSE(at_2t.empty());
  // Stored every second from T on, as the first run from 0: T, T + 1, ..., 2T.
  EXPECT_EQ(again.size(), at_t.size());
  // The restarted set begins with the stored state at T, to the bit, not the folder's own.
  EXPECT_EQ(again.front(), at_t.back());
  EXPECT_NE(again.front(), at_t.front());
  EXPECT_TRUE(test::all_close(again.back(), at_2t.back(), 1.5e-3, 0.0));

  // The water moved between T and 2T.
  float moved = 0.0f;
  for (size_t k = 0; k < again.front().size(); ++k)
    moved = std::max(moved, std::fabs(again.back()[k] - again.front()[k]));
  EXPECT_GT(moved, 0.01f);

  // The older layout through the folder run: its first stored step is the stored state.
  PREVIOUS p{root + "older/", {run_block()}, {}, {}};
  p.write();
  const std::string older = root + "from_older/";
  write_folder(older, lake_bed, dam_break_depth, {{"Time", "Maximum iteration", 1, true}});
  write_restart_scenario(older, p.dir, "old");
  run(older);
  const auto from_older = stored_depths(older);
  ASSERT_FALSE(from_older.empty());
  expect_same_bits(active(from_older.front()), active(stored_run().h), "depth");

  // A previous result folder whose depths are cut short.
  const std::string cut = root + "cut/", from_cut = root + "from_cut/";
  fs::create_directories(cut);
  for (const auto& e : fs::directory_iterator(first)) fs::copy_file(e.path(), cut + e.path().filename().string());
  fs::resize_file(cut + "bloc1.RH", fs::file_size(cut + "bloc1.RH") / 2);
  write_folder(from_cut, dam_break_bed, hump_depth, keys(T, 2.0 * T));
  write_restart_scenario(from_cut, cut, "simul");
  std::string unread;
  try {
    run(from_cut);
  } catch (const ProcessStop& e) {
    unread = e.message();
  }
  EXPECT_EQ(unread.rfind("The previous simulation " + cut + "simul does not read: ", 0), 0u)
      << unread;

  // A previous folder that is not there.
  const std::string missing = root + "from_nothing/";
  write_folder(missing, lake_bed, dam_break_depth);
  write_restart_scenario(missing, root + "no_such_run/", "simul");
  std::string message;
  try {
    run(missing);
  } catch (const ProcessStop& e) {
    message = e.message();
  }
  EXPECT_EQ(message.rfind("Simulation does not exist -- Verify and retry ! (the previous "
                          "simulation " + root + "no_such_run/simul:", 0),
            0u)
      << message;
  EXPECT_NE(message.find(missing + "simul.scen"), std::string::npos) << message;
}

// The conditions on vectors of a ".cl" whose first line holds "$vec$": a vector file of 4
// vectors in two zones, and n condition lines.
TEST(ScenarioRestart, VectorConditionsOfTheConditionFile) {
  const std::string folder = (test::temp_dir() / "vector_conditions").string() + "/";
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    ZONES set;
    for (int z = 0; z < 2; ++z) {
      auto* zone = new ZONE;
      set.zones.add_zone_to_list(zone);
      for (int v = 0; v < 2; ++v) {
        auto* line = new VECTOR;
        line->add_point_to_vector(z + 0.5, v + 0.5);
        line->add_point_to_vector(z + 1.5, v + 0.5);
        zone->vectors.add_vector_to_list(line);
      }
    }
    set.write_zones_file(folder + "lines.vec");
  }
  const auto cl = [&](int32_t n, int32_t lines) {
    std::string s = "conditions $vec$ of the case\n" + folder + "lines.vec\n" + std::to_string(n) + "\n";
    for (int32_t k = 1; k <= lines; ++k)
      s += std::to_string(k) + " " + std::to_string(10 + k) + " 99 " + std::to_string(k % 3 + 1) +
           " " + std::to_string(0.5 * k) + "\n";
    return s;
  };
  const auto read = [&](SCENARIO_FV& s, std::string& console, std::string& stop) {
    s.directory = folder;
    s.generic_name = "case";
    ConsoleCapture capture;
    try {
      read_scenario_vector_bc_file(s);
    } catch (const ProcessStop& e) {
      stop = e.message();
    }
    console = capture.text();
  };
  {
    // 4 conditions on the 4 vectors: all kept, the third integer passed over.
    test::write_file(folder + "case.cl", cl(4, 4));
    SCENARIO_FV s;
    std::string console, stop;
    read(s, console, stop);
    EXPECT_EQ(stop, "");
    EXPECT_EQ(console, "");
    EXPECT_EQ(s.vector_bc_count, 4);
    ASSERT_NE(s.vector_bc_zones, nullptr);
    EXPECT_EQ(s.vector_bc_zones->zones.count, 2);
    ASSERT_EQ(s.vector_bc_code.size(), 4);
    for (int32_t k = 1; k <= 4; ++k) {
      EXPECT_EQ(s.vector_bc_indices(k, 1), k);
      EXPECT_EQ(s.vector_bc_indices(k, 2), 10 + k);
      EXPECT_EQ(s.vector_bc_code(k), k % 3 + 1);
      EXPECT_EQ(s.vector_bc_value(k), 0.5 * k);
    }
  }
  {
    // 5 conditions for 4 vectors: the caution, the 5 lines read, the count left as it was.
    test::write_file(folder + "case.cl", cl(5, 5));
    SCENARIO_FV s;
    s.vector_bc_count = 7;
    std::string console, stop;
    read(s, console, stop);
    EXPECT_EQ(stop, "");
    EXPECT_EQ(console, " CAUTION: number of vectors for CL are different than the number of CL\n");
    EXPECT_EQ(s.vector_bc_count, 7);
    ASSERT_EQ(s.vector_bc_code.size(), 5);
    EXPECT_EQ(s.vector_bc_value(5), 2.5);
  }
  {
    // A file cut short, or a line that is not four integers and a real, stops naming both.
    for (const auto& [text, named] :
         std::vector<std::pair<std::string, std::string>>{
             {cl(4, 3), "ends at line 7"},
             {cl(4, 4).substr(0, cl(4, 4).size() - 5) + "x\n", "at line 7"}}) {
      test::write_file(folder + "case.cl", text);
      SCENARIO_FV s;
      std::string console, stop;
      read(s, console, stop);
      EXPECT_NE(stop.find("The file " + folder + "case.cl"), std::string::npos) << stop;
      EXPECT_NE(stop.find(named), std::string::npos) << stop;
    }
  }
  {
    // A ".cl" of cells (no "$vec$"), or none: nothing read.
    test::write_file(folder + "case.cl", "2\n1 1 1 1 0.5\n");
    SCENARIO_FV s;
    std::string console, stop;
    read(s, console, stop);
    EXPECT_EQ(stop, "");
    EXPECT_EQ(s.vector_bc_zones, nullptr);
    fs::remove(folder + "case.cl");
    read(s, console, stop);
    EXPECT_EQ(s.vector_bc_zones, nullptr);
  }
}

}  // namespace
}  // namespace nolt
