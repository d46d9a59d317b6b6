#pragma once
// The node correspondence file of a network: which chambers take part in a study and under
// which name each is known in a second data set (a client identifier, the name of a node of
// another network). One line per tied point, "chamber name,corresponding name", no header.
// The file lies in the working folder under the network's folder name followed directly by
// "Node_Correspondance.txt".

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "network/model/network.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// The name of the correspondence file of a network folder (trailing blanks dropped).
std::string node_correspondence_file_name(std::string_view network_folder);

// Reads the correspondence file of the folder. `chambers` becomes the ascending list of the
// chambers the file names, always with chambers 1, 2 and 3 (those the network has);
// `names(n)` the corresponding name of chamber n, "X" for a chamber no line names (the last
// line of a chamber wins). A line of other than two comma-separated words is skipped; a pair
// whose chamber name is no chamber's prints one WARNING and is skipped. A file that cannot be
// opened stops with a message naming it.
void read_node_correspondence(const NETWORK_BERNOULLI& network, DYNAMIC_LIST_OF_INTEGER& chambers,
                              Array1<std::string>& names, std::string_view network_folder);

// Mode 1: `positions` becomes one entry per chamber, -1 or the position of the last entry of
// `names` equal to the chamber's name (trailing blanks ignored). With `vertices` and a
// non-empty `selected` list (positions in `vertices`), only chambers lying closer than 1e-6
// to one of the selected vertices are looked up; the others keep -1. Any other mode leaves
// `positions` empty.
void select_nodes_by_position(const NETWORK_BERNOULLI& network, const Array1<std::string>& names,
                              Array1<int32_t>& positions, int32_t mode,
                              const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES* vertices = nullptr,
                              const DYNAMIC_LIST_OF_INTEGER* selected = nullptr);

}  // namespace nolt
