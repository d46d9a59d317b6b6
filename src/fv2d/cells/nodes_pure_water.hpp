#pragma once
// The cells of the pure-water model and its variants:
//
//   NODE_2D_FV -> NODE_2D_PURE_WATER -> NODE_2D_FV_MACRO, NODE_2D_DIFFUSIVE_WAVE,
//                                       NODE_2D_CONVECTION, NODE_2D_VERTICAL
//
// A cell keeps its values as runs of the block's storage (cell_storage.hpp): the unknowns at
// three levels, the rates (`rhs`), the sources, the coefficients, the gradients and the
// maxima. Unknown 1 is the bed elevation, 2 the water depth (a stored volume in macro cells),
// 3 and 4 the unit discharges along x and y (velocities in macro cells), 5 and 6 k and epsilon
// of the k-epsilon model or the transported quantity. The base's own arrays (`unknowns`,
// `auxiliary_values`, `maxima`) stay empty for these cells; `wave_speed` is the celerity and
// `diffusion_speed` the diffusion speed bound; `list_position` is the computed position.
//
// The virtual operations follow the order of the cell operation table; every cell of a 2D
// block is of one of these classes, so the step kernels reach them through this class.

#include <algorithm>
#include <array>
#include <limits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/cell_storage.hpp"
#include "mesh/nodes/nodes.hpp"

namespace nolt {

// Dump helpers shared by the cells' and borders' state dumps: "<label><i>" names, and one
// double parameter per value of a run, named label1, label2, ...
std::string numbered_dump_label(std::string_view label, int32_t i);
void dump_value_run(DYNAMIC_LIST_OF_GROUP& set, std::string_view label, const VALUE_RUN& run);

// The runs of a cell in the block storage, as bits of its `taken_runs`.
inline constexpr uint8_t CELL_RUN_UNKNOWNS = 1;      // the unknowns and the coefficients
inline constexpr uint8_t CELL_RUN_WORK = 2;          // the rates and the sources
inline constexpr uint8_t CELL_RUN_SLOPES = 4;        // the two gradient runs
inline constexpr uint8_t CELL_RUN_MAXIMA = 8;
inline constexpr uint8_t CELL_RUN_SHIELDS = 16;

class BORDER_PURE_WATER;

// The tabulated relation of a macro cell with its value vector (entry 1 the bed elevation,
// 2 and 3 the relation's values).
struct MACRO_RELATION_2D {
  TABULAR_VALUES* relation = nullptr;  // not owned
  std::array<double, 3> values{};
  // The level from which the cell is wholly wet: the highest of its fine bed, above which its
  // volume grows by its whole area. Below it the cell is partly dry.
  double wholly_wet_level = std::numeric_limits<double>::lowest();
};

// The values of the cells under a strong condition, of macro cells and of cells beside
// multiple borders. Few cells have any: they lie in the cell's one record (with the arrays of
// the base), made when the first of them is set, so that the plain cells carry none of it.
struct NODE_SIDE_VALUES_2D : NODE_2D_FV_ARRAYS {
  double strong_bc_value = 0.0;
  std::unique_ptr<TABULAR_VALUES> strong_bc_series;  // time series of the condition
  MACRO_RELATION_2D* macro_relation = nullptr;       // owned by the macro cell's records
  BoxedArray1<double*> macro_values;                 // entry 2 the wave-speed value, 3 the depth
  double longest_multiple_side = 0.0;
  // The wet area of a cell whose area is not its block's cell area (macro cells, cells given
  // another); none for the others.
  std::optional<double> own_area;
  int32_t following_integer = 0;  // the integer after the cell in its records; 0 when reset
  int32_t rcm_position = 0;       // the cell's row in the implicit systems; 0 none
  int32_t last_dump_number = 0;   // the number of the cell's last dump
  int32_t position_number = 0;    // the number of a cell numbered apart from its slot
};

class NODE_2D_PURE_WATER : public NODE_2D_FV {
 public:
  NODE_2D_PURE_WATER() = default;
  NODE_2D_PURE_WATER(const NODE_2D_PURE_WATER&) = delete;
  NODE_2D_PURE_WATER& operator=(const NODE_2D_PURE_WATER&) = delete;
  ~NODE_2D_PURE_WATER() override;

