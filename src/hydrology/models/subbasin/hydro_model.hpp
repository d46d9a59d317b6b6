#pragma once
// HYDRO_MODEL: the conceptual rainfall-runoff model of one sub-basin. It owns at most one
// production module, which turns the sub-basin's rain and evaporation into flows, and one to
// three transfer modules, which route them to the outlet; its model type fixes which. It steps
// them in chain order, so that what a module produces in a step is what the next one reads in
// the same step, and answers the shared model operations for its driver.
//
// Model types: 1 linear reservoir; 2 VHM; 3 unit hydrograph; 4 VHMmodif; 5 VHMmodif2; 6 GR4;
// 7 two layers distributed/lumped; 8 two layers distributed UH. Any other code steps nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/containers/sets.hpp"
#include "core/dates/intervals.hpp"
#include "core/containers/lists.hpp"
#include "core/params/generic_parameters.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"
#include "mesh/regular/regular_meshes.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

// The model output of one step by model type from its outflow components 1 to 3: their sum
// for types 2, 4 and 5, component 3 for type 6, components 1 and 2 for type 7 and, in
// NoltHydrology and NoltDll, component 1 for types 9 to 12. A type without output leaves it.
void combine_model_output(int32_t type, double c1, double c2, double c3, double& output);

class HYDRO_MODEL : public MESH_2D {
 public:
  // A per-step input updater chosen by the set-up (distributed rain or evaporation).
  using INPUT_UPDATER = void (*)(HYDRO_MODEL& model);

  HYDRO_MODEL();
  // The type's final operation, finalize_hydro_model_object (the final procedure
  // finalize_hydro_model of the release table).
  ~HYDRO_MODEL() override;

