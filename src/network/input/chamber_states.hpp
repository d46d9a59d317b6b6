#pragma once
// The histories of a computed network moved on between two computations: the carry-over
// rotates every per-step history by one step (the first step's value going to the end), the
// day copy makes the days of 24 hourly steps up to a count equal to one chosen day.
//
// Storage chambers are the plain chambers (slots 1 to plain_chamber_count). The number of
// steps rotated is K = min(stored_step_count, used_step_count), at least 1: the rows of the
// histories that the last computation stored.

#include <cstdint>
#include <optional>

#include "network/model/network.hpp"

namespace nolt {

// Rotates, over K steps: the storage chambers' volumes and air histories (their heights
// recomputed step by step, their start values of the volume and the air taking element 2) and
// their special exchange's history, the other chambers' heads, every chamber's demand
// multipliers of its link slots, where a chamber's switches are on column 2 of its own
// exchange tables (output_table) and of its linked ones (exported_series), the network's
// per-step totals, the discharges of pipes, valves and pumps (the start discharges of pipes
// and valves taking element 2); with carry_exchanges, column 2 of the tables of the exchanges
// whose exchange variable is above 0 (every one with all_exchanges), in place, over K + 1 rows
// (K when K is the used step count): each exchange pattern's table and the table the
// network's exchange list holds for that exchange where it is another, each table once.
// Nothing happens with at most one used step.
void carry_over_chamber_states(NETWORK_BERNOULLI& network,
                               std::optional<bool> carry_exchanges = std::nullopt,
                               std::optional<bool> all_exchanges = std::nullopt);

// Day `day` (hours 24 (day - 1) + 1 to 24 day) of the storage volumes, every chamber's heads
// and the pipe discharges copied into day 1 and then into days day_count down to 1; the
// start volume of every storage chamber is its volume at the last step of the previous day
// (step 24 for day 1), which the pipes' start discharge follows. A day before the first, or a
// history of fewer than 24 max(day, day_count) steps, stops before anything is moved.
void copy_day_chamber_states(NETWORK_BERNOULLI& network, int32_t day, int32_t day_count);

}  // namespace nolt
