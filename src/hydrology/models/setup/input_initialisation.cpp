// Phases 16 to 21 of the distributed model's initialisation: the meteorological inputs of the
// whole basin and of the sub-basins, the output tables, the lumped inputs, the input matrices,
// the sub-basin models' own initialisation, the run arrays and the end.

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/input_access.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"

namespace nolt {
namespace {

// Exit status of the error stops of the inputs.
constexpr int input_error_status = 128;

// The zone sets that outlive one initialisation: a later one without the whole-basin
// preparation finds them as the earlier one left them.
struct DISTRIBUTED_INPUT_ZONES {
  std::unique_ptr<ZONES> basin_rain_zones;
  std::unique_ptr<ZONES> custom_rain_zones;
  std::unique_ptr<ZONES> custom_evaporation_zones;
};

DISTRIBUTED_INPUT_ZONES& input_zones() {
  static DISTRIBUTED_INPUT_ZONES zones;
  return zones;
}

// The work lists that the preparation operations hand on to one another.
struct INPUT_WORK {
  std::string whole_basin_folder;
  Array1<int32_t> rain_zone_cells, custom_rain_zone_cells, evaporation_zone_cells;
  DYNAMIC_LIST_OF_INTEGER rain_zone_numbers, custom_rain_zone_numbers, evaporation_zone_numbers;
  Array1<int32_t> netcdf_columns, netcdf_rows;
};

ZONES& held(std::unique_ptr<ZONES>& zones) {
  if (!zones) zones = std::make_unique<ZONES>();
  return *zones;
}

bool tools_library() { return library_variant() == LibraryVariant::nolt_tools; }

// The output codes that the library binds for a model type: Nolt_tools knows types 1 to 8.
std::span<const int32_t> bound_output_codes(int32_t type) {
  if (tools_library() && type > 8) return {};
  return output_codes_of_model_type(type);
}

// A geometry file of the whole-basin folder read into a new set that replaces `target`; each
// zone numbered by the integer of its name after the first underscore (its position when the
// name holds none). The basin zones are named by their ids, which name their series files: each
// zone takes its name read as an integer as its id. `labels` becomes 1, 2, ..., n, the labels
// that the whole-basin step hands on for its own zone set.
void read_geometry(const INPUT_WORK& work, std::string_view file, std::unique_ptr<ZONES>& target,
                   DYNAMIC_LIST_OF_INTEGER& labels) {
  const std::string name = clean_text(join_path(work.whole_basin_folder, file));
  if (!file_exists(name)) {
    stop_with_lines({"Missing file : " + name,
                     "The geometry of the inputs is missing: run the whole-basin preprocessing "
                     "first"},
                    input_error_status);
  }
  auto zones = std::make_unique<ZONES>();
  zones->read_zones_file(name);
  for (int32_t k = 1; k <= zones->zones.count; ++k) {
    ZONE& zone = zones->zones.zone(k);
    const std::string_view text = zone.name;
    const size_t underscore = text.find('_');
    const std::string digits =
        clean_text(underscore == std::string_view::npos ? text : text.substr(underscore + 1));
    const bool integer = !digits.empty() &&
                         digits.find_first_not_of("+-0123456789") == std::string::npos &&
                         digits.find_first_of("0123456789") != std::string::npos;
    zone.position = integer ? text_to_integer(digits) : k;
  }
  set_zone_ids_from_names(*zones);
  labels.init_list_of_integer();
  for (int32_t k = 1; k <= zones->zones.count; ++k) labels.add_to_list_of_integer(k);
  target = std::move(zones);
}

void prepare_whole_basin(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init,
                         INPUT_WORK& work) {
  DISTRIBUTED_INPUT_ZONES& zones = input_zones();
  switch (model.source_type) {
    case 4:
      model.prepare_station_rain_inputs(init.zph_rain_directory, work.whole_basin_folder,
                                        init.subbasin_map_header, init.rain_lag,
                                        clean_text(init.zph_rain_filename));
      break;
    case 2:
      model.prepare_radar_rain_inputs(init.tkv_rain_directory, work.whole_basin_folder,
                                      zones.basin_rain_zones, work.rain_zone_cells,
                                      work.rain_zone_numbers, 2, 2, init.rain_lag);
      break;
    case 1:
      model.prepare_netcdf_rain_and_evaporation_inputs(
          init.netcdf_directory, init.netcdf_first_filename, init.netcdf_generic_filename,
          work.whole_basin_folder, zones.basin_rain_zones, work.rain_zone_cells,
          work.rain_zone_numbers, work.netcdf_columns, work.netcdf_rows, init.rain_lag);
      break;
    case 3:
      model.prepare_design_rain_inputs(init.qdf_directory, init.qdf_pluvio_filename,
                                       work.whole_basin_folder, init.qdf_matching_filename,
                                       init.qdf_max_time, init.qdf_symmetry_coefficient,
                                       init.qdf_value, init.qdf_return_period,
                                       zones.basin_rain_zones, work.rain_zone_cells,
                                       work.rain_zone_numbers);
      break;
    case 0:
      // The full toolkit prepares no custom source here.
      if (tools_library()) break;
      switch (init.custom_rain_source) {
        case 2:
        case 6:
          model.prepare_radar_rain_inputs(init.custom_rain_directory, work.whole_basin_folder,
                                          zones.custom_rain_zones, work.custom_rain_zone_cells,
                                          work.custom_rain_zone_numbers, 10, std::nullopt,
                                          init.rain_lag);
          break;
        case 4:
          model.prepare_station_rain_inputs(init.custom_rain_directory, work.whole_basin_folder,
                                            init.subbasin_map_header, init.rain_lag,
                                            clean_text(init.zph_rain_filename));
          break;
        case -1:
          write_list() << "No data selected for rain!";
          break;
        default:
          write_list() << "ERROR : this type of rain source is not made available in custom "
                          "data source!";
      }
      switch (init.custom_evaporation_source) {
        case 2:
        case 6:
          model.prepare_radar_rain_inputs(init.evaporation_directory, work.whole_basin_folder,
                                          zones.custom_evaporation_zones,
                                          work.evaporation_zone_cells,
                                          work.evaporation_zone_numbers, 20,
                                          init.evaporation_method, init.evaporation_lag);
          break;
        case -1:
          write_list() << "No data selected for evap!";
          break;
        default:
          write_list() << "ERROR : this type of evap source is not made available in custom "
                          "data source!";
      }
      break;
    default:
      break;
  }
}

void prepare_sub_basin_access(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init,
                              INPUT_WORK& work) {
  DISTRIBUTED_INPUT_ZONES& zones = input_zones();
  const bool prepared = model.whole_basin_preprocessing != 0;
  if (model.source_type == 4) {
    model.prepare_sub_basin_rain_access(init.zph_rain_directory, work.whole_basin_folder, 4,
                                        clean_text(init.zph_rain_filename));
    return;
  }
  if (model.source_type != 0) {
    if (!prepared)
      read_geometry(work, "Rain_basin_geom.vec", zones.basin_rain_zones, work.rain_zone_numbers);
    model.prepare_sub_basin_rain_and_evaporation_access(
        work.whole_basin_folder, held(zones.basin_rain_zones), work.rain_zone_numbers,
        model.source_type);
    return;
  }
  write_list() << "WARNING ! This custom source has not been validated yet! Use it at your own "
                  "risk !";
  // The full toolkit has no choice of custom sources: the geometries of the whole basin serve.
  if (tools_library()) {
    if (!prepared)
      read_geometry(work, "Rain_basin_geom.vec", zones.custom_rain_zones,
                    work.custom_rain_zone_numbers);
    model.prepare_sub_basin_rain_and_evaporation_access(
        work.whole_basin_folder, held(zones.custom_rain_zones), work.custom_rain_zone_numbers, 10);
    if (!prepared)
      read_geometry(work, "Evap_basin_geom.vec", zones.custom_evaporation_zones,
                    work.evaporation_zone_numbers);
    model.prepare_sub_basin_rain_and_evaporation_access(
        work.whole_basin_folder, held(zones.custom_evaporation_zones),
        work.evaporation_zone_numbers, 20);
    return;
  }
  if (init.custom_rain_source == 4) {
    model.prepare_sub_basin_rain_access(init.custom_rain_directory, work.whole_basin_folder, 10,
                                        clean_text(init.zph_rain_filename));
  } else if (init.custom_rain_source != -1) {
    if (!prepared)
      read_geometry(work, "Rain_basin_geom.vec", zones.custom_rain_zones,
                    work.custom_rain_zone_numbers);
    model.prepare_sub_basin_rain_and_evaporation_access(
        work.whole_basin_folder, held(zones.custom_rain_zones), work.custom_rain_zone_numbers, 10);
  }
  if (init.custom_evaporation_source == 4) {
    write_list() << "WARNING : This option is probably not working as expected. Use it at your "
                    "own risk!!!";
    model.prepare_sub_basin_rain_access(init.evaporation_directory, work.whole_basin_folder, 20);
  } else if (init.custom_evaporation_source != -1) {
    if (!prepared)
      read_geometry(work, "Evap_basin_geom.vec", zones.custom_evaporation_zones,
                    work.evaporation_zone_numbers);
    model.prepare_sub_basin_rain_and_evaporation_access(
        work.whole_basin_folder, held(zones.custom_evaporation_zones),
        work.evaporation_zone_numbers, 20);
  }
}

std::string file_bytes(const std::string& name) {
  std::string bytes;
  read_whole_file(name, bytes);  // a file that cannot be read gives no bytes
  return bytes;
}

std::string date_at(int64_t seconds) {
  DATE_TIME d;
  d.seconds_since_1970 = seconds;
  d.compute_date_of_seconds();
  return d.format_date(true);
}

// The steps from `first` to `last` (seconds, every `step`) that a file lacks.
std::string missing_steps(int64_t first, int64_t last, int64_t step) {
  const int64_t count = step > 0 ? (last - first) / step + 1 : 1;
  return "the " + std::to_string(count) + " steps from " + date_at(first) + " to " +
         date_at(last) + " are missing";
}

DATED_SERIES read_lumped_file(const std::string& name, int64_t step) {
  DATED_SERIES series;
  const std::string bytes = file_bytes(name);
  if (bytes.empty()) {
    stop_with_lines({"ERROR: the lumped input file " + name + " is empty"}, input_error_status);
  }
  if (!read_dated_series_stream(bytes, series)) {
    stop_with_lines({"ERROR: the lumped input file " + name +
                     " holds fewer records than its header counts"},
                    input_error_status);
  }
  // Records one step apart: a file on another step would put its values on the wrong dates.
  for (size_t k = 1; k < series.dates.size() && step > 0; ++k) {
    const int64_t gap = series.dates[k].seconds_since_1970 - series.dates[k - 1].seconds_since_1970;
    if (gap == step) continue;
    stop_with_lines({"ERROR: the lumped input file " + name + " holds records " +
                     std::to_string(gap) + " s apart from " + date_at(series.dates[k - 1].seconds_since_1970) +
                     ", not the " + std::to_string(step) + " s of the simulation step"},
                    input_error_status);
  }
  return series;
}

}  // namespace

void read_lumped_inputs(HYDRO_MODEL& sub) {
  const std::string base = clean_text(sub.simulation_path);
  const std::string rain_name = base + "_lumped_rain.dat";
  const std::string evaporation_name = base + "_lumped_evap.dat";
  if (!file_exists(rain_name) || !file_exists(evaporation_name)) {
    stop_with_lines({"Error: the rain or/and the Evapotranspiration file(s) is/are not present! "
                     "Please execute the preprocessing!"},
                    input_error_status);
  }
  const double steps =
      static_cast<double>(sub.simulation_end - sub.simulation_start) / sub.time_step + 1.0;
  // The sub-basin's count of steps, as the writer of these files sets it: its outputs and
  // saved variables have one row per step.
  sub.nb_time_steps = static_cast<int32_t>(std::trunc(steps));
  const int32_t n = std::max(sub.nb_time_steps, 0);
  sub.lumped_rain = Array1<double>(n);
  sub.lumped_evaporation = Array1<double>(n);
  sub.lumped_rain.fill(0.0);
  sub.lumped_evaporation.fill(0.0);
  const auto step_seconds = static_cast<int64_t>(std::trunc(sub.time_step));
  const DATED_SERIES rain = read_lumped_file(rain_name, step_seconds);
  const DATED_SERIES evaporation = read_lumped_file(evaporation_name, step_seconds);
  if (rain.record_count < 1 || evaporation.record_count < 1) {
    stop_with_lines({"ERROR: the lumped input files " + rain_name + " and " + evaporation_name +
                     " must hold at least one record"},
                    input_error_status);
  }
  // Each file is read from its own record of the start: files that an earlier run wrote over
  // a longer window begin before it, and need not all begin at one date.
  const auto first_record = [&](const DATED_SERIES& series, const std::string& name) -> int64_t {
    if (series.dates[0].seconds_since_1970 == sub.simulation_start) return 1;
    DATE_TIME start;
    start.seconds_since_1970 = sub.simulation_start;
    start.compute_date_of_seconds();
    const int64_t s = count_steps_between_dates(series.dates[0], start,
                                                static_cast<int32_t>(std::trunc(sub.time_step)));
    // A first record after the start, or less than one step before it, gives no record of the
    // start: the file does not cover the window.
    if (s <= 1) {
      const int64_t begins = series.dates[0].seconds_since_1970;
      stop_with_lines({"ERROR: the lumped input file " + name +
                           " does not begin at or whole steps before the start of the "
                           "simulation: " +
                           missing_steps(sub.simulation_start,
                                         std::min(begins - step_seconds, sub.simulation_end),
                                         step_seconds)},
                      input_error_status);
    }
    return s;
  };
  // The steps of the window after the last record of a file read from record s.
  const auto first_missing = [&](int32_t records, int64_t s) {
    return sub.simulation_start + (records - s + 1) * step_seconds;
  };
  const int64_t s = first_record(rain, rain_name);
  const int64_t s_evaporation = first_record(evaporation, evaporation_name);
  const int64_t t_end = s_evaporation + n - 1;
  if (t_end > evaporation.record_count) {
    write_list() << "ERROR: the simulation time interval does not coincide with rain or evap "
                    "data read in .dat files!";
    write_list() << "t_end =" << static_cast<int32_t>(t_end);
    write_list() << "nb_records =" << evaporation.record_count;
    write_list() << "ERROR: in " + evaporation_name + " " +
                        missing_steps(first_missing(evaporation.record_count, s_evaporation),
                                      sub.simulation_start + (n - 1) * step_seconds,
                                      step_seconds);
    throw ProcessStop("nb_records =", input_error_status);
  }
  if (s + n - 1 > rain.record_count) {
    stop_with_lines({"ERROR: the lumped rain file " + rain_name +
                         " ends before the simulation window: " +
                         missing_steps(first_missing(rain.record_count, s),
                                       sub.simulation_start + (n - 1) * step_seconds,
                                       step_seconds)},
                    input_error_status);
  }
  for (int32_t i = 1; i <= n; ++i) {
    sub.lumped_rain(i) = rain.values[static_cast<size_t>(s - 1 + i - 1)];
    sub.lumped_evaporation(i) = evaporation.values[static_cast<size_t>(s_evaporation - 1 + i - 1)];
  }
  if (sub.model_code != 4) return;
  const std::string net_name = base + "_net_trans_rain.dat";
  const std::string effective_name = base + "_effective_rain.dat";
  if (!file_exists(net_name) || !file_exists(effective_name)) {
    stop_with_lines({"Error: the rain transmitted or/and the effective rain file(s) is/are not "
                     "present! Please execute the preprocessing with VHMmodif!"},
                    input_error_status);
  }
  const DATED_SERIES net = read_lumped_file(net_name, step_seconds);
  const DATED_SERIES effective = read_lumped_file(effective_name, step_seconds);
  if (net.record_count < 1 || effective.record_count < 1) {
    stop_with_lines({"ERROR: the lumped input files " + net_name + " and " + effective_name +
                     " must hold at least one record"},
                    input_error_status);
  }
  const int64_t s_net = first_record(net, net_name);
  const int64_t s_effective = first_record(effective, effective_name);
  if (s_net + n - 1 > net.record_count || s_effective + n - 1 > effective.record_count) {
    stop_with_lines({"ERROR: the files " + net_name + " and " + effective_name +
                     " hold fewer records than the simulation window"},
                    input_error_status);
  }
  sub.net_transmitted_rain = Array1<double>(n);
  sub.effective_rain = Array1<double>(n);
  for (int32_t i = 1; i <= n; ++i) {
    sub.net_transmitted_rain(i) =
        net.values[static_cast<size_t>(s_net - 1 + i - 1)] / sub.cell_measure;
    sub.effective_rain(i) = effective.values[static_cast<size_t>(s_effective - 1 + i - 1)];
  }
}

void prepare_meteorological_inputs(DISTRIBUTED_HYDRO_MODEL& model,
                                   DISTRIBUTED_INITIALISATION& init) {
  INPUT_WORK work;
  work.whole_basin_folder = join_path(model.directory, "Whole_basin");
  std::string folder = work.whole_basin_folder;
  make_folder_tree(folder, true);
  work.rain_zone_numbers.init_list_of_integer();
  work.custom_rain_zone_numbers.init_list_of_integer();
  work.evaporation_zone_numbers.init_list_of_integer();
  if (model.whole_basin_preprocessing != 0) prepare_whole_basin(model, init, work);
  if (model.subbasin_preprocessing != 0) prepare_sub_basin_access(model, init, work);
}

void create_output_tables(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  (void)init;
  model.active_output_pointers = Array2<double*>();
  model.outflows = Array3<double>();
  const std::span<const int32_t> codes = bound_output_codes(model.hydrological_model_type);
  if (codes.empty()) return;
  const auto n = static_cast<int32_t>(codes.size());
  const int32_t active = std::max(model.nb_computed_subbasins(), 0);
  model.active_output_pointers = Array2<double*>(active, n);
  model.active_output_pointers.fill(nullptr);
  model.outflows = Array3<double>(std::max(model.time_step_count, 0), n, active);
  model.outflows.fill(0.0);
}

void read_subbasin_inputs(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  (void)init;
  if (model.lumped_input != 0) {
    model.write_lumped_inputs_distributed_hydro_model();
    return;
  }
  if (model.hydrological_model_type == 3 || model.hydrological_model_type == 7) {
    model.prepare_distributed_simulation_distributed_hydro_model();
    return;
  }
  const std::string header =
      clean_text(join_path(join_path(model.directory, "Characteristic_maps"), "unit_hydro.hdr"));
  for (int32_t k = 1; k <= model.nb_subbasins; ++k) {
    HYDRO_MODEL* sub = nullptr;
    associate_hydro_model_pointer(model.subbasin_models(k).get(), sub);
    if (sub == nullptr) continue;
    read_lumped_inputs(*sub);
    if (file_exists(header)) {
      DYNAMIC_LIST_OF_GROUP p;
      p.init_parameter_groups();
      p.read_parameters_from_file(header);
      p.get_double_parameter("Areas of influence", "My UH Header", sub->subbasin_area);
      // The sub-basin's flows are its inputs divided by this area.
      const double area = sub->subbasin_area;
      if (p.find_parameter("Areas of influence", "My UH Header") > 0 &&
          !(area > 0.0 && std::isfinite(area))) {
        stop_with_lines({"ERROR: " + header + ": the area of the sub-basin " + std::to_string(k) +
                         " (key \"Areas of influence\" of group \"My UH Header\") is " +
                         double_to_text(area) + ", not a positive area"},
                        input_error_status);
      }
    } else {
      // Without the model's header (the basin's preprocessing writes none when it splits the
      // basin) the area is that of the sub-basin's cells in its extent, as the lumped inputs
      // count them, rather than a 0 that the area-weighted inputs would divide by.
      const std::string extent = clean_text(sub->simulation_path) + ".subbasin_extent";
      if (file_exists(extent)) {
        mark_subbasin_cells(*sub, false);
        write_list() << "WARNING : " + header + " is missing: the area of the sub-basin " +
                            std::to_string(k) + " is that of its cells in " + extent;
      } else {
        write_list() << "WARNING : " + header + " is missing: the area of the sub-basin " +
                            std::to_string(k) + " stays as it is";
      }
    }
  }
}

void write_input_matrices_phase(DISTRIBUTED_HYDRO_MODEL& model,
                                const DISTRIBUTED_INITIALISATION& init) {
  if (init.save_input_matrices == 1) model.write_input_matrices_distributed_hydro_model();
}

void initialise_subbasin_models(DISTRIBUTED_HYDRO_MODEL& model) {
  const int32_t n = model.nb_subbasins;
  for (int32_t k = 1; k <= n; ++k) {
    if (HYDRO_MODEL* sub = model.subbasin_model(k)) sub->init_subbasin_hydro_model();
  }
}

void finish_initialisation(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  const int32_t active = std::max(model.nb_computed_subbasins(), 0);
  model.subbasin_time_delays = Array1<double>(std::max(model.nb_subbasins, 0));
  if (tools_library()) {
    // The full toolkit lists no parameters here; the types whose sub-basins look up their
    // time delays at their outlets get them from the interior points of the main file.
    const int32_t type = model.hydrological_model_type;
    if (type == 4 || type == 5 || type == 7 || type == 8) {
      const DYNAMIC_LIST_OF_VERTEX& vertices = init.interior_point_vertices;
      Array1<std::array<double, 2>> points;
      if (vertices.count > 0) {
        points = Array1<std::array<double, 2>>(vertices.count);
        for (int32_t k = 1; k <= vertices.count; ++k) {
          points(k) = {vertices.vertex(k).x, vertices.vertex(k).y};
        }
      } else if (init.parameters != nullptr && init.interior_point_count >= 1) {
        // No basin delimited in this run (its maps are an earlier run's): the points are the
        // main file's "Interior point" groups, which that run numbered the sub-basins by.
        points = Array1<std::array<double, 2>>(init.interior_point_count);
        for (int32_t k = 1; k <= init.interior_point_count; ++k) {
          const std::string group = "Interior point " + std::to_string(k);
          points(k) = {0.0, 0.0};
          init.parameters->get_double_parameter("X", group, points(k)[0]);
          init.parameters->get_double_parameter("Y", group, points(k)[1]);
        }
      }
      model.save_outlet_coordinates_distributed_hydro_model(points, init.outlet_x, init.outlet_y);
    }
  } else {
    model.nb_parameters_by_subbasin = Array1<int32_t>(active);
    Array1<int32_t> identifiers;
    int32_t rows = 0, columns = 0;
    model.list_parameters_distributed_hydro_model(identifiers, rows, columns, 0);
  }
  const std::span<const int32_t> codes = bound_output_codes(model.hydrological_model_type);
  for (int32_t i = 1; i <= std::min<int32_t>(active, model.active_output_pointers.size(1)); ++i) {
    HYDRO_MODEL* sub = model.subbasin_model(model.computation_order.values(i));
    if (sub == nullptr) continue;
    for (int32_t m = 1; m <= static_cast<int32_t>(codes.size()); ++m) {
      sub->get_outflow_pointer_hydro_model(model.active_output_pointers(i, m),
                                           codes[static_cast<size_t>(m - 1)]);
    }
  }
  model.whole_basin_preprocessing = 0;
  model.subbasin_preprocessing = 0;
  model.cropping_topo = 0;
  model.lumped_input = 0;
  model.delimiting_subbasin = 0;
  init.parameters = nullptr;
}

}  // namespace nolt
