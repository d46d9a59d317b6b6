// Every model code of the 2D block on every block type that steps it: a lake at rest over a bed
// with a dry island stays at rest, and no code reads a flux, a state or a velocity depth that
// its sizing or its borders leave out (the codes whose convection cells or free borders once
// did ended in an index fault or in a state that is no number); the model codes and the thread
// counts that a set-up refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <cstring>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/threads/thread_setting.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/reference_folder_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d/run/simulation_setup_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr float level = 1.0f;

// A bed that rises in both directions and leaves a dry island above the level.
float bed_at(int32_t i, int32_t j) {
  const double x = i - 5.5, y = j - 4.5;
  const double z = 0.1 + 0.03 * i + 0.02 * j + 1.2 * std::exp(-(x * x + y * y) / 3.0);
  // On a grid of 2^-10 m the level less the bed is exact in single precision: the still
  // level is the same in every wet cell to the last bit.
  return static_cast<float>(std::round(z * 1024.0) / 1024.0);
}

float depth_at(int32_t i, int32_t j) { return std::max(0.0f, level - bed_at(i, j)); }

struct MODEL_CASE {
  int32_t block_type;
  int32_t model;
};

class EachModelCode : public ::testing::TestWithParam<MODEL_CASE> {};

// Whether a cell of a code that carries a fifth unknown (the transported quantity of the
// transport codes, the convection cells' quantity of codes 23 and 28) holds a finite number
// in it. The convection cells of a still lake under the fixed time step once took an infinite
// local step, and their dry cells divided no water by no water.
bool holds_finite_fifth(const NODE_2D_PURE_WATER& cell) {
  return cell.values().count() < 5 || std::isfinite(cell.values().previous(5));
}

struct RUN {
  test::DESCRIBED_CASE c;
  NOLT_REAL_2D fifth, none;
  std::unique_ptr<BLOCKS_2D_FV_PW> block;
};

// The case of the model code on the block type, run for its iterations.
void run_case(RUN& r, const MODEL_CASE& k, const std::string& name, const test::CELL_FUNCTION& bed,
              const test::CELL_FUNCTION& depth,
              const std::function<void(SIMULATION_SETUP_2D_FV&)>& adjust = {}) {
  constexpr int32_t nbx = 12, nby = 10;
  const std::string dir = (test::temp_dir() / (name + "_" + std::to_string(k.block_type) + "_" +
                                               std::to_string(k.model)))
                              .string() +
                          "/";
  test::DESCRIBED_CASE& c = r.c;
  test::describe(c, dir, nbx, nby, bed, depth);
  SIMULATION_SETUP_2D_FV& s = c.setup;
  s.block_type_code = k.block_type;
  s.model_code = k.model;
  s.runge_kutta_stages = 2;
  s.runge_kutta_coefficients = {0.5, 0.5, 0.0};
  s.write_frequency = 1000000;
  // Still water gives the transport codes no speed, so no time step of their own: every code
  // takes a fixed one, well within the Courant limit of the others.
  s.variable_time_step = 0;
  s.time_step = 0.02;
  s.maximum_iterations = 300;
  // The transport codes carry a concentration; code 5 a source array too.
  r.fifth = test::cell_array(nbx, nby, [](int32_t, int32_t) { return 1.0f; });
  r.none = test::cell_array(nbx, nby, [](int32_t, int32_t) { return 0.0f; });
  s.fifth_unknown_real = &r.fifth;
  s.source_real = &r.none;
  if (adjust) adjust(s);
  r.block = create_block_by_type_code(k.block_type);
  ASSERT_NE(r.block, nullptr);
  set_block_model_code(*r.block, k.model);
  ConsoleCapture quiet;
  r.block->initialise_simulation_2d_fv(s);
  r.block->compute_model();
}

TEST_P(EachModelCode, StaysAtRestWithFiniteStates) {
  const MODEL_CASE k = GetParam();
  RUN r;
  run_case(r, k, "lake", bed_at, depth_at);
  const std::unique_ptr<BLOCKS_2D_FV_PW>& block = r.block;
  EXPECT_EQ(block->iteration, r.c.setup.maximum_iterations);
  double largest_discharge = 0.0, largest_level_change = 0.0;
  int32_t wet = 0, dry_wet = 0;
  for (int32_t p = 1; p <= block->node_count; ++p) {
    const NODE_2D_PURE_WATER& cell = *block->block_nodes(p);
    const double h = cell.values().previous(2);
    const double qx = cell.values().previous(3), qy = cell.values().previous(4);
    ASSERT_TRUE(std::isfinite(h) && std::isfinite(qx) && std::isfinite(qy))
        << "cell (" << cell.i << ", " << cell.j << ")";
    ASSERT_TRUE(holds_finite_fifth(cell)) << "cell (" << cell.i << ", " << cell.j << ")";
    largest_discharge = std::max({largest_discharge, std::fabs(qx), std::fabs(qy)});
    if (depth_at(cell.i, cell.j) > 0.0f) {
      ++wet;
      largest_level_change =
          std::max(largest_level_change, std::fabs(h - depth_at(cell.i, cell.j)));
    } else {
      dry_wet += h != 0.0;
    }
  }
  EXPECT_GT(wet, 20);
  EXPECT_EQ(dry_wet, 0);
  EXPECT_LT(largest_discharge, 1e-12);
  EXPECT_LT(largest_level_change, 1e-12);
}

