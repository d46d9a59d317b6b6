#pragma once
// The 2D finite-volume block: the base of every 2D block type. It answers the model
// operations that run a simulation (prepare the loop, run it, one step at a time for outside
// drivers), decides when results are due, takes the time step from the Courant number and the
// largest wave speed of the wet cells, turns the simulation type into the configuration that
// the cell and border classes and the step kernels read, and gives three block measures.
//
// Every step of the loop goes through the operation table, so the block types plug in their
// own one-step kernel, result writer, domain rebuild and console menu. Operations are declared
// in the order of their places after the regular 2D mesh's.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/block/start_state.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/cell_storage.hpp"
#include "fv2d/cells/input_files.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/domain/drying_marks.hpp"
#include "fv2d/kernels/border_services.hpp"
#include "mesh/lists/mesh_lists.hpp"
#include "mesh/nodes/nodes.hpp"
#include "mesh/regular/regular_meshes.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/run_guards.hpp"
#include "results/set_2d/nolt_results.hpp"

namespace nolt {

class FLOW_NEIGHBOURS_2D;
class FreeFormatFile;
class MESH_2D_FV;
class NODE_2D_PURE_WATER;
class REPLACEMENT_BORDERS;
class SCENARIO_FV;
class STEP_PLAN;
struct BLOCK_STRUCTURES_2D;
struct STEP_INPUTS_2D;
class VECTOR_WITH_VALUES;
class ZONES;

// The discharge-only initial state (src/fv2d/transfer/initial_state.hpp) through the block's
// transfer.
void read_initial_discharge_arrays(MESH_2D_FV& block);
// What a step of the block's kernels (src/fv2d/kernels/step_dispatch.hpp) reads of the block
// beyond its context.
STEP_INPUTS_2D block_step_inputs(MESH_2D_FV& block);
class MULTIPLE_BORDER_PURE_WATER;
// The sub-borders of a multiple border registered in the computed lists, each as any border
// (src/fv2d/block/multiple_sides.cpp).
void register_multiple_border_in_lists(MULTIPLE_BORDER_PURE_WATER& multiple);
// Stops, naming the model code, when a model code configures no scheme (no cell class,
// border codes or kernels): the set-ups from a folder and from a description call it with the
// block's code before they read anything (src/fv2d/block/simulation_types.cpp).
void check_model_code_configured(int32_t model_code);

class MESH_2D_FV : public BLOCK_CONTEXT {
 public:
  MESH_2D_FV();
  ~MESH_2D_FV() override;

