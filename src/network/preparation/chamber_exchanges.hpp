#pragma once
// How the chambers of a built network take their exchanges: the consumption meters gathered into
// consumer groups at the vertices of the network vector set, or the demand patterns (special
// links first, else the main patterns) carrying the chamber's former total exchange value.
//
// A chamber's exchange values are its `exchange_factor`, row-parallel to its `exchange_names`;
// the network's exchanges are its `exchange_series`, numbered 1..exchange_count.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/sets.hpp"
#include "core/containers/text_table.hpp"
#include "network/model/network.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// Each chamber takes the meters of the consumer group (the vertex `mark`) of the end vertex
// named like it on a used vector (the last zone holding one wins; the last vertex before the
// first): a meter whose exchange the chamber already lists sets that exchange's value, any other
// links every network exchange of that name and gives it the meter's consumption. `node_name` is
// accepted and not used.
void attach_tree_elements(NETWORK_BERNOULLI& network, const TREE_ZONES& vectors,
                          const DYNAMIC_SET_OF_DOUBLE& meter_consumptions,
                          const DYNAMIC_SET_OF_CHARACTER& meter_exchanges,
                          std::string_view node_name);

// Whether the network holds an exchange (a pattern of its folder) of that name.
bool network_holds_exchange(NETWORK_BERNOULLI& network, std::string_view exchange);

// One exchange value of a chamber: every exchange the chamber lists under that name takes the
// value; when it lists none, every network exchange of that name is linked to the chamber with
// that value. False when the chamber lists no exchange of the name and the network holds none.
bool attach_exchange_value(NETWORK_BERNOULLI& network, CHAMBER& chamber, std::string_view exchange,
                           double value);

// Every chamber's exchanges are replaced: a chamber that had exchanges links the patterns its
// special links name (chamber name, pattern name) when it has one, an ordinary chamber the main
// patterns (exchanges P + 1 to the size of `pattern_ids`); every exchange of the chamber then
// carries the sum of its former exchange values (0 for a chamber that had none).
void assign_demand_patterns_to_chambers(NETWORK_BERNOULLI& network,
                                        const Array1<std::string>& pattern_ids,
                                        int32_t special_pattern_count,
                                        const Array2<std::string>& special_links);

}  // namespace nolt