// A dam break over a flat bed, the right half dry: the wet front meets the edge of the
// computed domain, whose borders choose no discharge and no velocity depth.
TEST_P(EachModelCode, DamBreakKeepsFiniteStatesAndItsVolume) {
  const MODEL_CASE k = GetParam();
  RUN r;
  run_case(
      r, k, "dam", [](int32_t, int32_t) { return 0.0f; },
      [](int32_t i, int32_t) { return i <= 6 ? 1.0f : 0.0f; });
  EXPECT_EQ(r.block->iteration, r.c.setup.maximum_iterations);
  double volume = 0.0;
  for (int32_t p = 1; p <= r.block->node_count; ++p) {
    const NODE_2D_PURE_WATER& cell = *r.block->block_nodes(p);
    const double h = cell.values().previous(2);
    ASSERT_TRUE(std::isfinite(h) && std::isfinite(cell.values().previous(3)) &&
                std::isfinite(cell.values().previous(4)))
        << "cell (" << cell.i << ", " << cell.j << ")";
    ASSERT_TRUE(holds_finite_fifth(cell)) << "cell (" << cell.i << ", " << cell.j << ")";
    volume += h;
  }
  // The five wet columns of eight inner cells; the walls keep the water in (the diffusive
  // wave of code 22 and the scalar-weighted pressure of code 270 keep no volume at the wet
  // front of the pure-water block).
  if ((k.model != 22 && k.model != 270) || k.block_type != block_type_pure_water) {
    EXPECT_NEAR(volume, 40.0, 1e-7);
  }
}

// The lake of code 201 under each algebraic turbulence model and both Smagorinski forms stays
// at rest with all its water on every block type that steps it. The pure-water block
// accumulates its stages by the residual code (101 to 103 under these models), which once
// added nothing: every cell was drained in the first step.
TEST(ModelCodes, AlgebraicTurbulenceKeepsALakeAtRest) {
  for (const int32_t type :
       {block_type_pure_water, block_type_wet_and_dry, block_type_convection_diffusion}) {
    for (const int8_t model : {1, 2, 3}) {
      for (const int8_t index : {1, 10}) {
        SCOPED_TRACE(std::to_string(type) + " turbulence " + std::to_string(model) + " index " +
                     std::to_string(index));
        RUN r;
        run_case(r, {type, 201},
                 "turbulent_lake_" + std::to_string(model) + "_" + std::to_string(index), bed_at,
                 depth_at, [&](SIMULATION_SETUP_2D_FV& s) {
                   s.turbulence_model = model;
                   s.turbulence_index = index;
                   s.turbulence_parameter = 0.2;
                   s.turbulence_viscosity_max = 10.0;
                 });
        ASSERT_EQ(r.block->iteration, r.c.setup.maximum_iterations);
        double largest_discharge = 0.0, largest_level_change = 0.0;
        for (int32_t p = 1; p <= r.block->node_count; ++p) {
          const NODE_2D_PURE_WATER& cell = *r.block->block_nodes(p);
          const double h = cell.values().previous(2);
          ASSERT_TRUE(std::isfinite(h) && std::isfinite(cell.values().previous(3)) &&
                      std::isfinite(cell.values().previous(4)));
          largest_discharge = std::max({largest_discharge, std::fabs(cell.values().previous(3)),
                                        std::fabs(cell.values().previous(4))});
          largest_level_change =
              std::max(largest_level_change, std::fabs(h - depth_at(cell.i, cell.j)));
        }
        EXPECT_LT(largest_discharge, 1e-12);
        EXPECT_LT(largest_level_change, 1e-12);
      }
    }
  }
}

// A model code with no scheme stops a folder's set-up before any of its files is read (the
// folder here has none), naming the code, instead of meshing cells of no class.
TEST(ModelCodesOfAFolder, CodesWithoutASchemeStopBeforeTheFilesAreRead) {
  const std::string dir = (test::temp_dir() / "no_such_simulation").string() + "/";
  for (int32_t model : {0, 8, 24, 25, 99, -20}) {
    SCOPED_TRACE(model);
    std::string message;
    ConsoleCapture quiet;
    try {
      initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, model);
    } catch (const ProcessStop& stop) {
      message = stop.message();
    }
    EXPECT_EQ(message, "The 2D block has no scheme for the model code " + std::to_string(model) +
                           ": the model codes are 4, 5, 6, 7, 20, 21, 22, 23, 26, 27, 28, 201, "
                           "202 and 270");
  }
}