  // ---- operations, in table order ----
  // Computed position, position number, rcm position, celerity and status 0; flags cleared,
  // "used" set; the area the block's cell area; the larger cell size kept.
  virtual void reset_node_status_pure_water();
  // Code 1: the nodal circulation into `value`; any other code leaves it.
  virtual void get_node_value_by_code(int8_t code, double& value);
  // The dry tests of the current level. A dry cell leaves the computation: flags and
  // computed position cleared, every level of every unknown after the bed 0. A wet cell:
  // check_dry_node_and_list_wet marks it and appends it to the block's computed cells (the
  // caller knows it is not listed yet), clear_node_if_dry leaves it alone,
  // check_dry_node_current marks it. The first and last answer "wet", the second "was dry".
  virtual bool check_dry_node_and_list_wet();
  virtual bool clear_node_if_dry();
  virtual bool check_dry_node_current();
  // clear_node_if_dry under the name of its place in the table (the test at a stage's start).
  bool check_dry_node_at_stage_start() { return clear_node_if_dry(); }
  // The Shields parameter of the current flow on a bed of grains of relative density s and
  // diameter d (m), the cell's roughness taken as the grain roughness by continuation; law 4
  // (Colebrook-White) only, any other law stops.
  virtual double compute_shields_parameter_by_continuation(double s, double d, int8_t law);
  // The cell's place of the friction factor: the Shields parameter by continuation.
  double get_node_friction_factor_default(double s, double d, int32_t law) override;
  // The same place under the pure-water cell's own name.
  double compute_node_friction_factor(double s, double d, int32_t law) {
    return get_node_friction_factor_default(s, d, law);
  }
  // celerity = speed + sqrt(9.81 depth) of the estimation.
  void compute_node_wave_speed() override;
  // Friction code 1 friction, 2 friction and drag, 4 friction and turbulence, 5 bed slope.
  virtual void compute_node_friction_pure_water(int32_t code);
  // The rates of the residual code from the fluxes of the four borders.
  virtual void compute_node_residual_pure_water(int32_t code);
  // The estimation from the previous value and the rates, by residual code.
  virtual void update_node_unknowns_pure_water(int32_t code);
  // next += stage weight x estimation for the depth and both discharges.
  virtual void accumulate_rk_stage_flow();
  virtual bool is_new_value_negative(int32_t i) const;
  // Depth at the level below 1e-10 (strict).
  virtual bool is_node_dry(int32_t level_code) const;
  // Unknowns 2..n: 1 the previous value, 2 the estimation, 3 the estimation and the next
  // value, 0 all three.
  virtual void reset_node_unknowns_level(int32_t level_code);
  // Estimation of unknowns 2, 3, 4 (and 5, 6 with the k-epsilon model) to 0.
  virtual void reset_node_new_values();
  // The unknowns of a cell found dry as it leaves the computation: all of them cleared.
  virtual void reset_dry_node_unknowns() { reset_node_unknowns_level(level_all); }
  // The fraction of the outflow that leaves the new depth at 0: true when below 1 (the
  // depth would turn negative). Without outflow: a warning, ratio 1 and false.
  virtual bool compute_outflow_limiter_ratio(double& ratio, bool with_source);
  // A dry level is reset; otherwise the discharges are scaled down to "Maximum Froude".
  virtual void limit_node_froude_number(int32_t level_code);
  // Discharge norm over depth and the depth at the level; speed 0 on a zero depth.
  virtual void get_node_velocity_and_depth(int32_t level_code, double& speed, double& depth) const;
  virtual void scale_node_discharges(int32_t level_code, double factor);
  // The linking of a cell to the values it reads: nothing for a plain cell (a macro cell
  // points its macro values at its relation).
  virtual void skip_node_hook() {}
  // Releases the runs and the macro links; nothing is allocated again.
  virtual void release_node_arrays_fv_2d();
  // Unknowns and coefficients taken from the block's storage at the cell's slot, all zero;
  // gradients (with a turbulence model, models 4 and 5 or linear reconstruction), maxima
  // (maxima switch 1) and the Shields values (Shields switch) likewise.
  virtual void allocate_node_unknowns_2d_fv();
  // Rates and sources, zero, when the sources are not there yet.
  void allocate_node_work_arrays_2d_fv() override;
  // Reconstruction mode, component count and the two gradient runs.
  virtual void allocate_node_arrays_fv_2d();
  // Start of a step: next values 0 (the bed's takes its previous value), estimations the
  // previous values; maxima entry 1 the previous depth when the block keeps maxima.
  virtual void reset_node_stage_values();
  // The next values 0 (the bed's its previous value), the estimations the previous values.
  void reset_stage_levels();
  // End of a step by mode (a residual code read as a character): 'F' (70) unknown 5 only;
  // a carriage return (13) the discharge-norm change into coefficient 3, then the general
  // copy; any other mode the general copy: previous = next, next = 0, estimation = previous.
  virtual void copy_node_levels_by_mode(int32_t mode);
  virtual void skip_node_level_hook();
  // The Runge-Kutta accumulation of the residual code.
  virtual void accumulate_rk_stage_by_code(int32_t code);
  // celerity_conc = 2 coefficient 4 / min(dx, dy) + speed.
  void compute_node_diffusive_speed() override;
  // The scheme-6 speed and the discharge norm read this cell's storage.
  double compute_node_speed_scheme_6() override;
  void get_node_discharge_norm(int32_t level_code, double& norm, double& depth) const override;
  // k and epsilon estimations 1e-10 with linear reconstruction and limiter 7.
  virtual void init_turbulence_floor_values();
  // Links to the block and the borders cleared, then the release.
  virtual void reset_node_fv_2d();
  // The release of a cell that is freed with its block: reset_node_fv_2d.
  void finalize_node_2d_pure_water() { reset_node_fv_2d(); }
  // The largest total sub-border length of one multiple side.
  virtual void accumulate_node_border_values();
  // The area ratio; the sub-borders of a multiple side longer than it allows are rescaled.
  virtual double compute_node_border_weights();
  virtual void skip_node_hook_2d();
  // Joins a small cut cell to its neighbouring cells: its area shared among the neighbours
  // it merges into (choose_merge_neighbour), its other sides joined to theirs
  // (src/fv2d/block/cutcell_merging.cpp).
  virtual void connect_node_neighbour_borders();
  // Merging directions (left, right, down, up) of the cell at (i, j): the neighbours with the
  // longest open shared side, then the smallest area; ties keep several.
  virtual std::array<bool, 4> choose_merge_neighbour(BLOCK_CONTEXT& block, int32_t i,
                                                     int32_t j) const;
  // The same choice as the gutters' outlets read it: four one-byte flags (west, east, south,
  // north), 1 for each neighbour chosen, 0 for the others, the cell's own block asked.
  void compute_node_neighbour_geometry(std::array<int8_t, 4>& flags, int32_t i, int32_t j) const;
  // The strong condition's value into the estimation and the next value of its unknown.
  virtual void evaluate_node_strong_bc();
  // Linear reconstruction: the limited slopes of the cell along x and y, by its
  // reconstruction mode (1, 2 the unknowns of the stage values, 2 without limiting k and
  // epsilon, 3 those of the current values, 4 the transported quantity only). Each slope
  // starts as the mean of the derivatives of the two borders across it.
  virtual void reconstruct_node_gradients(int8_t limiter, double tolerance);
  // The slopes of unknown k cut to the limited centred slopes of the stage (current) values
  // where these are smaller; limiter 0 leaves them.
  virtual void compute_limited_slopes_stage(int8_t limiter, double tolerance, int32_t k);
  virtual void compute_limited_slopes_current(int8_t limiter, double tolerance, int32_t k);
  // Macro cells: the relation at the depth of a level and the area it gives; nothing here.
  virtual void evaluate_macro_node_relation(int8_t level_code);
  // The Shields parameter of the new level with the cell's roughness (law 4, else 0).
  virtual double compute_shields_parameter(double s, double d, int8_t law);
  // |q| / (h sqrt(g h)) of the new level.
  virtual double compute_node_froude_number();
  // Source 5: the divergence of the borders' averaged rates (their coefficient 3).
  virtual void compute_rate_divergence();
  // Sum over the four borders of the tangential unit discharge times the length, counted
  // anticlockwise.
  virtual double compute_nodal_circulation();
  // The cell's fields as one group of the set ("node" and the dump number, or "node").
  virtual void dump_node_fv_2d(DYNAMIC_LIST_OF_GROUP& set,
                               std::optional<bool> numbered = std::nullopt);
  // The cell's dump, then its four borders' in the groups "left border", "right border",
  // "up border", "down border" (numbered as the cell's).
  virtual void dump_node_with_borders(DYNAMIC_LIST_OF_GROUP& set,
                                      std::optional<bool> numbered = std::nullopt);
  // The friction factor of "Friction Law" into sources 2 and 3.
  virtual void compute_friction_coefficient();
  // The drag factor of "Drag Law" into sources 5 and 6.
  virtual void compute_drag_term();
  // Source 5: the differences of the borders' coefficient 3 over the cell sizes.
  virtual void compute_bed_slope();
  virtual void compute_friction_with_turbulence();
  virtual void compute_continuity_residual();
  virtual void compute_continuity_residual_border_states();
  // Coefficients 2 and 3: the mean water-surface elevations of the left and right, and of the
  // down and up border states.
  void set_border_surface_levels();
  virtual void compute_continuity_residual_scaled();
  virtual void compute_continuity_residual_plain();
  virtual void compute_continuity_residual_sources();
  virtual void compute_momentum_residual();
  virtual void compute_momentum_residual_celerity();
  virtual void compute_momentum_residual_slope_source();
  virtual void compute_momentum_residual_two_slopes();
  virtual void compute_momentum_residual_surface_gradient();
  virtual void compute_selected_component_residual();
  // Turbulence terms of the eddy-viscosity and k-epsilon models (turbulence_terms.cpp).
  virtual void compute_turbulent_diffusion_by_model();
  virtual void compute_turbulent_diffusion_set_b();
  virtual void compute_turbulent_diffusion_set_c();
  virtual double compute_turbulence_production();
  virtual void compute_k_equation_sources(double saved_depth, double production);
  virtual void compute_epsilon_equation_sources(double saved_depth);
  virtual void compute_diffusion_from_border_states();
  // Eddy viscosities: Smagorinski centred (1) and split (10) from the border gradients, and
  // the k-epsilon one, capped by "Turbulence viscosity 2D max" (m2/s).
  virtual double compute_eddy_viscosity_model_one();
  virtual double compute_eddy_viscosity_model_ten();
  virtual double compute_wall_shear_turbulence();
  virtual double compute_eddy_viscosity_k_epsilon();
  // The production and the bed-wall source of k from the four discharge gradients
  // a = dqx/dx, b = dqy/dx, c = dqx/dy, d = dqy/dy.
  virtual double compute_turbulence_coefficients(double a, double b, double c, double d);
  virtual double compute_turbulence_wall_sources(double a, double b, double c, double d);
  virtual void update_depth_explicit();
  virtual void update_discharges_semi_implicit();
  virtual void update_discharges_semi_implicit_alt();
  virtual void update_selected_unknown_explicit();
  virtual void update_turbulence_explicit();
  virtual void set_discharges_from_borders();
  virtual void accumulate_rk_stage_turbulence();
  virtual void accumulate_rk_stage_extra();
  virtual void reset_new_unknown_value(int32_t i);
  // The upstream and downstream neighbour lists of the cell from the flow signs of its four
  // borders, and the update of its computed downstream neighbours (src/fv2d/block).
  virtual void get_node_neighbour_list_2d_fv();
  virtual void update_downstream_neighbours_2d_fv();

