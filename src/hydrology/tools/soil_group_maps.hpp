#pragma once
// Hydrologic soil-group maps: the soil groups (A to D) of the shallow and deep layers of every
// cell from a pedology and a geology map with their soils files, and, for each couple of
// land-use maps (clc classes, cad quantity), the group value maps of both layers.

#include <string_view>

namespace nolt {

void build_hydrologic_soil_group_maps(std::string_view ini_path);

}  // namespace nolt
