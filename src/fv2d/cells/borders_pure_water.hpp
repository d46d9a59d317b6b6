#pragma once
// The borders (interfaces) of the pure-water model:
//
//   BORDER_FV_2D -> BORDER_PURE_WATER -> BORDER_FREE_BC_PURE_WATER (type code 3),
//                                        BORDER_IMPERVIOUS_INNER_BC_PURE_WATER (4, 43),
//                                        BORDER_COMPLEX_BC_PURE_WATER (5, 7, 51, 71),
//                                        BORDER_OUTER_BC_PURE_WATER (6, 36, 42),
//                                        BORDER_DIFFUSIVE_WAVE (21),
//                                        BORDER_2D_FV_MACRO (11) -> BORDER_FREE_BC_MACRO (13),
//                                          BORDER_OUTER_BC_MACRO (16),
//                                          BORDER_IMPERVIOUS_INNER_BC_MACRO (41)
//   MULTIPLE_BORDER_2D_FV -> MULTIPLE_BORDER_PURE_WATER (8)
//
// A border's first node is its left (orientation 1) or lower (orientation 2) cell; its flux
// is positive along +x or +y. Its values (BORDER_VALUES_2D) are runs of the block's storage:
// one state per unknown (left value, right value, border value), the coefficients, the
// fluxes, the derivative values, reached through its slot and kept by no address of its own;
// the boundary values and the runs of a border made outside the storage lie in its side
// record (no accumulated fluxes: the averaged borders keep their own accumulators, see
// BORDER_FV). The base's
// `list_position` is the computed position, `averaging_mode` the "which average", and its own
// `fluxes` array stays for the averaging of the mesh lists; the flux components of the step
// are `flux_values`.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/params/generic_parameters.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/cell_storage.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "mesh/nodes/nodes.hpp"

