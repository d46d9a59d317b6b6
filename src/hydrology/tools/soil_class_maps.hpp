#pragma once
// Soil class maps: zones of a vector file, named after soil types, burnt into the grid of an
// existing array with the number of the soil class whose name holds the zone's name.

#include <string_view>

namespace nolt {

// Builds every map its ini file lists (16 records per map after the count, each value record
// behind one label record).
void build_soil_class_maps(std::string_view ini_path);

}  // namespace nolt
