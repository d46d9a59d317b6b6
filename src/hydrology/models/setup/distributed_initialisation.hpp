#pragma once
// The initialisation of the distributed model from its directory, phase by phase. Every phase
// works on the model and on one record of working values that lives as long as the
// initialisation runs; the record also holds the parameter set that the typed reads use.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/dates/date_time.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/vertex/vertex.hpp"
#include "hydrology/basin/nodes/basin_nodes.hpp"
#include "hydrology/stations/stations.hpp"

namespace nolt {

class DISTRIBUTED_HYDRO_MODEL;
class HYDRO_MODEL;

// Exit status of the stops on a working or station directory that does not resolve.
inline constexpr int distributed_initialisation_path_status = 128;

struct DISTRIBUTED_INITIALISATION {
  // The parameter set every read of the initialisation uses: the default set in phase 4, the
  // main set from phase 5 on; null outside the initialisation.
  DYNAMIC_LIST_OF_GROUP* parameters = nullptr;

  STATIONS measuring_stations;
  std::string station_directory;
  std::string station_filename;
  int32_t stations_to_read = 0;
  int32_t outlet_station_code = -1;
  std::string outlet_station_name;
  std::string outlet_river_name;
  double outlet_x = 0.0;  // metres
  double outlet_y = 0.0;
  int32_t temporal_scheme = 1;

  // The fallback values, first from the default file (phase 4), read again from the main file
  // by the later phases so that a key that the main file lacks keeps its default.
  int8_t runoff_speed_method = 0;
  int32_t runoff_time_step = 0;  // seconds
  std::string landuse_directory;
  double crop_x_min = 0.0;
  double crop_x_max = 0.0;
  double crop_y_min = 0.0;
  double crop_y_max = 0.0;
  int32_t interior_point_count = 0;
  int32_t compute_all_interior_points = 1;
  std::string qdf_directory;
  std::string qdf_pluvio_filename;
  std::string qdf_matching_filename;
  int32_t qdf_return_period = 25;
  double qdf_symmetry_coefficient = 0.5;
  int32_t qdf_value = 1;
  double qdf_max_time = 86400.0;  // seconds
  std::string netcdf_directory;
  std::string netcdf_first_filename;
  std::string netcdf_generic_filename;
  std::string zph_rain_directory;
  std::string tkv_rain_directory;
  std::string topography_directory;
  std::string topography_filename;

  // The time window, the input sources and their groups (phase 11).
  int32_t custom_rain_source = -1;
  int32_t custom_evaporation_source = -1;
  std::string forced_exchanges_directory;
  std::string forced_exchanges_filename;
  int8_t manual_exchange_properties = 0;
  int32_t save_input_matrices = 0;
  std::string custom_rain_directory;
  std::string evaporation_directory;
  int32_t evaporation_lag = 0;  // seconds
  int32_t evaporation_method = 2;
  double evaporation_relative_position = 0.0;
  // The rain group in effect: its time shift (s) and where in a step its value is taken.
  int32_t rain_lag = 0;
  // The gauge balance file of "ZPH Rain", which NoltDll names in its "Filename".
  std::string zph_rain_filename = "Bilan_Phor.txt";
  double rain_relative_position = 0.0;

