#pragma once
// Checks of a network directory and of an imported network, and the text list writer.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Warns "Problème observé quant à implémentation du réseau" when the distinct end points of the
// vector file differ from node_count plus the counts on line 1 of the reservoir file and of
// "Rsrv_closed.vecc" (a missing node file counts 0).
void check_network_node_count(int32_t node_count, std::string_view directory = "./",
                              std::string_view vectors_name = "Network_Vectors",
                              std::string_view reservoirs_name = "Reservoirs");
// Sorts the 2n points (x, y) by x, then y within equal x, and counts the distinct ones (exact
// comparison; 1 for fewer than 2 rows).
void count_distinct_points(Array2<double>& points, int32_t n, int32_t& distinct);
// True when a junction has an exchange value other than exactly 1.
bool has_non_unit_junction_exchange_value(const NETWORK_BERNOULLI& network);
// Writes the first `count` texts, one per line, each filled to 255 characters. With
// `open_file` (the default) the routine writes `file` itself, whole, through a temporary file
// renamed into place (so a failed write keeps the old file) and `unit` is left null; without
// it, the lines go to the open `unit`, which stays open. Returns false when the write failed.
bool write_text_list(int32_t count, std::span<const std::string> texts, std::string_view file,
                     std::FILE*& unit, bool open_file = true);

}  // namespace nolt
