// The fused wet-and-dry stage compiled for processors with AVX2 (this file's own options):
// run_fused_wetanddry_range takes it when the processor has it. Every loop it instantiates
// carries a type of this file alone, so that none of them is one the default build also
// makes (the linker would keep either copy); the helpers the loops call are inlined into them.

#include "fv2d/kernels/fused_cells.hpp"

namespace nolt {
namespace {
struct AVX2_BUILD {};
}  // namespace

bool fused_wetanddry_range_avx2(const FLAT_NODE_PASS& predictor, const FLAT_NODE_PASS& corrector,
                                const FUSED_STAGE& fused, const STEP_PLAN& plan, int32_t n,
                                int32_t chunk, double weight, DRYING_MARKS* step_end,
                                bool& fused_through) {
  return fused_wetanddry_range<AVX2_BUILD>(predictor, corrector, fused, plan, n, chunk, weight,
                                           step_end, fused_through);
}

}  // namespace nolt
