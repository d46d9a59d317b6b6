// Load-time set-up of Nolt_tools: records which library this code runs in and installs the
// result files of finite-difference grids, the launcher's analytic test models and the pipe
// networks' equations, time loop and nonlinear program, and the simulation creator's cross
// sections.

#include "core/entry/export.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "fv1d/creator/sections_file.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "hydrology/test_functions/launcher_model_types.hpp"
#include "hydrology_models/launcher/hydrological_model_types.hpp"
#include "network/equations/equations.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/dispatch/network_study.hpp"
#include "results/grids/fd_grid_results.hpp"

namespace {
__attribute__((constructor)) void nolt_tools_loaded() {
  nolt::set_library_variant(nolt::LibraryVariant::nolt_tools);
  nolt::install_fd_grid_result_operations();
  nolt::register_test_function_model_types();
  nolt::register_hydrological_model_types();
  nolt::install_network_equations();
  nolt::install_network_run_operations();
  nolt::install_network_nlp();
  nolt::install_creator_sections_file(&nolt::set_sections_file_of_default_set);
}
}  // namespace

// The common entry of the network studies: the name of a study parameter file, a blank-padded
// field of 255 characters (a zero byte ends it early, so that a shorter C text is not read
// beyond; a host buffer without one is never read past its 255 characters). Returns 0, or -1
// when a stop ended the study (its message printed, kept for r2D_get_error).
NOLT_EXPORT int32_t run_network_study(const char* file_name) {
  return nolt::entry_status([&] {
    nolt::run_network_study(
        nolt::host_text(file_name, static_cast<int32_t>(nolt::fixed_text_length)));
  });
}