  // The weight of the block's current Runge-Kutta stage.
  double stage_weight() const;

  // The wave speed and the diffusion speed lie in the block storage at the cell's slot (in the
  // cell's record for a cell outside a block's slots).
  double wave_speed() const final {
    const double* p = speed_at(&BLOCK_STORAGE_2D_FV::cell_wave_speed);
    return p ? *p : NODE_2D_FV::wave_speed();
  }
  void set_wave_speed(double v) final {
    double* p = speed_at(&BLOCK_STORAGE_2D_FV::cell_wave_speed);
    p ? void(*p = v) : NODE_2D_FV::set_wave_speed(v);
  }
  double diffusion_speed() const final {
    const double* p = speed_at(&BLOCK_STORAGE_2D_FV::cell_diffusion_speed);
    return p ? *p : NODE_2D_FV::diffusion_speed();
  }
  void set_diffusion_speed(double v) final {
    double* p = speed_at(&BLOCK_STORAGE_2D_FV::cell_diffusion_speed);
    p ? void(*p = v) : NODE_2D_FV::set_diffusion_speed(v);
  }
  // The open area lies in a column of the block storage made at the first value other than 0
  // (only blocks with cut cells have one); 0 without it.
  double open_area() const final {
    return wave_speed_in_storage() ? block->storage.cell_open_area(storage_slot)
                                   : NODE_2D_FV::open_area();
  }
  void set_open_area(double v) final {
    if (!wave_speed_in_storage()) return NODE_2D_FV::set_open_area(v);
    if (v != 0.0 || block->storage.has_open_areas())
      *block->storage.own_cell_open_area(storage_slot) = v;
  }
  // The cell's place in a speed column of the block storage; null outside the block's slots.
  double* speed_at(double* (BLOCK_STORAGE_2D_FV::*column)(int32_t)) const {
    return wave_speed_in_storage() ? (block->storage.*column)(storage_slot) : nullptr;
  }
  bool wave_speed_in_storage() const {
    return block != nullptr && storage_slot >= 1 && storage_slot <= block->storage.node_capacity();
  }

