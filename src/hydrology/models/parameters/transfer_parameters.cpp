// The sub-basin's default file of the transfer to the final outlet.

#include <string>

#include "core/text/text.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt {

void HYDRO_MODEL::write_default_transfer_parameters_hydro_model() {
  constexpr int32_t none = 0;
  constexpr int32_t constant = 1;
  default_parameters.add_group("General properties");
  const std::string choices = "{\"Values\":{\"none\":" + integer_to_text(none) +
                              ", \"constant\": " + integer_to_text(constant) + "}}";
  const std::string help = "Possible values -- none = " + integer_to_text(none) +
                           " ; constant = " + integer_to_text(constant);
  default_parameters.add_integer_parameter(0, "Type of model", help, std::nullopt, std::nullopt,
                                           choices);
  default_parameters.add_group("Constant");
  default_parameters.add_double_parameter(
      0.0, "Time Delay", "Time to transfer the information to the final outlet [sec] (double).");
  default_parameters.write_parameters_to_file(join_path(directory, "transfer.param.default"));
}

}  // namespace nolt
