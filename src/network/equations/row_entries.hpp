#pragma once
// Appending to an equation row within its capacity.

#include <cstdint>
#include <string>

#include "core/console/stop.hpp"
#include "network/model/network_equations.hpp"

namespace nolt {

// The stop of a row already full, out of the line of the appends that never take it.
[[noreturn, gnu::noinline, gnu::cold]] inline void stop_row_full(const NETWORK_EQUATION_ROW& row,
                                                                 const char* kind, int32_t number) {
  stop(std::string("Error in the network equations : the row of ") + kind + " " +
       std::to_string(number) + " needs more than " + std::to_string(row.capacity) + " entries");
}

// Appends (column, coefficient); a row already full stops with a message naming the element.
inline void add_row_entry(NETWORK_EQUATION_ROW& row, int32_t column, double coefficient,
                          const char* kind, int32_t number) {
  if (row.count + 1 > row.capacity) [[unlikely]]
    stop_row_full(row, kind, number);
  ++row.count;
  row.columns(row.count) = column;
  row.coefficients(row.count) = coefficient;
}

}  // namespace nolt