  // The cell's side borders are those of its block.
  MESH_GEN* border_model() const final { return block; }

  // ---- fields ----
  // First, in the bytes after the base's last field.
  int32_t storage_slot = 0;         // place of the cell's runs in the block storage
  MODEL_LINK<BLOCK_CONTEXT> block;  // owning block: settings, time step, cell sizes
  // The number of the cell in the block: its storage slot (number_at_slot), as the set-up
  // numbers the cells, or a number of its own, kept in its side record; 0 none.
  int32_t position_number() const {
    return number_at_slot ? storage_slot : side_values().position_number;
  }
  void set_position_number(int32_t n) {
    number_at_slot = n != 0 && n == storage_slot;
    if (number_at_slot) {
      if (has_side_values()) own_side_values().position_number = 0;
    } else if (n != 0 || has_side_values()) {
      own_side_values().position_number = n;
    }
  }
  // The cell's runs, at its slot of the block storage once the cell has taken them (empty
  // before): the cell keeps no address of its own, so that it costs no more than its slot.
  UNKNOWN_TRIPLES values() const;  // the unknowns at three levels
  VALUE_RUN rhs() const;           // 1 depth rate, 2 and 3 discharge rates, 4 k, 5 epsilon
  VALUE_RUN source() const;        // 1 and 4 mass sources, 2 3 friction, 5 6 drag factors
  VALUE_RUN coefficients() const;  // 1 friction, 2 3 celerity, 4 eddy viscosity, 5-7, 8 saved depth
  VALUE_RUN risk_values() const;   // maxima
  VALUE_RUN derivative_x() const;  // gradients: unknowns plus extra components
  VALUE_RUN derivative_y() const;
  VALUE_RUN shields() const;       // Shields values, entry 1 the relative density 2.65
  // The integer after the cell in its records (in its side record; 0 for a plain cell).
  int32_t following_integer() const { return side_values().following_integer; }
  // The row of the cell in the implicit systems (in its side record; 0 none).
  int32_t rcm_position() const { return side_values().rcm_position; }
  void set_rcm_position(int32_t n) {
    if (n != 0 || has_side_values()) own_side_values().rcm_position = n;
  }
  uint8_t status = 0;  // wet/dry and update status
  int8_t nb_borders = 0;
  uint8_t which_update_prop = 0;
  uint8_t strong_bc_type = 0;  // strong condition code
  // The runs the cell has taken from the storage (CELL_RUN_* bits).
  uint8_t taken_runs = 0;
  int8_t reconstruction_kind = 0;  // 2 turbulence models 2, 3; 4 models 4, 5; 1 otherwise
  int8_t component_count = 0;      // gradient entries
  // The flags, one bit each.
  bool to_compute : 1 = false;
  bool locked : 1 = false;
  bool used : 1 = false;
  bool cut_cell : 1 = false;
  bool merged : 1 = false;
  bool in_strip : 1 = false;
  bool wet : 1 = false;
  bool has_source : 1 = false;
  bool strong_bc_tabulated : 1 = false;
  bool number_at_slot : 1 = false;  // the cell's number is its storage slot
  bool has_run(uint8_t run) const { return (taken_runs & run) != 0 && block != nullptr; }
  // The run of the cell's slot that `get` hands out, empty when the cell has not taken it.
  using STORAGE_RUN = VALUE_RUN (BLOCK_STORAGE_2D_FV::*)(int32_t);
  VALUE_RUN run_at(uint8_t run, STORAGE_RUN get) const;
  // The wet area; border flux sums divide by it. The block's cell area dx dy, given and not
  // kept, unless the cell was given another (kept then in its side record); 0 without block
  // and without an area of its own.
  double area() const {
    if (has_arrays()) {
      const std::optional<double>& own = side_values().own_area;
      if (own) return *own;
    }
    return block ? block->dx * block->dy : 0.0;
  }
  void set_area(double v);
  // The centre of cell (i, j) of the block's grid (the origin without block): given from the
  // indices, not kept.
  CELL_CENTRE centre() const {
    if (!block) return {};
    return {index_to_coordinate(i, block->origin.x, block->dx),
            index_to_coordinate(j, block->origin.y, block->dy)};
  }
  // The larger of the block's cell sizes (0 without block): the same for every cell, so not
  // kept per cell.
  double largest_cell_size() const { return block ? std::max(block->dx, block->dy) : 0.0; }

