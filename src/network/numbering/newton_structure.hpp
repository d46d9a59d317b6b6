#pragma once
// The sparse structure of the Newton system of one network time step: built once per run
// from the columns that every element equation reports, it gives the compressed-row matrix
// and, for every coefficient an equation produces, the stored position it goes to, so that
// each Newton iteration only zeroes the values and scatters, with no sort and no allocation.
// The dry-chamber rows hold an empty plain chamber's unknowns at given values.
//
// The rows are those of the step numbering (prepare_links_for_step): each element's equation
// takes the row of its own unknown, and with the sparse solver and dry-chamber rows a plain
// chamber's dry-chamber unknowns are numbered right after its water and air unknowns, so the
// system size R is the step's unknown count. Entries that two equations' columns make equal
// share one stored position: the scatter adds into it.

#include <cstdint>

#include "network/model/network.hpp"
#include "network/model/network_equations.hpp"
#include "numerics/sparse/sparse_matrix.hpp"

namespace nolt {

// Replaces the matrix (values 1, 2, ... in row-then-column order), allocates and fills
// newton_positions (one per pattern entry) and newton_row_starts (R) and sets the number of
// equations visited. An equation that reports a column outside 1..R, more entries than its
// row holds, or a row that differs from its unknown stops with a message naming the element.
void build_newton_structure(NETWORK_BERNOULLI& network, SPARSE_CSR_MATRIX& matrix,
                            Array1<int32_t>& newton_positions, Array1<int32_t>& newton_row_starts,
                            int32_t& equation_count);
// The same structure under the name of the network's operation table, which hands back the
// system size R (the matrix order) instead of the number of equations visited.
inline void build_network_jacobian_structure(NETWORK_BERNOULLI& network, SPARSE_CSR_MATRIX& matrix,
                                             Array1<int32_t>& newton_positions,
                                             Array1<int32_t>& newton_row_starts,
                                             int32_t& system_size) {
  int32_t equation_count = 0;
  build_newton_structure(network, matrix, newton_positions, newton_row_starts, equation_count);
  system_size = matrix.n;
}

// Adds the row's coefficients into the stored values of row r, the j-th coefficient at
// newton_positions(newton_row_starts(r) + first + j - 1).
inline void scatter_newton_row(SPARSE_CSR_MATRIX& matrix, const Array1<int32_t>& newton_positions,
                               const Array1<int32_t>& newton_row_starts, int32_t r,
                               const NETWORK_EQUATION_ROW& row, int32_t first = 0) {
  const int32_t base = newton_row_starts(r) + first;
  for (int32_t j = 1; j <= row.count; ++j) {
    matrix.values(newton_positions(base + j - 1)) += row.coefficients(j);
  }
}

// After the water or air row `row` of a chamber has been written: -1 at its entry entry_in_row
// (the dry-chamber unknown's) when the row's unknown is held dry.
void set_dry_chamber_coefficient(NETWORK_BERNOULLI& network, SPARSE_CSR_MATRIX& matrix,
                                 int32_t entry_in_row, int32_t row,
                                 const Array1<int32_t>& newton_positions,
                                 const Array1<int32_t>& newton_row_starts,
                                 const Array1<int32_t>& held_unknowns);

// The dry-chamber rows of every plain chamber: a held chamber's row keeps its unknown at the
// held value (coefficient 1, right-hand side -value, start 1); any other sets the dry-chamber
// unknown to 0.
void set_dry_chamber_rows(NETWORK_BERNOULLI& network, SPARSE_CSR_MATRIX& matrix,
                          const Array1<int32_t>& newton_positions,
                          const Array1<int32_t>& newton_row_starts,
                          const Array1<int32_t>& held_unknowns, const Array1<double>& held_values,
                          Array1<double>& right_hand_side, Array1<double>& solution);

}  // namespace nolt