namespace nolt {

class NODE_2D_PURE_WATER;
class BORDER_PURE_WATER;

// The values of k and epsilon that the wall function gives a wall border.
struct WALL_K_EPSILON {
  double k = 0.0;
  double epsilon = 0.0;
};

// Splitting index of a border without flow direction (walls, outer and complex borders).
inline constexpr uint8_t no_flow_direction = 255;

// The links of the borders made beside, over or in place of others (complex, outer code 42,
// cut-cell and inner-boundary borders) and the length of a border shorter than its cell side.
// Few borders have any: they lie in the border's one record (with the arrays of the base), made
// when the first of them is set, so that the plain borders carry none of it.
struct BORDER_SIDE_LINKS_2D : BORDER_FV_2D_RECORD {
  BORDER_FV_2D* linked_border = nullptr;
  // The border an inner-boundary border stands for; it gets its place back when the boundary
  // is no longer needed.
  BORDER_FV_2D* replaced_border = nullptr;
  std::array<BORDER_PURE_WATER*, 2> auxiliary_borders{};  // complex borders own them
  std::array<MULTIPLE_BORDER_2D_FV*, 2> multiple_borders{};
  std::array<int32_t, 2> multiple_position{};  // place inside the multiple border of each side
  BORDER_PURE_WATER* bed_source = nullptr;     // complex and outer code 42 borders
  BORDER_PURE_WATER* container = nullptr;
  double own_length = 0.0;
  CELL_CENTRE own_centre;  // the centre of a border not made beside a cell of the mesher
  int32_t position_number = 0;  // the number of a border numbered apart from its slot
  int32_t rcm_position = 0;     // the border's row in the implicit systems
  bool in_system = false;       // an unknown of the least-squares divergence correction
  // The boundary values of a border that receives a condition (1 kinds 1, 2, 4, 12, 63;
  // 2 kinds 3, 31, 61; 3 32, 62; 4 7, 71).
  VALUE_RUN bc_values;
  // The runs of a border that keeps them outside its slot of the block storage (the
  // inner-boundary borders): the runs it has not taken at its slot.
  VALUE_RUN coefficients;
  VALUE_RUN flux_values;
  VALUE_RUN derivative_values;
  VALUE_RUN own_states;
  uint8_t splitting_index = 0;
  // The link bytes and chosen values of the states of a border that keeps them outside the
  // block storage (one per unknown, owned by whoever made the border).
  uint8_t* state_links = nullptr;
  double* state_values = nullptr;
  // The slots of the cells the states' cell sides read, kept when they are not those of the
  // border's first and second cells (own_side_cells set).
  std::array<int32_t, 2> side_cell_slots{};
  bool own_side_cells = false;
};

// The runs and state links a border takes at its slot of the block storage, as bits of its
// `taken_runs`.
inline constexpr uint8_t BORDER_RUN_COEFFICIENTS = 1;
inline constexpr uint8_t BORDER_RUN_FLUXES = 2;
inline constexpr uint8_t BORDER_RUN_DERIVATIVES = 4;
inline constexpr uint8_t BORDER_RUN_OWN_STATES = 8;
inline constexpr uint8_t BORDER_NORMAL_QX = 16;  // normal state the x discharge, tangential y
inline constexpr uint8_t BORDER_NORMAL_QY = 32;  // normal state the y discharge, tangential x
inline constexpr uint8_t BORDER_RUN_SPLITTING = 64;  // the splitting index
inline constexpr uint8_t BORDER_RUN_STATES = 128;    // the state links and chosen values
// What a border's values belong to, as bits of its `placement`.
inline constexpr uint8_t BORDER_OF_MULTIPLE = 1;
inline constexpr uint8_t BORDER_MADE_AT_SLOT = 2;
// Where a border's centre comes from, as bits of its `placement`: half a cell side beyond its
// first cell's centre or short of its second cell's, along x or (BORDER_CENTRE_ALONG_Y) y;
// neither bit: its record.
inline constexpr uint8_t BORDER_CENTRE_FIRST = 4;
inline constexpr uint8_t BORDER_CENTRE_SECOND = 8;
inline constexpr uint8_t BORDER_CENTRE_ALONG_Y = 16;
inline constexpr uint8_t BORDER_CENTRE_BITS = 28;
// The border's number is its storage slot.
inline constexpr uint8_t BORDER_NUMBER_AT_SLOT = 32;
// The measures of a border, as bits of its `measures`.
inline constexpr uint8_t BORDER_LENGTH_DX = 1;
inline constexpr uint8_t BORDER_LENGTH_DY = 2;
inline constexpr uint8_t BORDER_LENGTH_OWN = 4;
// The open length of the border's slot in the block storage (cut and boundary sides of a
// block with cut cells).
inline constexpr uint8_t BORDER_LENGTH_OPEN = 32;
inline constexpr uint8_t BORDER_LENGTHS = 7 | BORDER_LENGTH_OPEN;
inline constexpr uint8_t BORDER_DISTANCE_DX = 8;
inline constexpr uint8_t BORDER_DISTANCE_DY = 16;
inline constexpr uint8_t BORDER_DISTANCES = 24;

// The values and codes of a border, shared by the pure-water borders and the multiple
// borders; its runs lie in the block storage.
struct BORDER_VALUES_2D {
  // The centre of the border: half a cell side from the centre of the cell it was made beside
  // (BORDER_CENTRE_* bits of `placement`), given from that cell and not kept; else the centre
  // set on it, in its record.
  CELL_CENTRE centre() const;
  double x() const { return centre().x; }
  double y() const { return centre().y; }
  // The border's own centre, kept in its record.
  void set_centre(double x, double y);
  // The centre half a cell side beyond the centre of the border's first cell (first_side)
  // or short of its second cell's, along x or along y; not kept.
  void set_centre_beside_cell(bool first_side, bool along_y);
  // Before the border's cells become `first` and `second`: a centre given from a cell that
  // changes is kept as the border's own.
  void keep_centre_over(const NODE_2D_FV* first, const NODE_2D_FV* second);
  // The centre of `o`, given the same way (the border takes o's cells).
  void copy_centre(const BORDER_VALUES_2D& o);
  int32_t storage_slot = 0;
  // The number of the border in the block: its storage slot (BORDER_NUMBER_AT_SLOT) or a
  // number of its own, kept in its record; 0 none.
  int32_t position_number() const {
    return placement & BORDER_NUMBER_AT_SLOT ? storage_slot : side_links().position_number;
  }
  void set_position_number(int32_t n);
  // The border's row in the implicit systems, in its record; 0 none.
  int32_t rcm_position() const { return side_links().rcm_position; }
  void set_rcm_position(int32_t n) {
    if (n != 0 || has_side_links()) own_side_links().rcm_position = n;
  }
  // Whether the border is an unknown of the least-squares divergence correction, in its record.
  bool in_system() const { return side_links().in_system; }
  void set_in_system(bool f) {
    if (f || has_side_links()) own_side_links().in_system = f;
  }
  int16_t type_code = 0;   // the border type code it was made for
  int8_t state_count = 0;  // unknowns of the block
  int8_t inner_node = 0;        // boundary border: 1 the left cell computed, 2 the right, else both
  uint8_t type_of_bc = 0;       // boundary-condition kind; 0 none
  uint8_t status = 0;           // plain boundary kind of the type code
  // The splitting index: in the block storage at the border's slot, or in its side record.
  uint8_t& splitting_index() {
    return taken_runs & BORDER_RUN_SPLITTING ? *owner()->storage.border_splitting(storage_slot)
                                             : own_side_links().splitting_index;
  }
  uint8_t splitting_index() const {
    return taken_runs & BORDER_RUN_SPLITTING ? *owner()->storage.border_splitting(storage_slot)
                                             : side_links().splitting_index;
  }
  int8_t derivative_mode = 0;  // computation variant
  int8_t wet_dry_pair = 0;      // wet-dry procedures chosen by type code
  int8_t orientation = 0;       // 1 normal to x, 2 normal to y
  uint8_t taken_runs = 0;          // BORDER_RUN_* and BORDER_NORMAL_* bits
  uint8_t measures = 0;  // BORDER_LENGTH_* and BORDER_DISTANCE_* bits
  // BORDER_OF_MULTIPLE for the values of a multiple border (MULTIPLE_BORDER_PURE_WATER), not
  // for those of a pure-water border: the class whose record holds the side links; and
  // BORDER_MADE_AT_SLOT for a border that create_block_border made at its storage slot.
  uint8_t placement = 0;
  // The storage slot of the cell whose estimations side 0 (left) or 1 (right) of the states
  // reads (STATE_SIDE_CELL): the slot of the border's first or second cell, given and not
  // kept, unless the states were linked to other cells (kept then in the record); 0 none.
  int32_t side_cell_slot(int32_t side) const;
  // Before the border's cells become `first` and `second`: the cells the states' sides read
  // are kept in the record when they change.
  void keep_side_cells_over(const NODE_2D_FV* first, const NODE_2D_FV* second);
  // The cells the states' sides of `o` read, read by this border's (which has o's cells).
  void copy_side_cells(const BORDER_VALUES_2D& o);
  // The slot of the border's first (side 0) or second cell; 0 without it.
  int32_t cell_slot_of_side(int32_t side) const;
  // The cell size along the border (the block's dx or dy) or its own length; the distance
  // between the two cell centres (the block's dx or dy); null until set.
  const double* length() const;
  const double* distance() const;
  void set_length_to_cell_size(bool along_dy) {
    measures = static_cast<uint8_t>((measures & ~BORDER_LENGTHS) |
                                    (along_dy ? BORDER_LENGTH_DY : BORDER_LENGTH_DX));
  }
  void set_length_to_own_length() {
    measures = static_cast<uint8_t>((measures & ~BORDER_LENGTHS) | BORDER_LENGTH_OWN);
  }
  void set_length_to_open_length() {
    measures = static_cast<uint8_t>((measures & ~BORDER_LENGTHS) | BORDER_LENGTH_OPEN);
  }
  void set_distance_to_cell_size(bool along_dx) {
    measures = static_cast<uint8_t>((measures & ~BORDER_DISTANCES) |
                                    (along_dx ? BORDER_DISTANCE_DX : BORDER_DISTANCE_DY));
  }
  // The block whose storage holds the border's runs: the border's own block (null without).
  BLOCK_CONTEXT* owner() const;
  void set_owner(BLOCK_CONTEXT* b);
  // The states of the normal and the tangential discharge, by orientation (none until the
  // orientation links are set).
  std::optional<BORDER_STATE> normal_state() const;
  std::optional<BORDER_STATE> tangential_state() const;
  // The border's runs: at its slot of the block storage once taken there, else its own.
  VALUE_RUN coefficients() const;  // 1 the velocity depth, 2 the turbulence or transport value
  VALUE_RUN bc_values() const { return side_links().bc_values; }
  VALUE_RUN flux_values() const;
  VALUE_RUN derivative_values() const;  // the block's derivative count (0: no derivative pass)
  VALUE_RUN own_states() const;         // left and right values of each unknown, linear values
  // The own states of the border's slot of the block storage taken (made for every slot at
  // the first).
  void take_own_states(BLOCK_CONTEXT& block) {
    set_owner(&block);
    block.storage.border_own_states(storage_slot);
    taken_runs |= BORDER_RUN_OWN_STATES;
  }

