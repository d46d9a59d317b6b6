#pragma once
// The activated internal variables of the modules: each keeps a series per variable only when
// its parameter file activates it (the transfer modules always keep their outflow), and tells
// the codes of the series it keeps, in its fixed order, and hands them over as columns of one
// time-by-variable matrix in the same order.

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "core/containers/array.hpp"

namespace nolt {

// The codes whose series exist, in the given order (an allocated list, of length 0 when none).
void list_existing_series(std::initializer_list<std::pair<int32_t, bool>> codes,
                          Array1<int32_t>& list);
// The series that exist, one column each, as many rows as the last existing series holds;
// unallocated when none exists.
void copy_existing_series(std::initializer_list<std::pair<const Array1<double>*, bool>> series,
                          Array2<double>& matrix);

// Copies the columns of `source` into `target` from column `next` on (as many rows as both
// hold), and moves `next` past them; columns beyond the target are dropped.
void place_columns(const Array2<double>& source, Array2<double>& target, int64_t& next);

}  // namespace nolt
