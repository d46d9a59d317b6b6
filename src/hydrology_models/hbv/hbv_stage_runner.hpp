#pragma once
// The stages of one step of the HBV sub-basin (type 9) on its four modules' classes.

#include <cstddef>

#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

class HYDRO_MODEL;

// The sub-basin's stage loop of one step over the soil, the upper zone, the base-flow
// reservoir and the sum, in the order of the sub-basin's own loop: at each stage k every module
// takes k, the first pass steps the soil, the upper zone and the reservoir, then the two
// production modules take -k and the second pass makes their fluxes and the sum. The modules'
// classes are final, so that every call is a direct one. False, with nothing done, when the
// modules are not those classes.
bool run_hbv_subbasin_stages(HYDRO_MODEL& model, MESH_GEN_HYDROLOGY* const* modules,
                             size_t count);

}  // namespace nolt
