#pragma once
// The borders of the macro-cell model (model code 21) and the linking of macro cells and their
// borders to the values of their relations.
//
// A macro cell stands for the fine cells under it: its relation gives, against the water level,
// the stored volume and the mean height. Each side of a border between two macro cells keeps two
// relations of the strip along that side (slot 1 the wetted section, slot 2 the pressure
// integral). The state choice evaluates them, without writing them, into the border's record in
// the block storage: the evaluated values of both sides of each slot, the five macro states
// (left reference, right reference, border value) the fluxes read, and the complex relation that
// slot 2 owns (the mean of its two relations) for the stagnant forms.
//
// Unknowns of a macro cell: 2 the stored volume, 3 and 4 the velocities. The depth state of a
// macro border reads the water level of each cell (value 1 of the cell's relation), and the two
// sides of its bed state hold the weights of the sides.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_storage.hpp"
#include "fv2d/cells/tabular_values_complexe.hpp"

namespace nolt {

class NODE_2D_PURE_WATER;
class DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE;

// One relation slot: the relations of the left and right sides, the relation in use, and what
// the last evaluation of each side gave (one entry per column, of which the evaluation writes
// the first two, the values the macro states read).
struct MACRO_RELATION_SLOT {
  TABULAR_VALUES* left = nullptr;   // not owned
  TABULAR_VALUES* right = nullptr;  // not owned
  const TABULAR_VALUES* in_use = nullptr;
  std::vector<double> left_values;
  std::vector<double> right_values;
  std::unique_ptr<TABULAR_VALUES_COMPLEXE> complexe;  // slot 2: made when the border is linked
};

// A macro state: the places its two sides read and the value chosen at the border.
struct MACRO_STATE {
  const double* left = nullptr;
  const double* right = nullptr;
  double value = 0.0;
  double left_value() const { return left ? *left : 0.0; }
  double right_value() const { return right ? *right : 0.0; }
};

inline constexpr int32_t macro_slot_count = 2;
inline constexpr int32_t macro_state_count = 5;

// The record of a macro border beside its slot of the block storage.
struct MACRO_BORDER_RECORD : STORAGE_SIDE_RECORD {
  ~MACRO_BORDER_RECORD() override;
  std::array<MACRO_RELATION_SLOT, macro_slot_count> slots;
  std::array<MACRO_STATE, macro_state_count> states;
  // The places the depth state's sides read: value 1 of each cell's relation.
  std::array<double*, 2> depth_sides{};
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE* listed_in =
      nullptr;  // where slot 2's relation is listed
  // The border whose record this is, and the record of the next border at the same slot (the
  // inner-boundary borders that stand for the border of the slot).
  const BORDER_VALUES_2D* owner = nullptr;
  int16_t owner_type_code = 0;
  // The product of the ratios that have cut the border's outflow since its mass flux was last
  // computed whole (1 when none has).
  double outflow_scale = 1.0;
  // The state choice found the flows of both cells leaving the border: the border carries no
  // velocity of its own, and its mass flux is the damping of its level jump alone.
  bool flows_leave_both_sides = false;
  std::unique_ptr<MACRO_BORDER_RECORD> next;

