#pragma once
// The maker of the storage and assessment modules of the HBV, SAC-SMA and NAM sub-basins
// (types 9 to 12). Those modules sit in a target above the sub-basin model, so the target that
// holds them installs the maker when its library loads (and the tests install it directly);
// without one, those types stop.

#include <cstddef>
#include <cstdint>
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

class HYDRO_MODEL;

// The stages of one step of a sub-basin of one type, run by the target that holds the type's
// modules: the same operations in the same order as the sub-basin's own stage loop, called
// on the modules' classes directly so that the compiler can inline them. `modules` are the
// type's modules in step order. False, with nothing done, when the modules are not of the
// classes it knows; the sub-basin then runs its own loop.
using SUBBASIN_STAGE_RUNNER = bool (*)(HYDRO_MODEL& model, MESH_GEN_HYDROLOGY* const* modules,
                                       size_t count);

// The runner of a type (9 to 12); null removes it.
void set_subbasin_stage_runner(int32_t type, SUBBASIN_STAGE_RUNNER runner);
SUBBASIN_STAGE_RUNNER subbasin_stage_runner(int32_t type);

}  // namespace nolt
