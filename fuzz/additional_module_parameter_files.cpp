// Parameter files of the HBV, SAC-SMA, NAM and sum-assessment modules. The first byte picks the
// module and the library form; the rest is the module's ".param" file.

#include <memory>

#include "core/variant/library_variant.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/nam/nam_groundwater.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"

namespace nolt::fuzz {

namespace {

std::unique_ptr<MESH_GEN_HYDROLOGY> module_of(unsigned pick) {
  switch (pick % 9) {
    case 0: return std::make_unique<HBV_SOIL_PRODUCTION_MODEL>();
    case 1: return std::make_unique<HBV_UZ_PRODUCTION_MODEL>();
    case 2: return std::make_unique<SUM_ASSESSMENT_MODEL>();
    case 3: return std::make_unique<SAC_SMA_UZ_PRODUCTION_MODEL>();
    case 4: return std::make_unique<SAC_SMA_LZ_PRODUCTION_MODEL>();
    case 5: return std::make_unique<SAC_SMA_ASSESSMENT_MODEL>();
    case 6: return std::make_unique<NAM_SURFACE_STORAGE_PRODUCTION_MODEL>();
    case 7: return std::make_unique<NAM_RZ_PRODUCTION_MODEL>();
    default: return std::make_unique<NAM_GROUNDWATER_PRODUCTION_MODEL>();
  }
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const unsigned pick = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
  write_scratch_file("case.param", bytes.empty() ? bytes : bytes.substr(1));
  set_library_variant((pick / 9) % 2 == 0 ? LibraryVariant::nolt_hydrology
                                          : LibraryVariant::nolt_dll);
  std::unique_ptr<MESH_GEN_HYDROLOGY> module = module_of(pick);
  module->set_simulation_paths(scratch_folder(), "case");
  module->time_step = 3600.0;
  module->simulation_start = 0;
  module->simulation_end = 10 * 86400;
  module->initialise_model();
}

std::vector<std::string> fuzz_seeds() {
  return {
      std::string("\x00", 1) + " Calculation method :\nTemporal scheme\t2\t\nRK order\t2\t\n",
      "\x01 Calculation method :\nRK order\t3\t\nRK Coeff (1)\t0.25\t\n",
      "\x03 Calculation method :\nTemporal scheme\t1\t\n",
      "\x06 Calculation method :\nRK order\t1\t\n",
  };
}

}  // namespace nolt::fuzz
