// The parameter file of the unit-hydrograph transfer module.

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"

namespace nolt {
namespace {

// The GR4 kinds and the NAM interflow routing need their parameter file.
void require_parameter_file(UH_TRANSFER_MODEL& module) {
  if (!read_parameter_file_when_present(module)) {
    stop("The file .param file of the GR4 method is not present! Please check this file.");
  }
}

// The NAM interflow routing takes its lag time from its own file, which the message names.
void require_nam_interflow_file(UH_TRANSFER_MODEL& module) {
  if (!read_parameter_file_when_present(module)) {
    stop("The file " + parameter_file_name(module) +
         " of the NAM interflow unit hydrograph (\"Lagtime\" of group \"NAM parameters\") is "
         "not present! Please check this file.");
  }
}

// A duration of the triangle is a number of hours from 0 to a million steps: a negative one,
// a larger one, or one that is no number (an empty value reads as -99999) stops with the key
// and the file.
void check_duration_in_steps(UH_TRANSFER_MODEL& module, double hours, std::string_view key,
                             std::string_view group) {
  if (!(hours >= 0.0 && hours / module.time_step < 1.0e6)) {
    stop("ERROR : \"" + std::string(key) + "\" of group \"" + std::string(group) + "\" in " +
         parameter_file_name(module) + " is out of range!");
  }
}

}  // namespace

void UH_TRANSFER_MODEL::initialise_uh_transfer() {
  impose_model_parameters_uh_transfer();
  read_parameters_uh_transfer();
}

void UH_TRANSFER_MODEL::set_default_parameters_uh_transfer() {
  froude = {0.1, 2.0, 0.5, 5.0, 100.0};
  nash_reservoir_count = 1.0;
  uh_time_base = 3.768;  // 0.157 day
  time_to_peak = 10.0;
  froude_based = true;
  write_default_parameters_uh_transfer();
  scheme_step = &UH_TRANSFER_MODEL::uh_transfer_step;
}

void UH_TRANSFER_MODEL::write_default_parameters_uh_transfer() {
  default_group(default_parameters, "Method to compute UH")
      .add_integer_to_parameter_list(
          0, "Type",
          ", 0= only read \"unit_hydro\" file, 1= Froude based, 2= Pelvaro, 3= Nash UH, 4= "
          "Assymetric triangular UH");
  DYNAMIC_LIST_OF_PARAM& f = default_group(default_parameters, "Froude parameters");
  f.add_double_to_parameter_list(froude[0], "Froude min (river)", "[-]");
  f.add_double_to_parameter_list(froude[1], "Froude max (river)", "[-]");
  f.add_double_to_parameter_list(froude[2], "Froude min (basin)", "[-]");
  f.add_double_to_parameter_list(froude[3], "Froude max (basin)", "[-]");
  f.add_double_to_parameter_list(froude[4], "Discharge", "[m³/s]");
  DYNAMIC_LIST_OF_PARAM& nash = default_group(default_parameters, "Nash UH parameters");
  nash.add_double_to_parameter_list(nash_reservoir_count, "Number of linear reservoirs", "[-]");
  nash.add_double_to_parameter_list(time_to_peak, "Time to peak", "[hours]");
  if (hydrology_libraries()) nash.add_double_to_parameter_list(time_to_peak, "Lagtime", "[hours]");
  DYNAMIC_LIST_OF_PARAM& triangle =
      default_group(default_parameters, "Assymetric triangular UH parameters");
  triangle.add_double_to_parameter_list(time_to_peak, "Time to peak", "[hours]");
  triangle.add_double_to_parameter_list(uh_time_base, "UH total_time", "[hours]");
  if (hydrology_libraries()) {
    default_group(default_parameters, "NAM parameters")
        .add_double_to_parameter_list(time_to_peak, "Lagtime", "[hours]");
  }
  write_default_parameter_file(*this);
}

void UH_TRANSFER_MODEL::read_parameters_uh_transfer() {
  write_log_entry("Initialisation of UH Transfer Model Parameters");
  set_default_parameters_uh_transfer();
  parameters.count = 0;
  inflow_end = inflow_start = inflow_stage = 0.0;
  outflow_new = outflow_start = outflow_stage = 0.0;
  // The steps are counted on the time step in seconds, before it becomes hours.
  const int32_t steps = convert_step_to_hours();
  uh_start_date = simulation_start;
  uh_end_date = simulation_end;
  // Truncated toward zero; a step that no 32-bit count of hours holds gives none.
  time_step_hours = std::fabs(time_step) < 2147483647.0 ? static_cast<int32_t>(time_step) : 0;
  uh_directory = clean_text(output_directory);
  gr4_type = -1;
  switch (model_code) {
    case 7:
    case 8:
      require_parameter_file(*this);
      parameters.get_integer_parameter("Type", "GR4 Parameters", gr4_type, -1);
      parameters.get_double_parameter("X4", "GR4 Parameters", uh_time_base);
      require_positive(*this, "X4", uh_time_base);
      unit_hydrograph.area = cell_measure;
      break;
    case 5: {
      uh_method = 0;
      if (read_parameter_file_when_present(*this)) {
        parameters.get_integer_parameter("Type", "Method to compute UH", uh_method, 0);
      }
      constexpr std::string_view froude_group = "Froude parameters";
      constexpr std::string_view nash_group = "Nash UH parameters";
      constexpr std::string_view triangle_group = "Assymetric triangular UH parameters";
      switch (uh_method) {
        case 0:
          froude_based = false;
          break;
        case 1:
          parameters.get_double_parameter("Froude min (river)", froude_group, froude[0]);
          parameters.get_double_parameter("Froude max (river)", froude_group, froude[1]);
          parameters.get_double_parameter("Froude min (basin)", froude_group, froude[2]);
          parameters.get_double_parameter("Froude max (basin)", froude_group, froude[3]);
          parameters.get_double_parameter("Discharge", froude_group, froude[4]);
          for (size_t k = 0; k < 5; ++k) {
            static constexpr std::array<std::string_view, 5> keys{
                "Froude min (river)", "Froude max (river)", "Froude min (basin)",
                "Froude max (basin)", "Discharge"};
            require_positive(*this, keys[k], froude[k]);
          }
          froude_based = true;
          break;
        case 2:
          model_code = 13;
          stop("ERROR: Pelvaro method not implemented yet! Sorry!");
        case 3:
          parameters.get_double_parameter("Number of linear reservoirs", nash_group,
                                          nash_reservoir_count);
          parameters.get_double_parameter("Time to peak", nash_group, time_to_peak);
          require_positive(*this, "Time to peak", time_to_peak);
          // The cascade's constant is time to peak / (n - 1): one reservoir has no peak.
          if (!(nash_reservoir_count > 1.0)) {
            stop("ERROR : \"Number of linear reservoirs\" of group \"Nash UH parameters\" in " +
                 parameter_file_name(*this) + " must be greater than 1!");
          }
          break;
        case 4:
          parameters.get_double_parameter("UH total_time", triangle_group, uh_time_base);
          parameters.get_double_parameter("Time to peak", triangle_group, time_to_peak);
          check_duration_in_steps(*this, uh_time_base, "UH total_time", triangle_group);
          check_duration_in_steps(*this, time_to_peak, "Time to peak", triangle_group);
          break;
        default:
          break;
      }
      break;
    }
    case 17:
      if (hydrology_libraries()) {
        require_nam_interflow_file(*this);
        nash_reservoir_count = 2.0;
        parameters.get_double_parameter("Lagtime", "NAM parameters", uh_time_base);
        require_positive(*this, "Lagtime", uh_time_base);
        time_to_peak = (2.0 - 1.0) * uh_time_base;
      }
      break;
    default:
      break;
  }
  install_procedures();
  if (step_count != steps) allocate_step_series(steps);
}

}  // namespace nolt
