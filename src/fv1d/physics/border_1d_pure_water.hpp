#pragma once
// The pure-water borders of a river network and their boundary variants. Each stage a border
// takes its states from its two nodes by upwind side (the discharge and the area that divides
// it from the upwind node, the area, bed and section from the downwind one, means where the
// flow is not clear; in the time loop slow flow then lowers the area by the discharge
// difference, which damps the waves that round-off starts at rest) and computes the five flux components that the nodes' balances read:
// 1 Q, 2 Q^2 / A, 3 A, 4 A^2, 5 the water level. The outer border then imposes its boundary
// law, the free border carries no mass nor momentum advection, the wall copies its left node
// with no discharge, and a complex border delegates to its two components. No operation here
// allocates.

#include <memory>

#include "fv1d/records/network_records.hpp"

namespace nolt {

class BORDER_1D_PURE_WATER;
class NODE_1D_PURE_WATER;

// The wet-dry front procedures of a border: the activation, then the re-typing.
struct FRONT_PROCEDURES_1D {
  void (*activate)(BORDER_1D_PURE_WATER& border) = nullptr;
  bool (*retype)(BORDER_1D_PURE_WATER& border) = nullptr;
};

class BORDER_1D_PURE_WATER : public BORDER_FV_1D {
 public:
  ~BORDER_1D_PURE_WATER() override;
  // The frame's stage calls: the states, then the flux components, by the code.
  void compute_border_flux_1d(int8_t kind, bool option) override;
  void compute_border_flux_components_1d(int8_t kind) override;
  // 0. Codes 3 and 4: the upwind side, then the states; code 4 (the time loop) then damps
  // slow flow.
  virtual void prepare_border_states_by_code_1d(int8_t code, bool pass_through);
  // 2. Codes 3 and 6: components 2 to 5; 4: all five; 5: component 1.
  virtual void compute_border_flux_by_code_1d(int8_t code);
  void compute_border_flux_by_type_1d(int8_t code) { compute_border_flux_by_code_1d(code); }
  // 3. Codes 4 and 5: the outflow scaled by the factor where it has the reference's sign.
  virtual bool limit_border_outflow_by_code_1d(int8_t code, double factor, double reference);
  // 31. The bed of b above that of a by less than a's current depth (less 1e-10).
  virtual bool can_node_wet_neighbour_1d(NODE_1D_FV& a, NODE_1D_FV& b);
  // 33. Nothing.
  virtual void skip_border_hook_33_1d();
  // 34. The states by upwind side.
  virtual void reconstruct_border_states_1d(bool pass_through);
  // 35. Component 1 := the discharge state.
  virtual void copy_border_mass_flux_1d();
  // Slow flow between two wet nodes (Froude numbers below 0.1): the area and depth states
  // lowered by the discharge difference over twice the wave speed (four times with one stage),
  // fading to nothing at Froude 0.1, so that round-off at rest does not grow. Boundary, free,
  // wall and complex borders keep their states.
  virtual void damp_slow_border_flow_1d();
  // 36. Components 2 to 5 from the states.
  virtual void compute_border_flux_1d();
  // 37. The area state where the fixed discharge has the given Froude number, by Newton
  // iterations that never take an area of 0 or less.
  virtual void solve_border_section_value_1d(double target_froude);
  // 38. The discharge scaled by the factor (and component 1 refreshed) when it has the sign of
  // the reference; true then.
  virtual bool limit_border_mass_outflow_1d(double factor, double reference);

  // 4. Both nodes wet: counted, type 1; one wet: on the front's test list; none: nothing.
  virtual void register_border_in_lists_1d();
  // 5. A border of its own: counted when both nodes are wet. A stand-in passes the call to its
  // source and, on success, gives the source back and waits for release.
  virtual bool try_activate_border_1d(bool pass_through);
  bool check_mobile_dam_border_1d(bool pass_through) {
    return try_activate_border_1d(pass_through);
  }
  // 6. A new border of the code's class stands in for this one in the counted list (this one
  // becomes its source); a code with no class does nothing.
  virtual void change_border_type_1d(int8_t code);
  // 7. The source border back as its nodes' right and left border.
  virtual void return_source_border_to_nodes_1d();
  // 11. The list position, also the source's.
  virtual void set_border_list_index_1d(int32_t index);
  void set_border_list_position_1d(int32_t index) { set_border_list_index_1d(index); }
  // The lists' position writer: set_border_list_index_1d.
  void set_border_list_position(int32_t k) override;
  // 19. This new border made a copy of the source: owner, boundary kind, nodes, arrays (views
  // included) and, for types 5 and 7, its two components.
  virtual void duplicate_border_1d(BORDER_1D_PURE_WATER& source);
  // 21. The empty hook after a border's initialisation.
  void skip_border_hook_21_1d() { finish_border_initialisation_1d(); }

  FRONT_PROCEDURES_1D front_procedures;
  BORDER_1D_PURE_WATER* source_border = nullptr;  // the border this one was duplicated from
  BORDER_1D_PURE_WATER* parent_border = nullptr;  // the complex border owning this component
  int8_t free_mode = 0;       // free border: 1 by the left discharge, 2 by the right, else the sum
};

class BORDER_1D_OUTER_BC_PURE_WATER : public BORDER_1D_PURE_WATER {
 public:
  // 34. The node's values, then the boundary law of control_code
  // (reconstruct_outer_border_states_1d).
  void reconstruct_border_states_1d(bool pass_through) override;
  void reconstruct_outer_border_states_1d();
  // No damping: the boundary law sets the states.
  void damp_slow_border_flow_1d() override;
  // 38. As the pure-water border, and for an imposed Froude number the area of the scaled
  // discharge; always false.
  bool limit_border_mass_outflow_1d(double factor, double reference) override;
  bool limit_outer_border_mass_outflow_1d(double factor, double reference) {
    return BORDER_1D_OUTER_BC_PURE_WATER::limit_border_mass_outflow_1d(factor, reference);
  }
  // The flow leaves the network through this border (by the node's start discharge); a
  // zero discharge counts only while rest_holds_level is set.
  bool is_outflow_1d() const;
  // The friction slope of the node's current state by the network's law (0 for a dry node,
  // a node without roughness or a law that gives none).
  double node_friction_slope_1d() const;

