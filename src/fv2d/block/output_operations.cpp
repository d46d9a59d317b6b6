// The block's operations of its maps and histories: the table's places answered by the
// output topic (src/fv2d/output), on the block's context.
#include "fv2d/block/block_classes.hpp"
#include "fv2d/output/block_outputs.hpp"
#include "fv2d/output/block_results.hpp"

namespace nolt {

namespace {

// The places the result writers run, answered by this block's type.
OUTPUT_OPERATIONS_2D output_operations(MESH_2D_FV& block) {
  return {[&block](NOLT_REAL_2D& array, int32_t which) {
            block.copy_node_values_to_array(array, which);
          },
          [&block] { block.write_storage_volume(); }};
}

}  // namespace

void MESH_2D_FV::init_result_files_2d_fv() {
  nolt::init_result_files_2d_fv(*this, result_set, output_operations(*this));
}

void MESH_2D_FV::write_results_2d_fv() {
  nolt::write_results_2d_fv(*this, result_set, store_volume, output_operations(*this));
}

void MESH_2D_FV::copy_node_values_to_array(NOLT_REAL_2D& array, int32_t which) {
  nolt::copy_node_values_to_array(*this, array, which);
}

void MESH_2D_FV::write_storage_volume() { nolt::write_storage_volume(*this); }

void MESH_2D_FV::write_risk_map() { nolt::write_risk_map(*this); }

void BLOCKS_2D_FV_PW::write_history_files() {
  nolt::write_history_files(*this, watched_borders, watched_nodes);
}

Array2<double> BLOCKS_2D_FV_PW::get_model_outputs() {
  return nolt::get_model_outputs(watched_borders, watched_nodes);
}

}  // namespace nolt