  // ---- Shared operations, in table order ----
  // 8. init_subbasin_hydro_model.
  void initialise_model() override { init_subbasin_hydro_model(); }
  // 10. impose_model_parameters_hydro_model: nothing.
  void impose_model_parameters() override {}
  // 11. iterate_one_step_subbasin.
  void compute_model() override { iterate_one_step_subbasin(); }
  // 15. compute_time_step_hydro_model.
  void compute_one_time_step() override { compute_time_step_hydro_model(); }
  // 16. set_initial_conditions_subbasin.
  void prepare_simulation_start() override { set_initial_conditions_subbasin(); }
  // 17. start_computation_hydro_model: nothing.
  void start_computation() override {}
  // 18. get_exchange_coordinates_hydro_model.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  // 19. make_exchange_lists_hydro_model.
  void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                           EXCHANGE_LIST_OF_VERTEX& points,
                           std::array<int32_t, 2>& result) override;
  // 20, 21. get_exchange_values_hydro_model, put_exchange_values_hydro_model: the row, its
  // matrix's row count, the exchange kind (the row's width) and a pass-through argument.
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind,
                               int32_t pass_through) override;
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind,
                                int32_t pass_through) override;
  // list_parameters_subbasin over all the sub-basins (selector 0).
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override;
  // 22. get_value_pointer_hydro_model.
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double z) override;
  // 23. get_infiltration_zone_hydro_model: no zone.
  INFILTRATION_ZONE* get_infiltration_zone(int32_t n) override;
  // 24. get_mesh_header_hydro_model.
  HEADER_NOLT_ARRAY get_mesh_header() override;
  // 25. get_model_outputs_hydro_model.
  Array2<double> get_model_outputs() override;
  // 27. write_results_subbasin.
  void close_results() override { write_results_subbasin(); }
  // 55, 56. The sub-basin reads its files in its initialisation: both bindings do nothing.
  void set_default_parameters() override { write_default_parameters_hydro_model(); }
  void read_simulation_parameters() override { read_parameters_hydro_model(); }

  // ---- The model's operations ----
  // Builds the type's modules: counts, outflow references and holders (an array of another
  // length is allocated again, one of the same length keeps its modules), then each module's
  // settings and suffixed paths, the global scheme (types 9 to 12), each module's own
  // parameter file, the connections and the outflows. A type outside 1 to 12 builds nothing.
  void init_subbasin_hydro_model();
  // Step J of the set-up: nb_parameters_by_module from a list with selector 0.
  void count_module_parameters();
  // The type's modules in their fixed order take their initial state.
  void set_initial_conditions_subbasin();
  // The type's modules clear their saved outputs from a step on.
  void reset_saved_outputs_subbasin(int32_t& first_step);
  // Every production, transfer and assessment module writes its result files.
  void write_results_subbasin();
  // One step at the current time and step, which the caller sets: types 2 to 8 step each
  // module once; types 9 to 12 run the sub-basin's stages, each stage k in two half-passes
  // (stage k, then -k); type 1 steps its reservoir once with the reservoir's own scheme.
  void iterate_one_step_subbasin();
  // The calibration columns of the modules, production, transfer then assessment, each module's
  // count kept in nb_parameters_by_module. A module whose last identifier is 0 (its recompute
  // switch) gives it up; the sub-basin then ends its list with one 0 and counts it in every
  // module. rows is the last module's.
  void list_parameters_subbasin(Array1<int32_t>& identifiers, int32_t& rows, int32_t& n,
                                int32_t selector = 0);
  // Row 1 of a rows x n column-major matrix from the modules' columns; with a switch, the last
  // column is 1 when some module asks for a recompute.
  void get_parameter_values_subbasin(double* values, int32_t rows, int32_t n, int32_t context = 0);
  // The modules take their columns back from row 1; a last value of exactly 0 ends a
  // recompute (type 7 rebuilds its travel-time classes and reconnects its surface transfer).
  void set_parameter_values_subbasin(const double* values, int32_t rows, int32_t n,
                                     int32_t context = 0);
  // The same two under the names the run and the calibration give them.
  void get_parameters_column_subbasin(double* values, int32_t rows, int32_t n,
                                      int32_t context = 0) {
    get_parameter_values_subbasin(values, rows, n, context);
  }
  void set_parameters_from_column_subbasin(const double* values, int32_t rows, int32_t n,
                                           int32_t context = 0) {
    set_parameter_values_subbasin(values, rows, n, context);
  }
  // The modules in calibration order: production, transfer, then assessment modules.
  std::vector<MESH_GEN_HYDROLOGY*> modules_in_column_order();
  // The modules of a type in its fixed order, held in place: the step reads them every time.
  struct STEP_ORDER {
    std::array<MESH_GEN_HYDROLOGY*, 6> modules{};
    size_t count = 0;
    MESH_GEN_HYDROLOGY* const* begin() const { return modules.data(); }
    MESH_GEN_HYDROLOGY* const* end() const { return modules.data() + count; }
    size_t size() const { return count; }
  };
  // The modules of the type, in its fixed order; absent holders are left out.
  STEP_ORDER modules_in_step_order();
  // Holders of a kind (1 production, 2 transfer, 3 assessment) and one module of them.
  Array1<std::unique_ptr<MESH_GEN_HYDROLOGY>>& holders_of_kind(int32_t kind);
  MESH_GEN_HYDROLOGY& module_at(int32_t kind, int32_t index);
  void write_default_parameters_hydro_model() {}
  void read_parameters_hydro_model() {}
  // "transfer.param.default" in the input directory: how the outflow reaches the final outlet
  // (type 0 none, 1 a constant delay in seconds).
  void write_default_transfer_parameters_hydro_model();
  // One step of the module chain at the current step and time, which the caller sets.
  void compute_time_step_hydro_model();
  // Initial conditions of the type's modules: production, transfer 1, 2, 3.
  void set_initial_conditions_hydro_model(std::optional<int32_t> pass_through = std::nullopt);
  // Clears the stored results of the type's modules from a first step.
  void clear_results_hydro_model(std::optional<int32_t> first_step = std::nullopt);
  // Every production module, then every transfer module, writes its result files.
  void close_results_hydro_model();
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_hydro_model(
      EXCHANGE_FILTER_COORDINATES* zone);
  void make_exchange_lists_hydro_model(int32_t exchange_type, int32_t second,
                                       EXCHANGE_LIST_OF_VERTEX& points,
                                       std::array<int32_t, 2>& result);
  void get_exchange_values_hydro_model(double* row, int32_t nrow, int32_t kind,
                                       int32_t pass_through);
  void put_exchange_values_hydro_model(const double* row, int32_t nrow, int32_t kind,
                                       int32_t pass_through);
  double* get_value_pointer_hydro_model(int32_t kind, double x, double y);
  // The holder refers to the model's value of the output code (5 to 8: its outflows).
  void get_outflow_pointer_hydro_model(double*& holder, int32_t code) {
    holder = get_value_pointer_hydro_model(code, 0.0, 0.0);
  }
  HEADER_NOLT_ARRAY get_mesh_header_hydro_model();
  Array2<double> get_model_outputs_hydro_model();
  // The sub-basin's travel times in whole steps, its runoff coefficients and its isochrone
  // classes from B".subbasin_time" and B".subbasin_coeff" (B the base name); clears the net
  // transmitted rain (and, for type 4, the effective rain). The argument is not read.
  virtual void read_sub_basin_time_and_coeff(int32_t mode = 0);
  // Adds the rain of step k, class c reaching the outlet at step k + c - 1, to the net
  // transmitted rain: whole on cells of coefficient 1, else times the coefficient and the
  // antecedent factor of step k, that share held between none and all of the cell's rain.
  virtual void route_rain_by_isochrones_hydro_model(int32_t k);
  // The whole steps of every sub-basin cell of the travel-time map (rounded, halves away from
  // zero) into travel_time_steps, which the caller has sized; then the map's mask on the
  // sub-basin's cells and its patches, one class per time step from the quickest cell. The
  // number of sub-basin cells; with none, no mask and no patches.
  int64_t classify_travel_times_hydro_model(NOLT_REAL_2D& times);
  // The travel-time steps and classes of the sub-basin's cells from travel_time_map, which
  // is read from B".subbasin_time" only the first time (the distributed model may change its
  // values later).
  void build_travel_time_classes_subbasin();
  // In the hydrology libraries the isochrone classes are those of travel_time_map: a copy of
  // travel_time_classes, refreshed at every rebuild (none without classes).
  void share_travel_time_classes_hydro_model();
  // The time-area unit hydrograph of the class sizes, written into the model's directory.
  virtual void build_unit_hydrograph_hydro_model();
  // The sub-basin's cells and area from its extent file, its arrays, then the lumped rain and
  // evaporation, cumulative, effective and net transmitted rain of every step, written as the
  // "_net_trans_rain", "_lumped_rain" and "_lumped_evap" pairs (and "_effective_rain").
  virtual void write_lumped_inputs_hydro_model();
  // The instants of the sub-basin's window, (end - start) / step + 1 truncated; a count that
  // is no number or that no 32-bit series holds (a step of 0, or far below the window) stops
  // naming the sub-basin and the step.
  int32_t window_instant_count() const;
  // The rain and evaporation access of the sub-basin's inputs: the cell mask from the extent
  // file, then its arrays. The zone files of the inputs come with the meteorological inputs.
  virtual void prepare_input_access_hydro_model();
  // The access reader of the rain source: the gauge scenarios or the series zone sets.
  virtual void prepare_input_access_by_source_hydro_model();
  // The rain and evaporation zone sets of series sources from the sub-basin's access files.
  virtual void read_input_access_hydro_model();
  // The gauge scenario tables of the common folder and one rain zone set per scenario met in
  // the simulation intervals.
  virtual void prepare_scenario_rain_access_hydro_model();
  // Every step of every interval replays the updaters and writes the rain and evaporation
  // grids in mm/h under "Inputs" (an inspection aid; nothing reads them back).
  virtual void write_input_all_time_steps_hydro_model();
  // The codes of the activated internal variables of the modules, production, transfer then
  // assessment (an allocated list, of length 0 when none), and their series as one
  // time-by-variable matrix whose columns follow the list (unallocated when the list is empty).
  virtual void list_activated_variables_subbasin(Array1<int32_t>& list);
  virtual void copy_activated_variables_subbasin(Array2<double>& matrix);

  // ---- Per-step input updaters (installed once in rain_updater and
  // evaporation_updater; each refreshes a field of the model it is given) ----
  static void no_rain_input_hydro_model(HYDRO_MODEL& model);
  static void update_rain_input_hydro_model(HYDRO_MODEL& model);
  static void update_rain_input_by_timestamp_hydro_model(HYDRO_MODEL& model);
  static void no_evaporation_input_by_timestamp_hydro_model(HYDRO_MODEL& model);
  static void update_evaporation_input_hydro_model(HYDRO_MODEL& model);
  static void no_evaporation_input_hydro_model(HYDRO_MODEL& model);
  // The gauge-scenario rain updater of the hydrology libraries: it may blend the step's
  // record with the next step's.
  static void update_inputs_at_timestamp(HYDRO_MODEL& model);
  // The evaporation updater beside a rain updater that loads the evaporation too: nothing.
  static void skip_evaporation_input_update(HYDRO_MODEL& model);
  // The updaters and source codes by the distributed model's source codes (source type 0
  // custom: the rain and evaporation data codes choose).
  void install_input_updaters_hydro_model(int32_t source_type, int32_t rain_data = -1,
                                          int32_t evaporation_data = -1);
  // The antecedent factor of step k: F = 1.055 + (-0.055 - 0.93) exp(-5.2832 S / S_total).
  double antecedent_factor(int32_t k) const;
  // The number of values of the type's exchanged row: 2: 12; 4: 9; 6: 4; 5: 11, plus 5 with
  // a Froude unit hydrograph or 2 with a Nash one; 0 for the types that exchange nothing.
  int32_t exchanged_value_count();
  // Frees the model's arrays and modules, drops its links and closes its log; prints its
  // console line every time.
  void destroy_hydro_model();
  // Hands the sub-basin's Runge-Kutta scheme to its modules before they are initialised. An
  // order of 0 becomes 1 (one stage per step, each module with its own scheme). Otherwise
  // every production, transfer and assessment module gets the stage count 0 (the sub-basin
  // drives its stages) and a copy of the sub-basin's weights, or no weights when the
  // sub-basin has none (the module then reads its own scheme). An empty holder is reported
  // and skipped.
  void setup_global_runge_kutta();

  // The production module and transfer module m (1-based); null when absent.
  MESH_GEN_HYDROLOGY* production_module() const;
  MESH_GEN_HYDROLOGY* transfer_module(int32_t m) const;

  // ---- Fields ----
  // The model type is the model root's kind code, model_code.
  DYNAMIC_LIST_OF_GROUP default_parameters;  // written as the sub-basin's default files
  double subbasin_area = 0.0;                // m²
  Array1<double> lumped_rain;                // mm/h, one per step
  Array1<double> lumped_evaporation;         // mm/h
  Array1<double> cumulative_rain;            // running rain depth
  Array1<double> net_transmitted_rain;       // per-step sum of the transmitted rain of the cells
  Array1<double> effective_rain;             // mm/h (type 4)
  Array2<int32_t> travel_time_steps;  // whole time steps to the outlet of each sub-basin cell
  Array2<float> runoff_coefficients;  // of each sub-basin cell; absent when none were read
  // Cells by isochrone class 1 .. n, each one time step wide from the quickest cell; owned.
  std::unique_ptr<DYNAMIC_SET_OF_INTEGERS> isochrone_classes;
  double current_rain = 0.0;
  double current_evaporation = 0.0;
  double current_effective_rain = 0.0;
  double current_net_rain = 0.0;    // mm/h
  Array2<double> rain_grid;         // per cell
  Array2<double> evaporation_grid;  // per cell
  Array1<std::unique_ptr<MESH_GEN_HYDROLOGY>> production_models;
  Array1<std::unique_ptr<MESH_GEN_HYDROLOGY>> transfer_models;
  Array1<std::unique_ptr<MESH_GEN_HYDROLOGY>> assessment_models;  // the hydrology libraries
  int32_t nb_time_steps = 0;
  int32_t nb_production_models = 0;
  int32_t nb_transfer_models = 0;
  int32_t nb_assessment_models = 0;
  // The model type whose composition made the held modules; 0 when none made them (modules a
  // caller put in the holders are kept by a composition like its own).
  int32_t composed_model_code = 0;
  Array1<double*> output_references;  // the modules' outflows; not owned
  Array2<double> outflows;            // step x output, stored by the run
  INPUT_UPDATER rain_updater = nullptr;
  INPUT_UPDATER evaporation_updater = nullptr;
  int32_t subbasin_number = 0;  // the value of the sub-basin's cells in its extent file
  int32_t rain_source = 0;      // 4: scenario rain through the input updaters
  // ---- Meteorological inputs ----
  MESH_GEN* parent_model = nullptr;  // the distributed model owning the sub-basin; not owned
  int32_t input_mode = 0;            // the distributed model's source type
  int32_t evaporation_source = 0;    // -1 none, 4 per timestamp, 6 zoned
  double rain_relative_position = 0.0;  // window offsets of the rain and evaporation zones
  double evaporation_relative_position = 0.0;
  Array1<std::unique_ptr<INFILTRATION_ZONES>> rain_zone_sets;  // one per gauge scenario met
  Array1<std::unique_ptr<INFILTRATION_ZONES>> evaporation_zone_sets;
  Array1<int32_t> step_record_codes;    // gauge scenario number of each step, 0 without data
  DYNAMIC_LIST_OF_INTEGER record_codes;  // distinct scenario numbers, in order of appearance
  int32_t loaded_record_code = 0;        // the number handled at the last step that loaded one
  int32_t loaded_zone_set = 0;           // its position in rain_zone_sets
  DYNAMIC_LIST_OF_INTERVALS simulation_intervals;
  std::array<double, 2> outlet{0.0, 0.0};                  // outlet point of the sub-basin, x and y
  std::unique_ptr<NOLT_REAL_2D> subbasin_extent;           // in memory in the hydrology libraries
  std::unique_ptr<NOLT_REAL_2D> travel_time_map;           // s to the outlet, per cell; owned
  DYNAMIC_SET_OF_INTEGERS* travel_time_classes = nullptr;  // the map's patches; not owned
  int64_t simulation_start = 0;                            // seconds since 1970-01-01
  int64_t simulation_end = 0;
  // The run's path, start and step, which name a forcing series that lacks a step.
  FORCING_RUN forcing_run() const { return {simulation_path, simulation_start, time_step}; }
  int32_t time_index = 0;  // 1-based index of the step being computed
  int32_t stage = 0;         // the stage counter of the current step; order + 1 after it
  Array1<int32_t> nb_parameters_by_module;  // calibration columns per module, from the list
  bool recompute_switch_present = false;    // some module has a recompute switch
  bool recompute_switch_on = false;         // the switch was on at the last get
};

// The final procedure of a sub-basin model: its release (destroy_hydro_model), which says so
// on the console and frees what the sub-basin owns.
void finalize_hydro_model(HYDRO_MODEL& model);
// The final operation of a sub-basin model, run once when the object ends its life: hands the
// object to finalize_hydro_model.
void finalize_hydro_model_object(HYDRO_MODEL& object);

}  // namespace nolt
