#include "network_studies/sample_routines/exchange_tables.hpp"

#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {

int32_t network_table_count(const NETWORK_BERNOULLI& network) {
  return std::max<int32_t>(0,
                           std::min<int32_t>(network.exchange_count,
                                             static_cast<int32_t>(network.exchange_series.size())));
}

TABULAR_VALUES* network_table(NETWORK_BERNOULLI& network, int32_t k) {
  return network.exchange_series(k);
}

int32_t table_rows(const TABULAR_VALUES& table) {
  return std::max<int32_t>(
      0, std::min<int32_t>(table.row_count, static_cast<int32_t>(table.values.size(1))));
}

int32_t table_columns(const TABULAR_VALUES& table) {
  return std::max<int32_t>(
      0, std::min<int32_t>(table.column_count, static_cast<int32_t>(table.values.size(2))));
}

void require_table_size(std::string_view routine, const TABULAR_VALUES& table, int32_t rows,
                        int32_t columns) {
  if (table_rows(table) >= rows && table_columns(table) >= columns) return;
  stop(std::string(routine) + ": the table " + std::string(trim_trailing_blanks(table.name)) +
       " has " + integer_to_text(table_rows(table)) + " rows and " +
       integer_to_text(table_columns(table)) + " columns; row " + integer_to_text(rows) +
       " and column " + integer_to_text(columns) + " are needed");
}

void stop_for_extent(std::string_view routine, std::string_view what, int64_t held,
                     int64_t needed) {
  stop(std::string(routine) + ": " + std::string(what) + " holds " +
       integer_to_text(static_cast<int32_t>(held)) + " where " +
       integer_to_text(static_cast<int32_t>(needed)) + " are needed");
}

}  // namespace nolt
