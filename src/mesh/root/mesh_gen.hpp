#pragma once
// The root of every model: 2D blocks, finite-difference grids, 1D networks, pipe networks and
// hydrological models. It holds what every model shares (where the simulation lives, its logs
// and timers, the time-loop and result settings, the regular-grid geometry and cell mask, its
// coupling lists) and fixes the order of the model operations through which a driver locates,
// builds, runs, couples and releases any model without knowing its class.
//
// The operations are declared in table order. The three drawing operations come from
// OPENGL_ITEM; the five optimisation operations closing the table (create, define, after a
// step, solve, evaluate) and the fields `optimisation_problem`, `end_time`, `current_time`
// and `time_step` come from OptimisationHooks. `list_parameters`, which the NoltDll and
// NoltHydrology tables hold after the four exchange operations, is declared in every library:
// every call is by name, so its place changes nothing.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/drawable/opengl_item.hpp"
#include "core/grid/grid_header.hpp"
#include "core/log/log_file.hpp"
#include "core/timing/counter_time.hpp"
#include "core/vertex/vertex.hpp"
#include "mesh/root/slot_places.hpp"
#include "numerics/optimisation/optimisation_hooks.hpp"

namespace nolt {

class MESH_GEN;
class NODE_2D_FV;
class BORDER_FV_2D;
class TABULAR_VALUES;
class DYNAMIC_LIST_OF_EXCHANGE_LISTS;
class EXCHANGE_FILTER_COORDINATES;
class EXCHANGE_LIST_OF_VERTEX;
class INFILTRATION_ZONE;
class INFILTRATION_ZONES;
class GEOMETRY_INFILTRATION_ZONE;

// One reference to a model; null when fresh.
struct LIST_OF_MESH_GEN {
  MESH_GEN* mesh = nullptr;
};

// Growable list of references to models. It never owns, copies or releases the models.
class DYNAMIC_LIST_OF_MESHES_GEN {
 public:
  virtual ~DYNAMIC_LIST_OF_MESHES_GEN() { free_list_storage_of_meshes(); }

  // Frees the element array; count, capacity and the referenced models stay as they are.
  void free_list_storage_of_meshes();

  // Raises count by n; when capacity is then below count it grows by max(n, increment) and
  // the references in use are carried over. New places hold no model.
  virtual void extend_list_of_meshes(int32_t n);
  // Grows by one through the list's own extend and refers the last place to the model.
  virtual void append_mesh_to_list(MESH_GEN& model);
  // Growth step as given or 1000, count 0; allocated storage stays with its capacity,
  // otherwise one place is allocated and capacity is 0.
  virtual void init_list_of_meshes(std::optional<int32_t> step = std::nullopt);

  Array1<LIST_OF_MESH_GEN> items;  // places 1..capacity, 1..count in use
  int32_t increment = 1000;
  int32_t count = 0;
  int32_t capacity = 0;
};

class MESH_GEN : public OPENGL_ITEM, public OptimisationHooks {
 public:
  MESH_GEN();
  MESH_GEN(const MESH_GEN&) = delete;
  MESH_GEN& operator=(const MESH_GEN&) = delete;
  ~MESH_GEN() override;

