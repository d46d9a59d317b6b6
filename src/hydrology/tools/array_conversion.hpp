#pragma once
// Batch conversions of the data preparation, each driven by its ini file: gridded array files
// of any format the array reader accepts into the toolkit's ".bin" arrays, and shapefiles into
// vector files of zones.

#include <string_view>

namespace nolt {

void convert_array_files_to_bin(std::string_view ini_path);
void convert_shapefiles_to_zones_files(std::string_view ini_path);

}  // namespace nolt