  // The record of `border` in this record's chain; null when it has none.
  MACRO_BORDER_RECORD* record_of(const void* border) {
    for (MACRO_BORDER_RECORD* r = this; r != nullptr; r = r->next.get())
      if (r->owner == border) return r;
    return nullptr;
  }
  double* linked_state_side(const void* border, int32_t k, int32_t side) const override {
    const MACRO_BORDER_RECORD* r = const_cast<MACRO_BORDER_RECORD*>(this)->record_of(border);
    return r != nullptr && k == unknown_depth ? r->depth_sides[static_cast<size_t>(side)] : nullptr;
  }
  MACRO_BORDER_RECORD* macro_border_record() override { return this; }
  void forget_border(const void* border) override {
    for (MACRO_BORDER_RECORD* r = this; r != nullptr; r = r->next.get())
      if (r->owner == border) r->owner = nullptr;
  }
  MACRO_RELATION_SLOT& slot(int32_t k) { return slots[static_cast<size_t>(k - 1)]; }
  MACRO_STATE& state(int32_t k) { return states[static_cast<size_t>(k - 1)]; }
};

// The macro record of a border; null for a border without one (not linked yet, or no macro
// border).
MACRO_BORDER_RECORD* macro_record_of(const BORDER_VALUES_2D& border);

class BORDER_2D_FV_MACRO : public BORDER_PURE_WATER {
 public:
  void compute_border_upwind_states(int32_t choice_method) override;  // choice_macro
  // compute_macro_border_mass_flux, then damp_level_jump.
  void compute_border_mass_flux() override;
  void compute_border_flux_components() override;  // compute_macro_border_flux_components
  bool limit_border_mass_outflow(double ratio, double outgoing) override {
    return limit_macro_border_mass_outflow(ratio, outgoing);
  }
  // An outflow (mass flux of the outgoing sign) is cut to `ratio` of itself: the normal
  // velocity scaled, then the mass flux recomputed with its damping of the level jump scaled
  // alike, so that the cell whose ratio it is ends at the volume 0 that the ratio was chosen
  // for. The damping is no part of the velocity: recomputed whole, it would keep the flux
  // from falling to that fraction, and the cell, whose cleared volume is not computed again,
  // would lose or gain the difference. A border cut again in the same stage (its cell listed
  // once more after a neighbour's cut) is recomputed with the product of all its ratios, the
  // ratio it is cut by being a fraction of the flux as it then stands.
  bool limit_macro_border_mass_outflow(double ratio, double outgoing);

  void choice_macro();
  void compute_macro_border_mass_flux();
  void compute_macro_border_flux_components();
  // The mass flux's damping of a jump of level across the border (a term of a Rusanov flux,
  // -g dt s (zR - zL) / dn with s the border's section and dn the distance of the two cells),
  // taken `scale` times (an outflow limitation's ratio, 1 otherwise).
  void damp_level_jump(double scale = 1.0);

  MACRO_BORDER_RECORD& macro() const { return *macro_record_of(*this); }

 protected:
  // The mass flux of a limited border, its normal velocity already scaled by `ratio` (the
  // product of the ratios that have cut it). The boundary variants, whose fluxes carry no
  // damping, recompute their own.
  virtual void compute_limited_mass_flux(double ratio);
  // The product of the cuts of the border's outflow: 1 again when its mass flux is computed
  // whole, and times `ratio` at each cut (its new value returned).
  void start_outflow_scale();
  double scale_outflow(double ratio);
  // Slot k's relation of a side evaluated at x (linear, or quadratic), into that side's values:
  // the first two, the only ones the macro states read.
  static void evaluate_side(MACRO_BORDER_RECORD& m, int32_t k, bool right_side, double x,
                            bool quadratic = false, int32_t abscissa = 0);
  // mB(k) = mL(k) (or mR(k)) for k = first..last.
  static void take_side_states(MACRO_BORDER_RECORD& m, bool right_side, int32_t last,
                               int32_t first = 1);
  // Side weights: the left side w_left, the right side w_right.
  void set_side_weights(double w_left, double w_right);
  // Slot 2 uses the relation of a side, or its complex relation re-pointed at both.
  static void use_side_relation(MACRO_BORDER_RECORD& m, bool right_side);
  static void use_complex_relation(MACRO_BORDER_RECORD& m);
  // Value 2 of slot 2's relation in use, read quadratically at x.
  static double relation_in_use_value(const MACRO_BORDER_RECORD& m, double x);
  // The flux components 2 and 3 of the normal and tangential velocities.
  void advective_flux_components(const MACRO_BORDER_RECORD& m) const;
  // Flux 4, and fluxes 5 and 6 both the value at the left cell's level: each only where its level
  // stands above the lowest level of the relation in use (walls and closed borders).
  void wall_pressure_flux_components(const MACRO_BORDER_RECORD& m) const;
  // Fluxes 4 to 6 of an open border: mB(4), and the relation in use at each cell's level.
  void pressure_flux_components(const MACRO_BORDER_RECORD& m) const;
  double macro_weight() const;
  double cell_level(const NODE_2D_PURE_WATER& cell) const;
  // True when the border is its first cell's right or upper side.
  bool on_cell_high_side() const;
};

class BORDER_FREE_BC_MACRO : public BORDER_2D_FV_MACRO {
 public:
  void compute_border_upwind_states(int32_t choice_method) override;  // choice_macro_free_bc
  void compute_border_mass_flux() override;        // zero_free_macro_border_mass_flux
  void compute_border_flux_components() override;  // compute_free_macro_border_flux_components
  void choice_macro_free_bc();
  void zero_free_macro_border_mass_flux();
  void compute_free_macro_border_flux_components();

