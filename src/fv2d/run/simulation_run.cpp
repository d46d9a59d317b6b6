#include "fv2d/run/simulation_run.hpp"

#include <string>

#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"

namespace nolt {

std::unique_ptr<BLOCKS_2D_FV_PW> create_block_by_type_code(int32_t block_type_code) {
  switch (block_type_code) {
    case block_type_pure_water:
      return std::make_unique<BLOCKS_2D_FV_PW>();
    case block_type_wet_and_dry:
      return std::make_unique<BLOCKS_2D_FV_PW_WETANDDRY>();
    case block_type_residence_time:
      return std::make_unique<RESIDENCE_TIME_2D_IMPLICIT>();
    case block_type_convection_diffusion:
      return std::make_unique<BLOCKS_2D_FV_CONVECTION_DIFFUSION>();
    default:
      return nullptr;
  }
}

void set_block_model_code(BLOCKS_2D_FV_PW& block, int32_t model_code) {
  // The model code selects the configuration that the initialisation already imposes.
  block.model_code = model_code;
  block.simulation_type = model_code;
}

std::unique_ptr<MESH_GEN> create_block_with_model_code(int32_t block_type_code,
                                                       int32_t model_code) {
  std::unique_ptr<BLOCKS_2D_FV_PW> block = create_block_by_type_code(block_type_code);
  if (block) set_block_model_code(*block, model_code);
  return block;
}

void start_folder_at_its_start_time(MESH_2D_FV& block) {
  // The folder's files hold the state at its "Start Time": the run starts from it as a run
  // from 0 starts from its own, its steps counted from 0 and its result set begun there. The
  // time loop then finds the set open and goes on from the current time.
  block.iteration = 0;
  block.next_write_time = block.current_time;
  if (!block.first_step_ready) block.initialise_firststep();
  block.init_result_files_2d_fv();
  block.start_pending = false;
}

std::unique_ptr<BLOCKS_2D_FV_PW> initialise_simulation_folder(std::string_view directory,
                                                              std::string_view generic_name,
                                                              int32_t block_type_code,
                                                              int32_t model_code) {
  std::unique_ptr<BLOCKS_2D_FV_PW> block = create_block_by_type_code(block_type_code);
  if (!block) stop("No 2D block has the block type code " + std::to_string(block_type_code));
  check_model_code_configured(model_code);
  set_block_model_code(*block, model_code);
  block->set_simulation_paths(directory, generic_name);
  block->open_simulation_log();
  // A folder that restarts from a previous simulation has its state read by the
  // initialisation, in the place of the folder's initial state files.
  block->initialise_model();
  block->impose_model_parameters();
  if (block->current_time != 0.0) start_folder_at_its_start_time(*block);
  return block;
}

void run_simulation_folder(std::string_view directory, std::string_view generic_name,
                           int32_t block_type_code, int32_t model_code,
                           const std::function<void(const MESH_2D_FV&)>& closed) {
  std::unique_ptr<BLOCKS_2D_FV_PW> block =
      initialise_simulation_folder(directory, generic_name, block_type_code, model_code);
  // The 2D block's computation prepares its time loop (first step, result set) itself.
  block->compute_model();
  block->close_results();
  block->close_simulation_logs();
  if (closed) closed(*block);
  block->deallocate_mesh_2d_fv();
}

}  // namespace nolt
