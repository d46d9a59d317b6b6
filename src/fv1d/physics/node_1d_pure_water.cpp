#include "fv1d/physics/node_1d_pure_water.hpp"

namespace nolt {

void NODE_1D_PURE_WATER::reset_unknown_time_levels_1d() {
  for (int32_t k = 1; k <= unknowns.size(); ++k) {
    UNKNOWN_1D& u = unknowns(k);
    u.stage_sum = k == 1 ? u.start_value : 0.0;
    u.current_value = u.start_value;
  }
}

void NODE_1D_PURE_WATER::shift_unknown_time_levels_1d() {
  for (int32_t k = 2; k <= unknowns.size(); ++k) {
    UNKNOWN_1D& u = unknowns(k);
    u.start_value = u.current_value = u.stage_sum;
    u.stage_sum = 0.0;
  }
}

void NODE_1D_PURE_WATER::skip_node_hook_28_1d() {}

void NODE_1D_PURE_WATER::release_node_arrays_1d() {
  owner_model = nullptr;
  left_border = nullptr;
  right_border = nullptr;
  unknowns.deallocate();
  rates.deallocate();
  sources.deallocate();
  coefficients.deallocate();
  relation.reset();
  section_refs.deallocate();
  section_storage.deallocate();
}

}  // namespace nolt
