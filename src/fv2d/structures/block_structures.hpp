#pragma once
// The structures a 2D block carries besides its cells and borders: the variable infiltration
// zones, the mobile dams and the tunnels, with the per-step work the step kernels hand them. The
// block owns one such record; its cells and borders hold nothing of it.

#include <cstdint>
#include <memory>

#include "core/containers/array.hpp"
#include "fv2d/structures/mobile_dams.hpp"
#include "fv2d/structures/variable_infiltration.hpp"

namespace nolt {

class BLOCK_CONTEXT;
struct CONVERGENCE_BORDER_2D;
class CONVERGENCE_BORDERS_2D;

struct BLOCK_STRUCTURES_2D {
  Array1<VARIABLE_INFILTRATION_ZONE> variable_zones;
  int32_t variable_zone_count = 0;
  std::unique_ptr<MOBILE_DAMS> mobile_dams;  // with a ".mobdam" file
  std::unique_ptr<MOBILE_DAMS> tunnels;      // with a ".tunnel" file
  // The borders that stood for others where a tunnel line crosses them: their cells took back
  // the borders they stood for, which became tunnel borders.
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT restored_borders;
};

// read_strict_internal_bc's work: the dam set of ".mobdam" and the tunnel set of ".tunnel",
// each when its file exists (a missing one is a warning block of the log), with the ".hist"
// history log both write into.
void read_mobile_dams_and_tunnels(BLOCK_CONTEXT& block);

// The block's structures record, made at the first call.
BLOCK_STRUCTURES_2D& block_structures(BLOCK_CONTEXT& block);

// Before the stages of a step: the zone rates, the discharge of every watched section of the
// block (`watched`) over the step just ended pushed with the block's current time, then the
// dams' update and, in the wet-and-dry blocks and those built on them, the tunnels'.
void start_structures_step(BLOCK_CONTEXT& block, CONVERGENCE_BORDERS_2D& watched);
// After each stage: each zone's stage volume recorded, then its rates for the next stage; each
// watched section adds the stage's discharge times the stage's weight `weight` to the step's.
void end_structures_stage(BLOCK_CONTEXT& block, CONVERGENCE_BORDERS_2D& watched, double weight);

// The signed discharge (m3/s) through a watched section: each listed border with a computed
// position above 0 counts with its sign.
double compute_watched_section_discharge(const CONVERGENCE_BORDER_2D& section);
// The section is read from the sides' borders as the cells' links give them before the small
// cut cells merge; once the block is set up, each side's border gives way to the borders that
// carry its discharge:
// - the plain borders made for the side, wherever they were joined since: a small cell merged
//   away keeps in its link the multiple border of its side, out of the computation, or a wall,
//   while the border of that side computes on, joined to the neighbour's;
// - the side between a small cell merged into one neighbour and that neighbour, inside the
//   merged cell, passes nothing itself: it gives way to the small cell's other sides, each
//   counted as what it takes out of the small cell, which at steady state is what the
//   neighbour passes into it across the side.
void resolve_watched_section_sides(BLOCK_CONTEXT& block, CONVERGENCE_BORDER_2D& section);

}  // namespace nolt