  // The border has states once their links and values have a place (its slot of the block
  // storage, or its side record).
  bool has_states() const {
    return (taken_runs & BORDER_RUN_STATES) != 0 || side_links().state_links != nullptr;
  }
  int32_t unknown_count() const { return has_states() ? state_count : 0; }
  // State of unknown k (1-based), made from its link byte: the places its sides read and the
  // place of its chosen value.
  BORDER_STATE state(int32_t k) const;
  // Side 0 (left) or 1 (right) of state k reads `what` (STATE_SIDE_*); a cell side reads the
  // estimation of the cell at `cell_slot`, which both sides of every state of that side share.
  void link_state_side(int32_t k, int32_t side, uint8_t what, int32_t cell_slot = 0);
  // link_state_side(k, side, STATE_SIDE_CELL, cell_slot) for k = first_k..last_k.
  void link_state_sides_to_cell(int32_t first_k, int32_t last_k, int32_t side, int32_t cell_slot);
  // Both sides of state k unlinked and its chosen value 0.
  void clear_state(int32_t k);
  // clear_state of every state.
  void clear_states();
  // The link byte of state k.
  uint8_t& state_links(int32_t k) const;

  // The links and the length that few borders carry (a plain border reads them all empty);
  // own_side_links() to set them. They lie in the border's record.
  const BORDER_SIDE_LINKS_2D& side_links() const;
  BORDER_SIDE_LINKS_2D& own_side_links();
  bool has_side_links() const;

 private:
  const BORDER_FV_2D& border_of_values() const;
  BORDER_FV_2D& border_of_values();
};

class BORDER_PURE_WATER : public BORDER_FV_2D, public BORDER_VALUES_2D {
 public:
  BORDER_PURE_WATER() = default;
  BORDER_PURE_WATER(const BORDER_PURE_WATER&) = delete;
  BORDER_PURE_WATER& operator=(const BORDER_PURE_WATER&) = delete;

  // ---- operations, in table order ----
  // State choice by scheme code (4, 8, 10, 13, 40-44, 103, 120, 121) and choice method.
  virtual void compute_border_flux_by_code(int32_t code, int32_t choice_method);
  // Splitting index from the left and right normal discharges.
  virtual void classify_border_flow_direction();
  // The flux operations of a scheme code, in their order.
  virtual void reconstruct_border_by_code(int32_t code);
  // Outflow limitation by scheme code: true when the border's outflow was scaled by ratio.
  virtual bool limit_border_outflow_by_code(int32_t code, double ratio, double outgoing);
  // Adds the fields to the current group of the set: the eight integers, then every
  // allocated array entry by entry.
  virtual void dump_border_fv_2d(DYNAMIC_LIST_OF_GROUP& set);
  // Block, orientation ('x' or 1 normal to x, 'y' or 2 normal to y) and, when given, the
  // position number; the bookkeeping codes cleared.
  virtual void init_border_fv_2d(char direction, BLOCK_CONTEXT& block,
                                 std::optional<int32_t> number = std::nullopt);
  // Orientation 1: normal state 3, tangential 4, length dy, distance dx; 2 the reverse.
  virtual void set_border_orientation_pointers();
  // Side links of the states to the estimation of the cells' unknowns (constant
  // reconstruction), or to the border's own values (linear reconstruction, by status).
  virtual void link_border_to_node_unknowns(bool first_side, bool second_side);
  // Computation variant and derivative values from the block's models; constant
  // reconstruction without other rule sets the block's derivative count to 0.
  virtual void allocate_border_arrays_fv_2d();
  // The cells on both sides (first the left or lower one), kept, computed and linked by the
  // border's kind as the mesher links them.
  virtual void link_border_to_nodes(NODE_2D_PURE_WATER* first, NODE_2D_PURE_WATER* second);
  // The flux components (block storage) set to 0.
  void zero_border_fluxes() override;
  // The computed position, also kept by the border this one stands for.
  void set_border_list_position(int32_t k) override { set_border_computed_position(k); }
  void set_border_computed_position(int32_t k);
  virtual void update_border_hook_fv_2d();
  // The boundary values, zero, when the border receives a boundary condition.
  virtual void allocate_border_bc_values();
  // zero_border_work_arrays: the condition values prepared before a condition is stored.
  void zero_border_work_arrays() { allocate_border_bc_values(); }
  // allocate_border_work_values: the same, made once; values already held are kept.
  void allocate_border_work_values() { allocate_border_bc_values(); }
  // The turbulence preparation of a step; nothing for an ordinary border.
  virtual void prepare_border_step();
  // Characteristic state choice (offered; no step selects it).
  virtual void compute_border_riemann_flux(int32_t mode);
  virtual void compute_border_upwind_states(int32_t choice_method);
  virtual void compute_border_turbulence_states(int32_t choice_method);
  virtual void compute_border_states_by_larger_discharge();
  virtual void choose_border_concentration_state();
  virtual void choose_border_scalar_state();
  // Flux 1 = B(qn) length.
  virtual void compute_border_mass_flux();
  virtual void compute_border_scalar_flux();
  // Fluxes 2 to 6: advection of both discharges, depth, squared depth, bed.
  virtual void compute_border_flux_components();
  virtual void compute_border_flux_components_alt();
  virtual void compute_border_velocity_flux();
  virtual void compute_border_normal_momentum_flux();
  virtual void compute_border_pressure_flux();
  // Turbulent shear, unit-viscosity shear and k-epsilon advection with the strain terms
  // (turbulence_terms.cpp).
  virtual void compute_border_turbulent_flux();
  virtual void compute_border_component_diffusion();
  virtual void compute_border_turbulence_advection();
  // The eddy viscosity at the border: k-epsilon from the border's k and epsilon, Smagorinski
  // from the border and cell gradients (m2/s).
  virtual double compute_border_eddy_viscosity();
  virtual double compute_border_eddy_viscosity_model();
  // The log-law values of k and epsilon at a wall from the border's tangential velocity
  // (wall_functions.cpp).
  virtual WALL_K_EPSILON compute_wall_k_epsilon() const;
  virtual void compute_border_convection_diffusion_flux();
  virtual void compute_border_convection_diffusion_flux_h();
  virtual bool limit_border_mass_outflow(double ratio, double outgoing);
  virtual bool limit_border_scalar_outflow(double ratio, double outgoing);
  // Linear reconstruction: the left and right states extrapolated over half a cell from
  // the cells' stage values and slopes, by status (1, 2 both sides, 3 the sides of
  // inner_node, 5 both auxiliary borders); a dry side cleared (`zero_dry_side`), negative
  // turbulence states clipped (`clip_turbulence`). The second forms take the listed unknowns
  // from the current values.
  virtual void reconstruct_border_states(bool zero_dry_side, bool clip_turbulence);
  virtual void reconstruct_left_state(bool zero_dry_side, bool clip_turbulence);
  virtual void reconstruct_right_state(bool zero_dry_side, bool clip_turbulence);
  virtual void reconstruct_border_states_bis(std::span<const int32_t> unknowns, bool zero_dry_side,
                                             bool clip_turbulence);
  virtual void reconstruct_left_state_bis(std::span<const int32_t> unknowns, bool zero_dry_side,
                                          bool clip_turbulence);
  virtual void reconstruct_right_state_bis(std::span<const int32_t> unknowns, bool zero_dry_side,
                                           bool clip_turbulence);
  // Side 1 left, 2 right: a depth at most 0 clears the side's states of unknowns 2 to n.
  virtual void zero_dry_border_side(int8_t side);
  // A negative k clears the side's k and epsilon; otherwise epsilon is raised to 0.
  virtual void reset_border_states(int8_t side);
  // The divergence correction of the normal unit discharge from the solved values v (by the
  // cells' rcm positions): code 1 with the averaged rate, 2 without, 3 the averaging of the
  // cells' momentum rates; other codes nothing.
  virtual void update_border_by_implicit_code(int8_t code, double dt, const Array1<double>& v);
  // Coefficient 3: the mean of the two cells' momentum rate along the border's normal.
  virtual void average_node_rates_to_border();
  // correct_border_discharge_implicit: q += dt (coefficient 3 - G), also into coefficient 2;
  // G the gradient of v from the first cell to the second.
  virtual void implicit_correction_with_rate(double dt, const Array1<double>& v);
  // subtract_border_pressure_gradient: q -= dt G.
  virtual void implicit_correction(double dt, const Array1<double>& v);
  void correct_border_discharge_implicit(double dt, const Array1<double>& v);
  void subtract_border_pressure_gradient(double dt, const Array1<double>& v);

