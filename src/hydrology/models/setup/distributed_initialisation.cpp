// Phases 1 to 10 of the distributed model's initialisation: the log entry, the working
// directory, the default file and its fallback values, "Main_model.param", the measuring
// stations, the outlet, the topographical mesh, the model type and the calculation method.

#include "hydrology/models/setup/distributed_initialisation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/console/format.hpp"
#include "core/text/text.hpp"
#include "core/threads/thread_setting.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"

namespace nolt {
namespace {

// A number key with nothing after its tab is no number: read, it would take the readers'
// sentinel of an empty text (0, or -99999 for a real), so that an empty "Type of source" chose
// the custom source and an empty "Space step" cells of -99999 m. Only a key that is read
// stops; an empty text key (a date, a folder) reads as blank as before. The typed reads of the
// initialisation, each after that check.
void get_given_integer_parameter(DYNAMIC_LIST_OF_GROUP& p, std::string_view key,
                                 std::string_view group, int32_t& value,
                                 std::optional<int32_t> default_value = std::nullopt) {
  p.require_number_given(key, group);
  p.get_integer_parameter(key, group, value, default_value);
}
void get_given_integer1_parameter(DYNAMIC_LIST_OF_GROUP& p, std::string_view key,
                                  std::string_view group, int8_t& value,
                                  std::optional<int8_t> default_value = std::nullopt) {
  p.require_number_given(key, group);
  p.get_integer1_parameter(key, group, value, default_value);
}
void get_given_double_parameter(DYNAMIC_LIST_OF_GROUP& p, std::string_view key,
                                std::string_view group, double& value,
                                std::optional<double> default_value = std::nullopt) {
  p.require_number_given(key, group);
  p.get_double_parameter(key, group, value, default_value);
}

// Replaces a directory by its absolute form; one that cannot be found is reported with its
// group and kept as the path routine left it, for the later phases to meet.
void check_directory(const DISTRIBUTED_HYDRO_MODEL& model, std::string& directory,
                     std::string_view group) {
  if (resolve_existing_path(directory, std::string_view(model.directory), true) < 0) {
    write_list() << "WARNING : in the definition of the directory for " + std::string(group) + "!";
  }
}

// A group's directory, read and checked.
void read_checked_directory(const DISTRIBUTED_HYDRO_MODEL& model, DYNAMIC_LIST_OF_GROUP& p,
                            std::string_view key, std::string_view group,
                            std::string& directory) {
  p.get_text_parameter(key, group, directory);
  check_directory(model, directory, group);
}

// A rain group's lag, time step and relative position; the full toolkit reads its lag only.
RAIN_GROUP_SETTINGS read_rain_group(DYNAMIC_LIST_OF_GROUP& p, std::string_view group,
                                    int32_t atmospheric_time_step, double position,
                                    int32_t lag = 0) {
  RAIN_GROUP_SETTINGS g{lag, atmospheric_time_step, position};
  get_given_integer_parameter(p, "Lag", group, g.lag, lag);
  if (library_variant() == LibraryVariant::nolt_tools) return g;
  get_given_integer_parameter(p, "Time step", group, g.time_step, atmospheric_time_step);
  get_given_double_parameter(p, "Relative position", group, g.relative_position, position);
  return g;
}

// "ZPH Rain": NoltDll also names its balance file, an hour later by default, and warns of the
// settings that do not suit "Bilan_Phor.txt".
RAIN_GROUP_SETTINGS read_zph_rain_group(DISTRIBUTED_HYDRO_MODEL& m, DYNAMIC_LIST_OF_GROUP& p,
                                        DISTRIBUTED_INITIALISATION& init) {
  read_checked_directory(m, p, "Directory", "ZPH Rain", init.zph_rain_directory);
  if (library_variant() != LibraryVariant::nolt_dll) {
    return read_rain_group(p, "ZPH Rain", m.atmospheric_time_step, 1.0);
  }
  p.get_text_parameter("Filename", "ZPH Rain", init.zph_rain_filename, "Bilan_Phor.txt");
  const RAIN_GROUP_SETTINGS zph = read_rain_group(p, "ZPH Rain", m.atmospheric_time_step, 1.0, 7200);
  if (trim_blanks(init.zph_rain_filename) == "Bilan_Phor.txt") {
    if (zph.lag != 7200) {
      write_list() << "WARNING : the lag of \"ZPH Rain\" is not 7200 s for Bilan_Phor.txt!";
    }
    if (zph.relative_position != 0.0) {
      write_list() << "WARNING : the relative position of \"ZPH Rain\" is not 0 for "
                      "Bilan_Phor.txt!";
    }
  }
  return zph;
}

// Stops on a value the run cannot use, naming the key, its group, the file that gave it and the
// value.
[[noreturn]] void stop_on_value(DYNAMIC_LIST_OF_GROUP& p, std::string_view key,
                                std::string_view group, std::string_view requirement,
                                const std::string& value_text) {
  std::string message =
      "The value of \"" + std::string(key) + "\" in the group \"" + std::string(group) + "\"";
  const DYNAMIC_LIST_OF_PARAM* source = p.get_group_pointer(group);
  if (source != nullptr && !source->source_file.empty()) message += " of " + source->source_file;
  stop(message + " must " + std::string(requirement) + ": " + value_text);
}

// A relative position that is no number would blend every step's input into no number, and
// would set the zones' windows nowhere.
void require_number_position(DYNAMIC_LIST_OF_GROUP& p, std::string_view group, double value) {
  if (std::isnan(value)) {
    stop_on_value(p, "Relative position", group, "be a number",
                  clean_text(list_directed_double(value)));
  }
}

// The group and the file that gave it, for a stop's message: " in the group "G" of F".
std::string group_and_file(DYNAMIC_LIST_OF_GROUP& p, std::string_view group) {
  std::string where = " in the group \"" + std::string(group) + "\"";
  const DYNAMIC_LIST_OF_PARAM* source = p.get_group_pointer(group);
  if (source != nullptr && !source->source_file.empty()) where += " of " + source->source_file;
  return where;
}

// A time step that the run divides by, or counts steps of, must be above 0 (NaN is not); the
// sub-basins and the input writers take it in whole seconds of 32 bits, which an infinite or
// larger step would pass undefined.
void require_positive_step(DYNAMIC_LIST_OF_GROUP& p, std::string_view group, double value,
                           const std::string& value_text) {
  if (!(value > 0.0)) stop_on_value(p, "Time step", group, "be above 0", value_text);
  if (!(value < 2147483648.0)) {
    stop_on_value(p, "Time step", group, "be below 2147483648 s (whole seconds of 32 bits)",
                  value_text);
  }
}

// The keys that the default file gives first and the main file again, with the same defaults.
// The sub-basins count their delays and unit hydrographs in whole runoff steps, at the speeds
// of the Froude law (1) or of one of the two velocity tables (2 and 3).
void read_runoff(DYNAMIC_LIST_OF_GROUP& p, DISTRIBUTED_INITIALISATION& init) {
  get_given_integer1_parameter(p, "How to compute local runoff speed?", "Runoff",
                               init.runoff_speed_method);
  if (init.runoff_speed_method < 1 || init.runoff_speed_method > 3) {
    stop_on_value(p, "How to compute local runoff speed?", "Runoff", "be 1, 2 or 3",
                  std::to_string(init.runoff_speed_method));
  }
  get_given_integer_parameter(p, "Time step", "Runoff", init.runoff_time_step);
  require_positive_step(p, "Runoff", init.runoff_time_step, std::to_string(init.runoff_time_step));
}

void read_cropping_and_interior_points(DYNAMIC_LIST_OF_GROUP& p,
                                       DISTRIBUTED_INITIALISATION& init) {
  get_given_double_parameter(p, "X minimum", "Cropping parameters", init.crop_x_min);
  get_given_double_parameter(p, "X maximum", "Cropping parameters", init.crop_x_max);
  get_given_double_parameter(p, "Y minimum", "Cropping parameters", init.crop_y_min);
  get_given_double_parameter(p, "Y maximum", "Cropping parameters", init.crop_y_max);
  get_given_integer_parameter(p, "How many?", "Semi distributed model", init.interior_point_count,
                              0);
  get_given_integer_parameter(p, "Compute all?", "Semi distributed model",
                              init.compute_all_interior_points, 1);
}

// "Municipality QDF" but its directory.
void read_design_storm_settings(DYNAMIC_LIST_OF_GROUP& p, DISTRIBUTED_INITIALISATION& init) {
  constexpr std::string_view qdf = "Municipality QDF";
  p.get_text_parameter("Pluvio Filename", qdf, init.qdf_pluvio_filename);
  p.get_text_parameter("Matching Filename", qdf, init.qdf_matching_filename);
  get_given_integer_parameter(p, "Return period", qdf, init.qdf_return_period, 25);
  get_given_double_parameter(p, "Symmetry coefficient", qdf, init.qdf_symmetry_coefficient, 0.5);
  get_given_integer_parameter(p, "Value", qdf, init.qdf_value, 1);
  get_given_double_parameter(p, "Max time", qdf, init.qdf_max_time, 24.0 * 3600.0);
}

bool blank(std::string_view text) { return trim_blanks(text).empty(); }

constexpr int32_t max_simulation_intervals = 1000;

// The simulation intervals strictly inside the window, sorted by begin; the whole window when
// none is left.
void read_simulation_intervals(DISTRIBUTED_HYDRO_MODEL& model, DYNAMIC_LIST_OF_GROUP& p,
                               std::string& begin_text, std::string& end_text) {
  constexpr std::string_view group = "Simulation intervals";
  DYNAMIC_LIST_OF_INTERVALS& list = model.simulation_intervals;
  int32_t nb = 0;
  get_given_integer_parameter(p, "Nb", group, nb, 0);
  const std::string where = group_and_file(p, group);
  // The range the default file gives the key: a larger count would only repeat the last
  // interval given, without bound on time or memory.
  if (nb > max_simulation_intervals) {
    stop("\"Nb\"" + where + " is more than " +
         clean_text(integer_to_text(max_simulation_intervals)) + ": " +
         clean_text(integer_to_text(nb)));
  }
  list.init_list_of_intervals(std::max(nb, 1));
  for (int32_t n = 1; n <= nb; ++n) {
    const std::string number = clean_text(integer_to_text(n));
    const std::string begin_key = "Date begin " + number;
    const std::string end_key = "Date end " + number;
    p.get_text_parameter(begin_key, group, begin_text);
    p.get_text_parameter(end_key, group, end_text);
    if (blank(begin_text) || blank(end_text)) continue;
    INTERVAL interval;
    interval.begin = read_date_text(begin_text, begin_key, where);
    interval.end = read_date_text(end_text, end_key, where);
    if (model.start_date.seconds_since_1970 < interval.begin.seconds_since_1970 &&
        interval.end.seconds_since_1970 < model.end_date.seconds_since_1970) {
      list.add_interval(interval);
    } else {
      write_list() << "ERRROR : this interval is not within the global simulation interval!";
    }
  }
  if (list.count == 0) {
    list.init_list_of_intervals(1);
    INTERVAL window;
    window.set_interval(model.start_date, model.end_date);
    list.add_interval(window);
  }
  list.sort_list_of_intervals();
}

}  // namespace

void stop_with_lines(std::initializer_list<std::string_view> lines, int status) {
  std::string last;
  for (std::string_view line : lines) {
    write_list() << line;
    last = std::string(line);
  }
  throw ProcessStop(last, status);
}

DATE_TIME read_date_text(std::string_view text, std::string_view key, std::string_view where) {
  // 1-based first character and width of year, month, day, hour, minute and second.
  constexpr std::array<std::array<size_t, 2>, 6> fields{
      {{1, 4}, {5, 2}, {7, 2}, {10, 2}, {12, 2}, {14, 2}}};
  std::array<int32_t, 6> values{};
  for (size_t f = 0; f < fields.size(); ++f) {
    const size_t first = fields[f][0] - 1;
    const std::string_view field =
        first < text.size() ? text.substr(first, fields[f][1]) : std::string_view();
    int32_t value = 0;
    for (char c : field) {
      if (c == ' ') continue;  // blanks in a field read as nothing
      if (c < '0' || c > '9') {
        stop("The date of \"" + std::string(key) + "\"" + std::string(where) +
             " is not a date YYYYMMDD-HHMMSS: " + std::string(text));
      }
      value = value * 10 + (c - '0');
    }
    values[f] = value;
  }
  DATE_TIME date;
  date.year = static_cast<int16_t>(values[0]);
  date.month = static_cast<int8_t>(values[1]);
  date.day = static_cast<int8_t>(values[2]);
  date.hour = static_cast<int8_t>(values[3]);
  date.minute = static_cast<int8_t>(values[4]);
  date.second = static_cast<int8_t>(values[5]);
  date.compute_seconds_of_date();
  return date;
}

void log_initialisation_entry(DISTRIBUTED_HYDRO_MODEL& model) {
  model.log.write_to_file("Read Main Hydrological Model Parameters", std::nullopt, std::nullopt,
                          true, model.verbose);
}

void resolve_working_directory(DISTRIBUTED_HYDRO_MODEL& model) {
  std::string directory = model.directory;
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
  read_runoff(p, init);
  p.get_text_parameter("Directory", "Measuring stations ZPH", init.station_directory);
  p.get_text_parameter("Filename", "Measuring stations ZPH", init.station_filename);
  get_given_integer_parameter(p, "To read", "Measuring stations ZPH", init.stations_to_read);
  p.get_text_parameter("Directory", "LandUse", init.landuse_directory);
  read_cropping_and_interior_points(p, init);
  p.get_text_parameter("Directory", "Municipality QDF", init.qdf_directory);
  read_design_storm_settings(p, init);
  p.get_text_parameter("Directory", "NetCDF", init.netcdf_directory);
  p.get_text_parameter("First filename", "NetCDF", init.netcdf_first_filename);
  p.get_text_parameter("Generic filename", "NetCDF", init.netcdf_generic_filename);
  p.get_text_parameter("Directory", "ZPH Rain", init.zph_rain_directory);
  p.get_text_parameter("Directory", "TKV Rain", init.tkv_rain_directory);
  p.get_text_parameter("Directory", "Topography", init.topography_directory);
  p.get_text_parameter("Filename", "Topography", init.topography_filename);
  // The full toolkit warns at once of the default file's directories that it cannot find.
  if (library_variant() == LibraryVariant::nolt_tools) {
    check_directory(model, init.station_directory, "Measuring stations ZPH");
    check_directory(model, init.qdf_directory, "Municipality QDF");
    check_directory(model, init.netcdf_directory, "NetCDF");
    check_directory(model, init.zph_rain_directory, "ZPH Rain");
    check_directory(model, init.tkv_rain_directory, "TKV Rain");
    check_directory(model, init.topography_directory, "Topography");
  }
}

void read_main_parameter_file(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  // Emptied, its storage kept: a second initialisation reads the file anew.
  if (model.main_parameters.groups.size() == 0) model.main_parameters.init_parameter_groups();
  model.main_parameters.count = 0;
  init.parameters = &model.main_parameters;
  const std::string file_name = join_path(model.directory, "Main_model.param");
  if (!file_exists(file_name)) {
    // A failure: a host or a script must not read it as success.
    stop_with_lines({"The main parameter file " + file_name + " is missing",
                     "Please provide a parameters file ! -- Try again"},
                    1);
  }
  model.main_parameters.read_parameters_from_file(clean_text(file_name));
  model.thread_key = read_thread_key(model.main_parameters, "Temporal Parameters", file_name);
}

void read_measuring_stations(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  p.get_text_parameter("Directory", "Measuring stations ZPH", init.station_directory);
  // The whole folder: a fallback resolved deep in a study tree still finds its stations.
  init.station_directory = std::string(trim_trailing_blanks(init.station_directory));
  if (resolve_existing_path(init.station_directory, std::string_view(model.directory), true) < 0) {
    stop_with_lines({"ERROR : in the definition of the directory for Measuring stations ZPH!",
                     "Hydrology simulation aborted!"},
                    distributed_initialisation_path_status);
  }
  p.get_text_parameter("Filename", "Measuring stations ZPH", init.station_filename);
  get_given_integer_parameter(p, "To read", "Measuring stations ZPH", init.stations_to_read);
  init.measuring_stations.read_stations_specifics(init.station_directory, init.station_filename);
  // The series cover the default writer's window: the dates of the main file come later.
  if (init.stations_to_read == 1) {
    init.measuring_stations.read_stations_series(&model.start_date, &model.end_date);
  }
}

void read_outlet(DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  constexpr std::string_view group = "Outlet Coordinates";
  get_given_integer_parameter(p, "Station Code", group, init.outlet_station_code, -1);
  p.get_text_parameter("Station Name", group, init.outlet_station_name, "");
  p.get_text_parameter("River Name", group, init.outlet_river_name, "");
  get_given_double_parameter(p, "X", group, init.outlet_x);
  get_given_double_parameter(p, "Y", group, init.outlet_y);
  const bool named = !trim_trailing_blanks(init.outlet_station_name).empty() &&
                     !trim_trailing_blanks(init.outlet_river_name).empty();
  int32_t position = 0;
  const std::string station_file =
      " " + join_path(init.measuring_stations.directory, init.measuring_stations.file_name);
  if (init.outlet_station_code != -1) {
    position = init.measuring_stations.find_station_by_code(init.outlet_station_code);
    if (position < 1 || position > init.measuring_stations.station_count) {
      stop("The outlet station of code " + clean_text(integer_to_text(init.outlet_station_code)) +
           " is not in the station description file" + station_file + " (\"Station Code\"" +
           group_and_file(p, group) + ")");
    }
  } else if (named) {
    position = init.measuring_stations.find_station_by_name_and_river(init.outlet_station_name,
                                                                      init.outlet_river_name);
    if (position < 1 || position > init.measuring_stations.station_count) {
      stop("The outlet station " + std::string(trim_trailing_blanks(init.outlet_station_name)) +
           " on the river " + std::string(trim_trailing_blanks(init.outlet_river_name)) +
           " is not in the station description file" + station_file +
           " (\"Station Name\" and \"River Name\"" + group_and_file(p, group) + ")");
    }
  } else {
    if (p.find_parameter("X", group) == 0 || p.find_parameter("Y", group) == 0) {
      stop("The outlet has no station and no \"X\" and \"Y\"" + group_and_file(p, group));
    }
    return;
  }
  const STATION& station = *init.measuring_stations.stations(position).station;
  init.outlet_x = station.x;
  init.outlet_y = station.y;
}

void read_topographical_mesh(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  get_given_double_parameter(p, "Space step", "Topographical mesh", model.space_step);
}

void read_model_type(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  get_given_integer_parameter(p, "Spatial distribution", "Model Type", model.spatial_distribution);
  get_given_integer_parameter(p, "Type of hydrological model", "Model Type",
                              model.hydrological_model_type);
  get_given_integer_parameter(p, "Type of hydraulic model", "Model Type",
                              model.hydraulic_model_type);
}

void read_calculation_method(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  // The full toolkit has no such phase: the scheme is never read and the stages stay as set.
  if (library_variant() == LibraryVariant::nolt_tools) return;
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  constexpr std::string_view group = "Calculation method";
  get_given_integer_parameter(p, "Temporal Scheme", group, init.temporal_scheme, 1);
  if (init.temporal_scheme != 1) {
    write_list() << "WARNING : So far, only explicit scheme is implemented in the subbasin solver!";
    write_list() << "The explicit scheme will be applied whatever the user's choice.";
  }
  get_given_integer_parameter(p, "RK order", group, model.rk_stage_count, 0);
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
      get_given_double_parameter(p, "RK Coeff (1)", group, c(1), 0.5);
      c(2) = 1.0 - c(1);
      break;
    case 3:
      get_given_double_parameter(p, "RK Coeff (1)", group, c(1));
      get_given_double_parameter(p, "RK Coeff (2)", group, c(2));
      c(3) = 1.0 - (c(1) + c(2));
      break;
    default:
      get_given_double_parameter(p, "RK Coeff (1)", group, c(1), 1.0 / 6.0);
      get_given_double_parameter(p, "RK Coeff (2)", group, c(2), 1.0 / 3.0);
      get_given_double_parameter(p, "RK Coeff (3)", group, c(3), 1.0 / 3.0);
      c(4) = 1.0 - ((c(1) + c(2)) + c(3));
      break;
  }
  // These are the weights of the stages' values, not the coefficients of a tableau: every
  // module's step is w(1) Y1 + ... + w(m) Ym of stage values it keeps at 0 or above. Each given
  // one lies between 0 and 1 and the last, what the others leave, is not below 0 beyond
  // round-off: a negative weight takes a store below 0, where the storage laws (powers of the
  // store) give negative outflows or no number at all.
  for (int32_t k = 1; k < n; ++k) {
    if (!(c(k) >= 0.0 && c(k) <= 1.0)) {
      const std::string key = "RK Coeff (" + std::to_string(k) + ")";
      stop_on_value(p, key, group, "lie between 0 and 1", clean_text(list_directed_double(c(k))));
    }
  }
  if (c(n) < -1e-12) {
    stop_on_value(p, "RK Coeff (1) + ... + RK Coeff (" + std::to_string(n - 1) + ")", group,
                  "be 1 or below", clean_text(list_directed_double(1.0 - c(n))));
  }
}

}  // namespace nolt

