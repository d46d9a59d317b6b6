#pragma once
// The generic 1D finite-volume network: a river network cut into nodes along the reaches of a
// skeleton (a tree of zones read from a ".vecz" file), with borders between consecutive nodes
// and junctions where reaches meet. A driver runs it through the shared model operations; the
// class is abstract, and the river networks supply its deferred operations (node and border
// creation, data files, computed lists).
//
// Operations are declared in table order after the 1D mesh's. A shared model operation keeps
// its slot's name and the network's own name calls it, so that a river network's override is
// always the one that runs; the network's own operations (50 on) carry their names.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "mesh/root/run_guards.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv1d/lists/network_lists.hpp"
#include "fv1d/records/network_records.hpp"
#include "fv2d/cells/tabular_values_complexe.hpp"
#include "mesh/regular/regular_meshes.hpp"
#include "results/set_1d/nolt_results_1d.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// The numerical settings of a network exchanged as one record; three coefficient places, so a
// record carries at most three stages.
struct MODEL_PARAMETERS_FV {
  int32_t max_iterations = 0;
  int32_t write_type = 0;
  int32_t rk_stages = 0;
  std::array<int8_t, 2> reconstruction{};  // the two "Reconstruction" codes (method, limiter)
  double end_time = 0.0;
  double write_frequency = 0.0;
  std::array<double, 3> rk_coefficients{};
  double courant = 0.0;
  double maximum_froude = 0.0;
  bool local_time_stepping = false;
};

// The skeleton of a polyline: one zone holding one vector through the n vertices, resampled
// into `division_count` parts of equal length (in space with option 1, else in the plane),
// then its tree built.
class ListRecordFile;
// After the `count` records of a counted network file: a WARNING on the console and in the log
// when the file holds more records, which are not read.
void warn_records_beyond_count_1d(ListRecordFile& file, int64_t count, LOG_FILE& log);

void init_trees_from_zones(TREE_ZONES& skeleton, int32_t n, std::span<VERTEX> vertices,
                           int32_t division_count, std::optional<int32_t> option = std::nullopt);

// Why value v cannot be coefficient c (1 a, 2 h0, 3 b) of the rating law h0 + (Q/a)^(1/b):
// ", which is no finite number", ", where the law divides by it", ", which must be above 0";
// empty when it can.
std::string rating_coefficient_fault_1d(int32_t c, double v);

// Why value v cannot be imposed on a reach end by condition kind `kind`: "has the value v,
// which is no finite number" for a value of no number or an infinite one; "has the depth v,
// which must not be below 0" for a depth (kinds 1 and 11), which then has no section; "has
// the Froude number v, which must be above 0" for kind 4, whose end takes the area at which
// the leaving flow has that Froude number (is_imposable_froude_number); empty when it can.
// A series of kinds 11 and 21 takes condition_series_fault.
std::string condition_value_fault_1d(int8_t kind, double v);

class MESH_1D_FV;
// Whether the network holds the controller that a regulated end (kind 8) of that identifier
// copies: an end without one keeps a controller at its defaults, which regulates nothing.
bool network_has_controller_1d(const MESH_1D_FV& network, double identifier);
// Unless the network has that controller, a WARNING on the console and in the log that the
// end named by `where` ("the file F, condition k") is not regulated.
void warn_if_end_not_regulated_1d(MESH_1D_FV& network, const std::string& where, double identifier);
// Whether condition kind `kind` imposes something on its reach end (1, 2, 3, 31, 4, 5, 8, 11,
// 21, 51, 99, 127); the junction record 100 and the kinds no end takes do not.
bool is_imposed_condition_kind_1d(int8_t kind);

class MESH_1D_FV : public MESH_1D {
 public:
  MESH_1D_FV();
  ~MESH_1D_FV() override;

