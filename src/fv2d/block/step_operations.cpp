// The block types' one-step operations: the table's places answered by the step kernels
// (src/fv2d/kernels), which run on the block's context.
#include "fv2d/block/block_classes.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/kernels/step_kernels.hpp"

namespace nolt {

void BLOCKS_2D_FV_PW::iterate_onlyone_step_pw() {
  nolt::iterate_onlyone_step_pw(*this, block_step_inputs(*this), watched_nodes,
                                [this] { record_step_convergence(); });
}

void BLOCKS_2D_FV_PW_WETANDDRY::prepare_step_lists_wetanddry() {
  MESH_2D_FV::prepare_step_lists_2d_fv();
  negative_depth_nodes.init_list_of_nodes_2d_fv();
}

void BLOCKS_2D_FV_PW_WETANDDRY::iterate_onlyone_step_pw_wetanddry() {
  nolt::iterate_onlyone_step_pw_wetanddry(
      *this, block_step_inputs(*this), watched_nodes, negative_depth_nodes,
      [this] { record_step_convergence(); }, [this] { accumulate_node_time_integral_2d_fv(); });
}

void BLOCKS_2D_FV_CONVECTION_DIFFUSION::iterate_onlyone_step_convection_diffusion() {
  nolt::iterate_onlyone_step_convection_diffusion(
      *this, block_step_inputs(*this), watched_nodes, negative_depth_nodes,
      [this] { record_step_convergence(); }, [this] { accumulate_node_time_integral_2d_fv(); });
}

}  // namespace nolt