// The thread count of a folder's parameter file that no machine runs (OpenMP once ended the
// process trying to start a team of a million) stops the set-up naming the file, the key and
// the value; the largest count a run may ask for is taken.
TEST(ThreadCountOfAFolder, CountsNoMachineRunsStopNamingTheFile) {
  for (const int64_t count : {int64_t{1000000}, int64_t{largest_thread_count()} + 1,
                              int64_t{largest_thread_count()}}) {
    SCOPED_TRACE(count);
    const std::filesystem::path dir = test::temp_dir() / ("threads_" + std::to_string(count));
    test::copy_dam_break_example(dir, 1);
    const std::string param = (dir / "simul.param").string();
    std::string text = test::file_bytes(param);
    const std::string group = "Temporal scheme :\n";
    const size_t at = text.find(group);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + group.size(), "Number of threads\t" + std::to_string(count) + "\t\n");
    std::ofstream(param, std::ios::binary) << text;
    std::string message;
    ConsoleCapture quiet;
    try {
      initialise_simulation_folder(dir.string() + "/", "simul", block_type_wet_and_dry, 20);
    } catch (const ProcessStop& stop) {
      message = stop.message();
    }
    if (count <= largest_thread_count()) {
      EXPECT_EQ(message, "");
      continue;
    }
    EXPECT_NE(message.find("\"Number of threads\" of group \"Temporal scheme\" is " +
                           std::to_string(count) + ", which " + thread_count_excess(count)),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("simul.param"), std::string::npos) << message;
  }
}


// ---- a valley read from a simulation folder -------------------------------------------------

// A valley of 18 x 8 cells of 20 m inside the inactive ring, walls all round, falling 0.5 %
// along x and rising 2 m towards its banks, a building left out of the mesh on its axis. The
// macro cells of code 21 take their relations from such a folder's data files.
constexpr int32_t valley_nbx = 20, valley_nby = 10;
constexpr double valley_cell = 20.0;
using VALLEY_FUNCTION = std::function<double(int32_t, int32_t)>;

double valley_x(int32_t i) { return (i - 1.5) * valley_cell; }
double valley_y(int32_t j) { return (j - 1.5) * valley_cell; }

bool valley_computed(int32_t i, int32_t j) {
  if (i < 2 || i > valley_nbx - 1 || j < 2 || j > valley_nby - 1) return false;
  const double x = valley_x(i), y = valley_y(j);
  return !(x >= 120.0 && x < 140.0 && y >= 60.0 && y < 100.0);
}

// On a grid of 2^-10 m, so that a level less the bed is exact in single precision.
double valley_bed(int32_t i, int32_t j) {
  const double across = (valley_y(j) - 80.0) / 80.0;
  const double z = 0.005 * (360.0 - valley_x(i)) + 2.0 * across * across;
  return std::round(z * 1024.0) / 1024.0;
}

// The grid of a folder (cells of the valley's size), its computed cells and its bed: the valley's
// by default.
struct FOLDER_SHAPE {
  int32_t nbx = valley_nbx;
  int32_t nby = valley_nby;
  std::function<bool(int32_t, int32_t)> computed = valley_computed;
  VALLEY_FUNCTION bed = valley_bed;
};

void write_valley_grid(const std::string& file, const VALLEY_FUNCTION& f,
                       const FOLDER_SHAPE& shape) {
  HEADER_NOLT_ARRAY h;
  h.nbx = shape.nbx;
  h.nby = shape.nby;
  h.dx = h.dy = valley_cell;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= shape.nby; ++j)
    for (int32_t i = 1; i <= shape.nbx; ++i) a.values(i, j) = static_cast<float>(f(i, j));
  a.write_array_within_size(file);
}

// The folder "simul" of the valley at dir with the initial depth, run for `duration` seconds
// or `iterations` steps, with the boundary conditions `conditions` (the text of its ".cl" file;
// none by default), on the valley or on `shape`.
void write_valley_folder(const std::string& dir, const VALLEY_FUNCTION& depth, double duration,
                         const std::string& conditions = "     0\n", int32_t iterations = 100000,
                         const FOLDER_SHAPE& shape = {}) {
  std::filesystem::create_directories(dir);
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  const auto integer = [&](const char* group, const char* name, int32_t v) {
    p.add_group(group);
    p.add_integer_parameter(v, name);
  };
  const auto real = [&](const char* group, const char* name, double v) {
    p.add_group(group);
    p.add_double_parameter(v, name);
  };
  integer("Time", "Maximum iteration", iterations);
  real("Time", "Maximum time", duration);
  integer("Time", "Variable time step", 1);
  real("Results", "Write frequency", duration);
  integer("Temporal scheme", "RK model", 2);
  real("Temporal scheme", "Courant Number", 0.25);
  integer("Spatial scheme", "Reconstruction", 1);
  integer("Source Terms", "Friction Law", 3);
  integer("Verbosity", "Code Verbosity", 0);
  integer("Verbosity", "Use time counter", 0);
  p.write_parameters_to_file(dir + "simul.param");
  write_valley_grid(
      dir + "simul.nap", [&](int32_t i, int32_t j) { return shape.computed(i, j) ? 1.0 : 0.0; },
      shape);
  write_valley_grid(dir + "simul.top", shape.bed, shape);
  write_valley_grid(
      dir + "simul.hbin",
      [&](int32_t i, int32_t j) { return shape.computed(i, j) ? depth(i, j) : 0.0; }, shape);
  write_valley_grid(dir + "simul.frot", [](int32_t, int32_t) { return 0.03; }, shape);
  std::ofstream(dir + "simul.cl") << conditions;
}

