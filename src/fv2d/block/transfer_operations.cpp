// The block's operations of the transfers of gridded arrays: the table's places answered by
// the transfer functions (src/fv2d/transfer), which run on the block's context.
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/structures/variable_infiltration.hpp"
#include "fv2d/transfer/data_files.hpp"
#include "fv2d/transfer/aggregation_members.hpp"
#include "fv2d/transfer/initial_state.hpp"
#include "fv2d/transfer/input_transfer.hpp"
#include "fv2d/transfer/macro_tabulation.hpp"
#include "fv2d/transfer/transfer_operations.hpp"

namespace nolt {

namespace {

// The places the transfers run, answered by this block's type.
TRANSFER_OPERATIONS_2D transfer_operations(MESH_2D_FV& block) {
  const auto member = [&block](auto operation) -> ARRAY_TRANSFER_2D {
    return [&block, operation](const NOLT_ARRAY& array, int32_t which, int8_t mode) {
      (block.*operation)(array, which, mode);
    };
  };
  return {member(&MESH_2D_FV::put_array_values_into_nodes),
          member(&MESH_2D_FV::put_values_threshold),
          member(&MESH_2D_FV::put_values_everywhere),
          member(&MESH_2D_FV::put_values_minor_bed),
          member(&MESH_2D_FV::put_values),
          member(&MESH_2D_FV::put_values_macro),
          [&block](const NOLT_REAL_2D& array) { block.tabulate_macro_topography(array); }};
}

// What the data files fill of this block and the places they run.
BLOCK_DATA_FILES_2D block_data_files(MESH_2D_FV& block) {
  return {
      block.infiltration_zones,
      block.exfiltration_zones,
      block.watched_borders,
      block.watched_nodes,
      [&block] { block.register_zone_cells_2d_fv(); },
      [&block] {
        if (auto* pure_water = dynamic_cast<BLOCKS_2D_FV_PW*>(&block))
          pure_water->read_variable_infiltration();
        else
          read_variable_infiltration_zones(block);
      },
      [&block](std::string_view file_name) { block.read_global_convergence_nodes_init(file_name); },
      [&block](std::string_view category, FreeFormatFile& list_file) {
        block.read_listed_block_arrays(category, list_file);
      },
      [&block] { block.write_gutter_infiltration_factors(); }};
}

}  // namespace

void MESH_2D_FV::read_block_data_files() {
  nolt::read_block_data_files(*this, block_data_files(*this), transfer_operations(*this));
}

void MESH_2D_FV::read_listed_block_arrays(std::string_view category, FreeFormatFile& list_file) {
  nolt::read_listed_block_arrays(*this, category, list_file, transfer_operations(*this));
}

void MESH_2D_FV::put_array_values_into_nodes(const NOLT_ARRAY& array, int32_t which, int8_t mode) {
  nolt::put_array_values_into_nodes(*this, drying_marks, array, which, mode,
                                    transfer_operations(*this));
}

void MESH_2D_FV::put_values_macro(const NOLT_ARRAY& input, int32_t which, int8_t mode) {
  nolt::put_values_macro(*this, input, which, mode);
}

void MESH_2D_FV::put_values_threshold(const NOLT_ARRAY& input, int32_t which, int8_t mode) {
  nolt::put_values_threshold(*this, input, which, mode);
}

void MESH_2D_FV::put_values_everywhere(const NOLT_ARRAY& input, int32_t which, int8_t mode) {
  nolt::put_values_everywhere(*this, input, which, mode);
}

void MESH_2D_FV::put_values_minor_bed(const NOLT_ARRAY& input, int32_t which, int8_t mode) {
  nolt::put_values_minor_bed(*this, input, which, mode);
}

void MESH_2D_FV::put_values(const NOLT_ARRAY& input, int32_t which, int8_t mode) {
  nolt::put_values(*this, riverbed, input, which, mode);
}

void MESH_2D_FV::tabulate_macro_topography(const NOLT_REAL_2D& array) {
  nolt::tabulate_macro_topography(*this, array);
}

void MESH_2D_FV::filter_initial_conditions() { nolt::filter_initial_conditions(*this); }

void read_initial_discharge_arrays(MESH_2D_FV& block) {
  read_initial_discharge_arrays(block, transfer_operations(block).put_array_values_into_nodes);
}

}  // namespace nolt
