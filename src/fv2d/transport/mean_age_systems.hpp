#pragma once
// The steady mean age of the water on a stored flow as one sparse system over the cells of
// the block's flood-fill list: every numbered cell balances the age its upwind borders carry
// in and out, the age leaving through outflow boundaries, the water its source withdraws and
// the ageing of the water it holds. The unknown of row k is depth times mean age; the cells
// keep the mean age (seconds) in unknown 5, -1 outside the system.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"
#include "numerics/sparse/sparse_matrix.hpp"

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

// The system of one pass: n rows, the entries as triplets, the right-hand side h dx and the
// start values (the previous value of unknown 5) by row.
struct MEAN_AGE_SYSTEM {
  int32_t n = 0;
  TMP_SPARSE_MATRIX triplets;
  Array1<double> b;
  Array1<double> x;
};

// Numbers the cells (see below) and assembles their system; nothing is solved or written.
MEAN_AGE_SYSTEM assemble_mean_age_system(MESH_2D_FV& block, const MEAN_AGE_TERMS& terms);

// Numbers the cells of the flood-fill list from its last entry to its first (a cell with 3 or
// 4 closed sides, or a previous depth at or below 1e-10, gets 0), assembles, solves with GMRES
// (ending at round-off) and writes unknown 5 of every computed cell. The stored flow is not
// changed. `system_name` names the system in the solver's WARNING.
void solve_mean_age_system(MESH_2D_FV& block, const MEAN_AGE_TERMS& terms,
                           std::string_view system_name);

}  // namespace nolt