// The volume the cells hold: a macro cell's unknown 2 is its volume, any other cell's its depth.
double stored_volume(const BLOCKS_2D_FV_PW& block, int32_t model) {
  double v = 0.0;
  for (int32_t p = 1; p <= block.node_count; ++p) {
    const double h = block.block_nodes(p)->values().previous(unknown_depth);
    v += model == 21 ? h : h * block.dx * block.dy;
  }
  return v;
}

// The valley's reservoir: the upper 80 m filled to a level of 6 m, the rest dry.
double valley_reservoir(int32_t i, int32_t j) {
  return valley_x(i) < 80.0 ? std::max(0.0, 6.0 - valley_bed(i, j)) : 0.0;
}

// Whether the depth and unit discharges a cell holds are finite numbers.
bool holds_finite_state(const NODE_2D_PURE_WATER& cell) {
  return std::isfinite(cell.values().previous(unknown_depth)) &&
         std::isfinite(cell.values().previous(unknown_qx)) &&
         std::isfinite(cell.values().previous(unknown_qy));
}

// The largest unit discharge of the block's cells.
double largest_discharge(const BLOCKS_2D_FV_PW& block) {
  double q = 0.0;
  for (int32_t p = 1; p <= block.node_count; ++p) {
    const NODE_2D_PURE_WATER& cell = *block.block_nodes(p);
    q = std::max({q, std::fabs(cell.values().previous(unknown_qx)),
                  std::fabs(cell.values().previous(unknown_qy))});
  }
  return q;
}

// A folder case: the block type, the model code, and the relative change of the stored volume
// that the dam break may show (negative: the block keeps none, see the table).
struct FOLDER_CASE {
  int32_t block_type;
  int32_t model;
  double volume_change;
};

std::unique_ptr<BLOCKS_2D_FV_PW> run_valley(const FOLDER_CASE& k, const std::string& name,
                                            const VALLEY_FUNCTION& depth, double duration,
                                            double& start, int32_t iterations = 100000,
                                            std::string* console = nullptr) {
  const std::string dir = (test::temp_dir() / (name + "_" + std::to_string(k.block_type) +
                                               "_" + std::to_string(k.model)))
                              .string() +
                          "/";
  write_valley_folder(dir, depth, duration, "     0\n", iterations);
  ConsoleCapture quiet;
  std::unique_ptr<BLOCKS_2D_FV_PW> block =
      initialise_simulation_folder(dir, "simul", k.block_type, k.model);
  start = stored_volume(*block, k.model);
  block->compute_model();
  if (console) *console = quiet.text();
  return block;
}

class EachFolderModelCode : public ::testing::TestWithParam<FOLDER_CASE> {};

// The reservoir in the upper 80 m, at a level of 6 m, breaks over the dry floor and runs to
// the far wall and back: the edge of the computed domain follows the front as walls, free and
// complex borders, made and released many times at the same sides (code 21 once ended on a
// signal when the wall of a complex border took a record that the free border of the one
// before had left at the same address, which the free border then took from it).
TEST_P(EachFolderModelCode, ClosedDamBreakKeepsFiniteStatesAndItsVolume) {
  const FOLDER_CASE k = GetParam();
  double start = 0.0;
  std::string console;
  const std::unique_ptr<BLOCKS_2D_FV_PW> block =
      run_valley(k, "valley_dam", valley_reservoir, 70.0, start, 100000, &console);
  for (int32_t p = 1; p <= block->node_count; ++p) {
    const NODE_2D_PURE_WATER& cell = *block->block_nodes(p);
    ASSERT_TRUE(holds_finite_state(cell)) << "cell (" << cell.i << ", " << cell.j << ")";
  }
  // No cell is drained below empty: the pure-water block would tell of it. Code 21's gain on
  // that block comes from its macro cells' drying front, whose volumes never turn negative.
  EXPECT_EQ(console.find("more water than it held"), std::string::npos) << console;
  if (k.volume_change >= 0.0) {
    EXPECT_NEAR(stored_volume(*block, k.model), start, k.volume_change * start);
  }
}

// A lake over the whole valley, its level 6 m above every bed, stays at rest: the macro cells
// of code 21 store the volume under that level and their borders read it from both sides
// (their pressure fluxes once read, in the first stage of a pure-water step, cell levels that
// no pass had set yet).
TEST_P(EachFolderModelCode, LakeStaysAtRest) {
  const FOLDER_CASE k = GetParam();
  double start = 0.0;
  std::string console;
  const std::unique_ptr<BLOCKS_2D_FV_PW> block = run_valley(
      k, "valley_lake", [](int32_t i, int32_t j) { return 6.0 - valley_bed(i, j); }, 20.0,
      start, 100000, &console);
  EXPECT_EQ(console.find("more water than it held"), std::string::npos) << console;
  EXPECT_LT(largest_discharge(*block), 1e-9);
  EXPECT_NEAR(stored_volume(*block, k.model), start, 1e-12 * start);
}

// A folder's block at its start, run by single steps with the flows of its outer borders counted
// stage by stage as the block's volume balance counts them (on plain cells the block keeps that
// balance itself): until `duration` or for `steps` steps.
struct COUNTED_RUN {
  std::unique_ptr<BLOCKS_2D_FV_PW> block;
  double start = 0.0;
};

