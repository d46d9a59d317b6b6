#pragma once
// The "Patterns" folder of a network directory: one pattern group per sub-folder ("label,n",
// or "Saved,label,n"), whose day files (".prrn", ".vimp") are chained in the order of its link
// file "Prtn_Link" into one table of several days (86400 s a day); the groups filed as the
// network's exchange, secondary and saved patterns; then the exchange variables and
// interpolation modes of "Exchange_var.I" and "Interpol_exchange.I".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/model/network.hpp"

namespace nolt {

// Sizes the pattern lists for `exchange_count` exchange and saved patterns and
// `secondary_count` secondary ones, every entry empty and every exchange variable -1.
void allocate_pattern_lists(NETWORK_BERNOULLI& network, int32_t exchange_count,
                            int32_t secondary_count);

// Reads the folder (`folder`, else the directory's "Patterns"); nothing changes without it.
// With both considered columns above 0 each table keeps the first two values of its rows and
// takes the row number as column 3. A network that holds its optimisation problem (or was
// solved by one) has every chained table lengthened to its used steps, the last value held.
// Sub-folders beyond the lists' sizes print a WARNING and are not filed; list entries that no
// sub-folder fills are left empty.
void read_patterns(NETWORK_BERNOULLI& network, std::array<int32_t, 2> considered_columns = {-1, -1},
                   std::optional<std::string_view> folder = std::nullopt);

// The last name of the list whose name without folder and extension is `name` changes places
// with the entry at `position` (not when it is entry 1). An empty list prints "Demande invalide
// pour changer ordre fichiers".
void move_file_to_position(std::vector<std::string>& files, std::string_view name,
                           int32_t position);

// Chains the tables named by the link file (order number, file name), found among the tables
// of the group (first_index to the last): the later days' times below k 86400 shifted by k days and
// appended to the first. Returns the position of the chained table (0 when the link file names
// no table of the group).
int32_t read_pattern_link_file(NETWORK_BERNOULLI& network, std::string_view link_file,
                               int32_t first_index);

// "Exchange_var" or "Interpol_exchange" + ".I" of the patterns folder (ending with a
// separator): label and integer per line, stored for every exchange pattern of that label.
void read_exchange_settings_file(NETWORK_BERNOULLI& network, std::string_view folder,
                                 std::string_view kind);

}  // namespace nolt
