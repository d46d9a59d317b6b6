// Simulation folders run from end to end: the test writes the folder (grouped parameter file,
// mask with its inactive ring, bed and initial depth), runs it through the run-folder function,
// and a C host loading Nolt_tools reads the result set back through its entry points.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/process/run_command.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "core/threads/thread_setting.hpp"
#include "core/threads/thread_setting_test_support.hpp"
#include "fv2d/run/block_type_run.hpp"
#include "fv2d/run/simulation_setup_test_support.hpp"
#include "simulation_folder.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

// The current depth and unit discharges of every cell, column-major (i fastest); 0 where the
// grid has no cell.
struct STATE {
  std::vector<float> h = std::vector<float>(nbx * nby, 0.0f);
  std::vector<float> qx = h;
  std::vector<float> qy = h;
  int32_t iteration = 0;
  double time = 0.0;
};

STATE run_folder(const std::string& dir, int32_t block_type) {
  STATE end;
  ConsoleCapture quiet;
  run_simulation_folder(dir, "simul", block_type, 20, [&](const MESH_2D_FV& b) {
    for (int32_t k = 1; k <= b.node_count; ++k) {
      const NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      const size_t at = size_t(c.j - 1) * nbx + size_t(c.i - 1);
      end.h[at] = float(c.values().previous(unknown_depth));
      end.qx[at] = float(c.values().previous(unknown_qx));
      end.qy[at] = float(c.values().previous(unknown_qy));
    }
    end.iteration = b.iteration;
    end.time = b.current_time;
  });
  return end;
}

// The host's answer to the requests, line by line, each split into its words.
std::vector<std::vector<std::string>> host(const std::vector<std::string>& requests) {
  std::vector<std::string> arguments = {NOLT_TOOLS_LIBRARY};
  arguments.insert(arguments.end(), requests.begin(), requests.end());
  std::string output;
  EXPECT_EQ(run_command_capture(NOLT_R2D_HOST, arguments, output), 0) << output;
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string w; words >> w;) lines.back().push_back(w);
  }
  EXPECT_FALSE(lines.empty() || lines.back() != std::vector<std::string>{"done"}) << output;
  return lines;
}

std::vector<float> floats(const std::vector<std::string>& words) {
  std::vector<float> v;
  for (size_t k = 1; k < words.size(); ++k) v.push_back(std::strtof(words[k].c_str(), nullptr));
  return v;
}

// Steps stored by the loop (iterations 0, 5, ..., 15) and by the closing of the results
// (the end state at iteration 20).
constexpr int32_t stored_steps = iterations / write_every + 1;

void expect_stored_steps(const std::string& dir, const STATE& end) {
  const auto lines = host({"init", dir, "nbresults", "times", std::to_string(stored_steps)});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], (std::vector<std::string>{"nbresults", std::to_string(stored_steps)}));
  EXPECT_EQ(lines[3], (std::vector<std::string>{"steps", "0", "5", "10", "15", "20"}));
  const std::vector<float> times = floats(lines[2]);
  ASSERT_EQ(times.size(), size_t(stored_steps));
  EXPECT_EQ(times.front(), 0.0f);
  for (size_t s = 1; s < times.size(); ++s) EXPECT_GT(times[s], times[s - 1]) << s;
  EXPECT_EQ(times.back(), float(end.time));
  EXPECT_EQ(end.iteration, iterations);
}

