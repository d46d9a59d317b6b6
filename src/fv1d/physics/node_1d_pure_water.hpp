#pragma once
// The pure-water node of a river network: a network node whose step runs between a restart
// (the stage sums cleared, the current values back to the start values) and a close (the
// stage sums become the new start values). Between them each Runge-Kutta stage forms the
// node's mass and momentum rates from the flux components of its two borders (F1 discharge,
// F2 Q^2/A, F3 area, F4 its square, F5 water level), advances the area explicitly and the
// discharge with a semi-implicit friction term, and limits the Froude number. No operation
// allocates; each writes only its own node.

#include "fv1d/records/network_records.hpp"

namespace nolt {

class NODE_1D_PURE_WATER : public NODE_1D_FV {
 public:
  // 1. The status back to that of a new node; always false.
  virtual bool reset_node_flags_1d();
  // 2. celerity from the current velocity u and depth h: u + sqrt(g h) under time-step mode
  // -1, |g h - u^2| otherwise.
  void compute_wave_celerity_1d() override;
  // 3. Kind 1 the friction coefficient, kind 3 the friction term; others nothing.
  void dispatch_friction_by_kind_1d(int8_t kind) override;
  // 4. Equation kind 1 mass and momentum, 2 mass, 3 and 6 momentum, 5 the mass contributions.
  void compute_node_rates_by_kind_1d(int8_t kind) override;
  // 6. Equation kind 1 area then discharge, 2 and 5 area, 3 discharge, 6 the steady update.
  void update_node_unknowns_by_kind_1d(int8_t kind) override;
  // 7. Adds the stage's weighted current area and discharge to their stage sums; the new area
  // sum.
  double accumulate_stage_sum_1d() override;
  // 8. Dry at the start of the step: cleared; wet: wet and computed, and appended to the
  // model's computed nodes.
  virtual void update_wet_status_and_register_1d();
  // 9. Dry: cleared, true; wet: unchanged, false.
  virtual bool update_dry_status_1d();
  // 10. Dry: cleared, false; wet: wet and computed, true.
  virtual bool update_wet_dry_status_1d();
  // 11. The current value of unknown k below 0.
  virtual bool is_unknown_negative_1d(int32_t k);
  // 12. The area at a level code (1 start, 2 current, 3 stage sum) below 1e-10.
  virtual bool is_node_dry_1d(int8_t level);
  // 13. Unknowns 2 to n at a level code 0, and the area, depth and perimeter references.
  virtual void reset_unknown_history_1d(int8_t level);
  // 14. The current area 0.
  virtual void clear_node_current_area_1d();
  void clear_node_unknown_increment_1d() { clear_node_current_area_1d(); }
  void clear_stage_area_1d() { clear_node_current_area_1d(); }
  // 15. theta = A / (O dt / length) + 1 with O the outgoing discharge (and, with the flag, the
  // infiltration loss); true when theta < 1.
  virtual bool sum_node_outflows_1d(double& theta, bool infiltration);
  // The same with the area A given: the share of the outgoing discharges that leaves that
  // area at 0.
  bool sum_node_outflows_1d(double& theta, bool infiltration, double area);
  // The stage area that the borders' mass fluxes and the lateral gains (not the losses) leave
  // the node from its start area: below 0 where the borders draw more than the node holds.
  double area_left_by_borders_1d();
  // 16. The discharge of a level code scaled down to the model's Froude limit; a dry level
  // cleared instead.
  void limit_node_froude_1d(int8_t level) override;
  // 17. |Q| / A and the depth reference from the current values (0 and 1e-200 at area 0).
  virtual void get_velocity_and_depth_1d(int8_t level, double& velocity, double& depth);
  // 18. The discharge of a level code multiplied by the factor and returned.
  virtual double get_scaled_unknown_by_kind_1d(int8_t level, double factor);
  // 33. The area where the friction slope equals the bed slope across the borders, by Newton
  // iterations; the normal depth. The current area is left there.
  virtual double find_normal_area_1d();
  // 34. The area where the current discharge's Froude number is 1; the critical depth. The
  // current area is left there.
  virtual double find_critical_area_1d();
  // 38. K' (|Q| / A) R / ((a - 1) b) at the current values, K' refreshed; 0 at a dry node.
  virtual double compute_friction_based_node_value_1d(double a, double b);
  // 39. sources(2) := K' of the semi-implicit update, by the model's friction law.
  virtual void compute_friction_coefficient_1d();
  // 40. sources(2) := the friction slope with the sign of the discharge.
  virtual void compute_friction_term_1d();
  // 41. rates(1) = -(F1R - F1L) / length + lateral inflow + infiltration.
  virtual void compute_mass_rate_1d();
  // 42. The mass rate from the borders' discharges alone; its value.
  virtual double sum_node_mass_contributions_1d();
  // 43. rates(2) = -[(F2R - F2L) + g Abar (F5R - F5L)] / length + the lateral momentum;
  // sources(2) takes its factor g.
  virtual void compute_momentum_rate_1d();
  // 44. Current area = start area + dt rates(1); the new area. The lateral losses (sources 1
  // and 3 below 0: an abstraction, an infiltration) take at most the water that the borders
  // and the lateral gains leave: where they would leave an area below 0, they take that water
  // (area 0), or nothing when the borders alone empty the node.
  virtual double update_node_area_explicit_1d();
  // 45. Current discharge = (start + dt rates(2)) / (1 + dt sources(2)).
  virtual void apply_implicit_friction_1d();
  // 46. The area moved against the momentum residual, the discharge held.
  virtual void update_node_area_steady_1d();

