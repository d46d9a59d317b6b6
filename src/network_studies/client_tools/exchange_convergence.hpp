#pragma once
// The convergence table of a square set of exchanges: four n x n tables written one after the
// other, for a spreadsheet.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

// Writes `file_name` (trailing blanks removed; an existing file is replaced whole): a line
// with first_line_value as a free-form integer, then the blocks "Differences exchanges",
// "Objective function", "Converged Results ?" and "Converged Exchanges", each a header padded
// to 24 characters and n lines; line i holds cell (j, i) for j = 1 to n, each the first 24
// characters of the value's left-adjusted text followed by a tab. A table smaller than n x n
// stops with a message before anything is written.
void write_exchange_convergence_table(std::string_view file_name, int32_t first_line_value,
                                      const Array2<double>& exchange_differences,
                                      const Array2<double>& objective_values,
                                      const Array2<int32_t>& converged_flags,
                                      const Array2<double>& converged_exchanges,
                                      int32_t table_size);

}  // namespace nolt