TEST(SimulationFolder, WetBedDamBreakStoresItsEndStateCellForCell) {
  const std::string dir = test::temp_dir().string() + "/dam/";
  write_folder(dir, dam_break_bed, dam_break_depth);
  const STATE end = run_folder(dir, block_type_pure_water);
  expect_stored_steps(dir, end);
  const auto lines =
      host({"init", dir, "results", "-1", std::to_string(nbx), std::to_string(nby), "1"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(floats(lines[1]), end.h);
  EXPECT_EQ(floats(lines[2]), end.qx);
  EXPECT_EQ(floats(lines[3]), end.qy);
  // The wave has moved: the end state is not the initial one.
  EXPECT_NE(end.h[size_t(nby / 2 - 1) * nbx + 6], 2.0f);

  // The log reports the data files the folder lacks, in their order.
  const std::string log = test::read_file(dir + "simul.log");
  size_t at = 0;
  for (const char* missing :
       {"Missing file : .trl", "Missing file : discharge X", "Missing file : discharge Y",
        "Missing file : roughness", "Missing file : .mobdam", "Missing file : .tunnel"}) {
    const size_t next = log.find(missing, at);
    EXPECT_NE(next, std::string::npos) << missing << "\n" << log;
    if (next != std::string::npos) at = next;
  }
  // The bed of the run beside its results.
  NOLT_REAL_2D bed;
  bed.read_array(dir + "bloc1.topini");
  for (float z : bed.values) EXPECT_EQ(z, 0.0f);
}

TEST(SimulationFolder, LakeAtRestKeepsItsLevelAtEveryStoredStep) {
  const auto bed = lake_bed;
  const float level = lake_level;
  const std::string dir = test::temp_dir().string() + "/lake/";
  write_folder(dir, lake_bed, lake_depth);
  const STATE end = run_folder(dir, block_type_wet_and_dry);
  expect_stored_steps(dir, end);
  for (int32_t s = 1; s <= stored_steps; ++s) {
    const auto lines = host(
        {"init", dir, "results", std::to_string(s), std::to_string(nbx), std::to_string(nby), "1"});
    ASSERT_EQ(lines.size(), 5u);
    const std::vector<float> h = floats(lines[1]);
    const std::vector<float> qx = floats(lines[2]);
    ASSERT_EQ(h.size(), size_t(nbx * nby));
    for (int32_t j = 1; j <= nby; ++j) {
      for (int32_t i = 1; i <= nbx; ++i) {
        const size_t at = size_t(j - 1) * nbx + size_t(i - 1);
        if (!inner(i, j)) {
          EXPECT_EQ(h[at], 0.0f);
          continue;
        }
        EXPECT_TRUE(test::close(h[at] + bed(i, j), level, 1e-6, 0.0)) << s << ": " << i << " " << j;
        EXPECT_TRUE(test::close(qx[at], 0.0, 1e-6, 0.0)) << s << ": " << i << " " << j;
      }
    }
    if (s == stored_steps) {
      EXPECT_EQ(h, end.h);
    }
  }
}

// ---- the same simulations described in memory ----

// A weak condition: the border of cell (i, j) on side d, its code and value.
struct CONDITION {
  int32_t i, j;
  int8_t d, code;
  double value;
};

TEST(SimulationSetup, DescriptionGivesTheFolderRunsResults) {
  struct CASE {
    const char* name;
    int32_t block_type;
    CELL_VALUE bed, depth;
    std::vector<CONDITION> conditions;
    bool roughness_array;
  };
  std::vector<CONDITION> downstream, upstream;
  for (int32_t j = 2; j < nby; ++j) {
    downstream.push_back({nbx, j, 1, 1, 0.5});  // the east side of the last column: depth 0.5
    upstream.push_back({2, j, 1, 2, double(lake_level)});  // the west side: the lake's level
  }
  const CASE cases[] = {
      {"dam", block_type_pure_water, dam_break_bed, dam_break_depth, downstream, true},
      {"lake", block_type_wet_and_dry, lake_bed, lake_depth, upstream, false},
  };
  constexpr float manning = 0.03125f;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = test::temp_dir().string() + "/folder_" + c.name + "/";
    const std::string described = test::temp_dir().string() + "/described_" + c.name + "/";
    // The folder: parameters, mask, bed, depth, roughness and conditions as files.
    write_folder(folder, c.bed, c.depth);
    grid_array([](int32_t, int32_t) { return manning; }).write_array_within_size(folder + "simul.frot");
    std::string records = std::to_string(c.conditions.size()) + "\n";
    for (const CONDITION& k : c.conditions)
      records += std::to_string(k.i) + " " + std::to_string(k.j) + " " + std::to_string(k.d) + " " +
                 std::to_string(k.code) + " " + std::to_string(k.value) + "\n";
    test::write_file(folder + "simul.cl", records);
    run_folder(folder, c.block_type);

    // The description: its folder holds only a parameter file, whose iteration count and
    // Courant number the description's own settings replace.
    std::filesystem::create_directories(described);
    write_parameter_file(described + "simul.param",
                         with_changed_keys(folder_run_keys(),
                                           {{"Time", "Maximum iteration", 3, true},
                                            {"Temporal scheme", "Courant Number", 0.9, false}}));
    test::DESCRIBED_CASE d;
    test::describe(d, described, nbx, nby, c.bed, c.depth, manning);
    d.setup.roughness_array_given = c.roughness_array;
    d.setup.block_type_code = c.block_type;
    d.setup.index_borders.allocate_index_borders(int32_t(c.conditions.size()));
    for (size_t n = 0; n < c.conditions.size(); ++n) {
      const CONDITION& k = c.conditions[n];
      d.setup.index_borders.first_indices(int32_t(n + 1)) = k.i;
      d.setup.index_borders.second_indices(int32_t(n + 1)) = k.j;
      d.setup.index_borders.sides(int32_t(n + 1)) = k.d;
      d.setup.border_condition_types.push_back(k.code);
      d.setup.border_condition_values.push_back(std::stod(std::to_string(k.value)));
    }
    {
      ConsoleCapture quiet;
      run_block_simulation(d.setup);
    }
    EXPECT_EQ(d.setup.simulated_block->iteration, iterations);

    // Steps, times, depths and discharges of every stored step, through the result reader.
    const std::string count = std::to_string(stored_steps);
    EXPECT_EQ(host({"init", described, "nbresults", "times", count}),
              host({"init", folder, "nbresults", "times", count}));
    for (int32_t s = 1; s <= stored_steps; ++s) {
      const std::vector<std::string> request = {"results", std::to_string(s), std::to_string(nbx),
                                                std::to_string(nby), "1"};
      std::vector<std::string> from_folder = {"init", folder};
      std::vector<std::string> from_description = {"init", described};
      from_folder.insert(from_folder.end(), request.begin(), request.end());
      from_description.insert(from_description.end(), request.begin(), request.end());
      const auto expected = host(from_folder);
      EXPECT_EQ(host(from_description), expected) << s;
      ASSERT_EQ(expected.size(), 5u);
      EXPECT_EQ(floats(expected[1]).size(), size_t(nbx * nby));
    }
  }
}

// ---- runs as users meet them ----

// A dam break on a bed whose bump stands above the water downstream: wet and dry cells, a
// moving front.
float bumpy_bed(int32_t i, int32_t j) {
  const float di = float(i) - 30.0f, dj = float(j) - 10.0f;
  return std::max(0.0f, 1.5f - 0.01f * (di * di + dj * dj));
}
float dam_depth(int32_t i, int32_t j, GRID g) {
  if (!inner(i, j, g)) return 0.0f;
  const float level = i <= g.nbx / 4 ? 2.0f : 1.0f;
  return std::max(0.0f, level - bumpy_bed(i, j));
}

TEST(FolderRun, ConstantReconstructionHasNoDerivativePass) {
  // The border set-up makes the derivative count 0 with constant reconstruction; the
  // imposition of the driver after the initialisation keeps it, so no step runs the pass.
  for (int32_t type : {block_type_pure_water, block_type_wet_and_dry}) {
    const std::string dir = test::temp_dir().string() + "/constant_" + std::to_string(type) + "/";
    write_folder(dir, bumpy_bed, [](int32_t i, int32_t j) { return dam_depth(i, j, {}); });
    ConsoleCapture quiet;
    std::unique_ptr<BLOCKS_2D_FV_PW> block = initialise_simulation_folder(dir, "simul", type, 20);
    EXPECT_EQ(block->derivative_count, 0) << type;
    // It steps with that count, and with the same count after its domain rebuilds.
    block->prepare_time_loop();
    for (int32_t k = 0; k < 5; ++k) block->compute_one_time_step();
    EXPECT_EQ(block->iteration, 5);
    EXPECT_EQ(block->derivative_count, 0) << type;
    // A second imposition keeps it too.
    block->impose_model_parameters();
    EXPECT_EQ(block->derivative_count, 0) << type;
  }
}

// Depth and unit discharges of every cell in the cell numbering, at full precision.
std::vector<double> cell_values(const MESH_2D_FV& b) {
  std::vector<double> v;
  for (int32_t k = 1; k <= b.node_count; ++k) {
    const NODE_2D_PURE_WATER& c = *b.block_nodes(k);
    for (int32_t u : {unknown_depth, unknown_qx, unknown_qy}) v.push_back(c.values().previous(u));
  }
  return v;
}

TEST(ThreadSetting, FolderRunTakesTheKeyThenTheHostThenTheVariableBitIdentically) {
  const GRID g{100, 30};
  test::THREAD_SETTING_GUARD guard;
  ASSERT_EQ(block_step_thread_count(), 0);  // no held count: the setting decides
  // 3,000 cells: far below the work of a second thread, so automatic is one thread.
  ASSERT_EQ(automatic_thread_count(int64_t{g.nbx} * g.nby, cells_per_thread_2d), 1);
  struct CASE {
    int32_t key;           // -1: the file has no key
    int32_t host;          // -1: no host count
    const char* variable;  // null: unset
    int32_t expected;      // the threads the step ran on
  };
  const CASE cases[] = {
      {-1, -1, "1", 1}, {-1, -1, "2", 2}, {-1, -1, "4", 4}, {-1, -1, nullptr, 1},
      {-1, 3, "2", 3},  {2, 3, "4", 2},   {0, 3, "4", 1},   {-1, 0, "4", 1},
      {4, -1, nullptr, 4},
  };
  std::vector<double> first;
  double first_time = 0.0;
  int32_t index = 0;
  for (const CASE& c : cases) {
    const std::string dir = test::temp_dir().string() + "/threads_" + std::to_string(++index) + "/";
    std::vector<KEY> keys = {{"Time", "Maximum iteration", 25, true},
                             {"Results", "Write frequency", 1000, false},
                             {"Spatial scheme", "Reconstruction", 2, true},
                             {"Temporal scheme", "RK model", 2, true}};
    if (c.key >= 0) keys.push_back({"Temporal scheme", "Number of threads", double(c.key), true});
    write_folder(dir, bumpy_bed, [&](int32_t i, int32_t j) { return dam_depth(i, j, g); }, keys, g);
    test::THREAD_SETTING_GUARD::set(c.host, c.variable);
    const std::string label = "key " + std::to_string(c.key) + " host " + std::to_string(c.host) +
                              " variable " + (c.variable ? c.variable : "(unset)");
    std::vector<double> end;
    double time = 0.0;
    int32_t threads = 0;
    ConsoleCapture quiet;
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20, [&](const MESH_2D_FV& b) {
      EXPECT_EQ(b.iteration, 25);
      end = cell_values(b);
      time = b.current_time;
      threads = block_step_threads(b);
    });
    // The step leaves its count in force.
    EXPECT_EQ(threads, c.expected) << label;
    EXPECT_EQ(omp_get_max_threads(), c.expected) << label;
    if (first.empty()) {
      first = end;
      first_time = time;
      continue;
    }
    // Bit for bit: the same values and the same time steps.
    EXPECT_EQ(time, first_time) << label;
    ASSERT_EQ(end.size(), first.size());
    EXPECT_EQ(end, first) << label;
  }
}

