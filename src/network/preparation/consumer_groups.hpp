#pragma once
// Consumer groups of the junction extra data: four sets indexed alike by group number, the
// meters of a junction (consumption, exchange name) and the chambers simplified into it (value,
// name), both row-parallel. Simplification steps hand the groups of the junctions they drop to
// the junctions they keep.

#include <cstdint>

#include "core/containers/sets.hpp"
#include "core/containers/text_table.hpp"

namespace nolt {

struct JUNCTION_EXTRA_DATA {
  DYNAMIC_SET_OF_DOUBLE meter_consumptions;
  DYNAMIC_SET_OF_CHARACTER meter_exchanges;
  DYNAMIC_SET_OF_CHARACTER chamber_names;
  DYNAMIC_SET_OF_DOUBLE chamber_values;
};

// Moves group q into group p: each meter of q adds its consumption to every meter of p of the
// same exchange name (rows appended for earlier meters of q take part), or is appended to p
// when none has that name; then the same for the simplified chambers. q is only read. Group
// numbers outside any of the four sets change nothing.
void merge_consumer_groups(DYNAMIC_SET_OF_DOUBLE& meter_consumptions,
                           DYNAMIC_SET_OF_CHARACTER& meter_exchanges,
                           DYNAMIC_SET_OF_CHARACTER& chamber_names,
                           DYNAMIC_SET_OF_DOUBLE& chamber_values, int32_t p, int32_t q);
void merge_consumer_groups(JUNCTION_EXTRA_DATA& data, int32_t p, int32_t q);

// Sets every consumption of group g to 0; names and simplified chambers stay.
void zero_consumer_group(JUNCTION_EXTRA_DATA& data, int32_t g);
// Appends one empty member to each of the four sets; returns the new group number.
int32_t add_consumer_group(JUNCTION_EXTRA_DATA& data);
// The sum of the consumptions of group g and its simplified-chamber values (0 outside).
double consumer_group_demand(const JUNCTION_EXTRA_DATA& data, int32_t g);

}  // namespace nolt
