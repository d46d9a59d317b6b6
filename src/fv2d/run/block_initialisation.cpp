// The road by which a 2D block becomes ready to compute from its simulation folder: parameters,
// mask and mesh, data files, boundary conditions, links, initial-state filter, locked cells,
// work arrays, computed lists and strict internal conditions, each step an operation of the
// block so that a block type that gives its own step is initialised by the same road.

#include <memory>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/continuity_scale.hpp"
#include "fv2d/block/cutcell_merging.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/setup_threads.hpp"
#include "fv2d/conditions/boundary_conditions.hpp"
#include "fv2d/mesher/locked_cells.hpp"
#include "fv2d/mesher/mesher.hpp"
#include "fv2d/run/folder_restart.hpp"
#include "fv2d/scenario/scenario.hpp"
#include "fv2d/structures/block_structures.hpp"

namespace nolt {

namespace {

std::string mask_file(const MESH_2D_FV& block) {
  return std::string(trim_trailing_blanks(block.simulation_path)) + ".nap";
}

// The mask as read (cells a cut-cell polygon gives included), before the mesher: an active
// cell on the outer ring (a header of fewer columns than its data puts some there) and a mask
// of no active cell stop naming the file.
void check_mask_of_file(MESH_2D_FV& block) {
  // A block type whose mask reading gives it no grid has no cells to look at here.
  if (block.nbx < 1 || block.nby < 1) return;
  const std::string file = mask_file(block);
  check_mask_outer_ring(block, file);
  for (int32_t j = 1; j <= block.nby; ++j)
    for (int32_t i = 1; i <= block.nbx; ++i)
      if (block.nap(i, j) != 0) return;
  stop("The mask " + file + " of " + std::to_string(block.nbx) + " x " +
           std::to_string(block.nby) + " cells has no active cell (every value 0): the block "
           "would compute nothing",
       &block.log);
}

std::string parameter_file(const MESH_2D_FV& block) {
  return std::string(trim_trailing_blanks(block.simulation_path)) + ".param";
}

// The coefficients that no data file gives and the model's rates read: the new cells of a
// model-6 block take those of the set-up from a description, before the data files, which
// may give their own.
void give_model_coefficients(MESH_2D_FV& block) {
  if (block.simulation_type == 6) set_model_6_default_coefficients(block);
}

}  // namespace

void MESH_2D_FV::initialise_model() {
  open_simulation_log();
  // A folder whose scenario asks for a restart starts from the previous simulation's state
  // whoever sets the block up: a driver that read the restart hands it over, and one that did
  // not (the launcher's instances, the tuner's cases) has it read here.
  std::unique_ptr<SCENARIO_FV> own_restart;
  const std::string_view base(simulation_path);
  if (restart_state == nullptr && base.substr(0, directory.size()) == directory) {
    own_restart = read_folder_restart(*this, directory, base.substr(directory.size()));
  }
  const SCENARIO_FV* restart = restart_state != nullptr ? restart_state : own_restart.get();
  // The imposition comes first: it sets from the model code what the reading then completes.
  // The borders are made afresh, each count from the table.
  border_derivative_count.reset();
  impose_model_parameters();
  read_input_file(*this, "simulation parameters", parameter_file(*this),
                  [&] { read_simulation_parameters(); });
  read_input_file(*this, "mask", mask_file(*this), [&] { read_nap_mask(mask_file(*this)); });
  check_mask_of_file(*this);
  mesher_2D_FV();
  give_model_coefficients(*this);
  if (roof_rain == 1) {
    distribute_gutter_infiltration_2D_FV();
    if (cutcell_merging != 0) find_gutter_outlet_cells();
  }
  read_block_data_files();
  if (restart != nullptr) put_restart_state(*this, *restart);
  read_boundary_conditions_2d_fv();
  // A small cell that merges into no neighbour (closed towards every computed cell) stays
  // out as with merging off, and hands its conditions over the same way.
  if (cutcell_merging != 0) merge_cutcell_borders_2d_fv();
  hand_over_left_out_conditions(*this);
  link_block_nodes_2d_fv();
  link_block_borders_2d_fv();
  filter_initial_conditions();
  const std::string locked = join_path(directory, "lockedcells.vec");
  if (file_exists(locked)) lock_cells_from_vectors(locked);
  allocate_block_work_arrays();
  find_computed_nodes_and_borders();
  read_strict_internal_bc();
  first_step_ready = false;
  // The block stands at the start of its simulation, which its first prepared loop begins.
  start_pending = true;
}

void MESH_2D_FV::init_model_from_mask() {
  open_simulation_log();
  border_derivative_count.reset();
  impose_model_parameters();
  read_input_file(*this, "simulation parameters", parameter_file(*this),
                  [&] { read_simulation_parameters(); });
  read_input_file(*this, "mask", mask_file(*this), [&] { read_nap_mask(mask_file(*this)); });
  check_mask_of_file(*this);
  mesher_2D_FV();
  give_model_coefficients(*this);
  read_block_data_files();
  read_boundary_conditions_2d_fv();
  allocate_block_work_arrays();
  find_computed_nodes_and_borders();
  first_step_ready = false;
}

void MESH_2D_FV::read_boundary_conditions_2d_fv() { nolt::read_boundary_conditions_2d_fv(*this); }

void MESH_2D_FV::allocate_block_work_arrays() {
  // Each cell takes its own runs of the storage: the cells are shared among the set-up's threads.
  for_each_setup_item(1, node_count, block_setup_threads(*this, node_count),
                      [&](int32_t k) { block_nodes(k)->allocate_node_work_arrays_2d_fv(); });
}

void MESH_2D_FV::read_strict_internal_bc() { read_mobile_dams_and_tunnels(*this); }

void MESH_2D_FV::lock_cells_from_vectors(std::optional<std::string_view> vector_file,
                                         std::optional<std::string_view> logical_file,
                                         std::optional<std::string_view> array_file, ZONES* zones,
                                         const NOLT_REAL_2D* array) {
  nolt::lock_cells_from_vectors(*this, {vector_file, logical_file, array_file, zones, array});
}

}  // namespace nolt
