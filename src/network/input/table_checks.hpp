#pragma once
// Checks of the tables a network directory gives (pattern days, pump curves and patterns):
// a table that no law or lookup can use stops naming its file, the row and the value.

#include <string_view>

#include "core/tables/tabular_values.hpp"

#include <string>

namespace nolt {

// A value as the stop messages of the network readers give it (ten significant digits).
std::string network_value_text(double v);

// `table` was read from `path`. It must hold at least one row of at least two numbers, every
// number finite, and a first column (the `abscissa`, "time" or "discharge") that never goes
// back; with `strictly` it must rise from row to row.
void check_network_table(const TABULAR_VALUES& table, std::string_view path,
                         std::string_view abscissa, bool strictly);

}  // namespace nolt
