#pragma once
// The horizon evaluated by simulation: before the network program is evaluated, the network's
// own time loop runs the horizon from the state the optimiser's point gave the elements (in
// one run, or period by period from the states kept at each period's start), may copy the
// simulated states back into the point, and fills the step-entry tables with the first
// derivatives of every chamber and pipe equation at every used step. In the chained table the
// entries that refer to an unknown of the previous step are carried from step to step inside
// each period.
//
// The stepped run's states map onto the elements' series: a pipe's step discharge is its
// `discharge`, its stored discharge `previous_discharge`; a chamber's stored volume is its
// `volume_start`. The local unknown numbers are the elements' `unknown_number`.

#include <cstdint>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Simulates the horizon and fills step_entry_values and step_entry_chained (sized by the
// program's set-up; rows that fall outside them are not written); x (n entries) takes the
// simulated levels and discharges when copy_simulation_to_point is set.
void fill_step_entry_values(NETWORK_BERNOULLI& network, Array1<double>& x, int32_t n);

// The entries of pipe `link` at every used step, from row counter c (advanced past them).
void fill_pipe_step_entries(NETWORK_BERNOULLI& network, PIPE& link, double& dt, int32_t& c);

// The entries of chamber `chamber` at every used step (no previous-step form), from row counter
// c, which is advanced past the chamber's entries at every step.
void evaluate_chamber_jacobian(NETWORK_BERNOULLI& network, CHAMBER& chamber, double& dt,
                               int32_t& c);

}  // namespace nolt
