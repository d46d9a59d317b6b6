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

}  // namespace nolt
