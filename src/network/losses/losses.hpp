#pragma once
// Losses and controls of the links of a network: the derivatives of the Hazen-Williams
// equivalent friction factor, the refresh of a link's singular loss by step, and the control
// of the pressure-reducing valves ("PRV") between the passes of one step.

#include <cstdint>
#include <optional>

#include "network/links/pipe_family.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Derivative of the link's friction factor at the discharge magnitude q: selector 1 d/dQ,
// 2 d/dC, 3 d2/dQdC, 4 d2/dC2, 5 d2/dQ2 (C the Hazen-Williams coefficient held in the
// roughness). Law 8 only; any other law, or another selector, gives 0.
double compute_pipe_friction_derivative(const PIPE& link, double q, int32_t selector);

// State check of one "PRV" valve at step s against its control state of step k: open (0),
// active (1), closed (any other value). Where the valve is out of order the settled flag is
// cleared, the code tells the state it should take (-1 closed, 0 open, 1 active) and the
// violation how far it is from its condition; a valve in order writes nothing (a closed valve
// with reverse flow, or in order, sets the flag). An open valve that cannot hold its set point
// in the step (VALVE::set_point_unheld) is in order above its setting. A discharge or head
// that is not a number leaves the valve out of order in its own state, with a NaN violation.
void check_pressure_valve_state(VALVE& valve, bool& settled, int32_t& code, double& violation,
                                int32_t s, int32_t k);

// Control of the "PRV" valves for step k (1 when absent): the first pass only checks them and
// brings the states of the last accepted computation back (not to a valve that cannot hold its
// set point in the step, which stays open); each later pass changes the one
// valve furthest from its condition (reverse flow first). A valve changed more than
// network.pressure_valve_retry_limit times within the passes of one step keeps its state, and
// a WARNING names it, so that a valve flipping between two states cannot hold the step.
void update_pressure_valves(NETWORK_BERNOULLI& network, std::optional<int32_t> k = std::nullopt);

}  // namespace nolt
