#pragma once
// The mean and maximum tables of a Monte Carlo test: for every junction of the network its
// mean and its largest value over the samples of the results matrix.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Writes folder + "Mean_Results_" + E + "_" + S + ".txt" and the same with "Max_Results_", one
// line per junction (name, value). Junction k is row P + k of `results` (pipes first), samples
// are columns 1 to S; a maximum is the largest of the S values (0.0 without samples). A matrix
// with fewer rows or columns stops, as does a file that cannot be written. `named_sample_count`,
// when given, is the count the file names carry in place of S: a test whose matrix holds only
// the samples that solved keeps the names of all the samples it ran.
void write_mean_and_max_tables(const NETWORK_BERNOULLI& network, const Array2<double>& results,
                               int32_t sample_count, std::string_view folder,
                               std::optional<int32_t> named_sample_count = std::nullopt);

}  // namespace nolt
