#pragma once
// What the client-network tools share: the three reservoirs of the client network, which are
// no demand sources, the demand pattern of a chamber, the total client demand of every step,
// and the pipes written as one polyline shapefile with columns of a tool's own.
//
// A chamber's demand-pattern names are its exchange names (exchange_name_count of them), its
// base demand the first value of its demand array exchange_factor, and its demand variation
// of step t for its j-th pattern name demand_multipliers(p, t), p the link slot of its j-th
// exchange link (the j-th slot, over the chamber's whole link capacity, with neither a pipe
// nor a pump). The network's demand patterns are its exchange slots
// exchange_series(1 .. exchange_count), in that order.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"

namespace nolt {

// "Orlhain", "Brindel" and "Vossdal", trailing blanks ignored.
bool is_client_reservoir_name(std::string_view name);

// The first value of the chamber's demand array; 0 when it has none.
double chamber_base_demand(const CHAMBER& chamber);

// The first demand pattern of the network, in slot order, whose name equals one of the
// chamber's demand-pattern names; `name_index` receives the position of that name among them.
// Null (name_index 0) when none does.
const TABULAR_VALUES* chamber_demand_pattern(const NETWORK_BERNOULLI& network,
                                             const CHAMBER& chamber, int32_t& name_index);

// The chamber's demand variation of step t for its name_index-th demand-pattern name: 0 when
// the chamber has no such exchange link or its variation table does not reach step t.
double chamber_demand_variation(const CHAMBER& chamber, int32_t name_index, int32_t t);

// Total client demand of steps 1 to `steps`: for every chamber with a positive base demand
// that is not one of the three reservoirs and has a demand pattern, the sum of
// |(1 + variation(t)) x base demand x pattern(t, 2)|. A chamber without a demand pattern adds
// nothing; a pattern with fewer than `steps` rows stops with a message naming it.
Array1<double> total_client_demand(const NETWORK_BERNOULLI& network, int32_t steps);

// Writes the network's pipes, in pipe order, as the polyline shapefile `path`: each pipe with
// its standard attributes, then the columns `add_columns` appends to its attribute list (it is
// given the pipe number and the list). A network without pipes writes nothing.
void export_pipes_with_columns(
    NETWORK_BERNOULLI& network, std::string_view path,
    const std::function<void(int32_t pipe, DYNAMIC_LIST_OF_PARAM& attributes)>& add_columns);

// Writes `lines`, each without its trailing blanks and with nothing else, as the whole file
// `path` (an existing file is replaced only once the new one is complete).
void write_text_lines(std::string_view path, const std::vector<std::string>& lines);

}  // namespace nolt
