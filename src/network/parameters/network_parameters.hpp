#pragma once
// The parameter file of a pipe network: "General_Network.param" in the network directory,
// groups "Time", "General Parameters of the network", "Simulation Parameters" and "IPOPT
// Optimization Parameters". Its defaults are written beside it as
// "General_Network.param.default" every time it is read.

#include <string>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// The file's name in a network directory.
std::string network_parameter_file(std::string_view directory);

// Writes the default file into the network's directory, sets the run fields to the defaults,
// then reads the file into the network's parameter list and the fields; a missing file prints
// "Missing file : " with its name and keeps the defaults. A value that is not a number stops
// with the parameter module's message. With `read_optimiser` (the import option "Create IPOPT
// associate problem" at 1) the optimiser group is read too: "Associated_Opt_Problem" 1 gives a
// network without problem its optimisation problem, and the problem the network holds takes
// the optimiser options of the group.
void read_network_parameters(NETWORK_BERNOULLI& network, bool read_optimiser = true);

// A network read from its directory: reset, model code 402 (the Newton time loop), then its
// parameter file.
void initialise_network_from_directory(NETWORK_BERNOULLI& network, std::string_view directory,
                                       bool read_optimiser = true);

}  // namespace nolt