TEST(ThreadSetting, NegativeKeyStopsNamingTheFileTheKeyAndTheValue) {
  const std::string dir = test::temp_dir().string() + "/threads_negative/";
  write_folder(dir, bumpy_bed, [](int32_t i, int32_t j) { return dam_depth(i, j, {}); },
               {{"Temporal scheme", "Number of threads", -2, true}});
  ConsoleCapture capture;
  EXPECT_THROW(initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20), ProcessStop);
  EXPECT_NE(capture.text().find("Error in the file " + dir + "simul.param : \"Number of threads\" "
                                "of group \"Temporal scheme\" is -2"),
            std::string::npos)
      << capture.text();
}

// The set-up shares the cells among its threads: an initial depth that is no finite number
// still stops naming the first such cell of the numbering, on any count.
TEST(ThreadSetting, SetUpOnSeveralThreadsStopsAtTheFirstCellWithoutAFiniteDepth) {
  const GRID g{100, 30};
  test::THREAD_SETTING_GUARD guard;
  const std::string dir = test::temp_dir().string() + "/threads_not_finite/";
  // Inner cells are numbered column after column: (20, 12) comes before (70, 8).
  write_folder(dir, bumpy_bed, [&](int32_t i, int32_t j) {
    if ((i == 20 && j == 12) || (i == 70 && j == 8)) return std::nanf("");
    return dam_depth(i, j, g);
  }, {}, g);
  for (const int32_t threads : {1, 4}) {
    test::THREAD_SETTING_GUARD::set(threads, nullptr);
    ConsoleCapture capture;
    EXPECT_THROW(initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20), ProcessStop);
    EXPECT_NE(capture.text().find("Error in the file " + dir + "simul.hbin : the cell (20, 12)"),
              std::string::npos)
        << threads << " threads: " << capture.text();
  }
}

