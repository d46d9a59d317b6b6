#pragma once
// Two stored solutions of the same pipe network compared element by element: pipe
// discharges, reservoir volumes and the heads of the other chambers, step by step.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

inline constexpr std::string_view resolution_precision_message =
    "Problème de précision de résolution";

// Tolerances: a difference counts when its absolute value is strictly greater.
inline constexpr double discharge_precision = 0.001;  // m3/s
inline constexpr double volume_precision = 0.1;       // m3
inline constexpr double head_precision = 0.1;         // m

// Prints resolution_precision_message once for every pair of namesakes (the last namesake of
// the same kind in the second network) and every step at which they differ beyond the
// tolerance: pipes first, then reservoirs, then the other chambers. An element without a
// namesake is passed over. Returns the number of lines printed. Networks whose pipe, reservoir
// or chamber counts differ, or whose second network stores fewer steps than the first, stop
// with a message before anything is compared.
int32_t compare_network_solutions(const NETWORK_BERNOULLI& first, const NETWORK_BERNOULLI& second);

// Imports both folders into networks of their own and compares them as above.
int32_t check_resolution_precision(const std::array<std::string, 2>& network_folders);

}  // namespace nolt
