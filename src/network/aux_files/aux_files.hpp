#pragma once
// Small files and checks of the network module that need no network: a list of integers, one
// a line; the entries of a coordinate-form matrix as "row<TAB>column<TAB>value" lines; the
// search for two keys that carry the same set of members.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

// Each value on a line of its own, right-aligned in 12 characters; 0 on success. An existing
// file is deleted first: when that fails its status is returned and the file is left as it
// was. The list is written whole through a temporary, so a failed write (it stops) leaves the
// previous file whole.
int32_t write_integer_list_file(const Array1<int32_t>& values, std::string_view file_name);

// One line per entry i = 1..n of values: pairs(i, 1), a tab, pairs(i, 2), a tab, the value in
// its full text form. Returns 1.
int32_t write_triplet_file(const Array1<double>& values, const Array2<int32_t>& pairs,
                           std::string_view file_name);

// Sorts the (key, member) pairs by key, then the members of each key; returns `code` as soon
// as two keys hold the same members (same count, same values), 0 otherwise or when n < 2.
int32_t find_duplicate_member_sets(Array1<int32_t>& keys, Array1<int32_t>& members, int32_t n,
                                   int32_t code);

// The storage code of a coordinate-form matrix: always 3.
int32_t triplet_matrix_code(const Array1<double>& values, const Array2<int32_t>& pairs,
                            int32_t row_count, int32_t column_count, int32_t entry_count);

}  // namespace nolt
