#pragma once
// The two sparse systems that close the mass balance of a block's computed cells and write the
// corrected normal unit discharges back into the computed borders.
//
// The least-squares correction changes the discharges of the borders in the system as little
// as possible (sum of squares) so that every cell with a border in the system has a net outflow
// of dx times its first mass source. The imposed discharges (kind 3) are known terms; merged
// borders (kind 99) and impervious inner borders (status 4) take no part. Rows: the borders in
// border-list order (1 to nb), then the cells in node-list order (nb + 1 upwards).
//
// The projection solves the five-point Poisson equation of a potential on the cells reached
// from the first computed cell through computed neighbours (rows in breadth-first order), then
// every border whose cells are all numbered corrects its discharge by the potential's gradient
// times the time step. Cells left unnumbered have no row, and their borders keep their
// discharges.
//
// Both run on one thread and free their work storage before returning.

#include <cstdint>

namespace nolt {

class MESH_2D_FV;

// The relative tolerance the least-squares correction asks of its solver.
inline constexpr double divergence_least_squares_tolerance = 1e-16;

void assemble_divergence_system(MESH_2D_FV& block);
// Mode 1: right-hand side `source`(5), the potential into the estimation of the depth, border
// code 1; mode 2: right-hand side -`rhs`(1), border code 2; any other mode renumbers the cells
// and changes no value.
void solve_divergence_correction(MESH_2D_FV& block, int32_t mode);

}  // namespace nolt
