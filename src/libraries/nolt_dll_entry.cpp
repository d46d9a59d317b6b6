// Load-time set-up of NoltDll: records which library this code runs in and installs the
// result files of finite-difference grids, the launcher's analytic test models and the
// simulation creator's cross sections.

#include "core/variant/library_variant.hpp"
#include "fv1d/creator/sections_file.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"
#include "hydrology/test_functions/launcher_model_types.hpp"
#include "hydrology_models/launcher/hydrological_model_types.hpp"
#include "results/grids/fd_grid_results.hpp"

namespace {
__attribute__((constructor)) void nolt_dll_loaded() {
  nolt::set_library_variant(nolt::LibraryVariant::nolt_dll);
  nolt::install_fd_grid_result_operations();
  nolt::install_subbasin_module_factory();
  nolt::register_test_function_model_types();
  nolt::register_hydrological_model_types();
  nolt::install_creator_sections_file(&nolt::set_sections_file_of_default_set);
}
}  // namespace
