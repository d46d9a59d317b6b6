#include "hydrology_models/nam/nam_stage_runner.hpp"

#include <typeinfo>

#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"

namespace nolt {

bool run_nam_subbasin_stages(HYDRO_MODEL& model, MESH_GEN_HYDROLOGY* const* m, size_t count) {
  if (count != 6 || typeid(*m[0]) != typeid(NAM_SURFACE_STORAGE_PRODUCTION_MODEL) ||
      typeid(*m[1]) != typeid(NAM_RZ_PRODUCTION_MODEL) ||
      typeid(*m[2]) != typeid(RESERVOIR_TRANSFER_MODEL) ||
      typeid(*m[3]) != typeid(UH_TRANSFER_MODEL) ||
      typeid(*m[4]) != typeid(RESERVOIR_TRANSFER_MODEL) ||
      typeid(*m[5]) != typeid(SUM_ASSESSMENT_MODEL)) {
    return false;
  }
  // The classes are final: every call below is a direct one.
  auto& surface = static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(*m[0]);
  auto& root_zone = static_cast<NAM_RZ_PRODUCTION_MODEL&>(*m[1]);
  auto& overland = static_cast<RESERVOIR_TRANSFER_MODEL&>(*m[2]);
  auto& interflow = static_cast<UH_TRANSFER_MODEL&>(*m[3]);
  auto& base_flow = static_cast<RESERVOIR_TRANSFER_MODEL&>(*m[4]);
  auto& sum = static_cast<SUM_ASSESSMENT_MODEL&>(*m[5]);
  for (model.stage = 1; model.stage <= model.rk_stage_count; ++model.stage) {
    const int32_t k = model.stage;
    surface.rk_stage = root_zone.rk_stage = overland.rk_stage = k;
    interflow.rk_stage = base_flow.rk_stage = sum.rk_stage = k;
    surface.compute_one_time_step();
    root_zone.compute_one_time_step();
    overland.compute_one_time_step();
    base_flow.compute_one_time_step();
    surface.rk_stage = -k;
    root_zone.rk_stage = -k;
    surface.compute_one_time_step();
    root_zone.compute_one_time_step();
    interflow.compute_one_time_step();
    sum.compute_one_time_step();
  }
  return true;
}

}  // namespace nolt
