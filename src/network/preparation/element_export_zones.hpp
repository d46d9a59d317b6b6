#pragma once
// Pipes, pumps and valves of a network as vectors with values: each element becomes one vector
// through its own vertex records (shared with the network, never copied) whose values carry
// its attributes as columns under the names the network's attribute reader reads ("S" text,
// "D" real, "I" integer), and the whole network as one line shapefile of them.
//
// Each builder marks the vertices it uses three-dimensional and gives the element the position
// of its vector in the zone as link_number; the network must outlive the zones.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "network/model/network.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// Flags 2 to 5 enable "Material"; "Rgh_Opti", "RBUp_Opti", "RBDo_Opti"; "Subv"; "Type_Head"
// (flag 1 is not read). Without flags every column is written; without attributes
// (`with_attributes` false) only the five fixed ones.
using PIPE_COLUMN_FLAGS = std::array<bool, 5>;
// Flag i = 1 enables column 7 + i ("Pump_QbepL" ... "Pump_Intrcm"); flag 9 is not read.
using PUMP_COLUMN_FLAGS = std::array<int32_t, 9>;
// Flags 1 to 7 enable "To_close", "Setting_valve", "Rugosity_valve", "Material",
// "Type_of_Valve", "Closed_valve", "In_FacLoc"; flag 8 is not read.
using VALVE_COLUMN_FLAGS = std::array<bool, 8>;

void add_pipe_to_attribute_zone(PIPE& pipe, ZONE& zone, const PIPE_COLUMN_FLAGS* flags = nullptr,
                                std::optional<bool> with_attributes = std::nullopt);
// The pipe builder under the name the studies use.
inline void add_pipe_attribute_zone(PIPE& pipe, ZONE& zone,
                                    const PIPE_COLUMN_FLAGS* flags = nullptr,
                                    std::optional<bool> with_attributes = std::nullopt) {
  add_pipe_to_attribute_zone(pipe, zone, flags, with_attributes);
}
void add_pump_to_attribute_zone(PUMP_LINEAR& pump, ZONE& zone, const PUMP_COLUMN_FLAGS& flags);
void add_valve_to_attribute_zone(VALVE& valve, ZONE& zone, const VALVE_COLUMN_FLAGS& flags);

// Which optional columns some pump (valve) of the network needs: a value that differs from the
// value every element has until it is given one, or a logical that is set.
void compute_pump_column_flags(const NETWORK_BERNOULLI& network, PUMP_COLUMN_FLAGS& flags);
void compute_valve_column_flags(const NETWORK_BERNOULLI& network, VALVE_COLUMN_FLAGS& flags);

// The element zones of the network: zone 1 its pipes (when it has any), zone 2 its pumps (when
// it has pumps or valves), zone 3 its valves (when it has any), each with the optional columns
// that some element of its kind needs.
void build_network_element_zones(NETWORK_BERNOULLI& network, ZONES& zones);

// Writes the element zones as the line shapefile `file_path` (.shp, .shx, .dbf): one feature per
// pipe, pump and valve, and one text field per column met, in the order met (the value of an
// element that lacks a column is blank). A column name longer than a dBASE field name is
// kept under its first 11 characters, as the table writer writes every name.
void export_network_elements_to_shapefile(NETWORK_BERNOULLI& network, std::string_view file_path);

// One zone per pipe, in pipe order (zone and vector named after the pipe, both with the index of
// the pipe), whose one vector with values traces the pipe and carries "Name", "Diameter",
// "Rugosity" and "Length", all of kind "C". The set's former zones are dropped from its list.
void build_pipe_attribute_zones(TREE_ZONES& zones, NETWORK_BERNOULLI& network);
// The same zones under the name the Monte Carlo studies use.
inline void add_named_pipe_zones(TREE_ZONES& zones, NETWORK_BERNOULLI& network) {
  build_pipe_attribute_zones(zones, network);
}

}  // namespace nolt