COUNTED_RUN run_counted(const std::string& dir, int32_t model, double duration,
                        int32_t steps = 0) {
  ConsoleCapture quiet;
  COUNTED_RUN r;
  r.block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, model);
  r.start = stored_volume(*r.block, model);
  r.block->prepare_time_loop();
  r.block->volume_flows = {};
  r.block->volume_flows.counted = true;
  if (steps > 0) {
    for (int32_t s = 0; s < steps; ++s) r.block->compute_one_time_step();
  } else {
    while (r.block->current_time < duration - 1e-9) r.block->compute_one_time_step();
  }
  return r;
}

// The water the block holds less the water it held, less what came in and plus what left.
double unbalanced_volume(const COUNTED_RUN& r, int32_t model) {
  const auto& flows = r.block->volume_flows;
  return stored_volume(*r.block, model) - (r.start + flows.boundary_in - flows.boundary_out);
}

// The ".cl" text that gives the outer borders of the last computed column of a grid of nbx x nby
// (rows 2 to nby - 1) the weak condition `code` with `value`.
std::string last_column_conditions(int32_t nbx, int32_t nby, int32_t code, double value) {
  std::string conditions = "     " + std::to_string(nby - 2) + "\n";
  for (int32_t j = 2; j <= nby - 1; ++j)
    conditions += std::to_string(nbx) + " " + std::to_string(j) + " 1 " + std::to_string(code) +
                  " " + format_shortest(value) + "\n";
  return conditions;
}

// The lake drains through a unit discharge imposed on the outer borders of the valley's lower
// end until its lowest cells run dry: the water the block holds at the end is the water it held
// less what left through those borders. A macro cell's imposed outflow once kept its whole mass
// flux when the cell's volume would have turned negative (its flux is the imposed discharge, not
// its velocity times its section, so the outflow limit cut the velocity alone): the border let
// out 2e5 m3 of a lake of 1.4e5, and it named the limited cell as a neighbour to revisit, so
// that the correction listed it again at every pass and never ended. Then a dry cell at the
// outlet, listed a second time in one stage when its neighbour cut the side between them, took
// the imposed discharge whole again times its second ratio alone: at step 1785 its border stated
// an outflow of 12.7 m3 that no cell lost, 9.2e-5 of the lake.
TEST(FolderModelCodes, ImposedOutflowDrainsTheLakeByWhatLeaves) {
  constexpr double duration = 2500.0;
  const std::string conditions = last_column_conditions(valley_nbx, valley_nby, 31, 0.5);
  for (const int32_t model : {21, 20}) {
    SCOPED_TRACE(model);
    const std::string dir =
        (test::temp_dir() / ("valley_drain_" + std::to_string(model))).string() + "/";
    write_valley_folder(
        dir, [](int32_t i, int32_t j) { return std::max(0.0, 4.0 - valley_bed(i, j)); }, duration,
        conditions);
    const COUNTED_RUN r = run_counted(dir, model, duration);
    int32_t dry = 0;
    for (int32_t p = 1; p <= r.block->node_count; ++p)
      dry += r.block->block_nodes(p)->values().previous(unknown_depth) == 0.0;
    EXPECT_GT(dry, 0);
    EXPECT_EQ(r.block->volume_flows.boundary_in, 0.0);
    const double now = stored_volume(*r.block, model);
    EXPECT_GT(now, 0.0);
    EXPECT_LT(now, 0.01 * r.start);
    EXPECT_NEAR(unbalanced_volume(r, model), 0.0, 1e-9 * r.start);
  }
}

// ---- a small basin over long runs -------------------------------------------------------------

// 8 x 4 computed cells of the valley's size inside the inactive ring.
constexpr int32_t basin_nbx = 10, basin_nby = 6;

FOLDER_SHAPE basin_shape(VALLEY_FUNCTION bed) {
  FOLDER_SHAPE shape;
  shape.nbx = basin_nbx;
  shape.nby = basin_nby;
  shape.computed = [](int32_t i, int32_t j) {
    return i >= 2 && i <= basin_nbx - 1 && j >= 2 && j <= basin_nby - 1;
  };
  // On a grid of 2^-10 m, so that a level less the bed is exact in single precision.
  shape.bed = [bed](int32_t i, int32_t j) { return std::round(bed(i, j) * 1024.0) / 1024.0; };
  return shape;
}

// Beds of the basin: flat; falling 1.5 m towards the last column; a bowl rising 2 m from its
// middle to the middle of each side; bumps with a rise along x.
double flat_basin(int32_t, int32_t) { return 0.25; }
double sloped_basin(int32_t i, int32_t) { return 1.5 * (basin_nbx - 1 - i) / (basin_nbx - 3); }
double bowl_basin(int32_t i, int32_t j) {
  const double x = (i - 5.5) / 4.0, y = (j - 3.5) / 2.0;
  return 2.0 * (x * x + y * y);
}
double bumpy_basin(int32_t i, int32_t j) {
  return 0.6 + 0.5 * std::sin(1.9 * i) * std::cos(2.3 * j) + 0.04 * i;
}

// The still level over a basin's bed: the depth that fills it to `level`.
VALLEY_FUNCTION filled_to(const FOLDER_SHAPE& shape, double level) {
  return [bed = shape.bed, level](int32_t i, int32_t j) {
    return std::max(0.0, level - bed(i, j));
  };
}

