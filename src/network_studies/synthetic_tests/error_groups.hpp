#pragma once
// Error groups of the large synthetic network test: two per-element statistics, each split
// into groups of increasing value by position in ascending order, with the values that
// separate the groups written to a bound file and the group numbers exported on the nodes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// values(1..n) sorted ascending in place; groups(i) the group (1..m) of the value that was at
// position i before the sort; bounds(1..m+1): the smallest value, the first value of each group
// g = 2..m, the largest value. fractions(1..m) are cumulative, increasing, ending at 1. The
// bound of a group no position reaches takes the bound of the last group reached.
void classify_into_quantile_groups(int32_t n, Array1<double>& values, Array1<int32_t>& groups,
                                   Array1<double>& bounds, const Array1<double>& fractions);

// Quintile groups of first_values and second_values (both sorted in place): the twelve bounds
// to result_folder "Bound_Groups_Val" (strategy 1 or more) or "Bound_Groups_Rel", "_" variant
// code, "_" second_number[, "_" kind] ".txt", and the nodes of the network exported as
// "Error_Groups_Val|Rel" code "_" strategy[, "_" kind] ".txt" with the columns "Mean_Err"
// and "STD_Err". The variant code is extraction_codes(network_index).
void write_group_error_bounds(const NETWORK_BERNOULLI& network, std::string_view result_folder,
                              int32_t network_index, int32_t second_number, int32_t n,
                              Array1<double>& first_values, Array1<double>& second_values,
                              const Array1<int32_t>& extraction_codes, int32_t strategy,
                              std::optional<int32_t> kind = std::nullopt);

}  // namespace nolt
