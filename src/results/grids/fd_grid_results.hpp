#pragma once
// Result files of finite-difference grids: a 2D result set of one block whose stored cells are
// the cells that carry a grid node, listed column by column (compressed sparse columns).

#include <cstdint>

#include "core/containers/array.hpp"
#include "mesh/grids/csc_list_2d_fd.hpp"
#include "mesh/grids/fd_grids.hpp"
#include "mesh/lists/mesh_lists.hpp"
#include "results/set_2d/nolt_results.hpp"

namespace nolt {

// What a grid keeps of its result files: the set and the list of its stored cells.
class FD_GRID_RESULT_FILES : public FD_GRID_RESULTS {
 public:
  NOLT_RESULTS result_set;
  CSC_LIST_2D_FD csc_list;
};

// The grid's result set started: output path as its name, one block of the grid's geometry,
// the files created anew, the stored cells listed once, and a ".topini" array of zeros (a grid
// carries no bed).
void init_result_files_2d_fd(MESH_2D_FD& grid);
// One stored step: step record (iteration, time), the stored cells, then the values of the
// three result unknowns at one record position.
void write_result_step_2d_fd(MESH_2D_FD& grid);

// Installs the two operations for every MESH_2D_FD.
void install_fd_grid_result_operations();

}  // namespace nolt