 protected:
  void compute_limited_mass_flux(double) override { compute_border_mass_flux(); }
};

class BORDER_OUTER_BC_MACRO : public BORDER_2D_FV_MACRO {
 public:
  void compute_border_upwind_states(int32_t choice_method) override;  // choice_macro_outer_bc
  // compute_outer_macro_border_mass_flux, the flux whole again.
  void compute_border_mass_flux() override;
  void compute_border_flux_components() override;
  // The outflow cut as on the other macro borders, answering false as every outer border
  // does: no cell lies behind it to revisit (the cell it named was the limited cell itself,
  // listed again at every pass of the correction, which then never ended).
  bool limit_border_mass_outflow(double ratio, double outgoing) override {
    limit_macro_border_mass_outflow(ratio, outgoing);
    return false;
  }
  void choice_macro_outer_bc();
  void compute_outer_macro_border_mass_flux();
  void compute_outer_macro_border_flux_components();

 protected:
  // An imposed discharge (type of bc 3) is the mass flux whatever the velocity: the cut takes
  // the flux itself to the ratio, as it takes the velocity of the other kinds. Recomputed from
  // the imposed discharge, a second cut by the ratio alone let the whole discharge out again of
  // a cell whose volume the first had cleared: a dry cell at an imposed outflow, listed again
  // when its neighbour cut the side between them, made the border's outflow of the stage.
  void compute_limited_mass_flux(double ratio) override;

 private:
  // Flow leaving the domain: a positive normal velocity on the cell's right or upper side, a
  // negative one on its left or lower side.
  bool is_outflow() const;
  void close_border();
};

class BORDER_IMPERVIOUS_INNER_BC_MACRO : public BORDER_2D_FV_MACRO {
 public:
  void compute_border_upwind_states(int32_t choice_method) override;  // choice_macro_impervious
  // compute_macro_border_mass_flux alone: nothing crosses the wall.
  void compute_border_mass_flux() override;
  void compute_border_flux_components() override;
  void choice_macro_impervious();
  void compute_impervious_macro_border_flux_components();

 protected:
  void compute_limited_mass_flux(double) override { compute_border_mass_flux(); }
};

// True when the level of a macro cell (value 1 of its relation as last evaluated) stands below
// the level from which the cell is wholly wet.
bool is_macro_cell_partly_dry(const NODE_2D_PURE_WATER& cell);

// True when the water of the macro cell w stands above the border's sill, the higher of the
// lowest levels of the border's two strips (slot 1's relations), by more than 1e-10: w's level
// is value 1 of its relation as last evaluated. A border without relations is never open.
bool is_neighbour_bed_submerged_macro(const BORDER_2D_FV_MACRO& border,
                                      const NODE_2D_PURE_WATER& w);

// The linking of a macro border to the values of its relations and of its cells (after the
// cells are linked): its record made (or refilled), the macro states pointed at the evaluated
// values of both sides, slot 2's complex relation made and listed, the depth state's sides at
// value 1 of each cell's relation; a complex border's auxiliary borders linked as
// update_controlled_border_values does.
void link_macro_border_to_node_values(BORDER_2D_FV_MACRO& border);
// The macro values of a macro cell pointed at values 1, 2 and 3 of its macro relation; a cell
// without macro relation keeps them.
void link_macro_node_to_parent(NODE_2D_PURE_WATER& node);
// The macro relation record of a macro cell over its tabulated relation, owned beside the cell's
// slot of the block storage; nothing for a cell without relation or already holding a record.
void make_macro_relation_record(NODE_2D_PURE_WATER& node);

}  // namespace nolt