  // The values that few cells carry (a plain cell reads them all empty); own_side_values()
  // to set them.
  // They share the cell's one record with the base's arrays.
  const NODE_SIDE_VALUES_2D& side_values() const {
    static const NODE_SIDE_VALUES_2D none;
    return has_arrays() ? static_cast<const NODE_SIDE_VALUES_2D&>(arrays()) : none;
  }
  NODE_SIDE_VALUES_2D& own_side_values() {
    return static_cast<NODE_SIDE_VALUES_2D&>(own_arrays());
  }
  bool has_side_values() const { return has_arrays(); }

 protected:
  // Source 1 carries momentum at the cell's velocity into the discharge rates.
  void add_mass_source_momentum();
  // The k-epsilon sources when the depth saved by the last update was wet.
  void compute_k_epsilon_sources();
  // A negative k clears k and epsilon, a negative epsilon alone epsilon.
  void clip_k_epsilon();
  // The record of a pure-water cell: the base's arrays and the side values.
  std::unique_ptr<NODE_2D_FV_ARRAYS> make_arrays() const override {
    return std::make_unique<NODE_SIDE_VALUES_2D>();
  }
};

inline UNKNOWN_TRIPLES NODE_2D_PURE_WATER::values() const {
  return has_run(CELL_RUN_UNKNOWNS) ? block->storage.cell_unknowns(storage_slot)
                                        : UNKNOWN_TRIPLES();
}
inline VALUE_RUN NODE_2D_PURE_WATER::run_at(uint8_t run, STORAGE_RUN get) const {
  return has_run(run) ? (block->storage.*get)(storage_slot) : VALUE_RUN();
}
inline VALUE_RUN NODE_2D_PURE_WATER::coefficients() const {
  return run_at(CELL_RUN_UNKNOWNS, &BLOCK_STORAGE_2D_FV::cell_coefficients);
}
inline VALUE_RUN NODE_2D_PURE_WATER::rhs() const {
  return run_at(CELL_RUN_WORK, &BLOCK_STORAGE_2D_FV::cell_rhs);
}
inline VALUE_RUN NODE_2D_PURE_WATER::source() const {
  return run_at(CELL_RUN_WORK, &BLOCK_STORAGE_2D_FV::cell_source);
}
inline VALUE_RUN NODE_2D_PURE_WATER::risk_values() const {
  return run_at(CELL_RUN_MAXIMA, &BLOCK_STORAGE_2D_FV::cell_maxima);
}
inline VALUE_RUN NODE_2D_PURE_WATER::derivative_x() const {
  return run_at(CELL_RUN_SLOPES, &BLOCK_STORAGE_2D_FV::cell_slopes_x);
}
inline VALUE_RUN NODE_2D_PURE_WATER::derivative_y() const {
  return run_at(CELL_RUN_SLOPES, &BLOCK_STORAGE_2D_FV::cell_slopes_y);
}
inline VALUE_RUN NODE_2D_PURE_WATER::shields() const {
  return run_at(CELL_RUN_SHIELDS, &BLOCK_STORAGE_2D_FV::cell_shields);
}

class NODE_2D_FV_MACRO : public NODE_2D_PURE_WATER {
 public:
  // The operations of the macro cell under their own names; the table's places forward to them.
  void compute_node_wave_speed() override { compute_node_wave_speed_macro(); }
  bool is_new_value_negative(int32_t i) const override { return is_new_value_negative_macro(i); }
  bool is_node_dry(int32_t level_code) const override { return is_node_dry_macro(level_code); }
  void reset_node_unknowns_level(int32_t level_code) override {
    reset_node_unknowns_level_macro(level_code);
  }
  void reset_node_new_values() override { reset_node_new_values_macro(); }
  void get_node_velocity_and_depth(int32_t level_code, double& speed, double& depth) const override {
    get_node_velocity_and_depth_macro(level_code, speed, depth);
  }
  void scale_node_discharges(int32_t level_code, double factor) override {
    scale_macro_node_discharges(level_code, factor);
  }
  // link_macro_node_to_parent: the macro values pointed at the cell's relation.
  void skip_node_hook() override;
  void compute_friction_coefficient() override { compute_friction_coefficient_macro(); }
  void compute_continuity_residual() override { compute_continuity_residual_macro(); }
  void update_depth_explicit() override { update_depth_explicit_macro(); }
  void update_discharges_semi_implicit() override { update_discharges_semi_implicit_macro(); }
  void accumulate_rk_stage_flow() override { accumulate_rk_stage_flow_macro(); }
  bool compute_outflow_limiter_ratio(double& ratio, bool with_source) override {
    return compute_outflow_limiter_ratio_macro(ratio, with_source);
  }