  // The derivative record of a border made at its slot of the block storage lies in the
  // storage at that slot; any other border keeps its own.
  DERIVATIVES_BORDER& derivatives() override;
  const DERIVATIVES_BORDER& derivatives() const override;
  bool has_derivatives() const override;

  BLOCK_CONTEXT& fv_block() const;
  NODE_2D_PURE_WATER& first_cell() const;
  NODE_2D_PURE_WATER& second_cell() const;

 protected:
  void forward_choice();
  void backward_choice();
  void centred_choice();
  // The wave-speed weighted values of depth, discharges and bed, centred when S <= limit.
  void weighted_choice(double a_left, double a_right, double limit);
  // The values of splitting index 4 or 5 by choice method m: 1 centred, 4 and 5 weighted by
  // the sides' speeds, other methods none; with 5 a dry side's normal discharge 0.
  void choose_mixed_states(int32_t m);
  double border_length() const { return *length(); }
  // The record of a pure-water border holds its side links.
  std::unique_ptr<BORDER_FV_2D_RECORD> make_record() const override {
    return std::make_unique<BORDER_SIDE_LINKS_2D>();
  }
};

// No mass through it; the pressure of its computed side ("inner node").
class BORDER_FREE_BC_PURE_WATER : public BORDER_PURE_WATER {
 public:
  void classify_border_flow_direction() override { determine_flow_direction_free_bc(); }
  void compute_border_upwind_states(int32_t) override { set_free_border_upwind_states(); }
  void compute_border_states_by_larger_discharge() override { set_free_border_states_by_sign(); }
  void compute_border_mass_flux() override { zero_free_border_mass_flux(); }
  void compute_border_flux_components() override { compute_free_border_flux_components(); }
  void compute_border_flux_components_alt() override {
    compute_free_border_flux_components_alt();
  }
  void compute_border_normal_momentum_flux() override { compute_free_border_momentum_flux(); }
  void compute_border_pressure_flux() override;
  // No velocity through it either: its state choice sets neither the discharges nor the
  // velocity depth, which the squared velocity of the pure-water border would divide by.
  void compute_border_velocity_flux() override;
  void compute_border_turbulence_advection() override { zero_free_border_turbulence_flux(); }
  void compute_border_convection_diffusion_flux() override { compute_free_border_diffusion_flux(); }
  void compute_border_convection_diffusion_flux_h() override {
    compute_free_border_diffusion_flux_h();
  }
  // Splitting index by the sign of the inner side's normal discharge: 1 positive, 2 negative,
  // 3 zero.
  void determine_flow_direction_free_bc();
  // Depth and bed only, by the splitting index: 1 the right values, 2 the left, 3 the means.
  void set_free_border_upwind_states();
  // Depth and bed by the sign of the inner side's normal discharge (scheme code 40).
  void set_free_border_states_by_sign();
  void zero_free_border_mass_flux();
  // No discharge flux; the pressure of the border state.
  void compute_free_border_momentum_flux();
  void zero_free_border_turbulence_flux();
  // No discharge flux; the pressure and bed terms of the border state.
  void compute_free_border_flux_components();
  void compute_free_border_flux_components_alt();
  // No advective transport; the diffusive part from the border's diffusivity (and its depth).
  void compute_free_border_diffusion_flux();
  void compute_free_border_diffusion_flux_h();

