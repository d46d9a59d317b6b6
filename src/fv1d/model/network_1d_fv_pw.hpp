#pragma once
// The river network model: a network of reaches cut into pure-water nodes (wetted area and
// discharge as unknowns) and typed borders, advanced by an explicit Runge-Kutta finite-volume
// step. The wet-and-dry variant keeps the areas non-negative while reaches wet and dry. Both
// run through the network frame's operations; the frame's deferred operations (node and
// border tables, data files, computed lists, consistency check) are given here, and the
// frame's one-step operation runs the model's own step.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "fv1d/convergence/convergence_1d.hpp"
#include "fv1d/model/flat_network_1d.hpp"
#include "fv1d/model/variable_infiltration_1d.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv1d/zones/zones_of_influence.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

class BORDER_1D_PURE_WATER;
class SIMULATION_DESCRIPTION;

class NETWORK_1D_FV_PW : public MESH_1D_FV {
 public:
  NETWORK_1D_FV_PW();
  ~NETWORK_1D_FV_PW() override;

  // ---- shared model operations ----
  // The frame's scheme settings; no window, and the stable step of the fastest wave.
  void impose_model_parameters() override;
  // impose_value_on_node_by_kind_1d at the skeleton position (i = zone, j = vector, the
  // segment in x truncated).
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double z) override;
  INFILTRATION_ZONE* get_infiltration_zone(int32_t n) override { return get_infiltration_zone_1d(n); }
  // 35, 38: the zone of that name bound to the caller's variable, or given a new series.
  void disable_infiltration_zone(std::string_view zone_name, double* variable = nullptr) override {
    bind_infiltration_zone_by_name_1d(zone_name, variable);
  }
  void impose_zone_hydrogram(std::string_view zone_name, TABULAR_VALUES& series) override {
    set_infiltration_zone_by_name_1d(zone_name, series);
  }
  // An outer border that imposes a depth drawn from its discharge (a rating law, a Froude
  // number) feeds the discharge back into the pressure of its node within the step: the
  // step takes at most the Courant number's share of that feedback's explicit bound.
  double boundary_law_time_step_1d() override;
  // A dry node behind a reach end that imposes a discharge into it takes its water in no faster
  // than a critical flow of that discharge over the node's top width: the step is the Courant
  // number's share of the node's length over that flow's celerity, 2 sqrt(g hc).
  double dry_inflow_time_step_1d() override;
  // The nodes of the computed list: a node fallen dry leaves the step.
  bool computes_node_1d(const NODE_1D_FV& node) const override { return node.computed; }
  // The closing outputs: write_hydrographs_1d.
  void write_history_files() override { write_hydrographs_1d(); }
  // The frame's start of a run, then the run's records started anew: an instance run again
  // keeps no entry of its earlier run.
  void prepare_simulation_start() override;
  // 17. The start of a computation: the steady state of the outlet's condition and the zones'
  // discharges at time 0 (read_steady_state_conditions_1d).
  void start_computation() override { read_steady_state_conditions_1d(); }

  // ---- the frame's deferred operations ----
  void read_infiltration_and_controllers_1d() override;
  void after_computed_lists_hook_1d() override { skip_hook_after_computed_search_1d(); }
  void after_derivative_records_hook_1d() override { skip_hook_before_computed_search_1d(); }
  void allocate_node_arrays_1d() override { allocate_nodes_1d(); }
  void allocate_nodes_and_borders_1d() override { allocate_borders_1d(); }
  void read_network_data_1d() override;
  void find_computed_nodes_and_borders_1d() override;
  void build_computed_lists_1d() override;
  // The most thorough check (level 4).
  void check_network_consistency_1d() override { check_network_consistency_1d(4); }
  // The frame's one-step operation: the pure-water step.
  void iterate_onlyone_step_mesh_1d_fv() override { iterate_onlyone_step_1d_pw(); }
  // The frame's step writer: write_step_results_and_convergence_1d.
  void write_step_results_1d_fv() override { write_step_results_and_convergence_1d(); }
  // 94. The zones of influence refined pairwise on the network's topography grids (none when
  // the network lists no grid), between building the polygons and writing them.
  void skip_zones_of_influence_update_1d() override;

  // The last operation of the table: every node's bed level and section relation from the
  // topography cells its zone of influence covers.
  virtual void initialise_unk_topo_and_tabrel_from_topo_array();
  // The topography grids searched, in order, with their null value.
  NETWORK_TOPOGRAPHY_1D topography;

  // ---- the network's operations ----
  // Node table: one pure-water node per node, owned, tied to this network.
  virtual void allocate_nodes_1d();
  // Border table: inner borders of inner_border_kind, reach ends of end_border_kind.
  virtual void allocate_borders_1d();
  // Closes the logs and frees the mesh (run by the destructor).
  void finalize_network_1d_fv_pw();
  // Kind 1 the infiltration target of the node under the skeleton position (its lateral
  // inflow per unit length; the node is registered as an infiltration node), kind 3 its
  // length; other kinds leave the target unchanged (null here). A position outside the
  // skeleton stops, naming the zone file being read.
  virtual double* impose_value_on_node_by_kind_1d(double* target, int32_t kind, double value,
                                                  int32_t zone, int32_t vector,
                                                  int32_t segment);
  // Zone n of the infiltration zones; null outside 1 to the zone count.
  virtual INFILTRATION_ZONE* get_infiltration_zone_1d(int32_t n);
  // R x 2(nb + nn): the (time, value) records of every watched border then node.
  virtual Array2<double> collect_convergence_histories_1d();
  // values(i) := node i's friction-based value at (a, b), i = 1 .. node_count.
  virtual void get_node_values_1d(Array1<double>& values, double a, double b);
  // The zones' discharges at the time and spread (start values) over their nodes, then the
  // infiltration nodes and the nodes of the variable zones that are not computed brought into
  // computed_nodes, each once.
  virtual void collect_infiltration_nodes_1d();
  // The infiltration zones of a ".infil"/".inf" pair (the zones' series, then their cell table
  // of skeleton positions); the network's data reader and a description's set-up read it alike.
  void read_infiltration_zone_pair_1d(const std::string& infil_file, const std::string& inf_file);
  void check_infiltration_zones_1d(const std::string& infil_file, const std::string& inf_file);
  // The zones' nodes from a geometry of skeleton positions (zone, vector, segment, zone number)
  // as a ".inf" file gives them; `source` names the geometry in the stop of a position outside
  // the skeleton.
  void link_zone_positions_1d(GEOMETRY_INFILTRATION_ZONE& geometry, const std::string& source);
  virtual void skip_hook_after_computed_search_1d() {}
  virtual void skip_hook_before_computed_search_1d() {}
  // Every border already holds the class of its type code: change_border_type_1d puts a
  // border of the new code's class in its place. Nothing is left to do.
  virtual void assign_border_types_1d() {}
  // The explicit Runge-Kutta step of every computed node (the steady-state driver's step).
  void iterate_onlyone_step_1d_pw();
  // The imposed depths and levels of boundary_value_nodes at the current time, as the nodes'
  // start areas.
  virtual void update_tabulated_boundary_values_1d();
  // The step's results, then the watched borders and nodes recorded at the current time.
  virtual void write_step_results_and_convergence_1d();
  // ".hist" and ".histn" of the watched borders and nodes.
  virtual void write_hydrographs_1d();
  // The lists checked at a level (1 to 5); a failure logs each fault, warns "error in mesh"
  // and stops.
  virtual void check_network_consistency_1d(int32_t level);

  // ---- steady state ----
  // Brings the network to the steady state of fixed boundary values and inflows by pseudo-time
  // steps over a window growing from the outlet; every setting it changes is put back. The
  // status: 0 normal end, 1 the window stopped progressing, 3 ten passes in a row at the
  // iteration limit.
  virtual void iterate_till_converged(DYNAMIC_LIST_OF_GROUP& settings,
                                      int32_t* status = nullptr);
  // The area of the last computed node from its boundary border or its neighbour, then its
  // depth from the neighbour or, with a friction term, its own balance solved by Newton steps.
  virtual void adjust_last_node_area_1d();
  // After the window: every node linked to a border that stands in for a table border (a
  // stand-in, a wall made from one) gets the table border back; those borders are set aside.
  void release_window_borders_1d();
  // The steady state of the given settings, or of settings built from the outlet's imposed
  // value and the zones' discharges at time 0; the time and iteration_count reset afterwards.
  virtual void read_steady_state_conditions_1d(DYNAMIC_LIST_OF_GROUP* settings = nullptr,
                                               int32_t* iterations = nullptr);
  // Every node's bed level (all three time levels) changes sign.
  virtual void negate_bed_levels_1d();
  // The records a run keeps over its time back to their single entry (0 at the current time,
  // the run's start), where the time is set back to a run's start: each variable zone's
  // volume record and the watched borders' and nodes' histories. Entries of pseudo-time or of
  // an earlier run would put a span below 0, and a rate of the wrong sign, into the run's
  // hydrograph, and times going back into its histories.
  void restart_run_records_1d();
  // The water (m3) that the dry rule cleared from the nodes since they were made, in node
  // order: with what left through the borders and the zones' records it closes the volume
  // balance (below 0 where it made water).
  double cleared_volume_1d() const;

  // ---- inflow controls of an outside driver ----
  // The zone whose name (as its ".infil" line gave it, trimmed) is `name` takes its discharge
  // from the caller's variable, which must outlive every step. A name no zone carries, or a
  // null variable, stops.
  virtual void bind_infiltration_zone_by_name_1d(std::string_view name, double* variable);
  // The zone of that name gets a copy of the table as its series (column 1 the time).
  virtual void set_infiltration_zone_by_name_1d(std::string_view name, const TABULAR_VALUES& table);
  // Zones 1 to n: row 1 := row 2, row 2 := (time + interval, values(i)); the outlet of kind 2
  // takes the downstream value (its series advanced alike), another kind 0; then the
  // computation runs on to the end time grown by the interval. n above the zone count stops.
  virtual void advance_inflows_and_compute_1d(std::span<const double> values, double downstream,
                                              double interval, int32_t n);
  // With apply, zone zone_numbers(i) holds values(i) at time 0 in every row (i = 1 to the
  // zone count); in every case the iteration, the time and the end time become 0. A zone
  // number outside 1 to the count, or arrays shorter than the count, stop before anything
  // changes.
  virtual void set_infiltration_values_1d(std::span<const double> values, bool apply,
                                          std::span<const int32_t> zone_numbers,
                                          int32_t unused = 0);
  // Every zone's series made constant at the present time (row 1 takes row 2's discharge)
  // and written to the output directory under the file name of the zone's name.
  virtual void freeze_infiltration_series_1d();
  // The names under which drivers call the two operations above.
  void compute_infiltration_at_time_1d(std::span<const double> values, double downstream,
                                       double interval, int32_t n) {
    advance_inflows_and_compute_1d(values, downstream, interval, n);
  }
  void link_infiltration_zones_to_time_1d() { freeze_infiltration_series_1d(); }
  // The ".infil" file of the network's zones (the path stem + ".infil").
  std::string infiltration_file_1d() const;
  // The downstream border of the network (the reach-end border of the outlet's tree).
  BORDER_FV_1D*& outlet_border() { return reach_end_border; }

  // ---- fields ----
  // Discharge series of ".infil", spread over the nodes that ".inf" lists.
  INFILTRATION_ZONES infiltration_zones;
  int32_t nb_variable_infiltration_zones = 0;
  Array1<VARIABLE_INFILTRATION_ZONE_1D> variable_infiltration_zones;
  // 2 when the steady-state driver ended on a wetted area below 1e-4, else its status.
  int32_t steady_state_status = 0;
  double elapsed_to_full_window = 0.0;  // seconds of the driver until the window was complete
  double elapsed_steady_state = 0.0;    // seconds of the whole driver call
  CONVERGENCE_BORDERS_1D convergence_borders;
  CONVERGENCE_NODES_1D convergence_nodes;

  // Node blocks of computed_nodes: wet, added by the border tests, infiltration.
  int32_t nb_wet_computed_nodes = 0;
  int32_t nb_added_computed_nodes = 0;
  int32_t nb_infiltration_computed_nodes = 0;
  int32_t nb_computed_nodes = 0;  // wet + added
  // Border blocks of computed_borders.
  int32_t nb_computed_internal = 0;
  int32_t nb_computed_open_strip = 0;
  int32_t nb_computed_internal_bc = 0;
  int32_t nb_computed_external_bc = 0;
  // The nodes whose imposed depth or level follows a series.
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT boundary_value_nodes;
  // The computation window of the steady-state driver; -1 none.
  int32_t window_last_node = -1;
  int32_t window_first_node = 0;
  int32_t window_first_shift = 0;
  // Borders of the last window (the window rebuild leaves nb_borders to the mesh).
  int32_t nb_window_borders = 0;
  int8_t border_preparation = 1;  // passed to every border preparation

  // The flat arrays of the step's loops, built with the computed lists.
  FLAT_NETWORK_1D flat_arrays;

  // Inside the parallel region of a pure-water stage, between the border fluxes and the node
  // updates, run by every thread: where the borders would draw a node below an area of 0 in
  // the stage (an explicit mass update of node code 1 or 2), its outflowing borders are cut to
  // what it holds (cut_drained_outflows_1d). A stage that drains no node changes nothing.
  void limit_drained_nodes_1d(int8_t node_code);
  // Whether the border's mass flux takes a quarter of a neighbour's start area or more out of
  // it in a step: no node drains in a stage unless one of its borders does.
  bool border_may_drain_node_1d(const BORDER_FV_1D& border) const;
  // The watch of the border loops: some border may drain a node in this stage.
  void note_draining_border_1d() {
#pragma omp atomic write
    draining_border_found_ = 1;
  }
  // On one thread, after the border fluxes, when some border may drain a node (in list order,
  // so that the states do not depend on the thread count): every computed node that the
  // borders and its lateral gains would leave below an area of 0 gets its outflowing borders
  // cut to what it holds, then so does every neighbour whose inflow a cut reduced, until a
  // pass cuts nothing more.
  void cut_drained_outflows_1d();
  // The members at the end of computed_nodes that the plain step updates by their lateral
  // water alone: the nodes of the zones, and those holding a depth or a level, that a whole
  // build or rebuild took in dry. No border of theirs is computed.
  int32_t plain_step_side_nodes_1d() const;
  // Cuts the outflowing borders of a node by the share that leaves its stage area `area`
  // (below 0) at 0, by the outflow limitation of the border code; the node behind every inner
  // border cut is appended to `recheck`.
  void limit_node_outflows_1d(NODE_1D_FV& node, double area,
                              DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& recheck);
  // A junction whose incoming border a cut reduced gives its outgoing borders the same cut,
  // so that it passes on no more than it receives; their nodes are appended to `recheck`.
  void pass_cut_through_junction_1d(const BORDER_FV_1D& border,
                                    DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& recheck);
  // The nodes of the stage whose neighbours' cut outflows are to be checked again.
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT drained_nodes;

  // The lists under their roles (fields of the frame).
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST& test_borders() { return test_border_list_1; }
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST& extra_borders() { return test_border_list_2; }
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT& wetted_neighbour_borders() { return border_list_3; }
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT& restored_borders() { return border_list_2; }
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& infiltration_nodes() { return node_list_1; }

 protected:
  // The tail of a stage shared by both steps: the boundary-value nodes, the border averages,
  // the next stage index.
  virtual void finish_stage_1d();
  // The criterion value, then every computed node's accumulated state made its new state.
  void close_step_1d();
  // Every variable zone's lateral sources, before the first stage.
  void compute_variable_zones_1d();
  // The zones' discharges at the start and the end of the step, the start values spread.
  void update_and_spread_infiltration_1d();
  // After the first of several stages: the end-of-step discharges spread.
  void spread_end_of_step_infiltration_1d();
  // After a stage: every variable zone's exchanged volume recorded, then its sources renewed.
  void record_and_compute_variable_zones_1d();

 private:
  // Set by any thread whose border may drain a node in the stage.
  int32_t draining_border_found_ = 0;
  // The geometry file of the zones while they are read (named by a position outside the
  // skeleton); empty otherwise.
  std::string zone_file_being_read_;
  // The flat arrays ready for this step of the pure-water kernel (rebuilt when the computed
  // lists changed); false when the step runs through the node and border objects.
  bool prepare_flat_step_1d(int8_t node_code, int8_t friction_code);
  void build_whole_network_lists_1d();
  void build_window_lists_1d();
  void build_window_over_network_1d();

 public:
  // ---- set-up from a simulation description ----
  // From the default image to the start of the time loop by the description's paths,
  // skeleton, settings, sections, conditions and zones; the network keeps references into
  // the description (its zone set), which must outlive it.
  virtual void init_network_from_description_1d(SIMULATION_DESCRIPTION& description);
  // Copied with a zone set shared from a description; no step reads it.
  int64_t zone_set_companion = 0;

  // ---- simulation creator and help files ----
  // The help file of one input: base + extension (trailing blanks aside) + ".help"; the
  // general help for a blank extension, an empty file for an extension without help. ".param"
  // also repoints the simulation path to base and writes the defaults as base + ".param.default".
  virtual void write_model_help_file_1d(std::string_view base, std::string_view extension);
  // A new simulation driven by "create_simul.txt" of the working directory (its template
  // written when it is missing), reported in "create_simul.log" there.
  virtual void create_simul_1d_fv(std::string_view working_directory);
  // The root's creation of a new simulation: create_simul_1d_fv in the model's directory.
  void create_simulation() override { create_simul_1d_fv(directory); }
};