  // The interior points (phase 12): one vertex per point read, or per station kept; the
  // storage holds the vertices that the list refers to.
  std::deque<VERTEX> interior_point_storage;
  DYNAMIC_LIST_OF_VERTEX interior_point_vertices;
  // The located points in group (or station) order, then the outlet node; beside each entry
  // the number that "_sorted_interior_points.txt" gives it: its "Interior point" group, its
  // position for the stations and the outlet.
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN interior_nodes;
  Array1<int32_t> interior_point_numbers;
  int32_t interior_node_count = 0;
  // Entry r: the position in interior_nodes of the r-th lowest node.
  Array1<int32_t> sorted_interior_order;
  std::unique_ptr<NOLT_REAL_2D> subbasin_number_grid;
  std::unique_ptr<NOLT_REAL_2D> subbasin_code_grid;
  // The grid of the sub-basin map (phase 13), for the meteorological inputs.
  HEADER_NOLT_ARRAY subbasin_map_header;
};

// A rain group's time shift (s), step (s) and position inside a step, as phase 11 reads them.
struct RAIN_GROUP_SETTINGS {
  int32_t lag = 0;
  int32_t time_step = 0;
  double relative_position = 0.0;
};

// A date text YYYYMMDD-HHMMSS read at its fixed positions: a field of blanks (or past the end
// of the text) is 0, the ninth character and those after the fifteenth are not read. A field
// that is not a decimal integer stops the process with the key, where it was read (" in the
// group "G" of F") and the text.
DATE_TIME read_date_text(std::string_view text, std::string_view key, std::string_view where = {});

// Writes the lines on the console, then ends the process with the status; the last line is the
// stop's message.
[[noreturn]] void stop_with_lines(std::initializer_list<std::string_view> lines, int status = 1);

// The phases, in the order in which init_distributed_hydro_model runs them.
void log_initialisation_entry(DISTRIBUTED_HYDRO_MODEL& model);               // 1
void resolve_working_directory(DISTRIBUTED_HYDRO_MODEL& model);              // 2
void write_default_parameters_phase(DISTRIBUTED_HYDRO_MODEL& model);         // 3
void read_fallback_values(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init);  // 4
void read_main_parameter_file(DISTRIBUTED_HYDRO_MODEL& model,
                              DISTRIBUTED_INITIALISATION& init);             // 5
void read_measuring_stations(DISTRIBUTED_HYDRO_MODEL& model,
                             DISTRIBUTED_INITIALISATION& init);              // 6
void read_outlet(DISTRIBUTED_INITIALISATION& init);                          // 7
void read_topographical_mesh(DISTRIBUTED_HYDRO_MODEL& model,
                             DISTRIBUTED_INITIALISATION& init);              // 8
void read_model_type(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init);  // 9
void read_calculation_method(DISTRIBUTED_HYDRO_MODEL& model,
                             DISTRIBUTED_INITIALISATION& init);              // 10
void read_time_window_and_sources(DISTRIBUTED_HYDRO_MODEL& model,
                                  DISTRIBUTED_INITIALISATION& init);         // 11
// The drainage basin on the topography, the outlet on its rivers, the whole-basin sub-basin
// delimited and preprocessed and, semi distributed, the interior points sorted by elevation;
// nothing when delimiting_subbasin is 0.
void prepare_drainage_basin(DISTRIBUTED_HYDRO_MODEL& model,
                            DISTRIBUTED_INITIALISATION& init);               // 12

// The sub-basins delimited on the basin (when delimiting_subbasin is set) and their map files;
// then the sub-basin, travel-time and runoff-coefficient maps read, the model's grid and
// sub-basin count taken from the first, and the sub-basins' outlines written.
void delimit_subbasins_and_read_maps(DISTRIBUTED_HYDRO_MODEL& model,
                                     DISTRIBUTED_INITIALISATION& init);          // 13
// True when the lowest bit of quit_after_preprocessing is set: the maps released, the
// initialisation is to end here.
bool quit_after_preprocessing_phase(DISTRIBUTED_HYDRO_MODEL& model);             // 14
// One sub-basin model per sub-basin with its settings, folders, input updaters and the
// windows of the three maps over its extent; the active sub-basins read.
void create_subbasin_models(DISTRIBUTED_HYDRO_MODEL& model,
                            DISTRIBUTED_INITIALISATION& init);                   // 15

// The whole-basin folder, the whole basin's meteorological inputs by source (with
// whole_basin_preprocessing) and the sub-basins' access to them (with subbasin_preprocessing).
void prepare_meteorological_inputs(DISTRIBUTED_HYDRO_MODEL& model,
                                   DISTRIBUTED_INITIALISATION& init);             // 16
// The output holders and series of the active sub-basins, by the model type's outputs.
void create_output_tables(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init);  // 17
// The lumped inputs written, the distributed access prepared (types 3 and 7), or every
// sub-basin's lumped series and area read.
void read_subbasin_inputs(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init);  // 18
void write_input_matrices_phase(DISTRIBUTED_HYDRO_MODEL& model,
                                const DISTRIBUTED_INITIALISATION& init);          // 19
void initialise_subbasin_models(DISTRIBUTED_HYDRO_MODEL& model);                  // 20
// The run arrays, the parameter counts, the outputs bound; the one-shot switches cleared.
void finish_initialisation(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init);  // 21

// A sub-basin model's lumped rain and evaporation (and, type 4, net transmitted and effective
// rain) over its window from its "_lumped_*.dat" files. Missing files, files shorter than their
// header, and records that do not cover the window stop with status 128.
void read_lumped_inputs(HYDRO_MODEL& sub);

// "_sorted_interior_points.txt": per sorted rank, the number of the interior node of that rank.
void write_sorted_interior_points(const DISTRIBUTED_HYDRO_MODEL& model,
                                  const DISTRIBUTED_INITIALISATION& init);

// The steps of phase 12, in their order.
// The topography file to copy: the standard file of the space step first, then "Filename".
std::string select_topography_path(const DISTRIBUTED_HYDRO_MODEL& model,
                                   const DISTRIBUTED_INITIALISATION& init);
// The topography, whole (cropping_topo 0) or cropped (1), as the basin's ".b" file.
void copy_topography(DISTRIBUTED_HYDRO_MODEL& model, const DISTRIBUTED_INITIALISATION& init,
                     std::string_view path);
// Positions 1..count of the nodes by ascending elevation; of equal elevations, a node lying
// on the downstream path of another comes before it.
Array1<int32_t> sort_interior_nodes_by_elevation(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& nodes,
                                                 int32_t count);
// The interior nodes, the outlet among them, sorted by elevation; the two sub-basin grids and
// "_sorted_interior_points.txt".
void locate_interior_points(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init);

}  // namespace nolt
