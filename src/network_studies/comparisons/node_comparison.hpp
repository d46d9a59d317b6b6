#pragma once
// Node comparison of network variants with a reference network: for every chamber of a
// compared network that a reference chamber names, its client total beside the reference's.

#include <string>

#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The table of one compared network: one record per chamber, in its order, that has a
// reference chamber of the same name (case counts, trailing blanks do not; the first one in
// reference order supplies the total): a blank, the name, the compared total and the
// reference total.
std::string node_comparison_table_text(const NETWORK_BERNOULLI& reference,
                                       const NETWORK_BERNOULLI& compared);

// Study of group "Nodes_Comp": the reference network of type "Reference Network" (16) and M
// compared networks ("Number of compared networks", replaced by "New" when present; identifiers
// "Comp. Network n" i, 5 when absent, a negative one with a "Suffix name network" other than
// "X" naming the folder suffix + |id|). Each compared folder receives "Compared_Networks_"
// reference code ".txt". A code without network folder stops naming its key and value.
void compare_nodes_with_reference_network(DYNAMIC_LIST_OF_GROUP& parameters);

}  // namespace nolt
