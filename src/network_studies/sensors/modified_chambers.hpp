#pragma once
// Study of modified chamber demands seen by installed sensors: a network solved over its whole
// horizon as one nonlinear program, the series of chosen chambers recorded from that solution
// and attached to them, the demands of chosen chambers changed and their exchange factors made
// unknowns, and the network solved again.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/params/generic_parameters.hpp"
#include "core/tables/constance.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The built-in test network: reservoir 1 (2 m2, 10 m high, 1.5 m of water) feeding junction 4
// through pipe 1, which feeds junctions 2 and 3 through pipes 2 and 3 (0.05 m, 100 m, roughness
// 0.01, Colebrook); 20 steps of 360 s up to 7200 s; the three constant exchange series
// -2e-5, -4e-5 and -1e-5 m3/s on junctions 2 and 3 with the demand shares 0.2, 0.5, 0.3 and
// 0.6, 0.2, 0.2. The series are the network's exchanges and must outlive it.
void build_modified_chambers_test_network(NETWORK_BERNOULLI& network,
                                          std::array<CONSTANCE, 3>& exchanges);

// The sensor table of chamber `k` from the network's present state: row l holds l dt and, for
// a chamber after the reservoirs, its head at step l; for a reservoir, (H_l - h_air - z0) S,
// the water volume under its head H_l (h_air its air-pressure head at step 1, z0 its bottom,
// S its section).
void fill_sensor_series(const NETWORK_BERNOULLI& network, int32_t k, TABULAR_VALUES& table);

// Scales, for every chamber in array order and every name it bears in `names` in order, each
// link slot of side 2 of the chamber by u + 0.5, one draw of the minimal standard generator per
// slot, u capped at 1 - 2^-23 (a chamber named twice is scaled twice). Entry k of the result
// is the position of the last chamber named names[k], -1 when none bears it.
std::vector<int32_t> scale_modified_chamber_slots(NETWORK_BERNOULLI& network,
                                                  const std::vector<std::string>& names);

// Frees the network's problem, empties the problem list and creates a new problem.
void renew_network_problem(NETWORK_BERNOULLI& network);

// The built-in branch on a network the caller owns (with its exchanges): first solve (quiet),
// sensors on chambers 1 and 3, the state perturbed (discharges x 1.2, heads / 1.2, reservoir
// volumes from their heads / 1.2), the second demand shares, exchange unknowns on chambers 2
// and 3, second solve. The problem list is emptied at the end.
void run_modified_chambers_test_network(NETWORK_BERNOULLI& network,
                                        std::array<CONSTANCE, 3>& exchanges);

// Study of group "General": "Special network name" ("X" the built-in network) and, for a named
// network, "Number of modified chambers" with "Modif. base demand chambers n" k, whose
// pump-side link slots (side flag 2) are scaled by u + 0.5 (u from the process-wide minimal
// standard generator), and "Number of placed sensors" with "Installed sensor n" k. A count
// above the chamber count, or a named network that brings no optimisation problem, stops with a
// message naming the key and its value.
void run_modified_chambers_sensors_study(DYNAMIC_LIST_OF_GROUP& parameters);

}  // namespace nolt