  // celerity = (|u| + sqrt(9.81 d)) min(dx, dy) / sqrt(s / d), d and s macro values 3, 2.
  void compute_node_wave_speed_macro();
  bool is_new_value_negative_macro(int32_t i) const;
  // Volume at the level below 1e-10 times the cell area.
  bool is_node_dry_macro(int32_t level_code) const;
  // Unknowns 2..n at the level only (code 3 the next value alone), then the relation's value
  // vector: the previous bed elevation, 0, 0.
  void reset_node_unknowns_level_macro(int32_t level_code);
  // The estimation of the volume only.
  void reset_node_new_values_macro();
  // The velocity norm at the level and the macro depth.
  void get_node_velocity_and_depth_macro(int32_t level_code, double& speed, double& depth) const;
  // Unknowns 3 and 4 (velocities here) times the factor, as a plain cell's discharges.
  void scale_macro_node_discharges(int32_t level_code, double factor) {
    NODE_2D_PURE_WATER::scale_node_discharges(level_code, factor);
  }
  // est(2) = prev(2) + dt rhs(1), the volume as a plain cell's depth.
  void update_depth_explicit_macro() { NODE_2D_PURE_WATER::update_depth_explicit(); }
  // The stage reset of the macro cell (reset_macro_node_stage_values): as a plain cell's, but the
  // previous depth is never saved into the maxima.
  void reset_node_stage_values() override { reset_macro_node_stage_values(); }
  void reset_macro_node_stage_values();
  // Manning only: 9.81 n^2 |V| / d^(7/3).
  void compute_friction_coefficient_macro();
  // Volume form of the continuity balance; coefficients 2, 3 the weighted border depths.
  void compute_continuity_residual_macro();
  // Coefficients 2 and 3: the water levels of the left and right, and of the down and up
  // border states, weighted by the weights of their bed states when those sum to 1, else
  // their means.
  void set_weighted_border_levels();
  void compute_momentum_residual() override { compute_momentum_residual_macro(); }
  // Volume form of the momentum balance with the pressure terms of the macro borders.
  void compute_momentum_residual_macro();
  // Velocities from the volume-weighted discharges, with the drag factors.
  void update_discharges_semi_implicit_macro();
  // Volume-weighted velocities into the next values, then next(2) += w est(2).
  void accumulate_rk_stage_flow_macro();
  // The outflow ratio with volumes: no area, no warning without outflow.
  bool compute_outflow_limiter_ratio_macro(double& ratio, bool with_source);
  // copy_macro_node_levels: the general copy whatever the mode.
  void copy_node_levels_by_mode(int32_t mode) override;
  void copy_macro_node_levels(int32_t mode) { NODE_2D_FV_MACRO::copy_node_levels_by_mode(mode); }
  // Level 1, 2 or 3: every column of the relation at that depth; then the area is the
  // second linked value over the third (0 when the third is not positive).
  void evaluate_macro_node_relation(int8_t level_code) override;
  // The Froude limit; a dry level holding water keeps its volume and clears its velocities
  // (an empty or negative one is reset).
  void limit_node_froude_number(int32_t level_code) override;
  // A dry cell holding water keeps its volume and clears its velocities at every level (an
  // empty or negative one is cleared).
  void reset_dry_node_unknowns() override;
};

class NODE_2D_DIFFUSIVE_WAVE : public NODE_2D_PURE_WATER {
 public:
  void compute_node_wave_speed() override { compute_node_wave_speed_diffusive_wave(); }
  void compute_momentum_residual() override { compute_momentum_residual_diffusive_wave(); }
  // celerity = sqrt(9.81 h).
  void compute_node_wave_speed_diffusive_wave();
  // The pressure balance without advection, over the block's cell area.
  void compute_momentum_residual_diffusive_wave();
};

class NODE_2D_CONVECTION : public NODE_2D_PURE_WATER {
 public:
  void compute_node_wave_speed() override { compute_node_wave_speed_convection(); }
  void compute_node_friction_pure_water(int32_t code) override {
    compute_node_friction_convection(code);
  }
  void compute_node_residual_pure_water(int32_t code) override {
    compute_node_residual_convection(code);
  }
  void update_node_unknowns_pure_water(int32_t code) override {
    update_node_unknowns_convection(code);
  }
  void accumulate_rk_stage_flow() override { accumulate_rk_stage_flow_convection(); }
  void reset_node_unknowns_level(int32_t level_code) override {
    reset_node_unknowns_level_convection(level_code);
  }
  void copy_node_levels_by_mode(int32_t mode) override { copy_node_levels_by_mode_convection(mode); }
  void limit_node_froude_number(int32_t level_code) override {
    limit_node_froude_number_convection(level_code);
  }
  // celerity = |q| / h.
  void compute_node_wave_speed_convection();
  // The transported quantity's source; the code is not used.
  void compute_node_friction_convection(int32_t code);
  // The transported quantity's rate from the borders' fluxes; the code is not used.
  void compute_node_residual_convection(int32_t code);
  // The transported quantity with the cell's own Courant step; the code is not used.
  void update_node_unknowns_convection(int32_t code);
  // next(5) += w est(5); source 1 cleared.
  void accumulate_rk_stage_flow_convection();
  // Code 0 every level of unknowns 2..n; 1, 2, 3 unknown 5 at that level only.
  void reset_node_unknowns_level_convection(int32_t level_code);
  // The end-of-step copy of unknown 5, whatever the mode; source 1 cleared.
  void copy_node_levels_by_mode_convection(int32_t mode);
  // A dry cell is reset; the flow of a wet one is held.
  void limit_node_froude_number_convection(int32_t level_code);
};

class NODE_2D_VERTICAL : public NODE_2D_PURE_WATER {
 public:
  bool is_node_dry(int32_t level_code) const override { return is_node_dry_vertical(level_code); }
  void limit_node_froude_number(int32_t level_code) override {
    limit_node_froude_number_vertical(level_code);
  }
  // Depth at the level below 0.001.
  bool is_node_dry_vertical(int32_t level_code) const;
  // A dry cell is reset; a wet one is left.
  void limit_node_froude_number_vertical(int32_t level_code);
};

// Makes the cell of the block's node model (21 pure water, 22 macro, 23 convection,
// 24 diffusive wave, 25 vertical) in the block storage, numbered `number` (its storage slot),
// linked to the block and stored in the block's block_nodes; other codes make nothing.
NODE_2D_PURE_WATER* create_block_node(BLOCK_CONTEXT& block, int32_t number);

// A cell of a block's slot array: the slot arrays hold one per cell of the block, so a byte
// here is a megabyte in a block of a million cells.
static_assert(sizeof(NODE_2D_PURE_WATER) <= 64, "a plain cell takes 64 bytes at most");

}  // namespace nolt