 private:
  // The inner side's normal discharge: left, right, or their sum.
  double inner_discharge() const;
};

// A wall inside the domain: the left cell's values, no normal discharge.
class BORDER_IMPERVIOUS_INNER_BC_PURE_WATER : public BORDER_PURE_WATER {
 public:
  void classify_border_flow_direction() override { set_no_flow_direction_impervious(); }
  void compute_border_upwind_states(int32_t) override { set_impervious_border_states(); }
  void compute_border_states_by_larger_discharge() override { set_impervious_border_states(); }
  void choose_border_concentration_state() override { copy_impervious_concentration_state(); }
  void choose_border_scalar_state() override { copy_impervious_scalar_state(); }
  // Splitting index 255: no direction.
  void set_no_flow_direction_impervious();
  // The left cell's depth, discharges and bed, no normal discharge, coefficient 1 = 1.
  void set_impervious_border_states();
  // The left cell's transported quantity; its diffusivity the cell's coefficient 4.
  void copy_impervious_concentration_state();
  void copy_impervious_scalar_state();
  // zero_impervious_border_discharge_and_rate, zero_impervious_border_discharge: no flow.
  void implicit_correction_with_rate(double dt, const Array1<double>& v) override;
  void implicit_correction(double dt, const Array1<double>& v) override;
  void zero_impervious_border_discharge_and_rate();
  void zero_impervious_border_discharge();
  // The wall values of k and epsilon (set_wall_turbulence_impervious) and their normal
  // derivatives (choice_deriv_ke_inner_wall).
  void compute_border_turbulence_states(int32_t choice_method) override;
  void prepare_border_step() override;
  void set_wall_turbulence_impervious();
  void choice_deriv_ke_inner_wall();
};

// Two auxiliary borders receive every state choice and flux operation.
class BORDER_COMPLEX_BC_PURE_WATER : public BORDER_PURE_WATER {
 public:
  void set_border_list_position(int32_t k) override { set_complex_border_computed_position(k); }
  // Its two side borders share its computed position.
  void set_complex_border_computed_position(int32_t k);
  void classify_border_flow_direction() override { set_no_flow_direction_complex_bc(); }
  // Splitting index 255: no direction.
  void set_no_flow_direction_complex_bc();
  void compute_border_upwind_states(int32_t choice_method) override {
    apply_complex_bc_values(choice_method);
  }
  // The state choice and fluxes of the two side borders by the block's first-pass code.
  void apply_complex_bc_values(int32_t choice_method);
  void compute_border_states_by_larger_discharge() override;
  // The flux operations run on the two side borders, by their flux code (5, 6, 64, 11, 113,
  // 114, 115, 116).
  void compute_border_mass_flux() override { apply_complex_bc_mass_flux(); }
  void compute_border_flux_components() override { apply_complex_bc_flux_components(); }
  void compute_border_flux_components_alt() override { apply_complex_bc_flux_components_alt(); }
  void compute_border_normal_momentum_flux() override { apply_complex_bc_normal_momentum(); }
  void compute_border_pressure_flux() override { apply_complex_bc_pressure_flux(); }
  void compute_border_turbulent_flux() override { apply_complex_bc_turbulent_flux(); }
  void compute_border_component_diffusion() override { apply_complex_bc_component_diffusion(); }
  void compute_border_turbulence_advection() override { apply_complex_bc_turbulence_advection(); }
  void apply_complex_bc_mass_flux();
  void apply_complex_bc_flux_components();
  void apply_complex_bc_flux_components_alt();
  void apply_complex_bc_normal_momentum();
  void apply_complex_bc_pressure_flux();
  void apply_complex_bc_turbulent_flux();
  void apply_complex_bc_component_diffusion();
  void apply_complex_bc_turbulence_advection();
  // The squared velocity flux of both side borders, which the cells read: the complex border
  // has no states of its own to take one from.
  void compute_border_velocity_flux() override;
  bool limit_border_mass_outflow(double ratio, double outgoing) override {
    return limit_complex_border_mass_outflow(ratio, outgoing);
  }
  // The outflow cut as on a plain border; its mass-flux operation recomputes the side
  // borders' fluxes only, so its own mass flux, the one the cells and multiple borders beside
  // it read, is cut by the ratio too: else the limited cell ends at 0 while the cell behind
  // still takes the whole outflow, and the difference is water made.
  bool limit_complex_border_mass_outflow(double ratio, double outgoing);
  // zero_complex_border_discharge_and_rate, zero_complex_border_discharge: no flow.
  void implicit_correction_with_rate(double dt, const Array1<double>& v) override;
  void implicit_correction(double dt, const Array1<double>& v) override;
  void zero_complex_border_discharge_and_rate();
  void zero_complex_border_discharge();

 private:
  void forward_to_auxiliaries(int32_t code);
  int32_t last_choice_method_ = 0;
};

// The outer limit of a block: the computed (left) cell's values and the boundary condition.
class BORDER_OUTER_BC_PURE_WATER : public BORDER_PURE_WATER {
 public:
  void classify_border_flow_direction() override { set_no_flow_direction_outer_bc(); }
  void compute_border_upwind_states(int32_t choice_method) override;  // compute_outer_border_states
  void compute_border_states_by_larger_discharge() override;
  void choose_border_concentration_state() override { set_outer_border_concentration_state(); }
  void choose_border_scalar_state() override { copy_outer_border_scalar_state(); }
  bool limit_border_mass_outflow(double ratio, double outgoing) override {
    return limit_outer_border_mass_outflow(ratio, outgoing);
  }
  bool limit_border_scalar_outflow(double ratio, double outgoing) override {
    return limit_outer_border_scalar_outflow(ratio, outgoing);
  }
  // Splitting index 255: no direction.
  void set_no_flow_direction_outer_bc();
  // The transported quantity by the kind of condition (5, 99 the cell's, 7 and 71 imposed),
  // the outflow carrying the cell's and the inflow none for the other kinds.
  void set_outer_border_concentration_state();
  // A wall (kind 99) takes the cell's scalar; the other kinds leave it.
  void copy_outer_border_scalar_state();
  // The outflowing normal discharge scaled by the ratio, its mass (or scalar) flux again;
  // never reported as limited.
  bool limit_outer_border_mass_outflow(double ratio, double outgoing);
  bool limit_outer_border_scalar_outflow(double ratio, double outgoing);
  // correct_outer_border_discharge, subtract_outer_border_pressure_gradient: by condition
  // kind, 1 the gradient towards the imposed level, 3 the imposed discharge, 99 a wall.
  void implicit_correction_with_rate(double dt, const Array1<double>& v) override;
  void implicit_correction(double dt, const Array1<double>& v) override;
  void correct_outer_border_discharge(double dt, const Array1<double>& v);
  void subtract_outer_border_pressure_gradient(double dt, const Array1<double>& v);

