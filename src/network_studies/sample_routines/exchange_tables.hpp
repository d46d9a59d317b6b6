#pragma once
// Access to the time/value tables of a network for the per-sample routines, with the checks
// that keep a caller's references inside a table.

#include <cstdint>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// Number of table holders: the exchange count, bounded by the holder array.
int32_t network_table_count(const NETWORK_BERNOULLI& network);
// Table k, null for an empty holder.
TABULAR_VALUES* network_table(NETWORK_BERNOULLI& network, int32_t k);
// Rows a table really holds: its row count, bounded by its value matrix.
int32_t table_rows(const TABULAR_VALUES& table);
int32_t table_columns(const TABULAR_VALUES& table);
// Stops, naming the routine and the table, unless the table holds `rows` rows and `columns`
// columns.
void require_table_size(std::string_view routine, const TABULAR_VALUES& table, int32_t rows,
                        int32_t columns);
// Stops: "<routine>: <what> holds <held> where <needed> are needed".
[[noreturn]] void stop_for_extent(std::string_view routine, std::string_view what, int64_t held,
                                  int64_t needed);

}  // namespace nolt
