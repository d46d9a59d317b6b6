#include "hydrology_models/stages/module_parameters.hpp"

#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {

void choose_module_scheme(MESH_GEN_HYDROLOGY& module, const MODULE_SCHEME_TEXTS& texts) {
  switch (module.calculation_method) {
    case 2:
      stop(std::string(texts.title) + " Error: implicit scheme not available yet! ", nullptr, true);
    case 3:
      stop(std::string(texts.title) + " Error: mixed scheme not available yet! ", nullptr, true);
    case 1:
      log_choice(module, texts.lines.explicit_scheme);
      read_runge_kutta_scheme(module, texts.lines);
      return;
    default:
      stop(texts.lines.undefined_method, nullptr, true);
  }
}

void write_scheme_keys(MESH_GEN_HYDROLOGY& module, std::string_view integer_prefix,
                       std::string_view double_prefix) {
  DYNAMIC_LIST_OF_PARAM& m = default_group(module.default_parameters, method_group);
  const std::string i(integer_prefix);
  m.add_integer_to_parameter_list(module.calculation_method, "Temporal scheme",
                                  i + "Explicit(501) or Implicit(502) or Mixed(503)");
  m.add_integer_to_parameter_list(module.rk_stage_count, "RK order",
                                  i + "Order of Runge-Kutta Scheme 1 or 2 or 3 or 4 where only "
                                      "(n-1) coefficients are to be provided");
  const Array1<double>& w = module.rk_coefficients;
  m.add_double_to_parameter_list(w.size() >= 1 ? w(1) : 0.0, "RK Coeff (1)",
                                 std::string(double_prefix) + "First coefficient (-)");
}

SAVING_SWITCHES read_saving_switches(MESH_GEN_HYDROLOGY& module, std::string_view state_key) {
  int32_t state = 0;
  int32_t fluxes = 0;
  module.parameters.get_integer_parameter(state_key, saved_group, state, 0);
  module.parameters.get_integer_parameter("Q out", saved_group, fluxes, 0);
  return {state == 1, fluxes == 1};
}

void write_saving_keys(MESH_GEN_HYDROLOGY& module, std::string_view state_key) {
  DYNAMIC_LIST_OF_PARAM& s = default_group(module.default_parameters, saved_group);
  const char* help = "(Integer) Save the U variable -> \"False\" = 0, \"True\" = 1 [-]";
  s.add_integer_to_parameter_list(0, state_key, help);
  s.add_integer_to_parameter_list(0, "Q out", help);
}

}  // namespace nolt