  // ---- shared model operations ----
  // 8. read_skeleton_vecz_1d.
  void initialise_model() override;
  void read_skeleton_vecz_1d() { initialise_model(); }
  // 10. impose_model_parameters_1d_fv: "Impose model parameters", then with model_type 1 the
  // fixed scheme settings.
  void impose_model_parameters() override;
  void impose_model_parameters_1d_fv() { impose_model_parameters(); }
  // 11. compute_model_1d_fv: prepare, loop, histories.
  void compute_model() override;
  void compute_model_1d_fv() { compute_model(); }
  // 12. run_time_loop_1d_fv.
  void run_time_loop() override;
  void run_time_loop_1d_fv() { run_time_loop(); }
  // 13. prepare_time_loop_1d_fv: timers, counters, at time 0 the first step and result files.
  void prepare_time_loop() override;
  void prepare_time_loop_1d_fv() { prepare_time_loop(); }
  // 15. compute_one_time_step_1d_fv: one pass of the loop with the time step set by the caller.
  void compute_one_time_step() override;
  void compute_one_time_step_1d_fv() { compute_one_time_step(); }
  // 16. prepare_simulation_start_1d_fv: start time, counters and lists, data, conditions, the
  // computed nodes and borders.
  void prepare_simulation_start() override;
  void prepare_simulation_start_1d_fv() { prepare_simulation_start(); }
  // 17. start_computation_1d_fv: nothing here.
  void start_computation() override;
  void start_computation_1d_fv() { start_computation(); }
  // 18-21. The exchanges with coupled models (src/fv1d/exchange): location -1 the nodes, -2
  // the reach-end borders; a filter's network_positions select by (zone, vector, segment or
  // end, flag).
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_1D_FV(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr);
  // The generic exchange operations call the network's own three below.
  void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                           EXCHANGE_LIST_OF_VERTEX& points,
                           std::array<int32_t, 2>& result) override;
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* values, int32_t& n, int32_t& m, int32_t position) override;
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                int32_t position) override;
  // 19. Appends an exchange list for the exchange type to the network's exchange lists; the
  // result holds the number of the new list and its value count.
  void build_exchange_list_1d_fv(int32_t exchange_type, int32_t location_code,
                                 EXCHANGE_LIST_OF_VERTEX& points, std::array<int32_t, 2>& result);
  // 20. Copies values of the listed items of exchange list `position` into the buffer (n rows,
  // m columns, column-major).
  void get_exchange_values_1d_fv(double* values, int32_t n, int32_t m, int32_t position);
  // 21. Writes values of the buffer into the listed items of exchange list `position`. Rating
  // coefficients that the ".cl" reader would refuse stop (a host gets its error) before any
  // item changes.
  void put_exchange_values_1d_fv(const double* values, int32_t n, int32_t m, int32_t position);
  // No calibratable parameter.
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override;
  // 22 (impose_value_on_node_by_kind_1d) and 23 (get_infiltration_zone_1d) stay deferred.
  // 26. write_results_1d_fv: the step results when due by the cadence.
  void write_time_step_results() override;
  void write_results_1d_fv() { write_time_step_results(); }
  // 27. write_all_results_1d_fv: the step results at once.
  void close_results() override;
  void write_all_results_1d_fv() { close_results(); }
  // 28. evaluate_dt_1d_fv: the Courant step of the first nb_dt_nodes computed nodes, cut to
  // what the outer borders' laws allow, rounded down to a multiple of "Round Time" and clipped
  // at the end time.
  void evaluate_time_step() override;
  void evaluate_dt_1d_fv() { evaluate_time_step(); }
  // The longest step that the laws of the outer borders allow on top of the Courant step;
  // none here (a huge value).
  virtual double boundary_law_time_step_1d() { return 99999.0; }
  // The longest step that the dry nodes fed by an imposed discharge allow: they have no wave
  // of their own to bound it. None here (a huge value).
  virtual double dry_inflow_time_step_1d() { return 99999.0; }
  // Whether the step computes the node (a junction closes the reach end of a node it does
  // not); every node here.
  virtual bool computes_node_1d(const NODE_1D_FV&) const { return true; }
  // 30. initialise_firststep_mesh_1d_fv: node time levels, then the averaged borders' first
  // accumulation.
  void initialise_firststep() override;
  void initialise_firststep_mesh_1d_fv() { initialise_firststep(); }

  // ---- network operations ----
  // 50. The network from a polyline: log, parameters, skeleton, lists, mesher.
  virtual void initialise_network_from_polyline_1d(int32_t n, std::span<VERTEX> vertices,
                                                   int32_t division_count,
                                                   std::optional<int32_t> option = std::nullopt);
  // 50. The network from what the skeleton already holds: log, parameters, lists, mesher
  // (the first steps of the zones-of-influence set-up).
  virtual void initialise_model_from_files_1d_fv();
  // 51. Meshes what the skeleton holds, computes the zones of influence and writes them as
  // the path stem + "_zoneof_influence.vec".
  virtual void write_zones_of_influence_1d();
  void read_zones_of_influence_1d() { write_zones_of_influence_1d(); }
  // 52. Deferred.
  virtual void read_infiltration_and_controllers_1d() = 0;
  // 53. reach_end_border := the right border (negative end index) or the left border of the
  // node at the end of tree b's outlet branch.
  virtual void select_reach_end_border_1d(std::optional<int32_t> b = std::nullopt);
  void select_reach_end_node_1d(std::optional<int32_t> b = std::nullopt) {
    select_reach_end_border_1d(b);
  }
  // 54. The same border of every source end of tree b appended to border_list_1.
  virtual void collect_reach_borders_1d(std::optional<int32_t> b = std::nullopt);
  // 55-57. The parameter file (src/fv1d/params).
  virtual void read_simulation_parameters_1d();
  virtual void set_default_parameters_1d_fv();
  virtual void write_default_parameters_1d(DYNAMIC_LIST_OF_GROUP& set);
  // 58, 59. The numerical settings out of and into a record.
  virtual void get_model_parameters_1d_fv(MODEL_PARAMETERS_FV& record) const;
  virtual void set_model_parameters_1d_fv(const MODEL_PARAMETERS_FV& record);
  // 60. Kind 4: the section kind of every node of the listed segments becomes `value`.
  virtual void put_values_1D_FV(Array2<int32_t>& positions, Array1<double>& values,
                                int32_t value, int8_t kind);
  // 61. Reaches, nodes, borders and junctions from the skeleton (src/fv1d/mesher).
  virtual void mesh_network_1d_fv();
  // 62. Every list emptied with its default step.
  virtual void init_node_and_border_lists_1d_fv();
  // 63. The generic explicit Runge-Kutta step.
  virtual void iterate_onlyone_step_mesh_1d_fv();
  // 64. A position-value file: its count, then zone, vector, segment and value per record,
  // into positions (n x 3) and values (n); the file is the path stem + extension.
  virtual void read_position_value_file_1d(std::string_view extension,
                                           Array2<int32_t>& positions, Array1<double>& values);
  // 65. The generic tables of ".gtv", then ".ptv" attaching them to the nodes.
  virtual void read_generic_tabular_values_1d();
  // 66. The network's controllers from a ".PIDs" file: their count, then per controller its
  // identifier and the name of its settings file; each gets a clock of its own at 0.
  virtual void read_pid_controllers_file_1d(std::string_view file_name);
  void read_pid_controller_list_1d(std::string_view file_name) {
    read_pid_controllers_file_1d(file_name);
  }
  // The operation table's other name for slot 66.
  void read_tabular_relations_file_1d(std::string_view file_name) {
    read_pid_controllers_file_1d(file_name);
  }
  // 67. Every border's section views (link_border_section_views_1d), in order of number.
  virtual void link_all_border_section_views_1d();
  void allocate_border_derivative_records_1d() { link_all_border_section_views_1d(); }
  // 68. Every node's section references (link_node_section_references_1d), in order.
  virtual void link_all_node_section_references_1d();
  void link_node_derivative_records_1d() { link_all_node_section_references_1d(); }
  // 69. The raw depths (kind 1) or levels (kind 2) that put_values_from_vector_by_kind_1d left
  // in the start value of unknown 2 of the listed nodes, made wetted areas by section law. The
  // rows are those that call left: keyed and sorted.
  virtual void put_values_from_array_along_vector_1d(int8_t kind, Array2<int32_t>& positions,
                                                     Array1<double>& values);
  // 70. One value per listed segment into the nodes, by kind.
  virtual void put_values_from_vector_by_kind_1d(Array2<int32_t>& positions,
                                                 Array1<double>& values, int32_t index,
                                                 int8_t kind);
  // 71. The stored step's areas and discharges as the nodes' start and current values.
  virtual void load_step_results_into_nodes_1d(int32_t step);
  // 72. One value per node, by kind, in single precision.
  virtual void get_node_values_by_kind_1d(Array1<float>& out, int32_t index, int8_t kind);
  void apply_to_network_items_by_kind_1d(Array1<float>& out, int32_t index, int8_t kind) {
    get_node_values_by_kind_1d(out, index, kind);
  }
  // 73, 74. The "network1" result set: one stored step; the files with the node table and
  // the ".RB" bed levels (src/fv1d/output).
  virtual void write_step_results_1d_fv();
  virtual void create_network_result_files_1d();
  // 75, 76. ".aini", ".hini", ".zini", ".qini" and ".cl" under the second base name.
  virtual void write_initial_conditions_1d();
  virtual void write_boundary_conditions_file_1d();
  // The operation table's other name for slot 76.
  void write_initial_values_file_1d() { write_boundary_conditions_file_1d(); }
  // 77. nb_inner_borders and nb_end_borders from nb_borders and the reach count.
  virtual int32_t count_inner_borders_1d_fv();
  int32_t count_borders_1d() { return count_inner_borders_1d_fv(); }
  // 78. Node positions, lengths and bed levels, border spacings and links.
  virtual void build_node_geometry_from_skeleton_1d();
  // 79. The conditions of ".cl" on the reach-end borders (a missing file warns); kinds 11 and
  // 21 read their series from ".evolcl", kind 51 its coefficients from the next record.
  virtual void read_boundary_conditions_1d();
  // 80, 81. Deferred hooks.
  virtual void after_computed_lists_hook_1d() = 0;
  virtual void after_derivative_records_hook_1d() = 0;
  void skip_network_hook_80() { after_computed_lists_hook_1d(); }
  void skip_network_hook_81() { after_derivative_records_hook_1d(); }
  // 82. Mean over the computed nodes of |stage sum - start value| / time step of unknown k.
  virtual double compute_mean_change_rate_1d(int32_t k);
  // 83-88. Deferred.
  virtual void allocate_node_arrays_1d() = 0;
  virtual void allocate_nodes_and_borders_1d() = 0;
  virtual void read_network_data_1d() = 0;
  virtual void find_computed_nodes_and_borders_1d() = 0;
  virtual void build_computed_lists_1d() = 0;
  virtual void check_network_consistency_1d() = 0;
  // 89. No border here.
  virtual BORDER_FV_1D* find_border_on_segment_1d(const VERTEX& a, const VERTEX& b);
  // 90. The network's state records on an unformatted sequential unit.
  virtual void write_network_state_binary_1d(int32_t unit);
  // 91. Warns of open reach ends without an outer border; the marker vectors of the borders.
  virtual void check_network_boundaries_1d();
  // 92. The half-lines of one side of reach 1 (the markers of each side in turn) that cross
  // one another end where they meet (src/fv1d/zones).
  virtual void merge_crossing_influence_lines_1d();
  void build_network_vectors_1d() { merge_crossing_influence_lines_1d(); }
  // 93. zones_of_influence made anew: one zone holding, in node order, the polygon of every
  // node whose two borders carry half-lines; the node's influence_zone_index is its position.
  virtual void build_zones_of_influence_1d();
  void create_network_output_vectors_1d() { build_zones_of_influence_1d(); }
  // 94. The zones of influence of the river network; nothing here.
  virtual void skip_zones_of_influence_update_1d();
  // 95. Reaches, junctions, tables, nodes and borders released, then the 1D mesh's release.
  virtual void release_network_components_1d();
  void free_network_junctions_1d() { release_network_components_1d(); }
  // 96. Every node's discharge from the sources accumulated along the skeleton trees.
  virtual void accumulate_discharges_along_trees_1d(bool reverse_levels, int32_t junction_sums);
  // The reach sweep of the steady-state driver.
  void sweep_reach_discharges_1d(bool reverse_levels, int32_t junction_sums) {
    accumulate_discharges_along_trees_1d(reverse_levels, junction_sums);
  }
  // The operation table's other name for slot 96.
  void compute_cells_per_reach_1d(bool reverse_levels, int32_t junction_sums) {
    accumulate_discharges_along_trees_1d(reverse_levels, junction_sums);
  }

  // Every junction's mass balance, then its level iteration, the junctions in parallel.
  void compute_junctions_1d();
  // The node under segment `segment` (1 or less: the first) of vector `vector` of zone `zone`;
  // an address outside the skeleton stops with the coordinate operation's message.
  NODE_1D_FV& node_of_segment(int32_t zone, int32_t vector, int32_t segment);
  // The border that the mesher numbered at a skeleton vertex; null for a vertex without one.
  BORDER_FV_1D* border_at_vertex(const VERTEX& vertex) const;
  // The reach of a branch index's vector; 0 when the vector is no reach.
  int32_t reach_of_branch(int32_t k) const;
  // The junction that the border ends a reach at; null for a border no junction connects.
  const JUNCTION_1D_FV* junction_of_border_1d(const BORDER_FV_1D& border) const;

  // The state checks of the time loop. The first node (by number) whose wetted area, depth or
  // discharge is no finite number, 0 when every node is sound.
  int32_t first_unsound_node_1d() const;
  // Keeps the state at the start of a step, the last one known sound.
  void keep_sound_state_1d();
  // Puts the kept sound state back, stores it as the last step when it was not stored yet and
  // stops with `what` went wrong, the node (number, skeleton position and coordinates) when
  // one is given, the time and the iteration of the failure. Without a kept state (the start
  // state is unsound) nothing is stored.
  [[noreturn]] void stop_on_unsound_state_1d(const std::string& what, int32_t node, bool kept = true);
  // Whether a node of the network holds water at the start of the step.
  bool any_wet_node_1d() const;
  // The network number of the computed node whose own Courant step, from its last celerity, is
  // the shortest; 0 without computed nodes.
  int32_t shortest_step_node_1d() const;
  // A WARNING for the first computed node whose wetted area lies above the last row of its
  // section table, once per table and run: its section is extrapolated beyond what the table
  // gives.
  void warn_beyond_section_tables_1d();

  // ---- fields ----
  TIME_STEP_FLOOR time_step_floor;   // "Time step floor": fraction of the first step
  int32_t last_stored_iteration = -1;  // iteration of the last step stored in the results
  // The sound state a step started from: per node its wetted area and discharge, with its
  // time and iteration.
  std::vector<double> sound_area, sound_discharge;
  // The section tables (by file) that a node's water rose above in this run, each told once.
  std::set<std::string> tables_exceeded;
  double sound_time = 0.0;
  int32_t sound_iteration = 0;
  int32_t model_type = 1;       // 1 selects the network's scheme settings
  bool results_enabled = true;  // results are stored
  // A time loop or steady-state iteration has run since the network's start was prepared: a
  // loop that starts at another time than 0 goes on from it.
  bool time_loop_started = false;
  bool flux_option = false;     // passed to the border flux; set by the defaults
  int32_t rk_stage = 0;         // Runge-Kutta stage under way
  int64_t stage_serial = 0;     // stages completed by the network's steps, never reset
  double previous_dt = 0.0;
  int8_t second_code = 0;
  DYNAMIC_LIST_OF_GROUP parameters;          // what the ".param" file gave
  DYNAMIC_LIST_OF_GROUP default_parameters;  // the vocabulary with its defaults

  std::array<int8_t, 6> border_class_codes{};  // pure water, outer, free, wall, complex, dam
  int8_t dam_component_code = 1;  // class of both components of a mobile-dam border
  std::array<int8_t, 8> step_kinds{};  // 1 node rate and update kind, 6 border flux kind
  int8_t border_equation_code = 0;
  int8_t friction_kind = 0;
  int32_t nb_borders = 0;
  int32_t nb_inner_borders = 0;
  int32_t nb_end_borders = 0;
  int32_t nb_dt_nodes = 0;      // leading computed nodes that bound the time step
  int32_t nb_source_nodes = 0;  // leading computed nodes that take friction and rates
  double max_celerity = 0.0;
  double max_froude = 0.0;   // "Maximum Froude"
  int32_t time_step_mode = 0;  // -1: the wave speed is the Courant speed u + sqrt(g h)
  int8_t reconstruction = 0;  // "Reconstruction": 1 constant, 2 linear
  int8_t limiter = 0;         // "Limiteur"
  double limiter_tolerance = 0.0;
  int8_t friction_law = 0;  // 1 Bazin, 2 Colebrook, 3 Manning, 4 Barr-Bathurst
  int8_t node_unknown_count = 0;
  int8_t node_data_count = 0;
  int8_t node_rate_count = 0;
  int8_t node_source_count = 0;
  int8_t border_value_count = 0;
  int8_t border_work_count = 0;
  int8_t border_extra_count = 0;
  int8_t node_relation_flag = 0;
  int8_t node_relation_columns = 0;
  int8_t border_base_value_count = 0;
  int8_t border_table_count = 0;
  Array1<int8_t> border_table_codes;
  int8_t section_value_count = 0;
  int8_t rating_coefficient_count = 0;
  int32_t stepping_variant = 0;    // -1 after the scheme settings, 1 after the start preparation
  int32_t steady_state_start = 0;  // "Steady_state"
  std::optional<int32_t> thread_key;  // "Number of threads", none when not given
  // The threads of the parallel loops of a step and of its time-step rule: the thread setting
  // (src/core/threads) for the computed nodes, so that a short reach runs serially.
  int32_t step_thread_count_1d() const;

  TREE_ZONES skeleton;
  Array1<REACH_1D_FV> reaches;
  Array1<std::unique_ptr<JUNCTION_1D_FV>> junctions;
  Array1<std::unique_ptr<TABULAR_VALUES>> generic_tables;
  bool has_generic_tables = false;  // a ".gtv" was read (it may hold no table)
  // The network's list of tabulated relations, emptied when the border table is built.
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE tabular_relations;
  int32_t nb_reaches = 0;
  int32_t nb_junctions = 0;
  Array1<std::unique_ptr<NODE_1D_FV>> nodes;      // by node number
  Array1<std::unique_ptr<BORDER_FV_1D>> borders;  // by border number
  std::unique_ptr<ZONES> zones_of_influence;
  std::unique_ptr<ZONES> influence_lines_first;
  std::unique_ptr<ZONES> influence_lines_second;
  double influence_distance = 0.0;
  BORDER_FV_1D* reach_end_border = nullptr;
  // The lists, filled by the river network's list builders.
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT border_list_1;  // the reach-end borders (54)
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT node_list_1;      // the infiltration nodes
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT node_list_2;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT node_list_3;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT node_list_4;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT computed_nodes;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT computed_borders;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST test_border_list_1;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST test_border_list_2;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT border_list_2;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT border_list_3;
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV averaged_borders;
  NOLT_RESULTS_1D results;
  int32_t nb_boundary_conditions = 0;  // conditions of the last ".cl" read
  Array1<PID_CONTROLLER> pid_controllers;  // of ".PIDs"; the regulated borders hold copies
  // The reach number of every skeleton vector, recorded by the mesher.
  std::unordered_map<const VECTOR*, int32_t> reach_of_vector;

 private:
  // The node of the segment record of a branch end (get_branch_of_node).
  NODE_1D_FV& node_of_branch_end(int32_t k);
  void read_grouped_parameters();
  void read_positional_parameters(const std::string& path);
  void check_run_settings_1d(const std::string& path);
  void convert_runge_kutta_code();
  // The stage weights of the scheme's stage count; the first weight is 1 - (second + third) in
  // the grouped form and 1 - second - third in the positional one.
  void set_runge_kutta_weights(double second, double third, bool positional = false);
};

}  // namespace nolt
