#pragma once
// The per-sample routines that the network studies share: the repeated rows and the demand of
// a sample in a network's exchange tables, the random shares of named tables, a stored sample
// imposed on a network copy, the restore of saved discharges and heads, the random
// perturbation of group demand patterns and the release of stored result lists.
//
// A network's time/value tables are its exchange series (1 to exchange_count, a holder may be
// empty) with one per-table index each (exchange_unknowns: -1 keeps a table an input, 0 has it
// estimated). Its reservoirs are the storage chambers, slots 1 to plain_chamber_count; the
// junctions follow them. A table that a caller names by a row or a size it does not have stops
// with a message naming the table and the row, before anything of it is written.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network/model/network.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// Column 2 of every row r <= N of the tables that a chamber links with a positive multiplier
// takes, when column 3 of the row is not positive, column 2 of row |trunc(column 3)|; rows
// are treated in increasing order, once per kept link.
void fill_repeated_exchange_rows(NETWORK_BERNOULLI& network);

// Rebuilds column 2 of every table whose name is selected from the weighted patterns of
// `sample`: tables 1 and 3 add kind patterns 2 and 1 over `added_pattern_count` patterns,
// table 2 subtracts kind pattern 3, tables 4 to 10 subtract hourly_patterns / pattern_divisor
// over `subtracted_pattern_count` patterns, later tables stay 0; rows beyond 24 D stay 0. When
// a rebuilt table's index is 0 or more, the whole per-table index becomes 0.
// hourly_patterns(h, n), kind_patterns(h, n, kind), table_weights(sample, n, table).
void build_group_exchange_tables(NETWORK_BERNOULLI& network, int32_t sample,
                                 const Array1<std::string>& selected_table_names,
                                 int32_t selected_table_count,
                                 const Array2<double>& hourly_patterns,
                                 const Array3<double>& kind_patterns,
                                 const Array3<double>& table_weights,
                                 int32_t subtracted_pattern_count, int32_t added_pattern_count,
                                 int32_t day_count, double pattern_divisor);
void build_named_exchange_tables(NETWORK_BERNOULLI& network, int32_t sample,
                                 std::string_view table_name, const Array2<double>& hourly_patterns,
                                 const Array3<double>& kind_patterns,
                                 const Array3<double>& table_weights,
                                 int32_t subtracted_pattern_count, int32_t added_pattern_count,
                                 int32_t day_count, double pattern_divisor);

// For each of `sample_count` samples and each group, B uniform shares normalised to sum 1,
// filed at shares(1..A, 1..B, m) under the first table m named as the group. Groups are filed
// in order; a group whose name no table bears ends the filing.
void draw_normalised_shares(Array3<double>& shares, int32_t sample_count, int32_t share_count,
                            int32_t table_count, const Array1<std::string>& table_names,
                            const Array1<std::string>& group_names, int32_t group_count);

// The start state and the daily mean demand of sample s on a network copy: pipe discharges,
// chamber heads, reservoir volumes (and their levels), per-table index -1, and column 2 of the
// named tables set to the mean of exchange_values(n, 1..24, s).
void impose_sample_on_network(NETWORK_BERNOULLI& network, int32_t sample,
                              const Array1<double>& initial_node_pressures,
                              const Array2<double>& reservoir_start_volumes,
                              const Array1<double>& initial_pipe_discharges,
                              const Array1<std::string>& flattened_table_names,
                              const Array3<double>& exchange_values);

// Puts back the saved discharges of pipes (P x N) and pumps (U x N) and the heads of every
// chamber entry (E x N); every entry becomes computed again and the reservoirs' levels and
// heads are recomputed from their volumes.
void copy_chamber_state_arrays(NETWORK_BERNOULLI& network, const Array2<double>& pipes,
                               const Array2<double>& heads, const Array2<double>& pumps);

// For groups 4 to N: the first g hourly factors of each table of the group multiplied by
// uniform draws on [lower, upper), the other hours sharing the rest of the day evenly, unless
// the scaled hours outweigh the day. 0 <= g <= 24.
void draw_uniform_demand_sample(NETWORK_BERNOULLI& network, const Array1<std::string>& group_names,
                                const std::array<double, 2>& bounds, int32_t free_hours);

// The switches select families 1 (chamber entries), 2 (first pipe family), 3 (second pipe
// family) and 4 (reservoirs); each selected family with a positive element count K gives up
// the stored entries of its first K lists, and every list of it ends with no entry. The spill
// files are kept.
void release_stored_result_lists(const NETWORK_BERNOULLI& network,
                                 const std::array<int32_t, 4>& switches,
                                 Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& pipe_lists_a,
                                 Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& chamber_lists,
                                 Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& pipe_lists_b,
                                 Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& reservoir_lists);

// ---- Random demand configurations ----

// A chamber's free exchange positions: link positions that hold neither a pipe nor a pump and
// have a base demand. F, the values one configuration consumes, is their count over the
// chambers.
bool free_exchange_position(const CHAMBER& chamber, int32_t position);
int32_t count_free_chamber_positions(const CHAMBER& chamber);
int32_t count_free_exchange_positions(const NETWORK_BERNOULLI& network);

// The values a drawn demand sample holds per configuration: max(3 E, F), E the chambers and F
// the free positions.
int32_t demand_sample_values_per_configuration(const NETWORK_BERNOULLI& network);

// The random demand configurations of a network (mode 1, the only mode; any other does
// nothing). With `draw_request`, the sample receives M x max(3 E, F) uniform values on
// [0, 1) (E the chambers, M = configurations) and no demand changes. Without it, every free
// position, chamber by chamber in position order, takes the next value from `cursor` on as
// its base demand, and the cursor advances by F; it goes back to 1 when fewer than five values
// would remain, and a cursor from which F values do not fit starts from 1.
void draw_random_demand_sample(NETWORK_BERNOULLI& network, int32_t mode, int32_t configurations,
                               int32_t& cursor, SAMPLE& sample, bool draw_request);
// The cursor move of one assignment of F values from a sample of n values, as
// draw_random_demand_sample makes it: `cursor` becomes the first value read and the result is
// the cursor after the call. A parallel loop gives configuration k the position the serial
// calls would give it.
int32_t advance_demand_sample_cursor(int32_t& cursor, int32_t f, int32_t n);
// The fixed client types of a drawn configuration: every free exchange position whose demand
// group bears one of the names (trailing blanks ignored) takes the weight 1.0. A draw with a
// steady flag and a fixed-pattern list, or with median exchanges, ends with it.
void apply_fixed_pattern_weights(NETWORK_BERNOULLI& network,
                                 std::span<const std::string> fixed_pattern_names);

}  // namespace nolt
