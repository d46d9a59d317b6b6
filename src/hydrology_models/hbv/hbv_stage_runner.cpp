#include "hydrology_models/hbv/hbv_stage_runner.hpp"

#include <typeinfo>

#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"

namespace nolt {

bool run_hbv_subbasin_stages(HYDRO_MODEL& model, MESH_GEN_HYDROLOGY* const* m, size_t count) {
  if (count != 4 || typeid(*m[0]) != typeid(HBV_SOIL_PRODUCTION_MODEL) ||
      typeid(*m[1]) != typeid(HBV_UZ_PRODUCTION_MODEL) ||
      typeid(*m[2]) != typeid(RESERVOIR_TRANSFER_MODEL) ||
      typeid(*m[3]) != typeid(SUM_ASSESSMENT_MODEL)) {
    return false;
  }
  auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(*m[0]);
  auto& upper_zone = static_cast<HBV_UZ_PRODUCTION_MODEL&>(*m[1]);
  auto& base_flow = static_cast<RESERVOIR_TRANSFER_MODEL&>(*m[2]);
  auto& sum = static_cast<SUM_ASSESSMENT_MODEL&>(*m[3]);
  for (model.stage = 1; model.stage <= model.rk_stage_count; ++model.stage) {
    const int32_t k = model.stage;
    soil.rk_stage = upper_zone.rk_stage = base_flow.rk_stage = sum.rk_stage = k;
    soil.compute_one_time_step();
    upper_zone.compute_one_time_step();
    base_flow.compute_one_time_step();
    soil.rk_stage = -k;
    upper_zone.rk_stage = -k;
    soil.compute_one_time_step();
    upper_zone.compute_one_time_step();
    sum.compute_one_time_step();
  }
  return true;
}

}  // namespace nolt