class NETWORK_1D_FV_PW_WETANDDRY : public NETWORK_1D_FV_PW {
 public:
  // The frame's list set-up: init_node_and_border_lists_1d_wetanddry.
  void init_node_and_border_lists_1d_fv() override { init_node_and_border_lists_1d_wetanddry(); }
  // The frame's one-step operation: the wet-and-dry step.
  void iterate_onlyone_step_mesh_1d_fv() override { iterate_onlyone_step_1d_pw_wetanddry(); }

  virtual void init_node_and_border_lists_1d_wetanddry();
  // The step in a mass pass with positivity limitation and a momentum pass.
  void iterate_onlyone_step_1d_pw_wetanddry();

  // Nodes whose inflow the positivity limitation reduced in the current stage.
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT recheck_nodes;

 private:
  // The outflow limitation of a node whose stage area came out negative: its outflowing
  // borders scaled down, the neighbours behind them listed for a re-check, its area 0.
  void limit_negative_node_1d(NODE_1D_FV& node);
  // The re-check passes over recheck_nodes until a pass lists no further node.
  void recheck_negative_nodes_1d();
};

// Whether the reach end imposes a discharge (kind 3) that enters its node: above 0 at the
// reach's first end, below 0 at its last.
bool imposes_inflow_1d(const BORDER_FV_1D& end);

// Model kinds of a network folder run.
inline constexpr int32_t network_kind_pure_water = 1;
inline constexpr int32_t network_kind_wet_and_dry = 2;

// A new network of the kind (1 pure water, 2 wetting and drying); null for another kind.
std::unique_ptr<NETWORK_1D_FV_PW> create_network_by_kind_1d(int32_t model_kind);

// The simulation `generic_name` of `directory` run on `network`: located, initialised from
// its files, computed, its results and logs closed.
void run_network_simulation_1d(NETWORK_1D_FV_PW& network, std::string_view directory,
                               std::string_view generic_name);

// Runs the simulation `generic_name` of `directory` on a new network of the kind
// (run_network_simulation_1d), then releases it. Another kind stops.
void run_network_folder(std::string_view directory, std::string_view generic_name,
                        int32_t model_kind);

}  // namespace nolt
