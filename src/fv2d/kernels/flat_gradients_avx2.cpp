// The gradient loop of the flat cells compiled for processors with AVX2 (this file's own
// options): flat_node_gradient_pass takes it when the processor has it. Every loop it
// instantiates carries a type of this file alone, so that none of them is one the default
// build also makes; the helpers the loop calls are inlined into it or defined in the default
// build.

#include "fv2d/kernels/flat_gradients.hpp"

namespace nolt {
namespace {
struct AVX2_BUILD {};
}  // namespace

void flat_gradient_loop_avx2(const FLAT_GRADIENT_RUNS& g, bool own_derivatives) {
  if (own_derivatives)
    flat_gradient_loop<true, AVX2_BUILD>(g);
  else
    flat_gradient_loop<false, AVX2_BUILD>(g);
}

}  // namespace nolt
