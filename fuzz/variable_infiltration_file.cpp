// The variable infiltration zones file (".varinfil") of a 2D block of 3 x 2 cells whose cells
// carry zone numbers 0 to 5 (one beyond three zones, one negative), read and then run for two
// stages, so that whatever laws and parameters the file gives the zones compute on them.

#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "fv2d/structures/variable_infiltration.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  test::ConditionBlock block({"###", "###"}, 1.0, 1.0, 0.0, 0.0);
  block.verbose = false;
  block.set_simulation_paths(scratch_folder(), "case");
  const double zones[] = {1.0, 2.9, 3.0, 0.7, -2.0, 5.0};
  for (int32_t k = 1; k <= block.block_nodes.size(); ++k) {
    NODE_2D_PURE_WATER& cell = *block.block_nodes(k);
    cell.allocate_node_work_arrays_2d_fv();
    if (cell.coefficients().size() >= 3) cell.coefficients()(3) = zones[(k - 1) % 6];
    cell.values().estimation(2) = 0.1 * k;
    cell.values().previous(2) = 0.1 * k;
  }
  write_scratch_file("case.varinfil", bytes);
  block.time_step = 0.5;
  block.rk_coefficients.allocate(2);
  block.rk_coefficients.fill(0.5);
  try {
    read_variable_infiltration_zones(block);
  } catch (const ProcessStop&) {
    return;
  }
  for (block.rk_stage = 1; block.rk_stage <= 2; ++block.rk_stage) {
    start_structures_step(block, block.watched_borders);
    end_structures_stage(block, block.watched_borders, block.rk_coefficients(block.rk_stage));
  }
  for (const VARIABLE_INFILTRATION_ZONE& z : block_structures(block).variable_zones)
    z.write_variable_infiltration(scratch_folder() + "zone.hyd");
}

std::vector<std::string> fuzz_seeds() {
  return {
      "3\n1\n0.5 -1e-5 -2e-4\n3\n2e-5\n4\n75\n",
      "2\n4\n0\n2\nignored words\n",
      "1\n1\n1.0\n2.0, 3.0 extra\n",
      "0\n",
      "2\n4\n100\n4\n-3\n",
  };
}

}  // namespace nolt::fuzz
