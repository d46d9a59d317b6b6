#pragma once
// The cells (nodes) and interfaces (borders) of a 1D network, its reaches and its junctions.
//
// A node is one segment of a reach of the skeleton; it holds one unknown record per unknown
// (1 bed level, 2 wetted area, 3 discharge), its rates, source terms, data values and references to
// its section quantities. A border sits on one skeleton vertex between two consecutive nodes (or
// between a node and the outside at a reach end); its state records refer to the values on its
// two sides. The physics of both (fluxes, rates, friction, wet and dry tests) belongs to the
// concrete node and border classes of the river model, which override the operations that are
// empty here. The network owns its nodes and borders; the references between them are not
// owned.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"
#include "fv1d/records/placed_array.hpp"
#include "mesh/nodes/nodes.hpp"
#include "numerics/control/pid_controller.hpp"

namespace nolt {

class DYNAMIC_LIST_OF_GROUP;
class MESH_1D_FV;
class BORDER_FV_1D;
class JUNCTION_1D_FV;
struct TREE_NODE;

// The file open on the unit that receives a network's binary state records; a unit with no
// file open stops the run, naming it, before anything is written.
std::FILE* state_record_file(int32_t unit);

// One unknown of a node at its three time levels.
struct UNKNOWN_1D {
  double stage_sum = 0.0;      // Runge-Kutta combination of the step's stages
  double start_value = 0.0;    // value at the start of the step
  double current_value = 0.0;  // value of the stage being computed
};

// One unknown seen from a border: the values on its two sides and the border's own value
// (its flux of that unknown).
struct STATE_1D {
  double* left = nullptr;
  double* right = nullptr;
  PlacedValue<double> value = 0.0;  // in the network's flat arrays once placed
};

class NODE_1D_FV : public NODE_FV {
 public:
  // ---- operations, in table order (0 set_node_list_position is NODE_FV's) ----
  // Physics of the concrete node; nothing here.
  virtual void compute_wave_celerity_1d();
  virtual void dispatch_friction_by_kind_1d(int8_t kind);
  virtual void compute_node_rates_by_kind_1d(int8_t kind);
  virtual void update_node_unknowns_by_kind_1d(int8_t kind);
  // Adds the current stage's weighted value to the stage sum of unknowns 2 and 3; the value of
  // the concrete node's own accumulation (0 here).
  virtual double accumulate_stage_sum_1d();
  // 7. The same step under the operation table's name.
  double get_stage_value_1d() { return accumulate_stage_sum_1d(); }
  // 5. The concrete node's physics hook; nothing here.
  virtual void skip_node_1d_hook() {}
  virtual void limit_node_froude_1d(int8_t kind);
  // 19. A relation (with `columns` columns) when there is none and the flag is above 0; then,
  // unless they exist or the count is below 1, `count` unset section references.
  virtual void allocate_node_section_storage(int8_t count, int8_t relation_flag, int8_t columns);
  void allocate_node_derivative_record(int8_t count, int8_t relation_flag, int8_t columns) {
    allocate_node_section_storage(count, relation_flag, columns);
  }
  // 20. link_node_section_references_1d.
  virtual void link_node_derivative_storage_1d();
  // With a relation, the depth, area and perimeter references (2, 1, 3) at columns 1, 2, 3 of
  // its interpolated row; otherwise at cells of the node's own, 0. The width reference (4) at
  // a cell of the node's own, 1, when it has none.
  void link_node_section_references_1d();
  // 24. The unknown records (the network's unknown count, all 0) and the data values.
  virtual void allocate_node_unknowns_1d();
  // 25. The source terms and the rates, unless the source terms exist.
  virtual void allocate_node_work_arrays_1d();
  // 26, 27. Unknowns 2 to n: start value := stage sum, stage sum := 0, current := start.
  virtual void reset_unknown_time_levels_1d();
  virtual void shift_unknown_time_levels_1d();
  // 29. The per-node hook of the generic step (first reconstruction code 2): nothing.
  virtual void skip_node_hook_1d();
  // 30. Depth, perimeter and top width from the wetted area at a level code (1 start value,
  // 2 current value, 3 stage sum) by the section-law kind; another level code does nothing.
  virtual void update_section_geometry_1d(int8_t level);
  // 31. Mode 2: the wetted area at a level code and the top width from the depth h; another
  // mode does nothing.
  virtual void evaluate_section_relation_by_kind_1d(int8_t mode, double h, int8_t level);
  // 32. The node's state records on an unformatted sequential unit.
  virtual void write_node_state_binary_1d(int32_t unit);
  // 35. The imposed value on the wetted area, by boundary_kind (1, 11: the relation read at the
  // value; 2, 21: at the value minus the bed level).
  virtual void apply_imposed_value_1d();
  // The same operation under the names its callers give it.
  void impose_tabulated_boundary_value_1d() { apply_imposed_value_1d(); }
  // 37. The node into a group "node" of the set, then its left and right borders into groups
  // "left border" and "right border", each followed by the call count when numbered (the
  // default).
  virtual void describe_node_borders(DYNAMIC_LIST_OF_GROUP& set,
                                     std::optional<bool> numbered = std::nullopt);
  // The node's fields as parameters of a group "node", followed by this dump's own call count
  // when numbered (the default); the group stays current.
  virtual void dump_node_fv_2d(DYNAMIC_LIST_OF_GROUP& set,
                               std::optional<bool> numbered = std::nullopt);