  void compute_outer_border_states();
  // k and epsilon by the kind of condition (set_outer_border_turbulence_states) and their
  // normal derivatives at walls and imposed discharges (choice_deriv_ke_outer_bc).
  void compute_border_turbulence_states(int32_t choice_method) override;
  void prepare_border_step() override;
  void set_outer_border_turbulence_states();
  void choice_deriv_ke_outer_bc();
  // True when the border is the computed cell's right or upper border (by position numbers,
  // or by computed positions when `computed` is set).
  bool on_outgoing_side(bool computed = false) const;
  // A wall (kind 99) that is a part of a multiple side of its computed cut cell, in a block of
  // the linear reconstruction: true, with the unit normal (nx, ny) of the cell's cut wall out of
  // the cell (the closed lengths of its right and upper sides less those of its left and lower
  // ones), when the wall lies on a side the normal points to; false, with (0, 0), for any other
  // border. Such a wall presses with cut_wall_depth of the cell's discharge along that normal.
  bool cut_wall_normal(double& nx, double& ny) const;
  // Those of a plain border; a wall of cut_wall_normal presses with cut_wall_depth (flux 5).
  void compute_border_flux_components() override;
};

class BORDER_DIFFUSIVE_WAVE : public BORDER_PURE_WATER {
 public:
  void compute_border_flux_components() override { compute_diffusive_wave_flux_components(); }
  // Fluxes 4 to 6 only.
  void compute_diffusive_wave_flux_components();
};
// A side of a cell that several borders share (cut cells): its flux is the sum of its
// sub-borders' (src/fv2d/cells/multiple_borders.cpp). Its length is its own, the sum of the
// listed sub-borders' lengths; its linked border is the block's border at its position number.
class MULTIPLE_BORDER_PURE_WATER : public MULTIPLE_BORDER_2D_FV, public BORDER_VALUES_2D {
 public:
  MULTIPLE_BORDER_PURE_WATER() { placement |= BORDER_OF_MULTIPLE; }
  // The update of the links to its sub-borders before the derivatives of a stage:
  // update_multiple_border_links.
  virtual void skip_border_update_fv_2d() { update_multiple_border_links(); }

  // ---- in place of the pure-water operations ----
  // The states of every unknown and the coefficients of sub-border 1.
  virtual void gather_states_multiple_border();
  // The flux components of the scheme code summed over the listed sub-borders (computed
  // position > 0), whose lengths make its own: codes 4, 10, 44, 103 every component, 5 the
  // mass flux, 6, 11, 64, 113 components 2 to 5; other codes only the length.
  virtual void compute_multiple_border_flux_components(int32_t code);
  // Wet-and-dry blocks: every sub-border limits its outflow, the cell behind each one that
  // did joins `revisit` (the left cell for sign -1, the right one for +1); when one did, the
  // mass fluxes of this and of every other multiple border a sub-border belongs to are summed
  // again. Always false there; true (nothing done) in other blocks.
  virtual bool limit_multiple_border_outflow(int32_t code, double ratio, double sign,
                                             DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& revisit);
  // The derivative values of sub-border 1 by the derivative mode.
  virtual void update_multiple_border_links();
  // Orientation, position number, status, coefficients, fluxes, states, derivative mode and
  // values of the source; a length of its own; the linked border the block's border at the
  // source's position number.
  virtual void copy_multiple_border(const BORDER_FV_2D& source);
  // copy_multiple_border from the model, which becomes the first sub-border when asked
  // (add_border_to_multiple_border: the cells' side links then designate this border).
  virtual void init_border_from_copy(BORDER_PURE_WATER& model, bool add_as_sub_border = false);
  // Each border of q (q's sub-borders when q is a multiple border): the sub-border of the
  // same position number, else a new one; it takes the cells given, the border keeps its
  // place here on the sides given, and with constant reconstruction its states read its cells.
  virtual void build_multiple_border_from_borders(BORDER_FV_2D& q, NODE_2D_PURE_WATER* left,
                                                  NODE_2D_PURE_WATER* right);
  // The border appended with its two cells; its references to the multiple border of this
  // one's linked border take this one's number. A multiple border is refused with a message
  // and a pause.
  virtual void copy_to_multiple_border_pure_water(BORDER_FV_2D& border, NODE_2D_PURE_WATER* left,
                                                  NODE_2D_PURE_WATER* right);
  // The controlled values and the implicit correction of the pure-water borders: nothing for a
  // multiple border (its sub-borders are corrected as borders of their own).
  virtual void skip_multiple_border_controls() {}
  virtual void update_border_by_implicit_code(int8_t, double, const Array1<double>&) {}
  // Not supported on multiple borders: a message, a pause, false.
  virtual bool test_if_open_multiple_border();
  virtual bool update_if_inner_border_multiple_border();
  virtual void convert_to_inner_bc_border_multiple_border();
  virtual void restore_inner_border_multiple_border();

  // Appends a border to the sub-border list, the cells' links left as they are; its index.
  // Stops at a 101st: its place code would be the first of the next multiple border.
  int32_t append_sub_border(BORDER_FV_2D& border);
  // Sub-border k (1..component_count) as a pure-water border.
  BORDER_PURE_WATER& sub_border(int32_t k) const {
    return static_cast<BORDER_PURE_WATER&>(*components(k));
  }
  BORDER_FV_2D* linked_border() const { return side_links().linked_border; }