struct BASIN_CASE {
  const char* name;
  VALLEY_FUNCTION bed;
  // The weak condition on the last column's outer borders (0: walls all round) and its value.
  int32_t code;
  double value;
};

std::string basin_case_name(const ::testing::TestParamInfo<BASIN_CASE>& info) {
  return info.param.name;
}

class Code21Basin : public ::testing::TestWithParam<BASIN_CASE> {};

// The share of the water that code 21 may miss over these runs: the roundings of its fluxes. A
// cell whose volume falls below 1e-10 of its area is dry and loses its velocities but keeps its
// water; cleared, those volumes (4e-8 m3 at most on these cells, at each of its stages) took
// 1e-6 m3 of 9600 from the sloped basin drained through its imposed discharge, now 6e-15 of its
// water, the other runs 4e-15 or less. (The bowl, whose water once climbed into its dry outlet
// cells, lost 2.2e-5 m3 of 5550 over 26504 clearings, the bumpy lake 1.6e-5 of 1990.)
constexpr double balance_share = 1e-12;

// Code 21 over 10^4 steps, the basin filled to 1.5 m (its higher cells dry on the sloped bed and
// the bowl) and drained through an imposed discharge or towards an imposed level at its last
// column, or held by walls: the water it holds at the end is the water it held, less what left
// through the outlet, to the roundings of its fluxes.
TEST_P(Code21Basin, KeepsItsBalanceOverLongRuns) {
  const BASIN_CASE& k = GetParam();
  const FOLDER_SHAPE shape = basin_shape(k.bed);
  const std::string dir = (test::temp_dir() / (std::string("basin_") + k.name)).string() + "/";
  write_valley_folder(dir, filled_to(shape, 1.5), 1e9,
                      k.code == 0 ? "     0\n"
                                  : last_column_conditions(basin_nbx, basin_nby, k.code, k.value),
                      100000, shape);
  const COUNTED_RUN r = run_counted(dir, 21, 0.0, 10000);
  EXPECT_EQ(r.block->iteration, 10000);
  for (int32_t p = 1; p <= r.block->node_count; ++p) {
    const NODE_2D_PURE_WATER& cell = *r.block->block_nodes(p);
    ASSERT_TRUE(holds_finite_state(cell)) << "cell (" << cell.i << ", " << cell.j << ")";
  }
  // The bowl's rim stands above the fill at its last column: its outlet cells stay dry and
  // nothing leaves (water once climbed into them over sides that opened where a cell's volume,
  // read as a depth, exceeded the step of bed).
  bool outlet_wet = false;
  for (int32_t j = 2; j <= basin_nby - 1; ++j)
    outlet_wet = outlet_wet || filled_to(shape, 1.5)(basin_nbx - 1, j) > 0.0;
  const auto& flows = r.block->volume_flows;
  if (k.code == 0 || !outlet_wet) {
    EXPECT_EQ(flows.boundary_out + flows.boundary_in, 0.0);
  } else {
    EXPECT_GT(flows.boundary_out, 0.0);
  }
  EXPECT_NEAR(unbalanced_volume(r, 21), 0.0, balance_share * r.start);
}

const BASIN_CASE basin_cases[] = {
    {"flat_walls", flat_basin, 0, 0.0},
    {"flat_discharge", flat_basin, 31, 0.5},
    {"flat_level", flat_basin, 2, 0.8},
    {"sloped_walls", sloped_basin, 0, 0.0},
    {"sloped_discharge", sloped_basin, 31, 0.5},
    {"sloped_level", sloped_basin, 2, 0.8},
    {"bowl_walls", bowl_basin, 0, 0.0},
    {"bowl_discharge", bowl_basin, 31, 0.5},
    {"bowl_level", bowl_basin, 2, 0.8},
};

INSTANTIATE_TEST_SUITE_P(FolderModelCodes, Code21Basin, ::testing::ValuesIn(basin_cases),
                         basin_case_name);

// A lake over the bumpy basin under a level above every bed stays exactly at rest over 10^5 steps
// of code 21, its volume to the last bit. Filled to a level that leaves the tops of the bumps
// dry, it keeps its volume over 10^4 steps to its roundings (4e-15), and its rest but
// for the level jumps of the single-precision volumes of the transfer (3e-8 m/s after 10^4
// steps). The side between a wet and a dry cell once opened where the wet cell's volume, read
// as a depth, exceeded the step of bed, though the water stood below the side's strips; the
// one-side-wet form of the open side gave the wet edge 2 m/s in the first step, 1.6 m/s after
// 10^4.
TEST(FolderModelCodes, Code21LakeOverBumpsOverLongRuns) {
  const FOLDER_SHAPE shape = basin_shape(bumpy_basin);
  const struct {
    double level;
    int32_t steps;
  } lakes[] = {{2.0, 100000}, {0.9, 10000}};
  for (const auto& lake : lakes) {
    SCOPED_TRACE(lake.level);
    const std::string dir =
        (test::temp_dir() / ("basin_bumps_" + format_shortest(lake.level))).string() + "/";
    const VALLEY_FUNCTION depth = filled_to(shape, lake.level);
    write_valley_folder(dir, depth, 1e9, "     0\n", 1000000, shape);
    int32_t dry = 0;
    for (int32_t j = 2; j <= basin_nby - 1; ++j)
      for (int32_t i = 2; i <= basin_nbx - 1; ++i) dry += depth(i, j) == 0.0;
    EXPECT_EQ(dry > 0, lake.level < 2.0);
    const COUNTED_RUN r = run_counted(dir, 21, 0.0, lake.steps);
    EXPECT_EQ(r.block->iteration, lake.steps);
    if (dry == 0) {
      EXPECT_EQ(largest_discharge(*r.block), 0.0);
      EXPECT_EQ(stored_volume(*r.block, 21), r.start);
    } else {
      EXPECT_LT(largest_discharge(*r.block), 1e-7);
      EXPECT_NEAR(stored_volume(*r.block, 21), r.start, balance_share * r.start);
    }
  }
}

