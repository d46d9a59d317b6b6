#pragma once
// A 2D block built in memory for the physical cases: a rectangle of nbx x nby active cells
// of dx x dy with its lower-left corner at (0, 0) or where the case puts it, surrounded by the
// inactive ring the mesher asks for, so that every outer side is a wall. The bed, the initial
// water level and the Manning coefficient are functions of the cell centre, carried onto the
// cells by the input transfer from arrays on the block's grid; cells whose bed stands above
// the level start dry.
// The block is of the wet-and-dry (or pure-water) block type and runs through its own
// operations: the mesher makes its cells and borders, the list builder its computed domain,
// the one-pass operation of the outside drivers its steps (time step from the Courant number,
// the block's kernel, the update of the computed domain).
//
// Values pass through single-precision arrays: cases that need an exact lake at rest give
// bed and level as multiples of a power of two, so that h + z is the same in every wet cell.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"

namespace nolt::problems {

using CELL_FUNCTION = std::function<double(double x, double y)>;

struct PROBLEM_SETUP {
  std::string folder;  // where the block keeps its files (the mesher writes its ".mnap")
  int32_t nbx = 10;
  int32_t nby = 10;
  double dx = 1.0;
  double dy = 1.0;
  // The lower-left corner of the active cells.
  double x0 = 0.0;
  double y0 = 0.0;
  // Where given, the cells of the rectangle that are active, by their centre (an L shape, a
  // hole); the others are out of the mask as the ring is.
  std::function<bool(double x, double y)> active;
  int32_t model_code = 20;
  bool wet_and_dry = true;  // the wet-and-dry block type, else pure water
  // 1; 2 with the weights 1/2, 1/2; 3 with 1/2, 1/3, 1/6 (each stage starts from the step's
  // start, so these weights are of third order on linear waves)
  int32_t stages = 1;
  double courant = 0.25;
  int32_t reconstruction = 1;  // 1 constant, 2 linear
  double manning = 0.0;  // 0: no friction
  CELL_FUNCTION bed = [](double, double) { return 0.0; };
  CELL_FUNCTION level = [](double, double) { return 1.0; };  // initial h + z
  CELL_FUNCTION qx = [](double, double) { return 0.0; };     // initial unit discharges
  CELL_FUNCTION qy = [](double, double) { return 0.0; };
  // The block's other inputs, read where its data files are (after the initial state, before
  // the links and the computed domain): zones, for instance.
  std::function<void(BLOCKS_2D_FV_PW&)> inputs;
  // Parameters beyond these, set before the block imposes its model's (turbulence, for
  // instance).
  std::function<void(BLOCKS_2D_FV_PW&)> parameters;
  // The block object itself, when the case needs a block class of its own (unset: the
  // wet-and-dry or pure-water type).
  std::function<std::unique_ptr<BLOCKS_2D_FV_PW>()> make_block;
};

// The settings of a case's block: its folder, model code, Courant number, reconstruction and
// Runge-Kutta stages (1; 2 with the weights 1/2, 1/2; 3 with 1/2, 1/3, 1/6); results never due.
// `extra` sets parameters beyond these before the block imposes its model's (turbulence, for
// instance).
inline void set_problem_parameters(
    BLOCKS_2D_FV_PW& b, const std::string& folder, int32_t model_code, double courant,
    int32_t stages, int32_t reconstruction,
    const std::function<void(BLOCKS_2D_FV_PW&)>& extra = {}) {
  const std::string dir = folder + "/";
  std::filesystem::create_directories(dir);
  b.directory = dir;
  b.simulation_path = dir + "block";
  b.set_default_parameters();
  b.model_code = model_code;
  b.simulation_type = model_code;
  b.verbose = false;
  b.use_time_counter = false;
  b.variable_time_step = true;
  b.courant_number = courant;
  b.reconstruction = reconstruction;
  b.friction_law = 3;
  b.end_time = 1e30;
  b.max_iteration = 1 << 30;
  // Results are never due: the cases read the cells.
  b.write_type = 2;
  b.write_frequency = 1e30;
  b.next_write_time = 1e30;
  b.rk_stage_count = stages;
  b.rk_coefficients.allocate(3);
  b.rk_coefficients.fill(0.0);
  if (stages == 2) {
    b.rk_coefficients(1) = 0.5;
    b.rk_coefficients(2) = 0.5;
  } else if (stages == 3) {
    b.rk_coefficients(1) = 0.5;
    b.rk_coefficients(2) = 1.0 / 3.0;
    b.rk_coefficients(3) = 1.0 / 6.0;
  } else {
    b.rk_coefficients(1) = 1.0;
  }
  if (extra) extra(b);
  b.impose_model_parameters();
}

// The mesh of nbx x nby active cells of dx x dy with the lower-left corner at (x0, y0), inside
// the inactive ring.
inline void mesh_problem_grid(BLOCKS_2D_FV_PW& b, int32_t nbx, int32_t nby, double dx, double dy,
                              double x0 = 0.0, double y0 = 0.0,
                              const std::function<bool(double, double)>& active = {}) {
  // The grid with its inactive ring: cell (i, j) of the mask is active cell (i - 1, j - 1).
  const int32_t nx = nbx + 2, ny = nby + 2;
  set_block_grid(b, nx, ny, dx, dy, x0 - dx, y0 - dy);
  HEADER_NOLT_ARRAY grid;
  grid.nbx = b.nbx;
  grid.nby = b.nby;
  grid.dx = b.dx;
  grid.dy = b.dy;
  grid.origx = b.origin.x;
  grid.origy = b.origin.y;
  NOLT_INTEGER_2D mask;
  mask.init_from_header_integer_2d(grid);
  for (int32_t j = 1; j <= ny; ++j)
    for (int32_t i = 1; i <= nx; ++i)
      mask.values(i, j) = i > 1 && i < nx && j > 1 && j < ny &&
                                  (!active || active(x0 + (i - 1.5) * dx, y0 + (j - 1.5) * dy))
                              ? 1
                              : 0;
  b.fill_nap_from_array(mask);
  b.mesher_2D_FV();
}

// A case's block in its steps, and its active cells (i, j), 1-based inside the ring.
// After the inputs, as the model initialisation goes on: links, the initial-state filter, the
// computed domain and the first step's preparation.
inline void finish_problem_setup(BLOCKS_2D_FV_PW& b) {
  b.link_block_nodes_2d_fv();
  b.link_block_borders_2d_fv();
  b.filter_initial_conditions();
  b.find_computed_nodes_and_borders();
  b.current_time = 0.0;
  b.iteration = 0;
  b.initialise_firststep();
}

struct PROBLEM_RUN {
  PROBLEM_RUN(std::unique_ptr<BLOCKS_2D_FV_PW> b, int32_t nbx, int32_t nby)
      : block(std::move(b)), active_nbx(nbx), active_nby(nby) {}