 protected:
  std::unique_ptr<BORDER_FV_2D_RECORD> make_record() const override {
    return std::make_unique<BORDER_SIDE_LINKS_2D>();
  }
};

inline const BORDER_FV_2D& BORDER_VALUES_2D::border_of_values() const {
  if (placement & BORDER_OF_MULTIPLE) return static_cast<const MULTIPLE_BORDER_PURE_WATER&>(*this);
  return static_cast<const BORDER_PURE_WATER&>(*this);
}
inline BORDER_FV_2D& BORDER_VALUES_2D::border_of_values() {
  if (placement & BORDER_OF_MULTIPLE) return static_cast<MULTIPLE_BORDER_PURE_WATER&>(*this);
  return static_cast<BORDER_PURE_WATER&>(*this);
}
inline BLOCK_CONTEXT* BORDER_VALUES_2D::owner() const {
  return static_cast<BLOCK_CONTEXT*>(border_of_values().block.get());
}
inline void BORDER_VALUES_2D::set_owner(BLOCK_CONTEXT* b) { border_of_values().block = b; }
inline const BORDER_SIDE_LINKS_2D& BORDER_VALUES_2D::side_links() const {
  static const BORDER_SIDE_LINKS_2D none;
  const BORDER_FV_2D& b = border_of_values();
  return b.has_arrays() ? static_cast<const BORDER_SIDE_LINKS_2D&>(b.record()) : none;
}
inline BORDER_SIDE_LINKS_2D& BORDER_VALUES_2D::own_side_links() {
  return static_cast<BORDER_SIDE_LINKS_2D&>(border_of_values().own_record());
}
inline bool BORDER_VALUES_2D::has_side_links() const { return border_of_values().has_arrays(); }

inline uint8_t& BORDER_VALUES_2D::state_links(int32_t k) const {
  return taken_runs & BORDER_RUN_STATES ? owner()->storage.border_state_links(storage_slot)[k - 1]
                                        : side_links().state_links[k - 1];
}
inline BORDER_STATE BORDER_VALUES_2D::state(int32_t k) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
  if (k < 1 || k > unknown_count()) detail::array_bounds_failure("border state", k, 1, unknown_count());
#endif
  const bool stored = (taken_runs & BORDER_RUN_STATES) != 0;
  const uint8_t links = state_links(k);
  const auto side = [&](int32_t which) -> double* {
    switch (state_side_code(links, which)) {
      case STATE_SIDE_CELL:
        return &owner()->storage.cell_unknowns(side_cell_slot(which)).estimation(k);
      case STATE_SIDE_OWN:
        return &own_states()(2 * k - 1 + which);
      case STATE_SIDE_LINKED:
        return owner()->storage.border_side_record(storage_slot)->linked_state_side(this, k, which);
      default:
        return nullptr;
    }
  };
  return BORDER_STATE{side(0), side(1),
                      STATE_VALUE(stored ? owner()->storage.border_state_values(storage_slot) + (k - 1)
                                         : side_links().state_values + (k - 1))};
}
inline std::optional<BORDER_STATE> BORDER_VALUES_2D::normal_state() const {
  if (!has_states()) return std::nullopt;
  if (taken_runs & BORDER_NORMAL_QX) return state(unknown_qx);
  if (taken_runs & BORDER_NORMAL_QY) return state(unknown_qy);
  return std::nullopt;
}
inline std::optional<BORDER_STATE> BORDER_VALUES_2D::tangential_state() const {
  if (!has_states()) return std::nullopt;
  if (taken_runs & BORDER_NORMAL_QX) return state(unknown_qy);
  if (taken_runs & BORDER_NORMAL_QY) return state(unknown_qx);
  return std::nullopt;
}
inline int32_t BORDER_VALUES_2D::cell_slot_of_side(int32_t side) const {
  const BORDER_FV_2D& b = border_of_values();
  const NODE_2D_FV* cell = side == 0 ? b.first_node() : b.second_node();
  return cell != nullptr ? static_cast<const NODE_2D_PURE_WATER*>(cell)->storage_slot : 0;
}
inline int32_t BORDER_VALUES_2D::side_cell_slot(int32_t side) const {
  if (has_side_links()) {
    const BORDER_SIDE_LINKS_2D& l = side_links();
    if (l.own_side_cells) return l.side_cell_slots[side];
  }
  return cell_slot_of_side(side);
}
inline void BORDER_VALUES_2D::link_state_side(int32_t k, int32_t side, uint8_t what,
                                              int32_t cell_slot) {
  uint8_t& links = state_links(k);
  links = with_state_side(links, side, what);
  if (what != STATE_SIDE_CELL || cell_slot == side_cell_slot(side)) return;
  BORDER_SIDE_LINKS_2D& l = own_side_links();
  if (!l.own_side_cells) l.side_cell_slots = {side_cell_slot(0), side_cell_slot(1)};
  l.side_cell_slots[side] = cell_slot;
  // Kept only while they are not the border's cells.
  l.own_side_cells = l.side_cell_slots[0] != cell_slot_of_side(0) ||
                     l.side_cell_slots[1] != cell_slot_of_side(1);
}
inline void BORDER_VALUES_2D::link_state_sides_to_cell(int32_t first_k, int32_t last_k,
                                                       int32_t side, int32_t cell_slot) {
  if (last_k < first_k) return;
  if (!(taken_runs & BORDER_RUN_STATES)) {
    for (int32_t k = first_k; k <= last_k; ++k) link_state_side(k, side, STATE_SIDE_CELL, cell_slot);
    return;
  }
  // The link bytes of the storage in one run; the cell, one for every state of the side, is
  // then kept as the first state's link keeps it.
  uint8_t* const links = owner()->storage.border_state_links(storage_slot);
  for (int32_t k = first_k; k <= last_k; ++k)
    links[k - 1] = with_state_side(links[k - 1], side, STATE_SIDE_CELL);
  link_state_side(first_k, side, STATE_SIDE_CELL, cell_slot);
}
inline void BORDER_VALUES_2D::keep_side_cells_over(const NODE_2D_FV* first,
                                                   const NODE_2D_FV* second) {
  const BORDER_FV_2D& b = border_of_values();
  if ((b.first_node() == first && b.second_node() == second) || !has_states()) return;
  if (has_side_links() && side_links().own_side_cells) return;
  bool reads_cells = false;
  const uint8_t* const stored = taken_runs & BORDER_RUN_STATES
                                    ? owner()->storage.border_state_links(storage_slot)
                                    : nullptr;
  for (int32_t k = 1; k <= unknown_count() && !reads_cells; ++k) {
    const uint8_t links = stored != nullptr ? stored[k - 1] : state_links(k);
    reads_cells = state_side_code(links, 0) == STATE_SIDE_CELL ||
                  state_side_code(links, 1) == STATE_SIDE_CELL;
  }
  if (!reads_cells) return;
  const std::array<int32_t, 2> kept{side_cell_slot(0), side_cell_slot(1)};
  BORDER_SIDE_LINKS_2D& l = own_side_links();
  l.side_cell_slots = kept;
  l.own_side_cells = true;
}
inline void BORDER_VALUES_2D::copy_side_cells(const BORDER_VALUES_2D& o) {
  const bool own = o.has_side_links() && o.side_links().own_side_cells;
  if (!own && !(has_side_links() && side_links().own_side_cells)) return;
  const std::array<int32_t, 2> slots{o.side_cell_slot(0), o.side_cell_slot(1)};
  BORDER_SIDE_LINKS_2D& l = own_side_links();
  l.side_cell_slots = slots;
  l.own_side_cells = own;
}
inline void BORDER_VALUES_2D::clear_state(int32_t k) {
  state_links(k) = 0;
  state(k).value.clear();
}
inline void BORDER_VALUES_2D::clear_states() {
  const int32_t n = unknown_count();
  if (!(taken_runs & BORDER_RUN_STATES)) {
    for (int32_t k = 1; k <= n; ++k) clear_state(k);
    return;
  }
  if (n < 1) return;
  // The link bytes and chosen values of the storage, as state(k) places them.
  BLOCK_STORAGE_2D_FV& store = owner()->storage;
  uint8_t* const links = store.border_state_links(storage_slot);
  double* const values = store.border_state_values(storage_slot);
  for (int32_t k = 1; k <= n; ++k) {
    links[k - 1] = 0;
    STATE_VALUE(values + (k - 1)).clear();
  }
}
inline const double* BORDER_VALUES_2D::length() const {
  if (measures & BORDER_LENGTH_DX) return &owner()->dx;
  if (measures & BORDER_LENGTH_DY) return &owner()->dy;
  if (measures & BORDER_LENGTH_OWN) return &side_links().own_length;
  if (measures & BORDER_LENGTH_OPEN) return owner()->storage.own_border_open_length(storage_slot);
  return nullptr;
}
inline void BORDER_VALUES_2D::set_position_number(int32_t n) {
  if (n != 0 && n == storage_slot) {
    placement |= BORDER_NUMBER_AT_SLOT;
    if (has_side_links()) own_side_links().position_number = 0;
    return;
  }
  placement = static_cast<uint8_t>(placement & ~BORDER_NUMBER_AT_SLOT);
  if (n != 0 || has_side_links()) own_side_links().position_number = n;
}
inline void BORDER_VALUES_2D::set_centre(double x, double y) {
  own_side_links().own_centre = {x, y};
  placement = static_cast<uint8_t>(placement & ~BORDER_CENTRE_BITS);
}
inline void BORDER_VALUES_2D::set_centre_beside_cell(bool first_side, bool along_y) {
  placement = static_cast<uint8_t>((placement & ~BORDER_CENTRE_BITS) |
                                   (first_side ? BORDER_CENTRE_FIRST : BORDER_CENTRE_SECOND) |
                                   (along_y ? BORDER_CENTRE_ALONG_Y : 0));
}
inline void BORDER_VALUES_2D::keep_centre_over(const NODE_2D_FV* first, const NODE_2D_FV* second) {
  if (!(placement & (BORDER_CENTRE_FIRST | BORDER_CENTRE_SECOND))) return;
  const BORDER_FV_2D& b = border_of_values();
  const bool from_first = (placement & BORDER_CENTRE_FIRST) != 0;
  if ((from_first ? b.first_node() : b.second_node()) == (from_first ? first : second)) return;
  const CELL_CENTRE c = centre();
  set_centre(c.x, c.y);
}
inline void BORDER_VALUES_2D::copy_centre(const BORDER_VALUES_2D& o) {
  if (o.placement & (BORDER_CENTRE_FIRST | BORDER_CENTRE_SECOND)) {
    placement = static_cast<uint8_t>((placement & ~BORDER_CENTRE_BITS) |
                                     (o.placement & BORDER_CENTRE_BITS));
  } else {
    const CELL_CENTRE c = o.centre();
    set_centre(c.x, c.y);
  }
}
inline const double* BORDER_VALUES_2D::distance() const {
  if (measures & BORDER_DISTANCE_DX) return &owner()->dx;
  if (measures & BORDER_DISTANCE_DY) return &owner()->dy;
  return nullptr;
}
inline VALUE_RUN BORDER_VALUES_2D::coefficients() const {
  return taken_runs & BORDER_RUN_COEFFICIENTS ? owner()->storage.border_coefficients(storage_slot)
                                              : side_links().coefficients;
}
inline VALUE_RUN BORDER_VALUES_2D::flux_values() const {
  return taken_runs & BORDER_RUN_FLUXES ? owner()->storage.border_fluxes(storage_slot)
                                        : side_links().flux_values;
}
inline VALUE_RUN BORDER_VALUES_2D::derivative_values() const {
  return taken_runs & BORDER_RUN_DERIVATIVES ? owner()->storage.border_derivatives(storage_slot, 0)
                                             : side_links().derivative_values;
}
inline VALUE_RUN BORDER_VALUES_2D::own_states() const {
  return taken_runs & BORDER_RUN_OWN_STATES ? owner()->storage.border_own_states(storage_slot)
                                            : side_links().own_states;
}

