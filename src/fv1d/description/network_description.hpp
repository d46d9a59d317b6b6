#pragma once
// The river networks of a simulation description: the network of the described kind created,
// owned by the description and set up from it (init_network_from_description_1d), the three
// ways of running it, and a zone set attached as the description's skeleton.

#include <cstdint>

#include "mesh/description/simulation_description.hpp"

namespace nolt {

class NETWORK_1D_FV_PW;
class DYNAMIC_LIST_OF_GROUP;
class ZONES;

// The description's model replaced (the old one finalised first) by a network of its kind
// (1 pure water, 2 wetting and drying), given the description's type code and set up from
// it. Another kind stops naming it.
void create_network_in_description(SIMULATION_DESCRIPTION& description);
// The preparation, the whole computation, the model's logs closed.
void run_described_network(SIMULATION_DESCRIPTION& description);
// The preparation and the steady state, each given the optional arguments as received, then
// the model's logs closed.
void start_described_network(SIMULATION_DESCRIPTION& description,
                             DYNAMIC_LIST_OF_GROUP* first = nullptr, int32_t* second = nullptr);
// The preparation, the steady state of the present conditions, the whole computation, the
// model's logs closed.
void start_and_run_described_network(SIMULATION_DESCRIPTION& description);
// The zone set (kept alive by the caller) as the description's skeleton in place of its axis
// vertices, around the description's set-up, then its preparation.
void attach_zones_to_description(SIMULATION_DESCRIPTION& description, ZONES& zones);

// The infiltration zones of the description's set-up: the ".infil"/".inf" pair under its input
// directory and generic name, else its own zone count and geometry.
void read_description_zone_pair_1d(NETWORK_1D_FV_PW& network,
                                   const SIMULATION_DESCRIPTION& description);

}  // namespace nolt
