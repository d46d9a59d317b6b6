#pragma once
// The simulation folders of the end-to-end runs: a grouped parameter file, a mask with its
// inactive ring, a bed and an initial depth on a small grid of 1 m cells, and the two cases
// every end-to-end check runs (a wet-bed dam break, a lake at rest over a bumpy bed), and the
// stored steps of a folder's result set.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/params/generic_parameters.hpp"
#include "results/set_2d/nolt_results.hpp"

namespace nolt {

// The grid of every case: 12 x 6 cells of 1 x 1 from (0, 0), the outer ring inactive.
constexpr int32_t nbx = 12;
constexpr int32_t nby = 6;
constexpr int32_t iterations = 20;
constexpr int32_t write_every = 5;

using CELL_VALUE = std::function<float(int32_t i, int32_t j)>;

// The cell counts and the cell size of a folder's grid, its outer ring inactive.
struct GRID {
  int32_t nbx = nolt::nbx;
  int32_t nby = nolt::nby;
  double dx = 1.0;  // m, the cells square
};

inline NOLT_REAL_2D grid_array(const CELL_VALUE& f, GRID g = {}) {
  HEADER_NOLT_ARRAY h;
  h.nbx = g.nbx;
  h.nby = g.nby;
  h.dx = g.dx;
  h.dy = g.dx;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= g.nby; ++j)
    for (int32_t i = 1; i <= g.nbx; ++i) a.values(i, j) = f(i, j);
  return a;
}

inline bool inner(int32_t i, int32_t j, GRID g = {}) {
  return i > 1 && i < g.nbx && j > 1 && j < g.nby;
}

// A key of a grouped parameter file.
struct KEY {
  const char* group;
  const char* name;
  double value;
  bool integer;
};

// The keys with each key of `changed` in place of the key of its group and name, or added.
inline std::vector<KEY> with_changed_keys(std::vector<KEY> keys, const std::vector<KEY>& changed) {
  for (const KEY& c : changed) {
    bool found = false;
    for (KEY& k : keys) {
      if (std::string(k.group) == c.group && std::string(k.name) == c.name) {
        k = c;
        found = true;
      }
    }
    if (!found) keys.push_back(c);
  }
  return keys;
}

// The grouped parameter file of the keys, in their order.
inline void write_parameter_file(const std::string& path, const std::vector<KEY>& keys) {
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
  p.write_parameters_to_file(path);
}

// The keys of the end-to-end folders: 20 iterations of one stage with constant reconstruction
// and Manning friction, results every 5 iterations, quiet.
inline std::vector<KEY> folder_run_keys() {
  return {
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
}

// The folder "simul" of the case: parameters (folder_run_keys with those of `changed` in their
// place), mask, bed and initial depth; no other data file.
inline void write_folder(const std::string& dir, const CELL_VALUE& bed, const CELL_VALUE& depth,
                         const std::vector<KEY>& changed = {}, GRID g = {}) {
  std::filesystem::create_directories(dir);
  write_parameter_file(dir + "simul.param", with_changed_keys(folder_run_keys(), changed));
  grid_array([&](int32_t i, int32_t j) { return inner(i, j, g) ? 1.0f : 0.0f; }, g)
      .write_array_within_size(dir + "simul.nap");
  grid_array(bed, g).write_array_within_size(dir + "simul.top");
  grid_array(depth, g).write_array_within_size(dir + "simul.hbin");
}

// The wet-bed dam break: depth 2 on the left half, 1 on the right, a flat bed at 0.
inline float dam_break_bed(int32_t, int32_t) { return 0.0f; }
inline float dam_break_depth(int32_t i, int32_t j) {
  return !inner(i, j) ? 0.0f : i <= 6 ? 2.0f : 1.0f;
}
// The lake at rest: bed and level multiples of 1/8, so that h + z is exact in single
// precision.
inline constexpr float lake_level = 1.5f;
inline float lake_bed(int32_t i, int32_t j) { return 0.125f * float((i * 3 + j * 5) % 7); }
inline float lake_depth(int32_t i, int32_t j) {
  return inner(i, j) ? lake_level - lake_bed(i, j) : 0.0f;
}

// Each stored step of the folder's result set: its step number, its time and the depth and
// unit discharges of every cell, column-major (0 where no cell is stored).
struct STORED_STEP {
  int32_t step = 0;
  double time = 0.0;
  std::vector<float> h, qx, qy;
};

inline std::vector<STORED_STEP> stored_steps_of(const std::string& dir) {
  NOLT_RESULTS set;
  set.name = dir + "bloc1";
  set.read_result_header();
  const auto dense = [](const Array2<float>& a) {
    std::vector<float> v;
    for (int32_t j = 1; j <= nby; ++j)
      for (int32_t i = 1; i <= nbx; ++i) v.push_back(a(i, j));
    return v;
  };
  std::vector<STORED_STEP> steps;
  const int32_t n = set.count_result_steps();
  for (int32_t s = 1; s <= n; ++s) {
    set.read_result_step(s);
    NOLT_RESULT_BLOCK& block = set.current.blocks(1);
    block.read_csr_structure();
    STORED_STEP step{set.current.step_number, set.current.time, {}, {}, {}};
    set.read_code = result_code_depth;
    block.read_block_step_values();
    step.h = dense(block.array_sng_1);
    set.read_code = result_code_discharge_x;
    block.read_block_step_values();
    step.qx = dense(block.array_sng_1);
    step.qy = dense(block.array_sng_2);
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace nolt
