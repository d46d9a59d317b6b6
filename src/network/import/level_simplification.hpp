#pragma once
// Level simplification of a network vector set from its source nodes: the elements reached
// from the sources are classed by diameter (mode 2) or by client count (mode 1), the pipes of
// the kept classes, the fixed elements and every pump, valve and weir stay in use, the
// connectivity of the sources through the kept elements is reported, and the trees are rebuilt
// from the kept elements and pruned of what hangs loose.
//
// Level lists: list i (1..N) holds the positions in zone 1 of the pipes queued at level i,
// list N + z - 1 those of the elements of zone z. Source groups: one entry per source, equal
// for sources whose propagations met at a kept element.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/sets.hpp"
#include "core/containers/text_table.hpp"
#include "network/preparation/element_marks.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// The six source names used when the caller gives none.
inline constexpr std::string_view default_source_names[6] = {"Vossdal", "Orlhain", "Brindel",
                                                             "Kelmo",   "Fandu",   "Pirsen"};

// The entry of the import. Thresholds may be empty in the demand mode (computed from the
// client counts). Returns the marks of the run (levels and sources of the elements). A source
// name of the caller that names no vertex prints a WARNING naming it and the step does nothing.
ELEMENT_MARKS simplify_network_from_sources(
    TREE_ZONES& vectors, std::string_view directory, std::vector<double>& thresholds,
    const DYNAMIC_LIST_OF_CHARACTER& fixed_names, int32_t mode,
    const std::vector<std::string>* source_names, std::vector<double>* fractions,
    std::string_view demand_file, int32_t minimum_level, int32_t direct_export, int32_t loop_option,
    int32_t loop_export_option, int32_t studied_source, std::string_view special_pipe,
    int32_t demand_preprocessing);

// The propagation from the source vertices over tree `tree` (0: the largest), the
// connectivity report, the final marking and the rebuild of the trees.
void propagate_levels_from_sources(
    TREE_ZONES& vectors, std::vector<double>& thresholds, int32_t mode, std::string_view directory,
    std::string_view demand_file, const DYNAMIC_LIST_OF_CHARACTER& fixed_names,
    int32_t direct_export, int32_t tree, const std::vector<VERTEX>& sources, int32_t minimum_level,
    std::vector<double>* fractions, int32_t loop_option, int32_t loop_export_option,
    int32_t studied_source, std::string_view special_pipe, int32_t demand_preprocessing,
    ELEMENT_MARKS& marks);

// Expands a node reached under `source`: every element of the node not in use is classed
// (and takes the source when it has none); an element in use of another name joins the
// source groups. The node is marked with the source.
void expand_node(TREE_ZONES& vectors, const TREE_NODE& node, int32_t mode,
                 DYNAMIC_SET_OF_INTEGERS& level_lists, int32_t& column, int32_t source,
                 int32_t level_count, int32_t minimum_level, std::string_view current_name,
                 const DYNAMIC_LIST_OF_CHARACTER& fixed_names,
                 const std::vector<double>& thresholds, ELEMENT_MARKS& marks,
                 Array1<int32_t>* source_groups = nullptr,
                 const Array1<int32_t>* zone_columns = nullptr);

// Classes element `element` (position `position` of zone `zone`).
void classify_element(int32_t position, int32_t zone, DYNAMIC_SET_OF_INTEGERS& level_lists,
                      int32_t level_count, VECTOR_WITH_VALUES& element, int32_t column,
                      int32_t minimum_level, const DYNAMIC_LIST_OF_CHARACTER& fixed_names,
                      const std::vector<double>& thresholds, ELEMENT_MARKS& marks);

// Gives sources a and b (and every source already grouped with either) one new group.
void merge_source_groups(Array1<int32_t>& groups, int32_t a, int32_t b);
void add_unique_to_list_of_integer(DYNAMIC_LIST_OF_INTEGER& list, int32_t value);

// Loop mode: the flow is followed branch by branch; at a split the branch of least demand
// keeps the identifier and the others take new pseudo-source identifiers of the same source.
void expand_node_with_loops(TREE_ZONES& vectors, int32_t loop_option, const TREE_NODE& node,
                            VECTOR_WITH_VALUES& reached_from, DYNAMIC_SET_OF_INTEGERS& level_lists,
                            DYNAMIC_LIST_OF_INTEGER& fold_back, int32_t& column,
                            int32_t loop_column, int32_t source_count, int32_t source,
                            int32_t& pseudo_counter, int32_t level_count, int32_t minimum_level,
                            std::string_view current_name,
                            const DYNAMIC_LIST_OF_CHARACTER& fixed_names,
                            const std::vector<double>& thresholds, ELEMENT_MARKS& marks,
                            Array1<int32_t>* source_groups = nullptr,
                            const Array1<int32_t>* zone_columns = nullptr);
void merge_source_groups_reduced(Array1<int32_t>* groups, int32_t& reduced_first,
                                 int32_t& reduced_second, int32_t first, int32_t second,
                                 int32_t source_count);
void classify_element_with_share(int32_t position, int32_t zone,
                                 DYNAMIC_SET_OF_INTEGERS& level_lists, int32_t level_count,
                                 VECTOR_WITH_VALUES& element, int32_t column, int32_t loop_column,
                                 double share, double carried_length, int32_t minimum_level,
                                 const DYNAMIC_LIST_OF_CHARACTER& fixed_names, int32_t identifier,
                                 int32_t source_count, const std::vector<double>& thresholds,
                                 ELEMENT_MARKS& marks);

// Keeps tree `kept_tree` (the first by default) and drops, pass after pass, the dead ends at
// nodes of three elements or more whose free end is an unnamed junction without consumers.
void prune_tree_network(TREE_ZONES& vectors, int32_t kept_tree = 1);

}  // namespace nolt
