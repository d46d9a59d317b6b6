#pragma once
// A network object built from what an import read: the node lists (reservoirs, junctions)
// numbered by the name transfer and the network vector set (zone 1 pipes, 2 pumps, 3 valves,
// 4 weirs) whose vectors carry their element numbers. Chamber slots: the reservoirs in their
// numbers' order, then the junctions (a junction's slot is the reservoir count plus its
// number). Elements take their vector's name and end chambers; pipes, valves and weirs their
// polyline's plan length. The attribute reader sets the rest.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/text_table.hpp"
#include "network/model/network.hpp"
#include "network/preparation/spatial_simplification.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

// Start values of the elements before their attributes are read.
inline constexpr double default_pipe_diameter = 0.001;     // m
inline constexpr double default_pipe_roughness = 0.001;    // m, Colebrook-White
inline constexpr double default_pipe_discharge = 1e-5;     // m3/s
inline constexpr double default_valve_gate = 0.4;          // m, width and height
inline constexpr double default_reservoir_area = 100.0;    // m2
inline constexpr double default_reservoir_roof = 100.0;    // m above the bottom
inline constexpr double default_reservoir_height = 10.0;   // m of water at the start

// The gathering pass of a spatial simplification, run once the chambers are set up: the
// metered junctions of the active network collected into `nodes` for the assignment pass
// that follows once the network object is complete.
struct SPATIAL_GATHERING {
  COLLECTED_NODES* nodes = nullptr;
  ABSORBED_NODES* absorbed = nullptr;
  std::string special_node = "X";
  int32_t special_index = 0;
  int32_t technique = 1;
  const DYNAMIC_SET_OF_DOUBLE* meter_sets = nullptr;
};

// Resets the network, reads the parameter file of `directory` (model code 402), then creates
// and connects the chambers and elements. `create_problem` is the import option "Create
// IPOPT associate problem"; `imposed_time_steps` above 0 replaces the used step count. An
// element end without a numbered node connects nothing and is reported. Ends with the
// network's friction, inertia and leakage settings passed to the elements. With `gathering`,
// its pass runs on the network vector set. With `artificial_pumps` 1, each pipe named in
// `special_names` is cut at its middle by a pump named as the pipe, between two added
// junctions, and continued by an added pipe to its old end (the structure the attribute
// readers look for); a name that is no pipe stops, naming `special_names_file` (the file the
// names came from) when given.
void initialise_network_from_directory(
    NETWORK_BERNOULLI& network, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
    TREE_ZONES& network_vectors, const Array1<int32_t>& list_counters,
    const Array1<int32_t>& zone_counters, std::string_view directory, int32_t create_problem = 1,
    bool simplified = false, int32_t artificial_pumps = 0,
    const DYNAMIC_LIST_OF_CHARACTER* special_names = nullptr, int32_t imposed_time_steps = -1,
    int32_t exchange_count = 0, const SPATIAL_GATHERING* gathering = nullptr,
    std::string_view special_names_file = {});

// The chamber slot of a node of kind 1 (reservoir) or 2 (junction) and number k; 0 when the
// network has none.
int32_t chamber_slot_of_node(const NETWORK_BERNOULLI& network, int32_t kind, int32_t number);

// Sets the integer `value` for `key` in the group "Active options" of the set (the group is
// created when absent).
void set_active_option(DYNAMIC_LIST_OF_GROUP& parameters, std::string_view key, int32_t value);

}  // namespace nolt
