#pragma once
// The prepared demand tables of the first client network: the client tables, the supply
// tables of two sites and the pattern of a third, read from files and named; and the shaping
// of the network's per-step data between its computations.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Stops on a demand or reservoir table read from a file that no step can use: rows no lookup
// can use (check_tabular_file_rows), or rows of fewer than two columns, where the chambers
// bound to the table and the reservoir balance take each step's value from column 2.
void check_client_table_rows(const TABULAR_VALUES& table);

// Reads, each into a table whose old values are released first, and names after reading:
// orlhain_table from orlhain_file as reservoir_table_names[1] ("Orl_Reserv"), brindel_table
// from brindel_file as reservoir_table_names[0] ("Brin_Reserv"), vossdal_table from
// vossdal_file as pattern_name ("Vossdal_Pattern"), then client table i from client_file as
// collected name i, for every collected name. More collected names than client tables stop
// with a message before anything is read; a table no step can use stops with its file.
void load_client_tables(Array1<TABULAR_VALUES>& client_tables, TABULAR_VALUES& vossdal_table,
                        TABULAR_VALUES& brindel_table, TABULAR_VALUES& orlhain_table,
                        std::string_view orlhain_file, std::string_view brindel_file,
                        std::string_view vossdal_file, std::string_view client_file,
                        const std::array<std::string, 2>& reservoir_table_names,
                        std::string_view pattern_name, const Array1<std::string>& collected_names);

// Pass 1: every exchange slot whose table bears a collected name, the pattern name or one of
// the two reservoir table names is re-pointed to the caller's table of that name (no copy; the
// caller keeps it alive); a table's position (tag) becomes its first slot, its interpolation
// mode 1 for a two-row table and `mode` otherwise; unless keep_marks, a slot re-pointed to a
// client table gets mark (exchange_unknowns) 0. The last slot of each name is recorded.
// Pass 2: every chamber is attached to the recorded slot of each row of its exchange-name list
// that names one of those tables (twice for two rows); a client or pattern row sets its
// demand coefficient to 1.0, and without the network's pattern evaluation the attached
// table's mode becomes 2. A name with no recorded slot is skipped; a chamber attached to
// nothing has its exchange history reset.
void bind_exchange_tables(NETWORK_BERNOULLI& network, const Array1<std::string>& collected_names,
                          std::string_view pattern_name,
                          const std::array<std::string, 2>& reservoir_table_names,
                          Array1<TABULAR_VALUES>& client_tables, TABULAR_VALUES& vossdal_table,
                          TABULAR_VALUES& brindel_table, TABULAR_VALUES& orlhain_table,
                          bool keep_marks, int32_t mode);

// With n = used_step_count > 1, every history takes its first-step value at steps 1 .. n:
// reservoir volumes and air histories (their levels recomputed), the heads of the other
// chambers, pipe, valve and pump discharges, and column 2 of the tables of the exchange slots
// whose mark (exchange_unknowns) is 0 or more. A history or marked table shorter than n stops
// with a message naming it, before anything is changed.
void replicate_first_step_state(NETWORK_BERNOULLI& network);

// For every exchange slot holding a table and every row k = 1 .. n + 1 (n = used_step_count)
// where column 2 of the table is strictly positive, the slot's upper exchange bound at k
// becomes 0. The bounds are first sized to the slots and n + 1 rows (new entries -1e40 and
// +1e40, existing ones kept). A table shorter than n + 1 rows stops with a message naming it,
// before anything is changed.
void zero_exchange_upper_bounds(NETWORK_BERNOULLI& network);

}  // namespace nolt
