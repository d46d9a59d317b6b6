#pragma once
// NETWORK_BERNOULLI, the model of one pressurised pipe network. It owns every element (the
// chambers through polymorphic slots, the links and pumps by value, the turbines through
// their slots), the exchange and series holders, the sub-networks of a partition and the
// work data of the numbering, the time loop and the optimisation program. Elements refer back
// to it through their network reference.
//
// Arrays are numbered from 1. Chamber slots 1 to plain_chamber_count hold CHAMBER, the next
// pressurised_chamber_count hold CHAMBER_UNDER_PRESSURE, the rest INCOMPRESSIBLE_JUNCTION.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/tables/tabular_lists.hpp"
#include "core/tables/tabular_values.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "network/chambers/chamber.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/links/pipe_family.hpp"
#include "network/turbines/pump.hpp"
#include "network/turbines/turbine.hpp"

namespace nolt {

// Element kinds of the owner table of the step's unknowns.
enum NETWORK_ELEMENT_KIND : int32_t {
  network_no_element = 0,
  network_chamber_element = 1,
  network_pipe_element = 2,
  network_valve_element = 3,
  network_pump_element = 4,
  network_weir_element = 5,
  network_river_link_element = 6,
  network_regulated_valve_element = 7,
  network_regulated_pump_element = 8,
  network_series_element = 9,
  network_exchange_element = 10,
};

// A group of series that own several unknowns of the network together.
struct SERIES_GROUP {
  int32_t n_group_unknowns = 0;
};

class NETWORK_BERNOULLI : public MESH_GEN, public NETWORK_SETTINGS {
 public:
  NETWORK_BERNOULLI();
  ~NETWORK_BERNOULLI() override;
  NETWORK_BERNOULLI(const NETWORK_BERNOULLI&) = delete;
  NETWORK_BERNOULLI& operator=(const NETWORK_BERNOULLI&) = delete;

  double network_time_step() const override { return time_step; }
  double network_current_time() const override { return current_time; }
  NETWORK_BERNOULLI* owning_network() override { return this; }
  const NETWORK_BERNOULLI* owning_network() const override { return this; }

