// Values of the module files that no law can run with: thresholds outside the root zone's
// range, drainage fractions above the whole store, capacities beyond any soil. Each stops with
// the key, the file and the value, before the module takes a step.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using module_test::place;
using module_test::stop_of;
using module_test::VariantScope;

using MAKER = std::function<std::unique_ptr<MESH_GEN_HYDROLOGY>()>;
template <class MODULE>
MAKER maker() {
  return [] { return std::make_unique<MODULE>(); };
}

TEST(ModuleParameters, OutOfRangeStops) {
  VariantScope variant;
  struct Case {
    const char* what;
    MAKER make;
    std::string file;
    std::string stop;  // what follows "must ", then the value; "" when it reads through
  };
  const std::vector<Case> cases{
      // The NAM thresholds are shares of the root zone's content, r - T over 1 - T: with T 5 or
      // -1 the interflow and the recharge run from a dry root zone.
      {"NAM TIF 5", maker<NAM_SURFACE_STORAGE_PRODUCTION_MODEL>(), "TIF\t5\n",
       "\"TIF\" must be below 1@ 5"},
      {"NAM TIF -1", maker<NAM_SURFACE_STORAGE_PRODUCTION_MODEL>(), "TIF\t-1\n",
       "\"TIF\" must be 0 or above@ -1"},
      {"NAM TOF -1", maker<NAM_SURFACE_STORAGE_PRODUCTION_MODEL>(), "TOF\t-1\n",
       "\"TOF\" must be 0 or above@ -1"},
      {"NAM TG 5", maker<NAM_RZ_PRODUCTION_MODEL>(), "TG\t5\n", "\"TG\" must be below 1@ 5"},
      {"NAM TG -1", maker<NAM_RZ_PRODUCTION_MODEL>(), "TG\t-1\n",
       "\"TG\" must be 0 or above@ -1"},
      {"NAM thresholds at 0", maker<NAM_SURFACE_STORAGE_PRODUCTION_MODEL>(), "TOF\t0\nTIF\t0\n",
       ""},
      {"NAM TG just below 1", maker<NAM_RZ_PRODUCTION_MODEL>(), "TG\t0.999\n", ""},
      // Fractions of a store drained per hour: 2 drains twice what the store holds.
      {"SAC-SMA K_if 2", maker<SAC_SMA_UZ_PRODUCTION_MODEL>(), "K_if\t2\n",
       "\"K_if\" must lie between 0 and 1@ 2"},
      {"SAC-SMA K_fp 1.5", maker<SAC_SMA_LZ_PRODUCTION_MODEL>(), "K_fp\t1.5\n",
       "\"K_fp\" must lie between 0 and 1@ 1.5"},
      {"SAC-SMA K_fs 3", maker<SAC_SMA_LZ_PRODUCTION_MODEL>(), "K_fs\t3\n",
       "\"K_fs\" must lie between 0 and 1@ 3"},
      {"SAC-SMA K_if 1", maker<SAC_SMA_UZ_PRODUCTION_MODEL>(), "K_if\t1\n", ""},
      // A capacity of 1e308 mm: (U / Fc)^Beta is 0 for any U, every drop is stored.
      {"HBV Fc 1e308", maker<HBV_SOIL_PRODUCTION_MODEL>(), "Fc\t1e308\n",
       "\"Fc\" must be 1000000 mm or below@ 1e+308"},
      // A spill threshold out of reach only switches the spill off.
      {"HBV Su max 1e9", maker<HBV_UZ_PRODUCTION_MODEL>(), "Su max\t1e9\n", ""},
      {"HBV Fc 1e6", maker<HBV_SOIL_PRODUCTION_MODEL>(), "Fc\t1e6\n", ""},
      {"NAM L_max 1e9", maker<NAM_RZ_PRODUCTION_MODEL>(), "L_max\t1e9\n",
       "\"L_max\" must be 1000000 mm or below@ 1e+09"},
      {"SAC-SMA M_LZ_FP 1e300", maker<SAC_SMA_LZ_PRODUCTION_MODEL>(), "M_LZ_FP\t1e300\n",
       "\"M_LZ_FP\" must be 1000000 mm or below@ 1e+300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleCapture console;
    std::unique_ptr<MESH_GEN_HYDROLOGY> module = c.make();
    place(*module, "m", 3600.0, 86400, " Parameters :\n" + c.file);
    std::string expected;
    if (!c.stop.empty()) {
      const size_t at = c.stop.find('@');
      expected = "STOP ERROR : " + c.stop.substr(0, at) + " in " +
                 (test::temp_dir() / "m.param").string() + " :" + c.stop.substr(at + 1);
    }
    EXPECT_EQ(stop_of([&] { module->initialise_model(); }), expected);
  }
}

}  // namespace
}  // namespace nolt
