#pragma once
// The pure-water node of a river network: a network node whose step runs between a restart
// (the stage sums cleared, the current values back to the start values) and a close (the
// stage sums become the new start values).

#include "fv1d/records/network_records.hpp"

namespace nolt {

class NODE_1D_PURE_WATER : public NODE_1D_FV {
 public:
  // 26. The stage sums of unknowns 2 to n 0 and the bed's its start value; every current value
  // its start value.
  void reset_unknown_time_levels_1d() override;
  // 27. Unknowns 2 to n: start and current value := stage sum, stage sum := 0; the bed is
  // unchanged.
  void shift_unknown_time_levels_1d() override;
  // 28. Nothing.
  virtual void skip_node_hook_28_1d();
  // The node released: its owner and borders forgotten (not released), its unknowns, rates,
  // sources, coefficients, relation and section references released.
  virtual void release_node_arrays_1d();
};

}  // namespace nolt