  // ---- Operations of the model root that the network gives ----
  // The model initialisation of a network is its reset.
  void initialise_model() override { reset_network_lists(); }
  void impose_model_parameters() override {}
  void compute_model() override;
  void prepare_simulation_start() override;
  void start_computation() override;
  // The results of a run closed: every result file's last line, the files closed and the
  // gnuplot scripts written beside them.
  void close_results() override;
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override {
    return get_network_default_record(location_code, filter);
  }
  void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                           EXCHANGE_LIST_OF_VERTEX& list, std::array<int32_t, 2>& result) override {
    clear_network_info_record(exchange_type, location_code, list, result);
  }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* values, int32_t& n, int32_t& m, int32_t position) override {
    read_node_record_values(values, n, m, position);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                int32_t position) override {
    write_node_record_values(values, n, m, position);
  }
  // A network offers no exchange points: a fresh empty list whatever is asked; no exchange
  // lists (both counts of the result 0); its node records give and take no values.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_network_default_record(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr);
  void clear_network_info_record(int32_t exchange_type, int32_t location_code,
                                 EXCHANGE_LIST_OF_VERTEX& list, std::array<int32_t, 2>& result);
  void read_node_record_values(double* values, int32_t n, int32_t m, int32_t position);
  void write_node_record_values(const double* values, int32_t n, int32_t m, int32_t position);
  // The same answers under the names of the network's table of model operations.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_network(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) {
    return get_network_default_record(location_code, filter);
  }
  void make_exchange_lists_network(int32_t exchange_type, int32_t location_code,
                                   EXCHANGE_LIST_OF_VERTEX& list, std::array<int32_t, 2>& result) {
    clear_network_info_record(exchange_type, location_code, list, result);
  }
  void get_exchange_values_network(double* values, int32_t n, int32_t m, int32_t position) {
    read_node_record_values(values, n, m, position);
  }
  void put_exchange_values_network(const double* values, int32_t n, int32_t m, int32_t position) {
    write_node_record_values(values, n, m, position);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override;
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double z) override;
  INFILTRATION_ZONE* get_infiltration_zone(int32_t n) override {
    return get_network_infiltration_zone(n);
  }
  // A pipe network has no infiltration zones: an empty reference, whatever zone is asked for.
  INFILTRATION_ZONE* get_network_infiltration_zone(int32_t n);
  HEADER_NOLT_ARRAY get_mesh_header() override { return init_network_small_record(); }
  // A network has no grid: a header in its reset state.
  HEADER_NOLT_ARRAY init_network_small_record();
  HEADER_NOLT_ARRAY get_mesh_header_network() { return init_network_small_record(); }

  // Empties the chamber slots, sets every element count to 0 and the settings to their reset
  // values. The other element arrays are left to the allocation, which rebuilds them.
  virtual void reset_network_lists(std::optional<int32_t> unused = std::nullopt);

  // ---- The network's own operations, in table order ----
  virtual void reserved_network_operation() {}
  // The first slot of the network's own operations under its other name: it does nothing.
  void skip_network_slot_44() { reserved_network_operation(); }
  // Releases the element arrays and creates them again from the counts, every element in its
  // type's default state with its network reference and numbers; each turbine with internal
  // bypass (complex kind 1) brings 4 pipes, 2 regulated valves, 1 regulated pump and 5
  // junctions plus its entry of extra_junctions.
  virtual void allocate_network_elements(
      int32_t chambers, int32_t pressurised_chambers, int32_t pipes_in, int32_t pumps_in,
      int32_t series, int32_t valves_in, int32_t junctions,
      std::optional<int32_t> complex_count = std::nullopt,
      const Array1<int32_t>* extra_junctions = nullptr,
      const Array1<int32_t>* complex_kinds = nullptr,
      std::optional<int32_t> exchange_tables_in = std::nullopt,
      std::optional<int32_t> regulated_valves_in = std::nullopt,
      std::optional<int32_t> regulated_pumps_in = std::nullopt,
      std::optional<int32_t> weirs_in = std::nullopt,
      std::optional<int32_t> river_links_in = std::nullopt);

  // Releases every owned component (the elements with their own releases, the exchange
  // copies, the sub-networks, the work arrays and lists); counts and settings are kept. The
  // series that exchange_series refers to are not touched. A second call does nothing more.
  void free_network_components();

  // Supply areas: every plain chamber's walk through the junctions it feeds, each element
  // listing the plain chambers that reached it (in slot order). A network with sub-networks
  // partitions each of them instead. Plain chambers already walked are skipped, so a second
  // call adds nothing. The walks leave their visit and link numbers in the unknown numbers.
  virtual void partition_network();
  // One walk, level by level, from the plain chamber of slot `start`: links into junctions
  // are numbered and crossed, links into other plain chambers marked negative, closed
  // chambers neither entered nor marked.
  virtual void flag_connected_component(int32_t& start);
  // Uniform start values of the step series: plain chambers' volumes (their levels follow),
  // pipe, pump and valve discharges, the heads of the other chamber slots; each one absent
  // leaves its series as it is.
  virtual void initialise_step_values(std::optional<double> chamber_volume = std::nullopt,
                                      std::optional<double> link_discharge = std::nullopt,
                                      std::optional<double> pump_discharge = std::nullopt,
                                      std::optional<double> valve_discharge = std::nullopt,
                                      std::optional<double> node_head = std::nullopt);
  // A fresh deep copy of every referenced exchange series.
  virtual void update_time_dependent_inputs();
  // Each active exchange series (exchange_unknowns >= 0) resampled at t = (r - 1) x time step,
  // r = 1..max(its row count, used_step_count), into the network's own copy of that exchange;
  // the series itself is evaluated on a copy, so that the value its chambers read stays; grid
  // times outside its rows take its end rows. With
  // `linear_lookup` the series is also set to be read by plain linear lookup (interpolation
  // mode 0) from then on.
  virtual void build_boundary_series(bool linear_lookup = true);
  // Half the length of the active water pipes attached to each chamber.
  virtual void sum_attached_half_lengths();
  // Refreshes the per-step work arrays of the network's items, selector 1 then 0, at every
  // Newton iteration and every evaluation of the program's values. The items here keep no
  // such arrays apart from those the rows and the program's values fill themselves, so there
  // is nothing to refresh: no caller relies on a result of it.
  virtual void fill_step_work_arrays(int32_t selector);
  // Mode 1: demand multipliers of the listed chambers that make their exchange volumes
  // absorb, step by step, those of the other chambers; any other mode changes nothing.
  virtual void balance_exchange_demands(int32_t mode);
  // Adds to volumes(i), i = 1..used steps, the exchange volumes of chamber `number` over a
  // time step (the exchanges' values scaled by factor, base and 1 + demand multiplier) less
  // its leakage through the special exchange.
  virtual void accumulate_chamber_exchange_volumes(int32_t number, Array1<double>& volumes);

  // The chamber of slot k.
  CHAMBER& chamber(int32_t k) { return *chamber_slots(k); }

  // ---- Elements ----
  Array1<LIST_CHAMBER> chamber_slots;
  int32_t chamber_count = 0;
  int32_t plain_chamber_count = 0;
  int32_t pressurised_chamber_count = 0;
  int32_t n_junctions = 0;
  int32_t n_junctions_b = 0;  // a second copy of the junction count: slots minus chambers
  Array1<PIPE> pipes;
  int32_t pipe_count = 0;
  Array1<PUMP_LINEAR> pumps;
  int32_t pump_count = 0;
  Array1<PUMP_REGULATED> regulated_pumps;
  int32_t regulated_pump_count = 0;
  Array1<VALVE> valves;
  int32_t valve_count = 0;
  Array1<VALVE_REGULATED> regulated_valves;
  int32_t regulated_valve_count = 0;
  // The network owns its turbines: the allocation creates them, the release frees them.
  Array1<LIST_TURBINE> turbine_slots;
  int32_t turbine_count = 0;
  Array1<DEVERSOIR> weirs;
  int32_t weir_count = 0;
  Array1<PIPE_RIVER> river_links;
  int32_t river_link_count = 0;
  Array1<std::unique_ptr<NETWORK_BERNOULLI>> subnetworks;
  int32_t subnetwork_count = 0;
  int32_t n_elements = 0;  // pipes + pumps + chamber slots

  // ---- Exchanges and imposed series ----
  int32_t exchange_count = 0;
  Array1<LIST_TV> exchange_series;               // not owned
  Array1<TABULAR_VALUES> exchange_series_copies;  // owned copies of the exchange series
  Array1<DYNAMIC_LIST_OF_INTEGER> exchange_chambers;  // chamber slots fed by each exchange
  int32_t exchange_chamber_count = 0;
  int32_t exchange_chamber_entry_count = 0;
  // By exchange: the local number of the exchange's multiplier when it is an unknown of the
  // program, 0 when it asks for one, negative when it has none (the program's set-up sizes it
  // by the exchange count and mirrors the series unknowns into it).
  Array1<int32_t> exchange_unknowns;
  // By exchange slot, 1 lower / 2 upper bound and row of the slot's table: the bounds of the
  // exchange's multiplier unknown at that row. Unallocated (or outside its extent): -1e40 and
  // +1e40.
  Array3<double> exchange_bounds;
  // The network evaluates its pattern tables per step in their interpolation modes; off, the
  // client-table binding leaves the bound tables out of that evaluation.
  bool pattern_evaluation = false;
  // Exchange groups: by exchange, the group of its table (0: none); by group, the unknown
  // numbers of its members and its coefficient list (the first value is the period N of the
  // group's phase phi = frac(x / N), x the table's abscissa at the step).
  Array1<int32_t> group_index;
  Array1<DYNAMIC_LIST_OF_INTEGER> exchange_groups;
  Array1<DYNAMIC_LIST_OF_DOUBLE> exchange_group_coefficients;
  int32_t n_series = 0;
  // Work arrays of the series (one entry each), zeroed at the end of every front numbering.
  Array1<int32_t> series_work_a;
  Array1<int32_t> series_work_b;
  int32_t exchange_table_count = 0;
  Array1<LIST_TV> series_tables;                   // not owned
  Array1<LIST_TV> exchange_tables;                 // not owned
  Array1<LIST_TV> boundary_series_tables;          // not owned
  Array1<DYNAMIC_LIST_OF_INTEGER> series_members;
  // Series groups: series that own several unknowns together. By group, its count of
  // unknowns, the numbers of its unknowns (the first entry is the numbered series' own
  // number) and their starting values.
  Array1<SERIES_GROUP> series_groups;
  Array1<DYNAMIC_LIST_OF_INTEGER> series_group_unknowns;
  Array1<DYNAMIC_LIST_OF_INTEGER>& group_unknowns() { return series_group_unknowns; }
  const Array1<DYNAMIC_LIST_OF_INTEGER>& group_unknowns() const { return series_group_unknowns; }
  Array1<DYNAMIC_LIST_OF_DOUBLE> group_start_values;
  Array3<double> series_bounds;  // (series, 1 lower / 2 upper, step)
  Array1<int32_t> series_unknown;  // -1: the series controls no unknown
  Array2<int32_t> series_day_index;  // (day, series)
  DYNAMIC_LIST_OF_INTEGER demand_balance_chambers;
  // ---- Patterns of the directory's "Patterns" folder ----
  // Every pattern table read (its `name` is its file name, `tag` its pattern number, `user_code`
  // its exchange number); the lists below point into it, so it does not grow while they are
  // in use.
  DYNAMIC_LIST_OF_TABULAR pattern_tables;
  Array1<LIST_TV> exchange_patterns;           // not owned
  Array1<LIST_TV> saved_patterns;              // not owned
  Array1<LIST_TV> secondary_patterns;          // not owned
  int32_t secondary_pattern_count = 0;
  Array1<int32_t> exchange_variables;      // by exchange pattern; -1 none
  // Exchange patterns built from hourly tables, which the network owns.
  std::vector<std::unique_ptr<TABULAR_VALUES>> built_patterns;

  // ---- Numbering and solver settings ----
  bool use_sparse_solver = false;
  // Unknowns from which a network that does not ask for the sparse Newton system takes it
  // (0 or less: never); below it the dense LU solves faster (bench_network_steady).
  int32_t sparse_from_unknowns = 100;
  bool use_direct_sparse_solver = true;
  int32_t pardiso_matrix_type = 11;
  bool add_dry_chamber_rows = true;
  Array2<int32_t> step_counts;  // (step, 1 unknowns / 2 constraints)
  int32_t numbering_mode = 1;  // 3: the front numbering runs before the time loop
  bool unknowns_numbered = false;
  bool reverse_numbering = false;
  int32_t start_chamber = 1;  // slot where the front numbering starts
  int32_t special_variable_position = 0;  // the studies' "Special Variable Position"
  // 2: a negative column of an equation is the previous step's unknown.
  int32_t step_coupling_mode = 0;
  int32_t unknown_count = 0;  // unknowns of one step, from the step numbering
  // Plain chambers carry companion (dry-chamber) unknowns right after their water and air
  // unknowns: the step numbering sets it for the sparse solver with dry-chamber rows.
  bool companion_unknowns = false;
  int32_t total_constraints = 0;  // constraints of every step of the horizon

  // ---- Pressure valves ----
  bool pressure_valves_settled = true;  // the caller sets it before each control call
  int32_t pressure_valve_pass = 0;      // 0 before a step's first control call, then 1
  // Changes one valve may make within the passes of one step before it is held.
  int32_t pressure_valve_retry_limit = 50;

  // ---- Horizon, time and run settings ----
  double save_interval = 1.0;
  double period_length = 0.0;
  double periodic_tolerance = 0.0;
  // The stored configuration (the step, with a save every step) at which the periodic-state
  // check found the run periodic; 0 until it does.
  int32_t periodic_state_step = 0;
  double maximum_time_step = 0.0;
  // The last time the step series reach ("Maximum time"): the rows that the program's steps
  // use stop there; 0 leaves them to the end time.
  double maximum_time = 0.0;
  bool saved_time_steps = false;
  // Rows of the histories that hold a stored step, counted by store_time_step_states (0 after
  // the reset); the carry-over turns that many.
  int32_t stored_step_count = 0;
  double block_duration = 0.0;
  int32_t steps_per_block = 1;
  int32_t block_count = 0;
  int32_t n_saved_steps = 1;  // "Number of time save steps"
  double result_interval = 0.0;
  double start_time = 0.0;
  bool computation_started = false;
  bool static_run = false;
  int32_t last_saved_configuration = 0;
  int32_t iteration_limit = 200;
  // Newton iterations that all the attempts of one time step may take together ("Maximum
  // iterations of a time step"): beyond it the run stops, as a step that no halving brings to
  // convergence would otherwise be tried again without end.
  int32_t step_iteration_cap = 500;
  double initial_time_step = 0.0;
  int32_t equation_mode = 1;
  bool print_convergence = false;
  bool clamp_rows_reserved = true;
  bool time_dependent_inputs = false;
  bool solved_by_optimisation = false;
  bool step_pattern_lists = false;
  bool run_whole_horizon = true;
  bool copy_simulation_to_point = false;
  bool refresh_junction_series = true;
  bool companion_unknowns_allowed = true;
  bool measure_depths = false;
  int32_t bounds_option = 0;
  bool bounds_flag = false;
  int32_t evaluation_setting_1 = 0;
  int32_t evaluation_setting_2 = 0;
  int32_t evaluation_setting_3 = 0;
  bool write_nlp_values = false;
  std::string network_label = "X";
  std::string network_label_b = "X";
  bool dump_structure_positions = false;
  bool dump_effective_connections = false;
  bool fix_flat_roughness = true;
  DYNAMIC_LIST_OF_DOUBLE roughness_group_values;
  bool series_global_positions = false;
  bool series_controlled_unknowns = false;
  bool friction_discharge_derivative = true;
  // Open-channel links: the weight theta of the full equation against its linear reference
  // form, and that form's perimeter factor, discharge and area.
  double river_implicit_weight = 1.0;
  double river_reference_factor = 0.0;
  double river_reference_discharge = 0.0;
  double river_reference_area = 1.0;
  bool refresh_inputs_before_nlp = false;
  int32_t max_entry_span = 0;
  // Junction demands taken at their rows since the last reset or loaded program point (every
  // evaluation of every row counts; 64 bits, as long runs pass 2^31 rows).
  int64_t accumulated_count = 0;
  int32_t valve_roughness_law = 2;  // "Roughness Law Valves"
  // "General Parameters of the network": "Roughness Law" of the pipes, "Presence of leakages"
  // (1 present) and "Effect of Inertia" (0 off), which the directory initialisation passes on
  // to the elements.
  int32_t roughness_law = 2;
  int32_t leakage_presence = 0;
  int32_t inertia_effect = 1;
  int32_t nlp_evaluation_count = 0;
  int32_t value_dump_limit = 0;
  bool assume_links_active = true;
  int32_t export_loss_coefficients = 0;  // "Export floss coefficients"
  DYNAMIC_LIST_OF_INTEGER listed_steps;
  bool shared_step_unknowns = false;
  int32_t roughness_group_count = 0;
  int32_t group_value_count = 0;
  Array1<double> group_roughness;
  Array2<double> exchange_step_values;

  // ---- Per-step totals and work arrays ----
  // Junction demands are taken whether or not a chamber supplying the junction holds water.
  bool supply_test_off = false;
  Array1<double> step_leakage_volumes;
  Array1<double> step_exchange_volumes;
  Array1<double> step_objective_terms;
  Array1<bool> outflow_limiting_steps;
  Array1<DYNAMIC_LIST_OF_INTEGER> structure_lists;
  Array1<DYNAMIC_LIST_OF_INTEGER_8> long_structure_lists;
  // The 64-bit lists of the structure building by their roles: list 1 the owner (constraint
  // index, 0 for the objective) of every recorded Hessian entry, list 2 the compressed Hessian
  // position of every produced entry.
  Array1<DYNAMIC_LIST_OF_INTEGER_8>& structure_key_lists() { return long_structure_lists; }
  DYNAMIC_LIST_OF_INTEGER_8& hessian_constraint_list() { return long_structure_lists(1); }
  // Values given to store_value_at_position go in production order (else at the mapped
  // position of the entry being produced, entry_counter).
  bool sequential_value_storage = false;
  int32_t entry_counter = 0;
  Array1<DYNAMIC_LIST_OF_TABULAR> tabular_lists;
  // The step numbering's owner table: for unknown q, the element kind and number that hold it.
  Array1<int32_t> unknown_owner_kind;
  Array1<int32_t> unknown_owner;
  // Records kind and number at unknown q, the table growing to hold it.
  void record_unknown_owner(int32_t q, NETWORK_ELEMENT_KIND kind, int32_t number);
  // The owner of unknown q is the link (the pump): its kind and position in its array.
  void record_link_unknown(const PIPE& link, int32_t q) override;
  void record_pump_unknown(const PUMP_LINEAR& pump, int32_t q);

  // ---- Nonlinear program over the horizon ----
  // The network's answer to the model root's set-up hook: the program builder that the
  // network program module installs (nothing before it is installed).
  void define_optimisation_problem() override;
  // The same set-up under the network's own name for that slot.
  void solve_network_by_optimisation() { define_optimisation_problem(); }
  // The network's own names for three answers of the model root's table: the parameters it
  // imposes (none), the quantity it offers at a point (none) and its infiltration zone (none).
  void impose_network_parameters() { impose_model_parameters(); }
  double* impose_network_point_value(int32_t kind, std::optional<int32_t> i,
                                     std::optional<int32_t> j, double x, double y, double z) {
    return get_value_pointer_by_kind(kind, i, j, x, y, z);
  }
  INFILTRATION_ZONE* clear_network_output_record(int32_t n) {
    return get_network_infiltration_zone(n);
  }
  // The program's values at its point, and the next step's preparation after a solve of a
  // stepwise run, as the program module installs them (nothing before).
  void evaluate_optimiser_derivatives() override;
  void after_optimisation_step(int32_t step, int32_t status) override;
  // After each solve: the pumps' and valves' states at the result, as the program module
  // installs them (false before); true when one changed and the program is to be solved again.
  bool settle_optimisation_states(int32_t status) override;
  // Solves of the program made again after its states changed, in the current (or last)
  // sequence of solves from one start point; each sequence has its own limit.
  int32_t program_state_passes = 0;
  // Whether a sequence of solves from one start point is under way (a solve asked for again).
  bool program_states_settling = false;
  // The program's last solution before its states changed, with those states: a change under
  // which the program has no solution returns to them.
  struct PROGRAM_SOLUTION {
    bool held = false;
    int32_t status = 0;
    double objective = 0.0;
    Array1<double> x, g, multipliers, lower_multipliers, upper_multipliers;
    Array1<VALVE> valves;
    std::vector<Array1<int32_t>> pump_states;
    // The solve under way starts from x, with the states changed after it.
    bool solving_from_x = false;
  };
  PROGRAM_SOLUTION settled_solution;
  // "Chosen type of resolution": 1 sets up a program of one step whatever step_count says.
  int32_t single_step = 0;
  // Largest unknown and constraint counts of one step of the horizon (step_counts columns).
  int32_t max_step_unknowns = 0;
  int32_t max_step_constraints = 0;
  // Unknown-major layout: the positions of one unknown over the steps are consecutive.
  bool single_unknown_layout = false;
  // Some links carry a roughness unknown of the program (one for the whole horizon).
  bool roughness_unknowns = false;
  // Some junctions carry demand unknowns of the program (one for the whole horizon).
  bool demand_unknowns = false;
  int32_t steps_per_period = 1;
  // The number of the next solve of a stepwise run, kept between solves (0 before the first).
  int32_t optimisation_solve_counter = 0;
  // ---- Run of the time loop ----
  // The model's parameter list: the network parameter file as read.
  DYNAMIC_LIST_OF_GROUP parameters;
  // The loop opens the element result files and writes the due steps.
  bool write_results = false;
  // (chamber k, 1 smallest / 2 largest) absolute level difference between chambers k and
  // k + 1 met during the run.
  Array2<double> level_difference_bounds;
  // Explicit steps: pumps examined by the running-pump tally, and the tally.
  int32_t tallied_pump_count = 0;
  int32_t running_pump_count = 0;
  // By step: a Newton iteration has been made for it.
  Array1<bool> period_computed;
  // Largest increment of every Newton iteration of the last attempt, in order.
  DYNAMIC_LIST_OF_DOUBLE last_step_increments;
  // ---- Step-coupled derivatives of the horizon ----
  // Row of each produced entry, and the raw and chained derivative values by (row, step).
  Array1<int32_t> entry_slot;
  Array2<double> step_entry_values;
  Array2<double> step_entry_chained;
  // The same for the step-coupled Hessian entries (raw values only).
  Array1<int32_t> hessian_entry_slot;
  Array2<double> hessian_step_entry_values;
  // Column 2 of every series table by (row, series), kept while the periods are simulated.
  Array2<double> series_value_backup;

 private:
  void release_element_arrays();
};

}  // namespace nolt
