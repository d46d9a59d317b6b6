#pragma once
// The water balance of the client network's three reservoirs, hour by hour, turned into the
// demand of one client; and a solved step's state copied over the whole run.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The message of an hour whose reservoirs have not enough water to share.
inline constexpr std::string_view not_enough_water_message =
    "Les données ne sont pas valides, pas assez d eau pour alimenter les réservoirs";

// The three patterns that carry supplies, never client demands.
inline constexpr std::array<std::string_view, 3> supply_pattern_names{
    "Vossdal_Pattern", "Orl_Reserv", "Brin_Reserv"};

// True when a pattern name is one of the three supply patterns.
bool is_supply_pattern_name(std::string_view name);

// For every hour t = 0 .. T - 1 (T the network's step_count, "Type of time network
// evaluation"), each reservoir j receives a third of both shared supplies (m3/s at row t + 2 of
// column 2, over 3600 s) and the volume its table says it lost during the hour (for hour 0 from
// the chamber's own volume at step 1); the reservoir named `own_supply_name` also receives
// `own_supply`. Deficits are spread over the reservoirs in credit, which moves water between
// reservoirs and keeps the hour's total; an hour without a positive total or with every
// reservoir in deficit prints not_enough_water_message, keeps its balances and
// writes no demand. reservoir_balance(j, t + 1) holds the balances; every other hour, every
// demand pattern of the network (its pattern list and the tables of its exchange slots, each
// once) that is not a supply pattern gets 0 at row 1 and -(total / client total / 3600) at
// row t + 2. Sets the network's time step to 3600 s.
//
// More than 3 reservoirs, fewer reservoir names or tables than reservoirs, a table shorter
// than T + 1 rows or a client total that is not positive stop with a message before anything
// is changed.
void derive_client_demand_from_reservoirs(
    NETWORK_BERNOULLI& network, Array2<double>& reservoir_balance,
    const TABULAR_VALUES& shared_supply_a, const TABULAR_VALUES& shared_supply_b,
    const TABULAR_VALUES& own_supply, const Array1<TABULAR_VALUES>& reservoir_volumes,
    const Array1<int32_t>& client_counts, const Array1<std::string>& reservoir_names,
    std::string_view own_supply_name);

// Every reservoir's volume, every other chamber's head, every pipe's and valve's discharge and
// every pump's discharge take, at steps 1 .. N (N the network's used_step_count), their value
// at `step`. Nothing is done when N <= 0. A step outside 1 .. N or a series shorter than N
// stops with a message naming the element.
void extend_step_state_to_all_steps(NETWORK_BERNOULLI& network, int32_t step);

}  // namespace nolt