  // The value of one unknown at a level code: 1 start, 2 current, 3 stage sum.
  double& unknown_level(int32_t k, int32_t level);

  double x = 0.0, y = 0.0, z = 0.0;  // midpoint of the node's segment
  int32_t index = 0;                 // the node's number in the network
  int32_t skeleton_zone = 0;         // skeleton address: zone, vector, segment position and
  int32_t skeleton_vector = 0;       // the node number recorded in the segment
  int32_t skeleton_position = 0;
  int32_t skeleton_index = 0;
  bool wet = false;
  bool wet_for_borders = false;  // the wet state that the border linking reads; moves with wet
  bool computed = false;  // in the counted list of computed nodes
  // The arrays that the step reads and writes: placed in the network's flat arrays once the
  // computed lists are built (see FLAT_NETWORK_1D).
  PlacedArray1<UNKNOWN_1D> unknowns;
  PlacedArray1<double> rates;                // 1 mass rate, 2 momentum rate
  PlacedArray1<double> source_terms;         // per unit length: 1 lateral inflow, 3 infiltration
  PlacedArray1<double> data_values;          // 1 roughness coefficient
  double celerity = 0.0;                   // from the last compute_wave_celerity_1d
  PlacedValue<double> top_width = 0.0;       // surface width of the last section evaluation (m)
  std::unique_ptr<TABULAR_VALUES> relation;  // section relation, absent until set
  Array1<double*> section_values;              // 1 wetted area, 2 depth, 3 wetted perimeter, 4 width
  PlacedArray1<double> section_storage;      // the targets of section_values that the node owns
  int8_t section_kind = 1;  // 1 rectangular, 2 and 3 tabulated, 4 computed, -2 variant
  int8_t boundary_kind = 0;  // 1, 11 imposed relation abscissa; 2, 21 imposed level
  double imposed_value = 0.0;
  std::unique_ptr<TABULAR_VALUES> imposed_series;
  MESH_1D_FV* owner = nullptr;
  BORDER_FV_1D* first_border = nullptr;   // upstream side
  BORDER_FV_1D* second_border = nullptr;  // downstream side
  double length = 0.0;                   // cell length along the reach (m)
  int32_t influence_zone_index = 0;
};

class BORDER_FV_1D : public BORDER_FV {
 public:
  // ---- operations, in table order ----
  // 0. The flux of the border variant; nothing here.
  virtual void compute_border_flux_1d(int8_t kind, bool option);
  // 1. flow_direction from the discharges on both sides (state record 3).
  virtual void get_border_flow_direction_1d();
  // 2. The flux components of the border variant; nothing here.
  virtual void compute_border_flux_components_1d(int8_t kind);
  // 8. Without section relations yet and with nb_relations > 0, that many fresh tables; then
  // allocate_border_values(nb_refs).
  void allocate_border_arrays(int8_t nb_refs, int8_t nb_relations) override;
  // 9. Without section states yet and with nb_refs > 0, that many, unlinked.
  void allocate_border_values(int8_t nb_refs) override;
  // 27 of the frame: the flux components (one per flux component of the network) made when
  // absent and set to 0.
  void zero_border_fluxes() override;
  // 10. A border with a boundary condition whose left node has a relation gets its own copy of
  // it; every section state then sees the two nodes' section references.
  virtual void link_border_section_views_1d();
  // 12. mode2_sums (flux_accumulator) += w x work_values.
  virtual void scale_border_values(double w);
  // 13. mode1_sums (value_accumulator) += w x the state values.
  virtual void add_scaled_border_values(double w);
  // 14, 15. Averaging modes 4 and 5: w x (state 3 value) x time step added to the first
  // integral (mode 4) or to both (mode 5); an integral is made 0 when first needed.
  virtual void accumulate_border_flux_1d(double w);
  virtual void update_border_flux_integral_1d(double w);
  // 17. The border's fields as parameters of the set's current group.
  virtual void dump_border_fv_2d(DYNAMIC_LIST_OF_GROUP& set);
  // 18. Owner and number; the codes, positions and spacing cleared. The fourth argument is
  // not used.
  virtual void set_border_owner_1d(MESH_1D_FV& network, int32_t b, int32_t unused);
  // 20. Owner and number, states; a type-6 border also its boundary values and control_code 100.
  virtual void initialise_border_1d(MESH_1D_FV& network, int32_t b);
  // 21. Nothing.
  virtual void finish_border_initialisation_1d();
  // 22. Reconstruction 1: each state's sides at the current values of its unknown in the two
  // nodes; 2: at values of the border's own.
  virtual void link_border_to_node_unknowns_1d();
  // 23. Links the border with its node a (left) and b (right) by border_type.
  virtual void set_border_condition_by_type_1d(NODE_1D_FV* a, NODE_1D_FV* b);
  // 24-26. The states and single values (then the base arrays); the work values
  // unless they exist; the boundary values.
  virtual void allocate_border_states_1d();
  virtual void allocate_border_work_array_1d();
  virtual void allocate_border_extra_array_1d();
  // 27. The border's own section values (area, depth, perimeter) and top width from the area,
  // else from the depth, by its left node's section-law kind; then states(2).value := the
  // border's area.
  virtual void set_border_section_from_value_1d(std::optional<double> area = std::nullopt,
                                                std::optional<double> depth = std::nullopt);
  // 28. Only the top width (and the relation's row) from the area, else from the depth.
  virtual void update_border_section_1d(std::optional<double> area = std::nullopt,
                                        std::optional<double> depth = std::nullopt);
  // 29. A copy of the network's controller of that identifier (the last one when several
  // share it) into controller; a controller of kind 2 also makes extra_values(1) the left node's
  // water level. No such controller leaves the border as it is.
  virtual void update_border_controller_1d(int32_t identifier);
  // 30. Nothing.
  virtual void skip_border_hook_1d();
  // 32. The border's state records on an unformatted sequential unit.
  virtual void write_border_state_binary_1d(int32_t unit);

