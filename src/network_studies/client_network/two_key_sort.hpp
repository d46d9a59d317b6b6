#pragma once
// Records ordered by a primary key, then within equal primary keys by a secondary key, each
// carrying its integer tag.

#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

// Sorts records 1 .. n of the three parallel arrays by ascending (primary, secondary). Equal
// primary keys compare exactly; a NaN primary key equals nothing, so it ends a run of equal
// keys and its record keeps its place relative to its neighbours' runs. The sort is stable:
// records equal in both keys keep their input order. n < 2 changes nothing; n beyond an
// array's size stops with a message.
void sort_by_two_keys(Array1<double>& primary, Array1<double>& secondary, Array1<int32_t>& tags,
                      int32_t n);

}  // namespace nolt