size_t line_count(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(FolderRun, LongRunWritesNoLinePerStep) {
  // The same run for 1 and for 1000 steps, results stored once (at the start): as many lines
  // on the console and in the log either way.
  struct OUTPUT {
    size_t console = 0;
    size_t log = 0;
    std::string text;
  };
  auto run = [](int32_t steps, int32_t verbosity) {
    const std::string dir = test::temp_dir().string() + "/quiet_" + std::to_string(steps) + "_" +
                            std::to_string(verbosity) + "/";
    write_folder(dir, bumpy_bed, [](int32_t i, int32_t j) { return dam_depth(i, j, {}); },
                 {{"Time", "Maximum iteration", double(steps), true},
                  {"Results", "Write frequency", 5000, false},
                  {"Verbosity", "Code Verbosity", double(verbosity), true}});
    OUTPUT out;
    {
      ConsoleCapture console;
      run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20,
                            [&](const MESH_2D_FV& b) { EXPECT_EQ(b.iteration, steps); });
      out.text = console.text();
    }
    out.console = line_count(out.text);
    out.log = line_count(test::read_file(dir + "simul.log"));
    return out;
  };
  // One thread: the count of lines does not depend on it, and small steps on a loaded machine
  // wait long at the barriers of several.
  const int32_t threads = block_step_thread_count();
  block_step_thread_count() = 1;
  const OUTPUT one = run(1, 0);
  const OUTPUT thousand = run(1000, 0);
  EXPECT_EQ(thousand.console, one.console) << thousand.text;
  EXPECT_EQ(thousand.log, one.log);
  EXPECT_GT(one.log, 0u);
  // The key poll finds no key: no menu is asked for.
  EXPECT_EQ(thousand.text.find("interactive_menu"), std::string::npos) << thousand.text;
  // With the verbosity on the log is the same; only the console echoes it.
  const OUTPUT verbose_one = run(1, 1);
  const OUTPUT verbose_thousand = run(1000, 1);
  EXPECT_EQ(verbose_thousand.log, verbose_one.log);
  EXPECT_EQ(verbose_thousand.console, verbose_one.console);
  block_step_thread_count() = threads;
}