// The values of any border of a 2D block (pure-water or multiple).
inline BORDER_VALUES_2D& border_values(BORDER_FV_2D& border) {
  if (border.multiple) return static_cast<MULTIPLE_BORDER_PURE_WATER&>(border);
  return static_cast<BORDER_PURE_WATER&>(border);
}
inline const BORDER_VALUES_2D& border_values(const BORDER_FV_2D& border) {
  if (border.multiple) return static_cast<const MULTIPLE_BORDER_PURE_WATER&>(border);
  return static_cast<const BORDER_PURE_WATER&>(border);
}

// After the outflow of a border that is a sub-border of multiple borders was limited through
// the border itself (the side of a plain cell that a merged cell holds in a multiple border):
// the mass flux of each multiple border it belongs to summed again.
void resum_multiple_borders_of(const BORDER_PURE_WATER& border);

// Makes the border of a type code in the block storage, numbered `number` (its storage
// slot), stores the code's status and wet-dry pair and puts it in the block's block_borders:
// 1, 31 pure water; 3 free; 4, 43 impervious; 5, 7, 51, 71 complex; 6, 36, 42 outer;
// 8 multiple; 11 macro; 13 free macro; 16 outer macro; 21 diffusive wave; 41 impervious
// macro. Other codes make nothing (null).
BORDER_FV_2D* create_block_border(BLOCK_CONTEXT& block, int32_t type_code, int32_t number);
// A border of a block's slot array (about two per cell).
static_assert(sizeof(BORDER_PURE_WATER) <= 48, "a plain border takes 48 bytes at most");
// A border of a type code made apart from the block's border table after the mesher (the
// multiple borders of code 8 and the walls and copies of cut sides): owned by the block
// storage, with zeroed value runs of its own of the block's sizes, no cell, no number and no
// list position; null for a code that makes no border.
BORDER_FV_2D* make_cutcell_border(BLOCK_CONTEXT& block, int32_t type_code);
// A border of a type code outside the block storage (it owns no value runs and is in no
// table): the code's class with its type code, status and wet-dry pair; null for a code that
// makes no pure-water border (8 and the unlisted codes).
std::unique_ptr<BORDER_PURE_WATER> new_border_of_code(int32_t type_code);

}  // namespace nolt

// The macro-cell borders (11, 13, 16, 41).
#include "fv2d/cells/macro_borders.hpp"  // IWYU pragma: export
