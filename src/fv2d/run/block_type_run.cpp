#include "fv2d/run/block_type_run.hpp"

#include <string>

#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d/run/simulation_setup.hpp"

namespace nolt {

void run_block_simulation(SIMULATION_SETUP_2D_FV& setup) {
  const int32_t code = setup.block_type_code;
  // NoltDll has no transport block: its code is outside the table there.
  const bool in_table = code >= block_type_pure_water && code <= block_type_convection_diffusion &&
                        !(code == block_type_convection_diffusion &&
                          library_variant() == LibraryVariant::nolt_dll);
  if (in_table) {
    setup.simulated_block = create_block_by_type_code(code);
  } else if (!setup.simulated_block) {
    stop("No 2D block to run: the block type code " + std::to_string(code) +
         " names no block class and the description holds no block");
  }
  BLOCKS_2D_FV_PW& block = *setup.simulated_block;
  set_block_model_code(block, setup.model_code);
  block.initialise_simulation_2d_fv(setup);
  // A description may leave the block without a stage; a step of no stage would empty every
  // cell, so such a block is not run.
  if (block.rk_stage_count < 1) {
    stop("Simulation description: runge_kutta_stages is " +
             std::to_string(setup.runge_kutta_stages) +
             ": a step has 1 to 3 stages, and one of none would empty every cell",
         &block.log);
  }
  block.compute_model();
  // The end state stored once more, as the folder road stores it: without it the result set
  // would lack the last state the run reached.
  block.close_results();
}

}  // namespace nolt
