#pragma once
// What a chamber gives besides its Newton rows: the air-mass rows of a closed chamber for the
// network program over a horizon, the volumes it exchanges and leaks step by step, and copies
// of its series for export.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "network/chambers/chamber.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Constraint values (the residual) and Jacobian values of the air-mass balance of every step
// of the horizon, for a closed chamber whose air mass is an unknown of the program; the Jacobian
// values of global constraint q fill row_starts(q) .. row_starts(q + 1) - 1 in the order the
// structure recorded them. is_dry is cleared in every case.
void fill_air_mass_constraint_rows(CHAMBER& chamber, NETWORK_BERNOULLI& network,
                                   Array1<double>& constraint_values,
                                   Array1<double>& jacobian_values, double dt,
                                   const Array1<int32_t>& row_starts, int32_t equation_mode);

// Adds to volumes(i), i = 1 .. used_step_count, the volume that chamber `number` receives over
// step i from each network exchange series bearing one of its exchange names (consecutive
// exchange positions from the first one), and takes off its leakage over the step when the name
// is its special exchange.
void accumulate_chamber_exchange_volumes(NETWORK_BERNOULLI& network, int32_t number,
                                         Array1<double>& volumes);

// Appends a copy of the series to the exported series, with the kind code, named after the
// chamber and the series count.
void export_chamber_series(CHAMBER& chamber, const TABULAR_VALUES& series, int32_t kind_code);
// The output table becomes one copy of the series, named after the chamber and its number.
void export_chamber_tabular(CHAMBER& chamber, const TABULAR_VALUES& series);

}  // namespace nolt
