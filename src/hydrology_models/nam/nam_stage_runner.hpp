#pragma once
// The stages of one step of the NAM sub-basin (type 11) on its six modules' classes.

#include <cstddef>

#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

class HYDRO_MODEL;

// The sub-basin's stage loop of one step over the surface storage, the root zone, the
// overland-flow reservoir, the interflow unit hydrograph, the base-flow reservoir and the sum,
// in the order of the sub-basin's own loop: at each stage k every module takes k, the first
// pass steps the two stores and the two reservoirs, then the stores take -k and the second
// pass makes the stores' fluxes, the unit hydrograph and the sum. False, with nothing done,
// when the modules are not those classes.
bool run_nam_subbasin_stages(HYDRO_MODEL& model, MESH_GEN_HYDROLOGY* const* modules,
                             size_t count);

}  // namespace nolt
