#pragma once
// The maker of the storage and assessment modules of the HBV, SAC-SMA and NAM sub-basins
// (types 9 to 12). Those modules sit in a target above the sub-basin model, so the target that
// holds them installs the maker when its library loads (and the tests install it directly);
// without one, those types stop.

#include <memory>
#include <string_view>

#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

// A new default-initialised module of the named class ("HBV_SOIL_PRODUCTION_MODEL",
// "SUM_ASSESSMENT_MODEL", ...); null for a class the maker does not know.
using SUBBASIN_MODULE_FACTORY =
    std::unique_ptr<MESH_GEN_HYDROLOGY> (*)(std::string_view class_name);

void set_subbasin_module_factory(SUBBASIN_MODULE_FACTORY factory);
SUBBASIN_MODULE_FACTORY subbasin_module_factory();

}  // namespace nolt
