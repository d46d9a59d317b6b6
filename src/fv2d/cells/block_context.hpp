#pragma once
// What the cells and borders of a 2D block, and the topics above them, read of their block:
// the mesh (sizes, spacing, time, step and log of the 2D mesh), the value counts, the storage
// and the tables of cells and borders, the computed cells, the node-number grid, the
// configuration of the simulation type and the parameters the cell and border operations
// consult. The block (BLOCK_CONTEXT, src/fv2d/block) is this context and fills it; a cell links
// it (MODEL_LINK), so that nothing below the block includes a block header. Every context is
// a block: the block's own code reaches the rest of it by a static cast.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/cells/cell_storage.hpp"
#include "fv2d/cells/turbulence_messages.hpp"
#include "fv2d/cells/cut_borders.hpp"
#include "fv2d/cells/tabular_values_complexe.hpp"
#include "mesh/lists/mesh_lists.hpp"
#include "mesh/nodes/nodes.hpp"
#include "mesh/regular/regular_meshes.hpp"

namespace nolt {

struct BLOCK_STRUCTURES_2D;
class NODE_2D_PURE_WATER;
class REPLACEMENT_BORDERS;
class STEP_PLAN;
class ZONES;

// A small cut cell merged into its neighbours: the cells that took its area and the area each
// took (connect_node_neighbour_borders). Its water is theirs: the result files store it with
// the depth of the merged cell, so that depth times open area gives back the block's water.
struct MERGED_CUTCELL {
  NODE_2D_PURE_WATER* cell = nullptr;
  std::vector<std::pair<NODE_2D_PURE_WATER*, double>> takers;
};

class BLOCK_CONTEXT : public MESH_2D, public FV_BLOCK_COUNTS {
 public:
  BLOCK_CONTEXT() = default;
  ~BLOCK_CONTEXT() override = default;

  // The cells made at their slots of the storage give the borders' links.
  NODE_2D_FV* fv_cell_at_slot(int32_t slot) const override;
  int32_t fv_cell_slot(const NODE_2D_FV* cell) const override;
  BORDER_FV_2D* fv_border_at_slot(int32_t slot) const override {
    return static_cast<BORDER_FV_2D*>(storage.border_objects().at(slot));
  }
  int32_t fv_border_slot(const BORDER_FV_2D* border) const override {
    return storage.border_objects().slot_of(border);
  }
  const SLOT_PLACES* fv_cell_places() const override { return &storage.cell_objects(); }
  const SLOT_PLACES* fv_border_places() const override { return &storage.border_objects(); }

  // Cells and borders by number; the storage owns them and their values.
  // The complex relations of the block's macro borders (before the storage, whose border records
  // own them and leave the list when destroyed).
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE complex_relations;
  BLOCK_STORAGE_2D_FV storage;
  SLOT_TABLE<NODE_2D_PURE_WATER> block_nodes{storage.cell_objects()};
  SLOT_TABLE<BORDER_FV_2D> block_borders{storage.border_objects()};
  int32_t nb_borders = 0;
  // The computed cells (the first nb_wet_nodes of them wet) and the cut cells.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT computed_nodes;
  int32_t nb_computed_nodes = 0;
  int32_t nb_wet_nodes = 0;

  // The step kernels' flat tables of the computed lists (fv2d/kernels/step_plan.hpp). Once a
  // plan exists, the cells and borders whose links change are noted for it (a flag instead
  // once they are too many to list): the next step brings their positions up to date.
  std::shared_ptr<STEP_PLAN> step_plan;
  std::vector<NODE_2D_FV*> relinked_cells;
  std::vector<BORDER_FV_2D*> relinked_borders;
  bool relinked_many = false;
  bool note_one_relink() {
    constexpr size_t most = size_t{1} << 16;
    relinked_many = relinked_cells.size() + relinked_borders.size() >= most;
    return !relinked_many;
  }
  void note_relinked(NODE_2D_FV* cell) {
    if (step_plan && cell != nullptr && !relinked_many && note_one_relink())
      relinked_cells.push_back(cell);
  }
  void note_relinked(BORDER_FV_2D* border) {
    if (step_plan && border != nullptr && !relinked_many && note_one_relink())
      relinked_borders.push_back(border);
  }

