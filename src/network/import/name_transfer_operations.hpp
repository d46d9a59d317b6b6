#pragma once
// Name transfers around the one of the import: the same transfer over a tree the caller
// chooses, the naming of one vertex from a list of named points, the naming of a network
// element from the tree vector that stands for it, and the choice of a (name, value) pair
// among a vector's values. (The copy of a vector with values into a zone is
// append_vector_with_values_copy of the preparation's zone operations.)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

// The import's transfer (counters zeroed, lists sorted, every element unnumbered, unnamed and
// switched off) over tree `tree`, by default the first of the most branches: the ends at its
// nodes, then the far ends of its branches; over a tree without nodes (or when no tree has a
// branch) every element of every zone in order instead. The elements numbered are switched on.
void transfer_element_names_for_tree(TREE_ZONES& network_vectors,
                                     DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                     Array1<int32_t>& zone_counters,
                                     Array1<int32_t>& list_counters,
                                     std::optional<int32_t> tree = std::nullopt,
                                     Array1<int32_t>* node_markers = nullptr);

// The vertex takes the name of the first listed point closer in plan than the tolerance (1e-5)
// and its number, or, for a point without one, the counter raised by one, which the point
// takes too. With `sorted` the scan also ends past the vertex's x; then, on a match, a point
// whose first column holds "0" or "2" sets the result code to 1, and one whose second column is
// not blank to 2 (the result code starts at 0).
void match_vertex_to_list(VERTEX& vertex, DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points,
                          int32_t& counter, std::optional<bool> sorted = std::nullopt,
                          std::optional<double> tolerance = std::nullopt,
                          std::optional<std::string_view> first_column = std::nullopt,
                          int32_t* result = nullptr,
                          std::optional<std::string_view> second_column = std::nullopt);

// The pipe (zone 1), pump (2) or valve (3) numbered by the vector of branch |m| takes the
// vector's name, its position in its zone as vector_index and as link_number (0 for a valve).
// A valve of zone 4 takes the link number -1; vectors of other zones change nothing.
void name_element_from_tree_vector(NETWORK_BERNOULLI& network, const TREE_ZONES& network_vectors,
                                   int32_t m);

// The last pair j (1..n) whose name is among the vector's values with that value; 0 for none.
int32_t find_value_pair_match(const VECTOR_WITH_VALUES& vector, int32_t n,
                              const std::vector<std::string>& names,
                              const std::vector<std::string>& values);

}  // namespace nolt