namespace nolt {

void read_time_window_and_sources(DISTRIBUTED_HYDRO_MODEL& m, DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  // 1. Atmospheric data and the preprocessing switches.
  get_given_integer_parameter(p, "Type of source", "Atmospheric data", m.source_type);
  get_given_integer_parameter(p, "Time step", "Atmospheric data", m.atmospheric_time_step);
  constexpr std::string_view pre = "Preprocessing";
  get_given_integer_parameter(p, "Whole basin (atmospheric geometry & data)", pre,
                              m.whole_basin_preprocessing);
  get_given_integer_parameter(p, "Subbasin (atmospheric geometry & data)", pre,
                              m.subbasin_preprocessing);
  get_given_integer_parameter(p, "Cropping topo", pre, m.cropping_topo);
  get_given_integer_parameter(p, "Delimiting subbasin", pre, m.delimiting_subbasin);
  get_given_integer_parameter(p, "Lumped input", pre, m.lumped_input);
  const LibraryVariant variant = library_variant();
  if (variant != LibraryVariant::nolt_dll && variant != LibraryVariant::nolt_tools) {
    get_given_integer_parameter(p, "Quit immediatly after", pre, m.quit_after_preprocessing);
  }

  // 2. The window; a blank text leaves its date.
  std::string begin_text, end_text;
  constexpr std::string_view temporal = "Temporal Parameters";
  p.get_text_parameter("Start date time", temporal, begin_text);
  p.get_text_parameter("End date time", temporal, end_text);
  get_given_double_parameter(p, "Time step", temporal, m.time_step);
  require_positive_step(p, temporal, m.time_step, clean_text(format_exponent(m.time_step, 24, 16)));
  if (!blank(begin_text)) {
    m.start_date = read_date_text(begin_text, "Start date time", group_and_file(p, temporal));
  }
  if (!blank(end_text)) {
    m.end_date = read_date_text(end_text, "End date time", group_and_file(p, temporal));
  }

  // 3. Runoff, land use, cropping and interior points.
  read_runoff(p, init);
  init.landuse_directory = std::string(trim_trailing_blanks(init.landuse_directory));
  read_checked_directory(m, p, "Directory", "LandUse", init.landuse_directory);
  read_cropping_and_interior_points(p, init);

  // 4. The custom choices; the full toolkit has none.
  const LibraryVariant variant_of_sources = library_variant();
  const bool tools = variant_of_sources == LibraryVariant::nolt_tools;
  const bool dll = variant_of_sources == LibraryVariant::nolt_dll;
  const bool custom = m.source_type == 0 && !tools;
  if (custom) {
    get_given_integer_parameter(p, "Rain data", "Custom inputs", init.custom_rain_source, -1);
    get_given_integer_parameter(p, "Evap data", "Custom inputs", init.custom_evaporation_source,
                                -1);
  }

  // 5. Municipality design storms; the full toolkit reads and checks its folder whatever the
  // source, and no relative position.
  constexpr std::string_view qdf = "Municipality QDF";
  if (m.source_type == 3 || tools) {
    read_checked_directory(m, p, "Directory", qdf, init.qdf_directory);
  }
  read_design_storm_settings(p, init);
  double qdf_position = 1.0;
  if (!tools) get_given_double_parameter(p, "Relative position", qdf, qdf_position, 1.0);

  // 6. NetCDF grids, whatever the source in the full toolkit.
  RAIN_GROUP_SETTINGS netcdf{0, m.atmospheric_time_step, 0.0};
  if (m.source_type == 1 || tools) {
    read_checked_directory(m, p, "Directory", "NetCDF", init.netcdf_directory);
    p.get_text_parameter("First filename", "NetCDF", init.netcdf_first_filename);
    p.get_text_parameter("Generic filename", "NetCDF", init.netcdf_generic_filename);
    get_given_integer_parameter(p, "Lag", "NetCDF", netcdf.lag, 0);
    if (!tools) {
      get_given_double_parameter(p, "Relative position", "NetCDF", netcdf.relative_position, 0.0);
    }
  }

  // 7. Station rain, whatever the source; NoltDll reads a rain group only when its source is
  // selected, and the group of a custom source with the custom groups (9).
  const int32_t custom_rain = custom ? init.custom_rain_source : 0;
  RAIN_GROUP_SETTINGS zph{0, m.atmospheric_time_step, 1.0};
  if (!dll || m.source_type == 4) zph = read_zph_rain_group(m, p, init);
  RAIN_GROUP_SETTINGS tkv{0, m.atmospheric_time_step, 0.0};
  const auto read_tkv_rain_group = [&] {
    read_checked_directory(m, p, "Directory", "TKV Rain", init.tkv_rain_directory);
    tkv = read_rain_group(p, "TKV Rain", m.atmospheric_time_step, 0.0);
  };
  if (!dll || m.source_type == 2) read_tkv_rain_group();

  // 8. Topography, forced exchanges and the saved input matrices.
  read_checked_directory(m, p, "Directory", "Topography", init.topography_directory);
  p.get_text_parameter("Filename", "Topography", init.topography_filename);
  read_checked_directory(m, p, "Directory", "Forced Exchanges", init.forced_exchanges_directory);
  if (!tools) {
    get_given_integer_parameter(p, "Input matrices", "Save additionnal information",
                                init.save_input_matrices, 0);
  }
  init.evaporation_method = 2;

  // 9. The custom rain and evaporation groups.
  RAIN_GROUP_SETTINGS dist_rain{0, m.atmospheric_time_step, 0.0};
  if (custom) {
    switch (init.custom_rain_source) {
      case 2:
        if (dll) read_tkv_rain_group();
        init.custom_rain_directory = init.tkv_rain_directory;
        break;
      case 4:
        if (dll) zph = read_zph_rain_group(m, p, init);
        init.custom_rain_directory = init.zph_rain_directory;
        break;
      case 6:
        read_checked_directory(m, p, "Directory", "Dist Rain", init.custom_rain_directory);
        dist_rain = read_rain_group(p, "Dist Rain", m.atmospheric_time_step, 0.0);
        break;
      case -1:
        break;
      default:
        write_list() << "ERROR : this type of rain source is not made available in custom data "
                        "source!";
    }
    struct EVAPORATION_GROUP {
      int32_t code;
      std::string_view group, directory_key;
      int32_t method;
      double position;
    };
    constexpr std::array<EVAPORATION_GROUP, 3> groups{{{2, "TKV Evap", "Filename", 2, 0.0},
                                                       {4, "ZPH Evap", "Directory", 2, 1.0},
                                                       {6, "Dist Evap", "Directory", -1, 0.0}}};
    const auto* chosen = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
      return g.code == init.custom_evaporation_source;
    });
    if (chosen != groups.end()) {
      read_checked_directory(m, p, chosen->directory_key, chosen->group,
                             init.evaporation_directory);
      get_given_integer_parameter(p, "Lag", chosen->group, init.evaporation_lag, 0);
      get_given_integer_parameter(p, "Time step", chosen->group, m.evaporation_time_step,
                                  m.atmospheric_time_step);
      get_given_integer_parameter(p, "Method", chosen->group, init.evaporation_method,
                                  chosen->method);
      get_given_double_parameter(p, "Relative position", chosen->group,
                                 init.evaporation_relative_position, chosen->position);
      require_number_position(p, chosen->group, init.evaporation_relative_position);
    } else if (init.custom_evaporation_source == -1) {
      init.evaporation_lag = 0;
    } else {
      write_list() << "ERROR : this type of evap source is not made available in custom data "
                      "source!";
    }
  }

  // 10. The rain settings of the selected source.
  RAIN_GROUP_SETTINGS rain{0, m.atmospheric_time_step, qdf_position};
  std::string_view rain_group = qdf;
  if (m.source_type == 1) {
    rain = netcdf;
    rain_group = "NetCDF";
  } else if (m.source_type == 2 || custom_rain == 2) {
    rain = tkv;
    rain_group = "TKV Rain";
  } else if (m.source_type == 4 || custom_rain == 4) {
    rain = zph;
    rain_group = "ZPH Rain";
  } else if (custom_rain == 6) {
    rain = dist_rain;
    rain_group = "Dist Rain";
  }
  require_number_position(p, rain_group, rain.relative_position);
  init.rain_lag = rain.lag;
  m.rain_time_step = rain.time_step;
  init.rain_relative_position = rain.relative_position;

  // 11. The simulation intervals.
  read_simulation_intervals(m, p, begin_text, end_text);

  // 12. The forced-exchanges file.
  p.get_text_parameter("Filename", "Forced Exchanges", init.forced_exchanges_filename);
  get_given_integer1_parameter(p, "Manual properties definition", "Forced Exchanges",
                               init.manual_exchange_properties, 0);

  // 13. The number of time steps of the window: the later phases count on at least one.
  if (m.end_date.seconds_since_1970 < m.start_date.seconds_since_1970) {
    stop("The end of the simulation window lies before its start" +
         group_and_file(p, "Temporal Parameters") + ": " +
         clean_text(m.end_date.format_date(true, '-', true)) + " before " +
         clean_text(m.start_date.format_date(true, '-', true)));
  }
  const double steps =
      static_cast<double>(m.end_date.seconds_since_1970 - m.start_date.seconds_since_1970) /
          m.time_step +
      1.0;
  if (steps >= 2147483647.0) {
    stop("The simulation window from " + clean_text(m.start_date.format_date(true, '-', true)) +
         " to " + clean_text(m.end_date.format_date(true, '-', true)) +
         group_and_file(p, "Temporal Parameters") + " holds more steps of its \"Time step\" " +
         clean_text(format_exponent(m.time_step, 24, 16)) + " than a run can count");
  }
  m.time_step_count = static_cast<int32_t>(steps);
  // The model's own start time stays 0: its outputs are timed in seconds from the window's
  // start, the times the calibration's reference series are written in.
}

}  // namespace nolt