  // The mesh: the node number of each cell (0 where none), the side counts, the cut cells.
  NOLT_NODES_MB_2D node_numbers;
  int32_t nb_inner_borders = 0;
  int32_t nb_boundary_borders = 0;
  int32_t nb_cut_cells = 0;
  int32_t nb_inner_cut_cells = 0;
  int32_t nb_cut_borders = 0;
  // The cut sides by their codes (fv2d/cells/cut_borders.hpp), and which codes they hold.
  DYNAMIC_LIST_OF_INTEGER cut_borders;
  CUT_BORDER_MARKS cut_border_marks;
  ZONES* cutcell_zones = nullptr;  // cut-cell polygons lent to the block, when any

  // Run state.
  int32_t simulation_type = 0;
  // The water of the time loop (m3), what crossed the outer borders and what the cells'
  // sources gave or took, each stage's share by its weight (add_stage_volumes_2d).
  struct VOLUME_FLOWS {
    double boundary_in = 0.0;
    double boundary_out = 0.0;
    double source_in = 0.0;
    double source_out = 0.0;
    // False while nothing is counted (the block does not keep its balance).
    bool counted = false;
    // The cells' sources take part (a pass over the computed cells per stage).
    bool with_sources = false;
  } volume_flows;
  // A reference to a cell's source 1 or 4 was handed out (get_value_pointer_by_kind): a
  // coupling writes its rates there, which the balance counts as it counts the zones'.
  bool sources_referenced = false;
  double previous_time_step = 0.0;
  double max_speed = 0.0;
  bool first_step_ready = false;
  int64_t node_evaluations = 0;  // cell evaluations of the speed report
  int32_t rk_stage = 1;          // Runge-Kutta stage under way
  int8_t compute_maxima = 0;      // keep the maxima and write the maximum-depth map
  int8_t turbulence_model = 0;   // "Turbulence model"
  // The turbulence messages of the run's parallel loops, written once and counted.
  TURBULENCE_MESSAGE_COUNTS turbulence_messages;
  bool age_computation = false;  // "Age computation during temporal loop"

  // Configuration of the simulation type (impose_model_parameters).
  int8_t node_model = 0;
  std::array<int8_t, 9> border_class_codes{1, 6, 8, 3, 4, 5, 7, 42, 51};
  // state_count and flux_count are the FV_BLOCK_COUNTS of the block.
  int8_t aux_count = 0;
  int8_t extra_slope_count = 0;
  int8_t border_value_count = 0;
  int8_t derivative_count = 0;
  // The derivative count the borders were made with: the border set-up decides it from the
  // reconstruction and the turbulence (none with constant reconstruction), and an imposition
  // after the mesh keeps it. Unset until the mesher sets up a border.
  std::optional<int8_t> border_derivative_count;
  int8_t residual_count = 0;
  int8_t node_work_count = 0;
  int8_t border_work_count = 0;
  int8_t maxima_count = 0;
  int8_t border_size_a = 0;
  int8_t border_size_b = 0;
  Array1<int8_t> border_size_list;
  bool link_discharges_only = false;  // borders link the unit discharges only
  // Transport models: the flux positions of the advective and diffusive parts (the two
  // fluxes of residual code 70) and the rate its update reads.
  int32_t transport_flux_a = 1;
  int32_t transport_flux_b = 2;
  int32_t transport_rhs_index = 1;
  int8_t border_setting_a = 0;
  int8_t border_setting_b = 0;
  int8_t border_setting_c = 0;
  int8_t turbulence_setting = 0;
  // Procedure codes of the passes of a step (kept wider than a byte: 200 to 202 and -1 are
  // both codes).
  int32_t node_residual_code = 0;
  int32_t node_friction_code = 0;
  int32_t border_flux_code = 0;
  int32_t node_auxiliary_code = 0;
  int32_t node_pass_code = 0;
  int32_t source_node_code = 0;
  int32_t border_second_code = 0;
  int32_t border_pass_code = 0;
  std::array<int32_t, 3> turbulence_codes{};
  bool macro_cells = false;
  // Whether the run has told of a cell that a pure-water step drained below empty.
  bool drained_cell_reported = false;
  double macro_coefficient = 0.0;  // the macro weight of the borders' sides (0.5 in model 21)

