#pragma once
// Demand patterns of a typical day given by hours: the parameter group that names the hourly
// table files and the patterns (identifier, sign, where each takes its values), the two
// hourly tables, and the network's exchange patterns built from them (one row per used step,
// the hour advancing by one a row: time (r - 1) dt, value, hour of the day).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Reads the group `group`: without "Nb. special nodes" above 0 it prints "Pas de dossier
// relatif au réseau soumis en entrée" and sets nothing. The hourly tables are read (mode 2)
// when both file keys are given. Numbered keys are the key text followed by the number.
void read_demand_pattern_settings(DYNAMIC_LIST_OF_GROUP& parameters, std::string_view group,
                                  Array2<double>& hourly_main, Array3<double>& hourly_demand,
                                  Array1<std::string>& pattern_ids,
                                  Array2<std::string>& special_links, Array1<int32_t>& signs,
                                  Array2<int32_t>& declared_positions,
                                  Array1<int32_t>& main_blocks, std::string& leakage_text);

// hourly_main (24 x 3) and hourly_demand (24 x 4 x 3), zeros, then the files. Mode 2 (mode
// 1 or more): the first file holds 4 blocks of a title and 24 lines of four 12-column fields
// (without a decimal point, 7 implied decimals), divided by 3600, the demands at least 0.
// Mode 1 (mode below 1): 3 blocks of one value per line into the main table, then the second
// file's 4 blocks of comma-separated lines into the demand table, at least 0. A file that
// cannot be opened or ends early stops the run.
void read_pattern_table(std::string_view first_file, std::string_view second_file,
                        Array2<double>& hourly_main, Array3<double>& hourly_demand,
                        int32_t mode);

// One exchange pattern per identifier (a table of the network's own where the entry points to
// none). Values: sign x hourly demand (hour, block, column) x v / w for the declared patterns,
// sign x hourly main (hour, main block) / w for the others, 0 for an identifier equal to the
// marker ("XX" without one); w the weights' sum or `total`, v = w or, with flag 1, the weights'
// sum. Positions outside the tables and identifiers beyond the exchange patterns print a
// WARNING and give nothing.
void build_pattern_tables(NETWORK_BERNOULLI& network, const Array2<double>& hourly_main,
                          const Array3<double>& hourly_demand,
                          const Array1<std::string>& pattern_ids, Array1<std::string>& labels,
                          const Array1<double>& weights, const Array1<int32_t>& signs,
                          const Array2<int32_t>& declared_positions,
                          const Array1<int32_t>& main_blocks,
                          std::optional<std::string_view> marker = std::nullopt,
                          std::optional<int32_t> total = std::nullopt,
                          std::optional<int32_t> flag = std::nullopt);

}  // namespace nolt
