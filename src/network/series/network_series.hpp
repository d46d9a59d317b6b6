#pragma once
// Whole horizons of a network's states and series moved in and out of it: the chamber heads
// and pipe discharges of every step as two plain matrices, chamber output tables built from
// rows of values, the exchange series of a name pointed at another series, and the exchange
// series resampled onto the network's time grid.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "network/model/network.hpp"

namespace nolt {

// direction 1: heads(m, t) = head(t) of chamber slot m and discharges(p, t) = discharge(t) of
// pipe p for t = 1..step_count, the matrices allocated (count by step_count) when they are not;
// any other direction copies the matrices back into the elements. Pumps and valves take no
// part.
void transfer_state_matrices(NETWORK_BERNOULLI& network, Array2<double>& heads,
                             Array2<double>& discharges, int32_t direction);

// Every chamber loses its output table; chamber chambers(i) then gets the table
// (r x time step, values(chambers(i), r)), r = 1..step_count.
void build_chamber_output_series(NETWORK_BERNOULLI& network, const Array1<int32_t>& chambers,
                                 const Array2<double>& values);

// Every exchange holder whose series bears `name` refers to `series` from then on (not owned),
// and each chamber naming it is attached once per such holder.
void replace_exchange_by_name(NETWORK_BERNOULLI& network, TABULAR_VALUES& series,
                              std::string_view name);

// Each active exchange series (exchange_unknowns >= 0) resampled at t = (r - 1) x time step,
// r = 1..max(its row count, used_step_count), into the network's own copy of that exchange.
void build_boundary_series(NETWORK_BERNOULLI& network);

}  // namespace nolt