  // One pass of the time loop as outside drivers call it.
  void step() { block->compute_one_time_step(); }
  void run(int32_t steps) {
    for (int32_t k = 0; k < steps; ++k) step();
  }
  // Steps until time t, the last one shortened to end there.
  void run_until(double t) {
    block->end_time = t;
    while (std::fabs(block->current_time - t) > 1e-12 && block->iteration < (1 << 24)) step();
  }
  NODE_2D_PURE_WATER& cell(int32_t i, int32_t j) const {
    return *block->block_nodes(CELL_NUMBERS(block->node_numbers, *block).get(i + 1, j + 1));
  }
  // Unknown k (1 bed, 2 depth, 3 and 4 unit discharges) of every cell at the start of the
  // next step, row by row from the bottom.
  std::vector<double> unknown(int32_t k) const {
    std::vector<double> v;
    for (int32_t j = 1; j <= active_nby; ++j)
      for (int32_t i = 1; i <= active_nbx; ++i) v.push_back(cell(i, j).values().previous(k));
    return v;
  }

  std::unique_ptr<BLOCKS_2D_FV_PW> block;
  int32_t active_nbx;
  int32_t active_nby;
};

struct PROBLEM : PROBLEM_RUN {
  explicit PROBLEM(const PROBLEM_SETUP& s)
      : PROBLEM_RUN(s.make_block    ? s.make_block()
                    : s.wet_and_dry ? std::make_unique<BLOCKS_2D_FV_PW_WETANDDRY>()
                                    : std::make_unique<BLOCKS_2D_FV_PW>(),
                    s.nbx, s.nby),
        setup(s) {
    BLOCKS_2D_FV_PW& b = *block;
    set_problem_parameters(b, s.folder, s.model_code, s.courant, s.stages, s.reconstruction,
                           s.parameters);
    mesh_problem_grid(b, s.nbx, s.nby, s.dx, s.dy, s.x0, s.y0, s.active);
    const int32_t nx = s.nbx + 2, ny = s.nby + 2;
    // Bed, depth, discharges and roughness through the input transfer.
    const auto z = cell_array(s.bed);
    const auto level = cell_array(s.level);
    NOLT_REAL_2D h = z;
    for (int32_t j = 1; j <= ny; ++j)
      for (int32_t i = 1; i <= nx; ++i)
        h.values(i, j) = std::max(0.0f, level.values(i, j) - z.values(i, j));
    b.put_array_values_into_nodes(z, 1, 1);
    b.put_array_values_into_nodes(h, 2, 1);
    b.put_array_values_into_nodes(cell_array(s.qx), 3, 1);
    b.put_array_values_into_nodes(cell_array(s.qy), 4, 1);
    b.put_array_values_into_nodes(cell_array([&](double, double) { return s.manning; }), 1, 2);
    if (s.inputs) s.inputs(b);
    finish_problem_setup(b);
  }

  HEADER_NOLT_ARRAY grid_header() const {
    HEADER_NOLT_ARRAY h;
    h.nbx = block->nbx;
    h.nby = block->nby;
    h.dx = block->dx;
    h.dy = block->dy;
    h.origx = block->origin.x;
    h.origy = block->origin.y;
    return h;
  }
  // f at every centre of the block's grid.
  NOLT_REAL_2D cell_array(const CELL_FUNCTION& f) const {
    NOLT_REAL_2D a;
    a.init_from_header_real_2d(grid_header());
    for (int32_t j = 1; j <= a.nby; ++j)
      for (int32_t i = 1; i <= a.nbx; ++i) a.values(i, j) = static_cast<float>(f(x_of(i), y_of(j)));
    return a;
  }
  double x_of(int32_t i) const { return block->origin.x + (i - 0.5) * block->dx; }
  double y_of(int32_t j) const { return block->origin.y + (j - 0.5) * block->dy; }

  // Stored water volume: the sum of the depths times the cell area.
  double volume() const { return block->compute_block_water_volume(); }

  PROBLEM_SETUP setup;
};

}  // namespace nolt::problems