  // ---- model operations ----
  // 8. init_block_model_2d_fv: log, parameters imposed then read, mask, mesh, (gutters), data
  // files, boundary conditions, (cut-cell merging), links, initial-state filter, (locked
  // cells), work arrays, computed lists, strict internal conditions; the first step is left
  // to prepare (src/fv2d/run).
  void initialise_model() override;
  // 9. init_block_model_from_mask: the same without gutters, merging, links, filter, locked
  // cells and strict internal conditions.
  void init_model_from_mask() override;
  // 8 and 9 under the block's own names.
  void init_block_model_2d_fv() { MESH_2D_FV::initialise_model(); }
  void init_block_model_from_mask() { MESH_2D_FV::init_model_from_mask(); }
  // 10. impose_model_parameters_2d_fv: the configuration of the simulation type.
  void impose_model_parameters() override;
  void impose_model_parameters_2d_fv() { MESH_2D_FV::impose_model_parameters(); }
  // 11. compute_model_2d_fv: prepare, loop, histories, each through the table.
  void compute_model() override;
  // 12. run_time_loop_2d_fv.
  void run_time_loop() override;
  // 13. prepare_time_loop_2d_fv: counters, then a restart (current time not 0) or a fresh
  // start with its first step and result files.
  void prepare_time_loop() override;
  // 15. compute_one_time_step_2d_fv: one pass of the loop without stop test, console poll or
  // final writing; with "Update_mesh" 1 the domain is rebuilt after every step.
  void compute_one_time_step() override;
  // 16. The block back at the start of its simulation (src/fv2d/block/start_state.cpp): the
  // first call, before the first run, keeps that start, and every later call gives it back, so
  // a second simulation on the same block computes from the start. A first call after a run
  // stops: the start is gone. A block that runs once keeps nothing (no second copy of its
  // storage).
  void prepare_simulation_start() override;
  // 17. Nothing for a 2D block.
  void start_computation() override;
  // 11 to 13 and 15 under the 2D block's names.
  void compute_model_2d_fv() { compute_model(); }
  void run_time_loop_2d_fv() { run_time_loop(); }
  void prepare_time_loop_2d_fv() { prepare_time_loop(); }
  void compute_one_time_step_2d_fv() { compute_one_time_step(); }
  // 16 and 17 under the 2D block's names.
  void prepare_simulation_start_2d_fv() { prepare_simulation_start(); }
  void start_computation_2d_fv() { start_computation(); }
  // The two cut-cell options, "Cutcell node" first: set_cutcell_options with the border code
  // first, the cut-cell flag following their sum.
  void set_block_step_options(std::optional<int32_t> node_code = std::nullopt,
                              std::optional<int32_t> border_code = std::nullopt) {
    set_cutcell_options(border_code, node_code);
  }
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                           EXCHANGE_LIST_OF_VERTEX& points,
                           std::array<int32_t, 2>& result) override;
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* values, int32_t& n, int32_t& m, int32_t position) override;
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                int32_t position) override;
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override;
  // 22. get_cell_value_pointer_by_kind_2d_fv at cell (i, j) when both are given, else at the
  // point (x, y); null when nothing is referenced.
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double z) override;
  // The reference of kind 1 (source 1), 6 (current depth), 7 (current bed) or 8 (source 4) of
  // the cell at the point, or at cell (i, j) without point; the cell joins the computed cells
  // when its computed flag is not set, and the flag is set. Any other kind, or no cell there,
  // leaves the reference as it was (src/fv2d/block/cell_value_references.cpp).
  void get_cell_value_pointer_by_kind_2d_fv(double*& reference, int32_t kind,
                                            const VERTEX* point = nullptr,
                                            std::optional<int32_t> i = std::nullopt,
                                            std::optional<int32_t> j = std::nullopt);
  // 23. get_infiltration_zone_2d_fv: zone n of the block's set, null outside 1..zone count.
  INFILTRATION_ZONE* get_infiltration_zone(int32_t n) override;
  INFILTRATION_ZONE* get_infiltration_zone_2d_fv(int32_t n) {
    return MESH_2D_FV::get_infiltration_zone(n);
  }
  // The cells whose source a zone links stay reachable for the domain builders (source cells),
  // the exfiltration notes the sources an infiltration zone shares, and the sources take the
  // zones' start values.
  void register_zone_cells_2d_fv();
  // The zones' inputs of a step: with `update` the zone values of the step first; then the
  // infiltration's start (which 1) or end (which 2) values and, with `withdraw`, the
  // exfiltration after them.
  void distribute_zone_inputs_2d_fv(int8_t which, bool update, bool withdraw);
  // 26. write_time_step_results_2d_fv: the results when due, with log, report and echo.
  void write_time_step_results() override;
  void write_time_step_results_2d_fv() { write_time_step_results(); }
  // 27. close_results_2d_fv: the current state once more, without log, report or echo.
  void close_results() override;
  void close_results_2d_fv() { close_results(); }
  // 28. evaluate_time_step_2d_fv: the Courant step, bounded by the cut cells, rounded and
  // clipped at the end time.
  void evaluate_time_step() override;
  void evaluate_time_step_2d_fv() { evaluate_time_step(); }
  // 29. get_block_integer_by_code: 1 the count of computed cells, any other code 0.
  int32_t get_count_by_code(int32_t code) override;
  int32_t get_block_integer_by_code(int32_t code) { return get_count_by_code(code); }
  // 30. initialise_firststep_mesh_2d_fv: the preparation of the first time step.
  void initialise_firststep() override;
  void initialise_firststep_mesh_2d_fv() { MESH_2D_FV::initialise_firststep(); }
  // 55. set_default_parameters_2d_fv: every parameter field takes its default, then the
  // vocabulary is declared into default_parameter_set (63).
  void set_default_parameters() override;
  void set_default_parameters_2d_fv() { set_default_parameters(); }
  // 56. read_simulation_parameters_2d_fv: the defaults, then the ".param" file of the base
  // path when there is one, in the grouped or the positional layout.
  void read_simulation_parameters() override;
  void read_simulation_parameters_2d_fv() { read_simulation_parameters(); }
  // 57. get_time_settings_2d_fv: every time-loop, result and scheme setting into the record,
  // the first rk_stage_count weights among them.
  void get_result_settings(TIME_SETTINGS_2D& settings) const override;
  void get_time_settings_2d_fv(TIME_SETTINGS_2D& settings) const;
  // 58. set_time_settings_2d_fv: every field of the record into the block, the weights as a new
  // array of rk_stage_count entries (none below 1); a count above 3, which the record cannot
  // carry, stops naming it.
  void set_result_settings(const TIME_SETTINGS_2D& settings) override;
  void set_time_settings_2d_fv(const TIME_SETTINGS_2D& settings);

  // ---- start of a simulation (src/fv2d/block/start_state.cpp) ----
  // Keeps the values of the block storage, the cells' and borders' marks, the lists, the time
  // and counters, the series' positions and the watched histories.
  void keep_start_state_2d_fv();
  // Gives them back (nothing when none is kept), the inner-boundary borders of the last run
  // given back first, then builds the computed domain from scratch as the initialisation does.
  void restore_start_state_2d_fv();
  // Every border made for the moving domain gives its place back to the border of the mesher
  // it stands for, and all are freed.
  void give_back_inner_boundary_borders_2d_fv();
  // The places of the border lists that name no border of the mesher (nor a multiple border or
  // a border it joins) are emptied.
  void forget_freed_borders_in_lists();

  // ---- block operations ----
  // 68. prepare_step_lists_2d_fv: the step lists emptied, their storage kept.
  virtual void prepare_step_lists_2d_fv();
  // One step of length time_step: rk_stage_count Runge-Kutta stages, each a fixed order of
  // passes over the listed borders and cells (derivatives, reconstruction, state choice,
  // turbulence preparation, fluxes, friction and rates, updates with the Froude limit and
  // the accumulation, border averages), then the end-of-step limit and level copy. The block
  // types replace it by their kernels.
  virtual void iterate_onlyone_step_2d_fv();
  // Rebuilds the computed cells and borders; the block types give it.
  virtual void build_block_lists() = 0;
  // 96. The mean over the computed cells of |level 1 - level 2| of unknown k, its absolute
  // value; not a number without computed cell (src/fv2d/block/steady_state.cpp).
  virtual double compute_mean_unknown_change(int32_t k);
  // 97. True when the convergence sets say the flow is steady; the mode is not read. Without
  // either set: false, after one WARNING line.
  virtual bool check_steady_state_2d(int32_t mode);
  // 98, 99. The tests of the local and the global set.
  virtual void check_local_convergence_2d();
  virtual void check_global_convergence_2d();
  // Creates the result set "bloc1" of the output directory (header, empty value files) and
  // writes the bed as its ".topini" array (src/fv2d/output).
  virtual void init_result_files_2d_fv();
  // One stored step: the wet cells' structure, then depth (or the transported quantity of
  // simulation types 4 and 5), discharges and, with k-epsilon, k and epsilon.
  virtual void write_results_2d_fv();
  // The largest depth of every computed cell as the ".riskH" array of the simulation.
  virtual void write_risk_map();
  // One line "time volume" of the water stored in the open cells (stage depths) added to
  // "storagevolume.txt" of the input directory; at time 0 the file starts afresh.
  virtual void write_storage_volume();
  // which >= 1: the current value of unknown `which` of every cell into its array cell;
  // which < 0: rate -which of every computed cell. Other array cells keep their values.
  virtual void copy_node_values_to_array(NOLT_REAL_2D& array, int32_t which);
  // Per computed cell, maxima entry 1 := max(itself, current depth).
  virtual void update_node_maxima_2d_fv();
  // Per computed cell, auxiliary value 5 += (t + dt/2) dt (c1 - c2) / dt with c the
  // transported quantity per depth at levels 1 and 2; a level of zero depth adds nothing.
  virtual void accumulate_node_time_integral_2d_fv();
  // The largest speed over the first nb_wet_nodes computed cells, each first updating its own
  // speed by the operation of the simulation type; 0 for none. One parallel max reduction.
  virtual double compute_maximum_dt_2d_fv();
  // cell_measure times the sum of the current depths of the first node_count cells.
  virtual double compute_block_water_volume();
  // Range of the current depth (mode 2) or water level (mode -1) over the cells deeper than
  // the threshold; (99999, -99999) otherwise.
  virtual std::array<double, 2> compute_block_unknown_range(int32_t mode, double depth_threshold);
  // 63. Declares the whole vocabulary with the block's current values into the set (one
  // entry per key however often it runs) and writes it as ".param.default".
  virtual void define_simulation_parameters_2d_fv(DYNAMIC_LIST_OF_GROUP& set);
  // 134. Destroys every cell and border of the holder arrays, frees the arrays, then the 2D
  // mesh release (60).
  virtual void deallocate_mesh_2d_fv();
  // 139. The group "mesh" with "timestep", "iterate" and "current time", then the dump of the
  // cell at grid cell (i, j) with its four borders (`numbered` passed to it); no cell there
  // adds nothing more.
  virtual void dump_mesh_2d_fv(DYNAMIC_LIST_OF_GROUP& set, int32_t i, int32_t j,
                               std::optional<bool> numbered = std::nullopt);
  // 140. The global convergence set from the block's global convergence file (its vector
  // file's first zone, record interval, code and threshold); stop test 3.
  virtual void read_global_convergence_nodes_init(std::string_view file_name);
  // ---- initialisation road (src/fv2d/run) ----
  // 105. The computed cells and borders from scratch: logs, empties the step lists through
  // slot 68 and fills them again; the block types may replace it.
  virtual void find_computed_nodes_and_borders();
  // The weak and strong conditions of the block's ".cl" and ".clf" files.
  virtual void read_boundary_conditions_2d_fv();
  // 104. The rates and sources of every cell.
  virtual void allocate_block_work_arrays();
  // 94. Mobile dams (".mobdam") and tunnels (".tunnel"): a missing file is a warning block of
  // the log.
  virtual void read_strict_internal_bc();
  // 135. The roof area of every in-use building of "cutcell.vec" (the second to last vectors
  // of each zone) shared among the cells of its corners, in proportion to half the outline on
  // either side of each corner (src/fv2d/block/roof_gutters.cpp). A missing file, an open
  // building or a corner outside the computed cells stops; a building without perimeter gives
  // nothing, with a WARNING naming it.
  virtual void distribute_gutter_infiltration_2D_FV();
  // 136. The roof area of each small cut cell shared among the neighbours it merges into
  // (choose_merge_neighbour); find_gutter_outlet_cells is the same operation.
  virtual void spread_gutter_area_of_small_cutcells();
  virtual void find_gutter_outlet_cells();
  // 137. The gutter factor file (generic name + ".infc"): per computed cell 1 + its roof area
  // over its open area (the cell area without cut cells), 0 elsewhere.
  virtual void write_gutter_infiltration_factors();
  // 138. A console line when the open and roof areas differ from the cells' areas by more than
  // 0.1%; nothing else.
  virtual void check_gutter_surface_conservation();
  // 91. Small cut cells merged into their neighbours: merge_small_cutcells_2d_fv, each listed
  // cell's connect_node_neighbour_borders in list order.
  virtual void merge_cutcell_borders_2d_fv();
  // The same merging under its name in the block's set-up from a description.
  void merge_block_borders_to_neighbours() { merge_cutcell_borders_2d_fv(); }
  // 66. The cells of the first source given (the polygons of a vector file, a gridded
  // logical or real file, a zone set or a real array) are locked: not computed
  // (src/fv2d/mesher/locked_cells.hpp).
  virtual void lock_cells_from_vectors(std::optional<std::string_view> vector_file = std::nullopt,
                                       std::optional<std::string_view> logical_file = std::nullopt,
                                       std::optional<std::string_view> array_file = std::nullopt,
                                       ZONES* zones = nullptr, const NOLT_REAL_2D* array = nullptr);
  // The value sizes of the cells and borders from the configuration of the simulation type.
  CELL_VALUE_SIZES cell_value_sizes() const;
  // Sizes the block storage and the holder arrays for cells 1..nodes and borders 1..borders
  // (cells and borders made before are destroyed).
  void reserve_block_storage(int32_t nodes, int32_t borders);

  // ---- mask and mesh (src/fv2d/mesher) ----
  // read_nap_mask also gives the node-number grid the mask file's geometry.
  void read_nap_mask(std::string_view file_name) override;
  void fill_nap_from_array(const NOLT_ARRAY& array) override;
  void fill_nap_from_vectors(VECTOR* polygon = nullptr) override;
  // The fine grid whose selected cells are open (by "Cutcell node"), and the open area of
  // every cell, also written to the storage-porosity file.
  virtual std::unique_ptr<NOLT_REAL_2D> read_cutcell_source_array() const;
  virtual std::unique_ptr<NOLT_REAL_2D> compute_storage_porosity() const;
  // Cells, borders and the ".mnap" file from the mask.
  virtual void mesher_2D_FV();
  // Renumbers the cells from a given open-area grid; no border, no file.
  virtual void remesh_2d_fv(const NOLT_REAL_2D& open_area);
  // Clears the listed mark (the locked byte) of every cell.
  virtual void clear_node_listed_flags_2d_fv();

  // ---- cut cells (src/fv2d/block/cut_cell_operations.cpp) ----
  // The cut sides of obstacle polygons as cut-border codes: the list emptied, then every
  // vector in use of every zone; nb_cut_borders counts the codes appended.
  virtual void evaluate_cutcell_borders_from_vectors(ZONES& zones);
  // The sides that hold an end of a stretch of a grid line inside the polygon, each once.
  virtual void evaluate_nbr_cutcell_borders_from_vector(VECTOR& vector);
  // The open lengths of the sides the polygons cut: each zone's first vector in use opens its
  // inside, the further ones close theirs (and close the sides they cover whole); then
  // nb_cut_borders is the count of multiple borders.
  virtual void update_cutcell_borders_from_vectors(ZONES& zones);
  virtual void update_length_borders_cutcell_from_vector(VECTOR& vector);
  virtual void update_length_borders_cutcell_from_intersections_vector(VECTOR& vector);
  // The listed cut sides measured on the fine array by the "Cutcell border" method.
  virtual void update_length_borders_cutcell_from_matrix(const NOLT_REAL_2D& fine);
  // One crossing of a polygon (twice its signed area `area`) with side (i, j, orientation):
  // `value` is the covered length, or with `end` 1 (2) the coordinate where the covered part
  // starts (ends); it comes back as the covered length. The side's open length grows (the
  // polygon counter-clockwise) or shrinks by it, modulo the side's length; below "Minimum
  // conveyance porosity" the side is closed. With `deferred`, the open lengths of the sides
  // that fall below it are kept there instead, the side closed by the caller once every
  // crossing of the polygon is in: two open parts of one side, the first narrow, then close it
  // only when their sum is narrow too, whichever is met first.
  virtual void update_cut_border_length(
      int32_t i, int32_t j, int32_t orientation, double area, double& value,
      std::optional<int32_t> end = std::nullopt,
      std::map<std::array<int32_t, 3>, double>* deferred = nullptr);
  // A measured opening of a border against its full length: closed, partly open (its own
  // length, in a multiple border), or equal to the full length (a message).
  virtual void evaluate_border_porosity(BORDER_FV_2D& border, double opening, double full);
  // A closed cut border: type code 15 between two computed cells, else 14.
  virtual void classify_cutcell_border_type(BORDER_FV_2D& border);
  // The impervious sides of the cut cells among the cut-cell borders; nothing at this level.
  virtual void add_impervious_border_to_cutcell_borders();
  // "cutcell.vec" of the block's directory, else the cut-cell zones, else the source array,
  // applied to the borders; then the weights (with "Limitation conveyance porosity") and the
  // sums of the computed cut cells.
  virtual void apply_cutcells_from_file();
  // Without polygons (neither "cutcell.vec" nor cut-cell zones): every side whose opening on
  // the source array differs from its length, as cut-border codes.
  virtual void evaluate_cutcell_borders_from_matrix();
  virtual void evaluate_nbr_cutcell_borders_from_matrix(const NOLT_REAL_2D& source);
  // The inner and boundary sides of the mask; their sum is nb_borders.
  virtual void count_mask_borders();
  // Every side of every cell linked to its border of the table, in border-number order.
  virtual void assign_borders_2d_fv();
  // The cells 1..nb_nodes of the block's node code, their values allocated and reset.
  virtual void create_block_nodes();
  // The border table anew and the borders 1..nb_borders (the inner sides' of the inner code,
  // then the boundary sides'), after the macro cells' complex relations are emptied; in
  // cut-cell mode the multiple-border list emptied for the merging (its growth step half the
  // border count when "cutcell.vec" exists, else the multiple borders counted).
  virtual void create_block_borders();
  // The same operation under the name the mesher's numbering steps give it.
  void build_cutcell_borders() { create_block_borders(); }
  // 86, 87. Every cell, then every border, links to the values it reads.
  virtual void link_block_nodes_2d_fv();
  virtual void link_block_borders_2d_fv();
  // 128. A new border of the code in `border`, made apart from the border table (the cut-cell
  // multiple borders and walls made after the mesher); null for a code that makes none.
  virtual void rebuild_block_border(int8_t code, BORDER_FV_2D*& border);
  // 129. Cell k leaves the node table and the node grid; the numbers above it move down.
  virtual void remove_node_from_block_2d_fv(int32_t k);
  // 130. Kind 1 assembles the divergence system, kind 2 solves its correction.
  virtual void assemble_implicit_matrix_by_kind(int32_t kind);
  // 131-133. The least-squares correction of the borders' normal unit discharges, the
  // projection on a potential (mode 1 when absent) and the flux and divergence files
  // (src/fv2d/transport).
  virtual void assemble_divergence_system();
  virtual void solve_divergence_correction(std::optional<int32_t> mode = std::nullopt);
  virtual void write_divergence_files();
  // The empty defaults of 128 and 131-133 under their own names, for a block type that wants
  // none of that work.
  void rebuild_block_border_2d_fv(int8_t, BORDER_FV_2D*&) {}
  void assemble_divergence_system_2d_fv() {}
  void solve_divergence_correction_2d_fv() {}
  void write_divergence_files_2d_fv() {}

  // ---- cut sides (src/fv2d/block/multiple_sides.cpp) ----
  // The border of side (i, j, orientation) whose open length is to change, and the side's full
  // length (dx for orientation 2, dy for 1). On first use the side is wrapped in a new multiple
  // border of the block's multiple code, appended to multiple_borders, which takes the side's
  // border as its first sub-border and its place in both cells' links; later calls return
  // that first sub-border. No border for a side without cell; an orientation other than 1
  // or 2 leaves both results untouched.
  virtual void build_multiple_border_of_side_2d_fv(int32_t i, int32_t j, int32_t orientation,
                                                   BORDER_FV_2D*& border, double& size);
  // The same wrapping of a side under the name the cut-cell set-up knows it by.
  void build_multiple_borders_2d_fv(int32_t i, int32_t j, int32_t orientation,
                                    BORDER_FV_2D*& border, double& size) {
    build_multiple_border_of_side_2d_fv(i, j, orientation, border, size);
  }
  // The side (its first sub-border when it is a multiple border) closed: code 15 between two
  // computed cells, 14 beside one; an outer border (code 6) stays.
  virtual void mark_cut_side_border_2d_fv(int32_t i, int32_t j, int32_t orientation);
  // The code of the multiple borders the block makes (the border code table's third role).
  int32_t multiple_border_type() const { return border_class_codes[2]; }

  // ---- searches and sections (src/fv2d/block/block_searches.cpp) ----
  // 100. Breadth-first fill of the computed cells connected to the seed through their four
  // borders (west, east, north, south), in the flood list: the regions of the computed cells
  // are cleared, the reached cells numbered from the last found (1) back to the seed (their
  // count). One search at a time: the marks live in the cells.
  virtual void flood_fill_from_node_2d_fv(NODE_2D_FV& seed);
  // The polyline laid on the block's grid (the result owns it); at each of its vertices the
  // third level of the requested unknowns of the cell there, then the cell's centre x and y;
  // n + 2 zeros outside every cell. An unknown the cells do not hold stops.
  virtual std::unique_ptr<VECTOR_WITH_VALUES> extract_section_values_2d_fv(
      VECTOR& polyline, std::span<const int32_t> indices);

  // ---- input transfer (src/fv2d/transfer) ----
  // The entry of every transfer of a gridded array onto the cells: `which` and `mode` name
  // the receiving quantity (mode 1 unknown `which` at the previous level, 2 coefficient
  // `which`, 10 the roughness scaled by the value, 3 a cut cell's open area). Same grid: a
  // copy; macro cells: the macro transfers; otherwise the member of "Method of Aggregation".
  virtual void put_array_values_into_nodes(const NOLT_ARRAY& array, int32_t which, int8_t mode);
  // Methods 4 and 5: the mean over the cells below or above "Aggregation 2 Threshold 1".
  virtual void put_values_threshold(const NOLT_ARRAY& array, int32_t which, int8_t mode);
  // Method 3: the reduction of "Aggregation Filter".
  virtual void put_values_everywhere(const NOLT_ARRAY& array, int32_t which, int8_t mode);
  // Method 2: the mean over the minor bed.
  virtual void put_values_minor_bed(const NOLT_ARRAY& array, int32_t which, int8_t mode);
  // Method 1: riverbed, bank and floodplain rules.
  virtual void put_values(const NOLT_ARRAY& array, int32_t which, int8_t mode);
  // Macro-cell blocks: every transfer but the topography's.
  virtual void put_values_macro(const NOLT_ARRAY& array, int32_t which, int8_t mode);
  // Macro-cell blocks: the topography tabulated into the cells' and borders' relations.
  virtual void tabulate_macro_topography(const NOLT_REAL_2D& array);
  // Every cell dry at its previous level loses that level's values but the bed.
  virtual void filter_initial_conditions();
  // 103. The block's data files in their fixed order (translation, initial state, roughness,
  // zones, watched borders and cells, block-wide tables), each missing one reported in the
  // log; a data list file ".lst" replaces the whole sequence.
  virtual void read_block_data_files();
  // 145. The arrays of one category of the data list file: a count, then that many array
  // file names, each array transferred in turn; the list is left after the last name.
  virtual void read_listed_block_arrays(std::string_view category, FreeFormatFile& list_file);

  // The flow neighbours of the cells (src/fv2d/block/flow_neighbours.hpp), made and sized for
  // the cells on first use.
  FLOW_NEIGHBOURS_2D& flow_neighbour_lists();

  // ---- state checks of the time loop ----
  // The first cell (by number) whose depth or unit discharges are no finite number at the
  // current level; 0 when every cell is sound.
  int32_t first_unsound_cell_2d() const;
  // Stops the run: `what` went wrong, at cell `cell` (its indices, centre and values) when one
  // is given, the time and the iteration, and the last stored step, which the run leaves as
  // the last step of its results.
  [[noreturn]] void stop_on_unsound_state_2d(const std::string& what, int32_t cell);
  // The volume balance of the time loop: counted from its start on blocks whose water moves
  // only through their cells, inner borders, outer borders and the cells' sources (plain
  // cells, no cut cell, multiple border, imposed cell, structure or roof rain); nothing
  // counted on the others.
  void start_volume_balance_2d();
  // At a stored step: the balance (start volume, boundary and source volumes in and out since
  // the start, the volume now) into the log; a relative imbalance above volume_balance_tolerance
  // a WARNING line naming the step, and on model 6 a stop (its scaled continuity has grown).
  void check_volume_balance_2d();

  // ---- fields ----
  TIME_STEP_FLOOR time_step_floor;     // "Time step floor": fraction of the first step
  double courant_time_step = 0.0;      // the step of the stability rule, before rounding and clipping
  int32_t last_stored_iteration = -1;  // the last stored step: its iteration and time
  double last_stored_time = 0.0;
  double balance_start_volume = 0.0;   // the water at the start of the time loop (m3)
  std::unique_ptr<FLOW_NEIGHBOURS_2D> flow_neighbours;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT flood_list;  // the cells of the last flood fill
  // The computed cells the last step left dry, for the update of the computed domain.
  DRYING_MARKS drying_marks;
  // The block's infiltration and exfiltration zones: their linked quantities are the sources
  // of the cells (src/fv2d/block/block_zones.cpp).
  INFILTRATION_ZONES infiltration_zones;
  EXFILTRATION_ZONES exfiltration_zones;
  Array1<uint8_t> riverbed;  // per cell number: riverbed cell of the last topography transfer
  int8_t update_mesh = 0;    // "Update_mesh": 1 rebuilds the computed domain during the run
  int32_t update_every = 0;  // "Update every": steps between two rebuilds
  // Parameters of the 2D parameter file beyond the model's own settings and those the cells
  // read (BLOCK_CONTEXT), by key.
  // Relative tolerance of the projection's solve (solve_divergence_correction).
  double implicit_solver_tolerance = 1e-10;
  bool first_step_implicit_matrix = true;       // consulted by the first-step preparation
  DYNAMIC_LIST_OF_GROUP default_parameter_set;  // the declared vocabulary
  DYNAMIC_LIST_OF_GROUP read_parameter_set;     // what the ".param" file gave
  // The watched cells and sections, and the convergence sets of the steady-state stop
  // (src/fv2d/convergence).
  CONVERGENCE_NODES_2D watched_nodes;
  CONVERGENCE_BORDERS_2D watched_borders;
  std::unique_ptr<CONVERGENCE_NODES_LOCAL_2D> local_convergence_nodes;
  std::unique_ptr<CONVERGENCE_NODES_GLOBAL_2D> global_convergence_nodes;
  bool steady_state_warned = false;  // the stop test without set has said so
  // The result set written by the run, and whether every stored step first writes the
  // stored volume (off unless a caller sets it).
  NOLT_RESULTS result_set;
  bool store_volume = false;
  BLOCK_START_STATE_2D_HOLDER start_state;  // the start of the simulation, once kept
  bool time_loop_prepared = false;            // a time loop has been prepared
  // The block stands at the start of a simulation (set up from its files, or put back there
  // by prepare_simulation_start), which the next prepared time loop begins, at a "Start Time"
  // other than 0 as well as at 0.
  bool start_pending = false;
  // While a description sets the block up: the run's end is the description's, checked there
  // against the start the parameter file gives, so the file's own end (or its default) is not
  // held against that start.
  bool end_time_from_description = false;
  // During the initialisation of a folder that restarts from a previous simulation: the
  // state its scenario took from it, which the cells take after the data files, in the place
  // of the folder's own initial state. Not owned.
  const SCENARIO_FV* restart_state = nullptr;

 private:
  // Steps 3 to 9 of a loop pass; `rebuild_every_step` for the outside drivers' one step.
  void advance_one_pass(bool rebuild_every_step);
  // The scheme code held in rk_stage_count replaced by its stage count, the scheme logged;
  // a code that names no scheme is left.
  void convert_runge_kutta_code();
  // "Error on Runge-Kutta scheme --> stop", a pause, the stop.
  [[noreturn]] void stop_on_runge_kutta_scheme();
  // Stops, naming the parameter file `path`, the group, the key and the value, on a Courant
  // number, an end time or a reconstruction code that the read keys give and no run can follow.
  void check_read_parameters(const std::string& path);
  void read_grouped_parameters();
  void read_positional_parameters(const std::string& path, const std::string& new_path);
};

}  // namespace nolt
