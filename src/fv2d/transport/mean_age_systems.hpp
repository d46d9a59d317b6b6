#pragma once
// The steady mean age of the water on a stored flow as one sparse system over the cells of
// the block's flood-fill list: every numbered cell balances the age its upwind borders carry
// in and out, the age leaving through outflow boundaries, the water its source withdraws and
// the ageing of the water it holds. The unknown of row k is depth times mean age; the cells
// keep the mean age (seconds) in unknown 5, -1 outside the system.

#include <string_view>

namespace nolt {

class MESH_2D_FV;

// What a pass adds to the advection of the stored flow.
struct MEAN_AGE_TERMS {
  // Diffusion between numbered neighbours: k = D / dx, or with D = -999 the mean of the two
  // cells' coefficients 3 over dx; 0 none.
  double diffusion = 0.0;
  // The convection-diffusion block's exchange term: every interior border between numbered
  // cells adds the upwind coefficient v = q / h_b to both diagonals and -v off them.
  bool interior_exchange = false;
};

// Numbers the cells of the flood-fill list from its last entry to its first (a cell with 3 or
// 4 closed sides, or a previous depth at or below 1e-10, gets 0), assembles, solves with GMRES
// (ending at round-off) and writes unknown 5 of every computed cell. The stored flow is not
// changed. `system_name` names the system in the solver's WARNING.
void solve_mean_age_system(MESH_2D_FV& block, const MEAN_AGE_TERMS& terms,
                           std::string_view system_name);

}  // namespace nolt