// The closed dam break of the valley run for `steps` steps of case k: it makes them all, its
// states stay finite numbers and it keeps its water to k's share.
std::unique_ptr<BLOCKS_2D_FV_PW> run_long_dam_break(const FOLDER_CASE& k, int32_t steps) {
  double start = 0.0;
  std::unique_ptr<BLOCKS_2D_FV_PW> block =
      run_valley(k, "valley_dam_long", valley_reservoir, 1e9, start, steps);
  EXPECT_EQ(block->iteration, steps);
  for (int32_t p = 1; p <= block->node_count; ++p) {
    const NODE_2D_PURE_WATER& cell = *block->block_nodes(p);
    if (holds_finite_state(cell)) continue;
    ADD_FAILURE() << "cell (" << cell.i << ", " << cell.j << ") holds no finite state";
    return block;
  }
  EXPECT_NEAR(stored_volume(*block, k.model), start, k.volume_change * start);
  return block;
}

// The valley's closed dam break by single steps of case k: the largest speed of its cells
// (sampled every 10 steps) and the highest level any of them reaches.
struct DAM_BREAK_SPEEDS {
  double fastest = 0.0;
  double highest_level = 0.0;
};

DAM_BREAK_SPEEDS run_dam_break_by_steps(const FOLDER_CASE& k, int32_t steps, double& start,
                                        std::unique_ptr<BLOCKS_2D_FV_PW>& block) {
  const std::string dir = (test::temp_dir() / ("valley_dam_steps_" + std::to_string(k.block_type) +
                                               "_" + std::to_string(k.model)))
                              .string() +
                          "/";
  write_valley_folder(dir, valley_reservoir, 1e9, "     0\n", steps);
  ConsoleCapture quiet;
  block = initialise_simulation_folder(dir, "simul", k.block_type, k.model);
  start = stored_volume(*block, k.model);
  block->prepare_time_loop();
  DAM_BREAK_SPEEDS r;
  for (int32_t s = 1; s <= steps; ++s) {
    block->compute_one_time_step();
    if (s % 10 != 0) continue;
    for (int32_t p = 1; p <= block->node_count; ++p) {
      const NODE_2D_PURE_WATER& cell = *block->block_nodes(p);
      const double h = cell.values().previous(unknown_depth);
      r.highest_level = std::max(r.highest_level, h + cell.values().previous(unknown_bed));
      if (h > 0.0)
        r.fastest = std::max(r.fastest, std::hypot(cell.values().previous(unknown_qx),
                                                   cell.values().previous(unknown_qy)) /
                                            h);
    }
  }
  return r;
}

