#pragma once
// Demand patterns prepared from measured data: reservoir series files (volumes of each
// reservoir at the boundaries of successive periods), a consumption pattern rescaled so that
// every period closes its water balance, start ramps and scaled patterns.
//
// Reservoir series file: line 1 the row count M1, line 2 the value count M2 (each the first
// token of its line), then blocks up to the end of the file: a line whose first token is a
// reservoir name, followed by M2 lines of one value each.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "network/model/network.hpp"

namespace nolt {

inline constexpr std::string_view end_of_series_file_message = "Fin de fichier";

// The largest series array a file may announce (80 MB of values): counts beyond it are taken
// for a damaged file rather than allocated.
inline constexpr int64_t max_series_cells = 10'000'000;

// Reads the file into `series` (M1 rows by M2 columns; row i holds the values of reservoir i of
// the network, cells the file does not fill are 0). A missing file leaves `series` untouched;
// M1 < 1 leaves it empty without a message; the end of the file prints "Fin de fichier". A file
// of fewer rows than the network has reservoirs stops with a message naming it, before any
// block is read; so does a file announcing more than max_series_cells values.
void read_reservoir_series_file(const NETWORK_BERNOULLI& network, std::string_view file_name,
                                Array2<double>& series);

// Period by period (period p from p T, included, to (p + 1) T, excluded, p = 0 .. M2 - 2), the
// rows of `consumption` in the period are multiplied by (inflow - outflow - storage change) /
// (|coefficient| count integral of the consumption), the inflow being the integrals of
// |inflow_a| and |inflow_b|, the outflow that of |outflow|, the storage change the sum over the
// reservoirs of the series' change over the period. A period whose consumption integral is 0
// keeps its values. A missing file changes nothing. A period that needs a volume the file left
// empty (an empty value line) stops naming the file and the reservoir, before any period changes.
void balance_consumption_pattern(const NETWORK_BERNOULLI& network, const TABULAR_VALUES& inflow_a,
                                 const TABULAR_VALUES& inflow_b, const TABULAR_VALUES& outflow,
                                 TABULAR_VALUES& consumption, std::string_view file_name,
                                 double period, double coefficient, int32_t count);

// The pattern becomes a start ramp from factor v(1) at time 0 to v(1) at `end_time` (the last
// abscissa when absent), held after it: rows (0, f v1), (d, v1), then (2 d, v1). The ramp is
// meant for linear interpolation, so the pattern's interpolation mode becomes 1. A pattern of
// fewer than two rows stops with a message.
void set_start_ramp_pattern(TABULAR_VALUES& pattern, std::optional<double> end_time,
                            double factor);

// Values scaled by numerator / denominator; returns m, the time mean of the scaled values over
// the pattern's span divided by the denominator, and subtracts it from `remainder`. A pattern
// without rows, a last abscissa of 0 or a denominator of 0 stops with a message.
double scale_pattern_and_mean(double& remainder, TABULAR_VALUES& pattern, int32_t numerator,
                              int32_t denominator);

}  // namespace nolt