  double x = 0.0, y = 0.0, z = 0.0;  // the skeleton vertex of the border
  // The state and section records and the flux components, placed in the network's flat
  // arrays as the node arrays are. The 1D border keeps its flux components here, not in the
  // frame's flux array, which it never allocates.
  PlacedArray1<STATE_1D> states;          // one per node unknown
  PlacedArray1<STATE_1D> section_states;  // area, depth, wetted perimeter, width
  PlacedArray1<double> work_values;
  PlacedValue<double> top_width = 0.0;  // surface width at the border (m)
  // The border's own section relation (element 1), a copy of its left node's.
  Array1<std::unique_ptr<TABULAR_VALUES>> section_relations;
  Array1<double> single_values;
  Array1<double> extra_values;  // imposed values of a boundary condition
  std::unique_ptr<TABULAR_VALUES> evolution_series;
  Array1<double> rating_coefficients;
  PID_CONTROLLER controller;  // the regulation of a kind-8 condition
  int8_t wet_side = 0;   // type 3: 1 only the left node wet, 2 only the right, 0 both
  int8_t control_code = 0;    // boundary-condition kind; 100 for type 6
  int32_t index = 0;     // the border's number in the network
  int8_t border_type = 1;  // 1, 20 pure water, 3 free, 4 wall, 5 complex, 6 outer, 7, 71
  PlacedValue<int8_t> flow_direction = int8_t{0};
  Array1<STATE_1D> derivative_states;
  double spacing = 0.0;  // distance between the centres of the two nodes
  MESH_1D_FV* owner = nullptr;
  BORDER_FV_1D* first_sub_border = nullptr;  // the two inner borders of a composite border
  BORDER_FV_1D* second_sub_border = nullptr;
  NODE_1D_FV* first_node = nullptr;
  NODE_1D_FV* second_node = nullptr;
  int32_t influence_line_index = -9999;  // position of the border's marker vectors; -9999 none
  PlacedValue<double> momentum_area = 0.0;  // the area dividing Q^2 in the momentum flux
  // Border values of reconstruction code 2: one left and one right value per state.
  Array1<double> own_values;

