// The parameter files of the GR4 production store and of the GR4 routing store: both read
// group "GR4 Parameters", which the production module's default file describes.

#include <algorithm>

#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"

namespace nolt {

void GR4_PRODUCTION_MODEL::initialise_gr4_production() {
  impose_model_parameters_gr4_production();
  read_parameters_gr4_production();
}

void GR4_PRODUCTION_MODEL::set_default_parameters_gr4_production() {
  gr4_x1 = 520.01;
  time_step /= 3600.0;
  write_default_parameters_gr4_production();
}

void GR4_PRODUCTION_MODEL::write_default_parameters_gr4_production() {
  DYNAMIC_LIST_OF_PARAM& group = default_group(default_parameters, "GR4 Parameters");
  group.add_integer_to_parameter_list(1, "Type", ", \"GR4H\"= 1, \"GR4J\"= 2");
  group.add_double_to_parameter_list(
      gr4_x1, "X1", "(Double precision) Maximum capacity of the production store (mm)");
  group.add_double_to_parameter_list(
      -3.526, "X2",
      hydrology_libraries() ? "(Double precision) Groundwater exchange coefficient (mm/hour)"
                            : "(Double precision) Groundwater exchange coefficient (mm)");
  group.add_double_to_parameter_list(
      78.75, "X3", "(Double precision) One day ahead maximum capacity of the couting store (mm)");
  group.add_double_to_parameter_list(0.157 * 24.0, "X4",
                                     "(Double precision) Time base unit hydrograph UH1 (hours)");
  write_default_parameter_file(*this);
}

void GR4_PRODUCTION_MODEL::read_parameters_gr4_production() {
  gr4_type = -1;
  if (begin_parameter_reading(*this, "Read GR4 Production Model Parameters")) {
    parameters.get_double_parameter("X1", "GR4 Parameters", gr4_x1);
    parameters.get_integer_parameter("Type", "GR4 Parameters", gr4_type, -1);
    // Evaporation from a store of no capacity would create water.
    require_positive(*this, "X1", gr4_x1);
  }
  install_procedures();
  set_initial_conditions_gr4_production();
}

void GR4_ROUTING_TRANSFER_MODEL::initialise_gr4_routing_transfer() {
  impose_model_parameters_gr4_routing_transfer();
  read_parameters_gr4_routing_transfer();
}

void GR4_ROUTING_TRANSFER_MODEL::set_default_parameters_gr4_routing_transfer() {
  gr4_x2 = -3.526;
  gr4_x3 = 78.75;
}

void GR4_ROUTING_TRANSFER_MODEL::read_parameters_gr4_routing_transfer() {
  set_default_parameters_gr4_routing_transfer();
  if (read_parameter_file_when_present(*this)) {
    // X2 takes either sign: left without a value (read as -99999) it would be taken for one.
    read_coefficient(*this, "X2", "GR4 Parameters", gr4_x2);
    // Left without a value, X3 would read as a capacity of -99999 mm and be reported as one.
    read_coefficient(*this, "X3", "GR4 Parameters", gr4_x3);
    // X2 exchanges water with the outside either way; the routing store needs a capacity.
    require_finite(*this, "X2", gr4_x2);
    require_positive(*this, "X3", gr4_x3);
  }
  // The steps are counted on the time step in seconds, before it becomes hours.
  const int32_t steps = convert_step_to_hours();
  set_initial_conditions_gr4_routing_transfer();
  install_procedures();
  if (outflow_series.size() != steps) outflow_series.allocate(std::max(steps, 0));
}

}  // namespace nolt