// Code 26 over its long runs: the lake at rest stays exactly at rest on the three block types,
// and the closed dam break keeps its water (the convection block moves none of it), its states
// finite and its flow slower than a front from the reservoir's depth, 2 sqrt(g 6), on the
// pure-water and wet-and-dry blocks, no level above the reservoir's after 10^4 steps. Its
// one-dimensional momentum form advanced each discharge by the depth times the rate of its
// velocity alone: a cell that drained kept its discharge and ran ever faster as its depth fell
// (the wet-and-dry block to 180 m/s within 10^4 steps, held by its Froude limit of 25 alone,
// and levels 4.7 m above the reservoir's at the walls; the first cell at ten times its
// celerity, at step 83, ran at 20 m/s over 0.4 m, its discharge held at 8 to 12 m2/s while its
// depth fell from 1.4 m). The pure-water block, which clears the volumes its cells would drain
// below empty, gains water (1.5 %); it once made water without end and stopped on its
// time-step floor at iteration 1114. The form gives the flow across x no pressure: where it
// meets a wall the level still rises above the reservoir's for a while (7.3 m, printed).
TEST(FolderModelCodes, Code26OverLongRuns) {
  constexpr int32_t steps = 10000;
  for (int32_t type :
       {block_type_pure_water, block_type_wet_and_dry, block_type_convection_diffusion}) {
    SCOPED_TRACE(type);
    double start = 0.0;
    const std::unique_ptr<BLOCKS_2D_FV_PW> lake = run_valley(
        {type, 26, 0.0}, "valley_lake_long",
        [](int32_t i, int32_t j) { return 6.0 - valley_bed(i, j); }, 1e9, start, steps);
    EXPECT_EQ(lake->iteration, steps);
    EXPECT_EQ(largest_discharge(*lake), 0.0);
    EXPECT_EQ(stored_volume(*lake, 26), start);
  }
  const double front = 2.0 * std::sqrt(9.81 * 6.0);
  const FOLDER_CASE dam_breaks[] = {{block_type_pure_water, 26, 3e-2},
                                    {block_type_wet_and_dry, 26, 1e-9},
                                    {block_type_convection_diffusion, 26, 1e-12}};
  for (const FOLDER_CASE& k : dam_breaks) {
    SCOPED_TRACE(k.block_type);
    double start = 0.0;
    std::unique_ptr<BLOCKS_2D_FV_PW> block;
    const DAM_BREAK_SPEEDS r = run_dam_break_by_steps(k, steps, start, block);
    double final_level = 0.0;
    for (int32_t p = 1; p <= block->node_count; ++p) {
      const NODE_2D_PURE_WATER& cell = *block->block_nodes(p);
      final_level = std::max(final_level, cell.values().previous(unknown_depth) +
                                              cell.values().previous(unknown_bed));
    }
    std::printf("code 26, block type %d: fastest %.3g m/s, highest level %.4g (%.4g at the "
                "end), volume change %.3g over %d steps\n",
                k.block_type, r.fastest, r.highest_level, final_level,
                (stored_volume(*block, k.model) - start) / start, steps);
    EXPECT_EQ(block->iteration, steps);
    for (int32_t p = 1; p <= block->node_count; ++p)
      ASSERT_TRUE(holds_finite_state(*block->block_nodes(p))) << p;
    EXPECT_NEAR(stored_volume(*block, 26), start, k.volume_change * start);
    EXPECT_LT(r.fastest, front);
    EXPECT_LE(final_level, 6.0);
  }
}

// Code 21's closed dam break over 10^4 steps on the blocks that keep the water of a closed run:
// the front runs over the dry valley through the sides it opens, and the water stays.
TEST(FolderModelCodes, Code21DamBreakOverLongRuns) {
  for (const FOLDER_CASE& k : {FOLDER_CASE{block_type_wet_and_dry, 21, 1e-9},
                               FOLDER_CASE{block_type_convection_diffusion, 21, 1e-12}}) {
    SCOPED_TRACE(k.block_type);
    run_long_dam_break(k, 10000);
  }
}

std::string folder_case_name(const ::testing::TestParamInfo<FOLDER_CASE>& info) {
  return "type" + std::to_string(info.param.block_type) + "_model" +
         std::to_string(info.param.model);
}

// Code 21 on the three block types; codes 22 and 26 (whose complex borders once gave their
// cells the squared velocity of the border they stood for) on the wet-and-dry and convection
// blocks, which keep the volume of the long closed run. Code 21's wet-and-dry block once lost
// 7e-6 of it: a cell whose volume would turn negative cut the velocity of its outflowing macro
// borders but not their damping of the level jump, and was then taken as empty while it still
// held (or lacked) the difference. The pure-water block (type 3) once evaluated the macro
// cells' relations only when it built its computed domain at the start: their levels, sections
// and depths stayed those of the start state, the reservoir's cells went on emptying at their
// level of 6 m, and the negative volumes they reached, cleared at every stage by the Froude
// limit's dryness check, made 57 times the water of the dam break. It has no negative-volume
// correction: the volumes its drying front clears still gain it 1.16e-4 of the water (checked to
// 2e-4, below the 3e-4 to 6e-4 the other pure-water codes gain there).
const FOLDER_CASE folder_cases[] = {
    {block_type_pure_water, 21, 2e-4},
    {block_type_wet_and_dry, 21, 1e-9},
    {block_type_convection_diffusion, 21, 1e-12},
    {block_type_wet_and_dry, 22, 1e-9},
    {block_type_convection_diffusion, 22, 1e-12},
    {block_type_wet_and_dry, 26, 1e-9},
    {block_type_convection_diffusion, 26, 1e-12},
};

std::string case_name(const ::testing::TestParamInfo<MODEL_CASE>& info) {
  return "type" + std::to_string(info.param.block_type) + "_model" +
         std::to_string(info.param.model);
}

// The codes of the block on the three block types that step a flow (27 and 270 once left the
// pure-water and convection blocks' lakes moving: their pressure fluxes read the cells'
// surface levels before any pass had set them). Code 21 takes its macro cells from a folder's
// data files, which a description does not give. Codes 6 and 7 are left out: their momentum
// balance along x takes the gradient of the depth alone, not of the water surface, so a bed
// that slopes along x moves their lake, and they have no wet-and-dry treatment of the surface
// at a dry island.
std::vector<MODEL_CASE> all_cases() {
  std::vector<MODEL_CASE> cases;
  for (int32_t type :
       {block_type_pure_water, block_type_wet_and_dry, block_type_convection_diffusion})
    for (int32_t model : {4, 5, 20, 22, 23, 26, 27, 28, 201, 202, 270})
      cases.push_back({type, model});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ModelCodes, EachModelCode, ::testing::ValuesIn(all_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(FolderModelCodes, EachFolderModelCode, ::testing::ValuesIn(folder_cases),
                         folder_case_name);

}  // namespace
}  // namespace nolt
