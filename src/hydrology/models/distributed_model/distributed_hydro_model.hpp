#pragma once
// DISTRIBUTED_HYDRO_MODEL: the whole-basin hydrological model. It owns one sub-basin model per
// sub-basin of the drainage basin and answers the shared model operations for the basin as a
// whole: the time step computes the sub-basins of `computation_order` one after the other and
// stores their outflow components; initial conditions, clearing of results and lumped inputs
// go over every sub-basin by number; exchanged values, model outputs and closing of results
// over the computed ones in their order. The basin is one exchange point; module parameters
// travel as a column-major matrix with one row per computed sub-basin.
//
// Model types and outflow components kept: 1 linear reservoir (1), 2 VHM (3), 3 unit
// hydrograph (1), 4 VHMmodif (3), 5 VHMmodif2 (3), 6 GR4 (3), 7 two layers distributed/lumped
// (2), 8 two layers distributed UH (2), 9 to 12 (1).

#include <array>
#include <cstdint>
#include <string>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/dates/date_time.hpp"
#include "core/dates/intervals.hpp"
#include "core/params/generic_parameters.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "mesh/regular/regular_meshes.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// The output codes that bind the outputs of a sub-basin model of the type, one per output
// kept per sub-basin (none for a type without outputs to bind).
std::span<const int32_t> output_codes_of_model_type(int32_t type);

class DISTRIBUTED_HYDRO_MODEL : public MESH_2D {
 public:
  // The host's model-outputs function: it receives the first element of an n x 2 column-major
  // array whose column 1 holds the times, and fills column 2.
  using MODEL_OUTPUTS_CALLBACK = void (*)(double* outputs);
  // The host's function that a launcher calls after each run of this model, with
  // `callback_argument` (the C calling convention: one 32-bit integer by value).
  using FIRST_HOST_CALLBACK = void (*)(int32_t argument);

  DISTRIBUTED_HYDRO_MODEL() = default;
  // finalize_distributed_hydro_model.
  ~DISTRIBUTED_HYDRO_MODEL() override;
  // The release: says so on the console, frees the basin's maps, then its sub-basin models in
  // sorted order (each with its own release), its output tables and time delays, drops its
  // links and host callbacks and closes its simulation log. It may run any number of times.
  void destroy_distributed_hydro_model();

