#pragma once
// The placement of pressure sensors on a client network from the chamber results of an
// earlier Monte Carlo study, without solving the network: the chambers of the network's node
// correspondence file take part, their spill files (folder name + "Memory_Directory\swap_" +
// chamber + ".bin") give their daily results, and the chosen sensors are written as a list
// and a point shapefile; on request the client classes of the chambers are exported too.

#include <cstdint>

#include "core/params/generic_parameters.hpp"

namespace nolt {

// Reads the study's keys from group "General" and places the sensors. The key "Covariance
// threshold to identify connected chambers" has no default: without it the study stops.
void read_sensor_placement_study(DYNAMIC_LIST_OF_GROUP& parameters);

// The study: M is raised to U when smaller. The thread count, the show-directory flag and the
// special-steps value are accepted and not used. A client-export flag of 1 writes the client
// classes (file name + "Perc_Clients.txt" and the shapefiles name + "Perc_Clients_New" and
// name + "Reservoirs").
void place_network_sensors(int32_t& network_type, int32_t& configurations, int32_t& used,
                           int32_t& threads, int32_t& sensors_to_choose, double& threshold,
                           int32_t& show_directory, int32_t& special_steps,
                           int32_t& client_export);

}  // namespace nolt
