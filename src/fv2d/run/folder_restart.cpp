#include "fv2d/run/folder_restart.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/input_files.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/scenario/scenario.hpp"

namespace nolt {

namespace {

// The transfer of an array to the cells' current unknown (the data files' first kind).
constexpr int8_t to_unknown = 1;

// An array whose grid is the block's to the precision its file keeps: its cells are the
// block's cells, one by one, and it goes to them on the block's exact grid. A result set keeps
// its grid's origin in single precision, and the transfer would take the origin so rounded for
// another grid, a sliver of a cell away, and resample the array over it (which loses the water
// of every cell).
template <class ARRAY>
void put_on_block_grid(MESH_2D_FV& block, const ARRAY& array, int32_t which) {
  if (array.dx == block.dx && array.dy == block.dy && array.origx == block.origin.x &&
      array.origy == block.origin.y && array.translx == block.translation.x &&
      array.transly == block.translation.y) {
    block.put_array_values_into_nodes(array, which, to_unknown);
    return;
  }
  ARRAY on_grid(array);
  on_grid.dx = block.dx;
  on_grid.dy = block.dy;
  on_grid.origx = block.origin.x;
  on_grid.origy = block.origin.y;
  on_grid.translx = block.translation.x;
  on_grid.transly = block.translation.y;
  block.put_array_values_into_nodes(on_grid, which, to_unknown);
}

}  // namespace

std::unique_ptr<SCENARIO_FV> read_folder_restart(MESH_2D_FV& block, std::string_view directory,
                                                 std::string_view generic_name) {
  auto scenario = std::make_unique<SCENARIO_FV>();
  scenario->directory = std::string(directory);
  scenario->generic_name = std::string(generic_name);
  // The folder's ".param" gives the scheme; a scenario file that names no "RK model" keeps this
  // one stage, which the reader takes.
  scenario->rk_stage_count = 1;
  const std::string path =
      join_path(trim_trailing_blanks(directory), trim_trailing_blanks(generic_name)) + ".scen";
  if (!file_exists(path)) return nullptr;
  read_input_file(block, "scenario", path, [&] {
    try {
      read_scenario_2d_fv(*scenario);
      // The libraries other than Nolt_tools restart only when asked before the reading.
      if (scenario->restart_from_previous && scenario->initial_depth_array == nullptr)
        scenario->read_initial_conditions_from_previous_simulation();
    } catch (const ProcessStop& reader) {
      // A file of the previous simulation that does not read: its message, after the name of
      // the simulation the restart was reading.
      const std::string previous =
          join_path(trim_trailing_blanks(scenario->previous_directory),
                    trim_trailing_blanks(scenario->previous_file_name));
      if (!scenario->restart_from_previous ||
          reader.message().find(previous) != std::string::npos)
        throw;
      stop("The previous simulation " + previous + " does not read: " + reader.message());
    }
  });
  if (!scenario->restart_from_previous) return nullptr;
  return scenario;
}

void put_restart_state(MESH_2D_FV& block, const SCENARIO_FV& restart) {
  const std::string previous = join_path(trim_trailing_blanks(restart.previous_directory),
                                         trim_trailing_blanks(restart.previous_file_name));
  // World coordinates agree to the single precision a result set stores its grid in: its
  // origin (before translation) rounded to the nearest float, off by up to 2^-24 of the origin
  // itself, which far from 0 or on small cells is more than a fraction of a cell; its cell
  // sizes a float read back to four decimals.
  constexpr double float_rounding = 0x1p-24;
  const auto near_origin = [&](double a, double a_origin, double b, double b_origin,
                               double cell) {
    return std::fabs(a - b) <=
           1e-5 * std::fabs(cell) +
               float_rounding * std::max(std::fabs(a_origin), std::fabs(b_origin));
  };
  const auto near_size = [&](double a, double b) {
    const double off = std::fabs(a - b);
    return off <= 1e-5 * std::fabs(b) || off <= 0.5e-4 + float_rounding * std::fabs(b);
  };
  const auto put = [&](const NOLT_REAL_2D* array, int32_t which, const char* what) {
    if (array == nullptr) return;
    const NOLT_REAL_2D& a = *array;
    const bool same = a.nbx == block.nbx && a.nby == block.nby && near_size(a.dx, block.dx) &&
                      near_size(a.dy, block.dy) &&
                      near_origin(a.origx + a.translx, a.origx,
                                  block.origin.x + block.translation.x, block.origin.x, block.dx) &&
                      near_origin(a.origy + a.transly, a.origy,
                                  block.origin.y + block.translation.y, block.origin.y, block.dy);
    if (!same) {
      stop("The " + std::string(what) + " of the previous simulation " + previous +
               " lies on a grid of " +
               grid_shape(a.nbx, a.nby, a.dx, a.dy, a.origx + a.translx, a.origy + a.transly) +
               ", not on the grid of the mask of " + block.simulation_path + " (" +
               grid_shape(block.nbx, block.nby, block.dx, block.dy,
                          block.origin.x + block.translation.x,
                          block.origin.y + block.translation.y) +
               ")",
           &block.log);
    }
    put_on_block_grid(block, a, which);
  };
  // The state to its last digit where the set stored it so, cell by cell on the grid the
  // array above was found on; macro cells take the single-precision array above.
  const auto put_exact = [&](const NOLT_DOUBLE_2D* array, int32_t which) {
    if (array == nullptr || block.macro_cells) return;
    put_on_block_grid(block, *array, which);
  };
  block.log.write_to_file("Restart from the previous simulation " + previous, std::nullopt,
                          std::nullopt, true, block.verbose);
  put(restart.topography_array.get(), unknown_bed, "bed");
  put(restart.initial_depth_array.get(), unknown_depth, "water depth");
  put(restart.initial_qx_array.get(), unknown_qx, "unit discharge along x");
  put(restart.initial_qy_array.get(), unknown_qy, "unit discharge along y");
  put_exact(restart.stored_depth_array.get(), unknown_depth);
  put_exact(restart.stored_qx_array.get(), unknown_qx);
  put_exact(restart.stored_qy_array.get(), unknown_qy);
  if (block.storage.sizes().unknown_count >= 6) {
    put(restart.initial_k_array.get(), 5, "turbulent kinetic energy");
    put(restart.initial_epsilon_array.get(), 6, "turbulent dissipation");
    put_exact(restart.stored_k_array.get(), 5);
    put_exact(restart.stored_epsilon_array.get(), 6);
  }
}

}  // namespace nolt