  // ---- Shared operations, in table order ----
  // Building the model from its main parameter file belongs to the hydrological set-up.
  void initialise_model() override;
  void impose_model_parameters() override { impose_model_parameters_distributed_hydro_model(); }
  // One step of all sub-basins, the same as the time loop's step.
  void compute_model() override { compute_time_step_distributed_hydro_model(); }
  void compute_one_time_step() override { compute_time_step_distributed_hydro_model(); }
  void prepare_simulation_start() override { set_initial_conditions_distributed_hydro_model(); }
  void start_computation() override { start_computation_distributed_hydro_model(); }
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                           EXCHANGE_LIST_OF_VERTEX& points,
                           std::array<int32_t, 2>& result) override;
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* values, int32_t& nrow, int32_t& ncol,
                               int32_t pass_through) override;
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* values, int32_t& nrow, int32_t& ncol,
                                int32_t pass_through) override;
  // list_parameters_distributed_hydro_model, over all the sub-basins or one.
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override;
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count, int32_t selector) override;
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double z) override;
  INFILTRATION_ZONE* get_infiltration_zone(int32_t) override {
    return get_infiltration_zone_distributed_hydro_model();
  }
  HEADER_NOLT_ARRAY get_mesh_header() override { return get_mesh_header_distributed_hydro_model(); }
  Array2<double> get_model_outputs() override {
    return get_model_outputs_distributed_hydro_model();
  }
  void close_results() override { close_results_distributed_hydro_model(); }
  // 55, 56. The default writer of the main parameter file; the initialisation reads the file.
  void set_default_parameters() override { write_default_main_model_parameters(); }
  void read_simulation_parameters() override { read_parameters_distributed_hydro_model(); }

  // ---- The model's operations ----
  // The initialisation from "Main_model.param" and the basin's files, phase by phase (the
  // phases in hydrology/models/setup).
  void init_distributed_hydro_model();
  // The model settings of the main parameter file to their defaults, every group and key of
  // the file with its default into default_parameters, written as "Main_model.param.default"
  // in the model's directory; then the drainage basin under "Characteristic_maps" (the folder
  // made) writes its own default file.
  void write_default_main_model_parameters();
  void read_parameters_distributed_hydro_model() {}
  void impose_model_parameters_distributed_hydro_model() {}
  // The computed sub-basins in order, each at the model's step and time; their outflow
  // components stored at the current step.
  void compute_time_step_distributed_hydro_model();
  // write_input_all_time_steps_hydro_model of every sub-basin by number.
  void write_input_matrices_distributed_hydro_model();
  // write_lumped_inputs_hydro_model of every sub-basin by number.
  void write_lumped_inputs_distributed_hydro_model();
  void set_initial_conditions_distributed_hydro_model();
  void start_computation_distributed_hydro_model() {}
  // One exchange vertex at (0, 0, 0).
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_distributed_hydro_model();
  // Appends an exchange list with the type's number of values per computed sub-basin.
  void make_exchange_lists_distributed_hydro_model(int32_t exchange_type, int32_t second,
                                                   EXCHANGE_LIST_OF_VERTEX& points,
                                                   std::array<int32_t, 2>& result);
  // Row i of the nrow x ncol matrix to or from the i-th computed sub-basin; types 7 (and 5
  // with 5 or 16 columns) widen each row by a trailing recompute flag (1.0 on put).
  void get_exchange_values_distributed_hydro_model(double* values, int32_t nrow, int32_t ncol,
                                                   int32_t pass_through);
  void put_exchange_values_distributed_hydro_model(const double* values, int32_t nrow, int32_t ncol,
                                                   int32_t pass_through);
  // The calibration columns of the computed sub-basins one after the other, in computing
  // order, each sub-basin's count kept in nb_parameters_by_subbasin; with a selector other
  // than 0 the columns of every sub-basin but that number hold the identifier 0. rows is the
  // last sub-basin's.
  void list_parameters_distributed_hydro_model(Array1<int32_t>& identifiers, int32_t& rows,
                                               int32_t& n, int32_t selector = 0);
  // Row 1 of a rows x n matrix from, or back to, the sub-basins' columns.
  void get_parameter_values_distributed_hydro_model(double* values, int32_t rows, int32_t n,
                                                    int32_t context = 0);
  void set_parameter_values_distributed_hydro_model(const double* values, int32_t rows,
                                                    int32_t n, int32_t context = 0);
  // The same two under the names the sub-basins' calibration gives them.
  void get_parameters_column_distributed_hydro_model(double* values, int32_t rows, int32_t n,
                                                     int32_t context = 0) {
    get_parameter_values_distributed_hydro_model(values, rows, n, context);
  }
  void set_parameters_from_column_distributed_hydro_model(const double* values, int32_t rows,
                                                          int32_t n, int32_t context = 0) {
    set_parameter_values_distributed_hydro_model(values, rows, n, context);
  }
  // n x 2: the times and the type's combination of the last computed sub-basin's components
  // (zeros for types 1, 3 and 8 and without computed sub-basin), or what the callback gives.
  Array2<double> get_model_outputs_distributed_hydro_model();
  // The basin has no infiltration zone, no mesh header of its own (every field at its
  // default) and offers no output reference: the caller's reference is left as it was.
  INFILTRATION_ZONE* get_infiltration_zone_distributed_hydro_model() { return nullptr; }
  // The five routing values of sub-basin `subbasin` (Froude min and max of the river and of
  // the basin, reference discharge): the values of its columns whose identifiers are 101 to
  // 105, from `matrix` (row 1 of a 1 x n column) when given, else from the sub-basin's current
  // parameters. A value whose identifier the sub-basin does not list keeps what it held.
  void get_froude_parameters_distributed_hydro_model(std::array<std::optional<double>, 5>& values,
                                                     int32_t subbasin,
                                                     const double* matrix = nullptr);
  HEADER_NOLT_ARRAY get_mesh_header_distributed_hydro_model() { return HEADER_NOLT_ARRAY{}; }
  double* get_value_pointer_distributed_hydro_model(int32_t kind, std::optional<int32_t> i,
                                                    std::optional<int32_t> j, double x, double y,
                                                    double z) {
    return get_value_pointer_by_kind(kind, i, j, x, y, z);
  }
  double* get_outflow_pointer_distributed_hydro_model(int32_t kind, std::optional<int32_t> i,
                                                      std::optional<int32_t> j, double x, double y,
                                                      double z) {
    return get_value_pointer_distributed_hydro_model(kind, i, j, x, y, z);
  }
  void close_results_distributed_hydro_model();
  // Every computed sub-basin writes its result files: the close of the results.
  void write_results_distributed_hydro_model() { close_results_distributed_hydro_model(); }
  void clear_results_distributed_hydro_model(std::optional<int32_t> first_step = std::nullopt);
  // Rewrites B".subbasin_time" of every computed sub-basin whose recompute flag (column k + 1
  // of its kind-(k + 1) row) is exactly 1.0 from the basin's travel-time map, then clears it.
  void write_sub_basin_time_arrays(int32_t k, Array2<double>& v);
  // Tables of the travel times at the control points over the Froude numbers and the
  // reference discharge of the first sub-basin.
  void sweep_froude_parameters();
  // The computed sub-basins: 1 .. n for compute_all 1, else the file's lines (see the .cpp).
  void read_sorted_interior_points(DYNAMIC_LIST_OF_GROUP& parameter_set, int32_t compute_all);
  // The outlet of every sub-basin: the basin outlet for sorted number 1, else interior point p.
  void save_outlet_coordinates_distributed_hydro_model(const Array1<std::array<double, 2>>& points,
                                                       double outlet_x, double outlet_y);
  // prepare_input_access_hydro_model of every sub-basin model in sorted order.
  void prepare_distributed_simulation_distributed_hydro_model();
  // The travel time at the cell of each sub-basin's outlet, from the given map or from the
  // basin nodes' travel times.
  void compute_time_delays_distributed_hydro_model(Array1<double>& delays,
                                                   const NOLT_REAL_2D* map = nullptr);

  // ---- Meteorological inputs ----
  // The gauge balance file of the data folder ("Bilan_Phor.txt" unless named) becomes the
  // gauge scenario tables, one zone file per gauge scenario and one rain series per gauge used,
  // in the common folder. The cropping header is the model's cropping window; the lag (s) is
  // subtracted from the record times.
  void prepare_station_rain_inputs(std::string_view data_folder, std::string_view common_folder,
                                   const HEADER_NOLT_ARRAY& cropping_header, int32_t lag = 0,
                                   std::string_view balance_file = "Bilan_Phor.txt");
  // The zones of every gauge scenario id: a rectangle, a bisector split or Voronoi cells.
  void write_gauge_scenario_zones(std::string_view data_folder, std::string_view common_folder,
                                  const HEADER_NOLT_ARRAY& cropping_header,
                                  std::span<const int32_t> codes, std::span<const int64_t> ids);
  // Per sub-basin and gauge scenario, the scenario's zones touching the sub-basin: its
  // geometry and its rain access file.
  void prepare_sub_basin_rain_access(std::string_view data_folder, std::string_view common_folder,
                                     int32_t kind = 10,
                                     std::string_view balance_file = "Bilan_Phor.txt");
  // Per sub-basin, the zones of a fixed input set touching it, labelled by the label list:
  // its geometry and its rain and/or evaporation access files (kind 10 rain, 20 evaporation,
  // any other both).
  void prepare_sub_basin_rain_and_evaporation_access(std::string_view common_folder,
                                                     ZONES& input_zones,
                                                     const DYNAMIC_LIST_OF_INTEGER& labels,
                                                     int32_t kind = 10);
  // The zones of the source set whose outlines reach the basin grid, shared into a new basin
  // set, numbered by the source id list and written as "Rain_basin_geom.vec" (kind 20:
  // "Evap_basin_geom.vec"); with `remove` the kept zones' series files of the kind go.
  void write_basin_input_geometry(ZONES& source, std::string_view common_folder,
                                  std::unique_ptr<ZONES>& basin_zones, Array1<int32_t>& basin_ids,
                                  const DYNAMIC_LIST_OF_INTEGER& source_ids,
                                  std::optional<int32_t> kind = std::nullopt, bool remove = true);
  // A municipality design storm for every municipality zone reaching the basin.
  void prepare_design_rain_inputs(std::string_view municipality_folder,
                                  std::string_view qdf_file, std::string_view common_folder,
                                  std::string_view matching_file, double total_duration,
                                  double symmetry, int32_t value_kind, int32_t return_period,
                                  std::unique_ptr<ZONES>& basin_zones, Array1<int32_t>& basin_ids,
                                  DYNAMIC_LIST_OF_INTEGER& source_ids);
  // The weather-service cell files of the kept zones as rain and evaporation series.
  void prepare_national_grid_rain_inputs(std::string_view data_folder,
                                         std::string_view common_folder, const ZONES& basin_zones,
                                         const Array1<int32_t>& basin_ids, int32_t lag = 0);
  void prepare_national_grid_evaporation_inputs(std::string_view data_folder,
                                                std::string_view common_folder,
                                                const ZONES& basin_zones,
                                                const Array1<int32_t>& basin_ids,
                                                int32_t method = 2, int32_t lag = 0);
  // The weather service's grid shapefile as the input zones, then its rain and evaporation.
  void prepare_radar_grid_inputs(std::string_view data_folder, std::string_view common_folder,
                                 std::unique_ptr<ZONES>& basin_zones, Array1<int32_t>& basin_ids,
                                 DYNAMIC_LIST_OF_INTEGER& cell_ids,
                                 std::optional<int32_t> kind = std::nullopt, int32_t method = 2,
                                 int32_t lag = 0);
  // The grid inputs of a data folder for the initialisation: prepare_radar_grid_inputs with the
  // evaporation method 2 when none is given.
  void prepare_radar_rain_inputs(std::string_view data_folder, std::string_view common_folder,
                                 std::unique_ptr<ZONES>& basin_zones, Array1<int32_t>& basin_ids,
                                 DYNAMIC_LIST_OF_INTEGER& cell_ids, std::optional<int32_t> kind,
                                 std::optional<int32_t> method, int32_t lag) {
    prepare_radar_grid_inputs(data_folder, common_folder, basin_zones, basin_ids, cell_ids, kind,
                              method.value_or(2), lag);
  }
  // The yearly netCDF files of a climate model (generic name + year + ".nc"): one zone per grid
  // cell of the first file, the cells reaching the basin kept, and per kept cell a rain series
  // of "RU" depths as rates and a zero evaporation series on the same times. The first file
  // comes back as the path of the last yearly file read; columns and rows of the kept cells.
  void prepare_netcdf_rain_and_evaporation_inputs(std::string_view netcdf_folder,
                                                  std::string& first_file,
                                                  std::string_view generic_name,
                                                  std::string_view common_folder,
                                                  std::unique_ptr<ZONES>& basin_zones,
                                                  Array1<int32_t>& basin_ids,
                                                  DYNAMIC_LIST_OF_INTEGER& cell_ids,
                                                  Array1<int32_t>& columns, Array1<int32_t>& rows,
                                                  int32_t lag = 0);
  // Hourly evaporation series ("evap.hyeto" after the cell number) of the cells of a daily
  // temperature grid that reach the basin: the day's evapotranspiration from the minimum and
  // maximum temperatures, spread over the hours of daylight of the hourly radiation series
  // `radiation_file` of the data folder (the stem). The cell numbers come back in `cells`,
  // latitude fastest, with the number of latitudes as the list's row length.
  void prepare_gridded_evaporation_inputs(std::string_view grid_folder, std::string_view stem,
                                          std::string_view output_folder,
                                          std::string_view radiation_file,
                                          DYNAMIC_LIST_OF_INTEGER& cells, int32_t lag = 0);
  // The DEM file of the space step in the folder: true when it exists; the name is set for a
  // listed step only.
  bool find_topography_file(std::string_view folder, std::string& file_name) const;
  // The standard DEM file of the space step in the folder, for the initialisation's topography.
  bool select_topography_file(std::string_view folder, std::string& file_name) const {
    return find_topography_file(folder, file_name);
  }
  // Every simulation interval, step by step, the sub-basins reset between intervals.
  void run_distributed_hydro_model();
  // The codes of the activated internal variables of the computed sub-basins in computing order,
  // or of the one sub-basin of that number (`selector` other than 0): an allocated list. The
  // matrix has one row per stored step and one column per code of all computed sub-basins;
  // with a selector only that sub-basin's columns are written, from column 1 on, the others
  // hold 0. Unallocated when no sub-basin lists a code.
  void list_activated_variables_distributed_hydro_model(Array1<int32_t>& list,
                                                        std::optional<int32_t> selector = std::nullopt);
  void copy_activated_variables_distributed_hydro_model(Array2<double>& matrix,
                                                        std::optional<int32_t> selector = std::nullopt);
  // The same list, by the name the calibration exports know it.
  void count_activated_variables_distributed_hydro_model(
      Array1<int32_t>& list, std::optional<int32_t> selector = std::nullopt) {
    list_activated_variables_distributed_hydro_model(list, selector);
  }
  // The travel times of sub-basin k from the basin's time-delay map when its switch
  // (column(1, n)) is on; the switch cleared and the column set back.
  void update_subbasin_travel_times(int32_t n, int32_t k, double* column);

  // The name of the sorted interior points file: the full path followed by
  // "_sorted_interior_points.txt".
  std::string sorted_interior_points_file() const;
  HYDRO_MODEL* subbasin_model(int32_t s) const;
  // How many sub-basins are computed, and how many simulation intervals the run goes through:
  // the lengths of computation_order and simulation_intervals.
  int32_t nb_computed_subbasins() const { return computation_order.count; }
  int32_t nb_simulation_intervals() const { return simulation_intervals.count; }

  // ---- Fields ----
  int32_t time_step_count = 0;
  int32_t time_index = 0;        // 1-based step being computed, set by the run
  int64_t simulation_start = 0;  // seconds since 1970-01-01
  int64_t simulation_end = 0;
  Array1<std::unique_ptr<HYDRO_MODEL>> subbasin_models;  // by sub-basin number
  int32_t nb_subbasins = 0;
  DYNAMIC_LIST_OF_INTEGER computation_order;  // the computed sub-basins, in computing order
  int32_t hydrological_model_type = 0;
  Array2<double*> active_output_pointers;  // nsel x ncomp; into the sub-basin models
  Array3<double> outflows;          // time_step_count x ncomp x nsel
  MODEL_OUTPUTS_CALLBACK model_outputs_callback = nullptr;
  FIRST_HOST_CALLBACK first_host_callback = nullptr;  // empty unless a host installs one
  int32_t callback_argument = 0;  // what first_host_callback receives; nothing here sets it
  std::unique_ptr<NOLT_REAL_2D> subbasin_map;     // cells hold their sub-basin's number
  // The basin's time-delay map: seconds to the basin outlet, read from the drainage-basin map
  // path followed by ".time" when the run first needs it.
  std::unique_ptr<NOLT_REAL_2D> time_delay_map;
  // The base path of the drainage basin's files: the model's directory joined with
  // "Characteristic_maps" and "Drainage_basin"; the files add their suffix (".sub", ".time",
  // ".coeff", ...).
  std::string drainage_basin_base_path;
  std::unique_ptr<DRAINAGE_BASIN> drainage_basin;
  Array1<std::unique_ptr<SUB_BASIN>> basin_sub_basins;  // the drainage basin's sub-basins
  Array1<int32_t> nb_parameters_by_subbasin;  // by position of computation_order
  Array1<double> subbasin_time_delays;                  // seconds, by sub-basin number
  std::string characteristic_maps_directory;            // directory + "Characteristic_maps"
  // Settings of the main parameter file ("Main_model.param"), at their declared values until
  // the default writer or the initialisation sets them.
  double space_step = 0.0;               // metres, "Space step"
  int32_t spatial_distribution = 0;      // 1 lumped, 2 semi distributed, 3 fully distributed
  int32_t hydraulic_model_type = 0;      // 1 temporal shift
  int32_t whole_basin_preprocessing = 0;  // the switches of "Preprocessing", 1 on
  int32_t subbasin_preprocessing = 0;
  int32_t cropping_topo = 0;  // 0 all data, 1 to crop, 2 read from an existing file
  int32_t delimiting_subbasin = 0;
  int32_t lumped_input = 0;
  int32_t quit_after_preprocessing = 0;
  int32_t source_type = 0;  // 0 custom, 1 netCDF, 2 TKV, 3 QDF municipality, 4 ZPH
  int32_t atmospheric_time_step = 0;  // seconds, of the input data
  int32_t rain_time_step = 0;
  int32_t evaporation_time_step = 0;
  DATE_TIME start_date;  // the global simulation window
  DATE_TIME end_date;
  DYNAMIC_LIST_OF_INTERVALS simulation_intervals;  // inside the window, sorted by begin
  DYNAMIC_LIST_OF_GROUP default_parameters;  // every key of the main file with its default
  DYNAMIC_LIST_OF_GROUP main_parameters;     // "Main_model.param" as read
  // "Number of threads" of group "Temporal Parameters", none when not given: the model's share
  // of the one thread setting (src/core/threads). Its own computations run on one thread.
  std::optional<int32_t> thread_key;
  std::unique_ptr<NOLT_REAL_2D> runoff_coefficient_map;
  NODE_2D_FD* outlet_node = nullptr;  // a node of drainage_basin; not owned
  // Grid cells (i, j) of the five control points of the Froude sweep.
  std::array<std::array<int32_t, 2>, 5> froude_control_points{
      {{355, 240}, {324, 240}, {187, 201}, {155, 179}, {50, 199}}};
};

// The final procedure of the distributed model, which its destructor runs: its release.
inline void finalize_distributed_hydro_model(DISTRIBUTED_HYDRO_MODEL& model) {
  model.destroy_distributed_hydro_model();
}

}  // namespace nolt
