// Parameter files of the sub-basin modules and of the test-function models. The first byte
// picks the module, its kind and the library form; the rest is the module's ".param" file.

#include <memory>

#include "core/variant/library_variant.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "hydrology/test_functions/mesh_0d.hpp"

namespace nolt::fuzz {

namespace {

std::unique_ptr<MESH_GEN> module_of(unsigned pick) {
  switch (pick % 12) {
    case 0:
      return std::make_unique<RESERVOIR_TRANSFER_MODEL>();
    case 1:
    case 2:
    case 3:
    case 4: {
      auto uh = std::make_unique<UH_TRANSFER_MODEL>();
      const int32_t kinds[4] = {5, 7, 8, 17};
      uh->model_code = kinds[pick % 12 - 1];
      return uh;
    }
    case 5:
      return std::make_unique<GR4_PRODUCTION_MODEL>();
    case 6:
      return std::make_unique<GR4_ROUTING_TRANSFER_MODEL>();
    case 7:
      return std::make_unique<VHM_PRODUCTION_MODEL>();
    case 8:
      return std::make_unique<VHMMODIF_PRODUCTION_MODEL>();
    case 9:
      return std::make_unique<POLYNOMIAL_1_3>();
    case 10:
      return std::make_unique<POLYNOMIAL_2_2>();
    default: {
      auto reservoir = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
      reservoir->rk_stage_count = 0;  // stages driven by the sub-basin
      return reservoir;
    }
  }
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const unsigned pick = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
  write_scratch_file("case.param", bytes.empty() ? bytes : bytes.substr(1));
  set_library_variant((pick / 12) % 2 == 0 ? LibraryVariant::nolt_tools
                                           : LibraryVariant::nolt_hydrology);
  std::unique_ptr<MESH_GEN> model = module_of(pick);
  model->set_simulation_paths(scratch_folder(), "case");
  // An hourly day, or a daily ten days for the GR4 variants.
  model->time_step = (pick / 24) % 2 == 0 ? 3600.0 : 86400.0;
  if (auto* module = dynamic_cast<MESH_GEN_HYDROLOGY*>(model.get())) {
    module->simulation_end = 10 * 86400;
  }
  model->initialise_model();
}

std::vector<std::string> fuzz_seeds() {
  return {
      std::string("\x00", 1) +
          " Time Parameters :\nLagtime\t7200\t\n Calculation method :\nTemporal Scheme\t1\t\n"
          "RK order\t3\t\nRK Coeff (1)\t0.25\t\n Initial conditions :\nHeight\t10\t\n",
      "\x02 GR4 Parameters :\nType\t1\t\nX4\t3.768\t\n",
      "\x01 Method to compute UH :\nType\t3\t\n Nash UH parameters :\n"
      "Number of linear reservoirs\t3\t\nTime to peak\t10\t\n",
      "\x01 Method to compute UH :\nType\t4\t\n Assymetric triangular UH parameters :\n"
      "UH total_time\t20\t\nTime to peak\t5\t\n",
      "\x05 GR4 Parameters :\nType\t2\t\nX1\t300\t\n",
      "\x07 Soil characteristics :\nUmax\t200\t\n Flow fraction models :\nSoil model\t1\t\n"
      " Calculation method :\nTemporal scheme\t2\t\n Internal variables to save "
      ":\nx\t1\t\nU\t1\t\n",
      "\x08 Flow fraction models :\nInterflow model\t1\t\n",
      "\x0a Parameters :\na\t1\t\nb\t2\t\nc\t3\t\nd\t4\t\ne\t5\t\nf\t6\t\n",
      "\x10 NAM parameters :\nLagtime\t4\t\n",
  };
}

}  // namespace nolt::fuzz
