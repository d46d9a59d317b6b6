// Simulation folders run from end to end: the test writes the folder (grouped parameter file,
// mask with its inactive ring, bed and initial depth), runs it through the run-folder function,
// and a C host loading Nolt_tools reads the result set back through its entry points.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
#include "test_support.hpp"

namespace nolt {
namespace {

// The grid of every case: 12 x 6 cells of 1 x 1 from (0, 0), the outer ring inactive.
constexpr int32_t nbx = 12;
constexpr int32_t nby = 6;
constexpr int32_t iterations = 20;
constexpr int32_t write_every = 5;

using CELL_VALUE = std::function<float(int32_t i, int32_t j)>;

NOLT_REAL_2D grid_array(const CELL_VALUE& f) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = 1.0;
  h.dy = 1.0;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = f(i, j);
  return a;
}

bool inner(int32_t i, int32_t j) { return i > 1 && i < nbx && j > 1 && j < nby; }

// The folder "simul" of the case: parameters, mask, bed and initial depth; no other data file.
void write_folder(const std::string& dir, const CELL_VALUE& bed, const CELL_VALUE& depth) {
  std::filesystem::create_directories(dir);
  struct KEY {
    const char* group;
    const char* name;
    double value;
    bool integer;
  };
  const KEY keys[] = {
      {"Time", "Maximum iteration", iterations, true},
      {"Time", "Maximum time", 1e6, false},
      {"Time", "Variable time step", 1, true},
      {"Results", "Write frequency", write_every, false},
      {"Results", "Write type", 1, true},  // by iterations
      {"Results", "Write last result", 0, true},
      {"Results", "Precision", 4, true},
      {"Temporal scheme", "RK model", 1, true},
      {"Temporal scheme", "Courant Number", 0.25, false},
      {"Spatial scheme", "Reconstruction", 1, true},
      {"Source Terms", "Friction Law", 3, true},
      {"Verbosity", "Code Verbosity", 0, true},
      {"Verbosity", "Use time counter", 0, true},
  };
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  for (const KEY& k : keys) {
    p.add_group(k.group);
    if (k.integer) {
      p.add_integer_parameter(int32_t(k.value), k.name);
    } else {
      p.add_double_parameter(k.value, k.name);
    }
  }
  p.write_parameters_to_file(dir + "simul.param");
  grid_array([](int32_t i, int32_t j) {
    return inner(i, j) ? 1.0f : 0.0f;
  }).write_array_within_size(dir + "simul.nap");
  grid_array(bed).write_array_within_size(dir + "simul.top");
  grid_array(depth).write_array_within_size(dir + "simul.hbin");
}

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
      const NODE_2D_PURE_WATER& c = *b.node_array(k);
      const size_t at = size_t(c.j - 1) * nbx + size_t(c.i - 1);
      end.h[at] = float(c.values.previous(unknown_depth));
      end.qx[at] = float(c.values.previous(unknown_qx));
      end.qy[at] = float(c.values.previous(unknown_qy));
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
  write_folder(
      dir, [](int32_t, int32_t) { return 0.0f; },
      [](int32_t i, int32_t j) { return !inner(i, j) ? 0.0f
                                        : i <= 6     ? 2.0f
                                                     : 1.0f; });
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
  // Bed and level are multiples of 1/8, so that h + z is exact in single precision.
  const auto bed = [](int32_t i, int32_t j) { return 0.125f * float((i * 3 + j * 5) % 7); };
  const float level = 1.5f;
  const std::string dir = test::temp_dir().string() + "/lake/";
  write_folder(dir, bed,
               [&](int32_t i, int32_t j) { return inner(i, j) ? level - bed(i, j) : 0.0f; });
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

}  // namespace
}  // namespace nolt
