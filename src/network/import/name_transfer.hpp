#pragma once
// The name transfer of a network import: every end of every element vector takes the name and
// number of the reservoir or junction that lies at its position (a new junction, named by its
// negative number, where none lies), every element its running number within its zone, in
// the order in which three passes reach them (the nodes of the main tree, the far ends of its
// branches, then every zone in order).
//
// Where the numbers are kept: an element's number in its vector's `tree_index` (-1 until
// numbered; an element is "used" once numbered), its kind is its zone's index; an end's node
// kind (1 reservoir, 2 junction, 0 not named) in `second_number` of the vector's first or
// last record; a node's number in its vertex's `key`, on the nodes of the lists and on the
// element ends alike. The kind of node list i is i.

#include <cstdint>
#include <string>

#include "core/containers/array.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

// Clears the numbering and naming state and runs the three passes. zone_counters (at least 4
// entries) and list_counters (one per node list) end with the last numbers given. With
// `node_markers`, entry k receives the kind of node k of the main tree (0 when none was found
// for it).
void transfer_element_names(TREE_ZONES& network_vectors,
                            DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                            Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                            Array1<int32_t>* node_markers = nullptr);

// The steps of the transfer, for the transfers that choose their tree. The reset: the
// counters allocated (zone counters at least 4, list counters one per node list) and zeroed,
// the node lists sorted by x and unnumbered, every element unnumbered with its ends unnamed.
void reset_element_names(TREE_ZONES& network_vectors, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                         Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters);
// The ends at the nodes of tree `tree` (mode 1, with the node kinds into node_markers when
// given), then the far ends of its branches (mode 2).
void name_tree_node_ends(TREE_ZONES& network_vectors, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                         Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                         int32_t tree, Array1<int32_t>* node_markers = nullptr);
// Every element of every zone in order, numbered when not yet, both its ends named when not yet.
void name_zone_element_ends(TREE_ZONES& network_vectors,
                            DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                            Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters);

// Names and numbers one end of one element. Modes 1 and 2: `branch` is a signed end index of
// a tree node and `position` its rank in the node's list (mode 1: the end at the node, named
// at rank 1 and copied to the other ranks through end_kind_out, number_out and
// end_name_buffer; the element numbered; mode 2: the far end, named when not yet named). Mode
// 3: the element at position |branch| of zone `position` is numbered when not yet, and its
// last end (branch > 0) or first end (branch < 0) named when not yet.
void match_element_names_first_pass(TREE_ZONES& network_vectors,
                                    DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                    Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                                    int32_t branch, int32_t& end_kind_out, int32_t& number_out,
                                    std::string& end_name_buffer, int32_t mode, int32_t position);
void match_element_names_second_pass(TREE_ZONES& network_vectors,
                                     DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                     Array1<int32_t>& zone_counters,
                                     Array1<int32_t>& list_counters, int32_t branch,
                                     int32_t& end_kind_out, int32_t& number_out,
                                     std::string& end_name_buffer, int32_t mode, int32_t position);
void match_element_names_third_pass(TREE_ZONES& network_vectors,
                                    DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                    Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                                    int32_t branch, int32_t& end_kind_out, int32_t& number_out,
                                    std::string& end_name_buffer, int32_t mode, int32_t position);

// The node within `tolerance` in plan of the end vertex (reservoirs searched first, each list
// in its x order and no further than the vertex's x), numbered at its first match; the vertex
// takes its name and number. Without one, a junction is created at the vertex, numbered by the
// last list's counter and named by the negative of that number.
void find_node_name_by_position(VERTEX& end_vertex, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                Array1<int32_t>& list_counters, int32_t& end_kind_out,
                                int32_t& number_out, double tolerance = 1e-4);

// The text that marks an end vertex whose node is being looked up.
inline constexpr const char* unnamed_node = "NoNameXX";

}  // namespace nolt