  // Water at rest meets the imposed depth or level instead of a closed end: the steady-state
  // driver sets it for its call, since a state without discharge would otherwise hold no level.
  bool rest_holds_level = false;
  // A rating law h0 + (Q/a)^(1/b) of b > 1 steepens without bound as its discharge falls to 0;
  // below this discharge (m3/s, set with each step), where no step of 1/100 of the Courant
  // step could follow the law, its depth follows the chord from h0; 0 keeps the law down to
  // no flow.
  double rating_chord_discharge = 0.0;
};

class BORDER_1D_FREE_BC_PURE_WATER : public BORDER_1D_PURE_WATER {
 public:
  // 1. The upwind side by free_mode.
  void get_border_flow_direction_1d() override;
  void get_free_border_upwind_side_1d() {
    BORDER_1D_FREE_BC_PURE_WATER::get_border_flow_direction_1d();
  }
  // 34. Bed, area and section from the side; never the discharge
  // (reconstruct_free_border_states_1d).
  void reconstruct_border_states_1d(bool pass_through) override;
  void reconstruct_free_border_states_1d();
  // No damping: the border carries no discharge.
  void damp_slow_border_flow_1d() override;
  // 35. Component 1 := 0.
  void copy_border_mass_flux_1d() override;
  void set_free_border_mass_flux_zero_1d() {
    BORDER_1D_FREE_BC_PURE_WATER::copy_border_mass_flux_1d();
  }
  // 36. Component 2 := 0, 3 to 5 as the pure-water border.
  void compute_border_flux_1d() override;
  void compute_free_border_flux_1d() { BORDER_1D_FREE_BC_PURE_WATER::compute_border_flux_1d(); }
};

class BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER : public BORDER_1D_PURE_WATER {
 public:
  // 1. No upwind side (-1).
  void get_border_flow_direction_1d() override;
  void clear_border_upwind_side_1d() {
    BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER::get_border_flow_direction_1d();
  }
  // 34. The left node's values, no discharge, momentum area 1
  // (mirror_border_states_impervious_1d).
  void reconstruct_border_states_1d(bool pass_through) override;
  void mirror_border_states_impervious_1d();
  // No damping: the wall carries no discharge.
  void damp_slow_border_flow_1d() override;
};

class BORDER_1D_COMPLEX_BC_PURE_WATER : public BORDER_1D_PURE_WATER {
 public:
  // 34. Both components prepare their states with the model's border equation code
  // (reconstruct_complex_border_states_1d).
  void reconstruct_border_states_1d(bool pass_through) override;
  void reconstruct_complex_border_states_1d(bool pass_through);
  // No damping of its own: the components' preparation decides.
  void damp_slow_border_flow_1d() override;
  // 35, 36. Both components' mass flux (code 5), their other components (code 6).
  void copy_border_mass_flux_1d() override;
  void compute_border_flux_1d() override;
  void copy_complex_border_mass_flux_1d() {
    BORDER_1D_COMPLEX_BC_PURE_WATER::copy_border_mass_flux_1d();
  }
  void compute_complex_border_flux_1d() {
    BORDER_1D_COMPLEX_BC_PURE_WATER::compute_border_flux_1d();
  }
  // 11. The list position in the border, both components and the source.
  void set_border_list_index_1d(int32_t index) override;
  void set_complex_border_list_index_1d(int32_t index) {
    BORDER_1D_COMPLEX_BC_PURE_WATER::set_border_list_index_1d(index);
  }

  std::unique_ptr<BORDER_1D_PURE_WATER> first_component;
  std::unique_ptr<BORDER_1D_PURE_WATER> second_component;
};

// A border of the class of a type code (1, 20 pure water, 3 free, 4 wall, 5 and 7 complex,
// 6 outer) with its code and front procedures; other codes leave `border` empty.
void create_border_by_type_code_1d(int8_t code, std::unique_ptr<BORDER_1D_PURE_WATER>& border);
inline void create_border_by_code_1d(int8_t code, std::unique_ptr<BORDER_1D_PURE_WATER>& border) {
  create_border_by_type_code_1d(code, border);
}
// The border's arrays, components and series released; source, parent and nodes only
// forgotten.
void finalize_border_1d(BORDER_1D_PURE_WATER& border);
// Code 1 a new pure-water node; then (any code) the node owned by the model, its derivative
// record, unknowns and status set up; the status result.
bool create_node_by_code_1d(int8_t code, std::unique_ptr<NODE_1D_FV>& node, MESH_1D_FV& model);

// Wet-dry front procedures: activation of a front border, of a stand-in (free or complex)
// border and of a wall, and their re-typing by the wet and computed state of the nodes.
void activate_front_border_1d(BORDER_1D_PURE_WATER& border);
void activate_front_substitute_1d(BORDER_1D_PURE_WATER& border);
void activate_front_wall_1d(BORDER_1D_PURE_WATER& border);
bool retype_front_border_1d(BORDER_1D_PURE_WATER& border);
bool retype_front_substitute_1d(BORDER_1D_PURE_WATER& border);
bool retype_front_wall_1d(BORDER_1D_PURE_WATER& border);
// Every border set aside in the network's border_list_2 released; the count 0.
void release_replaced_borders_1d(MESH_1D_FV& network);

}  // namespace nolt
