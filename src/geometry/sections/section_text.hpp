#pragma once
// Reading and writing the numbers of the section files and tables.

#include <cstdint>
#include <string>
#include <string_view>

#include "vectors/model/vector_model.hpp"

namespace nolt {

// A fixed-point field; a value too wide for it is written whole with its decimals instead of
// asterisks, so that it reads back.
std::string format_fixed_or_whole(double value, int width, int decimals);
// F15.8 in that way.
inline std::string format_f15_8(double value) { return format_fixed_or_whole(value, 15, 8); }
// One integer as a list-directed line writes it (12 characters), with its line feed.
std::string list_directed_count(int64_t value);

class CROSS_SECTIONS;
// The set's directory joined to its generic name followed by the extension.
std::string section_output_path(const CROSS_SECTIONS& set, std::string_view extension);

// A count read in free format: negative, or (when `bounded`) more than the rest of the file can
// hold, stops.
int32_t read_section_count(VectorFileLines& in, std::string_view what, bool bounded = true);

}  // namespace nolt
