#pragma once
// What the parameter readers of the storage modules share: the module's own explicit scheme
// (only the explicit one runs), the scheme keys of a default file, the capacity checks and the
// two saving switches of "Internal variables to save".

#include <string_view>

#include "hydrology/models/base/mesh_gen_hydrology.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"

namespace nolt {

// What a module prints and logs about its own scheme.
struct MODULE_SCHEME_TEXTS {
  std::string_view title;  // "[HBV Soil Production Model]"
  SCHEME_LINES lines;      // explicit line, RK order stem and error, undefined method
};

// The module's own scheme, from the code already in calculation_method: 2 and 3 stop after
// their lines; 1 reads the order and the weights; any other code stops.
void choose_module_scheme(MESH_GEN_HYDROLOGY& module, const MODULE_SCHEME_TEXTS& texts);

// Group "Calculation method" of a default file: the scheme code, the order and the first
// weight as they stand, the help texts with the module's type prefixes.
void write_scheme_keys(MESH_GEN_HYDROLOGY& module, std::string_view integer_prefix,
                       std::string_view double_prefix);

// The two switches of "Internal variables to save": 1 keeps the group's series.
struct SAVING_SWITCHES {
  bool state = false;
  bool fluxes = false;
};
SAVING_SWITCHES read_saving_switches(MESH_GEN_HYDROLOGY& module, std::string_view state_key);
// The two switches in a default file, 0 each, with the help text the modules share.
void write_saving_keys(MESH_GEN_HYDROLOGY& module, std::string_view state_key);

inline constexpr std::string_view parameters_group = "Parameters";
inline constexpr std::string_view characteristics_group = "Model characteristics";
inline constexpr std::string_view method_group = "Calculation method";
inline constexpr std::string_view initial_group = "Initial conditions";
inline constexpr std::string_view saved_group = "Internal variables to save";

// The log line of a module that its sub-basin's scheme drives.
inline constexpr std::string_view model_level_scheme_line =
    "The numerical scheme and solver controlled at the model level, not the module one!";

}  // namespace nolt