  // ---- Operations, in table order (0-2 are OPENGL_ITEM's) ----
  // Draws the model: nothing at the root.
  void plot(const PLOT_OPTIONS& options) override;
  // The root's drawing: nothing.
  void draw_mesh_gen(const PLOT_OPTIONS& options);
  // The finite-volume cell a border of the model designates by a slot number, and the slot
  // number of a cell; a model that keeps its cells at slots gives them (null and 0 here).
  virtual NODE_2D_FV* fv_cell_at_slot(int32_t /*slot*/) const { return nullptr; }
  virtual int32_t fv_cell_slot(const NODE_2D_FV* /*cell*/) const { return 0; }
  // Likewise the border a cell designates by a slot number, and the slot number of a border.
  virtual BORDER_FV_2D* fv_border_at_slot(int32_t /*slot*/) const { return nullptr; }
  virtual int32_t fv_border_slot(const BORDER_FV_2D* /*border*/) const { return 0; }
  // The array whose slots hold those cells, and the one of those borders, when the model
  // makes them at fixed places of one array (null here): a slot then reaches its object
  // without a call.
  virtual const SLOT_PLACES* fv_cell_places() const { return nullptr; }
  virtual const SLOT_PLACES* fv_border_places() const { return nullptr; }
  // 3. Reads the location file (default "emplacement.ini") and sets the paths through the
  // model's own set_simulation_paths.
  virtual void find_simul(std::optional<std::string_view> location_file = std::nullopt);
  // 4. Writes a new simulation's files where a class can; nothing at the root.
  virtual void create_simulation();
  // 5. Builds the four path fields; the output texts are used only when both are given.
  virtual void set_simulation_paths(std::string_view directory, std::string_view generic_name,
                                    std::optional<std::string_view> output_directory = std::nullopt,
                                    std::optional<std::string_view> output_name = std::nullopt);
  // 6. Opens `log` as the output path followed by ".log", afresh; nothing without a location.
  virtual void open_simulation_log();
  // 7. Closes `log`, then `second_log`.
  virtual void close_simulation_logs();
  // 8. Builds the model from its files.
  virtual void initialise_model() = 0;
  // 9. The lighter initialisation: nothing at the root.
  virtual void init_model_from_mask();
  void init_model_from_mask_gen();
  // 10. Copies the parameters read into the working fields.
  virtual void impose_model_parameters() = 0;
  // 11. The whole computation.
  virtual void compute_model() = 0;
  // 12-15: nothing at the root.
  virtual void run_time_loop();
  virtual void prepare_time_loop();
  virtual void write_history_files();
  void write_history_files_gen();
  virtual void compute_one_time_step();
  // 16, 17.
  virtual void prepare_simulation_start() = 0;
  virtual void start_computation() = 0;
  // 18. The points the model offers for a coupling geometry (a new list).
  virtual std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) = 0;
  // 19. Locates the points on the model and appends an exchange list; writes into `result`
  // the list's position and the number of values per point.
  virtual void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                                   EXCHANGE_LIST_OF_VERTEX& points,
                                   std::array<int32_t, 2>& result) = 0;
  // 20, 21. Values of exchange list `position` through a buffer of n points by m values,
  // column after column (value j of point k at k + (j - 1) n). A model may update both counts
  // for its caller, who then reads the buffer as n by m.
  virtual void get_values_for_exchange(double* values, int32_t& n, int32_t& m,
                                       int32_t position) = 0;
  virtual void put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                        int32_t position) = 0;
  // The same for a caller that passes fixed counts and takes no update back.
  void get_values_for_exchange(double* values, const int32_t& n, const int32_t& m,
                               int32_t position) {
    int32_t rows = n, columns = m;
    get_values_for_exchange(values, rows, columns, position);
  }
  void put_values_from_exchange(const double* values, const int32_t& n, const int32_t& m,
                                int32_t position) {
    int32_t rows = n, columns = m;
    put_values_from_exchange(values, rows, columns, position);
  }
  // The model's calibratable parameter identifiers and their counts.
  virtual void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                               int32_t& parameter_count) = 0;
  // The same with a sub-basin selector: a distributed hydrological model gives 0 in the
  // columns of every sub-basin but number `selector` (0 selects them all); the other models
  // list as above whatever the selector.
  virtual void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                               int32_t& parameter_count, int32_t selector);
  // 22. A reference to one quantity of the model at a point (or at cell indices).
  virtual double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                            std::optional<int32_t> j, double x, double y,
                                            double z) = 0;
  // 23. Zone n; null when out of range.
  virtual INFILTRATION_ZONE* get_infiltration_zone(int32_t n) = 0;
  // 24. A new grid header from the model's geometry.
  virtual HEADER_NOLT_ARRAY get_mesh_header() = 0;
  // 25. Output values for calibration: column pairs (abscissa, values); none at the root.
  virtual Array2<double> get_model_outputs();
  // 26, 27: nothing at the root.
  virtual void write_time_step_results();
  virtual void close_results();
  void write_time_step_results_gen();
  void close_results_gen();
  // 28. Sets time_step to 0.
  virtual void evaluate_time_step();
  void reset_time_step();
  // 29. 0 for every code.
  virtual int32_t get_count_by_code(int32_t code);
  int32_t return_false_mesh_hook(int32_t code);
  // 30: nothing at the root.
  virtual void initialise_firststep();
  // 31. deallocate_mesh_gen at the root.
  virtual void deallocate_mesh();
  // The root's release: frees the mask, the border codes and the exchange lists.
  void deallocate_mesh_gen();
  // 32. The command of a pending key: X 1, W 2, C 3, F 102, L 108, any other key and no key 0.
  virtual int32_t poll_console_command();
  // 33, 34: nothing at the root.
  virtual void interactive_menu(int32_t code);
  void interactive_menu_gen(int32_t code);
  virtual void extra_outputs_hook(MESH_GEN* partner = nullptr,
                                  std::optional<int32_t> first = std::nullopt,
                                  std::optional<int32_t> second = std::nullopt);
  // 35. Nothing at the root.
  virtual void disable_infiltration_zone(std::string_view zone_name, double* variable = nullptr);
  // 36. A new zone set and its geometry from a file; the caller owns both
  // (init_infiltration_zones_mesh).
  virtual void init_infiltration_zones(int32_t geometry_kind, std::string_view file_name,
                                       std::unique_ptr<INFILTRATION_ZONES>& zones,
                                       std::unique_ptr<GEOMETRY_INFILTRATION_ZONE>& geometry);
  // 37. References to one quantity of the model's cells at the points of a zone file (a point
  // table: every zone's points, zone by zone; other geometry kinds leave the array untouched).
  virtual void get_zone_value_references(Array1<double*>& references, std::string_view file_name,
                                         int32_t geometry_kind, int32_t quantity_kind);
  // 38. Nothing at the root.
  virtual void impose_zone_hydrogram(std::string_view zone_name, TABULAR_VALUES& series);
  // 39-43: OptimisationHooks. The root's table also knows slots 39 to 42 by these names: 39
  // makes the model's problem and solves it, 42 makes it when absent and prepares it.
  void solve_model_as_optimisation_problem(std::optional<int32_t> kind = std::nullopt,
                                           std::optional<int32_t> solve_mode = std::nullopt) {
    create_model_optimisation_problem(kind, solve_mode);
    solve_model_optimisation_problem();
  }
  void solve_by_optimisation() { define_optimisation_problem(); }
  void skip_optimiser_evaluation() { OptimisationHooks::define_optimisation_problem(); }
  void prepare_optimiser(int32_t step, int32_t status) { after_optimisation_step(step, status); }
  void skip_optimiser_preparation(int32_t step, int32_t status) {
    OptimisationHooks::after_optimisation_step(step, status);
  }
  void setup_optimisation_problem_of_model() {
    if (!optimisation_problem) create_model_optimisation_problem();
    optimisation_problem->setup_optimisation_problem();
  }

  // The model's number among the live models (1 to 65535), given at the first request and
  // freed with the model: the cells and borders of a model keep this number, two bytes where
  // its address takes eight (MODEL_LINK, mesh/nodes/nodes.hpp).
  uint16_t link_number() const {
    const uint16_t n = link_number_.load(std::memory_order_acquire);
    return n != 0 ? n : take_link_number();
  }
  // The live model of a number; null for 0 and for a number not given. A number is read only
  // by what was linked to the model after the number was given, so the table needs no lock.
  static MESH_GEN* of_link_number(uint16_t n) { return linked_models()[n]; }

  // ---- Fields, in declaration order ----
  DYNAMIC_LIST_OF_MESHES_GEN mesh_list;  // references to other models
  std::string directory;                 // input directory, ended with a separator
  std::string simulation_path;           // directory + generic name: base of every input name
  std::string output_directory;
  std::string output_path;  // base of every output name, the log included
  // Regular-grid geometry shared by the mesh classes.
  VERTEX origin;       // lower corner of cell (1, 1, 1), local coordinates
  VERTEX translation;  // local + translation = world
  double dx = 0.0;
  int32_t nbx = 0;
  double cell_measure = 0.0;  // length, area or volume of one cell
  bool variable_time_step = false;
  double courant_number = 0.0;
  int32_t rk_stage_count = 0;
  Array1<double> rk_coefficients;  // Runge-Kutta stage weights
  LOG_FILE log;
  LOG_FILE second_log;           // ".hist" text log of the strict internal boundary conditions
  COUNTER_TIME run_timer;        // the whole run
  COUNTER_TIME result_timer;     // work and time between two result writings
  double write_frequency = 0.0;  // iterations or simulated seconds between results
  double next_write_time = 0.0;
  int32_t write_type = 0;  // 1 by iterations, otherwise by simulated time
  int32_t precision = 4;
  bool local_time_stepping = false;
  int32_t max_iteration = 0;
  int32_t iteration = 0;
  double round_time = 0.0;  // the time step is truncated to a multiple of it
  int32_t stop_test = 0;    // 1 mean change below change_tolerance; 2, 3 steady-state tests
  double measured_change = 0.0;
  int32_t tested_unknown = 0;
  double change_tolerance = 1e-10;
  bool write_last_result = false;
  bool results_written = false;
  bool use_time_counter = false;
  // Cell mask (non-zero: active) and border codes, nbx x nby x nbz; the mesh levels see them
  // through views of their own rank.
  Array3<int8_t> nap_storage;
  Array3<int8_t> border_code_storage;
  int32_t node_count = 0;
  int32_t interior_cell_count = 0;
  int32_t active_cell_count = 0;
  std::unique_ptr<DYNAMIC_LIST_OF_EXCHANGE_LISTS> exchange_lists;  // owned; absent until used
  bool verbose = false;
  // The kind code of the model, written by its creator before any operation runs; the model's
  // own initialisation may read it to choose its variant (20 for the launcher's 2D blocks).
  int32_t model_code = 0;
  // 0 after a successful computation, the model's failure code otherwise.
  int32_t run_status = 0;
 private:
  static constexpr size_t link_table_size = size_t{1} << 16;
  static MESH_GEN** linked_models() {
    static MESH_GEN* table[link_table_size] = {};
    return table;
  }
  uint16_t take_link_number() const;
  mutable std::atomic<uint16_t> link_number_{0};

};


// The root's zone set-up from a geometry file: a new zone set of the model and its geometry,
// read, the set sized (kind 1: the largest zone number of the table; kind 3: the polygon zones;
// otherwise the set's own count) and the cells counted per zone.
void init_infiltration_zones_mesh(MESH_GEN& model, int32_t geometry_kind,
                                  std::string_view file_name,
                                  std::unique_ptr<INFILTRATION_ZONES>& zones,
                                  std::unique_ptr<GEOMETRY_INFILTRATION_ZONE>& geometry);

}  // namespace nolt
