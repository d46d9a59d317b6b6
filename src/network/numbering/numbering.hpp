#pragma once
// Numbering of the unknowns and equations of one time step of a network: the per-step count
// with the link flow states (which also numbers when numbering_mode is 1), the front
// numbering that spreads from a start chamber so that neighbours get close numbers, the plain
// sequential numbering and its reversal, and the owner table that inverts the numbering.
//
// Element fields: a chamber's water, air and companion (dry-chamber) unknowns are
// unknown_number, air_unknown_number, dry_unknown and dry_air_unknown, its equations
// constraint_number and air_constraint_number; a link's discharge unknown is its
// unknown_number, a pump's its discharge_unknown. 0 is "not numbered", a negative value a
// fixed code or, for a chamber, the negated unknown of the chamber it is merged into.

#include <cstdint>

#include "network/model/network.hpp"

namespace nolt {

// The link's state for the network's current step: inactive without both end chambers;
// active between closed chambers, carrying air when the water is below both ends; between
// open chambers inactive only when both plain chambers are empty below the link's ends (its
// discharge of the step is then 0).
void update_link_flow_state(PIPE& link);

// Unknowns of the current step: the active chambers, links and pumps, the weirs and river
// links, the air masses (when numbering) and the junctions. With numbering_mode 1 each gets
// its number in the same sweep, its equation the same number.
int32_t count_step_unknowns(NETWORK_BERNOULLI& network);
// The step numbering of the time loop: the companion unknowns follow the solver flags
// (sparse solver with dry-chamber rows), then count_step_unknowns; the count is kept in
// network.unknown_count and returned.
int32_t prepare_links_for_step(NETWORK_BERNOULLI& network);

// Front numbering from the chamber of slot start_chamber, in passes of a visit phase (the
// chambers at the ends of the links and pumps numbered last are numbered) and an expansion
// phase (the links, pumps and exchanges of the chambers numbered last are numbered). When the
// passes end, the chambers they numbered but never expanded are expanded and the passes go on;
// then every part of the network the front has not reached starts a front of its own at its
// first chamber. The exchanges no chamber reached lists and the series that control an unknown
// follow. The owner table is recorded as the numbers are given and holds exactly those.
void number_network_unknowns(NETWORK_BERNOULLI& network);
// The first fixed code of the front numbering, negated: 1000000, or 100000000 for a network of
// more than 1000000 chambers, pipes, valves and pumps. The codes are -M, -(M + 1), ...: a number
// at or below -M names no unknown of any step.
int32_t fixed_code_multiplier(const NETWORK_BERNOULLI& network);
// With single_unknown_layout the front numbering ends with this layout: the values of one
// unknown over the used steps take consecutive numbers (position = step + number - 1). A
// positive number x becomes (x - 1) N - s(x) + 1, N the used steps and s(x) the positions left
// out below x: N - 1 for every roughness unknown, pump Qbep and single pump opening factor,
// and for every series of three columns the steps whose third column is negative. It applies
// to the chambers' water and air unknowns, the pipes' discharges and roughnesses, the other
// links' and the pumps' discharges, the pumps' opening factors (with the s of their
// discharge) and Qbeps, and the series unknowns.
void apply_unknown_major_layout(NETWORK_BERNOULLI& network);
// Sequential numbering in storage order, with the per-step constraint counts.
void assign_unknown_numbers(NETWORK_BERNOULLI& network);
// Chamber and pipe numbers n become N - n + 1 with the counts of the first step.
void reverse_unknown_numbering(NETWORK_BERNOULLI& network);

// The owner table of unknowns 1..n: unknown_owner_kind(q) and unknown_owner(q) give the kind
// and number of the element holding unknown q (a series: its number). Rebuilt from the
// elements' numbers.
void fill_unknown_owners(NETWORK_BERNOULLI& network, int32_t n);

}  // namespace nolt