  // 26. The stage sums of unknowns 2 to n 0 and the bed's its start value; every current value
  // its start value.
  void reset_unknown_time_levels_1d() override;
  // 27. Unknowns 2 to n: start and current value := stage sum, stage sum := 0; the bed is
  // unchanged.
  void shift_unknown_time_levels_1d() override;
  // 28. Nothing.
  virtual void skip_node_hook_28_1d();
  void skip_node_level_hook_1d() { skip_node_hook_28_1d(); }
  // The node released: its owner and borders forgotten (not released), its unknowns, rates,
  // sources, coefficients, relation and section references released.
  virtual void release_node_arrays_1d();

  bool registered = false;          // appended to the computed nodes by a wet-dry front
  bool has_imposed_value = false;   // a value is imposed on the node
  int32_t further_status_1 = 0;     // cleared with the status; not read by the node
  int32_t further_status_2 = 0;
  bool infiltrated = false;         // a node of an infiltration zone
  // What the area update of the network's current stage took of the node's lateral losses:
  // the share of each (1 where the node held the water), and the part of the lateral inflow
  // (sources 1, m2/s, 0 or below) that it did not take. Valid until the next area update.
  double lateral_loss_share_1d() const;
  double untaken_abstraction_1d() const;
  // Kept by an update whose losses took less than asked, with the network's stage number.
  void note_lateral_losses_taken_1d(double share);
  double lateral_loss_share = 1.0;
  double abstraction_untaken = 0.0;
  int64_t lateral_loss_stage = -1;
  // The water (m3) that the dry rule cleared from the node since it was made: an area below
  // 1e-10 set to 0 at a level, counted by what the level adds to the node's new state (the
  // stage's weight at the current level, whole at the start and the stage sum). Below 0 where
  // the area cleared was below 0 and the rule made water. A volume balance of the network
  // counts it with what left it.
  double cleared_volume = 0.0;
  // Notes the area `area` of a level cleared, at the level's weight.
  void note_cleared_area_1d(double area, double weight) { cleared_volume += weight * area * length; }
  // The weight of a level in the node's new state: the current stage's at the current level.
  double level_weight_1d(int8_t level) const;

 private:
  // The wet and dry status cleared: not wet, computed nor registered, out of the list, the
  // start values cleared.
  void clear_node_status_1d();
  // K' of the model's friction law (with `slope`, its friction slope) and the velocity at the
  // current values; false for a law that gives none.
  bool friction_of_law_1d(bool slope, double& value, double& u);
};

}  // namespace nolt
