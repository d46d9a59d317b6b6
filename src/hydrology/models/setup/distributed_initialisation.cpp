// Phases 1 to 10 of the distributed model's initialisation: the log entry, the working
// directory, the default file and its fallback values, "Main_model.param", the measuring
// stations, the outlet, the topographical mesh, the model type and the calculation method.

#include "hydrology/models/setup/distributed_initialisation.hpp"

#include <string>
#include <string_view>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"

namespace nolt {
namespace {

// Writes the lines on the console, then ends the process with the status; the last line is the
// stop's message.
[[noreturn]] void stop_with_lines(std::initializer_list<std::string_view> lines, int status) {
  std::string last;
  for (std::string_view line : lines) {
    write_list() << line;
    last = std::string(line);
  }
  throw ProcessStop(last, status);
}

}  // namespace

void log_initialisation_entry(DISTRIBUTED_HYDRO_MODEL& model) {
  model.log.write_to_file("Read Main Hydrological Model Parameters", std::nullopt, std::nullopt,
                          true, model.verbose);
}

void resolve_working_directory(DISTRIBUTED_HYDRO_MODEL& model) {
  std::string directory = model.directory.substr(0, 255);
  if (resolve_existing_path(directory, std::nullopt, true) < 0) {
    stop_with_lines({"ERROR : in the definition of the working directory for distributed_hydro_model",
                     "Hydrological simulation aborted!"},
                    distributed_initialisation_path_status);
  }
  // Every name built from the directory uses its absolute form; it still ends with a separator.
  const std::string old_directory = model.directory;
  if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '/';
  model.directory = directory;
  if (model.simulation_path.rfind(old_directory, 0) == 0) {
    model.simulation_path = directory + model.simulation_path.substr(old_directory.size());
  }
}

void write_default_parameters_phase(DISTRIBUTED_HYDRO_MODEL& model) {
  model.set_default_parameters();
}

void read_fallback_values(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  init.parameters = &model.default_parameters;
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  p.get_integer1_parameter("How to compute local runoff speed?", "Runoff",
                           init.runoff_speed_method);
  p.get_integer_parameter("Time step", "Runoff", init.runoff_time_step);
  p.get_text_parameter("Directory", "Measuring stations ZPH", init.station_directory);
  p.get_text_parameter("Filename", "Measuring stations ZPH", init.station_filename);
  p.get_integer_parameter("To read", "Measuring stations ZPH", init.stations_to_read);
  p.get_text_parameter("Directory", "LandUse", init.landuse_directory);
  p.get_double_parameter("X minimum", "Cropping parameters", init.crop_x_min);
  p.get_double_parameter("X maximum", "Cropping parameters", init.crop_x_max);
  p.get_double_parameter("Y minimum", "Cropping parameters", init.crop_y_min);
  p.get_double_parameter("Y maximum", "Cropping parameters", init.crop_y_max);
  p.get_integer_parameter("How many?", "Semi distributed model", init.interior_point_count, 0);
  p.get_integer_parameter("Compute all?", "Semi distributed model",
                          init.compute_all_interior_points, 1);
  p.get_text_parameter("Directory", "Municipality QDF", init.qdf_directory);
  p.get_text_parameter("Pluvio Filename", "Municipality QDF", init.qdf_pluvio_filename);
  p.get_text_parameter("Matching Filename", "Municipality QDF", init.qdf_matching_filename);
  p.get_integer_parameter("Return period", "Municipality QDF", init.qdf_return_period, 25);
  p.get_double_parameter("Symmetry coefficient", "Municipality QDF",
                         init.qdf_symmetry_coefficient, 0.5);
  p.get_integer_parameter("Value", "Municipality QDF", init.qdf_value, 1);
  p.get_double_parameter("Max time", "Municipality QDF", init.qdf_max_time, 86400.0);
  p.get_text_parameter("Directory", "NetCDF", init.netcdf_directory);
  p.get_text_parameter("First filename", "NetCDF", init.netcdf_first_filename);
  p.get_text_parameter("Generic filename", "NetCDF", init.netcdf_generic_filename);
  p.get_text_parameter("Directory", "ZPH Rain", init.zph_rain_directory);
  p.get_text_parameter("Directory", "TKV Rain", init.tkv_rain_directory);
  p.get_text_parameter("Directory", "Topography", init.topography_directory);
  p.get_text_parameter("Filename", "Topography", init.topography_filename);
}

void read_main_parameter_file(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  // Emptied, its storage kept: a second initialisation reads the file anew.
  if (model.main_parameters.groups.size() == 0) model.main_parameters.init_parameter_groups();
  model.main_parameters.count = 0;
  init.parameters = &model.main_parameters;
  const std::string file_name = join_path(model.directory, "Main_model.param").substr(0, 255);
  if (!file_exists(file_name)) {
    // A failure: a host or a script must not read it as success.
    stop_with_lines({"Please provide a parameters file ! -- Try again"}, 1);
  }
  model.main_parameters.read_parameters_from_file(clean_text(file_name));
}

void read_measuring_stations(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  p.get_text_parameter("Directory", "Measuring stations ZPH", init.station_directory);
  init.station_directory = init.station_directory.substr(0, 256);
  if (resolve_existing_path(init.station_directory, std::string_view(model.directory), true) < 0) {
    stop_with_lines({"ERROR : in the definition of the directory for Measuring stations ZPH!",
                     "Hydrology simulation aborted!"},
                    distributed_initialisation_path_status);
  }
  p.get_text_parameter("Filename", "Measuring stations ZPH", init.station_filename);
  p.get_integer_parameter("To read", "Measuring stations ZPH", init.stations_to_read);
  init.measuring_stations.read_stations_specifics(init.station_directory, init.station_filename);
  // The series cover the default writer's window: the dates of the main file come later.
  if (init.stations_to_read == 1) {
    init.measuring_stations.read_stations_series(&model.start_date, &model.end_date);
  }
}

void read_outlet(DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  constexpr std::string_view group = "Outlet Coordinates";
  p.get_integer_parameter("Station Code", group, init.outlet_station_code, -1);
  p.get_text_parameter("Station Name", group, init.outlet_station_name, "");
  p.get_text_parameter("River Name", group, init.outlet_river_name, "");
  p.get_double_parameter("X", group, init.outlet_x);
  p.get_double_parameter("Y", group, init.outlet_y);
  const bool named = !trim_trailing_blanks(init.outlet_station_name).empty() &&
                     !trim_trailing_blanks(init.outlet_river_name).empty();
  int32_t position = 0;
  if (init.outlet_station_code != -1) {
    position = init.measuring_stations.find_station_by_code(init.outlet_station_code);
    if (position < 1 || position > init.measuring_stations.station_count) {
      stop("The outlet station of code " + clean_text(integer_to_text(init.outlet_station_code)) +
           " is not in the station description file");
    }
  } else if (named) {
    position = init.measuring_stations.find_station_by_name_and_river(init.outlet_station_name,
                                                                      init.outlet_river_name);
    if (position < 1 || position > init.measuring_stations.station_count) {
      stop("The outlet station " + std::string(trim_trailing_blanks(init.outlet_station_name)) +
           " on the river " + std::string(trim_trailing_blanks(init.outlet_river_name)) +
           " is not in the station description file");
    }
  } else {
    if (p.find_parameter("X", group) == 0 || p.find_parameter("Y", group) == 0) {
      stop("The outlet has no station and no \"X\" and \"Y\" in \"Outlet Coordinates\"");
    }
    return;
  }
  const STATION& station = *init.measuring_stations.stations(position).station;
  init.outlet_x = station.x;
  init.outlet_y = station.y;
}

void read_topographical_mesh(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  init.parameters->get_double_parameter("Space step", "Topographical mesh", model.space_step);
}

void read_model_type(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  p.get_integer_parameter("Spatial distribution", "Model Type", model.spatial_distribution);
  p.get_integer_parameter("Type of hydrological model", "Model Type",
                          model.hydrological_model_type);
  p.get_integer_parameter("Type of hydraulic model", "Model Type", model.hydraulic_model_type);
}

void read_calculation_method(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  constexpr std::string_view group = "Calculation method";
  p.get_integer_parameter("Temporal Scheme", group, init.temporal_scheme, 1);
  if (init.temporal_scheme != 1) {
    write_list() << "WARNING : So far, only explicit scheme is implemented in the subbasin solver!";
    write_list() << "The explicit scheme will be applied whatever the user's choice.";
  }
  p.get_integer_parameter("RK order", group, model.rk_stage_count, 0);
  const int32_t n = model.rk_stage_count;
  if (n < 1) return;
  if (n > 4) {
    model.log.write_to_file("Error on Soil Compartment Runge-Kutta Scheme --> stop", std::nullopt,
                            std::nullopt, true, true);
    // The wait for one answer before the end; a failure, not a success.
    wait_for_enter();
    throw ProcessStop("Error on Soil Compartment Runge-Kutta Scheme --> stop", 1);
  }
  model.rk_coefficients.allocate(n);
  for (int32_t k = 1; k <= n; ++k) model.rk_coefficients(k) = 0.0;
  Array1<double>& c = model.rk_coefficients;
  switch (n) {
    case 1:
      c(1) = 1.0;
      break;
    case 2:
      p.get_double_parameter("RK Coeff (1)", group, c(1), 0.5);
      c(2) = 1.0 - c(1);
      break;
    case 3:
      p.get_double_parameter("RK Coeff (1)", group, c(1));
      p.get_double_parameter("RK Coeff (2)", group, c(2));
      c(3) = 1.0 - (c(1) + c(2));
      break;
    default:
      p.get_double_parameter("RK Coeff (1)", group, c(1), 1.0 / 6.0);
      p.get_double_parameter("RK Coeff (2)", group, c(2), 1.0 / 3.0);
      p.get_double_parameter("RK Coeff (3)", group, c(3), 1.0 / 3.0);
      c(4) = 1.0 - ((c(1) + c(2)) + c(3));
      break;
  }
}

}  // namespace nolt
