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

// Reads, each into a table whose old values are released first, and names after reading:
// orlhain_table from orlhain_file as reservoir_table_names[1] ("Orl_Reserv"), brindel_table
// from brindel_file as reservoir_table_names[0] ("Brin_Reserv"), vossdal_table from
// vossdal_file as pattern_name ("Vossdal_Pattern"), then client table i from client_file as
// collected name i, for every collected name. More collected names than client tables stop
// with a message before anything is read.
void load_client_tables(Array1<TABULAR_VALUES>& client_tables, TABULAR_VALUES& vossdal_table,
                        TABULAR_VALUES& brindel_table, TABULAR_VALUES& orlhain_table,
                        std::string_view orlhain_file, std::string_view brindel_file,
                        std::string_view vossdal_file, std::string_view client_file,
                        const std::array<std::string, 2>& reservoir_table_names,
                        std::string_view pattern_name, const Array1<std::string>& collected_names);

// With n = used_step_count > 1, every history takes its first-step value at steps 1 .. n:
// reservoir volumes and air histories (their levels recomputed), the heads of the other
// chambers, pipe, valve and pump discharges, and column 2 of the tables of the exchange slots
// whose mark (exchange_unknowns) is 0 or more. A history or marked table shorter than n stops
// with a message naming it, before anything is changed.
void replicate_first_step_state(NETWORK_BERNOULLI& network);

}  // namespace nolt
