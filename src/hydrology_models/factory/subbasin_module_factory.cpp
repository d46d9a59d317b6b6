#include "hydrology_models/factory/subbasin_module_factory.hpp"

#include "hydrology/models/subbasin/subbasin_module_factory.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_stage_runner.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_stage_runner.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"

namespace nolt {

std::unique_ptr<MESH_GEN_HYDROLOGY> make_additional_subbasin_module(std::string_view class_name) {
  if (class_name == "HBV_SOIL_PRODUCTION_MODEL")
    return std::make_unique<HBV_SOIL_PRODUCTION_MODEL>();
  if (class_name == "HBV_UZ_PRODUCTION_MODEL") return std::make_unique<HBV_UZ_PRODUCTION_MODEL>();
  if (class_name == "SAC_SMA_UZ_PRODUCTION_MODEL") {
    return std::make_unique<SAC_SMA_UZ_PRODUCTION_MODEL>();
  }
  if (class_name == "SAC_SMA_LZ_PRODUCTION_MODEL") {
    return std::make_unique<SAC_SMA_LZ_PRODUCTION_MODEL>();
  }
  if (class_name == "NAM_SURFACE_STORAGE_PRODUCTION_MODEL") {
    return std::make_unique<NAM_SURFACE_STORAGE_PRODUCTION_MODEL>();
  }
  if (class_name == "NAM_RZ_PRODUCTION_MODEL") return std::make_unique<NAM_RZ_PRODUCTION_MODEL>();
  if (class_name == "SAC_SMA_ASSESSMENT_MODEL") return std::make_unique<SAC_SMA_ASSESSMENT_MODEL>();
  if (class_name == "SUM_ASSESSMENT_MODEL") return std::make_unique<SUM_ASSESSMENT_MODEL>();
  return nullptr;
}

void install_subbasin_module_factory() {
  set_subbasin_module_factory(&make_additional_subbasin_module);
  set_subbasin_stage_runner(9, &run_hbv_subbasin_stages);
  set_subbasin_stage_runner(11, &run_nam_subbasin_stages);
}

}  // namespace nolt