 private:
  void link_left_only(NODE_1D_FV& a);
  void link_right_only(NODE_1D_FV& b);
  void link_both(NODE_1D_FV& a, NODE_1D_FV& b);
};

// A confluence of reach ends. Each update first removes the net inflow of the connected
// borders in equal shares (mass balance), then corrects their areas by Newton steps until they
// carry one water level (or, in the energy form, one total head). The borders are not owned; a
// border ends at most one junction, so junctions may be computed in parallel.
class JUNCTION_1D_FV {
 public:
  virtual ~JUNCTION_1D_FV() = default;
  // 0. The mass balance, then the level iteration.
  virtual void compute_junction();
  // 1. Q_k := Q_k - s_k (sum_j s_j Q_j) / n, after a border of area below 1e-6 is set dry
  // (area 1e-6, discharge 0, depth 1e-3); Q_k is the discharge of the junction's face of
  // connection k (junction_face_discharge).
  virtual void solve_junction_linear_system();
  // 2. Newton steps on the areas (discharges and bed levels fixed), each the smallest
  // correction under the linearised equal-level (energy: equal-head) conditions, until the
  // corrections sum to 1e-8 at most or after 100 steps ("Max iteration in junction").
  virtual void iterate_junction(std::optional<bool> energy = std::nullopt);
  // 3. Count, identifier and owner, then the connection arrays.
  virtual void initialise_junction_1d(int32_t n, int32_t index, MESH_1D_FV& model);
  // 4. Connection arrays for n connections (empty references) and the junction's work stores,
  // so that no update allocates; nb_connected_borders is not changed.
  virtual void allocate_junction_connections(int32_t n);

  Array1<BORDER_FV_1D*> connected_borders;
  Array1<double> border_signs;  // -1 at the first vertex of a reach, +1 at its last
  int32_t nb_connected_borders = 0;
  int32_t junction_index = 0;
  MESH_1D_FV* owner_model = nullptr;  // the network, for its log and its computed lists
  int32_t newton_iterations = 0;  // Newton steps of the last iterate_junction

 private:
  // The discharge through the junction's face of connection k: the border's discharge, less
  // the lateral sources of its node (per unit length times the node's length) when the flow
  // leaves the junction into that node. The node's discharge is its downstream face's, so a
  // lateral inflow on the node below a confluence would otherwise count as an imbalance of
  // the junction, and its equal shares would drain a dead-end tributary without end.
  double junction_face_discharge(int32_t k) const;
  // Connections that the update handles: the count, within the arrays.
  int32_t connections() const;
  // A singular or non-finite system: the borders as the solve found them, one warning a run.
  void report_singular_system();
  bool solve_in_place(Array1<double>& matrix, Array1<double>& rhs, int32_t m);

  // Column-major systems of the mass balance (n + 1) and the Newton step (2n - 1), their
  // pivots, and the per-connection values A, Q, z, h, B and the borders' section at entry.
  Array1<double> matrix_;
  Array1<double> rhs_;
  Array1<int32_t> pivots_;
  Array1<double> area_, discharge_, bed_, depth_, width_;
  Array1<int32_t> open_;  // the connections whose nodes the step computes
  Array1<double> saved_;
  bool singular_reported_ = false;
};

// One reach: the nodes of one skeleton vector.
struct REACH_1D_FV {
  MESH_1D_FV* owner = nullptr;
  NODE_1D_FV* first_node = nullptr;
  JUNCTION_1D_FV* start_junction = nullptr;  // none at a free end
  const TREE_NODE* start_junction_point = nullptr;
  NODE_1D_FV* last_node = nullptr;
  JUNCTION_1D_FV* end_junction = nullptr;
  const TREE_NODE* end_junction_point = nullptr;
  NODE_1D_FV* second_node = nullptr;
  int32_t second_node_index = 0;
  int32_t nb_inner_nodes = 0;  // segment count - 2
  int32_t vector_index = 0;    // branch index of the reach's vector
};

}  // namespace nolt
