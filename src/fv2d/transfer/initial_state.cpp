// Preparation of a block's initial state once its data files are read.

#include "fv2d/transfer/initial_state.hpp"

#include <optional>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

void filter_initial_conditions(BLOCK_CONTEXT& block) {
  block.log.write_to_file("Filter initial conditions", std::nullopt, std::nullopt, true,
                          block.verbose);
  for (int32_t n = 1; n <= block.node_count; ++n) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    if (cell != nullptr && cell->is_node_dry(level_previous)) {
      cell->reset_node_unknowns_level(level_previous);
    }
  }
}

void read_initial_discharge_arrays(BLOCK_CONTEXT& block,
                                   const ARRAY_TRANSFER_2D& put_array_values_into_nodes) {
  const std::string base(trim_trailing_blanks(block.simulation_path));
  NOLT_REAL_2D work;
  work.file_name = base + ".qxbin";
  work.read_header();
  work.read_binary();
  put_array_values_into_nodes(work, unknown_qx, 1);
  work.file_name = base + ".qybin";
  work.read_binary();
  put_array_values_into_nodes(work, unknown_qy, 1);
  work.values.fill(0.0f);
  put_array_values_into_nodes(work, unknown_bed, 1);
  work.values.fill(1.0f);
  put_array_values_into_nodes(work, unknown_depth, 1);
}

}  // namespace nolt