TEST(FolderRun, StopOnAMissingOrUnreadableInputNamesItsFile) {
  // The folder is named through a detour, so that the file as the run's paths write it and
  // the file as the file system resolves it differ.
  const std::filesystem::path root = test::temp_dir() / "inputs";
  struct CASE {
    const char* what;     // the input
    const char* file;     // its file in the folder
    const char* spoiled;  // the file removed or rewritten
    const char* content;  // what it is rewritten with; removed when null
    bool header_missing;  // the reader's own text is that of a missing header
  };
  // A missing parameter or condition file is no stop (the defaults, and no condition), nor is a
  // missing data file (the warning "Missing file : "); their unreadable forms are.
  const CASE cases[] = {
      {"simulation parameters", "simul.param", "simul.param", "no number\n", false},
      {"mask", "simul.nap", "simul.nap.txt", nullptr, true},
      {"mask", "simul.nap", "simul.nap", nullptr, false},
      {"mask", "simul.nap", "simul.nap", "short", false},
      {"topography", "simul.top", "simul.top.txt", nullptr, true},
      {"waterdepth", "simul.hbin", "simul.hbin.txt", nullptr, true},
      {"discharge X", "simul.qxbin", "simul.qxbin.txt", nullptr, true},
      {"discharge Y", "simul.qybin", "simul.qybin.txt", nullptr, true},
      {"roughness", "simul.frot", "simul.frot.txt", nullptr, true},
      {"roughness", "simul.frot", "simul.frot", "short", false},
      {"weak boundary conditions", "simul.cl", "simul.cl", "no count\n", false},
  };
  int n = 0;
  for (const CASE& c : cases) {
    const std::filesystem::path real = root / std::to_string(++n);
    std::filesystem::create_directories(real / "detour");
    const std::string dir = (real / "detour" / ".." / "").string();
    write_folder(dir, bumpy_bed, [](int32_t i, int32_t j) { return dam_depth(i, j, {}); });
    const auto flat = [](int32_t, int32_t) { return 0.0f; };
    grid_array(flat).write_array_within_size(dir + "simul.qxbin");
    grid_array(flat).write_array_within_size(dir + "simul.qybin");
    grid_array([](int32_t, int32_t) { return 0.03f; }).write_array_within_size(dir + "simul.frot");
    test::write_file(dir + "simul.cl", "0\n");
    std::filesystem::remove(real / c.spoiled);
    if (c.content) test::write_file(real / c.spoiled, c.content);

    const std::string written = dir + c.file;
    const std::string resolved = (real / c.file).string();
    std::string message;
    ConsoleCapture console;
    try {
      run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    SCOPED_TRACE(std::string(c.what) + ", " + c.spoiled + ": " + message);
    ASSERT_FALSE(message.empty());
    const std::string named =
        "Reading " + std::string(c.what) + " : " + written + " -> " + resolved;
    EXPECT_NE(message.find(named), std::string::npos);
    if (c.header_missing) {
      EXPECT_EQ(message.rfind("File not found -- Retry! ", 0), 0u);
    }
    // The console shows the reader's own text, then the input; the log's stop block the same.
    EXPECT_NE(console.text().find(named), std::string::npos) << console.text();
    EXPECT_NE(test::read_file(dir + "simul.log").find(named), std::string::npos);
  }
}

// ---- the start time ----

// A folder whose "Start Time" is 300 s holds the state at 300 s: its run from there to 600 s
// stores, step for step, what the same state run from 0 for 300 s stores, its times 300 s
// later and its result set begun at 300 s. Only the last step, cut to reach the end time,
// may differ by the rounding of the two times.
TEST(FolderRun, StartTime) {
  const std::string root = test::temp_dir().string() + "/start_time/";
  std::filesystem::remove_all(root);
  const std::vector<KEY> long_run = {{"Time", "Maximum iteration", 1e8, true},
                                     {"Results", "Write frequency", 500, false},
                                     {"Results", "Write last result", 1, true}};
  const auto keys = [&](double start, double end) {
    std::vector<KEY> k = long_run;
    k.push_back({"Time", "Start Time", start, false});
    k.push_back({"Time", "Maximum time", end, false});
    return k;
  };
  // The dam break to 300 s: its stored state there is the start of both later runs.
  const std::string first = root + "first/";
  write_folder(first, dam_break_bed, dam_break_depth, keys(0.0, 300.0));
  const STATE at_300 = run_folder(first, block_type_wet_and_dry);
  ASSERT_EQ(at_300.time, 300.0);
  const std::vector<STORED_STEP> first_steps = stored_steps_of(first);
  ASSERT_FALSE(first_steps.empty());
  const STORED_STEP& start = first_steps.back();
  const auto cell = [](const std::vector<float>& v) {
    return [&v](int32_t i, int32_t j) { return v[size_t(j - 1) * nbx + size_t(i - 1)]; };
  };
  const auto write_state_folder = [&](const std::string& dir, double start_time, double end) {
    write_folder(dir, dam_break_bed, cell(start.h), keys(start_time, end));
    grid_array(cell(start.qx)).write_array_within_size(dir + "simul.qxbin");
    grid_array(cell(start.qy)).write_array_within_size(dir + "simul.qybin");
  };
  const std::string resumed = root + "resumed/", from_zero = root + "from_zero/";
  write_state_folder(resumed, 300.0, 600.0);
  write_state_folder(from_zero, 0.0, 300.0);
  const STATE resumed_end = run_folder(resumed, block_type_wet_and_dry);
  const STATE zero_end = run_folder(from_zero, block_type_wet_and_dry);
  EXPECT_EQ(resumed_end.time, 600.0);
  EXPECT_EQ(resumed_end.iteration, zero_end.iteration);
  EXPECT_GT(resumed_end.iteration, 1000);

  const std::vector<STORED_STEP> a = stored_steps_of(resumed), b = stored_steps_of(from_zero);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GE(a.size(), 3u);
  // The set begins at the start time with the state of the folder.
  EXPECT_EQ(a.front().step, 0);
  EXPECT_EQ(a.front().time, 300.0);
  EXPECT_EQ(a.front().h, start.h);
  EXPECT_EQ(a.front().qx, start.qx);
  float moved = 0.0f;
  for (size_t s = 0; s < a.size(); ++s) {
    SCOPED_TRACE("stored step " + std::to_string(s + 1));
    EXPECT_EQ(a[s].step, b[s].step);
    EXPECT_TRUE(test::close(a[s].time, 300.0 + b[s].time, 1e-9, 0.0)) << a[s].time;
    if (s + 1 < a.size()) {
      EXPECT_EQ(a[s].h, b[s].h);
      EXPECT_EQ(a[s].qx, b[s].qx);
      EXPECT_EQ(a[s].qy, b[s].qy);
    } else {
      ASSERT_EQ(a[s].h.size(), b[s].h.size());
      for (size_t k = 0; k < a[s].h.size(); ++k) {
        EXPECT_TRUE(test::close(a[s].h[k], b[s].h[k], 1e-6, 1e-6)) << k;
        EXPECT_TRUE(test::close(a[s].qx[k], b[s].qx[k], 1e-6, 1e-6)) << k;
      }
    }
    for (size_t k = 0; k < a[s].qx.size(); ++k) moved = std::max(moved, std::fabs(a[s].qx[k]));
  }
  // The water still moves after 300 s.
  EXPECT_GT(moved, 1e-3f);
}

// ---- inputs no model can use ----

// The folder of the input cases: a still lake of 1 m over a flat bed on 14 x 28 cells of 1 m,
// no condition; with `building`, the cut cells of "cutcell.vec": the domain [1, 13] x [1, 27]
// around a building over [4, 7] x [2, 5], whose cells (5..7, 3..5) hold no water.
std::string input_case_folder(const std::string& name, bool building) {
  const GRID g{14, 28};
  const std::string dir = test::temp_dir().string() + "/inputs_" + name + "/";
  std::filesystem::remove_all(dir);
  std::vector<KEY> keys = {{"Time", "Maximum iteration", 3, true}};
  if (building) {
    keys.push_back({"Cutcell Method", "Cutcell border", 1, true});
    keys.push_back({"Cutcell Method", "Cutcell node", 0, true});
    keys.push_back({"Cutcell Method", "Minimum porosity", 0.3, false});
  }
  write_folder(dir, [](int32_t, int32_t) { return 0.0f; },
               [&](int32_t i, int32_t j) { return inner(i, j, g) ? 1.0f : 0.0f; }, keys, g);
  test::write_file(dir + "simul.cl", "0\n");
  if (building) {
    ZONES vectors;
    auto* zone = new ZONE;
    vectors.zones.add_zone_to_list(zone);
    // The domain counter-clockwise, the building clockwise, each closed on its first vertex.
    for (const std::vector<std::array<double, 2>>& ring :
         {std::vector<std::array<double, 2>>{{1, 1}, {13, 1}, {13, 27}, {1, 27}, {1, 1}},
          std::vector<std::array<double, 2>>{{4, 2}, {4, 5}, {7, 5}, {7, 2}, {4, 2}}}) {
      auto* v = new VECTOR;
      for (const auto& [x, y] : ring) v->add_point_to_vector(x, y);
      v->closed = true;
      zone->vectors.add_vector_to_list(v);
    }
    vectors.write_zones_file(dir + "cutcell.vec");
  }
  return dir;
}

// Each input that no model can use stops the folder's set-up, before any step, with one line
// that names the file, the record, cell or key, and the value; the console shows that line
// first of the message.
TEST(FolderInputs, RecordsThatActOnNothingStop) {
  const GRID g{14, 28};
  struct CASE {
    const char* what;
    bool building;
    const char* file;  // the file spoiled, in the folder
    std::function<void(const std::string& dir)> spoil;
    std::vector<std::string> named;  // what the message holds beside the file
  };
  const auto conditions = [](const char* records) {
    return [records](const std::string& dir) { test::write_file(dir + "simul.cl", records); };
  };
  const auto cell_file = [g](const char* name, float value, int32_t at_i, int32_t at_j) {
    return [=](const std::string& dir) {
      grid_array([&](int32_t i, int32_t j) {
        return i == at_i && j == at_j ? value : inner(i, j, g) ? 1.0f : 0.0f;
      }, g).write_array_within_size(dir + name);
    };
  };
  const CASE cases[] = {
      {"a depth on a side between two computed cells", false, "simul.cl",
       conditions("2\n2 5 1 1 1.0\n10 24 1 1 2.0\n"),
       {"boundary condition 2 of ", "side 1 of cell (10, 24)", "code 1", "value 2,",
        "between the computed cells (9, 24) and (10, 24)"}},
      {"code 7 on a side between two computed cells", false, "simul.cl",
       conditions("1\n6 12 2 7 0.5\n"),
       {"boundary condition 1 of ", "side 2 of cell (6, 12)", "code 7", "value 0.5,",
        "between the computed cells (6, 11) and (6, 12)"}},
      {"an inflow on a side between two cells out of the mask", false, "simul.cl",
       conditions("1\n1 3 1 31 0.25\n"),
       {"boundary condition 1 of ", "side 1 of cell (1, 3)", "code 31", "value 0.25,",
        "cell (0, 3) is out of the mask and cell (1, 3) is out of the mask"}},
      {"an inflow on a side between two cells out of the mask beyond the last column", false,
       "simul.cl", conditions("1\n15 3 1 31 0.25\n"),
       {"boundary condition 1 of ", "side 1 of cell (15, 3)", "value 0.25,",
        "cell (14, 3) is out of the mask"}},
      {"an inflow inside a building", true, "simul.cl", conditions("1\n6 4 1 31 0.25\n"),
       {"boundary condition 1 of ", "side 1 of cell (6, 4)", "code 31", "value 0.25,",
        "cell (5, 4) has no open area", "cell (6, 4) has no open area"}},
      {"a depth inside a building", true, "simul.cl", conditions("1\n6 4 2 1 1.5\n"),
       {"boundary condition 1 of ", "side 2 of cell (6, 4)", "code 1", "value 1.5,",
        "cell (6, 3) has no open area"}},
      {"a negative initial depth", false, "simul.hbin", cell_file("simul.hbin", -0.5f, 4, 3),
       {"the cell (4, 3)", "initial depth -0.5, below 0"}},
      {"a mask of no active cell", false, "simul.nap",
       [g](const std::string& dir) {
         grid_array([](int32_t, int32_t) { return 0.0f; }, g)
             .write_array_within_size(dir + "simul.nap");
       },
       {"of 14 x 28 cells has no active cell"}},
      {"an unknown write type", false, "simul.param",
       [](const std::string& dir) {
         write_parameter_file(dir + "simul.param",
                              with_changed_keys(folder_run_keys(), {{"Results", "Write type", 9, true}}));
       },
       {"\"Write type\" of the group \"Results\"", " is 9;"}},
      {"an infinite Manning coefficient", false, "simul.frot",
       cell_file("simul.frot", std::numeric_limits<float>::infinity(), 10, 24),
       {"cell (10, 24)", "is Infinity, which is no finite number"}},
      {"a misspelt key", false, "simul.param",
       [](const std::string& dir) {
         std::vector<KEY> keys = folder_run_keys();
         keys.push_back({"Time", "Maximum tme", 5, false});
         write_parameter_file(dir + "simul.param", keys);
       },
       {"\"Maximum tme\" of the group \"Time\""}},
      {"a mask header narrower than its data", false, "simul.nap",
       [](const std::string& dir) {
         std::string header = test::read_file(dir + "simul.nap.txt");
         const size_t at = header.find("14");
         ASSERT_NE(at, std::string::npos);
         header.replace(at, 2, "13");
         test::write_file(dir + "simul.nap.txt", header);
       },
       {"Active cell (", "on the outer ring of the mask "}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = input_case_folder(std::to_string(&c - cases), c.building);
    c.spoil(dir);
    std::string message;
    ConsoleCapture console;
    try {
      run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    ASSERT_FALSE(message.empty()) << console.text();
    // The message a host is handed, and the first line of the console that names the file.
    const std::string text = console.text();
    const size_t at = text.find(dir + c.file);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const std::string first = text.substr(begin, text.find('\n', at) - begin);
    for (const std::string& said : {message, first}) {
      EXPECT_NE(said.find(dir + c.file), std::string::npos) << said;
      for (const std::string& n : c.named) EXPECT_NE(said.find(n), std::string::npos) << n << "\n" << said;
    }
  }
}

// ---- the k-epsilon model ----

// A k-epsilon dam break (model 202, "Turbulence model" 4) on the bumpy bed, with k and
// epsilon read from the folder, two stages and the eddy viscosity capped at 0.05 m2/s.
void write_k_epsilon_folder(const std::string& dir, GRID g) {
  write_folder(
      dir, bumpy_bed, [&](int32_t i, int32_t j) { return dam_depth(i, j, g); },
      {{"Time", "Maximum iteration", 25, true},
       {"Results", "Write frequency", 10, false},
       {"Temporal scheme", "RK model", 2, true},
       {"Turbulence Model", "Turbulence model", 4, true},
       {"Turbulence Model", "Turbulence viscosity 2D max", 0.05, false}},
      g);
  grid_array([](int32_t i, int32_t j) { return 1e-3f * float(1 + (i * 7 + j * 3) % 5); }, g)
      .write_array_within_size(dir + "simul.kbin");
  grid_array([](int32_t i, int32_t) { return 1e-4f * float(1 + i % 4); }, g)
      .write_array_within_size(dir + "simul.epsbin");
}

// k and epsilon of every cell at the end, column-major; 0 where the grid has no cell.
struct TURBULENCE_STATE {
  std::vector<double> k, epsilon;
  std::vector<double> all;  // every unknown of every cell, in the cell numbering
};

TURBULENCE_STATE run_k_epsilon_folder(const std::string& dir, GRID g) {
  TURBULENCE_STATE end;
  ConsoleCapture quiet;
  run_simulation_folder(dir, "simul", block_type_wet_and_dry, 202, [&](const MESH_2D_FV& b) {
    EXPECT_EQ(b.iteration, 25);
    end.k.assign(size_t(g.nbx * g.nby), 0.0);
    end.epsilon = end.k;
    for (int32_t n = 1; n <= b.node_count; ++n) {
      const NODE_2D_PURE_WATER& c = *b.block_nodes(n);
      const size_t at = size_t(c.j - 1) * size_t(g.nbx) + size_t(c.i - 1);
      end.k[at] = c.values().previous(5);
      end.epsilon[at] = c.values().previous(6);
      for (int32_t u = 1; u <= 6; ++u) end.all.push_back(c.values().previous(u));
    }
  });
  return end;
}

TEST(KEpsilonRun, StoredTurbulenceReadsBackAsTheBlocks) {
  const GRID g{24, 10};
  const std::string dir = test::temp_dir().string() + "/k_epsilon/";
  write_k_epsilon_folder(dir, g);
  const TURBULENCE_STATE end = run_k_epsilon_folder(dir, g);
  const auto lines = host({"init", dir, "turb", "-1", std::to_string(g.nbx),
                           std::to_string(g.nby), "1"});
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<float> k = floats(lines[1]);
  const std::vector<float> epsilon = floats(lines[2]);
  ASSERT_EQ(k.size(), end.k.size());
  ASSERT_EQ(epsilon.size(), end.epsilon.size());
  int32_t moved = 0;
  for (size_t at = 0; at < k.size(); ++at) {
    EXPECT_EQ(k[at], float(end.k[at])) << at;
    EXPECT_EQ(epsilon[at], float(end.epsilon[at])) << at;
    const int32_t i = int32_t(at % size_t(g.nbx)) + 1, j = int32_t(at / size_t(g.nbx)) + 1;
    const float k0 = inner(i, j, g) ? 1e-3f * float(1 + (i * 7 + j * 3) % 5) : 0.0f;
    if (k[at] != k0) ++moved;
  }
  // The terms act: the cells' k left its start.
  EXPECT_GT(moved, (g.nbx - 2) * (g.nby - 2) / 2);
}

TEST(KEpsilonRun, OneAndFourThreadsGiveBitIdenticalStates) {
  const GRID g{40, 16};
  const std::string dir = test::temp_dir().string() + "/k_epsilon_threads/";
  write_k_epsilon_folder(dir, g);
  const int32_t threads = block_step_thread_count();
  std::vector<double> first;
  for (int32_t n : {1, 4}) {
    block_step_thread_count() = n;
    const TURBULENCE_STATE end = run_k_epsilon_folder(dir, g);
    if (first.empty()) {
      first = end.all;
      continue;
    }
    ASSERT_EQ(end.all.size(), first.size());
    EXPECT_EQ(end.all, first) << n << " threads";
  }
  block_step_thread_count() = threads;
}

}  // namespace
}  // namespace nolt