  // Parameters of the 2D parameter file beyond the model's own settings, by key.
  int8_t reconstruction = 0;                    // "Reconstruction": 1 constant, 2 linear
  int8_t limiter = 0;                           // "Limiteur"
  double limiter_tolerance = 0.0;               // "Reconstruction limiter tolerence"
  double max_froude = 0.0;                      // "Maximum Froude"
  int8_t friction_law = 0;                      // "Friction Law"
  int8_t drag_law = 0;                          // "Drag Law"
  int32_t aggregation_method = 0;               // "Method of Aggregation"
  double aggregation_threshold_1 = 0.0;         // "Aggregation 2 Threshold 1": building level
  double aggregation_threshold_2 = 0.0;         // "Aggregation 2 Threshold 2": riverbed
  int32_t aggregation_filter = 0;               // "Aggregation Filter"
  double minimum_porosity = 0.0;                // "Minimum porosity"
  int32_t cutcell_merging = 0;                  // the cut-cell merging switch
  double minimum_conveyance_porosity = 0.0;     // "Minimum conveyance porosity"
  double street_flow_angle = 0.0;               // "Angle street flow"
  bool limit_conveyance_porosity = false;       // "Limitation conveyance porosity"
  int32_t roof_rain = 0;                        // "Gestion de la pluie sur les toits"
  int8_t choice_method = 0;                     // "Choice Method": 1 centred, 4 Kurganov-Petrova
  double impervious_treatment = 0.0;            // "Impervious treatment"
  int8_t turbulence_index = 0;                  // "Turbulence index"
  double turbulence_parameter = 0.0;            // "Turbulence param"
  double turbulence_viscosity_max = 0.0;        // "Turbulence viscosity 2D max"
  bool turbulence_init_ke = false;              // "Turbulence init ke"
  bool friction_wall = false;                   // "To be computed"
  bool friction_wall_external = false;          // "External"
  bool friction_wall_internal = false;          // "Internal"
  bool compute_shields = false;                 // the Shields switch
  std::optional<int32_t> thread_key;            // "Number of threads", none when not given
  // Cut cells and the step lists: the cells whose rates are computed are the first
  // nb_listed_nodes computed cells; the computed borders end with the nb_multiple_borders
  // multiple borders; the flux borders form two groups (1..nb_first_flux_borders - 1, then the
  // rest); the averaged borders accumulate over the stages.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT cutcell_nodes;
  int32_t nb_cutcell_nodes = 0;
  int32_t nb_listed_nodes = 0;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT strong_bc_nodes;  // cells with a strong condition
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT computed_borders;
  int32_t nb_computed_borders = 0;
  int32_t nb_multiple_borders = 0;
  // Segments of the computed lists as the list builder leaves them: the computed borders in
  // six consecutive groups (inner, open strip, inner boundary, outer boundary, outer
  // sub-borders of multiple borders, multiple borders), the computed cells wet, then strip
  // (ending at end_strip_nodes), then switched on by a source.
  int32_t nb_internal_borders = 0;
  int32_t nb_open_strip_borders = 0;
  int32_t nb_internal_bc_borders = 0;
  int32_t nb_external_bc_borders = 0;
  int32_t nb_multiple_outer_borders = 0;
  int32_t nb_multiple_listed = 0;
  int32_t nb_strip_nodes = 0;
  int32_t end_strip_nodes = 0;
  int32_t nb_source_nodes = 0;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT flux_borders;
  int32_t nb_flux_borders = 0;
  int32_t nb_first_flux_borders = 0;
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV averaged_borders;
  // Working lists of the domain builders: borders whose activation test runs, borders of new
  // strip cells, inner-boundary borders waiting to be freed, borders around newly wet cells.
  DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST borders_to_test;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST strip_border_candidates;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT released_borders;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT borders_to_update;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT source_nodes;  // cells an outside inflow may reach
  DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT multiple_borders;  // the block's, in mesher order
  // Inner-boundary borders made while the domain moves, with their own values; a border
  // freed by release_replaced_inner_borders leaves it (shared: the context knows the class by
  // name only).
  std::shared_ptr<REPLACEMENT_BORDERS> replacement_borders;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT small_cutcell_nodes;  // cut cells to be merged
  std::vector<MERGED_CUTCELL> merged_cutcells;  // how each small cell was merged, in list order
  // Outer borders whose imposed discharge leaves a dry cell, each reported once per run.
  std::vector<const BORDER_FV_2D*> dry_outflow_borders_reported;
  // The global granulometry (".granulo"), made when the block first reads one.
  std::unique_ptr<TABULAR_VALUES> granulometry;
  // The variable infiltration zones, mobile dams and tunnels (src/fv2d/structures), made by
  // their readers.
  std::shared_ptr<BLOCK_STRUCTURES_2D> structures;
  // The block's type line (src/fv2d/block/block_classes.hpp), set by the constructors: the
  // pure-water block and the types built on it, whose cut cells follow the model code; the
  // wet-and-dry block and the types built on it, whose tunnels follow the flow.
  bool pure_water_type = false;
  bool wet_and_dry = false;
};

}  // namespace nolt
