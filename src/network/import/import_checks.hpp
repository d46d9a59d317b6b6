#pragma once
// Checks of what a network import has read, where the network it would build could not be
// computed or would lose water silently. Each failure stops with the element, its value and
// the file it comes from.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

// The head of the import's stop messages on what it has read.
inline constexpr std::string_view network_import_error = "Error in the network import : ";

// After the name transfer. An element end that lies on no reservoir, no junction and no
// other element end (the transfer made a junction of its own for it) is a dead end of the
// network; when a node of the node files lies nearer to it than the element's other end, the
// end misses that node and the import stops with the element, the end, its position and the
// distance to the node.
// A node of the node files that no element reaches is left out of the network: a junction
// that has meters or a water exchange in "Extra_data_Junctions" stops the import, any other
// node gets one WARNING line. A record of the junctions' meter pair ("ConsMeters",
// "BC_Water_Exchanges") that names no junction of the junction file stops the import with
// the file, the record and the name. `parameters` gives the names of the node files, as the import
// of the reservoirs and junctions read them.
void check_imported_node_links(const TREE_ZONES& network_vectors,
                               const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                               DYNAMIC_LIST_OF_GROUP& parameters, std::string_view directory,
                               std::string_view vectors_name);

// After the name transfer. Every element attribute that the element reader takes as a number
// (a "D" file a real, an "I" file an integer) holds one, else the import stops naming the
// element, the attribute, the value and its file in the folder of the vector file.
void check_imported_attribute_numbers(const TREE_ZONES& network_vectors,
                                      std::string_view directory, std::string_view vectors_name);

// After the vector file is read. Every line of an element attribute file (up to its first
// blank line, where the reader stops) is one record "zone,position,value" of a vector of the
// file, each vector given at most once, and the file holds one record at least; the files of
// the attributes every pipe needs ("Diameter", "Rugosity", "Length") hold one for every pipe
// in use. Else the import stops naming the file, the line and its text or the element: the
// element it was meant for would keep its default, or one of two values, silently.
void check_imported_attribute_records(const TREE_ZONES& network_vectors,
                                      std::string_view directory, std::string_view vectors_name);

// After the attributes: every pipe's diameter (m), length (m) and roughness are positive
// finite numbers, else the import stops naming the pipe, the value and its attribute file
// (in the folder of the vector file) or, for a length measured along the vector, the vector
// file.
void check_imported_pipe_dimensions(const NETWORK_BERNOULLI& network, std::string_view directory,
                                    std::string_view vectors_name);

// After the attributes: no pipe's roughness bounds ("RBDo_Opti", "RBUp_Opti") and no pump's
// operating range ("Pump_IntDo", "Pump_IntUp") have their lower bound above their upper one,
// else the import stops naming the element, both bounds and the files they come from: no
// value could satisfy them in the optimisation program.
void check_imported_element_bounds(const NETWORK_BERNOULLI& network, std::string_view directory,
                                   std::string_view vectors_name);

// After the vector file and the node files are read. A junction named as a reservoir, and two
// elements of one zone of the same name, stop the import naming them and their files: the
// attribute files, the coefficient files and the results find chambers and elements by name.
void check_imported_names(const TREE_ZONES& network_vectors,
                          const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                          DYNAMIC_LIST_OF_GROUP& parameters, std::string_view directory,
                          std::string_view vectors_name);

// When the elements form more than one tree. An element whose two ends lie on the same point
// (within 1e-5 m) is a loop that joins nothing: the import stops naming it, the point and the
// vector file, before it reports the elements the loop has cut off.
void check_element_loops(const TREE_ZONES& network_vectors, std::string_view directory,
                         std::string_view vectors_name);

}  // namespace nolt
