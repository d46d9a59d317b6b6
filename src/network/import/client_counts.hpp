#pragma once
// Client counts of the elements of a network vector set and the class thresholds of the demand
// simplification drawn from them.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// Every element gains "NbC_Dis" "-1" (and, with loop_option >= 1, "Loop_Dis" holding the value
// of its zone's length attribute: "Length", "Length_Pump", "Length_valve", "Length_Dever"),
// always appended; client_positions(z) (and loop_positions(z)) is the new column of zone z.
// Then each line "name,any,count" of the file gives the first element of that name its count
// text. Other lines are skipped. A missing file leaves every count at "-1" with a WARNING.
void read_client_counts(TREE_ZONES& vectors, std::string_view file_name,
                        Array1<int32_t>& client_positions, Array1<int32_t>& loop_positions,
                        int32_t loop_option);

// Thresholds already given (non-empty): the class count is their size; thresholds not in
// decreasing order are sorted so, with a WARNING, and nothing else changes. Otherwise the
// thresholds are the sorted client counts at the fractions (default 0, 0.2, 0.4, 0.6, 0.8 in
// single precision), largest fraction first; a minimum level of 0 becomes 3.
// Fractions given out of ascending order are sorted with a WARNING. A count that reads as no
// number, or as NaN, stops naming the element, "NbC_Dis" and the text.
void compute_class_thresholds(const TREE_ZONES& vectors, std::vector<double>& thresholds,
                              int32_t& minimum_level, int32_t& class_count,
                              std::vector<double>& fractions,
                              const Array1<int32_t>& client_positions);

// The length attribute of the elements of zone z ("" beyond the four element kinds).
std::string_view element_length_attribute(int32_t zone);

}  // namespace nolt
